/*
 * Checks how qzWorld steps and destroys its environments, and how a qzEnv scales time, culls
 * entities and looks them up. The culling tests share one pattern: Add puts an entity under the
 * root, WarmUp moves the clock past the period without culling, and an Update or a direct cull
 * call decides what remains. Deletion is observed through qzEntityRef, which reads null once its
 * entity is gone, so a test can ask about an entity that may no longer exist.
 */
#include "qzEnv.h"

#include <gtest/gtest.h>

#include "qzBox.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"
#include "qzWorld.h"

namespace {
// The starting value of -1 tells a probe that was never updated from one that was updated with a
// step of 0.
struct StepProbe : qzComponent {
    int updates = 0;
    float lastDt = -1.0f;
    void Update(float dt) override {
        ++updates;
        lastDt = dt;
    }
};

// An environment with a camera at the origin showing the 40 x 24 unit view of 400 x 240.
struct qzEnvTest : ::testing::Test {
    qzSpawnPoint points[2];  // outlive the environment, whose entities write to them when destroyed
    qzEnv* env = new qzEnv();
    qzGameCamera camera;

    qzEnvTest() { env->m_camera = &camera; }
    // The body of a destructor runs before the members are destroyed, so the environment goes
    // while the camera and the spawn points it refers to still exist.
    ~qzEnvTest() override { delete env; }

    // Links the entity and its point in both directions before parenting. Once under the root, the
    // entity is deleted with the environment, so callers do not free it.
    qzEntity* Add(float x, float y, int32_t cullMode, qzSpawnPoint* point = nullptr) {
        qzEntity* e = new qzEntity(env, point);
        if (point) point->m_entity = e;
        e->m_transform.m_position = qzVec3(x, y, 0.0f);
        e->m_cullMode = cullMode;
        qzEntity::AddChild(env->GetRootEntity(), e);
        return e;
    }
    // Past the 0.2 s during which nothing is culled.
    void WarmUp() { env->m_totalTime = 0.25f; }
};
}  // namespace

TEST(qzWorld, ZeroStepUpdatesNothing) {
    qzWorld world;
    qzEnv* env = new qzEnv();
    world.AddEnv(env);
    world.Update(0.0f);
    EXPECT_EQ(env->m_frameCount, 0u);
    EXPECT_EQ(world.m_totalTime, 0.0f);
    world.Update(0.5f);
    EXPECT_EQ(env->m_frameCount, 1u);
    EXPECT_FLOAT_EQ(world.m_totalTime, 0.5f);
}

