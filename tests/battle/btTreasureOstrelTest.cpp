/*
 * Runs the treasure fighter through real battle steps and reads back its shot, its anchor and its
 * diamonds. Each test starts from a two-fighter battle with the treasure fighter standing at x 20
 * and the other far off at 70. Fire requests the shot and steps until an anchor exists; the test
 * then follows the anchor through flying, hooked, pulling and returning while Hold sets the button
 * that decides between them. Hold(true) comes before Fire, because a released button calls the
 * anchor back. The anchor pointer is borrowed and holds good only while the fighter still reports
 * an anchor.
 */
#include <cmath>

#include "battle/BattleFixture.h"
#include "battle/btTreasureOstrel.h"
#include "battle/btTreasureOstrelAnchor.h"
#include "bosses/DiamondBubble.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace treasure_fighter_test {

// Checked while compiling, so a changed hit or shot table stops the build before a battle is set
// up.
static_assert(btTreasureOstrel::kHitCount == 2, "gun blast, anchor");
static_assert(btTreasureOstrel::kHits[btTreasureOstrel::kHitAnchor].flags == 0x400u, "the anchor's flags");
static_assert(btTreasureOstrel::kHits[btTreasureOstrel::kHitGunBlast].rehitTime == 3.0f, "the blast's re-hit");
static_assert(btTreasureOstrel::kShotSequenceCount == 6, "six shot kinds");

class TreasureFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleTreasureEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        treasure = dynamic_cast<btTreasureOstrel*>(Fighter(0));
        // A failed assert here skips the test body but not TearDown, which is why TearDown tests
        // the pointer first.
        ASSERT_NE(treasure, nullptr) << "the factory builds the treasure fighter for its character";
        other = Fighter(1);
        other->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        StandAt(20.0f, false);
    }
    void TearDown() override {
        if (treasure) ClearForced();
        BattleFixture::TearDown();
    }
    // Forced inputs stay set until written again, so each one the tests use is put back to 0.
    void ClearForced() {
        for (uint32_t e : {Player::kForcedButtonBHeld, Player::kForcedUp, Player::kForcedDown, Player::kForcedLeft,
                           Player::kForcedRight}) {
            treasure->m_forcedInput[e] = 0;
        }
    }
    // Idle is requested first so that a shot from an earlier part of the test does not run on at
    // the new place. FlipFacing only toggles, hence the comparison with the wanted side before it.
    void StandAt(float x, bool left) {
        treasure->m_stateMachine.RequestState(Player::kStateIdle);
        treasure->PlaceAt(qzVec3(x, kStand, 0.0f));
        if (treasure->IsFacingLeft() != left) treasure->FlipFacing();
        for (int i = 0; i < 10; ++i) Step();
        Settle(treasure);
    }
    // Fires and steps until the anchor is out (or the shot ends without one).
    btTreasureOstrelAnchor* Fire() {
        // A request is taken up by the next step. Without the single Step before the loop, the
        // state would not be the shot yet and the loop would end at once. The result is null when
        // no anchor appears within the 30 further steps.
        treasure->m_stateMachine.RequestState(btTreasureOstrel::kStateShot);
        Step();
        for (int i = 0; i < 30 && !treasure->Anchor() && treasure->GetState() == btTreasureOstrel::kStateShot; ++i) {
            Step();
        }
        return treasure->Anchor();
    }
    void Hold(bool held) { treasure->m_forcedInput[Player::kForcedButtonBHeld] = held ? 1 : 0; }
    btTreasureOstrel* treasure = nullptr;
    BattleFighter* other = nullptr;
};

