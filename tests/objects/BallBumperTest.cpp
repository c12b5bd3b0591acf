// The ball game's bumpers: their looks and scores by value, what a toy ball's touch does, and their slides out
// and back with the game, along a path too.
#include "objects/BallBumper.h"

#include <gtest/gtest.h>

#include <vector>

#include "cards/BallGameState.h"
#include "combat/EffectsFixture.h"
#include "fixture/qzTownToyBanks.h"
#include "hud/NumberEffect.h"
#include "objects/BallToy.h"
#include "objects/PathMotionComponent.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace ball_bumper_test {

// Builds a stage with a single bumper and drives it by hand: tests call OnContact with a ball's
// body instead of waiting for a collision, and start or end the game through the static
// BallGameState.
class BallBumperTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kBumperBank, fixture::BumperRecipe());
        WriteBank(fixture::kBallToyBank, fixture::BallToyRecipe());
        WriteEffectBanks(*m_folder);
    }
    void TearDown() override {
        // The game state is static, so a game left running would carry over into the next test.
        BallGameState::Reset();
        StageObjectFixture::TearDown();
    }
    // One bumper at (8, 0), 32 x 16 pixels, with the keys; a path "bumper_path" 8 units right of it is there to
    // be named.
    BallBumper* Build(std::vector<fixture::LevelPropertyDesc> keys) {
        fixture::LevelDesc level;
        // Ten level pixels make one unit: x 80 becomes 8, and 32 by 16 pixels become half extents
        // of 1.6 and 0.8.
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_BALL_BUMPER, 80.0f, 0.0f, std::move(keys), 3);
        node.scaleX = 32.0f;
        node.scaleY = 16.0f;
        level.spawnNodes.push_back(node);
        // The path begins at (8, -1.6), exactly where a bumper extending downward ends its slide,
        // so it can move on without a jump.
        level.paths.push_back(
            fixture::StraightSpline("bumper_path", {{8.0f, -1.6f, 0.0f}, {16.0f, -1.6f, 0.0f}}, 1.0f));
        BuildStage(level);
        Step();
        std::vector<BallBumper*> bumpers = Objects<BallBumper>(OBJECTTYPE_BALL_BUMPER);
        // Anything but exactly one bumper gives null, so the null checks in the tests also catch a
        // bumper left from an earlier build.
        return bumpers.size() == 1 ? bumpers[0] : nullptr;
    }
    BallToy* Ball(const qzVec3& at) {
        // This ball has no host. The tests use it for its body and for its position, which tells
        // the bumper which side was hit.
        auto* ball = new BallToy(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    // Whether a shake runs, once the camera has weighed its shakes.
    bool Shaking() {
        // An update of zero seconds lets the camera choose its strongest shake without ageing any
        // of them.
        m_camera->Update(0.0f);
        return m_camera->GetStrongestShake() != nullptr;
    }
    size_t Numbers() const {
        size_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (dynamic_cast<NumberEffect*>(child)) ++count;
        });
        return count;
    }
};

TEST_F(BallBumperTest, TheValueChoosesTheLookAndNegativeValuesKeepTheDefault) {
    // 10 and 12 give the super look, 1 the low one and 3 the medium one. -4 must become 0 points,
    // where a plain cast to 16 bits would give 65532. A null value leaves the key out altogether.
    const struct {
        const char* value;
        uint16_t points;
        const char* look;
    } rows[] = {{"12", 12, "superBumper"}, {"10", 10, "superBumper"}, {"1", 1, "lowBumper"},
                {"3", 3, "mediumBumper"},  {"-4", 0, "mediumBumper"}, {nullptr, 0, "mediumBumper"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(none)");
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.value) keys.push_back({"Value", row.value});
        BallBumper* bumper = Build(keys);
        ASSERT_NE(bumper, nullptr);
        EXPECT_EQ(bumper->m_value, row.points);
        EXPECT_TRUE(bumper->m_anim->IsSequence(row.look));
        EXPECT_NEAR(bumper->GetBody()->GetHalfExtents().x, 1.6f, 0.01f);
        EXPECT_NEAR(bumper->GetBody()->GetHalfExtents().y, 0.8f, 0.01f);
    }
    // Built directly and never added to the stage. Without a node the value is 1, whereas a node
    // that lacks the key gives 0.
    BallBumper loose(m_env.get(), nullptr, qzVec3(), qzVec3(16.0f, 16.0f, 0.0f));
    EXPECT_EQ(loose.m_value, 1) << "without a node";
    EXPECT_EQ(loose.m_path, nullptr);
}

