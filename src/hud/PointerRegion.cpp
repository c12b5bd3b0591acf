/*
 * Turns the controller's pointer state into press and release calls on one listener. Each update
 * scales the pointer to interface units, then tests every rectangle on its own, so overlapping
 * ones can all report.
 */
#include "hud/PointerRegion.h"

#include "qzInput.h"

void PointerRegion::AddRect(int32_t id, float centreX, float centreY, float, float halfWidth, float halfHeight,
                            float halfDepth, bool reactsToHold) {
    Rect rect{id, {}, false, reactsToHold};
    // The pointer lies at z 0, so every rectangle does too.
    rect.box.Set(qzVec3(centreX, centreY, 0.0f), halfWidth, halfHeight, halfDepth);
    m_rects.push_back(rect);
}

void PointerRegion::Update(float) {
    if (!m_listener || !m_enabled) return;
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetController(0) : nullptr;
    if (!controller) return;
    const bool touch = controller->m_touchEnabled != 0;
    const bool press = touch && controller->m_fButtonDown[kPointerButton] > 0.0f;
    const bool hold = touch && controller->m_fButtonDownTime[kPointerButton] > 0.0f;
    // Swallows a press that was already down when the flag was set; the flag clears itself on the
    // first update without press or hold.
    if (m_waitForRelease) {
        if (press || hold) return;
        m_waitForRelease = false;
    }
    const qzVec3& normalised = controller->m_pointers[0][0];
    // For example, a normalised (0.5, -0.25) becomes (10, -3).
    const qzVec3 pointer(normalised.x * kHalfWidth, normalised.y * kHalfHeight, 0.0f);
    for (Rect& rect : m_rects) {
        const bool active = press || (hold && rect.reactsToHold);
        if (rect.pressed && !active) {
            rect.pressed = false;
            m_listener->OnRelease(rect.id);
        } else if (active && rect.box.ContainsPoint(pointer)) {
            rect.pressed = true;
            // Runs on every update while the press lasts, so listeners must expect repeated calls.
            m_listener->OnPress(rect.id);
        } else if (rect.pressed) {
            rect.pressed = false;
            m_listener->OnRelease(rect.id);
        }
    }
}
