/*
 * Puts the ghost boss through its hit rules, attack order, clones, skulls, introduction and defeat
 * by writing its fields or requesting states and then stepping frames. The fixture sets up an
 * arena with a ladder and a save record in which the ghost may wake. A test then either builds a
 * ghost straight into its fight or, where the spawn record or the introduction matters, lets a
 * level node bring it. Visited states are read from a trace per ghost, which loops clear between
 * rounds. The save record, the session's reward and the current game state are shared, so tests
 * write the values they depend on.
 */
#include "bosses/BigGhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "bosses/BossFixture.h"
#include "enemies/GhostEncroacher.h"
#include "enemies/SkullFloater.h"
#include "objects/MoneyValue.h"
#include "fixture/qzBigGhostBanks.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "fixture/qzSkeletonBanks.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzWorldManager.h"

namespace big_ghost_test {

using G = BigGhost;
// The ghost wakes between these two values: with the low four bits set and 0x10 still clear. 0x7
// and 0x1F both leave it dormant.
constexpr uint32_t kGhostsFound = 0xF, kHuntComplete = 0x1F;
constexpr uint32_t kLadderCategory = 0x40;

class BigGhostTest : public BossFixture {
protected:
    // The banks are written before a ghost is built, and the save record is put in the one
    // condition that lets a spawned ghost wake. Tests of the dormant cases overwrite the record
    // afterwards.
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kBigGhostBank, fixture::BigGhostRecipe());
        WriteBank(fixture::kDemoGhostBank, fixture::DemoGhostBank());
        WriteBank(fixture::kSkullFloaterBank, fixture::SkullFloaterBank());
        WriteBank(fixture::kGhostOrbBank, fixture::GhostOrbRecipe());
        Slot().uGhostRoomsCleared = kGhostsFound;
        Slot().uPlayerType = 0;
        Arena({});
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // One 40 x 24 room from (-20, 0), on a floor, with a ladder up its right side.
    void Arena(const std::vector<fixture::LevelNodeDesc>& nodes) {
        // The floor is 80 wide with its top at y 0, and the ladder stands at x 16 to 17, ten units
        // high. Heroes are placed at x -8, so none of them touches the ladder by accident.
        LoadKitArena(nodes, {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f)},
                     {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f),
                     {{"ladder", kLadderCategory, 0x2, {enemy_fixture::Solid(16.0f, 0.0f, 17.0f, 10.0f)}}});
    }
    // The ladder's category as the level left it or the ghost set it.
    uint32_t LadderCategory() const {
        // Looks the layer up by name and reads the filter of its first body. A missing layer or
        // one without bodies gives ~0u, which is neither kLadderCategory nor 0, so a broken arena
        // fails both kinds of expectation instead of passing as closed.
        const qzLevel* level = m_env->GetLevel();
        const int32_t slot = level->FindCollisionLayer("ladder");
        if (slot < 0 || level->m_collisionBodyCount[slot] == 0) return ~0u;
        uint32_t category = 0, mask = 0;
        level->m_pCollisionBodies[slot][0]->GetFilter(category, mask);
        return category;
    }
    // The ghost of the hall, from a level node (a spawn record) or without one, already in its fight.
    G* Placed(float recordValue = 0.0f, bool withHero = false) {
        // The record is written after the arena has made its spawn points and before the first
        // frame runs, so the ghost starts from it: 0 is a first meeting, 1 a fight that began
        // before. Returns null when no ghost appeared, which callers must check.
        Arena({enemy_fixture::Node(G::kObjectType, 0.0f, 6.0f)});
        if (withHero) AddBossPlayer(qzVec3(-8.0f, 0.05f, 0.0f));
        for (qzSpawnPoint* point : Points()) {
            if (point->m_objectType == G::kObjectType) point->m_objectValues[0] = recordValue;
        }
        Frames(1);
        const auto ghosts = OfClass<G>("BigGhost");
        return ghosts.empty() ? nullptr : ghosts.front();
    }
    // Builds the ghost without a spawn point, so nothing from a level node influences it. The two
    // frames carry it through the fight's start; the reward test relies on that by reading the
    // session right after this call.
    G* Fighting() {
        auto* ghost = new G(nullptr, m_env.get(), nullptr, qzVec3(0.0f, 6.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), ghost);
        ghost->RequestState(G::kStateFightStart);
        Frames(2);
        return ghost;
    }
    static HitInfo Hit(uint32_t flags, float damage = 5.0f) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = 2;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.desc.flags = flags;
        return hit;
    }
    // The first state the ghost enters after leaving `from`.
    int32_t NextAfter(G* ghost, int32_t from) {
        // The trace is fetched before the request, so the entry into `from` is recorded.
        // From(from) begins with `from` itself, hence index 1 is the answer: a trace of Decide,
        // HighDrift gives HighDrift. The result is -1 if the ghost stays for 15 seconds or no
        // successor was recorded.
        enemy_fixture::StateTrace& trace = Trace(ghost);
        ghost->RequestState(from);
        if (!RunUntil([&] { return ghost->GetState() != from && !trace.states.empty(); }, 60 * 15)) return -1;
        const std::vector<int32_t> after = trace.From(from);
        return after.size() > 1 ? after[1] : -1;
    }
};

