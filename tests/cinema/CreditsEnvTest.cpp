// The credits roll on the scene fixture with small credits tables written per test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bosses/KingTrumpeters.h"
#include "cinema/CreditsEnv.h"
#include "cinema/SceneFixture.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzMenuTexts.h"
#include "fixture/qzStringTableWriter.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "qzPlatform.h"
#include "qzStringTable.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "support/qzUnlockWatch.h"

namespace credits_env_test {

// Checks the credits roll against small tables written by each test. A test lists its rows as Row
// values, WriteTable turns them into the string table file, and Build sets the campaign in the
// save and constructs the roll, which reads both. Table and save must therefore be ready before
// Build, since lines, statistics and unlocks are checked straight after it. RollFrame then feeds
// the pad and advances the roll through hold, scroll and finish. The static rules for campaign
// tokens, platform tags, times and curios are tested without a stage.
struct Row {
    std::string format;
    std::string english;
    std::string column = "";
    std::string platform = "";
    std::string version = "";
    std::string localize = "";
    std::string russian = "";
};

// Owns the roll under test and supplies the strings and sprite banks it loads. The table itself is
// left to each test.
class CreditsTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        // Each caption key stands for its own text. The credits strings added next carry real
        // text, because the statistics tests search for lines by their wording.
        for (const std::string& key : CaptionKeys()) {
            strings.rows.push_back(key);
            strings.cells.push_back({key});
        }
        for (const auto& [key, text] : fixture::CreditsStrings()) {
            strings.rows.push_back(key);
            strings.cells.push_back({text});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(2, 2, 0xffffffffu)};
        // One list of sequences serves the four banks below, so each bank holds names that only
        // another of them may need.
        for (const char* name : {"credits", "Default", "locketSit", "sparkle"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        for (const char* path : {"levels/tilesets/dream_sequence/animatedTiles/stars.anb", "effects/creditsBubbles.anb",
                                 "enemies/vorozerOstrelEndingSPQ.anb", "menus/creditsTower.anb"}) {
            WriteBank(path, bank);
        }
        // The old watch must be gone before the new one is constructed. A plain assignment would
        // build the second while the first still lived.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(128);
        m_language = qzPlatform::Get().GetLanguage();
    }
    void TearDown() override {
        // The roll is destroyed before the base fixture takes the stage down. The language belongs
        // to the shared platform object, so it is put back for the tests that follow.
        m_credits.reset();
        qzPlatform::Get().SetLanguage(m_language);
        SceneFixture::TearDown();
    }
    // "menus/credits.stb" of the rows after an unused row 0; every column present.
    void WriteTable(const std::vector<Row>& rows) {
        fixture::StringTableRecipe recipe;
        recipe.columns = {"Format", "AnimRes", "AnimSeq", "Platform", "Version", "Column", "Localize", "English", "Russian"};
        // An empty field becomes an absent cell, not a cell holding empty text, so a Row names
        // only the columns it cares about.
        auto cell = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional<std::string>(text); };
        recipe.rows.push_back("row0");
        recipe.cells.push_back({std::string("n")});
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            recipe.rows.push_back("row" + std::to_string(i + 1));
            // The cells follow the order of recipe.columns, which differs from the order of Row's
            // fields: platform and version come before column here. A new column has to be added
            // at the same place in both lists.
            recipe.cells.push_back({cell(r.format), std::nullopt, std::nullopt, cell(r.platform), cell(r.version),
                                    cell(r.column), cell(r.localize), cell(r.english), cell(r.russian)});
        }
        m_folder->Write(CreditsEnv::kTablePath, fixture::WriteStringTable(recipe));
    }
    // The campaign goes into the active record first, as the constructor already lays the roll out
    // for it. Tests that build twice reset m_credits in between; otherwise the new roll would be
    // constructed while the old one was still alive.
    CreditsEnv& Build(uint32_t campaign) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = campaign;
        m_credits = std::make_unique<CreditsEnv>();
        return *m_credits;
    }
    // One frame of the roll with these pad buttons down.
    void RollFrame(std::initializer_list<int> buttons = {}) {
        // All buttons are cleared first, so a button is down only in the frames that name it. The
        // controller is updated before the roll, which then sees this frame's pad and not the last
        // one's.
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(kStep);
        m_credits->Update(kStep);
    }
    // The 999 lies far from any expected position, so a missing line fails the comparison with its
    // name instead of crashing on a null pointer.
    float LineY(const char* text) const {
        const qzTextComponent* line = m_credits->FindLine(text);
        return line ? line->m_localOffset.y : 999.0f;
    }

    std::unique_ptr<CreditsEnv> m_credits;
    uint32_t m_language = 0;
};

