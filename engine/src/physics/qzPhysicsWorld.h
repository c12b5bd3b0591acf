#pragma once
// The Box2D world of an environment, with the engine's contact rules, character controllers, queries and
// debug view. Every body's user data is the qzPhysicsComponent that owns it.
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "qzFixtureFilter.h"
#include "qzObject.h"
#include "qzPhysicsCharacterManager.h"
#include "qzVec3.h"

class b2Body;
class b2World;
class qzContactListener;
class qzPhysicsComponent;
class qzPhysicsDebugDraw;
struct qzBox;

// The engine's form of Box2D's body definition.
struct qzBodyDef {
    uint32_t type = 0;  // 0 static, 1 kinematic, 2 dynamic
    qzVec3 position;
    float angle = 0.0f;
    qzVec3 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    uint8_t allowSleep = 1;
    uint8_t awake = 1;
    uint8_t fixedRotation = 0;
    uint8_t bullet = 0;
    uint8_t active = 1;
    qzPhysicsComponent* userData = nullptr;
    float gravityScale = 1.0f;
};

// Nearest body on a segment that has a fixture of the category mask and group.
struct qzRayCastResult : public b2RayCastCallback {
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

    qzPhysicsComponent* m_pHitComponent = nullptr;
    float m_closestFraction = 1.0f;
    uint8_t m_hit = 0;
    uint32_t m_categoryMask = 0;
    int32_t m_groupIndex = 0;
};

struct qzAabbQueryResult : public b2QueryCallback {
    static constexpr uint32_t kMaxFound = 8;
    bool ReportFixture(b2Fixture* fixture) override;

    qzPhysicsComponent* m_pLastFound = nullptr;
    qzPhysicsComponent* m_found[kMaxFound] = {};
    uint32_t m_count = 0;
    uint8_t m_hit = 0;
    uint32_t m_categoryMask = 0;
    uint32_t m_categoriesMet = 0;
    uint32_t m_collectAll = 0;
    int32_t m_groupIndex = 0;
};

// Frees the filter records of fixtures that go with a destroyed body.
class qzFixtureRecordKeeper : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint*) override {}
    void SayGoodbye(b2Fixture* fixture) override;
};

class qzPhysicsWorld : public qzComponent {
public:
    static constexpr int32_t kVelocityIterations = 10;
    static constexpr int32_t kPositionIterations = 3;
    using StepHook = void (*)(void* user);

    explicit qzPhysicsWorld(const qzVec3& gravity);
    ~qzPhysicsWorld() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Null without a Box2D world, or inside a step (Box2D's world is locked then).
    b2Body* CreateBody(const qzBodyDef& def);
    // Frees the body's filter records and the body; refused inside a step.
    void DestroyBody(b2Body* body);

    bool RayCastAny(const qzVec3& from, const qzVec3& to, uint32_t categoryMask);
    void RayCast(qzRayCastResult& out, const qzVec3& from, const qzVec3& to, uint32_t categoryMask,
                 int32_t groupIndex);
    bool TestAABB(const qzBox& box, uint32_t categoryMask);
    void QueryAABB(const qzBox& box, uint32_t categoryMask, qzAabbQueryResult& out, bool collectAll);

    void SetPreStepHook(StepHook hook, void* user) {
        m_preStepHook = hook;
        m_pPreStepUser = user;
    }
    // Runs after each Box2D step, when bodies may be created and destroyed again.
    void SetPostStepHook(StepHook hook, void* user) {
        m_postStepHook = hook;
        m_pPostStepUser = user;
    }

    b2World* GetBox2DWorld() const { return m_pWorld; }
    qzPhysicsCharacterManager& GetCharacterManager() { return m_characterManager; }
    qzPhysicsDebugDraw* GetDebugDraw() const { return m_pDebugDraw; }
    qzContactListener* GetContactListener() const { return m_pContactListener; }

    // The physics debug switch ("drawcollision", "drawphysics").
    static bool s_drawDebug;

    uint8_t m_enabled = 1;

private:
    b2World* m_pWorld = nullptr;
    qzContactListener* m_pContactListener = nullptr;
    qzPhysicsCharacterManager m_characterManager;
    StepHook m_preStepHook = nullptr;
    void* m_pPreStepUser = nullptr;
    StepHook m_postStepHook = nullptr;
    void* m_pPostStepUser = nullptr;
    qzPhysicsDebugDraw* m_pDebugDraw = nullptr;
    qzFixtureContactFilter m_contactFilter;
    qzFixtureRecordKeeper m_recordKeeper;
};
