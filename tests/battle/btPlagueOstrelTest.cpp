/*
 * Drives the alchemist fighter through its charged burst, its dash, its bomb throws on the ground
 * and in the air, and its charge glow. SetUp writes the effect banks, starts the stage with the
 * alchemist in slot 0 and sets the other fighter 50 units away. Some tests step the whole stage,
 * while others update only the state machine with zero time, so that values set on entering a
 * state can be read before movement changes them. Blasts and bombs are found by walking the root
 * entity's children. Tests with several rows bring the fighter back to a known state, since the
 * same fighter serves all rows.
 */
#include <cmath>

#include "battle/BattleFixture.h"
#include "battle/btPlagueOstrel.h"
#include "combat/BlastFixture.h"
#include "combat/Explosion.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "heroes/PlagueBomb.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace plague_fighter_test {

static_assert(btPlagueOstrel::kStaffHit.force == 42.0f && btPlagueOstrel::kStaffHit.flags == 0x20000u,
              "the staff's force and flags");
static_assert(btPlagueOstrel::kStaffHit.rehitTime == 3.0f, "the staff's re-hit time");

class PlagueFighterTest : public BattleFixture {
protected:
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The banks are written before the stage starts, so they are in place before any blast or bomb
    // is made. A failed cast ends SetUp and the test body is skipped, so tests may use alchemist
    // directly.
    void SetUp() override {
        BattleFixture::SetUp();
        // The blasts' and the bombs' banks.
        WriteBlastBanks(*m_folder);
        m_folder->Write(fixture::kBombCasesBank, fixture::WriteAnb(fixture::BombCasesRecipe()));
        m_folder->Write(fixture::kSmokeBubbleBank, fixture::WriteAnb(fixture::SmokeBubbleRecipe()));
        m_folder->Write(fixture::kSmokePoofBank, fixture::WriteAnb(fixture::SmokePoofRecipe()));
        Fill({fixture::kBattleAlchemistEntry, kGeneric});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        alchemist = dynamic_cast<btPlagueOstrel*>(Fighter(0));
        ASSERT_NE(alchemist, nullptr) << "the factory builds the alchemist for its character";
        Fighter(1)->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        alchemist->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        Settle(alchemist);
        Step();
    }
    // The step is what lets the state machine act on the request; without it the fighter would
    // still be in its old state on return.
    void Idle() {
        alchemist->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
    }
    btPlagueOstrel* alchemist = nullptr;
};

TEST_F(PlagueFighterTest, ABurstJetRisesStraightWithoutADirectionAndSidewaysWithOne) {
    const struct {
        const char* name;
        // Zero doubles as the mark for no direction, so a row can name a forced entry only if its
        // index is not zero.
        uint32_t held;  // forced entry, 0 none
        float dash;
    } rows[] = {{"none", 0, 0.0f}, {"left", Player::kForcedLeft, -20.0f}, {"right", Player::kForcedRight, 20.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Idle();
        Settle(alchemist);
        // The threshold from both sides: a charge of 0.79 s is refused and leaves the fighter free
        // for the accepted 0.8 s that follows.
        EXPECT_FALSE(alchemist->TryChargeAttack(0.79f));
        ASSERT_TRUE(alchemist->TryChargeAttack(0.8f));
        Step();
        ASSERT_EQ(alchemist->GetState(), btPlagueOstrel::kStateBurstStart);
        // Pressed during the burst's start, before the jet begins, so the direction is already
        // held when the jet sets its dash: left gives -20, right gives 20, none gives 0.
        if (row.held) alchemist->m_forcedInput[row.held] = 1;
        for (int i = 0; i < 6 && alchemist->GetState() != btPlagueOstrel::kStateBurstJet; ++i) Step();
        ASSERT_EQ(alchemist->GetState(), btPlagueOstrel::kStateBurstJet);
        EXPECT_FLOAT_EQ(alchemist->m_dash.velocity, row.dash);
        EXPECT_GT(alchemist->GetVelocity().y, 20.0f) << "it rises";
        EXPECT_EQ((alchemist->m_stateFlags & kStateFlagAirControl) != 0, row.dash == 0.0f)
            << "a straight rise steers at once";
        // Released before landing, or the next row would start with this direction still held.
        if (row.held) alchemist->m_forcedInput[row.held] = 0;
        for (int i = 0; i < 120 && !alchemist->IsGrounded(); ++i) Step();
    }
}

TEST_F(PlagueFighterTest, TheBurstsHarmfulBlastIsCreditedToTheFighter) {
    ASSERT_TRUE(alchemist->TryChargeAttack(1.0f));
    Step();
    ASSERT_EQ(alchemist->GetState(), btPlagueOstrel::kStateBurstStart);
    int blasts = 0;
    // The root holds other entities too, so children are filtered by type and then by blast kind;
    // the final count proves that exactly one such blast was made, which also shows that the
    // checks inside did run.
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* blast = dynamic_cast<Explosion*>(child);
        if (!blast || blast->m_kind != btPlagueOstrel::kBlastKind) return;
        ++blasts;
        EXPECT_TRUE(blast->m_bDamaging);
        EXPECT_EQ(blast->m_combat.GetAttackPlayerIndex(), 0);
        EXPECT_FLOAT_EQ(blast->m_combat.GetAttackHitInfo().desc.force, 25.0f);
        // The mask joins the fixed bits 14 (0xe) with the fighter's own hit mask. The next check
        // asks that this hit mask has at least one bit within 0x3c0, as otherwise the union could
        // match without reaching another fighter.
        EXPECT_EQ(blast->m_combat.GetAttackMask(), 14u | alchemist->m_attackHitMask);
        EXPECT_NE(alchemist->m_attackHitMask & 0x3c0u, 0u) << "another team's bit: it reaches other fighters";
    });
    EXPECT_EQ(blasts, 1);
}

