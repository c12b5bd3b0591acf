// The card states in process on the demo data, each started as the developer menu starts it: a gym match played
// out on select back to the title, the tutorial's first line, the deck page on the demo file's cards and the
// simulation's workers run in the running game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/CardDebugScreens.h"
#include "cards/CardGameEnv.h"
#include "cards/CardGameManager.h"
#include "cards/DeckEditor.h"
#include "save/CardCollection.h"
#include "save/SessionManager.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "qzMain.h"
#include "qzEnv.h"
#include "qzWorld.h"
#include "qzWorldManager.h"
#include "qzAnimComponent.h"

namespace card_game_demo_test {
using State = CardGameManager::FlowState;

class CardGameDemo : public qzDemoGameSuite {
protected:
    // The card screen of the current state's world.
    static CardGameEnv* Env() {
        const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead();
        if (!world || !world->owner->m_envs.GetHead()) return nullptr;
        return dynamic_cast<CardGameEnv*>(world->owner->m_envs.GetHead()->owner);
    }
    // The card screen of the state, entered as the developer menu enters it; none when it never settles.
    CardGameEnv* Enter(int32_t state) { return m_game.RunToState(state) ? Env() : nullptr; }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
};

TEST_F(CardGameDemo, AGymMatchPlayedOnSelectEndsAndAsksForTheTitle) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_HARDEST);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->GetMatch(), nullptr);
    const CardGameManager& match = *env->GetMatch();
    // Select moves whichever side's turn it is; a press outside a card choice does nothing.
    for (int i = 0; i < 400 && match.GetState() < State::kState_ResultInfo; ++i) {
        m_game.Press("select");
        Frames(20);
    }
    ASSERT_EQ(match.GetState(), State::kState_ResultInfo) << "the match never reached its result";
    EXPECT_GT(match.m_turnCounter, 0);
    m_game.Press("buttonA");
    EXPECT_TRUE(m_game.RunUntilSettled(GAMESTATE_MENU_TITLE));
}

TEST_F(CardGameDemo, TheTutorialSpeaksItsFirstLineAtTheFirstTurn) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_1);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->GetMatch(), nullptr);
    const CardGameManager& match = *env->GetMatch();
    ASSERT_TRUE(match.IsTutorial());
    for (int i = 0; i < 900 && match.m_tutorLine.empty(); ++i) Frames(1);
    EXPECT_EQ(match.m_tutorLine, "cardtutor_tutorial_01");
    EXPECT_EQ(match.m_turnCounter, 0);
}

TEST_F(CardGameDemo, TheDeckPageShowsTheActiveFilesCards) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_DECK);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->GetEditor(), nullptr);
    Frames(2);
    const DeckEditor& editor = *env->GetEditor();
    EXPECT_FALSE(editor.IsCrownMode());
    const CardCollection& cards = SessionManager::Get()->GetCardCollection();
    EXPECT_EQ(cards.CountDeckCards(), CardCollection::kDeckSize) << "the demo file's deck is full";
    ASSERT_GT(cards.m_libraryCount, 0);
    ASSERT_EQ(editor.GetLibraryCount(), cards.m_libraryCount);
    for (int32_t i = 0; i < cards.m_libraryCount; ++i) {
        EXPECT_EQ(editor.GetLibraryEntry(i).id, cards.m_library[i].id) << i;
    }
}

TEST_F(CardGameDemo, ADeckCardGoesBackToTheLibraryAndInAgainAndThePictureFollows) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_DECK);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->GetEditor(), nullptr);
    const DeckEditor& editor = *env->GetEditor();
    auto capture = [&] { return m_game.Capture(); };
    const auto changed = qzDemoGame::ChangedPixels;
    Frames(30);
    const std::vector<unsigned char> full = capture();
    ASSERT_FALSE(full.empty());
    const size_t noise = changed(full, capture());
    // Left from the library's first column reaches the deck's last; confirm gives its card back.
    m_game.Press("left");
    ASSERT_EQ(editor.GetState(), DeckEditor::kState_Deck);
    const int32_t slot = editor.GetDeckCursor(), id = editor.GetDeckCard(slot);
    ASSERT_NE(id, DeckEditor::kNone);
    const int32_t entry = [&] {
        for (int32_t i = 0; i < editor.GetLibraryCount(); ++i) {
            if (editor.GetLibraryEntry(i).id == id) return i;
        }
        return -1;
    }();
    ASSERT_GE(entry, 0);
    const int32_t copies = editor.GetLibraryEntry(entry).copies;
    m_game.Press("buttonA");
    Frames(30);
    EXPECT_EQ(editor.GetDeckCard(slot), DeckEditor::kNone);
    EXPECT_EQ(editor.GetLibraryEntry(entry).copies, copies + 1);
    const std::vector<unsigned char> gap = capture();
    EXPECT_GT(changed(full, gap), noise + 50) << "the emptied slot and the count show";
    // Back to the library, onto the card, and into the deck again.
    m_game.Press("right");
    ASSERT_EQ(editor.GetState(), DeckEditor::kState_Library);
    ASSERT_EQ(editor.GetLibraryCursor(), 0);
    for (int32_t row = 0; row < entry / 4; ++row) m_game.Press("down");
    for (int32_t column = 0; column < entry % 4; ++column) m_game.Press("right");
    ASSERT_EQ(editor.GetLibraryCursor(), entry);
    m_game.Press("buttonA");
    Frames(30);
    EXPECT_EQ(editor.GetDeckCard(slot), id);
    EXPECT_EQ(editor.GetLibraryEntry(entry).copies, copies);
}

TEST_F(CardGameDemo, TheCrownPageShowsSevenBarsAndTheCrownsSlots) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_CROWN);
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->GetEditor(), nullptr);
    Frames(2);
    const DeckEditor& editor = *env->GetEditor();
    ASSERT_TRUE(editor.IsCrownMode());
    EXPECT_EQ(editor.GetState(), DeckEditor::kState_CrownSlots);
    for (int32_t c = 0; c < 7; ++c) EXPECT_NE(editor.GetBar(c), nullptr) << c;
    ASSERT_NE(editor.GetCrownPiece(), nullptr);
    EXPECT_TRUE(editor.GetCrownPiece()->m_visible);
    EXPECT_GT(editor.GetCrownLength(0), 0) << "the demo file's crown has a slot to fill";
    // Confirm opens the library over the crown.
    m_game.Press("buttonA");
    Frames(30);
    EXPECT_EQ(editor.GetState(), DeckEditor::kState_Library);
    EXPECT_EQ(editor.GetLibraryCount(), SessionManager::Get()->GetCardCollection().m_libraryCount);
}

TEST_F(CardGameDemo, TheSimulationsWorkersPlayEveryMatchInTheRunningGame) {
    CardGameEnv* env = Enter(GAMESTATE_RUVIDAD_AISIM);
    ASSERT_NE(env, nullptr);
    CardAiSimScreen* screen = env->GetSimulation();
    ASSERT_NE(screen, nullptr);
    screen->m_threads = 2;
    screen->m_matches = 10;
    m_game.Press("select");
    // The workers run in real time beside frames that the test's clock counts.
    for (int i = 0; i < 4000 && screen->GetState() == CardAiSimScreen::kState_Running; ++i) {
        Frames(1);
        SDL_Delay(5);
    }
    ASSERT_EQ(screen->GetState(), CardAiSimScreen::kState_Setup);
    EXPECT_EQ(screen->GetStatus().substr(0, 6), "20/20 ");
    for (const CardSimWorker& worker : screen->m_workers) EXPECT_EQ(worker.thread, nullptr) << "joined";
}
}  // namespace card_game_demo_test
