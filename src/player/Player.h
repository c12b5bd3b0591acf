#pragma once
// A hero: the level object a controller drives. It owns its state machine (base states 0 to 71, hero classes
// add their own from 72), its character body, sprite, combat block and sound emitter, and answers the combat,
// state and contact listeners. Hero classes override the virtual operations and call the base versions.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/DepenetrationListener.h"
#include "combat/Knockback.h"
#include "stage/LevelObject.h"
#include "objects/BubbleEmitter.h"
#include "objects/CrushState.h"
#include "objects/ProximityDisplacerListener.h"
#include "objects/RailListener.h"
#include "objects/ScrollEdgePusher.h"
#include "objects/ViewEdgeStopper.h"
#include "objects/ViewEdgeStopper.h"
#include "objects/WindListener.h"
#include "qzCameraTarget.h"
#include "qzControllerActRecorder.h"
#include "qzLocalizedStringTable.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzParticleEffectComponent;
class CaptionText;
class Chest;
class MovingPlatformRider;
class qzController;
class qzPhysicsCharacter;
class qzTextComponent;
class AttackShape;
class ConveyorBelt;
class AfterImage;
class FriendlyCompanion;
class SilhouetteComponent;
struct qzBox;
struct qzConsoleArgs;
struct HitDesc;
struct RespawnRecord;
struct StageRecord;
class WarpTransitionEffect;

class Player;

// The camera follows a player through this: an override entity, the death spot, the last ground, the
// gliding anchor or the player itself.
class PlayerCameraPoint : public qzCameraTarget {
public:
    explicit PlayerCameraPoint(Player* player) : m_pPlayer(player) {}
    qzVec3 GetPosition() const override;
    Player* m_pPlayer;
    qzEntity* m_pOverride = nullptr;
    qzVec3 m_offsetA;  // reset to zero each frame
    qzVec3 m_offsetB;
};
using PlayerCameraTarget = PlayerCameraPoint;