TEST(qzWorld, DestructionDeletesEnvironmentsAndTheirEntities) {
    qzWorld* world = new qzWorld();
    qzEnv* env = new qzEnv();
    world->AddEnv(env);
    qzEntity* e = new qzEntity(env, nullptr);
    qzEntity::AddChild(env->GetRootEntity(), e);
    qzEntityRef ref(e);
    delete world;
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(qzEnvTest, CullHalfExtentsFollowBaseRenderSize) {
    // The 40 x 24 view has half extents of 20 and 12; the cull box adds 8 to both.
    EXPECT_FLOAT_EQ(env->m_cullHalfExtents.x, 28.0f);
    EXPECT_FLOAT_EQ(env->m_cullHalfExtents.y, 20.0f);
}

TEST_F(qzEnvTest, ZeroTimeScaleFreezesAllButEntitiesThatIgnoreIt) {
    qzEntity* frozen = Add(0, 0, 0);
    qzEntity* free = Add(0, 0, 0);
    free->m_flags |= kEntityFlag_IgnoreTimeScale;
    StepProbe frozenProbe, freeProbe;
    // The probes are locals of the test, so the entity must not take ownership of them.
    frozen->AddComponent(&frozenProbe, false);
    free->AddComponent(&freeProbe, false);
    // Over four steps of 0.1 the scales 0, 0.5, 0 and 0 give the frozen entity no update, then
    // 0.05, then 0, then no update, while the free one gets 0.1 four times. The environment's
    // clock adds up scaled steps and so ends at 0.05.
    env->m_timeScaling = 1;
    env->m_timeScale = 0.0f;

    env->Update(0.1f);  // frozen last had frame dt 0 (never updated): skipped
    EXPECT_EQ(frozenProbe.updates, 0);
    env->m_timeScale = 0.5f;
    env->Update(0.1f);
    EXPECT_FLOAT_EQ(frozenProbe.lastDt, 0.05f);
    env->m_timeScale = 0.0f;
    env->Update(0.1f);
    env->Update(0.1f);
    EXPECT_EQ(frozenProbe.updates, 2) << "one update with 0, then none";
    EXPECT_EQ(frozen->m_frameDt, 0.0f);
    EXPECT_EQ(freeProbe.updates, 4);
    EXPECT_FLOAT_EQ(freeProbe.lastDt, 0.1f);
    EXPECT_FLOAT_EQ(env->m_totalTime, 0.05f);

    // With scaling switched off, the next update puts the scale back to 1, so the 0 left over from
    // above does not linger.
    env->m_timeScaling = 0;
    env->Update(0.1f);
    EXPECT_EQ(env->m_timeScale, 1.0f);
}

TEST_F(qzEnvTest, NothingIsCulledInTheFirstFifthOfASecond) {
    qzEntityRef farAway(Add(100.0f, 0.0f, 3));
    for (int i = 0; i < 12; ++i) env->Update(1.0f / 60.0f);  // 0.2 s
    EXPECT_NE(farAway.Get(), nullptr);
    env->Update(1.0f / 60.0f);
    EXPECT_EQ(farAway.Get(), nullptr);
}

TEST_F(qzEnvTest, NearBoxMarginOfModeFour) {
    // The view's right edge is at x = 20; the near box reaches 0.6 past it.
    qzEntityRef inside(Add(20.5f, 0.0f, 4));
    qzEntityRef outside(Add(20.7f, 0.0f, 4));
    WarmUp();
    env->Update(0.01f);
    EXPECT_NE(inside.Get(), nullptr);
    EXPECT_EQ(outside.Get(), nullptr);
}

TEST_F(qzEnvTest, CullBoxUsesSpawnRectangleWhenThereIsOne) {
    qzSpawnPoint& wide = points[0];
    wide.m_hasRect = 1;
    wide.m_record.m_halfX = 5.0f;
    wide.m_record.m_halfY = 1.0f;
    wide.m_record.m_state = kSpawnState_Spawned;
    qzEntityRef overlapping(Add(32.0f, 0.0f, 3, &wide));  // 32 - 5 = 27 is inside the 28 cull box
    qzEntityRef pointOutside(Add(28.5f, 0.0f, 5));
    qzEntityRef neverCulled(Add(500.0f, 0.0f, 2));
    WarmUp();
    env->Update(0.01f);
    EXPECT_NE(overlapping.Get(), nullptr);
    EXPECT_EQ(pointOutside.Get(), nullptr);
    EXPECT_NE(neverCulled.Get(), nullptr);

    // Moving just the transform is enough: the rectangle is centred on the entity, and 34 - 5 = 29
    // lies beyond the 28 cull box.
    overlapping.Get()->m_transform.m_position.x = 34.0f;
    env->Update(0.01f);
    EXPECT_EQ(overlapping.Get(), nullptr);
    EXPECT_EQ(wide.m_record.m_state, kSpawnState_Gone) << "a culled entity keeps its point until destroyed";
}

TEST_F(qzEnvTest, ForcedPassRemovesModesTwoToFourAnywhere) {
    qzEntityRef refs[6];
    // All six stand at the origin, well inside the view, so the mode alone decides who survives.
    for (int mode = 0; mode <= 5; ++mode) qzEntityRef::Set(&refs[mode], Add(0.0f, 0.0f, mode));
    WarmUp();
    env->CullEntities(true);
    const bool kept[6] = {true, true, false, false, false, true};
    for (int mode = 0; mode <= 5; ++mode) EXPECT_EQ(refs[mode].Get() != nullptr, kept[mode]) << "mode " << mode;
    EXPECT_EQ(env->GetRootEntity()->GetChildren().GetSize(), 3u) << "a forced pass deletes at once";
}

TEST_F(qzEnvTest, NoCullingWithoutCameraOrWhenSwitchedOff) {
    qzEntityRef farAway(Add(100.0f, 0.0f, 3));
    WarmUp();
    // The two updates take away one condition at a time: first the switch is off with a camera
    // present, then the switch is on with no camera.
    env->m_culling = 0;
    env->Update(0.01f);
    env->m_culling = 1;
    env->m_camera = nullptr;
    env->Update(0.01f);
    EXPECT_NE(farAway.Get(), nullptr);
}

TEST_F(qzEnvTest, CullByBoxDeletesModesFromOneOutsideTheBox) {
    qzEntityRef mode0(Add(50.0f, 0.0f, 0));
    qzEntityRef mode1(Add(50.0f, 0.0f, 1));
    qzEntityRef inside(Add(1.0f, 0.0f, 1));
    qzBox box;
    box.Set(qzVec3(), 2.0f, 2.0f, 2.0f);
    env->CullByBox(box);
    EXPECT_NE(mode0.Get(), nullptr);
    EXPECT_EQ(mode1.Get(), nullptr);
    EXPECT_NE(inside.Get(), nullptr);
}

TEST_F(qzEnvTest, QueriesByTypeAndName) {
    qzEntity* matches[5];
    for (int i = 0; i < 5; ++i) {
        matches[i] = Add(0, 0, 0);
        matches[i]->m_objectType = 42;
    }
    Add(0, 0, 0)->m_objectType = 7;
    qzEntity* out[2] = {};
    // The result is capped by the size of the array and keeps the order of insertion, whereas the
    // count below covers all five matches.
    EXPECT_EQ(env->GetEntitiesByType(42, out, 2), 2u);
    EXPECT_EQ(out[0], matches[0]);
    EXPECT_EQ(out[1], matches[1]);
    EXPECT_EQ(env->CountEntitiesByType(42), 5u);
    EXPECT_EQ(env->FindEntityByType(7)->m_objectType, 7u);
    EXPECT_EQ(env->FindEntityByType(8), nullptr);

    qzSpawnPoint& topPoint = points[0];
    qzSpawnPoint& nestedPoint = points[1];
    // An entity is found by the name hash stored in its spawn point, so the point has to carry the
    // hash before the lookup.
    topPoint.m_nameHash = qzHashString("GATE");
    nestedPoint.m_nameHash = qzHashString("LEVER");
    qzEntity* gate = Add(0, 0, 0, &topPoint);
    qzEntity* lever = new qzEntity(env, &nestedPoint);
    qzEntity::AddChild(gate, lever);
    EXPECT_EQ(env->FindEntityByName("GATE"), gate);
    EXPECT_EQ(env->FindEntityByName("LEVER"), nullptr) << "only top-level entities are searched";
}
