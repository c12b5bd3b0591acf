#pragma once
// The enchantress (ENCHANTRESS_BOSS, 167), the last boss of the first campaign. She sits at the tower window,
// blows out the two candles, floats down and fights over a floor of breakable blocks she owns: energy-shot
// volleys, columns of blocks raised from below and dash series. In the reaper's and crowned hero's campaigns she
// runs in the EX mode: no floor, a lantern shot, other thresholds and pickers.
// Her spawn point's value A is the phase value: 1.0 once the fight started (the next try skips the dialogue),
// 2.0 once she is beaten (the next try goes to the hand-over of the campaign).
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "bosses/ViewCover.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class DirtBlock;
class qzParticleEffectComponent;
class qzPhysicsComponent;
class qzShapeDraw;
class NPCTalkComponent;
class PlagueEssence;

class EnchantressBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 167;
    static constexpr uint32_t kBankRow = 67;  // "enemies/enchantress.anb" in the anim-bank table
    static constexpr const char* kExBank = "enemies/enchantressEX.anb";
    static constexpr const char* kActorSpBank = "NPCs/enchantressActorSP.anb";
    static constexpr const char* kBallBank = "enemies/enchantressEnergyBall.anb";
    static constexpr const char* kLanternBallBank = "enemies/enchantressEnergyBallLantern.anb";
    // A stage's ground under her floor, kept only while she fights: it stops colliding as she builds the rival,
    // whose fight sinks through the shaft below.
    static constexpr const char* kUnderFloorLayer = "collision_under_floor";
    static constexpr const char* kIntroLine1 = "Enc_BossIntro1_01";
    static constexpr const char* kIntroLine2 = "Enc_BossIntro2_02";
    static constexpr int32_t kColumns = 25, kRows = 4;
    static constexpr float kTile = 1.6f;
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 30.0f;
    static constexpr uint32_t kCandleCount = 2;
    static constexpr int32_t kCandlePalette = 109;
    static constexpr int32_t kMusic = 23;
    static constexpr int32_t kIgnoredKind = 32;
    static constexpr float kBelowFloorDepth = 6.4f, kBelowFloorTime = 4.0f;
    static constexpr uint32_t kPadLight = 0xff0a0204u;
    static constexpr int32_t kSoundBlown = 174, kSoundCharge = 186, kSoundShot = 459, kSoundCast = 176,
                             kSoundDash = 179;
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeated = 4,
        // The round-table guest: she jumps in, lands and stands talking.
        kStateGuest = 8,
        kStateGuestTalk = 9,
        kStateGuestJump = 75,
        kStateGuestFall = 76,
        kStateReenter = 6,
        kStateWindow = 16,
        kStateWalkInEx = 17,
        kStateWalkIn = 18,
        kStatePan = 19,
        kStateLook = 20,
        kStateBlow = 21,
        kStateFloatDown = 22,
        kStateSpeak = 23,
        kStateReady = 24,
        kStateFightStart = 25,
        kStateMove = 26,
        kStateShotIntro = 27,
        kStateShotCharge = 28,
        kStateShot = 29,
        kStateCastIntro = 30,
        kStateCastCharge = 31,
        kStateCast = 32,
        kStateDashIntro = 33,
        kStateDash = 34,
        kStateDashOutro = 35,
        // Her defeat and the endings of the campaigns.
        kStateDefeatTalk = 36,
        kStateDefeatFloat = 37,  // the reaper's and crowned hero's ending starts here
        kStateCracks = 38,
        kStateJewel = 39,
        kStateTransform = 40,
        kStateFreed = 41,
        kStateCompanionFall = 42,
        kStateCatchWait = 43,
        kStateCaught = 44,
        kStateWalkToCompanion = 45,
        kStateReunion = 46,
        kStateQuake = 47,
        kStateReunion2 = 48,
        kStateHandOver = 49,
        kStateEssence = 50,
        kStateHeroWalk = 51,
        kStateOrbRing = 52,
        kStateSerum = 53,
        kStateHeroActor = 54,
        kStateMona = 55,
        kStateOrbToss = 56,
        kStateOrbTossLast = 57,
        kStateWhiteOut = 58,
        kStateHandOverAlchemist = 59,
        kStateGiantAlchemist = 60,
        kStateFloatSettle = 61,
        kStateAcolyteCalled = 62,
        kStateAcolyteTalk = 63,
        kStateLift = 64,
        kStateLiftTalk = 65,
        kStateLiftBlow = 66,
        kStateStrike = 67,
        kStateHandOverReaper = 68,
        kStateGiantRisen = 69,
        kStateLocket = 70,
        kStateLocketSparks = 71,
        kStateLocketReturn = 72,
        kStateEndLaugh = 73,
        kStateHandedOver = 74,
    };
    static constexpr const char* kDefeatLine = "Enc_Defeat1_01";
    static constexpr const char* kReunionLine = "Enc_Reunion1_01";
    static constexpr const char* kReunionDropLine = "Enc_Reunion1_01Drop";
    static constexpr const char* kReunion2Line = "Enc_Reunion2_01";
    static constexpr const char* kReunionLine2 = "Enc_Reunion1_02";
    static constexpr const char* kTossLine = "Enc_Reunion1Start_01";
    static constexpr const char* kTossLastLine = "Enc_Reunion2Start_01";
    static constexpr const char* kMonaBank = "NPCs/plagueMona.anb";
    static constexpr int32_t kEssenceSlots = 10;  // nine orbs, and the one the hero holds up
    static constexpr int32_t kHeldEssence = 9;
    static constexpr const char* kGuestLine = "RoundTableNPC_POQ";
    static constexpr const char* kAcolyteLine = "Enc_Defeat2_01";
    static constexpr const char* kLiftLine = "Enc_Defeat3_01";
    static constexpr const char* kLocketBank = "playerVorozer/locket.anb";
    static constexpr int32_t kFlameCovers = 9;
    static constexpr int32_t kSparkSlots = 64;
    static constexpr int32_t kSparkKind = 27;
    static constexpr int32_t kGiantMusic = 636;
    static constexpr float kGiantDepth = 108.8f;
    static constexpr int32_t kSoundGuestJump = 245;
    static constexpr float kCatchReach = 4.0f;
    // EX: unlocked at her defeat while the session's boss tracker byte 3 (no hero hurt since her fight began) holds.
    static constexpr int32_t kAchievementUnhurt = 73, kUnhurtTracker = 3;
    static constexpr int32_t kFreedMusic = 17;
    static constexpr int32_t kSoundDefeat = 719, kSoundCrackA = 172, kSoundCrackB = 173, kSoundShatter = 184,
                             kSoundTransform = 723, kSoundTransformEnd = 410, kSoundQuake = 182;
    enum : int32_t { kShotForward = 0, kShotDownAngle = 1, kShotDown = 2, kShotUp = 3, kShotUpAngle = 4 };
    // Rising-cell states.
    enum : int32_t { kCellParked = 0, kCellWaiting = 1, kCellTracking = 2, kCellShaking = 3, kCellFirstRise = 4,
                     kCellFinalRise = 5 };

    // One cell of either grid: the block and what the grid code keeps about it.
    struct BlockCell {
        float offset = 0.0f;  // rising: column offset when made, then the height risen
        DirtBlock* block = nullptr;
        qzVec3 restOffset;
        int32_t state = 0;
        int32_t flag = 0;
        float timer = 0.0f;
        float delay = 0.0f;  // rising: how long a shake lasts; floor: how long a block burns
        float wait = 0.0f;   // rising: hold after the first landing (0: straight up)
    };

    EnchantressBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~EnchantressBoss() override;

    // The enchantress of the running stage, null when none lives.
    static EnchantressBoss* GetRunning() { return s_running; }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The floor and the rising columns.
    uint32_t CountBlocks() const;
    int32_t GetTargetColumn();
    void RegrowFloor(float chance);
    void RaiseBlockColumn(int32_t column, int32_t trackWidth, int32_t rowCount, float wait, float extraDelay, bool flag);
    void ReleaseRaisedBlocks();
    void UpdateBlockGrids();
    // Attack choice and hover.
    int32_t ChooseAttack();
    int32_t ChooseAttackEx();
    bool IsLanternShot(bool countNext) const;
    void SetExBank(bool on);
    void UpdateHover();
    void UpdateFacingAnim();
    // Four sparks from the held essence (slot 0), crossing one another; one attack id, so a target is hit once.
    void SparklerBurst();
    // Sparks of the burst strike with this; every enchantress sets it (2.0 in the EX mode), so an EX fight does
    // not leave the next normal one doubled.
    static float s_sparklerDamage;

    int32_t RequestedState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }
    float PhaseValue() const;
    const BlockCell& FloorCell(int32_t row, int32_t column) const { return m_floorCells[row][column]; }
    const BlockCell& RisingCell(int32_t row, int32_t column) const { return m_risingCells[row][column]; }
    bool IsAbove() const { return GetPosition().y > m_arenaBox.m_centre.y; }

    SilhouetteComponent m_silhouette;
    qzCameraShake m_spriteShake;
    BlockCell m_floorCells[kRows][kColumns];
    BlockCell m_risingCells[kRows][kColumns];
    int32_t m_gridColumns = kColumns, m_gridRows = kRows;
    qzVec3 m_gridOrigin;
    int32_t m_altMode = 0;
    int32_t m_blockKind = 10;
    uint32_t m_phase = 0;
    uint32_t m_attackCount = 0;
    bool m_phaseChanged = false;
    bool m_wasHit = false;
    bool m_lastHitKind27 = false;
    float m_waitTime = 0.0f;
    float m_aimTime = 0.0f;
    int32_t m_shotPattern = 0, m_shotsLeft = 0, m_shotsTotal = 0, m_shotDirection = 0, m_downAngleShots = 0;
    int32_t m_blockPattern = 0, m_blockSpread = 0;
    int32_t m_dashesLeft = 0, m_dashesTotal = 0;
    int32_t m_upperHalf = 0;
    bool m_hasAimedShot = false;
    bool m_replanHover = false;
    bool m_skipToEnd = false;
    bool m_introSeen = false;
    float m_belowFloorTime = 0.0f;
    float m_frameTimer = 0.0f;
    int32_t m_frame = 0;
    qzEntityRef m_candles[kCandleCount];
    SilhouetteComponent* m_candleSilhouettes[kCandleCount] = {};
    qzVec3 m_savedAnimOffset;
    float m_windowLayerFactor = 0.0f;
    qzTween m_moveTween, m_tweenX, m_tweenY;
    qzVec3 m_from, m_to, m_cameraFrom, m_cameraTo;
    qzVec3 m_fightCamera;  // the camera target held from the fight's start; the reaper ending's pan ends below it
    BossDeathFlash m_deathFlash;
    Knockback m_knockback;
    qzVec3 m_spawnPos;
    bool m_invulnerable = false;
    qzVec3 m_arenaCentre;
    qzBox m_arenaBox;
    bool m_exBank = false;
    qzPhysicsComponent* m_deathStrip = nullptr;
    qzAnimComponent* m_altActor = nullptr;
    qzAnimComponent* m_lanternAnim = nullptr;
    bool m_bobStarted = false, m_bobDown = false;
    bool m_candlesBlown = false;
    bool m_blownPlayed = false;
    int32_t m_targetColumn = 0;
    int32_t m_trackWidth = 0;
    bool m_hoverScripted = false;
    // While set, a volley of tracking pattern 2 or 3 follows the nearest player's x; the once flag (EX) lets it
    // follow for one frame only.
    bool m_chase = false, m_chaseOnce = false;
    bool m_pauseHeld = false;  // the last hover flew to where an attack choice sent her
    // Her defeat: the freed companion, the rival of the alchemist's campaign, the effects she owns and the catcher.
    qzEntityRef m_companion;
    qzEntityRef m_rivalBoss;
    qzEntityRef m_catcher;
    qzParticleEffectComponent* m_effect = nullptr;
    qzParticleEffectComponent* m_fragments[3] = {};
    bool m_dropped = false;
    float m_flickerTimer = 0.0f;
    float m_crackStart = 0.0f;
    // The alchemist's ending: the essences (slot 0 the purified one), the actors and the white flash.
    qzEntityRef m_essences[kEssenceSlots];
    int32_t m_essenceCount = 0;
    float m_essenceTimer = 0.0f;
    float m_actorTimer = 0.0f;
    qzEntityRef m_heroActor, m_monaActor;
    qzVec3 m_heroHome;
    bool m_heroArrived = false;
    ViewFlicker m_flash;
    qzShapeDraw* m_flashDraw = nullptr;
    NPCTalkComponent* m_guestTalk = nullptr;
    // The reaper's ending: the summoned acolyte, the flame-cover row, the locket and the sparks it draws in.
    qzEntityRef m_darkAcolyte;
    qzEntityRef m_flameCovers[kFlameCovers];
    int32_t m_flameCount = 0;
    qzAnimComponent* m_locket = nullptr;
    qzEntityRef m_sparks[kSparkSlots];
    bool m_sparkTableFullLogged = false;
    int32_t m_settleFrames = 0;  // frames the heroes have walked toward their place; the walk gives up after ten seconds
    qzTween m_locketTweenX, m_locketTweenY;
    qzVec3 m_locketFrom, m_locketTo;

    // The drift of her scenes: eases to m_to, then bobs 0.8 (UpdateBob); eases and bobs (UpdateFloat); "idle" or
    // "idleBackward" by her drift against her facing (UpdateDriftAnim).
    void UpdateBob();
    void UpdateFloat();
    void UpdateDriftAnim();
    static bool IsReaperEndingState(int32_t state);

