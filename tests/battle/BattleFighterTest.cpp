/*
 * Drives battle stages a step at a time and checks how fighters take hits, earn knock-outs,
 * respawn, drop gems, show their displays and perform their own moves. Apart from the team and
 * stock tests, the tests enter the fight through Start. They then write timers, states or input
 * straight into a fighter to reach one situation, and step the stage or call a single handler to
 * see the outcome. Pointers from Fighter belong to the stage that is running, so a test that
 * starts another stage looks its fighters up again.
 */
#include <algorithm>
#include <cmath>

#include "battle/BattleFighterGeneric.h"
#include "battle/BattleFixture.h"
#include "battle/btBirder.h"
#include "battle/btSlasher.h"
#include "battle/btTolvinOstrel.h"
#include "enemies/FireBall.h"
#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "combat/CombatListener.h"
#include "combat/Debris.h"
#include "combat/HitInfo.h"
#include "hud/HealthHUD.h"
#include "media/PaletteAnimComponent.h"
#include "player/PlayerTrail.h"
#include "player/PlayerUtil.h"
#include "player/PlayerStateTable.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzTextComponent.h"

namespace battle_fighter_test {

using player_test::kLeft;
using player_test::kRight;

class BattleFighterTest : public BattleFixture {
protected:
    // Two fighters of the entries on the kit's stage, the fight on.
    void Start(int32_t first, int32_t second, std::vector<int32_t> more = {}) {
        std::vector<int32_t> entries = {first, second};
        entries.insert(entries.end(), more.begin(), more.end());
        Fill(entries);
        // The goal stays far above the purses the tests hand out, which hold 6 gems at most. It is
        // set after Fill and before the stage starts, so the fight begins with it.
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
    }
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    // Sweat drops (debris of type 20) spawned by the last step.
    int NewSweats() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const Debris* piece = dynamic_cast<const Debris*>(child);
            // Counts each drop once when summed over single steps: a lifetime of 0.3 s is about
            // 0.283 after one step, above the limit of 0.275, and 0.267 after two, below it.
            // Children that are not debris give a null piece, which ends the test before its
            // fields are read.
            n += piece && !child->IsDead() && piece->m_type == 20 && piece->m_lifetime > 0.3f - 1.5f / 60.0f;
        });
        return n;
    }
    // A missing component and a missing string both read as empty, so a comparison fails with a
    // message instead of building a string from null.
    static std::string TextOf(const qzTextComponent* text) {
        return text && text->m_renderObject.GetText() ? text->m_renderObject.GetText() : "";
    }
};

// Walks one victim through an ordinary hit, a hit refused by the invulnerability and two forced
// hits, then kills the other fighter. The order matters, because the refused hit relies on the
// timer that the first one started.
TEST_F(BattleFighterTest, EveryOrdinaryHitCostsOneHeartAndInvulnerabilityLetsOnlyHazardsThrough) {
    Start(kGeneric, kGeneric);
    BattleFighter* victim = Fighter(1);
    victim->m_hurtTimer = 0.0f;
    const float full = victim->m_combat.m_health;
    ASSERT_EQ(full, 8.0f);
    // The strength of 0.5 is not what the victim loses. The cost is a whole heart, 2 of the 8
    // points, so health goes from 8 to 6.
    Hit(victim, 0.5f, 0);
    EXPECT_EQ(victim->m_combat.m_health, full - 2.0f) << "one heart";
    EXPECT_GT(victim->m_hurtTimer, 0.0f) << "the hurt invulnerability runs";
    Step();
    EXPECT_EQ(victim->GetState(), BattleFighter::kStateHurt) << "hit type 0: the full hurt reaction";
    EXPECT_EQ(Hit(victim, 1.0f, 0), 0u) << "no response while it runs";

    const struct {
        const char* name;
        int32_t from;
        float expected;
    } overrides[] = {{"a fighter's hit", 0, 0.0f}, {"a hazard", -1, 2.0f}};
    for (const auto& row : overrides) {
        SCOPED_TRACE(row.name);
        // Forcing makes both hits connect, which is why both expect a response. What differs is
        // the cost: with the timer running, the hit from slot 0 takes nothing and the one from -1
        // takes the usual 2 points.
        victim->m_forceHits = 1;
        victim->m_hurtTimer = 1.0f;
        const float before = victim->m_combat.m_health;
        EXPECT_NE(Hit(victim, 1.0f, row.from), 0u);
        EXPECT_EQ(before - victim->m_combat.m_health, row.expected);
        victim->m_forceHits = 0;
    }

    BattleFighter* other = Fighter(0);
    // Both timers are cleared, since either one left over from the start could swallow the blow
    // and hide the kill.
    other->m_hurtTimer = 0.0f;
    other->m_invincibleTimer = 0.0f;
    Hit(other, 100.0f, 1);
    EXPECT_EQ(other->m_combat.m_health, 0.0f) << "a finishing blow kills from full";
    EXPECT_EQ(Fighter(1)->m_koCount, 1) << "credited to the hitter";
    // Health and credit change within the hit itself, but the knocked-out state is only looked for
    // after a step, when the state machine has run.
    Step();
    EXPECT_EQ(other->GetState(), BattleFighter::kStateKnockedOut);
}

// Follows the flash step by step, so the number of Step calls is part of the test: adding or
// removing one shifts the moment at which the slash is expected.
TEST_F(BattleFighterTest, AttackingWhileInvulnerableFlashesFirstAndCostsTheInvulnerability) {
    Start(fixture::kBattleSlasherEntry, kGeneric);
    BattleFighter* slasher = Fighter(0);
    Settle(slasher);
    ASSERT_EQ(slasher->GetState(), Player::kStateIdle);
    slasher->m_hurtTimer = 1.0f;
    Press(slasher, Player::kForcedButtonBPressed);
    EXPECT_EQ(slasher->GetState(), BattleFighter::kStatePreAttackFlash);
    EXPECT_EQ(slasher->m_hurtTimer, 0.0f) << "the flash ends the invulnerability";
    Step();
    // A grey added over the sprite fades from white to nothing over the flash.
    const uint8_t* added = slasher->GetAnim()->m_sprite.m_addColour;
    EXPECT_GT(added[0], 0);
    EXPECT_LT(added[0], 255);
    EXPECT_EQ(added[1], added[0]);
    EXPECT_EQ(added[2], added[0]);
    EXPECT_EQ(added[3], 255);
    Step();
    EXPECT_EQ(slasher->GetState(), BattleFighter::kStatePreAttackFlash);
    Step();
    EXPECT_EQ(slasher->GetState(), btSlasher::kStateSlash) << "then the move after 1/15 s (four steps)";
    EXPECT_EQ(std::vector<uint8_t>(added, added + 4), (std::vector<uint8_t>{0, 0, 0, 255})) << "opaque black: nothing added";

    for (const int32_t saved : {-1, 22, 23, 24, 33, 34}) {
        SCOPED_TRACE(saved);
        slasher->m_savedMoveState = saved;
        slasher->m_stateMachine.RequestState(BattleFighter::kStatePreAttackFlash);
        // Six steps cover the four of the flash and two more. By then the slasher has to be idle
        // for each of these saved values, instead of still sitting in the flash.
        Step(6);
        EXPECT_EQ(slasher->GetState(), Player::kStateIdle);
    }
}

