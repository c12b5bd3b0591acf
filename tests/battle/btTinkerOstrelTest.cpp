/*
 * Puts a fighter that throws wrenches and rides a gear into a live battle and checks its charged
 * tackle, its glow, its throws and the life of the gear from mount to loss. Tests request a state
 * and step once through To, or call moves and updates directly where a single rule has to be seen
 * alone. Mounting, riding, the lift and a knock-out share the rider's gear pointer, its flags and
 * its body box, so the gear tests check that these are put back. Counts of live objects show what
 * is still in the stage.
 */
#include <algorithm>

#include "battle/BattleFixture.h"
#include "battle/btTinkerOstrel.h"
#include "battle/btTinkerOstrelMobileGear.h"
#include "battle/btTinkerOstrelWrench.h"
#include "media/PaletteAnimComponent.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace tinker_fighter_test {

static_assert(btTinkerOstrel::kHitCount == 2, "trip tackle, wrench");
static_assert(btTinkerOstrel::kHits[btTinkerOstrel::kHitTrip].rehitTime == 3.0f, "the tackle's re-hit time");
static_assert(btTinkerOstrel::kHits[btTinkerOstrel::kHitWrench].flags == 0x2000u, "the wrench's flags");
static_assert(btTinkerOstrel::kGearShotCount == 3 && btTinkerOstrel::kGearShots[1].speedY == 30.0f,
              "the gear's second shot");
static_assert(btTinkerOstrel::kVariantCount == 10, "ten look pairs");

class TinkerFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleTinkerEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        tinker = dynamic_cast<btTinkerOstrel*>(Fighter(0));
        ASSERT_NE(tinker, nullptr) << "the factory builds the tinker for its character";
        other = Fighter(1);
        // The other fighter is parked 50 units from the tinker so that it does not get in the way
        // of throws or the tackle.
        other->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        tinker->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        Settle(tinker);
        Step();
    }
    void To(int32_t state) {
        tinker->m_stateMachine.RequestState(state);
        Step();
    }
    void FaceRight() {
        if (tinker->IsFacingLeft()) tinker->FlipFacing();
    }
    // Steps while the fighter stays in the state; the seconds it stayed.
    float StayIn(int32_t state, float limit) {
        float t = 0.0f;
        // Gives 0 at once if the fighter is not in the state. A result at or above the limit means
        // it never left, so callers pass a limit above the time they expect.
        while (tinker->GetState() == state && t < limit) {
            Step();
            t += kStep;
        }
        return t;
    }
    // Summons the gear and steps until the tinker sits in it.
    void Mount() {
        To(btTinkerOstrel::kStateMount);
        // 90 steps are 1.5 s, the longest wait for the mount. One more step follows so that the
        // gear's idle state has been entered before a test goes on.
        for (int i = 0; i < 90 && !tinker->m_inGear; ++i) Step();
        ASSERT_TRUE(tinker->m_inGear);
        Step();
    }
    btTinkerOstrel* tinker = nullptr;
    BattleFighter* other = nullptr;
};

// 0.7 s of charge starts nothing, 0.75 s gives the short trip and 2.25 s the long one. Only the
// long one rests 0.5 s on landing, instead of 0.3 s, and gets up into the run.
TEST_F(TinkerFighterTest, AReleasedChargeTripsShortIntoIdleOrLongIntoTheFreakOutRun) {
    const struct {
        float hold;
        bool started;
        int32_t after;  // the state the get-up leads to
    } rows[] = {{0.7f, false, Player::kStateIdle},
                {0.75f, true, Player::kStateIdle},
                {2.25f, true, btTinkerOstrel::kStateFreakOut}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hold);
        To(Player::kStateIdle);
        ASSERT_EQ(tinker->TryChargeAttack(row.hold), row.started);
        if (!row.started) continue;
        Step();
        ASSERT_EQ(tinker->GetState(), btTinkerOstrel::kStateTrip);
        EXPECT_EQ(tinker->m_shortTrip, row.after == Player::kStateIdle ? 1 : 0);
        StayIn(btTinkerOstrel::kStateTrip, 2.0f);
        ASSERT_EQ(tinker->GetState(), btTinkerOstrel::kStateTripLand);
        const float land = StayIn(btTinkerOstrel::kStateTripLand, 2.0f);
        EXPECT_NEAR(land, row.after == Player::kStateIdle ? 0.3f : 0.5f, 2.5f * kStep);
        StayIn(btTinkerOstrel::kStateGetUp, 2.0f);
        EXPECT_EQ(tinker->GetState(), row.after);
        if (row.after == btTinkerOstrel::kStateFreakOut) {
            // Taken as a baseline, because the later count covers every wrench still out and not
            // only those dropped in this run.
            const int before = Count<btTinkerOstrelWrench>();
            EXPECT_NEAR(StayIn(btTinkerOstrel::kStateFreakOut, 3.0f), 1.5f, 2.0f * kStep);
            EXPECT_EQ(tinker->GetState(), Player::kStateIdle);
            EXPECT_GE(Count<btTinkerOstrelWrench>(), before + 4) << "wrenches rain from the run";
        }
    }
}