TEST_F(PlagueFighterTest, ADashMeetingAWallStopsDeadInTheJumpAndTheFall) {
    for (const int32_t state : {Player::kStateJump, Player::kStateFall}) {
        SCOPED_TRACE(state);
        // Next to the left wall, dashing into it: a jump from the floor, or a fall from high up.
        const bool jump = state == Player::kStateJump;
        // A jump needs the floor, so that row settles first; the fall starts 6 units up so that it
        // is still falling when the wall stops the dash.
        alchemist->PlaceAt(qzVec3(1.0f + 0.8f, kStand + (jump ? 0.0f : 6.0f), 0.0f));
        if (jump) Settle(alchemist);
        alchemist->m_stateMachine.RequestState(state);
        Step();
        ASSERT_EQ(alchemist->GetState(), state);
        // Facing, dash and held direction all point left, so nothing but the wall works against
        // the dash. The flag is added with an OR to keep the state's other flags.
        alchemist->FaceLeft();
        alchemist->m_dash.velocity = -20.0f;
        alchemist->m_stateFlags |= btPlagueOstrel::kFlagKeepDash;
        alchemist->m_forcedInput[Player::kForcedLeft] = 1;
        for (int i = 0; i < 10 && alchemist->m_dash.IsMoving(); ++i) Step();
        alchemist->m_forcedInput[Player::kForcedLeft] = 0;
        EXPECT_FALSE(alchemist->m_dash.IsMoving());
        // Leaving the state could also end the dash, so the state must be unchanged for the zero
        // speed to count as the wall's doing.
        EXPECT_EQ(alchemist->GetState(), state) << "stopped by the wall, not by the state's end";
        EXPECT_FLOAT_EQ(alchemist->GetVelocity().x, 0.0f);
        Settle(alchemist);
    }
}

TEST_F(PlagueFighterTest, TheThirdStandingThrowEndsTheChainAndAFrameWithoutAPointThrowsNothing) {
    const int before = Count<PlagueBomb>();
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        alchemist->StartSpecialMove(BattleFighter::kMoveAttack);
        Step();
        ASSERT_EQ(alchemist->GetState(), btPlagueOstrel::kStateThrow);
        EXPECT_EQ(alchemist->m_throwCount, n);
        EXPECT_EQ(alchemist->GetAnim()->IsSequence("throwStandingEnd"), n == 3);
        bool chainable = false;
        // For the first two throws the loop stops as soon as the attack flag shows, leaving the
        // fighter inside the throw so that the next attack continues the chain. The third runs on
        // until the state ends or 20 steps pass, to show that the flag does not appear at all.
        for (int i = 0; i < 20 && alchemist->GetState() == btPlagueOstrel::kStateThrow; ++i) {
            Step();
            if (alchemist->GetState() != btPlagueOstrel::kStateThrow) break;
            chainable = chainable || (alchemist->m_stateFlags & kStateFlagAttack) != 0;
            if (chainable && n < 3) break;
        }
        EXPECT_EQ(chainable, n < 3) << "the third cannot chain a fourth";
        EXPECT_EQ(Count<PlagueBomb>() - before, n) << "one bomb a throw";
    }
    for (int i = 0; i < 30 && alchemist->GetState() != Player::kStateIdle; ++i) Step();
    EXPECT_EQ(alchemist->m_throwCount, 0) << "leaving the throw resets the chain";
    // A zero point stands for a frame without a throwing point: the call returns false and the
    // bomb count stays at three.
    EXPECT_FALSE(alchemist->ThrowBomb(qzVec3(), false));
    EXPECT_EQ(Count<PlagueBomb>() - before, 3);
}

