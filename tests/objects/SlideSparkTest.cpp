/*
 * Launches sparks over a strip of ground and checks what they take from their launcher, how they
 * move and what ends them. Launch passes on a parent hit, an attack mask and a player index. One
 * spark on the ground and one in the air then run side by side, so the same frames show one
 * surviving and the other ending.
 */
#include "objects/SlideSpark.h"

#include <gtest/gtest.h>

#include "fixture/qzRailBanks.h"
#include "objects/TrapStageFixture.h"
#include "qzPhysicsCharacter.h"

namespace slide_spark_test {

// Ground whose top is y = 0 from x = -10 to 30.
class SlideSparkTest : public TrapStageFixture {
protected:
    void SetUp() override {
        TrapStageFixture::SetUp();
        WriteBank(fixture::kSlideSparkBank, fixture::SlideSparkRecipe());
        AddBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(20.0f, 1.0f, 1.0f), 0x1);
    }
    SlideSpark* Launch(const qzVec3& at, float facing) {
        // The parent hit is a local that is gone when Launch returns, so the spark has to take
        // what it needs while it is constructed.
        HitInfo parent;
        parent.desc.damage = 3.0f;
        auto* spark = new SlideSpark(m_env.get(), at, facing, &parent, 0x10, 1);
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
        return spark;
    }
};

TEST_F(SlideSparkTest, SkidsAlongTheGroundAndEndsInTheAirAfterATenthOfASecond) {
    SlideSpark* ground = Launch(qzVec3(0.0f, 0.0f, 0.0f), 1.0f);
    SlideSpark* air = Launch(qzVec3(20.0f, 6.0f, 0.0f), -1.0f);
    EXPECT_EQ(ground->m_objectType, 187u);
    EXPECT_FLOAT_EQ(ground->m_combat.GetAttackHitInfo().desc.damage, 3.0f) << "the launcher's damage";
    EXPECT_EQ(ground->m_combat.GetAttackHitInfo().desc.attackKind, 2);
    EXPECT_EQ(ground->m_combat.GetAttackPlayerIndex(), 1);
    // The 0x10 given by Launch with 0x2 added.
    EXPECT_EQ(ground->m_combat.GetAttackMask(), 0x12u);
    EXPECT_EQ(ground->GetHitResponse(HitInfo()), 0u);
    Step(5);
    EXPECT_TRUE(IsListed(air)) << "within 0.1 s";
    EXPECT_EQ(Plays(SlideSpark::kSoundSkid), 2);
    EXPECT_FLOAT_EQ(air->m_pPhysics->GetVelocity().x, -19.0f);
    // Five frames are 0.083 s and eight are 0.133 s, one on each side of the 0.1 s limit.
    Step(3);
    EXPECT_FALSE(IsListed(air)) << "off the ground after 0.1 s";
    ASSERT_TRUE(IsListed(ground));
    const float x = ground->GetPosition().x;
    Step(12);
    ASSERT_TRUE(IsListed(ground)) << "on the ground it keeps skidding";
    // 12 frames at 19 units a second are 3.8 units.
    EXPECT_NEAR(ground->GetPosition().x - x, 19.0f * 12.0f / 60.0f, 0.05f);
}

TEST_F(SlideSparkTest, LandingItsAttackEndsItAtOnceWithItsSound) {
    SlideSpark* spark = Launch(qzVec3(0.0f, 0.0f, 0.0f), 1.0f);
    Step(1);
    spark->OnAttackLanded(nullptr, 0);
    EXPECT_EQ(Plays(SlideSpark::kSoundLanded), 1);
    Step(2);
    EXPECT_FALSE(IsListed(spark));
}

}  // namespace slide_spark_test