// Calls the pit handler directly, so that only the credit rule is tested and no real fall is
// needed. A third fighter is there so that each row has a victim of its own while slot 0 stays the
// hitter.
TEST_F(BattleFighterTest, APitCreditsTheLastHitterUnlessTheVictimStoodOnTheGroundAfterIt) {
    Start(kGeneric, kGeneric, {kGeneric});
    const struct {
        const char* name;
        int32_t slot;
        bool grounded;
        float creditLeft;
        int32_t credited;
    } rows[] = {{"in the air 3 s after the hit", 1, false, 3.0f, 1}, {"grounded with under 5 s left", 2, true, 4.9f, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BattleFighter* victim = Fighter(row.slot);
        Settle(victim);
        // Slot 0 is the hitter in both rows, so a knock-out from the first would otherwise be
        // counted in the second.
        Fighter(0)->m_koCount = 0;
        victim->m_lastAttacker = 0;
        // A credit starts at 6.0 s. The grounded row sets 4.9, just under the 5 s limit, and loses
        // it; the airborne row has only 3.0 left and still keeps it, which shows that the ground
        // and not the age alone ends a credit.
        victim->m_lastAttackerTime = row.creditLeft;
        // Settle leaves the victim standing, so the ground contact is removed by hand. PreUpdate
        // has to follow at once, as a full step could set the flag again.
        if (!row.grounded) victim->GetBody()->m_touchingFlags &= uint8_t(~kTouching_Down);
        victim->PreUpdate(1.0f / 60.0f);
        victim->OnFallIntoPit();
        EXPECT_EQ(Fighter(0)->m_koCount, row.credited);
        // The hitter is forgotten after the pit in both rows, so one hit can't be credited for two
        // falls.
        EXPECT_EQ(victim->m_lastAttacker, -1);
    }
    // A real hit starts the credit.
    BattleFighter* victim = Fighter(0);
    victim->m_hurtTimer = 0.0f;
    Hit(victim, 1.0f, 1);
    EXPECT_EQ(victim->m_lastAttacker, 1);
    EXPECT_EQ(victim->m_lastAttackerTime, 6.0f);
}

// Fills the slots itself because Start has no argument for teams.
TEST_F(BattleFighterTest, TeammatesNeverConnectAndOneSharedTeamMeansNoTeams) {
    Fill({kGeneric, kGeneric, kGeneric, kGeneric}, {0, 0, 1, 1});
    Session().nGemGoal = 50;
    StartStage();
    // A hit needs a bit shared by the attacker's hit mask and the target's defence mask. Fighters
    // are looked up inside the lambda, so it also works on the second stage.
    auto connects = [&](int32_t a, int32_t b) { return (Fighter(a)->m_attackHitMask & Fighter(b)->m_defenseMask) != 0; };
    EXPECT_FALSE(connects(0, 1));
    EXPECT_FALSE(connects(3, 2));
    EXPECT_TRUE(connects(0, 2));
    EXPECT_TRUE(connects(3, 1));

    // All four ask for team 2, which would leave nobody to fight. The session's teams then read 0
    // and each fighter's team becomes its own slot, so slots 0 and 1 can hit each other again.
    Fill({kGeneric, kGeneric, kGeneric, kGeneric}, {2, 2, 2, 2});
    StartStage();
    for (int32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(Session().nPlayerTeam[slot], 0);
        EXPECT_EQ(Fighter(slot)->m_teamIndex, slot);
    }
    EXPECT_TRUE(connects(0, 1));
}

// The mode and the stock have to be in the session before the stage starts, so this test does
// without Start.
TEST_F(BattleFighterTest, AKnockedOutFighterRespawnsUntilItsStockIsSpent) {
    Fill({kGeneric, kGeneric, kGeneric});
    Session().nBattleMode = BattleSession::kBattleModeStock;
    Session().nStockCount = 2;
    StartStage();
    ToFight();
    BattleFighter* fighter = Fighter(1);
    for (int death = 1; death <= 2; ++death) {
        SCOPED_TRACE(death);
        // On the second pass the fighter is still dropping back in, so the loop gives it up to 10
        // s to become idle before the next blow.
        for (int i = 0; i < 600 && fighter->GetState() != Player::kStateIdle; ++i) Step();
        Settle(fighter);
        // A fighter that has just come back may still be protected, and the blow must not be lost
        // to that.
        fighter->m_hurtTimer = fighter->m_invincibleTimer = 0.0f;
        Hit(fighter, 100.0f, 0);
        bool respawned = false;
        float countdown = 0.0f;
        // Twelve seconds are ample for a respawn after the first death. After the second the loop
        // runs its full length, which is what shows that no respawn comes.
        for (int i = 0; i < 60 * 12 && !respawned; ++i) {
            Step();
            // Keeps the highest value seen, because the countdown has run down by the time the
            // drop begins.
            countdown = std::max(countdown, fighter->GetRespawnTimeLeft());
            respawned = fighter->GetState() == BattleFighter::kStateRespawnDrop;
        }
        EXPECT_EQ(fighter->m_battleLives, death);
        if (death == 1) {
            EXPECT_TRUE(respawned);
            EXPECT_GT(countdown, 2.0f) << "the countdown to the respawn";
        } else {
            EXPECT_FALSE(respawned) << "the stock is spent";
            EXPECT_EQ(fighter->GetState(), Player::kStateDeadWait);
            EXPECT_EQ(fighter->GetRespawnTimeLeft(), 0.0f);
        }
    }
}

// A purse of 6 loses two gems and one of 5 loses one, so both end at 4. The last three rows also
// hold 6 but change one condition each, the mode, sudden death or the round's state, and must keep
// all of it.
TEST_F(BattleFighterTest, ADeathDropsOneOrTwoGemsWhileGemsCanBeCollected) {
    const struct {
        const char* name;
        uint32_t purse;
        int32_t mode;
        uint8_t suddenDeath;
        int32_t roundState;
        uint32_t left;
        bool drops;
    } rows[] = {
        {"six", 6, BattleSession::kBattleModeGems, 0, BattleManager::kStateFight, 4, true},
        {"five", 5, BattleSession::kBattleModeGems, 0, BattleManager::kStateFight, 4, true},
        {"empty", 0, BattleSession::kBattleModeGems, 0, BattleManager::kStateFight, 0, false},
        {"stock battle", 6, BattleSession::kBattleModeStock, 0, BattleManager::kStateFight, 6, false},
        {"sudden death", 6, BattleSession::kBattleModeGems, 1, BattleManager::kStateFight, 6, false},
        {"round over", 6, BattleSession::kBattleModeGems, 0, BattleManager::kStateOver, 6, false},
    };
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Session().nBattleMode = row.mode;
        Manager()->m_suddenDeath = row.suddenDeath;
        Manager()->m_round.m_state = row.roundState;
        fighter->m_money = row.purse;
        // Gems dropped in earlier rows may still be lying in the stage, so the check is whether
        // the number of pickups grows, not what it is.
        const size_t gemsBefore = Objects<qzEntity>(OBJECTTYPE_TREASURE_PICKUP).size();
        fighter->DropMoneyOnDeath(false);
        EXPECT_EQ(fighter->m_money, row.left);
        EXPECT_EQ(Objects<qzEntity>(OBJECTTYPE_TREASURE_PICKUP).size() > gemsBefore, row.drops);
    }
    // The rows wrote straight into the manager; the stage is left in an ordinary fight again.
    Manager()->m_suddenDeath = 0;
    Manager()->m_round.m_state = BattleManager::kStateFight;
}

