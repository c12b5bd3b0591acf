// The storybook on the scene fixture, with the kit's story packs (seven 3-layer pages) or packs changed per test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cinema/SceneFixture.h"
#include "cinema/StorybookIntroEnv.h"
#include "fixture/qzPakWriter.h"
#include "fixture/qzStoryPackWriter.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzPlatform.h"
#include "qzSteamStats.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "qzTextComponent.h"
#include "media/DialogueManager.h"
#include "support/qzLogCapture.h"
#include "support/qzOwnProcess.h"

namespace storybook_intro_env_test {

// The row count is passed apart from the array in SetTable, so a row added here must be counted
// there as well.
const qzSteamStatRow kStatRows[] = {
    {"Version", kStatType_Int, 0, 0}, {"Started", kStatType_Int, 0, 1}, {"NewGames", kStatType_Int, 0, 2}};

// The book readies the process-wide dialogue manager.
QZ_OWN_PROCESS_SUITE(StorybookTest);

// Tests change m_packs in memory first and then call Build, which writes the packs and makes the
// book. A change made after Build does not reach that book.
class StorybookTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_packs = fixture::StoryPacks();
        fixture::StringTableRecipe speakers;
        speakers.columns = {"Speaker", "Portrait", "English"};
        speakers.rows = {"unused"};
        speakers.cells = {{}};
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
        fixture::StringTableRecipe lines;
        lines.columns = {"Speaker", "English"};
        lines.rows = {"line"};
        lines.cells = {{std::string("sage"), std::string("Hello")}};
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(lines));
    }
    void TearDown() override {
        // The book goes before the fixture takes down the scene it was built in.
        m_book.reset();
        SceneFixture::TearDown();
    }
    // Replaces the bank of that path in whichever pack holds it.
    void ReplaceBank(const std::string& path, const fixture::AnbRecipe& recipe) {
        // Each entry with the path is replaced, whichever pack it lies in; a path that no pack
        // holds changes nothing and is not reported.
        for (auto& [name, entries] : m_packs) {
            for (fixture::PakEntry& entry : entries) {
                if (entry.path == path) entry.data = fixture::WriteAnb(recipe);
            }
        }
    }
    // The player type is set before the book is made, because the book chooses its pages and
    // properties by it while it is built. If a book is still there, the new one is made before the
    // old one is deleted, so a test that builds twice resets m_book in between.
    StorybookIntroEnv& Build(uint32_t playerType) {
        for (const auto& [name, entries] : m_packs) m_folder->Write(name, fixture::WritePak(entries));
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        m_book = std::make_unique<StorybookIntroEnv>();
        return *m_book;
    }
    // The pad is updated before the book, so a press counts in the same frame. A button named in
    // two frames running is held, not pressed twice.
    void BookFrame(std::initializer_list<int> buttons = {}) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(kStep);
        m_book->Update(kStep);
    }
    static fixture::AnbRecipe PageBank(std::vector<fixture::AnbProperty> properties) {
        // A page without text_string stops the book, so the helper adds one and callers pass only
        // the properties they are about.
        properties.push_back(fixture::AnbString("text_string", " "));
        return fixture::StoryPageBank(3, "palettes/storyBook/storyBook1_01.png", properties);
    }

    std::vector<std::pair<std::string, std::vector<fixture::PakEntry>>> m_packs;
    std::unique_ptr<StorybookIntroEnv> m_book;
};