TEST(CreditsRulesTest, CampaignTokensPlatformTagsAndTimes) {
    struct VersionCase {
        const char* cell;
        uint32_t campaign;
        bool shown;
    };
    // The tokens map to campaigns as tq and kq to 0 and 3, pq to 1, spq to 2. Tokens match whole:
    // "spq" is refused for campaign 1 although it contains "pq". An empty cell or an unknown token
    // such as "xyz" restricts nothing.
    const VersionCase versions[] = {
        {"tq,kq", 0, true}, {"tq,kq", 3, true}, {"tq,kq", 1, false}, {"tq,kq", 2, false},
        {"spq", 2, true},   {"spq", 1, false},  {"pq", 1, true},     {"tq,pq", 1, true},
        {"tq", 2, false},   {"xyz", 1, true},   {"", 2, true},
    };
    for (const VersionCase& c : versions) {
        EXPECT_EQ(CreditsEnv::VersionAllows(c.cell, c.campaign), c.shown) << "\"" << c.cell << "\", campaign " << c.campaign;
    }
    // The match is exact, capitals included: "Toad" is excluded while "toad" and "Toads" are not.
    for (const char* tag : {"Torvash", "Toad", "nin", "mic", "vexil"}) EXPECT_TRUE(CreditsEnv::IsExcludedPlatform(tag)) << tag;
    for (const char* tag : {"toad", "PC", "", "Toads"}) EXPECT_FALSE(CreditsEnv::IsExcludedPlatform(tag)) << tag;

    // 3723.5 is 3600 + 2 * 60 + 3.5, and the fraction is dropped, not rounded. 4000000 seconds are
    // 1111 hours, 6 minutes and 40 seconds: only the hours are capped, at 999, and the rest stays.
    // Negative and not-a-number times show as zero.
    const std::pair<double, const char*> times[] = {
        {3723.5, "1:02:03"}, {4000000.0, "999:06:40"}, {59.99, "0:00:59"}, {-5.0, "0:00:00"}, {std::nan(""), "0:00:00"}};
    for (const auto& [seconds, shown] : times) {
        char text[32];
        CreditsEnv::FormatTime(seconds, text, sizeof(text));
        EXPECT_STREQ(text, shown) << seconds;
    }

    SaveSlotRecord record;
    EXPECT_EQ(CreditsEnv::FindFavouriteCurio(record), -1) << "all counters 0";
    record.rStats[26] = 9;
    EXPECT_EQ(CreditsEnv::FindFavouriteCurio(record), -1) << "counter 26 would name curio 25, past the table";
    // Counter n names curio n - 1. Counter 25 wins with 3 although counter 26 still holds 9, so
    // the counter past the table takes no part in the comparison.
    record.rStats[25] = 3;
    EXPECT_EQ(CreditsEnv::FindFavouriteCurio(record), 24);
    record.rStats[15] = 5;
    record.rStats[20] = 5;
    EXPECT_EQ(CreditsEnv::FindFavouriteCurio(record), 14) << "the first of the largest";
}

