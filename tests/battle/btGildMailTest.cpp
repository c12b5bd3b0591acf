/*
 * Checks an armoured fighter's guard, projectiles, thrusts, knock-out and long idle. Unlike a solo
 * set-up, it needs a pair: fighter 0 strikes from the left and fighter 1, the one under test,
 * faces it. Strike hands a built hit straight to the target's combat component and returns the
 * response bits, so blocks can be timed to the step without playing an attack. Idle brings the
 * target back to facing its attacker. Timers and counters left over from one hit affect the next,
 * so the tests reset those that matter before striking again.
 */
#include <cmath>
#include <memory>

#include "battle/BattleFixture.h"
#include "battle/btGildMail.h"
#include "combat/Projectile.h"
#include "player/PlayerStateTable.h"

namespace gild_fighter_test {

static_assert(btGildMail::kHitCount == 3 && btGildMail::kShotCount == 2, "three attacks, two projectiles");
static_assert(btGildMail::kHits[btGildMail::kHitDownThrust].flags == 0x42u, "the down thrust's flags");
static_assert(btGildMail::kHits[btGildMail::kHitThrust].rehitTime == 0.5f, "the thrust's re-hit time");
static_assert(btGildMail::kShots[btGildMail::kShotFireball].word == 0x204u, "the fireball's word");
static_assert(btGildMail::kShots[btGildMail::kShotAnchor].lifetime == 1.1f, "the anchor's lifetime");

class GildFighterTest : public BattleFixture {
protected:
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // Placed two units apart and turned toward one another, the fighters start with the target's
    // front to the attacker, which is what a block depends on.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({kGeneric, fixture::kBattleFivePaletteEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        attacker = Fighter(0);
        gild = dynamic_cast<btGildMail*>(Fighter(1));
        ASSERT_NE(gild, nullptr) << "the factory builds the gold armour for its character";
        // Face to face: the attacker on the left facing right, the gold armour facing it.
        attacker->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        gild->PlaceAt(qzVec3(22.0f, kStand, 0.0f));
        attacker->FaceRight();
        gild->FaceLeft();
        Settle(attacker);
        Settle(gild);
        Step();
    }
    // A hit of the attacker's on the gold armour; kind 1 a plain strike, 4 a down thrust.
    uint32_t Strike(int32_t kind = 1) {
        // Nothing has to touch for this to count. The hit names the attacker as its source and
        // player 0 as its striker, and the answer comes back at once, before a Step.
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.force = 20.0f;
        hit.desc.direction = qzVec3(0.4f, 1.0f, 0.0f);
        hit.desc.attackKind = kind;
        hit.desc.source = attacker;
        hit.playerIndex = 0;
        return gild->m_combat.ReceiveHit(0, hit);
    }
    // The facing is set after the Step, so a turn made while entering the idle can't leave the
    // target's back to the attacker.
    void Idle() {
        gild->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
        gild->FaceLeft();
    }
    BattleFighter* attacker = nullptr;
    btGildMail* gild = nullptr;
};

