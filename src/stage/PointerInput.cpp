/*
 * Fetches the controller and camera view that pointer code needs, with a plain result when either
 * source is absent.
 */
#include "stage/PointerInput.h"

#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzInput.h"

namespace pointer_input {

const qzController* FirstPlayerController() {
    qzInput* input = qzInput::GetIfExists();
    const int32_t channel = input ? input->GetPlayerChannel(0) : -1;
    return channel >= 0 ? input->GetController(uint32_t(channel)) : nullptr;
}

qzPointerView ViewOf(const qzGameCamera* camera) {
    qzPointerView view;
    if (camera) {
        const qzBox rect = camera->GetViewRect();
        // The rectangle holds half extents, so a half width of 20 gives a view 40 wide.
        view.m_viewWidth = 2.0f * rect.m_halfExtents.x;
        view.m_viewHeight = 2.0f * rect.m_halfExtents.y;
        view.m_position = rect.m_centre;
    }
    return view;
}

}  // namespace pointer_input
