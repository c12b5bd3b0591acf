#pragma once
// The shield-bearer of the reaper's sepia flashback (SHIELD_OSTREL_BOSS, 245), fought with the companion looking
// on. It blocks frontal blows while its big shield is in hand, runs, jumps, bashes, dashes shield first and throws
// its shields; while a shield is out every anim plays in a variant without it. A ceiling of stone blocks hangs in
// four rows over the arena: every shoulder bash into a wall lowers it a row and drops the lowest blocks. Its defeat
// caves the ceiling in, drops two broken pillars and ends in the hero's fall through the floor.
// States: ShieldOstrelBossStates.cpp.
#include <cstdint>
#include <string>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzBox.h"
#include "qzTween.h"

class BigShield;
class LuanNPC;
class ShieldOstrelBossBlock;
class SmallShield;
class qzPhysicsCharacter;

class ShieldOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 245;
    static constexpr uint32_t kBankRow = 16;
    static constexpr const char* kPillarBank = "levels/tilesets_v2/sepia/animatedTiles/pillarBroken.anb";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint16_t kPalette = 235;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 16, kMask = 0x82c5;
    static constexpr uint32_t kBlockedResponse = 74;
    static constexpr int32_t kRows = 4, kColumns = 25, kSpans = 3;
    static constexpr float kCell = 1.6f;
    enum : int32_t {
        kStateWaiting = 16,
        kStateIntro = 17,
        kStateWorry = 18,
        kStateReady = 19,
        kStateMusic = 20,
        kStateBattleStart = 21,
        kStateGuard = 22,
        kStateFall = 23,
        kStateJump = 24,
        kStateRun = 25,
        kStateBash = 26,
        kStateDash = 27,
        kStateWindUp = 28,
        kStateShoulderBash = 29,
        kStateImpact = 31,
        kStateGroundThrow = 32,
        kStateAirThrow = 33,
        kStateBeaten = 34,
        kStateOutro = 35,
        kStateStrike = 36,
        kStateBreakTalk = 37,
        kStateFloorBreak = 38,
        kStateEnd = 39,
    };
    static const HitDesc kContactHit, kFightContactHit, kDashHit;

    // The live boss, or null: the friendly companion's rival scan reads it.
    static inline ShieldOstrelBoss* s_pInstance = nullptr;

    ShieldOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~ShieldOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Plays the shield variant of name ("%sNoShields", "%sNoBig", "%sNoSmall") when the bank has it.
    void PlayAnim(const char* name, int32_t loops = -1, float speed = 1.0f, bool restart = false);
    // The name the shields in hand turn name into, falling back to name itself.
    std::string VariantOf(const char* name) const;
    // At the end of every update: the guard poses drop their block without the guard, and the variant follows
    // the shields in hand, switched in place.
    void RefreshAnimVariant(const std::string& base);
    // The bash impact: every block a row down, the lowest falling, a new top row.
    void LowerBlockRows();
    void BuildBlockRows();
    ShieldOstrelBossBlock* Block(int32_t row, int32_t column) const {
        return row >= 0 && row < kRows && column >= 0 && column < kColumns ? m_blockRows[row][column] : nullptr;
    }
    bool ChooseAttack();
    void StartMode();
    void StartCrumble();
    void FaceSpeakerTowardCompanion();

    // ---- Members of the fight ----
    BossDeathFlash m_deathFlash;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
    qzTransformComponent m_debrisAnchor;
    qzTween m_pillarTweens[2];
    qzAnimComponent* m_pillarAnims[2] = {};
    qzAnimComponent* m_pTableAnim = nullptr;  // at the round table: its seat sprite
    void CreateTableAnim(const qzVec3& position);
    // The thrown shields, while out: each may kill itself, or the stage remove it, before the boss catches it.
    qzEntityRef m_bigShield, m_smallShield;
    BigShield* BigShieldOut() const;
    SmallShield* SmallShieldOut() const;
    bool m_bGuard = true;
    float m_guardTimer = 0.0f;
    bool m_bInvulnerable = false;
    bool m_bSkipIntro = false, m_bJumpedIn = false;
    std::string m_baseAnim;
    qzVec3 m_spawnPos;
    qzBox m_arenaBox;
    qzVec3 m_fightCentre;
    qzVec3 m_gridBase;
    ShieldOstrelBossBlock* m_blockRows[kRows][kColumns] = {};
    int32_t m_spanStart[kSpans] = {1, 9, 23};
    int32_t m_spanEnd[kSpans] = {4, 12, 24};

    // ---- Members of the states ----
    float m_choiceTime = 0.0f;
    float m_choiceDelay = 0.0f;
    int32_t m_mode = 0;
    int32_t m_pattern = 5;
    int32_t m_step = -1;
    int32_t m_repeatCount = 0;
    int32_t m_repeatLimit = 0;
    int32_t m_throwStyle = 0;
    bool m_bThrowBig = true;
    bool m_bRunThenThrow = false;
    bool m_bShieldThrown = false;
    bool m_bWindUpOnGround = false;
    float m_runTime = 0.0f;
    int32_t m_hitsInState = 0;
    float m_smallShieldDelay = 0.0f;
    int32_t m_reactStage = 0;
    int32_t m_pillarMode = 0;
    bool m_bIntroStarted = false;
    bool m_bInterjectStarted = false, m_bCompanionSent = false, m_bTalkDone = false, m_bInPlace = false;
    qzEntityRef m_companion;  // the stage's companion, which it may remove first
    LuanNPC* Companion() const;
    bool m_crumbleStarted = false;
    int32_t m_playerType = 0;

    // ---- Helpers ----
    qzPhysicsCharacter* Body() const;
    void SetGravity(float y);
    void SetAccelerationX(float x);
    float AccelerationX() const;
    void SetVelocity(float x, float y);
    void SetVelocityX(float x);
    qzVec3 Velocity() const;
    bool OnGround() const;
    bool Played() const;
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    void Request(int32_t state);
    void Arm(const HitDesc& desc);
    bool Guarding() const { return m_guardTimer > 0.0f && m_bGuard; }
    bool InRoundTable() { return IsFrozen(); }
    void FaceCameraCentre();
    qzVec3 ThrowPoint() const;
    void ThrowBigShield(bool air);
    void ThrowSmallShield();
    void DropShields();
    void PlaceCompanion();
    void UpdatePlayerReactions();
    void UpdateOutroTalk(float t);
    void EnterFightStart();
    void EnterDeath();
    void EnterFloorBreak();
    void UpdatePillars(float dt);
    void UpdateIntro(float t);
    void UpdateFight(int32_t state, float t);
    void EnterFight(int32_t state);
};
