// The leech orb: its burst, rest and homing flight with a turn step per update, the darkness orbs' speed ramp,
// and the catch that heals or gives magic, with the dead and the non-player targets that never catch it.
#include "heroes/LeechOrb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fixture/qzKingBankWriter.h"
#include "player/PlayerFixture.h"
#include "tables/ObjectType.h"
#include "qzRandom.h"

namespace leech_orb_test {

using player_test::kFrame;

// Swaps global state for the length of each test: g_random is saved, reseeded and put back, so the
// draws here repeat from run to run and leave no trace on later tests.
class LeechOrbTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_savedRandom = g_random;
        g_random.Seed(7);
        // Both orb banks must be in the folder before a test builds its first orb; the two recipes
        // differ in colour only.
        m_folder->Write(fixture::kDemoLeechOrbBank, fixture::WriteAnb(fixture::OrbBankRecipe(0xff00ff00u)));
        m_folder->Write(fixture::kDemoDarknessOrbBank, fixture::WriteAnb(fixture::OrbBankRecipe(0xffff00ffu)));
    }
    void TearDown() override {
        // The orbs were built on m_env, so they go before the base class takes its environment
        // down.
        m_orbs.clear();
        g_random = m_savedRandom;
        PlayerTest::TearDown();
    }
    player_test::TestPlayer* Hero(const qzVec3& at) {
        player_test::TestPlayer* hero = Make(nullptr, 0, player_test::kArmouredTuning, at);
        hero->m_objectType = OBJECTTYPE_PLAYER;
        // Without gravity the hero stays where it was put, and the distances in the tests hold.
        hero->SetGravityY(0.0f);
        return hero;
    }
    // A hero under the root, as the stage holds its players (the orb aims at the first one); the root owns it.
    player_test::TestPlayer* HeroUnderRoot(const qzVec3& at) {
        player_test::TestPlayer* hero = Hero(at);
        // release() gives up the pointer without deleting it, and pop_back() then drops the empty
        // slot. Left in m_players, the hero would have two owners.
        m_players.back().release();
        m_players.pop_back();
        qzEntity::AddChild(m_env->GetRootEntity(), hero);
        return hero;
    }
    // The returned pointer is borrowed. It survives growth of m_orbs, since only the unique_ptr
    // moves, but not a pop_back() or clear().
    LeechOrb* Orb(const qzVec3& at, int32_t mode) {
        m_orbs.emplace_back(new LeechOrb(m_env, at, mode));
        return m_orbs.back().get();
    }
    static float Speed(const LeechOrb* orb) { return std::hypot(orb->m_velocity.x, orb->m_velocity.y); }

    std::vector<std::unique_ptr<LeechOrb>> m_orbs;
    qzRandom m_savedRandom{1};
};

TEST_F(LeechOrbTest, ItBurstsRestsThenHomesTurningAtMostATurnStepPerUpdate) {
    player_test::TestPlayer* hero = HeroUnderRoot(qzVec3(200.0f, 0.0f, 0.0f));
    LeechOrb* orb = Orb(qzVec3(), LeechOrb::kModeHealth);
    EXPECT_EQ(orb->m_target.Get(), hero) << "the first player under the root";
    EXPECT_EQ(orb->m_objectType, 323u);
    const qzVec3 start = orb->GetPosition();
    int frame = 0;
    // The frame count carries on into the next loop, so both limits, 0.25 s and 0.32 s, are
    // measured from the orb's birth.
    for (; frame * kFrame < 0.25f; ++frame) orb->Update(kFrame);
    const float burst = std::hypot(orb->GetPosition().x - start.x, orb->GetPosition().y - start.y);
    EXPECT_GE(burst, 1.0f);
    EXPECT_LE(burst, 3.0f);
    const qzVec3 rest = orb->GetPosition();
    for (; frame * kFrame < 0.32f; ++frame) orb->Update(kFrame);
    EXPECT_EQ(orb->GetState(), LeechOrb::kStateBurst) << "resting until 0.35 s";
    EXPECT_FLOAT_EQ(orb->GetPosition().x, rest.x);
    // Three more updates carry the clock from just past 0.32 s over the 0.35 s mark.
    for (int i = 0; i < 3; ++i) orb->Update(kFrame);
    ASSERT_EQ(orb->GetState(), LeechOrb::kStateFly);
    float heading = orb->m_heading;
    for (int i = 0; i < 20; ++i) {
        orb->Update(kFrame);
        EXPECT_NEAR(Speed(orb), 22.0f, 1e-3f);
        // The bound is per update, as heading is refreshed each round: 20 updates may turn the orb
        // by up to 3.0 in all. The difference is taken raw, so a jump of a full turn would fail.
        EXPECT_LE(std::fabs(orb->m_heading - heading), 0.15f + 1e-5f) << "update " << i;
        heading = orb->m_heading;
    }
}

