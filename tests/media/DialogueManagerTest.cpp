/*
 * Drives the shared DialogueManager through whole conversations, from table files to pages,
 * options and triggers. The fixture writes a font, a portrait and speakers, WriteDialogue adds the
 * rows and calls Init, Start turns rows into pages, and Frame passes buttons and time to the
 * controller and then to the manager. Tests that press buttons run a frame without any first,
 * because Start waits for the confirm button to be released. The manager, the language and the
 * save record outlive a test, so TearDown or the test itself puts back what was changed.
 */
#include "media/DialogueManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "frontend/BodySwapDisplayEnv.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzCamera.h"
#include "qzConsole.h"
#include "qzControllerDevicePC.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzTextComponent.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"
#include "qzFont.h"

namespace {
using Cells = std::vector<std::optional<std::string>>;
// SetUp binds actions to these indexes and Frame writes button values at the same indexes, so both
// have to go through this enum.
enum Pad { kA = 0, kLeft = 1, kRight = 2, kB = 3, kStart = 4 };

// Rows: name, Speaker, NextID, NextID2, NextID3, Branch, Trigger, English.
struct Row {
    // An empty string means that the cell is left out of the table, not that it holds empty text.
    std::string name, speaker, next, next2, next3, branch, trigger, text;
};

class DialogueManagerTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        // The device has to exist before a test loads the font or a portrait with it, which is
        // also why TearDown drops the fonts before the device.
        CreateDevice();
        WritePixelTestFont(DialogueManager::kFontPath);
        fixture::AnbRecipe portrait;
        portrait.images = {fixture::SolidAnbImage(8, 8, 0xff00ff00)};
        portrait.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("dialogue/portrait.anb", fixture::WriteAnb(portrait));
        fixture::StringTableRecipe speakers;
        speakers.columns = {"Speaker", "Portrait", "English", "VO", "Wildcard"};
        // The first row is a placeholder without cells and makes no speaker record: record 0 is
        // the sage, from the second row.
        speakers.rows = {"unused", "sage", "hero"};
        speakers.cells = {Cells{}, Cells{std::string("sage"), std::string("dialogue/portrait.anb"), std::string("Sage")},
                          Cells{std::string("hero"), std::string("dialogue/portrait.anb"), std::string("Hero")}};
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
        auto map = fixture::WriteInputMap({{"buttonA", {{{fixture::kPad, kA}}}},
                                           {"left", {{{fixture::kPad, kLeft}}}},
                                           {"right", {{{fixture::kPad, kRight}}}},
                                           {"buttonB", {{{fixture::kPad, kB}}}},
                                           {"start", {{{fixture::kPad, kStart}}}}});
        m_map = map;
        // The map file has to be in place before the input that uses it is made.
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
        const DialogueManager& dialogue = DialogueManager::Get();
        m_choices = {dialogue.m_characterIndex, dialogue.m_showNames, dialogue.m_skipAllowed};
    }
    // The suite shares a process: the manager is closed with the choices a test may set put back, and its font
    // (loaded on this test's device) is destroyed with the glyph pools emptied, before the device goes.
    void TearDown() override {
        DialogueManager& dialogue = DialogueManager::Get();
        dialogue.Close();
        dialogue.m_characterIndex = m_choices.m_characterIndex;
        dialogue.m_showNames = m_choices.m_showNames;
        dialogue.m_skipAllowed = m_choices.m_skipAllowed;
        m_input.reset();
        qzFont::DestroyAll();
        qzFont::ResetPoolsForTests();
        qzRenderTestEnv::TearDown();
    }
    // Each call replaces the whole table and runs Init again. A test with its own speaker table
    // has to write that file before calling this, or Init would still see the one from SetUp.
    void WriteDialogue(const std::vector<Row>& rows) {
        fixture::StringTableRecipe table;
        table.columns = {"Speaker", "NextID", "NextID2", "NextID3", "Branch", "Trigger", "English"};
        for (const Row& row : rows) {
            table.rows.push_back(row.name);
            Cells cells;
            // The order of these pointers has to match the column list above, because a cell
            // belongs to a column by its position. The row's name is not a cell and goes into
            // rows.
            for (const std::string* cell : {&row.speaker, &row.next, &row.next2, &row.next3, &row.branch, &row.trigger,
                                            &row.text}) {
                cells.push_back(cell->empty() ? std::nullopt : std::optional<std::string>(*cell));
            }
            table.cells.push_back(cells);
        }
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(table));
        DialogueManager::Get().Init();
    }
    // Button values are set from scratch on every call, so a button named in two calls in a row is
    // held, not pressed twice; a second press needs a call without it in between. The controller
    // is updated before the manager so that the press counts in the same frame.
    void Frame(std::initializer_list<int> buttons, float dt) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(dt);
        DialogueManager::Get().Update(dt);
    }
    fixture::Bytes m_map;
    std::unique_ptr<qzInput> m_input;
    struct {
        int32_t m_characterIndex;
        bool m_showNames, m_skipAllowed;
    } m_choices{};
};
}  // namespace