TEST_F(TinkerFighterTest, TheChargeGlowsShortThenLong) {
    ASSERT_NE(tinker->m_paletteAnim, nullptr);
    EXPECT_EQ(tinker->m_paletteAnim->m_replacedEntry, btTinkerOstrel::kPaletteFrame);
    To(Player::kStateIdle);
    tinker->m_isReady = 0;
    const struct {
        float charge;
        int32_t effect;
    } rows[] = {{0.5f, -1}, {0.8f, btTinkerOstrel::kGlowShort}, {2.3f, btTinkerOstrel::kGlowLong}, {0.0f, -1}};
    for (const auto& row : rows) {
        tinker->m_chargeTimer = row.charge;
        // Called by hand with zero seconds, so the charge just written is the one the glow is
        // chosen from. The last row, with no charge, checks that the long glow is taken away
        // again.
        tinker->UpdateControl(0.0f);
        EXPECT_EQ(tinker->m_paletteAnim->GetEffectId(), row.effect) << row.charge;
    }
    tinker->m_isReady = 1;
}

TEST_F(TinkerFighterTest, TheWrenchFliesStraightComesBackAndGoesBackwardsFromASkid) {
    for (const int32_t state : {int32_t(Player::kStateIdle), int32_t(Player::kStateSkid)}) {
        SCOPED_TRACE(state);
        To(Player::kStateIdle);
        FaceRight();
        // Written straight into the field, so no code for entering the skid runs and no step can
        // end it before the throw sees it. The line after the throw puts idle back.
        tinker->m_stateMachine.m_state = state;
        tinker->StartSpecialMove(BattleFighter::kMoveAttack);
        tinker->m_stateMachine.m_state = Player::kStateIdle;
        btTinkerOstrelWrench* wrench = tinker->Wrench();
        ASSERT_NE(wrench, nullptr);
        EXPECT_FLOAT_EQ(wrench->m_velocity.x, state == Player::kStateSkid ? -24.0f : 24.0f);
        // A second throw waits for this wrench.
        tinker->StartSpecialMove(BattleFighter::kMoveAttack);
        EXPECT_EQ(tinker->Wrench(), wrench);
        const float startY = wrench->GetPosition().y;
        for (int i = 0; i < 20; ++i) Step();
        EXPECT_NEAR(wrench->GetPosition().y, startY, 1e-3f) << "it flies straight";
        EXPECT_TRUE(tinker->GetAnim()->IsSequence("idleNoWrench")) << "the look without the wrench";
        int steps = 0;
        while (tinker->Wrench() && steps < 120) {
            Step();
            ++steps;
        }
        EXPECT_EQ(tinker->Wrench(), nullptr) << "caught";
        EXPECT_GT(steps, 10);
        Step();
        EXPECT_TRUE(tinker->GetAnim()->IsSequence("idle"));
    }
}

