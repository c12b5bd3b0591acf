/*
 * Pairs areas by name and shifts what enters one area to the other, both for entity positions and
 * for drawing. An area seeks its partner in its state updates; on entering the active state it
 * computes its offset, and the pair gets a single entry in s_list. The queries walk that list and
 * test both partners of each entry. Drawing is reached through a hook on the render passes, which
 * is installed with the first pair and taken out with the last. Vertical wraps leave a mark on
 * entities and render objects, which later tests pass to Accepts.
 */
#include "objects/ScreenWrapArea.h"

#include <cmath>

#include "objects/EntityTreeActive.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderObject.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

// Holds one area per pair; the other is reached through GetPartner.
qzList<ScreenWrapArea> ScreenWrapArea::s_list;

namespace {

constexpr uint32_t kWrapPasses[] = {qzRenderPass::kPass_World, qzRenderPass::kPass_WorldSeeThrough};

}  // namespace

ScreenWrapArea::ScreenWrapArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("ScreenWrapArea", env, spawnPoint, position), m_stateMachine(this), m_listNode(this) {
    AddComponent(&m_stateMachine, false);
    SetCullModeFromSpawn();
    m_box.Set(position, std::fabs(size.x * 0.05f), std::fabs(size.y * 0.05f), kAreaDepthHalfExtent);
    if (spawnPoint) {
        // Presence counts, in this order: the last side key present wins.
        if (spawnPoint->GetProperty("LEFT")) m_side = kSideLeft;
        if (spawnPoint->GetProperty("RIGHT")) m_side = kSideRight;
        if (spawnPoint->GetProperty("TOP")) {
            m_side = kSideTop;
            m_bCanWrap = false;
            m_bWrapsSuspended = false;
        }
        if (spawnPoint->GetProperty("BOTTOM")) {
            m_side = kSideBottom;
            m_bWrapsSuspended = false;
        }
        // Read after TOP, which clears m_bCanWrap, so that a top area with CANWRAP can still wrap.
        // With TOP and BOTTOM both given, the side is bottom but m_bCanWrap stays cleared unless
        // CANWRAP is there.
        if (spawnPoint->GetProperty("CANWRAP")) m_bCanWrap = true;
        m_partnerName = spawnPoint->GetProperty("PARTNER");
    }
    m_stateMachine.RequestState(kStateSeeking);
    SetEntityTreeActive(this, false);
}

ScreenWrapArea::~ScreenWrapArea() {
    // A pair lives in the list only while both partners do: whichever goes first takes the pair out.
    ScreenWrapArea* partner = GetPartner();
    // Either partner may be the one in the list, so both are asked; Unlist does nothing for the
    // one that is not.
    Unlist();
    if (partner) {
        partner->Unlist();
        qzEntityRef::Set(&partner->m_partner, nullptr);
        partner->m_bActive = false;
    }
    qzEntityRef::Set(&m_partner, nullptr);
    // The state machine is a member and dies after this body, so it leaves the component list
    // first.
    RemoveComponent(&m_stateMachine);
}

void ScreenWrapArea::Unlist() {
    if (!m_bListed) return;
    qzList<ScreenWrapArea>::Remove(&m_listNode);
    m_bListed = false;
    if (s_list.IsEmpty()) InstallHooks(false);
}

void ScreenWrapArea::InstallHooks(bool on) {
    for (uint32_t index : kWrapPasses) {
        if (qzRenderPass* pass = qzRenderPass::Get(index)) pass->m_wrapOffset = on ? &ScreenWrapArea::DrawWrapHook : nullptr;
    }
}

// Repeats the search on each state update until the named entity exists, so the two partners may
// be spawned in either order. The area itself and entities of another type are refused.
void ScreenWrapArea::OnStateUpdate() {
    if (m_stateMachine.GetState() != kStateSeeking || !m_partnerName) return;
    qzEntity* found = GetEnv()->FindEntityByName(m_partnerName);
    if (!found || found == this || found->m_objectType != kObjectType) return;
    qzEntityRef::Set(&m_partner, found);
    m_stateMachine.RequestState(kStateActive);
}