// With true as its second argument Start accepts a key without its prefix. The character's own
// prefix is tried first, so character 0 gets TQM_hello although DEF_hello exists. Next comes DEF_,
// which gives character 3 "default" for hello, and last TQM_, which gives it "first bye" since
// neither PLQ_bye nor DEF_bye exists.
TEST_F(DialogueManagerTest, PrefixFallsBackToDefaultThenToTheFirstHero) {
    WriteDialogue({{"DEF_hello", "sage", "", "", "", "", "", "default"},
                   {"TQM_hello", "sage", "", "", "", "", "", "first hero"},
                   {"PLQ_only", "sage", "", "", "", "", "", "alchemist"},
                   {"TQM_bye", "sage", "", "", "", "", "", "first bye"}});
    DialogueManager& dialogue = DialogueManager::Get();
    // Names are off so that the page text equals the cell, with no "Sage: " before it.
    dialogue.m_showNames = false;
    struct Case {
        int32_t character;
        const char* key;
        const char* text;
    };
    const Case cases[] = {{3, "hello", "default"}, {3, "only", "alchemist"}, {3, "bye", "first bye"},
                          {0, "hello", "first hero"}};
    for (const Case& c : cases) {
        dialogue.m_characterIndex = c.character;
        ASSERT_TRUE(dialogue.Start(c.key, true));
        EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), c.text) << c.key;
    }
}

// A page holds up to three lines, so seven lines start pages at 0, 3 and 6 and the third page has
// a single line. These pages are windows on one text component. Just the first is marked as its
// owner, which keeps the shared component from being released once per page.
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
    EXPECT_EQ(dialogue.GetPage(0).indent, 6u) << "Sage and the separator";
    EXPECT_EQ(dialogue.GetPage(3).indent, 0u);
    EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Sage: a\nb\nc\nd\ne\nf\ng");
    EXPECT_STREQ(dialogue.GetPage(3).text->m_renderObject.GetText(), "again") << "same speaker: no name";
    EXPECT_EQ(dialogue.GetPage(3).trigger, "TriggerDone");
}

