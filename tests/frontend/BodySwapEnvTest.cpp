// The body swap screen: its rows and options by language and player count, moving past the second player's
// row, the default, opposite and random buttons, leaving from the pause menu and as its own game state, the
// slider's steps, and what it draws: texts, frames, symbols, the slider, the masking bands and the scroll.
#include "frontend/BodySwapEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzStringTableWriter.h"
#include "frontend/BodySwapOption.h"
#include "game/MenuWorld.h"
#include "hud/InterfaceRig.h"
#include "hud/SliderWidget.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/SharedOverlayFlag.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace body_swap_env_test {

// Fixture for tests that build the screen on the stack and drive it through its own methods. The
// screen takes its rows from global state while it is constructed: the tests read the row count
// straight after the constructor. So a test must set the language and the session's m_multiplayer
// before it declares its BodySwapEnv. What the options change lives in the active save record, not
// in the screen, and outlasts it.
class BodySwapEnvTest : public InterfaceRig {
protected:
    // The base rig is set up first, then the current language is remembered for TearDown.
    // Assigning a default SaveSlotRecord clears the masks, which means that every character starts
    // out with its default gender.
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    }
    // Undoes the global changes in the reverse order of SetUp, before the base rig goes. Tests
    // that turn m_multiplayer on don't turn it off themselves and rely on this.
    void TearDown() override {
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        SessionManager::Get()->m_multiplayer = 0;
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        InterfaceRig::TearDown();
    }
    // Linear search for the row with this character and player. The special buttons are found the
    // same way, with a negative kRow_ value as the character and player 0. It returns -1 when
    // there is no such row, and most callers pass the result straight to GetRow, so they must ask
    // for a row that the current language and player count really give.
    static int32_t RowOf(const BodySwapEnv& screen, int32_t character, int32_t player) {
        for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
            const BodySwapEnv::Row& row = screen.GetRow(i);
            if (row.m_characterIndex == character && row.m_playerIndex == player) return i;
        }
        return -1;
    }
    uint32_t m_savedLanguage = 0;
};

// French stands for the languages without a text column. The screen is built after the language is
// set, so the layout under test is the narrow one.
TEST_F(BodySwapEnvTest, OutsideEnglishEveryRowHasTwoOptionsAndTheAllRowsTextOptionsDoNothing) {
    qzPlatform::Get().SetLanguage(kLanguage_French);
    BodySwapEnv screen(true, false);
    EXPECT_EQ(screen.GetRowCount(), 4 + 12) << "the special rows and the listed characters but the last";
    for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
        const BodySwapEnv::Row& row = screen.GetRow(i);
        // The condition picks out the special rows other than kRow_All: their character index is
        // negative but not kRow_All, and each is a single button. The kRow_All row and the
        // character rows have a male and a female option, hence 2.
        EXPECT_EQ(row.m_optionCount, row.m_characterIndex >= BodySwapEnv::kRow_All && row.m_characterIndex < 0 &&
                                             row.m_characterIndex != BodySwapEnv::kRow_All
                                         ? 1
                                         : 2)
            << "row " << i;
    }
    // Row 0 is the kRow_All row, which has no text options here. Applying one anyway must leave
    // the text mask at zero, while the body option applied next does reach character 0.
    screen.Apply(screen.GetRow(0), BodySwapEnv::kTextFemale);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uBodyTextType, 0u);
    screen.Apply(screen.GetRow(0), BodySwapEnv::kBodyFemale);
    EXPECT_FALSE(BodySwap::IsShownMale(0, false));
}

// With two players, character 0 has a second row for the other player, which is the + 1 in the
// count. Only the first player's row has the two text options, so it has four options and the
// second player's has two.
TEST_F(BodySwapEnvTest, InEnglishCharacterRowsHaveATextColumn) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    EXPECT_EQ(screen.GetRowCount(), 4 + 12 + 1);
    EXPECT_EQ(screen.GetRow(RowOf(screen, 0, 0)).m_optionCount, 4);
    EXPECT_EQ(screen.GetRow(RowOf(screen, 0, 1)).m_optionCount, 2) << "the second player's body only";
    // The two rows of character 0 are neighbours. The vertical moves tested below depend on this,
    // since passing the second player's row means stepping by two.
    EXPECT_EQ(RowOf(screen, 0, 1), RowOf(screen, 0, 0) + 1);
    EXPECT_EQ(RowOf(screen, 16, 0), -1);
}