// Turns a generic fighter into a flyer by its flag alone, so the result depends on flying and not
// on the moves of one character.
TEST_F(BattleFighterTest, AKnockedOutFlyerHangsVanishesInTwoPoofsAndNeverFallsOffScreen) {
    Start(kGeneric, kGeneric);
    BattleFighter* flyer = Fighter(1);
    flyer->m_isFlyer = 1;
    // A fighter that fell from here would reach the pit state, so the place makes a wrong fall
    // visible.
    flyer->PlaceAt(qzVec3(40.0f, fixture::kBattleFloorY + 8.0f, 0.0f));  // over the pit
    flyer->m_hurtTimer = 0.0f;
    Hit(flyer, 100.0f, 0);
    Step();
    ASSERT_EQ(flyer->GetState(), BattleFighter::kStateKnockedOut);
    const qzVec3 at = flyer->GetPosition();
    // The effects standing at the flyer's centre and 1.6 above it.
    auto poofsNow = [&] {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const qzVec3 p = child->GetPosition();
            // Accepts effects within 0.01 of the spot where the flyer hung, at its own height or
            // 1.6 higher. The flyer is at that spot as well and is left out by pointer.
            const bool here = std::fabs(p.x - at.x) < 0.01f && (std::fabs(p.y - at.y) < 0.01f || std::fabs(p.y - at.y - 1.6f) < 0.01f);
            n += here && child != flyer && !child->IsDead();
        });
        return n;
    };
    const float y = at.y;
    int poofs = 0;
    bool fell = false;
    for (int i = 0; i < 240; ++i) {
        Step();
        // The poofs are short-lived, so the peak of those alive together is kept. A result of 2
        // means that both stood there in the same step.
        poofs = std::max(poofs, poofsNow());
        fell = fell || flyer->GetState() == Player::kStateDeathPit;
    }
    EXPECT_NEAR(flyer->GetPosition().y, y, 0.05f) << "it hangs where it was hit";
    // Four seconds may carry the flyer past lying on the ground into a later state, so this asks
    // for at least that state.
    EXPECT_GE(flyer->GetState(), BattleFighter::kStateKnockedOutGround);
    EXPECT_EQ(poofs, 2);
    EXPECT_FALSE(flyer->GetAnim()->m_visible);
    EXPECT_FALSE(fell);

    // A hazard's or a crush's death goes the same way: the flyer hangs, then lies knocked out and drops its gems.
    for (const int32_t death : {int32_t(Player::kStateDeathLaunch), int32_t(Player::kStateDeathCrush)}) {
        SCOPED_TRACE(death);
        Start(kGeneric, kGeneric);
        // Start has built a new stage, so the fighter is fetched anew; the earlier pointer belongs
        // to the stage before.
        BattleFighter* caught = Fighter(1);
        caught->m_isFlyer = 1;
        caught->PlaceAt(qzVec3(40.0f, fixture::kBattleFloorY + 8.0f, 0.0f));
        Step();
        caught->m_stateMachine.RequestState(death);
        Step();
        // Checked before the wait, since otherwise a request that was never taken up could pass
        // for a death that has already ended.
        ASSERT_EQ(caught->GetState(), death);
        for (int i = 0; i < 60 && caught->GetState() == death; ++i) Step();
        EXPECT_EQ(caught->GetState(), BattleFighter::kStateKnockedOutGround);
    }
}

// While stunned, each step passes 1/60 s and each counted mash takes off another 0.1 s.
// Alternating on every step therefore uses 0.1167 s a step, and 3.25 / 0.1167 = 27.9 gives 28
// steps. Repeating one direction counts once, so about 3.15 s or 189 steps remain.
TEST_F(BattleFighterTest, MashingAlternateDirectionsShortensTheStunAndRepeatsCountOnce) {
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(0);
    const struct {
        const char* name;
        bool alternate;
        int maxSteps;
    } rows[] = {{"left and right", true, 28}, {"right pressed again and again", false, 400}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Settle(fighter);
        fighter->m_stateMachine.RequestState(BattleFighter::kStateStunned);
        // Counting starts when the "stunned" sequence plays, which may be some steps after the
        // request. The limit of 30 keeps a missing sequence from hanging the test.
        for (int i = 0; i < 30 && !fighter->GetAnim()->IsSequence("stunned"); ++i) Step();
        ASSERT_TRUE(fighter->GetAnim()->IsSequence("stunned"));
        int steps = 0, sweats = 0;
        // The limit is one above the row's maximum, so an alternating stun that lasts too long
        // ends the loop at 29 and fails the comparison with 28.
        while (fighter->GetState() == BattleFighter::kStateStunned && steps < row.maxSteps + 1) {
            if (row.alternate) PadStep(0, {steps % 2 ? kLeft : kRight});
            else if (steps % 2) PadStep(0, {});
            else PadStep(0, {kRight});
            sweats += NewSweats();
            ++steps;
        }
        PadStep(0, {});
        if (row.alternate) {
            EXPECT_EQ(steps, 28);
        }
        else EXPECT_NEAR(steps, (3.25f - 0.1f) * 60.0f, 2.0f) << "a single mash";
        EXPECT_EQ(sweats, row.alternate ? 14 : 0) << "a drop of sweat every second mash";
    }
}

// ---- Generic, slasher and birder ----

