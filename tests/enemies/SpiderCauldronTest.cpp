#include "enemies/SpiderCauldron.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace spider_cauldron_test {

using enemy_fixture::Solid;

class SpiderCauldronTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kCauldronSpiderBank, fixture::WriteAnb(fixture::CauldronSpiderBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A spider standing on a long floor (top 0; its body is built on its node's foot), its keys as given.
    SpiderCauldron* Place(std::vector<fixture::LevelPropertyDesc> keys) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SPIDER_CAULDRON, 0.0f, 0.05f, std::move(keys))}, {Solid(-40, -2, 40, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 60.0f, 30.0f, 10.0f);
        Frames(1);
        std::vector<SpiderCauldron*> spiders = Objects<SpiderCauldron>(OBJECTTYPE_SPIDER_CAULDRON);
        return spiders.empty() ? nullptr : spiders[0];
    }
    std::vector<SpiderCauldronDrip*> Drips() const {
        std::vector<SpiderCauldronDrip*> drips;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* drip = dynamic_cast<SpiderCauldronDrip*>(child); drip && !drip->IsDead()) drips.push_back(drip);
        });
        return drips;
    }
};

// It walks at 3 whatever "SPEED" says; each walk cycle leaves one fast drip forward as frame 1 comes up and one
// slow drip back as frame 3 does.
TEST_F(SpiderCauldronTest, EachWalkCycleSplashesOneDripForwardAndOneBack) {
    SpiderCauldron* spider = Place({{"SPEED", "2"}, {"VEL_Y", "20"}});
    ASSERT_NE(spider, nullptr);
    ASSERT_FALSE(spider->IsFacingLeft());
    std::vector<float> speeds;
    std::vector<SpiderCauldronDrip*> seen;
    for (int frame = 0; frame < 48; ++frame) {  // two cycles of four 0.1 s frames
        Frames(1);
        for (SpiderCauldronDrip* drip : Drips()) {
            if (std::find(seen.begin(), seen.end(), drip) != seen.end()) continue;
            seen.push_back(drip);
            speeds.push_back(drip->m_pBody->m_velocity.x);
            EXPECT_NEAR(drip->m_pBody->m_velocity.y, 20.0f, 2.0f) << "its lift, less a frame's fall";
        }
    }
    EXPECT_EQ(speeds, (std::vector<float>{10.0f, -2.0f, 10.0f, -2.0f}));
    EXPECT_FLOAT_EQ(spider->m_pBody->AsCharacter()->m_velocity.x, SpiderCauldron::kWalkSpeed);
}

// A drip struck by kind 5 within 0.1 s of its start just takes the hit; later it is batted back against the enemies,
// the striking hero credited, and it is spent as its attack lands.
TEST_F(SpiderCauldronTest, ADripIsBattedBackOnlyAfterItsFirstTenthOfASecond) {
    ASSERT_NE(Place({}), nullptr);
    auto* drip = new SpiderCauldronDrip(m_env.get(), qzVec3(0.0f, 6.0f, 0.0f), qzVec3(6.0f, 10.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), drip);
    Frames(2);
    HitInfo bat;
    bat.desc.attackKind = 5;
    bat.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    bat.playerIndex = 0;
    EXPECT_EQ(drip->GetHitResponse(bat), 0x01u) << "too early";
    HitInfo pound = bat;
    pound.desc.attackKind = 4;
    EXPECT_EQ(drip->GetHitResponse(pound), 0u);
    Frames(6);
    EXPECT_EQ(drip->GetHitResponse(bat), 0x101u);
    const qzVec3 before = drip->m_pBody->m_velocity;
    drip->OnDamaged(bat);
    EXPECT_NE(bat.desc.flags & 0x80000u, 0u);
    EXPECT_FLOAT_EQ(drip->m_pBody->m_velocity.x, -before.x) << "turned back toward the striker's side";
    EXPECT_FLOAT_EQ(drip->m_pBody->m_velocity.y, -before.y);
    Frames(1);
    ASSERT_EQ(drip->GetState(), SpiderCauldronDrip::kStateBatted);
    EXPECT_EQ(drip->m_combat.GetAttackMask(), 2u) << "it hurts enemies now";
    EXPECT_EQ(drip->m_combat.GetAttackHitInfo().playerIndex, 0);
    EXPECT_EQ(drip->GetHitResponse(bat), 0x01u) << "batted once only";
    drip->OnAttackLanded(nullptr, 1);
    Frames(1);
    EXPECT_FALSE(IsListed(drip)) << "spent";
}

}  // namespace spider_cauldron_test