// Cursor positions worked out by hand: a line is 1.6, a column pair advances once after its "2".
TEST_F(CreditsTest, RowsLayOutAtTheCursorPositionsOfTheTable) {
    // Two places need working out. L4 stands lower than R3, and C starts below the longer column:
    // two lines under -6.4 is -9.6. After C the cursor is at -11.2, and the page break takes off
    // 12.8 + 1.6, which puts D at -25.6.
    WriteTable({
        {"title", "A"},                                  // 0
        {"n", "L1", "1"}, {"n", "R1", "2"},              // -1.6, then one line
        {"n", "L2", "1"}, {"n", "R2", "2"},              // -3.2
        {"h1", "B"},                                     // -4.8
        {"n", "L3", "1"}, {"n", "L4", "1"}, {"n", "R3", "2"},  // -6.4, -8.0, -6.4: nothing until a flush
        {"c", "C"},                                      // flushed by two lines: -9.6
        {"pbreak", ""},                                  // no text: 12.8 + 1.6
        {"n", "D"},                                      // -25.6
        {"n", "E", "", "Toad"},                          // no trace
        {"n", "F", "", "", "tq,kq"},                     // -27.2
        {"n", "G", "", "", "spq"},                       // the reaper's only
        {"n", "H", "", "", "pq"},                        // the alchemist's only
        {"n", "I", "", "", "xyz"},                       // every campaign: -28.8
        {"n", "J-en", "", "", "", "y", "J-ru"},          // -30.4, in Russian
        {"n", "K-en", "", "", "", "", "K-ru"},           // -32.0, English whatever the language
    });
    // Set before Build, because the text of each line is chosen while the roll is laid out.
    qzPlatform::Get().SetLanguage(kLanguage_Russian);
    Build(0);
    const std::pair<const char*, float> at[] = {{"A", 0.0f},     {"L1", -1.6f},  {"R1", -1.6f},  {"L2", -3.2f},
                                                {"R2", -3.2f},   {"B", -4.8f},   {"L3", -6.4f},  {"L4", -8.0f},
                                                {"R3", -6.4f},   {"C", -9.6f},   {"D", -25.6f},  {"F", -27.2f},
                                                {"I", -28.8f},   {"J-ru", -30.4f}, {"K-en", -32.0f}};
    for (const auto& [text, y] : at) EXPECT_NEAR(LineY(text), y, 1e-4f) << text;
    for (const char* gone : {"E", "G", "H", "J-en", "K-ru"}) EXPECT_EQ(m_credits->FindLine(gone), nullptr) << gone;
    EXPECT_FLOAT_EQ(m_credits->FindLine("L1")->m_localOffset.x, -9.6f);
    EXPECT_FLOAT_EQ(m_credits->FindLine("R1")->m_localOffset.x, 8.0f);
    EXPECT_EQ(m_credits->FindLine("A")->m_renderObject.m_colour, 0xfffcc038u) << "the armoured hero's heading colour";
    EXPECT_EQ(m_credits->FindLine("C")->m_renderObject.m_colour, 0xff8c0094u);
    EXPECT_EQ(m_credits->FindLine("D")->m_renderObject.m_colour, 0xffffffffu);
}

TEST_F(CreditsTest, StatisticsShowAPlusAfterACompletedGameAndTheReapersEmptyCurio) {
    WriteTable({{"n", "A"}, {"stats", ""}, {"th", "END"}});
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uGameCompleteCount = 1;
    // The count is larger than 4294967295, the most a 32-bit number holds, so a narrowed value
    // would print something else.
    record.uDeathCount = 5000000000ull;
    record.rStageTimes[0] = 3723.5f;
    Build(0);
    EXPECT_NE(m_credits->FindLine((fixture::MenuEnglishText("credits_stats_title") + " +").c_str()), nullptr);
    EXPECT_NE(m_credits->FindLine("Deaths 5000000000"), nullptr) << "the 64-bit count through the checked formatter";
    EXPECT_NE(m_credits->FindLine("1:02:03"), nullptr);
    // The one row before "stats" leaves the cursor at -1.6, so the mark is 6.4. With a table this
    // short it is above zero; the speed test needs a long table to bring it below.
    EXPECT_NEAR(m_credits->GetSlowDownMark(), -1.6f + 8.0f, 1e-4f) << "the cursor of the stats row + 8";
    const std::string noCurio =
        fixture::MenuEnglishText("credits_stats_favoriteCurio") + " " + fixture::MenuEnglishText("credits_stats_favoriteNone");
    EXPECT_EQ(m_credits->FindLine(noCurio.c_str()), nullptr);
    m_credits.reset();

    // Only the completion count changes. The curio counters are still zero, so the campaign 2 roll
    // shows the line for no favourite, which the campaign 0 roll above must not show at all.
    record.uGameCompleteCount = 0;
    Build(2);
    EXPECT_NE(m_credits->FindLine(fixture::MenuEnglishText("credits_stats_title_spq").c_str()), nullptr);
    EXPECT_NE(m_credits->FindLine(noCurio.c_str()), nullptr);
    EXPECT_EQ(m_credits->GetHeadingColour(), 0xff78f8dcu);
}

