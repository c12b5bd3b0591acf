/*
 * Follows a mole from the hop that brings it out to its run along the floor and its turn at a
 * wall. Release builds a walled floor and adds the mole directly, without a level node, and the
 * tests step frames until it runs. Both check speed and facing together, since the hop goes
 * against the facing and the run goes along it.
 */
#include "enemies/TrollMole.h"

#include <gtest/gtest.h>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace troll_mole_test {

using enemy_fixture::Solid;

class TrollMoleTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kTrollMoleBank, fixture::WriteAnb(fixture::TrollMoleBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A floor from x -30 to 30 (top 0) with walls standing on it at -20 and 20, and a mole let out at x.
    TrollMole* Release(float x, float facing) {
        // The walls' inner faces are at -20 and 20, so a running mole meets one on either side.
        LoadLevel({}, {Solid(-30, -2, 30, 0), Solid(-22, 0, -20, 10), Solid(20, 0, 22, 10)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        auto* mole = new TrollMole(m_env.get(), qzVec3(x, 0.1f, 0.0f), facing);
        qzEntity::AddChild(m_env->GetRootEntity(), mole);
        return mole;
    }
    static HitInfo Strike() {
        HitInfo hit;
        hit.desc.attackKind = 1;
        hit.desc.damage = 1.0f;
        return hit;
    }
};

TEST_F(TrollMoleTest, MadeFacingLeftItHopsRightUntouchableThenRunsLeftAtSixteen) {
    // A facing of 1 means left here and -1 right, the opposite of the sign of its running speed.
    TrollMole* mole = Release(0.0f, 1.0f);
    Frames(1);
    ASSERT_EQ(mole->GetState(), TrollMole::kStatePopOut);
    EXPECT_TRUE(mole->IsFacingLeft());
    const qzPhysicsCharacter* body = mole->m_pBody->AsCharacter();
    EXPECT_FLOAT_EQ(body->m_velocity.x, TrollMole::kHopBack);
    EXPECT_GT(body->m_velocity.y, 0.0f);
    // A few frames in the air let the hop show in its position, not only in its speed.
    Frames(3);
    EXPECT_GT(mole->GetPosition().x, 0.0f) << "the hop goes away from its facing";
    EXPECT_EQ(mole->m_combat.GetAttackMask(), 0u) << "it hurts nobody in the air";
    HitInfo hit = Strike();
    EXPECT_EQ(mole->GetHitResponse(hit), 0u) << "nor can it be hurt";
    ASSERT_TRUE(RunUntil([&] { return mole->GetState() == TrollMole::kStateRun; }, 120));
    Frames(2);
    EXPECT_FLOAT_EQ(body->m_velocity.x, -TrollMole::kRunSpeed);
    EXPECT_EQ(mole->m_combat.GetAttackMask(), 1u);
    // A fresh hit is built, so nothing left in the first one can affect the answer.
    hit = Strike();
    EXPECT_NE(mole->GetHitResponse(hit) & 1u, 0u) << "landed, it can be hit";
}

TEST_F(TrollMoleTest, AWallDoesNotTurnItInItsFirstTenthOfASecondOfRunning) {
    // Facing right against the right wall: it hops left and lands, runs back into the wall.
    TrollMole* mole = Release(18.6f, -1.0f);
    ASSERT_TRUE(RunUntil([&] { return mole->GetState() == TrollMole::kStateRun; }, 120));
    const qzPhysicsCharacter* body = mole->m_pBody->AsCharacter();
    // Pinned to the wall as it starts to run: the first 0.1 s keep it facing the wall.
    mole->SetPosition(qzVec3(20.0f - 1.2f, mole->GetPosition().y, 0.0f));
    // Four frames are about 0.07 s, still inside the delay, which the next check confirms before
    // the facing is read.
    Frames(4);
    EXPECT_LE(mole->m_stateMachine.GetStateTime(), TrollMole::kTurnDelay);
    EXPECT_FALSE(mole->IsFacingLeft());
    // Still pressed against the wall, it must turn soon after the delay ends; the state time then
    // proves that it did not turn early.
    ASSERT_TRUE(RunUntil([&] { return mole->IsFacingLeft(); }, 30));
    EXPECT_GT(mole->m_stateMachine.GetStateTime(), TrollMole::kTurnDelay);
    Frames(2);
    EXPECT_FLOAT_EQ(body->m_velocity.x, -TrollMole::kRunSpeed);
}

}  // namespace troll_mole_test
