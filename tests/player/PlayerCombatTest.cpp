/*
 * Checks what hits, deaths and changes of money or stats do to a player, one group of rules per
 * test. A test makes its players, with TwoPlayers for co-op or Make for one alone, writes the
 * fields a rule depends on straight into them or the save slot, and calls the method under test.
 * The outcome is read back from the player, the slot, the session's records or the world. Money
 * bags hang under the environment's root, so tests that count them over several rounds clear them
 * first. Many checks build on values left by the one before, so their order matters.
 */
#include <algorithm>

#include "tables/ObjectType.h"
#include "stage/tqWorld.h"
#include "objects/FlyingGem.h"
#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "qzAssert.h"
#include "support/qzUnlockWatch.h"

using namespace player_test;

namespace {
// Adds co-op setup, hit building and bag counting to the PlayerTest fixture, which supplies the
// environment, the save slot and the calls that make players.
struct PlayerCombatTest : PlayerTest {
    // Two co-op players in the environment's lists, both active.
    void TwoPlayers() {
        // The session is set to two players before either is made. They stand 10 apart on x, which
        // the distance checks in the later tests rely on.
        SessionManager::Get()->m_playerCount = 2;
        SessionManager::Get()->m_multiplayer = 1;
        p0 = Make(nullptr, 0, kArmouredTuning, qzVec3(0.0f, 0.0f, 0.0f));
        p1 = Make(nullptr, 1, kArmouredTuning, qzVec3(10.0f, 0.0f, 0.0f));
        for (Player* p : {static_cast<Player*>(p0), static_cast<Player*>(p1)}) {
            m_env->AddPlayer(p, true);
            p->Activate();
        }
    }
    // Builds a hit of 2 damage, so a test can tell a hit reduced to 0 from one left alone. A
    // fromPlayer of -1 stands for a hit that no player dealt; 0 or 1 names the attacking player.
    static HitInfo Hit(int32_t kind, int32_t fromPlayer = -1, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 2.0f;
        hit.desc.flags = flags;
        hit.playerIndex = fromPlayer;
        return hit;
    }
    // The money bags under the environment's root, in creation order.
    std::vector<FlyingGem*> Bags() const {
        std::vector<FlyingGem*> bags;
        m_env->GetRootEntity()->GetChildren().ForEach([&bags](qzEntity* child) {
            // The cast is unchecked, so the object type has to be tested first.
            if (child->m_objectType == OBJECTTYPE_MONEY_BAG) bags.push_back(static_cast<FlyingGem*>(child));
        });
        return bags;
    }
    // Bags() returns its own vector, so killing the bags does not disturb the list being walked.
    // The root then deletes its marked children, and the next Bags() starts from none.
    void ClearBags() {
        for (FlyingGem* bag : Bags()) bag->Kill();
        m_env->GetRootEntity()->DeleteMarkedChildren();
    }
    // Both stay null until TwoPlayers runs, and each further call to it replaces them with new
    // players.
    TestPlayer* p0 = nullptr;
    TestPlayer* p1 = nullptr;
};
}  // namespace

// A partner's hit is accepted with response 1, then AdjustDamage takes its damage to 0, and
// OnDamaged still requests the pushed state. Acceptance and damage are thus separate decisions,
// and the same hit object is passed through all three calls.
TEST_F(PlayerCombatTest, CoopHitDoesNoDamageButPushes) {
    TwoPlayers();
    HitInfo hit = Hit(3, 1);
    hit.desc.force = 20.0f;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p0->GetHitResponse(hit), 1u);
    p0->AdjustDamage(hit);
    EXPECT_FLOAT_EQ(hit.desc.damage, 0.0f);
    p0->OnDamaged(hit);
    EXPECT_EQ(p0->m_stateMachine.m_requestedState, Player::kStatePushed);
    EXPECT_FLOAT_EQ(p0->m_pushDuration, 0.13333334f);

    UseMode(kGameStateMode_Battle);  // versus: the hit hurts
    TwoPlayers();
    HitInfo versus = Hit(3, 1);
    p0->AdjustDamage(versus);
    EXPECT_FLOAT_EQ(versus.desc.damage, 2.0f);
}