// Columns 0 and 1 are the body options and 2 and 3 the text options. The second player's row has
// nothing in columns 2 and 3, so a vertical move there has to step over it instead of landing on
// an option that doesn't exist.
TEST_F(BodySwapEnvTest, MovingFromTheTextColumnPassesTheSecondPlayersRow) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    const int32_t first = RowOf(screen, 0, 0), second = RowOf(screen, 0, 1);
    struct Case {
        int32_t column, direction, from, to;
    };
    // With first = n, second is n + 1. In column 2, down from n lands on n + 2, and up from n + 2
    // lands on n. In columns 0 and 1 the second player's row is an ordinary stop, so down from n
    // gives n + 1.
    const Case cases[] = {{2, 1, first, second + 1}, {3, 1, first, second + 1}, {2, -1, second + 1, first},
                          {1, 1, first, second},     {0, -1, second + 1, second}};
    for (const Case& c : cases) {
        // Row and column are set directly, so each case starts from its own place and doesn't
        // depend on where the case before it ended.
        screen.m_row = c.from;
        screen.m_column = c.column;
        screen.MoveVertical(c.direction);
        EXPECT_EQ(screen.m_row, c.to) << "column " << c.column << " direction " << c.direction;
    }
}

// A set bit means that a character is shown unlike its default, so opposite fills the masks and
// default empties them whatever genders the characters start with.
TEST_F(BodySwapEnvTest, DefaultClearsEveryBitAndOppositeSetsThem) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    const BodySwapEnv::Row& opposite = screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Opposite, 0));
    const BodySwapEnv::Row& byDefault = screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Default, 0));
    screen.Apply(opposite, BodySwapEnv::kOpposite);
    // Held as a reference, so the checks after the second Apply read the new masks without
    // fetching the record again.
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // Seventeen bits, 0x1ffff, one for each of characters 0 to 16. That is more than the twelve
    // characters with a row, so the button also reaches characters the list doesn't show. The
    // second player's mask has bit 0 alone, because that player has a row for character 0 only.
    EXPECT_EQ(record.uBodyType, (1ull << 17) - 1);
    EXPECT_EQ(record.uBodyTextType, (1ull << 17) - 1);
    EXPECT_EQ(record.uBodyTypeP2, 1ull);
    screen.Apply(byDefault, BodySwapEnv::kDefault);
    EXPECT_EQ(record.uBodyType, 0u);
    EXPECT_EQ(record.uBodyTextType, 0u);
    EXPECT_EQ(record.uBodyTypeP2, 0u);
    // Every character row shows its default gender lit.
    for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
        const BodySwapEnv::Row& row = screen.GetRow(i);
        // A negative character index marks a special row, which has no character whose default
        // could be looked up.
        if (row.m_characterIndex < 0) continue;
        // The masks are zero again here, so the lit option must be the character's own default:
        // male where m_maleByDefault is set, female otherwise. The second player's row goes
        // through the same check with character 0.
        const bool male = BodySwap::GetCharacter(uint32_t(row.m_characterIndex)).m_maleByDefault != 0;
        EXPECT_EQ(screen.IsOptionOn(row, BodySwapEnv::kBodyMale), male) << i;
        EXPECT_EQ(screen.IsOptionOn(row, BodySwapEnv::kBodyFemale), !male) << i;
    }
}

TEST_F(BodySwapEnvTest, BackFromThePauseMenuLeavesAtOnceUnlessTheMasksChanged) {
    {
        // The inner scope destroys this first screen before the second one is built, so the two
        // never exist at once.
        BodySwapEnv screen(true, true);
        screen.Back();
        EXPECT_TRUE(screen.m_leaving);
        EXPECT_FALSE(screen.m_changed);
        EXPECT_EQ(screen.m_pPrompt, nullptr);
    }
    BodySwapEnv screen(true, true);
    // Character 1 is female by default, so choosing the male body sets its bit and the mask
    // differs from the one the screen opened with. Choosing the female body would leave the mask
    // at zero and Back would leave at once, as in the first half.
    screen.Apply(screen.GetRow(RowOf(screen, 1, 0)), BodySwapEnv::kBodyMale);
    screen.Back();
    EXPECT_TRUE(screen.m_changed);
    EXPECT_FALSE(screen.m_leaving) << "message 31 first";
    EXPECT_NE(screen.m_pPrompt, nullptr);
}

