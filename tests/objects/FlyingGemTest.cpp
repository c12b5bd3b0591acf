/*
 * Checks bags of money from creation to payment: how an amount is split and launched, how a bag
 * looks, how long it waits, who is paid, and how an untaken bag is kept for later. Bags come from
 * Spawn, from SpawnForValue, which may make several, or from a spawn point's record. The fixture's
 * hero lists its payments in money, which most checks read. Play mode, hero type and player count
 * live in the shared session and save managers and have to be set before the bags or heroes that
 * depend on them are made.
 */
#include "objects/FlyingGem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzMoneyBagBanks.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzWorldManager.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "support/qzStateRequest.h"

namespace flying_gem_test {

using enemy_fixture::FixturePlayer;

// Gives the tests an empty level with a floor whose top is at y 0, plus the banks for the bags.
class FlyingGemTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::MoneyBagBanks()) WriteBank(path.c_str(), recipe);
        LoadLevel({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    }
    void TearDown() override {
        // The session manager outlives the test, so a co-op flag left on would change the waits
        // and splits in later tests.
        SessionManager::Get()->m_multiplayer = 0;
        EnemyFixture::TearDown();
    }
    std::vector<FlyingGem*> Bags() const { return Objects<FlyingGem>(OBJECTTYPE_MONEY_BAG); }
    // Keeps the order in which the bags are listed, which the split table relies on when it
    // compares whole lists.
    std::vector<int32_t> Amounts() const {
        std::vector<int32_t> amounts;
        for (const FlyingGem* bag : Bags()) amounts.push_back(bag->m_amount);
        return amounts;
    }
    void ClearBags() {
        // Bags returns a separate list, so taking bags out of the world does not disturb this
        // loop.
        for (FlyingGem* bag : Bags()) bag->DetachAndDelete();
    }
    // Source and playerIndex are separate ways of naming the attacker; which one gets paid depends
    // on bit 29 of the flags. The default of -1 names no player.
    static HitInfo Hit(int32_t kind, uint32_t flags, qzEntity* source = nullptr, int32_t playerIndex = -1) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.flags = flags;
        hit.desc.source = source;
        hit.playerIndex = playerIndex;
        return hit;
    }
};

TEST_F(FlyingGemTest, AnAmountIsSplitIntoOneToThreeBagsByOneTable) {
    // Below 200 there is one bag. 200 and 1000 go in thirds with the remainder in the last bag
    // (66, 66, 68), while 300 and 1500 go as a half and two quarters. In co-op 300 becomes two
    // halves, and nothing makes no bag. Every row adds up to its amount.
    const struct {
        uint32_t amount;
        bool coop;
        std::vector<int32_t> bags;
    } rows[] = {
        {150, false, {150}},          {199, false, {199}},           {200, false, {66, 66, 68}},
        {300, false, {150, 75, 75}},  {1000, false, {333, 333, 334}}, {1500, false, {750, 375, 375}},
        {2004, false, {668, 668, 668}}, {300, true, {150, 150}},      {0, false, {}},
    };
    for (const auto& row : rows) {
        SessionManager::Get()->m_multiplayer = row.coop ? 1 : 0;
        FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), row.amount, 0.0f, false, false, 0, 0);
        EXPECT_EQ(Amounts(), row.bags) << row.amount << (row.coop ? " co-op" : "");
        // Amounts reads all bags in the world, so each row has to clear its own before the next
        // one spawns.
        ClearBags();
    }
    // A running challenge's one-bag modifier puts everything in the first bag.
    SessionManager::Get()->m_multiplayer = 0;
    // Without the modifier 1000 would come out as 333, 333 and 334. It is switched off again below
    // because the session keeps it after this test.
    SessionManager::Get()->SetNameCode(8 * 12 + 7, true);
    FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), 1000, 0.0f, false, false, 0, 0);
    EXPECT_EQ(Amounts(), (std::vector<int32_t>{1000}));
    SessionManager::Get()->SetNameCode(8 * 12 + 7, false);
}

