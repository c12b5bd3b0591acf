/*
 * Checks how a ladder climber patrols, throws hammers and chases, and how the hammers fly, strike
 * and vanish. Place loads one climber into a view that reaches 12 up and down from the origin, and
 * the waiting and vanishing heights follow from that edge. Hammers gathers the thrown ones afresh
 * from the root's children, because they come and go between frames. The last two tests need no
 * climber: they make a hammer by hand and hang it under the root so that frames move it.
 */
#include "enemies/LadderClimber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/LadderHammer.h"
#include "fixture/qzClimberBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"

namespace ladder_climber_test {

class LadderClimberTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kLadderClimberBank, fixture::WriteAnb(fixture::LadderClimberBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A climber at (0, y) built in its first frame; the view (40 by 24) is centred on the origin.
    LadderClimber* Place(std::vector<fixture::LevelPropertyDesc> keys, float y = 0.0f, float scaleY = 1.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_LADDER_CLIMBER, 0.0f, y, std::move(keys));
        node.scaleY = scaleY;
        LoadLevel({node});
        Frames(1);
        std::vector<LadderClimber*> found = OfClass<LadderClimber>("LadderClimber");
        return found.empty() ? nullptr : found[0];
    }
    // The pointers hold only until the next frame, which may remove a hammer, so callers gather
    // them again after stepping.
    std::vector<LadderHammer*> Hammers() const {
        std::vector<LadderHammer*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* hammer = dynamic_cast<LadderHammer*>(child)) out.push_back(hammer);
        });
        return out;
    }
};

TEST_F(LadderClimberTest, WithoutKeysItPatrolsSixPointFourUpAndDownInFourSecondsEasedAndNeverThrows) {
    LadderClimber* climber = Place({});
    ASSERT_NE(climber, nullptr);
    EXPECT_EQ(climber->GetState(), LadderClimber::kStatePatrol);
    const float centre = climber->m_patrolCentre.y;
    float low = centre, high = centre;
    // 480 frames are 8 s, two whole patrol periods, so both ends are passed twice.
    for (int frame = 0; frame < 8 * 60; ++frame) {
        Frames(1);
        const float y = climber->GetPosition().y;
        low = std::min(low, y);
        high = std::max(high, y);
        // Eased: a sine of the patrol clock, never a straight line.
        const float expected = centre + 3.2f * std::sin(2.0f * 3.14159265f * climber->m_patrolClock / 4.0f);
        // The expected height uses the climber's own clock, so rounding in the frame times cannot
        // add up. At clock 1 the sine is 1 and the climber stands 3.2 above the centre.
        ASSERT_NEAR(y, expected, 1e-3f) << "frame " << frame;
    }
    EXPECT_NEAR(high - low, 6.4f, 0.01f);
    EXPECT_TRUE(Hammers().empty());
    EXPECT_NE(climber->GetState(), LadderClimber::kStateThrow);
}

TEST_F(LadderClimberTest, WithThrowTopThreeEachTopPassThrowsThreeHammersOnAlternatingSides) {
    LadderClimber* climber = Place({{"THROW_TOP", "3"}, {"PATROL_NOEASE", "1"}});
    ASSERT_NE(climber, nullptr);
    std::vector<float> sides;  // the hammers' horizontal speeds, in the order thrown
    std::vector<float> times;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        Frames(1);
        for (LadderHammer* hammer : Hammers()) {
            // A removed hammer's memory may hold a later one: a counted hammer is marked instead.
            if (hammer->m_launchSpeed < 0.0f) continue;
            // The negative speed is the "counted" mark, which works because a newly thrown hammer
            // has a launch speed of zero or more.
            hammer->m_launchSpeed = -1.0f;
            sides.push_back(hammer->m_velocity.x);
            times.push_back(float(frame) / 60.0f);
        }
    }
    // Two top passes in 8 s (the patrol's clock stands while it throws): three hammers each, the side flipping with
    // every hammer.
    ASSERT_EQ(sides.size(), 6u);
    // The product of two neighbouring speeds is negative only when their signs differ, which means
    // opposite sides.
    for (size_t i = 1; i < sides.size(); ++i) EXPECT_LT(sides[i] * sides[i - 1], 0.0f) << "hammer " << i;
    EXPECT_NEAR(std::fabs(sides[0]), 0.3f, 1e-5f);
    // The patrol starts at its centre going up, so it reaches the top after a quarter of the 4 s
    // period.
    EXPECT_NEAR(times[0], 1.0f, 2.5f / 60.0f);
    // Indices 2 and 3 are the last hammer of the first series and the first of the second. The
    // patrol clock stands still during a throw, so the throw time is added to the period.
    EXPECT_NEAR(times[3] - times[2], 4.0f + LadderClimber::kThrowTime, 2.5f / 60.0f) << "a period after the last throw ended";
    EXPECT_LT(times[2] - times[0], 0.5f) << "one series at the top";
}

TEST_F(LadderClimberTest, AForcedSideThrowsEveryHammerThatWay) {
    LadderClimber* climber = Place({{"THROW_TOP", "3"}, {"PATROL_NOEASE", "1"}, {"LEFT", "1"}, {"RIGHT", "1"}});
    ASSERT_NE(climber, nullptr);
    // 1.5 s cover the first top pass at 1 s and its series, which takes under half a second, but
    // not a second pass.
    Frames(90);
    std::vector<LadderHammer*> hammers = Hammers();
    ASSERT_EQ(hammers.size(), 3u);
    for (LadderHammer* hammer : hammers) EXPECT_LT(hammer->m_velocity.x, 0.0f) << "LEFT wins over RIGHT";
}