TEST_F(StorybookTest, SevenPagesThenTheFirstStageAskedAgainWhileRefused) {
    // The variables are set before SteamAPI_Init, and Steam is up before the platform's Init looks
    // for it.
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", m_folder->Join("steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform::Get().Init();  // sees Steam running; the suite keeps a process per test
    qzSteamStats::SetTable(kStatRows, 3);
    // Starting from 4 shows that building the book adds one to the stored count: a plain write of
    // 1 would not give 5.
    SteamUserStats()->SetStat("NewGames", 4);
    Build(0);
    int32_t newGames = 0;
    EXPECT_TRUE(SteamUserStats()->GetStat("NewGames", &newGames));
    EXPECT_EQ(newGames, 5);
    SteamAPI_Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
    unsetenv("QZ_STEAM_FOLDER");
    EXPECT_EQ(m_book->GetPreloadCount(), 7u) << "six common banks and the armoured hero's own";

    std::vector<int32_t> states;
    // The limit of 3600 frames, a minute at 60 a second, makes a book that gets stuck fail the
    // test instead of hanging it.
    for (int frame = 0; frame < 60 * 60 && m_book->GetState() != StorybookIntroEnv::kState_Finish; ++frame) {
        // Another switch is under way when the book ends: the request is refused.
        qzWorldManager::s_pendingState = 99;
        BookFrame();
        // Only changes are recorded, so a state that lasts many frames gives one entry.
        if (states.empty() || states.back() != m_book->GetState()) states.push_back(m_book->GetState());
        if (m_book->GetState() == StorybookIntroEnv::kState_Intro) {
            EXPECT_EQ(m_book->GetLayerCount(), 3);
            EXPECT_FALSE(m_book->GetLayer(3)->m_visible);
            EXPECT_FALSE(m_book->GetLayer(6)->m_visible);
        }
    }
    std::vector<int32_t> expected;  // state 0 hands over to 1 within the first update
    // Seven rounds of 1, 3, 4 and the closing 5 make 22 entries.
    for (int page = 0; page < 7; ++page) expected.insert(expected.end(), {1, 3, 4});
    expected.push_back(5);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(m_book->GetPageIndex(), 6);
    EXPECT_EQ(Plays(29), 1) << "the armoured hero's music starts once";

    ClearRequest();
    // The book is in its last state already; a single update is enough for it to repeat the
    // refused request.
    BookFrame();
    Request exit;
    exit.state = 11;
    exit.outType = 5;
    exit.outDuration = 0.75f;
    exit.outHold = 0.3f;
    exit.inType = 4;
    exit.inDuration = 0.75f;
    EXPECT_EQ(Pending(), exit) << "asked again once nothing else was pending";
}

