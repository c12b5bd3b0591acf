/*
 * Runs particle effects through chosen time steps and checks their counts, positions and vertices.
 * An emitter description with its modules goes to CreateEffect, which returns an owner component;
 * the effect itself is held by the system, and Update emits, moves, ages and removes its
 * particles. Deleting the owner ends emission, and a later Update deletes the effect once no
 * particle is left, so effect pointers must not be used beyond that point. The tests that draw
 * need a device created first.
 */
#include "qzParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzAnbWriter.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

namespace {
constexpr uint32_t kLifeProps = (1u << kParticleProp_Velocity) | (1u << kParticleProp_Life) | (1u << kParticleProp_InitLife);

qzParticleEmitterDesc Emitter(uint32_t capacity, std::vector<qzParticleModule> modules, uint32_t mask = kLifeProps) {
    qzParticleEmitterDesc desc;
    desc.m_capacity = capacity;
    desc.m_propertyMask = mask;
    desc.m_modules = std::move(modules);
    return desc;
}
}  // namespace

TEST(qzParticleSystem, RateRoundsCarriesAndStopsAtCapacity) {
    g_random.Seed(7);
    qzParticleSystem system;
    qzParticleEffectComponent* owner = qzParticleSystem::CreateEffect(&system, Emitter(10, {qzParticleModule::Rate(100.0f)}));
    qzParticleEffect* effect = owner->GetEffect();
    // 100 per second x 1/60 s = 1.67, which rounds to 2. The carry of -0.33 is dropped to 0, so
    // the updates add 2 each until the capacity of 10 is reached; had it been kept, the second
    // update would add only 1.
    const uint32_t expected[] = {2, 4, 6, 8, 10, 10};
    for (uint32_t live : expected) {
        qzParticleSystem::Update(&system, 1.0f / 60.0f);
        EXPECT_EQ(effect->m_totalLive, live);
        EXPECT_FLOAT_EQ(owner->FindEmitter(kParticleNode_EmissionRate)->m_carry, 0.0f) << "a negative carry is dropped";
    }

    // A quarter of a particle per update: rounding with the carry brings the first one in the second update.
    qzParticleEffectComponent* slow = qzParticleSystem::CreateEffect(&system, Emitter(10, {qzParticleModule::Rate(15.0f)}));
    // 15 x 1/60 = 0.25 rounds to 0 and is carried; 0.25 + 0.25 = 0.5 then rounds up to 1.
    qzParticleSystem::Update(&system, 1.0f / 60.0f);
    EXPECT_EQ(slow->GetEffect()->m_totalLive, 0u);
    qzParticleSystem::Update(&system, 1.0f / 60.0f);
    EXPECT_EQ(slow->GetEffect()->m_totalLive, 1u);
    delete owner;
    delete slow;
}

TEST(qzParticleSystem, BurstEmitsOnceAndTheFinishedEffectIsDeleted) {
    // Steps of 0.25 are exact in binary and the first update already ages the particles it emits,
    // so the fourth brings the age to exactly 1.0 and tests the boundary itself.
    qzParticleSystem system;
    qzParticleEffectComponent* owner = qzParticleSystem::CreateEffect(
        &system, Emitter(10, {qzParticleModule::Burst(5.0f), qzParticleModule::Lifetime(1.0f)}));
    qzParticleEffect* effect = owner->GetEffect();
    qzParticleSystem::Update(&system, 0.25f);
    EXPECT_EQ(effect->m_totalLive, 5u);
    qzParticleSystem::Update(&system, 0.25f);
    EXPECT_EQ(effect->m_totalLive, 5u) << "a burst emitted twice";
    EXPECT_FALSE(effect->m_running);
    qzParticleSystem::Update(&system, 0.25f);
    qzParticleSystem::Update(&system, 0.25f);
    EXPECT_EQ(effect->m_totalLive, 5u) << "life 1.0 equal to the lifetime survives";
    delete owner;  // emission stops; the system deletes the effect once its particles died
    EXPECT_EQ(system.m_effects.GetSize(), 1u);
    // At age 1.25 the five particles die, and the same update deletes the ownerless effect; the
    // effect pointer is dangling from here on.
    qzParticleSystem::Update(&system, 0.25f);
    EXPECT_TRUE(system.m_effects.IsEmpty());
}