TEST_F(BattleFighterTest, TheGenericFighterStartsNoMoveAndTheSlasherSwingsWithOneSound) {
    Start(kGeneric, fixture::kBattleSlasherEntry);
    BattleFighter* generic = Fighter(0);
    Settle(generic);
    Press(generic, Player::kForcedButtonBPressed);
    // Being below the first move state is the general way to say that no character move began,
    // whichever ordinary state the fighter is in.
    EXPECT_LT(generic->GetState(), BattleFighter::kFirstMoveState) << "no move of its own";

    BattleFighter* slasher = Fighter(1);
    Settle(slasher);
    // The generic fighter has already acted, so the record is emptied for the count to cover the
    // slasher alone.
    m_sounds->Clear();
    Press(slasher, Player::kForcedButtonBPressed);
    ASSERT_EQ(slasher->GetState(), btSlasher::kStateSlash);
    int swingFrame = -1;
    // Press has already run the first step of the slash, so frame 1 is its second step and frame 4
    // its fifth, at 5/60 s. The loop also ends with the slash, or after 20 steps if it never ends.
    for (int frame = 1; frame <= 20 && slasher->GetState() == btSlasher::kStateSlash; ++frame) {
        const int before = Plays(btSlasher::kSoundSwing);
        Step();
        if (Plays(btSlasher::kSoundSwing) > before) swingFrame = frame;
    }
    EXPECT_EQ(Plays(btSlasher::kSoundSwing), 1);
    EXPECT_EQ(swingFrame, 4) << "the fifth step of the slash, whose time in state crosses 0.083333 s";
    EXPECT_NE(slasher->GetState(), btSlasher::kStateSlash) << "it ends with its sequence";
}

// Checks steering first and the charge second, on the same birder. The charge rows therefore put
// back its place, level heading and hurt timer before each press.
TEST_F(BattleFighterTest, TheBirderFliesBothWaysOutOfACornerNeverFallsAndChargesToABoost) {
    Start(fixture::kBattleBirderEntry, kGeneric);
    auto* birder = static_cast<btBirder*>(Fighter(0));
    ASSERT_TRUE(birder->m_isFlyer);
    birder->m_stateMachine.RequestState(Player::kStateIdle);
    Step();
    // Into the left wall near the floor: both directions turn.
    PlaceCamera(qzVec3(20.0f, fixture::kBattleCentreY, 0.0f));
    birder->PlaceAt(qzVec3(1.9f, fixture::kBattleFloorY + 1.0f, 0.0f));
    // The birder is sent down and to the left, into the wall and the floor at once, so both signs
    // have to turn within the 30 steps.
    birder->m_directionX = -1.0f;
    birder->m_directionY = -1.0f;
    birder->FaceLeft();
    bool fell = false;
    for (int i = 0; i < 30; ++i) {
        Step();
        fell = fell || birder->GetState() == Player::kStateFall;
    }
    EXPECT_EQ(birder->m_directionX, 1.0f);
    EXPECT_EQ(birder->m_directionY, 1.0f);
    EXPECT_TRUE(birder->IsFacingRight());
    EXPECT_FALSE(fell);
    // The fall is requested outright, which is stronger than waiting for one to happen, and a
    // single step must bring the birder back to idle.
    birder->m_stateMachine.RequestState(Player::kStateFall);
    Step();
    EXPECT_EQ(birder->GetState(), Player::kStateIdle) << "it never falls";

    const struct {
        const char* name;
        int holdFrames;
        float boost;
    } charges[] = {{"released early", 30, btBirder::kShortBoost}, {"held long", 200, btBirder::kLongBoost}};
    for (const auto& row : charges) {
        SCOPED_TRACE(row.name);
        birder->PlaceAt(qzVec3(40.0f, fixture::kBattleFloorY + 8.0f, 0.0f));
        birder->m_directionY = 0.0f;  // level flight: no dive into the pit during the long boost
        birder->m_hurtTimer = 0.0f;
        Press(birder, Player::kForcedButtonBPressed);
        ASSERT_EQ(birder->GetState(), btBirder::kStateCharge);
        int frames = 0;
        // Press gives only the pressed edge; the held flag is set separately and stays up until
        // the loop is done.
        birder->m_forcedInput[Player::kForcedButtonBHeld] = 1;
        // The first row leaves after 30 frames with the charge still running, and the release then
        // needs one more step. The second offers 200 frames but must leave by itself within 76, so
        // the extra step below is skipped.
        while (birder->GetState() == btBirder::kStateCharge && frames < row.holdFrames) {
            Step();
            ++frames;
        }
        birder->m_forcedInput[Player::kForcedButtonBHeld] = 0;
        if (birder->GetState() == btBirder::kStateCharge) Step();
        ASSERT_EQ(birder->GetState(), Player::kStateIdle);
        EXPECT_NEAR(birder->m_boostTimer, row.boost, 0.02f);
        if (row.holdFrames > 100) {
            EXPECT_LE(frames, 76) << "a long charge dashes without waiting for the release";
        }
        EXPECT_NEAR(birder->BoostSpeed(), btBirder::kCruiseSpeed + btBirder::kBoostExtra, 0.01f);
        ASSERT_NE(birder->m_trailImage, nullptr);
        EXPECT_TRUE(birder->m_trailImage->m_enabled) << "the after-image trails the boost";
        // Full speed until the boost's last 0.2 s, then a sine ease back: halfway through it 21 - 12 sin(pi / 4).
        float fullUntil = 0.0f;
        for (int i = 0; i < 200 && birder->m_pushTween.m_t < 0.5f - 1e-4f; ++i) {
            // Remembers the boost time left at the last step of full speed. That should be the
            // length of the ease, give or take a step of 1/60 s, hence the tolerance of 0.02.
            if (birder->BoostSpeed() > 20.99f) fullUntil = birder->m_boostTimer;
            Step();
        }
        EXPECT_NEAR(fullUntil, btBirder::kBoostEase, 0.02f);
        // At half of the ease sin(pi / 4) is 0.707, so the speed is 21 - 8.49 = 12.51. The small
        // margin in the loop's bound stops float rounding from adding a step past the half.
        EXPECT_NEAR(birder->BoostSpeed(), 21.0f - 12.0f * std::sin(3.14159265f / 4.0f), 0.05f);
        EXPECT_TRUE(birder->m_trailImage->m_enabled);
        // Two seconds are far longer than the 0.2 s ease, so the speed has to be exactly the
        // cruise speed again, not just near it.
        for (int i = 0; i < 120; ++i) Step();
        EXPECT_EQ(birder->BoostSpeed(), btBirder::kCruiseSpeed);
        EXPECT_FALSE(birder->m_trailImage->m_enabled) << "the trail stops once the boost has eased out";
    }
}

}  // namespace battle_fighter_test

