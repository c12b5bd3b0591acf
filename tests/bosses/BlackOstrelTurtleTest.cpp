/*
 * Drives a BlackOstrelTurtle on one flat floor through its numbered orders, its states, blows and
 * shots, and checks what it requests, how it answers and what it leaves behind in its body filter
 * and the environment's time scale. The usual path is to build a grounded turtle, enter a state by
 * request and one frame, act on it, then read the pending request or the turtle's fields before
 * another frame changes them. The environment and the sound log last through a whole test, so
 * loops over rows kill each turtle and run a frame before building the next, and clear the sounds
 * where they count them.
 */
#include "bosses/BlackOstrelTurtle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BossFixture.h"
#include "combat/Projectile.h"
#include "fixture/qzBlackOstrelBanks.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace black_ostrel_turtle_test {

using T = BlackOstrelTurtle;
// Spawn heights and hero positions are measured from this, so the floor solid and the bodies
// standing on it move together if it changes.
constexpr float kFloorTop = 0.0f;

// The turtles are handed to the entity tree, and tests keep plain pointers that they never delete:
// a test that is done with one early calls Kill and runs a frame, and must not use the pointer
// after that.
class BlackOstrelTurtleTest : public BossFixture {
protected:
    // The banks have to be on disk before a turtle is built, since its sequences ("jumpedOn",
    // "shellHide", "fireball") are looked up by name in the tests. The rider's bank is written
    // too, for the test that builds the boss itself.
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kBlackOstrelTurtleBank, fixture::BlackOstrelTurtleBank());
        WriteBank(fixture::kBlackOstrelBank, fixture::BlackOstrelBank());
        // The floor reaches 60 units to either side of x 0 and has no walls, which leaves room for
        // the runs and charges.
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    }
    // A riderless turtle standing on the floor at x, facing left, in its first state (33).
    T* Build(float x = 0.0f, BlackOstrelBoss* owner = nullptr) {
        // It starts a little above the floor and drops onto it, so the wait below is needed before
        // its body counts as grounded.
        auto* turtle = new T(m_env.get(), qzVec3(x, kFloorTop + 1.05f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f), owner);
        qzEntity::AddChildFront(m_env->GetRootEntity(), turtle);
        Frames(1);
        // An ASSERT cannot be used in a function that returns a value, so a turtle that never
        // lands is reported here and the test still goes on with it.
        EXPECT_TRUE(RunUntil([&] { return turtle->m_pBody->IsGrounded(); }, 60));
        return turtle;
    }
    // RequestState only records the wish; the frame that follows carries it out. Without that
    // frame GetState would still give the old state and Requested would report this request
    // instead of the one under test.
    void Enter(T* turtle, int32_t state) {
        turtle->m_stateMachine.RequestState(state);
        Frames(1);
    }
    // Gives -1 when nothing is pending. Call it straight after the action, as the next frame uses
    // the request up.
    static int32_t Requested(const T* turtle) {
        return turtle->m_stateMachine.m_requestPending ? turtle->m_stateMachine.m_requestedState : -1;
    }
    // The default origin at x 10 puts the blow to the right of a turtle built at x 0, which
    // decides the way it slides. The damage of 3 is there to be seen dropping to zero.
    static HitInfo Hit(int32_t kind, uint32_t flags, float originX = 10.0f) {
        HitInfo hit;
        hit.desc.damage = 3.0f;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(originX, 1.0f, 0.0f);
        return hit;
    }
};

