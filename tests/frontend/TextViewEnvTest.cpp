// The text viewer on the interface rig: a menus table of fifteen rows in two languages, stepped, jumped to,
// switched and reloaded, with the "jump" command gone once the viewer is; the kit's dialogue row played.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fixture/qzDemoDialogue.h"
#include "frontend/TextViewEnv.h"
#include "hud/InterfaceRig.h"
#include "media/DialogueManager.h"
#include "qzConsole.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "tables/GameState.h"
#include "support/qzStateRequest.h"

namespace text_view_env_test {

// The viewer numbers its files from 0: dialogue/dialogue.stb, the speakers table, menus/menus.stb,
// menus/credits.stb. The fly test depends on there being four, since four presses bring it back to
// 2.
constexpr int32_t kMenusFile = 2;
constexpr int32_t kRows = 15;
constexpr int kFly = 4, kSelect = 15;

class TextViewRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(TextViewEnv::kHelpFont);
        WritePixelTestFont(TextViewEnv::kLineFont);
        // The table must be in the folder before a viewer is opened. Cells follow the order of the
        // columns, so row 7 holds "key7" in English and "DE 7" in German.
        fixture::StringTableRecipe strings;
        strings.columns = {"English", "German"};
        for (int32_t r = 0; r < kRows; ++r) {
            strings.rows.push_back("key" + std::to_string(r));
            // As in the kit's tables, the English text is the key.
            strings.cells.push_back({"key" + std::to_string(r), "DE " + std::to_string(r)});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"fly", {{{fixture::kPad, kFly}}}},
                                        {"select", {{{fixture::kPad, kSelect}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "text view map"));
        // The language, world state and file index outlive any one viewer, so their values are
        // kept here and put back in TearDown.
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        m_savedState = qzWorldManager::s_currentState;
        // The F4 test expects a request for this same state.
        qzWorldManager::s_currentState = GAMESTATE_TEXT_DISPLAY;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        m_savedFile = TextViewEnv::GetFileIndex();
        TextViewEnv::SetFileIndex(kMenusFile);
        // The row of each file is remembered outside the viewer; forgetting it keeps one test's
        // position from leaking into the next.
        TextViewEnv::ForgetLines();
    }
    void TearDown() override {
        // The viewer goes first, while the dialogue manager, the input and the rig's folder are
        // still there.
        m_env.reset();
        DialogueManager::Get().Close();
        DropStateRequest();
        qzWorldManager::s_currentState = m_savedState;
        // The select test ends with only English offered, so every language is offered again.
        for (uint32_t l = 0; l < kLanguage_Count; ++l) qzPlatform::Get().SetLanguageOffered(l, true);
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        TextViewEnv::SetFileIndex(m_savedFile);
        TextViewEnv::ForgetLines();
        InterfaceRig::TearDown();
    }

    // make_unique builds the new viewer before the assignment deletes an old one. A test that
    // opens a second viewer therefore resets m_env first, so that two never overlap.
    TextViewEnv& Open() {
        m_env = std::make_unique<TextViewEnv>();
        return *m_env;
    }
    // One frame: the buttons given are down and the rest are up. An empty Step() between two
    // presses releases the button, so that the second counts as a new press and not as a hold.
    void Step(std::initializer_list<int> buttons = {}) {
        Input(buttons);
        m_env->Update(kStep);
    }
    // Calls the command's handler directly, without the console. argc counts the command name too:
    // 2 with an argument, 1 without.
    void Jump(const char* argument) {
        qzConsoleArgs args;
        args.argc = argument ? 2 : 1;
        strcpy(args.argv[0], "jump");
        if (argument) strcpy(args.argv[1], argument);
        m_env->OnJumpCommand(args);
    }
    // Reads the row kept for the menus table, whichever file the viewer is showing.
    int32_t Line() const { return TextViewEnv::GetLineIndex(kMenusFile); }
    std::string LineText() const { return m_env->GetLineText()->m_renderObject.GetText(); }
    std::string Info() const { return m_env->GetInfoText()->m_renderObject.GetText(); }
    static bool JumpListed() {
        for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
            if (strcmp(c->m_name, TextViewEnv::kJumpCommand) == 0) return true;
        }
        return false;
    }

    std::unique_ptr<TextViewEnv> m_env;
    uint32_t m_savedLanguage = 0;
    int32_t m_savedState = 0;
    int32_t m_savedFile = 0;
};