// The slider covers the rows that don't fit in the list: 16 rows for one player leave 11 beyond
// the five shown, and 17 rows for two players leave 12. One row of scrolling is therefore 1/11 or
// 1/12 of the slider's range.
TEST_F(BodySwapEnvTest, TheSliderStepsByTheRowsBeyondTheFiveShown) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    for (bool two : {false, true}) {
        SessionManager::Get()->m_multiplayer = two ? 1 : 0;
        BodySwapEnv screen(true, false);
        const float step = 1.0f / (two ? 12.0f : 11.0f);
        // Column 0 exists in the second player's row too, so every move goes down by exactly one
        // row. In a text column a move would pass that row and the count of moves would no longer
        // match the count of rows.
        screen.m_column = 0;
        // The selection starts on row 0 and five moves take it to row 5, the first one outside
        // rows 0 to 4. This gives the first step of the slider, and the sixth move gives the
        // second.
        for (int32_t i = 0; i < 5; ++i) screen.MoveVertical(1);
        EXPECT_NEAR(screen.GetSliderValue(), step, 1e-6f) << (two ? "two players" : "one player");
        screen.MoveVertical(1);
        EXPECT_NEAR(screen.GetSliderValue(), 2.0f * step, 1e-6f);
    }
}

TEST_F(BodySwapEnvTest, RandomDrawsEachBodyOnceAndEverySecondUseInEnglishDrawsTheTextsApart) {
    // Seed 1: the parities of the generator's draws, worked out by hand, give these masks. A set bit is a
    // character shown unlike its default (characters 1 and 11 are female by default).
    struct Case {
        const char* name;
        uint32_t language;
        bool twoPlayers;
        int32_t uses;
        uint64_t body, text, secondBody;
    };
    // One draw is taken per body, in character order. For one player 0x1c00c has bits 2, 3, 14, 15
    // and 16. With two players the second draw goes to the second player, so later characters each
    // get the draw after their old one: bits 14, 15 and 16 become 13, 14 and 15. Characters 1 and
    // 11 are female by default, so the same draw gives them the inverse bit. This is how 0xec04
    // arises, with bit 11 set although its draw is male.
    const Case cases[] = {
        {"first use: the text follows the body", kLanguage_English, false, 1, 0x1c00c, 0x1c00c, 0},
        {"second use in English: texts of their own", kLanguage_English, false, 2, 0xe6ca, 0x1ca32, 0},
        {"second use in French: the text follows", kLanguage_French, false, 2, 0xe6ca, 0xe6ca, 0},
        {"two players: the second body is drawn after the first", kLanguage_English, true, 1, 0xec04, 0xec05, 1},
    };
    // The generator is global and is reseeded below, so its state is kept and put back for
    // whatever runs next.
    const qzRandom saved = g_random;
    for (const Case& c : cases) {
        qzPlatform::Get().SetLanguage(c.language);
        SessionManager::Get()->m_multiplayer = c.twoPlayers ? 1 : 0;
        // The masks outlast a screen, so each case starts from an empty record. Each case also
        // builds a new screen, whose m_randomCount starts at zero. This makes the first Apply of a
        // case a first use.
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        BodySwapEnv screen(true, false);
        // Seeded after the screen is built, so that nothing drawn during construction could shift
        // the sequence the masks were worked out from.
        g_random.Seed(1);
        const BodySwapEnv::Row& random = screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Random, 0));
        for (int32_t use = 0; use < c.uses; ++use) screen.Apply(random, BodySwapEnv::kRandom);
        const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        EXPECT_EQ(record.uBodyType, c.body) << c.name;
        EXPECT_EQ(record.uBodyTextType, c.text) << c.name;
        EXPECT_EQ(record.uBodyTypeP2, c.secondBody) << c.name;
        EXPECT_EQ(screen.m_randomCount, c.uses) << c.name;
    }
    g_random = saved;
}