TEST_F(TinkerFighterTest, TheGearsThirdQuickShotRestsTheGunAndAPauseStartsANewBurst) {
    Mount();
    EXPECT_EQ(tinker->GetState(), btTinkerOstrel::kStateGearIdle);
    // The shots leave the slots free at once: only the burst rule gates them here.
    auto shoot = [&]() {
        // The counter moves only when a shot goes out, so the comparison tells a refused call from
        // a fired one.
        const int32_t counter = tinker->m_shotCounter;
        tinker->StartSpecialMove(BattleFighter::kMoveAttack);
        tinker->m_spawnSlots.Init();
        return tinker->m_shotCounter != counter;
    };
    auto wait = [&](float seconds) {
        // The small allowance stops rounding from adding a step: 0.2 s is to be 12 steps even if
        // the twelfth sum comes out just under 0.2.
        for (float t = 0.0f; t < seconds - 1e-4f; t += kStep) Step();
    };
    ASSERT_TRUE(shoot());
    EXPECT_FALSE(shoot()) << "the gun rests 0.2 s";
    wait(0.2f + kStep);
    ASSERT_TRUE(shoot());
    wait(0.2f + kStep);
    ASSERT_TRUE(shoot());
    // The count starts at 0, so the third shot of a burst reads 2 and brings the long rest in
    // place of the 0.2 s.
    EXPECT_EQ(tinker->m_burstCount, 2);
    EXPECT_FLOAT_EQ(tinker->m_fireCooldown, btTinkerOstrel::kBurstCooldown);
    wait(0.9f);
    EXPECT_FALSE(shoot()) << "a second's rest after the third";
    // The first 0.1 s uses up the rest, and the further 0.25 s and one step pass the pause that
    // ends a burst, so the count starts again at 0.
    wait(0.1f + 0.25f + kStep);
    ASSERT_TRUE(shoot());
    EXPECT_EQ(tinker->m_burstCount, 0) << "a new burst";
    // Shot again within the quarter second: the burst goes on.
    wait(0.2f + kStep);
    ASSERT_TRUE(shoot());
    EXPECT_EQ(tinker->m_burstCount, 1);
}

TEST_F(TinkerFighterTest, TwoGearShotsAtMostAreOut) {
    Mount();
    for (int i = 0; i < 3; ++i) {
        // With the cooldown cleared each time, only the limit on wrenches in flight can stop the
        // third shot.
        tinker->m_fireCooldown = 0.0f;
        tinker->StartSpecialMove(BattleFighter::kMoveAttack);
    }
    EXPECT_EQ(tinker->m_shotCounter, 2);
    Step();
    EXPECT_EQ(Count<btTinkerOstrelWrench>(), 2);
}

TEST_F(TinkerFighterTest, RidingMapsTheBaseStatesOntoTheGearsWithoutEnteringThem) {
    Mount();
    const struct {
        int32_t requested;
        int32_t mapped;
    } rows[] = {{Player::kStateRun, btTinkerOstrel::kStateGearDrive},
                {Player::kStateIdle, btTinkerOstrel::kStateGearIdle},
                {Player::kStateJump, btTinkerOstrel::kStateGearJump}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requested);
        // Idle maps by speed: at 0 it gives the gear's idle state, at 5, tested further down, its
        // drive state. Speed left from the row before would change the result.
        tinker->m_speed = 0.0f;
        // Driving keeps on while a direction is held.
        tinker->m_forcedInput[Player::kForcedRight] = row.mapped == btTinkerOstrel::kStateGearDrive ? 1 : 0;
        const int32_t from = tinker->GetState();
        To(row.requested);
        tinker->m_forcedInput[Player::kForcedRight] = 0;
        EXPECT_EQ(tinker->GetState(), row.mapped);
        EXPECT_EQ(tinker->m_stateMachine.m_prevState, row.requested == from ? from : row.requested)
            << "the base state was entered, then swapped in place";
    }
    EXPECT_EQ(tinker->RemapState(Player::kStateFall), btTinkerOstrel::kStateGearFall);
    tinker->m_speed = 5.0f;
    EXPECT_EQ(tinker->RemapState(Player::kStateIdle), btTinkerOstrel::kStateGearDrive);
    // The gear rides under the fighter.
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    EXPECT_NEAR(gear->GetPosition().x, tinker->GetPosition().x, 1e-3f);
    EXPECT_LT(gear->GetPosition().y, tinker->GetPosition().y);
}

TEST_F(TinkerFighterTest, AHitWhileMountingDismissesTheGearAndRestoresTheBox) {
    // Taken before the mount, because the box grows then: the half height gains 0.8, so the whole
    // box is 1.6 taller, and the hit must undo that.
    const qzVec3 half = tinker->GetBody()->GetHalfExtents();
    To(btTinkerOstrel::kStateMount);
    EXPECT_NEAR(tinker->GetBody()->GetHalfExtents().y, half.y + 0.8f, 1e-3f);
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    Step();
    // The mount takes no ordinary hit (its flags); a hurt launch interrupts it as any hit that lands would.
    To(BattleFighter::kStateHurt);
    EXPECT_NE(tinker->GetState(), btTinkerOstrel::kStateMount);
    EXPECT_EQ(tinker->Gear(), nullptr);
    EXPECT_NEAR(tinker->GetBody()->GetHalfExtents().y, half.y, 1e-3f);
    EXPECT_EQ(tinker->m_seated, 0);
    // The tinker drops its pointer at once, while the gear object itself may need a few more steps
    // to leave the stage.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Count<btTinkerOstrelMobileGear>(), 0) << "the gear went with its poof";
}

