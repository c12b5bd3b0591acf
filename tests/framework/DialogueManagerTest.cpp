/*
 * Runs dialogue from string tables written to a scratch folder, with pad input fed in by hand.
 * WriteDialogue stores the rows and has the manager load them, Start lays out the pages, and Frame
 * then advances the controller and the manager together. The tests follow a dialogue through row
 * lookup, page splitting, timed reveal and the choice of an option. The manager is a single shared
 * instance, so rows must be written before Start, and it is closed before the input and the render
 * environment go away.
 */
#include "framework/DialogueManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzTextComponent.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

namespace {
using Cells = std::vector<std::optional<std::string>>;
// Each value is used twice: in the input map as the pad button of an action, and in Frame as the
// index into the device's button values. Both sides must agree.
enum Pad { kA = 0, kLeft = 1, kRight = 2 };

// Rows: name, Speaker, NextID, NextID2, NextID3, Branch, Trigger, English.
struct Row {
    std::string name, speaker, next, next2, next3, branch, trigger, text;
};

class DialogueManagerTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont(DialogueManager::kFontPath);
        fixture::AnbRecipe portrait;
        portrait.images = {fixture::SolidAnbImage(8, 8, 0xff00ff00)};
        portrait.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("dialogue/portrait.anb", fixture::WriteAnb(portrait));
        fixture::StringTableRecipe speakers;
        speakers.columns = {"Speaker", "Portrait", "English", "VO", "Wildcard"};
        speakers.rows = {"unused", "sage", "hero"};
        // The first row has no cells, and the others fill only three of the five columns, leaving
        // VO and Wildcard out.
        speakers.cells = {Cells{}, Cells{std::string("sage"), std::string("dialogue/portrait.anb"), std::string("Sage")},
                          Cells{std::string("hero"), std::string("dialogue/portrait.anb"), std::string("Hero")}};
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
        auto map = fixture::WriteInputMap({{"buttonA", {{{fixture::kPad, kA}}}},
                                           {"left", {{{fixture::kPad, kLeft}}}},
                                           {"right", {{{fixture::kPad, kRight}}}}});
        m_map = map;
        // The map file is in the folder before the input object is created.
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
    }
    void TearDown() override {
        // The manager outlives the test, so its open dialogue is closed while the input and render
        // device still exist.
        DialogueManager::Get().Close();
        m_input.reset();
        qzRenderTestEnv::TearDown();
    }
    void WriteDialogue(const std::vector<Row>& rows) {
        fixture::StringTableRecipe table;
        table.columns = {"Speaker", "NextID", "NextID2", "NextID3", "Branch", "Trigger", "English"};
        for (const Row& row : rows) {
            table.rows.push_back(row.name);
            Cells cells;
            // The order must match table.columns, because cells are matched to columns by
            // position; the row name is the key and not a cell. An empty string becomes a missing
            // cell, so tests can write "" for a column they don't use.
            for (const std::string* cell : {&row.speaker, &row.next, &row.next2, &row.next3, &row.branch, &row.trigger,
                                            &row.text}) {
                cells.push_back(cell->empty() ? std::nullopt : std::optional<std::string>(*cell));
            }
            table.cells.push_back(cells);
        }
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(table));
        // Loads the file just written; without it the shared manager would not have this test's
        // rows.
        DialogueManager::Get().Init();
    }
    void Frame(std::initializer_list<int> buttons, float dt) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        // Buttons not listed are released, so a press is new only if the frame before left that
        // button out. The controller updates first so that the dialogue sees this frame's input.
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(dt);
        DialogueManager::Get().Update(dt);
    }
    fixture::Bytes m_map;
    std::unique_ptr<qzInput> m_input;
};
}  // namespace

TEST_F(DialogueManagerTest, PrefixFallsBackToDefaultThenToTheFirstHero) {
    WriteDialogue({{"DEF_hello", "sage", "", "", "", "", "", "default"},
                   {"TQM_hello", "sage", "", "", "", "", "", "first hero"},
                   {"PLQ_only", "sage", "", "", "", "", "", "alchemist"},
                   {"TQM_bye", "sage", "", "", "", "", "", "first bye"}});
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = false;
    struct Case {
        int32_t character;
        const char* key;
        const char* text;
    };
    // Character 3 uses the prefix PLQ_. For "hello" there is no PLQ_ row, so DEF_hello wins even
    // though TQM_hello exists; "bye" has neither, so TQM_bye is taken. Character 0 uses TQM_
    // itself and finds it ahead of the default.
    const Case cases[] = {{3, "hello", "default"}, {3, "only", "alchemist"}, {3, "bye", "first bye"},
                          {0, "hello", "first hero"}};
    for (const Case& c : cases) {
        dialogue.m_characterIndex = c.character;
        ASSERT_TRUE(dialogue.Start(c.key, true));
        EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), c.text) << c.key;
    }
}