TEST_F(BallBumperTest, ABigBumperTouchedByABallScoresShakesAndFlashesOnlyWhileTheGameRuns) {
    BallBumper* bumper = Build({{"Value", "12"}});
    ASSERT_NE(bumper, nullptr);
    // The ball lies at x 6, left of the bumper at 8, so the wobble has to point right.
    BallToy* ball = Ball(qzVec3(6.0f, 0.0f, 0.0f));
    bumper->OnContact(ball->GetBody());
    EXPECT_EQ(BallGameState::Points(), 0u) << "no game, no score";
    EXPECT_EQ(Plays(BallBumper::kBigSound), 0);

    BallGameState::Start();
    // The bumper's own body stands in for any contact that is not a toy ball.
    bumper->OnContact(bumper->GetBody());
    EXPECT_EQ(BallGameState::Points(), 0u) << "only toy balls score";
    bumper->OnContact(ball->GetBody());
    EXPECT_EQ(BallGameState::Points(), 12u);
    EXPECT_EQ(Plays(BallBumper::kBigSound), 1);
    EXPECT_TRUE(bumper->m_anim->IsSequence("superBumperImpact"));
    EXPECT_TRUE(Shaking());
    EXPECT_TRUE(bumper->m_flash.m_running);
    // No step has run since the touch, so the flash still holds its full half second and the
    // wobble time is still 0.
    EXPECT_EQ(bumper->m_flash.m_timer, 0.5f);
    EXPECT_EQ(Numbers(), 1u);
    EXPECT_EQ(bumper->m_wobbleDir.x, 1.0f) << "the ball came from the left";
    EXPECT_EQ(bumper->m_wobbleTime, 0.0f);
    // 40 frames at 60 per second are about 0.67 seconds, enough to outlast the half-second flash.
    Step(40);
    EXPECT_FALSE(bumper->m_flash.m_running) << "over after half a second";
    EXPECT_TRUE(bumper->m_anim->IsSequence("superBumper")) << "back to its idle look";
    EXPECT_EQ(bumper->m_anim->m_localOffset.x, 0.0f) << "the wobble is over";
}

TEST_F(BallBumperTest, SmallBumpersPlayTheirSoundWithoutShakeOrFlash) {
    const struct {
        const char* value;
        int32_t sound;
    } rows[] = {{"1", BallBumper::kLowSound}, {"4", BallBumper::kMediumSound}};
    // One game covers both rows, as building a new stage does not end it.
    BallGameState::Start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        BallBumper* bumper = Build({{"Value", row.value}});
        ASSERT_NE(bumper, nullptr);
        // This ball lies at x 10, right of the bumper, so the wobble points left.
        bumper->OnContact(Ball(qzVec3(10.0f, 0.0f, 0.0f))->GetBody());
        EXPECT_EQ(Plays(row.sound), 1);
        EXPECT_FALSE(bumper->m_flash.m_running);
        EXPECT_FALSE(Shaking());
        EXPECT_EQ(bumper->m_wobbleDir.x, -1.0f);
    }
}

TEST_F(BallBumperTest, WithoutAPathItSlidesOutWithTheGameInHalfASecondAndBack) {
    BallBumper* bumper = Build({{"Extend", "left"}});
    ASSERT_NE(bumper, nullptr);
    EXPECT_FLOAT_EQ(bumper->m_outPos.x, 8.0f - 0.8f);
    Step(10);
    EXPECT_EQ(bumper->GetPosition().x, 8.0f) << "hidden while no game runs";
    BallGameState::Start();
    // 15 of the 30 frames put the bumper somewhere between 8 and 7.2.
    Step(15);
    EXPECT_LT(bumper->GetPosition().x, 8.0f);
    EXPECT_GT(bumper->GetPosition().x, 7.2f);
    // That makes 31 frames, one more than the half second needs. The exact comparison holds only
    // if the slide finishes on its target and not merely near it.
    Step(16);
    EXPECT_EQ(bumper->GetPosition().x, 7.2f);
    BallGameState::End();
    Step(31);
    EXPECT_EQ(bumper->GetPosition().x, 8.0f);
}

TEST_F(BallBumperTest, WithAPathItSlidesDownThenTravelsAndEndsWithAFreshPausedPath) {
    BallBumper* bumper = Build({{"Extend", "down"}, {"PATH", "bumper_path"}});
    ASSERT_NE(bumper, nullptr);
    ASSERT_NE(bumper->m_path, nullptr);
    // The path has to wait while the bumper slides; if both moved it at once, it would not arrive
    // at the path's start.
    EXPECT_TRUE(bumper->m_path->m_paused);
    EXPECT_FLOAT_EQ(bumper->m_outPos.y, -1.6f);
    BallGameState::Start();
    Step(31);
    EXPECT_FLOAT_EQ(bumper->GetPosition().y, -1.6f) << "slid 1.6 down";
    EXPECT_FALSE(bumper->m_path->m_paused) << "now along its path";
    Step(60);
    EXPECT_GT(bumper->GetPosition().x, 8.5f) << "travelled";
    BallGameState::End();
    Step(40);
    EXPECT_EQ(bumper->GetPosition(), bumper->m_restPos);
    // The path is read from the bumper again because the one from before the game's end may have
    // been replaced.
    ASSERT_NE(bumper->m_path, nullptr);
    EXPECT_TRUE(bumper->m_path->m_paused);
    Step(10);
    EXPECT_EQ(bumper->GetPosition(), bumper->m_restPos) << "stays hidden";
    // The next game takes the path from its start again.
    BallGameState::Start();
    // After 30 frames the slide is just over, so x must still be near 8. A path resumed from its
    // old place would put it beyond 8.5.
    Step(30);
    EXPECT_NEAR(bumper->GetPosition().x, 8.0f, 0.05f);
    EXPECT_FLOAT_EQ(bumper->GetPosition().y, -1.6f);
}

}  // namespace ball_bumper_test
