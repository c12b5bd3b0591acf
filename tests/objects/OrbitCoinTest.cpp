// The lab's orbiting coins: the formation grid, the flight to the target, the ring and the closing spiral.
#include "objects/OrbitCoin.h"

#include <gtest/gtest.h>

#include <cmath>

#include "combat/EffectsFixture.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace orbit_coin_test {

// Provides the sprite and effect banks the coins need and a plain object at x = 10 as the target
// they fly to and circle.
class OrbitCoinTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(OrbitCoin::kBank, fixture::StillsBank({"idle"}, 0xff20c0e0u, 4));
        WriteEffectBanks(*m_folder);
        BuildStage(fixture::LevelDesc());
        m_target = new LevelObject("Target", m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), m_target);
    }
    OrbitCoin* Coin(const qzVec3& at, uint8_t index) {
        auto* coin = new OrbitCoin(m_env.get(), at, m_target, index);
        qzEntity::AddChild(m_env->GetRootEntity(), coin);
        return coin;
    }
    // Runs frames until the coin is in the state; the frames it took, or -1.
    int FramesUntil(OrbitCoin* coin, int32_t state, int limit = 600) {
        // The step comes before the check, so a coin already in the state still reports 1, and -1
        // can only mean that the limit ran out.
        for (int frame = 1; frame <= limit; ++frame) {
            Step();
            if (coin->m_stateMachine.GetState() == state) return frame;
        }
        return -1;
    }
    LevelObject* m_target = nullptr;
};

TEST_F(OrbitCoinTest, TheFormationFillsRowsOfFourStaggeredByHalfAUnit) {
    const struct {
        uint8_t index;
        // Worked out from index 4 and 3: x is -1.6 + 1.2 x column and y is 0.75 + 1.2 x row, plus
        // 0.5 in odd columns. Index 4 is column 0 of row 1, giving (-1.6, 1.95); index 3 is column
        // 3 of row 0, giving (2.0, 1.25).
        float x, y;
    } rows[] = {{0, -1.6f, 0.75f}, {1, -0.4f, 1.25f}, {3, 2.0f, 1.25f}, {4, -1.6f, 1.95f}, {8, -1.6f, 3.15f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.index));
        const qzVec3 point = OrbitCoin::FormationPoint(qzVec3(), row.index);
        EXPECT_NEAR(point.x, row.x, 1e-5f);
        EXPECT_NEAR(point.y, row.y, 1e-5f);
    }
    const qzVec3 request(2.0f, 3.0f, 0.0f);
    OrbitCoin* coin = Coin(request, 8);
    Step(30);
    EXPECT_LT(coin->GetPosition().y - request.y, 3.15f) << "still on its way after half a second";
    // Makes 62 frames in all, a little over one second, after which the coin has to stand on its
    // place.
    Step(32);
    EXPECT_NEAR(coin->GetPosition().x - request.x, -1.6f, 1e-4f);
    EXPECT_NEAR(coin->GetPosition().y - request.y, 3.15f, 1e-4f);
    EXPECT_EQ(coin->m_stateMachine.GetState(), OrbitCoin::kState_Formation) << "stays until the owner asks";
}

TEST_F(OrbitCoinTest, TheFlightToTheTargetEndsAfterPointSevenSecondsAboveIt) {
    OrbitCoin* coin = Coin(qzVec3(), 0);
    Step(2);
    coin->m_stateMachine.RequestState(OrbitCoin::kState_ToTarget);
    // A requested state is entered in the next update, so a step is needed before the state can be
    // read.
    Step();
    ASSERT_EQ(coin->m_stateMachine.GetState(), OrbitCoin::kState_ToTarget);
    const int frames = FramesUntil(coin, OrbitCoin::kState_Orbit);
    EXPECT_NEAR(frames, 42, 1) << "0.7 s at 60 updates a second";
    const qzVec3 aim = m_target->GetPosition() + qzVec3(0.3f, 2.2f, 0.0f);
    // Compares the flight's stored end point, not the coin's position, which the orbit has already
    // begun to move.
    const qzVec3 off = coin->m_to - aim;
    EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y), 0.5f) << "within half a unit of the point above the target";
}

