/*
 * Checks three kinds of timed push on a physics body, driving them by hand with fixed time steps
 * and no physics world. Knockback adds a decaying horizontal speed to the body's extra velocity.
 * ExternalVelocity fades a start velocity by the time left on each axis, and BattleDelayedImpulse
 * hands over a velocity once its timer runs out. The tests wire up the target pointer, set the
 * timing fields, call Update, then read the velocity fields, so the order of those steps matters.
 */
#include "combat/Knockback.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "save/SessionManager.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace knockback_test {

namespace {
constexpr float kFrame = 1.0f / 60.0f;
// Counting frames: a step and a decay whose products are exact, 0.5 units per second per frame at decay 32.
constexpr float kExactFrame = 1.0f / 64.0f;

// The extra velocity x the push adds in each frame until it ends (at most 200 frames).
std::vector<float> Pushes(Knockback& knockback, qzPhysicsComponent& physics, float dt = kExactFrame) {
    // Update adds to the extra velocity, so it is cleared before each step; otherwise an entry
    // would hold the sum of the pushes so far. The cap of 200 turns a push that does not end into
    // a wrong count instead of a hang.
    std::vector<float> pushes;
    while (knockback.IsActive() && pushes.size() < 200) {
        physics.ClearExtraVelocity();
        knockback.Update(dt);
        pushes.push_back(physics.m_extraVelocity.x);
    }
    return pushes;
}
}  // namespace

TEST(KnockbackTest, PushSlowsToAStop) {
    qzPhysicsComponent physics;
    Knockback knockback;
    knockback.m_pPhysics = &physics;
    knockback.Start(5.0f, 1.0f, 20.0f);
    const std::vector<float> pushes = Pushes(knockback, physics, kFrame);
    ASSERT_GE(pushes.size(), 2u);
    EXPECT_FLOAT_EQ(pushes[0], 5.0f);
    // The first frame pushes at full speed and the decay shows from the second: 5 - 20/60 is about
    // 4.667.
    EXPECT_NEAR(pushes[1], 5.0f - 20.0f / 60.0f, 1e-5f);
    EXPECT_EQ(knockback.m_velocity, 0.0f);
    EXPECT_EQ(knockback.m_decay, 0.0f);

    // Decay 32 over 1/64 s takes off 0.5 a frame, so the pushes run 5.0, 4.5 and so on down to
    // 0.5, which makes ten entries. The tenth update also brings the speed to 0 and ends the push,
    // so no eleventh entry of 0 follows.
    knockback.Start(5.0f, 1.0f, 32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 10u) << "ends in the frame the velocity reaches 0";
    knockback.Start(-5.0f, 1.0f, -32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 10u) << "a leftward push with the decay's sign";

    // Start makes even a zero push active, and it takes one update to end it, hence a count of 1
    // and not 0.
    knockback.Start(0.0f, 1.0f, 20.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 1u) << "velocity 0 ends at the first update";
}

TEST(KnockbackTest, WaterAndDelayStretchThePush) {
    qzPhysicsComponent physics;
    Knockback knockback;
    knockback.m_pPhysics = &physics;
    // Ten frames become twenty, as if a frame took off 0.25 instead of 0.5.
    knockback.m_bInWater = 1;
    knockback.Start(5.0f, 1.0f, 32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 20u) << "in water the push lasts twice as long";

    // The knockback's own flag is cleared first, so the 0x800 bit on the body is the one thing
    // left that can slow the decay.
    knockback.m_bInWater = 0;
    physics.m_behaviourFlags = 0x800;
    knockback.Start(5.0f, 1.0f, 32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 20u) << "the body's own water flag counts too";

    // The delay is set before Start and must survive it. At 0.05 s it covers about three frames of
    // 1/60 s, so the first update falls well inside it.
    knockback.m_delay = 0.05f;
    knockback.Start(5.0f, 1.0f, 20.0f);
    physics.ClearExtraVelocity();
    knockback.Update(kFrame);
    EXPECT_EQ(physics.m_extraVelocity.x, 0.0f) << "nothing while the delay runs";
}