// Both hits have the same kind and attacker, so only the source's object type can decide between
// the hook, state 67, and the push straight up at 15.
TEST_F(PlayerCombatTest, AFishingLinesHitHooksThePlayerAndOtherKind17HitsPushItUp) {
    TwoPlayers();
    qzEntity line(m_env, nullptr);
    line.m_objectType = OBJECTTYPE_FISHING_LINE;
    qzEntity rod(m_env, nullptr);
    for (qzEntity* source : {&line, &rod}) {
        HitInfo hit = Hit(17, 1);
        hit.desc.source = source;
        p0->OnDamaged(hit);
        const bool hooked = source == &line;
        EXPECT_EQ(p0->m_stateMachine.m_requestedState, hooked ? 67 : Player::kStatePushed);
        EXPECT_EQ(p0->m_hookLine.Get(), hooked ? source : nullptr);
        if (!hooked) {
            EXPECT_EQ(p0->GetVelocity(), qzVec3(0.0f, 15.0f, 0.0f));
        }
        // Dropping the reference keeps the second pass from finding the first pass's line, and
        // leaves the player with no hold on an entity that lives only in this test.
        qzEntityRef::Set(&p0->m_hookLine, nullptr);
    }
}

TEST_F(PlayerCombatTest, ALaunchingHitArcsWhereItsDirectionAndForceSendThePlayer) {
    // The start lies far from the world origin, so a launch worked out from the position instead
    // of the hit's direction would show up as a wrong velocity.
    TestPlayer* p = Make(nullptr, 0, kArmouredTuning, qzVec3(200.0f, -10.0f, 0.0f));
    const qzVec3 from = p->GetPosition();
    HitInfo hit = Hit(21);
    hit.desc.direction = qzVec3(0.6f, 0.8f, 0.0f);
    hit.desc.force = 10.0f;  // to 6 across and 8 up
    p->OnDamaged(hit);
    // A step of zero time enters the requested state without letting gravity change the launch
    // velocity first.
    p->m_stateMachine.Update(0.0f);
    ASSERT_EQ(p->GetState(), 11);
    const qzVec3 v = p->GetVelocity();
    // Also guards the division by v.x that follows.
    ASSERT_GT(v.x, 0.0f) << "away from the world origin, along the hit";
    const float g = p->GetBody()->m_gravity.y;
    // The time at which the player has gone 6 across. Putting it into v.y * t + g * t * t / 2 must
    // give a height of 8, so the arc passes through the point that direction times force gives:
    // 0.6 x 10 and 0.8 x 10.
    const float t = 6.0f / v.x;
    EXPECT_NEAR(v.y * t + 0.5f * g * t * t, 8.0f, 0.05f);
    EXPECT_NEAR(from.x + v.x * t, 206.0f, 1e-3f);
}

TEST_F(PlayerCombatTest, PlayersOnTheSameLadderCannotHitEachOther) {
    TwoPlayers();
    // Two separate objects are enough here, as the test only needs the players' ladder pointers to
    // be equal or different.
    qzPhysicsComponent ladderA, ladderB;
    p0->m_pLadder = &ladderA;
    p1->m_pLadder = &ladderA;
    p0->m_stateMachine.m_state = Player::kStateLadder;  // set directly: no ladder body to climb here
    p1->m_stateMachine.m_state = Player::kStateLadder;
    EXPECT_EQ(p0->GetHitResponse(Hit(3, 1)), 0u);
    // Both players are still in the ladder state, so the different ladder alone turns the refusal,
    // 0, into an accepted hit, 1.
    p1->m_pLadder = &ladderB;
    EXPECT_EQ(p0->GetHitResponse(Hit(3, 1)), 1u);
}

