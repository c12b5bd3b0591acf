#pragma once
// The giant reaper rival of the final climb (GIGA_KESTRIN_BOSS, 308): one at a time, made only by the
// enchantress's fight. It drives a chase to the right: the world scrolls under the heroes, who ride two rail
// tracks it lays ahead of the view by the scripts of its rail patterns.
#include <cstdint>

#include "bosses/GigaKestrinRailLane.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzTween.h"

class GrindRail;

class GigaKestrinBoss : public LevelObject {
public:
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

    // The chase runs first in every update.
    void Update(float dt) override;
    // The world shift moves every point it keeps.
    void Translate(const qzVec3& offset) override;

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

private:
    void BuildScript(int32_t script);
    void RunSpawn(const SpawnRecord& record);
    void ForLanes(int32_t lane, void (*apply)(GigaKestrinRailLane&, const SpawnRecord&), const SpawnRecord& record);
};
