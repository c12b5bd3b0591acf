/*
 * Checks clouds that drift upward past a boss: their random look and speed, their depth, and when
 * they are given over to culling. AddCloud and AddBoss put the objects under the stage's root, and
 * Step moves them. A cloud takes its speed and its culling phase from the boss, so the tests steer
 * clouds by writing the boss's fields. The boss must be added before the clouds, because the depth
 * is already settled when a cloud has been made.
 */
#include "objects/TorvashCloud.h"

#include <gtest/gtest.h>

#include "bosses/PropellerOstrelBoss.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace torvash_cloud_test {

class TorvashCloudTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu), fixture::SolidAnbImage(2, 2, 0xffffffffu)};
        // Two frames give the random choice something to choose between: an even draw shows frame
        // 0, an odd one frame 1.
        bank.sequences = {{"Default", {{0, 0.1f, {}}, {1, 0.1f, {}}}, {}}};
        WriteBank(TorvashCloud::kBank, bank);
        BuildStage({});
    }
    TorvashCloud* AddCloud(const qzVec3& at) {
        auto* cloud = new TorvashCloud(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), cloud);
        return cloud;
    }
    PropellerOstrelBoss* AddBoss(float cloudSpeed) {
        auto* boss = new PropellerOstrelBoss(m_env.get(), nullptr, qzVec3(0.0f, 30.0f, 0.0f));
        boss->m_cloudSpeed = cloudSpeed;
        // Mode 0 keeps the boss out of culling, so it stays to drive the clouds although it sits
        // at y 30.
        boss->m_cullMode = 0;
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
};

// After Seed(1) the draws are 575746804 (the speed factor: 0.268102 x 0.45 + 0.75) and 519702369 (odd: frame 1).
TEST_F(TorvashCloudTest, ACloudIsAStillImageOfARandomFrameWithARandomSpeedFactor) {
    // Seeding comes directly before the cloud is made, so its two draws are the first of the
    // sequence; a draw in between would shift both.
    g_random.Seed(1);
    TorvashCloud* cloud = AddCloud(qzVec3(3.0f, -20.0f, 0.0f));
    EXPECT_EQ(cloud->m_objectType, uint32_t(OBJECTTYPE_TORVASH_CLOUD));
    EXPECT_EQ(cloud->m_cullMode, 0);
    EXPECT_TRUE(cloud->m_mayCull);
    // Works out to 0.75 + 0.1206 = 0.8706; over the full range of draws the factor runs from 0.75
    // to 1.2.
    EXPECT_NEAR(cloud->m_speedFactor, 575746804.0 / 2147483647.0 * 0.45 + 0.75, 1e-5);
    EXPECT_TRUE(cloud->m_anim->IsSequence("Default"));
    EXPECT_EQ(cloud->m_anim->GetFrameIndex(), 1u);
    EXPECT_EQ(cloud->m_anim->GetSpeed(), 0.0f);
    EXPECT_EQ(cloud->m_anim->m_localOffset.z, TorvashCloud::kBackDepth);
    Step(30);
    EXPECT_EQ(cloud->GetPosition().y, -20.0f) << "no boss, no rise";
    EXPECT_EQ(cloud->m_anim->GetFrameIndex(), 1u);
}

// Clouds faster than the boss's speed pass in front; each rises at the boss's speed times its own factor.
TEST_F(TorvashCloudTest, ACloudRisesAtItsFactorOfTheBossSpeedAndFastOnesPassInFront) {
    AddBoss(20.0f);
    int fast = 0, slow = 0;
    // Factors above 1 take 0.2 of the 0.45 wide range, about 44 in 100, so forty unseeded clouds
    // practically ensure both kinds.
    for (int i = 0; i < 40; ++i) {
        TorvashCloud* cloud = AddCloud(qzVec3(float(i), -40.0f, 0.0f));
        EXPECT_GE(cloud->m_speedFactor, 0.75f);
        EXPECT_LE(cloud->m_speedFactor, 1.2f);
        const bool front = cloud->m_speedFactor > 1.0f;
        (front ? fast : slow) += 1;
        EXPECT_EQ(cloud->m_anim->m_localOffset.z, front ? TorvashCloud::kFrontDepth : TorvashCloud::kBackDepth)
            << cloud->m_speedFactor;
    }
    EXPECT_GT(fast, 0);
    EXPECT_GT(slow, 0);

    for (TorvashCloud* cloud : Objects<TorvashCloud>(OBJECTTYPE_TORVASH_CLOUD)) cloud->Kill();
    Step();
    TorvashCloud* cloud = AddCloud(qzVec3(0.0f, -40.0f, 0.0f));
    // Changed after creation and still obeyed, so the factor is applied while moving: one second
    // at 20 x 1.1 lifts the cloud from -40 to -18.
    cloud->m_speedFactor = 1.1f;
    Step(60);
    EXPECT_NEAR(cloud->GetPosition().y, -40.0f + 20.0f * 1.1f, 1e-3f);
}

// Only in the skiff phase, and only once above the camera's centre, is a cloud handed to culling.
TEST_F(TorvashCloudTest, OnlyCloudsAboveTheCameraCentreInTheSkiffPhaseMayBeCulled) {
    struct Case {
        float y;
        bool skiffPhase, mayCull;
        int32_t cullMode;
    };
    // The second case meets all three conditions and gets mode 3; each of the others misses one:
    // height, phase or permission.
    const Case cases[] = {
        {-0.5f, true, true, 0}, {0.5f, true, true, 3}, {0.5f, false, true, 0}, {0.5f, true, false, 0}};
    // A cloud speed of 0 holds the clouds at the height they are given, so none crosses the
    // camera's centre during the steps.
    PropellerOstrelBoss* boss = AddBoss(0.0f);
    for (const Case& c : cases) {
        boss->m_skiffPhase = c.skiffPhase;
        PlaceCamera(qzVec3(10.0f, 0.0f, 0.0f));
        TorvashCloud* cloud = AddCloud(qzVec3(-50.0f, c.y, 0.0f));
        cloud->m_mayCull = c.mayCull;
        Step(2);
        ASSERT_TRUE(IsListed(cloud));
        EXPECT_EQ(cloud->m_cullMode, c.cullMode) << c.y << " " << c.skiffPhase << " " << c.mayCull;
        cloud->Kill();
        Step();
    }
}

}  // namespace torvash_cloud_test