class Player : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    static constexpr int32_t kNoPlayerType = 22;  // until the hero's own constructor sets it
    static constexpr int32_t kTuningCount = 19;
    static constexpr uint32_t kForcedInputSize = 132;
    static constexpr int32_t kNoSubWeapon = 26;
    static constexpr int32_t kNoPalette = 601;
    // The state flags that outlive a state reset; the per-state bits (0-6, 10, 11 and 31) go.
    static constexpr uint32_t kKeptStateFlags = 0x7ffff380u;
    static constexpr uint32_t kBodyCategory = 0x8;
    static constexpr uint32_t kBodyMask = 0x8ae7;
    static constexpr uint32_t kFootSensorMask = 0x140;
    static constexpr int32_t kBufferFrames = 5;
    static constexpr float kBlinkStep = 1.0f / 30.0f;
    static constexpr float kCoyoteTime = 1.0f / 30.0f;
    static constexpr float kLadderRegrabTime = 0.2f;

    // Entries of the forced-input block (indexed like the engine's key table).
    enum ForcedInput : uint32_t {
        kForcedButtonA = 6,
        kForcedLeft = 44,
        kForcedRight = 47,
        kForcedButtonBHeld = 53,
        kForcedButtonBPressed = 54,
        kForcedDown = 62,
        kForcedUp = 66,
    };

    // The full construction: tuning points to the hero's 19 movement floats.
    Player(const char* className, tqEnv* env, qzSpawnPoint* spawnNode, const qzVec3& position, const qzVec3& facing,
           const char* anbPath, int32_t paletteId, const float* tuning, int32_t playerIndex);
    // A hero whose class data has not come yet: the defaults and nothing else (no body, sprite or controller).
    Player(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
           int32_t playerIndex);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Frame.
    void Update(float dt) override;
    void Translate(const qzVec3& offset) override;
    virtual void TranslateBody(const qzVec3&) {}
    virtual void PreUpdate(float) {}
    virtual void UpdateControl(float dt);
    virtual void PostUpdate(float dt);
    virtual void UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t);
    // The entry point and direction come from the environment's room change.
    void BeginRoomChange(bool keepGoing, int32_t resumeState, bool ladder);
    void StartRoomChangeState();
    void EndRoomChange();

    // Idle-down and resources (their own rules come with the resources work; these keep the fields).
    virtual bool QueryEnabled() { return true; }
    virtual bool WantsIdleDown(float) { return false; }
    virtual void StartIdleDown();
    virtual void EndIdleDown();
    virtual void AddMagic(int32_t n);
    virtual void SpendMagic(int32_t n);
    virtual bool CanTakeHealthUpgrade() { return true; }
    virtual int32_t GetSubWeapon(bool ignore) { return ignore ? 0 : m_subWeapon; }
    virtual void SetSubWeapon(int32_t id, bool requireOwned, bool clear, bool save);
    virtual bool HasAnyRelic(bool ignore);
    virtual bool HasRelic(int32_t id);
    uint8_t GetSubWeaponCost() const;
    // The purse: player 0 holds it for every co-op player; a versus fighter counts its own gems.
    uint32_t GetMoney() const;
    void RemoveMoney(uint32_t amount, bool showPopup, float popupHeight = 0.0f);
    // Adds the value to the live money number, or starts one at the player.
    void ShowMoneyPopup(int32_t value);

    // State queries.
    virtual bool IsInIntroState() const { return InStates(29, 32); }
    virtual bool IsInVictoryPose() const;
    // A death state (the entity's own dead mark is qzEntity::IsDead).
    virtual bool IsDead() const { return IsDeathState(GetState()); }
    static bool IsDeathState(int32_t state) { return state >= 17 && state <= 24; }
    static bool IsFatalFallState(int32_t state) { return state == 18 || state == 19 || state == 21; }
    virtual bool IsDying() const { return IsDyingState(GetState()); }
    static bool IsDyingState(int32_t state) { return state >= 17 && state <= 22; }
    virtual bool IsPlayingDead() const;
    // Asked with the object (a pickup) before it is given to the player.
    virtual bool IsActionReady(const qzEntity* object) const;
    virtual bool IsOnLadder() const { return GetState() == kStateLadder; }
    virtual bool HasLinkedObject() const { return m_rail.GetRail() != nullptr; }
    virtual bool IsBlowingHorn() const { return false; }
    virtual bool IsWhistling() const;
    virtual bool IsBounceAttacking() const { return false; }
    virtual bool IsDashSlashing() const { return false; }
    virtual void StartAttack() {}
    virtual bool TryChargeAttack(float) { return false; }
    virtual void StartDownThrust() {}
    virtual void UseSubWeapon(int32_t) {}
    virtual void ClearActionFlags() { m_stateFlags &= ~0x470u; }
    virtual bool TrySavePitFall() { return false; }
    virtual bool IsInAttackStartWindow() const { return false; }
    virtual void PlayAnim(const char* name, int32_t loops, float speed, bool restart);
    virtual void SelectSubWeapon() {}
    virtual void ApplyMovementTuning() {}
    virtual void LoadBaseMovement() {}
    virtual bool CanBeHit() { return IsActive() && !IsDead(); }
    virtual void Activate();
    virtual void Deactivate();
    virtual bool IsActive() const { return m_active != 0; }
    virtual void UpdateSubWeapon(float) {}
    virtual void RefreshPalette() {}
    virtual bool IsVulnerable() const;
    virtual void HandleAttackInput(float dt);
    virtual void UpdatePhysicsContacts(float dt);
    virtual void UpdateRunInput();
    virtual void ResetRunFlag() { m_airJumps = 0; }
    virtual void ResetExternalVelocity();
    virtual void ClearActiveEffects() {}
    virtual void ApplyArmour() {}
    virtual void SetupAttackShape(const HitDesc& desc, bool keepAttackId);

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    // Leaving the ladder (27, and a hero's ladder states): motion and gravity back, the ladder let go unless
    // the hero stays on it.
    void ExitLadder(int32_t entered);
    // Off the ladder (its regrab timer out, not in the ladder state): the ladder is let go and collides again.
    void ReleaseLadderWhenOff();
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& contact) override;
    void OnContactEnd(const qzContactInfo& contact) override;

    // Input queries.
    bool IsButtonAPressed() const;
    bool IsButtonAHeld() const;
    bool IsButtonBPressed() const;
    bool IsButtonBHeld(bool ignoreInputLock = false) const;
    bool IsLeftHeld() const;
    bool IsRightHeld() const;
    bool IsDownHeld() const;
    bool IsUpHeld() const;
    bool IsLeftPressed() const;
    bool IsRightPressed() const;
    bool IsDownPressed() const;
    bool IsUpPressed() const;
    bool IsRelicPressed() const;
    bool IsRelicHeld() const;
    bool IsInteractPressed() const;
    void PlayInteractSound();
    void SetInputEnabled(bool enabled);
    void ClearForcedInput();
    void CapJumpBuffer();
    void CapAttackBuffer();
    void StartChargeTimer();
    static void ApplyRecordedSetting(Player* player, int32_t id, int32_t value);
    bool IsInAttackState() const;
    bool IsInNoPickupState() const;
    bool IsLandingOnGround() const;
    bool IsCelebrating() const;
    bool IsModeBattle() const { return m_modeBattle == 1; }
    void DropOut();

    // Control helpers.
    void HandleQuickSelect();
    void DecayConveyorSpeed(float amount);
    void ApplyConveyorSpeed(float amount);
    void UpdateAirJumpFlag();
    void FaceHeldDirection();
    void ApplyAttackOwner(CombatCore* core, bool withDefense, bool clearEnemyBit);

    // Services of the presentation, query and scripted-action work used by the frame (least forms).
    // The label reads the localized "menu_player_short" with the player number.
    void RefreshPlayerLabel();
    // Shows the co-op label and marker over the player while its co-op protection runs.
    void UpdateCoopArrow(float dt);
    // The label over the player shows that long in a multiplayer game outside the arena battleground.
    void ShowLabelInCoop(float seconds);
    void UpdateHitFlash(float dt);
    void UpdateHitShake(float dt);
    void UpdateCameraAnchor(float dt);
    void UpdateIdleDown();
    // Outside the idle state the sweat flag clears; the sweat emitters run exactly while it is set.
    void UpdateSweat();
    void ResetSpriteOffset();
    bool IsAboveLadderTop() const;
    bool IsAtLadderBottom(float offset) const;
    static bool IsStableGroundType(int32_t objectType);
    void CheckPitFall(bool force);

    int32_t GetState() const { return m_stateMachine.m_state; }
    // A request in the guarded form: only when the id differs from the current state.
    void RequestState(int32_t state) {
        if (state != m_stateMachine.m_state) m_stateMachine.RequestState(state);
    }
    float GetTimeInState() const { return m_stateMachine.m_timeInState; }
    bool IsGrounded() const;
    qzVec3 GetVelocity() const;
    void SetVelocity(const qzVec3& velocity);
    void SetVelocityY(float y);
    void SetGravityY(float y);
    // Moves the body (when there is one) and the transform.
    void PlaceAt(const qzVec3& position);
    float GetLadderTop() const;
    float GetLadderBottom() const;
    tqEnv* GetGameEnv() const;
    qzAnimComponent* GetAnim() const { return m_pAnim; }
    qzPhysicsCharacter* GetBody() const { return m_pPhysics; }
    bool InputOn() const { return m_inputEnabled != 0; }
    bool HasForced(uint32_t entry) const { return m_forcedInput[entry] != 0; }
    float SpriteHeight() const { return m_spriteOffset.y; }
    void PlaySound(int32_t eventId);

    // State ids the base reads by name.
    enum : int32_t {
        kStateIdle = 0,
        kStateRun = 1,
        kStateSkid = 2,
        kStateFall = 4,
        kStateJump = 6,
        kStateJumpResume = 7,
        kStatePushed = 9,
        kStateSpikeHurt = 13,
        kStateDeathHit = 17,
        kStateDeathPit = 19,
        kStateDeathLaunch = 20,
        kStateDeathCrush = 21,
        kStateDeadWait = 24,
        kStateDroppedOut = 25,
        kStateCarriedOff = 26,
        kStateLadder = 27,
        kStateBounce = 28,
        kStateSpawn = 29,
        kStateArenaIntro = 30,
        kStateVictory = 35,
        kStateOpenChest = 37,
        kStateDoorFlop = 47,
        kStateLunge = 63,
        kStatePose = 64,
        kStateAttackDenied = 68,
        kStateHidden = 69,
        kStateCinemaMove = 70,
        kStateRoomTransit = 71,
        // Asked of every hero by a boss stage's opening strike; a hero class without a move of that id is
        // handed straight back.
        kStateStrikeReaction = 102,
    };

    // Embedded components and owned objects.
    qzStateMachine m_stateMachine;
    uint32_t m_stateFlags = 0;
    qzSoundEmitter m_sound;
    uint8_t m_inputEnabled = 1;
    qzControllerActRecorder m_actRecorder;
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pOverlayAnim = nullptr;
    PlayerCameraTarget m_cameraNode{this};
    uint8_t m_cameraTarget = 0;
    ScrollEdgePusher m_scrollEdgePusher;
    ViewEdgeStopper m_viewEdgeStopper;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    qzPhysicsComponent* m_pFootSensor = nullptr;
    // A hero class's hazard sensor: when there is one, it alone meets the pits. Airborne it rides this far above
    // the position; grounded it hangs half its half height below.
    qzPhysicsComponent* m_pSecondaryBody = nullptr;
    float m_secondaryBodyOffset = 0.0f;
    uint8_t m_secondaryBodyPit = 0;  // the sensor met a pit since the last update
    CombatCore m_combat{this};
    Knockback m_knockback;
    ExternalVelocity m_externalVelocity;
    WindListener m_wind;
    RailListener m_rail;
    BubbleEmitter* m_pBubbles = nullptr;
    ProximityDisplacerListener m_proximity;
    // Pushes the body out of blockers that move into it.
    DepenetrationListener m_depenetration;
    uint8_t m_displacerRegistered = 0;
    qzParticleEffectComponent* m_pSweat[2] = {};  // owned components; they run while m_sweatOn is set in state 0
    qzLocalizedStringTable m_labelStrings;
    qzTextComponent* m_pLabel = nullptr;  // "P1" style co-op label
    qzAnimComponent* m_pCoopArrow = nullptr;
    qzController* m_pController = nullptr;
    uint8_t m_ownsController = 0;

    // State support.
    int32_t m_enterPrevState = -1;
    int32_t m_rememberedState = -1;
    int32_t m_resumeState = 0;
    int32_t m_forcedState = 0;
    uint8_t m_forceAirJumpAnim = 0;
    uint8_t m_forceRunLoop = 0;
    uint8_t m_forceLoopAnim = 0;
    uint8_t m_sweatOn = 0;
    int32_t m_stunFreezeCount = 0;
    uint8_t m_idleDownActive = 0;
    float m_idleTime = 0.0f;
    uint8_t m_ladderGrip = 0;
    uint8_t m_passThrough = 0;
    uint8_t m_restoreLevelMusic = 0;  // a scene silenced the music: the next room change brings it back

    // Input.
    uint8_t m_forcedInput[kForcedInputSize] = {};
    uint8_t m_mirrorControls = 0;
    uint8_t m_inputOverride = 0;
    int32_t m_relicInputType = 0;
    int32_t m_prevRelicInputType = 0;
    int32_t m_relicButtonSetting = 0;  // from a replayed recording; 0 = none
    int32_t m_jumpBuffer = 0;
    int32_t m_attackBuffer = 0;
    int32_t m_relicBuffer = 0;
    uint8_t m_jumpHeld = 0;
    float m_chargeTimer = 0.0f;
    float m_chargeHeld = 0.0f;
    float m_doubleTapTimer = 0.0f;
    uint8_t m_doubleTapDash = 0;
    uint8_t m_attackInputOn = 1;
    uint8_t m_actionBlocks = 0;
    uint8_t m_attackDenied = 0;
    uint8_t m_dashEnabled = 0;
    uint8_t m_dashing = 0;
    uint8_t m_relicsLocked = 0;
    int32_t m_subWeaponPrev = kNoSubWeapon;

    // Movement.
    float m_tuning[kTuningCount] = {};
    float m_runSpeed = 0.0f;
    float m_speedBoost = 0.0f;  // the slide fraction: the run may reach m_tuning[5] times it
    uint8_t m_airJumps = 0;
    float m_airJumpHoldTime = 0.0f;
    uint8_t m_airJumpRising = 0;
    float m_gravity = -96.0f;
    float m_maxFallSpeed = -34.0f;
    float m_ladderSpeed = 6.0f;
    qzPhysicsComponent* m_pLadder = nullptr;
    uint8_t m_ladderContact = 0;
    int32_t m_onLadder = 0;
    float m_ladderRegrabTimer = 0.0f;
    float m_landingHeight = 0.0f;
    uint32_t m_surfaceFlags = 0;  // bit 0 in water, bit 1 water jump used, bit 3 on ice
    uint32_t m_pendingSurfaceFlags = 0;
    int32_t m_waterContacts = 0;
    float m_iceSlideSpeed = 0.0f;
    float m_iceDustTimer = 0.0f;
    float m_coyoteTimer = 0.0f;
    qzPhysicsComponent* m_groundComp = nullptr;
    int32_t m_groundType = 0;
    int32_t m_groundTypeInteract = 0;
    uint8_t m_groundKeep = 0;
    uint8_t m_groundedThisFrame = 0;
    uint8_t m_safeGround = 0;
    uint8_t m_reviveAvailable = 0;
    qzVec3 m_savedGravity;
    qzVec3 m_savedVelocity;
    qzVec3 m_anchorPos;
    float m_anchorSpeedX = 15.0f;
    float m_anchorSpeedY = 35.0f;
    qzTween m_pushTween;

    // Damage and protection.
    float m_hurtTimer = 0.0f;
    float m_blinkStep = 0.0f;
    float m_invincibleTimer = 0.0f;
    float m_coopInvulnTimer = 0.0f;
    float m_chaliceTimer = 0.0f;
    float m_hitShakeTimer = 0.0f;
    float m_savedHitShakeTimer = 0.0f;
    float m_flashTimer = 0.0f;
    qzVec3 m_hurtVelocity{-8.0f, 20.0f, 0.0f};
    qzVec3 m_knockVelocity;
    uint8_t m_damageScaleOn = 0;
    float m_damageScale = 1.0f;
    float m_shakeTimer = 0.0f;
    uint8_t m_crushable = 1;
    // The crush probe of the body: its touching sides and what it meets there (no side sensors yet).
    CrushState m_crushProbe{nullptr};
    uint8_t m_hitsDisabled = 0;
    uint32_t m_disableFlags = 0;  // moves a challenge forbids: 1 attack, 2 down thrust, 8 charge
    uint8_t m_curioOnAttack = 0;  // a curio challenge turns the attack button into the curio's use
    uint8_t m_instantKill = 0;  // the hero's strikes (and bombs) deal at least kInstantKillDamage
    static constexpr float kInstantKillDamage = 50.0f;
    uint8_t m_pitTestOn = 1;
    uint8_t m_pendingMoneyDrop = 0;

    // Respawn.
    qzVec3 m_lastGroundPos;
    qzVec3 m_lastSafePos;
    qzVec3 m_spawnPos;
    qzVec3 m_startPos;
    qzVec3 m_curPos;
    qzVec3 m_prevPos;

    // Resources.
    uint8_t m_magic = 0;
    uint8_t m_maxMagic = 0;
    uint32_t m_money = 0;
    uint32_t m_maxMoney = 99999;
    int32_t m_subWeapon = kNoSubWeapon;
    uint8_t m_armour = 0;
    uint8_t m_armour2 = 0;
    uint8_t m_weapon = 0;
    uint32_t m_upgrades = 0;
    uint8_t m_infiniteMagic = 0;

    // Identity.
    int32_t m_playerType = kNoPlayerType;
    int32_t m_playerIndex;  // 0 to 3
    int32_t m_modeBattle = 0;
    int32_t m_teamIndex = 0;
    int32_t m_paletteId = kNoPalette;
    uint8_t m_active = 0;
    uint8_t m_inactiveFlag = 1;
    uint8_t m_startFlag = 1;
    uint8_t m_arenaMarker = 0;
    uint32_t m_attackHitMask = 0;
    uint32_t m_defenseMask = 1;

    // Interaction.
    qzEntity* m_pInteractTarget = nullptr;
    int32_t m_interactType = 0;
    uint8_t m_canInteract = 0;
    uint8_t m_actionReady = 1;  // nothing clears it yet: in a state with the ready flag a player takes pickups
    qzEntity* m_pCarryObject = nullptr;
    // An object fastened to the hero, whose link word ties it there; nothing in the game fastens one yet. Leaving
    // a state loosens it for heroes that do not carry it across their states.
    struct AttachedObject {
        uint32_t m_linkWord = 0;
    };
    AttachedObject* m_pAttachedObject = nullptr;

    // Scripted movement.
    qzVec3 m_walkTarget;
    qzVec3 m_partnerStart;
    qzVec3 m_cinemaWalkTarget;
    // A scripted carry to a point at a fixed speed, whatever the state does: while on, every update moves the hero
    // straight toward the target (its fall held), and arriving turns it off.
    struct MoveTo {
        qzVec3 target;
        uint8_t on = 0;
        float speed = 0.0f;
    } m_moveTo;
    void StartMoveTo(const qzVec3& target, float speed);
    void UpdateMoveTo(float dt);
    uint8_t m_victoryStarted = 0;

    // Sprite.
    qzVec3 m_spriteOffset;  // its y is the sprite height
    qzVec3 m_savedSpriteOffset;
    float m_attachmentHeight = 3.15f;
    int32_t m_jumpSound = 0x130;
    int32_t m_landSound = 0x131;
    float m_carrierClock = 100.0f;
    int32_t m_sortLayer = 31;  // 30 arena battleground, 29 towns and encounters, 31 otherwise

    // Combat interface (the listener slots the heroes override call these bases).
    static constexpr float kLethalKnockX = -12.0f;
    static constexpr float kLethalKnockY = 30.0f;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStunStart() override;
    void OnStunEnd() override;
    virtual uint32_t GetHitTypeFor(const HitInfo& hit);
    // The death states' entry bookkeeping; runs once per death sequence.
    virtual void OnDeath(bool alongBody);
    uint8_t m_ignoreNextHit = 0;
    uint8_t m_forceHits = 0;
    uint8_t m_reducedKnockback = 0;
    uint8_t m_hurtShort = 0;
    qzVec3 m_stunSavedVelocity;
    float m_stunSavedGravity = 0.0f;
    uint8_t m_stunFrozen = 0;
    uint32_t m_stunSavedFlags = 0;
    float m_pushDuration = 0.0f;
    qzVec3 m_deathPos;
    int32_t m_battleLives = 0;
    float m_deadTime = 0.0f;
    // The controller's light fades from its colour at death (m_chromaColour) toward red while dead.
    uint8_t m_deathLightOn = 0;
    qzTween m_deathTween;
    uint32_t m_chromaColour = 0;
    void ArmDeathLight();
    void UpdateDeathLight(float dt);

    // Resources.
    virtual void AddMoney(uint32_t amount, bool showPopup, bool reclaimed, bool playCounterSound, bool noStats);
    // The entity the player's attack landed on last; the companion attacks it for a while.
    virtual void SetLastAttacker(qzEntity* entity);
    qzEntityRef m_lastAttackTarget;
    float m_lastAttackTime = 0.0f;  // seconds since it was set
    qzVec3 GetFootPosition() const;
    // A versus fighter's place: 0 leading, larger further behind (kept by the battle manager).
    int32_t m_battleStanding = 0;
    // Seconds a versus fighter's crown and lives left stay shown over it (the gems: m_gemDisplayTimer).
    float m_crownShowTime = 0.0f;
    float m_livesShowTime = 0.0f;
    // The versus fighter this player is, or null.
    virtual class BattleFighter* AsBattleFighter() { return nullptr; }
    int32_t m_tokenCount = 0;  // gems raise it in the token mode (5), to at most 5
    // Turns the entity (its scale x negated) unless it already faces the x of its environment camera's
    // centre.
    static void FaceTowardX(qzEntity* entity);
    using qzEntity::FaceTowardX;
    virtual void DropMoneyOnDeath(bool alongBody);
    void SetMagic(uint8_t n);
    void RaiseMaxMagic();
    uint8_t GetAbilityCost(int32_t id) const;
    virtual void SpendAbilityCost(int32_t id);
    virtual void AddHealth(uint8_t n);
    virtual void RaiseMaxHealth(uint8_t n, bool refill, bool snapMeter);
    virtual void SetMaxHealth(uint8_t n);
    void ResetMaxHealth(uint8_t n);
    // Counts the battleground's bout clock down and ends the bout when it runs out.
    void UpdateArenaClock(float dt);
    void AddHealthUpgrade();
    uint8_t GetMaxHealthByte() const { return static_cast<uint8_t>(m_combat.m_maxHealth); }
    bool IsHealthFull() const { return m_combat.m_health >= m_combat.m_maxHealth; }
    void SetArmour(uint8_t id);
    // 20, or 169 in the reaper campaign's new-game-plus.
    static float HealthCap();
    uint8_t m_healthUpgrades = 0;
    uint8_t m_noMoneyDrop = 0;
    uint8_t m_flag12FE = 0;   // raised on every active player by the final tower's script
    uint8_t m_hudDisplay = 1;  // the HUD's display byte: a scene clears it to hide the player's HUD
    uint8_t m_flagB68 = 0;    // raised by the shield battle's script
    uint8_t m_flagE6D = 0;    // raised by the dark acolyte's exit, lowered at its fight start
    uint8_t m_flagF52 = 0;    // raised by the rival's plains rider intro; stored only
    uint8_t m_walkOff = 0;    // a boss outro's walk off: the hero walks right by himself
    uint8_t m_flagC = 0;      // lowered by the digging boss's fight start
    uint8_t m_flagA = 0;      // raised and lowered by the tinker's defeats; stored only
    uint8_t m_flagB = 0;      // raised by the tinker's floor collapse; stored only
    uint8_t m_flagD = 0;      // raised by the tinker's travelling arena; stored only
    uint8_t m_idleWatch = 0;  // raised while the alchemist's tower watches for idle players
    uint8_t m_reducedMoneyLoss = 0;
    float m_moneyPopupTimer = 0.0f;
    uint8_t m_moneyPopupReused = 0;
    qzEntityRef m_pMoneyPopup;  // the live money number that later gains add to
    float m_gemDisplayTimer = 0.0f;
    uint32_t m_lastMoneyDrop = 0;  // the amount the last death dropped (the bags carry it)
    // Set by an armour that keeps the player from respawning at a pit edge.
    uint8_t m_pitRespawnAllowed = 0;


    // Scripted actions: checkpoints, teleports, victory, camp fire, pit falls, door walks, carries, warps.
    // A money award that a shop or scene leaves for the player (index -1: none named).
    struct PendingMoney {
        uint32_t m_amount = 0;
        int32_t m_playerIndex = 0;
    };
    static PendingMoney m_pendingMoney;
    using LevelObject::SetPosition;
    void FillStatusRecord(StageRecord& record) const;
    void Respawn(const StageRecord& record);
    void TeleportTo(const RespawnRecord& record);
    void SetPosition(float x, float y, float z, bool moveAfterImage);
    void SetLadder(qzPhysicsComponent* ladder);
    void StartVictory(bool longCelebration, float param, uint8_t flag);
    bool IsVictoryDone(float minTime) const;
    // Puts the hero on the first ground below it (within kGroundSearchDepth), at rest; no ground changes nothing.
    static constexpr float kGroundSearchDepth = 64.0f;
    void FindGroundUnderPlayer();
    // The body stops before a scene changes the hero's state.
    void ResetToStandState();
    // Scenes and boss forms put a hero into one of its own states from outside its state machine, from rest:
    // the state scratch block, the body's extra velocity and velocity are cleared first (72 on ice under name
    // code 179 keeps the horizontal slide), 81 also moves the hero there; 92 is only requested.
    static void ResetToState80(Player* player);
    static void ResetToState81(Player* player, float x, float y, float z);
    static void ResetToState72(Player* player);
    static void RequestState92(Player* player);
    static constexpr uint32_t kNameCodeIceSlide = 179;  // challenge byte 22, bit 3
    // Working data of the hero classes' own states; the resets above zero it as a whole.
    struct StateScratch {
        qzVec3 m_vectors[3];
        float m_values[4] = {};
        int32_t m_counters[4] = {};
    };
    StateScratch m_stateScratch;
    void PlayFanfare();
    // The same fanfare on the interface scene, from whichever player.
    void PlayFanfareSound();
    void StopFanfare();
    void ApplyPendingMoney();
    // Pays the pending boss reward, with its popup and sound, and clears it.
    void ProcessPendingStageEvent();
    void SitAtCampfire();
    void StartSleep(bool withBubble);
    virtual void OnFallIntoPit();
    void StartFalling();
    void StartCatapultEntry();
    void StartWalkToPoint(const qzVec3& target);
    void EndDoorWalk();
    void StartShowPurchase(int32_t type);
    virtual void StartSpecialHurt();
    void StartCarried(qzEntity* carrier);
    void StartCinemaWalk(uint8_t flag, float x, float y, float z, float speed);
    void StartWarpTransition(const qzVec3& from, const qzVec3& to, int32_t kind, float speed);
    void DeleteWarpEffect();
    int32_t FanfareEvent() const;
    uint8_t m_noPitDeath = 0;
    uint8_t m_longCelebration = 0;
    float m_victoryParam = 0.0f;
    uint8_t m_victoryFlag = 0;
    uint8_t m_cinemaWalkFlag = 0;
    float m_cinemaWalkSpeed = 0.0f;
    WarpTransitionEffect* m_pWarpEffect = nullptr;
    // Group actions (PlayerUtil): the flip-door wait, the respawn spot test's mode (0 test, 1 refuse, 2 accept),
    // the per-player switches the group setters write.
    float m_doorWaitTime = 0.0f;
    qzEntity* m_pDoorWaited = nullptr;
    int32_t m_respawnCheckMode = 0;
    qzEntity* m_pContactObject = nullptr;
    uint8_t m_drawsFlyingGems = 0;
    uint8_t m_drawnInFront = 1;  // cleared while the hero is drawn inside a building, behind its front
    uint8_t m_finishStageOnVictory = 0;

