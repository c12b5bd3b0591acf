/*
 * Lays one lane of track piece by piece in front of the view. Init puts down a straight start, and
 * after that a call to Update adds at most one piece, once the newest one starts close enough to
 * the view's right edge. PickKind draws the kind at random within the limits of the band, the
 * partner lane and the view's bottom, unless a counted gap or the track's end settles it. Pieces
 * join through m_lastRail, whose end is the next start.
 */
#include "bosses/GigaKestrinRailLane.h"

#include <cmath>

#include "objects/GrindRail.h"
#include "objects/InfiniteSlashLantern.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
constexpr float kLayAhead = 6.4f;
constexpr float kEdgeSlack = 0.2f;
constexpr float kPartnerGap = 3.2f;
constexpr float kLowestFall = 4.8f;   // lane 0 stays this far above the view's bottom
constexpr float kLanternBelowTop = 4.8f;
constexpr float kFullGapFrom = 0.51f;
constexpr float kAnchorLeft = 6.8f;
constexpr uint32_t kTurnOdds = 6;

qzBox ViewOf(const tqEnv* env) {
    return env && env->m_camera ? env->m_camera->GetViewRect() : qzBox();
}
}  // namespace

void GigaKestrinRailLane::Init(tqEnv* env, const qzBox* arenaBox, int32_t index, GigaKestrinRailLane* partner) {
    if (m_active) return;
    m_env = env;
    m_arenaBox = arenaBox;
    m_gapCount = 0.0f;
    m_index = index;
    m_active = true;
    m_laneOffset = kLaneSpacing * float(index);
    m_baseY = m_laneOffset + arenaBox->GetMin().y + kBaseRaise;
    m_shift = 0.0f;
    m_range = kDefaultRange;
    for (int32_t i = 0; i < kStartPieces; ++i) AddSegment(kFlat);
    m_partner = partner;
}

qzVec3 GigaKestrinRailLane::GetAnchor() const {
    if (m_lastRail) return m_lastRail->GetEndPosition();
    return qzVec3(m_arenaBox->GetMin().x - kAnchorLeft, m_arenaBox->GetMin().y + kBaseRaise + m_laneOffset, 0.0f);
}

GrindRail* GigaKestrinRailLane::AddSegment(int32_t kind) {
    qzVec3 anchor = GetAnchor();
    // The pending height is relative to m_baseY and is used up by one piece: 2 on a base of 10
    // starts that piece at 12, and later ones carry on from its end.
    if (m_pendingY != 0.0f) {
        anchor.y = m_pendingY + m_baseY;
        m_pendingY = 0.0f;
    }
    GrindRail* rail = new GrindRail(m_env, nullptr, anchor, GrindRail::kUnitScale, 0, kind);
    qzEntity::AddChild(m_env->GetRootEntity(), rail);
    rail->m_cullMode = 0;  // kept until the chase scrolls it behind the view
    rail->m_bossLaid = true;
    rail->m_lane = m_index;
    rail->m_group = uint32_t(m_index);  // a rider is handed on only within a group: the lane's pieces share one
    m_lastRail = rail;
    m_lastKind = kind;
    return rail;
}

void GigaKestrinRailLane::AddLantern(float dx, float dy, float dz) {
    qzVec3 at = GetAnchor() + qzVec3(dx, dy, dz);
    const qzBox view = ViewOf(m_env);
    // Raises a lantern that would hang lower than 4.8 under the view's top: with the top at 20,
    // one at 10 moves to 15.2 and one at 17 stays.
    at.y = std::fmax(at.y, view.GetMax().y - kLanternBelowTop);
    auto* lantern = new InfiniteSlashLantern(m_env, nullptr, at, GrindRail::kUnitScale);
    lantern->m_bossSpawned = true;
    qzEntity::AddChild(m_env->GetRootEntity(), lantern);
}

bool GigaKestrinRailLane::Update() {
    if (m_stopped || !m_lastRail) return false;
    const qzBox view = ViewOf(m_env);
    if (!(view.GetMax().x + kLayAhead > m_lastRail->GetPosition().x)) return false;
    int32_t kind = kGap;
    if (!m_ended) {
        if (m_gapCount > 0.0f) {
            // A count of 2.5 lays two full gaps and a half gap. After a falling piece a flat one
            // comes first, and it uses up one of the count too.
            kind = m_lastKind == kFalling ? kFlat : (m_gapCount >= kFullGapFrom ? kGap : kHalfGap);
            m_gapCount -= 1.0f;
        } else {
            kind = PickKind();
        }
    }
    AddSegment(kind);
    return true;
}

int32_t GigaKestrinRailLane::PickKind() const {
    const float y = GetAnchor().y;
    const float centre = m_baseY + m_shift;
    // With a centre of 10 and a range of 3.2, rises stop from 13.0 upward, as the slack counts
    // that as the limit.
    bool up = !(y >= centre + m_range || std::fabs(y - (centre + m_range)) <= kEdgeSlack);
    bool down = !(y <= centre - m_range || std::fabs(y - (centre - m_range)) <= kEdgeSlack);
    const GigaKestrinRailLane* other = m_partner;
    // Lane 0 is the lower one, so when the two ends come this close it may not climb and lane 1
    // may not drop.
    if (other && !other->m_stopped && !other->m_ended && other->m_lastRail &&
        std::fabs(y - other->GetAnchor().y) <= kPartnerGap) {
        if (m_index == 1) down = false;
        if (m_index == 0) up = false;
    }
    if (m_index == 0 && ViewOf(m_env).GetMin().y + kLowestFall > y) down = false;
    if (m_lastKind == kRising) down = false;
    if (m_lastKind == kFalling) up = false;
    const uint32_t r = qzRandomInt() % kTurnOdds;
    // Two draws in six try for a slope, and a barred direction gives way to the other.
    if (r == 0) return up ? kRising : (down ? kFalling : kFlat);
    if (r == 1) return down ? kFalling : (up ? kRising : kFlat);
    return kFlat;
}
