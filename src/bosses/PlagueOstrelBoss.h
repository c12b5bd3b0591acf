#pragma once
// The alchemist fought as a boss (PLAGUE_OSTREL_BOSS, 123): he teleports about a walled arena, throws bombs, hops,
// rains bombs from a big jump and summons falling blocks with his cane; in the reaper's and the crowned hero's
// campaigns (the hard variant) he drinks into clones of himself. In the alchemist's own campaign the lab's boss
// node builds the armoured hero's boss form instead (see the constructor). Its bombs and cane are
// PlagueBossBomb and PlagueCaneSpin.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "bosses/ViewCover.h"
#include "combat/Knockback.h"
#include "combat/LayerPalettePulse.h"
#include "enemies/Enemy.h"
#include "heroes/PlagueBlockManager.h"
#include "objects/SilhouetteComponent.h"
#include "tables/NamedSoundEvents.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzTween.h"

class NPCTalkComponent;
class qzPhysicsCharacter;
class qzPhysicsComponent;

class PlagueOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 123;
    enum : int32_t { kModeStage = 0, kModeTower = 1, kModeClone = 2 };
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeated = 4,
        kStateTeleportCue = 6,
        kStateFlingCue = 8,
        kStateSeated = 9,
        kStateWaiting = 16,
        kStateIntro = 17,
        kStateAppear = 18,
        kStateFightStart = 19,
        kStateArenaSetUp = 22,
        kStateThrow = 23,
        kStateBigJump = 24,
        kStateAirThrow = 25,
        kStateFall = 26,
        kStateHopPause = 27,
        kStateCloneHop = 28,
        kStateHop = 29,
        kStateHopFall = 30,
        kStateRun = 31,
        kStateGather = 32,
        kStateVanish = 33,
        kStateReappear = 34,
        kStateDrink = 35,
        kStateSummon = 36,
        kStateDismissed = 37,
        kStateFlee = 38,
        kStateSecret = 39,
        kStateDown = 40,
        kStateEnd = 41,
        kStateRumble = 42,
        kStateReveal = 43,
        kStateFlung = 44,
        kStateLanding = 45,
    };
    static constexpr const char* kBank = "enemies/plagueOstrel.anb";
    static constexpr const char* kEatingBank = "enemies/plagueOstrelEating.anb";
    static constexpr const char* kEffectsBank = "effects/plagueOstrelEffects.anb";
    static constexpr float kHealth = 20.0f, kChallengeHealth = 30.0f, kCloneHealth = 2.0f;
    static constexpr float kGravityA = -68.8f, kGravityB = -103.200005f, kAirThrowGravity = -41.280003f;
    static constexpr float kCell = PlagueBlockManager::kCellSize;
    static constexpr float kIdleWatchTime = 35.0f;  // tower: seconds without any input before the secret
    static constexpr int32_t kRevealColumns = 8, kRevealRows = 12;
    static constexpr int32_t kEssenceCount = 9;
    static constexpr const char* kRevealSmokeBank = "effects/gigaPlagueRevealSmoke.anb";
    static constexpr const char* kWalledProperty = "WALLED";

    // The lab's boss node for the alchemist's own campaign builds the armoured hero's boss form: the node's
    // PlagueOstrelBoss marks itself dead and the node's state becomes 2.
    PlagueOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t mode);
    ~PlagueOstrelBoss() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    // A breakable block was destroyed: the background pulses and the lights flash magenta, fading back.
    void FlashForBrokenBlock(bool on);
    void FaceTarget();
    int32_t CountAlchemists();
    // Brings the next clone call forward to t seconds (never later), keeping the timer it replaced.
    void ScheduleSooner(float t);
    bool IsClone() const { return m_mode == kModeClone; }
    bool IsAtRoundTable() const { return IsFrozen(); }
    // The main boss (its own pointer for the main boss), null once it is gone.
    PlagueOstrelBoss* MainBoss() const;
    // The block field of the fight: the main boss's own, a clone's through its main boss while it lives.
    PlagueBlockManager* BlockField() const;
    // Where the teleport of state 34 puts the boss: over a free column of the field, at most as many draws as
    // there are columns, then the first unmarked column; none unmarked or no field: where it stands.
    qzVec3 PickFreeColumnSpot(const qzVec3& halfExtents) const;
    // Tower: the enchantress hands the fight over; the shadow shows its blocks and the tower background,
    // the giant pillars go and the intro starts.
    void BeginTowerEncounter(bool skipIntro);
    // Tower: the green background with the stained glass and space rain (on), or the dark one (off).
    void SetTowerBackground(bool on);
    // Tower defeat, once: stunned, a drift toward the arena's side and the reveal smoke around the boss.
    void StartReveal();
    // Tower: a static box at the fight's camera bounds, 1.6 thick: kWallLeft and kWallRight stand outside the
    // sides from the bounds' foot up `height`, kWallFloor lies with its top `drop` below the foot.
    enum : uint32_t { kWallFloor = 1, kWallLeft = 4, kWallRight = 8 };
    void AddArenaWall(uint32_t flags, float height, float drop);
    // After every state update in the tower's fight: the camera and the arena walls sink as the fight goes on.
    void PostStateUpdate(float dt);
    // The tower descent's speed: faster as the boss weakens in its first seconds, then by the field's depth.
    float DescentSpeed() const;
    // Tower defeat, once: the nine essences the shadow held, ringing the first of them.
    void ReleaseEssences();

    int32_t m_mode;
    bool m_hardVariant = false;
    // Stage mode: the node's WALLED property; the fight's set-up walls the view's sides (a room open at a side).
    bool m_bWalled = false;
    int32_t m_alchemistCount = 1;
    bool m_teleportRequest = false;
    bool m_bSkipIntro = false;
    bool m_bIntroStarted = false;
    bool m_bLowHealthSummonDone = false;
    bool m_bIgnoreHits = false;
    bool m_bThrown = false;
    int32_t m_throwSeries = 4;
    float m_throwAngle = 0.0f;
    int32_t m_stompHits = 0;
    qzEntityRef m_lastStomper;
    int32_t m_repositionCount = 0;  // A
    int32_t m_actionCount = 0;      // B
    int32_t m_hopIndex = 0, m_hopsLeft = 0, m_hopsTotal = 0;
    int32_t m_cloneMax = 1;
    float m_cloneTimer = 0.0f, m_savedCloneTimer = 0.0f;
    bool m_clonePhase90 = false, m_clonePhase20 = false, m_twoClonesPending = false;
    float m_interruptTimer = 0.0f;
    int32_t m_cloneIndex = 0;
    float m_aloneTime = 10.0f;
    qzVec3 m_startPosition;
    qzBox m_arena;
    float m_arenaFloorY = 0.0f;
    float m_jumpTop = 0.0f;
    bool m_bLightFlash = false;
    bool m_bVictoryWait = true;  // the defeat waits for the players' victory poses
    bool m_bTowerActive = false;
    bool m_bIdleWatch = false;
    bool m_bSecretShown = false;
    float m_idleWatchTime = 0.0f;
    bool m_bStunned = false, m_bRevealStarted = false;
    float m_stunTime = 0.0f;
    qzTween m_driftTween;
    qzVec3 m_driftFrom, m_driftTo;
    qzAnimComponent* m_revealSmoke[kRevealColumns * kRevealRows] = {};
    qzPhysicsComponent* m_walls[3] = {};  // tower: left, right, floor; owned
    qzShapeDraw* m_coverDraw = nullptr;   // tower: the black-out over the view; owned
    qzShapeDraw* m_backdropDraw = nullptr;  // tower: the black behind the boss as it goes down; owned
    ViewFlicker m_flicker;
    float m_lifeTime = 0.0f;
    qzEntityRef m_essences[kEssenceCount];  // linked under the root: followed weakly
    bool m_bEssencesReleased = false;
    qzTween m_lightTween;
    qzEntityRef m_mainBoss;  // a clone's main boss
    PlagueBlockManager* m_pBlockManager = nullptr;  // the main boss's own; a clone reads its main boss's
    qzAnimComponent* m_pSmoke = nullptr;
    qzAnimComponent* m_pTableAnim = nullptr;  // at the round table: the alchemist eating in his seat
    NPCTalkComponent* m_pTalk = nullptr;      // at the round table, once seated
    qzVec3 m_baseOffset;

    // The throw toggle shared by every alchemist boss: plain and flame bombs take turns.
    static inline int32_t s_throwToggle = 0;
    // The main boss of the stage or the tower, null when none.
    static inline PlagueOstrelBoss* s_pMain = nullptr;