// The reaper's favourite curio names its item's icon: counter 17 is curio 16, the relic row of item 149 (the
// healing skull, "healingSkull" of "HUD/vorozerRelicIcons.anb"); the last curio (24, the caltrops) and an
// upgraded one stand on frame 1.
TEST_F(CreditsTest, TheReapersFavouriteCurioShowsItsItemIconUpgradedOnFrameOne) {
    WriteTable({{"stats", ""}, {"th", "END"}});
    struct Case {
        int32_t counter;
        uint32_t upgrade;
        const char* line;
    };
    const Case cases[] = {
        {17, 0, "<b rate=0.0 anim=HUD/vorozerRelicIcons.anb seq=healingSkull frame=0 x=0.9 y=0.8></b>"},
        {17, 2, "<b rate=0.0 anim=HUD/vorozerRelicIcons.anb seq=healingSkull frame=1 x=0.9 y=0.8></b>"},
        {25, 0, "<b rate=0.0 anim=HUD/vorozerJSRelicIcons.anb seq=caltrops frame=1 x=0.9 y=0.8></b>"},
    };
    for (const Case& c : cases) {
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        // A fresh record for each case. Without it counter 17 would keep its 4 into the last case,
        // tie with counter 25 and win as the first of the largest.
        record = SaveSlotRecord();
        record.rStats[c.counter] = 4;
        // A smaller rival in a lower counter, so taking the first nonzero counter would pick the
        // wrong curio.
        record.rStats[14] = 3;
        // Upgrade levels are indexed by curio, one less than the counter: counter 17 reads level
        // 16.
        record.rSubWeaponUpgradeLevel[c.counter - 1] = c.upgrade;
        Build(2);
        const std::string line = fixture::MenuEnglishText("credits_stats_favoriteCurio") + " " + c.line;
        EXPECT_NE(m_credits->FindLine(line.c_str()), nullptr) << "counter " << c.counter << ", upgrade " << c.upgrade;
        m_credits.reset();
    }
}