void ScreenWrapArea::OnStateEnter() {
    if (m_stateMachine.GetState() != kStateActive) return;
    ScreenWrapArea* partner = GetPartner();
    if (!partner) return;
    // Has to precede PushBack, since an empty list is what tells that the hooks are not yet in.
    if (s_list.IsEmpty()) InstallHooks(true);
    // Whichever partner activates first is listed. The second finds the first active and stays
    // out, as otherwise the pair's offsets would be added twice.
    if (!m_bListed && !partner->m_bActive) {
        s_list.PushBack(&m_listNode);
        m_bListed = true;
    }
    m_bActive = true;
    // Partner centre minus own centre, then the wrapping axis meets the far edge of the partner.
    const qzVec3& own = m_box.m_centre;
    const qzVec3& ownHalf = m_box.m_halfExtents;
    const qzVec3& other = partner->m_box.m_centre;
    const qzVec3& otherHalf = partner->m_box.m_halfExtents;
    m_offset = other - own;
    switch (m_side) {
        // The own right edge lands on the partner's left edge. With own centre -10, partner centre
        // 10 and both half widths 1, the offset is 9 - (-9) = 18, so a point at -10 goes to 8,
        // inside the partner. The partner, as a right side, gets -18.
        case kSideLeft: m_offset.x = (other.x - otherHalf.x) - (own.x + ownHalf.x); break;
        case kSideRight: m_offset.x = (other.x + otherHalf.x) - (own.x - ownHalf.x); break;
        case kSideTop: m_offset.y = (other.y + otherHalf.y) - (own.y - ownHalf.y); break;
        case kSideBottom: m_offset.y = (other.y - otherHalf.y) - (own.y + ownHalf.y); break;
        default: break;
    }
    m_offset.z = 1.0f;
}

// Reports at most one hit per pair: the listed area is tested first, the partner only if that
// fails. An object touching both therefore gets one offset rather than two that may cancel out.
template <typename Test, typename OnHit>
bool ScreenWrapArea::ForEachHit(Test&& test, OnHit&& onHit) {
    bool hit = false;
    s_list.ForEach([&](ScreenWrapArea* area) {
        ScreenWrapArea* partner = area->GetPartner();
        const ScreenWrapArea* hitArea = test(*area) ? area : (partner && test(*partner) ? partner : nullptr);
        if (!hitArea) return;
        hit = true;
        onHit(*area, *hitArea);
    });
    return hit;
}

// Adds to sum without clearing it, so callers pass in a zero vector.
template <typename Test>
bool ScreenWrapArea::SumOffsets(Test&& test, qzVec3& sum) {
    return ForEachHit(test, [&](const ScreenWrapArea&, const ScreenWrapArea& hitArea) { sum = sum + hitArea.m_offset; });
}

// The first matching area decides and offsets are not summed. Without a match the result is the
// point itself and the offset zero.
void ScreenWrapArea::WrapPoint(const qzVec3& point, qzVec3& outResult, qzVec3* outOffset) {
    qzVec3 offset(0.0f, 0.0f, 0.0f);
    bool found = false;
    s_list.ForEach([&](ScreenWrapArea* area) {
        for (ScreenWrapArea* candidate : {area, area->GetPartner()}) {
            // ForEach goes on after a match, so found keeps later areas from replacing it.
            if (found || !candidate) continue;
            if (candidate->m_bCanWrap && candidate->m_bWrapsSuspended && candidate->m_box.ContainsPoint(point)) {
                offset = candidate->m_offset;
                found = true;
            }
        }
    });
    outResult = point + offset;
    if (outOffset) *outOffset = offset;
}

