/*
 * Checks when a tentacle comes out of hiding, how it answers hits on body and head, and how its
 * bullets are sent back. Place loads one tentacle with the given keys and sets the level clock
 * before the frame that builds it, since a timetable takes its starting phase from that clock.
 * Without a timetable the hero's position drives the states, so those tests move the hero and wait
 * for the change. The bullet test skips Place and adds a bullet to an empty level by hand.
 */
#include "enemies/Tentacle.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace tentacle_test {

using enemy_fixture::kStep;
using enemy_fixture::Solid;

class TentacleTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kTentacleBank, fixture::WriteAnb(fixture::TentacleBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // An upright tentacle with its head at (0, 4) over a floor (top 0), built when the level clock reads `clock`;
    // a hero far away.
    Tentacle* Place(std::vector<fixture::LevelPropertyDesc> keys = {}, float clock = 0.0f) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_TENTACLE, 0.0f, 4.0f, std::move(keys))}, {Solid(-60, -2, 60, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 60.0f, 20.0f, 10.0f);
        m_hero = AddPlayer(qzVec3(50.0f, 1.0f, 0.0f));
        // Has to come after LoadLevel and before the first frame, because the tentacle reads the
        // clock as it is built.
        m_env->m_totalTime = clock;
        Frames(1);
        std::vector<Tentacle*> found = Objects<Tentacle>(OBJECTTYPE_TENTACLE);
        return found.empty() ? nullptr : found[0];
    }
    // Counts live bullets directly under the root entity, leaving out dead ones that are still
    // listed.
    size_t CountBullets() const {
        size_t n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!child->IsDead() && dynamic_cast<TentacleBullet*>(child)) ++n;
        });
        return n;
    }
    // The target tells the tentacle which part was struck: its m_combat stands for the body and
    // its m_headCore for the head.
    static HitInfo Strike(CombatCore* target, int32_t kind = 1) {
        HitInfo hit;
        hit.target = target;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        return hit;
    }
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

TEST_F(TentacleTest, WithoutATimetableAHeroNearItsHeadDrawsItOutAndAwayUnlessItCannotLeave) {
    for (bool cantExit : {false, true}) {
        SCOPED_TRACE(cantExit);
        // With shooting off no shot state interrupts the stay, so the state can be compared with
        // kStateOut directly.
        std::vector<fixture::LevelPropertyDesc> keys = {{"SHOOT", "0"}};
        if (cantExit) keys.push_back({"CANT_EXIT", "1"});
        Tentacle* tentacle = Place(keys);
        ASSERT_NE(tentacle, nullptr);
        const qzVec3 home = tentacle->m_homePos;
        // 15.5 across, then 25.5 up: outside the box; nothing stirs.
        m_hero->SetPosition(home + qzVec3(15.5f, 0.0f, 0.0f));
        Frames(10);
        EXPECT_EQ(tentacle->GetState(), Tentacle::kStateHidden);
        EXPECT_NEAR(tentacle->GetPosition().y, tentacle->m_hiddenPos.y, 0.2f) << "below its room";
        // Frames needed to cover the way from hiding place to home at 30 a second, plus 10 to
        // spare. A way of 12, for example, takes 0.4 s, about 24 frames, giving a limit of about
        // 34.
        const int travel = int((home.y - tentacle->m_hiddenPos.y) / 30.0f / kStep) + 10;
        // Near the corner of the box, 14.5 across and 24.5 up, so both limits are tested from the
        // inside at once.
        m_hero->SetPosition(home + qzVec3(14.5f, 24.5f, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return tentacle->GetState() == Tentacle::kStateEntering; }, 3));
        Frames(1);
        EXPECT_FLOAT_EQ(tentacle->m_velocity.y, 30.0f);
        ASSERT_TRUE(RunUntil([&] { return tentacle->GetState() == Tentacle::kStateOut; }, travel));
        Frames(2);
        EXPECT_NEAR(tentacle->GetPosition().y, home.y, 0.2f) << "it sways about its node";
        // Well outside the box again. A tentacle free to leave starts back within ten frames,
        // while one with CANT_EXIT stays out.
        m_hero->SetPosition(home + qzVec3(40.0f, 0.0f, 0.0f));
        Frames(10);
        if (cantExit) {
            EXPECT_EQ(tentacle->GetState(), Tentacle::kStateOut);
        } else {
            EXPECT_EQ(tentacle->GetState(), Tentacle::kStateExiting);
            ASSERT_TRUE(RunUntil([&] { return tentacle->GetState() == Tentacle::kStateHidden; }, travel));
        }
    }
}

