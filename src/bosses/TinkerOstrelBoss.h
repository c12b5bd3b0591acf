#pragma once
// The tinker boss (TINKER_OSTREL_BOSS, 122): found tinkering in its room, it runs back and forth throwing a
// boomerang wrench, trips over its own feet and, after two trips, sprays wrenches in a panic. Beaten on foot it
// climbs into its walking machine, two frames of "enemies/tinkerBot.anb": the "bottom" legs and the "top" deck,
// whose riding platform carries heroes toward the left and whose cannon and launchers fire platform missiles,
// gear balls and gear missiles. The reaper and the crowned hero meet its arena variant (other bodies, other
// numbers). States: TinkerOstrelBoss.cpp (class, intro, wrench act), TinkerOstrelBossMachine.cpp (the walking
// machine and its cannon) and TinkerOstrelBossDefeat.cpp (the defeats, the floor's collapse, the round table).
#include <cstdint>
#include <vector>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class NPCTalkComponent;
class TinkerOstrelMobileGear;
class TinkerOstrelWrench;
class qzParticleEffectComponent;
class qzTexture;
class qzPhysicsCharacter;

class TinkerOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 122;
    static constexpr uint32_t kBankRow = 50, kEatingBankRow = 51;
    static constexpr const char* kBank = "enemies/tinkerOstrel.anb";
    static constexpr const char* kEatingBank = "enemies/tinkerOstrelEating.anb";
    static constexpr const char* kBotBank = "enemies/tinkerBot.anb";
    static constexpr const char* kIntroLine = "TIQ_BossIntro_01";
    static constexpr float kHealth = 20.0f, kMachineHealth = 20.0f, kTwoPlayerMachineHealth = 30.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint16_t kPalette = 57, kFramePalette = 63;
    static constexpr uint32_t kFlags = 0x1c01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr int32_t kMusic = 51;
    static constexpr float kTurnRadius = 2.4f;
    static constexpr float kVariantLift = 1.3f;  // the arena variant's frame bodies sit this much higher
    static constexpr const char* kDoorLayer = "PF_DOOR";
    static constexpr float kDoorLow = -9.6f, kDoorSpeed = 20.0f;
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeat = 4,
        kStateEntrance = 6,
        kStateTableEnd = 8,
        kStateTableTalk = 9,
        kStateTinkering = 16,
        kStateHeadIn = 20,
        kStateMachineLit = 21,
        kStateWalkIn = 17,
        kStateSurprise = 18,
        kStateIntroLine = 19,
        kStateFightStart = 22,
        kStateEntranceJump = 23,
        kStateEntranceFall = 24,
        kStateActStart = 25,
        kStateWalkFire = 26,
        kStateWindUp = 27,
        kStateCharge = 28,
        kStateMissilesUp = 29,
        kStateWalkBack = 30,
        kStateRain = 31,
        kStateRun = 32,
        kStateRunJump = 33,
        kStateTrip = 34,
        kStateTripLand = 35,
        kStateGetUp = 36,
        kStatePanic = 37,
        kStateVariantAct = 38,
        kStateMount = 39,
        kStateSeated = 40,
        kStateDrive = 41,
        kStateMachineJump = 44,
        kStateRatchetUp = 45,
        kStateDriveOff = 46,
        kStateRatchetCharge = 47,
        kStateCrash = 48,
        kStateArenaStart = 49,
        kStateArenaMount = 50,
        kStateArenaRise = 51,
        kStateArenaBattle = 53,
        kStateDefeatLanded = 54,
        kStateSecondAct = 55,
        kStateCollapse = 56,
        kStateFramesDrop = 57,
        kStateFramesLanded = 58,
        kStateFramesJump = 59,
        kStateMachineReady = 60,
        kStateStageCleared = 61,
        kStateFlungUp = 62,
        kStateFlungDown = 63,
    };
    static constexpr const char* kCollapseLayer = "collision_hard1";
    static constexpr const char* kTableTalkKey = "RoundTableNPC_TIQ";

    // Spawn-record floats that outlive the boss.
    enum : int32_t { kRecordIntroSeen = 0, kRecordSecondAct = 1 };
    static const HitDesc kBodyHitInit, kBodyHit;

    // The live boss, or null; its props read it.
    static TinkerOstrelBoss* s_pInstance;
    // Whether the live boss runs its arena variant.
    static bool IsArenaVariant() { return s_pInstance && s_pInstance->m_arenaVariant; }

    TinkerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~TinkerOstrelBoss() override;

    bool BeginChallengeScale() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The standing test of the riding platform: a rider on its top is snapped onto it and carried along the deck.
    static bool RideCallback(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3& normal,
                             const qzVec3& carrierMove);
    bool Ride(qzPhysicsCharacter* platform, qzPhysicsCharacter* rider);

    // ---- The walking machine (TinkerOstrelBossMachine.cpp) ----
    void StartSway();
    void UpdateSway();
    void ShakeFrames(float a, float b);
    void FirePlatformMissile();
    void FireGearBall();
    void FireMissileVolley();
    void FireMissilesUp();
    void DropMissileRain();
    // The tread rate of a sway period: 1.5 at 10 s down to 1.0 at 20 s.
    static float TreadRate(float period) { return 1.0f + 0.5f * (1.0f - (period - 10.0f) / 10.0f); }
    // A named point of the top frame's current frame, as a world spawn point.
    qzVec3 TopFramePoint(const char* name) const;

    // ---- The defeats (TinkerOstrelBossDefeat.cpp) ----
    // Takes the three frames off the boss (once; later calls only restore textures and switch shapes off).
    void RemoveFrames();
    // The frames' colours while the final defeat's flash runs, by hero.
    void UpdateDefeatColours();
    // One step of the reaper's crumbling frames: each frame shows its own bank and eats its texture's rows from
    // their right ends, the far rows first, on a private copy of the texture.
    void DissolveFrames();
    // The crumble of one frame: per texture row the texels it keeps and the time its eating starts.
    struct FrameDissolve {
        std::vector<int32_t> cut;
        std::vector<float> delay;
        float step = 0.0f;
        float time = 0.0f;
    };
    void EatFrameRows(qzTexture* texture, FrameDissolve& dissolve);

    // ---- The war-machine act (TinkerOstrelBossGear.cpp) ----
    // The live war machine, or null.
    TinkerOstrelMobileGear* MobileGear() const;
    TinkerOstrelWrench* Wrench() const;
    void UpdateWrenchVolley();
    void UpdateStandingVolley();
    // The 70 % and 30 % ratchet raises of the war-machine act.
    void CheckRatchetRaises();
    // Throws one wrench of a volley: c the wrench's number, at the offset from the boss.
    void ThrowVolleyWrench(float vx, float vy, const qzVec3& offset, int32_t mode);

    // ---- The travelling arena's machinery (TinkerOstrelBossArena.cpp) ----
    // Moves the arena (camera, walls, reference points) for this frame at speed (negative: to the right), shifts
    // the level back every 1000 units and lays the floor blocks ahead of the view.
    void SetArenaSpeed(float speed);
    // One wall around the camera's view: flags 4 left, 8 right, 1 the deadly slab below.
    void AddArenaWalls(uint32_t flags, float shift, float extend, float thickness);
    void StartHover();
    void UpdateHover();
    // The scrolling act's states (55, 49, 50, 51, 53).
    static bool IsArenaState(int32_t state) {
        return state == kStateSecondAct || (state >= kStateArenaStart && state <= kStateArenaBattle && state != 52);
    }
    void EnterArenaState(int32_t state);
    void UpdateArenaState(int32_t state, float t);
    // The walking machine's stride and lurches, and the arena's speed schedule.
    void UpdateArenaRun();
    void UpdateMachineVolley();
    // The health phases of the scrolling act: brake, lurch, swoop.
    void CheckArenaPhase();
    void MovePlatter();
    // A floor block by the health phase's table, at m_nextFloorX.
    void LayFloorBlock();
    // The positions the boss keeps move with the level.
    void Translate(const qzVec3& shift) override;

    // ---- The props' shared pieces ----
    // An anim on the bank (the machine's when null) following the owner at the depth, playing the sequence looped;
    // owned by the owner. A bank missing from the data leaves it blank.
    static qzAnimComponent* PropAnim(qzEntity* owner, const char* bank, const char* sequence, float rate, float depth);
    // A prop's character body from its anim's "world_collision", or a box of fallbackHalf (logged) without one;
    // adopted as the owner's physics.
    static qzPhysicsCharacter* PropBody(qzEntity* owner, qzAnimComponent* anim, const qzVec3& position,
                                        const qzVec3& fallbackHalf);
    // A prop's core: health 1, harmless and untouchable until armed.
    static void InitPropCore(CombatCore& core, qzEnv* env, qzAnimComponent* anim);
    // Armed in flight: strikes players with the hit, takes the players' attacks.
    static void ArmProp(CombatCore& core, const HitDesc& hit);

    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }
    bool IsRoundTableLook() const { return IsFrozen(); }

    // ---- Members ----
    qzTransformComponent m_transformCopy;
    qzCameraShake m_shakeA, m_shakeB;
    qzParticleEffectComponent* m_sweat[2] = {};
    qzVec3 m_topCollisionOffset, m_rideCollisionOffset;
    qzVec3 m_bodyAnchor;
    qzPhysicsCharacter* m_pTopCollision = nullptr;
    qzPhysicsCharacter* m_pRideCollision = nullptr;
    CombatCore m_bottomCore, m_topCore;
    qzAnimComponent* m_pBottomFrame = nullptr;
    qzAnimComponent* m_pShootAnim = nullptr;
    qzAnimComponent* m_pTopFrame = nullptr;
    qzAnimComponent* m_pEatingAnim = nullptr;
    qzTween m_introTween;
    BossDeathFlash m_deathFlash;
    qzVec3 m_triggerPoint;
    Knockback m_knockback;
    qzVec3 m_conveyorVelocity, m_platformVelocity;
    qzTween m_swayTween;
    float m_swayOffset = 0.0f;
    SilhouetteComponent m_silhouette;

    int32_t m_arenaVariant = 0;
    bool m_variantLayout = false;
    bool m_skipIntro = false;
    bool m_ignoreHits = false;
    bool m_machineAct = false;
    bool m_machineDown = false;
    bool m_fightRunning = false;
    bool m_nonLethal = false;
    bool m_hitThisFrame = false;
    float m_runBoost = 0.0f;
    float m_arenaSpeed = 0.0f;
    int32_t m_variantPhase = 0;

    // The intro and the wrench act.
    bool m_introStarted = false;
    bool m_lineStarted = false;
    float m_tripTimer = 1.0f;
    float m_turnTimer = 0.0f;
    float m_burstTimer = 0.0f;
    float m_wrenchCooldown = 0.0f;
    float m_throwPoseTimer = 0.0f;
    float m_runTime = 0.0f;
    uint32_t m_idleCount = 0;
    uint32_t m_tripCount = 0;
    qzEntityRef m_wrench;  // the thrown wrench deletes itself once gone
    qzVec3 m_roomCentre;
    qzBox m_arenaBox;
    float m_machineStartX = 0.0f;
    qzVec3 m_doorOffset;  // the arena variant's door layer
    float m_spriteShift = 0.0f;

    // The walking machine.
    qzVec3 m_walkAnchor;
    float m_swayAmplitude = 5.0f;
    bool m_swayBack = false;
    float m_swayPeriod = 10.0f;
    int32_t m_machinePhase = 0;
    float m_phaseDelay = 0.0f;
    bool m_ballMode = true;
    float m_shotCooldown = 0.0f;
    uint32_t m_shotCount = 0;
    float m_missileTimer = 0.0f;
    uint32_t m_missileCount = 0;
    float m_shakeJ1 = 0.0f, m_shakeJ12 = 0.0f;

    // The war-machine act.
    qzEntityRef m_mobileGear;
    bool m_riding = false;
    qzVec3 m_rideOffset, m_rideVelocity, m_rideAcceleration;
    float m_hopTimer = 0.0f;
    int32_t m_driveStep = 0;
    float m_volleyTimer = 0.0f;
    int32_t m_volleyCount = -1;
    float m_volleyCharge = 0.0f;
    float m_poseHold = 0.0f;
    bool m_ratchetAt70 = false, m_ratchetAt30 = false;
    bool m_steerToCentre = false;

    // The travelling arena.
    qzTween m_speedTween;
    float m_speedFrom = 0.0f, m_speedTo = 0.0f, m_fullSpeed = 8.0f;
    bool m_frameMoveQueued = false;
    float m_frameMoveWait = 0.0f;
    float m_swoopWindow = 0.0f;
    qzEntityRef m_platter;
    qzVec3 m_platterVelocity, m_platterAcceleration;
    bool m_hoverRunning = false;
    qzVec3 m_frameFrom, m_frameTo, m_frameHome;
    qzPhysicsCharacter* m_arenaWalls[3] = {};
    float m_scrollOdometer = 0.0f;
    float m_floorDistance = 12.8f;  // the first block is laid at once
    float m_floorGap = 3.2f;
    float m_nextFloorX = 0.0f;
    int32_t m_floorCount = 0;
    qzVec3 m_machineFrom, m_machineTarget, m_machineRight, m_machineLeft;
    qzTween m_swoopTweenX, m_swoopTweenY;
    bool m_swoopDrop = false;
    float m_swoopBoost = 0.0f;
    qzTween m_hoverTweenX, m_hoverTweenY;
    qzVec3 m_hoverOffset;
    bool m_hoverFlipX = false, m_hoverFlipY = false, m_hoverStarted = false;

    // The defeats.
    float m_fallLineY = 0.0f;
    float m_fallTimer = 0.0f;
    float m_flashTimer = 0.0f;
    uint32_t m_lastFlashColour = 0;
    qzTexture* m_pFrameTexture = nullptr;
    FrameDissolve m_dissolve[2];  // the top frame, the bottom frame
    bool m_celebrate = true;  // a stage boss's defeat always ends in the heroes' victory poses
    NPCTalkComponent* m_pTalk = nullptr;
    // Frames taken off during the component walk, deleted at the next update.
    std::vector<qzAnimComponent*> m_retiredFrames;

    // ---- Helpers of the states ----
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    bool TouchingWall() const;
    void Play(const char* sequence, int32_t loops = -1, float rate = 1.0f, bool restart = false);
    void SetSequence(const char* sequence);
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    void TurnAround();
    float Facing() const { return ApplyFacing(1.0f); }
    qzBox RoomAt(const qzVec3& at) const;
    float ViewHeight() const;
    void SetSweat(bool on);
    bool AnyPlayerWithin(float radius) const;
    void SetSpriteShift(float shift);
    void ShowFrames(bool shown);
    void SetFramePalettes();
    void EnterFightStart();
    void EnterActStart();
    void EnterDefeat();
    void UpdateDefeat();
    // The states after a defeat (the floor's collapse, the machine's reveal, the stage's end, the round table's).
    static bool IsDefeatScene(int32_t state);
    void EnterDefeatState(int32_t state);
    void UpdateDefeatState(int32_t state, float t);
    // The heroes still above the collapsed floor walk right into the hole; celebrating ones fall.
    void WalkPlayersIntoHole();
    void DeleteRetiredFrames();
    void ReleaseDefeatTextures();
    void EnterMachineState(int32_t state);
    void UpdateMachineState(int32_t state, float t);
    void UpdateRun();
    void UpdatePanic();
    bool IsGearState(int32_t state) const { return state >= kStateVariantAct && state <= kStateCrash; }
    void EnterGearState(int32_t state);
    void UpdateGearState(int32_t state, float t);
    void UpdateDrive();
    void UpdateCrash(float t);
    // The leap onto the war machine's seat (the first act's mount and the scrolling act's).
    void LeapOntoGear();
    // Every break block of the stage (at most maxBlocks) thrown up, and the collision layer let go.
    void ThrowBreakBlocks(uint32_t maxBlocks, float minUp);
    // False when the level has no such layer.
    bool ReleaseCollisionLayer(const char* name);
    // The boss sits on the war machine's rider point, bouncing in its seat.
    void RideMobileGear();
    // Leaves the seat: the body collides again.
    void Dismount();
    void FollowFrames();
    void PlaceDoor();
    qzVec3 FrameBase() const;
    // A frame body from the top frame's rectangle, or null (logged once) when the frame lacks it.
    qzPhysicsCharacter* BuildFrameBody(const char* rect, const qzVec3& position, qzVec3& offset, float extraHalfHeight);
};