// The hero stands at x -10, left of the turtle, so a direction of 1 in the checks means away from
// the hero. The same order can give different results by state: order 8 asks for the float from
// the flying shell, but for the stand from the run.
TEST_F(BlackOstrelTurtleTest, EveryOrderRequestsOrPlaysWhatItsRowGives) {
    AddPlayer(qzVec3(-10.0f, kFloorTop, 0.0f));
    struct Row {
        int32_t order;
        int32_t in;        // the state it is in (33 as built)
        int32_t requests;  // -1: none
        // Left null where the request is the whole result.
        std::function<void(T*)> check;
    };
    const Row rows[] = {
        {0, T::kStateRise, T::kStateFlyingShell, nullptr},
        {0, T::kStateStand, T::kStateRun, nullptr},
        {1, T::kStateWait, T::kStateHeld, nullptr},
        {2, T::kStateWait, T::kStateRunOut, nullptr},
        {3, T::kStateWait, T::kStateThrownOff, nullptr},
        {4, T::kStateWait, -1, [](T* t) { EXPECT_TRUE(t->m_pAnim->IsSequence("jumpedOn")); }},
        {4, T::kStateFlyingShell, -1, [](T* t) { EXPECT_FALSE(t->m_pAnim->IsSequence("jumpedOn")); }},
        {5, T::kStateRun, -1, [](T* t) {
             // No frame has run since the order, so the timer still holds its full starting value.
             EXPECT_FLOAT_EQ(t->m_boostTime, T::kBoostTime);
             EXPECT_FLOAT_EQ(t->m_runDirection, 1.0f) << "away from the hero on its left";
         }},
        {5, T::kStateFlyingShell, -1, [](T* t) {
             EXPECT_TRUE(t->m_struck);
             EXPECT_FLOAT_EQ(t->m_hoverDirection, 1.0f) << "against its left facing";
             // A tween is done at 1, so a value below it shows that the slide has been started
             // again.
             EXPECT_LT(t->m_slideTween.m_t, 1.0f);
         }},
        {6, T::kStateWait, T::kStateWindUp, nullptr},
        {7, T::kStateWait, T::kStateCharge, nullptr},
        {8, T::kStateFlyingShell, T::kStateFloat, nullptr},
        {8, T::kStateRun, T::kStateStand, nullptr},
        {9, T::kStateFloat, T::kStateFlyingShell, nullptr},
        {9, T::kStateStand, T::kStateRun, nullptr},
        {10, T::kStateWait, T::kStateDigCharge, nullptr},
        {11, T::kStateWait, -1, [](T* t) {
             EXPECT_TRUE(t->m_pAnim->IsSequence("shellHide"));
             EXPECT_EQ(t->m_pAnim->GetLoopsLeft(), 4);
         }},
        {12, T::kStateWait, T::kStateSpin, nullptr},
        {13, T::kStateRun, -1, [](T* t) { EXPECT_FLOAT_EQ(t->m_runDirection, 1.0f); }},
        {13, T::kStateWait, -1, [](T* t) { EXPECT_FLOAT_EQ(t->m_pendingRunDirection, 1.0f); }},
        {14, T::kStateWait, -1, [](T* t) { EXPECT_TRUE(t->m_pAnim->IsSequence("laugh")); }},
        {15, T::kStateWait, T::kStateRise, nullptr},
        {16, T::kStateWait, -1, [](T* t) { EXPECT_TRUE(t->m_pAnim->IsSequence("idle")); }},
        {17, T::kStateWait, T::kStateFlyingShell, nullptr},
        {18, T::kStateWait, -1, [](T* t) {
             EXPECT_TRUE(t->m_braking);
             EXPECT_FLOAT_EQ(t->m_brakeTime, 0.0f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "order " << row.order << " in state " << row.in);
        T* turtle = Build();
        // A turtle from Build is already in the wait state, so only the other rows need to enter
        // theirs.
        if (row.in != T::kStateWait) Enter(turtle, row.in);
        ASSERT_EQ(turtle->GetState(), row.in);
        // Cleared after the state is entered, so that sounds made on the way in are not counted
        // for the order.
        m_sounds->Clear();
        turtle->Command(row.order);
        EXPECT_EQ(Requested(turtle), row.requests);
        if (row.check) row.check(turtle);
        if (row.order == 14) {
            EXPECT_EQ(m_sounds->Count(T::kSoundLaugh), 1);
        }
        // The frame after Kill removes the turtle, so the next row does not build its own on top
        // of it.
        turtle->Kill();
        Frames(1);
    }
}

TEST_F(BlackOstrelTurtleTest, TheStruckOrderActsOnlyInTheRunTheFlyingShellTheGlideAndTheFloatAfterASlam) {
    AddPlayer(qzVec3(-10.0f, kFloorTop, 0.0f));
    const struct {
        // The float is listed twice because its answer depends on where it came from: entered
        // straight from the wait it ignores the order, entered from the slam it acts on it.
        int32_t from;  // entered before `in`, -1 for none
        int32_t in;
        bool acts;
    } rows[] = {{-1, T::kStateStand, false}, {-1, T::kStateSpin, false}, {-1, T::kStateFloat, false},
                {T::kStateSlam, T::kStateFloat, true}, {-1, T::kStateGlide, true}, {-1, T::kStateRise, false},
                {-1, T::kStateCharge, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << row.in << " from " << row.from);
        T* turtle = Build();
        if (row.from >= 0) Enter(turtle, row.from);
        Enter(turtle, row.in);
        ASSERT_EQ(turtle->GetState(), row.in);
        // Kept from before the order, so that a refused order can be shown to change neither
        // direction.
        const float hover = turtle->m_hoverDirection, run = turtle->m_runDirection;
        turtle->Command(5);
        EXPECT_EQ(turtle->m_struck, row.acts);
        // False in every row, also where the order acts: the boost belongs to the order given in
        // the run, which the table of orders covers.
        EXPECT_EQ(turtle->m_boostTime > 0.0f, false);
        if (!row.acts) {
            EXPECT_FLOAT_EQ(turtle->m_hoverDirection, hover);
            EXPECT_FLOAT_EQ(turtle->m_runDirection, run);
            EXPECT_EQ(Requested(turtle), -1);
        }
        turtle->Kill();
        Frames(1);
    }
}

TEST_F(BlackOstrelTurtleTest, TheShellQueriesFollowTheAnimAndTheRise) {
    T* turtle = Build();
    Enter(turtle, T::kStateShellDash);
    EXPECT_TRUE(turtle->IsShellState(T::kStateShellDash));
    // Changes the animation alone; the state stays 27, so the next answer can differ only because
    // of the sequence being shown.
    turtle->m_pAnim->Play("idle", -1, 1.0f);
    EXPECT_FALSE(turtle->IsShellState(T::kStateShellDash)) << "27 showing idle is out of its shell";
    // The state number is an argument, so these are asked without being entered. Idle is still
    // playing, which shows that it does not take these states out of the shell as it does 27.
    for (int32_t s : {26, 28, 29, 30, 31, 35}) EXPECT_TRUE(turtle->IsShellState(s)) << s;
    for (int32_t s : {15, 16, 25, 32, 33}) EXPECT_FALSE(turtle->IsShellState(s)) << s;

    Enter(turtle, T::kStateFlyingShell);
    EXPECT_FALSE(turtle->IsAvailable()) << "still rising";
    ASSERT_TRUE(RunUntil([&] { return turtle->IsAvailable(); }, 200));
    // The curve lasts 3.0 s and advances twice a frame, so it ends after 3.0 / 2 = 1.5 s; the
    // tolerance allows for the frame in which the end is noticed.
    EXPECT_NEAR(turtle->m_stateMachine.GetStateTime(), 1.5f, 0.02f) << "the 3.0 s curve twice a frame";
    EXPECT_FLOAT_EQ(turtle->GetRunTime(), turtle->m_stateMachine.GetStateTime());

    Enter(turtle, T::kStateRise);
    ASSERT_TRUE(RunUntil([&] { return turtle->m_riseTween.m_t >= 1.0f; }, 400));
    EXPECT_NEAR(turtle->m_stateMachine.GetStateTime(), 3.5f, 0.02f);
    // The run time follows the state time in the flying shell, but in the rise it is -1.
    EXPECT_FLOAT_EQ(turtle->GetRunTime(), -1.0f);
    // The number is written straight into the machine, so no entry code runs and the finished rise
    // stays finished. A false answer therefore comes from the state and not from a rise still
    // under way.
    for (int32_t s : {17, 21, 22, 25, 27, 28}) {
        turtle->m_stateMachine.m_state = s;
        EXPECT_FALSE(turtle->IsAvailable()) << s;
    }
    // Put back to the state it really entered before the fixture takes the turtle down.
    turtle->m_stateMachine.m_state = T::kStateRise;
}

TEST_F(BlackOstrelTurtleTest, EveryHitIsBlockedOrIgnoredAndDealsNoDamage) {
    AddPlayer(qzVec3(-10.0f, kFloorTop, 0.0f));
    const struct {
        int32_t state;
        int32_t kind;
        uint32_t flags;
        // A set of bits, with 0 for a blow that is ignored. Flag 0x1000 changes the answer by
        // kind: kind 0 drops from 0x4A to 0x02 and kind 2 from 0x4A to 0, while kind 4 still gets
        // 0x4A.
        uint32_t response;
    } rows[] = {
        {T::kStateHeld, 1, 0, 0},     {T::kStateWait, 0, 0x1000, 0x02}, {T::kStateWait, 2, 0x1000, 0},
        {T::kStateWait, 27, 0, 0x42}, {T::kStateWait, 1, 0, 0x4A},      {T::kStateWait, 2, 0, 0x4A},
        {T::kStateWait, 0, 0, 0x4A},  {T::kStateWait, 4, 0x1000, 0x4A},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind << " flags " << row.flags << " in " << row.state);
        T* turtle = Build();
        if (row.state != T::kStateWait) Enter(turtle, row.state);
        HitInfo hit = Hit(row.kind, row.flags);
        EXPECT_EQ(turtle->GetHitResponse(hit), row.response);
        // Changes the hit in place, taking its damage from 3 to 0 whatever the response was.
        turtle->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, 0.0f);
        turtle->Kill();
        Frames(1);
    }
    // Kind 0 with the rival's own flag: blocked with no reaction at all, even in a run.
    T* turtle = Build();
    Enter(turtle, T::kStateRun);
    HitInfo own = Hit(0, 0x1000);
    turtle->m_combat.ApplyHit(turtle->GetHitResponse(own), own);
    EXPECT_FALSE(turtle->m_struck);
    EXPECT_FALSE(turtle->m_pAnim->IsSequence("getHit"));
    EXPECT_EQ(Requested(turtle), -1);
    // Any other blow in the run recoils it, and a heavy one never kills it.
    HitInfo blow = Hit(1, 0x2);
    blow.desc.damage = 100.0f;
    // Has to come before ApplyHit: it is what turns the 100 into 0, so the health of 1 is still
    // whole afterwards.
    turtle->AdjustDamage(blow);
    turtle->m_combat.ApplyHit(turtle->GetHitResponse(blow), blow);
    EXPECT_TRUE(turtle->m_struck);
    EXPECT_TRUE(turtle->m_pAnim->IsSequence("getHit"));
    EXPECT_FLOAT_EQ(turtle->m_slideDirection, -1.0f) << "struck from the right";
    EXPECT_FLOAT_EQ(turtle->m_combat.m_health, 1.0f);
    Enter(turtle, T::kStateStand);
    EXPECT_FALSE(turtle->m_struck) << "a state entry clears it";
}

