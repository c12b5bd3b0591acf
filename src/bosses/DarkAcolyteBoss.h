#pragma once
// The dark acolyte boss (DARK_KESTRIN_BOSS, 271): bursts in through the tower windows, transforms in dark fire,
// fights with a boomerang, jumps, a dive kick, wall jumps and a charged teleport slash, and after its defeat
// turns back into the mirror keeper's dark form. Built four ways (m_mode): 0 placed in a level, 1 burst in at
// the level point "kestrin_bust_in", 2 at a caller's position (turned into 1, starting at the arena set-up),
// 3 summoned beside the enchantress, who then drives it.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class AfterImage;
class DarkAcolyteBoss;
class qzParticleEffectComponent;
class qzActorComponent;
class qzPhysicsCharacter;
class qzShapeDraw;
class tqEnv;

// In the current stage, as a child of its root, never culled. The exact zero vector places it at the level
// point "kestrin_bust_in" (mode 1); any other position is its own (mode 2). Null outside a stage.
DarkAcolyteBoss* SpawnDarkAcolyteBoss(const qzVec3& position);
// The same in the given stage.
DarkAcolyteBoss* SpawnDarkAcolyteBossIn(tqEnv* env, const qzVec3& position);
// Mode 3 at the position, for the enchantress, who keeps the pointer, requests state 47 and later kills it.
DarkAcolyteBoss* SpawnDarkAcolyteBossSummoned(const qzVec3& position);

class DarkAcolyteBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 271;
    static constexpr const char* kBank = "enemies/darkKestrin.anb";
    static constexpr const char* kTransformBank = "NPCs/kestrinTransform.anb";
    static constexpr const char* kActorBank = "NPCs/darkAcolyte.anb";
    static constexpr const char* kExclaimBank = "objects/fishingRod.anb";
    static constexpr const char* kBurstInPoint = "kestrin_bust_in";
    static constexpr const char* kEnchantressPoint = "enchantress_kestrin";
    static constexpr const char* kWallLayer = "PF_BOSS_WALL";
    static constexpr uint32_t kFoughtFlag = 0x2000;  // in the save slot's dialogue flags
    static constexpr float kGravity = -96.0f;
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 30.0f;
    static constexpr float kChargeTime = 10.0f, kChargeHitCost = 2.0f, kChargeHitFloor = 2.2f;
    static constexpr float kPatternTime = 1.25f, kPatternTimeLow = 0.9f, kPatternTimeThrow = 5.0f, kLowRatio = 0.4f;
    static constexpr float kFlashBoxStart = 0.025f;
    static constexpr int32_t kFlashBoxCount = 4;
    static constexpr int32_t kTeleportKind = 28;  // the one attack kind that reaches it while it teleports
    static constexpr int32_t kMusic = 635;
    static constexpr float kBarRateIntro = 0.4f;
    static constexpr int32_t kAchievementUnhurt = 73, kAchievementSecond = 37;
    static constexpr int32_t kSoundDefeat = 719, kSoundLand = 193;
    static constexpr float kExitTime = 3.0f;
    enum : int32_t { kModeLevel = 0, kModeBurstIn = 1, kModeCaller = 2, kModeSummoned = 3 };
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeated = 4,
        kStateBurstStart = 16,
        kStateBurstIn = 17,
        kStateStumble = 18,
        kStateEmbarrassed = 19,
        kStateEnchantressArrives = 20,
        kStateIntroDialogue = 21,
        kStateTransform = 22,
        kStateDarkFire = 23,
        kStateFireOutro = 24,
        kStateDropIn = 25,
        kStateWaiting = 26,
        kStateLineUp = 27,
        kStateArenaCloses = 28,
        kStateFightStart = 29,
        kStateDefeatScene = 30,
        kStateEnchantressReturns = 31,
        kStateOutroDialogue = 32,
        kStateExit = 33,
        kStateJumpRise = 34,
        kStateJumpFall = 35,
        kStateRun = 36,
        kStateSlash = 37,
        kStateThrow = 38,
        kStateDiveKick = 39,
        kStateKickRebound = 40,
        kStateWallGrab = 41,
        kStateTeleport = 42,
        kStateChargedSlash = 43,
        kStateFireIntro = 44,
        kStateSummonFire = 45,
        kStateHover = 46,
        kStateStruck = 47,
        kStateStunned = 48,
    };
    enum : uint8_t { kJumpThrow = 0, kJumpDive = 1, kJumpTeleport = 2, kJumpFall = 3 };

    DarkAcolyteBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t mode);
    // The mode SpawnDarkAcolyteBoss builds for a position: only the exact zero vector means the burst-in point.
    static int32_t SpawnModeOf(const qzVec3& position);
    ~DarkAcolyteBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The pattern machinery every state uses.
    void NextPattern();
    uint8_t PeekPattern() const;
    bool CheckDiveHeight();
    bool TryCatchBoomerang();
    void RecallBoomerangs();
    void ResetSpriteOffset();
    void ChargePalette();
    // The white screen flash: white 0.025 s, dark 0.025 s, white 0.0375 s, dark 0.0375 s.
    void StartFlashBox();
    bool IsFlashBoxShown() const { return m_flashBoxActive && m_flashBoxOn; }

    int32_t RequestedState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }
    qzEntity* GetEnchantress() const { return m_enchantress.Get(); }
    int32_t GetPaletteId() const { return m_paletteId; }
    bool IsBlackoutShown() const { return m_blackoutShown; }

    qzEntityRef m_enchantress;
    int32_t m_mode;
    qzTween m_moveTween, m_bobTween;
    qzVec3 m_moveFrom, m_moveTo;
    BossDeathFlash m_deathFlash;
    qzVec3 m_home;
    bool m_victoryDone = false;
    bool m_skipIntro = false;
    float m_riseTime = 0.0f;
    bool m_throwArmed = false;
    float m_patternTimer = 0.0f;
    uint8_t m_jumpKind = 0;
    uint8_t m_patternStep = 3;
    float m_flashTimer = 0.0f, m_flashElapsed = 0.0f;
    bool m_transformed = false;
    qzVec3 m_spriteOffset;
    qzCameraShake m_spriteShake;
    float m_flickerTimer = 0.0f, m_flickerMin = 0.0f, m_flickerMax = 0.0f;
    bool m_flickerOn = false;
    float m_flickerToggleTimer = 0.0f;
    float m_chargeTimer = kChargeTime;
    int32_t m_throwMode = 0;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_pFireAnim = nullptr;
    qzVec3 m_savedPos;
    AfterImage* m_pAfterImage = nullptr;
    qzVec3 m_wallLayerPos;
    qzShapeDraw* m_pShapeDraw = nullptr;
    float m_blackoutTimer = 0.0f;
    bool m_bobUp = false;
    qzEntityRef m_actor;  // the stand-in for the mirror keeper during the burst-in
    qzAnimComponent* m_pExclaim = nullptr;
    static constexpr uint32_t kStarEffects = 4;
    qzParticleEffectComponent* m_pStars[kStarEffects] = {};  // owned while the dark fire burns
    qzParticleEffectComponent* m_pSparkle = nullptr;           // owned from the fire's outro on
    float m_flashBoxInterval = 0.0f;
    int32_t m_flashBoxCount = 0;
    float m_flashBoxTimer = 0.0f;
    bool m_flashBoxOn = false, m_flashBoxActive = false;
    bool m_hoverStarted = false, m_skipTransform = false, m_enchantressGone = false, m_enchantressLeaving = false,
         m_transformStarted = false;
    bool m_pauseHeld = false;  // the pause menu kept shut while start skips the transformation