// 48 glyphs at 24 per second need 2 s: nineteen steps of 0.1 s reach 45.6, and the twentieth
// reaches 48, where the voice ends together with the reveal.
TEST_F(DialogueManagerTest, RevealAt24PerSecondAndFastForwardOnAPress) {
    const std::string glyphs(48, 'x');
    WriteDialogue({{"line", "sage", "", "", "", "", "", glyphs}, {"two", "sage", "", "", "", "", "", glyphs}});
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = false;
    ASSERT_TRUE(dialogue.Start("line", false));
    ASSERT_EQ(dialogue.GetPage(0).text->m_renderObject.GetShownGlyphCount(), 48);
    Frame({}, 0.0f);  // Start waits for the confirm button to be released
    for (int i = 0; i < 19; ++i) Frame({}, 0.1f);
    EXPECT_FALSE(dialogue.IsPageRevealed()) << "45.6 glyphs after 1.9 s";
    EXPECT_TRUE(dialogue.IsVoicePlaying()) << "the voice runs while the text reveals";
    Frame({}, 0.1f);
    EXPECT_TRUE(dialogue.IsPageRevealed());
    EXPECT_FALSE(dialogue.IsVoicePlaying());
    EXPECT_FLOAT_EQ(dialogue.GetRevealedCount(), 48.0f);

    ASSERT_TRUE(dialogue.Start("two", false));
    Frame({}, 0.0f);
    Frame({}, 0.1f);
    // The earlier step gave 2.4 glyphs. This one adds its usual 2.4 and a further 300 x 0.1 = 30,
    // so 34.8 of 48 are out. The press speeds up the page but does not turn it, so the
    // conversation goes on.
    Frame({kA}, 0.1f);  // 2.4 at the press, then 300 more per second
    EXPECT_NEAR(dialogue.GetRevealedCount(), 4.8f + 30.0f, 1e-3f);
    EXPECT_FALSE(dialogue.IsFinished());
}

// A stage environment is built and destroyed in its own block while the page is still revealing.
// No Frame follows, so the pages and the voice have to be gone through that alone and not through
// a later update.
TEST_F(DialogueManagerTest, TheEndOfTheStageEndsTheConversationAndItsVoice) {
    WriteDialogue({{"line", "sage", "", "", "", "", "", std::string(48, 'x')}});
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("line", false));
    Frame({}, 0.0f);
    Frame({}, 0.1f);
    ASSERT_TRUE(dialogue.IsVoicePlaying());
    { tqEnv env(kGameStateMode_Stage); }
    EXPECT_FALSE(dialogue.IsVoicePlaying());
    EXPECT_EQ(dialogue.GetPageCount(), 0u);
    EXPECT_TRUE(dialogue.IsFinished());
}

// The asking row's Branch names the first option row, and that option's NextID names the second.
// The targets come from the asking row: its NextID belongs to the first option and its NextID2 to
// the second.
TEST_F(DialogueManagerTest, TwoOptionsSitAtTheirSharesAndPickTheirTargets) {
    WriteDialogue({{"ask", "sage", "yes_reply", "TriggerNo", "", "ask_yes", "", "Well?"},
                   {"ask_yes", "sage", "ask_no", "", "", "", "", "Yes"},
                   {"ask_no", "sage", "", "", "", "", "", "No"},
                   {"yes_reply", "hero", "", "", "", "", "", "Good"}});
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("ask", false));
    Frame({}, 0.0f);
    // Five seconds are worth 120 glyphs, far more than the question has, so the page is complete
    // and its options are there to be checked.
    Frame({}, 5.0f);
    ASSERT_EQ(dialogue.GetOptionCount(), 2u);
    // The text anchor is 5.5 to the right of the left edge, as the frame test below also expects.
    // The offsets 8.5 and 25.5 are one quarter and three quarters of 34, which puts each option at
    // the middle of its half.
    const float anchorX = -20.0f + 5.5f;
    EXPECT_FLOAT_EQ(dialogue.GetOption(0).text->m_position.x, anchorX + 8.5f);
    EXPECT_FLOAT_EQ(dialogue.GetOption(1).text->m_position.x, anchorX + 25.5f);
    EXPECT_EQ(dialogue.GetOption(0).target, "yes_reply");
    EXPECT_EQ(dialogue.GetOption(1).target, "TriggerNo");

    // The cursor frames the selected option and follows the selection.
    CornerCursor* cursor = dialogue.GetCursor();
    ASSERT_NE(cursor, nullptr);
    // Both comparisons are strict, so the option has to be inside the cursor. After the move both
    // options are tested, because a cursor grown to cover the two would pass the first check
    // alone.
    auto framed = [&](uint32_t option) {
        const float x = dialogue.GetOption(option).text->m_position.x;
        return cursor->GetMin().x < x && x < cursor->GetMax().x;
    };
    EXPECT_TRUE(framed(0));
    Frame({kRight}, 1.0f / 60.0f);
    EXPECT_EQ(dialogue.GetSelectedOption(), 1);
    EXPECT_TRUE(framed(1));
    EXPECT_FALSE(framed(0));
    // TriggerNo is not the name of a row, so picking it ends the conversation and leaves the name
    // behind as the trigger until ClearTrigger. A target that names a row, such as yes_reply,
    // opens that row's page instead.
    Frame({kA}, 1.0f / 60.0f);
    EXPECT_TRUE(dialogue.IsFinished());
    EXPECT_TRUE(dialogue.HasTrigger("TriggerNo"));
    EXPECT_TRUE(dialogue.IsRunning("TriggerNo"));
    dialogue.ClearTrigger();
    EXPECT_FALSE(dialogue.HasTrigger("TriggerNo"));
}

