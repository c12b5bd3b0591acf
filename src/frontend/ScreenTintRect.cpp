/*
 * Draws a filled box in one shared colour on each update while it is visible and has a pass, and
 * otherwise detaches the shape from rendering.
 */
#include "frontend/ScreenTintRect.h"

#include "qzBox.h"

uint32_t ScreenTintRect::s_colour = 0xff000000u;

ScreenTintRect::ScreenTintRect(float x, float y, float z, qzRenderPass* pass) : m_pass(pass), m_shape(nullptr, 2, 0) {
    m_position = qzVec3(x, y, z);
}

uint32_t ScreenTintRect::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Hiding detaches the shape at once; showing takes effect at the next Update, which attaches and
// draws it.
void ScreenTintRect::SetVisible(bool visible) {
    m_visible = visible;
    if (!visible) m_shape.SetRenderPass(nullptr);
}

void ScreenTintRect::Update(float dt) {
    qzRenderComponent::Update(dt);
    if (!m_visible || !m_pass) {
        m_shape.SetRenderPass(nullptr);
        return;
    }
    m_shape.SetRenderPass(m_pass);
    m_shape.SetPosition(m_position);
    // The box is centred on zero because the shape already carries the position.
    qzBox box;
    box.Set(qzVec3(0.0f, 0.0f, 0.0f), kHalfWidth, kHalfHeight, 0.0f);
    m_shape.DrawBox(box, s_colour, true);
    m_shape.Update(0.0f);
}
