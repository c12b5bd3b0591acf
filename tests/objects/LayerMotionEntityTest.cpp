/*
 * Runs a layer mover on a built stage: a level node names a layer, spawning turns it into a mover,
 * and each Step advances it. The tests then read the layer's position back from the stage, not
 * from the mover. Build has to come first, since it makes the stage and takes the Step after which
 * the movers are looked up.
 */
#include "objects/LayerMotionEntity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"

namespace layer_motion_entity_test {

constexpr uint16_t kAtOnce = 3;

class LayerMotionEntityTest : public StageObjectFixture {
protected:
    void Build(std::vector<fixture::LevelPropertyDesc> keys) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_LAYER_MOTION, 100.0f, 0.0f, std::move(keys), kAtOnce)};
        const fixture::LayerFileDesc tiles = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
        BuildStage(level, qzVec3(10.0f, -10.0f, 0.0f), &tiles);
        m_env->m_culling = 0;
        Step();
    }
    qzVec3 Ground() const { return m_layers->GetLayerPosition(m_layers->FindLayer("ground")); }
    // Steps until the mover has run for the given number of 1/60 s frames.
    void RunTo(LayerMotionEntity* mover, int frames) {
        while (std::lround(mover->m_time * 60.0f) < frames) Step();
    }
};

TEST_F(LayerMotionEntityTest, TheLayerBobsFourTenthsAboveItsBaseAndBackOnlyInY) {
    Build({{"layer", "ground"}});
    const std::vector<LayerMotionEntity*> movers = Objects<LayerMotionEntity>(OBJECTTYPE_LAYER_MOTION);
    ASSERT_EQ(movers.size(), 1u);
    LayerMotionEntity* mover = movers[0];
    // All heights below are measured from this value, and the layer is put back at the same y when
    // its x and z are changed.
    const qzVec3 base = mover->m_basePosition;
    // Only y is the mover's: an x and z set by someone else stay.
    const int32_t ground = m_layers->FindLayer("ground");
    m_layers->SetLayerPosition(ground, 2.0f, base.y, 0.5f);

    // The expected heights fit a sine with a period of 8/3 s, or 160 frames: crest at 40, base at
    // 80, trough at 120. RunTo goes by the mover's own clock, so frames already spent in Build do
    // not shift them.
    RunTo(mover, 40);  // 2/3 s
    EXPECT_NEAR(Ground().y, base.y + 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(Ground().x, 2.0f);
    EXPECT_FLOAT_EQ(Ground().z, 0.5f);
    RunTo(mover, 80);  // 4/3 s
    EXPECT_NEAR(Ground().y, base.y, 1e-4f);
    RunTo(mover, 120);  // 2 s: the trough
    EXPECT_NEAR(Ground().y, base.y - 0.4f, 1e-4f);
}

TEST_F(LayerMotionEntityTest, ALayerTheStageLacksMovesNothing) {
    Build({{"layer", "nowhere"}});
    const std::vector<LayerMotionEntity*> movers = Objects<LayerMotionEntity>(OBJECTTYPE_LAYER_MOTION);
    ASSERT_EQ(movers.size(), 1u);
    EXPECT_EQ(movers[0]->m_layer, -1);
    const qzVec3 before = Ground();
    // Forty frames is where a working mover stands at its crest, so a ground layer moved by
    // mistake would be furthest from its start here.
    Step(40);
    EXPECT_FLOAT_EQ(Ground().y, before.y);
}

}  // namespace layer_motion_entity_test