TEST_F(TinkerFighterTest, TheLiftEndsByItselfAfterSevenSecondsAndTheGearGoes) {
    Mount();
    To(btTinkerOstrel::kStateGearLift);
    ASSERT_EQ(tinker->GetState(), btTinkerOstrel::kStateGearLift);
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    // Starts at one step, since To has already run one in the lift.
    float stayed = kStep;
    for (int i = 0; i < 5; ++i, stayed += kStep) PadStep(0, {});
    EXPECT_EQ(gear->GetState(), btTinkerOstrelMobileGear::kStateJets);
    EXPECT_TRUE(gear->m_pAnim->IsSequence("fire"));
    // Jump held (pressed before the first second, which does not end the lift) burns the jets big.
    while (tinker->GetState() == btTinkerOstrel::kStateGearLift && stayed < 8.0f) {
        PadStep(0, {player_test::kA});
        stayed += kStep;
        // The rider writes the flag in its update; the gear shows it from its next one.
        if (stayed > 0.15f && stayed < 1.0f) {
            EXPECT_TRUE(gear->m_pAnim->IsSequence("fireBig"));
        }
    }
    PadStep(0, {});
    EXPECT_NEAR(stayed, 7.0f, 3.0f * kStep);
    EXPECT_NE(tinker->GetState(), btTinkerOstrel::kStateGearLift);
    EXPECT_EQ(tinker->m_inGear, 0);
    EXPECT_EQ(tinker->Gear(), nullptr);
    Step();
    EXPECT_EQ(Count<btTinkerOstrelMobileGear>(), 0);
}

TEST_F(TinkerFighterTest, ARiderKnockedOutLeavesTheGearKnockedOffAndTheBoxAsBuilt) {
    const qzVec3 half = tinker->GetBody()->GetHalfExtents();
    Mount();
    // Kept here because the rider lets go of the gear when knocked out; the gear's own state is
    // then read through this pointer.
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    To(BattleFighter::kStateKnockedOut);
    EXPECT_EQ(tinker->Gear(), nullptr);
    EXPECT_EQ(tinker->m_inGear, 0);
    EXPECT_EQ(tinker->m_seated, 0);
    EXPECT_NEAR(tinker->GetBody()->GetHalfExtents().y, half.y, 1e-4f);
    Step();
    EXPECT_EQ(gear->GetState(), btTinkerOstrelMobileGear::kStateKnockedOff);
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_EQ(Count<btTinkerOstrelMobileGear>(), 0) << "gone after its fall";
}

TEST_F(TinkerFighterTest, TheGearTakesNoHitAndAStompBouncesOnlyAMountedRider) {
    To(btTinkerOstrel::kStateMount);
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    for (const int32_t kind : {1, 2, 5, 11}) {
        HitInfo hit;
        hit.desc.damage = 5.0f;
        hit.desc.attackKind = kind;
        EXPECT_EQ(gear->GetHitResponse(hit), 0u) << kind;
    }
    // Called directly in place of a real stomp contact, with the other fighter's core as the one
    // struck. During the mount it must not change the state; once seated, the same call sets the
    // rider's upward speed.
    gear->OnAttackLanded(&other->m_combat, 0);
    Step();
    EXPECT_EQ(tinker->GetState(), btTinkerOstrel::kStateMount) << "no bounce while mounting";
    for (int i = 0; i < 90 && !tinker->m_inGear; ++i) Step();
    Step();
    gear->OnAttackLanded(&other->m_combat, 0);
    EXPECT_FLOAT_EQ(tinker->GetVelocity().y, btTinkerOstrel::kStompBounce);
    Step();
    EXPECT_EQ(tinker->GetState(), btTinkerOstrel::kStateGearFall);
}

}  // namespace tinker_fighter_test