namespace battle_fighter_test {

// Plays the pit credit through for real, from the button press to the fall, where the earlier
// credit test calls the handler by hand.
TEST_F(BattleFighterTest, ASlashIntoThePitCreditsTheSlasher) {
    Start(fixture::kBattleSlasherEntry, kGeneric);
    BattleFighter* slasher = Fighter(0);
    BattleFighter* victim = Fighter(1);
    const float floor = fixture::kBattleFloorY + 0.1f;
    // The victim stands 0.9 short of the pit with the slasher 1.5 behind it, facing right, so the
    // push of the slash carries it over the edge.
    victim->PlaceAt(qzVec3(fixture::kBattlePitLeft - 0.9f, floor, 0.0f));
    slasher->PlaceAt(qzVec3(fixture::kBattlePitLeft - 2.4f, floor, 0.0f));
    slasher->FaceRight();
    Settle(slasher);
    Settle(victim);
    // Cleared after settling: a timer on the slasher would put the flash before its slash, and one
    // on the victim would make the slash miss.
    slasher->m_hurtTimer = victim->m_hurtTimer = victim->m_invincibleTimer = 0.0f;
    Press(slasher, Player::kForcedButtonBPressed);
    ASSERT_EQ(slasher->GetState(), btSlasher::kStateSlash);
    for (int i = 0; i < 20 && victim->m_lastAttacker < 0; ++i) Step();
    ASSERT_EQ(victim->m_lastAttacker, 0) << "the slash landed";
    EXPECT_EQ(victim->m_combat.m_health, 6.0f);
    // The wait of 180 steps is 3 s, well inside the 6 s for which a hit keeps its credit.
    for (int i = 0; i < 180 && slasher->m_koCount == 0; ++i) Step();
    EXPECT_EQ(slasher->m_koCount, 1) << "the fall into the pit is the slasher's knock-out";
    EXPECT_TRUE(victim->IsDead());
}

}  // namespace battle_fighter_test

namespace battle_fighter_test {

// Each row writes the display timers and flags, runs one PreUpdate and reads what is shown and how
// high it sits.
TEST_F(BattleFighterTest, TheOverheadDisplaysStackOverTheFighterAndGiveWayInSuddenDeath) {
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(0);
    Settle(fighter);
    ASSERT_NE(fighter->m_healthBar, nullptr);
    ASSERT_NE(fighter->m_crown, nullptr);
    fighter->m_money = 2;  // the team's gems
    Step();
    // The common floor of the stack. The arrow column is the height added above it: 1.0 for the
    // pips and 0.9 for a gem or life count, so the two together give 1.9. A crown adds nothing,
    // because it sits above the arrow.
    const float base = fighter->m_attachmentHeight - fighter->SpriteHeight();
    const struct {
        const char* name;
        int32_t mode;
        float health, gems, lives;
        uint8_t leader, suddenDeath;
        int32_t place;
        bool pips, gemsShown, livesShown, crown;
        float arrow;  // over the base height
        const char* count;
    } rows[] = {
        {"nothing", BattleSession::kBattleModeGems, 0, 0, 0, 0, 0, 0, false, false, false, false, 0.0f, ""},
        {"pips", BattleSession::kBattleModeGems, 2, 0, 0, 0, 0, 0, true, false, false, false, 1.0f, ""},
        {"pips and gems", BattleSession::kBattleModeGems, 2, 3, 3, 0, 0, 0, true, true, false, false, 1.9f, "2"},
        {"the leader", BattleSession::kBattleModeGems, 0, 0, 0, 1, 0, 0, false, false, false, true, 0.0f, ""},
        {"a leader not in first place", BattleSession::kBattleModeGems, 0, 0, 0, 1, 0, 1, false, false, false, false, 0.0f, ""},
        {"sudden death", BattleSession::kBattleModeGems, 2, 3, 0, 1, 1, 0, true, false, false, false, 1.0f, ""},
        {"lives in a stock battle", BattleSession::kBattleModeStock, 0, 3, 3, 0, 0, 0, false, false, true, false, 0.9f, "2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Session().nBattleMode = row.mode;
        Session().nStockCount = 3;
        // This field counts deaths, not lives left, so a stock of 3 with a value of 1 must show
        // "2".
        fighter->m_battleLives = 1;
        Manager()->m_suddenDeath = row.suddenDeath;
        fighter->m_healthShowTime = row.health;
        fighter->m_gemDisplayTimer = row.gems;
        fighter->m_livesShowTime = row.lives;
        fighter->m_crownShowTime = 0.0f;
        fighter->m_isLeader = row.leader;
        fighter->m_battleStanding = row.place;
        // Set to zero so that the label checks below see only what this row's PreUpdate puts
        // there, not time left from the row before.
        fighter->m_coopInvulnTimer = 0.0f;
        fighter->PreUpdate(1.0f / 60.0f);
        const HealthHUD& pips = *fighter->m_healthBar;
        // The first and the fourth pip stand for the whole row of four, and the fifth must stay
        // hidden at all times.
        EXPECT_EQ(pips.m_pips[0].visible && pips.m_pips[3].visible, row.pips);
        EXPECT_FALSE(pips.m_pips[4].visible) << "four hearts";
        if (row.pips) {
            EXPECT_NEAR(pips.m_pips[0].y, base + 0.4f, 1e-4f);
        }
        EXPECT_EQ(fighter->m_gemText->IsVisible(), row.gemsShown);
        EXPECT_EQ(fighter->m_gemIcon->m_visible != 0, row.gemsShown);
        EXPECT_EQ(fighter->m_livesText->IsVisible(), row.livesShown);
        EXPECT_EQ(fighter->m_heartIcon->m_visible != 0, row.livesShown);
        if (row.gemsShown) {
            EXPECT_EQ(TextOf(fighter->m_gemText), row.count);
        }
        if (row.livesShown) {
            EXPECT_EQ(TextOf(fighter->m_livesText), row.count) << "stock 3 less one death";
        }
        EXPECT_EQ(fighter->m_crown->m_visible != 0, row.crown);
        EXPECT_NEAR(fighter->m_pCoopArrow->m_localOffset.y, base + row.arrow, 1e-4f);
        EXPECT_NEAR(fighter->m_pLabel->m_localOffset.y, base + row.arrow + 1.25f, 1e-4f);
        if (row.crown) {
            EXPECT_NEAR(fighter->m_crown->m_localOffset.y, base + row.arrow + 1.4f, 1e-4f);
        }
        if (row.gemsShown || row.livesShown) {
            // The row's 3 s have lost one step by now, about 2.983, so 2.9 proves that the label
            // took over the display's time.
            EXPECT_GT(fighter->m_coopInvulnTimer, 2.9f) << "the label shows as long";
        }
        if (row.crown) {
            EXPECT_GT(fighter->m_coopInvulnTimer, 0.0f);
        }
        // The crown may have no palette component, in which case its effect can't be checked.
        if (fighter->m_crownPalette) {
            EXPECT_EQ(fighter->m_crownPalette->GetEffectId(), row.leader ? BattleFighter::kCrownEffect : -1);
        }
        // The trail follows the leader flag alone. It is on even in the rows where the crown stays
        // hidden, for a place other than first or for sudden death.
        EXPECT_EQ(fighter->m_trail->m_active != 0, row.leader != 0);
        if (row.leader) {
            EXPECT_EQ(fighter->m_trail->m_colour, PlayerUtil::GetPlayerColour(fighter->m_teamIndex));
        }
    }
    Manager()->m_suddenDeath = 0;
    fighter->m_isLeader = 0;
}

// Follows the sprite's palette through a flash-only hit and then through a knock-out. The two
// palettes are first shown to differ, since otherwise the later comparisons would prove nothing.
TEST_F(BattleFighterTest, HurtFlashesAndKnockOutsDrawThroughTheFlashPaletteThenTheirOwn) {
    LoadPalettes();
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(1);
    ASSERT_NE(fighter->m_paletteId, Player::kNoPalette);
    qzTexture* own = Palette(fighter->m_paletteId);
    qzTexture* flash = Palette(BattleFighter::kFlashPalette);
    ASSERT_NE(own, flash);
    Settle(fighter);
    fighter->m_hurtTimer = 0.0f;
    // Type 1 gives the flash without the full hurt reaction that type 0 brings, so the palette
    // change is seen on its own.
    fighter->m_hitTypeByte = 1;
    Hit(fighter, 1.0f, 0);
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_palette, flash) << "a flash-only hit";
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_paletteRow, 0.0f);
    Step(24);
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_palette, own) << "back once the flash is over";

    fighter->m_hurtTimer = fighter->m_invincibleTimer = 0.0f;
    Hit(fighter, 100.0f, 0);
    Step(10);
    ASSERT_EQ(fighter->GetState(), BattleFighter::kStateKnockedOut);
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_palette, flash);
    // The row climbs by 0.75 a second: ten steps or 0.167 s into the state it would be at 0.125.
    // The tolerance of 0.02 leaves room for a step, which is worth 0.0125.
    EXPECT_NEAR(fighter->GetAnim()->m_sprite.m_paletteRow, 0.75f * fighter->GetTimeInState(), 0.02f);
    for (int i = 0; i < 120 && fighter->GetState() != BattleFighter::kStateKnockedOutGround; ++i) Step();
    ASSERT_EQ(fighter->GetState(), BattleFighter::kStateKnockedOutGround);
    // Thirty steps are 0.5 s on the ground, still inside the flash. The 32 that follow bring it to
    // 62 steps or 1.03 s, just past the limit of 1.0 s.
    Step(30);
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_palette, flash) << "until 1.0 s down";
    Step(32);
    EXPECT_EQ(fighter->GetAnim()->m_sprite.m_palette, own);
}