TEST(qzParticleSystem, FullEmitterRecyclesTheOldestSlots) {
    qzParticleEmitterDesc desc = Emitter(4, {}, 1u << kParticleProp_Life);
    // At most 0.5 x 4 = 2 slots may be taken back in one call, so a request for 3 on a full
    // emitter yields 2.
    desc.m_recycleFraction = 0.5f;
    qzParticleEmitter emitter(desc);
    EXPECT_EQ(emitter.Emit(4), 4u);
    emitter.GetPositions()[0] = qzVec3(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(emitter.Emit(3), 2u) << "recycling takes at most half the capacity";
    ASSERT_EQ(emitter.m_liveCount, 4u);
    const uint16_t* live = emitter.GetLive();
    // The survivors move to the front of the live list. The reused slots 0 and 1 follow in either
    // order, which is why only their sum is compared.
    EXPECT_EQ(live[0], 2u);
    EXPECT_EQ(live[1], 3u);
    EXPECT_EQ(live[2] + live[3], 1u) << "the two oldest slots are reused";
    EXPECT_EQ(emitter.GetPositions()[0], qzVec3(0.0f, 0.0f, 0.0f)) << "a reused slot kept its old position";

    qzParticleEmitter strict(Emitter(4, {}, 0));
    EXPECT_EQ(strict.Emit(6), 4u);
    EXPECT_EQ(strict.Emit(1), 0u) << "without recycling a full emitter emits nothing";
}

TEST(qzParticleSystem, CurveKeysAndPeriod) {
    // The first argument is the period in seconds, and key times are fractions of it: 1.0 / 2.0 =
    // 0.5 lies halfway between the keys at 0.25 and 0.75 and gives 3. Before the first key and
    // after the last the end value holds, and 2.2 wraps round to 0.2.
    const qzParticleValue curve = qzParticleValue::ScalarCurve(2.0f, {{0.25f, 2.0f, }, {0.75f, 4.0f}});
    const struct {
        float time, value;
    } cases[] = {{0.2f, 2.0f}, {1.0f, 3.0f}, {1.8f, 4.0f}, {2.2f, 2.0f}};
    for (const auto& c : cases) EXPECT_NEAR(curve.EvalScalar(c.time), c.value, 1e-5f) << "t = " << c.time;
    EXPECT_EQ(qzParticleValue().EvalScalar(1.0f), 0.0f);
    EXPECT_EQ(qzParticleValue::Scalar(3.0f).EvalVector(1.0f), qzVec3(0.0f, 0.0f, 0.0f)) << "a scalar read as a vector";
}

TEST(qzParticleSystem, WorldParticlesStayWhereTheyWereBornLocalOnesFollow) {
    qzParticleSystem system;
    qzParticleEmitterDesc world = Emitter(4, {qzParticleModule::Burst(1.0f)});
    qzParticleEmitterDesc local = world;
    local.m_localSpace = 1;
    qzParticleEffectComponent* worldOwner = qzParticleSystem::CreateEffect(&system, world);
    qzParticleEffectComponent* localOwner = qzParticleSystem::CreateEffect(&system, local);
    // Set before the first update, which emits the particle, so its birthplace is (5, 1, 0); the
    // later move must not reach the world particle.
    worldOwner->m_position = localOwner->m_position = qzVec3(5.0f, 1.0f, 0.0f);
    qzParticleSystem::Update(&system, 0.1f);
    worldOwner->m_position = localOwner->m_position = qzVec3(-3.0f, 0.0f, 0.0f);
    qzParticleSystem::Update(&system, 0.1f);
    const qzParticleEmitter* w = worldOwner->GetEffect()->GetEmitter();
    const qzParticleEmitter* l = localOwner->GetEffect()->GetEmitter();
    EXPECT_EQ(w->GetPositions()[w->GetLive()[0]], qzVec3(5.0f, 1.0f, 0.0f));
    EXPECT_EQ(l->GetPositions()[l->GetLive()[0]], qzVec3(0.0f, 0.0f, 0.0f)) << "relative to the effect";
    delete worldOwner;
    delete localOwner;
}

TEST(qzParticleSystem, TheComponentsOffsetCountsOnceWhetherItFollowsAParentOrNot) {
    qzParticleSystem system;
    qzTransformComponent parent;
    parent.m_position = qzVec3(2.0f, 3.0f, 0.0f);
    qzParticleEffectComponent* follower = qzParticleSystem::CreateEffect(&system, Emitter(4, {}));
    qzParticleEffectComponent* placed = qzParticleSystem::CreateEffect(&system, Emitter(4, {}));
    // Both ways have to give 3 + 0.8 = 3.8 in y; an offset added twice would give 4.6. The
    // emitters need no modules, since only the effect's transform is checked.
    follower->StoreOffset(qzVec3(0.0f, 0.8f, 0.0f));
    follower->SetParent(&parent, qzRenderComponent::kSync_Position);
    placed->StoreOffset(qzVec3(0.0f, 0.8f, 0.0f));
    placed->m_position = parent.m_position;
    qzParticleSystem::Update(&system, 0.1f);
    EXPECT_EQ(follower->GetEffect()->m_transform.m_position, qzVec3(2.0f, 3.8f, 0.0f));
    EXPECT_EQ(placed->GetEffect()->m_transform.m_position, qzVec3(2.0f, 3.8f, 0.0f));
    delete follower;
    delete placed;
}

TEST(qzParticleSystem, KillPlaneAndAccelerationMoveAndRemove) {
    qzParticleSystem system;
    qzParticleEffectComponent* owner = qzParticleSystem::CreateEffect(
        &system, Emitter(8, {qzParticleModule::Burst(3.0f), qzParticleModule::Acceleration(qzParticleValue::Vector(0, -10, 0)),
                             qzParticleModule::KillPlane(-0.5f, 2)}));
    qzParticleSystem::Update(&system, 0.1f);
    EXPECT_EQ(owner->GetEffect()->m_totalLive, 3u);
    // 0.5 s in all at an acceleration of -10 is a fall of roughly 1.25, well past the plane at
    // -0.5, whereas the first 0.1 s leaves the particles above it.
    for (int i = 0; i < 4; ++i) qzParticleSystem::Update(&system, 0.1f);
    EXPECT_EQ(owner->GetEffect()->m_totalLive, 0u) << "fallen below the plane";
    delete owner;
}

TEST(qzParticleSystem, BoxSpawnPlacesNewParticlesInOrOnTheBoxAndSendsThemOutward) {
    qzParticleSystem system;
    // Box centre (1, 2, 0), half extents (2, 1, 0); speed 3 + u x 2. After Seed(1) the outputs are
    // 575746804, 519702369, 858478259, 1370413959, 1280143702.
    const qzParticleModule inside = qzParticleModule::BoxSpawn(qzVec3(1, 2, 0), qzVec3(2, 1, 0), 3.0f, 2.0f);
    // The generator is global, so its state is kept and put back at the end; otherwise the seeding
    // here would change the numbers drawn by tests that run later.
    const qzRandom generatorBefore = g_random;
    g_random.Seed(1);
    qzParticleEffectComponent* owner =
        qzParticleSystem::CreateEffect(&system, Emitter(4, {qzParticleModule::Burst(1.0f), inside}));
    // A step of 0 still emits the burst but moves nothing, so position and velocity are exactly
    // those given at the spawn.
    qzParticleSystem::Update(&system, 0.0f);
    const qzParticleEmitter* emitter = owner->GetEffect()->GetEmitter();
    ASSERT_EQ(emitter->m_liveCount, 1u);
    // Offset (-2 + 4 u1, -1 + 2 u2, 0) = (-0.927588, -0.515989, 0); speed 3 + 2 u4 = 4.276298 along it.
    EXPECT_NEAR(emitter->GetPositions()[0].x, 0.072412f, 1e-5f);
    EXPECT_NEAR(emitter->GetPositions()[0].y, 1.484011f, 1e-5f);
    EXPECT_EQ(emitter->GetPositions()[0].z, 0.0f);
    // The velocity points along the offset from the box centre, whose length is 1.061444: x is
    // -0.927588 / 1.061444 x 4.276298 = -3.737023.
    EXPECT_NEAR(emitter->GetVelocities()[0].x, -3.737023f, 1e-4f);
    EXPECT_NEAR(emitter->GetVelocities()[0].y, -2.078794f, 1e-4f);
    delete owner;

    // On the surface with a margin of 0.5: j = -0.463794, k = -0.515989; face 858478259 mod 4 = 3 (-y);
    // y = -(1 + (-0.5 + u4)) = -1.138149; x = j x 2.5; z = k x 0.5; speed 3 + 2 u5 = 4.192227 along -y.
    qzParticleModule surface = qzParticleModule::BoxSpawn(qzVec3(1, 2, 0), qzVec3(2, 1, 0), 3.0f, 2.0f);
    surface.m_surface = 1;
    // The margin widens the half extents across the face, x from 2 to 2.5 and z from 0 to 0.5, so
    // the particle can leave z = 0 although the box is flat. Along the face's own axis it spreads
    // the depth by up to 0.5 to either side of 1.
    surface.m_values[2] = qzParticleValue::Vector(0.5f, 0.0f, 0.0f);
    // Seeded again to draw the same outputs. A surface spawn uses the third for the face, the
    // fourth for the depth and the fifth for the speed.
    g_random.Seed(1);
    owner = qzParticleSystem::CreateEffect(&system, Emitter(4, {qzParticleModule::Burst(1.0f), surface}));
    qzParticleSystem::Update(&system, 0.0f);
    emitter = owner->GetEffect()->GetEmitter();
    ASSERT_EQ(emitter->m_liveCount, 1u);
    EXPECT_NEAR(emitter->GetPositions()[0].x, -0.159485f, 1e-5f);
    EXPECT_NEAR(emitter->GetPositions()[0].y, 0.861851f, 1e-5f);
    EXPECT_NEAR(emitter->GetPositions()[0].z, -0.257995f, 1e-5f);
    EXPECT_EQ(emitter->GetVelocities()[0].x, 0.0f);
    EXPECT_NEAR(emitter->GetVelocities()[0].y, -4.192227f, 1e-4f);
    EXPECT_EQ(emitter->GetVelocities()[0].z, 0.0f);
    delete owner;

    // An update that emits nothing leaves the live particles where they are.
    g_random.Seed(1);
    owner = qzParticleSystem::CreateEffect(&system, Emitter(4, {qzParticleModule::Burst(1.0f), inside}));
    qzParticleSystem::Update(&system, 0.0f);
    qzParticleSystem::Update(&system, 0.0f);
    EXPECT_NEAR(owner->GetEffect()->GetEmitter()->GetPositions()[0].x, 0.072412f, 1e-5f);
    delete owner;
    g_random = generatorBefore;
}

namespace {
using qzParticleRendererTest = qzRenderTestEnv;
}

namespace {
// Eight images cut side by side from one 16 x 2 texture: image i's quad starts at u = i / 8.
fixture::Bytes EightImageSparkBank() {
    fixture::AnbRecipe recipe;
    recipe.singleTexture = true;
    for (uint16_t i = 0; i < 8; ++i) {
        fixture::AnbImage image = fixture::SolidAnbImage(16, 2, 0xff0000ff);
        image.pieces = {{0.0f, 0.0f, uint16_t(2 * i), 0, 2, 2}};
        // Only image 0 carries the texture; the others keep just their piece, 2 texels wide at x =
        // 2i, which gives u = 2i / 16 = i / 8.
        if (i > 0) image.pixels.clear();
        recipe.images.push_back(image);
    }
    recipe.sequences = {{"lastThree", {{5, 0.1f, {}}, {6, 0.1f, {}}, {7, 0.1f, {}}}, {}}};
    return fixture::WriteAnb(recipe);
}
}  // namespace

TEST_F(qzParticleRendererTest, FrameModesPickTheImageFromTheFirstImageAndTheParticlesAge) {
    CreateDevice();
    m_folder->Write("spark.anb", EightImageSparkBank());
    struct Step {
        // Added to the particle's age before the image is checked; the first step of 0 in each
        // case spawns the particle at age 0.
        float dt;
        int image;
    };
    struct Case {
        uint32_t mode;
        uint32_t first;
        float fps;
        float lifetime;
        std::vector<Step> steps;
        const char* sequence = nullptr;
        uint32_t cycleAllImages = 0;
    };
    // No random offset: r = 0; eight images, so M = N = 8 without a sequence.
    const Case cases[] = {
        // 0: the first image whatever the age.
        {0, 3, 24.0f, 5.0f, {{0.0f, 3}, {0.3f, 3}, {0.3f, 3}}},
        // 1: (first + trunc(8 x age / lifetime)) mod 8; lifetime 0.9: 0.2 s gives 1, 0.5 s 4, 0.8 s 7.
        {1, 1, 24.0f, 0.9f, {{0.0f, 1}, {0.2f, 2}, {0.3f, 5}, {0.3f, 0}}},
        // 2: (first + trunc(age x fps) mod 8) mod 8: 0.15 s at 10 fps gives 1, 0.45 s 4, 0.75 s 7
        // (2 + 7 wraps to 1), 1.05 s 10 mod 8 = 2.
        {2, 2, 10.0f, 5.0f, {{0.0f, 2}, {0.15f, 3}, {0.3f, 6}, {0.3f, 1}, {0.3f, 4}}},
        // 2 through a sequence of images 5, 6, 7 cycling all eight images: N = 8, M = 3. 0.45 s gives
        // 4 mod 8 = 4, frame 4 mod 3 = 1; 0.85 s 8 mod 8 = 0, frame 0; 1.25 s 12 mod 8 = 4, frame 1.
        {2, 0, 10.0f, 5.0f, {{0.0f, 5}, {0.45f, 6}, {0.4f, 5}, {0.4f, 6}}, "lastThree", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame mode " << c.mode);
        qzParticleSystem system;
        qzParticleModule renderer = qzParticleModule::AnimRenderer("spark.anb", c.mode, c.fps);
        renderer.m_firstImage = c.first;
        renderer.m_cycleAllImages = c.cycleAllImages;
        if (c.sequence) renderer.m_sequence = c.sequence;
        // The ages reached, at most 0.8 s of 0.9 and 1.25 s of 5, stay under the lifetime, so the
        // one particle lives through every step.
        qzParticleEffectComponent* owner = qzParticleSystem::CreateEffect(
            &system, Emitter(4, {qzParticleModule::Burst(1.0f), qzParticleModule::Lifetime(c.lifetime), renderer}));
        qzParticleEffectAnimRenderer* drawer = owner->GetEffect()->GetEmitter()->m_renderers[0].get();
        for (const Step& step : c.steps) {
            qzParticleSystem::Update(&system, step.dt);
            ASSERT_EQ(drawer->m_vertexCount, 4u);
            const float* v = static_cast<const float*>(drawer->m_vertexBuffer->GetBuffer());
            // Float 3 of the first vertex is the u at which the image starts; times 8 and rounded
            // it gives the image number back, so 0.625 x 8 + 0.5 = 5.5 reads as 5.
            EXPECT_EQ(int(v[3] * 8.0f + 0.5f), step.image) << "age " << owner->GetEffect()->GetEmitter()->GetLife()[0];
        }
        delete owner;
    }
}

TEST_F(qzParticleRendererTest, FrameModeThreeHoldsTheLastFrameAndQuadsFollowParticles) {
    CreateDevice();
    m_folder->Write("spark.anb", EightImageSparkBank());
    qzParticleSystem system;
    // With the second vector at zero the velocity is exactly (1, 0, 0), so the particle's x equals
    // its age.
    qzParticleEffectComponent* owner = qzParticleSystem::CreateEffect(
        &system, Emitter(4, {qzParticleModule::Burst(1.0f), qzParticleModule::RandomVelocity(qzVec3(1, 0, 0), qzVec3(0, 0, 0)),
                             qzParticleModule::AnimRenderer("spark.anb", 3, 24.0f)}));
    qzParticleEffectAnimRenderer* drawer = owner->GetEffect()->GetEmitter()->m_renderers[0].get();
    qzParticleSystem::Update(&system, 0.0f);
    ASSERT_EQ(drawer->m_vertexCount, 4u);
    EXPECT_TRUE(drawer->IsInPass());
    // Fetched once and read after later updates, which works because those updates rewrite the
    // same memory.
    const float* v = static_cast<const float*>(drawer->m_vertexBuffer->GetBuffer());
    auto image = [&]() { return int(v[3] * 8.0f + 0.5f); };
    EXPECT_EQ(image(), 0);
    EXPECT_NEAR(v[0], -0.0001f, 1e-6f);
    qzParticleSystem::Update(&system, 0.05f);
    qzParticleSystem::Update(&system, 0.05f);
    EXPECT_EQ(image(), 2) << "life 0.1 s at 24 frames per second";
    // Age 0.3 x 24 = 7.2 gives 7, and later 0.5 x 24 = 12 is held at 7, where wrapping as in mode
    // 2 would give 12 mod 8 = 4.
    for (int i = 0; i < 4; ++i) qzParticleSystem::Update(&system, 0.05f);
    EXPECT_EQ(image(), 7) << "past 7/24 s the last frame";
    for (int i = 0; i < 4; ++i) qzParticleSystem::Update(&system, 0.05f);
    EXPECT_EQ(image(), 7) << "the last frame is held";
    EXPECT_NEAR(v[0], 0.5f - 0.0001f, 1e-5f) << "the quad follows the particle";
    EXPECT_NE(drawer->m_texture, nullptr);
    delete owner;
    qzParticleSystem::Update(&system, 0.05f);
    EXPECT_EQ(system.m_effects.GetSize(), 1u) << "deleted while its particle lives";
}

TEST_F(qzParticleRendererTest, ShapeViewMarksEachParticleWithAnX) {
    CreateDevice();
    qzParticleSystem system;
    qzParticleEffectComponent* owner =
        qzParticleSystem::CreateEffect(&system, Emitter(2, {qzParticleModule::Burst(2.0f), qzParticleModule::ShapeView()}));
    owner->m_position = qzVec3(1.0f, 2.0f, 0.0f);
    qzParticleSystem::Update(&system, 0.1f);
    const qzShapeDraw* shapes = owner->GetEffect()->m_shapes.get();
    ASSERT_NE(shapes, nullptr);
    // Two crossing lines per particle make 4 vertices, so two particles make 8.
    EXPECT_EQ(shapes->GetLastLineVertCount(), 8u);
    // The particle sits at the effect's position and this vertex is 0.1 away on both axes; in
    // world space it would read (0.9, 1.9).
    const qzShapeVertex& first = shapes->GetLineVerts()[0];
    EXPECT_FLOAT_EQ(first.x, -0.1f) << "relative to the effect";
    EXPECT_FLOAT_EQ(first.y, -0.1f);
    delete owner;
}

TEST(qzParticleSystem, SpreadParticlesLinesTheLiveParticlesUpEvenlyAcrossTheSpawnBox) {
    qzParticleSystem system;
    // A line of half length 20 along x about (0, 5, 0), four particles: at -15, -5, 5 and 15, plus the effect's
    // position (2, 1, 0) for world-space particles.
    const qzParticleModule line = qzParticleModule::BoxSpawn(qzVec3(0, 5, 0), qzVec3(20, 0, 0), 0.0f, 0.0f);
    qzParticleEffectComponent* owner =
        qzParticleSystem::CreateEffect(&system, Emitter(4, {qzParticleModule::Burst(4.0f), line}));
    owner->m_position = qzVec3(2, 1, 0);
    qzParticleSystem::Update(&system, 0.0f);
    qzParticleEffect* effect = owner->GetEffect();
    ASSERT_EQ(effect->GetEmitter()->m_liveCount, 4u);
    // The burst has scattered the particles at random over the box; this call replaces those
    // positions in the order of the live list.
    effect->SpreadParticles();
    const qzParticleEmitter* emitter = effect->GetEmitter();
    // The box is 40 long, so each of the four particles gets 10 and stands in the middle of its
    // share: -20 + 5 = -15, moved by the effect's 2 to -13. In y it is 5 + 1 = 6.
    const float expected[] = {-13.0f, -3.0f, 7.0f, 17.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        const qzVec3 p = emitter->GetPositions()[emitter->GetLive()[i]];
        EXPECT_FLOAT_EQ(p.x, expected[i]) << "particle " << i;
        EXPECT_FLOAT_EQ(p.y, 6.0f) << "particle " << i;
    }
    delete owner;
}