TEST_F(BigGhostTest, OnlyHitsWithTheGhostFlagCountAndEachTakesOnePoint) {
    G* ghost = Fighting();
    // A ghost as first argument makes the new one its clone; Fighting passes null there.
    auto* clone = new G(ghost, m_env.get(), nullptr, qzVec3(5.0f, 6.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), clone);
    const struct {
        const char* what;
        bool onClone;
        uint32_t flags;
        bool defeated;
        float invulnerable;
        uint32_t response;
    } rows[] = {
        {"real, flagged", false, G::kHurtFlag, false, 0.0f, 1},
        {"real, plain", false, 0x2, false, 0.0f, 0},
        {"clone, flagged", true, G::kHurtFlag | 0x2, false, 0.0f, 1},
        {"clone, plain", true, 0x2, false, 0.0f, G::kRepelled},
        {"just hit", false, G::kHurtFlag, false, 0.05f, 0},
        {"defeated", false, G::kHurtFlag, true, 0.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        G* target = row.onClone ? clone : ghost;
        target->m_defeated = row.defeated;
        target->m_invulnerableTime = row.invulnerable;
        EXPECT_EQ(target->GetHitResponse(Hit(row.flags)), row.response);
        // Both fields are put back after each row. Otherwise the last row would leave the real
        // ghost defeated, and the hit below would be refused.
        target->m_defeated = false;
        target->m_invulnerableTime = 0.0f;
    }
    const float before = ghost->m_combat.m_health;
    // The hit carries 5 damage but costs exactly 1 point, so the boss's health counts hits, not
    // damage.
    HitInfo hit = Hit(G::kHurtFlag, 5.0f);
    ghost->m_combat.ReceiveHit(0, hit);
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, before - 1.0f);
    EXPECT_FLOAT_EQ(ghost->m_combat.m_maxHealth, G::kHealth);
}

TEST_F(BigGhostTest, TheFirstFiveChoicesRunInOrderAndTheLaterDriftsLastSixOrTenSeconds) {
    G* ghost = Fighting();
    const int32_t order[5] = {G::kStateHighDrift, G::kStateRise, G::kStateDashOut, G::kStateSummon, G::kStateSplitStart};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The counter alone picks the attack for 0 to 4, and each decision raises it by one.
        // Writing it per round keeps a round independent of how many decisions the ghost made in
        // the round before.
        ghost->m_attackCounter = k;
        EXPECT_EQ(NextAfter(ghost, G::kStateDecide), order[k]);
        EXPECT_FLOAT_EQ(ghost->m_hoverTime, 10.0f);
        EXPECT_EQ(ghost->m_attackCounter, k + 1);
        m_traces.clear();
    }
    std::set<float> hovers;
    // From counter 5 on the hover time is drawn at random. The loop stops once two different
    // lengths were seen, with 30 draws as a limit; a length other than 6 or 10 would make the sets
    // differ.
    for (int32_t i = 0; i < 30 && hovers.size() < 2; ++i) {
        ghost->m_attackCounter = 5;
        EXPECT_EQ(NextAfter(ghost, G::kStateDecide), G::kStateHighDrift);
        hovers.insert(ghost->m_hoverTime);
        m_traces.clear();
    }
    EXPECT_EQ(hovers, (std::set<float>{6.0f, 10.0f}));
}