TEST_F(FlyingGemTest, WithNoDirectionTheThreeBagsFlyLeftCentreAndRight) {
    // The speeds have a random part, so several seeds are tried.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        g_random.Seed(seed);
        FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), 1000, 0.0f, false, false, 0, 0);
        std::vector<float> speeds;
        for (const FlyingGem* bag : Bags()) {
            speeds.push_back(bag->m_launchVelocity.x);
            EXPECT_FLOAT_EQ(bag->m_launchVelocity.y, 19.0f);
            // No frame has run since the launch, so the flying state is still a request and not
            // yet the current state.
            EXPECT_EQ(bag->m_stateMachine.m_requestedState, FlyingGem::kStateFlying);
        }
        ASSERT_EQ(speeds.size(), 3u);
        // Sorting makes the check independent of which bag flies which way. The allowed ranges, -4
        // to -2, -1 to 1 and 2 to 4, do not overlap, so each sorted speed has one centre it can
        // match.
        std::sort(speeds.begin(), speeds.end());
        const float centres[3] = {-3.0f, 0.0f, 3.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(std::abs(speeds[i] - centres[i]), 1.0f) << "seed " << seed << " bag " << i;
        }
        ClearBags();
    }
    // A direction sends every bag that way at once or twice its speed; a high launch goes up at 21 to 29.
    FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), 1000, -2.0f, true, true, 0, 0);
    for (const FlyingGem* bag : Bags()) {
        EXPECT_TRUE(bag->m_launchVelocity.x == -2.0f || bag->m_launchVelocity.x == -4.0f) << bag->m_launchVelocity.x;
        EXPECT_GE(bag->m_launchVelocity.y, 21.0f);
        EXPECT_LE(bag->m_launchVelocity.y, 29.0f);
        EXPECT_EQ(bag->m_noAutoReturn, 1);
    }
}

TEST_F(FlyingGemTest, ABagShowsItsSizeInTheBankOfItsStyleOrOfTheCurrentHero) {
    // The amount picks the size: 100 is still small, 101 is medium and 501 is large. Styles 0 to 2
    // pick the bank directly, while -1 and the out-of-range 7 fall back to the hero type, where
    // type 3 shares the plain bank with type 0.
    const struct {
        uint32_t amount;
        int32_t style;
        uint32_t heroType;
        const char* bank;
        const char* sequence;
        int32_t sparkles;
    } rows[] = {
        {100, 0, 0, "objects/dBags.anb", "SMAir", 3},
        {101, 1, 0, "objects/dBagsPlague.anb", "MDAir", 1},
        {501, 2, 0, "objects/dBagsVorozer.anb", "LGAir", 6},
        {50, -1, 1, "objects/dBagsPlague.anb", "SMAir", 3},
        {50, 7, 2, "objects/dBagsVorozer.anb", "SMAir", 3},
        {50, -1, 3, "objects/dBags.anb", "SMAir", 3},
    };
    for (const auto& row : rows) {
        // The hero type is written before Spawn because the bag chooses its bank while it is being
        // made.
        SaveManager::Get()->GetActiveRecord().uPlayerType = row.heroType;
        FlyingGem* bag = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), row.amount, row.style, -1);
        EXPECT_TRUE(bag->m_pAnim->IsAnb(row.bank)) << row.amount << " style " << row.style;
        EXPECT_TRUE(bag->m_pAnim->IsSequence(row.sequence)) << row.amount;
        EXPECT_EQ(bag->m_sparkleLevel, row.sparkles) << row.amount;
        EXPECT_EQ(bag->m_collectSound, 287);
    }
    // Rebuilding in battle mode replaces the world, so the earlier bags must not be used after
    // this. The same Spawn call then shows a gem instead of a bag.
    RebuildEnv(kGameStateMode_Battle);
    FlyingGem* gem = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 1, 0, 2);
    EXPECT_TRUE(gem->m_pAnim->IsAnb("objects/flyingGem.anb"));
    EXPECT_TRUE(gem->m_pAnim->IsSequence("idle"));
}

TEST_F(FlyingGemTest, ABagFromASpawnPointHoversWithTheRecordsAmountAndOwner) {
    LoadLevel({enemy_fixture::Node(OBJECTTYPE_MONEY_BAG, 0, 5)}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    qzSpawnPoint* point = Points()[0];
    // Filled in before the first frame, which is when the bag is built from the record. The amount
    // loses its fraction, 250.9 becoming 250, and the second value is the owner's index.
    point->m_objectValues[0] = 250.9f;
    point->m_objectValues[1] = 1.0f;
    Frames(1);
    ASSERT_EQ(Bags().size(), 1u) << "the factory builds it";
    FlyingGem* bag = Bags()[0];
    EXPECT_STREQ(bag->GetClassName(), "FlyingGem");
    EXPECT_EQ(bag->m_amount, 250);
    EXPECT_EQ(bag->m_ownerIndex, 1);
    EXPECT_EQ(bag->m_hovering, 1);
    EXPECT_EQ(bag->m_spawnMode, 1u);
    EXPECT_TRUE(bag->IsCollectable()) << "no wait for a placed bag";
    // What a saved loose bag leaves for its point to build again is its amount.
    EXPECT_EQ(FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 1234, 0, 0)->m_bagKind, 1234);
    // The saved amount is capped at the largest 16-bit number, so 70000 is kept as 65535.
    EXPECT_EQ(FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 70000, 0, 0)->m_bagKind, 65535);
}

