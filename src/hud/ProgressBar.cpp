/*
 * Queues the frame and then the fill on one shape each update, and updates that shape last so it
 * has both boxes.
 */
#include "hud/ProgressBar.h"

#include <algorithm>

#include "qzBox.h"

ProgressBar::ProgressBar(float x, float y, float z, qzRenderPass* pass) : m_position(x, y, z), m_shape(pass, 4, 0) {}

void ProgressBar::SetFill(float fill) { m_fill = std::clamp(fill, 0.0f, 1.0f); }

void ProgressBar::Update(float dt) {
    // Left-anchored: the fill grows to the right from the frame's left edge.
    const float left = m_position.x;
    qzBox outer;
    outer.FromCorners(qzVec3(left, m_position.y, m_position.z),
                      qzVec3(left + kOuterWidth, m_position.y + kOuterHeight, m_position.z));
    m_shape.DrawBox(outer, kOuterColour, true);
    // At zero the frame is drawn alone, with no zero-width box.
    if (m_fill > 0.0f) {
        // Both insets come to 0.05, centring the full fill in the frame. At fill 0.5 the inner box
        // runs from left + 0.05 to left + 5.65.
        const float inset = (kOuterWidth - kInnerWidth) * 0.5f;
        const float insetY = (kOuterHeight - kInnerHeight) * 0.5f;
        qzBox inner;
        inner.FromCorners(qzVec3(left + inset, m_position.y + insetY, m_position.z - 0.01f),
                          qzVec3(left + inset + m_fill * kInnerWidth, m_position.y + insetY + kInnerHeight,
                                 m_position.z - 0.01f));
        m_shape.DrawBox(inner, m_colour, true);
    }
    m_shape.Update(dt);
}
