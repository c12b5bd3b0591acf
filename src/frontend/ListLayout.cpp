/*
 * Shows a value as a bar built from three filled boxes, each in a shape of its own. The
 * constructor fixes the shapes' depths around the item's z, and each visible update draws the
 * boxes again from the current value and colour.
 */
#include "frontend/ListLayout.h"

#include <algorithm>

#include "qzBox.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"

namespace {
constexpr float kDepth = 1.0f;

void FilledBox(qzShapeDraw& shape, float left, float bottom, float right, float top, float depth, uint32_t colour) {
    qzBox box;
    box.FromCorners(qzVec3(left, bottom, -depth * 0.5f), qzVec3(right, top, depth * 0.5f));
    shape.DrawBox(box, colour, true);
}
}  // namespace

ListLayout::ListLayout(float x, float y, float z, qzRenderPass* pass) {
    qzRenderPass* target = pass ? pass : qzRenderPass::Get(qzMenuManager::kDefaultPass);
    m_border.Init(target, 2, 0);
    m_well.Init(target, 2, 0);
    m_bar.Init(target, 2, 0);
    // Counting the box depths drawn in Update, the border lies at z + 0.2, the well reaches z +
    // 0.3 and the bar z + 0.5, so no two faces coincide.
    m_border.SetPosition(qzVec3(x, y, z + 0.2f));
    m_well.SetPosition(qzVec3(x, y, z - 0.2f));
    m_bar.SetPosition(qzVec3(x, y, z));
    AddComponent(&m_border, false);
    AddComponent(&m_well, false);
    AddComponent(&m_bar, false);
}

void ListLayout::Update(float dt) {
    if (m_visible) {
        // The clamp keeps the bar inside the well: 0.5 draws 5.6 of the 11.2 units, and 1.3 draws
        // no more than 1.0 does.
        const float value = std::clamp(m_value, 0.0f, 1.0f);
        FilledBox(m_border, -0.1f, -0.1f, 11.3f, 2.5f, 0.0f, kBorderColour);
        FilledBox(m_well, 0.0f, 0.0f, 11.2f, 2.4f, kDepth, kWellColour);
        FilledBox(m_bar, 0.0f, 0.0f, value * kFullLength, 2.4f, kDepth, m_barColour);
    }
    UpdateComponents(dt);
}