// Walks through the answers of GetHitResponse, first from a table and then for the flags that
// override one another. The answer is a set of bits: 0 refuses the hit and 1 takes it, while 0x40
// and 0x21 are the special answers to kind 4.
TEST_F(PlayerCombatTest, HitResponseRulesInOrder) {
    TwoPlayers();
    // A hurt value above 0 puts the player in the blink after a hit. originDy is how far above the
    // player the hit starts, which tells the two crush rows apart: 0.75 is taken and 0.5 refused,
    // so the limit lies between them.
    struct Row {
        const char* what;
        float hurt;
        int32_t kind, from;
        float originDy;
        uint32_t expected;
    };
    const Row rows[] = {
        {"blink: a player's kind 4", 1.0f, 4, 1, 5.0f, 0x40},
        {"blink: other kinds", 1.0f, 3, -1, 5.0f, 0},
        {"blink: kind 15 goes on", 1.0f, 15, -1, 5.0f, 1},
        {"crush far enough away", 0.0f, 9, -1, 0.75f, 1},
        {"crush too near", 0.0f, 9, -1, 0.5f, 0},
        {"kind 4 from an enemy", 0.0f, 4, -1, 5.0f, 0x21},
    };
    for (const Row& row : rows) {
        // Written for every row, so that no blink carries over from the row before.
        p0->m_hurtTimer = row.hurt;
        HitInfo hit = Hit(row.kind, row.from);
        hit.origin = p0->GetPosition() + qzVec3(0.0f, row.originDy, 0.0f);
        EXPECT_EQ(p0->GetHitResponse(hit), row.expected) << row.what;
    }
    p0->m_hurtTimer = 0.0f;
    // With both flags set the ignored hit wins over the forced one, so the ignore rule has to be
    // tested first.
    p0->m_ignoreNextHit = 1;
    p0->m_forceHits = 1;
    EXPECT_EQ(p0->GetHitResponse(Hit(3)), 0u);
    p0->m_ignoreNextHit = 0;
    p0->m_inputEnabled = 0;
    EXPECT_EQ(p0->GetHitResponse(Hit(3)), 1u) << "forced hits pass the input test";
}

// The result is not a plain product with the scale of 16: 1 becomes 20 rather than 16, 3 becomes
// 45 rather than 48, and half a point passes unchanged.
TEST_F(PlayerCombatTest, ReaperDamageScale) {
    Player* player = Make();
    player->m_playerType = 2;
    player->m_damageScaleOn = 1;
    player->m_damageScale = 16.0f;
    // Only the first element names the pair type; the braced ones after it are converted to it.
    for (auto [in, out] : {std::pair{1.0f, 20.0f}, {3.0f, 45.0f}, {0.5f, 0.5f}}) {
        HitInfo hit = Hit(3);
        hit.desc.damage = in;
        player->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, out) << in;
    }
}

// Three stuns each stop the player and give the old speed back at their end. The player does not
// change state in between, so the fourth is over the limit: it leaves the speed at 3 and
// m_stunFrozen at 0.
TEST_F(PlayerCombatTest, FourthStunInAStateDoesNotFreeze) {
    Player* player = Make();
    for (int i = 0; i < 3; ++i) {
        player->SetVelocity(qzVec3(3.0f, 4.0f, 0.0f));
        player->OnStunStart();
        EXPECT_FLOAT_EQ(player->GetVelocity().x, 0.0f);
        player->OnStunEnd();
        EXPECT_FLOAT_EQ(player->GetVelocity().x, 3.0f) << "restored";
    }
    player->OnStunStart();
    EXPECT_FLOAT_EQ(player->GetVelocity().x, 3.0f);
    EXPECT_EQ(player->m_stunFrozen, 0);
}

// The hit is given no direction here, so the knock to the right comes from the player's facing
// left. OnKilled only requests state 17; entering it is tested further down.
TEST_F(PlayerCombatTest, LethalHitFacingLeftKnocksRight) {
    Player* player = Make();
    player->FlipFacing();
    ASSERT_TRUE(player->IsFacingLeft());
    HitInfo hit = Hit(3);
    player->OnKilled(hit);
    EXPECT_FLOAT_EQ(player->GetVelocity().x, 12.0f);
    EXPECT_FLOAT_EQ(player->GetVelocity().y, 30.0f);
    EXPECT_EQ(player->m_stateMachine.m_requestedState, 17);
}

TEST_F(PlayerCombatTest, SecondPlayersMoneyGoesToTheCampaignPurse) {
    // Slot and first player start from the same 100, so the 50 must appear in both. Player 1 reads
    // the shared purse through GetMoney, while the stage record credits only the one who picked
    // the money up.
    slot().uPlayerMoney = 100;
    TwoPlayers();
    p0->m_money = 100;
    p1->AddMoney(50, true, false, false, false);
    EXPECT_EQ(p0->m_money, 150u);
    EXPECT_EQ(p1->GetMoney(), 150u);
    EXPECT_EQ(slot().uPlayerMoney, 150u);
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[1].m_money, 50);
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[0].m_money, 0) << "not counted twice";
}