// Calls both clash handlers directly, once for each side, so two sounds and two sparks are
// expected for one clash.
TEST_F(BattleFighterTest, AClashStopsTheSpriteSparksBetweenAndPushesAway) {
    Start(kGeneric, kGeneric);
    BattleFighter* left = Fighter(0);
    BattleFighter* right = Fighter(1);
    Settle(left);
    Settle(right);
    // Taken before the clash, because the spark belongs midway between these positions and the
    // fighters are pushed apart afterwards.
    const qzVec3 a = left->GetPosition(), b = right->GetPosition();
    m_sounds->Clear();
    left->OnAttackClash(&right->m_combat, kHitClash);
    right->OnAttackClash(&left->m_combat, kHitClash);
    EXPECT_EQ(Plays(BattleFighter::kSoundClash), 2);
    EXPECT_LT(left->m_knockback.m_velocity, 0.0f) << "away from the other";
    EXPECT_GT(right->m_knockback.m_velocity, 0.0f);
    EXPECT_NEAR(std::fabs(left->m_knockback.m_velocity), 28.0f, 1e-4f);
    for (BattleFighter* f : {left, right}) {
        EXPECT_EQ(f->m_combat.m_bHitStopStarted, 1);
        EXPECT_NEAR(f->m_combat.m_stunTime, BattleFighter::kClashStop, 1e-5f);
    }
    int sparks = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        const qzVec3 p = child->GetPosition();
        // A spark counts when it is an effect at the midpoint, raised by 0.2. The cast gives null
        // for other children, so those add nothing.
        sparks += dynamic_cast<AnimEffect*>(child) && std::fabs(p.x - (a.x + b.x) / 2.0f) < 1e-3f &&
                  std::fabs(p.y - ((a.y + b.y) / 2.0f + 0.2f)) < 1e-3f;
    });
    EXPECT_EQ(sparks, 2);
}