TEST_F(DialogueManagerTest, PagesFromLinesShareOneTextAndTheSameSpeakerShowsNoName) {
    WriteDialogue({{"long", "sage", "more", "", "", "", "", "a\nb\nc\nd\ne\nf\ng"},
                   {"more", "sage", "", "", "", "", "TriggerDone", "again"}});
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = true;
    ASSERT_TRUE(dialogue.Start("long", false));
    ASSERT_EQ(dialogue.GetPageCount(), 4u) << "seven lines make three pages, then one for the next row";
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(dialogue.GetPage(p).firstLine, p * 3);
        EXPECT_EQ(dialogue.GetPage(p).text, dialogue.GetPage(0).text);
        EXPECT_EQ(dialogue.GetPage(p).ownsText, p == 0);
    }
    // Four letters of "Sage" plus the two characters of ": " make 6.
    EXPECT_EQ(dialogue.GetPage(0).indent, 6u) << "Sage and the separator";
    EXPECT_EQ(dialogue.GetPage(3).indent, 0u);
    EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Sage: a\nb\nc\nd\ne\nf\ng");
    EXPECT_STREQ(dialogue.GetPage(3).text->m_renderObject.GetText(), "again") << "same speaker: no name";
    EXPECT_EQ(dialogue.GetPage(3).trigger, "TriggerDone");
}

TEST_F(DialogueManagerTest, RevealAt24PerSecondAndFastForwardOnAPress) {
    const std::string glyphs(48, 'x');
    WriteDialogue({{"line", "sage", "", "", "", "", "", glyphs}, {"two", "sage", "", "", "", "", "", glyphs}});
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = false;
    ASSERT_TRUE(dialogue.Start("line", false));
    // All 48 glyphs are laid out at once; revealing them takes 48 / 24 = 2 s.
    ASSERT_EQ(dialogue.GetPage(0).text->m_renderObject.GetShownGlyphCount(), 48);
    Frame({}, 0.0f);  // Start waits for the confirm button to be released
    for (int i = 0; i < 19; ++i) Frame({}, 0.1f);
    EXPECT_FALSE(dialogue.IsPageRevealed()) << "45.6 glyphs after 1.9 s";
    Frame({}, 0.1f);
    EXPECT_TRUE(dialogue.IsPageRevealed());
    EXPECT_FLOAT_EQ(dialogue.GetRevealedCount(), 48.0f);

    ASSERT_TRUE(dialogue.Start("two", false));
    Frame({}, 0.0f);
    Frame({}, 0.1f);
    Frame({kA}, 0.1f);  // 2.4 at the press, then 300 more per second
    // The press adds to the normal rate: 2.4 before it, then 2.4 + 30 in its frame, 34.8 of 48.
    // The page is still incomplete, so this press only speeds it up and does not end the dialogue.
    EXPECT_NEAR(dialogue.GetRevealedCount(), 4.8f + 30.0f, 1e-3f);
    EXPECT_FALSE(dialogue.IsFinished());
}

TEST_F(DialogueManagerTest, TwoOptionsSitAtTheirSharesAndPickTheirTargets) {
    // Branch names the first option row, and that row's NextID links to the next option, not to a
    // reply. The targets come from the asking row: NextID for the first option, NextID2 for the
    // second.
    WriteDialogue({{"ask", "sage", "yes_reply", "TriggerNo", "", "ask_yes", "", "Well?"},
                   {"ask_yes", "sage", "ask_no", "", "", "", "", "Yes"},
                   {"ask_no", "sage", "", "", "", "", "", "No"},
                   {"yes_reply", "hero", "", "", "", "", "", "Good"}});
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("ask", false));
    Frame({}, 0.0f);
    // Far longer than the short question needs, so the page is complete and the options are up.
    Frame({}, 5.0f);
    ASSERT_EQ(dialogue.GetOptionCount(), 2u);
    const float anchorX = -20.0f + 5.5f;
    // The offsets 8.5 and 25.5 are a quarter and three quarters of 34.
    EXPECT_FLOAT_EQ(dialogue.GetOption(0).text->m_position.x, anchorX + 8.5f);
    EXPECT_FLOAT_EQ(dialogue.GetOption(1).text->m_position.x, anchorX + 25.5f);
    EXPECT_EQ(dialogue.GetOption(0).target, "yes_reply");
    EXPECT_EQ(dialogue.GetOption(1).target, "TriggerNo");

    Frame({kRight}, 1.0f / 60.0f);
    EXPECT_EQ(dialogue.GetSelectedOption(), 1);
    Frame({kA}, 1.0f / 60.0f);
    EXPECT_TRUE(dialogue.IsFinished());
    // No row is named TriggerNo, so picking it ends the dialogue and leaves the name as a trigger.
    // It stays set, and counts as running, until ClearTrigger.
    EXPECT_TRUE(dialogue.HasTrigger("TriggerNo"));
    EXPECT_TRUE(dialogue.IsRunning("TriggerNo"));
    dialogue.ClearTrigger();
    EXPECT_FALSE(dialogue.HasTrigger("TriggerNo"));
}