TEST_F(LeechOrbTest, DarknessOrbsSpeedUpToThirtyTwoAndHealthOrbsOnlyRetune) {
    // Far enough that no orb arrives: even 32 a second for 3.1 s covers only about 99 of the 500.
    HeroUnderRoot(qzVec3(500.0f, 0.0f, 0.0f));
    struct Case {
        int32_t mode;
        float at074, at130, at310Min, at310Max;
    };
    for (const Case& c : {Case{1, 22.0f, 32.0f, 32.0f, 32.0f}, Case{2, 22.0f, 32.0f, 32.0f, 32.0f},
                          Case{0, 22.0f, 22.0f, 22.0f, 24.0f}}) {
        LeechOrb* orb = Orb(qzVec3(), c.mode);
        orb->Start();
        float t = 0.0f;
        // t is captured by reference, so each call continues from the last one and ends less than
        // a frame past its mark.
        auto runTo = [&](float until) {
            while (t < until) {
                orb->Update(kFrame);
                t += kFrame;
            }
        };
        runTo(0.74f);
        EXPECT_NEAR(Speed(orb), c.at074, 1e-3f) << "mode " << c.mode;
        runTo(1.3f);
        EXPECT_NEAR(Speed(orb), c.at130, 1e-3f) << "mode " << c.mode;
        runTo(3.1f);
        EXPECT_GE(Speed(orb), c.at310Min - 1e-3f) << "mode " << c.mode;
        EXPECT_LE(Speed(orb), c.at310Max + 1e-3f) << "mode " << c.mode;
    }
}

TEST_F(LeechOrbTest, TheCatchAtAStrictGapHealsOrGivesMagicAndDeadOrNonPlayerTargetsNeverCatch) {
    enum Target { kHurt, kFull, kDead, kObject };
    struct Case {
        const char* name;
        int32_t mode;
        Target target;
        float gap;
        bool caught;
        float health;  // after two orbs, of 8
        uint8_t magic;
    };
    // Each row's totals come from two orbs: health 5 + 1 + 1 = 7, magic 4 + 4 = 8 or 30 + 30 = 60.
    // Full health stays capped at 8.
    const Case cases[] = {
        {"heals", 0, kHurt, 1.59f, true, 7.0f, 0},
        {"exactly 1.6 apart", 0, kHurt, 1.6f, false, 5.0f, 0},
        {"full health still goes", 0, kFull, 1.0f, true, 8.0f, 0},
        {"darkness", 1, kHurt, 1.0f, true, 5.0f, 8},
        {"large darkness", 2, kHurt, 1.0f, true, 5.0f, 60},
        {"dead target", 0, kDead, 0.5f, false, 0.0f, 0},
        {"not a player", 0, kObject, 0.0f, false, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player_test::TestPlayer* hero = Hero(qzVec3());
        hero->m_combat.m_maxHealth = 8.0f;
        hero->m_combat.m_health = c.target == kFull ? 8.0f : 5.0f;
        // Above the largest total of 60, so the cap can't hide a wrong amount.
        hero->m_maxMagic = 100;
        hero->m_magic = 0;
        if (c.target == kDead) {
            Enter(hero, Player::kStateDeathHit);
            hero->m_combat.m_health = 0.0f;
        }
        if (c.target == kObject) hero->m_objectType = OBJECTTYPE_PLAYER + 1;
        // The gap on one axis, then on the other.
        for (const qzVec3& gap : {qzVec3(c.gap, 0.0f, 0.0f), qzVec3(0.0f, -c.gap, 0.0f)}) {
            LeechOrb* orb = Orb(hero->GetPosition() + gap, c.mode);
            orb->SetTarget(hero);
            orb->Start();
            // A zero-length step runs the catch check without flying the orb, so the gap tested is
            // exactly the one in the row.
            orb->Update(0.0f);
            EXPECT_EQ(orb->IsDead(), c.caught) << gap.x << ", " << gap.y;
            // Drops the second orb so that back() below is the first. With the 0.0 gap of the last
            // row neither is dropped, and back() is the second.
            if (gap.y != 0.0f) m_orbs.pop_back();
        }
        LeechOrb* orb = m_orbs.back().get();
        if (c.target != kDead) {
            EXPECT_FLOAT_EQ(hero->m_combat.m_health, c.health);
        }
        EXPECT_EQ(hero->m_magic, c.magic);
        if (c.target == kDead) {
            orb->Update(kFrame);
            EXPECT_EQ(orb->GetState(), LeechOrb::kStateFade);
            const bool shown = orb->m_pAnim->m_visible;
            orb->Update(kFrame);
            EXPECT_NE(orb->m_pAnim->m_visible, shown) << "it blinks";
            // The count bounds the wait, so an orb that never dies fails the check below instead
            // of hanging the test.
            for (int i = 0; i < 16 && !orb->IsDead(); ++i) orb->Update(kFrame);
            EXPECT_TRUE(orb->IsDead()) << "gone after 0.25 s";
        }
        if (c.target == kObject) {
            for (int i = 0; i < 7300 && !orb->IsDead(); ++i) orb->Update(kFrame);
            EXPECT_TRUE(orb->IsDead()) << "gone after 120 s";
            EXPECT_FLOAT_EQ(hero->m_combat.m_health, 5.0f);
        }
        // Orbs go before the heroes they target, and the next row starts with both lists empty.
        m_orbs.clear();
        m_players.clear();
    }
}

}  // namespace leech_orb_test
