/*
 * Times a wizard's cycle of idling, charging and casting, and follows the magic ball it makes
 * through being held, released or burst. Place loads a wizard with the given level keys and,
 * unless told not to, puts a hero to its left. HeldBall gives the ball until its release, after
 * which tests reach it through a pointer taken earlier or through Balls. States are read from the
 * wizard's and the ball's own state machines, and the ball reacts to a release on a later update,
 * so the frame counts matter.
 */
#include "enemies/WizardEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/FireBall.h"
#include "enemies/GearBall.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMagicBallBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace wizard_enemy_test {

using enemy_fixture::kStep;
// Comes to about 1.983 s, one frame short of two seconds. With a charge of 1.25 and a cast of 1.0,
// the default cycle is about 4.233 s.
constexpr float kFireIdle = 3.0f * 2.0f / 3.0f - 1.0f / 60.0f;

class WizardEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    WizardEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys, bool hero = true) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_WIZARD_ENEMY, 0.0f, 1.25f, std::move(keys))},
                  {enemy_fixture::Solid(-60, -4, 60, 0)});
        if (hero) AddPlayer(qzVec3(-10.0f, 1.0f, 0.0f));
        Frames(1);
        // at() throws when no wizard was built, so the test fails here instead of going on with a
        // bad pointer.
        return Objects<WizardEnemy>(OBJECTTYPE_WIZARD_ENEMY).at(0);
    }
    std::vector<MagicBall*> Balls() const { return Objects<MagicBall>(MagicBall::kObjectType); }
    // The times the wizard entered the state, from the trace's start.
    static std::vector<float> Entries(const enemy_fixture::StateTrace& trace, int32_t state) {
        std::vector<float> out;
        for (size_t i = 0; i < trace.states.size(); ++i) {
            if (trace.states[i] == state) out.push_back(trace.times[i]);
        }
        return out;
    }
};

TEST_F(WizardEnemyTest, AFireWizardCastsAboutEvery423SecondsAndChargeTimeSetsChargeAndCast) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        // CHARGE_TIME sets both lengths: 2.0 gives a charge of 2 and a cast of 2. The last row
        // shows that TYPE ignores case.
        float charge, cast;
    } rows[] = {{{}, 1.25f, 1.0f}, {{{"TYPE", "FIRE"}, {"CHARGE_TIME", "2.0"}}, 2.0f, 2.0f},
                {{{"TYPE", "fire"}}, 1.25f, 1.0f}};
    for (const auto& row : rows) {
        WizardEnemy* wizard = Place(row.keys);
        enemy_fixture::StateTrace& trace = Trace(wizard);
        // Two cycles and half a second more, about 538 frames for the default. That takes in the
        // second cast but ends before a third charge, which would start near 10.4 s.
        Frames(static_cast<int>((2.0f * (kFireIdle + row.charge + row.cast) + 0.5f) * 60.0f));
        const std::vector<float> charges = Entries(trace, WizardEnemy::kStateCharge);
        const std::vector<float> casts = Entries(trace, WizardEnemy::kStateCast);
        std::vector<float> idles = Entries(trace, Enemy::kStateNormal);
        // The erase needs a first entry, which is there because the wizard is still idling when
        // the trace begins.
        idles.erase(idles.begin());  // the one it started in
        ASSERT_EQ(charges.size(), 2u);
        ASSERT_GE(casts.size(), 1u);
        ASSERT_GE(idles.size(), 1u);
        EXPECT_NEAR(casts[0] - charges[0], row.charge, 2 * kStep);
        EXPECT_NEAR(idles[0] - casts[0], row.cast, 2 * kStep);
        EXPECT_NEAR(charges[1] - idles[0], kFireIdle, 2 * kStep);
        // Each phase ends on the update its time is reached and the next begins one update later.
        EXPECT_NEAR(charges[1] - charges[0], kFireIdle + row.charge + row.cast, 4 * kStep);
        EXPECT_EQ(wizard->m_castCount, 2);
    }
}

TEST_F(WizardEnemyTest, TheFireWizardsBallIsHeldAtTheHandThenFliesAtTheHerosSide) {
    WizardEnemy* wizard = Place({});
    ASSERT_TRUE(wizard->IsFacingLeft()) << "it faces the hero";
    // The ball appears when the charge begins, about 1.98 s in, so three seconds are enough.
    ASSERT_TRUE(RunUntil([&] { return wizard->HeldBall() != nullptr; }, 60 * 3));
    // The cast is unchecked and holds only because a wizard with no TYPE key makes fire balls. The
    // pointer is kept here since HeldBall turns null on release.
    auto* ball = static_cast<FireBall*>(wizard->HeldBall());
    Frames(2);
    EXPECT_NEAR(ball->GetPosition().x, wizard->CastPoint().x, 1e-3f);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateCharging);
    ASSERT_TRUE(RunUntil([&] { return wizard->HeldBall() == nullptr; }, 90));
    // The ball becomes active on an update after its release, not in the call that lets it go.
    Frames(1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
    // The direction carries the speed as well: 18 units a second toward the hero on the left, not
    // a unit vector.
    EXPECT_FLOAT_EQ(ball->m_direction.x, -18.0f);
}

