// The clergy's ball game on a small stage: the 48 balls and the end that waits for the last of them, the grading
// by score, the second player kept out of the drop zone, and the hidden layer that must be back before the wall
// at the screen's right edge goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/EffectsFixture.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzTownToyBanks.h"
#include "hud/MinigameScore.h"
#include "media/DialogueManager.h"
#include "objects/BallToy.h"
#include "objects/ItemPickup.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/GuardStageFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorBallGame.h"
#include "towns/NPCTalkComponent.h"
#include "qzLayerManager.h"
#include "qzPhysicsWorld.h"

namespace ball_game_test {

// Runs the clergy's ball game on a real stage and checks it from outside, through the shared score
// record, the save slot, the talk component and the live balls. A test makes the clergy, steps
// once, then drives StartGame and EndGame by hand or lets the game run out by itself. Between the
// two calls a test may write the score straight into MinigameScore::s_current, which EndGame
// grades. The record and the player count are global state, so the fixture puts both back after
// each test.
class NPCBallGameTest : public GuardStageFixture {
protected:
    // Starts from HeroStageFixture's SetUp and builds the guard stage itself, so that the ball and
    // effect banks are already on disk when the stage is made.
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kBallToyBank, fixture::BallToyRecipe());
        WriteEffectBanks(*m_folder);
        BuildGuardStage(39.0f);
        WriteBank(kClergyBank, fixture::StillsBank({"idle", "talk", "snap", "write"}));
        // The drop zone's view: x -5 to 35, y -4 to 20.
        PlaceCamera(qzVec3(15.0f, 8.0f, 0.0f));
        // Cuts the layer set down to one and names it. The wall test relies on this layer, as it
        // first asserts that the game holds an index of 0 or more for it.
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        layers.layers.resize(1);
        layers.layers[0].name = "PF_GAME_HIDDEN";
        LoadLayers(layers);
        // The score record is static and would carry one test's score and flags into the next, so
        // a copy is kept for TearDown.
        m_savedStore = MinigameScore::s_current;
        m_savedPlayerCount = SessionManager::Get()->m_playerCount;
    }
    void TearDown() override {
        MinigameScore::s_current = m_savedStore;
        SessionManager::Get()->m_playerCount = m_savedPlayerCount;
        GuardStageFixture::TearDown();
    }
    // Sets m_npc as well as returning it. Game() and LayerY() read through m_npc, which is null
    // until this has run, so a test calls it first.
    NPC* Clergy() {
        m_npc = GuardAt(MakeKeyedPoint({{NPC::kAnimProperty, kClergyBank}, {"behavior", "ballGame"}, {"SONG", "3"}}));
        m_npc->SetPosition(qzVec3(10.0f, 0.0f, 0.0f));
        return m_npc;
    }
    NPCBehaviorBallGame* Game() const { return m_npc->FindComponent<NPCBehaviorBallGame>(); }
    // A wall counts as gone in two ways: no fixture at all, or a fixture whose category and mask
    // bits are both zero and which therefore collides with nothing. One non-zero field is enough
    // to count as up.
    bool RightWallUp() const {
        b2Fixture* wall = m_env->m_pWallRight;
        if (!wall) return false;
        const qzFixtureFilter filter = qzFixtureGetFilter(wall);
        return filter.m_categoryBits != 0 || filter.m_maskBits != 0;
    }
    // Height of the hidden layer: 0 is its home and a negative value means it is lowered. The
    // index comes from the game, so it must be valid before this is called.
    float LayerY() const { return m_layers->GetLayerPosition(Game()->m_hiddenLayer).y; }

    static constexpr const char* kClergyBank = "npcs/clergy.anb";
    NPC* m_npc = nullptr;
    MinigameScore m_savedStore;
    int32_t m_savedPlayerCount = 1;
};

