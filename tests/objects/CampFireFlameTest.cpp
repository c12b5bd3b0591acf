/*
 * Drives a camp fire through its night, dream and day states and through the hits that bury it.
 * SetUp writes the two banks the stage needs, then builds an empty stage with a floor and one
 * flame. Tests move the flame with RequestState, or call Wake to get to where digs count, then
 * send hits through Dig and run updates with Step. A hit is taken at once but mostly answered
 * later, when its hurt time runs out, so the number of updates between the two matters. Results
 * are read from the flame's own counters, its sequence, the sounds played and the unlocks.
 */
#include "objects/CampFireFlame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture/qzDigBanks.h"
#include "fixture/qzTownPropBanks.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"

namespace camp_fire_flame_test {

const qzVec3 kFire(10.0f, -4.0f, 0.0f);
// A quarter second is 15 updates at 60 a second. The tests stop at 13 updates to see no reaction
// yet and at 16 to see it.
constexpr float kDigStun = 0.25f;

class CampFireFlameTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The old watch is destroyed before the new one is built. Assigning alone would construct
        // the second while the first was still alive.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        WriteBank(fixture::kCampFireFlameBank, fixture::CampFireFlameRecipe());
        WriteBank(fixture::kDirtPileBank, fixture::DirtPileRecipe());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        AddStaticBox(qzVec3(10.0f, -8.0f, 0.0f), qzVec3(60.0f, 2.0f, 1.0f));
        m_flame = new CampFireFlame(m_env.get(), kFire);
        qzEntity::AddChild(m_env->GetRootEntity(), m_flame);
    }
    // The day fire, ready to be dug (past its first 70 updates).
    void Wake() {
        m_flame->RequestState(CampFireFlame::kState_Dream);
        Step(2);
        m_flame->RequestState(CampFireFlame::kState_Awake);
        Step(CampFireFlame::kRefusedUpdates);
    }
    // Returns what the combat part answers, where 0 means the hit was refused. The defaults make a
    // plain dig worth one health point, and other tests change the kind, flags or stun to reach
    // the special cases.
    uint32_t Dig(int32_t kind = 3, uint32_t flags = 0, float stun = kDigStun) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.stunTime = stun;
        hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
        return m_flame->m_combat.ReceiveHit(0, hit);
    }
    bool Shows(const char* sequence) const { return m_flame->m_anim->IsSequence(sequence); }
    bool Buried() const { return std::count(Unlocked().begin(), Unlocked().end(), CampFireFlame::kAchievementBuried) > 0; }

    CampFireFlame* m_flame = nullptr;
};

TEST_F(CampFireFlameTest, ItBurnsAtNightHidesForTheDreamAndSmouldersInTheMorning) {
    // The flame shifts itself from the point it is given: (10, -4) becomes (4.5, -2.39).
    EXPECT_EQ(m_flame->GetPosition(), kFire + qzVec3(-5.5f, 1.61f, 0.0f));
    EXPECT_EQ(m_flame->m_cullMode, 0);
    Step();
    EXPECT_TRUE(Shows("fire"));
    EXPECT_TRUE(m_flame->m_anim->m_visible);
    m_flame->RequestState(CampFireFlame::kState_Dream);
    Step();
    EXPECT_FALSE(m_flame->m_anim->m_visible);
    m_flame->RequestState(CampFireFlame::kState_Awake);
    Step();
    EXPECT_TRUE(m_flame->m_anim->m_visible);
    EXPECT_TRUE(Shows("fireDay"));
}

TEST_F(CampFireFlameTest, OnlyDigsAreTakenAndOnlyAfterTheFirstSeventyUpdatesOfTheDay) {
    HitInfo dig;
    dig.desc.attackKind = 3;
    Step();
    EXPECT_EQ(m_flame->GetHitResponse(dig), 0u) << "at night";
    m_flame->RequestState(CampFireFlame::kState_Awake);
    // 69 updates after the request the dig is still refused. The single Step that follows makes
    // 70, and the same hit is then taken.
    Step(CampFireFlame::kRefusedUpdates - 1);
    EXPECT_EQ(m_flame->GetHitResponse(dig), 0u) << "update 69 of the day";
    Step();
    const struct {
        int32_t kind;
        uint32_t flags;
        // Kind 3 is taken without flags. Kind 1 needs bit 7 or bit 11, while bit 6 does nothing
        // for kind 5.
        uint32_t response;
    } cases[] = {{3, 0, 1}, {1, 0, 0}, {20, 0, 0}, {1, 1u << 7, 1}, {1, 1u << 11, 1}, {5, 1u << 6, 0}};
    for (const auto& c : cases) {
        HitInfo hit;
        hit.desc.attackKind = c.kind;
        hit.desc.flags = c.flags;
        EXPECT_EQ(m_flame->GetHitResponse(hit), c.response) << "kind " << c.kind << " flags " << c.flags;
    }
}

