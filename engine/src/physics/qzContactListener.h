#pragma once
// Turns Box2D's contact events into the engine's rules: triggers, pass-from-below platforms, directional
// one-way bodies, overlap-only shapes, per-component contact filters and touching-side flags.
#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <vector>

class b2Contact;
class b2Fixture;

class qzContactListener : public b2ContactListener {
public:
    qzContactListener();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Axis 0 x, 1 y; upper true for the positive side.
    static bool IsOneWayPass(b2Contact* contact, b2Fixture* oneWay, b2Fixture* other, int axis, bool upper);
    static bool PassFromBelow(b2Contact* contact, b2Fixture* platform, b2Fixture* other);

    bool IsHeldDisabled(const b2Contact* contact) const;

private:
    void HoldDisabled(b2Contact* contact);

    // Box2D enables every contact again before each step; a contact the begin event turned off stays off
    // until it ends.
    std::vector<b2Contact*> m_heldDisabled;
};