// The share is rounded down: 99 / 4 gives 24, half of that is 12 with the reduced loss, and 3 / 4
// gives 0, which leaves no bag at all.
TEST_F(PlayerCombatTest, DeathDropsAQuarterOfTheMoney) {
    struct Row {
        uint32_t money;
        bool reduced;
        uint32_t dropped;
    };
    for (const Row& row : {Row{99, false, 24}, Row{99, true, 12}, Row{3, false, 0}}) {
        // The loss total and the bags are cleared for each row, because the checks expect this
        // row's drop alone.
        slot().uMoneyLost = 0;
        ClearBags();
        Player* player = Make();
        player->m_money = row.money;
        player->m_reducedMoneyLoss = row.reduced;
        player->DropMoneyOnDeath(false);
        EXPECT_EQ(player->m_money, row.money - row.dropped) << row.money << " reduced " << row.reduced;
        EXPECT_EQ(slot().uMoneyLost, row.dropped);
        // The lost money lies in one bag (below 200) of the player's, to be picked up again.
        const std::vector<FlyingGem*> bags = Bags();
        ASSERT_EQ(bags.size(), row.dropped ? 1u : 0u) << row.money << " reduced " << row.reduced;
        if (row.dropped) {
            EXPECT_EQ(bags[0]->m_amount, int32_t(row.dropped));
            EXPECT_EQ(bags[0]->m_ownerIndex, 0);
        }
    }
    // Dying again before picking them up loses them: the bags of the earlier death are sent away.
    ClearBags();
    Player* twice = Make();
    twice->m_money = 400;
    twice->DropMoneyOnDeath(false);
    ASSERT_EQ(Bags().size(), 1u);
    // The first drop took 100 of 400, so this one takes 75 of 300 and leaves 225. Bags() lists in
    // creation order, so bags[0] is the older one.
    twice->DropMoneyOnDeath(false);
    const std::vector<FlyingGem*> bags = Bags();
    ASSERT_EQ(bags.size(), 2u);
    EXPECT_TRUE(bags[0]->IsStateRequested(FlyingGem::kStateSentAway));
    EXPECT_FALSE(bags[1]->IsStateRequested(FlyingGem::kStateSentAway));
    EXPECT_EQ(bags[1]->m_amount, 75) << "a quarter of the 300 left";
    ClearBags();

    // The group switch and the drop read one field.
    m_env->AddPlayer(twice, true);
    // The switch works on the environment's players, so this one had to be added to it first.
    PlayerUtil::SetAllPlayersDropMoneyOnDeath(0);
    twice->DropMoneyOnDeath(false);
    EXPECT_EQ(twice->m_money, 225u) << "no drop";
    EXPECT_TRUE(Bags().empty());
    PlayerUtil::SetAllPlayersDropMoneyOnDeath(1);
    twice->DropMoneyOnDeath(false);
    // 225 / 4 rounds down to 56, and 225 - 56 is 169.
    EXPECT_EQ(twice->m_money, 169u);
    EXPECT_EQ(Bags().size(), 1u);

    Player* player = Make();
    // Set by hand, since the drops above have changed the total. The third argument of AddMoney
    // marks the 20 as reclaimed, so 24 falls to 4.
    slot().uMoneyLost = 24;
    const uint32_t gold = slot().rStats[1];
    player->AddMoney(20, false, true, false, false);
    EXPECT_EQ(slot().uMoneyLost, 4u) << "reclaimed";
    EXPECT_EQ(slot().rStats[1], gold) << "reclaimed money is not collected gold";
}

// Versus does not use the quarter, which would take 1 of 6 gems and none of 1. Here 2 and 1 are
// dropped, and each gem becomes a bag of its own.
TEST_F(PlayerCombatTest, VersusFighterDropsGems) {
    UseMode(kGameStateMode_Battle);
    for (auto [gems, dropped] : {std::pair{6u, 2u}, {1u, 1u}, {0u, 0u}}) {
        ClearBags();
        Player* player = Make();
        player->m_money = gems;
        player->DropMoneyOnDeath(false);
        EXPECT_EQ(player->m_money, gems - dropped) << gems;
        EXPECT_EQ(Bags().size(), dropped) << "one gem worth 1 each";
    }
}