TEST_F(StorybookTest, FirstStepShowsImageTwoWithTheLayersHiddenAndTheLightFollowsThePage) {
    Build(0);
    BookFrame();  // state 0 to 1 in the same update
    ASSERT_EQ(m_book->GetState(), StorybookIntroEnv::kState_Intro);
    EXPECT_EQ(m_book->GetCurrentPaletteIndex(), 0);
    // The palette index counts from image 02: index 0 is storyBook1_02.png, while image 01 is the
    // one the page bank itself names.
    EXPECT_EQ(m_book->GetCurrentPalette(), m_book->FindPalette("palettes/storyBook/storyBook1_02.png"));
    EXPECT_NE(m_book->GetCurrentPalette(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(m_book->GetLayer(i)->m_visible) << i;
    while (m_book->GetState() == StorybookIntroEnv::kState_Intro) BookFrame();
    // Red is in the lowest byte: 0xF3 red, 0x79 green, 0 blue. Any factor below 1 would give
    // smaller bytes.
    EXPECT_EQ(m_book->GetLight(), 0xFF0079F3u) << "the whole page colour at the end of the intro";
    EXPECT_TRUE(m_book->GetLayer(0)->m_visible);
}

TEST_F(StorybookTest, PagePropertiesWithTheCampaignSuffixAndALongTextIntro) {
    const fixture::AnbRecipe bank = PageBank({fixture::AnbString("time_idle", "5"), fixture::AnbString("time_idle_king", "9"),
                                              fixture::AnbString("time_intro", "0.5"), fixture::AnbString("text_fade", "1"),
                                              fixture::AnbString("text_intro", "3")});
    // Both paths get the same bank, so only the player type can make the idle time differ: type 0
    // reads time_idle, 5, and type 3 reads time_idle_king, 9.
    ReplaceBank("menus/storybook_1.anb", bank);
    ReplaceBank("menus/storybook_king_1.anb", bank);
    struct Case {
        uint32_t playerType;
        float idle;
    };
    for (const Case& c : {Case{0, 5.0f}, Case{3, 9.0f}}) {
        Build(c.playerType);
        BookFrame();
        EXPECT_FLOAT_EQ(m_book->GetTimeIdle(), c.idle) << "type " << c.playerType;
        // The count starts at 1 for the BookFrame above, which already ran part of the intro.
        int frames = 1;
        while (m_book->GetState() == StorybookIntroEnv::kState_Intro && frames < 600) {
            BookFrame();
            ++frames;
        }
        // text_intro, 3 s, outlasts time_intro, 0.5 s, and sets the length: about 180 frames, give
        // or take three.
        EXPECT_NEAR(frames * kStep, 3.0f, 3.0f * kStep) << "the intro lasts until the text starts at 3 s";
        // Reset here, so the next case does not build its book while this one is still alive.
        m_book.reset();
    }
}

TEST_F(StorybookTest, NoSkipInTheFirstHalfSecondThenStartTwiceSkips) {
    Build(0);
    // Twelve rounds of a pressed and a released frame are 24 frames, 0.4 s, and each round is a
    // press of its own.
    for (int i = 0; i < 12; ++i) {
        BookFrame({kPadStart});
        BookFrame();
    }
    EXPECT_NE(m_book->GetState(), StorybookIntroEnv::kState_Finish) << "0.4 s of presses do nothing";
    // Six more frames bring the total to 30, which is 0.5 s, so the next press is the first that
    // counts.
    for (int i = 0; i < 6; ++i) BookFrame();
    BookFrame({kPadStart});
    BookFrame();
    EXPECT_NE(m_book->GetState(), StorybookIntroEnv::kState_Finish) << "the first press only shows the prompt";
    BookFrame({kPadStart});
    // The frame after the press gives the book time to act on the request before its state is
    // checked.
    BookFrame();
    EXPECT_EQ(m_book->GetState(), StorybookIntroEnv::kState_Finish);
    EXPECT_EQ(Pending().state, 11);
}

TEST_F(StorybookTest, MoreThanTwentyBanksAreRefusedNamingThePack) {
    // Seven banks are loaded without the extras, so 14 more make 21: extra_12 is the 20th and
    // extra_13 the one refused.
    for (int i = 0; i < 14; ++i) {
        fixture::PakEntry extra;
        extra.path = "menus/extra_" + std::to_string(i) + ".anb";
        extra.data = fixture::WriteAnb(PageBank({}));
        extra.preloadKind = 1;
        // Index 1 is the campaign's own pack, story_tolvin.pak, which the message has to name.
        m_packs[1].second.push_back(extra);
    }
    // The capture starts before Build, because the banks are loaded while the book is made.
    qzLogCapture::Start();
    Build(0);
    const std::string log = qzLogCapture::Stop();
    EXPECT_EQ(m_book->GetPreloadCount(), 20u);
    EXPECT_NE(log.find("\"story_tolvin.pak\" holds more than 20 banks: \"menus/extra_13.anb\""), std::string::npos) << log;
    EXPECT_EQ(log.find("extra_12.anb\" is not"), std::string::npos) << "the 20th bank is kept";
}

TEST_F(StorybookTest, MissingDefaultPaletteTextOrPackStopsNamingTheFile) {
    fixture::AnbRecipe noPal = PageBank({});
    // Clearing the recipe takes away the default palette that StoryPageBank put in, along with the
    // text.
    noPal.properties.clear();
    ReplaceBank("menus/storybook_tolvin_1.anb", noPal);
    // The pattern takes the file name and the property in either order.
    EXPECT_DEATH(Build(0), "propPal.*menus/storybook_tolvin_1.anb|menus/storybook_tolvin_1.anb.*defaultPal");

    m_packs = fixture::StoryPacks();
    ReplaceBank("menus/storybook_1.anb", fixture::StoryPageBank(3, "palettes/storyBook/storyBook1_01.png", {}));
    // The statement runs in a child process, so this process gets no book from it, but the packs
    // it writes stay on disk. The updates are part of it, so a stop in Build or on the first page
    // would both do.
    EXPECT_DEATH(
        {
            Build(0);
            for (int i = 0; i < 3; ++i) BookFrame();
        },
        "menus/storybook_1.anb.*text_string");

    // Fresh packs, so that the bank spoilt above can't be what stops the book.
    m_packs = fixture::StoryPacks();
    // Build writes the pack under the new name only and never deletes a file, so the copy under
    // the old name has to be removed too.
    m_packs[1].first = "elsewhere.pak";
    std::remove(m_folder->Join("story_tolvin.pak").c_str());  // written by the death tests above
    EXPECT_DEATH(Build(0), "story_tolvin.pak");
}

}  // namespace storybook_intro_env_test