TEST_F(DialogueManagerTest, FramesAndPortraitShowWithAPageAndTheArrowBlinksBeforeTheLastPage) {
    WriteDialogue({{"first", "sage", "second", "", "", "", "", "One"}, {"second", "hero", "", "", "", "", "", "Two"}});
    DialogueManager& dialogue = DialogueManager::Get();
    TiledRectAnim* text = dialogue.GetTextFrame();
    TiledRectAnim* portrait = dialogue.GetPortraitFrame();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(portrait, nullptr);
    // The expected positions follow from the screen camera: half a view to the left of its eye and
    // half a view above it. The device's border offset is added to the top but not to the left
    // edge.
    const qzCamera& camera = qzCamera::GetScreen();
    const float left = camera.GetEye().x - camera.GetViewWidth() * 0.5f;
    const float top = camera.GetEye().y + camera.GetViewHeight() * 0.5f + m_device->GetBorderOffset().y;
    EXPECT_EQ(text->GetColumns(), 22u);
    EXPECT_EQ(portrait->GetColumns(), 3u);
    EXPECT_EQ(portrait->GetRows(), 3u);
    EXPECT_FLOAT_EQ(text->m_position.x, left + 4.8f);
    EXPECT_FLOAT_EQ(portrait->m_position.x, left);
    EXPECT_FLOAT_EQ(portrait->m_position.y, top);
    EXPECT_FLOAT_EQ(dialogue.GetTextAnchor().x, left + 5.5f);
    EXPECT_FLOAT_EQ(dialogue.GetPortraitPosition().y, top - 2.4f);
    EXPECT_FALSE(text->IsVisible()) << "idle";

    ASSERT_TRUE(dialogue.Start("first", false));
    Frame({}, 0.0f);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_TRUE(portrait->IsVisible());
    EXPECT_TRUE(dialogue.GetPage(0).portrait->m_visible);
    EXPECT_FALSE(dialogue.GetPage(0).japanesePortrait->m_visible);
    Frame({}, 5.0f);  // page complete; the arrow time was still 0 for this update
    EXPECT_FALSE(dialogue.GetArrow()->m_visible);
    // Shown while trunc(arrow time x 60) mod 80 is above 40; each update looks at the time before its step.
    const struct {
        float seenAt, dt;
        bool shown;
    } blink[] = {{5.0f, 0.0f, true}, {5.0f, 0.25f, true}, {5.25f, 0.25f, true}, {5.5f, 0.5f, false},
                 {6.0f, 0.25f, false}, {6.25f, 0.25f, true}};
    // Times 5.0 and 5.25 give 300 and 315, which leave 60 and 75: shown. 5.5 gives 330 and leaves
    // 10, and 6.0 gives 360 and leaves exactly 40, which is not above 40: both hidden. 6.25 gives
    // 375 and leaves 55: shown again. The first step adds no time, so the second also looks at
    // 5.0.
    for (const auto& step : blink) {
        Frame({}, step.dt);
        EXPECT_EQ(dialogue.GetArrow()->m_visible != 0, step.shown) << "arrow time " << step.seenAt;
    }
    // A step of 0 s lets the press turn the page without revealing anything of the next one.
    Frame({kA}, 0.0f);
    ASSERT_EQ(dialogue.GetCurrentPage(), 1u);
    // The first step completes the last page, so in the two after it an unfinished text cannot be
    // the reason for the hidden arrow.
    for (float dt : {5.0f, 0.0f, 0.25f}) {
        Frame({}, dt);
        EXPECT_FALSE(dialogue.GetArrow()->m_visible) << "never on the last page";
    }
    Frame({kA}, 0.0f);
    EXPECT_TRUE(dialogue.IsFinished());
    // The frames follow the state at the next update, so one more frame has to run after the end
    // before they are hidden.
    Frame({}, 0.0f);
    EXPECT_FALSE(text->IsVisible());
    EXPECT_FALSE(portrait->IsVisible());
}