TEST_F(PlayerCombatTest, ReachingFiftyThousandUnlocksTheFirstAchievement) {
    // The watch has to exist before the money is added. 49000 + 999 stops one short of the mark,
    // and the next single coin reaches it and unlocks id 0.
    qzUnlockWatch watch;
    Player* player = Make();
    player->m_money = 49000;
    player->AddMoney(999, false, false, false, false);
    EXPECT_TRUE(qzUnlockWatch::Unlocked().empty()) << "49999";
    player->AddMoney(1, false, false, false, false);
    EXPECT_EQ(qzUnlockWatch::Unlocked(), std::vector<uint32_t>{0u});
}

TEST_F(PlayerCombatTest, MagicHealthAndRelicCaps) {
    Player* player = Make();
    player->m_maxMagic = 200;
    player->m_magic = 100;
    // 100 + 255 would be 355 and is cut to the maximum of 200. Spending 50 of 30 stops at 0 in the
    // same way.
    player->AddMagic(255);
    EXPECT_EQ(player->m_magic, 200);
    player->m_magic = 30;
    player->SpendMagic(50);
    EXPECT_EQ(player->m_magic, 0);

    // The maximum is already at its cap of 20, so raising it by 4 changes nothing there, yet
    // health fills from 18 to 20 with or without the refill flag.
    for (bool refill : {false, true}) {
        player->m_combat.m_maxHealth = 20.0f;
        player->m_combat.m_health = 18.0f;
        player->RaiseMaxHealth(4, refill, false);
        EXPECT_FLOAT_EQ(player->m_combat.m_maxHealth, 20.0f);
        EXPECT_FLOAT_EQ(player->m_combat.m_health, 20.0f);
    }
    player->SetMaxHealth(6);
    EXPECT_FLOAT_EQ(player->m_combat.m_maxHealth, 6.0f);

    // With every bit set, only the range test can refuse a relic, so 24 is the last valid index.
    slot().uSubWeaponCollected = 0xffffffffu;
    EXPECT_TRUE(player->HasRelic(24));
    EXPECT_FALSE(player->HasRelic(25));
    EXPECT_FALSE(player->HasRelic(31));
}

TEST_F(PlayerCombatTest, TheReapersHealthUpgradeInNewGamePlusTakesTheMeterSize) {
    struct Row {
        uint32_t healthUpgrades, magicUpgrades;
        float maximum;  // (8 + 2 per health upgrade + 2 per magic upgrade) x 6.5
    };
    // Player type and completed games are written to the slot before the player is made, and the
    // type is then set on the player as well.
    slot().uPlayerType = 2;
    slot().uGameCompleteCount = 1;
    for (const Row& row : {Row{0, 0, 52.0f}, Row{1, 1, 78.0f}}) {
        slot().uPlayerHealthUpgrade = row.healthUpgrades;
        slot().uPlayerMagicUpgrade = row.magicUpgrades;
        Player* reaper = Make();
        reaper->m_playerType = 2;
        // A maximum above both expected values shows that the upgrade replaces it instead of
        // adding to it. Health of 60 is cut to 52 in the first row and kept under 78 in the
        // second.
        reaper->m_combat.m_maxHealth = 100.0f;
        reaper->m_combat.m_health = 60.0f;
        reaper->AddHealthUpgrade();
        EXPECT_FLOAT_EQ(reaper->m_combat.m_maxHealth, row.maximum);
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, std::min(60.0f, row.maximum));
    }
}

TEST_F(PlayerCombatTest, SubWeaponBeyondTheTableStopsWhenSaved) {
    Player* player = Make();
    player->SetSubWeapon(14, false, false, true);
    EXPECT_EQ(slot().uPlayerSubWeaponCurrent, 14u);
    EXPECT_EQ(slot().uPlayerSubWeaponSlotCurrent, 1u);
    // EXPECT_DEATH runs the call in a child process, so the slot checked above is not changed by
    // it.
    EXPECT_DEATH(player->SetSubWeapon(25, false, false, true), "m_subWeaponType < kSubWeaponCount");
}

