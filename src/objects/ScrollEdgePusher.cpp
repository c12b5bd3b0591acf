/*
 * Keeps a hero inside the view while the camera scrolls by itself, by rewriting its body's
 * velocity. Each update first takes back what the last one added, then predicts the body's edges
 * and, at a solid view edge, adds the scroll velocity plus a correction. The left edge is tested
 * first, so it wins when both are touched.
 */
#include "objects/ScrollEdgePusher.h"

#include "objects/CamAutoScroller.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

void ScrollEdgePusher::Update(float dt) {
    m_addedVelocity = qzVec3();
    m_pushedLeft = false;
    m_pushedRight = false;
    const CamAutoScroller* scroller = CamAutoScroller::GetCurrent();
    qzPhysicsCharacter* character = m_character ? m_character->AsCharacter() : nullptr;
    // Runs before the early return below, so a push does not outlive the scroller that gave it.
    if (character && m_givenVelocityX != 0.0f) {
        const qzVec3 given = character->GetVelocity();
        character->SetVelocity(given.x - m_givenVelocityX, given.y, given.z);
    }
    m_givenVelocityX = 0.0f;
    if (!scroller || !character || !m_env || !m_env->m_camera) return;
    const qzGameCamera* camera = m_env->m_camera;
    const float halfView = camera->GetViewWidth() * 0.5f;
    const float viewLeft = camera->GetTarget().x - halfView;
    const float viewRight = camera->GetTarget().x + halfView;
    const float x = character->GetPosition().x + character->GetStepDelta().x;
    const float halfWidth = character->GetHalfExtents().x;
    const float heroLeft = x - halfWidth;
    const float heroRight = x + halfWidth;
    const qzVec3 velocity = character->GetVelocity();
    if (heroLeft <= viewLeft && scroller->m_leftEdgeSolid) {
        if (!m_enabled) return;
        float vx = velocity.x < 0.0f ? 0.0f : velocity.x;
        if (character->m_extraVelocity.x < 0.0f) character->m_extraVelocity.x = 0.0f;
        // Speed that closes the overlap in one step: view edge 10, hero edge 9.8 and dt 0.02 give
        // 10. With a scroll of 3 a resting hero gets 13, and 13 is taken back next time.
        const float push = dt != 0.0f ? (viewLeft - heroLeft) / dt : 0.0f;
        vx += scroller->m_effectiveVelocity.x;
        m_addedVelocity.x += vx;
        character->SetVelocity(vx + push, velocity.y, velocity.z);
        m_givenVelocityX = scroller->m_effectiveVelocity.x + push;
        m_pushedLeft = true;
    } else if (heroRight >= viewRight && scroller->m_rightEdgeSolid) {
        if (!m_enabled) return;
        float vx = velocity.x > 0.0f ? 0.0f : velocity.x;
        if (character->m_extraVelocity.x > 0.0f) character->m_extraVelocity.x = 0.0f;
        const float push = dt != 0.0f ? (viewRight - heroRight) / dt : 0.0f;
        vx += scroller->m_effectiveVelocity.x;
        m_addedVelocity.x += vx;
        character->SetVelocity(vx + push, velocity.y, velocity.z);
        m_givenVelocityX = scroller->m_effectiveVelocity.x + push;
        m_pushedRight = true;
    } else if (m_resumePending && (scroller->m_leftEdgeSolid || scroller->m_rightEdgeSolid)) {
        // Reached with the hero clear of the solid edges; while disabled and touching one, the
        // returns above leave the request pending.
        m_resumePending = false;
        m_enabled = true;
    }
}
