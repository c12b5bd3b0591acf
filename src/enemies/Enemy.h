#pragma once
// The base of every enemy and boss: the state machine with the shared states (stunned, dying, asleep, hanging
// on, frozen during a dialogue), the combat core and its listener, the hurt flash and hit shake, the sensors
// by which death areas and crushing layers kill it, the name-code scaling, and the queries about players,
// the camera and the terrain that derived enemies decide by. A derived constructor builds the sprite, the
// body and the combat values after Enemy's and ends with CreateCharacter.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/HitInfo.h"
#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "stage/SlotTableComponent.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CrushState;
class DeathDrop;
class Player;
class PlagueEssence;
class WaveSpawn;
class qzAnimComponent;
class qzGameCamera;
class qzParticleEffectComponent;

// The contact damage most enemies give their attack shape; knockback pushes away from the attack's position.
inline const HitDesc kEnemyTouchHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};

class Enemy : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    // Base states; derived classes give state 1 its normal behaviour and number their own from 15.
    enum : int32_t {
        kStateNormal = 1,
        kStateStunned = 3,
        kStateDying = 4,
        kStateAsleep = 5,
        kStateHangingOn = 7,
        kStateDialogue = 14,
    };
    // Enemy flags (m_enemyFlags); the base sets only kFlagFrozen and kFlagFirstUpdateDone itself.
    enum : uint32_t {
        kFlagKnockback = 0x1,
        kFlagLargeDeathEffect = 0x2,
        kFlagNoLoot = 0x4,
        kFlagNoDeathEffect = 0x8,
        kFlagNoDeathSound = 0x10,
        kFlagKeepBodyWhenDying = 0x20,
        kFlagNoCrushState = 0x40,
        kFlagIgnoreDeathAreas = 0x80,
        kFlagKilledByCategory80 = 0x100,
        kFlagStrongKnockback = 0x200,
        kFlagSparkOnHit = 0x400,
        kFlagSparkOnKill = 0x800,
        kFlagFrozen = 0x1000,
        kFlagFirstUpdateDone = 0x2000,
        kFlagFixedDamage = 0x4000,
        kFlagNoHitShake = 0x8000,
        kFlagLeechAtHit = 0x10000,
        kFlagNoCard = 0x20000,
        kFlagIgnoreKind29 = 0x80000,
    };
    // Hit-flag bits of an incoming hit that the base reads.
    enum : uint32_t {
        kHitFlagCannotKill = 0x1,
        kHitFlagPushFromPosition = 0x2,
        kHitFlagMaxDamage = 0x200,
        kHitFlagMoneyDeath = 0x4000,
        kHitFlagItemDeath = 0x10000,
        kHitFlagAchievementCount = 0x80000,
        kHitFlagKnockbackOnlyArmoured = 0x100000,
        kHitFlagShake = 0x400000,
        kHitFlagEssence = 0x1000000,
        kHitFlagKeepFirstStat = 0x4000000,
        kHitFlagLeech = 0x10000000,
        kHitFlagKeepSecondStat = 0x40000000,
    };
    // Death causes (m_deathCause), set before state 4 is entered.
    enum : uint32_t {
        kCauseDeathArea = 0x1,
        kCauseCategory80 = 0x2,
        kCauseItem = 0x4,
        kCauseMoney = 0x8,
        kCauseKind10 = 0x10,
        kCauseDots = 0x20,
        kCauseEssence = 0x40,
    };
    static constexpr uint16_t kNoPalette = 601;
    static constexpr uint32_t kDeathAreaCategory = 0x20;
    static constexpr uint32_t kEnemyKillerCategory = 0x80;
    static constexpr uint32_t kEnemyAttackTeam = 1;
    static constexpr int32_t kDeathSound = 192;
    static constexpr float kDyingTime = 0.1f;    // seconds in state 4 before the enemy is removed
    static constexpr float kStunTime = 3.0f;     // seconds stunned before landing ends it
    static constexpr float kRetargetTime = 0.5f;
    static constexpr float kNoTargetRetry = 0.1f;

    Enemy(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
          const qzVec3& scale = kUnitScale);
    ~Enemy() override;

    void Update(float dt) override;
    // Runs at most once, on the first update of an enemy a wave spawner built.
    virtual void OnFirstUpdate() {}
    // The loot of a defeat. (Gems, food and cards come with the enemies' damage rules.)
    virtual void DropLoot(float direction, bool altRoll);
    // Name codes 191 and 192 enlarge the enemy for its own update; End undoes what Begin did.
    virtual bool BeginChallengeScale();
    virtual void EndChallengeScale(bool scaled);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Contacts of the death sensor: death areas and, with kFlagKilledByCategory80, category 0x80 kill it.
    void OnContactBegin(const qzContactInfo& info) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    // Marked dead, the enemy is deleted with its health: a boss bar still following it lets go first.
    void OnKill() override;

    // ---- Damage, death and loot ----
    void ApplyHitKnockback(const HitInfo& hit);
    // Whether a hit pushes leftward: from a position right of the enemy (hit flag 0x2), else along a leftward
    // direction.
    bool IsHitFromRight(const HitInfo& hit) const;
    void SpawnDeathEffect();
    // The spawn node's money for derived classes that drop their own: once per node.
    int32_t TakeSpawnTreasureValue();
    void CountDefeatForKiller();
    // Adds a death drop owned by the enemy, marked with its object type and spawn record; an essence death
    // (cause 0x40) makes its prize a bomb, else an attack of kind 10 (cause 0x10) sets its underwater byte.
    // False when neither cause chose the drop's variant.
    bool AddDeathDrop(DeathDrop* drop);
    void RefreshAttackShape(bool resetScale);
    void SpawnEssence();
    void ReleaseEssence();
    // Hits with hit flag 0x80000 so far, in every enemy; from kAchievementHits on, each unlocks the achievement.
    static uint32_t s_achievementHits;
    static constexpr uint32_t kAchievementHits = 30;
    static constexpr uint32_t kHitsAchievement = 7;

    // The body's sprite in the world pass, following the body's position and scale at the given depth; it
    // becomes m_pAnim. A null bank leaves the sprite blank.
    qzAnimComponent* AddWorldAnim(const char* bank, float depth);
    // The same, but a bank missing from the data leaves a blank sprite (logged) instead of stopping the program.
    qzAnimComponent* AddWorldAnimIfBanked(const char* bank, float depth);
    // The last step of every derived constructor: the crush record and the death sensor.
    void CreateCharacter();
    void ApplyChallengeHealth();
    bool IsFrozen() const;
    void BringToFront();
    // Whether a dying boss has waited long enough; playerType < 0 takes the campaign's.
    bool HasDeathDelayElapsed(int32_t playerType);

    void StartHurtFlash(int32_t palette = -1, float seconds = 0.0f);
    void UpdateHurtFlash(float dt);
    void StartHitShake(float seconds = 0.0f);
    void UpdateHitShake(float dt);

    // Requests a state unless it is the current one.
    void RequestState(int32_t state);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    // ---- Queries (the player ones share one cached target) ----
    qzVec3 GetEnemyPosition() const;
    Player* GetNearestPlayer();
    void SetTargetPlayer(Player* player);
    void FaceNearestPlayer(float deadZone);
    bool IsFacingNearestPlayer();
    void GetCameraPosition(qzVec3& out) const;
    void FaceAwayFromCameraCentre();
    float DistanceToNearestPlayer();
    void VectorToNearestPlayer(qzVec3& out);
    void DirectionToNearestPlayer(qzVec3& out);
    void NearestPlayerPosition(qzVec3& out);
    bool IsNearestPlayerFacingRight();
    bool IsBelowNearestPlayer(float margin);
    bool IsAboveNearestPlayer(float margin);
    float NearestPlayerApproachSpeed();
    bool IsNearestPlayerFalling();
    bool IsNearestPlayerMovingVertically();
    bool IsNearestPlayerGrounded();
    bool IsNearestPlayerInRangeX(float range, bool oneSided);
    bool IsAnyPlayerWithinRangeX(float range, bool oneSided);
    bool IsNearestPlayerNearSpawnX(float range);
    bool IsNearestPlayerWithinY(float range);
    bool IsNearestPlayerWithinBox(float rx, float ry);
    bool DidNearestPlayerJustJump();
    bool NearestPlayerSpecialStarting();
    bool IsPastScreenEdgeX(float direction, float margin) const;
    bool IsPastScreenEdgeY(float direction) const;
    bool IsAboveScreenTop(float margin) const;
    bool IsBelowRoomBounds() const;
    bool IsRoomEdgeAhead(float direction) const;
    bool IsOnScreen(float margin) const;
    bool IsClearAbove(float distance) const;
    // True when the probe below (a ledge or a gap) meets no fixture.
    bool ProbeTerrain(float depth, float xOffset, bool facingLeft) const;
    bool ProbeTerrainAhead(float depth, float xOffset) const { return ProbeTerrain(depth, xOffset, IsFacingLeft()); }
    // A walker's cue to turn: no ground `depth` below the probe ahead, the room's edge at its front, or a wall on its
    // facing side.
    bool IsWalkBlockedAhead(float depth) const;

    float m_idleTimer = 0.0f;  // seconds to the next "timeOut" while asleep
    // The orb SpawnEssence made; null once it has gone (it may go first).
    PlagueEssence* GetEssence() const;
    qzEntityRef m_essence;
    qzStateMachine m_stateMachine;
    SlotTableComponent m_slotTable;
    qzPhysicsComponent* m_pBody = nullptr;
    CrushState* m_pCrushState = nullptr;
    qzPhysicsComponent* m_pDeathSensor = nullptr;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pAnim2 = nullptr;  // the sleep and hang-on poses
    WaveSpawn* m_pTracker = nullptr;      // the wave spawn that built it
    CombatCore m_combat;
    int32_t m_targetIndex = -1;
    float m_retargetTimer = 0.0f;
    WindListener m_wind;  // acts only once a derived class adds it to the components
    uint16_t m_palette = kNoPalette;
    float m_hurtTimer = 0.0f;
    uint8_t m_attackWasActive = 1;  // the attack's active byte while a flash or shake holds it off
    uint32_t m_enemyFlags = 0;
    int32_t m_lastAttacker = -1;
    float m_lootDirection = 1.0f;
    float m_leechDamage = 0.0f;
    uint32_t m_deathCause = 0;
    bool m_dropsEssence = false;
    bool m_probeWithoutBit80 = false;
    bool m_countsForStats = false;
    bool m_keepAttackWhenHurt = false;
    bool m_sleepReady = false;
    bool m_carded = false;
    bool m_shakeStopsAttack = true;
    float m_shakeTimer = 0.0f;
    qzVec3 m_shakeBaseOffset;
    qzVec3 m_shakeStartPos;
    int32_t m_stateAfterDialogue = kStateNormal;
    float m_leechThreshold = 4.0f;
    qzParticleEffectComponent* m_pCardEffect = nullptr;

protected:
    // Clears the wave spawn's hold on this enemy and forgets the spawn (at death, or when a kind ends earlier).
    void ForgetTracker();
    // A leech orb of the kind about the enemy's position, a little above it, added to the root.
    void SpawnLeechOrb(int32_t kind);

private:
    float ChallengeScaleFactor() const;
    bool IsAttackActive() const;
    void SetAttackActiveByte(uint8_t active);
    void StopCharacter();
    void SetSleepPose();
    void UpdateAsleep();
    void EnterDying();
    void RememberAttacker(const HitInfo& hit);
    void CountAchievementHit(const HitInfo& hit);
    void SetStatistics(const HitInfo& hit);
    void SpawnHitLeechOrbs(const HitInfo& hit, bool fromHitPosition);
    void SpawnReaperLeechOrbs(float damage);
    bool IsReaperDarknessOn() const;
    void DropFood(float direction, bool altRoll, bool noFood);
    void DropItem(int32_t kind, float direction, float launchY);
    void DropMoney(uint32_t gemFlags, float direction);
    qzVec3 BodyCentre() const;
    qzGameCamera* Camera() const;
    // Counted into the live-enemy count at construction (a challenge stage), so counted out once.
    bool m_countedLive = false;
};
