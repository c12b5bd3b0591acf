/*
 * Turns overlaps between the character's box and the listed blockers into at most one push per
 * axis and frame. Update collects the strongest push while walking the list, and PushX and PushY
 * run it through Limit before writing it to the character as velocity. Update must set m_dt first,
 * because Limit and both push methods read it.
 */
#include "combat/DepenetrationListener.h"

#include <algorithm>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

qzList<DepenetrationBlocker>& DepenetrationListener::GetBlockerList() {
    static qzList<DepenetrationBlocker> s_blockers;
    return s_blockers;
}

void DepenetrationListener::Update(float dt) {
    QZ_ASSERT(m_pPhysics);
    m_dt = dt;
    // Starting from the leftover lets it compete with this frame's overlaps instead of adding to
    // them: a leftover of -2 and a fresh push of -2 give -2, not -4.
    float px = m_leftoverX, py = m_leftoverY;
    m_bPushedRight = m_bPushedLeft = 0;

    const qzVec3 position = m_pPhysics->GetPosition();
    const qzVec3 halfExtents = m_pPhysics->GetHalfExtents();
    qzBox self;
    self.FromCorners(position - halfExtents, position + halfExtents);
    const uint32_t mask = m_pPhysics->GetMaskBits();

    GetBlockerList().ForEach([&](DepenetrationBlocker* blocker) {
        qzPhysicsComponent* physics = blocker->m_pPhysics;
        if (!(physics->GetCategoryBits() & mask)) return;
        const qzVec3 centre = physics->GetPosition();
        const qzVec3 extents = physics->GetHalfExtents() + blocker->m_margin;
        qzBox box;
        box.FromCorners(centre - extents, centre + extents);
        if (!box.Overlaps(self)) return;
        if (blocker->m_bVertical) {
            if (centre.y > position.y) py = std::min(py, box.GetMin().y - self.GetMax().y - kClearance);
            else py = std::max(py, box.GetMax().y - self.GetMin().y + kClearance);
        } else {
            // A blocker whose left edge is at 10 against a character whose right edge is at 12
            // gives 10 - 12 - 0.5 = -2.5.
            if (centre.x > position.x) px = std::min(px, box.GetMin().x - self.GetMax().x - kClearance);
            else px = std::max(px, box.GetMax().x - self.GetMin().x + kClearance);
        }
    });
    if (px != 0.0f) PushX(px);
    if (py != 0.0f) PushY(py);
}

float DepenetrationListener::Limit(float push, float& leftover) const {
    // At dt 0.02 the limit is 0.6, so a push of -2.5 returns -0.6 and leaves -1.9.
    const float limit = m_dt * kMaxSpeed;
    leftover = 0.0f;
    if (push > limit) {
        leftover = push - limit;
        return limit;
    }
    if (push < -limit) {
        leftover = push + limit;
        return -limit;
    }
    return push;
}

void DepenetrationListener::PushX(float x) {
    x = Limit(x, m_leftoverX);
    qzPhysicsCharacter* character = m_pPhysics->AsCharacter();
    if (!character) return;
    if (x < 0.0f) {
        m_bPushedLeft = 1;
        // Stops the character's own movement into the blocker, which would work against the push.
        if (character->m_velocity.x > 0.0f) character->m_velocity.x = 0.0f;
    } else {
        m_bPushedRight = 1;
        if (character->m_velocity.x < 0.0f) character->m_velocity.x = 0.0f;
    }
    if (m_dt != 0.0f) character->m_extraVelocity.x = x / m_dt;
}

void DepenetrationListener::PushY(float y) {
    y = Limit(y, m_leftoverY);
    qzPhysicsCharacter* character = m_pPhysics->AsCharacter();
    if (character && m_dt != 0.0f) character->m_extraVelocity.y = y / m_dt;
}