private:
    // Keeps the pause menu shut (or lets it open again).
    void HoldPause(bool hold);
    // The dark stars rising round the boss while the dark fire burns, and their removal.
    void StartStars(float width);
    void StopStars();
    void StartSparkle();
    void ShowExclaim();
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    void SetVelocityX(float x);
    void SetVelocityY(float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    bool TouchingFacedWall() const;
    float HalfHeight() const;
    void Play(const char* sequence, int32_t loops = -1, float speed = 1.0f, bool restart = false);
    bool Finished(const char* sequence) const;
    bool Crossed(float t) const { return m_stateMachine.HasStateTimeCrossed(t); }
    void Sound(int32_t id);
    // The after-image of the main anim (none without the bank); off also ends its wide spacing.
    void TrailOn(uint8_t copies, bool spread);
    void FirePlay(const char* sequence, int32_t loops);
    void TrailOff();
    void Shake(float intensity, float duration);
    void SetAttack(float damage, float force, float rehit);
    void SetPalette(int32_t palette);
    void FaceCentre();
    float CameraCentreX() const;
    void MoveAlong(float speed);
    void ScriptedMove();
    void LerpPosition(bool xFromMove, bool yFromBob);
    void PlaceWallLayer(const qzVec3& at) const;
    bool DialogueRunning() const;
    void StartDialogue(const char* key);
    void ChargeCheck();
    void ThrowBoomerang();
    void ComeBack(float t);
    void UpdateFlashBox();
    void UpdatePalette();
    void BeginFight();
    void WallLayerLowering(float t, float dt);
    void EnchantressFlash(float t, float settle);
    // The sounds and shakes of the first 1.5 s in dark fire (the burst-in's and the summoned appearance's).
    void DarkFireCues(bool flashAtLastCue);
    void UpdateIntro(int32_t state, float t, float dt);
    void UpdateFight(int32_t state, float t, float dt);
    void UpdateDefeat(int32_t state, float t, float dt);
    void UpdateSummoned(int32_t state, float t, float dt);
    void EnterIntro(int32_t state);
    void EnterFight(int32_t state);
    void EnterDefeat(int32_t state);
    void EnterSummoned(int32_t state);

    int32_t m_paletteId = 464;
    bool m_blackoutShown = false;
    bool m_slashLanded = false;
    bool m_landedSound = false;
};