// Two records share the speaker name "hero" and are told apart by their Wildcard cell: TQM_ goes
// with character 0 and PLQ_ with character 3. The index -1 stands for the current
// m_characterIndex, while any other index used here is looked up as given.
TEST_F(DialogueManagerTest, CharacterPortraitAndNameComeFromTheCharactersOwnSpeakerRecord) {
    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "Portrait", "English", "VO", "Wildcard", "PortraitKing"};
    speakers.rows = {"unused", "sage", "hero", "hero_alt"};
    speakers.cells = {Cells{},
                      Cells{std::string("sage"), std::string("dialogue/portrait.anb"), std::string("Sage"),
                            std::string("no_such_event")},
                      Cells{std::string("hero"), std::string("dialogue/charPortraitE.anb"), std::string("Hero"),
                            std::nullopt, std::string("TQM_"), std::string("dialogue/crowned.anb")},
                      Cells{std::string("hero"), std::string("dialogue/portrait.anb"), std::string("Alchemist"),
                            std::nullopt, std::string("PLQ_")}};
    // This has to come before WriteDialogue, whose Init reads the speakers. No files are written
    // for charPortraitE.anb and crowned.anb, which is enough because the test compares paths and
    // starts no conversation.
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    WriteDialogue({{"line", "sage", "", "", "", "", "", "x"}});
    DialogueManager& dialogue = DialogueManager::Get();
    EXPECT_EQ(dialogue.GetSpeakerRecord(0)->voiceEvent, -1) << "a VO name no event has";
    EXPECT_EQ(dialogue.GetSpeakerRecord(1)->voiceEvent, DialogueManager::kNoVoice) << "an empty VO cell";

    dialogue.m_characterIndex = 3;
    EXPECT_STREQ(dialogue.GetCharacterName(-1), "Alchemist");
    EXPECT_STREQ(dialogue.GetCharacterName(0), "Hero");
    EXPECT_STREQ(dialogue.GetCharacterPortrait(0), "dialogue/charPortraitE.anb");
    EXPECT_EQ(dialogue.GetCharacterName(1), nullptr) << "no record of that character";
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t type = slot.uPlayerType;
    // Player type 3 in the save makes character 0 use its PortraitKing cell. The type is put back
    // before the Japanese check, which expects a path built from the ordinary portrait.
    slot.uPlayerType = 3;
    EXPECT_STREQ(dialogue.GetCharacterPortrait(0), "dialogue/crowned.anb");
    slot.uPlayerType = type;
    // The Japanese path is the ordinary one with JPN before the extension. The language belongs to
    // the process, so it goes back to 0 straight after the check.
    qzPlatform::Get().SetLanguage(kLanguage_JapaneseKana);
    EXPECT_STREQ(dialogue.GetCharacterPortrait(0), "dialogue/charPortraitEJPN.anb");
    qzPlatform::Get().SetLanguage(0);
    dialogue.m_characterIndex = 0;
    dialogue.Close();
    EXPECT_EQ(dialogue.GetCharacterPortrait(0), nullptr) << "not initialised";
}

