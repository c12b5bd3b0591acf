#pragma once
// The giant enchantress of the final tower, the row of nine giant pillars she hovers over and the fireballs of
// her emissions. The enchantress's fight builds the row, then the giant shield-bearer, then her; the shield-
// bearer reads her path and shield queries every frame to decide where to stand.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "enemies/Enemy.h"
#include "objects/RiderLift.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class Player;
class ShieldOstrelGiga;
class qzActorComponent;
class qzAnimComponent;
class qzPhysicsCharacter;

// The giant forms collect exactly this many GIGA_PILLAR entities when they are built.
constexpr uint32_t kGroundCount = 9;

// One floor pillar of the final tower (GIGA_PILLAR, 171): a solid block that rises, stands, sinks out of sight
// when struck with hit flag 0x10, comes back after 50 s, and shatters. Heroes stand on it and ride its moves.
class GigaPillar : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateRise = 0, kStateStand = 1, kStateSink = 2, kStateDown = 3, kStateShatter = 4 };
    static constexpr const char* kBank = "enemies/giga_pillar.anb";
    static constexpr float kSpacing = 1.6f * 3.0f;
    static constexpr float kSunkDepth = 12.8f;  // below the base when down
    static constexpr float kStaggerLift = 1.6f;
    static constexpr float kDownTime = 50.0f;     // seconds down before it rises by itself
    static constexpr uint32_t kSinkHitFlag = 0x10;

    GigaPillar(tqEnv* env, const qzVec3& position);
    ~GigaPillar() override;

    // The nine pillars of a row across the gameplay camera's view; asserts the gameplay world.
    static void SpawnRow(bool standUp, bool stagger);
    // The same in a given environment, left to right from the camera's lower left corner.
    static void SpawnRowIn(tqEnv* env, bool standUp, bool stagger);
    // The pillars under the root of env, in child order (at most capacity); answers how many.
    static uint32_t Collect(qzEnv* env, GigaPillar** out, uint32_t capacity);

    qzVec3 GetTopPosition() const;
    bool IsStanding() const { return GetState() == kStateStand; }
    void RequestState(int32_t state);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t m_index = 0;
    float m_riseOffset = 0.0f;
    qzVec3 m_moveFrom;
    qzVec3 m_moveTo;
    qzCameraShake m_jitter{1.0f, 1.0f};
    qzVec3 m_baseSpriteOffset;
    qzTween m_moveTween;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    CombatCore m_combat;
    SilhouetteComponent m_silhouette;
    qzVec3 m_basePosition;
    RiderLift m_lift;  // what stands on it rises with it

private:
    void StartMove(const qzVec3& to, uint32_t curve, float duration);
    void MoveStep();
    void PlaceAt(const qzVec3& position);
    void SpawnShards();
};

// A fireball of the giant enchantress (ENCHANTRESS_BOSS_PROJ, 168), big or small, in one of four flights:
// 0 ballistic, 1 a swaying fall (in pairs), 2 held beside her then thrown at a player, 3 held then flown at
// the player while still circling its anchor. It has no body: it moves its own transform.
class GigaFireball : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateArmed = 0, kStateBurst = 1, kStateRemoved = 2 };
    enum Mode : int32_t { kModeBallistic = 0, kModeSway = 1, kModeHeldThrown = 2, kModeHeldSpiral = 3 };
    static constexpr const char* kBank = "enemies/gigaEnchantressFireball.anb";
    static constexpr int32_t kContactFlashKind = 10;
    static constexpr int32_t kStrikeAttackKind = 5;  // the players' strike that bursts it
    static constexpr int32_t kDownStrikeKind = 4;     // never touches it
    static constexpr float kStrikeGrace = 0.1f;

    GigaFireball(qzEnv* env, const qzVec3& position, const qzVec3& velocity, qzEntity* owner, bool big, int32_t mode,
                 const qzVec3& acceleration);
    ~GigaFireball() override;

    // The creator sets m_holdTime, m_lethal and m_partner first.
    void Launch();
    void SetPartner(GigaFireball* partner);
    GigaFireball* GetPartner() const;
    qzEntity* GetOwner() const { return m_owner.Get(); }
    bool IsBursting() const { return GetState() == kStateBurst; }
    int32_t GetState() const { return m_stateMachine.GetState(); }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    uint8_t m_lethal = 0;
    float m_holdTime = 0.0f;
    // The giant may go first (her death, the stage's end): the hold then ends where the ball is.
    qzEntityRef m_owner;
    qzEntityRef m_partner;
    float m_prevSway = 0.0f;
    int32_t m_mode;
    uint8_t m_big;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    qzVec3 m_anchor;
    qzVec3 m_ownerSeen;  // the giant's position when last seen