TEST(KnockbackTest, PushTowardsTheScreenEdgeEnds) {
    qzEnv env;
    qzGameCamera camera;
    // A view 20 wide reaches 10 units either side of its target, so with the target at -9.5 the
    // right edge lies at 0.5.
    camera.SetViewSize(20.0f, 12.0f);
    camera.SetTarget(qzVec3(-9.5f, 0.0f, 0.0f));  // the body at x 0 is half a unit from the right edge
    env.m_camera = &camera;
    qzPhysicsComponent physics;
    Knockback knockback;
    knockback.m_pPhysics = &physics;
    knockback.m_pEnv = &env;
    knockback.Start(5.0f, 1.0f, 20.0f);
    // The single entry of 0 shows that the update which finds the edge ends the push without
    // adding any speed.
    EXPECT_EQ(Pushes(knockback, physics), std::vector<float>{0.0f});

    knockback.Start(-5.0f, 1.0f, -32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 10u) << "away from the edge it runs";

    // With the flag off, the rightward push runs its full ten frames from the same spot.
    knockback.m_bStopAtScreenEdge = 0;
    knockback.Start(5.0f, 1.0f, 32.0f);
    EXPECT_EQ(Pushes(knockback, physics).size(), 10u);
    // The camera is declared after env and so is destroyed first; clearing the pointer keeps env
    // from outliving what it points to.
    env.m_camera = nullptr;
}

TEST(KnockbackTest, NameCodesScaleOrCancelThePush) {
    // The session is shared across tests, so both codes are written in every row instead of
    // relying on what was there before.
    SessionManager& session = *SessionManager::Get();
    Knockback knockback;
    struct Row {
        bool strong, none;
        float velocity;
    };
    // The strong code multiplies by 2.5, taking 4 to 10. The none code gives 0 and wins when both
    // are set.
    const Row rows[] = {{false, false, 4.0f}, {true, false, 10.0f}, {false, true, 0.0f}, {true, true, 0.0f}};
    for (const Row& row : rows) {
        session.SetNameCode(Knockback::kNameCodeStrong, row.strong);
        session.SetNameCode(Knockback::kNameCodeNone, row.none);
        knockback.Start(4.0f, 1.0f, 20.0f);
        EXPECT_FLOAT_EQ(knockback.m_velocity, row.velocity) << row.strong << row.none;
        // SetVelocity applies the codes to its own argument, so it takes the plain 4; passing an
        // already scaled speed would scale it twice.
        knockback.SetVelocity(4.0f);
        EXPECT_FLOAT_EQ(knockback.m_velocity, row.velocity) << row.strong << row.none;
    }
    session.SetNameCode(Knockback::kNameCodeStrong, true);
    session.m_nameCodesActive = 0;
    knockback.Start(4.0f, 1.0f, 20.0f);
    EXPECT_FLOAT_EQ(knockback.m_velocity, 4.0f) << "name codes switched off";
}

TEST(ExternalVelocityTest, PushFadesLinearlyPerAxis) {
    qzPhysicsComponent physics;
    ExternalVelocity push;
    push.m_pPhysics = &physics;
    push.m_startVelocity = qzVec3(10.0f, -4.0f, 0.0f);
    push.m_timeLeft = qzVec3(0.5f, 0.0f, 0.0f);
    push.m_duration = qzVec3(1.0f, 1.0f, 0.0f);
    // The step comes off the time before the ratio is taken: (0.5 - 1/60) / 1.0 is about 0.483, so
    // x gets about 4.83. On y the ratio is 0 and the start velocity of -4 adds nothing.
    push.Update(kFrame);
    EXPECT_NEAR(physics.m_extraVelocity.x, 10.0f * (0.5f - kFrame), 1e-5f) << "slightly less than 5";
    EXPECT_LT(physics.m_extraVelocity.x, 5.0f);
    EXPECT_EQ(physics.m_extraVelocity.y, 0.0f) << "no time left on y";
    EXPECT_NEAR(push.GetRemainingRatioX(), 0.5f - kFrame, 1e-6f);

    push.Reset();
    push.m_startVelocity = qzVec3(10.0f, 0.0f, 0.0f);
    // Time is left on x but the duration is 0, so the ratio has no valid divisor and must come out
    // as 0, not as infinity.
    push.m_timeLeft = qzVec3(1.0f, 0.0f, 0.0f);
    physics.ClearExtraVelocity();
    push.Update(kFrame);
    EXPECT_EQ(physics.m_extraVelocity.x, 0.0f) << "duration 0 pushes nothing";
    EXPECT_EQ(push.GetRemainingRatio().x, 0.0f);
}

