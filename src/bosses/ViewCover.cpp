/*
 * Draws one filled box the size of the view plus a margin, either as a cover or as a backdrop.
 * Both functions pick the camera's view or the fallback and differ in where they put the box.
 */
#include "bosses/ViewCover.h"

#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzShapeDraw.h"

namespace {
constexpr float kCoverMargin = 1.6f;
}  // namespace

namespace {
void DrawCover(qzShapeDraw& drawer, const qzBox& view, const qzVec3& origin, uint32_t colour) {
    qzBox box;
    box.m_centre = qzVec3();
    // A view of half size 16 by 9 gives a box of half size 17.6 by 10.6.
    box.m_halfExtents = qzVec3(view.m_halfExtents.x + kCoverMargin, view.m_halfExtents.y + kCoverMargin, 0.0f);
    drawer.SetPosition(origin);
    drawer.DrawBox(box, colour, true);
}
}  // namespace

void DrawViewCover(qzShapeDraw& drawer, const qzGameCamera* camera, const qzBox& fallback, uint32_t colour) {
    // Takes just the size from the view; the box sits at the drawer's origin, while the backdrop
    // follows the view's centre.
    DrawCover(drawer, camera ? camera->GetViewRect() : fallback, qzVec3(), colour);
}

void DrawViewBackdrop(qzShapeDraw& drawer, const qzGameCamera* camera, const qzBox& fallback, uint32_t colour, float z) {
    const qzBox view = camera ? camera->GetViewRect() : fallback;
    DrawCover(drawer, view, qzVec3(view.m_centre.x, view.m_centre.y, z), colour);
}