TEST_F(FlyingGemTest, ALooseBagSavedByARestartComesBackWorthWhatItHeld) {
    // This bag has no spawn point behind it, so only the session's list can carry it over the
    // restart.
    FlyingGem::Spawn(m_env.get(), qzVec3(5, 7, 0), 1234, 0, 1);
    m_env->RestartStage(false);
    // The restart also asks for a change of game state; dropping that request lets the test load
    // the level itself.
    DropStateRequest();
    ASSERT_EQ(SessionManager::Get()->m_savedMoneyBags.size(), 1u);
    LoadLevel({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    Frames(1);
    ASSERT_EQ(Bags().size(), 1u);
    EXPECT_EQ(Bags()[0]->m_amount, 1234);
    EXPECT_EQ(Bags()[0]->m_ownerIndex, 1);
    // Only x is compared, since the bag may have moved up or down by now.
    EXPECT_NEAR(Bags()[0]->GetPosition().x, 5.0f, 0.1f);
}

TEST_F(FlyingGemTest, ASinglePlayerBagMadeAtRunTimeWaitsFiveSecondsBeforeAHeroTouchingItTakesIt) {
    FixturePlayer* hero = AddPlayer(qzVec3(0, 1, 0));
    // The bag overlaps the hero from the start, so the collect delay is all that holds the payment
    // back.
    FlyingGem* bag = FlyingGem::Spawn(m_env.get(), qzVec3(0, 1.2f, 0), 120, 0, 0);
    EXPECT_FLOAT_EQ(bag->m_collectDelay, 5.0f);
    int frames = 0;
    while (hero->money.empty() && frames < 600) Frames(1), ++frames;
    EXPECT_EQ(hero->money, (std::vector<uint32_t>{120}));
    // 5 s at 60 frames a second is 300 frames, and the loop ends on the first payment.
    EXPECT_NEAR(frames, 300, 2) << "5 s";

    // In co-op the bag only has the drop's short wait.
    SessionManager::Get()->m_multiplayer = 1;
    FlyingGem* coop = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 80, 0, 0);
    // 22 frames at 60 a second.
    EXPECT_FLOAT_EQ(coop->m_collectDelay, 0.36666667f);
}

TEST_F(FlyingGemTest, AnAttackOfAStrikingKindCollectsTheBagForTheAttackingPlayer) {
    // Twenty units away, so touching the bag cannot be what pays this hero.
    FixturePlayer* hero = AddPlayer(qzVec3(20, 1, 0));
    FlyingGem* bag = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 40, 0, 0);
    // Kinds 3, 5, 26 and 33 strike the bag and kind 1 does not. Bit 12 or 18 rules out a striking
    // kind, but bit 29 lets the hit through in either case, as the last two rows show.
    const struct {
        int32_t kind;
        uint32_t flags;
        uint32_t response;
    } rows[] = {
        {3, 0, 1},          {5, 0, 1},           {26, 0, 1},          {33, 0, 1},         {1, 0, 0},
        {3, 1u << 12, 0},   {3, 1u << 18, 0},    {1, 1u << 29, 1},    {3, (1u << 12) | (1u << 29), 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bag->GetHitResponse(Hit(row.kind, row.flags)), row.response) << row.kind << " " << row.flags;
    }

    HitInfo early = Hit(3, 0, hero);
    // OnKilled is called directly, past the check in GetHitResponse, so it has to refuse an early
    // hit or one without a player by itself.
    bag->OnKilled(early);
    EXPECT_TRUE(hero->money.empty()) << "still in its 5 s wait";
    bag->SetCollectDelay(0.0f);
    // The bag itself stands in as a source that is not a player.
    HitInfo byOther = Hit(3, 0, bag);
    bag->OnKilled(byOther);
    EXPECT_TRUE(hero->money.empty()) << "not struck by a player";
    HitInfo strike = Hit(3, 0, hero);
    bag->OnKilled(strike);
    EXPECT_EQ(hero->money, (std::vector<uint32_t>{40}));
    EXPECT_TRUE(bag->IsStateRequested(FlyingGem::kStateCollect));
    // The collect state has already been requested, so a second strike must not pay again.
    bag->OnKilled(strike);
    EXPECT_EQ(hero->money.size(), 1u) << "paid once";

    // With bit 29 the player the hit carries takes it.
    SessionManager::Get()->m_playerCount = 2;
    FixturePlayer* second = AddPlayer(qzVec3(20, 1, 0), 1);
    FlyingGem* other = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 7, 0, 0);
    other->SetCollectDelay(0.0f);
    // No source at all: the payee has to come from playerIndex, here the second player.
    HitInfo carried = Hit(1, 1u << 29, nullptr, 1);
    other->OnKilled(carried);
    EXPECT_EQ(second->money, (std::vector<uint32_t>{7}));
}

