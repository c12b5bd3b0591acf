/*
 * Checks a platform that rises through water until its top meets the surface, sways sideways
 * around a base point if its level keys ask for it, and falls where there is no water. Build makes
 * the stage with one platform and runs a first frame; the tests then step the world and read the
 * position, the body's velocity and m_patrolBase. Heights are compared by the platform's top, not
 * by its centre.
 */
#include "objects/FloatingPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture/qzPlatformBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/WaterDetector.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "support/qzLogCapture.h"

namespace floating_platform_test {

// Water from y 0 (its surface) down to -40, across the stage.
constexpr float kSurface = 0.0f;

class FloatingPlatformTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        ASSERT_TRUE(fixture::WritePlatformBanks(m_root));
    }
    // One platform at (x, y) world units, in a stage with or without the water.
    FloatingPlatform* Build(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}, bool water = true) {
        fixture::LevelDesc level;
        // The layer is in level units, ten to a world unit with y down, so its 400 is a depth of
        // 40.
        if (water) level.layers.push_back({"water", 0x100, 0x2, {{-400, 0, 1200, 400}}});
        level.spawnNodes = {Node(OBJECTTYPE_FLOATING_PLATFORM, x * 10.0f, -y * 10.0f, std::move(keys), 3)};
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        std::vector<FloatingPlatform*> found = Objects<FloatingPlatform>(OBJECTTYPE_FLOATING_PLATFORM);
        return found.empty() ? nullptr : found[0];
    }
    // The top lies 0.8 above the centre, so a platform built at kSurface - 0.8 starts exactly at
    // its resting height.
    static float Top(const FloatingPlatform* p) { return p->GetPosition().y + FloatingPlatform::kTopAbove; }
};

TEST_F(FloatingPlatformTest, DroppedUnderTheSurfaceItRisesAtUpToTenThenLocksItsTopToTheSurface) {
    FloatingPlatform* platform = Build(10.0f, kSurface - 2.8f);  // its top 2 under the surface
    ASSERT_NE(platform, nullptr);
    float fastest = 0.0f;
    int frames = 0;
    // Follows the rise until the top is within 0.3 of the surface; the frame limit ends the loop
    // if it never gets there.
    while (Top(platform) < kSurface - 0.3f && frames < 120) {
        Step();
        ++frames;
        fastest = std::max(fastest, platform->GetBody()->GetVelocity().y);
    }
    EXPECT_GT(fastest, 5.0f);
    EXPECT_LE(fastest, 10.0f);
    // Half a second to settle, after which the top must stay level in every frame of a whole
    // second.
    Step(30);
    for (int i = 0; i < 60; ++i) {
        Step();
        ASSERT_NEAR(Top(platform), kSurface, 0.02f) << "frame " << i;
    }
    EXPECT_TRUE(platform->m_anim->IsSequence("float"));
}

TEST_F(FloatingPlatformTest, APatrolSwaysAroundWhereItSettledAndRecentresWhenPushed) {
    FloatingPlatform* platform = Build(10.0f, kSurface - 0.8f, {{"PATROL_X", "2"}, {"PATROL_TIME", "8"}});
    ASSERT_NE(platform, nullptr);
    // The base is read once the platform has settled. The sway is already under way by then, so x0
    // is a point on it and not its middle.
    Step(10);
    const float settled = platform->m_patrolBase;
    const float x0 = platform->GetPosition().x;
    float left = 1e9f, right = -1e9f;
    for (int i = 0; i < 8 * 60; ++i) {
        Step();
        left = std::min(left, platform->GetPosition().x);
        right = std::max(right, platform->GetPosition().x);
    }
    // A PATROL_X of 2 gives a reach of 1.6 to either side of the base.
    EXPECT_NEAR(left, settled - 1.6f, 0.05f);
    EXPECT_NEAR(right, settled + 1.6f, 0.05f);
    // 480 frames are one full period of 8 s, so the platform is back at x0 wherever in the sway it
    // started.
    EXPECT_NEAR(platform->GetPosition().x, x0, 0.02f) << "one whole sway in 8 s";
    EXPECT_EQ(platform->m_patrolBase, settled);

    // A push of its own moves it; the sway then starts again around its new place.
    platform->GetBody()->SetVelocity(6.0f, 0.0f, 0.0f);
    // A third of a second at speed 6 carries it at most about 2 units, enough for the base to move
    // by more than 1.
    Step(20);
    platform->GetBody()->SetVelocity(0.0f, 0.0f, 0.0f);
    Step();
    const float moved = platform->m_patrolBase;
    EXPECT_GT(moved, settled + 1.0f);
    EXPECT_NEAR(platform->GetPosition().x, moved, 0.05f);
    // Two of the eight seconds are a quarter period, which takes a sway starting at the base to
    // its far right.
    Step(2 * 60);
    EXPECT_NEAR(platform->GetPosition().x, moved + 1.6f, 0.05f) << "a quarter sway later";
}

TEST_F(FloatingPlatformTest, APatrolTimeOfZeroKeepsItStill) {
    // Capturing starts before Build because the message is logged while the stage is being made.
    qzLogCapture::Start();
    FloatingPlatform* platform = Build(10.0f, kSurface - 0.8f, {{"PATROL_X", "2"}, {"PATROL_TIME", "0"}});
    const std::string log = qzLogCapture::Stop();
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(log.find("does not patrol"), std::string::npos) << log;
    const float x = platform->GetPosition().x;
    Step(120);
    EXPECT_FLOAT_EQ(platform->GetPosition().x, x);
    EXPECT_NEAR(Top(platform), kSurface, 0.02f);
}

TEST_F(FloatingPlatformTest, OutOfWaterItDropsLikeACrate) {
    FloatingPlatform* platform = Build(10.0f, 0.0f, {}, false);
    ASSERT_NE(platform, nullptr);
    const float y = platform->GetPosition().y;
    Step(30);
    // Half a second under 64: 8 units.
    EXPECT_NEAR(y - platform->GetPosition().y, 8.0f, 0.6f);
    EXPECT_TRUE(platform->m_anim->IsSequence("Default"));
}

}  // namespace floating_platform_test