// Here the screen isn't opened by hand: MenuWorld creates it from the current state, so
// s_currentState has to be set before the world is constructed.
TEST_F(BodySwapEnvTest, AsItsOwnStateBackRequestsTheTitleAndClosingPutsThePassesBack) {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    // Remembered before the world exists, since the screen turns the clear colour to opaque black
    // while it is open and must give this value back.
    const uint32_t clearColour = clear->GetClearColour();
    const int32_t savedState = qzWorldManager::s_currentState;
    qzWorldManager::s_currentState = GAMESTATE_MENU_BODYSWAP;
    {
        // The world lives in an inner scope because the clear colour and the passes are given back
        // when it is destroyed. The checks after the scope depend on that.
        MenuWorld world;
        ASSERT_EQ(world.m_envs.GetSize(), 1u);
        // The list holds the general environment type, so the cast both proves which screen was
        // created and gives access to its members.
        BodySwapEnv* screen = dynamic_cast<BodySwapEnv*>(world.m_envs.GetFirst());
        ASSERT_NE(screen, nullptr) << "state 198 is the body swap screen";
        EXPECT_FALSE(screen->m_isOverlay);
        EXPECT_EQ(clear->GetClearColour(), 0xff000000u);
        EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Screen)->m_enabled, 0) << "a pass among the six after the first";
        EXPECT_EQ(qzRenderPass::Get(BodySwapEnv::kPass)->m_enabled, 1) << "the screen's own pass";
        EXPECT_EQ(m_sounds->Count(36), 1) << "its music";
        for (int i = 0; i < 3; ++i) {
            Input({});
            world.Update(kStep);
        }
        Input({kB});
        world.Update(kStep);
        EXPECT_TRUE(screen->m_leaving);
        EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
        // Asserted rather than expected, because the checks that follow dereference both effects.
        ASSERT_NE(qzWorldManager::s_effects[0], nullptr);
        ASSERT_NE(qzWorldManager::s_effects[1], nullptr);
        EXPECT_EQ(qzWorldManager::s_effects[0]->GetType(), 5);
        EXPECT_EQ(qzWorldManager::s_effects[1]->GetType(), 6);
        EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetDuration(), 0.75f);
        EXPECT_FLOAT_EQ(qzWorldManager::s_effects[1]->GetDuration(), 0.75f);
        EXPECT_EQ(m_sounds->Count(BodySwapEnv::kSound_Back), 0) << "only an overlay plays the close";
    }
    EXPECT_EQ(clear->GetClearColour(), clearColour);
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Screen)->m_enabled, 1);
    // The change to the title was requested but never carried out. The request is dropped before
    // the saved state returns, to keep it out of later tests.
    DropStateRequest();
    qzWorldManager::s_currentState = savedState;
}

// The flag starts at 7, a value the screen doesn't write itself. Seeing 7 again after the screen
// is gone shows that the old value was restored and not just reset to 0 or 1.
TEST_F(BodySwapEnvTest, OpenedFromPauseItHoldsTheSharedOverlayFlagAndGivesItBack) {
    struct Case {
        bool fromPause;
        uint32_t whileOpen;
    };
    const uint32_t saved = g_sharedOverlayFlag;
    for (const Case& c : {Case{true, 1u}, Case{false, 7u}}) {
        g_sharedOverlayFlag = 7;
        {
            BodySwapEnv screen(true, c.fromPause);
            EXPECT_EQ(g_sharedOverlayFlag, c.whileOpen);
        }
        EXPECT_EQ(g_sharedOverlayFlag, 7u);
    }
    g_sharedOverlayFlag = saved;
}

