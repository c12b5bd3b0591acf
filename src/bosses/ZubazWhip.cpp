/*
 * Draws a boss's whip as still sprites laid along the straight line from the hand to m_anchor.
 * Request moves the state machine between shown and hidden, and while it is shown each state
 * update runs Layout. Layout reads the owner's position and facing afresh, then gives the hook and
 * the segments one common frame and flip. The code here writes only the anchor's z; its x and y
 * are used as they stand.
 */
#include "bosses/ZubazWhip.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace zubaz_whip {
constexpr float kHalfPi = float(M_PI) * 0.5f;

qzAnimComponent* WhipPiece(const char* bank) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (bank) anim->SetAnb(bank);
    // Without a bank the piece is still made, so Layout can place it without a null check.
    if (anim->GetBank()) anim->Play(ZubazWhip::kSequence, 1, 1.0f, true);
    return anim;
}

void HoldFrame(qzAnimComponent* anim, uint32_t frame) {
    if (!anim->GetBank()) return;
    anim->SetFrame(frame);
    // Zero time and speed keep later component updates from moving off the frame Layout chose.
    anim->m_frameTime = 0.0f;
    anim->m_speed = 0.0f;
}
}  // namespace zubaz_whip

ZubazWhip::ZubazWhip(qzTransformComponent* owner, const qzVec3& handOffset, const char* bank)
    : qzEntity(nullptr, nullptr), m_stateMachine(this), m_owner(owner), m_handOffset(handOffset) {
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateHidden);
    m_cullMode = 2;
    SetPosition(m_anchor);
    m_hook = zubaz_whip::WhipPiece(bank);
    zubaz_whip::HoldFrame(m_hook, 3);
    AddComponent(m_hook, true);
    // Hidden from the start: the whip is updated only while the boss swings.
    m_hook->SetVisible(false);
    for (qzAnimComponent*& segment : m_segments) {
        segment = zubaz_whip::WhipPiece(bank);
        AddComponent(segment, true);
        segment->SetVisible(false);
    }
    Layout();
}

// The state machine is a member and dies before the qzEntity base does, so the entity must let go
// of it first.
ZubazWhip::~ZubazWhip() { RemoveComponent(&m_stateMachine); }

void ZubazWhip::Update(float dt) { qzEntity::Update(dt); }

void ZubazWhip::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

void ZubazWhip::OnStateEnter() {
    if (GetState() == kStateShown) {
        // The segments stay hidden here; the next Layout shows as many as the line's length calls
        // for.
        m_hook->SetVisible(true);
        return;
    }
    m_hook->SetVisible(false);
    for (qzAnimComponent* segment : m_segments) segment->SetVisible(false);
}

void ZubazWhip::OnStateUpdate() {
    if (GetState() == kStateShown) Layout();
}

void ZubazWhip::Layout() {
    qzVec3 offset = m_handOffset;
    // A mirrored boss has its hand on the other side: an x offset of 0.5 becomes -0.5.
    if (m_owner && m_owner->m_scale.x < 0.0f) offset.x = -offset.x;
    const qzVec3 start = (m_owner ? m_owner->m_position : qzVec3()) + offset;
    const qzVec3 d = m_anchor - start;
    // The arguments are x then y, so the angle is measured from the +y axis: d = (0.5, 1) gives
    // about 0.46, between pi/12 and pi/6, and so frame 1.
    float a = std::atan2(d.x, d.y);
    float sx = d.x < 0.0f ? 1.0f : -1.0f, sy = 1.0f;
    // Past the horizontal the pieces are drawn upside down.
    if (std::fabs(a) >= zubaz_whip::kHalfPi) {
        a += zubaz_whip::kHalfPi;
        sx = -1.0f;
        sy = -1.0f;
    }
    if (std::fabs(a) >= zubaz_whip::kHalfPi) {
        a -= zubaz_whip::kHalfPi;
        sy = -1.0f;
    }
    const float slope = std::fabs(a);
    const uint32_t frame = slope >= float(M_PI) / 4.0f ? 3 : slope >= float(M_PI) / 6.0f ? 2 : slope >= float(M_PI) / 12.0f ? 1 : 0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const int32_t shown = int32_t(std::fabs(length / kSegmentLength));
    // The length above used the old z; this write counts from the next call on.
    m_anchor.z = kDepth;
    m_hook->m_position = qzVec3(m_anchor.x, m_anchor.y, kDepth);
    m_hook->m_scale = qzVec3(sx, sy, 0.0f);
    zubaz_whip::HoldFrame(m_hook, frame);
    for (uint32_t i = 0; i < kSegmentCount; ++i) {
        qzAnimComponent* segment = m_segments[i];
        const float step = float(i) / float(kSegmentCount);
        segment->m_position = qzVec3(start.x + step * d.x, start.y + step * d.y, kDepth);
        // Segment 0 would lie on the hand and is never shown. A length of 2.2 gives shown = 5, so
        // segments 1 to 4 appear.
        segment->SetVisible(i > 0 && int32_t(i) < shown && GetState() == kStateShown);
        segment->m_scale = qzVec3(sx, sy, 0.0f);
        zubaz_whip::HoldFrame(segment, frame);
    }
}
