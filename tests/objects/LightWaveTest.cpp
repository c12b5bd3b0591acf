/*
 * Places checkpoints in a row, releases a wave and counts what it hit once its delay has passed.
 * The wave is given no targets: it finds the checkpoints on the stage itself, so they have to be
 * added before the frames run. Hits are read from the health the checkpoints lose, and the
 * projectile it may send is found among the root's children.
 */
#include "objects/LightWave.h"

#include <gtest/gtest.h>

#include "combat/BlastFixture.h"
#include "combat/Projectile.h"
#include "objects/GemCheckpoint.h"

namespace {
class LightWaveTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        fixture::AnbRecipe wave;
        wave.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        wave.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
        // The bank is written before any test constructs a LightWave.
        m_folder->Write(LightWave::kWaveBank, fixture::WriteAnb(wave));
    }
    GemCheckpoint* Checkpoint(float x) {
        auto* checkpoint = new GemCheckpoint(m_env.get(), nullptr, qzVec3(x, 0.0f, 0.0f));
        checkpoint->m_objectType = Checkpoint::kObjectType;  // as its level node would
        qzEntity::AddChild(m_env->GetRootEntity(), checkpoint);
        return checkpoint;
    }
    // Every accepted hit takes one point of the checkpoint's health.
    static int Hits(const GemCheckpoint* checkpoint) {
        // The cast drops the fraction, so the added half rounds to the nearest whole hit: a loss
        // of 0.9999 still counts as 1.
        return static_cast<int>(checkpoint->m_combat.m_maxHealth - checkpoint->m_combat.m_health + 0.5f);
    }
    LightWave* Wave() {
        auto* wave = new LightWave(m_env.get());
        qzEntity::AddChild(m_env->GetRootEntity(), wave);
        return wave;
    }
};
}  // namespace

TEST_F(LightWaveTest, StrikesTheFirstTwoCheckpointsAfterFourTenthsAndLeaves) {
    GemCheckpoint* first = Checkpoint(10.0f);
    GemCheckpoint* second = Checkpoint(20.0f);
    GemCheckpoint* third = Checkpoint(30.0f);
    // A marked checkpoint still uses up one of the two places, so the third is not struck in its
    // stead.
    second->m_alreadyMarked = 1;
    LightWave* wave = Wave();
    // 23 frames are 0.383 s and 25 are 0.417 s, so the two runs stop on either side of the delay.
    Run(23);
    EXPECT_EQ(Hits(first), 0) << "not before 0.4 s";
    EXPECT_FALSE(wave->IsDead());
    Run(2);
    EXPECT_EQ(Hits(first), 1);
    EXPECT_FLOAT_EQ(first->m_markValue, 1.0f);
    EXPECT_EQ(Hits(second), 0) << "already marked";
    EXPECT_FLOAT_EQ(second->m_markValue, 0.0f);
    EXPECT_EQ(Hits(third), 0) << "only the first two of the list";
    EXPECT_TRUE(Children<LightWave>(0).empty()) << "the wave has left";
}

TEST_F(LightWaveTest, ItsOwnStrikeReachesMarkedOnesAndTheWaveRisesFromTheLast) {
    GemCheckpoint* first = Checkpoint(10.0f);
    GemCheckpoint* second = Checkpoint(20.0f);
    second->m_alreadyMarked = 1;
    LightWave* wave = Wave();
    // With this cleared the mark no longer spares the second checkpoint, which the test above
    // leaves unhit.
    wave->m_strikeLit = 0;
    wave->m_sendWave = 1;
    Run(25);
    EXPECT_EQ(Hits(first), 1);
    EXPECT_EQ(Hits(second), 1);
    const auto shots = Children<Projectile>(Projectile::kObjectType);
    ASSERT_EQ(shots.size(), 1u);
    // The projectile starts 0.1 to the left of the second checkpoint at x = 20.
    EXPECT_NEAR(shots[0]->GetPosition().x, 19.9f, 0.01f);
    EXPECT_GT(shots[0]->GetPosition().y, 4.4f) << "rising from above the last checkpoint";
}

TEST_F(LightWaveTest, WithNoCheckpointItStillLeaves) {
    LightWave* wave = Wave();
    wave->m_sendWave = 1;
    Run(25);
    EXPECT_TRUE(Children<LightWave>(0).empty());
    const auto shots = Children<Projectile>(Projectile::kObjectType);
    ASSERT_EQ(shots.size(), 1u);
    // The same 0.1 to the left, now measured from x = 0 because there is no checkpoint to start
    // from.
    EXPECT_NEAR(shots[0]->GetPosition().x, -0.1f, 0.01f);
}