// The donation costs 800 here. With 799 nothing changes; with 800 no money is left, bit 0x20 joins
// 0x10 to make 0x30, and 800 is added to the money spent. The refused case has to run first,
// because the paid one changes the record that both expect to start from.
TEST_F(DialogueManagerTest, DonationTriggersTakeTheMoneyOrAskForMore) {
    WriteDialogue({{"offer", "sage", "", "", "", "", "TriggerArmorDonate", "Give?"},
                   {"DEF_curioUpgrade_jar_needmore", "sage", "", "", "", "", "", "Need more"}});
    tqWorld world(nullptr, 0);
    Player player("Player", world.m_pEnv, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    world.m_pEnv->m_pPlayer[0] = &player;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord saved = slot;
    slot.uDonation = 0x10;  // the first armour donation made
    slot.uMoneySpent = 0;
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = true;

    struct Case {
        uint32_t money;
        uint32_t moneyLeft, donation, spent;
        bool askedForMore;
    };
    const Case cases[] = {{799, 799, 0x10, 0, true}, {800, 0, 0x30, 800, false}};
    for (const Case& c : cases) {
        player.m_money = c.money;
        ASSERT_TRUE(dialogue.Start("offer", false));
        Frame({}, 0.0f);
        Frame({}, 5.0f);
        EXPECT_EQ(world.m_display, 0) << "cleared while a page shows";
        // This press ends the one-page offer and so fires its trigger. If the money is short, the
        // needmore row is started within the same update, which is why the manager is not finished
        // and page 0 already holds the new text.
        Frame({kA}, 0.0f);
        EXPECT_EQ(player.GetMoney(), c.moneyLeft) << c.money;
        EXPECT_EQ(slot.uDonation, c.donation) << c.money;
        EXPECT_EQ(slot.uMoneySpent, c.spent) << c.money;
        EXPECT_EQ(!dialogue.IsFinished(), c.askedForMore) << c.money;
        if (c.askedForMore) {
            EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Sage: Need more");
        }
        // After the refused case the needmore page is still open; it is dropped so that the next
        // case starts with no lines.
        dialogue.ClearLines();
    }
    // player is declared after world and is therefore destroyed first. Its pointer is taken out so
    // that the world is not left holding a dead object.
    world.m_pEnv->m_pPlayer[0] = nullptr;
    slot = saved;
}

// The lead byte is passed by value and the cursor stands on the byte after it. The decoder leaves
// the cursor just past the last byte it used, so each ++cursor below steps over the next lead byte
// before the following call.
TEST(Utf8, DecodeAndLengthAgreeWithTheEnginesReader) {
    const char* text = "a\xC3\xA9\xE3\x80\x8C\xF0\x9F\x98\x80";
    const char* cursor = text + 2;  // past the lead byte of the e-acute
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) + 0x29 = 0xE9. In the same way
    // E3 80 8C gives 0x3000 + 0 + 0x0C = 0x300C.
    EXPECT_EQ(Utf8DecodeNext(0xC3, &cursor), 0xE9u);
    EXPECT_EQ(cursor, text + 3);
    ++cursor;
    EXPECT_EQ(Utf8DecodeNext(0xE3, &cursor), 0x300Cu);
    ++cursor;
    EXPECT_EQ(Utf8DecodeNext(0xF0, &cursor), 0x1F600u);
    // 0xFF can start no UTF-8 sequence, and the decoder reports that as 0.
    const char invalid[] = "\xFF";
    cursor = invalid + 1;
    EXPECT_EQ(Utf8DecodeNext(0xFF, &cursor), 0u);

    struct Case {
        const char* text;
        uint32_t length;
    };
    // Counting stops at the first byte that breaks the encoding and keeps the characters before
    // it: 2 for a stray 0x80 after "ab", 1 for 0xF8 after "a", 0 for a sequence cut short by the
    // terminator. The literals are split because a hex escape would otherwise take the letters
    // after it as further digits.
    const Case cases[] = {{"", 0}, {"abc", 3}, {text, 4}, {"ab\x80" "cd", 2}, {"a\xF8" "b", 1}, {"\xE3\x80", 0}};
    for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
}

