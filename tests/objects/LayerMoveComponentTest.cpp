/*
 * Drives a component that moves a tile layer and a layer of collision boxes together towards a
 * target offset. SetUp builds a stage holding both layers, hangs the component on a plain
 * LevelObject and notes where the boxes start. The tests then set m_speed and m_target directly,
 * step the stage, and compare three things that have to agree: m_current, the tile layer's
 * position and the distance of the boxes from their starts.
 */
#include "objects/LayerMoveComponent.h"

#include <gtest/gtest.h>

#include "objects/StageObjectFixture.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"

namespace layer_move_component_test {

constexpr uint32_t kBodies = 0x2, kCharacterBoxes = 0x1;

class LayerMoveComponentTest : public StageObjectFixture {
protected:
    // The arena's water: a tile layer "PF_WATER_TRQ" and two character boxes in the collision layer "water_TRQ".
    void SetUp() override {
        StageObjectFixture::SetUp();
        fixture::LevelDesc level;
        level.layers = {{"water_TRQ", 0x100, kBodies | kCharacterBoxes, {{0, 0, 160, 40, 0, 0}, {200, 0, 80, 40, 0, 0}}}};
        fixture::LayerFileDesc tiles = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
        tiles.layers[2].name = "PF_WATER_TRQ";
        BuildStage(level, qzVec3(10.0f, -10.0f, 0.0f), &tiles);
        m_owner = new LevelObject("Boss", m_env.get(), nullptr, qzVec3());
        qzEntity::AddChild(m_env->GetRootEntity(), m_owner);
        m_mover = new LayerMoveComponent(m_env.get());
        m_owner->AddComponent(m_mover, true);
        // Taken before the first Step, so a box's distance from its start can be compared directly
        // with m_current.
        for (int32_t i = 0; i < 2; ++i) m_boxStart[i] = Box(i)->GetPosition();
    }
    qzPhysicsCharacter* Box(int32_t i) const {
        const qzLevel* level = m_env->GetLevel();
        return level->m_pCollisionBodies[m_mover->m_iObjectLayerIndex][i]->AsCharacter();
    }
    float WaterY() const { return m_layers->GetLayerPosition(m_mover->m_iTileLayerIndex).y; }

    LevelObject* m_owner = nullptr;
    LayerMoveComponent* m_mover = nullptr;
    qzVec3 m_boxStart[2];
};

TEST_F(LayerMoveComponentTest, DrainingAtFifteenReachesItsTargetIn1_28sWithTheCollisionInStep) {
    ASSERT_NE(m_mover->m_iTileLayerIndex, -1);
    ASSERT_NE(m_mover->m_iObjectLayerIndex, -1);
    EXPECT_FLOAT_EQ(m_mover->m_speed, 10.0f);
    // At 60 frames a second this is 0.25 a frame. 76 frames cover 19.0 of the 19.2, and the 0.2
    // left is less than a full step, so frame 77 has to be cut short.
    m_mover->m_speed = 15.0f;
    m_mover->m_target = qzVec3(0.0f, -19.2f, 0.0f);
    for (int frame = 1; frame <= 76; ++frame) {
        Step();
        ASSERT_GT(m_mover->m_current.y, -19.2f) << "frame " << frame;
        // Checked in every frame and not just at the end, because a layer or box one step behind
        // would be off by 0.25 here and yet could still arrive at the target.
        ASSERT_NEAR(WaterY(), m_mover->m_current.y, 1e-5f) << "frame " << frame;
        for (int32_t i = 0; i < 2; ++i) {
            ASSERT_NEAR(Box(i)->GetPosition().y - m_boxStart[i].y, m_mover->m_current.y, 1e-4f)
                << "box " << i << ", frame " << frame;
        }
    }
    EXPECT_NEAR(m_mover->m_current.y, -19.0f, 1e-3f);  // 76 frames of 0.25
    Step();  // 1.2833 s: the last step is clamped to the target
    EXPECT_FLOAT_EQ(m_mover->m_current.y, -19.2f);
    EXPECT_FLOAT_EQ(WaterY(), -19.2f);
    EXPECT_NEAR(Box(1)->GetPosition().y - m_boxStart[1].y, -19.2f, 1e-4f);
    EXPECT_FLOAT_EQ(Box(0)->GetPosition().x, m_boxStart[0].x);
}

TEST_F(LayerMoveComponentTest, AReachedTargetStopsAllWorkUntilTheTargetChanges) {
    // One unit a frame: two steps reach -2 and the third finds the target already met.
    m_mover->m_speed = 60.0f;
    m_mover->m_target = qzVec3(0.0f, -2.0f, 0.0f);
    Step(3);
    ASSERT_FLOAT_EQ(m_mover->m_current.y, -2.0f);
    // Moved by someone else, the layer stays where it was put while the target holds.
    m_layers->SetLayerPosition(m_mover->m_iTileLayerIndex, qzVec3(0.0f, 5.0f, 0.0f));
    Step(5);
    EXPECT_FLOAT_EQ(WaterY(), 5.0f);
    // Refilling: back up, x moved too once y is done in the same step.
    m_mover->m_target = qzVec3(1.0f, 0.0f, 0.0f);
    // y needs two steps to climb from -2 to 0 and x needs one to reach 1, so three are enough.
    Step(3);
    EXPECT_FLOAT_EQ(m_mover->m_current.y, 0.0f);
    EXPECT_FLOAT_EQ(m_mover->m_current.x, 1.0f);
    // The boxes end at their starts plus the offset, untouched by the layer having been put at 5
    // in between.
    EXPECT_NEAR(Box(0)->GetPosition().y, m_boxStart[0].y, 1e-4f);
    EXPECT_NEAR(Box(0)->GetPosition().x, m_boxStart[0].x + 1.0f, 1e-4f);
}

}  // namespace layer_move_component_test