TEST_F(TreasureFighterTest, OneTableOfShotsByGroundAndHeldDirections) {
    // Up wins over a held side, and down counts only in the air: on the ground it gives the
    // forward shot, 1 across and 0 up. With nothing held the shot follows the facing, which
    // StandAt has set to the right.
    const struct {
        bool air;
        bool up, down, left;
        int32_t kind;
        float dx, dy;
    } rows[] = {{false, false, true, false, btTreasureOstrel::kShotForward, 1.0f, 0.0f},
                {false, true, false, true, btTreasureOstrel::kShotUp, 0.0f, 1.0f},
                {false, false, false, true, btTreasureOstrel::kShotForward, -1.0f, 0.0f},
                {true, false, true, false, btTreasureOstrel::kShotDown, 0.0f, -1.0f},
                {true, false, false, false, btTreasureOstrel::kShotForward, 1.0f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        SCOPED_TRACE(row.air);
        StandAt(30.0f, false);
        if (row.air) {
            // Eight above standing height, and one step so that the fighter is off the ground
            // before the shot picks its kind.
            treasure->PlaceAt(qzVec3(30.0f, kStand + 8.0f, 0.0f));
            Step();
        }
        treasure->m_forcedInput[Player::kForcedUp] = row.up;
        treasure->m_forcedInput[Player::kForcedDown] = row.down;
        treasure->m_forcedInput[Player::kForcedLeft] = row.left;
        treasure->m_inputFreezeTimer = 1.0f;  // the held side does not start a run first
        treasure->m_stateMachine.RequestState(btTreasureOstrel::kStateShot);
        Step();
        treasure->m_inputFreezeTimer = 0.0f;

        // Let go before the checks, so the next row's StandAt does not walk off with a direction
        // held.
        ClearForced();
        ASSERT_EQ(treasure->GetState(), btTreasureOstrel::kStateShot);
        EXPECT_EQ(treasure->m_shotKind, row.kind);
        EXPECT_EQ(treasure->m_shotInAir, row.air ? 1 : 0);
        EXPECT_FLOAT_EQ(treasure->m_shotDirection.x, row.dx);
        EXPECT_FLOAT_EQ(treasure->m_shotDirection.y, row.dy);
        // The second index is 0 for the ground sequence and 1 for the air one.
        const char* look = btTreasureOstrel::kShotSequences[row.kind][row.air ? 1 : 0];
        EXPECT_TRUE(treasure->GetAnim()->IsSequence(look)) << look;
    }
}

TEST_F(TreasureFighterTest, AShotStartingInsideAWallHooksAtOnce) {
    // Facing left, x 4 puts the muzzle in the left wall, while x 30 leaves open space in front of
    // it.
    for (const auto& [x, hooked] : {std::pair<float, bool>{4.0f, true}, {30.0f, false}}) {
        SCOPED_TRACE(x);
        StandAt(x, true);
        Hold(true);
        btTreasureOstrelAnchor* anchor = Fire();
        ASSERT_NE(anchor, nullptr);
        Step();
        EXPECT_EQ(anchor->GetState() == btTreasureOstrelAnchor::kStateHooked, hooked);
        Hold(false);
        // The next row needs the fighter idle again, with this row's shot over.
        for (int i = 0; i < 90 && treasure->GetState() != Player::kStateIdle; ++i) Step();
    }
}

TEST_F(TreasureFighterTest, ReleasingCallsTheAnchorBackWhileItFliesOrAtTheHookedMark) {
    // Released while it flies, after the hold's first 0.05 s.
    Hold(true);
    btTreasureOstrelAnchor* anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    for (int i = 0; i < 30 && treasure->GetState() != btTreasureOstrel::kStateHold; ++i) Step();
    ASSERT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStateFlying);
    Hold(false);
    // The hold's first 0.05 s keep it flying; then it comes back.
    int held = 0;
    // The cap of 10 steps keeps the loop finite if the anchor never turns. 0.05 s is three steps
    // of 1/60 s, and the bounds of 2 and 5 leave room for the step in which the change is seen.
    while (anchor->GetState() == btTreasureOstrelAnchor::kStateFlying && held < 10) {
        Step();
        ++held;
    }
    EXPECT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStateReturning);
    EXPECT_GE(held, 2);
    EXPECT_LE(held, 5);
    for (int i = 0; i < 120 && treasure->Anchor(); ++i) Step();
    EXPECT_EQ(treasure->Anchor(), nullptr) << "back at the gun, the move ends and the anchor goes";

    // Released just after it hooked: it waits for the 7/60 s mark, then comes back.
    StandAt(20.0f, false);
    Hold(true);
    anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    for (int i = 0; i < 120 && anchor->GetState() != btTreasureOstrelAnchor::kStateHooked; ++i) Step();
    ASSERT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStateHooked);
    ASSERT_EQ(treasure->GetState(), btTreasureOstrel::kStateHold) << "hooked while the chain is held";
    Hold(false);
    int steps = 0;
    while (anchor->GetState() == btTreasureOstrelAnchor::kStateHooked && steps < 30) {
        Step();
        ++steps;
    }
    EXPECT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStateReturning);
    // 7/60 s is seven steps; the tolerance of two and a half accepts 5 to 9.
    EXPECT_NEAR(float(steps) * kStep, 7.0f / 60.0f, 2.5f * kStep);
}

TEST_F(TreasureFighterTest, AnAnchorHookedNearIsCalledBackInsteadOfPulling) {
    // The right wall is at about x 79, so the anchor has only some 5 units to fly before it hooks.
    StandAt(74.0f, false);
    Hold(true);
    btTreasureOstrelAnchor* anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    bool hooked = false, pulled = false, returned = false;
    // Anchor() is asked before each read, since the borrowed pointer is stale once the move has
    // ended. The button stays held throughout, so the return cannot come from a release.
    for (int i = 0; i < 60 && treasure->Anchor(); ++i) {
        hooked = hooked || anchor->GetState() == btTreasureOstrelAnchor::kStateHooked;
        pulled = pulled || anchor->GetState() == btTreasureOstrelAnchor::kStatePulling;
        returned = returned || anchor->GetState() == btTreasureOstrelAnchor::kStateReturning;
        Step();
    }
    EXPECT_TRUE(hooked);
    EXPECT_TRUE(returned) << "called back though held";
    EXPECT_FALSE(pulled);
}

