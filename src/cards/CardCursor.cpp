/*
 * Keeps a box marker made of four corner sprites on its target. MoveTo and Shift set a Bezier
 * curve, Advance steps the glide along it into the shown position, and Update turns that position
 * into corner positions. The glide value runs from 0 to 1 and is -1 when still. Advance passes
 * Update a zero step, so the pulse and the sprites move on only when a caller also calls Update
 * with real time.
 */
#include "cards/CardCursor.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

namespace {
// Per corner: the inset direction (lower left, lower right, upper left, upper right as the y sign gives) and the
// side of the box it sits on.
constexpr float kInsetSign[CardCursor::kCorners][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr float kSide[CardCursor::kCorners][2] = {{0.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
}  // namespace

uint32_t CardCursor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CardCursor::CardCursor(qzRenderPass* pass) {
    qzRenderPass* target = pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_World);
    for (int32_t k = 0; k < kCorners; ++k) {
        qzAnimComponent* corner = new qzAnimComponent(target);
        corner->m_scale = qzVec3(k % 2 == 1 ? -1.0f : 1.0f, k >= 2 ? -1.0f : 1.0f, 1.0f);
        m_corners[k] = corner;
    }
    PlayCorners();
    m_curve.Set(m_shown, m_shown, m_shown, m_shown);
    Update(0.0f);
}

CardCursor::~CardCursor() {
    for (qzAnimComponent*& corner : m_corners) {
        delete corner;
        corner = nullptr;
    }
}

void CardCursor::PlayCorners() {
    // Without its bank a corner stays empty; the cursor still places it.
    const char* bank = m_cornerStyle ? kCornerBank : kBank;
    const char* sequence = m_cornerStyle ? kCornerSequence : kSequence;
    if (!qzFileReader::IsInData(bank)) return;
    PaletteManager* palettes = m_cornerStyle ? PaletteManager::GetIfExists() : nullptr;
    qzTexture* palette = palettes ? palettes->GetPalette(kCornerPalette, true) : nullptr;
    for (qzAnimComponent* corner : m_corners) {
        corner->SetAnb(bank, palette);
        corner->Play(sequence, -1, 1.0f, true);
    }
}

void CardCursor::SetCornerStyle(bool on) {
    if (on == m_cornerStyle) return;
    m_cornerStyle = on;
    PlayCorners();
}

void CardCursor::Update(float dt) {
    // A cycle of 100 steps at 60 a second: steps 0 to 50 rest, 51 to 99 draw the corners in toward
    // the middle. With width 2 and scale 1 the left corners sit at -0.75, then at -0.65.
    const int32_t phase = int32_t(m_time * 60.0f) % 100;
    m_time += dt;
    const float pulse = phase >= 51 ? kPulse * m_scale : 0.0f;
    const qzVec3 centre(m_shown.x, m_shown.y - kLower, m_shown.z);
    for (int32_t k = 0; k < kCorners; ++k) {
        const float* sign = kInsetSign[k];
        const qzVec3 offset(-kSide[k][0] * m_width + sign[0] * (kInset * m_scale + pulse),
                            -kSide[k][1] * m_height + sign[1] * (kInset * m_scale + pulse), 0.0f);
        m_corners[k]->m_position = centre + offset;
        m_corners[k]->Update(dt);
    }
}

void CardCursor::SetPosition(const qzVec3& position) {
    m_shown = position;
    Update(0.0f);
}

void CardCursor::MoveTo(const qzVec3& position, bool instant) {
    // The new curve starts at the old end point, not at the shown position, even in mid-glide; the
    // tangent then carries the old direction into it. An old end past the reach in y skips the
    // glide.
    const qzVec3 end = m_curve.m_p3;
    if (!instant && std::fabs(end.y) <= kGlideReachY) {
        const qzVec3 tangent = IsGliding() ? m_curve.Tangent(m_glide) : qzVec3(0.0f, 0.0f, 0.0f);
        m_curve.Set(end, end + tangent, position, position);
        m_glide = 0.0f;
        return;
    }
    m_curve.Set(position, position, position, position);
    m_shown = position;
    Update(0.0f);
    m_glide = -1.0f;
}

qzVec3 CardCursor::Advance(float dt) {
    if (!IsGliding()) return m_curve.m_p3;
    m_glide += dt / kGlideSeconds;
    float at = m_glide;
    if (m_glide >= 1.0f) {
        m_glide = -1.0f;
        at = 1.0f;
    }
    m_shown = m_curve.Evaluate(at);
    Update(0.0f);
    return m_shown;
}

void CardCursor::Shift(const qzVec3& delta) {
    m_curve.Set(m_curve.m_p0 + delta, m_curve.m_p1 + delta, m_curve.m_p2 + delta, m_curve.m_p3 + delta);
    // A zero step re-evaluates the moved curve at the same parameter. A still marker follows only
    // if its shown y is within reach; a parked one stays put while its curve moves.
    if (IsGliding()) {
        Advance(0.0f);
    } else if (std::fabs(m_shown.y) <= kGlideReachY) {
        m_shown = m_curve.m_p3;
        Update(0.0f);
    }
}