protected:
    // Out of, and back into, the list of players that push each other apart.
    void LeaveDisplacerList();
    void RejoinDisplacerList();
    // Action values of the bound controller; 0 without one or for an unknown name.
    float ActionValue(const char* name) const;
    float ActionDownTime(const char* name) const;
    float ActionHeld(const char* name) const;
    // The steps of the input handler after the actions: the ladder grab, the jump height, air and ground control.
    void GrabLadderOnInput();
    void ApplyVariableJump(float dt);
    void ApplyHorizontalControl(float dt);
    // The bookkeeping every state entry starts with, before the state's own rule: the one-shot air-jump and
    // run-loop requests it took, and whether the state entered is the remembered one (its anim then updates once).
    struct EntryRequests {
        bool airJumpAnim, runLoop, refresh;
    };
    EntryRequests BeginStateEnter();

private:
    // The co-op purse holder (player 0) for a secondary non-battle player, else null.
    Player* PurseHolder() const;
    void InitDefaults(int32_t playerIndex);
    bool InStates(int32_t first, int32_t last) const { return GetState() >= first && GetState() <= last; }
    bool IsBuilt() const { return m_pPhysics != nullptr && m_pAnim != nullptr; }
    const char* LeftName() const { return m_mirrorControls ? "right" : "left"; }
    const char* RightName() const { return m_mirrorControls ? "left" : "right"; }
    void RefreshController();
    void SetupMaxHealth();
    void HandleHazardContact();
    void UpdateDash(float dt);
    void EnterState(int32_t state, bool forceAirJumpAnim, bool forceRunLoop);
    // State families kept in their own files; each answers true when it handled the state.
    // Hurt, death and respawn states (3, 8-26) and the spawn intro (29).
    bool EnterDamageState(int32_t state);
    bool UpdateDamageState(int32_t state, float dt);
    bool ExitDamageState(int32_t left, int32_t entered);
    // Intro, victory, item, door, scripted-movement and transit states (30-71).
    bool EnterSceneState(int32_t state);
    bool UpdateSceneState(int32_t state, float dt);
    bool ExitSceneState(int32_t left, int32_t entered);
    void UpdateLadder();
    void UpdateRun(float dt);
    void UpdateRise();
    float RunLimit() const;

    // ---- Queries of the body's surroundings and small services other objects call ----