TEST_F(NPCBallGameTest, FortyEightBallsDropAndTheGameWaitsForTheLastToGo) {
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    ASSERT_NE(game, nullptr);
    game->StartGame();
    const MinigameScore& store = MinigameScore::s_current;
    EXPECT_EQ(store.m_running, 1);
    EXPECT_EQ(store.m_showOnHud, 1);
    EXPECT_EQ(store.m_target, NPCBehaviorBallGame::kWinScore);
    EXPECT_EQ(m_npc->m_talk.m_interactionDisabled, 1);
    // The played count goes up at the start, not at the end, so it already reads 1 here.
    EXPECT_EQ(Slot().rStats[NPCBehaviorBallGame::kGamesPlayedStat], 1u);

    // Each ball is examined on the first frame it is seen, close to where it was dropped. The scan
    // comes after Step, so the 48th ball is still counted on the frame that ends the loop.
    int bonus = 0;
    std::vector<BallToy*> seen;
    for (int frame = 0; frame < 60 * 90 && game->m_ballIndex < NPCBehaviorBallGame::kBallCount; ++frame) {
        Step();
        const std::vector<BallToy*> balls = Objects<BallToy>(OBJECTTYPE_BALL_TOY);
        // A gone ball's address may come back as a new ball's.
        seen.erase(std::remove_if(seen.begin(), seen.end(),
                                  [&](BallToy* b) { return std::find(balls.begin(), balls.end(), b) == balls.end(); }),
                   seen.end());
        for (BallToy* ball : balls) {
            if (ball->m_owner != game || std::find(seen.begin(), seen.end(), ball) != seen.end()) continue;
            seen.push_back(ball);
            bonus += ball->m_bonus ? 1 : 0;
            // The view's right edge is 35, so the leftmost drop is 35 - 8.8 - 22.4 = 3.8, seven
            // spacings of 3.2 left of 26.2. The 0.01 absorbs float rounding.
            EXPECT_GE(ball->GetPosition().x, 35.0f - 8.8f - 7 * 3.2f - 0.01f);
            EXPECT_LE(ball->GetPosition().y, 20.0f - 4.8f + BallToy::kHalfSize + 0.01f);
        }
    }
    ASSERT_EQ(game->m_ballIndex, NPCBehaviorBallGame::kBallCount);
    // Seven is the number of multiples of six above 0 and below 48: 6, 12, 18, 24, 30, 36 and 42.
    EXPECT_EQ(bonus, 7) << "every sixth ball from the sixth on is special";

    // One ball held in the air: long after the 48th the game still runs.
    std::vector<BallToy*> live = Objects<BallToy>(OBJECTTYPE_BALL_TOY);
    live.erase(std::remove_if(live.begin(), live.end(), [&](BallToy* b) { return b->m_owner != game; }), live.end());
    ASSERT_FALSE(live.empty());
    BallToy* held = live.back();
    for (int frame = 0; frame < 600; ++frame) {
        // Put back before every step, since physics would otherwise let the ball fall and the game
        // could end.
        held->SetPosition(qzVec3(20.0f, 12.0f, 0.0f));
        Step();
        ASSERT_EQ(game->m_running, 1) << frame;
    }
    // With the ball released, the game must end by itself within 600 steps; EndGame is not called
    // here.
    for (int frame = 0; frame < 600 && game->m_running; ++frame) Step();
    EXPECT_EQ(game->m_running, 0);
    EXPECT_EQ(game->m_liveBalls, 0);
    EXPECT_EQ(game->m_resultPending, 1);
    EXPECT_EQ(store.m_running, 0);
    EXPECT_STREQ(m_npc->m_talk.GetOverrideKey(), "NPC_clergy_lose");
}