TEST_F(BlackOstrelTurtleTest, ItDeflectsProjectilesComingAtItsFrontButNotAfterTheFourthInARow) {
    AddPlayer(qzVec3(-12.0f, kFloorTop, 0.0f));
    T* turtle = Build();
    // dx is measured from where the turtle is at that moment, since it runs between shots. A
    // negative dx lies in front of it while it faces left, and a positive vx then comes towards
    // it.
    auto shoot = [&](float dx, float vx) {
        ProjectileDesc desc;
        desc.anbPath = fixture::kBlackOstrelTurtleBank;
        desc.sequenceName = "fireball";
        desc.size = qzVec3(0.2f, 0.2f, 0.0f);
        // Short, so that a shot from one round is gone early and does not trigger the next.
        desc.lifetime = 0.1f;
        const qzVec3 at = turtle->GetEnemyPosition() + qzVec3(dx, 0.0f, 0.0f);
        auto* shot = new Projectile(m_env.get(), at, qzVec3(vx, 0.0f, 0.0f), desc);
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
        return shot;
    };
    Enter(turtle, T::kStateRun);
    ASSERT_TRUE(turtle->IsFacingLeft());
    Projectile* away = shoot(-5.0f, -1.0f);
    Frames(1);
    EXPECT_EQ(turtle->GetState(), T::kStateRun) << "a shot moving away is only counted";
    away->Kill();
    Projectile* behind = shoot(5.0f, -1.0f);
    Frames(1);
    EXPECT_EQ(turtle->GetState(), T::kStateRun) << "behind it";
    behind->Kill();
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "shot " << i);
        // Each round must start from the run again, as the last one left it deflecting.
        Enter(turtle, T::kStateRun);
        shoot(-5.0f, 1.0f);
        ASSERT_TRUE(RunUntil([&] { return turtle->GetState() == T::kStateDeflect; }, 3));
        EXPECT_EQ(turtle->m_deflectCount, i);
    }
    // Read while the fourth deflection is still on, when the turtle's own attack carries kind 5.
    EXPECT_FLOAT_EQ(turtle->m_combat.GetAttackHitInfoConst().desc.attackKind, 5);
    Enter(turtle, T::kStateRun);
    shoot(-5.0f, 1.0f);
    // More than the 3 frames a deflection was given above, so its absence is not just a late
    // reaction.
    Frames(5);
    EXPECT_EQ(turtle->GetState(), T::kStateRun) << "locked out after the fourth";
    ASSERT_TRUE(RunUntil([&] { return turtle->m_deflectCount == 0; }, 200));
    EXPECT_NEAR(turtle->m_deflectLockout, 0.0f, 1e-6f);
}

