#include "enemies/Popout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace popout_test {

using enemy_fixture::Solid;

class PopoutTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, bank] : fixture::WorkshopBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A turret at x 0 (facing right, so its home lies 0.6 left of its node) on a floor of top 0, and a hero at
    // heroX on the floor; a wall at x 20.
    Popout* Place(float heroX) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_POPOUT, 0.0f, 0.7f)}, {Solid(-20, -2, 20, 0), Solid(20, -2, 22, 10)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 5.0f, 0.0f), 60.0f, 30.0f, 10.0f);
        m_hero = AddPlayer(qzVec3(heroX, 1.0f, 0.0f));
        Frames(1);
        std::vector<Popout*> turrets = Objects<Popout>(OBJECTTYPE_POPOUT);
        return turrets.empty() ? nullptr : turrets[0];
    }
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

// A hero beside the hidden turret keeps it down; with the hero away it pops once it has hidden 1.5 s, shoots,
// ducks and hides 1.5 s again before its next pop.
TEST_F(PopoutTest, AHeroCloseByKeepsItHiddenAndAwayItPopsAfterHidingItsTime) {
    Popout* turret = Place(2.0f);
    ASSERT_NE(turret, nullptr);
    EXPECT_NEAR(turret->m_homePosition.x, 0.0f - 0.6f, 1e-3f);
    Frames(180);
    EXPECT_EQ(turret->GetState(), Popout::kStateHiding) << "the hero within 6 keeps it down";
    m_hero->SetPosition(qzVec3(9.0f, 1.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(turret);
    size_t shots = 0;
    ASSERT_TRUE(RunUntil([&] {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (dynamic_cast<PopoutProjectile*>(child)) shots = std::max<size_t>(shots, 1);
        });
        return trace.states.size() >= 6;
    }, 300));
    const std::vector<int32_t> cycle = {Popout::kStateHiding, Popout::kStateRising, Popout::kStateShooting,
                                        Popout::kStateSinking, Popout::kStateHiding, Popout::kStateRising};
    EXPECT_EQ(trace.states, cycle);
    EXPECT_LT(trace.times[1], 0.05f) << "hidden long enough already, it pops as the hero leaves";
    EXPECT_NEAR(trace.times[2] - trace.times[1], 0.4f, 0.03f) << "up, then shooting 0.4 s into the rise";
    EXPECT_NEAR(trace.times[5] - trace.times[4], Popout::kHideTime, 0.03f);
    EXPECT_EQ(shots, 1u) << "its volley";
}

// Hidden it takes no damage, but a kind-5 hit forces it up high, four times as fast, and it stays up while the
// hero is in reach.
TEST_F(PopoutTest, AKindFiveHitForcesItOutHighAndFastWhereItStays) {
    Popout* turret = Place(2.0f);
    ASSERT_NE(turret, nullptr);
    HitInfo sword = Hit(1);
    turret->AdjustDamage(sword);
    EXPECT_FLOAT_EQ(sword.desc.damage, 0.0f);
    HitInfo dig = Hit(5);
    turret->m_combat.ReceiveHit(0, dig);
    Frames(1);
    ASSERT_EQ(turret->GetState(), Popout::kStateRising);
    EXPECT_FALSE(turret->m_lowPop);
    EXPECT_FLOAT_EQ(turret->m_digHitTime, 1.0f);
    Frames(int(0.15f * 60.0f) + 1);
    EXPECT_NEAR(turret->GetPosition().y, turret->m_homePosition.y + Popout::kHighPop, 0.05f) << "up in 0.15 s";
    Frames(30);
    EXPECT_EQ(turret->GetState(), Popout::kStateRising) << "the hero in reach does not send it down";
}

// A shot of a high pop rises 0.1 s at 15, then flies level at its launch speed, and bursts on a wall.
TEST_F(PopoutTest, AHighShotRisesATenthOfASecondThenFliesLevelAndBurstsOnAWall) {
    ASSERT_NE(Place(-10.0f), nullptr);
    auto* shot = new PopoutProjectile(m_env.get(), qzVec3(10.0f, 3.0f, 0.0f), qzVec3(12.0f, 15.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
    Frames(3);
    EXPECT_NEAR(shot->m_pBody->m_velocity.y, 15.0f, 1e-3f);
    const float risen = shot->GetPosition().y;
    EXPECT_GT(risen, 3.0f);
    Frames(5);
    EXPECT_FLOAT_EQ(shot->m_pBody->m_velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(shot->m_pBody->m_velocity.x, 12.0f);
    const float level = shot->GetPosition().y;
    Frames(10);
    EXPECT_NEAR(shot->GetPosition().y, level, 1e-3f);
    EXPECT_TRUE(RunUntil([&] { return !IsListed(shot); }, 90)) << "it bursts on the wall at x 20";
}

}  // namespace popout_test
