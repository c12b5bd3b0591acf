#include "enemies/PropellerMinion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace propeller_minion_test {

using enemy_fixture::Solid;

class PropellerMinionTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kPropellerMinionBank, fixture::WriteAnb(fixture::PropellerMinionBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A minion at x 0 standing on a floor from x -40 to 40 (top 0; its body is built on its node's foot), in a room
    // from y -2 up, and a hero at `hero`.
    PropellerMinion* Place(const qzVec3& hero) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_PROPELLER_MINION, 0.0f, 0.05f)}, {Solid(-40, -2, 40, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 18.0f, 0.0f), 120.0f, 40.0f, 10.0f);
        m_hero = AddPlayer(hero);
        Frames(2);
        std::vector<PropellerMinion*> minions = Objects<PropellerMinion>(OBJECTTYPE_PROPELLER_MINION);
        return minions.empty() ? nullptr : minions[0];
    }
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

// Perched, it stays frozen until a hero comes within 24 across, at any height, or strikes it.
TEST_F(PropellerMinionTest, APerchedMinionWakesForAHeroWithin24AcrossOrAHit) {
    PropellerMinion* minion = Place(qzVec3(25.0f, 1.0f, 0.0f));
    ASSERT_NE(minion, nullptr);
    Frames(120);
    EXPECT_EQ(minion->GetState(), PropellerMinion::kStatePerched);
    EXPECT_FLOAT_EQ(minion->m_pAnim->m_speed, 0.0f) << "frozen";
    m_hero->SetPosition(qzVec3(23.0f, 15.0f, 0.0f));
    EXPECT_TRUE(RunUntil([&] { return minion->GetState() == PropellerMinion::kStateReady; }, 60)) << "far above, yet near across";

    minion = Place(qzVec3(30.0f, 1.0f, 0.0f));
    ASSERT_NE(minion, nullptr);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    minion->m_combat.ReceiveHit(0, hit);
    EXPECT_TRUE(RunUntil([&] { return minion->GetState() != PropellerMinion::kStatePerched; }, 3)) << "a hit wakes it";
}

// Ready, it hops at a hero 10 to 38 away (a hero exactly 10 away is a running hop), in place at one nearer.
TEST_F(PropellerMinionTest, AHopTowardAHeroExactlyTenAwayIsARunningHop) {
    const struct {
        float heroX;
        float runSpeed;
    } rows[] = {{10.0f, PropellerMinion::kRunSpeed}, {-10.0f, -PropellerMinion::kRunSpeed}, {9.9f, 0.0f}, {38.0f, 26.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroX);
        PropellerMinion* minion = Place(qzVec3(row.heroX, 1.0f, 0.0f));
        ASSERT_NE(minion, nullptr);
        // Exactly the distance asked, from the body's own x.
        m_hero->SetPosition(qzVec3(minion->GetPosition().x + row.heroX, 1.0f, 0.0f));
        minion->m_actionCooldown = 0.0f;
        minion->RequestState(PropellerMinion::kStateReady);
        ASSERT_TRUE(RunUntil([&] { return minion->GetState() == PropellerMinion::kStateHop; }, 10));
        EXPECT_FLOAT_EQ(minion->m_runSpeed, row.runSpeed);
        EXPECT_GE(minion->m_actionCooldown, 0.6333f);
        EXPECT_LE(minion->m_actionCooldown, 1.8667f);
    }
}

// Falling low in its room, it spins its propeller and rises over the hero, hovers and strikes again; the skid
// loses a fixed 1.0833 every frame.
TEST_F(PropellerMinionTest, FallingLowInTheRoomItRisesHoversAndStrikesAgain) {
    PropellerMinion* minion = Place(qzVec3(5.0f, 1.0f, 0.0f));
    ASSERT_NE(minion, nullptr);
    minion->SetPosition(qzVec3(0.0f, 8.0f, 0.0f));
    m_env->m_currentBounds.Set(qzVec3(0.0f, 22.0f, 0.0f), 120.0f, 20.0f, 10.0f);  // the room's bottom at y 2
    enemy_fixture::StateTrace& trace = Trace(minion);
    minion->RequestState(PropellerMinion::kStateFall);
    ASSERT_TRUE(RunUntil([&] { return minion->GetState() == PropellerMinion::kStateHover; }, 240));
    EXPECT_EQ(trace.From(PropellerMinion::kStateFall),
              (std::vector<int32_t>{PropellerMinion::kStateFall, PropellerMinion::kStatePropellerRise,
                                    PropellerMinion::kStateHover}));
    EXPECT_GT(minion->GetPosition().y, 1.0f + 2.2f) << "risen over the hero";
    ASSERT_TRUE(RunUntil([&] { return minion->GetState() != PropellerMinion::kStateHover; }, 60));
    const int32_t strike = minion->GetState();
    EXPECT_TRUE(strike == PropellerMinion::kStateLunge || strike == PropellerMinion::kStateJumpAttack) << strike;

    minion->m_runSpeed = 26.0f;
    minion->RequestState(PropellerMinion::kStateSkid);
    Frames(2);
    ASSERT_EQ(minion->GetState(), PropellerMinion::kStateSkid);
    const float before = minion->m_runSpeed;
    Frames(3);
    EXPECT_NEAR(minion->m_runSpeed, before - 3.0f * PropellerMinion::kSkidLossPerFrame, 1e-3f);
}

}  // namespace propeller_minion_test
