#include "enemies/PlagueRat.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/Explosion.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"

namespace plague_rat_test {

using enemy_fixture::Solid;

class PlagueRatTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kPlagueRatBank, fixture::WriteAnb(fixture::PlagueRatBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A rat facing left at x 0 standing on a long floor (top 0; its body is built on its node's foot).
    PlagueRat* Place(const qzVec3& hero) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_PLAGUE_RAT, 0.0f, 0.05f);
        node.scaleX = -1.0f;
        LoadLevel({node}, {Solid(-60, -2, 60, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 80.0f, 30.0f, 10.0f);
        m_hero = AddPlayer(hero);
        Frames(1);
        std::vector<PlagueRat*> rats = Objects<PlagueRat>(OBJECTTYPE_PLAGUE_RAT);
        return rats.empty() ? nullptr : rats[0];
    }
    size_t Explosions() const {
        size_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<Explosion*>(child) ? 1 : 0; });
        return count;
    }
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

// After its first second of running, it leaps at a hero straight in front within 5.2 and not lower than itself
// (the hero is placed before the frame, in which the rat runs a further 0.13 toward it).
TEST_F(PlagueRatTest, ItLeapsOnlyAtAHeroCloseInFrontAndNotBelowIt) {
    const struct {
        float ahead, up;
        bool leaps;
    } rows[] = {{5.0f, 0.0f, true}, {5.5f, 0.0f, false}, {4.0f, -0.5f, false}, {4.0f, 1.0f, true}, {-3.0f, 0.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ahead);
        PlagueRat* rat = Place(qzVec3(50.0f, 1.0f, 0.0f));
        ASSERT_NE(rat, nullptr);
        bool leapt = false;
        for (int frame = 0; frame < 90 && !leapt; ++frame) {
            // Kept exactly that far ahead of the running rat (it faces left: ahead is toward -x).
            const qzVec3 at = rat->GetPosition();
            const float ahead = rat->IsFacingLeft() ? -row.ahead : row.ahead;
            m_hero->SetPosition(qzVec3(at.x + ahead, at.y + row.up, 0.0f));
            Frames(1);
            leapt = rat->GetState() == PlagueRat::kStateLeap;
            if (frame < 55) {
                ASSERT_FALSE(leapt) << "nothing in a run's first second";
            }
        }
        EXPECT_EQ(leapt, row.leaps);
    }
}

// A kind-5 blow flips it to die as it lands, bursting; a kind-10 kill only puffs, at once.
TEST_F(PlagueRatTest, AFlippedRatDiesAsItLandsAndAKindTenKillOnlyPuffs) {
    PlagueRat* rat = Place(qzVec3(50.0f, 1.0f, 0.0f));
    ASSERT_NE(rat, nullptr);
    HitInfo flip;
    flip.desc.attackKind = 5;
    flip.desc.damage = 1.0f;
    flip.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    rat->m_combat.ReceiveHit(0, flip);
    Frames(1);
    ASSERT_EQ(rat->GetState(), PlagueRat::kStateFlipped);
    EXPECT_FALSE(rat->IsFacingLeft()) << "it turns to the striker";
    Frames(10);
    EXPECT_EQ(rat->GetState(), PlagueRat::kStateFlipped) << "up in the air";
    ASSERT_TRUE(RunUntil([&] { return rat->GetState() == Enemy::kStateDying; }, 120));
    Frames(1);
    EXPECT_GT(Explosions(), 0u);

    rat = Place(qzVec3(50.0f, 1.0f, 0.0f));
    ASSERT_NE(rat, nullptr);
    HitInfo ten = flip;
    ten.desc.attackKind = 10;
    rat->m_combat.ReceiveHit(0, ten);
    Frames(1);
    ASSERT_EQ(rat->GetState(), Enemy::kStateDying);
    EXPECT_EQ(Explosions(), 0u);
}

}  // namespace plague_rat_test