public:
    bool QueryGroundBelow() const;
    // A vertical segment dy long one step in front (dx 0: one unit ahead, facingLeft chooses the side).
    bool IsSpaceClear(float dy, float dx, bool facingLeft) const;
    bool IsWellAboveLadderTop() const;
    void ClampVelocityToCamera();
    bool IsPastCameraEdge(float dir) const;
    bool IsPastCameraEdgeY(float dir) const;
    void ClearInvincibility();
    // The entity pushing the player away by proximity (null: none); its accumulated push starts again.
    static void SetProximitySource(Player* player, qzEntity* source);
    void ResetForBattleRound();
    void SetRespawnPositions(const qzVec3& point);
    void UpdateControllerLight();
    // -1: the player's own palette. The first colour of the palette (0xAABBGGRR).
    uint32_t GetPaletteColour(int32_t paletteId) const;
    int32_t m_fighterValue = 0;  // the versus fighter's per-round value
    float m_chaliceParticleTimer = 0.0f;
    int32_t m_lastMashInput = -1;
    qzEntityRef m_hookLine;  // the fishing line in use

    // ---- Presentation and physics services ----
    void UpdateHitMask();
    void UpdateDefenseMask();
    virtual void GetKnockbackVector(qzVec3& out, bool strong) const;
    void ExtendInvincibility(float t);
    // The hurt states' bookkeeping once the player is back in control.
    void OnRespawned(bool countStat);
    virtual void SetVisible(bool show);
    const qzVec3& GetSpriteOffset() const { return m_spriteOffset; }
    qzBox GetTouchBox() const;
    void StartHitShake(float duration);
    void SetAttachmentHeight(float h);
    void SetCoopInvulnerability(float t);
    // Turns any entity to face the camera centre.
    static void FaceCameraCentre(qzEntity* entity);
    void CreateCompanion(const qzVec3& position, bool placement);
    void RespawnCompanion(bool placement);
    void FreezeCompanion();
    void RestoreGravity();
    void ResetGravity();
    void SetGravityAndFallCap(float accel, float maxSpeed, bool horizontal);
    void ApplyConveyorFriction(float horizontalRate, float verticalRate);
    virtual void Bounce(float vy, float decay);
    virtual void AddExternalVelocity(float x, float y);
    void SetPlayerCollisionFilter();
    static void ResetHardLayerFilters(qzEntity* entity);
    void ResetJumpHoldTime();
    void LeaveWater();
    void SplashIntoWaterConveyor(ConveyorBelt* belt);
    // The splash of entering or leaving water, on the water body's top at the player's x.
    void SpawnWaterSplash(const qzPhysicsComponent* water);
    bool MoveCameraAnchorX(float dt);
    bool MoveCameraAnchorY(float dt);
    // Replaces a console value or command of that name with a command run on owner.
    static void RegisterConsoleCommand(const char* name, void* owner,
                                       void (*handler)(void* owner, const qzConsoleArgs& args),
                                       const char* (*completion)(void* owner, int32_t argument, int32_t n) = nullptr);
    static constexpr float kDefaultGravity = -96.0f;
    static constexpr float kHitShakeTime = 1.0f / 3.0f;
    static constexpr float kPushDecay = 0.4333f;
    static constexpr float kPushSpeed = 32.0f;
    FriendlyCompanion* m_pCompanion = nullptr;
    // The companion while it lives (m_pCompanion is cleared once it is gone).
    FriendlyCompanion* GetCompanion();
    qzEntityRef m_companionRef;
    SilhouetteComponent* m_pSilhouette = nullptr;
    uint8_t m_idleCounting = 0;
    float m_touchBoxOffset[2] = {0.0f, 0.0f};
    int32_t m_splashState = 0;
    uint8_t m_splashed = 0;
    uint8_t m_anchorGliding = 0;
    uint8_t m_anchorXFirst = 0;
    uint8_t m_cameraOnDeathPos = 0;
    uint8_t m_rememberedVisible = 0;  // state 23 forgets what the blink had hidden
    // ---- Intro, victory, item, door, scripted-movement and transit states (30-71) ----