using TextViewEnvTest = TextViewRig;

TEST_F(TextViewEnvTest, UpAndDownWrapAroundTheTable) {
    Open();
    Jump("key0");
    // From row 0, up goes to -1, which wraps to 14.
    Step({kUp});
    EXPECT_EQ(Line(), kRows - 1);
    EXPECT_EQ(LineText(), "key14");
    EXPECT_EQ(Info(), "Language: English\nFile: menus/menus.stb\nLine: 14 - key14");
    Step();
    Step({kDown});
    EXPECT_EQ(Line(), 0);
    EXPECT_EQ(LineText(), "key0");
    // Held on: the next step comes after 0.4 s, then every 0.033 s.
    for (int i = 0; i < 23; ++i) Step({kDown});
    EXPECT_EQ(Line(), 0);
    Step({kDown});
    Step({kDown});
    EXPECT_EQ(Line(), 1);
    Step({kDown});
    Step({kDown});
    EXPECT_EQ(Line(), 2);
}

TEST_F(TextViewEnvTest, JumpTakesNumbersAndKeys) {
    Open();
    struct Case {
        const char* argument;
        int32_t line;
        const char* text;
    };
    const Case cases[] = {
        {"12", 12, "key12"},
        {"key5", 5, "key5"},
        // No such row: -1 wrapped once to the last row.
        {"nokey", kRows - 1, "key14"},
        // 0 is read as a key, and no row is named "0".
        {"0", kRows - 1, "key14"},
        // Beyond twice the count: corrected once, still out of range.
        {"40", 40 - kRows, qzStringTableFormat::kErrNoRow},
    };
    for (const Case& c : cases) {
        // Every case starts from row 3, which none of them expects, so a jump that did nothing
        // would fail.
        Jump("3");
        Jump(c.argument);
        EXPECT_EQ(Line(), c.line) << c.argument;
        EXPECT_EQ(LineText(), c.text) << c.argument;
    }
    // Checks what the last case left behind, so "40" has to stay last: 40 - 15 = 25, and the
    // missing row gives the error text in place of its name as well.
    EXPECT_EQ(Info(), "Language: English\nFile: menus/menus.stb\nLine: 25 - ERR1: No string");
    // Without an argument nothing changes.
    Jump(nullptr);
    EXPECT_EQ(Line(), 25);
}

TEST_F(TextViewEnvTest, SelectSkipsLanguagesThePlatformDoesNotOffer) {
    qzPlatform& platform = qzPlatform::Get();
    platform.SetLanguage(kLanguage_English);
    // With two languages offered, select must pass over all the others to reach German, and come
    // round to English on the next press.
    for (uint32_t l = 0; l < kLanguage_Count; ++l) platform.SetLanguageOffered(l, l == kLanguage_English || l == kLanguage_German);
    Open();
    Jump("key7");
    Step({kSelect});
    EXPECT_EQ(platform.GetLanguage(), uint32_t(kLanguage_German));
    EXPECT_EQ(LineText(), "DE 7");
    // The line text follows the language, but the info text still ends in the English cell.
    EXPECT_EQ(Info(), "Language: German\nFile: menus/menus.stb\nLine: 7 - key7");
    Step();
    Step({kSelect});
    EXPECT_EQ(platform.GetLanguage(), uint32_t(kLanguage_English));
    EXPECT_EQ(LineText(), "key7");
    // Only the current language offered: it stays.
    platform.SetLanguageOffered(kLanguage_German, false);
    Step();
    Step({kSelect});
    EXPECT_EQ(platform.GetLanguage(), uint32_t(kLanguage_English));
}