TEST_F(BodySwapEnvTest, TheTextsBarAndSliderStandWhereTheLanguagePutsThem) {
    struct Case {
        uint32_t language;
        float bodyHeaderX, sliderX;
        bool textHeader;
    };
    // Outside English there is no text column, so the remaining columns move to the right. In
    // French the body header stands at 2.4 + 3.36 + 4.8 = 10.56 and the character header at 2.4 -
    // 8.64 = -6.24, while the slider moves left from 16.8 to 14.4.
    const Case cases[] = {{kLanguage_English, 3.36f, 16.8f, true}, {kLanguage_French, 2.4f + 3.36f + 4.8f, 14.4f, false}};
    for (const Case& c : cases) {
        qzPlatform::Get().SetLanguage(c.language);
        BodySwapEnv screen(true, false);
        // One update is run before the positions are read.
        screen.Update(kStep);
        const float xOffset = c.language == kLanguage_English ? 0.0f : 2.4f;
        auto at = [](const qzTransformComponent* piece, float x, float y, float z) {
            EXPECT_NEAR(piece->m_position.x, x, 1e-4f);
            EXPECT_NEAR(piece->m_position.y, y, 1e-4f);
            EXPECT_NEAR(piece->m_position.z, z, 1e-4f);
        };
        at(screen.m_pTitle, 0.0f, 9.2f, -2.0f);
        EXPECT_EQ(screen.m_pTitle->m_renderObject.m_colour, 0xff0000ffu);
        at(screen.m_pHeaders[BodySwapEnv::kHeader_Character], xOffset - 8.64f, 7.6f, -2.0f);
        at(screen.m_pHeaders[BodySwapEnv::kHeader_Body], c.bodyHeaderX, 7.6f, -2.0f);
        // Asserted in both directions: the header must exist in English and be null in French. The
        // next check dereferences it, and the loop over the headers has to skip the null one.
        ASSERT_EQ(screen.m_pHeaders[BodySwapEnv::kHeader_Text] != nullptr, c.textHeader);
        if (c.textHeader) at(screen.m_pHeaders[BodySwapEnv::kHeader_Text], 11.2f, 7.6f, -2.0f);
        for (const qzTextComponent* header : screen.m_pHeaders) {
            if (header) {
                EXPECT_EQ(header->m_renderObject.m_colour, 0xfffcc038u);
            }
        }
        at(screen.m_pHints[BodySwapEnv::kHint_Confirm], 7.84f, -9.92f, -2.0f);
        at(screen.m_pHints[BodySwapEnv::kHint_Back], -7.84f, -9.92f, -2.0f);
        // The rig's French texts are the English ones with FR: in front, so this also shows that
        // the hint was looked up in the chosen language.
        EXPECT_EQ(std::string(screen.m_pHints[BodySwapEnv::kHint_Back]->m_renderObject.GetText()),
                  (c.language == kLanguage_English ? "" : "FR:") + MenuText("back_button_b"));
        at(screen.m_pBottomBar, -16.8f, -8.64f, -1.0f);
        EXPECT_EQ(screen.m_pBottomBar->GetColumns(), 21u);
        EXPECT_EQ(screen.m_pBottomBar->GetRows(), 2u);
        EXPECT_NE(screen.m_pBottomBar->GetVertices(), nullptr) << "built from the tile bank";
        const qzVec3 slider = screen.m_pSlider->GetPosition();
        EXPECT_NEAR(slider.x, c.sliderX, 1e-4f);
        EXPECT_NEAR(slider.y, 5.12f, 1e-4f);
        EXPECT_NEAR(slider.z, -8.0f, 1e-4f);
        EXPECT_EQ(screen.m_pSlider->GetBackPieces().size(), 9u);
    }
}