private:
    qzPhysicsCharacter* Body() const;
    bool IsMultiplayerChallengeHealth() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnFloor() const;
    void Play(const char* sequence, int32_t loops = -1, bool restart = false, float speed = 1.0f);
    bool SequenceOver() const;
    void PlaySound(int32_t id);
    void SpawnTeleportSmoke(float lift = 0.0f);
    void LandingPoof();
    void UpdateClones(float dt);
    void LimitCloneTimer();
    void Decide(float t);
    void UpdateThrow(float t);
    void ThrowBombs(const qzVec3& release);
    void ReleaseAirBomb(const qzVec3& release);
    void PlaceForAppear();
    void SetUpArena();
    void UpdateLightFlash(float dt);
    qzVec3 ThrowPoint(bool* found) const;
    void BuildClone(int32_t index);
    void DismissOtherAlchemists();
    void BurstOwnBombs();
    void CreateTableAnim(const qzVec3& position);
    void SetUpTowerArena();
    void WatchForIdlePlayers(float dt);
    bool LandOnPillar();
    void UpdateTowerDown(float t, float dt);
    // Tower: steps the black-out and covers the view while it is on; thunder on its first switch.
    void UpdateFlicker(float dt, bool thunder);
    // Tower: the view black behind the boss, so it shows against nothing.
    void DrawBackdrop();
    // Tower: the box's black while the flicker covers the view, the magenta fade while a broken block's flash
    // runs, else the tower's green.
    void SetTowerLights();
    void TintSprite(uint32_t colour);
    // Tower: player 0 walks to the view's centre, then stands facing the boss.
    void WalkFirstPlayerToCentre();
    void UpdateRumble(float t);
    // Tower defeat: held still on the drift tween, the essences with it; whether the drift has ended.
    bool Drift(float dt);
    void ClearRevealSmoke();
    void PlaceEssences();
    void KillEssences();

    LayerPalettePulse m_layerPulse;
    BossDeathFlash m_deathFlash;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
};