TEST(ExternalVelocityTest, APushRunsWhileAnyAxisHasTimeLeft) {
    ExternalVelocity push;
    push.m_startVelocity = qzVec3(10.0f, 5.0f, 0.0f);
    // A single axis with time left keeps the push active, z included, even though the start
    // velocity on z is 0.
    const struct {
        qzVec3 timeLeft;
        bool active;
    } rows[] = {{qzVec3(0.2f, 0.0f, 0.0f), true}, {qzVec3(0.0f, 0.1f, 0.0f), true}, {qzVec3(0.0f, 0.0f, 0.3f), true},
                {qzVec3(), false}};
    for (const auto& row : rows) {
        push.m_timeLeft = row.timeLeft;
        EXPECT_EQ(push.IsActive(), row.active) << row.timeLeft.x << " " << row.timeLeft.y << " " << row.timeLeft.z;
    }
}

TEST(ExternalVelocityTest, CharacterGetsItsVelocitySetAndZeroOnTheLastFrame) {
    qzPhysicsCharacter character(nullptr, 0);
    character.m_velocity = qzVec3(3.0f, 7.0f, 0.0f);
    ExternalVelocity push;
    push.m_pPhysics = &character;
    push.m_startVelocity = qzVec3(12.0f, 0.0f, 0.0f);
    // Three steps of 1/64 s are exact in binary, so the time left reaches 0 on the third update
    // and the speeds run 12 * 2/3 = 8, 12 * 1/3 = 4, then 0.
    push.m_timeLeft = push.m_duration = qzVec3(3.0f * kExactFrame, 0.0f, 0.0f);
    std::vector<float> velocities;
    for (int i = 0; i < 4; ++i) {
        push.Update(kExactFrame);
        velocities.push_back(character.m_velocity.x);
    }
    EXPECT_NEAR(velocities[0], 8.0f, 1e-4f);
    EXPECT_NEAR(velocities[1], 4.0f, 1e-4f);
    EXPECT_EQ(velocities[2], 0.0f) << "the last frame stops the character";
    EXPECT_EQ(velocities[3], 0.0f);
    // An axis without time left keeps the character's own velocity, and nothing goes into the
    // extra velocity that a plain body would get.
    EXPECT_EQ(character.m_velocity.y, 7.0f);
    EXPECT_EQ(character.m_extraVelocity, qzVec3());
}

TEST(BattleDelayedImpulseTest, FiresOnceWhenItsTimerRunsOut) {
    qzPhysicsCharacter character(nullptr, 0);
    BattleDelayedImpulse impulse;
    impulse.m_pTarget = &character;
    impulse.m_controllerVelocity = qzVec3(1.0f, 2.0f, 0.0f);
    character.m_extraVelocity = qzVec3(5.0f, 5.0f, 0.0f);
    impulse.Update(kFrame);
    EXPECT_EQ(impulse.m_bFired, 0) << "timer 0 never fires";
    EXPECT_EQ(character.m_velocity, qzVec3());

    // One and a half frames: the first update leaves half a frame on the timer, the second passes
    // zero and fires.
    impulse.m_timer = 1.5f * kFrame;
    impulse.Update(kFrame);
    EXPECT_EQ(impulse.m_bFired, 0);
    EXPECT_EQ(character.m_extraVelocity, qzVec3()) << "held still while waiting";
    impulse.Update(kFrame);
    EXPECT_EQ(impulse.m_bFired, 1);
    EXPECT_EQ(character.m_velocity, qzVec3(1.0f, 2.0f, 0.0f));
    // The fired flag lasts for one update: the next one clears it, so a reader has to look at it
    // between the two.
    impulse.Update(kFrame);
    EXPECT_EQ(impulse.m_bFired, 0) << "fires once per timer start";
}

}  // namespace knockback_test