TEST_F(FlyingGemTest, ACelebratingHeroGetsTheFlyingBagsUnlessTheyAreKeptFromIt) {
    FixturePlayer* hero = AddPlayer(qzVec3(30, 1, 0));
    // The two calls differ in amount and in the second boolean, which keeps the 60 from a
    // celebrating hero; the 50 goes to it.
    FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), 60, 0.0f, false, true, 0, 0);
    FlyingGem::SpawnForValue(m_env.get(), qzVec3(0, 3, 0), 50, 0.0f, false, false, 0, 0);
    // Shows that nothing is paid before the hero celebrates, so the later payment comes from the
    // victory state.
    Frames(2);
    EXPECT_TRUE(hero->money.empty());
    hero->m_stateMachine.RequestState(Player::kStateVictory);
    // The zero-length update makes the victory state current before the bags look at the hero
    // again.
    hero->m_stateMachine.Update(0.0f);
    Frames(2);
    EXPECT_EQ(hero->money, (std::vector<uint32_t>{50})) << "still in its wait, and far away";
}

TEST_F(FlyingGemTest, ABagOfNothingPaysNothing) {
    FixturePlayer* hero = AddPlayer(qzVec3(20, 1, 0));
    // Collecting an empty bag still succeeds, but it must not add even a payment of 0 to the
    // hero's list.
    EXPECT_TRUE(FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 0, 0, 0)->OnCollected(hero));
    EXPECT_TRUE(hero->money.empty());
}

TEST_F(FlyingGemTest, ASentAwayBagBurstsAndIsGone) {
    FlyingGem* bag = FlyingGem::Spawn(m_env.get(), qzVec3(0, 3, 0), 40, 0, 0);
    m_env->RecallMoneyBags(0, false);
    Frames(2);
    // The bag may have been deleted by now, so its pointer is only looked up in the world and not
    // read here.
    EXPECT_FALSE(IsListed(bag));
}

TEST_F(FlyingGemTest, InCoOpABagLeavingTheScreenWaitsAtAPointOfItsOwn) {
    SessionManager::Get()->m_multiplayer = 1;
    const size_t before = Points().size();
    FlyingGem* bag = FlyingGem::Spawn(m_env.get(), qzVec3(4, 3, 0), 90, 0, 1);
    // Kill is called directly to act as the bag leaving the screen.
    bag->Kill();
    std::vector<qzSpawnPoint*> points = Points();
    ASSERT_EQ(points.size(), before + 1);
    EXPECT_EQ(points.back()->m_objectType, uint32_t(OBJECTTYPE_MONEY_BAG));
    // Amount and owner go into the same two values a bag built from a spawn point reads, so the
    // new point can bring it back unchanged.
    EXPECT_FLOAT_EQ(points.back()->m_objectValues[0], 90.0f);
    EXPECT_FLOAT_EQ(points.back()->m_objectValues[1], 1.0f);

    FlyingGem* taken = FlyingGem::Spawn(m_env.get(), qzVec3(4, 3, 0), 90, 0, 1);
    taken->m_stateMachine.RequestState(FlyingGem::kStateCollect);
    Frames(1);
    // Collecting may already have removed the bag within that frame, so it is killed only if it is
    // still in the world.
    if (IsListed(taken)) taken->Kill();
    // The one extra point is the first bag's, so the collected bag has added none.
    EXPECT_EQ(Points().size(), before + 1) << "a collected bag leaves none";
}

}  // namespace flying_gem_test