TEST_F(BigGhostTest, SwoopLegsShortenBy018AndTheStateEndsAtTheFirstLegAfter65Seconds) {
    G* ghost = Fighting();
    ghost->RequestState(G::kStateSwoops);
    Frames(1);
    std::vector<float> legs;
    // lastT starts above the 1 a finished tween shows, so the first frame already counts as a new
    // leg. Later a fall of m_t means that the tween was started again for the next leg.
    float clock = 0.0f, lastT = 2.0f;
    while (ghost->GetState() == G::kStateSwoops && clock < 10.0f) {
        if (ghost->m_floatXTween.m_t < lastT) legs.push_back(ghost->m_floatXTween.m_duration);
        lastT = ghost->m_floatXTween.m_t;
        Frames(1);
        clock += enemy_fixture::kStep;
    }
    ASSERT_GE(legs.size(), 7u);
    // Each leg is 0.18 shorter than the one before. Six legs add up to 6.3 s, still under 6.5, and
    // the seventh brings the sum to 6.72 s, which is where the state ends.
    const float expected[7] = {1.5f, 1.32f, 1.14f, 0.96f, 0.78f, 0.6f, 0.42f};
    for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(legs[i], expected[i], 0.001f) << i;
    EXPECT_NEAR(clock, 6.72f, 3.0f * enemy_fixture::kStep) << "the seventh leg is the first to end after 6.5 s";
    EXPECT_EQ(ghost->GetState(), G::kStateDecide);
}

TEST_F(BigGhostTest, AFlaggedHitKillsACloneAndOnTheRealGhostDispelsTheOthers) {
    G* ghost = Fighting();
    ghost->RequestState(G::kStateSplitStart);
    ASSERT_TRUE(RunUntil([&] { return ghost->GetState() == G::kStateHauntWithClones; }, 60 * 3));
    ASSERT_EQ(ghost->CloneCount(), 2);
    G* first = ghost->GetClone(0);
    G* second = ghost->GetClone(1);
    EXPECT_EQ(first->GetState(), G::kStateChase);
    // A clone has a single point, so the first flagged hit below is enough to kill it, while the
    // plain hit before it must leave it alive.
    EXPECT_FLOAT_EQ(first->m_combat.m_health, 1.0f);

    HitInfo plain = Hit(0x2);
    first->m_combat.ReceiveHit(0, plain);
    Frames(1);
    EXPECT_EQ(first->GetState(), G::kStateRepelled) << "a plain hit pushes a clone away";

    HitInfo flagged = Hit(G::kHurtFlag);
    first->m_combat.ReceiveHit(0, flagged);
    Frames(1);
    EXPECT_EQ(first->GetState(), G::kStateCloneDefeat);
    EXPECT_EQ(ghost->GetState(), G::kStateHauntWithClones) << "one clone is left";

    HitInfo onReal = Hit(G::kHurtFlag);
    ghost->m_combat.ReceiveHit(0, onReal);
    Frames(2);
    EXPECT_EQ(second->GetState(), G::kStateCloneDefeat);
    EXPECT_EQ(ghost->GetState(), G::kStateDecide);
    // Dispelling the remaining clone costs the real ghost no more than the one point of the hit
    // itself.
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, G::kHealth - 1.0f);
    Frames(60);
    EXPECT_TRUE(Live<G>().size() == 1 && Live<G>().front() == ghost) << "the clones dissolve";
}

TEST_F(BigGhostTest, TwoSkullsComeOnceBelowFortyPercentAndTheDefeatSendsOnlyLiveOnesAway) {
    G* ghost = Fighting();
    ghost->m_combat.m_health = G::kHealth * 0.41f;
    Frames(2);
    EXPECT_TRUE(Live<SkullFloater>().empty());
    // The threshold lies between 41 and 39 percent. Health is written directly, so no hit reaction
    // interferes, and the later drop to 20 percent shows that a further loss brings no second
    // pair.
    ghost->m_combat.m_health = G::kHealth * 0.39f;
    Frames(1);
    ASSERT_EQ(Live<SkullFloater>().size(), 2u);
    ghost->m_combat.m_health = G::kHealth * 0.2f;
    Frames(5);
    EXPECT_EQ(Live<SkullFloater>().size(), 2u) << "released once";

    // A hero destroys one; the defeat touches only the other.
    EXPECT_EQ(ghost->LiveSkullCount(), 2);
    // The survivor is held by an entity reference, which reads null once the entity is gone. A
    // plain pointer would dangle after the defeat removes the skull.
    qzEntityRef kept(Live<SkullFloater>().back());
    Live<SkullFloater>().front()->DetachAndDelete();
    EXPECT_EQ(ghost->LiveSkullCount(), 1);
    ghost->RequestState(G::kStateDefeat);
    Frames(3);
    EXPECT_EQ(kept.Get(), nullptr) << "the other vanishes";
}

