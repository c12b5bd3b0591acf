/*
 * Separates overlapping characters by writing sideways extra velocities, and records who stands
 * above or below whom. ResolveAll drives the pass: it first clears every listener's pair record,
 * then gives each listener in list order a Displace and a ComputeBlockWord. A listener normally
 * moves only its own character, and the partner does its share in its own turn. Nearly coincident
 * pairs are the exception: the first one to act settles both sides and records itself with the
 * partner, which then skips it.
 */
#include "objects/ProximityDisplacerListener.h"

#include <algorithm>
#include <cmath>

#include "qzAssert.h"
#include "qzEntity.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"

namespace {
struct OwnerBox {
    qzVec3 centre;
    qzVec3 half;
    bool valid;
};

// Reports a missing owner or body as not valid rather than as an empty box. The cast is unchecked,
// so an owner's m_physics must really be a qzPhysicsComponent.
OwnerBox BoxOf(const qzEntity* owner) {
    if (!owner || !owner->m_physics) return {qzVec3(), qzVec3(), false};
    const auto* body = static_cast<const qzPhysicsComponent*>(owner->m_physics);
    return {body->GetPosition(), body->GetHalfExtents(), true};
}

bool Touches(const qzPhysicsComponent* body, uint8_t side) { return (body->m_touchingFlags & side) != 0; }
}  // namespace

ProximityDisplacerListener::ProximityDisplacerListener() : m_listNode(this) { SetListed(true); }

ProximityDisplacerListener::~ProximityDisplacerListener() { SetListed(false); }

qzList<ProximityDisplacerListener>& ProximityDisplacerListener::GetList() {
    // A function-local static is built on first use, so a listener constructed during static
    // initialisation still finds the list ready.
    static qzList<ProximityDisplacerListener> s_list;
    return s_list;
}

// The node itself is asked whether it is linked, so repeating a call neither inserts it twice nor
// unlinks it twice.
void ProximityDisplacerListener::SetListed(bool on) {
    if (on && !IsListed()) GetList().PushBack(&m_listNode);
    else if (!on && IsListed()) m_listNode.Unlink();
    m_bListed = on;
}

// Needs m_pPhysics to be set. z is flattened to 0 so that a difference in depth does not keep two
// boxes apart, and detection mode lowers the half height, from 1.6 to 1.2 by default.
qzBox ProximityDisplacerListener::GetBox() const {
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    const qzVec3 p = m_pPhysics->GetPosition();
    qzBox box;
    box.m_centre = qzVec3(p.x, p.y, 0.0f);
    box.m_halfExtents = m_halfExtents;
    if (m_mode == kMode_Detect) box.m_halfExtents.y *= kDetectionHeight;
    return box;
}

void ProximityDisplacerListener::ResolveAll() {
    qzList<ProximityDisplacerListener>& list = GetList();
    // All records are cleared before the first push, because a listener's turn writes into the
    // records of others.
    list.ForEach([](ProximityDisplacerListener* listener) { listener->m_pushedCount = 0; });
    if (list.GetSize() < 2) return;
    list.ForEach([](ProximityDisplacerListener* listener) {
        if (listener->m_pPhysics) listener->Displace();
        listener->ComputeBlockWord();
    });
}

bool ProximityDisplacerListener::HasPushed(const ProximityDisplacerListener* other) const {
    for (int32_t i = 0; i < m_pushedCount; ++i) {
        if (m_pushedBy[i] == other) return true;
    }
    return false;
}

void ProximityDisplacerListener::RecordPusher(ProximityDisplacerListener* other) {
    // The record holds eight: a ninth partner in one frame is not remembered (and may push twice).
    if (m_pushedCount >= kMaxPushedBy) {
        qzLog("ProximityDisplacerListener: more than %d stacked partners in one frame\n", int(kMaxPushedBy));
        return;
    }
    m_pushedBy[m_pushedCount++] = other;
}