// Uses one victim for all rows and only changes its object type, so the type alone can explain the
// different stops.
TEST_F(BattleFighterTest, TheAttackerStopsOnAFighterOrAGemAndNotOnOtherTargets) {
    Start(fixture::kBattleSlasherEntry, kGeneric);
    BattleFighter* slasher = Fighter(0);
    BattleFighter* victim = Fighter(1);
    slasher->SetupAttackShape(btSlasher::kSlashHit, false);
    // Chosen to differ from the gem's stop: a fighter gives the attack's own 0.2 s, while a gem
    // gives 1/12 s, or five steps, whatever the attack says.
    slasher->m_combat.GetAttackHitInfo().desc.stunTime = 0.2f;
    const struct {
        const char* name;
        uint32_t type;
        float stop;
    } rows[] = {{"a fighter", OBJECTTYPE_PLAYER, 0.2f},
                {"a floating gem", OBJECTTYPE_FLOATING_GEM_PICKUP, 1.0f / 12.0f},
                {"anything else", OBJECTTYPE_TREASURE_PICKUP, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        victim->m_objectType = row.type;
        // Both fields are cleared for each row; otherwise the last row, which expects no stop,
        // would read the gem's.
        slasher->m_combat.m_bHitStopStarted = 0;
        slasher->m_combat.m_stunTime = 0.0f;
        slasher->OnAttackLanded(&victim->m_combat, kHitDamage);
        EXPECT_EQ(slasher->m_combat.m_bHitStopStarted != 0, row.stop > 0.0f);
        EXPECT_NEAR(slasher->m_combat.m_stunTime, row.stop, 1e-5f);
    }
    // The victim is a player again before the stage goes on.
    victim->m_objectType = OBJECTTYPE_PLAYER;
}

// The freeze of 0.5 s is 30 steps. The first check comes well inside it, and the 25 further steps
// run past its end, after which the same button has to work.
TEST_F(BattleFighterTest, AFrozenInputStartsNothingUntilTheFreezeRunsOut) {
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(0);
    Settle(fighter);
    fighter->m_inputFreezeTimer = 0.5f;
    Press(fighter, Player::kForcedButtonA);
    Step(10);
    EXPECT_EQ(fighter->GetState(), Player::kStateIdle) << "no jump while frozen";
    Step(25);
    EXPECT_EQ(fighter->m_inputFreezeTimer, 0.0f);
    Press(fighter, Player::kForcedButtonA);
    EXPECT_EQ(fighter->GetState(), Player::kStateJump);
}

TEST_F(BattleFighterTest, TheContactSensorFollowsTheFighterAndTheDelayedImpulseFires) {
    Start(kGeneric, kGeneric);
    BattleFighter* fighter = Fighter(0);
    BattleFighter* other = Fighter(1);
    qzPhysicsComponent* sensor = fighter->m_contactSensor;
    ASSERT_NE(sensor, nullptr);
    // The starting values are the opposite of what is expected, so a call that wrote nothing would
    // fail both checks.
    uint32_t category = 1, mask = 0;
    sensor->GetFilter(category, mask);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(mask, 0x20u) << "it hears pits";
    EXPECT_NEAR(sensor->GetHalfExtents().x, 0.78f, 0.005f);
    EXPECT_NEAR(sensor->GetHalfExtents().y, 0.9f, 0.005f);
    EXPECT_EQ(sensor->m_pContactListener, static_cast<PhysicsContactListener*>(fighter));
    fighter->PlaceAt(qzVec3(20.0f, -10.0f, 0.0f));
    Step(5);
    EXPECT_NEAR(sensor->GetPosition().x, fighter->GetPosition().x, 1e-3f);
    EXPECT_NEAR(sensor->GetPosition().y, fighter->GetPosition().y, 0.5f);
    // No step follows, so the fighter's own position is still the old one while the sensor has
    // already moved by 1. That is why the next line expects the difference.
    fighter->TranslateBody(qzVec3(1.0f, 2.0f, 0.0f));
    EXPECT_NEAR(sensor->GetPosition().x, fighter->GetPosition().x + 1.0f, 1e-3f);

    // A kick armed for 0.1 s fires once, after six steps (the seventh as the sums of 1/60 round).
    fighter->m_delayedImpulse.m_pTarget = other->GetBody();
    fighter->m_delayedImpulse.m_controllerVelocity = qzVec3(0.0f, 20.0f, 0.0f);
    fighter->m_delayedImpulse.m_controllerAcceleration = qzVec3(0.0f, -96.0f, 0.0f);
    fighter->m_delayedImpulse.m_timer = 0.1f;
    std::vector<int> fired;
    for (int step = 1; step <= 10; ++step) {
        Step();
        // Read after every step, so the list also shows a flag that stays up or a second firing:
        // either would make it longer than one.
        if (fighter->m_delayedImpulse.m_bFired) fired.push_back(step);
    }
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_TRUE(fired[0] == 6 || fired[0] == 7) << fired[0];
}

}  // namespace battle_fighter_test

namespace battle_fighter_test {

// The armoured hero: entry 0 of the kit's table, character 1.
constexpr int32_t kArmouredEntry = 0;

// A fighter eases into its run only when it allows the ease: the others loop the run from the first frame.
TEST_F(BattleFighterTest, OnlyAFighterThatAllowsItInchesOutIntoItsRun) {
    const struct {
        const char* name;
        int32_t entry;
        const char* sequence;
        bool runLoopFlag;
    } rows[] = {{"slasher", fixture::kBattleSlasherEntry, "runLoop", true}, {"armoured hero", kArmouredEntry, "inchOut", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs another character in slot 0, so it starts a stage of its own.
        Start(row.entry, kGeneric);
        BattleFighter* fighter = Fighter(0);
        Settle(fighter);
        ASSERT_EQ(fighter->GetState(), Player::kStateIdle);
        PadStep(0, {kRight});
        ASSERT_EQ(fighter->GetState(), Player::kStateRun);
        EXPECT_TRUE(fighter->GetAnim()->IsSequence(row.sequence));
        // The flag goes with the sequence: it is set when the loop starts straight away and clear
        // while the fighter is still easing in.
        EXPECT_EQ((fighter->m_stateFlags & kStateFlagRunLoop) != 0, row.runLoopFlag);
        PadStep(0, {});
    }
}

TEST_F(BattleFighterTest, TheArmouredHerosWandKeepsOneShotAliveAtATime) {
    Start(kArmouredEntry, kGeneric);
    auto* hero = dynamic_cast<btTolvinOstrel*>(Fighter(0));
    ASSERT_NE(hero, nullptr);
    Settle(hero);
    // The empty second step lets the buttons go, so the next call is a new press and not a held
    // one.
    auto wandPress = [&] {
        PadStep(0, {player_test::kUp, player_test::kB});
        PadStep(0, {});
    };
    wandPress();
    ASSERT_TRUE(hero->HasLiveShot());
    // The shot is found through the hero's first spawn slot. The same slots show later that no
    // second shot was made.
    auto* shot = dynamic_cast<FireBall*>(hero->m_spawnSlots.m_slotA[0].Get());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->m_kind, FireBall::kKindWand);
    EXPECT_EQ(shot->m_combat.GetAttackPlayerIndex(), 0);
    EXPECT_FLOAT_EQ(shot->m_direction.x, hero->IsFacingLeft() ? -20.0f : 20.0f);
    // Back to idle, a second press while the shot lives does nothing.
    for (int i = 0; i < 60 && hero->GetState() != Player::kStateIdle; ++i) Step();
    wandPress();
    EXPECT_NE(hero->GetState(), btTolvinOstrel::kStateWandShot);
    EXPECT_EQ(hero->m_spawnSlots.m_slotA[1].Get(), nullptr);
    // Once it is gone the next press fires.
    for (int i = 0; i < 180 && hero->HasLiveShot(); ++i) Step();
    ASSERT_FALSE(hero->HasLiveShot());
    // The shot may be gone before the hero is ready again, so both waits are needed.
    for (int i = 0; i < 60 && hero->GetState() != Player::kStateIdle; ++i) Step();
    wandPress();
    EXPECT_TRUE(hero->HasLiveShot());
}

// The armoured hero's moves read the state they follow: the wand's muzzle ("projectile", 1.4 ahead) is mirrored
// after a skid, and the down thrust keeps the jump's hold flag only after a jump.
TEST_F(BattleFighterTest, TheArmouredHerosMovesReadTheStateTheyFollow) {
    Start(kArmouredEntry, kGeneric);
    auto* hero = dynamic_cast<btTolvinOstrel*>(Fighter(0));
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->QueryEnabled()) << "unlike the other fighters";
    // Updating with zero time takes up each request without letting the state run, so the earlier
    // state can't end by itself before the move follows it. A failed assertion leaves only the
    // lambda, and the caller's loop goes on.
    const auto enterAfter = [&](int32_t before, int32_t move) {
        Settle(hero);
        // Every entry faces right, so the sign of the muzzle's offset comes from the earlier state
        // alone: 1.4 ahead after idle and 1.4 behind after a skid.
        hero->FaceRight();
        hero->m_stateMachine.RequestState(before);
        hero->m_stateMachine.Update(0.0f);
        hero->m_stateMachine.RequestState(move);
        hero->m_stateMachine.Update(0.0f);
        ASSERT_EQ(hero->GetState(), move) << before;
    };
    for (int32_t before : {Player::kStateIdle, Player::kStateSkid}) {
        enterAfter(before, btTolvinOstrel::kStateWandShot);
        auto* shot = dynamic_cast<FireBall*>(hero->m_spawnSlots.m_slotA[0].Get());
        ASSERT_NE(shot, nullptr) << before;
        EXPECT_NEAR(shot->GetPosition().x - hero->GetPosition().x, before == Player::kStateSkid ? -1.4f : 1.4f, 1e-4f)
            << before;
        // Only one shot may live at a time, so the next round has to wait until this one is gone.
        for (int i = 0; i < 180 && hero->HasLiveShot(); ++i) Step();
    }
    for (int32_t before : {Player::kStateJump, Player::kStateSkid}) {
        enterAfter(before, btTolvinOstrel::kStateDownThrust);
        EXPECT_EQ((hero->m_stateFlags & kStateFlagJumpHold) != 0, before == Player::kStateJump) << before;
    }
}

