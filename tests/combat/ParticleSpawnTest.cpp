/*
 * Builds particle effects through the ParticleSpawn functions, then checks the values written into
 * their modules and how the particles behave when run. Setters look a module up by its kind and
 * change it in place, so tests can read the result straight back through FindEmitter. The
 * behaviour tests step the environment's particle system in fixed frames and read the emitter's
 * live particles. The fixture owns the spawned handles and has to free them before the
 * environment.
 */
#include "combat/ParticleSpawn.h"

#include <gtest/gtest.h>

#include <memory>

#include "fixture/qzAnbWriter.h"
#include "stage/tqEnv.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleSystem.h"
#include "qzRandom.h"
#include "support/qzRenderTestEnv.h"

namespace particle_spawn_test {

namespace {
constexpr float kStep = 1.0f / 60.0f;

class ParticleSpawnTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        // Pairs of bank path and the one sequence written into it. The files are in place before a
        // test spawns an effect that needs them.
        const char* banks[][2] = {{"effects/pickupSparkleParticle.anb", "sparkle"},
                                  {"effects/leaves.anb", "leaves"},
                                  {"effects/cardPoofParticle.anb", "Default"},
                                  {"battle/respawnStars.anb", "credits"}};
        for (const auto& bank : banks) {
            fixture::AnbRecipe recipe;
            recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
            recipe.sequences = {{bank[1], {{0, 0.1f, {}}}, {}}};
            m_folder->Write(bank[0], fixture::WriteAnb(recipe));
        }
        m_env = std::make_unique<tqEnv>(0);
        // A fixed seed makes the random velocities and positions the same on every run.
        g_random.Seed(1);
    }
    void TearDown() override {
        // The effects belong to the environment's particle system, so the handles go first;
        // resetting the environment before them would leave them pointing at a destroyed system.
        m_handles.clear();
        m_env.reset();
        qzRenderTestEnv::TearDown();
    }
    // Takes ownership of the handle and returns the same pointer, which stays usable until
    // TearDown.
    ParticleSpawn::Handle Keep(ParticleSpawn::Handle handle) {
        m_handles.emplace_back(handle);
        return handle;
    }
    void Run(float seconds) {
        // Run(kStep) makes exactly one step, as t is no longer below the limit after it. Longer
        // times can be a step off, because t is a rounded sum.
        for (float t = 0.0f; t < seconds; t += kStep) qzParticleSystem::Update(m_env->GetParticleSystem(), kStep);
    }
    static const qzParticleEmitter& Emitter(ParticleSpawn::Handle handle) { return *handle->GetEffect()->GetEmitter(); }
    static float Rate(ParticleSpawn::Handle handle) {
        return handle->FindEmitter(kParticleNode_EmissionRate)->m_values[0].EvalScalar(0.0f);
    }

    std::unique_ptr<tqEnv> m_env;
    std::vector<std::unique_ptr<qzParticleEffectComponent>> m_handles;
};
}  // namespace

TEST_F(ParticleSpawnTest, EmissionDirectionClampsTheRate) {
    // The rows fit a quarter of the speed held between 1 and 10: 2 gives 0.5 and is raised to 1,
    // 60 gives 15 and is cut to 10, and 20 gives 5 whatever its sign.
    const struct { float vx; float rate; } rows[] = {{2.0f, 1.0f}, {60.0f, 10.0f}, {20.0f, 5.0f}, {-20.0f, 5.0f}};
    for (const auto& row : rows) {
        ParticleSpawn::Handle leaves = Keep(ParticleSpawn::Leaves(m_env.get(), 1.0f, 1.0f));
        ParticleSpawn::SetEmissionDirection(leaves, row.vx, 0.0f, 0.0f, 3, -7.0f);
        EXPECT_FLOAT_EQ(Rate(leaves), row.rate) << row.vx;
        const qzParticleModule* velocity = leaves->FindEmitter(kParticleNode_RandomVelocity);
        // Both ends of the random range hold the same vector, so the leaves all start with that
        // velocity.
        EXPECT_EQ(velocity->m_values[0].EvalVector(0.0f), qzVec3(row.vx, 0.0f, 0.0f));
        EXPECT_EQ(velocity->m_values[1].EvalVector(0.0f), qzVec3(row.vx, 0.0f, 0.0f));
        const qzParticleModule* kill = leaves->FindEmitter(kParticleNode_KillPlane);
        EXPECT_EQ(kill->m_mode, 3u);
        EXPECT_FLOAT_EQ(kill->m_threshold, -7.0f);
    }
}