TEST_F(WizardEnemyTest, ATimeOffsetOfTheWholeCycleStartsIdleAndOneInsideTheChargeStartsCharging) {
    const float cycle = kFireIdle + 1.25f + 1.0f;
    // A whole cycle wraps around to its start, so the wizard idles and has no ball yet.
    WizardEnemy* wizard = Place({{"TIMEOFFSET", std::to_string(cycle)}});
    EXPECT_EQ(wizard->m_stateMachine.GetState(), Enemy::kStateNormal);
    EXPECT_TRUE(Balls().empty());
    // An offset of about 2.483 s lies 0.5 s into the charge, leaving 0.75 s of the 1.25.
    wizard = Place({{"TIMEOFFSET", std::to_string(kFireIdle + 0.5f)}});
    EXPECT_EQ(wizard->m_stateMachine.GetState(), WizardEnemy::kStateCharge);
    EXPECT_EQ(Balls().size(), 1u) << "the ball is made at once";
    enemy_fixture::StateTrace& trace = Trace(wizard);
    ASSERT_TRUE(RunUntil([&] { return wizard->m_stateMachine.GetState() == WizardEnemy::kStateCast; }, 120));
    EXPECT_NEAR(trace.Now(), 0.75f, 2 * kStep) << "the head start shortens the charge";
}

TEST_F(WizardEnemyTest, AQuickCastMakesABallOnTheFirstFrameAndReleasesItOnTheNext) {
    // The level is loaded without Place so that the frames can stop as soon as the wizard exists,
    // which may be before its first update.
    LoadLevel({enemy_fixture::Node(OBJECTTYPE_WIZARD_ENEMY, 0.0f, 1.25f, {{"QUICKCAST", "TRUE"}})},
              {enemy_fixture::Solid(-60, -4, 60, 0)});
    ASSERT_TRUE(RunUntil([&] { return !Objects<WizardEnemy>(OBJECTTYPE_WIZARD_ENEMY).empty(); }, 3));
    WizardEnemy* wizard = Objects<WizardEnemy>(OBJECTTYPE_WIZARD_ENEMY).at(0);
    if (wizard->m_stateMachine.m_starting) Frames(1);  // its first update
    // Its first update charges and casts at once; the ball starts flying on the next.
    ASSERT_EQ(Balls().size(), 1u);
    MagicBall* ball = Balls()[0];
    EXPECT_EQ(wizard->m_castCount, 1);
    // The wizard has already let go, yet the ball is not active until the next frame.
    EXPECT_EQ(wizard->HeldBall(), nullptr);
    EXPECT_EQ(wizard->m_stateMachine.GetState(), WizardEnemy::kStateCast);
    EXPECT_NE(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
    Frames(1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
}

TEST_F(WizardEnemyTest, KilledWhileChargingItsBallExplodesWhereItIs) {
    WizardEnemy* wizard = Place({{"QUICKCAST", "FALSE"}});
    ASSERT_TRUE(RunUntil([&] { return wizard->HeldBall() != nullptr; }, 60 * 3));
    MagicBall* ball = wizard->HeldBall();
    // Five frames are far less than the 1.25 s charge, so the ball is still in the hand when the
    // wizard dies.
    Frames(5);
    const qzVec3 at = ball->GetPosition();
    wizard->RequestState(Enemy::kStateDying);
    // The request is acted on during updates, so frames must pass before the ball is seen
    // bursting.
    Frames(2);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateBursting);
    EXPECT_TRUE(ball->m_pAnim->IsSequence("explode"));
    EXPECT_NEAR(ball->GetPosition().x, at.x, 1e-3f);
}

TEST_F(WizardEnemyTest, ADarkWizardWithNoHeroReleasesAlongItsFacingAt11) {
    WizardEnemy* wizard = Place({{"TYPE", "DARK"}, {"FACING", "LEFT"}}, false);
    const float standsAt = wizard->GetPosition().y;
    // Waiting for both the count and the empty hand makes sure the ball has been released, not
    // just made.
    ASSERT_TRUE(RunUntil([&] { return wizard->m_castCount == 1 && !wizard->HeldBall(); }, 60 * 4));
    ASSERT_EQ(Balls().size(), 1u);
    EXPECT_NEAR(wizard->GetPosition().y, standsAt, 0.01f) << "it stays where it stands";
    auto* ball = static_cast<DarkBall*>(Balls().at(0));
    EXPECT_FLOAT_EQ(ball->m_direction.x, -11.0f);
    EXPECT_FLOAT_EQ(ball->m_direction.y, 0.0f);
    EXPECT_FLOAT_EQ(wizard->m_combat.m_health, 2.0f);
}

TEST_F(WizardEnemyTest, AGoldWizardCastsOnceThenIdles1000LoopsAndWithoutItsMarkerAimsAlongItsFacing) {
    WizardEnemy* wizard = Place({{"TYPE", "GOLD"}, {"FACING", "LEFT"}}, false);
    // A gold wizard opens with a wait of its own instead of the idle state the fire wizard starts
    // in.
    EXPECT_EQ(wizard->m_stateMachine.GetState(), WizardEnemy::kStateFirstWait);
    ASSERT_TRUE(RunUntil([&] { return wizard->m_castCount == 1; }, 60 * 3));
    // The cast is already counted while the ball is still held, and its direction is set by then.
    auto* gold = static_cast<GoldBall*>(wizard->HeldBall());
    ASSERT_NE(gold, nullptr);
    EXPECT_FLOAT_EQ(gold->m_direction.x, -18.0f);
    EXPECT_FLOAT_EQ(gold->m_direction.y, 0.0f);
    EXPECT_EQ(wizard->m_idleLoops, WizardEnemy::kGoldIdleLoops);
    // In these ten seconds a fire wizard would have cast twice more; the long idle keeps the count
    // at 1.
    Frames(60 * 10);
    EXPECT_EQ(wizard->m_castCount, 1);
    EXPECT_EQ(wizard->m_stateMachine.GetState(), Enemy::kStateNormal);
    EXPECT_FLOAT_EQ(wizard->m_idleTime, WizardEnemy::kGoldIdleTime);
}

}  // namespace wizard_enemy_test
