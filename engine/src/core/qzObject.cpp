/*
 * Keeps an object's components in a list threaded through the node each component carries. Lookup
 * walks from the head, so the earliest added match wins. Destroying the object empties the list
 * but deletes only the components added as owned.
 */
#include "qzObject.h"

namespace {
uint32_t s_nextTypeId = 1;
}

uint32_t qzComponentNextTypeId() { return s_nextTypeId++; }

// Also runs for nodes that RemoveComponent or DestroyComponents has just unlinked, so Remove has
// to accept an unlinked node.
qzComponent::~qzComponent() { qzList<qzComponent>::Remove(&m_node); }

qzObject::~qzObject() { DestroyComponents(); }

qzComponent* qzObject::AddComponent(qzComponent* component, bool owned) {
    m_components.PushBack(&component->m_node);
    component->m_owner = this;
    component->m_owned = owned ? 1 : 0;
    return component;
}

// Deletes nothing, even for an owned component: from here on its lifetime is the caller's.
void qzObject::RemoveComponent(qzComponent* component) {
    component->m_owner = nullptr;
    qzList<qzComponent>::Remove(&component->m_node);
}

qzComponent* qzObject::FindComponent(uint32_t typeId) const {
    for (qzListNode<qzComponent>* node = m_components.head; node; node = node->next) {
        if (node->owner->IsType(typeId)) return node->owner;
    }
    return nullptr;
}

void qzObject::DeleteComponent(uint32_t typeId) {
    qzComponent* component = FindComponent(typeId);
    if (!component) return;
    RemoveComponent(component);
    delete component;
}

void qzObject::DestroyComponents() {
    while (qzListNode<qzComponent>* node = m_components.head) {
        qzComponent* component = node->owner;
        if (!component) break;
        // Unlinking moves head on, so the loop ends even when components are not owned and stay
        // alive.
        qzList<qzComponent>::Remove(node);
        if (component->m_owned) delete component;
    }
}

void qzObject::UpdateComponents(float dt) {
    m_components.ForEach([dt](qzComponent* component) { component->Update(dt); });
}

uint32_t qzTransformComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