TEST_F(TreasureFighterTest, AHeldPullCrossesTheStageAndAReleasedOneLeavesItsSpeeds) {
    StandAt(20.0f, false);
    Hold(true);
    btTreasureOstrelAnchor* anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    for (int i = 0; i < 120 && anchor->GetState() != btTreasureOstrelAnchor::kStatePulling; ++i) Step();
    ASSERT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStatePulling);
    const float startX = treasure->GetPosition().x;
    // Twelve steps are 0.2 s, so more than 4 units means an average pull above 20 a second.
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_GT(treasure->GetPosition().x, startX + 4.0f) << "pulled along the chain";
    // The release is read in the next step, which leaves the speeds behind; the state changes and
    // the anchor goes by the step after that.
    Hold(false);
    Step();
    EXPECT_FLOAT_EQ(treasure->m_extraVelocityX, 15.0f);
    EXPECT_FLOAT_EQ(treasure->m_runSpeed, 10.0f);
    // Kept as it is: the pull leaves an upward part in the shot's direction.
    EXPECT_FLOAT_EQ(treasure->m_shotDirection.y, 12.0f);
    Step();
    EXPECT_NE(treasure->GetState(), btTreasureOstrel::kStateHold);
    EXPECT_EQ(treasure->Anchor(), nullptr);
}

TEST_F(TreasureFighterTest, ItsOwnAnchorNeverHitsItAndAHardHitCallsTheAnchorBack) {
    Hold(true);
    btTreasureOstrelAnchor* anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    // The hit is the anchor's own table entry with the anchor as its source; a response of 0 means
    // the fighter does not take it.
    HitInfo own;
    own.desc = btTreasureOstrel::kHits[btTreasureOstrel::kHitAnchor];
    own.desc.source = anchor;
    EXPECT_EQ(treasure->GetHitResponse(own), 0u);
    HitInfo blow;
    blow.desc.damage = 1.0f;
    blow.desc.attackKind = 1;
    blow.playerIndex = 1;
    EXPECT_EQ(anchor->GetHitResponse(blow), 1u);
    // The blow goes straight into the anchor's combat core and uses up its health. The button is
    // still held, so the return seen below comes from the blow.
    anchor->m_core.ReceiveHit(0, blow);
    EXPECT_LE(anchor->m_core.m_health, 0.0f);
    for (int i = 0; i < 30 && treasure->GetState() != btTreasureOstrel::kStateHold; ++i) Step();
    Step();
    EXPECT_EQ(anchor->GetState(), btTreasureOstrelAnchor::kStateReturning) << "held, yet called back";
}

TEST_F(TreasureFighterTest, AnAnchorThatStrikesAPlayerStopsAMoment) {
    Hold(true);
    btTreasureOstrelAnchor* anchor = Fire();
    ASSERT_NE(anchor, nullptr);
    Step();
    // Called directly, so the test needs no real contact. 0.15 s is nine steps: the first six fall
    // inside the stop, and the eight after them take the anchor past its end.
    anchor->OnAttackLanded(&other->m_combat, 0);
    EXPECT_TRUE(anchor->IsFrozen());
    Step();  // the step already under way
    const float x = anchor->GetPosition().x;
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_NEAR(anchor->GetPosition().x, x, 0.05f) << "stopped";
    for (int i = 0; i < 8; ++i) Step();
    EXPECT_GT(anchor->GetPosition().x, x + 1.0f) << "and flies on after 0.15 s";
}

TEST_F(TreasureFighterTest, TwoDiamondsOutAndTheRelicDoesNothing) {
    for (int throwIndex = 0; throwIndex < 2; ++throwIndex) {
        treasure->StartSpecialMove(BattleFighter::kMoveSpecial);
        Step();
        ASSERT_EQ(treasure->GetState(), btTreasureOstrel::kStateDiamond);
        // The throw has to finish before the next one is asked for; the two diamonds then fill
        // both slots.
        for (int i = 0; i < 30 && treasure->GetState() == btTreasureOstrel::kStateDiamond; ++i) Step();
    }
    EXPECT_EQ(Count<DiamondBubble>(), 2);
    EXPECT_FALSE(treasure->m_spawnSlots.HasFreeSlotA());
    treasure->StartSpecialMove(BattleFighter::kMoveSpecial);
    Step();
    EXPECT_NE(treasure->GetState(), btTreasureOstrel::kStateDiamond);
    // One gone, a third may follow.
    for (qzEntityRef& slot : treasure->m_spawnSlots.m_slotA) {
        // One diamond is flagged dead and the loop stops there, so a single slot comes free. The
        // step that follows lets the battle act on the flag before the slot is looked at.
        if (qzEntity* bubble = slot.Get(); bubble && !treasure->m_spawnSlots.HasFreeSlotA()) {
            bubble->m_flags |= kEntityFlag_Dead;
            break;
        }
    }
    Step();
    EXPECT_TRUE(treasure->m_spawnSlots.HasFreeSlotA());
    treasure->StartSpecialMove(BattleFighter::kMoveSpecial);
    Step();
    EXPECT_EQ(treasure->GetState(), btTreasureOstrel::kStateDiamond);
}

}  // namespace treasure_fighter_test