// A hero on a ladder as the introduction starts keeps the ladders until the ghost has faded in; otherwise they stop
// holding anyone as the hall locks.
TEST_F(BigGhostTest, AHeroOnALadderAtTheIntroductionKeepsTheLaddersUntilTheGhostFadesIn) {
    for (const bool onLadder : {false, true}) {
        SCOPED_TRACE(onLadder ? "on the ladder" : "on the floor");
        Arena({enemy_fixture::Node(G::kObjectType, 0.0f, 6.0f)});
        ASSERT_EQ(LadderCategory(), kLadderCategory);
        Player* hero = AddBossPlayer(qzVec3(-8.0f, 0.05f, 0.0f));
        // The hero stands far from the ladder, so its state is written by hand. The waits below
        // call this on each check through the comma operator, because one write might not last
        // through the following frames.
        auto hold = [&] {
            if (onLadder) hero->m_stateMachine.m_state = Player::kStateLadder;
        };
        hold();
        Frames(1);
        ASSERT_FALSE(OfClass<G>("BigGhost").empty());
        G* ghost = OfClass<G>("BigGhost").front();
        ASSERT_TRUE(RunUntil([&] { return hold(), ghost->GetState() == G::kStateRing; }, 60 * 3));
        EXPECT_EQ(LadderCategory(), onLadder ? kLadderCategory : 0u);
        EXPECT_TRUE(m_env->m_pWallLeft && m_env->m_pWallRight && m_env->m_pWallBottom) << "the walls close either way";
        ASSERT_TRUE(RunUntil([&] { return hold(), ghost->GetState() == G::kStateFadeIn; }, 60 * 6));
        EXPECT_EQ(LadderCategory(), onLadder ? kLadderCategory : 0u) << "still held as it fades in";
        ASSERT_TRUE(RunUntil([&] { return hold(), ghost->GetState() == G::kStateReveal; }, 60 * 3));
        EXPECT_EQ(LadderCategory(), 0u) << "closed once it has faded in";
        m_traces.clear();
    }
}

// The fight's start sets the stage's reward, none once the stage's bit is saved: a second victory pays nothing.
TEST_F(BigGhostTest, TheFightPaysItsRewardOnlyWhileTheStagesBitIsUnsaved) {
    // The current game state is global and selects the stage whose bit is looked up, so it is
    // saved here and restored at the end of the test.
    const int32_t savedState = qzWorldManager::s_currentState;
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    const uint32_t bit = tqEnv::GetStageBit(GAMESTATE_PLAINS);
    ASSERT_NE(bit, 0u);
    const uint32_t reward = uint32_t(MoneyValueOfObject(G::kObjectType, nullptr));
    ASSERT_GT(reward, 0u);
    for (const bool beaten : {false, true}) {
        SCOPED_TRACE(beaten ? "stage beaten" : "first victory");
        Slot().uProgressFlags = beaten ? bit : 0u;
        // The 7 is a marker that differs from the expected 0. In the beaten case it proves that
        // the fight's start wrote a zero instead of leaving the old reward.
        SessionManager::Get()->m_pendingBossReward = 7;
        Fighting();
        EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, beaten ? 0u : reward);
    }
    qzWorldManager::s_currentState = savedState;
}

TEST_F(BigGhostTest, TheGhostWakesByTheHuntAndSkipsItsIntroductionOnceTheFightBegan) {
    const struct {
        const char* what;
        uint32_t rooms;
        float record;
        int32_t reached;  // the state it is in after 40 frames
        bool bar;
    } rows[] = {
        {"ghosts still hidden", 0x7, 0.0f, G::kStateDormant, false},
        {"hunt complete", kHuntComplete, 0.0f, G::kStateDormant, false},
        {"first meeting", kGhostsFound, 0.0f, G::kStateRing, false},
        {"fight began before", kGhostsFound, 1.0f, G::kStateReveal, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Slot().uGhostRoomsCleared = row.rooms;
        G* ghost = Placed(row.record);
        ASSERT_NE(ghost, nullptr);
        enemy_fixture::StateTrace& trace = Trace(ghost);
        Frames(40);
        EXPECT_EQ(ghost->GetState(), row.reached);
        EXPECT_EQ(BoundBossHealth() != nullptr, row.bar);
        tqEnv* env = m_env.get();
        const bool walls = env->m_pWallLeft && env->m_pWallRight && env->m_pWallBottom;
        EXPECT_EQ(walls, row.reached != G::kStateDormant) << "the hall closes as the ghost wakes";
        // With a spawn record of 1 the ghost must reach its reveal without passing through the
        // lock, the ring or the fade, so the trace is searched for each of them.
        if (row.record >= 1.0f) {
            for (int32_t skipped : {G::kStateLock, G::kStateRing, G::kStateFadeIn}) {
                EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), skipped), 0) << skipped;
            }
        }
        m_traces.clear();
    }
}