public:
    static constexpr int32_t kBattleEntryFxCount = 4;
    qzEntityRef m_pPresentedItem;  // the item held up in state 40 and collected in 41 (weak: it may be taken)
    int32_t m_presentedItemArg = 0;
    uint8_t m_crouchRequest = 0;  // the idle update takes it as down held once, then clears it
    // Kills the player at once, whatever its state allows.
    void CmdDie(int32_t unused);
    CaptionText* m_pCaptionTop = nullptr;    // the guard-arena intro's captions, owned components of player 0
    CaptionText* m_pCaptionRound = nullptr;
    qzParticleEffectComponent* m_battleEntryFx[kBattleEntryFxCount] = {};
    // A trail of delayed copies some scenes attach to the player (not owned: the entity that gets it owns it).
    AfterImage* m_pAfterImage = nullptr;
    uint8_t m_afterImageWasOn = 0;  // remembered on entering state 44
    int32_t m_hiddenFrames = 0;
    uint8_t m_hookRecoil = 0;
    using qzEntity::SetPosition;

private:
    bool EnterIntroState(int32_t state);
    bool UpdateIntroState(int32_t state, float dt);
    bool ExitIntroState(int32_t left, int32_t entered);
    bool EnterTransitState(int32_t state);
    bool UpdateTransitState(int32_t state, float dt);
    bool ExitTransitState(int32_t left, int32_t entered);
    void EnterBattleEntry();
    void UpdateLaunchLanding(float dt);
    void UpdateCatapultUp();
    void UpdateHooked();
    // The first active player other than this one (the co-op partner), or null.
    Player* FirstOtherActivePlayer() const;
    void TakeOverPartnerInput();
    static void SetWorldPlayerReady(bool ready);
    static void StartLevelMusicIfSilent();
    // Where a waiting co-op player stands: 5 beyond the camera view's corner behind it.
    qzVec3 IntroCorner() const;
    float IntroWaitTime() const;
    Chest* InteractChest() const;
    void ShakeSpriteOnInput(float dt);
    void AddCameraShake(float intensity, float duration);
    void PlaceAboveView(const qzVec3& from);
    MovingPlatformRider* FindPlatformRider() const;
    void ReleaseHookLine();
    void SetAfterImageOn(bool on);
    bool IsAfterImageOn() const;
    void ShowCompanion();

    // Damage, death and respawn states.
public:
    // Requests state 11 with the point its arc aims at (world position).
    void RequestLaunch(const qzVec3& target);
    qzVec3 m_launchTarget;
    qzVec3 m_spriteRestOffset;
    float m_stunTimer = 0.0f;  // the stun and the launch landing
    float m_reviveBuzzTimer = 0.0f;
    int32_t m_spawnUpdates = 0;
    // The player stands idle (its idle time runs).
    static bool IsIdling(const Player* player);

private:
    void ApplyStageRunFlags();
    void SetWindAndRail(bool on);
    void EmitBubblesIfRunning(int32_t count);
    void StopAtCameraEdge();
    // Grounded: back to idle; airborne: fall.
    void EndHurt();
    void EnterDeathPit(int32_t prev);
    void EnterDeadCommon(bool wait);
    void UpdateFlung();
    void UpdateStun(int32_t state, float dt);
    void UpdateDeadWait(float dt);
    void UpdateSpawn();
};

// Packs r, g, b, a in 0..1 into the bytes of a colour (0xAABBGGRR), each x 255 truncated.
uint32_t ColourFromFloats(float r, float g, float b, float a);
