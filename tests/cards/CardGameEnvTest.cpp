// The card game's screen environment: what each card state builds, the set-up screen's hand-over to its match,
// the title asked for when a match or editor is over, and the card data released with the env.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "save/SaveData.h"
#include "cards/CardDataManager.h"
#include "cards/CardDebugScreens.h"
#include "cards/CardGameEnv.h"
#include "cards/CardGameManager.h"
#include "cards/DeckEditor.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzStringTableWriter.h"
#include "media/DialogueManager.h"
#include "qzFont.h"
#include "hud/InterfaceRig.h"
#include "support/qzStateRequest.h"
#include "tables/GameState.h"

namespace card_game_env_test {

// Opens the card game environment in a given state, steps it with button input and looks at what
// it holds or asks for. The environment loads the card data itself and releases it when it is
// destroyed, so SetUp only writes the files. A request for another state is kept globally and has
// to be dropped between checks.
class CardGameEnvTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
    }
    void TearDown() override {
        // The environment goes first, while the rig it runs on still stands. The request is
        // dropped so that the next test does not find it pending.
        m_env.reset();
        DropStateRequest();
        InterfaceRig::TearDown();
    }
    // The returned reference holds until the next Open or until m_env is reset.
    CardGameEnv& Open(int32_t state) {
        m_env = std::make_unique<CardGameEnv>(state);
        return *m_env;
    }
    // The input is set before the update that reads it.
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_env->Update(kStep);
    }

    std::unique_ptr<CardGameEnv> m_env;
};

TEST_F(CardGameEnvTest, EachCardStateBuildsItsScreenOrMatchOnTheLoadedCardData) {
    // A battle of -1 stands for a match without a battle record. A level of -1 is what a match
    // started from a battle record carries. Both fields matter only to the match rows.
    struct Case {
        int32_t state;
        CardGameEnv::Content content;
        int32_t battle, level;
    };
    const Case cases[] = {
        {GAMESTATE_RUVIDAD_DECK, CardGameEnv::kContent_Deck, -1, 0},
        {GAMESTATE_RUVIDAD_CROWN, CardGameEnv::kContent_Crown, -1, 0},
        {GAMESTATE_RUVIDAD_AISIM, CardGameEnv::kContent_Simulation, -1, 0},
        {GAMESTATE_RUVIDAD_SETUP, CardGameEnv::kContent_Setup, -1, 0},
        {GAMESTATE_RUVIDAD_HARDEST, CardGameEnv::kContent_Match, -1, 1},
        {GAMESTATE_RUVIDAD_RANDOM, CardGameEnv::kContent_Match, -1, 5},
        {GAMESTATE_RUVIDAD_1, CardGameEnv::kContent_Match, 1, -1},
        {GAMESTATE_RUVIDAD_13, CardGameEnv::kContent_Match, 13, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Emptied before the environment is built, so the plays counted below belong to this state
        // alone.
        m_sounds->Clear();
        CardGameEnv& env = Open(c.state);
        // Only the deck page starts its music.
        const qzSoundRecorder::Play music{2, 36};
        // Read before the first frame, so the music must already start while the environment is
        // being built.
        const auto& plays = m_sounds->Plays();
        EXPECT_EQ(std::count(plays.begin(), plays.end(), music), c.state == GAMESTATE_RUVIDAD_DECK ? 1 : 0);
        EXPECT_TRUE(CardDataManager::IsLoaded());
        const CardGameEnv::StateRow row = CardGameEnv::RowFor(c.state);
        EXPECT_EQ(row.content, c.content);
        Frame({});
        switch (c.content) {
        case CardGameEnv::kContent_Deck:
        case CardGameEnv::kContent_Crown:
            ASSERT_NE(env.GetEditor(), nullptr);
            // The deck and crown pages share one editor and differ in its mode.
            EXPECT_EQ(env.GetEditor()->IsCrownMode(), c.content == CardGameEnv::kContent_Crown);
            break;
        case CardGameEnv::kContent_Simulation: EXPECT_NE(env.GetSimulation(), nullptr); break;
        case CardGameEnv::kContent_Setup:
            ASSERT_NE(env.GetScreen(), nullptr);
            EXPECT_EQ(env.GetScreen()->GetTypeId(), CardMatchSetupScreen::StaticTypeId());
            break;
        case CardGameEnv::kContent_Match:
            ASSERT_NE(env.GetMatch(), nullptr);
            EXPECT_EQ(env.GetMatch()->m_battleIndex, c.battle);
            EXPECT_EQ(env.GetMatch()->m_levels[0], c.level);
            EXPECT_EQ(env.GetMatch()->m_levels[1], c.level);
            EXPECT_EQ(env.GetMatch()->m_auto, false);
            // Battle 1 is the tutorial; battle 13 and the matches without a battle are not.
            EXPECT_EQ(env.GetMatch()->m_tutorial, c.battle == 1);
            break;
        }
        // Opening a state must not ask for another one by itself.
        EXPECT_FALSE(qzWorldManager::IsStatePending());
        // Destroyed here and not in TearDown, because the release of the card data is checked
        // next.
        m_env.reset();
        EXPECT_FALSE(CardDataManager::IsLoaded()) << "released with the env";
    }
}

TEST_F(CardGameEnvTest, TheSetUpScreenStartsItsMatchAndGoesAtTheNextUpdate) {
    // The confirm is the game's: with confirm and back swapped, button B confirms here too.
    const uint32_t savedSwap = SaveData::GetGlobalBlock().uInputConfirmCancelSwap;
    // The same hand-over runs once with the start button and once with button B on swapped keys.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped, button B" : "start");
        // The setting is global, so it is in place before the screen first reads its input.
        SaveData::GetGlobalBlock().uInputConfirmCancelSwap = swapped ? 1u : 0u;
        CardGameEnv& env = Open(GAMESTATE_RUVIDAD_SETUP);
        Frame({});
        // Checked for presence only. After the confirm the environment is asked again, because
        // this screen has left the list by then.
        qzComponent* screen = env.GetScreen();
        ASSERT_NE(screen, nullptr);
        // Confirm inside the screen's own update: the screen leaves the list, the match joins it.
        Frame({swapped ? kB : kStart});
        ASSERT_NE(env.GetMatch(), nullptr);
        EXPECT_EQ(env.GetScreen(), nullptr);
        // A search by type finds no set-up screen either, so it is gone from the component list
        // and not just from GetScreen.
        EXPECT_EQ(env.FindComponent(CardMatchSetupScreen::StaticTypeId()), nullptr);
        // With no row touched, the match gets the screen's first values: level 0, automatic play
        // on and no battle.
        EXPECT_EQ(env.GetMatch()->m_levels[0], 0);
        EXPECT_TRUE(env.GetMatch()->m_auto);
        EXPECT_EQ(env.GetMatch()->m_battleIndex, -1);
        Frame({});
        // The match joined the list during the last update; this frame takes it into the deal.
        EXPECT_EQ(env.GetMatch()->GetState(), CardGameManager::kState_Deal);
    }
    // The setting outlives the test, so the old value goes back.
    SaveData::GetGlobalBlock().uInputConfirmCancelSwap = savedSwap;
}

