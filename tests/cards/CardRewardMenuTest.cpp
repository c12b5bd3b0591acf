// The card reward panel on the interface rig: what a record offers, the win's question, the loss's retry list,
// the outputs and the sounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/CardDataManager.h"
#include "cards/CardRewardMenu.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/CornerCursor.h"
#include "hud/InterfaceRig.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"

namespace card_reward_menu_test {
using Plays = std::vector<qzSoundRecorder::Play>;

// The two banks differ in the sequences they hold: this one has "idle" and "celebrate", the other
// "idle", "win" and "lost" plus a palette index. The last test needs that difference to see which
// sequence a figure falls back to.
constexpr const char* kFigureBank = "test/figure.anb";
constexpr const char* kPlayerFigureBank = "test/playerFigure.anb";

// Writes the card data and both figure banks, then drives one menu by hand, one fixed step at a
// time. The tests read state, selection and recorded sounds between steps, so nothing moves unless
// Frame, Press, Wait or Open is called.
class CardRewardMenuTest : public PaletteInterfaceRig {
protected:
    // The base goes first, since it provides the root and the folder written to below. The card
    // data has to be on disk before Load reads it, and a failed ASSERT here makes gtest skip the
    // test body.
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
        ASSERT_TRUE(CardDataManager::Load());
        fixture::AnbRecipe figure;
        figure.images = {fixture::SolidAnbImage(4, 4, 0xff808080u)};
        figure.sequences = {{"idle", {{0, 0.5f, {}}}, {}}, {"celebrate", {{0, 0.5f, {}}}, {}}};
        m_folder->Write(kFigureBank, fixture::WriteAnb(figure));
        figure.sequences = {{"idle", {{0, 0.5f, {}}}, {}}, {"win", {{0, 0.5f, {}}}, {}}, {"lost", {{0, 0.5f, {}}}, {}}};
        // Set only after the first bank has been written, so kFigureBank carries no player
        // palette. The figure test compares the two banks on exactly this point.
        figure.paletteIndex = CardRewardMenu::kPlayerPalette;
        m_folder->Write(kPlayerFigureBank, fixture::WriteAnb(figure));
        m_savedFlag = g_enemyStateFlag;
    }
    // Undoes SetUp in reverse. The menu goes first, while the card data and the rig it was built
    // on still exist. The enemy flag and the name code outlive a test, so both are put back or the
    // next test would open a different menu.
    void TearDown() override {
        m_menu.reset();
        g_enemyStateFlag = m_savedFlag;
        SessionManager::Get()->SetNameCode(CardRewardMenu::kNoCardsCode, false);
        CardDataManager::Release();
        PaletteInterfaceRig::TearDown();
    }
    // Fills the cards from the front and leaves the other slots at the record's default. The list
    // length isn't checked against record.cards, so pass no more ids than it holds; the longest
    // list here has three. Both figures start on the plain bank, and a test that wants the palette
    // figure overwrites one.
    static CardRewardRecord Record(std::vector<int32_t> cards, int32_t money, int32_t winner, int32_t coins = 0) {
        CardRewardRecord record;
        for (size_t i = 0; i < cards.size(); ++i) record.cards[i] = cards[i];
        record.money = money;
        record.coins = coins;
        record.winner = winner;
        record.figures[0] = record.figures[1] = kFigureBank;
        return record;
    }
    // Builds a new menu and runs it through its opening. The limit of 300 frames keeps a menu that
    // never leaves kState_Opening from hanging the test; the state check afterwards then fails
    // instead. Clearing the sounds last means that Plays() starts empty for the caller.
    void Open(const CardRewardRecord& record) {
        m_menu = std::make_unique<CardRewardMenu>(record, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 300 && m_menu->GetState() == CardRewardMenu::kState_Opening; ++i) Frame({});
        m_sounds->Clear();
    }
    void Frame(std::initializer_list<int> buttons) {
        // The buttons are set before the update, so the menu sees them in this same step.
        Input(buttons);
        m_menu->Update(kStep);
    }
    // A press and its release.
    void Press(int button) {
        // The empty second frame lets the button go, so two calls with the same button count as
        // two presses and not one held button.
        Frame({button});
        Frame({});
    }
    // Counts in whole idle steps, rounding up. The tests wait 1.05 seconds to get just past a
    // one-second stage of the menu.
    void Wait(float seconds) {
        for (float t = 0.0f; t < seconds; t += kStep) Frame({});
    }
    // Item keys count from 0 and option keys from kOptionKeys, so one number tells which group
    // holds the selection; -1 means nothing is selected.
    int32_t Selected() const { return m_menu->GetMenu()->m_pSelection ? m_menu->GetMenu()->m_pSelection->m_key : -1; }