TEST_F(ParticleSpawnTest, SettersWriteTheModulesTheyFindByKind) {
    ParticleSpawn::Handle stars = Keep(ParticleSpawn::RespawnStars(m_env.get(), 3.0f, 2.0f, 0.0f, 1.5f, 0xff00ffffu));
    EXPECT_FLOAT_EQ(stars->FindEmitter(kParticleNode_KillPlane)->m_threshold, 4.0f) << "twice the height";
    EXPECT_FLOAT_EQ(stars->FindEmitter(kParticleNode_AnimRenderer)->m_depth, 1.5f);
    EXPECT_EQ(stars->FindEmitter(kParticleNode_AnimRenderer)->m_tint, 0xff00ffffu);
    // The lower end becomes half the given vector, and the kill threshold follows the new height
    // at three times: 3 * 8 = 24.
    ParticleSpawn::SetVelocityRangeHalf(stars, 4.0f, 8.0f, 0.0f);
    const qzParticleModule* velocity = stars->FindEmitter(kParticleNode_RandomVelocity);
    EXPECT_EQ(velocity->m_values[0].EvalVector(0.0f), qzVec3(2.0f, 4.0f, 0.0f));
    EXPECT_FLOAT_EQ(stars->FindEmitter(kParticleNode_KillPlane)->m_threshold, 24.0f);
    ParticleSpawn::SetVelocityRange(stars, 4.0f, 8.0f, 0.0f);
    // The module pointer fetched above is still valid, since the setters write in place. This
    // range runs from a quarter of the vector, (1, 2), to the whole of it, (4, 8).
    EXPECT_EQ(velocity->m_values[0].EvalVector(0.0f), qzVec3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(velocity->m_values[1].EvalVector(0.0f), qzVec3(4.0f, 8.0f, 0.0f));
    ParticleSpawn::SetSpawnExtents(stars, 5.0f, 6.0f, 0.0f);
    EXPECT_EQ(stars->FindEmitter(kParticleNode_BoxSpawn)->m_values[1].EvalVector(0.0f), qzVec3(5.0f, 6.0f, 0.0f));
    // A recipe without a kill bound: the setter has nothing to write and writes nothing.
    ParticleSpawn::Handle burst = Keep(ParticleSpawn::SparkleBurstSmall(m_env.get()));
    // The lookup for the kill module gives null here, so the setter has to check before writing,
    // and it must not add a module either.
    ParticleSpawn::SetVelocityAndKillBound(burst, 1.0f, 1.0f, 0.0f, 0, 3.0f);
    EXPECT_EQ(burst->FindEmitter(kParticleNode_KillPlane), nullptr);
}

TEST_F(ParticleSpawnTest, CardPoofRateGrowsWithItsArea) {
    // The rates fit three per unit of area, held between 4 and 8: 0.25 gives 0.75 and is raised to
    // 4, 1.5 gives 4.5, and 16 gives 48 and is cut to 8.
    EXPECT_FLOAT_EQ(Rate(Keep(ParticleSpawn::CardPoof(m_env.get(), 0.5f, 0.5f))), 4.0f);
    EXPECT_FLOAT_EQ(Rate(Keep(ParticleSpawn::CardPoof(m_env.get(), 1.5f, 1.0f))), 4.5f);
    EXPECT_FLOAT_EQ(Rate(Keep(ParticleSpawn::CardPoof(m_env.get(), 4.0f, 4.0f))), 8.0f);
}

TEST_F(ParticleSpawnTest, WindLeavesStayWhereTheyWereBorn) {
    ParticleSpawn::Handle local = Keep(ParticleSpawn::Leaves(m_env.get(), 0.0f, 0.0f));
    ParticleSpawn::Handle world = Keep(ParticleSpawn::WindLeaves(m_env.get(), 0.0f, 0.0f));
    for (ParticleSpawn::Handle h : {local, world}) {
        ParticleSpawn::SetEmissionDirection(h, 0.0f, 0.0f, 0.0f, 0, 100.0f);  // still leaves, one a second
        h->m_position = qzVec3(5.0f, 0.0f, 0.0f);
    }
    Run(1.5f);
    // At one leaf a second, 1.5 s yields at least one. These checks must stop the test on failure,
    // since worldX reads the first live particle without looking.
    ASSERT_GE(Emitter(world).m_liveCount, 1u);
    ASSERT_GE(Emitter(local).m_liveCount, 1u);
    // Local-space particles store positions relative to the effect, so the effect's own position
    // is added to make the two kinds comparable.
    auto worldX = [](ParticleSpawn::Handle h) {
        const qzParticleEmitter& e = Emitter(h);
        const float x = e.GetPositions()[e.GetLive()[0]].x;
        return e.m_desc.m_localSpace ? x + h->GetEffect()->m_transform.m_position.x : x;
    };
    const float worldBefore = worldX(world), localBefore = worldX(local);
    for (ParticleSpawn::Handle h : {local, world}) h->m_position = qzVec3(9.0f, 0.0f, 0.0f);
    // The new position is set on the component, and one step carries it to the effect. The leaves
    // have no speed, so any change in x comes from the move from 5 to 9.
    Run(kStep);
    EXPECT_FLOAT_EQ(worldX(world), worldBefore);
    EXPECT_FLOAT_EQ(worldX(local), localBefore + 4.0f) << "effect-space leaves move with the effect";
}

TEST_F(ParticleSpawnTest, BurstsEmitOnceAndOnlyWhatFits) {
    ParticleSpawn::Handle small = Keep(ParticleSpawn::SparkleBurstSmall(m_env.get()));
    ParticleSpawn::Handle wide = Keep(ParticleSpawn::SparkleBurstWide(m_env.get()));
    Run(kStep);
    EXPECT_EQ(Emitter(small).m_liveCount, 20u);
    // The emitter's room limits the burst, and the ten that did not fit are dropped, not sent
    // later.
    EXPECT_EQ(Emitter(wide).m_liveCount, 10u) << "a burst of 20 in room for 10";
    Run(0.5f);
    EXPECT_EQ(Emitter(small).m_liveCount, 20u) << "none die before 0.7 s, none are added";
    // About 1.5 s have passed in total by now, and the whole burst has died.
    Run(1.0f);
    EXPECT_EQ(Emitter(small).m_liveCount, 0u);
    Run(1.0f);
    EXPECT_EQ(Emitter(small).m_liveCount, 0u) << "the burst never repeats";
}

}  // namespace particle_spawn_test
