#pragma once
// Built by the object factory for BLACK_OSTREL_BOSS (150): the rival in dark armour, a hero-like opponent who
// runs, jumps, slashes, throws dark waves and clods of dirt, and in two variants rides its armoured turtle. One
// class plays five settings (the variant, chosen from "bossType" and the campaign) and its scene appearances.
// This holds the body: construction and variants, the work shared by every state, the combat callbacks, the
// state exits and the operations the states use. The states themselves come with the fight.
#include <cstdint>
#include <vector>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerUtil.h"
#include "qzCameraShake.h"
#include "qzRandom.h"
#include "qzTween.h"

class AfterImage;
class BlackOstrelTurtle;
class DirtProjectile;
class Meteor;
class Projectile;
class EnchantressActor;
class NPC;
class qzActorComponent;

class BlackOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kGroundCount = 5;  // pillar-ground segments of the tower arena
    static constexpr int32_t kCooldownCount = 12;
    static constexpr const char* kBank = "enemies/blackOstrel.anb";
    static constexpr const char* kHubBank = "enemies/blackOstrelSPActor.anb";
    static constexpr uint32_t kBankRow = 17;
    static constexpr int32_t kPalette = 60, kFlickerPaletteA = 61, kFlickerPaletteB = 62;
    static constexpr uint32_t kStainedGlassSwap = 1;
    static constexpr float kGravity = -96.0f;
    static constexpr float kDeceleration = 31.428571f;
    static constexpr float kHurtTime = 0.533333f, kRiderHurtTime = 0.4f;
    static constexpr float kStormSwapTime = 0.05f;
    static constexpr float kFlickerStep = 1.0f / 15.0f;
    static constexpr uint32_t kMaxClods = 64, kMaxMeteors = 2;
    static constexpr uint32_t kHitFlagOwnAttack = 0x1000;
    static constexpr int32_t kSoundJump = 245, kSoundCharge = 101, kSoundLightning = 410;
    enum : int32_t {
        kStateParked = 1,
        kStateWaitForPlayers = 16,
        kStateIntro = 17,
        kStateFeint = 45,
        kStateLaugh = 18,
        kStateMusic = 49,
        kStateFightStart = 50,
        kStateDefeated = 51,
        kStateStageComplete = 52,
        kStateRun = 61,
        kStateGetHit = 62,
        kStateDigSlash = 63,
        kStateJumpRise = 64,
        kStateJumpFall = 65,
        kStateDownThrust = 66,
        kStateHoverThrust = 67,
        kStateDodge = 68,
        kStateTeleportDodge = 69,
        kStateDarkWaveCharge = 70,
        kStateDarkWave = 71,
        kStateAirDarkWave = 72,
        kStateDashVolley = 73,
        kStateWings = 76,
        kStateRiderIntro = 80,
        kStateTurtleArrives = 81,
        kStateJumpOnTurtle = 82,
        kStateMountedRun = 83,
        kStateMountedTaunt = 84,
        kStateLeapOff = 85,
        kStateMountedDirtSlash = 87,
        kStateMountedJumpThrust = 88,
        kStateAngledVolley = 89,
        kStateShellRide = 90,
        kStateShellRun = 91,
        kStateTowerJumpThrust = 92,
        kStateDarkWaveGlide = 95,
        kStateIdleAir = 77,
        kStateAirSummon = 78,
        kStateWingsRetract = 79,
        kStateRunOff = 53,
        kStateHubWait = 19,
        kStateHubBurstIn = 20,
        kStateHubEnter = 21,
        kStateHubLightning = 22,
        kStateHubEnchantress = 23,
        kStateHubEnchantressLeaves = 24,
        kStateHubTruth = 25,
        kStateHubLeave = 26,
        kStateHubClimb = 27,
        kStateHubAcolyte = 28,
        kStateHubDone = 29,
        kStateArcanist = 30,
        kStateArcanistLine = 31,
        kStateArcanistLeaves = 34,
        kStateEnchantressVisit = 35,
        kStateEnchantressLine = 36,
        kStateEnchantressLeaves = 37,
        kStateMona = 38,
        kStateMonaLine = 39,
        kStateCompanionLeaves = 40,
        kStateLastIntroLine = 41,
        kStateTowerLightning = 43,
        kStateTowerLine = 44,
        kStateFeintRecover = 46,
        kStateFeintRecovered = 47,
        kStateFeintLeap = 48,
        kStateInjuredRider = 54,
        kStateInjuredTower = 55,
        kStateFinalDoor = 56,
        kStateDoneAfterWalk = 57,
        kStateRiderWalkOff = 58,
        kStateDoneAtOnce = 59,
        kStateLeapAway = 60,
        kStateDirtSlash = 74,
        kStateTaunt = 75,
        kStateMountedSummon = 93,
        kStateMountedSlam = 94,
        kStateRemount = 86,
    };
    struct Variant {
        int32_t health;
        int32_t twoPlayerHealth;
        int32_t music;
    };
    static constexpr Variant kVariants[5] = {{12, 24, 14}, {20, 30, 14}, {20, 30, 15}, {16, 28, 14}, {20, 30, 15}};

    BlackOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BlackOstrelBoss() override;

    // The hub scene's rival: built without a node at the position, or at "bq_bust_in" for the zero vector.
    static BlackOstrelBoss* SpawnForScene(tqEnv* env, const qzVec3& position);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void CreateTurtle(int32_t mode);
    BlackOstrelTurtle* GetTurtle() const;
    bool IsRiding() const;
    qzVec3 GetTurtleStandPoint() const;
    void SnapToTurtle();
    bool IsCooldownReady(int32_t i) const { return m_cooldowns[i] <= 0.0f; }
    void RaiseCooldowns(float t);
    void DecaySpeed(float dt);
    void UpdateStorm(float dt);
    void ShatterMeteors();
    // The tower arena's door ("PF_DOOR") sinks to its floor at -6.4, shaking the camera once it shuts.
    void LowerDoor();
    // The hub scene's heroes react in stages: 1 starts their angry pose, 2 holds it once it has played, 3 ends
    // it, 4 waits for the end and sets every hero idle (then 5); 0 and 5 do nothing.
    void UpdatePlayerReactions();
    void KillDirtClods();
    void BlastDirtClods();

    // The intro dialogue of a variant.
    static const char* IntroKey(int32_t bossType);

    // ---- Ground fight ----
    // The run state's decision chain: each operation returns true when it requested a state; the chain stops
    // at the first that does.
    static const HitDesc kContactHit, kDigSlashHit, kDarkWaveHit;
    static const HitDesc kRiderThrustHit;  // the down thrust off the turtle, which its own clods never stop
    static constexpr float kTopSpeed = 11.0f, kRunAcceleration = 22.0f;
    static constexpr float kTauntHealthRatio = 0.3f;
    bool RunDecisionChain();
    bool ReactToProjectile();
    bool TryJump();
    bool TryRangedAttack();
    bool TryRemount();
    bool TryMountedDirtSlash();
    // Lands on the turtle when falling at or below its stand point and within 3.2 (1.6 for the near form) of
    // it in x; true when it did.
    bool TryLandOnTurtle();
    bool TryLandOnTurtleNear();
    bool TryDodge();
    bool TryDigSlash();
    bool TryDirtSlash();
    Projectile* FireDarkWave(bool fast, bool angled, float yOffset);
    // One swing's clods (sound 314): their count by variant, three per index in variant 2.
    std::vector<DirtProjectile*> ThrowDirtClods();

    // ---- Flight ----
    struct Feather {
        qzVec3 offset;
        qzVec3 velocity;
    };
    struct MeteorCall {
        float x;  // from the arena centre
        float direction;
        bool meteorite;
        float next;  // seconds to the next call
    };
    static const Feather kFeathers[7];
    static const MeteorCall kMeteorCalls[6];
    std::vector<Projectile*> ShedFeathers();
    // The next meteor of the call (m_shotsLeft counts down from 6).
    Meteor* CallMeteor();
    // With cd3 ready: a meteor (of the first two) within 1.6 in x, or the nearest hero within 1.0 in x and
    // 0.8 or more below, starts a down thrust.
    bool TryDiveOnMeteor();
    bool TryDiveOnPlayer();

    int32_t m_riderMode = 0;
    bool m_npcWalkAway = false;
    NPC* m_monaNpc = nullptr;
    NPC* m_arcanistNpc = nullptr;
    bool m_hiddenIntro = false;
    bool m_struckInFeint = false;
    EnchantressActor* m_enchantressActor = nullptr;
    float m_cooldowns[kCooldownCount] = {};
    qzTween m_moveTween;
    qzTween m_flightTween;
    qzTween m_riseTween;
    qzVec3 m_anchor;
    qzVec3 m_anchor2;
    BossDeathFlash m_deathFlash;
    qzVec3 m_spawnPosition;
    Knockback m_knockback;
    qzVec3 m_arenaCentre;
    bool m_dialogueStarted = false;
    bool m_skipIntro = false;
    float m_runSpeed = 0.0f;
    SilhouetteComponent m_silhouette;
    int32_t m_bossType = 0;
    uint8_t m_jumpsLeft = 0;
    uint8_t m_shotsLeft = 0;
    bool m_shotFired = false;
    float m_jumpHold = 0.0f;
    int32_t m_nextAction = 3;
    bool m_airPhase = false;
    float m_bobDirection = 0.0f;
    float m_bobFactor = 0.0f;
    float m_diveTimer = 0.0f;
    uint8_t m_ridePattern = 0;
    float m_spawnTimer = 0.0f;
    bool m_jumpHit = false;
    bool m_chainSlash = false;
    bool m_reactiveSlash = false;
    uint8_t m_strikeCount = 0;
    bool m_killedByFlagged = false;
    float m_npcWalkTime = 0.0f;
    float m_flickerTimer = 0.0f;
    float m_burstTimer = 0.0f;
    bool m_burstOn = false;
    float m_timeSinceTurn = 0.0f;
    float m_leapSpeed = 42.0f;
    float m_mountTimer = 60.0f;
    int32_t m_remountCount = 0;
    bool m_laughedOnTurtle = false;
    bool m_slashTaunted = false;
    float m_hurtTime = kHurtTime;
    uint8_t m_hitCounter = 0;
    qzVec3 m_doorOffset;
    AfterImage* m_afterImage = nullptr;
    qzEntityRef m_turtle;  // an entity of the stage: it may be removed first
    qzEntityRef m_grounds[kGroundCount];
    qzVec3 m_animBase;
    qzCameraShake m_wobble{1.0f, 1.0f};
    int32_t m_reactionStage = 0;
    qzActorComponent* m_acolyteActor = nullptr;
    int32_t m_stainedGlassLayer = -1;
    float m_stormFlashTimer = 0.0f;
    float m_stormTimer = 0.0f;
    bool m_stormCalm = false;
    int32_t m_stormSwap = 0;
    bool m_skipClimb = false;
    bool m_victoryWait = true;  // the defeat waits for the players' victory poses
    float m_jumpPeak = 0.0f;    // the highest the boss has been in the current state

