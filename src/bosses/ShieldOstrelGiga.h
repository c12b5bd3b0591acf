#pragma once
// The giant shield-bearer (SHIELD_OSTREL_GIGA, 172): the players' ally against the giant enchantress. The
// enchantress's script plays it through its transformation and landing (states 0 to 7); in the fight (8 to 17)
// it hops along the nine giant pillars to where her emissions call for cover, blocks her beams with its shield
// held overhead, and springs up as a platform the players bounce on to reach her. Its shield is an attack of
// team mask 4 that bursts her fireballs. It is never defeated.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class GigaEnchantressBoss;
class GigaPillar;
class Player;
class qzAnimComponent;
class qzPhysicsCharacter;

class ShieldOstrelGiga : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t {
        kStateTransform = 0,
        kStateTransformToFall = 1,
        kStateFall = 2,
        kStateDrop = 3,
        kStateSlowDrop = 4,
        kStateCatch = 5,
        kStateLand = 6,
        kStateReady = 7,
        kStateStand = 8,
        kStateRun = 9,
        kStateJumpRise = 10,
        kStateJumpFall = 11,
        kStateBlockRise = 12,
        kStateBlockHover = 13,
        kStateBlockFall = 14,
        kStatePlatformRise = 15,
        kStatePlatformHover = 16,
        kStatePlatformFall = 17,
    };
    static constexpr uint32_t kBankRow = 12;
    static constexpr uint32_t kDefaultLight = 0xff0038fcu;
    static constexpr uint32_t kBlockedAnswer = 0x2;
    static constexpr uint32_t kBounceAnswer = 0x42;
    static constexpr uint32_t kBounceLeft = 0x800, kBounceRight = 0x1000;
    static constexpr int32_t kDownStrikeKind = 4;

    ShieldOstrelGiga(tqEnv* env, const qzVec3& position);
    ~ShieldOstrelGiga() override;

    // Builds it in the gameplay world's environment; without startInFight it waits landed (state 7).
    static ShieldOstrelGiga* Spawn(const qzVec3& position, bool startInFight);
    static ShieldOstrelGiga* SpawnIn(tqEnv* env, const qzVec3& position, bool startInFight);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Plans the way to m_goal over the pillars and requests stand (8), run (9) or jump (10); answers which.
    int32_t PlanMove();
    // The pillar whose 4.8 of floor holds x (0 meaning its own x), 0 to 8.
    int32_t PillarIndex(float x) const;
    GigaPillar* Pillar(int32_t index) const;
    bool IsPillarStanding(int32_t index) const;
    GigaEnchantressBoss* GetEnchantress() const;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state);
    bool IsOnGround() const;

    // The live one; the friendly companion reads it too.
    static inline ShieldOstrelGiga* s_pInstance = nullptr;

    float m_pathCountdown = 4.0f;
    bool m_enchantressDefeated = false;
    float m_homeY = 0.0f;
    Player* m_carried[4] = {};
    const char* m_pendingSequence = nullptr;
    SilhouetteComponent m_silhouette;
    bool m_blockPending = false;
    float m_retargetCountdown = 0.0f;
    bool m_targetWasUnset = true;
    bool m_overshoot = false;
    qzVec3 m_savedAnimOffset;
    qzCameraShake m_spriteShake;
    float m_hoverTimer = 0.0f;
    int32_t m_platformJumps = 0;
    qzEntityRef m_enchantress;
    bool m_enchantressLooked = false;
    qzVec3 m_goal;
    int32_t m_nextPillar = 0;
    qzEntityRef m_pillars[9];
    qzVec3 m_moveTarget;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    // Which players the enchantress's script marked as caught (state 5 places the giant under them).
    bool m_caught[4] = {};

private:
    float EnchantressTargetX() const;
    bool BlockRequested() const;
    void FollowTarget();
    void UpdateBefore();
    void UpdateAfter();
    void UpdateFight();
    void StoreBouncer(const HitInfo& hit);
    void StartShake(float intensity);
    void FaceToward(float x);
    void LaunchAt(const qzVec3& aim, float gravity, float lift);
    void SeekStandingPillar();
    void PlaceOnHome();
    void CatchPlayers();
    float StateTime() const { return m_stateMachine.GetStateTime(); }
};
