#include "hud/CornerCursor.h"

#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kCornerLines = 8;
constexpr float kItemHalf = 0.8f;  // a bare item is fitted as one tile
}

CornerCursor::CornerCursor(qzRenderPass* pass) : m_pass(pass), m_shape(nullptr, 0, kCornerLines) {}

uint32_t CornerCursor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void CornerCursor::OnShow(bool visible) {
    m_shown = visible;
    if (!visible) m_shape.SetRenderPass(nullptr);
}

void CornerCursor::OnSelect(qzMenuItem* item, bool instant) {
    if (!instant) {
        SoundTables::Play(m_emitter, kSoundScene, kMoveSound);
        ++m_moveSounds;
    }
    if (!item) return;
    if (const qzTextComponent* text = item->FindComponent<qzTextComponent>()) {
        MeasureText(text);
        return;
    }
    if (qzAnimComponent* anim = item->FindComponent<qzAnimComponent>()) {
        const qzVec3 half = anim->GetImageSize() * 0.5f;
        Fit(anim->m_position - half, anim->m_position + half);
        return;
    }
    if (const qzTransformComponent* transform = item->GetTransform()) {
        const qzVec3 half(kItemHalf, kItemHalf, 0.0f);
        Fit(transform->m_position - half, transform->m_position + half);
    }
}

void CornerCursor::MeasureText(const qzTextComponent* text) {
    if (!text) return;
    const uint32_t align = text->m_renderObject.m_alignment;
    const float width = text->GetTextWidth() * text->m_scale.x, height = text->GetTextHeight() * text->m_scale.y;
    const qzVec3& at = text->m_position;
    float left = at.x, top = at.y;
    if (align & qzRenderObjectFont::kAlign_CentreX) left -= width * 0.5f;
    else if (align & qzRenderObjectFont::kAlign_Right) left -= width;
    if (align & qzRenderObjectFont::kAlign_CentreY) top += height * 0.5f;
    else if (align & qzRenderObjectFont::kAlign_Bottom) top += height;
    Fit(qzVec3(left, top - height, at.z), qzVec3(left + width, top, at.z));
}

void CornerCursor::Fit(const qzVec3& min, const qzVec3& max) {
    const qzVec3 origin = m_parent ? m_parent->m_position : qzVec3(0.0f, 0.0f, 0.0f);
    m_min = min - origin;
    m_max = max - origin;
}

void CornerCursor::Draw() {
    if (!m_shown || !m_pass) {
        m_shape.SetRenderPass(nullptr);
        return;
    }
    m_shape.SetRenderPass(m_pass);
    m_shape.SetPosition(qzVec3(m_position.x, m_position.y, m_position.z));
    const float x0 = m_min.x - kMargin, x1 = m_max.x + kMargin, y0 = m_min.y - kMargin, y1 = m_max.y + kMargin;
    const float corners[4][3] = {{x0, y1, 1.0f}, {x1, y1, -1.0f}, {x0, y0, 1.0f}, {x1, y0, -1.0f}};
    for (int c = 0; c < 4; ++c) {
        const float x = corners[c][0], y = corners[c][1], dx = corners[c][2] * kArm, dy = (c < 2 ? -1.0f : 1.0f) * kArm;
        m_shape.AddVertex(x, y, 0.0f, kColour, true);
        m_shape.AddVertex(x + dx, y, 0.0f, kColour, true);
        m_shape.AddVertex(x, y, 0.0f, kColour, true);
        m_shape.AddVertex(x, y + dy, 0.0f, kColour, true);
    }
    m_shape.Update(0.0f);
}

void CornerCursor::Update(float dt) {
    qzRenderComponent::Update(dt);
    Draw();
}
