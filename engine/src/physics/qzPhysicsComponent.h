#pragma once
// The component through which an entity, a level body or a game object owns one Box2D body and its fixtures.
// The first fixture added is the primary shape, whose filter the game changes at run time. Contact events
// from the world's listener and from character sweeps become touching-side flags and category accumulators
// here, and are forwarded to the owner's listener.
#include <cstdint>

#include "qzEntityBody.h"
#include "qzVec3.h"

class b2Body;
class b2Fixture;
class qzEntity;
class qzPhysicsComponent;
class qzPhysicsWorld;
struct qzBodyDef;

// Behaviour flags: steer the contact listener and the character controller.
enum : uint32_t {
    kPhysicsFlag_Trigger = 0x1,
    kPhysicsFlag_PostSolveGating = 0x2,
    kPhysicsFlag_PostSolveExempt = 0x4,
    kPhysicsFlag_CarryAlways = 0x8,
    kPhysicsFlag_NoCollision = 0x10,
    kPhysicsFlag_KeepGroundOnce = 0x20,
    kPhysicsFlag_CarryQuiet = 0x40,
    kPhysicsFlag_OnlyCategory8 = 0x80,
    kPhysicsFlag_CarriedFromSide = 0x100,
    kPhysicsFlag_BeginMaskCheck = 0x200,
    kPhysicsFlag_TriggerCategory8 = 0x400,
    kPhysicsFlag_DropPushLeft = 0x8000,
    kPhysicsFlag_DropPushRight = 0x10000,
    kPhysicsFlag_Liftable = 0x20000,
    kPhysicsFlag_Lifted = 0x40000,
    kPhysicsFlag_StayInCarryQuery = 0x80000,
    kPhysicsFlag_OneWayYLower = 0x100000,
    kPhysicsFlag_OneWayYUpper = 0x200000,
    kPhysicsFlag_OneWayXUpper = 0x400000,
    kPhysicsFlag_OneWayXLower = 0x800000,
    kPhysicsFlag_StepUpAlways = 0x1000000,
    kPhysicsFlag_NoSnapDown = 0x2000000,
    kPhysicsFlag_PushIgnoresNormal = 0x4000000,
    kPhysicsFlag_NoCarryCategory8Below = 0x8000000,
};

// Touching flags.
enum : uint8_t {
    kTouching_Down = 0x1,
    kTouching_Up = 0x2,
    kTouching_Left = 0x4,
    kTouching_Right = 0x8,
};

struct qzContactInfo {
    qzPhysicsComponent* m_pOther = nullptr;
    qzPhysicsComponent* m_pThis = nullptr;
    b2Fixture* m_pOtherFixture = nullptr;
    b2Fixture* m_pThisFixture = nullptr;
    qzVec3 m_normal;  // from the other body toward this one
    uint8_t m_flags = 0;  // 1: the event comes from a carrier
};

// What an owner implements to hear about its component's contacts.
class PhysicsContactListener {
public:
    virtual void OnContactBegin(const qzContactInfo& info) = 0;
    virtual void OnContactEnd(const qzContactInfo&) {}
    virtual bool AllowPassThrough(const qzContactInfo&) { return true; }

protected:
    ~PhysicsContactListener() = default;
};

using qzPhysicsContactFilter = bool (*)(qzPhysicsComponent* self, qzPhysicsComponent* other);

// A fixture handle: valid while set.
struct qzFixtureHandle {
    b2Fixture* m_pFixture = nullptr;
    bool IsValid() const { return m_pFixture != nullptr; }
    b2Fixture* Get() const { return m_pFixture; }
};

class qzPhysicsComponent : public qzEntityBody {
public:
    explicit qzPhysicsComponent(qzPhysicsWorld* world = nullptr) : m_pPhysicsWorld(world) {}
    // Destroys the body in the world when both exist.
    ~qzPhysicsComponent() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // The component a body's user data names, or null.
    static qzPhysicsComponent* FromBody(const b2Body* body);
    static qzPhysicsComponent* FromFixture(const b2Fixture* fixture);