TEST_F(TentacleTest, OnATimetableItKeepsItsPhasesAndFiresThreeTimesWhileOut) {
    // Clock 3.0: 0.2 into the 2.8 s period (hidden); taken over 3.8 s it would be exiting.
    Tentacle* tentacle = Place({{"TIME_IDLE", "2"}, {"SHOT_TIME", "0.5"}}, 3.0f);
    ASSERT_NE(tentacle, nullptr);
    EXPECT_EQ(tentacle->GetState(), Tentacle::kStateHidden);
    // 3.0 less one period of 2.8 leaves 0.2, which is carried into the hidden phase and shortens
    // what remains of it to 0.8 s.
    EXPECT_NEAR(tentacle->m_timeOffset, 0.2f, 2.0f * kStep);
    m_hero->SetPosition(qzVec3(-10.0f, 1.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(tentacle);
    // It is hidden at the start as well, so the state alone would end the wait at once; needing
    // more than four entries makes it go through a full round first.
    ASSERT_TRUE(RunUntil([&] { return tentacle->GetState() == Tentacle::kStateHidden && trace.states.size() > 4; }, 400));
    // Hidden 0.8 (the carried 0.2 counted), entering 0.4, out 2.0 with three shots, exiting 0.4.
    std::vector<int32_t> phases;
    std::vector<float> starts;
    // Folds the shots into the stay. Out, shot, out, shot, out, shot, out becomes a single out
    // entry that keeps its first start time, so the next start minus this one is the whole stay.
    for (size_t i = 1; i < trace.states.size(); ++i) {  // the first is the state the trace began in
        if (trace.states[i] == Tentacle::kStateShot || (i > 0 && trace.states[i] == Tentacle::kStateOut &&
                                                        trace.states[i - 1] == Tentacle::kStateShot)) {
            continue;
        }
        phases.push_back(trace.states[i]);
        starts.push_back(trace.times[i]);
    }
    ASSERT_EQ(phases, (std::vector<int32_t>{Tentacle::kStateEntering, Tentacle::kStateOut, Tentacle::kStateExiting,
                                            Tentacle::kStateHidden}));
    EXPECT_NEAR(starts[0], 0.8f, 3.0f * kStep);  // the trace begins a frame into the hidden phase
    EXPECT_NEAR(starts[1] - starts[0], 0.4f, 2.0f * kStep);
    EXPECT_NEAR(starts[2] - starts[1], 2.0f, 2.0f * kStep) << "the shots do not lengthen the stay";
    EXPECT_NEAR(starts[3] - starts[2], 0.4f, 2.0f * kStep);
    size_t shots = 0;
    for (int32_t state : trace.states) shots += state == Tentacle::kStateShot;
    EXPECT_EQ(shots, 3u);
    // Each of the three shot states has left one bullet, and all are still in flight.
    EXPECT_EQ(CountBullets(), 3u);
}

// The clock reads 5.0, so an offset of 0 must come from the handling of the empty period and not
// from a clock at zero.
TEST_F(TentacleTest, WithEveryTimeZeroItStartsHiddenRatherThanDividingByZero) {
    Tentacle* tentacle = Place({{"TIME_ENTER", "0"}, {"TIME_EXIT", "0"}}, 5.0f);
    ASSERT_NE(tentacle, nullptr);
    EXPECT_EQ(tentacle->GetState(), Tentacle::kStateHidden);
    EXPECT_FLOAT_EQ(tentacle->m_timeOffset, 0.0f);
}

TEST_F(TentacleTest, TheBodyTurnsHitsAsideUnlessTheHeadTookOneThisFrame) {
    // CANT_EXIT keeps it out for the whole test and SHOOT 0 keeps it from changing to the shot
    // state.
    Tentacle* tentacle = Place({{"CANT_EXIT", "1"}, {"SHOOT", "0"}});
    ASSERT_NE(tentacle, nullptr);
    m_hero->SetPosition(tentacle->m_homePos + qzVec3(4.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return tentacle->GetState() == Tentacle::kStateOut; }, 600));
    Frames(1);
    HitInfo body = Strike(&tentacle->m_combat);
    EXPECT_EQ(tentacle->GetHitResponse(body), 0x4au);
    HitInfo head = Strike(&tentacle->m_headCore);
    // Asking about the head is what marks it as struck for this frame, so this must come before
    // the next body check with no frame run in between.
    EXPECT_NE(tentacle->GetHitResponse(head) & 1u, 0u);
    EXPECT_EQ(tentacle->GetHitResponse(body), 0u) << "the same frame's head hit lets it through";
    // Even when the body lets a hit through, the damage of 1 is cut to 0 in the hit itself.
    tentacle->AdjustDamage(body);
    EXPECT_FLOAT_EQ(body.desc.damage, 0.0f) << "a body hit never wounds";
    Frames(1);
    EXPECT_EQ(tentacle->GetHitResponse(body), 0x4au) << "the next frame blocks again";
    // One head hit kills it.
    HitInfo blow = Strike(&tentacle->m_headCore);
    // Unlike the questions above, this delivers the hit, through the head's own core.
    tentacle->m_headCore.ReceiveHit(0, blow);
    Frames(2);
    EXPECT_EQ(tentacle->GetState(), Tentacle::kStateDying);
    EXPECT_EQ(tentacle->m_combat.GetAttackMask(), 0u);
}

TEST_F(TentacleTest, ABulletSentBackLateFliesBackFasterAtEveryoneButNotEarly) {
    LoadLevel({}, {Solid(-60, -2, 60, 0)});
    m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 60.0f, 20.0f, 10.0f);
    // The hero stands level with the bullet's start, so nearly all of its speed goes into x.
    AddPlayer(qzVec3(10.0f, 5.0f, 0.0f));
    auto* bullet = new TentacleBullet(m_env.get(), qzVec3(0.0f, 5.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), bullet);
    Frames(1);
    ASSERT_EQ(bullet->GetState(), TentacleBullet::kStateFlying);
    const qzVec3 flight = bullet->m_velocity;
    EXPECT_NEAR(qzVec3Length(flight), TentacleBullet::kSpeed, 1e-3f);
    EXPECT_GT(flight.x, 9.0f) << "aimed at the hero";
    HitInfo early = Strike(&bullet->m_combat, 5);
    // Kind 5 after a single frame of flight neither turns the bullet nor ends it.
    bullet->OnKilled(early);
    Frames(1);
    EXPECT_EQ(bullet->GetState(), TentacleBullet::kStateFlying);
    // About 0.2 s have now passed since the bullet was added, late enough for it to be sent back.
    Frames(10);
    HitInfo late = Strike(&bullet->m_combat, 5);
    EXPECT_EQ(bullet->GetHitResponse(late), 0x101u);
    bullet->OnKilled(late);
    Frames(1);
    ASSERT_EQ(bullet->GetState(), TentacleBullet::kStateReflected);
    // Both parts are reversed and made 1.2 times as large: a speed of 10 to the right becomes 12
    // to the left.
    EXPECT_NEAR(bullet->m_velocity.x, -1.2f * flight.x, 1e-3f);
    EXPECT_NEAR(bullet->m_velocity.y, -1.2f * flight.y, 1e-3f);
    // Mask 3 joins bits 1 and 2, so it can hurt both sides. With a defense mask of 0 it can no
    // longer be struck, as the unanswered thrust below confirms.
    EXPECT_EQ(bullet->m_combat.GetAttackMask(), 3u);
    EXPECT_EQ(bullet->m_combat.GetDefenseMask(), 0u);
    HitInfo thrust = Strike(&bullet->m_combat, 4);
    EXPECT_EQ(bullet->GetHitResponse(thrust), 0u);
}

}  // namespace tentacle_test
