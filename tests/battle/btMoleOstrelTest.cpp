/*
 * Runs the digging fighter on a started battle stage and checks which ground it dives into, what a
 * hit does to its pile, when it rises again, how damage is raised to a heart and how a wall ends
 * its slide's push. SetUp puts it in slot 0 and moves slot 1 far off, so that the test's own input
 * and hits are what act on it. The pile tests first call Bury, which drives the special until the
 * pile is up, and Strike hands a hit straight to the combat component. A state request stays
 * pending until the state machine updates, so tests step the stage before they read the new state.
 */
#include "battle/BattleFixture.h"
#include "battle/btMoleOstrel.h"
#include "combat/Debris.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace mole_fighter_test {

static_assert(btMoleOstrel::kHitCount == 3, "slash, slide, reveal");
static_assert(btMoleOstrel::kHits[btMoleOstrel::kHitSlide].stunTime == 0.15f, "the slide's hit stop");
static_assert(btMoleOstrel::kHits[btMoleOstrel::kHitReveal].flags == 0x2u, "the reveal's flags");

class MoleFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The entries and the gem goal are set before the stage starts, and the fighters are fetched
    // once the fight is running. A failed ASSERT here leaves SetUp, and the test framework then
    // skips the test body, so tests can use mole without a null check.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleMoleEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        mole = dynamic_cast<btMoleOstrel*>(Fighter(0));
        ASSERT_NE(mole, nullptr) << "the factory builds the digging fighter for its character";
        mole->m_relicInputType = 1;
        Fighter(1)->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        Settle(mole);
        Step();
    }
    // Dives into the floor and waits until the pile is up, the special held on the pad throughout.
    void Bury() {
        mole->StartSpecialMove(BattleFighter::kMoveSpecial);
        // The special stays held in each of these steps because letting go makes the pile rise.
        // The limit of 60 steps, one second, ends the loop if the pile never comes, and the assert
        // then reports it.
        for (int i = 0; i < 60 && mole->GetState() != btMoleOstrel::kStatePile; ++i) PadStep(0, {player_test::kC});
        ASSERT_EQ(mole->GetState(), btMoleOstrel::kStatePile);
    }
    // A player hit from slot 1 with a hit stop, as a fighter's slash lands.
    uint32_t Strike() {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.force = 20.0f;
        hit.desc.direction = qzVec3(0.5f, 1.0f, 0.0f);
        hit.desc.attackKind = 1;
        hit.desc.stunTime = 1.0f / 12.0f;
        hit.playerIndex = 1;
        return mole->m_combat.ReceiveHit(0, hit);
    }
    btMoleOstrel* mole = nullptr;
};

TEST_F(MoleFighterTest, TheSpecialOnTheGroundDivesOnlyIntoDiggableGround) {
    for (const auto& [categories, dives] : {std::pair<uint32_t, bool>{0x1u, true}, {0x8000u, true}, {0x20u, false}}) {
        SCOPED_TRACE(categories);
        ASSERT_TRUE(mole->IsGrounded());
        // No step runs between this write and the special, so the categories set by hand are the
        // ones the move sees.
        mole->GetBody()->m_touchedCategoriesDown = categories;
        mole->StartSpecialMove(BattleFighter::kMoveSpecial);
        EXPECT_EQ(mole->m_stateMachine.m_requestPending != 0, dives);
        // The request is dropped before a step can carry it out, so the fighter is still standing
        // for the next row's ground check.
        mole->m_stateMachine.m_requestPending = 0;
    }
}

