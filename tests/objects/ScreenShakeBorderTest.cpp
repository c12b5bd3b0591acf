/*
 * Checks which black bar a ScreenShakeBorder stands for, where the object is placed, and that its
 * bar is drawn during a shake. Build spawns one border from a node with the given keys. The
 * drawing test moves the camera first and then runs the post-transform pass, in which the border
 * reads the shake and fills its shape. The bar sizes are checked through GetBar alone.
 */
#include "objects/ScreenShakeBorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzShapeDraw.h"

namespace screen_shake_border_test {

class ScreenShakeBorderTest : public StageObjectFixture {
protected:
    ScreenShakeBorder* Build(std::vector<fixture::LevelPropertyDesc> keys) {
        fixture::LevelDesc level;
        // The node is kept away from the origin, at (5, 3) units, so that a border moved to the
        // origin can be told from one left at its node.
        level.spawnNodes.push_back(Node(OBJECTTYPE_SCREEN_SHAKE_BORDER, 50.0f, -30.0f, std::move(keys)));
        BuildStage(level);
        Step();
        std::vector<ScreenShakeBorder*> all = Objects<ScreenShakeBorder>(OBJECTTYPE_SCREEN_SHAKE_BORDER);
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(ScreenShakeBorderTest, TheBorderKeyOverridesTheType) {
    const struct {
        const char* type;
        const char* border;
        // A null entry leaves its key out. With both keys the name wins, so TYPE 4 with BOTTOM
        // gives 1, and with neither the type is 0.
        int8_t expected;
    } rows[] = {{"5", "LEFT", 2}, {"5", nullptr, 5}, {nullptr, "RIGHT", 6}, {"4", "BOTTOM", 1}, {nullptr, nullptr, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.type ? row.type : "-") << " " << (row.border ? row.border : "-"));
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.type) keys.push_back({"TYPE", row.type});
        if (row.border) keys.push_back({"BORDER", row.border});
        ScreenShakeBorder* border = Build(keys);
        ASSERT_NE(border, nullptr);
        EXPECT_EQ(border->m_type, row.expected);
        EXPECT_EQ(border->m_cullMode, 2);
        EXPECT_FLOAT_EQ(border->GetPosition().x, 0.0f) << "at the origin";
    }
    // Type 4 is the exception: it stays at its node and has a cull mode of its own.
    ScreenShakeBorder* four = Build({{"TYPE", "4"}});
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->m_cullMode, 4);
    EXPECT_FLOAT_EQ(four->GetPosition().x, 5.0f) << "at its node";
}

TEST_F(ScreenShakeBorderTest, ABlackBarIsDrawnBesideTheUnshakenViewOnlyWhileTheCameraShakes) {
    ScreenShakeBorder* border = Build({{"BORDER", "LEFT"}});
    ASSERT_NE(border, nullptr);
    ASSERT_NE(border->m_shape, nullptr);
    m_env->UpdatePostTransformObjects(kStep);
    EXPECT_EQ(border->m_shape->GetLastTriangleVertCount(), 0u) << "no shake";
    m_camera->AddShake(1.0f, 1.0f);
    // The camera has to be updated after AddShake and before the drawing pass, so that the pass
    // finds the shake already running.
    m_camera->Update(kStep);
    m_env->UpdatePostTransformObjects(kStep);
    // Six vertices are two triangles, which make up one rectangle.
    ASSERT_EQ(border->m_shape->GetLastTriangleVertCount(), 6u);
    float lowestX = 1e9f, highestX = -1e9f;
    const qzShapeVertex* verts = border->m_shape->GetTriangleVerts();
    for (uint32_t i = 0; i < 6; ++i) {
        lowestX = std::min(lowestX, verts[i].x);
        highestX = std::max(highestX, verts[i].x);
    }
    // Relative to the drawer, which stands 20.75 left of the view's centre.
    const float centre = m_camera->GetTarget().x - m_camera->GetShakeOffset().x;
    // The bar is 2 wide. Around a point 20.75 left of the centre it spans 19.75 to 21.75, so it
    // overlaps the edge of a 40 wide view by 0.25.
    EXPECT_NEAR(lowestX, centre - 1.0f, 1e-3f);
    EXPECT_NEAR(highestX, centre + 1.0f, 1e-3f);
    EXPECT_EQ(verts[0].colour, ScreenShakeBorder::kBlack);
}

TEST_F(ScreenShakeBorderTest, BarsFollowTheTableOfTypes) {
    const ScreenShakeBorder::Bar bottom = ScreenShakeBorder::GetBar(ScreenShakeBorder::kBottom, 40.0f, 24.0f);
    EXPECT_FLOAT_EQ(bottom.halfExtents.x, 24.0f);
    // Half of the view's height of 24 is 12, and the bar's centre lies 1 unit beyond that edge.
    EXPECT_FLOAT_EQ(bottom.offset.y, -13.0f);
    const ScreenShakeBorder::Bar five = ScreenShakeBorder::GetBar(ScreenShakeBorder::kType5, 40.0f, 24.0f);
    EXPECT_FLOAT_EQ(five.halfExtents.z, 0.8f);
    // This is 20 for half the view's width plus 0.75, the same distance as the left bar has on the
    // other side.
    EXPECT_FLOAT_EQ(five.offset.x, 20.75f);
    const ScreenShakeBorder::Bar other = ScreenShakeBorder::GetBar(3, 40.0f, 24.0f);
    EXPECT_FLOAT_EQ(other.offset.y, 9.4f) << "any other type is the top bar";
}

}  // namespace screen_shake_border_test
