/*
 * Tosses props into a small stage with a floor and a right wall, then checks their bounces, waits
 * and endings from the velocity and state read between steps. The fixture sets up the stage, adds
 * a prop to the root entity and turns its landings into a list by comparing the velocity before
 * and after a step. Sixty steps make one second, so times in the tests are counted in frames. A
 * prop can leave the tree during a step, so tests that expect this ask IsListed before they touch
 * the pointer again.
 */
#include "objects/CoinSack.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/AnimEffect.h"
#include "fixture/qzTownPropBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace coin_sack_test {

constexpr float kFloorTop = -6.0f;
constexpr float kWall = 20.0f;  // the right wall's inner face

class CoinSackTest : public StageObjectFixture {
protected:
    // The banks are written before any prop is built. Culling is switched off for the stage here
    // and for the prop in Toss, so a prop is not dropped for being far from the view.
    void SetUp() override {
        StageObjectFixture::SetUp();
        for (const auto& [path, recipe] : fixture::TossedPropBanks()) WriteBank(path.c_str(), recipe);
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // The third vector holds half sizes: a centre at -8 with a half height of 2 puts the top
        // at -6, which is kFloorTop. In the same way the wall's centre at 21 with a half width of
        // 1 puts its inner face at 20.
        AddStaticBox(qzVec3(10.0f, kFloorTop - 2.0f, 0.0f), qzVec3(60.0f, 2.0f, 1.0f));
        AddStaticBox(qzVec3(kWall + 1.0f, kFloorTop + 20.0f, 0.0f), qzVec3(1.0f, 20.0f, 1.0f));
    }
    // The hide time must be in place before the prop joins the tree and gets its first update. The
    // root entity holds the prop from then on, so the returned pointer is good only while the prop
    // is listed.
    CoinSack* Toss(int32_t kind, const qzVec3& at, const qzVec3& velocity, float hideTime = 0.0f) {
        auto* prop = new CoinSack(m_env.get(), at, velocity, kind);
        prop->m_hideTime = hideTime;
        prop->m_cullMode = 0;
        qzEntity::AddChild(m_env->GetRootEntity(), prop);
        return prop;
    }
    static qzVec3 V(const CoinSack* prop) { return prop->GetBody()->GetVelocity(); }
    // Counts living effects of one kind. Dead ones still among the children are skipped, so a rise
    // between two steps means that a new effect was started.
    int Effects(int32_t kind) const {
        int n = 0;
        // Effects have no type of their own, nor do the props: tell them apart by class.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const auto* effect = dynamic_cast<const AnimEffect*>(child);
            if (effect && !effect->IsDead() && effect->m_kind == kind) ++n;
        });
        return n;
    }
    // Runs until the prop's third landing has been answered; the rebound and x speed of every landing.
    struct Landing {
        float fallY, reboundY, xBefore, xAfter;
        int32_t effect;  // the kind of the one-shot effect that rose with it, or -1
    };
    // Gives one entry per step in which the bounce count rose. The list is shorter than three when
    // the frames run out or when the prop leaves the tree during its last landing, because no
    // velocity can be read from it then.
    std::vector<Landing> Landings(CoinSack* prop, int frames = 600) {
        std::vector<Landing> out;
        uint32_t seen = 0;
        qzVec3 last = V(prop);
        for (int frame = 0; frame < frames && IsListed(prop) && prop->m_bounceCount < CoinSack::kLandings; ++frame) {
            const int splashes = Effects(CoinSack::kLandingEffect), sparkles = Effects(CoinSack::kFirstDelayedLandingEffect);
            Step();
            if (!IsListed(prop)) break;  // a delayed coin goes in the update of its third landing
            if (prop->m_bounceCount > seen) {
                seen = prop->m_bounceCount;
                int32_t effect = -1;
                if (Effects(CoinSack::kLandingEffect) > splashes) effect = CoinSack::kLandingEffect;
                if (Effects(CoinSack::kFirstDelayedLandingEffect) > sparkles) effect = CoinSack::kFirstDelayedLandingEffect;
                out.push_back({last.y, V(prop).y, last.x, V(prop).x, effect});
            }
            // Taken after the landing check, so that at the next landing it still holds the
            // velocity from before the impact.
            last = V(prop);
        }
        return out;
    }
};