TEST_F(OrbitCoinTest, NeighboursCircleOppositeWaysAndSwitchDepthOncePerHalfTurn) {
    OrbitCoin* even = Coin(qzVec3(), 0);
    OrbitCoin* odd = Coin(qzVec3(), 1);
    Step();
    for (OrbitCoin* coin : {even, odd}) coin->m_stateMachine.RequestState(OrbitCoin::kState_Orbit);
    Step();
    const float evenStart = even->m_angle, oddStart = odd->m_angle;
    // The angle is read after the first orbit step, so the tolerance has to cover that step's
    // turn.
    EXPECT_NEAR(oddStart, 0.2f - 1.0f, 0.2f);
    // Half a second is longer than the ring's opening of 0.4 s, so the heights measured below
    // belong to the full ring.
    Step(30);
    EXPECT_LT(even->m_angle, evenStart);
    EXPECT_GT(odd->m_angle, oddStart);
    // The ring is open after 0.4 s: 2.6 wide, 70 % as high.
    const qzVec3 centre = even->m_base;
    int switches = 0;
    float lastDepth = even->m_depth;
    const float turnStart = even->m_angle;
    float highest = -1e9f;
    // Two turns are 4 pi, subtracted because the even coin's angle falls. With the odd coin, whose
    // angle grows, this loop would never end.
    while (even->m_angle > turnStart - 4.0f * 3.14159265f) {
        Step();
        highest = std::fmax(highest, std::fabs(even->GetPosition().y - centre.y));
        if (even->m_depth != lastDepth) ++switches;
        lastDepth = even->m_depth;
        ASSERT_TRUE(even->m_depth == OrbitCoin::kNearDepth || even->m_depth == OrbitCoin::kFarDepth);
    }
    EXPECT_EQ(switches, 4) << "two turns, four half turns";
    // The full height is 2.6 x 0.7 = 1.82. The upper bound keeps the coin within the ring, and the
    // lower one, about 1.64, proves that it really climbs that far.
    EXPECT_LE(highest, 2.6f * 0.7f + 1e-4f);
    EXPECT_GT(highest, 2.6f * 0.7f * 0.9f);
}

TEST_F(OrbitCoinTest, TheSpiralClosesOverFiveSecondsButBurstsAtFourPointEight) {
    // Moves the view away from both the coin and the target, so that the centre checked below can
    // only come from the camera.
    PlaceCamera(qzVec3(5.0f, 5.0f, 0.0f));
    OrbitCoin* coin = Coin(qzVec3(), 2);
    Step();
    coin->m_stateMachine.RequestState(OrbitCoin::kState_Spiral);
    Step();
    const qzVec3 centre = m_camera->GetViewRect().m_centre - qzVec3(0.4f, 1.2f, 0.0f);
    EXPECT_EQ(coin->m_base, centre);
    auto radius = [&] {
        const qzVec3 d = coin->GetPosition() - centre;
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    // The radius shrinks evenly from 11.2 over 300 frames. After the first frame 299/300 are left,
    // about 11.16, and after 240 frames a fifth, 2.24.
    EXPECT_NEAR(radius(), 11.2f * (1.0f - 1.0f / 300.0f), 0.05f);
    // The coin removes itself when it bursts, so the loop watches it through a reference instead
    // of the raw pointer.
    qzEntityRef ref;
    qzEntityRef::Set(&ref, coin);
    // Starts at 1 because the step that entered the spiral already counts; 4.8 s x 60 gives the
    // 288 frames expected.
    int frames = 1;
    while (ref.Get() && !ref.Get()->IsDead() && frames < 400) {
        Step();
        ++frames;
        if (frames == 240) {
            EXPECT_NEAR(radius(), 11.2f * (1.0f - 240.0f / 300.0f), 0.05f) << "at 4 s";
        }
    }
    EXPECT_TRUE(!ref.Get() || ref.Get()->IsDead());
    EXPECT_NEAR(frames, 288, 1) << "4.8 s";
}

}  // namespace orbit_coin_test