// Feeds response values straight into the handler, so each bounce is tested without having to find
// a target that answers that way.
TEST_F(BattleFighterTest, TheArmouredHerosDownThrustBouncesByTheResponseAndItsSlashCancelsOnlyWhenItConnects) {
    Start(kArmouredEntry, kGeneric);
    auto* hero = dynamic_cast<btTolvinOstrel*>(Fighter(0));
    ASSERT_NE(hero, nullptr);
    struct Case {
        uint32_t response;
        float bounce;  // 0: none
    };
    // Read together, the rows show how bits combine: 0x01 alone gives nothing, so the 37 of 0x41
    // comes from 0x40, and 0x440 shows that 0x400 takes that bounce away again.
    const Case cases[] = {{0x41, 37.0f}, {0x20, 24.0f}, {0x02, 24.0f}, {0x10, 12.0f}, {0x440, 0.0f}, {0x01, 0.0f}};
    // In the air, falling onto what it strikes.
    Settle(hero);
    const qzVec3 high = hero->GetPosition() + qzVec3(0.0f, 8.0f, 0.0f);
    for (const Case& c : cases) {
        // Lifted again for each case, because the hero falls during the steps and must still be in
        // the air when the thrust is requested.
        hero->PlaceAt(high);
        Step();
        hero->m_stateMachine.RequestState(btTolvinOstrel::kStateDownThrust);
        Step();
        ASSERT_EQ(hero->GetState(), btTolvinOstrel::kStateDownThrust);
        // A known fall speed makes the cases without a bounce visible: the speed has to remain
        // exactly -10.
        hero->SetVelocity(qzVec3(0.0f, -10.0f, 0.0f));
        hero->OnAttackLanded(&Fighter(1)->m_combat, c.response);
        EXPECT_FLOAT_EQ(hero->GetVelocity().y, c.bounce == 0.0f ? -10.0f : c.bounce) << std::hex << c.response;
    }
    // A strong response pushing sideways: 0.9 of the bounce up and half of it to the side.
    hero->OnAttackLanded(&Fighter(1)->m_combat, 0x40 | 0x1000);
    EXPECT_FLOAT_EQ(hero->GetVelocity().y, 0.9f * 37.0f);
    EXPECT_FLOAT_EQ(hero->m_externalVelocity.m_startVelocity.x, 18.5f);

    // The slash: a jump cancels it only once it has connected.
    Settle(hero);
    for (bool connected : {false, true}) {
        hero->m_stateMachine.RequestState(btTolvinOstrel::kStateDigSlash);
        hero->m_stateMachine.Update(0.0f);
        ASSERT_EQ(hero->GetState(), btTolvinOstrel::kStateDigSlash);
        // Written by hand, so both passes send the same response and differ only in whether the
        // slash counts as connected.
        hero->m_combat.m_bAttackLanded = connected ? 1 : 0;
        hero->OnAttackLanded(&Fighter(1)->m_combat, 0x1);
        EXPECT_EQ((hero->m_stateFlags & kStateFlagJump) != 0, connected);
    }
}

// Runs the same air slash twice and records the order of states. Only the jump button during the
// slash differs between the two passes.
TEST_F(BattleFighterTest, AnAirDigSlashEndsInAFallUnlessTheJumpIsHeldUnderArmourBitOne) {
    Start(kArmouredEntry, kGeneric);
    auto* hero = dynamic_cast<btTolvinOstrel*>(Fighter(0));
    ASSERT_NE(hero, nullptr);
    // Both jump with the jump-hold flag under armour bit 1; only one keeps the jump held.
    for (bool hold : {false, true}) {
        Settle(hero);
        // The value 0x2 is bit 1 alone, the armour bit under which a held jump can go on after the
        // slash.
        hero->m_armour = 0x2;
        PadStep(0, {player_test::kA});
        PadStep(0, {player_test::kA});
        ASSERT_EQ(hero->GetState(), Player::kStateJump);
        hero->m_stateMachine.RequestState(btTolvinOstrel::kStateDigSlashAir);
        std::vector<int32_t> states;
        for (int i = 0; i < 40; ++i) {
            if (hold) PadStep(0, {player_test::kA});
            else PadStep(0, {});
            // Stores a state only when it changes, so the list is the order of states and not one
            // entry a step. The request is taken up in the first pad step, which makes the slash
            // entry 0 and what follows it entry 1.
            if (states.empty() || states.back() != hero->GetState()) states.push_back(hero->GetState());
            if (hero->GetState() != btTolvinOstrel::kStateDigSlashAir && states.size() > 1) break;
        }
        ASSERT_GE(states.size(), 2u);
        EXPECT_EQ(states[0], btTolvinOstrel::kStateDigSlashAir);
        EXPECT_EQ(states[1], hold ? Player::kStateJumpResume : Player::kStateFall) << "hold " << hold;
    }
}

}  // namespace battle_fighter_test
