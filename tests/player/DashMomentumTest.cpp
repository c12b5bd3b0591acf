/*
 * Drives a DashMomentum by hand on a test player and checks its speed, gravity, flags and
 * stopping. Dash ties the momentum to the player's body and state flags, Launch sets the speed
 * from a direction, and Update writes the result to the body. The tests set wall contacts and
 * forced input themselves between updates.
 */
#include "player/DashMomentum.h"
#include "player/PlayerFixture.h"

namespace dash_momentum_test {

using player_test::kFrame;

class DashMomentumTest : public player_test::PlayerTest {
protected:
    DashMomentum Dash(Player* owner, bool steerable) {
        DashMomentum dash;
        dash.owner = owner;
        dash.controller = owner->GetBody();
        dash.flagTarget = &owner->m_stateFlags;
        dash.steerable = steerable ? 1 : 0;
        dash.speed = 20.0f;
        return dash;
    }
    // Replaces the contact sides, so 0 also clears them.
    static void Touch(Player* player, uint8_t sides) { player->GetBody()->m_touchingFlags = sides; }
};

TEST_F(DashMomentumTest, ADashAtRestOnlyRampsTheRisingGravity) {
    Player* player = Make();
    DashMomentum dash = Dash(player, false);
    dash.Launch(0.0f);
    EXPECT_FALSE(dash.IsMoving());
    player->GetBody()->m_pendingMove = qzVec3();
    dash.Update(true, true, 0.075f);
    // 0.075 / 0.15 of the full -128 is -64; the next update passes the end of the ramp and must
    // stop at -128.
    EXPECT_NEAR(player->GetBody()->m_gravity.y, -64.0f, 1e-4f) << "half of the 0.15 s ramp";
    dash.Update(true, true, 0.3f);
    EXPECT_EQ(player->GetBody()->m_gravity.y, -128.0f);
    EXPECT_EQ(player->GetBody()->m_pendingMove.x, 0.0f);
    dash.Launch(-1.0f);
    EXPECT_EQ(dash.velocity, -20.0f);
    EXPECT_TRUE(dash.IsMoving());
}

TEST_F(DashMomentumTest, AWallOnTheSideOfTheMotionStopsTheDashAtOnce) {
    Player* player = Make();
    const struct {
        const char* name;
        float direction;
        bool stops;
    } rows[] = {{"right into a right wall", 1.0f, true}, {"left away from it", -1.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DashMomentum dash = Dash(player, false);
        dash.Launch(row.direction);
        Touch(player, kTouching_Right);
        // Both parts are non-zero, so that a stop can be seen to clear x and leave y as it was.
        player->GetBody()->m_velocity = qzVec3(5.0f, 3.0f, 0.0f);
        player->GetBody()->m_pendingMove = qzVec3();
        dash.Update(false, true, kFrame);
        EXPECT_EQ(dash.IsMoving(), !row.stops);
        EXPECT_EQ(player->GetBody()->m_velocity.x, row.stops ? 0.0f : 5.0f);
        EXPECT_EQ(player->GetBody()->m_velocity.y, 3.0f);
        // The dash moves the body through the pending move, -1 x 20 here, and not through its
        // velocity, which keeps its 5.
        EXPECT_EQ(player->GetBody()->m_pendingMove.x, row.stops ? 0.0f : -20.0f);
        EXPECT_EQ((player->m_stateFlags & DashMomentum::kFlagAirSteering) != 0, row.stops);
    }
}

TEST_F(DashMomentumTest, TurningAgainstASteerableDashLatchesTheBrakeUntilItStops) {
    Player* player = Make();
    player->FaceRight();
    Touch(player, 0);
    DashMomentum dash = Dash(player, true);
    dash.Launch(1.0f);
    dash.Update(false, true, kFrame);
    EXPECT_EQ(dash.velocity, 20.0f) << "full speed while it faces along the dash";
    EXPECT_NE(player->m_stateFlags & DashMomentum::kFlagDashRunning, 0u);
    player->m_forcedInput[Player::kForcedLeft] = 1;
    dash.Update(false, true, kFrame);
    EXPECT_TRUE(player->IsFacingLeft());
    EXPECT_TRUE(dash.braking);
    // 45 / 60 = 0.75 is lost in one frame, which leaves 19.25.
    EXPECT_NEAR(dash.velocity, 20.0f - 45.0f * kFrame, 1e-4f);
    // Facing along the dash again gives no speed back, because the brake is latched.
    player->m_forcedInput[Player::kForcedLeft] = 0;
    player->m_forcedInput[Player::kForcedRight] = 1;
    // Starts at 1 for the update above that already braked.
    int steps = 1;
    while (dash.IsMoving() && steps < 100) {
        dash.Update(false, true, kFrame);
        ++steps;
    }
    EXPECT_TRUE(player->IsFacingRight());
    // 16 units/s at 45 units/s², the last 4 at twice that (the crawl bleeds too): 24 steps of braking, turned
    // back or not, after the one at full speed.
    EXPECT_EQ(steps, 25);
    EXPECT_NE(player->m_stateFlags & DashMomentum::kFlagAirSteering, 0u);
}

}  // namespace dash_momentum_test
