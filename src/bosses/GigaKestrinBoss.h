#pragma once
// The giant reaper rival of the final climb (GIGA_KESTRIN_BOSS, 308): one at a time, made only by the
// enchantress's fight. It drives a chase to the right: the world scrolls under the heroes, who ride two rail
// tracks it lays ahead of the view by the scripts of its rail patterns.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "bosses/GigaKestrinRailLane.h"
#include "enemies/Enemy.h"
#include "qzBox.h"
#include "qzTween.h"

class GrindRail;
class RedemptionFlame;
class qzPhysicsComponent;
class qzShapeDraw;

class GigaKestrinBoss : public Enemy {
public:
    enum State : int32_t {
        kStateDecide = 1, kStateDying = 4, kStateIntroRise = 16, kStateIntroPose, kStateChaseStart, kStateApproach,
        kStateSwoop, kStateOffScreen, kStateReturn, kStateLanternIntro, kStateLanternFire, kStateLanternOutro,
        kStateChestAntic, kStateChestFire, kStateChestEnd, kStateFingerPoint, kStateFingerFire, kStateFingerRest,
        kStateFingerEnd, kStatePhaseShift, kStateDefeated, kStateLanded, kStateOutroTurn, kStateOutroTalk,
        kStateOutroWait, kStateOutroStun, kStateOutroGiveUp, kStateRedemption, kStatePassedOut, kStateOutroOver,
        kStateOutroEnd, kStateStageEnd
    };
    enum MoveMode : int32_t { kMoveHover = 0, kMoveScripted = 2 };
    enum WallFlag : uint32_t { kWallFloor = 1, kWallLeft = 4, kWallRight = 8 };
    static constexpr const char* kBank = "enemies/gigaKestrin.anb";
    static constexpr const char* kPassedOutBank = "NPCs/kestrinPassedOut.anb";
    static constexpr float kHealth = 20.0f, kCoopHealth = 40.0f;
    static constexpr int32_t kFlames = 8;
    static constexpr int32_t kFlashSteps = 8;
    static constexpr float kFlashStep = 0.025f;
    static const HitDesc kBodyHit;  // the body's touch in the fight
    enum SpawnKind : int32_t { kSpawn_Gap = 0, kSpawn_Lantern, kSpawn_Wait, kSpawn_Jump, kSpawn_EndLane };
    static constexpr int32_t kBothLanes = 2;
    static constexpr float kKeepBand = -1000.0f;  // a record's shift at or below this leaves the band alone
    static constexpr int32_t kMaxSpawns = 128;
    static constexpr int32_t kPatterns = 9;
    static constexpr float kSpawnDrop = 3.2f;
    static constexpr float kShiftAfter = 1000.0f;
    static constexpr float kShiftBy = -900.0f;
    static constexpr float kRailFormMargin = 0.8f;

    // One command of a rail script; its delay counts pieces laid, not time.
    struct SpawnRecord {
        int32_t m_kind = kSpawn_Wait;
        int32_t m_lane = 0;
        float m_delay = 0.0f;
        float m_count = 0.0f;
        float m_dy = 0.0f;
        float m_dx = 0.0f;
        float m_shift = kKeepBand;
        float m_range = kKeepBand;
        bool m_blocking = false;
    };

    // The enchantress's entry: the giant at (x, y - 3.2, z) in the stage's environment; a home of exactly the zero
    // vector is the given position. risen starts the chase at once instead of with the full rise.
    static GigaKestrinBoss* Spawn(qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home, bool risen);
    static GigaKestrinBoss* SpawnIn(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home,
                                    bool risen);

    GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool risen = false);
    ~GigaKestrinBoss() override;

    // The world shift moves every point it keeps.
    void Translate(const qzVec3& offset) override;
    bool BeginChallengeScale() override { return false; }

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    // Two sparks at the view's right edge level with a laid piece's end as it comes into view.
    void SpawnRailFormEffect(GrindRail* rail);

    // The world moves by -v per second: the auto-scrolled layers, the camera, the arena and every point kept
    // here follow, and each 1000 units scrolled ask for a world shift back.
    void SetScrollSpeed(float v, float dt);

    void AddSpawn(int32_t kind, bool blocking, int32_t lane, float delay, float count = 0.0f, float dy = 0.0f,
                  float dx = 0.0f, float shift = kKeepBand, float range = kKeepBand);
    // n < 0 draws one within [m_patternMin, m_patternMax]; the queue restarts with that pattern's script.
    void PickPattern(int32_t n);
    // Runs the queue's due records in order; a waiting record holds the rest back.
    void RunSpawns();
    // The spawn queue, then both lanes; afterwards m_segmentMade tells whether a lane laid a piece.
    void UpdateTrack();
    // The track, then the scroll at the ramp's speed, its target following the lead hero; nothing once ended.
    void UpdateChase(float dt);

    // Hover eases back to the home x and bobs about the home height; scripted moves go to m_moveTo.
    void UpdateMovement(float dt);
    void SetupMoveX();
    void SetupMoveY();
    // Follows the target hero's lane with a smoothed vertical speed (the finger attack).
    void TrackTargetLane(float dt);
    void UpdateTargetLane();
    // Phases 1 to 4 by the health left; a change ramps the scroll anew and shifts the giant (state 33).
    void UpdatePhase();
    // Boxes around the camera's override box: kWallLeft, kWallRight, kWallFloor.
    void PlaceArenaWalls(uint32_t flags, float dx, float dy, float extra);
    // Pulls the heroes to the finish line; once one stands, the chase is over.
    void EndChase(float dt);
    // One step of the growing on/off flash; the drawing happens while it is on.
    void StepFlash(float dt, uint32_t colour);
    void StartFlash();

    // A lantern lobbed at the nearest hero, a pair of chest bullets, one finger flame.
    void FireLantern();
    void FireChestVolley();
    void FireFingerFlame();

    static GigaKestrinBoss* s_instance;

    qzBox m_arenaBox;
    qzBox m_arenaBoxStart;
    int32_t m_flickerFrame = 0;  // 0..2, shared by the resting redemption flames
    float m_flickerTimer = 0.0f;
    GigaKestrinRailLane m_lanes[2];
    bool m_cullPassedRails = false;  // laid pieces behind the view's centre, and lanterns, may go
    qzVec3 m_moveFrom, m_moveTo;
    qzVec3 m_home;
    qzVec3 m_target;
    qzVec3 m_playerStart;
    float m_scrollSpeed = 0.0f;  // negative moves the world to the right
    float m_scrollFrom = 0.0f, m_scrollTo = 0.0f;
    qzTween m_scrollRamp;  // 0..1 between the two
    bool m_stopTargetSpeed = false;
    bool m_rising = false;  // the full rise before the chase: the scroll target waits
    float m_scrolled = 0.0f;
    SpawnRecord m_spawns[kMaxSpawns];
    int32_t m_spawnRead = 0, m_spawnCount = 0;
    int32_t m_pattern = 0, m_patternMin = 0, m_patternMax = 0;
    bool m_segmentMade = false;
    bool m_held = false;
    bool m_chaseEnded = false;
    bool m_risen = false;

    qzAnimComponent* m_passedOutSprite = nullptr;
    qzAnimComponent* m_overlaySprite = nullptr;
    qzAnimComponent* m_chestAnticSprite = nullptr;
    qzAnimComponent* m_muzzleSprite = nullptr;
    qzPhysicsComponent* m_walls[3] = {};  // left, right, floor
    qzVec3 m_prevPosition, m_curPosition;
    int32_t m_step = 0, m_lastStep = 0;
    float m_moveDuration = 4.0f;
    bool m_moveRestart = true;
    int32_t m_moveMode = kMoveHover, m_lastMoveMode = -1;
    bool m_bobUp = false;
    qzTween m_fallTween, m_moveTweenX, m_moveTweenY;
    bool m_defeated = false;
    float m_stepWait = 0.0f;
    int32_t m_shotCount = 0, m_phase = 0;
    float m_shotTimer = 0.0f;
    bool m_phaseRamp = false;
    bool m_wasHit = false;
    int32_t m_targetLane = 1;
    bool m_firstFinger = true;
    bool m_longWait = false;
    qzVec3 m_trackVelocity;
    qzTween m_finishTween;
    bool m_finishLanded = false;
    // The growing on/off flash of the defeat and the redemption.
    bool m_flashOn = false;
    float m_flashInterval = 0.0f, m_flashTimer = 0.0f;
    int32_t m_flashCount = kFlashSteps;
    qzShapeDraw* m_flashDraw = nullptr;
    qzVec3 m_savedCamera;
    float m_shakeIntensity = 0.0f, m_shakeTime = 0.0f, m_shakeElapsed = 0.0f;
    float m_flickerWait = 0.0f;
    float m_burstTimer = 0.0f;
    float m_dialogueDoneTime = -1.0f;
    float m_waitedForEnchantress = 0.0f;
    bool m_landedSound = false;
    qzEntityRef m_flameRefs[kFlames];  // the eight of the ending; each may go first
    qzVec3 m_baseOffset;
    BossDeathFlash m_deathFlash;

private:
    void EnterFight(int32_t state);
    void UpdateFight(int32_t state, float t);
    void EnterEnding(int32_t state);
    void UpdateEnding(int32_t state, float t);
    void Decide();
    void RunStep(int32_t phase, int32_t step);
    void SetPattern(int32_t p);
    void RestartRamp(float from, float to, uint32_t curve, float duration);
    void StartShake(float intensity, float duration);
    // True while the intro shake still runs; moves the sprite by the jitter.
    bool UpdateShake(float dt, float scale);
    void UpdateDefeatShake(float dt);
    void UpdateCarried();
    void UpdateRedemption(float t);
    float Dt() const { return m_stateMachine.m_lastDt; }

    void BuildScript(int32_t script);
    void RunSpawn(const SpawnRecord& record);
    void ForLanes(int32_t lane, void (*apply)(GigaKestrinRailLane&, const SpawnRecord&), const SpawnRecord& record);
};
