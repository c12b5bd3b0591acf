/*
 * Checks an emitter that releases a set number of sparkle effects at a fixed interval around a
 * centre and then goes idle until restarted. The main test runs a second random generator from the
 * same seed, repeats the emitter's draws in the same order, and compares the results with the
 * effects found under the environment's root. Adding, dropping or reordering a draw in the emitter
 * therefore shifts the values that follow and breaks the comparison.
 */
#include "combat/SparkleComponent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/AnimEffect.h"
#include "EffectsFixture.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace {
class SparkleComponentTest : public EffectsFixture {
protected:
    // The cast is unchecked, so these tests must put nothing but AnimEffects under the root. The
    // list is read in the order the sparkles were made, which pairs entry i with draw i.
    std::vector<AnimEffect*> Sparkles() const {
        std::vector<AnimEffect*> sparkles;
        m_env->GetRootEntity()->GetChildren().ForEach(
            [&sparkles](qzEntity* child) { sparkles.push_back(static_cast<AnimEffect*>(child)); });
        return sparkles;
    }
};
}  // namespace

TEST_F(SparkleComponentTest, FiveSparklesTurnThroughTheQuadrantsAndEndAtTheCentre) {
    const qzVec3 centre(10.0f, 20.0f, 0.0f);
    const float w = 2.0f, h = 4.0f;
    // The draws the emitter makes, in order: its quadrant, then per sparkle x, y and the draw depth.
    qzRandom expected(1);
    const uint32_t firstQuadrant = expected.Next() & 3u;
    SparkleComponent sparkle(5, m_env.get(), centre.x, centre.y, centre.z, w, h, 0.0f, 0.5f);
    EXPECT_EQ(sparkle.m_quadrant & 3u, firstQuadrant);

    // Two half intervals show that time adds up across updates and that the sparkle comes when the
    // sum reaches the interval.
    sparkle.Update(SparkleComponent::kInterval * 0.5f);
    EXPECT_TRUE(Sparkles().empty()) << "nothing before 1/15 s";
    sparkle.Update(SparkleComponent::kInterval * 0.5f);
    ASSERT_EQ(Sparkles().size(), 1u);
    for (int i = 1; i < 5; ++i) sparkle.Update(SparkleComponent::kInterval);
    const std::vector<AnimEffect*> sparkles = Sparkles();
    ASSERT_EQ(sparkles.size(), 5u);
    EXPECT_EQ(sparkle.m_remaining, 0u);

    for (int i = 0; i < 4; ++i) {
        // With w = 2 and h = 4, x falls between 0.5 and 2 and y between 1 and 4, so these sparkles
        // keep clear of the centre.
        const float x = expected.Range(w / 4.0f, w);
        const float y = expected.Range(h / 4.0f, h);
        const float depth = expected.Range(-3.0f, -1.0f);
        // The quadrant advances by one per sparkle and wraps: a start at 3 gives 3, 0, 1, 2.
        const uint32_t quadrant = (firstQuadrant + uint32_t(i)) & 3u;
        const qzVec3 offset = sparkles[i]->GetPosition() - centre;
        // Odd quadrants mirror x, while 2 and 3 mirror y, so quadrant 1 lies at upper left and
        // quadrant 2 at lower right.
        EXPECT_NEAR(offset.x, (quadrant & 1u) ? -x : x, 1e-5f) << "sparkle " << i << " quadrant " << quadrant;
        EXPECT_NEAR(offset.y, (quadrant == 2 || quadrant == 3) ? -y : y, 1e-5f) << "sparkle " << i;
        EXPECT_FLOAT_EQ(sparkles[i]->m_pAnim->m_sprite.m_depthBias, depth) << "sparkle " << i;
        EXPECT_FLOAT_EQ(sparkles[i]->m_pAnim->m_localOffset.z, 0.5f);
    }
    EXPECT_EQ(sparkles[4]->GetPosition(), centre) << "the last sparkle pops at the centre";
    EXPECT_TRUE(sparkles[4]->m_pAnim->IsSequence("sparkle"));

    // One second is 15 intervals, so an emitter that ignored its remaining count would add more
    // here.
    sparkle.Update(1.0f);
    EXPECT_EQ(Sparkles().size(), 5u) << "idle once its sparkles are out";
    sparkle.Restart();
    EXPECT_EQ(sparkle.m_remaining, SparkleComponent::kRestartCount);
    sparkle.Update(SparkleComponent::kInterval);
    EXPECT_EQ(Sparkles().size(), 6u);
}

TEST_F(SparkleComponentTest, SparklesDrawInTheChosenPass) {
    SparkleComponent sparkle(1, m_env.get(), 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    // The pass has to be set before the update that makes the sparkle, which takes it over.
    sparkle.m_pRenderPass = qzRenderPass::Get(qzRenderPass::kPass_Overlay);
    sparkle.Update(SparkleComponent::kInterval);
    const std::vector<AnimEffect*> sparkles = Sparkles();
    ASSERT_EQ(sparkles.size(), 1u);
    EXPECT_EQ(sparkles[0]->m_pAnim->m_pass, qzRenderPass::Get(qzRenderPass::kPass_Overlay));
    EXPECT_EQ(sparkles[0]->GetPosition(), qzVec3()) << "a single sparkle is the last one";
}