TEST_F(NPCBallGameTest, TheScoreDecidesTheLineThePayAndTheFlags) {
    struct Case {
        uint32_t score, flagsBefore;
        const char* line;
        uint32_t bits;
        uint16_t reward;
    };
    // The pay fits 75 + 1.5 x score, rounded down and capped at 600: 75 gives 187.5, so 187, and
    // 350 gives exactly 600. In the last row 65538 would wrap to 2 in the 16-bit reward, so the
    // cap has to come before the narrowing.
    const Case cases[] = {
        {74, 0, "NPC_clergy_lose", 0, 0},
        {75, 0, "NPC_clergy_win", 0x4, 187},
        {75, 0x2, "NPC_clergy_win_01_repeat", 0x4, 187},
        {149, 0, "NPC_clergy_win", 0x4, 298},
        {150, 0, "NPC_clergy_win_repeat", 0x6, 300},
        {350, 0, "NPC_clergy_win_repeat", 0x6, 600},
        {5000, 0, "NPC_clergy_win_repeat", 0x6, 600},
        {43642, 0, "NPC_clergy_win_repeat", 0x6, 600},  // 65538 before the cap
    };
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        Slot().uDialogueFlags = c.flagsBefore;
        // Reset to 100 for each row, so scores of 74 and 75 must leave it alone while 149 and
        // above must replace it.
        Slot().rStats[NPCBehaviorBallGame::kBestScoreStat] = 100;
        game->StartGame();
        EXPECT_EQ(MinigameScore::s_current.m_target, c.flagsBefore ? 150u : 75u);
        // Written after StartGame, so that nothing the start does to the record can overwrite it.
        MinigameScore::s_current.m_score = c.score;
        game->EndGame();
        EXPECT_STREQ(m_npc->m_talk.GetOverrideKey(), c.line);
        EXPECT_EQ(game->m_resultBits, c.bits);
        EXPECT_EQ(m_npc->m_talk.m_moneyReward, c.reward);
        EXPECT_EQ(Slot().rStats[NPCBehaviorBallGame::kBestScoreStat], std::max(100u, c.score)) << "the best is kept";
        // Cleared so that one row's pay cannot pass for the next row's.
        m_npc->m_talk.m_moneyReward = 0;
    }
    // Bit 0x1 alone leaves the target at 75, while 0x4 raises it to 150, as 0x2 did in the table.
    for (uint32_t flags : {0x1u, 0x4u}) {
        Slot().uDialogueFlags = flags;
        game->StartGame();
        EXPECT_EQ(MinigameScore::s_current.m_target, flags == 0x4u ? 150u : 75u) << flags;
    }
}

TEST_F(NPCBallGameTest, AWinsResultTalkMarksTheFlagsAndGivesTheScrollOnce) {
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    game->StartGame();
    MinigameScore::s_current.m_score = 160;
    game->EndGame();
    // The result talk ends.
    m_npc->m_talk.m_talking = true;
    // The flags, the achievement and the scroll wait for this talk to end; EndGame by itself
    // leaves the result pending.
    Step();
    EXPECT_EQ(Slot().uDialogueFlags & 0x6u, 0x6u);
    EXPECT_TRUE(Unlocked(NPCBehaviorBallGame::kAchievement));
    EXPECT_EQ(game->m_resultPending, 0);
    EXPECT_EQ(game->m_scrollGiven, 1);
    EXPECT_STREQ(m_npc->m_talk.GetOverrideKey(), "NPC_clergy_retry");

    // A second win in the same visit hands out no second scroll.
    game->StartGame();
    MinigameScore::s_current.m_score = 160;
    game->EndGame();
    m_npc->m_talk.m_talking = true;
    int scrolls = 0;
    // Counted before and after instead of expecting zero, because the first win's scroll may still
    // be among the clergy's children.
    m_npc->GetChildren().ForEach([&](qzEntity* child) { scrolls += child->m_objectType == OBJECTTYPE_PICKUP; });
    Step();
    int after = 0;
    m_npc->GetChildren().ForEach([&](qzEntity* child) { after += child->m_objectType == OBJECTTYPE_PICKUP; });
    EXPECT_EQ(after, scrolls);
}

