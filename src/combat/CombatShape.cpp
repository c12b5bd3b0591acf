/*
 * Keeps a shape's collision boxes in step with an animation and supplies the overlap test for
 * them. DetectChange compares the animation with cached values and flags the boxes for a rebuild
 * or a mere move; BuildPrimitive acts on those flags for one slot, so it has to run after it. The
 * shape owns its boxes, which come in two kinds, and m_kind decides how a box is deleted, copied
 * and tested. Wrap offsets are worked out separately and displace a box only for the length of a
 * test or a drawing.
 */
#include "combat/CombatShape.h"

#include <cmath>

#include "combat/CombatCore.h"
#include "combat/CombatManager.h"
#include "objects/ScreenWrapArea.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzOrientedBox.h"
#include "qzQuat.h"
#include "qzShapeDraw.h"

namespace CollisionPrimitive {
bool Overlaps(const qzBox* a, const qzBox* b) {
    // Null and kinds above 1 overlap nothing, so callers may pass empty slots.
    if (!a || !b || a->m_kind > 1 || b->m_kind > 1) return false;
    if (a->m_kind == 0 && b->m_kind == 0) return a->Overlaps(*b);
    if (a->m_kind == 0) return a->OverlapsOrientedBox(*static_cast<const qzOrientedBox*>(b));
    // The arguments change places because the mixed test is a member of the plain box.
    if (b->m_kind == 0) return b->OverlapsOrientedBox(*static_cast<const qzOrientedBox*>(a));
    return qzOrientedBox::Overlaps(*static_cast<const qzOrientedBox*>(a), *static_cast<const qzOrientedBox*>(b));
}
}  // namespace CollisionPrimitive

namespace {
void DeleteBox(qzBox* box) {
    // The delete has to go through the type the box was created as, and m_kind records it.
    if (box && box->m_kind == 1) delete static_cast<qzOrientedBox*>(box);
    else delete box;
}
}  // namespace

CombatShape::CombatShape(CombatCore* owner) : m_pOwner(owner), m_listNode(this) {}

CombatShape::~CombatShape() {
    // Leaves the list first, so that no manager can reach the shape while its boxes are freed.
    m_listNode.Unlink();
    for (uint8_t i = 0; i < kMaxBoxes; ++i) FreePrimitive(i);
}

void CombatShape::FreePrimitive(uint8_t index) {
    DeleteBox(m_boxes[index]);
    m_boxes[index] = nullptr;
}

bool CombatShape::DetectChange(float dt) {
    m_boxAge += dt;
    // Tested after ageing but before the flags are cleared: a frozen shape still grows too old to
    // clash, and the frozen bit survives the call.
    if (m_changeFlags & kShapeChange_Frozen) return false;
    m_changeFlags = 0;
    if (!m_pAnim) {
        m_changeFlags = kShapeChange_NoAnim;
        return true;
    }
    const qzAnimComponent* anim = m_pAnim;
    // Any of these can change the rect or its size. m_bKeepBoxes forces a rebuild on every call,
    // so such a shape is never flagged as merely moved.
    if (anim != m_cachedAnim || m_bKeepBoxes || anim->GetSequence() != m_cachedSequence ||
        int32_t(anim->GetFrameIndex()) != m_cachedFrame || anim->m_scale != m_cachedScale) {
        m_cachedAnim = anim;
        m_cachedSequence = anim->GetSequence();
        m_cachedFrame = int32_t(anim->GetFrameIndex());
        // Stored with the rebuild, so that the next move is measured from where the new boxes were
        // placed.
        m_cachedPosition = anim->m_position;
        m_cachedScale = anim->m_scale;
        m_changeFlags = kShapeChange_Rebuilt;
        return true;
    }
    const qzVec3 delta = anim->m_position - m_cachedPosition;
    // A change of depth alone moves nothing that the tests see.
    if (delta.x == 0.0f && delta.y == 0.0f) return false;
    m_moveDelta = delta;
    m_cachedPosition = anim->m_position;
    m_changeFlags = kShapeChange_Moved;
    return true;
}