private:
    qzVec3 OwnerPosition();
    void Burst();
    void UpdateSway(float t, float dt);
    void UpdateHeld(float t);
    void LaunchHeld();
    qzVec3 OrbitOffset(float t) const;
    void TestLeftView();
};

// The giant enchantress (GIGA_ENCHANTRESS_BOSS, 173). Her own parts: construction, hits, the hover legs, the
// emission attacks, the head-bounce count, the death dissolve and the carried player; the path and shield
// queries the giant shield-bearer reads.
class GigaEnchantressBoss : public Enemy {
public:
    enum State : int32_t {
        kStateHover = 1,
        kStateDying = 4,
        kStateEyes = 16,
        kStateAwaken = 17,
        kStateReveal = 18,
        kStateArena = 19,
        kStateCrumble = 20,
        kStateGather = 21,
        kStateLastWords = 22,
        kStateRoarIntro = 23,
        kStateRoar = 24,
        kStateRoarEnd = 25,
        kStatePause = 26,
        kStateRivalArrives = 27,
        kStateRivalToPlayer = 28,
        kStateRivalSpeaks = 29,
        kStatePickup = 30,
        kStateFade = 31,
        kStateToPillar = 32,
        kStateFall = 33,
        kStateStomp = 34,
        kStateRise = 35,
        kStateRaise = 36,
        kStateEmit = 37,
        kStateLower = 38,
        kStateShakeOff = 39
    };
    enum HoverMode : int32_t { kHoverStay = 0, kHoverCross = 1, kHoverScripted = 2 };
    enum Source : int32_t { kSourceMouth = 0, kSourceLeftHand = 1, kSourceRightHand = 2, kSourceBothHands = 3 };
    enum Side : int32_t { kSideRight = 0, kSideLeft = 1, kSideNone = 2 };
    static constexpr const char* kBank = "enemies/gigaEnchantress.anb";
    static constexpr uint32_t kBankRow = 71;
    static constexpr uint16_t kPalette = 103;
    static constexpr uint16_t kBackgroundPalette = 109;
    static constexpr float kSpawnDrop = 3.2f;
    static constexpr float kPhase2Ratio = 0.6f;
    static constexpr uint32_t kStatGigaDeath = 4;  // row of the statistics table
    static constexpr uint32_t kRivalBankRow = 18;
    static constexpr uint32_t kDieBankRow = 72;
    static constexpr uint16_t kRivalPalette = 60;
    static constexpr uint16_t kDiePalette = 9;
    static constexpr float kCheckpointLift = 0.11575f;

    GigaEnchantressBoss(tqEnv* env, const qzVec3& position);
    ~GigaEnchantressBoss() override;

    // Builds her in the gameplay world's environment 3.2 below the point; startNow skips her awakening.
    static GigaEnchantressBoss* Spawn(float x, float y, float z, bool startNow);
    static GigaEnchantressBoss* SpawnIn(tqEnv* env, float x, float y, float z, bool startNow);
    // The one in play, or null.
    static GigaEnchantressBoss* GetIfExists() { return s_instance; }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void Update(float dt) override;
    bool BeginChallengeScale() override { return false; }

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // ---- Queries of the giant shield-bearer ----
    float GetShieldTargetX();
    int32_t GetHeadingSide() const;
    bool IsInPath(float x) const;
    float GetPathX() const;

    // ---- Her own operations ----
    void StartHoverLegX();
    void StartHoverLegY();
    void UpdateHover();
    void StartEmission();
    void UpdateEmission();
    bool CheckHeadBounce();
    // Forgets the bouncers that landed or left; resets the count once none is left in the air.
    void UpdateBouncers();
    void DissolveSprite();
    void CarryHeldPlayer();
    // One update of state 1: the hover and, when it is time, the next attack.
    void ChooseAttack();

    GigaPillar* Pillar(uint32_t index) const;
    ShieldOstrelGiga* GetShieldBearer() const;
    float StateTime() const { return m_stateMachine.GetStateTime(); }
    float Dt() const { return m_frameDt; }

    // The player whose hero the endings show: 0 when player 0 was active at her defeat, else the first active.
    static int32_t s_endingPlayer;