    std::unique_ptr<CardRewardMenu> m_menu;
    uint8_t m_savedFlag = 0;
};

TEST_F(CardRewardMenuTest, TheRecordDecidesTheItemsAndTheOptions) {
    struct Case {
        const char* what;
        CardRewardRecord record;
        // Goes into g_enemyStateFlag. On a loss, 1 changes the third option from "no" to
        // "checkpoint".
        uint8_t enemyWaits;
        bool noCardsCode;
        std::vector<int32_t> items;  // card ids, 0 the money
        std::vector<std::string> options;
    };
    const std::vector<std::string> won = {"yes", "no"};
    // Items keep the order of the record with empty slots closed up and the money last: cards 3,
    // 0, 5 with 30 money give 3, 5, 0. The no-cards code strips the cards from a loss but not from
    // a win.
    const Case cases[] = {
        {"money only", Record({}, 30, 0), 0, false, {0}, won},
        {"cards and money", Record({3, 0, 5}, 30, 0), 0, false, {3, 5, 0}, won},
        {"three cards", Record({7, 11, 13}, 0, 0), 0, false, {7, 11, 13}, won},
        {"a loss", Record({3}, 20, 1), 0, false, {3, 0},
         {"card_reward_retry_yes", "card_reward_retry_edit", "card_reward_retry_no"}},
        {"a loss near a waiting enemy", Record({3}, 20, 1), 1, false, {3, 0},
         {"card_reward_retry_yes", "card_reward_retry_edit", "card_reward_retry_checkpoint"}},
        {"a loss under the no-cards code", Record({3, 4}, 20, 1), 0, true, {0},
         {"card_reward_retry_yes", "card_reward_retry_edit", "card_reward_retry_no"}},
        {"a win under the no-cards code keeps its cards", Record({3}, 0, 0), 0, true, {3}, won},
    };
    for (const Case& c : cases) {
        // Both settings go in before Open, because the menu is built there and its lists are read
        // straight afterwards.
        g_enemyStateFlag = c.enemyWaits;
        SessionManager::Get()->SetNameCode(CardRewardMenu::kNoCardsCode, c.noCardsCode);
        Open(c.record);
        ASSERT_EQ(m_menu->GetState(), CardRewardMenu::kState_Choosing) << c.what;
        std::vector<int32_t> items;
        for (int32_t k = 0; k < m_menu->GetItemCount(); ++k) items.push_back(m_menu->GetItemCard(k));
        EXPECT_EQ(items, c.items) << c.what;
        std::vector<std::string> options;
        for (int32_t j = 0; j < m_menu->GetOptionCount(); ++j) {
            options.push_back(m_menu->GetOptionKey(j));
            // The options already exist while an item is being chosen, but they stay hidden until
            // the question or the retry list needs them.
            EXPECT_FALSE(m_menu->IsOptionShown(j)) << c.what;
        }
        EXPECT_EQ(options, c.options) << c.what;
        EXPECT_EQ(Selected(), 0) << c.what;
        // Items sit 5 apart around the middle.
        const float left = -2.5f * float(items.size() - 1);
        // Only the leftmost item is measured: one item sits at 0, two start at -2.5 and three at
        // -5. size() is unsigned, so a case added here must list at least one item.
        EXPECT_NEAR(m_menu->GetMenu()->FindItem(0)->FindComponent<qzTransformComponent>()->m_position.x, left, 1e-4f);
    }
}