TEST_F(GildFighterTest, ThreeFrontalBlocksInQuickSuccessionBreakTheGuardAndTheMemoryRunsOut) {
    // The middle rows bracket both memories. After the first block a gap of 1.45 s still counts
    // and 1.55 s doesn't; after the second, 0.75 s counts and 0.85 s doesn't. The second memory is
    // thus the shorter one.
    const struct {
        const char* name;
        float firstGap, secondGap;  // seconds between the blocks
        bool broken;
    } rows[] = {{"quickly", 0.2f, 0.2f, true},
                {"at the edges of the memory", 1.45f, 0.75f, true},
                {"the second memory ran out", 0.2f, 0.85f, false},
                {"the first memory ran out", 1.55f, 0.2f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Blocks from the row before would count toward this one, so both the count and its timer
        // are cleared.
        gild->m_blockCount = 0;
        gild->m_blockMemory = 0.0f;
        Idle();
        const float health = gild->m_combat.m_health;
        EXPECT_EQ(Strike() & kHitBlocked, kHitBlocked);
        for (const float gap : {row.firstGap, row.secondGap}) {
            // At 60 steps a second a gap of 1.45 s is 87 steps. Idle adds one more, so the true
            // gap is about 0.017 s longer than the row says, still inside the intended side of the
            // limit.
            Step(int(std::lround(gap * 60.0f)));
            Idle();
            // Clears the timeouts left by the last hit, which could otherwise keep this strike
            // from being received.
            gild->m_combat.m_damageTimeoutCount = 0;
            EXPECT_EQ(Strike() & kHitBlocked, kHitBlocked);
        }
        Step();
        EXPECT_EQ(gild->GetState() == btGildMail::kStateShieldBreak, row.broken);
        EXPECT_EQ(gild->m_combat.m_health, health) << "a block costs nothing";
        // Leaves time for the shield break to play out before the next row.
        Step(70);
    }
    // From behind nothing is blocked.
    Idle();
    gild->FaceRight();
    gild->m_hurtTimer = 0.0f;
    EXPECT_EQ(Strike() & kHitBlocked, 0u);
}

TEST_F(GildFighterTest, ADownThrustOnTheRaisedShieldIsBlockedWithoutCounting) {
    gild->m_stateMachine.RequestState(btGildMail::kStateShieldUp);
    Step();
    ASSERT_EQ(gild->GetState(), btGildMail::kStateShieldUp);
    // Four blocks are one more than the three that break the guard in idle, so a count kept here
    // would show as a changed state.
    for (int i = 0; i < 4; ++i) {
        gild->m_combat.m_damageTimeoutCount = 0;
        EXPECT_EQ(Strike(4), btGildMail::kResponseShield);
        Step();
    }
    EXPECT_EQ(gild->m_blockCount, 0);
    EXPECT_EQ(gild->GetState(), btGildMail::kStateShieldUp);
    EXPECT_GT(gild->m_blockMemory, 0.0f) << "the memory is renewed";
    // A side strike is not the shield's to block.
    gild->m_combat.m_damageTimeoutCount = 0;
    // The shield is still raised, but an attack of kind 1 gets through where kind 4 was stopped.
    EXPECT_EQ(Strike(1) & kHitBlocked, 0u);
}

TEST_F(GildFighterTest, OnlyTheFireballPalettesTurnTheSpecialIntoTheSpray) {
    // The rows test both edges of the range: 536 and 543 switch the spray on, while their
    // neighbours 535 and 544 don't.
    const struct {
        int32_t palette;
        int32_t mode;
    } rows[] = {{535, 0}, {536, 1}, {543, 1}, {544, 0}};
    for (const auto& row : rows) {
        // The palette is read at construction, so each row builds a fighter of its own. It isn't
        // added to the world, and the unique_ptr frees it at the end of the row.
        std::unique_ptr<btGildMail> built(new btGildMail(m_env.get(), gild->m_spawnPoint, fixture::kBattleAlternateBank,
                                                         BattleFighterDesc{}, 2, qzVec3(60.0f, kStand, 0.0f),
                                                         qzVec3(1.0f, 1.0f, 1.0f), row.palette));
        EXPECT_EQ(built->m_fireballMode, row.mode) << row.palette;
    }
    // The anchor: one at a time, with its own cull mode.
    gild->StartSpecialMove(BattleFighter::kMoveSpecial);
    Step();
    ASSERT_EQ(gild->GetState(), btGildMail::kStateAnchorThrow);
    ASSERT_TRUE(gild->HasLiveAnchor());
    // The anchor is reached through the fighter's spawn slot, the record that keeps a second one
    // from being thrown while it lives.
    const auto* anchor = dynamic_cast<Projectile*>(gild->m_spawnSlots.m_slotB[0].Get());
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->m_cullMode, btGildMail::kAnchorCullMode);

    Idle();
    gild->StartSpecialMove(BattleFighter::kMoveSpecial);
    // The first anchor is still out, so the press must be refused at once, without even a pending
    // request.
    EXPECT_FALSE(gild->m_stateMachine.m_requestPending);
    // The spray fires and ends once the special is let go.
    gild->m_fireballMode = 1;
    gild->StartSpecialMove(BattleFighter::kMoveSpecial);
    Step();
    ASSERT_EQ(gild->GetState(), btGildMail::kStateFireballs);
    // The special is not held in this test, so the spray has to end by itself, back in idle.
    for (int i = 0; i < 120 && gild->GetState() == btGildMail::kStateFireballs; ++i) Step();
    EXPECT_EQ(gild->GetState(), Player::kStateIdle);
}

TEST_F(GildFighterTest, OnlyTheFirstThrustWaitsWhileTheButtonIsHeld) {
    // Counts the steps until the thrust begins and gives up at 120. The button stays as it was set
    // when this returns, so callers release it themselves.
    auto thrustAfter = [&](bool hold) {
        gild->m_forcedInput[Player::kForcedButtonBHeld] = hold ? 1 : 0;
        int steps = 0;
        while (gild->GetState() != btGildMail::kStateThrust && steps < 120) {
            Step();
            ++steps;
        }
        return steps;
    };
    // Without the button the thrust follows within 12 steps. With it held, the wait lasts about a
    // second, 60 steps, with two steps of tolerance each way.
    const struct {
        bool hold;
        int atLeast, atMost;
    } rows[] = {{false, 1, 12}, {true, 58, 62}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hold);
        Idle();
        gild->StartSpecialMove(BattleFighter::kMoveAttack);
        Step();
        ASSERT_EQ(gild->GetState(), btGildMail::kStateThrustReady);
        // The extra one is the Step that entered the readying state, taken before the counting
        // began.
        const int steps = thrustAfter(row.hold) + 1;
        EXPECT_GE(steps, row.atLeast);
        EXPECT_LE(steps, row.atMost);
        gild->m_forcedInput[Player::kForcedButtonBHeld] = 0;
        Step(40);
    }
    // A chained thrust does not wait.
    Idle();
    gild->StartSpecialMove(BattleFighter::kMoveAttack);
    thrustAfter(false);
    ASSERT_EQ(gild->GetState(), btGildMail::kStateThrust);
    Step(8);
    // Writes the buffered press directly, so the thrust under way chains into another readying
    // without going through the pad.
    gild->m_attackBuffer = 6;
    Step(2);
    ASSERT_EQ(gild->GetState(), btGildMail::kStateThrustReady);
    EXPECT_EQ(gild->m_comboCount, 1);
    // The button is held here as well, yet the limit is that of the row without it, which
    // separates a chained thrust from a first one.
    EXPECT_LE(thrustAfter(true), 12);
    gild->m_forcedInput[Player::kForcedButtonBHeld] = 0;
}