TEST_F(CardGameEnvTest, AMatchLeftOrAnEditorDoneAsksForTheTitle) {
    CardGameEnv& match = Open(GAMESTATE_RUVIDAD_HARDEST);
    Frame({});
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    match.GetMatch()->RequestState(CardGameManager::kState_Leave);
    // Two frames, to let the match enter its leave state and the environment act on it.
    Frame({});
    Frame({});
    EXPECT_TRUE(match.IsLeaving());
    EXPECT_EQ(qzWorldManager::s_pendingState, CardGameEnv::kTitleState);
    // Without this the editor's half could pass on the match's request.
    DropStateRequest();

    // The environment behind match is destroyed here, so that reference must not be used any more.
    CardGameEnv& crown = Open(GAMESTATE_RUVIDAD_CROWN);
    Frame({});
    // Button B is pressed on odd frames and let go on even ones, so each press is new. The loop
    // stops once the editor is done or after 60 frames.
    for (int i = 0; i < 60 && !crown.IsLeaving(); ++i) {
        if (i % 2) Frame({kB});
        else Frame({});
    }
    EXPECT_TRUE(crown.GetEditor()->IsDone());
    EXPECT_EQ(qzWorldManager::s_pendingState, CardGameEnv::kTitleState);
}

// The tutorial on the kit's dialogue: its first line is spoken at the first turn and the env runs the dialogue
// box, so confirm pages through it and the turn goes on.
TEST_F(CardGameEnvTest, TheTutorialSpeaksItsFirstLineAndConfirmPagesOnToTheTurn) {
    fixture::StringTableRecipe dialogue = fixture::DemoDialogueRecipe();
    fixture::AddCardTutorDialogue(dialogue);
    // The dialogue files have to exist before Open, since the dialogue manager must be initialised
    // as soon as the environment is built.
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(dialogue));
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
    m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
    CardGameEnv& env = Open(GAMESTATE_RUVIDAD_1);
    ASSERT_TRUE(DialogueManager::Get().IsInitialised());
    CardGameManager* match = env.GetMatch();
    // Waits for the state and the line together, for 900 frames at most.
    for (int i = 0; i < 900 && !(match->GetState() == CardGameManager::kState_TutorialTalk &&
                                 match->m_tutorLine == "cardtutor_tutorial_01"); ++i) {
        Frame({});
    }
    // Tells a loop that found the line from one that ran into its limit.
    ASSERT_EQ(match->m_tutorLine, "cardtutor_tutorial_01");
    EXPECT_EQ(match->m_turnCounter, 0);
    EXPECT_FALSE(DialogueManager::Get().IsFinished());
    // A frame without a button leaves the line standing, so time alone does not skip it here.
    Frame({});
    EXPECT_EQ(match->GetState(), CardGameManager::kState_TutorialTalk) << "the line holds the turn";
    // One press every 20 frames, 30 at most. The frames between let the button go and give the
    // text time to run.
    for (int i = 0; i < 600 && match->GetState() != CardGameManager::kState_ChooseCard; ++i) {
        if (i % 20 == 0) Frame({kA});
        else Frame({});
    }
    EXPECT_EQ(match->GetState(), CardGameManager::kState_ChooseCard);
    // The environment runs the dialogue box, so it goes before the dialogue is closed. The fonts
    // are global and would otherwise stay for later tests, so they are destroyed last.
    m_env.reset();
    DialogueManager::Get().Close();
    qzFont::DestroyAll();
    qzFont::ResetPoolsForTests();
}

}  // namespace card_game_env_test
