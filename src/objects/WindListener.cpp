/*
 * Each source turns its strength into a push per update, and listeners read the registered sources
 * from one shared list. A listener reduces the overlapping sources to four records, one per
 * direction, and ApplySource works them into m_push and the body's velocity. For characters,
 * Update then adds the horizontal part to the extra velocity and lets it fade once no horizontal
 * wind blows. m_push.x therefore carries over between updates, while m_push.y starts again from
 * zero.
 */
#include "objects/WindListener.h"

#include <cmath>

#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace {

float Dot(const qzVec3& a, const qzVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

enum Side { kUp, kDown, kLeft, kRight, kNone };

Side SideOf(const qzVec3& d) {
    // A diagonal source counts by its y alone.
    if (d.y > 0.0f) return kUp;
    if (d.y < 0.0f) return kDown;
    if (d.x < 0.0f) return kLeft;
    if (d.x > 0.0f) return kRight;
    return kNone;
}

}  // namespace

// A change of velocity, not a speed: strength 5 with a dt of 0.02 gives 0.1 along the direction.
void WindSource::Update(float dt) { m_push = m_direction * (m_strength * dt); }

qzList<WindSource>& WindSource::GetList() {
    static qzList<WindSource> s_sources;
    return s_sources;
}

void WindSource::Register() {
    // A node already in a list must not be appended again, so repeated calls do nothing.
    if (m_registryNode.list) return;
    GetList().PushBack(&m_registryNode);
    m_registered = true;
}

void WindSource::Unregister() {
    m_registryNode.Unlink();
    m_registered = false;
}

void WindListener::GetBounds(qzBox& out) const {
    QZ_ASSERT(m_pPhysics, "m_pPhysics");
    const qzVec3 p = m_pPhysics->GetPosition();
    out.Set(qzVec3(p.x, p.y, 0.0f), m_halfExtents.x, m_halfExtents.y, m_halfExtents.z);
}

void WindListener::Update(float) {
    m_wasPushed = m_pushed;
    m_pushed = false;
    m_verticalWind = false;
    // Losing the body or being disabled drops the carried wind at once, without the fading below.
    if (!m_pPhysics || !m_enabled) {
        m_push = qzVec3();
        return;
    }
    qzBox bounds;
    GetBounds(bounds);
    m_push.y = 0.0f;
    m_horizontalPush = 0;

    // The strongest overlapping source of each direction, in the order they are applied.
    WindSource records[4];
    const qzVec3 directions[4] = {qzVec3(0.0f, 1.0f, 0.0f), qzVec3(0.0f, -1.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f),
                                  qzVec3(1.0f, 0.0f, 0.0f)};
    for (int i = 0; i < 4; ++i) {
        records[i].m_direction = directions[i];
        // Zero marks a record as empty; the constructor's default of 20 would make all four look
        // filled.
        records[i].m_maxSpeed = 0.0f;
    }
    WindSource::GetList().ForEach([&](WindSource* source) {
        if (!source->m_box.Overlaps(bounds)) return;
        // A zero mask on either side matches everything; otherwise the two must share a bit.
        if (m_mask && source->m_mask && !(m_mask & source->m_mask)) return;
        const Side side = SideOf(source->m_direction);
        if (side == kNone) return;
        WindSource& record = records[side];
        // Limit and push are chosen separately and may come from different sources: pushes of 0.1
        // and 0.3 with limits of 20 and 5 give 0.3 with 20.
        if (source->m_maxSpeed > record.m_maxSpeed) record.m_maxSpeed = source->m_maxSpeed;
        const qzVec3& push = source->m_push;
        switch (side) {
            case kUp: if (push.y > record.m_push.y) record.m_push.y = push.y; break;
            case kDown: if (push.y < record.m_push.y) record.m_push.y = push.y; break;
            case kLeft: if (push.x < record.m_push.x) record.m_push.x = push.x; break;
            case kRight: if (push.x > record.m_push.x) record.m_push.x = push.x; break;
            case kNone: break;
        }
    });
    for (const WindSource& record : records) {
        if (record.m_maxSpeed != 0.0f) ApplySource(record);
    }

    qzPhysicsCharacter* character = m_pPhysics->AsCharacter();
    if (!character) return;
    if (m_pushed) character->m_extraVelocity.x += m_push.x;
    qzVec3& velocity = character->m_velocity;
    // This acts in the first update after the wind ends, when the two oppose each other: a
    // velocity of 3 against a push of -5 becomes 0, while 6 against -5 drops the push.
    if (m_wasPushed && !m_pushed && velocity.x != 0.0f && m_push.x != 0.0f && (velocity.x > 0.0f) != (m_push.x > 0.0f)) {
        // The wind stopped: whichever of the own motion and the carried push is smaller gives way.
        if (std::fabs(m_push.x) < std::fabs(velocity.x)) m_push.x = 0.0f;
        else velocity.x = 0.0f;
    }
    if (m_horizontalPush == 0 && m_push.x != 0.0f) {
        // The decay is per update and not scaled by time: with a decay of 1, a push of 2.5 goes to
        // 1.5, 0.5 and then 0, without changing sign.
        const float magnitude = std::fabs(m_push.x) - m_decay;
        m_push.x = magnitude > 0.0f ? std::copysign(magnitude, m_push.x) : 0.0f;
        character->m_extraVelocity.x += m_push.x;
    }
}

void WindListener::ApplySource(const WindSource& source) {
    const qzVec3& d = source.m_direction;
    if (std::fabs(d.y) > 0.0f) m_verticalWind = true;
    m_pushed = true;
    const bool horizontal = std::fabs(d.x) > 0.0f;
    if (qzPhysicsCharacter* character = m_pPhysics->AsCharacter()) {
        // Horizontal wind builds on the carried push and leaves the character's own velocity
        // alone, whereas vertical wind builds on that velocity.
        const qzVec3 base = horizontal ? m_push : character->m_velocity;
        qzVec3 v = base + source.m_push;
        const float s = Dot(d, v);
        float limit = source.m_maxSpeed;
        // An updraft never slows a faster rise.
        if (d.y > 0.0f && character->m_velocity.y > limit) limit = character->m_velocity.y;
        if (g_pCurrentEnv) limit *= g_pCurrentEnv->m_timeScale;
        // Only the excess along the wind is removed: a carried 19.5 plus a push of 1 against a
        // limit of 20 ends at 20.
        if (s > limit) v = v - d * (s - limit);
        m_push += v - base;
        if (horizontal) m_horizontalPush = 1;
        else character->m_velocity = v;
        return;
    }
    // Other bodies have no extra velocity, so wind goes straight into their linear velocity, with
    // z forced to 0.
    const qzVec3 base = m_pPhysics->GetLinearVelocity();
    qzVec3 v = qzVec3(base.x, base.y, 0.0f) + source.m_push;
    const float s = Dot(d, v);
    if (s > source.m_maxSpeed) v = v - d * (s - source.m_maxSpeed);
    m_push += v - qzVec3(base.x, base.y, 0.0f);
    if (horizontal) m_horizontalPush = 1;
    m_pPhysics->SetVelocity(qzVec3(v.x, v.y, 0.0f));
}
