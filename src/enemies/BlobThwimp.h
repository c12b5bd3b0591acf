#pragma once
// Built by the object factory for BLOB_THWIMP (240): a blob in a geode shell that hops between two resting spots
// on a timetable phased on the environment's running time, so geodes with equal keys move in step and
// "TIME_OFFSET" shifts one against the others. It may be mounted at any angle. The spawn point keeps the time a
// knock has added, so a geode built again joins the timetable where the knocked one left it.
#include "enemies/Enemy.h"
#include "qzTween.h"

class BlobThwimp : public Enemy {
public:
    enum : int32_t {
        kStateIdle = 15,
        kStateHopSegment = 16,
        kStateKnocked = 17,
    };
    static constexpr const char* kBank = "enemies/blobGeode.anb";
    static constexpr uint16_t kPaletteIndex = 452;
    static constexpr float kTile = 1.6f;
    static constexpr float kKnockDistance = 1.6f;
    static constexpr float kKnockTime = 0.5f;
    static constexpr int32_t kLandSound = 349;
    static constexpr int32_t kHopSound = 363;
    static constexpr int32_t kKindKnock = 34;

    BlobThwimp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation);

    void PlaceAtSegment();
    // The timetable's period: both waits and both move times.
    float Period() const { return m_waitOne + m_waitTwo + m_moveTime + m_moveTime2; }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool m_onWall = false;
    bool m_waitSelector = false;
    qzTween m_tweenA;
    qzTween m_tweenB;
    qzVec3 m_moveStart;
    qzVec3 m_moveEnd;
    float m_waitOne = 1.25f;
    float m_waitTwo = 1.25f;
    float m_above = 10.4f;
    float m_above2 = 10.4f;
    float m_side = 8.0f;
    float m_side2 = 8.0f;
    float m_moveTime = 1.5f;
    float m_moveTime2 = 1.5f;
    qzVec3 m_hopOffsets[4];
    qzVec3 m_hopScale{0.5f, 1.0f, 0.0f};
    float m_segmentTimes[4] = {};
    float m_catchUp = 0.0f;
    int32_t m_segmentIndex = 0;
    qzVec3 m_home;
    bool m_facesLeft = false;
    float m_knockDirection = 0.0f;
    float m_knockTime = 0.0f;

private:
    void ReadLevelKeys();
    void JoinTimetable();
    float* SpawnTimeOffset() const;
};
