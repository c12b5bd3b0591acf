/*
 * Lets a snow fall drop onto a platform moving along a looping path and follows the piece it
 * leaves there. The fixture builds a stage whose level holds the platform and its path. The test
 * hangs the snow above the platform, starts it with a hero, finds the new piece under the root,
 * and then compares the positions of piece and platform in every frame, across the jump back to
 * the start of the path.
 */
#include "objects/SnowFallPiece.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzSnowLavaBanks.h"
#include "fixture/qzLevelWriter.h"
#include "objects/HeroStageFixture.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/SnowFall.h"
#include "qzPhysicsCharacter.h"
#include "qzSplineComponent.h"

namespace snow_fall_piece_test {

using fixture::AnbProperty;

class SnowFallPieceTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kSnowFallBank, fixture::WriteAnb(fixture::SnowFallRecipe()));
        // A platform body 3.2 x 0.8 around the sprite's origin.
        fixture::AnbRecipe platform;
        platform.images = {fixture::SolidAnbImage(32, 8, 0xff808080u)};
        platform.sequences = {{"Default", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 16, 4, 0}}}}}, {}}};
        WriteBank(MovingPlatform::kBank, platform);
        fixture::LevelDesc level;
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_MOVING_PLATFORM, 100, -60, {{"PATH", "track"}, {"TIME", "2"}});
        node.scaleX = 32;
        node.scaleY = 8;
        level.spawnNodes = {node};
        level.paths = {fixture::StraightSpline("track", {{10, 5, 0}, {22, 5, 0}}, 1.0f)};
        BuildStage(level, qzVec3(16.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
    }
};

TEST_F(SnowFallPieceTest, ASnowFallOnAMovingPlatformLeavesAPieceOnTheNearestCellThatRidesAndSnapsWithThePath) {
    std::vector<MovingPlatform*> platforms = Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM);
    ASSERT_EQ(platforms.size(), 1u);
    MovingPlatform* platform = platforms[0];
    ASSERT_NE(platform->m_spawnPoint, nullptr);
    qzPhysicsCharacter* body = platform->GetBody();
    // Over the platform's right cell, a little ahead of it.
    const qzVec3 above = body->GetPosition() + qzVec3(2.2f, 3.0f, 0.0f);
    auto* snow = new SnowFall(m_env.get(), nullptr, above, qzVec3(1, 1, 1));
    qzEntity::AddChild(m_env->GetRootEntity(), snow);
    Step();
    // The hero is put right on the snow, as its touch is what sets it falling.
    AddHero(snow->GetPosition());
    std::vector<SnowFallPiece*> pieces;
    for (int i = 0; i < 60 && pieces.empty(); ++i) {
        Step();
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The piece is known by sharing the platform's spawn point, so the platform itself has
            // to be left out. The cast below relies on this test.
            if (child != snow && !child->IsDead() && child->m_spawnPoint == platform->m_spawnPoint && child != platform) {
                pieces.push_back(static_cast<SnowFallPiece*>(child));
            }
        });
    }
    ASSERT_EQ(pieces.size(), 1u) << "the snow fall leaves one piece";
    m_heroes[0]->SetPosition(qzVec3(-60.0f, 40.0f, 0.0f));
    SnowFallPiece* piece = pieces[0];
    const qzVec3 offset = piece->GetPosition() - body->GetPosition();
    // The snow started 2.2 to the right of the platform's centre, so 1.6 shows that the piece
    // takes the place of a cell and not the point of impact.
    EXPECT_NEAR(offset.x, 1.6f, 0.01f) << "the right cell";
    EXPECT_GT(offset.y, 0.79f) << "on top";
    int jumps = 0;
    // 150 frames are 2.5 s, longer than the path's TIME of 2, so the loop restarts once within
    // them. The path is 12 units long, so a piece one frame late at the restart would miss the
    // 0.01 tolerance by far.
    for (int frame = 0; frame < 150; ++frame) {
        Step();
        const qzVec3 gap = piece->GetPosition() - body->GetPosition();
        EXPECT_NEAR(gap.x, offset.x, 0.01f) << "rides along in frame " << frame;
        EXPECT_NEAR(gap.y, offset.y, 0.01f) << frame;
        jumps += platform->GetPathMotion()->m_follower->m_jumped;
    }
    EXPECT_EQ(jumps, 1) << "and snaps back with the loop";
}

}  // namespace snow_fall_piece_test
