/*
 * Runs pairs of lifts coupled through their partner names: weight on one moves both, they wait at
 * their limits, then go home. Build writes the banks, makes a level from short descriptions and
 * returns the lifts in that order, with a hero parked well away. StepOn stands the hero on a lift
 * by writing the ground contact directly, and Travel reads how far a lift has moved along its own
 * direction. Expected distances follow from speed times steps, at sixty steps a second.
 */
#include "objects/TorqueLift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture/qzMachineBanks.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace torque_lift_test {

constexpr uint16_t kAtOnce = 3;
constexpr float kQuarterTurn = 1.5707964f;

class TorqueLiftTest : public HeroStageFixture {
protected:
    struct LiftDesc {
        const char* name;
        const char* partner;
        float rotation;
        bool match;
        const char* size = nullptr;  // "SIZE", in tiles
    };
    // Lifts 12 units apart at world (10 + 12 i, 10), each naming its partner.
    std::vector<TorqueLift*> Build(const std::vector<LiftDesc>& lifts) {
        for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::LevelDesc level;
        for (size_t i = 0; i < lifts.size(); ++i) {
            std::vector<fixture::LevelPropertyDesc> keys = {{"LIFT", lifts[i].partner}};
            if (lifts[i].match) keys.push_back({"PAIR", "MATCH"});
            if (lifts[i].size) keys.push_back({"SIZE", lifts[i].size});
            // Node records hold tenths of a unit with y pointing down: lift 1 is written as (220,
            // -100) and stands at world (22, 10).
            fixture::LevelNodeDesc node =
                Node(OBJECTTYPE_TORQUE_LIFT, (10.0f + 12.0f * float(i)) * 10.0f, -100.0f, std::move(keys), kAtOnce);
            node.name = lifts[i].name;
            node.extra = lifts[i].rotation;
            level.spawnNodes.push_back(node);
        }
        BuildStage(level, qzVec3(16.0f, 10.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
        m_hero = AddHero(qzVec3(-20.0f, 0.0f, 0.0f));
        return Objects<TorqueLift>(OBJECTTYPE_TORQUE_LIFT);
    }
    // Projects the way from home onto the lift's direction, so a sunk lift reads negative and a
    // raised one positive. For a sideways lift the same number measures how far it is pushed out.
    static float Travel(const TorqueLift* lift) {
        const qzVec3 d = lift->m_pBody->GetPosition() - lift->m_home;
        return d.x * lift->m_direction.x + d.y * lift->m_direction.y;
    }
    // Steps with the hero standing on the lift (null: on neither).
    void StepOn(TorqueLift* lift, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // Written before each Step, not once, so the contact holds whatever the step itself
            // leaves in the field.
            m_hero->m_groundComp = lift ? lift->m_pBody : nullptr;
            Step();
        }
    }
    Player* m_hero = nullptr;
};

TEST_F(TorqueLiftTest, APlayerOnOneSinksItWhileItsPartnerRisesThenBothWaitAndReturnTicking) {
    auto lifts = Build({{"A", "B", 0.0f, false}, {"B", "A", 0.0f, false}});
    ASSERT_EQ(lifts.size(), 2u);
    TorqueLift* a = lifts[0];
    TorqueLift* b = lifts[1];
    ASSERT_EQ(a->GetOther(), b);
    ASSERT_EQ(b->GetOther(), a);
    // At 2 units a second a step covers 1/30, so the tolerance of 0.07 forgives about two steps of
    // delay at the start.
    StepOn(a, 31);
    EXPECT_EQ(a->m_stateMachine.GetState(), TorqueLift::kStatePressed);
    EXPECT_EQ(b->m_stateMachine.GetState(), TorqueLift::kStatePushed);
    EXPECT_NEAR(Travel(a), -1.0f, 0.07f) << "2 units/s for about half a second";
    EXPECT_NEAR(Travel(b), 1.0f, 0.07f);

    m_sounds->Clear();
    StepOn(a, 60);
    // The limit is 1.5 tiles with a slack of 0.05 inward below and outward above: each stops within a frame
    // (1/30 of a unit) of it.
    EXPECT_EQ(a->m_stateMachine.GetState(), TorqueLift::kStateIdle);
    EXPECT_EQ(b->m_stateMachine.GetState(), TorqueLift::kStateIdle);
    // With the limit at 2.4, the sinking lift stops on passing 2.35 and the rising one on passing
    // 2.45. One step adds at most 0.034, hence the windows 2.35 to 2.4 and 2.45 to 2.5.
    EXPECT_LE(Travel(a), -2.35f);
    EXPECT_GT(Travel(a), -2.4f);
    EXPECT_GE(Travel(b), 2.45f);
    EXPECT_LT(Travel(b), 2.5f);
    EXPECT_EQ(Plays(TorqueLift::kSoundStop), 2) << "each stops once at its limit and stays";
    const float bottom = Travel(a);
    StepOn(a, 60);
    EXPECT_EQ(a->m_stateMachine.GetState(), TorqueLift::kStateIdle);
    EXPECT_FLOAT_EQ(Travel(a), bottom) << "its player keeps the wait from running";

    m_sounds->Clear();
    // 29 steps are 0.48 s, just inside the wait; three more make 0.53 s and start the return.
    StepOn(nullptr, 29);
    EXPECT_EQ(a->m_stateMachine.GetState(), TorqueLift::kStateIdle) << "the wait of 0.5 s";
    StepOn(nullptr, 3);
    EXPECT_EQ(a->m_stateMachine.GetState(), TorqueLift::kStateReturning);
    EXPECT_EQ(b->m_stateMachine.GetState(), TorqueLift::kStateReturning);
    const float returningA = Travel(a), returningB = Travel(b);
    StepOn(nullptr, 60);
    EXPECT_NEAR(Travel(a) - returningA, 1.0f, 0.03f) << "1 unit/s back";
    EXPECT_NEAR(Travel(b) - returningB, -1.0f, 0.03f);
    // After one unit of return about 1.4 remain, some 85 steps at 1 unit a second, so 120 leave
    // time to arrive and rest.
    StepOn(nullptr, 120);
    for (TorqueLift* lift : {a, b}) {
        EXPECT_EQ(lift->m_stateMachine.GetState(), TorqueLift::kStateIdle);
        EXPECT_TRUE(lift->m_atHome);
        // Compared with zero this allows practically no error, so the return has to end on the
        // home position itself and not a fraction of a step beyond it.
        EXPECT_FLOAT_EQ(Travel(lift), 0.0f);
    }
    // About 2.4 s of return each, a tick on entry and every 0.4 s.
    EXPECT_GE(Plays(TorqueLift::kSoundTick), 12);
    // One tick on entry plus one per 0.4 s gives six or seven for a lift, so twelve to fourteen
    // for the pair.
    EXPECT_LE(Plays(TorqueLift::kSoundTick), 14);
}

TEST_F(TorqueLiftTest, MatchLowersBothFromEitherAndASidewaysLiftOnlyFollowsItsPartner) {
    struct Case {
        std::vector<LiftDesc> lifts;
        size_t stoodOn;
        // Measured along each lift's own direction, so 1 for the sideways lift means pushed out,
        // not raised.
        float travel[2];  // signs after half a second
    };
    // In turn: a matched pair sinks together even when the second is stood on; standing on the
    // sideways lift moves neither; standing on its upright partner sinks that one and pushes the
    // sideways one out.
    const Case cases[] = {
        {{{"A", "B", 0.0f, true}, {"B", "A", 0.0f, true}}, 1, {-1.0f, -1.0f}},
        {{{"A", "B", 0.0f, false}, {"B", "A", -kQuarterTurn, false}}, 1, {0.0f, 0.0f}},
        {{{"A", "B", 0.0f, false}, {"B", "A", -kQuarterTurn, false}}, 0, {-1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        auto lifts = Build(c.lifts);
        ASSERT_EQ(lifts.size(), 2u);
        StepOn(lifts[c.stoodOn], 31);
        for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(Travel(lifts[i]), c.travel[i], 0.07f) << "lift " << i;
        // Build adds a new hero on each pass, so the previous one is dropped from the fixture's
        // list first.
        m_heroes.clear();
    }
    auto lifts = Build({{"A", "B", 0.0f, false}, {"B", "A", -kQuarterTurn, false}});
    ASSERT_EQ(lifts.size(), 2u);
    EXPECT_EQ(lifts[1]->m_orientation, TorqueLift::kSidewaysRight);
    EXPECT_FLOAT_EQ(lifts[1]->m_direction.x, 1.0f) << "pushed out to the right";
}

TEST_F(TorqueLiftTest, ASizeThatIsNoNumberOrPastAnyShaftKeepsTheDefaultOrTheBound) {
    // NaN fails every ordered comparison, so a clamp alone can't be relied on to catch it. 1e20
    // lies far outside int32_t, where C++ leaves the conversion undefined, so the bounds have to
    // apply before converting. An ordinary fraction is cut off, not rounded: 20.9 gives 20.
    const struct {
        const char* size;
        int32_t tiles;
    } rows[] = {{"nan", TorqueLift::kDefaultTiles}, {"1e20", TorqueLift::kMaxTiles}, {"-1e20", 0}, {"20.9", 20}};
    for (const auto& row : rows) {
        auto lifts = Build({{"A", "B", 0.0f, false, row.size}, {"B", "A", 0.0f, false, row.size}});
        ASSERT_EQ(lifts.size(), 2u) << row.size;
        EXPECT_EQ(lifts[0]->m_tileCount, row.tiles) << row.size;
        EXPECT_EQ(lifts[0]->m_pTiles.size(), size_t(row.tiles)) << row.size;
        m_heroes.clear();
    }
}

TEST_F(TorqueLiftTest, PairedLiftsOfDifferentBehaviourStopTheGame) {
    // The death test runs Build in a child process, so the abort and the half-built stage don't
    // touch this one.
    EXPECT_DEATH(Build({{"A", "B", 0.0f, true}, {"B", "A", 0.0f, false}}),
                 "Torque Lifts: Behavior is different between two paired lifts!");
}

}  // namespace torque_lift_test