TEST_F(BlackOstrelTurtleTest, TheFireballLeavesOnceOnTheProjectileFrameAlongTheFacing) {
    AddPlayer(qzVec3(-12.0f, kFloorTop, 0.0f));
    T* turtle = Build();
    Enter(turtle, T::kStateFireball);
    std::vector<Projectile*> shots;
    // Stops on the very frame the shot appears, so the sprite property and the start position can
    // be checked against that frame.
    ASSERT_TRUE(RunUntil([&] {
        shots = Objects<Projectile>(OBJECTTYPE_PROJECTILE);
        return !shots.empty();
    }, 30));
    EXPECT_TRUE(turtle->m_pAnim->GetPropertyBool("projectile"));
    // A projectile's body stands on its position: its centre is a half extent (1.0) higher.
    const qzVec3 expected = turtle->GetPosition() + qzVec3(-3.5f, -1.2f + 1.0f, 0.0f);
    // The shot flies at 22 units a second, about 0.37 in a sixtieth of a second, so x needs a wide
    // tolerance while y can be tight.
    EXPECT_NEAR(shots[0]->GetPosition().x, expected.x, 0.5f);
    EXPECT_NEAR(shots[0]->GetPosition().y, expected.y, 0.05f);
    EXPECT_FLOAT_EQ(shots[0]->m_pPhysics->GetLinearVelocity().x, -22.0f);
    EXPECT_EQ(m_sounds->Count(T::kSoundFireball), 1);
    // Waits for the whole fireball state to end, so a second shot from the same animation would
    // show in the count.
    ASSERT_TRUE(RunUntil([&] { return turtle->GetState() == T::kStateRun; }, 60));
    EXPECT_EQ(Objects<Projectile>(OBJECTTYPE_PROJECTILE).size(), 1u) << "once per shot";
}