TEST_F(DialogueManagerTest, CancelFirstMovesToTheLastOptionAndStartConfirmsWhileOptionsShow) {
    WriteDialogue({{"ask", "sage", "yes_reply", "TriggerNo", "", "ask_yes", "", "Well?"},
                   {"ask_yes", "sage", "ask_no", "", "", "", "", "Yes"},
                   {"ask_no", "sage", "", "", "", "", "", "No"},
                   {"yes_reply", "hero", "", "", "", "", "", "Good"}});
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("ask", false));
    Frame({}, 0.0f);
    Frame({}, 5.0f);
    ASSERT_EQ(dialogue.GetOptionCount(), 2u);
    Frame({kB}, 1.0f / 60.0f);
    EXPECT_EQ(dialogue.GetSelectedOption(), 1) << "the cancel button moves to the last option";
    EXPECT_FALSE(dialogue.IsFinished());
    Frame({}, 1.0f / 60.0f);
    Frame({kLeft}, 1.0f / 60.0f);
    ASSERT_EQ(dialogue.GetSelectedOption(), 0);
    Frame({}, 1.0f / 60.0f);
    // While options show, start acts as confirm and not as skip. yes_reply names a row, so its
    // page takes the place of the question as page 0.
    Frame({kStart}, 1.0f / 60.0f);
    EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Hero: Good") << "start picks the option";
}

// A skip runs to the end of the conversation unless a page with a Branch lies ahead, where the
// player still has to choose. In the plain case the trigger comes from plain2, a page that was
// never on screen, so skipping does not lose it.
TEST_F(DialogueManagerTest, SkipJumpsToABranchPageOrEndsTheConversation) {
    WriteDialogue({{"plain", "sage", "plain2", "", "", "", "", "One"},
                   {"plain2", "sage", "", "", "", "", "TriggerEnd", "Two"},
                   {"branchy", "sage", "branchy2", "", "", "", "", "One"},
                   {"branchy2", "sage", "x", "y", "", "branchy_a", "", "Pick"},
                   {"branchy_a", "sage", "", "", "", "", "", "A"}});
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.Start("plain", false));
    Frame({}, 0.0f);
    Frame({kStart}, 0.0f);
    EXPECT_TRUE(dialogue.IsFinished());
    EXPECT_TRUE(dialogue.WasSkipped());
    EXPECT_TRUE(dialogue.HasTrigger("TriggerEnd")) << "the last page's trigger";

    ASSERT_TRUE(dialogue.Start("branchy", false));
    Frame({}, 0.0f);
    Frame({kStart}, 0.0f);
    EXPECT_FALSE(dialogue.IsFinished());
    // The conversation before this one was skipped, so the flag must have been cleared since then.
    EXPECT_FALSE(dialogue.WasSkipped());
    EXPECT_EQ(dialogue.GetCurrentPage(), dialogue.GetPageCount() - 1);
    // No time passes in these frames, so the count cannot come from the reveal speed; the skip
    // sets it outright, far above the length of the text.
    EXPECT_FLOAT_EQ(dialogue.GetRevealedCount(), 10000.0f) << "fully revealed";
}

TEST_F(DialogueManagerTest, JapaneseTextShowsThePortraitsJapaneseDouble) {
    fixture::AnbRecipe portrait;
    portrait.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff)};
    portrait.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("dialogue/charPortraitE.anb", fixture::WriteAnb(portrait));
    m_folder->Write("dialogue/charPortraitEJPN.anb", fixture::WriteAnb(portrait));
    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "Portrait", "English", "Japanese - Kana"};
    speakers.rows = {"unused", "sage"};
    speakers.cells = {Cells{}, Cells{std::string("sage"), std::string("dialogue/charPortraitE.anb"), std::string("Sage"),
                                     std::string("Sage")}};
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    WriteDialogue({{"line", "sage", "", "", "", "", "", "x"}});
    DialogueManager& dialogue = DialogueManager::Get();
    // Both portraits are made here, and every update picks the one to show by the current
    // language. That is why the loop can switch languages with a frame of 0 s and needs no new
    // Start.
    ASSERT_TRUE(dialogue.Start("line", false));
    const DialogueManager::Page& page = dialogue.GetPage(0);
    EXPECT_TRUE(page.portrait->IsAnb("dialogue/charPortraitE.anb"));
    EXPECT_TRUE(page.japanesePortrait->IsAnb("dialogue/charPortraitEJPN.anb"));
    for (uint32_t language : {0u, uint32_t(kLanguage_JapaneseKana)}) {
        qzPlatform::Get().SetLanguage(language);
        Frame({}, 0.0f);
        const bool japanese = language != 0;
        EXPECT_EQ(page.portrait->m_visible != 0, !japanese) << language;
        EXPECT_EQ(page.japanesePortrait->m_visible != 0, japanese) << language;
    }
    qzPlatform::Get().SetLanguage(0);
}

