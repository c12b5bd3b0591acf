#pragma once
// One of the two rail tracks the giant reaper rival lays ahead of the scrolling view: flat, rising, falling and
// gap pieces wandering within a band around the lane's base height, the two lanes kept apart.
#include <cstdint>

#include "qzBox.h"
#include "qzVec3.h"

class GrindRail;
class tqEnv;

class GigaKestrinRailLane {
public:
    enum Kind : int32_t { kFlat = 0, kShort, kRising, kFalling, kGap, kHalfGap };
    static constexpr float kLaneSpacing = 8.0f;
    static constexpr float kBaseRaise = 3.2f;
    static constexpr float kDefaultRange = 3.2f;
    static constexpr int32_t kStartPieces = 40;

    // Lays the lane's starting straight; the box is the arena's camera box, read again on every update.
    void Init(tqEnv* env, const qzBox* arenaBox, int32_t index, GigaKestrinRailLane* partner);
    // Lays the next piece when the track's last piece nears the view's right edge; true when it laid one.
    bool Update();

    // Where the next piece starts: the last piece's end, or left of the arena box before any.
    qzVec3 GetAnchor() const;
    GrindRail* AddSegment(int32_t kind);
    // A lantern offset from the anchor, kept at least 4.8 below the view's top.
    void AddLantern(float dx, float dy, float dz);

    bool m_active = false;
    int32_t m_lastKind = kFlat;
    GrindRail* m_lastRail = nullptr;
    float m_laneOffset = 0.0f;
    int32_t m_index = 0;
    float m_gapCount = 0.0f;
    tqEnv* m_env = nullptr;
    float m_baseY = 0.0f;
    float m_shift = 0.0f;
    float m_range = kDefaultRange;
    bool m_ended = false;
    float m_pendingY = 0.0f;  // 0: none
    bool m_stopped = false;
    GigaKestrinRailLane* m_partner = nullptr;

private:
    int32_t PickKind() const;

    const qzBox* m_arenaBox = nullptr;
};