TEST_F(MoleFighterTest, ThePileSoaksOneHitThenTheNextDamagesAndBothThrowClods) {
    Bury();
    const float health = mole->m_combat.m_health;
    const int before = Count<Debris>();
    Strike();
    EXPECT_EQ(mole->m_combat.m_health, health) << "the first hit is soaked up";
    EXPECT_EQ(mole->GetState(), btMoleOstrel::kStatePile) << "the pile survives";
    EXPECT_TRUE(mole->GetAnim()->IsSequence("digPile2"));
    EXPECT_EQ(Count<Debris>(), before + int(btMoleOstrel::kClods));
    // Twelve steps are 0.2 s, long enough for the guard to end; the special stays held so that the
    // pile does not rise meanwhile.
    for (int i = 0; i < 12; ++i) PadStep(0, {player_test::kC});  // past the pile's short guard
    const int second = Count<Debris>();
    Strike();
    EXPECT_EQ(mole->m_combat.m_health, health - BattleFighter::kHeartDamage) << "any ordinary hit costs a heart";
    // At least, not exactly: the damaging hit may add debris of its own to the clods.
    EXPECT_GE(Count<Debris>(), second + int(btMoleOstrel::kClods));
}

TEST_F(MoleFighterTest, ThePileStaysWhileTheSpecialIsHeldAndRisesInvulnerableOnRelease) {
    Bury();
    for (int i = 0; i < 60; ++i) PadStep(0, {player_test::kC});
    EXPECT_EQ(mole->GetState(), btMoleOstrel::kStatePile) << "held, it stays buried";
    // Let go at once after a fresh burial: the reveal still waits a quarter second.
    mole->m_stateMachine.RequestState(Player::kStateIdle);
    Step();
    Bury();
    float buried = 0.0f;
    // Counts the time with the button up, starting from a pile that has just formed. The two
    // second limit keeps a pile that never rises from hanging the test.
    while (mole->GetState() == btMoleOstrel::kStatePile && buried < 2.0f) {
        PadStep(0, {});
        buried += kStep;
    }
    ASSERT_EQ(mole->GetState(), btMoleOstrel::kStateReveal);
    EXPECT_GE(buried, btMoleOstrel::kPileMinTime);
    EXPECT_NE(mole->m_stateFlags & kStateFlagInvulnerable, 0u);
    // Five steps are about 0.083 s, just past the 1/15 s (four steps) of protection.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(mole->m_stateFlags & kStateFlagInvulnerable, 0u) << "invulnerable for its first 1/15 s only";
    for (int i = 0; i < 120 && mole->GetState() != Player::kStateIdle; ++i) Step();
    EXPECT_EQ(mole->GetState(), Player::kStateIdle) << "it lands and stands";
}

TEST_F(MoleFighterTest, EveryOrdinaryHitCostsAHeartAndNoneWhileItsTimersRun) {
    const struct {
        float damage;
        // The hurt timer at the moment of the hit. With it at zero, 0.5 and 1.0 both become 2.0
        // while 100.0 stays as it is; with 0.5 s left, the damage drops to 0.
        float hurt;
        float expected;
    } rows[] = {{0.5f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, {100.0f, 0.0f, 100.0f}, {1.0f, 0.5f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.damage);
        HitInfo hit;
        hit.desc.damage = row.damage;
        hit.playerIndex = 1;
        mole->m_hurtTimer = row.hurt;
        // Cleared so that the hurt timer alone decides the last row.
        mole->m_invincibleTimer = 0.0f;
        mole->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, row.expected);
    }
}

TEST_F(MoleFighterTest, ASlideIntoAWallStopsItsPushAfterAThirdOfASecond) {
    mole->PlaceAt(qzVec3(4.0f, kStand, 0.0f));
    Settle(mole);
    if (!mole->IsFacingLeft()) mole->FlipFacing();
    mole->m_stateMachine.RequestState(btMoleOstrel::kStateSlide);
    Step();
    // Negative means not stopped yet, so the loop keeps the time of the first step that shows the
    // stop and later steps do not overwrite it.
    float stoppedAt = -1.0f;
    for (int i = 0; i < 90 && mole->GetState() == btMoleOstrel::kStateSlide; ++i) {
        Step();
        if (stoppedAt < 0.0f && mole->m_slideStopped) stoppedAt = mole->GetTimeInState();
    }
    ASSERT_GT(stoppedAt, 0.0f) << "the wall stops the slide";
    EXPECT_GE(stoppedAt, btMoleOstrel::kSlideWallAfter);
    EXPECT_LT(mole->GetPosition().x, 3.0f);
}

}  // namespace mole_fighter_test