TEST_F(CardRewardMenuTest, AWinWithNothingOfferedEndsWithNothingWon) {
    // Both 0 and -1 count as an empty card slot, and 0 money adds no item. With nothing to choose,
    // the menu is already done when Open returns.
    Open(Record({0, -1, 0}, 0, 0));
    EXPECT_EQ(m_menu->GetState(), CardRewardMenu::kState_Done);
    EXPECT_EQ(m_menu->GetItemCount(), 0);
    EXPECT_EQ(m_menu->GetMoneyChange(), 0);
    EXPECT_EQ(m_menu->GetCardWon(), 0);
    EXPECT_EQ(m_menu->GetRetryResult(), CardRewardMenu::kRetry_None);
}

TEST_F(CardRewardMenuTest, AWinAsksBeforeItGivesAndNoTakesTheQuestionBack) {
    Open(Record({9}, 40, 0));
    // Money: the question comes up with the first cursor red on the money.
    Press(kRight);
    ASSERT_EQ(Selected(), 1);
    // Drops the cursor's move sound, so that the list compared below starts with the accept.
    m_sounds->Clear();
    Press(kA);
    EXPECT_TRUE(m_menu->IsQuestionUp());
    EXPECT_EQ(Selected(), CardRewardMenu::kOptionKeys);
    EXPECT_TRUE(m_menu->IsOptionShown(0));
    EXPECT_EQ(m_menu->GetCursor(0)->GetPaletteIndex(), CornerCursor::kPaletteRed);
    EXPECT_TRUE(m_menu->GetCursor(1)->IsShown());
    EXPECT_EQ(std::string(m_menu->GetHint()->m_renderObject.GetText()), MenuText("card_reward_sure"));
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 78}, {0, 84}}));
    // Back moves to "no", a second back answers it: nothing is given and the money is selected again.
    m_sounds->Clear();
    Press(kB);
    EXPECT_EQ(Selected(), CardRewardMenu::kOptionKeys + 1);
    Press(kB);
    EXPECT_FALSE(m_menu->IsQuestionUp());
    EXPECT_EQ(Selected(), 1);
    EXPECT_FALSE(m_menu->IsOptionShown(0));
    EXPECT_EQ(m_menu->GetCursor(0)->GetPaletteIndex(), CornerCursor::kPaletteDefault);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 72}, {0, 77}}));
    EXPECT_EQ(m_menu->GetMoneyChange(), 0);

    // Yes on the money gives it.
    Press(kA);
    // The first accept only brings the question back up, with "yes" selected. Its sounds are
    // cleared so that the next list holds just those of the answer.
    m_sounds->Clear();
    Press(kA);
    EXPECT_EQ(m_menu->GetState(), CardRewardMenu::kState_Reward);
    EXPECT_EQ(m_menu->GetMoneyChange(), 40);
    EXPECT_EQ(m_menu->GetCardWon(), 0);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 289}, {0, 383}, {0, 78}}));
    // Busy: a further accept changes nothing.
    m_sounds->Clear();
    Press(kA);
    EXPECT_EQ(m_menu->GetMoneyChange(), 40);
    EXPECT_TRUE(m_sounds->Plays().empty());
    Wait(1.05f);
    EXPECT_EQ(m_menu->GetState(), CardRewardMenu::kState_Done);
    EXPECT_TRUE(m_menu->IsItemShown(1)) << "the chosen item stays shown";
    // Drops what was recorded up to Done, so the 385 must come from the one update made after that
    // state was reached.
    m_sounds->Clear();
    Frame({});
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 385}}));

    // A card: its id with 154.
    Open(Record({9, 12}, 40, 0));
    // The items are card 9, card 12 and the money, so one step right lands on card 12. GetCardWon
    // then gives the card's id, not its place in the row.
    Press(kRight);
    Press(kA);
    m_sounds->Clear();
    Press(kA);
    EXPECT_EQ(m_menu->GetCardWon(), 12);
    EXPECT_EQ(m_menu->GetMoneyChange(), 0);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 154}, {0, 78}}));
}