TEST_F(NPCBallGameTest, PlayerTwoInTheDropZoneWalksLeftOutOfItAndASinglePlayerIsLeftAlone) {
    auto* first = AddHero(qzVec3(33.0f, 1.0f, 0.0f), 0);
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    SessionManager::Get()->m_playerCount = 1;
    game->StartGame();
    Step();
    EXPECT_EQ(game->m_keepPlayer2Out, 0);
    EXPECT_TRUE(first->InputOn()) << "one player: never moved";
    EXPECT_FALSE(first->HasForced(Player::kForcedLeft));
    game->EndGame();

    auto* second = AddHero(qzVec3(33.0f, 1.0f, 0.0f), 1);
    // Must be set before StartGame, which decides there and then whether player 2 is to be kept
    // out.
    SessionManager::Get()->m_playerCount = 2;
    game->StartGame();
    ASSERT_EQ(game->m_keepPlayer2Out, 1);
    Step();
    EXPECT_FALSE(second->InputOn());
    EXPECT_TRUE(second->HasForced(Player::kForcedLeft));
    EXPECT_TRUE(first->InputOn()) << "only player 2 is walked";
    // At x 20 he is out of the zone, and one step is enough to give back his input and drop the
    // forced walk.
    second->SetPosition(qzVec3(20.0f, 1.0f, 0.0f));
    Step();
    EXPECT_TRUE(second->InputOn());
    EXPECT_FALSE(second->HasForced(Player::kForcedLeft));
    EXPECT_EQ(game->m_keepPlayer2Out, 0);
    second->SetPosition(qzVec3(33.0f, 1.0f, 0.0f));
    Step();
    EXPECT_TRUE(second->InputOn()) << "walked out once, player 2 is free to come back";
    game->EndGame();

    // A new game arms the rule afresh, and he still stands at x 33, so he is walked again.
    game->StartGame();
    Step();
    ASSERT_FALSE(second->InputOn());
    game->EndGame();  // before he is out of the zone
    Step();
    EXPECT_TRUE(second->InputOn()) << "the game's end frees player 2";
    EXPECT_FALSE(second->HasForced(Player::kForcedLeft));
    EXPECT_EQ(game->m_keepPlayer2Out, 0);
}

TEST_F(NPCBallGameTest, TheRightWallGoesOnlyOnceTheHiddenLayerIsBack) {
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    ASSERT_GE(game->m_hiddenLayer, 0);
    game->StartGame();
    EXPECT_TRUE(RightWallUp());
    Step(30);
    EXPECT_FLOAT_EQ(LayerY(), NPCBehaviorBallGame::kLayerDrop);
    game->EndGame();
    bool rose = false;
    for (int frame = 0; frame < 300 && LayerY() < 0.0f; ++frame) {
        Step();
        // Looked at after the step, because on the frame the layer reaches 0 the wall may already
        // be gone. A height strictly between the drop and 0 shows that the layer travels back and
        // does not jump.
        if (LayerY() < 0.0f) {
            ASSERT_TRUE(RightWallUp()) << frame;
            rose = rose || LayerY() > NPCBehaviorBallGame::kLayerDrop;
        }
    }
    EXPECT_TRUE(rose);
    EXPECT_FLOAT_EQ(LayerY(), 0.0f);
    EXPECT_FALSE(RightWallUp());
}

// A game gone with balls still in the air leaves them without a host to report to, and clears the record.
TEST_F(NPCBallGameTest, BallsOutliveTheirGame) {
    Clergy();
    Step();
    NPCBehaviorBallGame* game = Game();
    game->StartGame();
    for (int frame = 0; frame < 200 && game->m_ballIndex < 3; ++frame) Step();
    // At least one ball must be in the air, or the kill would have nothing to leave behind.
    ASSERT_GT(game->m_liveBalls, 0);
    m_npc->Kill();
    // From here on the game may be destroyed, so the checks read only the static record and the
    // balls. A ball still holding its owner would point at freed memory.
    Step(120);
    EXPECT_EQ(MinigameScore::s_current.m_running, 0);
    EXPECT_EQ(MinigameScore::s_current.m_showOnHud, 0);
    for (BallToy* ball : Objects<BallToy>(OBJECTTYPE_BALL_TOY)) EXPECT_EQ(ball->m_owner, nullptr);
}

}  // namespace ball_game_test