// The crowned hero's six heralds come once the roll has held 1.5 s: three from each side, each sliding in to
// its place (0.7 out and down per index) after its delay, the two nearest the middle sounding the horn once.
TEST_F(CreditsTest, TheCrownedHerosTrumpetersComeAfterOneAndAHalfSecondsAndSlideIntoTheirPlaces) {
    WriteTable({{"n", "A"}, {"th", "END"}});
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(2, 2, 0xffffffffu)};
    for (const char* name : {"intro", "settle", "idle", "Outro"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    WriteBank(KingTrumpeters::kMenuBank, bank);
    // Build constructs the roll directly, without a change of state, so the current state is set
    // by hand before the heralds appear.
    qzWorldManager::s_currentState = GAMESTATE_MENU_CREDITS;
    Build(3);
    int frames = 0;
    // The limit of 200 frames makes a herald who does not come fail the count below instead of
    // hanging the test.
    for (; !m_credits->GetTrumpeter(0) && frames < 200; ++frames) RollFrame();
    // The first frame whose hold time, a float sum of the steps, is past 1.5 s.
    float clock = 0.0f;
    int expected = 0;
    for (; !(clock > 1.5f); ++expected) clock += kStep;
    EXPECT_EQ(frames, expected);
    for (int i = 0; i < CreditsEnv::kTrumpeterCount; ++i) ASSERT_NE(m_credits->GetTrumpeter(i), nullptr) << i;
    uint32_t children = 0;
    // The heralds must hang from the roll's root entity, and nothing else may: six children for
    // six heralds.
    m_credits->GetRootEntity()->GetChildren().ForEach([&](qzEntity*) { ++children; });
    EXPECT_EQ(children, 6u);

    struct Place {
        int32_t herald;
        uint32_t index;
        qzVec3 hidden, shown;
        float depth;
        bool facingLeft;
    };
    // Left herald a: (-17, 2 + 1.1a, 0.1a), index 3 - a; right the same at +17, facing left.
    const Place places[] = {
        {0, 3, qzVec3(-27.0f, -8.0f, 0.0f), qzVec3(-19.1f, -0.1f, 0.0f), -5.0f, false},
        {2, 1, qzVec3(-27.0f, -5.8f, 0.2f), qzVec3(-17.7f, 3.5f, 0.2f), -1.0f, false},
        {4, 2, qzVec3(27.0f, -6.9f, 0.1f), qzVec3(18.4f, 1.7f, 0.1f), -3.0f, true},
    };
    // Still the frame in which the heralds appeared, so the delays have not run out and each
    // stands at its hidden spot.
    for (const Place& p : places) {
        const KingTrumpeters* herald = m_credits->GetTrumpeter(p.herald);
        EXPECT_EQ(herald->m_index, p.index) << p.herald;
        EXPECT_NEAR(herald->GetPosition().x, p.hidden.x, 1e-4f) << p.herald;
        EXPECT_NEAR(herald->GetPosition().y, p.hidden.y, 1e-4f) << p.herald;
        EXPECT_FLOAT_EQ(herald->GetAnim()->GetSprite().m_depthBias, p.depth) << p.herald;
        EXPECT_EQ(herald->IsFacingLeft(), p.facingLeft) << p.herald;
    }
    // Delays 0.1 to 0.3 s, slides of 0.4 s, a settle of 0.1 s: all sound within a second.
    for (int i = 0; i < 60; ++i) RollFrame();
    for (const Place& p : places) {
        const KingTrumpeters* herald = m_credits->GetTrumpeter(p.herald);
        EXPECT_EQ(herald->GetState(), KingTrumpeters::kTrumpeterFanfare) << p.herald;
        EXPECT_NEAR(herald->GetPosition().x, p.shown.x, 1e-4f) << p.herald;
        EXPECT_NEAR(herald->GetPosition().y, p.shown.y, 1e-4f) << p.herald;
        EXPECT_NEAR(herald->GetPosition().z, p.shown.z, 1e-4f) << p.herald;
    }
    EXPECT_EQ(Plays(KingTrumpeters::kHornSound), 2) << "the two heralds of index 1";
    // Out again after a second; in the credits they blow again, unseen, every six seconds, and stay.
    for (int i = 0; i < 60 * 2; ++i) RollFrame();
    EXPECT_EQ(m_credits->GetTrumpeter(2)->GetState(), KingTrumpeters::kTrumpeterOutro);
    EXPECT_NEAR(m_credits->GetTrumpeter(2)->GetPosition().x, -27.0f, 1e-4f) << "back off screen";
    // The wait ends at the first frame of the new fanfare, so the checks after it see that state
    // and not a later one. The bound of five more seconds, on top of the three already played,
    // covers the six-second repeat.
    for (int i = 0; i < 60 * 5 && m_credits->GetTrumpeter(2)->GetState() != KingTrumpeters::kTrumpeterFanfare; ++i) {
        RollFrame();
    }
    EXPECT_EQ(m_credits->GetTrumpeter(2)->GetState(), KingTrumpeters::kTrumpeterFanfare);
    EXPECT_FALSE(m_credits->GetTrumpeter(2)->GetAnim()->m_visible);
    EXPECT_EQ(Plays(KingTrumpeters::kHornSound), 2) << "no horn when the fanfare comes back from the outro";
    m_credits.reset();

    Build(0);
    // Two seconds of frames, past the 1.5 at which heralds would have come.
    for (int i = 0; i < 120; ++i) RollFrame();
    EXPECT_EQ(m_credits->GetTrumpeter(0), nullptr) << "only the crowned hero's";
}

// Hold 4.75 s, scroll until the closing line stands at 1.2, then 2.5 s to the scene after the credits.
TEST_F(CreditsTest, HoldScrollAndFinishThenTheSceneAfterTheCredits) {
    WriteTable({{"n", "A"}, {"th", "END"}});
    Build(0);
    int frames = 0;
    for (; m_credits->GetPhase() == CreditsEnv::kPhase_Hold && frames < 600; ++frames) RollFrame();
    // Two steps of tolerance, as the phase changes on a whole frame and the clock is a sum of
    // floats.
    EXPECT_NEAR(frames * kStep, 4.75f, 2.0f * kStep);
    EXPECT_FLOAT_EQ(m_credits->GetScroll(), 0.0f);
    // No "stats" row: the fast speed all the way; the closing line at -1.6 reaches 1.2 after 2.8 units.
    RollFrame();
    EXPECT_NEAR(m_credits->GetScroll(), 2.5f * kStep, 1e-5f);
    // Starts at one because the frame just checked has already scrolled. The expected time is 2.8
    // / 2.5 = 1.12 seconds.
    frames = 1;
    for (; m_credits->GetPhase() == CreditsEnv::kPhase_Scroll && frames < 600; ++frames) RollFrame();
    EXPECT_NEAR(frames * kStep, 2.8f / 2.5f, 2.0f * kStep);
    frames = 0;
    // The request for the next scene ends the wait, so the loop measures the pause after the
    // scroll.
    for (; !qzWorldManager::IsStatePending() && frames < 600; ++frames) RollFrame();
    EXPECT_NEAR(frames * kStep, 2.5f, 2.0f * kStep);
    Request want;
    want.state = GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST;
    want.outType = 5;
    want.outDuration = 4.0f;
    want.outHold = 1.5f;
    want.inType = 6;
    want.inDuration = 2.0f;
    EXPECT_TRUE(Pending() == want) << Pending().state;
    EXPECT_NE(m_credits->GetPulseLine()->m_renderObject.m_colour, 0xff8c0094u) << "the closing line pulses";
    m_credits.reset();
    // The loop below stops as soon as a state is pending. If this request were left standing, it
    // would end before the second roll had run a frame.
    ClearRequest();

    Build(2);
    for (int i = 0; i < 60 * 20 && !qzWorldManager::IsStatePending(); ++i) RollFrame();
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_CINEMA_ENDING_LOCKET) << "the reaper's locket scene";
}

