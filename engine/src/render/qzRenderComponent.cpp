/*
 * Copies the chosen parts of a parent's transform into the component, once when the parent is set
 * and again at each Update while it has one.
 */
#include "qzRenderComponent.h"

void qzRenderComponent::Update(float) {
    if (m_parent) SyncFromParent(m_syncFlags, m_parent);
}

void qzRenderComponent::SyncTransform(const qzTransformComponent* parent, uint8_t flags) {
    SyncFromParent(flags, parent);
}

void qzRenderComponent::SyncFromParent(uint8_t flags, const qzTransformComponent* parent) {
    if (!parent) return;
    // The offset is added as stored, neither turned nor scaled by the parent.
    if (flags & kSync_Position) m_position = parent->m_position + m_localOffset;
    if (flags & kSync_Scale) m_scale = parent->m_scale;
    if (flags & kSync_Rotation) m_rotation = parent->m_rotation;
}

void qzRenderComponent::SetParent(const qzTransformComponent* parent, uint8_t flags) {
    // Goes through the virtual SyncTransform, so an override takes part here; Update calls
    // SyncFromParent directly.
    SyncTransform(parent, flags);
    m_parent = parent;
    m_syncFlags = flags;
}
