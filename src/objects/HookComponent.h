#pragma once
// Lets a hero's fishing line carry an object: once the line's hook touches the owner's body (or the fishing
// code attaches it outright) the component holds that line until it lets go. (Pinning the owner to the hook
// every frame comes with the fishing objects; this keeps which line holds it and on which side.)
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzPhysicsComponent.h"

class HookComponent : public qzComponent, public PhysicsContactListener {
public:
    // The owner sets its own mask: pickups add the fishing lines' category by their state.
    explicit HookComponent(qzPhysicsComponent* ownerPhysics);
    void Update(float) override {}

    // Does nothing unless the hook body belongs to a fishing line; direction < 0 hangs the owner facing left.
    void Attach(qzPhysicsComponent* hookBody, qzComponent* component, float direction);
    // Lets go of the line.
    void Release();
    qzEntity* GetLine() const { return m_line.Get(); }

    // Contacts the owner forwards: a touching hook attaches, its owner's side from the contact normal.
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo&) override {}

    qzPhysicsComponent* m_ownerPhysics;
    qzPhysicsComponent* m_hookPhysics = nullptr;
    qzEntityRef m_line;
    uint8_t m_faceLeft = 0;  // the side flag the released owner is thrown by
};