TEST_F(CardRewardMenuTest, ALossGivesUpTheMoneyAndBackTwiceInTheRetryListGivesUp) {
    Open(Record({3}, 25, 1, 4));
    // A loss asks no question: the first accept takes the money at once, even though the card is
    // the selected item.
    Press(kA);
    EXPECT_EQ(m_menu->GetMoneyChange(), -25);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 383}, {0, 78}}));
    Wait(1.05f);
    ASSERT_EQ(m_menu->GetState(), CardRewardMenu::kState_Retry);
    EXPECT_EQ(std::string(m_menu->GetChoiceLine()->m_renderObject.GetText()), MenuText("card_reward_retry"));
    EXPECT_FALSE(m_menu->GetHint()->IsVisible());
    EXPECT_FALSE(m_menu->IsItemShown(1)) << "the money is hidden";
    EXPECT_FALSE(m_menu->GetCursor(0)->IsShown());
    EXPECT_EQ(Selected(), CardRewardMenu::kOptionKeys);
    m_sounds->Clear();
    Press(kB);
    // Back only moves to the third option, here "no"; the second back answers with it. The result
    // is read once the menu has reached Done.
    EXPECT_EQ(Selected(), CardRewardMenu::kOptionKeys + 2);
    Press(kB);
    EXPECT_EQ(m_menu->GetState(), CardRewardMenu::kState_RetryChosen);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 72}, {0, 78}, {0, 77}}));
    Wait(1.05f);
    EXPECT_EQ(m_menu->GetState(), CardRewardMenu::kState_Done);
    EXPECT_EQ(m_menu->GetRetryResult(), CardRewardMenu::kRetry_GiveUp);

    // Edit the deck: option 1.
    Open(Record({}, 10, 1));
    Press(kA);
    Wait(1.05f);
    Press(kDown);
    Press(kA);
    Wait(1.05f);
    EXPECT_EQ(m_menu->GetRetryResult(), CardRewardMenu::kRetry_Edit);
}

TEST_F(CardRewardMenuTest, FiguresPlayTheirSidesEndAndThePlayersPaletteFigureTakesThePlayersColours) {
    // The type and armor are set before the menus open and passed again to GetPlayerPaletteId
    // below, so the expected palette comes from the same two values.
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    SaveManager::Get()->GetActiveRecord().uPlayerArmor = 3;
    for (int32_t winner : {0, 1}) {
        CardRewardRecord record = Record({3}, 0, winner);
        record.figures[1] = kPlayerFigureBank;
        Open(record);
        qzAnimComponent* mine = m_menu->GetFigure(0);
        qzAnimComponent* theirs = m_menu->GetFigure(1);
        // Without "celebrate" the winner plays "win"; without "lost" the loser stands idle.
        EXPECT_TRUE(mine->IsSequence(winner == 0 ? "celebrate" : "idle")) << winner;
        EXPECT_TRUE(theirs->IsSequence(winner == 0 ? "lost" : "win")) << winner;
        EXPECT_FLOAT_EQ(theirs->m_scale.x, -1.0f);
        EXPECT_NEAR(mine->m_position.x, -8.8f, 1e-4f);
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, 0, 2, 3);
        EXPECT_EQ(theirs->m_sprite.m_palette, m_palettes->GetPalette(palette, true)) << winner;
        // The other figure's bank has no player palette index, so it must not take the player's
        // colours, whoever won.
        EXPECT_NE(mine->m_sprite.m_palette, m_palettes->GetPalette(palette, true)) << winner;
    }
}

}  // namespace card_reward_menu_test