// The coin starts 2 units from the wall at 12 units a second, so it arrives well within the 60
// frames. The bounce count must stay at 0, since only landings count and not walls.
TEST_F(CoinSackTest, ACoinThrownAgainstAWallComesBackAtTheSameSpeed) {
    CoinSack* coin = Toss(CoinSack::kKind_Coins, qzVec3(kWall - 2.0f, 4.0f, 0.0f), qzVec3(12.0f, 6.0f, 0.0f));
    int frames = 0;
    while (V(coin).x > 0.0f && frames < 60) Step(), ++frames;
    ASSERT_LT(frames, 60);
    EXPECT_EQ(coin->m_bounceCount, 0u) << "still in the air";
    EXPECT_EQ(V(coin).x, -12.0f);
}

// A landing multiplies x speed by keepX and turns the fall into a rise of fall times rebound. For
// coins, x goes 4, 2, 1 and a fall of -9 comes back as 6; for the sack, x goes 4, 1, 0.25 and the
// same fall comes back as 3.9.
TEST_F(CoinSackTest, EachLandingHalvesTheSpeedAndTheSackLosesThreeQuartersAndMoreOfItsRebound) {
    const struct {
        int32_t kind;
        float keepX, rebound;
        int32_t endState;
        int32_t effect;
    } cases[] = {
        {CoinSack::kKind_Coins, 0.5f, 1.0f / 1.5f, CoinSack::kState_Resting, CoinSack::kLandingEffect},
        {CoinSack::kKind_Bomb, 0.5f, 1.0f / 1.5f, CoinSack::kState_Resting, CoinSack::kLandingEffect},
        {CoinSack::kKind_Sack, 0.25f, 0.65f / 1.5f, CoinSack::kState_Resting, CoinSack::kLandingEffect},
        {CoinSack::kKind_BlinkingCoin, 0.5f, 1.0f / 1.5f, CoinSack::kState_BlinkingOut, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        CoinSack* prop = Toss(c.kind, qzVec3(0.0f, 2.0f, 0.0f), qzVec3(4.0f, 12.0f, 0.0f));
        const std::vector<Landing> landings = Landings(prop);
        ASSERT_EQ(landings.size(), 3u);
        for (const Landing& landing : landings) EXPECT_EQ(landing.effect, c.effect);
        // Only the first two landings rebound. The third stops the prop dead, which the zero
        // velocities below check.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(landings[i].xAfter, landings[i].xBefore * c.keepX, 1e-4f) << "landing " << i;
            EXPECT_NEAR(landings[i].reboundY, -landings[i].fallY * c.rebound, 1e-3f) << "landing " << i;
        }
        EXPECT_EQ(V(prop).x, 0.0f);
        EXPECT_EQ(V(prop).y, 0.0f);
        // The end state is read one update after the third landing, not in the same step.
        Step();
        EXPECT_EQ(prop->GetState(), c.endState);
        // Clears the prop away so that the next kind is tossed from the same spot over an empty
        // floor.
        prop->Kill();
        Step();
    }
}