// The bomb the alchemist boss throws (PLAGUE_BOSS_BOMB, 283): it bursts on touching anything; a player's bat
// (attack kind 5 or 33) sends it back at half speed to hurt enemies too, a burst strike pops it where it is. A
// flame bomb leaves two floor flames unless a player burst it.
class PlagueBossBomb : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 283;
    static constexpr const char* kBank = "objects/plagueBomb.anb";
    enum : int32_t { kKindPlain = 0, kKindFlame = 1, kKindFan = 2 };
    enum : int32_t { kStateFlying = 0, kStateBatted = 1, kStateBurst = 2 };
    static constexpr float kGravity = -80.0f;
    static constexpr float kStrikeGuard = 0.1f;  // seconds in a state before a strike counts
    static const HitDesc kHit;

    PlagueBossBomb(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);
    ~PlagueBossBomb() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnStruck(hit); }
    void OnKilled(HitInfo& hit) override { OnStruck(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzVec3 Velocity() const;

    qzEntityRef m_owner;
    bool m_bAttackLanded = false;
    int32_t m_kind;
    bool m_bStruck = false;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine;
    CombatCore m_combat;

private:
    void OnStruck(HitInfo& hit);
    void Burst();
};

// The boss's cane flung spinning at its defeat or dismissal: decoration, gone once it leaves the view.
class PlagueCaneSpin : public qzEntity {
public:
    PlagueCaneSpin(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    void Update(float dt) override;

    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    float m_angle = -5.0f;
};