// Tells whether a move from `from` to `to` went through a wrap, by undoing each area's offset on
// `to`. With an offset of 18 and an area from -11 to -9, a move from -9.5 to 8 undoes to -10,
// which is inside and only 0.5 away, so it counts. A move from 7.5 to 8 also undoes to -10, but
// that is 17.5 away against 0.5, so it does not. outOffset is left untouched when nothing is
// found.
bool ScreenWrapArea::FindCrossing(const qzVec3& from, const qzVec3& to, qzVec3* outOffset) {
    const auto distanceSquared = [](const qzVec3& a, const qzVec3& b) {
        return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    bool found = false;
    s_list.ForEach([&](ScreenWrapArea* area) {
        for (ScreenWrapArea* candidate : {area, area->GetPartner()}) {
            if (found || !candidate || !candidate->m_bCanWrap || !candidate->m_bWrapsSuspended) continue;
            // The wrap moves in the plane only; where `to` stood before it, and nearer `from` than `to` is.
            const qzVec3 before(to.x - candidate->m_offset.x, to.y - candidate->m_offset.y, to.z);
            if (!candidate->m_box.ContainsPoint(before)) continue;
            if (distanceSquared(from, before) >= distanceSquared(from, to)) continue;
            found = true;
            if (outOffset) *outOffset = candidate->m_offset;
        }
    });
    return found;
}

bool ScreenWrapArea::GetWrapOffset(const qzBox& box, bool marked, bool free, qzVec3& outOffset) {
    outOffset = qzVec3(0.0f, 0.0f, 0.0f);
    const bool hit = SumOffsets(
        [&](const ScreenWrapArea& area) { return area.Accepts(marked, free) && area.m_box.Overlaps(box); }, outOffset);
    // In a corner a horizontal and a vertical pair can both hit; the vertical one wins, so a sum
    // of (18, -12) becomes (0, -12).
    if (outOffset.y != 0.0f) outOffset.x = 0.0f;
    return hit;
}

bool ScreenWrapArea::GetWrapOffsetOriented(const qzOrientedBox& box, bool marked, bool free, qzVec3& outOffset) {
    outOffset = qzVec3(0.0f, 0.0f, 0.0f);
    const bool hit = SumOffsets(
        [&](const ScreenWrapArea& area) { return area.Accepts(marked, free) && area.m_box.OverlapsOrientedBox(box); },
        outOffset);
    if (outOffset.y != 0.0f) outOffset.x = 0.0f;
    return hit;
}

// Looks for the mark on the entity's own animation sprites first, then down through its children.
// No more than kMaxComponents animations are checked per entity.
bool ScreenWrapArea::IsTreeWrappedVertically(const qzEntity* entity) {
    uint32_t anims = 0;
    bool marked = false;
    entity->GetComponents().ForEach([&](qzComponent* component) {
        if (marked || component->GetTypeId() != qzAnimComponent::StaticTypeId()) return;
        if (anims++ >= kMaxComponents) return;
        marked = (static_cast<qzAnimComponent*>(component)->m_sprite.m_flags & kRenderWrappedVertically) != 0;
    });
    if (marked) return true;
    entity->GetChildren().ForEach([&](qzEntity* child) { marked = marked || IsTreeWrappedVertically(child); });
    return marked;
}

// Moves the descendants of root, not root itself. A child flagged kEntityNoWrap is skipped with
// its whole subtree.
void ScreenWrapArea::WrapEntityTree(qzEntity* root) {
    root->GetChildren().ForEach([](qzEntity* child) {
        if (child->m_flags & kEntityNoWrap) return;
        const bool marked = (child->m_flags & kEntityWrappedVertically) != 0;
        const bool free = !(child->m_flags & kEntitySuspended);
        const qzVec3 position = child->GetPosition();
        bool drawnVertically = false;
        qzVec3 sum(0.0f, 0.0f, 0.0f);
        const bool hit = SumOffsets(
            [&](const ScreenWrapArea& area) { return area.Accepts(marked, free) && area.m_box.ContainsPoint(position); },
            sum);
        // Asked only for a marked child: while a sprite below it is still marked as wrapped
        // vertically, the child keeps its mark even without a hit.
        if (marked) drawnVertically = IsTreeWrappedVertically(child);
        if (hit) {
            if (sum.y != 0.0f) {
                child->m_flags |= kEntityWrappedVertically;
                sum.x = 0.0f;
            } else {
                child->m_flags &= ~kEntityWrappedVertically;
            }
            // z stays out of the move, because each hit has also added its offset's z of 1 to the
            // sum.
            const qzVec3 move(sum.x, sum.y, 0.0f);
            child->SetPosition(position + move);
            child->MoveBy(move);
        } else if (!drawnVertically) {
            child->m_flags &= ~kEntityWrappedVertically;
        }
        WrapEntityTree(child);
    });
}

// Called through the passes' m_wrapOffset. It gives the object's draw offset, zero without a hit,
// and updates the object's vertical mark for later tests.
void ScreenWrapArea::DrawWrapHook(qzVec3* outOffset, qzRenderObject* object) {
    qzBox box;
    box.Set(qzVec3(object->GetX() + object->m_boundsOffsetX, object->GetY() + object->m_boundsOffsetY, object->GetZ()),
            object->m_boundsHalfWidth, object->m_boundsHalfHeight, kDrawDepthHalfExtent);
    // Read before the mark is rewritten below, so the areas are tested against the state the
    // object came in with.
    const bool marked = (object->m_flags & kRenderWrappedVertically) != 0;
    const bool free = !(object->m_flags & kRenderSuspended);
    qzVec3 sum(0.0f, 0.0f, 0.0f);
    bool vertical = false;
    const bool hit = ForEachHit(
        [&](const ScreenWrapArea& area) { return area.Accepts(marked, free) && area.m_box.Overlaps(box); },
        [&](const ScreenWrapArea& listed, const ScreenWrapArea& hitArea) {
            // The listed area's offset decides the mark, the hit area's offset is added.
            vertical = listed.m_offset.y != 0.0f;
            sum = sum + hitArea.m_offset;
        });
    if (vertical) object->m_flags |= kRenderWrappedVertically;
    else object->m_flags &= ~kRenderWrappedVertically;
    if (!hit) object->m_flags &= ~kRenderWrappedVertically;
    if (sum.y != 0.0f) sum.x = 0.0f;
    *outOffset = sum;
}