TEST_F(CreditsTest, TheRollSlowsPastTheStatisticsMarkAndAFaceButtonRunsItTwelveTimesFaster) {
    // Thirty lines of 1.6 bring the cursor to -48 and the mark to -40, so the roll has 40 units to
    // scroll before it slows.
    std::vector<Row> rows(30, Row{"n", "line"});
    rows.push_back({"stats", ""});
    rows.push_back({"th", "END"});
    WriteTable(rows);
    Build(0);
    const float mark = m_credits->GetSlowDownMark();
    ASSERT_LT(mark, 0.0f);
    while (m_credits->GetPhase() == CreditsEnv::kPhase_Hold) RollFrame();
    while (m_credits->GetScroll() + mark < -0.5f) RollFrame();
    // The samples are taken half a unit before and half a unit after the mark. A frame moves far
    // less than that, so neither measured frame crosses the change of speed.
    float before = m_credits->GetScroll();
    RollFrame();
    EXPECT_NEAR(m_credits->GetScroll() - before, 2.5f * kStep, 1e-4f) << "before the mark";
    while (m_credits->GetScroll() + mark < 0.5f) RollFrame();
    before = m_credits->GetScroll();
    RollFrame();
    EXPECT_NEAR(m_credits->GetScroll() - before, 1.5f * kStep, 1e-4f) << "past the mark";
    before = m_credits->GetScroll();
    RollFrame({kPadA});
    // 30 is twelve times the fast speed of 2.5, although the roll is past the mark, where it moves
    // at 1.5; twelve times that would be 18. The button therefore overrides the slowdown.
    EXPECT_NEAR(m_credits->GetScroll() - before, 30.0f * kStep, 1e-3f) << "a face button: 30 units a second";
    m_credits.reset();

    Build(0);
    int frames = 0;
    for (; m_credits->GetPhase() == CreditsEnv::kPhase_Hold && frames < 600; ++frames) RollFrame({kPadA});
    // 4.75 / 12 is about 0.4 seconds, which leaves some frames of room under the limit.
    EXPECT_LT(frames * kStep, 0.5f) << "the 4.75 s hold, twelve times faster";
}

