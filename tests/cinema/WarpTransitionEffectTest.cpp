#include "cinema/WarpTransitionEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "combat/AnimEffect.h"
#include "qzAnimComponent.h"
#include "player/PlayerFixture.h"

namespace warp_transition_effect_test {

constexpr float kFrame = 1.0f / 60.0f;

class WarpTransitionEffectTest : public player_test::PlayerTest {
protected:
    int Puffs(const WarpTransitionEffect& warp) const {
        int puffs = 0;
        warp.GetChildren().ForEach([&](qzEntity* child) { puffs += child->IsDead() ? 0 : 1; });
        return puffs;
    }
};

TEST_F(WarpTransitionEffectTest, EachDirectionOfTravelHasItsSequenceAndFacing) {
    Player* player = Make();
    player->SetPosition(0.0f, 0.0f, 0.0f, true);
    struct Row {
        float dx, dy;  // start relative to the player
        const char* sequence;
        bool mirrored;
    };
    // The angle is from the start toward the player.
    const Row rows[] = {
        {-4.0f, 0.0f, "side", false},       // straight left of the player: travels right
        {4.0f, 0.0f, "side", true},         // straight right: travels left, mirrored
        {0.0f, -4.0f, "up", false},         // below the player
        {0.0f, 4.0f, "down", false},        // above the player
        {-4.0f, -4.0f, "angleUp", false},   // up and right
        {4.0f, -4.0f, "angleUp", true},     // up and left
        {4.0f, 4.0f, "angleDown", true},    // down and left
        {-4.0f, 4.0f, "angleDown", false},  // down and right
        {-4.0f, -1.5f, "side", false},      // 20.6 degrees: below pi / 8
        {-4.0f, -1.8f, "angleUp", false},   // 24.2 degrees: above it
        {-4.0f, 1.5f, "side", false},       // just below 2 pi
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + ", " + std::to_string(row.dy));
        WarpTransitionEffect warp(m_env, player, qzVec3(row.dx, row.dy, 0.0f), qzVec3(), 0, 0.4f);
        warp.Update(0.0f);
        EXPECT_STREQ(warp.GetSequence(), row.sequence);
        EXPECT_EQ(warp.m_transform.m_scale.x < 0.0f, row.mirrored);
    }
    // An explicit target does not turn it: it still points toward the player.
    WarpTransitionEffect warp(m_env, player, qzVec3(-4.0f, 0.0f, 0.0f), qzVec3(-4.0f, 8.0f, 0.0f), 0, 0.4f);
    warp.Update(0.0f);
    EXPECT_STREQ(warp.GetSequence(), "side");
}

TEST_F(WarpTransitionEffectTest, TheStreakReachesThePlayerAtItsDurationAndBursts) {
    Player* player = Make();
    player->SetPosition(4.0f, 2.0f, 0.0f, true);
    const qzVec3 end = player->GetPosition();
    WarpTransitionEffect warp(m_env, player, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(), 0, 0.4f);
    EXPECT_EQ(Puffs(warp), 4);  // the departure burst
    warp.Update(0.0f);
    EXPECT_TRUE(warp.IsVisible());
    for (int i = 0; i < 12; ++i) warp.Update(kFrame);
    // Placed from the time before the frame: 11 frames of 24.
    EXPECT_NEAR(warp.GetPosition().x, end.x * 11.0f / 24.0f, 1e-4f);
    EXPECT_NEAR(warp.GetPosition().y, end.y * 11.0f / 24.0f, 1e-4f);
    EXPECT_FALSE(warp.IsDone());
    for (int i = 0; i < 12; ++i) warp.Update(kFrame);
    EXPECT_TRUE(warp.m_sprite->m_visible);  // still shown: it arrives on its next update
    EXPECT_NEAR(warp.m_time, 0.4f, 1e-5f);
    warp.Update(kFrame);  // finds it done: arrives
    EXPECT_FALSE(warp.IsVisible());
    EXPECT_FLOAT_EQ(warp.GetPosition().x, end.x);
    EXPECT_FLOAT_EQ(warp.GetPosition().y, end.y);
    EXPECT_GE(Puffs(warp), 4);
    for (int i = 0; i < 30; ++i) warp.Update(kFrame);
    EXPECT_FALSE(warp.IsVisible());  // arrived for good
}

TEST_F(WarpTransitionEffectTest, BurstOnFirstUpdateNeverShowsAndAZeroDurationIsDoneAtOnce) {
    Player* player = Make();
    WarpTransitionEffect later(m_env, player, qzVec3(-4.0f, 0.0f, 0.0f), qzVec3(), 2, 0.4f);
    EXPECT_EQ(Puffs(later), 0);
    later.Update(kFrame);
    EXPECT_FALSE(later.IsVisible());
    EXPECT_EQ(Puffs(later), 4);
    later.Update(kFrame);
    EXPECT_FALSE(later.IsVisible());

    WarpTransitionEffect instant(m_env, player, qzVec3(-4.0f, 0.0f, 0.0f), qzVec3(), 0, 0.0f);
    EXPECT_TRUE(instant.IsDone());
    instant.Update(kFrame);
    EXPECT_FALSE(instant.IsVisible());
    EXPECT_EQ(Puffs(instant), 8);
    EXPECT_TRUE(std::isfinite(instant.GetPosition().x));
}

}  // namespace warp_transition_effect_test
