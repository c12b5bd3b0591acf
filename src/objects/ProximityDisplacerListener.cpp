#include "objects/ProximityDisplacerListener.h"

#include <cmath>

#include "qzEntity.h"
#include "qzPhysicsComponent.h"

namespace {
struct OwnerBox {
    qzVec3 centre;
    qzVec3 half;
    bool valid;
};

OwnerBox BoxOf(const qzEntity* owner) {
    if (!owner || !owner->m_physics) return {qzVec3(), qzVec3(), false};
    const auto* body = static_cast<const qzPhysicsComponent*>(owner->m_physics);
    return {body->GetPosition(), body->GetHalfExtents(), true};
}
}  // namespace

qzList<ProximityDisplacerListener>& ProximityDisplacerListener::GetList() {
    static qzList<ProximityDisplacerListener> s_list;
    return s_list;
}

void ProximityDisplacerListener::AddToList() {
    if (!IsListed()) GetList().PushBack(&m_node);
}

void ProximityDisplacerListener::ResolveAll() {
    qzList<ProximityDisplacerListener>& list = GetList();
    if (list.GetSize() < 2) return;
    list.ForEach([](ProximityDisplacerListener* listener) { listener->ComputeBlockWord(); });
}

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
        m_blockWord |= d.y > 0.0f ? kBlockAbove : kBlockBelow;
    });
}