// Index and timer are passed in and out. A lone player is always the choice, with the index
// corrected from -1 to 0 and the timer left alone.
TEST_F(PlayerCombatTest, TargetChoice) {
    Player* single = Make();
    m_env->AddPlayer(single, true);
    int32_t index = -1;
    float timer = 0.7f;
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, qzVec3(), false), single);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(timer, 0.7f);

    UseMode(kGameStateMode_Stage);
    TwoPlayers();
    const qzVec3 nearP1(9.0f, 0.0f, 0.0f);
    Enter(p0, 17);  // p0 can no longer be hit
    index = 0;
    timer = 0.3f;
    // p1 is nearer and p0 is down, so both speak for p1, but at 0.3 the timer still holds the old
    // target. At 0.2 a new choice is made and the timer starts again at 0.5.
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, nearP1, false), p0);
    EXPECT_FLOAT_EQ(timer, 0.3f);
    timer = 0.2f;
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, nearP1, false), p1);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(timer, 0.5f);
}

TEST_F(PlayerCombatTest, PlayerListQueries) {
    EXPECT_EQ(PlayerUtil::GetRandomActivePlayer(), nullptr);
    // With no players the search keeps its starting value, the largest float, so callers must not
    // take the result for a real position.
    EXPECT_FLOAT_EQ(PlayerUtil::GetLowestPlayerY().x, 3.4028235e38f);
    TwoPlayers();
    EXPECT_EQ(PlayerUtil::GetNearestActivePlayer(qzVec3(5.0f, 0.0f, 0.0f)), p0) << "ties go to the first";
    // A negative range looks to the left: p0 is 2 to the left of x = 2 and within 3. From x = 8 it
    // is too far away, and p1 lies on the wrong side.
    EXPECT_EQ(PlayerUtil::FindPlayerWithinX(qzVec3(2.0f, 0.0f, 0.0f), -3.0f, true), p0);
    EXPECT_EQ(PlayerUtil::FindPlayerWithinX(qzVec3(8.0f, 0.0f, 0.0f), -3.0f, true), nullptr) << "2 to the right";
    EXPECT_DEATH(PlayerUtil::GetPlayer(-1), "index > -1");
}

TEST_F(PlayerCombatTest, DeathBookkeepingRunsOncePerSequence) {
    tqWorld world(nullptr, kGameStateMode_Stage);
    world.m_bPlayerReady = 1;
    world.m_musicId = 5;
    Player* player = Make();
    player->m_money = 99;
    Enter(player, 17);  // the death states run the bookkeeping on entry
    EXPECT_FLOAT_EQ(player->m_combat.m_health, 0.0f);
    // 99 less the quarter of 24.
    EXPECT_EQ(player->m_money, 75u);
    EXPECT_EQ(player->m_battleLives, 1);
    EXPECT_EQ(world.m_musicId, -1) << "a lone player's death stops the music";
    EXPECT_EQ(world.m_bPlayerReady, 0);
    // Both fields are put back so that a second run would be seen. It would also take another 18
    // of the 75.
    world.m_bPlayerReady = 1;
    world.m_musicId = 5;
    Enter(player, 18);  // the fall that follows the hit
    EXPECT_EQ(player->m_money, 75u);
    EXPECT_EQ(player->m_battleLives, 1);
    EXPECT_EQ(world.m_musicId, 5) << "once per sequence";
    EXPECT_EQ(world.m_bPlayerReady, 1);
}

TEST_F(PlayerCombatTest, OnlyTheLastPlayerDownEndsTheMusicAndTheDreamKeepsIt) {
    tqWorld world(nullptr, kGameStateMode_Stage);
    world.m_bPlayerReady = 1;
    world.m_musicId = 5;
    TwoPlayers();
    Enter(p0, 17);
    EXPECT_FALSE(p0->IsActive()) << "with a partner left the dead player only leaves the active list";
    EXPECT_EQ(world.m_musicId, 5);
    EXPECT_EQ(world.m_bPlayerReady, 1);

    // Set before the state is entered, because the bookkeeping runs on entry. The ready flag is
    // still cleared, so the dream spares only the music.
    qzWorldManager::s_currentState = GAMESTATE_DREAM_SEQUENCE;
    Enter(p1, 17);
    EXPECT_EQ(world.m_musicId, 5) << "the dream's music plays on";
    EXPECT_EQ(world.m_bPlayerReady, 0);
}