TEST_F(BlackOstrelTurtleTest, LeavingTheEntryRunOrTheRunOutRestoresMaskOneWithCategoryZero) {
    for (int32_t state : {T::kStateEntryRun, T::kStateRunOut}) {
        SCOPED_TRACE(state);
        T* turtle = Build();
        EXPECT_EQ(turtle->m_pBody->GetCategoryBits(), 16u);
        Enter(turtle, state);
        EXPECT_EQ(turtle->m_pBody->GetMaskBits(), 0u);
        Enter(turtle, T::kStateWait);
        // The exit writes category 0 and mask 1, so the category does not return to the 16 it was
        // built with.
        EXPECT_EQ(turtle->m_pBody->GetCategoryBits(), 0u);
        EXPECT_EQ(turtle->m_pBody->GetMaskBits(), 1u);
        turtle->Kill();
        Frames(1);
    }
}

TEST_F(BlackOstrelTurtleTest, TheRunOutSmashesOncePerEntry) {
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(::testing::Message() << "entry " << entry);
        T* turtle = Build();
        m_sounds->Clear();
        Enter(turtle, T::kStateRunOut);
        EXPECT_FALSE(turtle->m_blocksBroken);
        ASSERT_TRUE(RunUntil([&] { return turtle->m_blocksBroken; }, 300));
        // Keeps it going well past the smash; a repeat would add a second slam sound.
        Frames(60);
        EXPECT_EQ(m_sounds->Count(T::kSoundSlam), 1) << "once in the run";
        turtle->Kill();
        Frames(1);
    }
}

