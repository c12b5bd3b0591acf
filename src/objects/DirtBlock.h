#pragma once
// Every square breakable block: dirt, bomb, obsidian, double-dig, puyo, sand, bubble, one-way, slash, goo and
// tower blocks, the enchantress's fire blocks and the alchemist's plague blocks, by kind 0..18 and size (0 big,
// 1 small). A block takes any accepted hit as a kill (health 1.0, defence mask 4), which starts its break;
// with a "respawn" time it hides and forms again in place. Built by the object factory for DIRT_BLOCK (3),
// DIRT_BLOCK_SMALL (4), BOMB_BLOCK (50), BOMB_BLOCK_SMALL (51), DIRT_BLOCK_DOUBLE (66), DIRT_BLOCK_DOUBLE_SMALL
// (67), OBSIDIAN_BLOCK (68), OBSIDIAN_BLOCK_SMALL (69), PUYO_BLOCK (70), PUYO_BLOCK_SMALL (71), SAND_BLOCK (73),
// SAND_BLOCK_SMALL (74), BUBBLE_BLOCK (77), BUBBLE_BLOCK_SMALL (78), ONEWAY_BLOCK (229),
// DIRT_BLOCK_DOUBLE_TARGETABLE (255), GOO_BLOCK (263), GOO_BLOCK_SMALL (264).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class PaletteAnimComponent;
class qzAnimComponent;
class qzPhysicsCharacter;
class qzPhysicsComponent;

class DirtBlock : public LevelObject, public CombatListener, public StateListener {
public:
    enum Kind : int32_t {
        kDirt = 0, kBomb = 1, kObsidian = 2, kDoubleDig = 3, kPuyo = 4, kSand = 5, kFormed = 6, kBubble = 7,
        kPlague = 8, kBlackPlague = 9, kEnchantress = 10, kEnchantressEx = 11, kOneWay = 12, kSpectral = 13,
        kSlash = 14, kGoo = 15, kGooRider = 16, kTower = 17, kTowerNoClimb = 18, kKindCount = 19,
    };
    enum State : int32_t {
        kStateIdle = 0, kStateCracked = 1, kStateBreak = 2, kStateWobble = 3, kStateFall = 4, kStatePitFall = 5,
        kStateForm = 6, kStateFireIntro = 7, kStateFire = 8, kStateFireOutro = 9, kStateFormAgain = 10,
        kStateWait = 11,
    };
    // A one-way block's defence shape carries this flag while it flashes from a blocked hit.
    static constexpr uint32_t kFlashingShapeFlag = 0x8;
    // m_fallFlags bits.
    enum : uint32_t { kFallThrown = 0x1, kFallWaiting = 0x2, kFallLaunched = 0x4, kFallLanded = 0x8 };
    // DIR of a one-way block.
    enum : int32_t { kDirUp = 1, kDirLeft = 3, kDirRight = 4 };

    static constexpr int32_t kSoundCrack = 114;
    static constexpr int32_t kSoundPuyoLoop = 118;
    static constexpr int32_t kSoundPuyoEnd = 119;
    static constexpr int32_t kSoundFormAgain = 581;
    static constexpr int32_t kSoundMoneyPoof = 112;

    DirtBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t kind, int32_t size,
              uint32_t flags);
    ~DirtBlock() override;

    void Launch(float vx, float vy, float vz);
    bool IsAlive() const { return !m_combat.GetStateFlag(); }
    bool IsBurning() const { return GetState() >= kStateFireIntro && GetState() <= kStateFireOutro; }
    using qzEntity::MoveBy;
    void MoveBy(float dx, float dy);
    void CreateStaticBody();
    float GetTopY() const;
    void RecordHitDirection(const HitInfo& hit);
    static bool IsBreakableBlockType(uint32_t objectType);
    static const char* BankOf(int32_t kind, int32_t size);
    // The strike a breaking block deals the blocks beside it, of the given attack kind.
    static HitDesc BreakStrike(int32_t attackKind);
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Puyo blocks between the start of their break and its end (the loop sound runs while any does).
    static uint32_t s_breakingPuyos;

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_fireAnim = nullptr;
    qzPhysicsComponent* m_body = nullptr;
    qzPhysicsCharacter* m_character = nullptr;  // m_body when it is a character controller
    qzPhysicsComponent* m_sensorBody = nullptr;
    int32_t m_kind;
    int32_t m_size;
    uint32_t m_fallFlags;
    int32_t m_breakCause = 0;
    float m_floorY = 0.0f;
    qzVec3 m_hitDir;
    int32_t m_oneWayDir = 0;
    PaletteAnimComponent* m_paletteAnim = nullptr;  // spectral dirt only: its blue shimmer
    float m_respawnTime = 0.0f;
    float m_life = 0.0f;
    float m_unsupportedTime = 0.0f;
    bool m_countedPuyo = false;  // this block is in s_breakingPuyos
    float m_halfSize;

private:
    void PlaySound(int32_t eventId);
    void SetSpriteOffset(float x, float y);
    void SetFilter(uint32_t category, uint32_t mask);
    void EnterBreak();
    void ReleaseShadowKids();
    void CountPuyoOut();
    void UpdateFallingBody();
    void FitFallingAttackBox();
    bool TouchesDeathArea() const;
};
