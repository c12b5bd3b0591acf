#pragma once
// Keeps a render object's transform in step with a parent transform (usually its entity's).
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzRenderComponent : public qzTransformComponent {
public:
    enum SyncFlags : uint8_t { kSync_Position = 1, kSync_Rotation = 2, kSync_Scale = 4 };

    // With a parent: SyncFromParent with the component's own sync flags.
    void Update(float dt) override;
    virtual void SyncTransform(const qzTransformComponent* parent, uint8_t flags);
    // Position = parent position + local offset; scale and rotation copied. Nothing without a parent.
    void SyncFromParent(uint8_t flags, const qzTransformComponent* parent);

    void StoreOffset(const qzVec3& offset) { m_localOffset = offset; }
    void LoadOffset(qzVec3& out) const { out = m_localOffset; }
    // Syncs once at once, then keeps following the parent with these flags.
    void SetParent(const qzTransformComponent* parent, uint8_t flags);
    // Stops following the parent when it is one of owner's components (the owner is about to be deleted); the
    // component stays where it stands.
    void LetGoOf(const qzObject* owner) {
        if (m_parent && m_parent->GetOwner() == owner) m_parent = nullptr;
    }

    const qzTransformComponent* m_parent = nullptr;
    uint8_t m_syncFlags = 0;
    qzVec3 m_localOffset{0.0f, 0.0f, 0.0f};
};