TEST_F(LadderClimberTest, AChasingClimberWaitsOutOfViewUntilAHeroAboveComesNear) {
    // The sign of the speed sets the direction: the first climber rises from below the view, the
    // second comes down from above, with its node flipped to match.
    const struct {
        const char* speed;
        float scaleY;
        float heroY;  // the hero's height when it comes near; the node is at 0
    } rows[] = {{"10", 1.0f, 2.0f}, {"-10", -1.0f, -2.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        LadderClimber* climber = Place({{"CHASE_SPEED", row.speed}}, 0.0f, row.scaleY);
        ASSERT_NE(climber, nullptr);
        EXPECT_EQ(climber->GetState(), LadderClimber::kStateWaiting);
        const float speed = float(std::atof(row.speed));
        // Half the view's height is 12 and the climber waits 1.6 beyond it, at -13.6 when it will
        // rise and at 13.6 when it will descend.
        const float edge = speed > 0.0f ? -12.0f - 1.6f : 12.0f + 1.6f;
        EXPECT_NEAR(climber->GetPosition().y, edge, 1e-4f) << "just out of view";
        // The negated height puts the hero near the ladder but on the side the climber comes from,
        // which must not wake it.
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(0.5f, -row.heroY, 0.0f));
        Frames(30);
        EXPECT_EQ(climber->GetState(), LadderClimber::kStateWaiting) << "a hero on the wrong side of its node";
        hero->SetPosition(qzVec3(0.5f, row.heroY, 0.0f));
        Frames(2);
        ASSERT_EQ(climber->GetState(), LadderClimber::kStateClimbing);
        const float y0 = climber->GetPosition().y;
        Frames(30);
        // 30 frames are 0.5 s, so a speed of 10 covers 5.
        EXPECT_NEAR(climber->GetPosition().y - y0, speed * 0.5f, 0.01f);
        EXPECT_TRUE(climber->m_pAnim->m_visible);
    }
}

TEST_F(LadderClimberTest, OnlyWaitClimbsTwoSecondsAfterTheStageBeginsWhateverTheHeroes) {
    LadderClimber* climber = Place({{"CHASE_SPEED", "10"}, {"CHASE_ONLYWAIT", "1"}, {"CHASE_WAIT", "2"}});
    ASSERT_NE(climber, nullptr);
    // Attached before the climb begins, so that the change of state is recorded with its time.
    enemy_fixture::StateTrace& trace = Trace(climber);
    AddPlayer(qzVec3(30.0f, -5.0f, 0.0f));  // far off and below
    ASSERT_TRUE(RunUntil([&] { return climber->GetState() == LadderClimber::kStateClimbing; }, 150));
    ASSERT_FALSE(trace.times.empty());
    EXPECT_NEAR(trace.times.back() + 1.0f / 60.0f, 2.0f, 1.5f / 60.0f);
}

TEST_F(LadderClimberTest, ADownThrustBouncesOffWithoutHurtingIt) {
    LadderClimber* climber = Place({});
    ASSERT_NE(climber, nullptr);
    // 0x45 is 0x40 + 0x04 + 0x01. For the down thrust, kind 4, the 0x01 gives way to 0x02, which
    // makes 0x46.
    const struct {
        int32_t kind;
        uint32_t response;
    } rows[] = {{1, 0x45}, {4, 0x46}, {5, 0x45}};  // 0x04: the blow is not lethal
    for (const auto& row : rows) {
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.damage = 0.5f;
        EXPECT_EQ(climber->GetHitResponse(hit), row.response) << "kind " << row.kind;
    }
}

TEST_F(LadderClimberTest, AHammerBelowTheViewIsGoneAFewHundredthsLater) {
    LoadLevel({});
    // The view's bottom is at -12 and the limit lies 3 below it, at -15. Starting at -14.5 with no
    // speed, the hammer has to fall half a unit first.
    auto* hammer = new LadderHammer(m_env.get(), qzVec3(0.0f, -14.5f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), hammer);
    // The reference turns null once the hammer is removed, so the checks below need not touch the
    // raw pointer again.
    qzEntityRef ref(hammer);
    Frames(1);
    EXPECT_EQ(hammer->GetState(), LadderHammer::kStateFlying) << "still within 3 of the view's bottom";
    ASSERT_TRUE(RunUntil([&] { return hammer->GetState() == LadderHammer::kStateGone; }, 30));
    EXPECT_LT(hammer->GetPosition().y, -15.0f);
    // With an empty attack mask the hammer can strike nothing during its last moments.
    EXPECT_EQ(hammer->m_combat.GetAttackMask(), 0u);
    // One frame lasts 0.0167 s, less than the 0.02 s, so the hammer outlives this update and goes
    // with a later one.
    Frames(1);
    EXPECT_NE(ref.Get(), nullptr) << "0.02 s: two updates";
    Frames(2);
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(LadderClimberTest, AHammerVanishesOnceItStrikesAndIgnoresDownThrusts) {
    LoadLevel({});
    auto* hammer = new LadderHammer(m_env.get(), qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.3f, 20.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), hammer);
    Frames(1);
    EXPECT_EQ(hammer->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(hammer->m_combat.GetDefenseMask(), 4u);
    HitInfo thrust;
    thrust.desc.attackKind = 4;
    // 0 means the thrust is ignored, while kind 2 below gets the ordinary 1.
    EXPECT_EQ(hammer->GetHitResponse(thrust), 0u);
    thrust.desc.attackKind = 2;
    EXPECT_EQ(hammer->GetHitResponse(thrust), 1u);
    // The landed attack is reported by hand, without a victim, and the state is read after one
    // more update.
    hammer->OnAttackLanded(nullptr, 1);
    Frames(1);
    EXPECT_EQ(hammer->GetState(), LadderHammer::kStateGone);
}

}  // namespace ladder_climber_test
