/*
 * Pins down how qzEntity handles children, time, death, facing, cull mode and movement. The tree
 * tests link entities with AddChild, drive them through Update, Kill, DeleteMarkedChildren or
 * delete, and then read spawn points, qzEntityRef objects and a death counter to see what the
 * entity changed around it. Children are made with new because the parent deletes them. The
 * remaining tests use single entities, one of them with a Box2D body in a world that is never
 * stepped.
 */
#include "qzEntity.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "qzEnv.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"

namespace {
// Records the steps it receives.
struct StepProbe : qzComponent {
    int updates = 0;
    float lastDt = -1.0f;
    float totalDt = 0.0f;
    void Update(float dt) override {
        ++updates;
        lastDt = dt;
        totalDt += dt;
    }
};

// Adds one to the test's counter when destroyed, so a death can be seen after the entity is gone.
// The counter must outlive the entity.
struct CountingEntity : qzEntity {
    CountingEntity(qzEnv* env, qzSpawnPoint* point, int* deaths) : qzEntity(env, point), m_deaths(deaths) {}
    ~CountingEntity() override { ++*m_deaths; }
    int* m_deaths;
};
}  // namespace

TEST(qzEntity, NestedTimeScalesMultiply) {
    qzEntity parent(nullptr, nullptr);
    qzEntity* child = new qzEntity(nullptr, nullptr);
    StepProbe probe;
    qzEntity::AddChild(&parent, child);
    // Passed as not owned because the probe lives on the stack and the child must not delete it.
    child->AddComponent(&probe, false);
    parent.m_timeScale = 0.5f;
    child->m_timeScale = 0.5f;

    // The parent halves 0.1 to 0.05 and the child halves that to 0.025. A component receives the
    // step of the entity holding it, already scaled.
    parent.Update(0.1f);
    EXPECT_FLOAT_EQ(probe.lastDt, 0.025f);
    EXPECT_FLOAT_EQ(child->m_frameDt, 0.025f);
    EXPECT_FLOAT_EQ(parent.m_localTime, 0.05f);
    EXPECT_FLOAT_EQ(child->m_localTime, 0.025f);
}

TEST(qzEntity, KilledEntityStaysListedUntilMarkedChildrenAreDeleted) {
    qzEntity root(nullptr, nullptr);
    qzSpawnPoint point;
    int deaths = 0;
    qzEntity* entity = new CountingEntity(nullptr, &point, &deaths);
    point.m_entity = entity;
    qzEntity::AddChild(&root, entity);
    qzEntityRef ref(entity);

    // Kill tells the spawn point at once but only marks the entity. It stays allocated, listed and
    // reachable through references until the parent deletes its marked children.
    entity->Kill();
    EXPECT_EQ(point.m_record.m_state, kSpawnState_Killed);
    EXPECT_EQ(point.m_entity, nullptr);
    EXPECT_TRUE(entity->IsDead());
    EXPECT_EQ(root.GetChildren().GetSize(), 1u);
    EXPECT_EQ(ref.Get(), entity);

    root.DeleteMarkedChildren();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(root.GetChildren().IsEmpty());
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(point.m_record.m_state, kSpawnState_Killed) << "a killed entity forgets its spawn point";
}