TEST_F(BlackOstrelTurtleTest, TheLeapSlowsTimeAndPutsItBackEvenWhenCutShort) {
    T* turtle = Build();
    tqEnv* env = m_env.get();
    Enter(turtle, T::kStateLeap);
    ASSERT_TRUE(RunUntil([&] { return env->m_timeScale != 1.0f; }, 30));
    EXPECT_FLOAT_EQ(env->m_timeScale, 0.3f);
    // The slowdown does not begin on entry but about 0.1 s into the leap.
    EXPECT_NEAR(turtle->m_stateMachine.GetStateTime(), 0.1f, 0.02f);
    ASSERT_TRUE(RunUntil([&] { return env->m_timeScale == 1.0f; }, 120));
    // The scale returns once the state time passes 0.7 x 0.3 = 0.21, and these two bounds place
    // that between 0.21 and 0.23.
    EXPECT_GT(turtle->m_stateMachine.GetStateTime(), 0.7f * 0.3f);
    EXPECT_LT(turtle->m_stateMachine.GetStateTime(), 0.7f * 0.3f + 0.02f);

    // Cut short: leaving the leap, or the turtle's removal, gives the scale back.
    Enter(turtle, T::kStateWait);
    Enter(turtle, T::kStateLeap);
    ASSERT_TRUE(RunUntil([&] { return env->m_timeScale != 1.0f; }, 30));
    Enter(turtle, T::kStateWait);
    EXPECT_FLOAT_EQ(env->m_timeScale, 1.0f);
    Enter(turtle, T::kStateLeap);
    ASSERT_TRUE(RunUntil([&] { return env->m_timeScale != 1.0f; }, 30));
    // The environment outlives the turtle, so a scale left at 0.3 would slow everything that runs
    // after it.
    turtle->Kill();
    Frames(1);
    EXPECT_FLOAT_EQ(env->m_timeScale, 1.0f);
}

TEST_F(BlackOstrelTurtleTest, ABlockedSwingOnTheShellTimesOutTheRiderOnlyWhileTheBossLives) {
    auto* boss = new BlackOstrelBoss(m_env.get(), nullptr, qzVec3(8.0f, 1.5f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    T* turtle = Build(0.0f, boss);
    Enter(turtle, T::kStateFlyingShell);
    HitInfo swing = Hit(27, 0);
    // The rider's timeout is kept under this id, which is how the check below finds it.
    swing.attackId = 4242;
    swing.rehitTime = 0.5f;
    turtle->OnBlocked(swing);
    EXPECT_TRUE(boss->m_combat.HasDamageTimeout(4242));
    boss->Kill();
    Frames(1);
    // The turtle must drop its pointer when the boss goes, or the next blocked swing would reach a
    // removed entity.
    EXPECT_EQ(turtle->GetOwner(), nullptr);
    m_sounds->Clear();
    // A fresh id, so this counts as another swing and not a repeat of the first.
    swing.attackId = 4243;
    turtle->OnBlocked(swing);
    EXPECT_EQ(m_sounds->Count(T::kSoundBlocked), 1) << "still rings, with nobody to tell";
}

}  // namespace black_ostrel_turtle_test