TEST_F(CampFireFlameTest, FiveDigsBuryItEachThrowingMoneyAndTheLastMakesItUpToOneHundredFifty) {
    Wake();
    const char* sequences[] = {"fireBuried1", "fireBuried2", "fireBuried3", "fireBuried4"};
    uint32_t dropped = 0;
    for (int dig = 0; dig < 4; ++dig) {
        SCOPED_TRACE(dig);
        ASSERT_NE(Dig(), 0u);
        Step(int(kDigStun * 60.0f) - 2);
        EXPECT_EQ(m_flame->m_buryStep, dig) << "it reacts when the hurt time runs out";
        Step(3);
        EXPECT_EQ(m_flame->m_buryStep, dig + 1);
        EXPECT_TRUE(Shows(sequences[dig]));
        // The counter only holds the running total, so the last total is subtracted to get this
        // dig's share.
        const uint32_t drop = m_flame->m_valueDropped - dropped;
        EXPECT_GE(drop, 5u);
        EXPECT_LE(drop, 11u);
        dropped = m_flame->m_valueDropped;
        EXPECT_EQ(Plays(CampFireFlame::kSoundReaction), dig + 1);
    }
    // The fifth drop fills the total up to 40 and adds 110, so this holds only while the first
    // four stay under 40. With 30 thrown so far the last dig adds 10 + 110 and ends at 150.
    ASSERT_LT(dropped, CampFireFlame::kFinalTarget);
    ASSERT_NE(Dig(), 0u);
    // Health is gone as soon as the hit is received. The sequence and the money wait for the hurt
    // time.
    EXPECT_EQ(m_flame->m_combat.m_health, 0.0f);
    Step(int(kDigStun * 60.0f) + 1);
    EXPECT_TRUE(Shows("fireBuried5"));
    EXPECT_EQ(m_flame->m_valueDropped, 150u) << "110 and what was missing to 40";
    EXPECT_TRUE(Buried());
    EXPECT_EQ(Plays(CampFireFlame::kSoundReaction), 5);
    EXPECT_EQ(Dig(), 0u) << "buried for good";
    Step(30);
    EXPECT_EQ(Plays(CampFireFlame::kSoundReaction), 5);
}

TEST_F(CampFireFlameTest, PastFortyThrownTheFinalDropIsExactlyOneHundredTen) {
    Wake();
    // One health point left makes the next dig the last. With 41 already thrown nothing is missing
    // to 40, so 41 + 110 = 151.
    m_flame->m_combat.m_health = 1.0f;
    m_flame->m_valueDropped = 41;
    Dig();
    Step(int(kDigStun * 60.0f) + 1);
    EXPECT_EQ(m_flame->m_valueDropped, 151u);
    EXPECT_TRUE(Buried());
}

TEST_F(CampFireFlameTest, AHitWithBitElevenBuriesItAtOnceWithADropPerHealthPointLeft) {
    Wake();
    m_flame->m_valueDropped = 100;  // past 40: the final drop is 110
    ASSERT_NE(Dig(1, 1u << 11, 1.0f), 0u);
    EXPECT_TRUE(m_flame->m_instantBury);
    Step();
    EXPECT_EQ(m_flame->m_combat.m_health, 0.0f);
    // The hit takes one of five points and leaves four. Four drops of 5 to 11 give 20 to 44 on top
    // of the final 110, and all of it falls in one update although the stun was a whole second.
    const uint32_t small = m_flame->m_valueDropped - 100 - CampFireFlame::kFinalBase;
    EXPECT_GE(small, 4u * 5u) << "four drops for the four points left";
    EXPECT_LE(small, 4u * 11u);
    EXPECT_TRUE(Shows("fireBuried5"));
    EXPECT_TRUE(Buried());
    EXPECT_EQ(Plays(CampFireFlame::kSoundReaction), 1);
    EXPECT_EQ(Dig(), 0u);
}

TEST_F(CampFireFlameTest, AHitThatAsksForAnImmediateReactionDigsOnceNotEveryUpdate) {
    Wake();
    ASSERT_NE(Dig(20, 1u << 7, 0.0f), 0u);
    Step();
    EXPECT_EQ(m_flame->m_buryStep, 1);
    // Thirty more updates with no new hit would show a reaction that was not cleared after it ran.
    Step(30);
    EXPECT_EQ(m_flame->m_buryStep, 1);
    EXPECT_EQ(Plays(CampFireFlame::kSoundReaction), 1);
}

TEST_F(CampFireFlameTest, AStrikeThatIsNoDigHasItsHurtTimeCutToOneUpdate) {
    Wake();
    ASSERT_NE(Dig(1, 1u << 7, 1.0f), 0u);
    // Read before any update, so the cut from a second to 1/60 happens while the hit is being
    // received.
    EXPECT_FLOAT_EQ(m_flame->m_combat.m_stunTime, 1.0f / 60.0f);
    Step();
    EXPECT_EQ(m_flame->m_buryStep, 1);
}

}  // namespace camp_fire_flame_test