TEST_F(DialogueManagerTest, TheBodySwapScreenStopsAPlayingVoiceWhenItCloses) {
    WritePixelTestFont("fonts/04b_03_10.fnt");
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff)};
    bank.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
    // The screen uses the banks of row 0, so each of its paths gets a file. Entries can be null,
    // and those have nothing to write.
    for (const char* path : BodySwap::GetBankRow(0).m_paths) {
        if (path) m_folder->Write(path, fixture::WriteAnb(bank));
    }
    WriteDialogue({{"line", "sage", "", "", "", "", "", std::string(48, 'x')}});
    DialogueManager& dialogue = DialogueManager::Get();
    qzConsole::Init();
    const BodySwapDisplayEnv::Settings settings = BodySwapDisplayEnv::s_settings;
    BodySwapDisplayEnv::s_settings = BodySwapDisplayEnv::Settings();  // row 0, whose banks are written above
    // Held by pointer so that it can be destroyed in the middle of the test, while the voice plays
    // and the console still exists.
    auto screen = std::make_unique<BodySwapDisplayEnv>();
    ASSERT_TRUE(dialogue.Start("line", false));
    Frame({}, 0.0f);
    Frame({}, 0.1f);
    ASSERT_TRUE(dialogue.IsVoicePlaying());
    // No frame runs after this, so the voice has to be stopped by the screen's destruction and not
    // by an update of the manager.
    screen.reset();
    EXPECT_FALSE(dialogue.IsVoicePlaying());
    BodySwapDisplayEnv::s_settings = settings;
    qzConsole::Shutdown();
}

TEST_F(DialogueManagerTest, TableTextsAreNeverFormats) {
    // A "%s" or "%n" in a line would read or write through whatever the arguments hold.
    WriteDialogue({{"fmt", "sage", "", "", "", "", "", "100%% sure, %s%n%x"}});
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.m_showNames = true;
    StartLogCapture();
    ASSERT_TRUE(dialogue.Start("fmt", false));
    const std::string log = StopLogCapture();
    // Only %% is reduced, to a single percent sign; %s, %n and %x stay as plain characters. The
    // warning names the row, so the text can be found in the table.
    EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Sage: 100% sure, %s%n%x");
    EXPECT_NE(log.find("Text \"fmt\" has a conversion"), std::string::npos) << log;
}

TEST_F(DialogueManagerTest, ARowNamingItselfWithoutTextEndsTheWalk) {
    // The first row shows the speaker's name (one page); the same speaker again shows nothing, so no further
    // row adds a page and the page cap never ends the walk.
    WriteDialogue({{"loop", "sage", "loop", "", "", "", "", ""}});
    DialogueManager::Get().m_showNames = true;
    StartLogCapture();
    // One page is enough for Start to succeed; cutting off the walk is reported in the log and
    // does not make it fail.
    EXPECT_TRUE(DialogueManager::Get().Start("loop", false));
    const std::string log = StopLogCapture();
    EXPECT_EQ(DialogueManager::Get().GetPageCount(), 1u);
    EXPECT_NE(log.find("Dialogue \"loop\" walks more than 256 rows"), std::string::npos) << log;
}