TEST_F(CreditsTest, TheEndOfCampaignAchievementsFollowTheSave) {
    WriteTable({{"th", "END"}});
    struct Case {
        const char* name;
        uint32_t campaign;
        // A plain function pointer is enough because the lambdas capture nothing; each one only
        // edits the record it is given.
        void (*setUp)(SaveSlotRecord&);
        std::vector<uint32_t> unlocked;
    };
    const Case cases[] = {
        {"a spotless quick run", 0, [](SaveSlotRecord&) {}, {31, 53, 71, 30, 15, 51, 16, 14, 0, 45, 65, 85}},
        {"a long completed run", 0,
         [](SaveSlotRecord& r) {
             r.fPlayTime = 6000.0;
             r.uSubWeaponCollected = 1;
             r.uGameCompleteCount = 1;
             // Bits 1 to 10 are set and bit 0 is left clear.
             r.uCheckPointBreakAll = 0x7fe;
             r.uMoneySpent = 10;
             r.uDeathPitCount = 1;
             r.uDeathCount = 1;
         },
         {8, 48, 68, 17, 54, 72, 0, 45, 65, 85}},
        {"the alchemist's", 1,
         [](SaveSlotRecord& r) {
             r.fPlayTime = 6000.0;
             r.uSubWeaponCollected = 1;
             r.uMoneySpent = 10;
             r.uDeathPitCount = 1;
             r.uDeathScreenCount = 1;
         },
         {52, 63, 0, 45, 65, 85}},
        {"the reaper's", 2,
         [](SaveSlotRecord& r) {
             r.fPlayTime = 6000.0;
             r.uSubWeaponCollected = 1;
             r.uMoneySpent = 10;
             r.uDeathPitCount = 1;
             r.uDeathScreenCount = 1;
             r.uPlayerMoney = 60000;
             r.rStats[10] = 1;
         },
         {69, 76, 0, 45, 65, 85}},
    };
    for (const Case& c : cases) {
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        record = SaveSlotRecord();
        c.setUp(record);
        // Cleared after the record is prepared and before Build, because the unlocks arrive while
        // the roll is constructed and no frame is run.
        qzUnlockWatch::Unlocked().clear();
        Build(c.campaign);
        // The vectors are compared element by element, so the order of the unlocks counts as well
        // as the set. Reordering the checks in the roll means reordering these lists.
        EXPECT_EQ(qzUnlockWatch::Unlocked(), c.unlocked) << c.name;
        m_credits.reset();
    }
}

TEST_F(CreditsTest, AMissingColumnStopsNamingTheFileAndTheColumn) {
    fixture::StringTableRecipe recipe;
    // Version and Russian are both left out, and the message has to name Version.
    recipe.columns = {"Format", "AnimRes", "AnimSeq", "Platform", "Column", "Localize", "English"};
    recipe.rows = {"row0", "row1"};
    recipe.cells = {{std::string("n")}, {std::string("n")}};
    m_folder->Write(CreditsEnv::kTablePath, fixture::WriteStringTable(recipe));
    // The scene runs threads (sound, saves): a forked child could inherit one's lock and hang, so the death
    // runs in a fresh process.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs only in the child process, so in this one m_credits stays null and the
    // save keeps its campaign.
    EXPECT_DEATH(Build(0), "menus/credits.stb: no column \"Version\"");
    // The flag is shared by the whole test program, so the former style is put back for later
    // death tests.
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace credits_env_test