TEST_F(BigGhostTest, TheIntroductionEndsInTheFightWithTheBarAndTheDefeatMarksTheSave) {
    Slot().uProgressFlags = 0;
    G* ghost = Placed(0.0f, true);
    ASSERT_NE(ghost, nullptr);
    ASSERT_TRUE(RunUntil([&] { return ghost->GetState() == G::kStateReveal; }, 60 * 10));
    ExpectBarRateFromIntroToFight([&] { return ghost->GetState() == G::kStateDecide; });
    EXPECT_EQ(BoundBossHealth(), &ghost->m_combat.m_health);
    EXPECT_EQ(ghost->m_spawnPoint->m_objectValues[0], 1.0f) << "a later visit skips the introduction";
    EXPECT_TRUE(Live<GhostEncroacher>().empty() || ghost->GhostCount() == 0) << "the ring is gone";

    // With half a point left, the one point a flagged hit takes is lethal.
    ghost->m_combat.m_health = 0.5f;
    HitInfo lethal = Hit(G::kHurtFlag);
    ghost->m_combat.ReceiveHit(0, lethal);
    Frames(1);
    EXPECT_EQ(ghost->GetState(), G::kStateDefeat);
    // The fixture hero has no victory pose of its own: it is held in the state long enough.
    Player* hero = PlayerUtil::GetPlayerActive(0);
    auto celebrate = [&] {
        hero->m_stateMachine.m_state = Player::kStateVictory;
        hero->m_stateMachine.m_timeInState = 20.0f;
    };
    ASSERT_TRUE(RunUntil([&] { return celebrate(), ghost->GetState() == G::kStateHandOver; }, 60 * 30)) << ghost->GetState();
    EXPECT_EQ(ghost->m_bgPaletteStep, G::kBgPaletteSteps) << "four background palettes";
    // The save is marked in two steps: the cleared bit is there by the hand-over, while the
    // progress bit is checked after the ghost has left the stage.
    EXPECT_TRUE(Slot().uGhostRoomsCleared & G::kClearedBit);
    ASSERT_TRUE(RunUntil([&] { return Live<G>().empty(); }, 60 * 5));
    EXPECT_TRUE(Slot().uProgressFlags & G::kProgressBit);
    EXPECT_EQ(BoundBossHealth(), nullptr);
    EXPECT_TRUE(Slot().GhostHuntComplete()) << "the ghost stays dormant from now on";
}

}  // namespace big_ghost_test

namespace big_ghost_test {
// The summoned ghosts stay with the ghost through its haunt, which they keep going, and fade as it ends.
TEST_F(BigGhostTest, TheSummonedGhostsHauntWithItAndFadeAsTheHauntEnds) {
    AddBossPlayer(qzVec3(-8.0f, 0.05f, 0.0f));
    G* ghost = Fighting();
    ghost->RequestState(G::kStateSummon);
    Frames(60);
    EXPECT_EQ(ghost->GetState(), G::kStateHaunt);
    EXPECT_EQ(ghost->GhostCount(), G::kGhosts);
    // Leaving the haunt by request stands in for its natural end. One frame later the ghost counts
    // none of its summoned ghosts, yet their entities are still in the stage, vanishing.
    ghost->RequestState(G::kStateDecide);
    Frames(1);
    EXPECT_EQ(ghost->GhostCount(), 0);
    const auto ghosts = OfClass<GhostEncroacher>("GhostEncroacher");
    ASSERT_EQ(ghosts.size(), size_t(G::kGhosts));
    for (const GhostEncroacher* summoned : ghosts) EXPECT_EQ(summoned->GetState(), GhostEncroacher::kStateVanish);
}
}  // namespace big_ghost_test