    b2Body* CreateBody(const qzBodyDef& def);
    // Shape mode 1 makes a sensor. The first fixture becomes the primary shape.
    void AddBox(const qzVec3& halfExtents, uint32_t shapeMode, b2Fixture** outFixture, float friction,
                float density, uint32_t categoryBits, uint32_t maskBits);
    // A solid box centred at centre in body space, turned by angle (radians).
    void AddBoxAt(const qzVec3& centre, const qzVec3& halfExtents, b2Fixture** outFixture, float friction,
                  float density, uint32_t categoryBits, uint32_t maskBits, float angle = 0.0f);
    void SetBoxHalfExtents(const qzVec3& halfExtents);
    // Makes another fixture of the body the primary shape (the one the filter calls, moves and friction act
    // on); a fixture of another body is refused.
    bool SetPrimaryShape(b2Fixture* fixture);
    // Replaces the primary fixture by a convex polygon of count (3..8) corners (x, y in body space, counter-
    // clockwise): the old fixture is destroyed and a new one made with its friction, density, sensor flag and
    // 32-bit filter record, and it stays the primary shape; the body's mass is reset. False, and nothing
    // changed, without a primary fixture, inside a world step or for a degenerate polygon.
    bool RebuildPrimaryPolygon(const qzVec3* corners, uint32_t count);

    void SetPosition(const qzVec3& position) override;
    // (body x, body y, 0)
    qzVec3 GetPosition() const override;
    void SetVelocity(const qzVec3& velocity);
    void SetVelocityX(float x);
    void SetVelocityY(float y);
    qzVec3 GetLinearVelocity() const;
    void SetExtraVelocity(float x, float y, float z) { m_extraVelocity = qzVec3(x, y, z); }
    void ClearExtraVelocity() { m_extraVelocity = qzVec3(); }
    void SetMass(float mass);
    // Neither may be called inside a step.
    void SetBodyType(uint32_t type);
    void SetGravityScale(float scale);
    qzVec3 GetHalfExtents() const;

    void SetFilter(uint32_t categoryBits, uint32_t maskBits);
    void GetFilter(uint32_t& categoryBits, uint32_t& maskBits) const;
    uint32_t GetCategoryBits() const;
    uint32_t GetMaskBits() const;
    void AddCategoryBits(uint32_t bits);
    void AddMaskBits(uint32_t bits);
    void RemoveMaskBits(uint32_t bits);
    void SetGroupIndex(int16_t groupIndex);
    int16_t GetGroupIndex() const;

    bool IsTouchingSide(bool left) const {
        return (m_touchingFlags & (left ? kTouching_Left : kTouching_Right)) != 0;
    }
    bool IsTouchingX(float direction) const;
    bool IsTouchingY(float direction) const;
    bool IsGrounded() const { return (m_touchingFlags & kTouching_Down) != 0; }

    void UpdateContactSides(const qzVec3& normal, qzPhysicsComponent* other, b2Fixture* otherFixture,
                            b2Fixture* ownFixture, uint8_t flag);
    bool AllowPassThrough(const qzVec3& normal, b2Fixture* otherFixture, qzPhysicsComponent* other,
                          b2Fixture* ownFixture);
    void ForwardEndContact(qzPhysicsComponent* other, b2Fixture* ownFixture, b2Fixture* otherFixture);

    // The character controller answers for itself; plain components are not characters.
    virtual class qzPhysicsCharacter* AsCharacter() { return nullptr; }

    bool HasFlag(uint32_t flag) const { return (m_behaviourFlags & flag) != 0; }

    qzFixtureHandle m_primaryShape;
    qzPhysicsContactFilter m_contactFilter = nullptr;
    b2Body* m_pPhysicsBody = nullptr;
    qzPhysicsWorld* m_pPhysicsWorld;
    uint32_t m_touchedCategories = 0;
    uint32_t m_touchedCategoriesLeft = 0;
    uint32_t m_touchedCategoriesRight = 0;
    uint32_t m_touchedCategoriesUp = 0;
    uint32_t m_touchedCategoriesDown = 0;
    uint8_t m_touchingFlags = 0;
    uint8_t m_prevTouchingFlags = 0;
    PhysicsContactListener* m_pContactListener = nullptr;
    float m_primaryFriction = 0.0f;
    uint8_t m_frictionSuspended = 0;
    qzVec3 m_extraVelocity;
    uint32_t m_behaviourFlags = 0;
    uint32_t m_shapeMode = 0;

protected:
    void ResetTouching();
    qzContactInfo MakeInfo(qzPhysicsComponent* other, b2Fixture* otherFixture, b2Fixture* ownFixture,
                           const qzVec3& normal, uint8_t flag);
};