TEST_F(PlagueFighterTest, AirThrowsCarrySeventyThenSixtyPercentOfThePushUntilANewJump) {
    alchemist->m_stateMachine.RequestState(Player::kStateJump);
    Step();
    ASSERT_EQ(alchemist->m_airThrowCount, 0);
    const float drifts[] = {0.7f, 0.6f, 0.6f};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Set again for each throw, so each result is a share of the same push: 10 gives 7, then
        // 6, then 6 again.
        alchemist->m_savedPush = qzVec3(10.0f, 0.0f, 0.0f);
        alchemist->m_stateMachine.RequestState(btPlagueOstrel::kStateAirThrow);
        // A zero time update enters the state without letting time pass, so the run speed and the
        // hang are read as the entry set them.
        alchemist->m_stateMachine.Update(0.0f);
        ASSERT_EQ(alchemist->GetState(), btPlagueOstrel::kStateAirThrow);
        EXPECT_FLOAT_EQ(alchemist->m_runSpeed, 10.0f * drifts[n]);
        if (n == 0) {
            EXPECT_FLOAT_EQ(alchemist->GetVelocity().y, 0.0f) << "the first one hangs";
        }
        // Falling between throws does not reset the count, which is why the second throw gets 0.6
        // and not 0.7.
        alchemist->m_stateMachine.RequestState(Player::kStateFall);
        alchemist->m_stateMachine.Update(0.0f);
    }
    // The ladder's throw is the air throw.
    alchemist->m_stateMachine.RequestState(btPlagueOstrel::kStateLadderThrow);
    // Two updates are run: one enters the ladder's throw, the next follows its change to the air
    // throw.
    alchemist->m_stateMachine.Update(0.0f);
    alchemist->m_stateMachine.Update(0.0f);
    EXPECT_EQ(alchemist->GetState(), btPlagueOstrel::kStateAirThrow);
    alchemist->m_stateMachine.RequestState(Player::kStateJump);
    Step();
    EXPECT_EQ(alchemist->m_airThrowCount, 0) << "a new jump";
}

TEST_F(PlagueFighterTest, TheChargeGlowsFromEightTenthsOfASecondWhileTheCoreIsClear) {
    if (!alchemist->m_paletteAnim) GTEST_SKIP() << "no palette effects without the palette table";
    const struct {
        float charge;
        uint8_t stateByte;
        bool glow;
    } rows[] = {{0.79f, 0, false}, {0.8f, 0, true}, {0.8f, 1, false}, {1.5f, 0, true}, {0.0f, 0, false}};
    alchemist->m_isReady = 0;  // the charge is only held here, never released into a burst
    for (const auto& row : rows) {
        alchemist->m_chargeTimer = row.charge;
        alchemist->m_combat.m_bIgnoreHits = row.stateByte;
        // With zero time the charge is not advanced, so 0.79 stays below the threshold of 0.8. The
        // third row has enough charge, yet the ignore-hits byte keeps the glow off.
        alchemist->UpdateControl(0.0f);
        EXPECT_EQ(alchemist->m_paletteAnim->GetEffectId() == btPlagueOstrel::kGlowEffect, row.glow)
            << row.charge << " " << int(row.stateByte);
    }
    alchemist->m_combat.m_bIgnoreHits = 0;
    alchemist->m_isReady = 1;
}

TEST_F(PlagueFighterTest, ABombIsDrawnJustBehindTheFighterAndStrikesWithItsTeamBits) {
    // Another team's bits than the bomb's own by player index.
    alchemist->m_attackHitMask = 0x400u;
    alchemist->m_defenseMask = 0x201u;
    // A depth that differs from zero shows that the bomb follows the fighter's own offset: the
    // expected depth is kBaseDepth - 1 + 2, or one above its base.
    alchemist->GetAnim()->m_localOffset.z = 2.0f;
    PlagueBomb* bomb = nullptr;
    ASSERT_TRUE(alchemist->ThrowBomb(qzVec3(0.9f, 1.4f, 0.0f), false));
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* found = dynamic_cast<PlagueBomb*>(child)) bomb = found;
    });
    ASSERT_NE(bomb, nullptr);
    EXPECT_FLOAT_EQ(bomb->m_pAnim->m_localOffset.z, PlagueBomb::kBaseDepth - 1.0f + 2.0f);
    EXPECT_EQ(bomb->m_versusAttackBits, 0x400u);
    // The masks are read after a step, when the bomb is flying. Of the defense bits 0x201, just
    // 0x200 lies within 0x3c0, so that is what the last check expects.
    Step();
    EXPECT_NE(bomb->m_combat.GetAttackMask() & 0x400u, 0u) << "in flight";
    EXPECT_EQ(bomb->m_combat.GetDefenseMask() & 0x3c0u, 0x200u) << "struck by those who strike the fighter's team";
}

}  // namespace plague_fighter_test