// The character's extra velocity is read and written back for each partner, so pushes from several
// partners build on one another. A body that is not a character ends the turn with its flags
// cleared.
void ProximityDisplacerListener::Displace() {
    m_flags = 0;
    qzPhysicsCharacter* own = m_pPhysics ? m_pPhysics->AsCharacter() : nullptr;
    if (!own) return;
    const qzBox a = GetBox();
    bool touching = false;
    for (qzListNode<ProximityDisplacerListener>* node = GetList().GetHead(); node; node = node->next) {
        ProximityDisplacerListener* other = node->owner;
        QZ_ASSERT_TEXT(other, "listener");
        // A listener without a body has no box yet: it takes no part rather than stopping the program.
        if (other == this || m_bSolid || HasPushed(other) || !other->m_pPhysics) continue;
        const qzBox b = other->GetBox();
        if (!a.Overlaps(b)) continue;
        touching = true;
        // Touching is already noted, so the flag stays set and this listener pushes nobody for as
        // long as it overlaps a partner.
        if (m_bIgnoreUntilClear) break;
        if (other->m_bIgnoreUntilClear || (m_filter && m_filter(this, other))) continue;

        qzVec3 e = own->m_extraVelocity;
        float push = 0.0f;
        const float dx = std::fabs(a.m_centre.x - b.m_centre.x);
        qzPhysicsComponent* otherBody = other->m_pPhysics;
        if (m_mode == kMode_Detect) {
            // Narrower than the overlap test: with half widths of 1.6 the boxes meet below 3.2,
            // but a partner is reported only below 1.6 * 0.8 + 1.6 = 2.88.
            if (dx < a.m_halfExtents.x * kLadderReach + b.m_halfExtents.x) {
                m_flags |= b.m_centre.y > a.m_centre.y ? kFlagAbove : kFlagBelow;
            }
            continue;
        }
        if (dx < kStacked) {
            // Recorded with the partner so that its own turn skips this pair; a second random
            // choice could otherwise undo the split.
            other->RecordPusher(this);
            e.x = 0.0f;
            float p;
            // Wall contact picks the side before chance does: with a wall on its right, this
            // character goes left and the partner goes right.
            if (Touches(own, kTouching_Right) || Touches(otherBody, kTouching_Left)) {
                p = m_pushSpeed;
                m_flags |= kFlagSideLeft;
            } else if (Touches(own, kTouching_Left)) {
                p = -m_pushSpeed;
                m_flags |= kFlagSideRight;
            } else if ((qzRandomInt() & 1u) == 0) {
                p = m_pushSpeed;
                m_flags |= kFlagSideLeft;
            } else {
                p = -m_pushSpeed;
                m_flags |= kFlagSideRight;
            }
            other->m_flags |= p > 0.0f ? kFlagSideRight : kFlagSideLeft;
            if (other->m_bSolid) p = 0.0f;
            // Only a character takes an extra velocity for one step.
            if (other->m_mode != kMode_Detect && otherBody->AsCharacter()) {
                otherBody->m_extraVelocity = qzVec3(p, otherBody->m_extraVelocity.y, otherBody->m_extraVelocity.z);
            }
            push = -p;
        } else {
            bool onLeft = b.m_centre.x > a.m_centre.x;
            // A detecting partner does not give way, so a character held by a wall on its own side
            // is sent past the partner to the other side.
            if (other->m_mode == kMode_Detect && Touches(own, onLeft ? kTouching_Left : kTouching_Right)) onLeft = !onLeft;
            // k is the distance as a share of touching distance: 0.8 apart with half widths of 1.6
            // gives 0.25, hence a push of 0.75 * 18 = 13.5.
            const float k = std::clamp(dx / (a.m_halfExtents.x + b.m_halfExtents.x), 0.0f, 1.0f);
            if (onLeft) {
                m_flags |= kFlagSideRight;
                // Only motion toward the partner is damped, and it stops entirely when the partner
                // is against a wall on its far side.
                if (e.x > 0.0f) {
                    e.x *= m_velocityDamp;
                    if (Touches(otherBody, kTouching_Right)) e.x = 0.0f;
                }
                push = -(1.0f - k) * m_pushSpeed;
            } else {
                m_flags |= kFlagSideLeft;
                if (e.x < 0.0f) {
                    e.x *= m_velocityDamp;
                    if (Touches(otherBody, kTouching_Left)) e.x = 0.0f;
                }
                push = (1.0f - k) * m_pushSpeed;
            }
            if (other->m_bSolid) {
                e.x = 0.0f;
                // A solid partner replaces the graded push with the overlap depth plus the margin:
                // an own right edge at 5.0 and a solid left edge at 4.5 give -0.5 - 0.2 = -0.7.
                push = onLeft ? (b.GetMin().x - a.GetMax().x) - kSolidMargin : (b.GetMax().x - a.GetMin().x) + kSolidMargin;
            }
        }
        if (other->m_bShareMotion) push += otherBody->m_extraVelocity.x;
        own->m_extraVelocity = qzVec3(e.x + push, e.y, e.z);
    }
    // Cleared only after the loop, so pushing resumes in the next pass, not in this one.
    if (m_bIgnoreUntilClear && !touching) m_bIgnoreUntilClear = false;
}

// Works from the owners' bodies, not from GetBox, so a listener without m_pPhysics still gets its
// word. The word is zeroed first, so it reads as unblocked when the owner is off the ladder or
// busy.
void ProximityDisplacerListener::ComputeBlockWord() {
    m_blockWord = 0;
    if (!m_pOnLadder || *m_pOnLadder != 1 || m_busy) return;
    const OwnerBox own = BoxOf(m_pOwner);
    if (!own.valid) return;
    GetList().ForEach([&](ProximityDisplacerListener* other) {
        if (other == this || other->m_busy) return;
        const OwnerBox box = BoxOf(other->m_pOwner);
        if (!box.valid) return;
        const qzVec3 d = box.centre - own.centre;
        const bool overlap = std::fabs(d.x) < own.half.x + box.half.x && std::fabs(d.y) < own.half.y + box.half.y;
        if (!overlap || std::fabs(d.x) >= kLadderReach * own.half.x + box.half.x) return;
        // Level owners count as below, and several partners together can set both bits.
        m_blockWord |= d.y > 0.0f ? kBlockAbove : kBlockBelow;
    });
}