private:
    static EnchantressBoss* s_running;
    static constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
    static constexpr uint32_t kSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
    static constexpr uint32_t kBodyFlags = 0xC01C;
    static constexpr uint32_t kBodyCategory = 0x10, kBodyMask = 0x82C5;
    static constexpr float kBodyGravityScale = 3.0f;
    static constexpr float kSpriteDepth = 2.0f;
    static constexpr float kSpawnDrop = 1.6f;
    static constexpr float kArenaTopTrim = 11.2f;
    static constexpr float kWalkMargin = 7.2f;
    static constexpr float kWallExtension = 50.0f;
    static constexpr float kFightLift = 5.0f;
    static constexpr int32_t kAlchemistCampaign = 1, kReaperCampaign = 2, kCrownedCampaign = 3;
    static constexpr float kParkDepth = 8.0f;
    static constexpr float kFirstRiseSpeed = 14.0f, kFinalRiseSpeed = 22.0f, kFirstRiseHeight = 2.4f;
    static constexpr float kBreakLine = 1.92f;
    static constexpr float kBallSpeed = 20.0f, kLanternBallScale = 0.7f;

    static void StartTween(qzTween& tween, uint32_t curve, float duration);
    static int32_t Campaign();
    static qzAnimComponent* CandleAnim(qzEntity* candle);
    static HitDesc ContactHit(bool ex);
    // Whether the block is in the state or has it requested.
    static bool BlockIn(const DirtBlock* block, int32_t state);
    static bool BlockBurning(const DirtBlock* block);
    static void BlockTo(DirtBlock* block, int32_t state);

    float Dt() const { return m_frameDt; }
    float T() const { return m_stateMachine.GetStateTime(); }
    bool Crossed(float t) const { return m_stateMachine.HasStateTimeCrossed(t); }
    void Play(const char* sequence, int32_t loops = -1, float speed = 1.0f);
    bool AnimEnded() const;
    void Sound(int32_t id);
    void SetGravityScale(float scale);
    void PlaceAt(const qzVec3& at);
    void SetContactAttack();
    void HoldCamera();
    void CameraTo(const qzVec3& at);
    qzVec3 CameraAt() const;
    void MoveAlongTweens();
    void EaseWindowFactor();
    void SetFloorTeam(uint32_t mask);
    void BlowCandles();
    void SetLayerVisible(const char* name, bool visible);
    void SetLayerPalette(const char* name, int32_t palette);
    void StartBob();
    void BuildFloor();
    void FreeGrids();
    void CollectCandles();
    bool StartPressed() const;
    bool SkipCheck();
    void BeginFight();
    // Keeps the pause menu shut while start skips her scene (or lets it open again).
    void HoldPause(bool hold);
    void ApplyPhaseRules();
    void PerFrame();
    void EnterIntro(int32_t state);
    void UpdateIntro(int32_t state);
    void EnterFight(int32_t state);
    void UpdateFight(int32_t state);
    void UpdateIdle();
    void UpdateIdleEx();
    float KeepHalf(float w);
    // The next pick of the phase, counted; the nearest player's x.
    int32_t TakePick(float& targetX);
    // A volley of the shot pattern from the point the hover flies her to.
    void AimVolley(int32_t shotPattern, float x, float y);
    // The arena's side away from x, 2.4 inside its edge.
    float FarSideX(float x) const;
    void IdleWaitAndAim(float w, uint32_t lastPhase, uint32_t floorLimit, bool bNeedsPhase);
    void UpdateCharge();
    bool AimAt();
    void FireShot();
    void CastPattern();
    void PickDash();
    void BreakFloorCrossing(int32_t column, float before, float after);
    void LandBlock(int32_t row, int32_t column);
    // Moves a tracking row so that the cell at column sits on its band column; true when the row moved.
    bool TrackRow(int32_t row, int32_t column, int32_t target, float dt);
    void SetBlockStatic(DirtBlock* block);
    // Smashes the loose tiles standing in the column at x.
    void ShatterBreakBlocksAt(float x);
    void StepRisingCell(int32_t row, int32_t column, float dt);
    void StepFloorCell(int32_t row, int32_t column, float dt);
    // Her defeat and the endings.
    static bool IsDefeatState(int32_t state);
    // The flash look of the stage's first lightning area (none: nothing).
    static void SetLightningFlash(bool on);
    void EnterDefeat(int32_t state);
    void UpdateDefeat(int32_t state);
    void EnterDefeated();
    void EnterCracks();
    void EnterJewel();
    void EnterFreed();
    void EnterCompanionFall();
    void EnterHandOver();
    void EnterAlchemistHandOver();
    void UpdateCracks();
    void UpdateTransform();
    void UpdateCatchWait();
    void UpdateWalkToCompanion();
    void UpdateReunion();
    // The beaten boss's sprite trembles about its saved offset.
    void Jitter(float scale);
    void CameraAlongMoveTween();
    void Shake(float intensity, float duration);
    // Removes and deletes an effect she owns.
    void DropEffect(qzParticleEffectComponent*& effect);
    // The alchemist's rival, built for the hand-over and kept hidden below until then.
    void BuildRival();
    void RequestCompanionState(int32_t state);
    void EnterGuest(int32_t state);
    void UpdateGuest(int32_t state);
    // The alchemist's essence scene (states 50 to 58).
    void EnterAlchemistScene(int32_t state);
    void UpdateAlchemistScene(int32_t state);
    PlagueEssence* Essence(int32_t slot) const;
    void KillEssences();
    // Walks player 0 toward m_cameraTo; true once it stands within 1.6 of it.
    bool WalkHero();
    // Player 0 rises on the scene's tween with a slight tremble, the purified essence above its hands.
    void LiftHero();
    void TossEssence();
    // Counts the actors' time on the dialogue's last line; past the limit the line is ended.
    void TimeLastLine(float limit);
    // The retry of the armoured hero's and crowned hero's campaigns: the pillars stand and the companion waits.
    void PrepareHandOver();
    void EnterReaperEnding(int32_t state);
    void UpdateReaperEnding(int32_t state);
    void PutBackFallenPlayers();
    bool SettlePlayers();
    void DriftOrBob();
    void EnterStrike();
    void UpdateStrike();
    void EnterGiantTakesOver(bool retry);
    void BringOutLocket();
    void MoveLocket();
    // Sparks fly at the locket and vanish on reaching it; makeNew adds one on the timer.
    void UpdateSparks(bool makeNew);
    void SpawnSpark(const qzVec3& target);
};
