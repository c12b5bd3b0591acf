#pragma once
// Lets a hero's fishing line carry an object: once the line's hook touches the owner's body (or the fishing
// code attaches it outright) the owner is pinned to the hook every frame until the line lets go of it, which
// the line tells by taking the hook category off its hook's shape.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzPhysicsComponent.h"

class HookComponent : public qzComponent, public PhysicsContactListener {
public:
    static constexpr uint32_t kHookCategory = 0x2000;

    // The owner's primary shape gains the hook category in its mask, so the body meets hooks.
    explicit HookComponent(qzPhysicsComponent* ownerPhysics);
    ~HookComponent() override;
    void Update(float dt) override;

    // Does nothing unless the hook body belongs to a fishing line; direction < 0 hangs the owner facing left.
    void Attach(qzPhysicsComponent* hookBody, qzComponent* component, float direction);
    // Lets go of the line.
    void Release();
    qzEntity* GetLine() const { return m_line.Get(); }

    // Contacts the owner forwards: only a hook shape of a fishing line takes the owner (a second line takes it
    // over), and the owner hangs on the side the line faces.
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo&) override {}

    qzPhysicsComponent* m_ownerPhysics;
    bool m_noCollideWhileHooked = false;  // the owner's body meets nothing while it hangs
    qzEntityRef m_line;
    qzPhysicsComponent* m_hookPhysics = nullptr;
    uint8_t m_faceLeft = 0;  // the side flag the released owner is thrown by
};
