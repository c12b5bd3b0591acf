#pragma once
// A town street's rectangle of walkers (NPC_PASSERBY_RECT, 143): it scatters a few passers-by inside at the
// start, then sends one in from a side at random intervals, drawing rows of one group of the passer-by table,
// filtered by campaign progress and never a row already walking. Each side is open (walkers leave through it)
// or closed (they turn back there).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzVec3.h"

class qzSpawnPoint;

class NPCPasserby;

class NPCPasserbyRect : public LevelObject {
public:
    static constexpr int32_t kMaxTracked = 64;
    static constexpr uint32_t kFlag_AvoidPlayer = 0x1, kFlag_BlastAway = 0x2;
    static constexpr float kDefaultTimeMin = 1.0f, kDefaultTimeMax = 9.0f;
    static constexpr float kStageIntervalGrowth = 4.0f;
    static constexpr float kSideMargin = 3.0f;
    static constexpr float kCrowdSpacing = 3.2f, kCrowdStepBack = 1.6f;
    static constexpr float kSpecialAfter = 600.0f, kSpecialPeriod = 1.6f;
    static constexpr float kSpecialIntervalMin = 0.05f, kSpecialIntervalMax = 0.4f;
    static constexpr float kRetryDelay = 0.01f;
    static constexpr const char* kCommand = "npcpasserby";
    static constexpr const char* kDepthPoint = "l_depth";

    // One row of the progress filter of "VOROZER" spawners.
    struct FilterRow {
        const char* id;
        int32_t minimumCleared;
        float chance;  // 0: none
        uint32_t requiredBits;
    };
    static const FilterRow kFilter[19];

    NPCPasserbyRect(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~NPCPasserbyRect() override;

    void Update(float dt) override;
    NPCPasserby* SpawnOne(int32_t row, bool fromLeft, bool inside, uint32_t flags, float t0, float t1);
    bool CanSpawn(int32_t row, bool& retry) const;
    void Track(NPCPasserby* passerby);
    int32_t GetTrackedCount() const { return m_trackedCount; }
    NPCPasserby* GetTracked(int32_t index) const;
    // Stages cleared: set bits 1..8 of the progress flags.
    static int32_t ClearedStages(uint32_t progressFlags);
    // An "OLDVILLAGE" street in the alchemist's village, reached on foot once its people have moved on.
    static bool EmptiedOldVillage(const qzSpawnPoint* point);
    // The console command's work: one walker of that row (a random row of the group when row < 0) from the left.
    void SpawnByCommand(int32_t row);

    float LeftEdge() const { return m_centre.x - m_halfExtents.x; }
    float RightEdge() const { return m_centre.x + m_halfExtents.x; }

    // Turns the passer-by spawning on; "STARTOFF" turns it off.
    uint8_t m_enabled = 1;
    uint8_t m_specialPending = 0;
    uint8_t m_specialFromLeft = 0;
    float m_specialInterval = 0.0f;
    float m_specialTimer = 0.0f;
    int32_t m_specialRow = -1;
    int32_t m_spawnCounter = 0;
    int32_t m_firstRow = -1;
    int32_t m_endRow = -1;
    qzVec3 m_centre;
    qzVec3 m_halfExtents;
    uint8_t m_rightOpen = 1;
    uint8_t m_leftOpen = 1;
    uint32_t m_spawnFlags = 0;
    float m_timeMin = kDefaultTimeMin;
    float m_timeMax = kDefaultTimeMax;
    float m_timer = 0.0f;
    uint8_t m_progressFilter = 0;
    qzVec3 m_depthMarker;
    float m_stageProgress = 0.0f;

private:
    bool HasGroup() const { return m_firstRow > 0 && m_endRow > m_firstRow; }
    int32_t DrawRow() const;
    // Walking right: both sides open, by choice; otherwise toward the open side, right when none is.
    bool FromLeft(bool bothOpenChoice) const;
    void Introduce(NPCPasserby* passerby, bool track);
    void SpawnCrowd(int32_t count);
    void SpawnFromSide();
    uint8_t m_registered = 0;

    int32_t m_trackedCount = 0;
    qzEntityRef m_tracked[kMaxTracked];
    int32_t m_trackedRows[kMaxTracked] = {};
};