TEST_F(GildFighterTest, KnockedOutItHangsAndLiesDownAfterAQuarterSecond) {
    gild->PlaceAt(qzVec3(22.0f, kStand + 6.0f, 0.0f));
    gild->m_stateMachine.RequestState(Player::kStateFall);
    Step();
    // The hurt and invincibility timers are cleared and the target is turned away, so neither
    // leftover protection nor the guard stops the blow.
    gild->m_hurtTimer = 0.0f;
    gild->m_invincibleTimer = 0.0f;
    gild->FaceRight();  // from behind: no block
    HitInfo hit;
    hit.desc.damage = 100.0f;
    hit.desc.source = attacker;
    hit.playerIndex = 0;
    ASSERT_NE(gild->m_combat.ReceiveHit(0, hit), 0u);
    Step();
    ASSERT_EQ(gild->GetState(), BattleFighter::kStateKnockedOut);
    const float y = gild->GetPosition().y;
    // Thirteen steps are about 0.217 s, just short of a quarter second. The three that follow
    // bring it to about 0.267 s, past the limit.
    Step(13);
    EXPECT_EQ(gild->GetState(), BattleFighter::kStateKnockedOut);
    // The palette row grows by 0.75 a second, so after 0.2 s of hanging it should stand at 0.15.
    // The check below it makes sure that the two don't agree merely by both being near zero.
    EXPECT_NEAR(gild->GetAnim()->m_sprite.m_paletteRow, 0.75f * gild->GetTimeInState(), 0.02f)
        << "the flash palette runs with the time hanging";
    EXPECT_GT(gild->GetAnim()->m_sprite.m_paletteRow, 0.1f);
    Step(3);
    EXPECT_EQ(gild->GetState(), BattleFighter::kStateKnockedOutGround);
    EXPECT_NEAR(gild->GetPosition().y, y, 0.5f) << "it hangs";
    // The other knock-out launches flash the same way while they hang.
    for (const int32_t state : {int32_t(Player::kStateDeathLaunch), int32_t(Player::kStateDeathCrush)}) {
        SCOPED_TRACE(state);
        gild->m_stateMachine.RequestState(state);
        // Nine steps are 0.15 s, which puts the row near 0.11, clear of the 0.05 floor.
        Step(9);
        ASSERT_EQ(gild->GetState(), state);
        EXPECT_GT(gild->GetAnim()->m_sprite.m_paletteRow, 0.05f);
        EXPECT_NEAR(gild->GetAnim()->m_sprite.m_paletteRow, 0.75f * gild->GetTimeInState(), 0.02f);
    }
}

TEST_F(GildFighterTest, HeldDownBeyondTheWaitTheIdleDownGivesWayToTheLongIdle) {
    Idle();
    PadStep(1, {player_test::kDown});
    ASSERT_TRUE(gild->GetAnim()->IsSequence("idleDown"));
    // With the first step this makes 41, about 0.68 s, and the idle-down sequence must still show.
    // Ten more make 0.85 s, by which time the long idle has taken over.
    for (int i = 0; i < 40; ++i) PadStep(1, {player_test::kDown});
    EXPECT_TRUE(gild->GetAnim()->IsSequence("idleDown")) << "two thirds of a second in";
    for (int i = 0; i < 10; ++i) PadStep(1, {player_test::kDown});
    EXPECT_TRUE(gild->GetAnim()->IsSequence("longIdle"));
    for (int i = 0; i < 30; ++i) PadStep(1, {player_test::kDown});
    EXPECT_TRUE(gild->GetAnim()->IsSequence("longIdle")) << "it stays";
    // The pad is released for two steps before the ordinary idle sequence is expected.
    PadStep(1, {});
    PadStep(1, {});
    EXPECT_TRUE(gild->GetAnim()->IsSequence("idle"));
}

}  // namespace gild_fighter_test