TEST(qzEntity, DestroyingParentDestroysChildrenAndClearsTheirReferences) {
    qzSpawnPoint parentPoint, childPoint;
    int deaths = 0;
    qzEntity* parent = new CountingEntity(nullptr, &parentPoint, &deaths);
    qzEntity* child = new CountingEntity(nullptr, &childPoint, &deaths);
    qzEntity* grandchild = new CountingEntity(nullptr, nullptr, &deaths);
    qzEntity::AddChild(parent, child);
    qzEntity::AddChild(child, grandchild);
    qzEntityRef toParent(parent), toChild(child), toGrandchild(grandchild), second;
    qzEntityRef::Assign(&second, &toChild);

    // Nobody was killed first, so the spawn points read Gone, not Killed. One delete gives three
    // deaths because each entity deletes its own children, and second is cleared too, although it
    // was only assigned from toChild.
    delete parent;
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(toParent.Get(), nullptr);
    EXPECT_EQ(toChild.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(toGrandchild.Get(), nullptr);
    EXPECT_EQ(parentPoint.m_record.m_state, kSpawnState_Gone);
    EXPECT_EQ(childPoint.m_record.m_state, kSpawnState_Gone);
}

TEST(qzEntity, ReferenceMovesBetweenTargetsAndLeavesOnDestruction) {
    qzEntity a(nullptr, nullptr), b(nullptr, nullptr);
    {
        qzEntityRef ref(&a);
        // Retargeting has to take the reference off a's list before it counts on b's; otherwise a
        // would later clear a reference that no longer points to it.
        qzEntityRef::Set(&ref, &b);
        EXPECT_TRUE(a.m_refs.IsEmpty());
        EXPECT_EQ(b.m_refs.GetSize(), 1u);
        EXPECT_EQ(ref.Get(), &b);
    }
    EXPECT_TRUE(b.m_refs.IsEmpty()) << "a destroyed reference must leave its target's list";
}

TEST(qzEntity, DeletingMarkedChildrenWhileWalkingIsSafe) {
    qzEntity root(nullptr, nullptr);
    int deaths = 0;
    qzEntity* kept[3];
    for (int i = 0; i < 6; ++i) {
        qzEntity* e = new CountingEntity(nullptr, nullptr, &deaths);
        qzEntity::AddChild(&root, e);
        // Children 1, 3 and 5 die while 0, 2 and 4 become kept[0], kept[1] and kept[2], so live
        // and dead siblings alternate.
        if (i % 2) e->Kill();
        else kept[i / 2] = e;
    }
    // A dead grandchild under a live child goes too; a dead child takes its live children with it.
    qzEntity* deadGrandchild = new CountingEntity(nullptr, nullptr, &deaths);
    qzEntity::AddChild(kept[0], deadGrandchild);
    deadGrandchild->Kill();
    qzEntity* deadParent = new CountingEntity(nullptr, nullptr, &deaths);
    // Placed at the head so that its removal must make kept[0] the first child.
    qzEntity::AddChildFront(&root, deadParent);
    qzEntity::AddChild(deadParent, new CountingEntity(nullptr, nullptr, &deaths));
    deadParent->Kill();

    root.DeleteMarkedChildren();
    // Three odd children, deadGrandchild, deadParent and deadParent's live child make six. The
    // single call on root therefore has to descend into live children as well.
    EXPECT_EQ(deaths, 6);
    ASSERT_EQ(root.GetChildren().GetSize(), 3u);
    EXPECT_EQ(root.GetChildren().GetFirst(), kept[0]);
    EXPECT_TRUE(kept[0]->GetChildren().IsEmpty());
}

TEST(qzEntity, FacingRules) {
    qzEntity e(nullptr, nullptr);
    e.m_transform.m_position = qzVec3(5.0f, 0.0f, 0.0f);
    EXPECT_TRUE(e.IsFacingRight());
    EXPECT_FALSE(e.IsFacingDirection(0.0f));
    e.FaceDirection(0.0f);
    EXPECT_TRUE(e.IsFacingLeft()) << "dx = 0 always flips";
    // Already facing left, so nothing flips; a direction of zero would have turned it back.
    e.FaceDirection(-1.0f);
    EXPECT_TRUE(e.IsFacingLeft());
    // The entity stands at x = 5, so 4 lies to its left, the way it faces, while 5 gives a
    // difference of zero.
    EXPECT_TRUE(e.IsFacingX(4.0f));
    EXPECT_FALSE(e.IsFacingX(5.0f));
    e.FaceTowardX(5.0f);
    EXPECT_TRUE(e.IsFacingRight()) << "its own x is never faced, so it flips every call";
    e.FaceTowardX(5.0f);
    EXPECT_TRUE(e.IsFacingLeft());
    EXPECT_FLOAT_EQ(e.ApplyFacing(2.0f), -2.0f);
    e.FaceRight();
    EXPECT_FLOAT_EQ(e.FacingVector(2.0f, 3.0f).x, 2.0f);
    e.FlipVertical();
    EXPECT_TRUE(e.IsFlippedVertical());
}

TEST(qzEntity, CullModeFromSpawnKind) {
    const struct {
        uint32_t kind;
        int32_t mode;
    } cases[] = {{3, 0}, {4, 2}, {11, 2}, {12, 2}, {5, 1}, {6, 1}, {7, 5}, {8, 5}, {9, 3}, {0, 3}};
    for (const auto& c : cases) {
        qzSpawnPoint point;
        point.m_record.m_kind = c.kind;
        qzEntity e(nullptr, &point);
        // The cast comes before the subtraction so that kind 0 gives -3 instead of wrapping as an
        // unsigned value.
        EXPECT_EQ(e.SetCullModeFromSpawn(), static_cast<int32_t>(c.kind) - 3) << "kind " << c.kind;
        EXPECT_EQ(e.m_cullMode, c.mode) << "kind " << c.kind;
    }
    qzEntity noPoint(nullptr, nullptr);
    // Kind 3 also returns 0, so the return value alone cannot tell the two apart; the mode can, 0
    // for kind 3 and 3 here.
    EXPECT_EQ(noPoint.SetCullModeFromSpawn(), 0);
    EXPECT_EQ(noPoint.m_cullMode, 3);
}

TEST(qzEntity, PhysicsBodyDrivesPositionAndWakesOnSet) {
    // Declared before the entity so that it is destroyed after it, as the attached component
    // points to a body of this world.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    qzPhysicsComponent* first = new qzPhysicsComponent();
    first->m_pPhysicsBody = world.CreateBody(&def);
    qzPhysicsComponent* second = new qzPhysicsComponent();

    qzEntity e(nullptr, nullptr);
    e.m_transform.m_position = qzVec3(3.0f, 4.0f, 0.0f);
    e.AttachPhysics(first);
    e.AttachPhysics(second);
    EXPECT_EQ(e.m_physics, first) << "the first physics component stays the entity's";
    EXPECT_EQ(e.GetComponents().GetSize(), 2u);
    EXPECT_TRUE(second->IsOwned());
    // The body was created at the origin, so 3 can only have come from the entity's transform
    // during AttachPhysics.
    EXPECT_FLOAT_EQ(first->m_pPhysicsBody->GetPosition().x, 3.0f);

    // A new body starts awake, so without this the check after SetPosition would prove nothing.
    first->m_pPhysicsBody->SetAwake(false);
    e.SetPosition(qzVec3(7.0f, 8.0f, 9.0f));
    EXPECT_TRUE(first->m_pPhysicsBody->IsAwake());
    EXPECT_FLOAT_EQ(e.GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(e.GetPosition().z, 0.0f) << "the body's position has no z";
    EXPECT_FLOAT_EQ(e.m_transform.m_position.z, 9.0f);

    e.Move(qzVec3(1.0f, 2.0f, 0.0f));
    EXPECT_FLOAT_EQ(first->m_pendingMove.y, 2.0f);
    EXPECT_FLOAT_EQ(e.GetPosition().x, 7.0f) << "a physics entity moves through its body";
}

TEST(qzEntity, MoveWithoutPhysicsUsesFrameStep) {
    qzEntity e(nullptr, nullptr);
    e.m_timeScale = 0.5f;
    // Update must run first because it sets the frame step: 0.2 * 0.5 = 0.1. Move then treats its
    // argument as a speed, giving 10 * 0.1 = 1.
    e.Update(0.2f);
    e.Move(qzVec3(10.0f, -10.0f, 0.0f));
    EXPECT_FLOAT_EQ(e.GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(e.GetPosition().y, -1.0f);
}
