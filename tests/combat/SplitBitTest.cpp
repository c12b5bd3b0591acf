/*
 * Checks a ground-running hazard that leaves a trail of explosions, can spread a second runner
 * when it lands, and ends at walls, ledges, view limits or when its timers run out. Tests place a
 * runner near a floor block and either step the whole environment, physics included, or call a
 * single method to isolate one rule. Many switch off the runner's short ground timer first,
 * because it would otherwise end the runner within a few frames.
 */
#include "combat/SplitBit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CombatFixture.h"
#include "combat/CombatCore.h"
#include "combat/Explosion.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "ThrownFixture.h"

namespace {
class SplitBitTest : public ThrownFixture {
protected:
    void SetUp() override {
        ThrownFixture::SetUp();
        // A runner makes explosions as it moves, so each explosion kind needs its anim bank on
        // disk before one is created.
        for (const Explosion::Kind& kind : Explosion::kKinds) WriteBank(kind.bank, {kind.sequence});
    }
    // A bit resting on a floor whose top is at y = 0.
    SplitBit* Bit(float x, float y = SplitBit::kHalfExtent + 0.01f, float direction = 1.0f) {
        // The root takes the bit and the environment deletes it once it has ended, so a test that
        // outlasts a bit has to hold a qzEntityRef.
        return Add(new SplitBit(m_env.get(), qzVec3(x, y, 0.0f), qzVec3(direction, 0.0f, 0.0f)));
    }
};
}  // namespace

TEST_F(SplitBitTest, RunsAlongTheFloorAt15UnitsPerSecond) {
    Floor(-50.0f, 50.0f, 0.0f);
    SplitBit* bit = Bit(0.0f);
    bit->m_bDieWhenStopped = false;
    // Ten frames let the bit settle on the floor, so that the distance below is measured at
    // running speed.
    Step(10);
    ASSERT_TRUE(bit->GetBody()->IsGrounded());
    const float start = bit->GetPosition().x;
    Step(30);
    // 30 frames are half a second, which at 15 units a second makes 7.5 units.
    EXPECT_NEAR(bit->GetPosition().x - start, 15.0f * 30.0f * kFrame, 0.05f);
    EXPECT_NEAR(bit->GetPosition().y, SplitBit::kHalfExtent, 0.05f);
    EXPECT_FALSE(bit->IsDead());
}

TEST_F(SplitBitTest, ExplosionsOfOneBitShareOneAttack) {
    Floor(-50.0f, 50.0f, 0.0f);
    SplitBit* bit = Bit(0.0f);
    bit->m_bDieWhenStopped = false;
    // 31 frames are just over 0.5 s, time for about five blasts. Asking for three leaves room for
    // the start and for blasts that have already gone.
    Step(31);
    const std::vector<Explosion*> blasts = ChildrenOf<Explosion>();
    ASSERT_GE(blasts.size(), 3u) << "one every 0.1 s";
    for (size_t i = 0; i < blasts.size(); ++i) {
        const HitInfo& attack = blasts[i]->m_combat.GetAttackHitInfoConst();
        EXPECT_EQ(attack.attackId, bit->m_attackId) << "blast " << i;
        EXPECT_EQ(attack.desc.flags & SplitBit::kBlastFlags, SplitBit::kBlastFlags);
        EXPECT_FLOAT_EQ(attack.desc.damage, 1.0f);
        EXPECT_FLOAT_EQ(attack.rehitTime, 1.0f / 3.0f);
        EXPECT_EQ(blasts[i]->m_combat.GetAttackMask(), 1u);
    }
    EXPECT_NE(bit->m_attackId, 0u);
    EXPECT_EQ(blasts.back()->m_kind, SplitBit::kBlastGround) << "a running bit leaves ground blasts";
    EXPECT_FLOAT_EQ(blasts.back()->m_pAnim->m_localOffset.z, 4.0f);
    // Ground blasts sit 0.8 below the bit's centre.
    EXPECT_NEAR(blasts.back()->GetPosition().y, SplitBit::kHalfExtent - 0.8f, 0.05f);

    RecordingListener listener;
    // A separate target takes the first two hits by hand. Both carry the same attack id, so the
    // second returns 0 although it comes from another explosion.
    CombatCore target(&listener);
    target.Init(nullptr, nullptr, 10.0f, 1, 0);
    HitInfo first = blasts[0]->m_combat.GetAttackHitInfo();
    HitInfo second = blasts[1]->m_combat.GetAttackHitInfo();
    EXPECT_NE(target.ReceiveHit(0, first), 0u);
    EXPECT_EQ(target.ReceiveHit(0, second), 0u) << "the second blast meets the first one's damage timeout";
}

TEST_F(SplitBitTest, LandingBesideFloorSpreadsBackTheOtherWay) {
    Floor(-50.0f, 50.0f, 0.0f);
    SplitBit* bit = Bit(0.0f, 3.0f);
    bit->m_bLanded = true;  // it ran on ground before it fell
    bit->m_bDieWhenStopped = false;
    int frames = 0;
    // At 15 units a second the fall from y = 3 takes about 12 frames; the limit of 60 turns a
    // missing spread into a failed check instead of an endless loop.
    while (ChildrenOf<SplitBit>().size() < 2 && frames < 60) {
        Step();
        ++frames;
    }
    const std::vector<SplitBit*> bits = ChildrenOf<SplitBit>();
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_FLOAT_EQ(bits[1]->m_speed, -15.0f);
    // The new bit starts about 0.8 behind the first. The wide tolerance allows for frames in which
    // both have moved on, 0.25 units each.
    EXPECT_NEAR(bits[1]->GetPosition().x, bit->GetPosition().x - 0.8f, 0.3f);
}