// Checks the pieces of one character row against positions worked out from its index, then a
// button row, which is built from other pieces.
TEST_F(BodySwapEnvTest, RowsAndOptionsDrawTheirFramesSymbolsAndLabels) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    screen.Update(kStep);
    const int32_t shield = RowOf(screen, 1, 0), second = RowOf(screen, 0, 1);
    const BodySwapEnv::Row& row = screen.GetRow(shield);
    // Rows start at y = 6 and go down by 2.8 each. The list hasn't been scrolled yet, so no offset
    // has to be added.
    const float y = 6.0f - 2.8f * float(shield);
    EXPECT_NEAR(row.m_pFrame->m_position.x, -16.8f, 1e-4f);
    EXPECT_NEAR(row.m_pFrame->m_position.y, y + 0.4f, 1e-4f);
    EXPECT_EQ(row.m_pFrame->GetColumns(), 10u);
    EXPECT_NEAR(row.m_label->m_position.x, -8.8f, 1e-4f);
    EXPECT_NEAR(row.m_label->m_position.y, y - 0.96f, 1e-4f);
    EXPECT_EQ(row.m_label->m_renderObject.m_colour, 0xffffffffu);
    EXPECT_EQ(screen.GetRow(second).m_label->m_renderObject.m_colour, 0xff00a800u) << "the second player's colour";

    // Option k of a character row: frames at x = k x 1.6 x 2.2 (+ 0.8 past the body column), the symbol beside.
    const float xs[4] = {0.0f, 3.52f, 7.04f + 0.8f, 10.56f + 0.8f};
    const char* symbols[4] = {"male", "female", "male", "female"};
    for (int32_t k = 0; k < 4; ++k) {
        const BodySwapOption& option = *row.m_options[k];
        EXPECT_NEAR(option.m_pFrame->m_position.x, xs[k], 1e-4f) << k;
        EXPECT_NEAR(option.m_pFrame->m_position.y, y + 0.4f, 1e-4f) << k;
        EXPECT_EQ(option.m_pFrame->GetStyle(), 11);
        EXPECT_EQ(option.m_pHighlight->GetStyle(), 2);
        // The sprite keeps its colour unpacked, so it is packed before the comparison with the
        // 32-bit value.
        EXPECT_EQ(qzRenderObjectSprite::PackColour(option.m_pHighlight->GetRenderObject().m_colour), 0xfffcc038u);
        ASSERT_NE(option.m_pSymbol, nullptr);
        EXPECT_EQ(option.m_pSymbol->GetSequenceHash(), qzHashString(symbols[k])) << k;
        EXPECT_NEAR(option.m_pSymbol->m_position.x, xs[k] + 1.52f, 1e-4f) << k;
        EXPECT_NEAR(option.m_pSymbol->m_position.y, y - 1.28f, 1e-4f) << k;
        // The shield-bearer is female in body and text by default: the female symbols are lit.
        EXPECT_EQ(option.m_pSymbol->GetFrameIndex(), k % 2 == 1 ? 1u : 0u) << k;
        EXPECT_FALSE(option.m_pHighlight->IsVisible()) << "only the selected option";
    }
    // One body option changes both pairs: afterwards options 0 and 2 are lit, the male symbols of
    // body and text. Choosing a body takes the text along, unlike the text options, which are
    // there to set the text apart.
    screen.Apply(row, BodySwapEnv::kBodyMale);
    screen.Update(kStep);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(row.m_options[k]->m_pSymbol->GetFrameIndex(), k % 2 == 0 ? 1u : 0u) << k;

    // The selection shows its highlight; a button's label stands right of its frame.
    const BodySwapEnv::Row& all = screen.GetRow(0);
    EXPECT_TRUE(all.m_options[0]->m_pHighlight->IsVisible());
    // The highlight follows the move at once, with no Update between the move and the checks.
    screen.MoveHorizontal(1);
    EXPECT_FALSE(all.m_options[0]->m_pHighlight->IsVisible());
    EXPECT_TRUE(all.m_options[1]->m_pHighlight->IsVisible());
    // A button row has one option with a text label in place of the gender symbol, so m_pSymbol is
    // null here and m_pLabel is set. On a character row's options the symbol is the one that is
    // set.
    const BodySwapOption& random = *screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Random, 0)).m_options[0];
    EXPECT_EQ(random.m_pSymbol, nullptr);
    ASSERT_NE(random.m_pLabel, nullptr);
    EXPECT_EQ(random.m_pFrame->GetColumns(), 9u);
    EXPECT_NEAR(random.m_pLabel->m_position.x, 7.52f, 1e-4f);
    EXPECT_EQ(std::string(random.m_pLabel->m_renderObject.GetText()), MenuText("bodyswap_q"));
}

