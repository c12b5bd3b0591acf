#include "bosses/ViewCover.h"

#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzShapeDraw.h"

namespace {
constexpr float kCoverMargin = 1.6f;
}  // namespace

void DrawViewCover(qzShapeDraw& drawer, const qzGameCamera* camera, const qzBox& fallback, uint32_t colour) {
    const qzBox view = camera ? camera->GetViewRect() : fallback;
    qzBox box;
    box.m_centre = qzVec3();
    box.m_halfExtents = qzVec3(view.m_halfExtents.x + kCoverMargin, view.m_halfExtents.y + kCoverMargin, 0.0f);
    drawer.SetPosition(qzVec3());
    drawer.DrawBox(box, colour, true);
}