TEST_F(TextViewEnvTest, FlySwitchesFilesAndAMissingTableShowsEmpty) {
    Open();
    Jump("key4");
    // The row is kept per file: credits starts at 0, not at the 4 left in menus, and "key4" is
    // back once the files have gone round.
    Step({kFly});
    EXPECT_EQ(TextViewEnv::GetFileIndex(), 3);
    // The credits table is not in the data.
    EXPECT_EQ(LineText(), TextViewEnv::kEmpty);
    EXPECT_EQ(Info(), "Language: English\nFile: menus/credits.stb\nLine: 0 - " + std::string(" "));
    // Stepping an unbound table moves the row number without wrapping.
    Step();
    Step({kUp});
    EXPECT_EQ(TextViewEnv::GetLineIndex(3), -1);
    Step();
    // Three presses with a release between them go 3, 0, 1, 2.
    Step({kFly});
    Step();
    Step({kFly});
    Step();
    Step({kFly});
    EXPECT_EQ(TextViewEnv::GetFileIndex(), kMenusFile);
    EXPECT_EQ(LineText(), "key4");
}

TEST_F(TextViewEnvTest, F4RequestsTheStateAgainAndTheNextViewerKeepsItsPlace) {
    Open();
    Jump("key9");
    const int f4 = qzKeyboard::FindKey(SDLK_F4);
    Key(f4, true);
    Step();
    // An assert, because the loop below reads effects that exist only with a request.
    ASSERT_TRUE(qzWorldManager::IsStatePending());
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_TEXT_DISPLAY);
    for (qzTransitionEffect* effect : qzWorldManager::s_effects) {
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetType(), TextViewEnv::kReloadType);
        EXPECT_FLOAT_EQ(effect->GetDuration(), 0.1f);
    }
    Key(f4, false);
    EXPECT_TRUE(JumpListed());
    // Deleting the viewer must also take its command off the console's list, or the list would
    // keep a handler without an owner.
    m_env.reset();
    EXPECT_FALSE(JumpListed());
    Open();
    EXPECT_EQ(TextViewEnv::GetFileIndex(), kMenusFile);
    EXPECT_EQ(LineText(), "key9");
    // The command reaches the new viewer through the console.
    qzConsole::Execute("jump 3");
    qzConsole::Update(kStep);
    EXPECT_EQ(Line(), 3);
}

TEST_F(TextViewEnvTest, OnlyARowOfTheDialogueTableOpensItsDialogue) {
    ASSERT_TRUE(fixture::WriteDemoDialogue(m_folder->GetPath()));
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(fixture::DemoDialogueRecipe()));
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
    // A menus row whose first cell names the dialogue row: showing it opens nothing.
    fixture::StringTableRecipe menus;
    // Replaces the fifteen-row table from SetUp, before the viewer is opened. The row's name and
    // its text differ on purpose: the info text shows the first cell, "splash_welcome", and not
    // "menu_row".
    menus.columns = {"English"};
    menus.rows = {"menu_row"};
    menus.cells = {{std::string(fixture::kDemoDialogueLine)}};
    m_folder->Write("menus/menus.stb", fixture::WriteStringTable(menus));
    const DialogueManager& dialogue = DialogueManager::Get();
    Open();
    Jump("menu_row");
    EXPECT_EQ(Info(), "Language: English\nFile: menus/menus.stb\nLine: 0 - splash_welcome");
    // The text alone matches a dialogue row, so no pages here means that the table decides, not
    // the text.
    EXPECT_EQ(dialogue.GetPageCount(), 0u);
    m_env.reset();

    // Set between the two viewers, so that the second one opens on the dialogue table.
    TextViewEnv::SetFileIndex(0);
    Open();
    Jump(fixture::kDemoDialogueLine);
    EXPECT_EQ(Info(), "Language: English\nFile: dialogue/dialogue.stb\nLine: 0 - splash_welcome");
    ASSERT_EQ(dialogue.GetPageCount(), 1u);
    EXPECT_FALSE(dialogue.IsFinished());
    ASSERT_NE(dialogue.GetPage(0).text, nullptr);
    EXPECT_NE(std::string(dialogue.GetPage(0).text->m_renderObject.GetText()).find("Welcome! A menu below"),
              std::string::npos);
    // On to the speakers table: the open dialogue is brought to its end and none is started.
    Step({kFly});
    EXPECT_EQ(TextViewEnv::GetFileIndex(), 1);
    // The pages are not checked here, only that the dialogue has run to its end.
    EXPECT_TRUE(dialogue.IsFinished());
}

}  // namespace text_view_env_test
