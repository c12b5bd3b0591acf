/*
 * Compares where the character's sides will be after its current step with the camera's view
 * widened by a margin, and cancels sideways speed that leads further out. The two stopped flags
 * are rebuilt on each update and cleared before the early returns, so a disabled stopper never
 * leaves an old one set.
 */
#include "objects/ViewEdgeStopper.h"

#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

void ViewEdgeStopper::Update(float) {
    m_stoppedLeft = false;
    m_stoppedRight = false;
    qzPhysicsCharacter* character = m_character ? m_character->AsCharacter() : nullptr;
    if (!m_enabled || !character || !m_env || !m_env->m_camera) return;
    const qzGameCamera* camera = m_env->m_camera;
    const float halfView = camera->GetViewWidth() * 0.5f;
    // With the camera target at x = 50 and a view 20 wide, the limits are 39.04 and 60.96.
    const float leftLimit = camera->GetTarget().x - halfView - kMargin;
    const float rightLimit = camera->GetTarget().x + halfView + kMargin;
    const float x = character->GetPosition().x + character->GetStepDelta().x;
    const float halfWidth = character->GetHalfExtents().x;
    const qzBox& box = camera->GetOverrideBounds();
    const qzVec3 velocity = character->GetVelocity();
    if (x - halfWidth <= leftLimit) {
        // Past the override box's edge the character is let through, with its speed and the
        // stopped flag untouched.
        if (m_insideOverrideOnly && x < box.m_centre.x - box.m_halfExtents.x) return;
        if (velocity.x < 0.0f) character->SetVelocity(0.0f, velocity.y, velocity.z);
        if (character->m_extraVelocity.x < 0.0f) character->m_extraVelocity.x = 0.0f;
        m_stoppedLeft = true;
    } else if (x + halfWidth >= rightLimit) {
        if (m_insideOverrideOnly && x > box.m_centre.x + box.m_halfExtents.x) return;
        if (velocity.x > 0.0f) character->SetVelocity(0.0f, velocity.y, velocity.z);
        if (character->m_extraVelocity.x > 0.0f) character->m_extraVelocity.x = 0.0f;
        m_stoppedRight = true;
    }
}