void CombatShape::BuildPrimitive(const char* name, uint8_t index) {
    if (!m_pAnim) {
        if (!m_bKeepBoxes) FreePrimitive(index);
        return;
    }
    // A pure move needs no property lookup and leaves the age alone, so moving does not make a box
    // fresh for clashes. The delta must be applied once per slot.
    if ((m_changeFlags & kShapeChange_Moved) && !(m_changeFlags & kShapeChange_Rebuilt)) {
        MovePrimitive(index, m_moveDelta);
        return;
    }
    const qzAnbProperty* rect = m_pAnim->FindProperty(-1, qzHashString(name));
    if (!rect) {
        if (!m_bKeepBoxes) FreePrimitive(index);
        return;
    }
    float sx = m_pAnim->m_scale.x, sy = m_pAnim->m_scale.y;
    // Only slot 0 takes m_sizeScale, for its offset as well as its size.
    if (index == 0) {
        sx *= m_sizeScale;
        sy *= m_sizeScale;
    }
    // A property of another type frees the box even with m_bKeepBoxes set, unlike a missing one.
    if (rect->GetType() != qzAnbBank::kProperty_Rect) {
        FreePrimitive(index);
        m_boxAge = 0.0f;
        return;
    }

    // The offset keeps the sign of the scale and the extents drop it: at sx = -1 a rect to the
    // right lies equally far to the left, with the same width.
    qzVec3 offset(rect->m_x * sx * kRectScale, rect->m_y * sy * kRectScale, 0.0f);
    const qzVec3 halfExtents(std::fabs(rect->m_value * sx * kRectScale), std::fabs(rect->m_height * sy * kRectScale),
                             1.0f);
    // Mirroring in x reverses the turning direction, so 0.3 becomes -0.3.
    float angle = sx < 0.0f ? -rect->m_angle : rect->m_angle;
    if (m_bRotateWithAnim) angle += m_pAnim->m_rotation;
    const qzQuat q = qzQuat::FromAxisAngle(qzVec3(0.0f, 0.0f, 1.0f), angle);
    if (m_bRotateWithAnim) offset = q.Rotate(offset);
    const qzVec3 centre(m_pAnim->m_position.x + offset.x, m_pAnim->m_position.y + offset.y, 0.0f);

    qzBox* box = m_boxes[index];
    // An oriented box can take any angle and is reused even at 0; a plain box only fits angle 0.
    // Reuse restarts the age only when the size changes.
    if (box && (box->m_kind == 1 || (box->m_kind == 0 && angle == 0.0f))) {
        if (box->m_halfExtents != halfExtents) m_boxAge = 0.0f;
        if (box->m_kind == 1) static_cast<qzOrientedBox*>(box)->Set(halfExtents, centre, q);
        else box->Set(centre, halfExtents.x, halfExtents.y, halfExtents.z);
        return;
    }
    FreePrimitive(index);
    if (q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) {
        box = new qzBox();
        box->Set(centre, halfExtents.x, halfExtents.y, halfExtents.z);
    } else {
        qzOrientedBox* oriented = new qzOrientedBox();
        oriented->Set(halfExtents, centre, q);
        box = oriented;
    }
    m_boxes[index] = box;
    m_boxAge = 0.0f;
}

void CombatShape::MovePrimitive(uint8_t index, const qzVec3& delta) {
    qzBox* box = m_boxes[index];
    if (!box) return;
    box->m_centre = box->m_centre + delta;
    // The delta may carry depth, but boxes are kept on the plane z = 0.
    box->m_centre.z = 0.0f;
}

void CombatShape::ShiftByWrapOffset(uint8_t index, float sign) {
    qzBox* box = m_boxes[index];
    if (!box) return;
    // Calling with 1 and then -1 restores the place only if the stored offset is not updated in
    // between.
    box->m_centre.x += sign * m_wrapOffsets[index].x;
    box->m_centre.y += sign * m_wrapOffsets[index].y;
    box->m_centre.z = 0.0f;
}

void CombatShape::UpdateWrapOffsets() {
    if (!m_pOwner || !m_pOwner->m_bScreenWrap) return;
    for (uint8_t i = 0; i < kMaxBoxes; ++i) {
        CombatWrapOffset& wrap = m_wrapOffsets[i];
        // Read before the reset, because the query is told whether the last wrap was vertical.
        const bool wasVertical = wrap.state == 2.0f;
        wrap.state = 0.0f;
        const qzBox* box = m_boxes[i];
        if (!box) continue;
        qzVec3 offset;
        bool hit;
        if (box->m_kind == 1) {
            qzOrientedBox copy;
            copy.Copy(*static_cast<const qzOrientedBox*>(box));
            hit = ScreenWrapArea::GetWrapOffsetOriented(copy, wasVertical, m_pOwner->m_bWrapQueryFlag, offset);
        } else {
            const qzBox copy = *box;
            hit = ScreenWrapArea::GetWrapOffset(copy, wasVertical, m_pOwner->m_bWrapQueryFlag, offset);
        }
        wrap.x = offset.x;
        wrap.y = offset.y;
        wrap.state = hit ? 1.0f : 0.0f;
        // Any vertical part turns the state into 2: a hit with offset (320, 0) gives 1, one with
        // (0, -180) gives 2.
        if (wrap.y != 0.0f) wrap.state = 2.0f;
    }
}

void CombatShape::DebugDraw(qzShapeDraw* drawer, uint32_t colour, bool filled) {
    const bool wrapping = ScreenWrapArea::GetCount() > 0;
    for (uint8_t i = 0; i < kMaxBoxes; ++i) {
        qzBox* box = m_boxes[i];
        if (!box) continue;
        auto draw = [&]() {
            if (box->m_kind == 1) drawer->DrawOrientedBox(*static_cast<qzOrientedBox*>(box), colour, filled);
            else drawer->DrawBox(*box, colour, filled);
        };
        draw();
        if (wrapping && m_wrapOffsets[i].state != 0.0f) {
            ShiftByWrapOffset(i, 1.0f);
            draw();
            ShiftByWrapOffset(i, -1.0f);
        }
    }
}

void CombatShape::LinkToManagerList(CombatManager* manager, CombatShape* attackShape) {
    // Links the shape passed in, not this one; it must be an AttackShape, since the manager casts
    // the list's entries to that type.
    manager->m_attackList.PushBack(&attackShape->m_listNode);
}

void AttackShape::SetHit(const HitDesc& desc) {
    HitInfo hit;  // draws the new id
    hit.desc = desc;
    hit.rehitTime = desc.rehitTime;
    // Taken from the old record before the copy, as the fresh one does not know the player.
    hit.playerIndex = m_hitInfo.playerIndex;
    m_hitInfo.Copy(hit);
}