    qzAnimComponent* m_pEyes = nullptr;
    qzVec3 m_homePosition;
    qzVec3 m_prevPosition;
    qzVec3 m_lastPosition;
    qzBox m_arenaBox;
    float m_arenaCentreX = 0.0f;
    qzEntityRef m_pillars[kGroundCount];
    qzEntityRef m_shieldBearer;
    int32_t m_hoverMode = kHoverStay;
    int32_t m_lastHoverMode = -1;
    float m_moveTime = 4.0f;
    uint8_t m_restartHover = 1;
    uint8_t m_bobUp = 0;
    qzVec3 m_hoverFrom;
    qzVec3 m_hoverTarget;
    qzTween m_hoverTweenX;
    qzTween m_hoverTweenY;
    uint8_t m_hovering = 0;
    int32_t m_emissionSource = kSourceMouth;
    int32_t m_emissionKind = 0;
    float m_emissionTime = 0.0f;
    qzVec3 m_emitOffset;
    qzVec3 m_emitOffset2;
    float m_beamAngle = 0.0f;
    float m_beamAngle2 = 0.0f;
    float m_shotTimer = 0.0f;
    uint32_t m_shotCount = 0;
    uint8_t m_bigShots = 0;
    uint8_t m_blockRequest = 0;
    float m_shieldTargetX = -1.0f;
    uint8_t m_shieldBounce = 0;
    int32_t m_pillarIndex = -1;
    int32_t m_attackCount = 0;
    uint8_t m_phase2 = 0;
    uint8_t m_heldToggle = 0;
    float m_stompWait = 0.0f;
    float m_carriedTime = 0.0f;
    int32_t m_bounceCount = 0;
    float m_bounceCooldown = 0.0f;
    Player* m_bouncers[4] = {};
    uint8_t m_dead = 0;
    float m_deathTime = 0.0f;
    float m_rumbleTimer = -1.0f;
    uint8_t m_finalShot = 1;  // the ending roars the lethal spray first
    // The rival's actor in the ending and its entity, which the stage may remove first.
    qzActorComponent* m_pRival = nullptr;
    qzEntityRef m_rival;
    uint8_t m_carrying = 0;
    // The dissolve, row by row: the width left and the time the row starts to go.
    int32_t* m_dissolveWidths = nullptr;
    float* m_dissolveStarts = nullptr;
    int32_t m_dissolveRows = 0;
    float m_freeTimer = 10.0f;
    float m_dissolveClock = 0.0f;
    float m_dissolveStepTimer = 0.0f;
    qzCameraShake m_spriteShake;
    int32_t m_heldEvent = -1;  // the emission sound held while she emits
    // The ending.
    BossDeathFlash m_deathFlash;
    uint8_t m_finished = 0;
    qzVec3 m_restOffset;  // the body anim's offset at rest, which her shakes move about
    qzTween m_deathTween;
    float m_lineTimer = 0.0f;
    float m_focusX = 0.0f;
    float m_walkTargets[4] = {};
    uint8_t m_placed = 0;
    uint8_t m_soundsStopped = 0;
    int32_t m_gatherFrames = 0;
    qzVec3 m_rivalDestination;

private:
    void CollectArena();
    void Fire(const qzVec3& at, float angle, float speed, int32_t mode, bool lethal = false, float holdTime = 0.0f);
    GigaFireball* MakeFireball(const qzVec3& at, const qzVec3& velocity, int32_t mode);
    void PlayHeld(int32_t eventId);
    qzVec3 NearestPlayerAt();
    float HoverStepScale() const;
    bool IsHurrying() const;
    void SetAttackOn(bool on);
    void ArmTouch();
    void LevelPillars();
    void BodyPalette(uint16_t palette);
    void EnterFight(int32_t state);
    void UpdateFight(int32_t state, float t);
    void EnterEnding(int32_t state);
    void UpdateEnding(int32_t state, float t);
    void DeathMotion();
    void SetUpArena();
    void EnterDeath();
    void UpdateGather(float t);
    void BuildRival();
    void RivalRunTo(float x, const char* sequence, float speed);
    bool RivalArrived() const;
    void StartLine(const char* key);
    qzVec3 ViewSize() const;
    Player* FirstPlayer() const;

    static GigaEnchantressBoss* s_instance;
};

// The angle of d measured from straight up toward +x, as her beams and aims are given.
float AngleFromUp(const qzVec3& d);