private:
    qzPhysicsCharacter* Body() const;
    bool IsHitFromRightOf(const HitInfo& hit) const;
    void SetAnimPalette(int32_t palette);
    int32_t AnimPalette() const { return m_shownPalette; }
    void UpdateFlicker(float dt);
    void BuildTowerFloor();
    void EnterGroundState(int32_t state);
    void UpdateGroundState(int32_t state, float dt);
    void UpdateRun(float dt);
    void UpdateGetHit();
    void UpdateDigSlash(float dt);
    void UpdateDirtSlash();
    void UpdateTaunt();
    void MoveAt(float speed);
    void RequestDodge();
    static bool Chance(int32_t below, int32_t range) { return qzRandomRangeInt(0, range - 1) < below; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    float CameraCentreX() const;
    // The nearest player lies within range in x on the side the boss faces.
    bool IsNearestPlayerAhead(float range);
    void TurnAwayFromNearestPlayer(float centreRange);
    void SetAttackTemplate(const HitDesc& desc);
    // Intros, fight start and defeat.
    static bool IsNameCodeRunOff();
    static bool IsSceneState(int32_t state);
    bool IsDialogueDone() const;
    void StartDialogue(const char* key);
    void BindBossBar(float value);
    void StartFight();
    void EnterSceneState(int32_t state);
    void UpdateSceneState(int32_t state, float dt);
    void UpdateIntro(float t);
    void UpdateDefeated(float t);
    // The plains' intro with the arcanist (the alchemist's campaign): the camera pans to the rival and back.
    void MeetArcanist();
    void EnterArcanistState(int32_t state);
    void UpdateArcanistState(int32_t state, float dt);
    void PanCamera(float speed, float dt);
    static void WalkGuestRight(NPC* guest, float speed, float dt);
    // The rider.
    static bool IsRiderState(int32_t state);
    bool IsOverPoint(const qzVec3& point, float reach) const;
    void SettleOnTurtle(int32_t sound);
    void LaunchOntoTurtle(float gravity, float extra);
    void LandFromLaunch();
    void SmashBreakBlocks();
    void EnterRiderState(int32_t state);
    void UpdateRiderState(int32_t state, float dt);
    void UpdateRiderIntro(float t, float dt);
    void UpdateMountedRun();
    void UpdateLeapOff(float t);
    void UpdateRemount();
    void UpdateMountedDirtSlash();
    void UpdateMountedJumpThrust();
    void JumpOffTurtle(float up);
    bool StepThrustOffTurtle(float anticAt);
    void EndThrustOnGround();
    void UpdateAngledVolley(float dt);
    // The tower rider's fixed pattern on its flying shell.
    static bool IsTowerRiderState(int32_t state) { return state >= kStateShellRide && state <= kStateDarkWaveGlide; }
    void EnterTowerRiderState(int32_t state);
    void UpdateTowerRiderState(int32_t state, float dt);
    void UpdateCrossedArms();
    void UpdateTowerJumpThrust();
    void UpdateSummon(float t, float dt);
    void UpdateSlam(float t, float dt);
    void DropSlamRow(int32_t row);
    void UpdateDarkWaveGlide(float dt);
    bool m_smashArmed = false;
    void SwitchOffCollisionLayer(const char* name);
    static bool IsWingState(int32_t state) { return state >= kStateWings && state <= kStateWingsRetract; }
    void EnterWingState(int32_t state);
    void UpdateWingState(int32_t state, float dt);
    void UpdateFlight(float dt);
    void StartLeg(float duration);
    void ShakeAnimX(float t);
    // Top-level meteors (at most two are looked at); first: the first of them within diving reach in x.
    int32_t CountMeteors(qzEntity** first) const;
    // The guests' visits, the tower intro's feint and the outros beyond the run off.
    static bool IsStoryState(int32_t state);
    void EnterStoryState(int32_t state);
    void UpdateStoryState(int32_t state, float dt);
    void UpdateFeint(float t);
    void UpdateFinalDoor(float t, float dt);
    void StartWobble(float time);
    void SpawnEnchantressActor(const qzVec3& at);
    void DropEnchantressActor();
    void SetDefenceWord(uint8_t value);
    void WalkPlayersOff(float goneLine, bool onlyPastTurtle);
    bool AreAllPlayersGone() const;
    uint32_t m_playersGone = 0;  // by active index: walked off and hidden
    uint32_t m_doorReleased = 0;  // by active index: walked past the final door's line
    bool m_playersTurned = false;
    static bool IsHubState(int32_t state);
    void EnchantressArrives(float t, const qzVec3& offset);
    void EnchantressLeaves(float t, float shakeTime);
    template <typename Fn>
    static void ForEachActivePlayer(Fn&& fn) {
        for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            if (Player* player = PlayerUtil::GetPlayerActive(i)) fn(player);
        }
    }
    void EnterHubState(int32_t state);
    void UpdateHubState(int32_t state, float dt);
    qzVec3 BustInPoint() const;
    bool m_climbWalking = false;
    int32_t m_finalDoorLayer = -1;
    static constexpr int32_t kLayerUnread = -2;
    int32_t m_doorLayer = kLayerUnread;
    // Airborne ground fight.
    bool IsDefeated() const;
    bool IsLanding() const;
    void SetVerticalSpeed(float vy);
    float VerticalSpeed() const;
    void SetGravity(float g);
    float NearestPlayerDistanceX();
    void StartFlicker();
    void PlaceAt(const qzVec3& at);
    bool IsShotFrame(float dt) const;
    bool FireWaveOnFrame(float dt, float yOffset);
    void EnterJump(int32_t from);
    void EnterDownThrust(int32_t from);
    void EnterDodge();
    void EnterAirState(int32_t state);
    void UpdateAirState(int32_t state, float dt);
    void LandFromJump();
    void UpdateJump(float dt);
    void UpdateJumpFall();
    void UpdateDownThrust();
    void UpdateHoverThrust();
    void UpdateDodge();
    void UpdateTeleportDodge(float dt);
    void UpdateDarkWaveCharge(float dt);
    void UpdateDarkWave(float dt);
    void UpdateAirDarkWave(float dt);
    void UpdateDashVolley(float dt);
    bool m_thrustLanded = false;  // the down thrust's hit landed this frame
    int32_t m_volleyLegs = 0;
    int32_t m_shownPalette = kPalette;
    const HitDesc* m_attackTemplate = nullptr;
};