TEST_F(SplitBitTest, ABitThatNeverStoodOnGroundDoesNotSpread) {
    Floor(-50.0f, 50.0f, 0.0f);
    // The same fall as in the test before, but with m_bLanded left as built, so that flag alone
    // decides whether landing spreads.
    SplitBit* bit = Bit(0.0f, 3.0f);
    bit->m_bDieWhenStopped = false;
    Step(30);
    EXPECT_TRUE(bit->GetBody()->IsGrounded());
    EXPECT_EQ(ChildrenOf<SplitBit>().size(), 1u);
}

TEST_F(SplitBitTest, InTheAirItDropsStraightDown) {
    SplitBit* bit = Bit(0.0f, 3.0f);
    bit->Update(kFrame);
    // The forward speed is dropped in the air although the bit was given a direction of 1.
    EXPECT_EQ(bit->GetBody()->GetVelocity(), qzVec3(0.0f, -15.0f, 0.0f));
    EXPECT_FALSE(bit->IsDead());
    bit->m_bDieInAir = true;
    // The flag takes effect at the next update that finds the bit off the ground, not when it is
    // set.
    bit->Update(kFrame);
    EXPECT_TRUE(bit->IsDead());
}

TEST_F(SplitBitTest, LedgeAheadWithoutGroundEndsIt) {
    Floor(-2.0f, 2.0f, 0.0f);
    SplitBit* bit = Bit(0.0f);
    bit->TestLedge(-1);
    EXPECT_FALSE(bit->m_bDieInAir) << "a ledge behind does not matter";
    // From x = 0 the ground check looks at 1.6, still on the floor that ends at 2, so the bit is
    // only marked to die once in the air.
    bit->TestLedge(1);
    EXPECT_TRUE(bit->m_bDieInAir);
    EXPECT_FALSE(bit->IsDead()) << "ground 1.6 ahead";
    // From 1.8 the same check looks at 3.4, past the floor's end, so this bit ends at once.
    SplitBit* edge = Bit(1.8f);
    edge->TestLedge(1);
    EXPECT_TRUE(edge->IsDead());
}

TEST_F(SplitBitTest, WallsStandingStillAndTheGroundTimerEndABit) {
    Floor(-50.0f, 50.0f, 0.0f);
    Floor(3.0f, 4.0f, 5.0f, 5.0f);  // a wall ahead of the first bit
    // References read null once the environment has deleted the bit.
    qzEntityRef walled(Bit(0.0f));
    static_cast<SplitBit*>(walled.Get())->m_bDieWhenStopped = false;
    // This one keeps its m_bDieWhenStopped setting, so the short ground timer applies to it.
    qzEntityRef stopped(Bit(-20.0f));
    // A direction of 0 gives it no speed. The ground timer is switched off below so that only the
    // standing-still limit can end it.
    qzEntityRef still(Bit(-10.0f, SplitBit::kHalfExtent + 0.01f, 0.0f));
    static_cast<SplitBit*>(still.Get())->m_bDieWhenStopped = false;
    // -1 means not ended yet; the checks for a negative value in the loop keep the first frame in
    // which a reference reads null.
    int wallFrame = -1, stillFrame = -1, stoppedFrame = -1;
    for (int frame = 1; frame <= 40; ++frame) {
        Step();
        if (!walled.Get() && wallFrame < 0) wallFrame = frame;
        if (!still.Get() && stillFrame < 0) stillFrame = frame;
        if (!stopped.Get() && stoppedFrame < 0) stoppedFrame = frame;
    }
    EXPECT_GT(stoppedFrame, 0);
    EXPECT_LE(stoppedFrame, 4) << "on the ground its 1/60 s timer runs out at once";
    // The wall's face is 3 units ahead, at most 12 frames at 0.25 units a frame, so the bit must
    // have run for a while and still end before the 15 frames that standing still would take.
    EXPECT_GT(wallFrame, 5);
    EXPECT_LE(wallFrame, 14) << "ends on touching the wall, before standing still could end it";
    EXPECT_GE(stillFrame, 15) << "0.25 s without moving";
    EXPECT_LE(stillFrame, 18);
}

TEST_F(SplitBitTest, LeavingTheViewAheadOrBelowEndsIt) {
    struct Case {
        float x, y, direction;
        bool lowerLimit;
        bool dies;
    };
    // The camera looks at the origin; a lower limit, when set, lies at y = -5.
    const Case cases[] = {
        {500.0f, 0.0f, 1.0f, false, true},    {500.0f, 0.0f, -1.0f, false, false},
        {-500.0f, 0.0f, -1.0f, false, true},  {-500.0f, 0.0f, 1.0f, false, false},
        {0.0f, -10.0f, 1.0f, true, true},     {0.0f, -10.0f, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        // The camera is shared by all the cases, so the limit is set or cleared every time round.
        if (c.lowerLimit) m_camera->SetLowerLimit(-5.0f);
        else m_camera->ClearLowerLimit();
        SplitBit* bit = Bit(c.x, c.y, c.direction);
        // A direct update leaves physics out, so the bit is judged at the position the case gives.
        bit->Update(kFrame);
        EXPECT_EQ(bit->IsDead(), c.dies) << "at (" << c.x << ", " << c.y << ") moving " << c.direction;
        bit->Kill();
    }
    m_camera->ClearLowerLimit();
    SplitBit* exempt = Bit(500.0f, 0.0f, 1.0f);
    exempt->m_cullMode = 5;
    exempt->Update(kFrame);
    EXPECT_FALSE(exempt->IsDead()) << "cull mode 5 ignores the view";
}
