#pragma once
// The whip boss (ZUBAZ_BOSS, 153): a runner with a whip. Placed in a stage it waits above its home until the
// camera arrives, charges and talks, then runs, lashes, hops, jumps over shots, swings from the two whip markers
// and drops on the heroes; at half health it powers up and lightning keeps falling on it, each bolt bursting into
// four diagonal ones. Its defeat ends in tears (struck for gems) or, for the alchemist, in a recruitment.
// Built by SpawnWhipBoss it plays only the mirror scene's cameo. States: ZubazBossStates.cpp.
#include <cmath>
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "combat/LayerPalettePulse.h"
#include "combat/Projectile.h"
#include "enemies/Enemy.h"

class NPCTalkComponent;
class ZubazBoss;
class ZubazWhip;
class qzParticleEffectComponent;
class qzPhysicsCharacter;
class qzShapeDraw;

// In the current stage, as a child of its root, never culled, with no spawn record, in its cameo's first state.
// The zero vector places it at the level point "zubaz_bust_in". Null outside a stage.
ZubazBoss* SpawnWhipBoss(const qzVec3& position);

class ZubazBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 153;
    static constexpr const char* kBank = "enemies/zubaz.anb";
    static constexpr uint32_t kBankRow = 85;
    static constexpr const char* kBoltBank = "enemies/zubazLightningBolt.anb";
    static constexpr const char* kRecruitedBank = "NPCs/plagueZubaz.anb";
    static constexpr const char* kMarkerPoints[2] = {"whip_marker_1", "whip_marker_2"};
    static constexpr const char* kBustInPoint = "zubaz_bust_in";
    static constexpr float kHealth = 20.0f, kMultiplayerHealth = 40.0f;
    static constexpr float kGravity = -96.0f;
    static constexpr uint16_t kPalette = 82;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5, kSwingEndMask = 0x82c7;
    static constexpr uint32_t kIntroSeenBit = 0x4000, kCameoSeenBit = 0x400000;  // uDialogueFlags
    static constexpr uint32_t kPowerUpResponse = 0x46, kLightningResponse = 6, kLowKindResponse = 6, kHighKindResponse = 10;
    static constexpr uint32_t kGroundSparkAchievement = 37;
    static constexpr float kFlashFade = 0.4f;
    static constexpr float kSwingRadius = 2.4f * float(M_PI);
    static constexpr float kTurnAngle = 0.6981317f;  // 40 degrees
    static constexpr uint32_t kPowerColours[3] = {0xff00b800u, 0xff005800u, 0xff000000u};
    static constexpr uint32_t kPowerUpDefaultLight = 0xff963232u, kDefeatDefaultLight = 0xff0080acu;
    static constexpr uint32_t kDodgeTypes[7] = {152, 184, 185, 186, 195, 218, 225};
    static constexpr const char* kSwapLayers[7] = {"BG", "MG4", "MG3", "MG2", "MG1", "PF_BG", "PF"};
    static constexpr const char* kIntroLine = "Zubaz_BossIntro_01";
    static constexpr const char* kCameoLines[6] = {"Zubaz_BossIntro1_01", "Zubaz_BossIntro2_01", "Zubaz_BossIntro3_01",
                                                   "Zubaz_BossIntro4_01", "Zubaz_BossIntro5_01", "Zubaz_BossIntro6_01"};
    static constexpr const char* kDefeatLine = "Zubaz_BossDefeat_01";
    static constexpr const char* kTalkLine = "Zubaz_BossDefeat_post_01";
    static constexpr const char* kTurnedLine = "Zubaz_BossDefeat_post_04";
    enum : int32_t {
        kStateRecover = 1,
        kStateDying = 4,
        kStateHidden = 16,
        kStateBurstIn = 17,
        kStateWindowLanding = 18,
        kStatePose = 19,
        kStateFirstLine = 20,
        kStateWhipShow = 21,
        kStateDowncast = 22,
        kStateSadLine = 23,
        kStateReady = 24,
        kStateLeapAway = 25,
        kStateHandOver = 26,
        kStateWaiting = 27,
        kStateCharge = 28,
        kStateFightMusic = 29,
        kStateFightStart = 30,
        kStateDefeatLine = 31,
        kStateDown = 32,
        kStateCrying = 33,
        kStateGettingUp = 34,
        kStateRecruited = 35,
        kStateTurned = 36,
        kStateIdle = 37,
        kStateRun = 38,
        kStateWhipStrike = 39,
        kStateJump = 40,
        kStateFall = 41,
        kStateWhipGrab = 42,
        kStateSwing = 43,
        kStateSnapRise = 44,
        kStateDropAttack = 45,
        kStatePowerUp = 46,
    };
    enum : int32_t { kJumpBack = 0, kJumpForward = 1, kJumpDodge = 2, kJumpWhip = 3 };
    static const HitDesc kDefaultHit, kBodyHit, kWhipHit, kLightningHit;

    ZubazBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~ZubazBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // ---- Operations of the states ----
    void TryPowerUp();
    void TryWhipJump();
    qzVec3 PickWhipMarker() const;
    bool IsSnapPointNearPlayer();
    bool TryDodge();
    void UpdateSwing();
    void UpdateLightning();
    void SpawnGroundBolts(bool powered);
    void ScatterLightning();

    // ---- Members ----
    float m_flashTimer = 0.0f;
    LayerPalettePulse m_palettePulse;
    BossDeathFlash m_deathFlash;
    qzVec3 m_homePosition;
    Knockback m_knockback;
    qzVec3 m_arenaCentre;
    bool m_dialogueStarted = false;
    bool m_skipIntro = false;
    float m_actionTimer = 0.0f;
    bool m_victoryReady = false;
    float m_boostTime = 0.0f;
    float m_lightningTimer = -1.0f;
    uint8_t m_grabCount = 0;
    qzVec3 m_pivot;
    float m_swingAngle = 0.0f;
    float m_swingSpeed = 0.0f;
    float m_swingDir = 0.0f;
    ZubazWhip* m_whip = nullptr;
    float m_rateTimer = 0.0f;
    uint8_t m_gemDrops = 8;
    float m_gemTimer = 0.0f;
    int32_t m_runMode = 0;
    int32_t m_jumpMode = kJumpBack;
    uint8_t m_swingCount = 0;
    float m_flashStep = 0.0f;
    uint8_t m_flashPhase = 0;
    qzShapeDraw* m_screenFlash = nullptr;
    qzVec3 m_whipMarkers[2];
    qzParticleEffectComponent* m_sweat[2] = {nullptr, nullptr};
    NPCTalkComponent* m_talk = nullptr;
    float m_introTimer = 0.0f;
    int32_t m_playerType = 0;
    float m_frameDt = 0.0f;
    bool m_whipActive = false;  // the strike's "active" choice of the last frame
    bool m_loggedNoAcolyte = false;

    // The keyboard light while a scatter's flash fades in: each of the colour's channels times
    // (1 - flashTimer / 0.4), truncated, alpha 255.
    static uint32_t FadedLight(uint32_t colour, float flashTimer);
    // The bolt descriptions, for the tests as for the boss.
    static ProjectileDesc FallingBoltDesc();
    static ProjectileDesc GroundBoltDesc(bool powered);
    static ProjectileDesc ScatterBoltDesc(float lifetime);

    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void AddExtraX(float x);
    void Play(const char* sequence, int32_t loops, bool restart = true);
    bool Showing(const char* sequence) const;
    bool AnimEnded() const;
    void Sound(int32_t id) { m_sound.Play(0, id); }
    void Shake(float strength, float seconds);
    void Request(int32_t state);
    void Arm(const HitDesc& desc);
    void SetFilter(uint32_t category, uint32_t mask);
    // The nearest hero's x minus the boss's (0 without a hero).
    float NearestPlayerDx();
    void SetLayerSwaps(uint32_t swap);
    void StartLine(const char* key);
    static bool LineDone();
    void Update(float dt) override;

private:
    void EnterState(int32_t state, int32_t previous);
    void UpdateCameo(int32_t state, float t);
    void UpdateIntro(int32_t state, float t);
    void UpdateFight(int32_t state, float t);
    void UpdateDefeat(int32_t state, float t);
    void UpdateRun(float t);
    void UpdatePowerUp(float t);
    void EnterSwing();
    void EnterFightStart();
    void EnterDying();
    void EnterDown(int32_t previous);
    void EnterTurned();
    void SetBossInput(bool on);
    void UpdateChromaFade();
    Projectile* Shoot(const ProjectileDesc& desc, const qzVec3& at, const qzVec3& velocity);
};