// Both props get the same short drop, so stepping the coin to its third landing brings the blinker
// along too. The wait for its blinking state then starts close to the right frame, and the count
// of 12 shown values stands for 0.2 s.
TEST_F(CoinSackTest, ARestingPropStaysAndABlinkingCoinFlickersForAFifthOfASecondThenGoes) {
    CoinSack* coin = Toss(CoinSack::kKind_Coins, qzVec3(0.0f, kFloorTop + 0.5f, 0.0f), qzVec3(0.0f, -4.0f, 0.0f));
    CoinSack* blinker =
        Toss(CoinSack::kKind_BlinkingCoin, qzVec3(4.0f, kFloorTop + 0.5f, 0.0f), qzVec3(0.0f, -4.0f, 0.0f));
    ASSERT_EQ(Landings(coin).size(), 3u);
    int frames = 0;
    while (blinker->GetState() != CoinSack::kState_BlinkingOut && frames < 300) Step(), ++frames;
    ASSERT_EQ(blinker->GetState(), CoinSack::kState_BlinkingOut);
    EXPECT_FLOAT_EQ(blinker->m_anim->m_localOffset.y, -0.4f);
    std::vector<int> shown;
    while (IsListed(blinker) && shown.size() < 30) {
        Step();
        // The step may have removed the blinker, so it is checked again before its sprite is read.
        // The limit of 30 ends the loop if it stays.
        if (IsListed(blinker)) shown.push_back(blinker->m_anim->m_visible);
    }
    EXPECT_NEAR(double(shown.size()), 12.0, 1.0) << "0.2 s of blinking";
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "flips every update, " << i;
    Step(120);
    EXPECT_TRUE(IsListed(coin)) << "a resting coin stays until its parent removes it";
    EXPECT_EQ(coin->GetState(), CoinSack::kState_Resting);
    EXPECT_EQ(coin->m_anim->GetSpeed(), 0.0f);
    EXPECT_EQ(coin->m_anim->GetFrameIndex(), 0u);
}

// 0.5 s is 30 frames: the first 29 must show nothing and no movement, and two more steps carry the
// coin past the moment of release. Its rebound is the fall divided by 1.25, so -10 comes back as
// 8.
TEST_F(CoinSackTest, ADelayedCoinWaitsHiddenAndStillThenFliesWithItsLaunchVelocityAndVanishesAfterThreeLandings) {
    const qzVec3 launch(3.0f, 10.0f, 0.0f);
    const qzVec3 from(0.0f, 2.0f, 0.0f);
    CoinSack* coin = Toss(CoinSack::kKind_DelayedCoin, from, launch, 0.5f);
    for (int frame = 0; frame < 29; ++frame) {
        Step();
        ASSERT_FALSE(coin->m_anim->m_visible) << frame;
        ASSERT_EQ(V(coin), qzVec3()) << frame;
    }
    Step(2);
    EXPECT_TRUE(coin->m_anim->m_visible);
    EXPECT_GT(coin->GetPosition().y, from.y) << "it flies";
    EXPECT_NEAR(V(coin).x, launch.x, 1e-4f) << "the launch velocity, not the stillness it was held at";
    const std::vector<Landing> landings = Landings(coin);
    EXPECT_FALSE(IsListed(coin)) << "gone in the update of its third landing";
    // Two entries and not three, since the coin has left the tree before its third landing can be
    // recorded.
    ASSERT_EQ(landings.size(), 2u);
    EXPECT_NEAR(landings[0].reboundY, -landings[0].fallY / 1.25f, 1e-3f);
    EXPECT_NEAR(landings[1].reboundY, -landings[1].fallY / 1.25f, 1e-3f);
    EXPECT_EQ(landings[0].effect, CoinSack::kFirstDelayedLandingEffect) << "the sparkle of its first landing";
    EXPECT_EQ(landings[1].effect, -1);
}

// Ten steps are about 0.17 s, short of the 0.25 s limit, and twenty are about 0.33 s, past it. The
// hit stop of 10 s outlasts both, and setting it to zero must restore the normal spin within one
// update.
TEST_F(CoinSackTest, ABlinkingCoinHangsAndSpinsFastWhileTheHitStopRuns) {
    CoinSack* coin = Toss(CoinSack::kKind_BlinkingCoin, qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, 6.0f, 0.0f));
    m_env->m_hitStopTime = 10.0f;
    Step(10);
    EXPECT_EQ(coin->m_anim->GetSpeed(), 1.0f) << "not before 0.25 s";
    Step(10);
    EXPECT_EQ(coin->m_anim->GetSpeed(), 3.0f);
    EXPECT_EQ(V(coin).y, 0.125f);
    m_env->m_hitStopTime = 0.0f;
    Step();
    EXPECT_EQ(coin->m_anim->GetSpeed(), 1.0f);
}

}  // namespace coin_sack_test