TEST_F(BodySwapEnvTest, ACharacterRowShowsItsSpeakersNameAndTheAlternateWhileItsTextIsSwapped) {
    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "English", "EnglishSwap"};
    // The short name is the key under which a character's speaker row is found. It is read from
    // the character table, so the recipe matches whatever name character 0 has there.
    const std::string armoured = BodySwap::GetCharacter(0).m_shortName;
    speakers.rows = {"unused", armoured, "BQ"};
    // Cells follow the order of the columns: speaker, English name, alternate name. The second
    // speaker has no alternate, given as nullopt, to test the fall back to the plain name.
    speakers.cells = {{}, {armoured, std::string("Sir Plate"), std::string("Dame Plate")},
                      {std::string("BQ"), std::string("Baron"), std::nullopt}};
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(fixture::DemoDialogueRecipe()));
    qzPlatform::Get().SetLanguage(kLanguage_English);
    // Both tables are written and the language is chosen before Init, so the manager starts with
    // them in place.
    DialogueManager::Get().Init();
    {
        // The screen is scoped so that it is gone before the dialogue manager is closed.
        BodySwapEnv screen(true, false);
        screen.Update(kStep);
        auto label = [&](int32_t character) {
            return std::string(screen.GetRow(RowOf(screen, character, 0)).m_label->m_renderObject.GetText());
        };
        EXPECT_EQ(label(0), "Sir Plate");
        EXPECT_EQ(label(2), "Baron");
        EXPECT_EQ(label(3), "PlQ") << "no speaker row: the short name";
        for (int32_t character : {0, 2}) {
            // Characters 0 and 2 are male by default, so the female text counts as swapped for
            // both. The label then asks for the alternate name, and the body plays no part in it.
            screen.Apply(screen.GetRow(RowOf(screen, character, 0)), BodySwapEnv::kTextFemale);
        }
        screen.Update(kStep);
        EXPECT_EQ(label(0), "Dame Plate");
        EXPECT_EQ(label(2), "Baron") << "no alternate name";
        screen.Apply(screen.GetRow(RowOf(screen, 0, 0)), BodySwapEnv::kTextMale);
        screen.Update(kStep);
        EXPECT_EQ(label(0), "Sir Plate");
    }
    DialogueManager::Get().Close();
}

TEST_F(BodySwapEnvTest, TheBandsMaskTheListAndTheRowsScrollOneSpacing) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    BodySwapEnv screen(true, false);
    screen.Update(kStep);
    ASSERT_EQ(screen.m_pBands->GetLastTriangleVertCount(), 12u) << "two filled boxes";
    const qzShapeVertex* v = screen.m_pBands->GetTriangleVerts();
    // Each pair holds the lowest and highest y seen so far, starting from values that any vertex
    // will replace.
    float top[2] = {1e9f, -1e9f}, bottom[2] = {1e9f, -1e9f};
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(v[i].colour, 0xff000000u);
        // Each box is two triangles, six vertices. The first six belong to the top band and the
        // other six to the bottom one.
        float* band = i < 6 ? top : bottom;
        band[0] = std::min(band[0], v[i].y);
        band[1] = std::max(band[1], v[i].y);
        EXPECT_NEAR(std::abs(v[i].x), 1000.0f, 1e-3f);
    }
    // The bands cover y from 6.72 to 16.32 and from -16.8 to -7.2, which leaves the list a window
    // from -7.2 to 6.72. The frame of row 0 stands at 6.4, inside the window. The frame of row 5
    // stands at 6.4 - 14 = -7.6, already in the bottom band.
    EXPECT_NEAR(top[0], 11.52f - 4.8f, 1e-4f);
    EXPECT_NEAR(top[1], 11.52f + 4.8f, 1e-4f);
    EXPECT_NEAR(bottom[0], -12.0f - 4.8f, 1e-4f);
    EXPECT_NEAR(bottom[1], -12.0f + 4.8f, 1e-4f);

    // The fifth step down scrolls: every row rises one spacing over the tween, and the slider's knob moves.
    const float before = screen.GetRow(7).GetPosition().y;
    const float knob = screen.m_pSlider->GetKnob()->m_localOffset.y;
    // Rows 0 to 4 are shown at first, so the fifth move selects row 5 and starts the tween.
    // IsScrolling is true from the move itself, before any update.
    for (int32_t i = 0; i < 5; ++i) screen.MoveVertical(1);
    ASSERT_TRUE(screen.IsScrolling());
    screen.Update(kStep);
    EXPECT_GT(screen.GetRow(7).GetPosition().y, before);
    EXPECT_LT(screen.GetRow(7).GetPosition().y, before + 2.8f - 0.1f) << "eased, not at once";
    // Ten more updates are enough for the tween to end. The row then rests exactly 2.8 higher, one
    // row spacing, and its label keeps its offset of -0.96 from the row.
    for (int i = 0; i < 10; ++i) screen.Update(kStep);
    EXPECT_FALSE(screen.IsScrolling());
    EXPECT_NEAR(screen.GetRow(7).GetPosition().y, before + 2.8f, 1e-4f);
    EXPECT_NEAR(screen.GetRow(7).m_label->m_position.y, before + 2.8f - 0.96f, 1e-4f) << "its pieces follow";
    EXPECT_LT(screen.m_pSlider->GetKnob()->m_localOffset.y, knob);
}

}  // namespace body_swap_env_test
