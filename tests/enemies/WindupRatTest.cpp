#include "enemies/WindupRat.h"

#include <gtest/gtest.h>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace windup_rat_test {

using enemy_fixture::kStep;
using enemy_fixture::Solid;

class WindupRatTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kWindupRatBank, fixture::WriteAnb(fixture::WindupRatBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A rat with the default keys built on a floor from x -40 to 40 (top 0) at x 0, facing right, when the level
    // clock reads `clock`.
    WindupRat* Build(float clock = 0.0f) {
        LoadLevel({}, {Solid(-40, -2, 40, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        m_env->m_totalTime = clock;
        auto* rat = new WindupRat(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), rat);
        return rat;
    }
    qzPhysicsCharacter* Body(WindupRat* rat) { return rat->m_pBody->AsCharacter(); }
};

TEST_F(WindupRatTest, TheLevelClockStartsItWoundDownForTheRestOfTheOffTime) {
    WindupRat* rat = Build(3.5f);
    AddPlayer(qzVec3(-30.0f, 20.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(rat);
    ASSERT_TRUE(RunUntil([&] { return rat->GetState() == WindupRat::kStateWindUp; }, 200));
    ASSERT_GE(trace.states.size(), 3u);  // the first is the state the trace began in
    EXPECT_EQ(trace.states[1], WindupRat::kStateWoundDown);
    EXPECT_NEAR(trace.times.back() - trace.times[1], 0.75f + 0.5f, 2.0f * kStep);
    ASSERT_TRUE(RunUntil([&] { return rat->GetState() == WindupRat::kStateRun; }, 60)) << "the wind-up plays out";
    EXPECT_FLOAT_EQ(rat->m_offExtra, 0.0f);

    WindupRat* onTime = Build(1.0f);
    Frames(1);
    EXPECT_EQ(onTime->GetState(), WindupRat::kStateRun);
}

TEST_F(WindupRatTest, AHeroLevelWithItDoublesItsSpeedOverAFifthOfASecond) {
    WindupRat* rat = Build();
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(-20.0f, 1.0f, 0.0f));  // behind it: no lunge
    Frames(2);
    ASSERT_EQ(rat->GetState(), WindupRat::kStateRun);
    EXPECT_NEAR(Body(rat)->m_velocity.x, 7.0f * (1.0f + 2.0f * kStep / 0.2f), 0.05f);
    Frames(12);
    EXPECT_FLOAT_EQ(Body(rat)->m_velocity.x, 14.0f);
    // Out of the band it runs at its own speed while the boost winds down: a hero back soon finds it half boosted.
    hero->SetPosition(qzVec3(-20.0f, 10.0f, 0.0f));
    Frames(6);
    EXPECT_FLOAT_EQ(Body(rat)->m_velocity.x, 7.0f);
    EXPECT_NEAR(rat->m_boost, 0.1f, 1e-3f);
    hero->SetPosition(qzVec3(-20.0f, 1.0f, 0.0f));
    Frames(1);
    EXPECT_NEAR(Body(rat)->m_velocity.x, 7.0f * (1.0f + (0.1f + kStep) / 0.2f), 0.05f);
}

TEST_F(WindupRatTest, AHeroAheadAfterASecondOfRunningDrawsABrakingLungeThenARest) {
    WindupRat* rat = Build();
    Frames(1);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(5.0f, 1.0f, 0.0f));
    Frames(2);
    EXPECT_EQ(rat->GetState(), WindupRat::kStateRun) << "not in its first second";
    ASSERT_TRUE(RunUntil([&] {
        hero->SetPosition(rat->GetPosition() + qzVec3(5.0f, 0.2f, 0.0f));
        return rat->GetState() == WindupRat::kStateLunge;
    }, 120));
    Frames(1);
    const qzPhysicsCharacter* body = Body(rat);
    EXPECT_NEAR(body->m_velocity.x, 12.6f - 14.0f * kStep, 0.3f);
    EXPECT_FLOAT_EQ(body->m_gravity.x, -14.0f);
    hero->SetPosition(qzVec3(-30.0f, 20.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return rat->GetState() == WindupRat::kStateWoundDown; }, 120));
    enemy_fixture::StateTrace& trace = Trace(rat);
    // The braking goes on lying down, and ends at a standstill.
    ASSERT_TRUE(RunUntil([&] { return body->m_velocity.x <= 0.0f; }, 60));
    EXPECT_FLOAT_EQ(body->m_velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(body->m_gravity.x, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return rat->GetState() == WindupRat::kStateWindUp; }, 120));
    EXPECT_NEAR(trace.times.back(), 0.75f, 2.0f * kStep);
}

TEST_F(WindupRatTest, AHitKnocksItAwayWoundDownUntilItIsBackOnTheGround) {
    // Kind 1 from its right, and kind 5 (which lifts it higher) from its left.
    const struct {
        int32_t kind;
        float fromX, vx, vy;
    } rows[] = {{1, 2.0f, -9.0f, 12.0f}, {5, -2.0f, 9.0f, 16.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        WindupRat* rat = Build();
        AddPlayer(qzVec3(-30.0f, 20.0f, 0.0f));
        Frames(3);
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.damage = 0.5f;
        hit.origin = rat->GetPosition() + qzVec3(row.fromX, 0.0f, 0.0f);
        EXPECT_EQ(rat->GetHitResponse(hit), row.kind == 5 ? 0x101u : 0x41u);
        rat->OnDamaged(hit);
        EXPECT_FLOAT_EQ(Body(rat)->m_velocity.x, row.vx);
        EXPECT_FLOAT_EQ(Body(rat)->m_velocity.y, row.vy);
        EXPECT_TRUE(rat->m_knocked);
        Frames(1);
        EXPECT_EQ(rat->GetState(), WindupRat::kStateWoundDown);
        ASSERT_TRUE(RunUntil([&] { return rat->GetState() == WindupRat::kStateWindUp; }, 200));
        EXPECT_GT(rat->m_stateMachine.GetPreviousState(), 0);
        EXPECT_FALSE(rat->m_knocked);
        EXPECT_TRUE(Body(rat)->IsGrounded());
    }
    // A lethal flip is taken as a plain hit (no spark): the rat's health is 2.
    WindupRat* rat = Build();
    Frames(2);
    HitInfo lethal;
    lethal.desc.attackKind = 5;
    lethal.desc.damage = 2.0f;
    EXPECT_EQ(rat->GetHitResponse(lethal), 0x1u);
}

}  // namespace windup_rat_test
