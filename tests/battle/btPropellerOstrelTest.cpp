/*
 * Checks the propeller fighter's chained lunges, the shots its wind-up turns aside, the wind of
 * its fan, its hover and the way its jump breaks dirt. SetUp starts the stage with the fighter at
 * x = 20 and a generic one at x = 70, which the fan test brings closer as its target. Attack and
 * direction are mostly held through the forced input table, which keeps its values until a test
 * clears them, while the hover test uses the pad. StepUntil moves the stage on to a wanted state
 * within a limit. Since durations are counted in steps of 1/60 s, limits and tolerances are given
 * as step counts.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "battle/BattleFixture.h"
#include "battle/btPropellerOstrel.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace propeller_fighter_test {

static_assert(btPropellerOstrel::kHitCount == 3, "lunge, blow away, block break");
static_assert(btPropellerOstrel::kHits[btPropellerOstrel::kHitLunge].attackKind == 5 &&
                  btPropellerOstrel::kHits[btPropellerOstrel::kHitLunge].rehitTime == 2.0f,
              "the lunge");
static_assert(btPropellerOstrel::kHits[btPropellerOstrel::kHitBlowAway].attackKind == 38, "the fan's blow");
static_assert(btPropellerOstrel::kHits[btPropellerOstrel::kHitBlockBreak].attackKind == 30 &&
                  btPropellerOstrel::kHits[btPropellerOstrel::kHitBlockBreak].stunTime == 0.0f,
              "the block break");

class PropellerFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // Both fighters are settled on the floor before the last step, so tests start from a standing
    // pose. If the cast fails, SetUp ends and the test body is skipped.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattlePropellerEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        fan = dynamic_cast<btPropellerOstrel*>(Fighter(0));
        ASSERT_NE(fan, nullptr) << "the factory builds the propeller fighter for its character";
        fan->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        Fighter(1)->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        Settle(fan);
        Settle(Fighter(1));
        Step();
    }
    // The value stays until it is changed, so a test that holds the attack has to release it
    // before its next row.
    void HoldAttack(bool held) { fan->m_forcedInput[Player::kForcedButtonBHeld] = held ? 1 : 0; }
    // Steps until the fighter enters the state (or the limit runs out); the steps taken.
    int StepUntil(int32_t state, int limit) {
        // Returns 0 when the fighter is already in the state. A result equal to the limit can mean
        // a late arrival or none at all, so callers check the state or ask for a result below the
        // limit.
        int n = 0;
        while (n < limit && fan->GetState() != state) {
            Step();
            ++n;
        }
        return n;
    }
    btPropellerOstrel* fan = nullptr;
};

TEST_F(PropellerFighterTest, HoldingAttackThroughTheOutroChainsWithTheLungeIntroForTheSecondAndThird) {
    std::vector<std::string> intros;
    fan->StartSpecialMove(BattleFighter::kMoveAttack);
    int32_t last = -1;
    for (int i = 0; i < 600 && intros.size() < 5; ++i) {
        Step();
        const int32_t state = fan->GetState();
        // Comparing with the last state records each wind-up once, on the step it begins, and not
        // on every step it lasts.
        if (state == btPropellerOstrel::kStateWindUp && last != state) {
            // The air names are listed as well, so a wind-up begun off the floor would show up as
            // a mismatch in the list.
            const char* names[] = {"attackIntro", "attackLungeIntro", "attackAirIntro", "attackLungeAirIntro"};
            for (const char* name : names) {
                if (fan->GetAnim()->IsSequence(name)) intros.push_back(name);
            }
        }
        // Let go in the wind-up (the lunge leaves), hold through the lunge and its outro (the chain goes on).
        HoldAttack(state == btPropellerOstrel::kStateLunge || state == btPropellerOstrel::kStateLungeEnd);
        last = state;
    }
    HoldAttack(false);
    // A chain is three lunges long: the plain intro, then the lunge intro twice. The fourth
    // wind-up starts over with the plain intro, which is why five are collected.
    const std::vector<std::string> expected = {"attackIntro", "attackLungeIntro", "attackLungeIntro", "attackIntro",
                                               "attackLungeIntro"};
    EXPECT_EQ(intros, expected);
}

TEST_F(PropellerFighterTest, AHeldWindUpLungesAfterHalfASecondInTheAirButWaitsOnTheGround) {
    for (const bool air : {true, false}) {
        SCOPED_TRACE(air ? "air" : "ground");
        // Fourteen units up leaves enough height for the whole wind-up to happen before landing.
        fan->PlaceAt(qzVec3(20.0f, air ? kStand + 14.0f : kStand, 0.0f));
        fan->m_stateMachine.RequestState(air ? Player::kStateFall : Player::kStateIdle);
        Step();
        if (!air) Settle(fan);
        HoldAttack(true);
        fan->StartSpecialMove(BattleFighter::kMoveAttack);
        ASSERT_LT(StepUntil(btPropellerOstrel::kStateWindUp, 5), 5);
        // In the air the lunge should come after about 30 steps, give or take two. On the ground
        // all 90 steps pass, three times that limit, and the fighter is still winding up.
        const int held = StepUntil(btPropellerOstrel::kStateLunge, 90);
        if (air) {
            EXPECT_NEAR(held / 60.0f, btPropellerOstrel::kAirWindUpLimit, 2.0f / 60.0f);
        } else {
            EXPECT_EQ(fan->GetState(), btPropellerOstrel::kStateWindUp) << "on the ground it waits for the release";
        }
        // Letting go ends the ground row's wind-up too, so both rows finish their lunge and stand
        // before the next begins.
        HoldAttack(false);
        StepUntil(Player::kStateIdle, 120);
        Settle(fan);
    }
}

TEST_F(PropellerFighterTest, AQuickReleaseLungesShortAndLow) {
    struct Case {
        int holdSteps;
        bool quick;
    };
    // Four steps are about 0.067 s and count as a quick release; twenty steps, about 0.33 s, do
    // not.
    for (const Case& c : {Case{4, true}, Case{20, false}}) {
        SCOPED_TRACE(c.holdSteps);
        Settle(fan);
        // Cleared so that the second row's attack is a first lunge again and not part of a chain.
        fan->m_chainTimer = 0.0f;
        HoldAttack(true);
        fan->StartSpecialMove(BattleFighter::kMoveAttack);
        for (int i = 0; i < c.holdSteps; ++i) Step();
        ASSERT_EQ(fan->GetState(), btPropellerOstrel::kStateWindUp);
        HoldAttack(false);
        StepUntil(btPropellerOstrel::kStateLunge, 10);
        ASSERT_EQ(fan->GetState(), btPropellerOstrel::kStateLunge);
        EXPECT_EQ(fan->m_quickRelease != 0, c.quick);
        const float speed = c.quick ? btPropellerOstrel::kQuickLungeSpeed : btPropellerOstrel::kLungeSpeed;
        // The state is seen one step after it was entered at the earliest, so the speed may have
        // decayed a little: it must lie between 85 and 100 percent of the starting speed. The rise
        // likewise gets an upper bound from its constant and a lower one with room for gravity.
        EXPECT_LE(fan->m_runSpeed, speed);
        EXPECT_GT(fan->m_runSpeed, 0.85f * speed) << "facing right, at most one decay step in";
        EXPECT_LE(fan->GetVelocity().y, c.quick ? btPropellerOstrel::kQuickLungeRise : btPropellerOstrel::kLungeRise);
        EXPECT_GT(fan->GetVelocity().y, c.quick ? 3.0f : 8.0f);
        StepUntil(Player::kStateIdle, 120);
    }
}

TEST_F(PropellerFighterTest, TheWindUpTurnsAsideFrontalShotsOnlyAfterItsFirstFifteenthOfASecond) {
    HoldAttack(true);
    fan->StartSpecialMove(BattleFighter::kMoveAttack);
    Step();
    ASSERT_EQ(fan->GetState(), btPropellerOstrel::kStateWindUp);
    // Asks the fighter for its answer to a made-up hit, with no shot in the stage; 2 is the answer
    // for a hit turned aside. The fighter stands at x = 20 facing right, so an origin at 25 is in
    // front and one at 15 behind.
    auto response = [&](float fromX, int32_t kind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.origin = qzVec3(fromX, kStand, 0.0f);
        return fan->GetHitResponse(hit);
    };
    EXPECT_NE(response(25.0f, 2), 2u) << "too early in the wind-up";
    // With the step above this makes six steps, or 0.1 s, past the 1/15 s (four steps) in which
    // nothing is turned aside.
    for (int i = 0; i < 5; ++i) Step();
    ASSERT_EQ(fan->GetState(), btPropellerOstrel::kStateWindUp);
    struct Case {
        float fromX;
        int32_t kind;
        bool blocked;
    };
    // Kinds 2, 7, 19 and 20 are turned aside from the front. The last two rows change one thing
    // each: a kind 2 hit from behind, and a kind 5 hit from the front.
    for (const Case& c : {Case{25.0f, 2, true}, Case{25.0f, 7, true}, Case{25.0f, 19, true}, Case{25.0f, 20, true},
                          Case{15.0f, 2, false}, Case{25.0f, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.fromX << " kind " << c.kind);
        EXPECT_EQ(response(c.fromX, c.kind) == 2u, c.blocked);
    }
    HoldAttack(false);
    Step();
    EXPECT_NE(response(25.0f, 2), 2u) << "let go, nothing is blocked";
}

TEST_F(PropellerFighterTest, TheFanPullsUnlessTheFacedDirectionIsHeldAndEachChangeRebuildsItsGust) {
    BattleFighter* target = Fighter(1);
    // Ten units in front of the fighter, near enough for the wind to move it.
    target->PlaceAt(qzVec3(30.0f, kStand, 0.0f));
    Settle(target);
    ASSERT_FALSE(fan->m_fan.m_registered) << "no wind before the fan runs";
    fan->m_forcedInput[Player::kForcedButtonBHeld] = 1;  // keeps the fan blowing
    fan->StartSpecialMove(BattleFighter::kMoveSpecial);
    StepUntil(btPropellerOstrel::kStateFanBlow, 60);
    ASSERT_EQ(fan->GetState(), btPropellerOstrel::kStateFanBlow);
    Step();
    Step();  // its first two steps build the particles
    EXPECT_TRUE(fan->m_fan.m_registered);
    EXPECT_EQ(fan->m_pulling, 1);
    EXPECT_LT(fan->m_fan.m_direction.x, 0.0f) << "facing right, the wind blows back at the fighter";
    EXPECT_NEAR(fan->GetFanReach(), 1.0f + btPropellerOstrel::kFanHalfAcross + btPropellerOstrel::kFanReachBlowing,
                0.01f);
    // Counts the rebuilds of the wind. Thirty steps of steady pulling must leave it unchanged, and
    // each change of direction must raise it by one.
    const int gusts = fan->m_gusts;
    const float before = target->GetPosition().x;
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_LT(target->GetPosition().x, before - 0.5f) << "pulled in";
    EXPECT_EQ(fan->m_gusts, gusts) << "no rebuild while nothing changes";

    const int sparkles = Count<Debris>();
    // Holding the faced direction turns the pull into a push, so the wind's x direction changes
    // sign.
    fan->m_forcedInput[Player::kForcedRight] = 1;
    Step();
    EXPECT_EQ(fan->m_pulling, 0);
    EXPECT_GT(fan->m_fan.m_direction.x, 0.0f);
    EXPECT_EQ(fan->m_gusts, gusts + 1);
    EXPECT_GE(Count<Debris>(), sparkles + 4) << "a gust of four";
    // The pull it carries dies away first.
    float nearest = target->GetPosition().x;
    for (int i = 0; i < 90; ++i) {
        Step();
        nearest = std::min(nearest, target->GetPosition().x);
    }
    EXPECT_GT(target->GetPosition().x, nearest + 0.5f) << "blown away";
    fan->m_forcedInput[Player::kForcedRight] = 0;
    Step();
    EXPECT_EQ(fan->m_gusts, gusts + 2) << "back to pulling rebuilds again";

    // Releasing the attack ends the blowing; the extra step after the end state is reached lets
    // the wind be taken out.
    fan->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    StepUntil(btPropellerOstrel::kStateFanEnd, 10);
    Step();
    EXPECT_FALSE(fan->m_fan.m_registered) << "the wind stops with the fan";
}

TEST_F(PropellerFighterTest, HoldingJumpInAFallHoversAndSteeringWithoutTurningSpeedsItUp) {
    using player_test::kA;
    fan->PlaceAt(qzVec3(20.0f, kStand + 14.0f, 0.0f));
    fan->m_stateMachine.RequestState(Player::kStateFall);
    Step();
    // Without this the held button could be taken as another jump, and the fighter would rise
    // where the test wants it to fall.
    fan->m_airJumps = 5;  // its air jumps spent: the held button only hovers
    // Ninety steps, 1.5 s, are enough for the hover factor to reach its maximum while the steering
    // keeps one direction.
    for (int i = 0; i < 90; ++i) PadStep(0, {kA, player_test::kRight});
    ASSERT_EQ(fan->GetState(), Player::kStateFall);
    // Falling speeds are negative, so at least kHoverFall means falling no faster than the hover
    // allows.
    EXPECT_GE(fan->GetVelocity().y, btPropellerOstrel::kHoverFall - 0.01f);
    EXPECT_TRUE(fan->GetAnim()->IsSequence("flyingIdle"));
    EXPECT_NEAR(fan->HoverFactor(), btPropellerOstrel::kHoverFactorMax, 0.01f);
    // One step's travel at the full factor: the walk speed in m_tuning[0] times 2.4, divided by 60
    // steps a second.
    const float x = fan->GetPosition().x;
    PadStep(0, {kA, player_test::kRight});
    EXPECT_NEAR(fan->GetPosition().x - x, fan->m_tuning[0] * 2.4f / 60.0f, 0.02f) << "walk speed x 2.4";
    PadStep(0, {kA, player_test::kLeft});
    EXPECT_LT(fan->HoverFactor(), 1.1f) << "turning starts again at 1";
    PadStep(0, {});
    EXPECT_TRUE(fan->GetAnim()->IsSequence("fall"));
    // The animation changes in the step of the release, but the speed needs these further steps to
    // build up past the hover's limit.
    for (int i = 0; i < 10; ++i) PadStep(0, {});
    EXPECT_LT(fan->GetVelocity().y, btPropellerOstrel::kHoverFall) << "let go, it falls";
}

TEST_F(PropellerFighterTest, AJumpOffBreakableDirtBreaksItUnlessItIsAnAlchemistsBlock) {
    struct Case {
        uint32_t categories;
        int32_t standingOn;
        float heldFor;  // of the 0.1 s the ground is remembered after leaving it
        bool breaks;
    };
    // The ground's category decides unless the object overrides it: 0x8000 breaks and 0x1 does
    // not, but a plague block is spared in spite of 0x8000, and the secret dirt breaks in spite of
    // 0x1.
    for (const Case& c : {Case{0x8000u, 0, 0.1f, true}, Case{0x1u, 0, 0.1f, false},
                          Case{0x8000u, OBJECTTYPE_PLAGUE_BLOCK, 0.1f, false},
                          Case{0x1u, OBJECTTYPE_SECRET_PF_DIRT, 0.1f, true}, Case{0x8000u, 0, 0.01f, false}}) {
        SCOPED_TRACE(testing::Message() << c.categories << " on " << c.standingOn << " held " << c.heldFor);
        // Just off the ground, what it stood on still remembered; a jump taken then (a coyote jump).
        fan->PlaceAt(qzVec3(20.0f, kStand + 3.0f, 0.0f));
        fan->m_stateMachine.RequestState(Player::kStateFall);
        Step();
        ASSERT_FALSE(fan->IsGrounded());
        // Written after the step above, so that step cannot replace or shorten them. The jump's
        // own step takes 1/60 s, about 0.017 s, off the memory: 0.1 s outlasts it, while 0.01 s
        // runs out and nothing breaks.
        fan->m_groundFlags = c.categories;
        fan->m_groundObject = c.standingOn;
        fan->m_groundHold = c.heldFor;
        const int before = Count<Projectile>();
        fan->m_stateMachine.RequestState(Player::kStateJump);
        Step();
        ASSERT_EQ(fan->GetState(), Player::kStateJump);
        // The breaker is a projectile, so one more of them after the jump means that the dirt was
        // struck.
        EXPECT_EQ(Count<Projectile>(), before + (c.breaks ? 1 : 0));
        StepUntil(Player::kStateIdle, 180);
        // Otherwise a breaker left from this row could expire during the next one and upset its
        // count.
        for (int i = 0; i < 20; ++i) Step();  // the breaker's short life runs out
    }
}

}  // namespace propeller_fighter_test
