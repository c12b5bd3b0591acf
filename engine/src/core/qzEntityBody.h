#pragma once
// What an entity asks of the component that owns its physics body. The physics layer implements it, so the
// entity never includes physics headers.
#include "qzObject.h"
#include "qzVec3.h"

class qzEntity;

class qzEntityBody : public qzComponent {
public:
    virtual qzVec3 GetPosition() const = 0;
    // Moves the body to (x, y), keeping its angle, and wakes it.
    virtual void SetPosition(const qzVec3& position) = 0;

    qzTransformComponent* m_pLinkedTransform = nullptr;
    qzEntity* m_pOwnerEntity = nullptr;
    // Velocity added by qzEntity::Move this frame, turned into body motion by the character controller.
    qzVec3 m_pendingMove;
};
