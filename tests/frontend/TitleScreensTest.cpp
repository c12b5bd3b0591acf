// The splash and title screens on the interface rig, with the kit's splash and title layouts and banks.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzMenuWriter.h"
#include "frontend/OptionsMenu.h"
#include "frontend/SplashEnv.h"
#include "frontend/TitleMenuEnv.h"
#include "hud/InterfaceRig.h"
#include "hud/MessagePrompt.h"
#include "save/SaveData.h"
#include "save/NameCode.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace title_screens_test {

// Frames of 1/60 s summed in single precision until the clock has passed the time: the frame whose update
// first sees a clock beyond it is the one after this many frames.
int FramesBefore(float time) {
    // Adding step by step, instead of dividing the time by the step, repeats the rounding of the
    // clocks under test. For 0.3 s the exact answer is 18 steps, but the float sum may land just
    // below or just above it, and the strict comparison then gives 19 or 18.
    float clock = 0.0f;
    int frames = 0;
    for (; !(clock > time); ++frames) clock += InterfaceRig::kStep;
    return frames;
}

// The save blocks, name codes, edition, title statics and random generator are shared by the whole
// process. SetUp copies or presets them and TearDown puts them back, so a test may change them
// freely.
class ScreenRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteDemoScreens(m_folder->GetPath()));
        m_folder->Write(fixture::kDemoLogoBank, fixture::WriteAnb(fixture::DemoLogoRecipe()));
        // Created only when no manager exists yet. m_saves stays null otherwise, and the reset in
        // TearDown then leaves the existing one alone.
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
        // These are full copies, taken after the manager is there because the active record is
        // reached through it.
        m_savedFile = SaveData::GetFileData();
        m_savedInput = SaveData::GetInputBlock();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        qzWorldManager::s_currentState = GAMESTATE_MENU_TITLE;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        TitleMenuEnv::s_lastSelection = TitleMenuEnv::kItem_Start;
        // Marked as shown so that the Steam notice opens only in the test that clears this flag;
        // an open prompt blocks the menu's accept.
        TitleMenuEnv::s_steamNoticeShown = true;
        m_savedRandom = g_random;
        // A fixed seed makes random choices, such as the sparkles' places and delays, the same on
        // every run.
        g_random.Seed(1);
    }
    void TearDown() override {
        DropStateRequest();
        qzWorldManager::s_currentState = 0;
        SaveData::GetFileData() = m_savedFile;
        SaveData::GetInputBlock() = m_savedInput;
        // The record is written back through the manager, so this must come before m_saves is
        // reset below.
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        SessionManager::Get()->SetNameCode(TitleMenuEnv::kNameCode_Restricted, false);
        SessionManager::Get()->SetNameCode(TitleMenuEnv::kNameCode_Versus, false);
        Installation::SetEdition(kEdition_All);
        // Building the title under name code 232 turns saving off for the whole process.
        qzPlatform::Get().SetSaveEnabled(true);
        TitleMenuEnv::s_lastSelection = TitleMenuEnv::kItem_Start;
        TitleMenuEnv::s_steamNoticeShown = false;
        qzApp::s_quitRequest = 0;
        g_random = m_savedRandom;
        m_saves.reset();
        InterfaceRig::TearDown();
    }
    // The requested state with its out and in types, or -1s.
    struct Request {
        int32_t state, out, in;
        bool operator==(const Request& other) const { return state == other.state && out == other.out && in == other.in; }
    };
    // Slot 0 holds the out effect and slot 1 the in effect. A missing effect reads as -1, so a
    // request without transitions can be compared like any other.
    static Request Requested() {
        if (!qzWorldManager::IsStatePending()) return {-1, -1, -1};
        const qzTransitionEffect* out = qzWorldManager::s_effects[0];
        const qzTransitionEffect* in = qzWorldManager::s_effects[1];
        return {qzWorldManager::s_pendingState, out ? out->GetType() : -1, in ? in->GetType() : -1};
    }

    std::unique_ptr<SaveManager> m_saves;
    SaveFileData m_savedFile;
    SaveInputBlock m_savedInput;
    SaveSlotRecord m_savedRecord;
    // The seed here is only a starting value; SetUp overwrites it with the generator's current
    // state.
    qzRandom m_savedRandom{1};
};

using SplashTest = ScreenRig;

TEST_F(SplashTest, JingleOnceAfterThreeTenthsThenTheTitleAfterFourSecondsRetriedWhilePending) {
    SplashEnv splash;
    // The jingle on the first frame after 0.3 s, the title on the first after 4.0 s.
    const int jingleFrame = FramesBefore(0.3f) + 1;
    const int titleFrame = FramesBefore(4.0f) + 1;
    int jingledAt = -1;
    // Stops one frame short of the title's, so that the frame on which the time runs out can be
    // played by hand below with another request pending.
    for (int frame = 1; frame < titleFrame; ++frame) {
        Input({});
        splash.Update(kStep);
        if (jingledAt < 0 && m_sounds->Count(SplashEnv::kJingleEvent) > 0) jingledAt = frame;
        // Buttons take no part.
        if (frame == 30) Input({kA, kStart});
    }
    EXPECT_EQ(jingledAt, jingleFrame);
    // Still one after nearly four seconds: the jingle does not repeat while the clock stays beyond
    // 0.3 s.
    EXPECT_EQ(m_sounds->Count(SplashEnv::kJingleEvent), 1);
    EXPECT_EQ(m_sounds->Plays().front().scene, 2);
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "no title before 4 s";

    // Another request is pending on the frame the time runs out: the title waits for the next free frame.
    qzWorldManager::s_pendingState = GAMESTATE_MENU_ACHIEVEMENTS;
    // The splash must leave a pending request as it is. Once the slot is free, the very next
    // update asks for the title, so the timeout is tested on every frame and not just once.
    splash.Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_ACHIEVEMENTS);
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    splash.Update(kStep);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_TRUE((Requested() == Request{GAMESTATE_MENU_TITLE, SplashEnv::kTitleOutType, SplashEnv::kTitleInType}));
    ASSERT_NE(qzWorldManager::s_effects[0], nullptr);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetDuration(), 0.75f);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetHold(), 0.0f);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[1]->GetDuration(), 0.75f);
    EXPECT_EQ(m_sounds->Count(SplashEnv::kJingleEvent), 1);
}

TEST_F(SplashTest, SparklesFireHiddenFirstThenWithinTheScreenBoxEveryEightToNineSeconds) {
    SplashEnv splash;
    ASSERT_NE(splash.GetMenu()->FindItem(1), nullptr) << "the layout's ungrouped logo";
    // shown counts the changes from hidden to visible, which needs the state of the frame before;
    // a sparkle visible over many frames counts once.
    int shown[SplashEnv::kSparkleCount] = {};
    bool wasVisible[SplashEnv::kSparkleCount] = {};
    for (int frame = 0; frame < 60 * 20; ++frame) {
        splash.Update(kStep);
        for (int32_t i = 0; i < SplashEnv::kSparkleCount; ++i) {
            qzAnimComponent* sparkle = splash.GetSparkle(i);
            const bool visible = sparkle->m_visible != 0;
            if (visible && !wasVisible[i]) {
                ++shown[i];
                // Read on the frame the sparkle appears, when its new random place has been
                // chosen.
                const qzVec3 at = sparkle->m_position;
                EXPECT_LE(std::fabs(at.x), SplashEnv::kSparkleRangeX) << i;
                EXPECT_LE(std::fabs(at.y), SplashEnv::kSparkleRangeY) << i;
                EXPECT_FLOAT_EQ(at.z, SplashEnv::kSparkleZ) << i;
                EXPECT_GE(sparkle->GetSprite().m_depthBias, -8.0f);
                EXPECT_LE(sparkle->GetSprite().m_depthBias, -5.0f);
                // The first shows after the hidden run (0.3 s) and its delay (0.5 + 0.13 i).
                if (shown[i] == 1) {
                    // A lower limit only, as the 0.3 s hidden run is left out of it: sparkle 2
                    // must not show before 0.5 + 0.26 = 0.76 s.
                    EXPECT_GT(splash.GetTime(), 0.5f + 0.13f * float(i)) << i;
                }
            }
            wasVisible[i] = visible;
        }
    }
    // Shown at about 1 s, 9.5 s and 18.5 s: three times in 20 s, never a fourth.
    for (int32_t i = 0; i < SplashEnv::kSparkleCount; ++i) EXPECT_EQ(shown[i], 3) << "sparkle " << i;
}

// Both choices are static and take what they need as arguments, so this test runs without the rig,
// a menu or a save.
TEST(TitleArrangementTest, VariantByEditionCodesAndSaveThenLogoAndStartingOffset) {
    struct VariantCase {
        int32_t edition;
        bool restricted, versus;
        uint32_t viewed, cleared, last;
        int32_t variant;
        uint32_t lastAfter;
    };
    // In edition 0 the last campaign picks the variant, 0 giving 1 and 1 giving 2, unless a code
    // or the unseen prompts step in and overwrite last as well. The other editions fix the variant
    // and leave last alone: edition 1 gives variant 1 with last still 2.
    const VariantCase variants[] = {
        {0, false, false, 4, 0, 0, 1, 0},  // a fresh save
        {0, false, true, 4, 0, 2, 1, 0},   // code 393 plays the first campaign's art
        {0, true, false, 4, 0, 0, 3, 2},   // code 232: the reaper's
        {1, false, false, 4, 0, 2, 1, 2},
        {2, false, false, 4, 0, 0, 2, 0},
        {3, false, false, 4, 0, 0, 3, 0},
        {4, false, false, 4, 0, 0, 1, 0},
        {5, false, false, 4, 0, 0, 1, 0},
        {0, false, false, 0, 1, 0, 3, 2},  // first campaign cleared, the new-features prompts unseen
        {0, false, false, 4, 1, 0, 1, 0},
        {0, false, false, 4, 0, 1, 2, 1},
    };
    for (const VariantCase& c : variants) {
        Installation::SetEdition(c.edition);
        // A copy, because ChooseVariant reads the last campaign through the pointer and may write
        // it back.
        uint32_t last = c.last;
        EXPECT_EQ(TitleMenuEnv::ChooseVariant(c.edition, c.restricted, c.versus, c.viewed, c.cleared, &last), c.variant)
            << "edition " << c.edition << ", last " << c.last;
        EXPECT_EQ(last, c.lastAfter) << "edition " << c.edition << ", last " << c.last;
    }
    // There is no rig here whose TearDown would restore the edition.
    Installation::SetEdition(kEdition_All);

    struct LogoCase {
        int32_t edition;
        uint32_t last, cleared;
        bool profile;
        const char* logo;
        bool battle;
        float offset;
    };
    // The 0.4 offset appears only in edition 0 with last 0 and nothing cleared, and there the
    // profile flag decides whether the logo is shown. Edition 5 names no logo and raises the
    // battle flag instead.
    const LogoCase logos[] = {
        {0, 0, 0, false, nullptr, false, 0.4f},
        {0, 0, 0, true, "title_tolvin", false, 0.4f},
        {1, 0, 1, false, "title_tolvin", false, 0.0f},
        {0, 1, 0, false, "title_plague", false, 0.0f},
        {3, 1, 0, false, nullptr, false, 0.0f},
        {0, 2, 1, false, "title_vorozer", false, 0.0f},
        {2, 2, 0, false, nullptr, false, 0.0f},
        {5, 0, 1, false, nullptr, true, 0.0f},
    };
    for (const LogoCase& c : logos) {
        const TitleMenuEnv::Arrangement a = TitleMenuEnv::ChooseLogo(c.edition, c.last, c.cleared, c.profile);
        // STREQ takes null pointers and treats two nulls as equal, so the rows without a logo need
        // no branch of their own.
        EXPECT_STREQ(a.logo, c.logo) << "edition " << c.edition << ", last " << c.last;
        EXPECT_EQ(a.battleLogo, c.battle) << "edition " << c.edition;
        EXPECT_FLOAT_EQ(a.startOffset, c.offset) << "edition " << c.edition << ", last " << c.last;
    }
}

class TitleTest : public ScreenRig {
protected:
    void TearDown() override {
        // The title is deleted before the base class restores the save and lets go of the save
        // manager.
        m_title.reset();
        ScreenRig::TearDown();
    }
    void Frame(std::initializer_list<int> buttons = {}) {
        Input(buttons);
        m_title->Update(kStep);
    }
    void Frames(float seconds) {
        // Rounds to the nearest whole frame, so 0.3 s is 18 frames even if the float product falls
        // a little short of 18.
        for (int i = 0, n = int(seconds * 60.0f + 0.5f); i < n; ++i) Frame();
    }
    // The item's layout position (the kit's, in pixels) moved by the arrangement.
    static float LayoutY(int32_t key) { return fixture::TitleItemY(key) * 0.1f; }
    float ItemY(int32_t key) const {
        const qzMenuItem* item = m_title->GetMenu()->FindItem(key);
        // A missing item gives a height far from any expected one, so the comparison fails instead
        // of the test crashing on a null pointer.
        return item ? item->GetTransform()->m_position.y : -100.0f;
    }
    // The constructor arranges the menu from the save, edition and name codes, so a test sets
    // those first. A title already open is reset before this call, since the new one would be
    // built before the old one is deleted.
    void Build() { m_title = std::make_unique<TitleMenuEnv>(); }

    std::unique_ptr<TitleMenuEnv> m_title;
};

TEST_F(TitleTest, AFreshSaveListsStartAchievementsOptionsAndQuitClosingTheGaps) {
    Build();
    for (int32_t key : {6, 7, 8, 11, 12, 13}) EXPECT_EQ(m_title->GetMenu()->FindItem(key), nullptr) << key;
    // Up by 0.4 with nothing cleared, and 1.3 for each listed removal above (6, 7, 8); 11 to 13 close no gap.
    EXPECT_NEAR(ItemY(5), LayoutY(5) + 0.4f, 1e-4f);
    // Three removed items above it, at 1.3 each, make the 3.9.
    EXPECT_NEAR(ItemY(9), LayoutY(9) + 0.4f + 3.9f, 1e-4f);
    EXPECT_NEAR(ItemY(10), LayoutY(10) + 0.4f + 3.9f, 1e-4f);
    EXPECT_NEAR(ItemY(14), LayoutY(14) + 0.4f + 3.9f, 1e-4f);
    EXPECT_EQ(m_title->GetMenu()->GetSelectedItem()->m_key, 5);
    // The music starts in the constructor; no frame has run yet.
    EXPECT_EQ(m_sounds->Count(TitleMenuEnv::kSound_Music), 1);
    m_title.reset();

    // With one campaign cleared, 7 and 8 are listed and only 6 is gone. Items below it move up by
    // a single 1.3, and the 0.4 offset no longer applies.
    SaveData::GetGlobalBlock().uCampaignsCleared = 1;
    Build();
    EXPECT_NE(m_title->GetMenu()->FindItem(7), nullptr);
    EXPECT_NE(m_title->GetMenu()->FindItem(8), nullptr);
    EXPECT_NEAR(ItemY(5), LayoutY(5), 1e-4f);
    EXPECT_NEAR(ItemY(7), LayoutY(7) + 1.3f, 1e-4f);
    EXPECT_NEAR(ItemY(14), LayoutY(14) + 1.3f, 1e-4f);
}

TEST_F(TitleTest, ARememberedOptionsChoiceComesBackAsStart) {
    TitleMenuEnv::s_lastSelection = TitleMenuEnv::kItem_Options;
    Build();
    // The constructor itself rewrites the remembered choice, so the static must already read start
    // before any frame.
    EXPECT_EQ(TitleMenuEnv::s_lastSelection, TitleMenuEnv::kItem_Start);
    EXPECT_EQ(m_title->GetMenu()->GetSelectedItem()->m_key, TitleMenuEnv::kItem_Start);
}

// Start runs the cursor for 1.5 s, then asks for the state of the edition and name codes.
TEST_F(TitleTest, StartIsIgnoredEarlyThenRunsTheCursorToItsState) {
    struct Case {
        int32_t edition;
        uint32_t code;
        int32_t state;
    };
    // A code comes from the save's name (the title refreshes the codes from it).
    const Case cases[] = {{0, 0, GAMESTATE_MENU_FILE_SELECT},
                          {5, 0, GAMESTATE_BATTLE_SETUP},
                          {0, TitleMenuEnv::kNameCode_Restricted, GAMESTATE_MENU_CHARACTER_SELECT}};
    for (const Case& c : cases) {
        Installation::SetEdition(c.edition);
        // The code is stored as the hash of its name, taken from the table by index; 0 means no
        // code. Setting the session's flag alone would not last, because it is worked out again
        // from this field.
        SaveManager::Get()->GetActiveRecord().m_rCheatName = c.code ? NameCode::GetTable()[c.code].hash : 0;
        SessionManager::Get()->RefreshNameCodes();
        Build();
        // 0.3 s is short of the 0.4 s before which an accept is ignored; the 0.2 s below bring the
        // title's age to 0.5 s.
        Frames(0.3f);
        m_title->OnAccept(TitleMenuEnv::kItem_Start);
        EXPECT_FALSE(m_title->IsAccepted()) << "before 0.4 s";
        Frames(0.2f);
        m_title->OnAccept(TitleMenuEnv::kItem_Start);
        ASSERT_TRUE(m_title->IsAccepted());
        EXPECT_EQ(m_sounds->Count(TitleMenuEnv::kSound_Start), 1);
        const float cursorX = m_title->GetCursor()->m_localOffset.x;
        int frames = 0;
        // The cap of 120 frames ends the loop if the request never comes, and the count then fails
        // the check below.
        for (; frames < 120 && !qzWorldManager::IsStatePending(); ++frames) Frame();
        // The request comes on the frame the run reaches 1.5 s (90 steps, one either way for the float sum).
        EXPECT_NEAR(frames, 90, 1) << "edition " << c.edition << ", code " << c.code;
        EXPECT_TRUE((Requested() == Request{c.state, 5, 6})) << "state " << Requested().state << " for edition " << c.edition
                                                             << ", code " << c.code;
        // The cursor moves 32 units per second, so 90 frames carry it 48 units. Using the counted
        // frames keeps this check exact when the request comes one frame early or late.
        EXPECT_NEAR(m_title->GetCursor()->m_localOffset.x - cursorX, 32.0f * kStep * float(frames), 1e-3f);
        m_title.reset();
        DropStateRequest();
        m_sounds->Clear();
        // The cases share one SetUp, so code, edition, request and sounds are all cleared by hand.
        // Saving is turned on again because the case with a name code switched it off.
        SaveManager::Get()->GetActiveRecord().m_rCheatName = 0;
        SessionManager::Get()->RefreshNameCodes();
        Installation::SetEdition(kEdition_All);
        qzPlatform::Get().SetSaveEnabled(true);
    }
}

TEST_F(TitleTest, ChallengesSoundTestAndAchievementsRequestAtOnceWithoutTheMusic) {
    SaveData::GetGlobalBlock().uCampaignsCleared = 1;
    // An unlock notice opening here would hold the accept back.
    SaveData::GetGlobalBlock().uMessagePromptsViewed |= 0x80 | 0x8 | 0x8000;  // the unlock notices were seen
    const std::pair<int32_t, int32_t> cases[] = {{7, GAMESTATE_MENU_CHALLENGE}, {8, GAMESTATE_MENU_SOUNDTEST},
                                                 {9, GAMESTATE_MENU_ACHIEVEMENTS}};
    for (const auto& [key, state] : cases) {
        Build();
        Frames(0.5f);
        m_title->OnAccept(key);
        EXPECT_EQ(m_sounds->Count(TitleMenuEnv::kSound_Confirm), 1);
        // One frame is enough, where start needs its run of about 90.
        Frame();
        EXPECT_TRUE((Requested() == Request{state, 5, 6})) << key;
        EXPECT_EQ(TitleMenuEnv::s_lastSelection, key);
        m_title.reset();
        DropStateRequest();
        m_sounds->Clear();
    }
}

TEST_F(TitleTest, FiveMinutesWithoutAChoiceGoBackToTheSplashWhateverTheSelection) {
    Build();
    int frames = 0;
    // 9000 frames are 150 s, half of the idle limit.
    for (; frames < 150 * 60; ++frames) Frame();
    // Moving the selection must not start the idle time over. If it did, the request would come
    // about 450 s in and the loop below would stop at 310 s without it.
    Frame({kDown});
    Frame();
    frames += 2;
    EXPECT_NE(m_title->GetMenu()->GetSelectedItem()->m_key, 5) << "the selection moved";
    for (; frames < 310 * 60 && !qzWorldManager::IsStatePending(); ++frames) Frame();
    // The first frame whose update sees the idle time (a float sum of the steps) beyond 300 s.
    EXPECT_EQ(frames, FramesBefore(TitleMenuEnv::kIdleTime) + 1);
    EXPECT_TRUE((Requested() == Request{GAMESTATE_MENU_SPLASH, 3, 4}));
}

// Codes: hold the cancel button (B: confirm is A), press the directions, release.
TEST_F(TitleTest, DirectionCodesUnlockOnReleaseAfterTheirSteps) {
    struct Case {
        const char* name;
        std::vector<int> presses;
        uint32_t cleared;
        // -1 marks a case in which no code may be accepted.
        int32_t sound;
    };
    const Case cases[] = {
        {"first code", {kUp, kUp, kDown, kDown, kLeft, kRight}, 1, TitleMenuEnv::kSound_FirstCode},
        {"second code", {kLeft, kRight, kLeft, kRight, kUp, kDown, kUp, kDown, kLeft}, 7, TitleMenuEnv::kSound_SecondCode},
        {"a wrong direction restarts", {kUp, kUp, kDown, kUp, kUp, kUp, kDown, kDown, kLeft, kRight}, 1,
         TitleMenuEnv::kSound_FirstCode},
        {"released early", {kUp, kUp, kDown, kDown, kLeft}, 0, -1},
        {"a wrong last direction", {kUp, kUp, kDown, kDown, kLeft, kLeft}, 0, -1},
    };
    for (const Case& c : cases) {
        // Undoes the unlock of the case before, which would otherwise pass for this one's.
        SaveData::GetGlobalBlock().uCampaignsCleared = 0;
        Build();
        Frames(0.5f);
        Frame({kB});
        for (int button : c.presses) {
            // Each direction goes down for one frame and up for the next with B held throughout,
            // so that two equal directions in a row are two presses.
            Frame({kB, button});
            Frame({kB});
        }
        EXPECT_EQ(SaveData::GetGlobalBlock().uCampaignsCleared, 0u) << c.name << ": nothing before the release";
        // B is up for the first time in this frame, and this is where a completed code takes
        // effect.
        Frame();
        EXPECT_EQ(SaveData::GetGlobalBlock().uCampaignsCleared, c.cleared) << c.name;
        if (c.sound >= 0) {
            EXPECT_EQ(m_sounds->Count(c.sound), 1) << c.name;
            EXPECT_EQ(m_title->GetState(), TitleMenuEnv::kState_CodeEntered) << c.name;
            // The return to the splash comes between 0.9 and 1.1 s after the release, leaving the
            // code's sound time to play.
            Frames(0.9f);
            EXPECT_FALSE(qzWorldManager::IsStatePending()) << c.name;
            Frames(0.2f);
            EXPECT_TRUE((Requested() == Request{GAMESTATE_MENU_SPLASH, 3, 4})) << c.name;
        } else {
            EXPECT_EQ(m_title->GetState(), TitleMenuEnv::kState_Menu) << c.name;
        }
        m_title.reset();
        DropStateRequest();
        m_sounds->Clear();
    }
}

TEST_F(TitleTest, HoldingDeleteResetsTheOptionsOncePerVisitAndBackquoteTogglesTheControllers) {
    Build();
    Frames(0.5f);
    // Any value other than the default will do; it shows whether the reset took place.
    SaveData::GetGlobalBlock().fVolumeMusic = 0.1f;
    const int del = qzKeyboard::FindKey(SDLK_DELETE);
    const int backquote = qzKeyboard::FindKey(SDLK_BACKQUOTE);
    ASSERT_GE(del, 0);
    ASSERT_GE(backquote, 0);
    std::vector<int32_t> opened;
    // Holds the key for the given time and notes the message of each prompt that opens. A prompt
    // is new when its pointer differs from the one before the frame, so one that stays open is
    // noted once.
    auto run = [&](int key, float seconds) {
        for (int i = 0, n = int(seconds * 60.0f); i < n; ++i) {
            Key(key, true);
            const MessagePrompt* before = m_title->GetPrompt();
            Frame();
            if (m_title->GetPrompt() && m_title->GetPrompt() != before) opened.push_back(m_title->GetPrompt()->GetMessageId());
        }
        Key(key, false);
        for (int i = 0; i < 60 * 6; ++i) Frame();  // the prompt closes by itself
    };
    // 2.9 s are 174 frames, under the 180 of 3 s. Letting go must also drop the time held, as the
    // next hold counts from zero.
    run(del, 2.9f);
    EXPECT_TRUE(opened.empty()) << "not before 3 s";
    EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.1f);
    run(del, 3.2f);
    EXPECT_EQ(opened, std::vector<int32_t>{0});
    EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, SaveGlobalBlock().fVolumeMusic) << "the options reset";
    run(del, 4.0f);
    EXPECT_EQ(opened, std::vector<int32_t>{0}) << "once per visit";

    opened.clear();
    // Unlike the reset, this works more than once per visit: the first hold turns the controllers
    // off with message 2, the second turns them on with message 1.
    run(backquote, 3.2f);
    EXPECT_EQ(SaveData::GetInputBlock().bControllerEnabled, 0u);
    EXPECT_EQ(m_input->GetController(3)->m_inputEnabled, 0);
    run(backquote, 3.2f);
    EXPECT_EQ(SaveData::GetInputBlock().bControllerEnabled, 1u);
    EXPECT_EQ(m_input->GetController(3)->m_inputEnabled, 1);
    EXPECT_EQ(opened, (std::vector<int32_t>{2, 1}));
}

// The hold-to-reset also answers the pad's back button (15) of player 0; under name code 232 the same hold opens
// the high scores with the pending entry cleared instead. Either way it fires once per visit.
TEST_F(TitleTest, HoldingThePadBackButtonOrDeleteFiresOncePerVisitAndUnderTheVisitorCodeOpensTheHighScores) {
    const int del = qzKeyboard::FindKey(SDLK_DELETE);
    ASSERT_GE(del, 0);
    constexpr int kPadBack = 15;
    struct Case {
        const char* name;
        bool pad, visitor;
    };
    // Delete without a code is left to the test above.
    const Case cases[] = {{"pad 15", true, false}, {"pad 15 under code 232", true, true}, {"Delete under code 232", false, true}};
    for (const Case& c : cases) {
        const uint32_t code = c.visitor ? NameCode::GetTable()[TitleMenuEnv::kNameCode_Restricted].hash : 0;
        SaveManager::Get()->GetActiveRecord().m_rCheatName = code;
        SessionManager::Get()->RefreshNameCodes();
        Build();
        Frames(0.5f);
        // Set after Build, because building under code 232 puts the save back to its defaults and
        // would wipe this value.
        SaveData::GetGlobalBlock().fVolumeMusic = 0.1f;
        // A value other than 0, so that the clearing of the pending entry can be seen.
        SessionManager::Get()->m_highScoreTable = 3;
        std::vector<int32_t> opened;
        const auto hold = [&](float seconds) {
            for (int i = 0, n = int(seconds * 60.0f); i < n; ++i) {
                // The key keeps its own state and is released by hand after the loop, while the
                // pad button has to be passed to every Frame.
                if (!c.pad) Key(del, true);
                const MessagePrompt* before = m_title->GetPrompt();
                Frame(c.pad ? std::initializer_list<int>{kPadBack} : std::initializer_list<int>{});
                if (m_title->GetPrompt() && m_title->GetPrompt() != before) opened.push_back(m_title->GetPrompt()->GetMessageId());
            }
            if (!c.pad) Key(del, false);
            Frame();
        };
        hold(2.9f);
        EXPECT_TRUE(opened.empty()) << c.name << ": not before 3 s";
        EXPECT_FALSE(qzWorldManager::IsStatePending()) << c.name;
        EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.1f) << c.name;
        hold(3.2f);
        if (c.visitor) {
            EXPECT_TRUE(opened.empty()) << c.name;
            EXPECT_TRUE((Requested() == Request{GAMESTATE_MENU_HIGHSCORE, 5, 6})) << c.name << ": state " << Requested().state;
            EXPECT_EQ(SessionManager::Get()->m_highScoreTable, 0u) << c.name;
            // Under the code the hold replaces the reset and does not come on top of it, so the
            // 0.1 set after Build is still there.
            EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.1f) << c.name << ": the options stay";
        } else {
            EXPECT_EQ(opened, std::vector<int32_t>{0}) << c.name;
            EXPECT_FALSE(qzWorldManager::IsStatePending()) << c.name;
            EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, SaveGlobalBlock().fVolumeMusic) << c.name;
        }
        // Without this the old request would still be pending when the second hold is checked.
        DropStateRequest();
        for (int i = 0; i < 60 * 6; ++i) Frame();  // a prompt closes by itself
        opened.clear();
        hold(4.0f);
        EXPECT_TRUE(opened.empty()) << c.name << ": once per visit";
        EXPECT_FALSE(qzWorldManager::IsStatePending()) << c.name << ": once per visit";
        m_title.reset();
        DropStateRequest();
        SaveManager::Get()->GetActiveRecord().m_rCheatName = 0;
        SessionManager::Get()->RefreshNameCodes();
        // Saving was turned off when the title was built under the code; the next case must not
        // inherit that.
        qzPlatform::Get().SetSaveEnabled(true);
    }
}

// Both codes are tested every frame, the first before the second: directions pressed together can complete both
// at once, and on the release the first unlocks its campaign before the second unlocks the rest.
TEST_F(TitleTest, BothCodesAreTestedInOneFrameTheFirstBeforeTheSecond) {
    SaveData::GetGlobalBlock().uCampaignsCleared = 0;
    Build();
    Frames(0.5f);
    Frame({kB});
    // The second code's first three steps alone, then each frame the next step of both codes.
    const std::vector<std::vector<int>> presses = {{kLeft}, {kRight}, {kLeft}, {kUp, kRight}, {kUp}, {kDown},
                                                   {kDown, kUp}, {kLeft, kDown}, {kRight, kLeft}};
    for (const std::vector<int>& directions : presses) {
        // Clears every button and then sets B and the directions of this entry. The controller is
        // updated before the title, which reads its presses from it.
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        values[kB] = 1.0f;
        for (int d : directions) values[d] = 1.0f;
        m_input->GetController(0)->Update(kStep);
        m_title->Update(kStep);
        // B alone for a frame, so that a direction used in two entries running, such as up, is
        // pressed anew.
        Frame({kB});
    }
    EXPECT_EQ(SaveData::GetGlobalBlock().uCampaignsCleared, 0u);
    // Leaves only the sounds of the release, whose order shows which code was handled first.
    m_sounds->Clear();
    Frame();
    EXPECT_EQ(SaveData::GetGlobalBlock().uCampaignsCleared, 7u);
    std::vector<int32_t> events;
    for (const qzSoundRecorder::Play& play : m_sounds->Plays()) events.push_back(play.eventId);
    EXPECT_EQ(events, (std::vector<int32_t>{TitleMenuEnv::kSound_FirstCode, TitleMenuEnv::kSound_SecondCode}));
}

// Steam not running: its notice waits for the running transition, shows once per run and marks no prompt seen.
TEST_F(TitleTest, TheSteamNoticeOpensAfterTheTransitionOncePerRun) {
    TitleMenuEnv::s_steamNoticeShown = false;
    // Nothing seen yet: the notice would otherwise mark bit 4, which ends the first-steps prompts.
    SaveData::GetGlobalBlock().uMessagePromptsViewed = 0;
    const uint32_t viewed = 0;
    // An effect in slot 1, where the in transition belongs, makes the title see a transition as
    // running.
    qzWorldManager::s_effects[1] = new qzTransitionEffect(6, 0.75f, 0.0f);
    Build();
    Frame();
    ASSERT_NE(m_title->GetPrompt(), nullptr);
    EXPECT_EQ(m_title->GetPrompt()->GetMessageId(), 8);
    // Longer than the effect's 0.75 s, yet the notice stays in its opening state: the title's
    // updates do not bring the transition to an end, and only dropping it below does.
    Frames(1.0f);
    EXPECT_EQ(m_title->GetPrompt()->m_state, MessagePrompt::kState_Opening) << "the transition still runs";
    // More than a second has passed, so the 0.4 s rule cannot be what refuses this accept.
    m_title->OnAccept(5);
    EXPECT_FALSE(m_title->IsAccepted()) << "no accept with a prompt open";
    DropStateRequest();
    for (int i = 0; i < 120 && m_title->GetPrompt()->m_state == MessagePrompt::kState_Opening; ++i) Frame();
    EXPECT_EQ(m_title->GetPrompt()->m_state, MessagePrompt::kState_Shown);
    EXPECT_EQ(SaveData::GetGlobalBlock().uMessagePromptsViewed, viewed);
    m_title.reset();
    // Bit 4 keeps the first-steps prompts from opening, so a prompt found here could only be the
    // notice.
    SaveData::GetGlobalBlock().uMessagePromptsViewed = 4;
    Build();
    Frame();
    EXPECT_EQ(m_title->GetPrompt(), nullptr) << "once per run";
    EXPECT_EQ(m_title->GetPromptStep(), TitleMenuEnv::kPromptStepDone);
}

// Name code 232 hands the machine to the next visitor: the save goes back to its defaults but the code, and
// nothing is written after.
TEST_F(TitleTest, TheVisitorCodeWipesTheSaveKeepsTheCodeAndSavingStaysOff) {
    const uint32_t code = NameCode::GetTable()[TitleMenuEnv::kNameCode_Restricted].hash;
    SaveManager::Get()->GetActiveRecord().m_rCheatName = code;
    SessionManager::Get()->RefreshNameCodes();
    // Without an active code the checks below would say nothing about the wipe, so the test stops
    // here.
    ASSERT_TRUE(SessionManager::Get()->IsNameCodeActive(TitleMenuEnv::kNameCode_Restricted));
    // Both values differ from the defaults, and both must be back to them as soon as the
    // constructor has run.
    SaveData::GetGlobalBlock().uCampaignsCleared = 7;
    SaveData::GetGlobalBlock().fVolumeMusic = 0.1f;
    Build();
    EXPECT_EQ(SaveData::GetGlobalBlock().uCampaignsCleared, 0u);
    EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, SaveGlobalBlock().fVolumeMusic);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().m_rCheatName, code);
    // The wipe must spare the record's code, since the session's flag is worked out from it and
    // would otherwise be lost on the next refresh.
    EXPECT_TRUE(SessionManager::Get()->IsNameCodeActive(TitleMenuEnv::kNameCode_Restricted));
    EXPECT_FALSE(qzPlatform::Get().IsSaveEnabled());
    EXPECT_EQ(m_title->GetMenu()->FindItem(TitleMenuEnv::kItem_Quit), nullptr);
    EXPECT_FALSE(m_title->CanSelect(5, 9)) << "only start";
    const std::string saveFile = std::string(qzFileReader::GetSaveFolder()) + "/" + SaveManager::kSaveFileName;
    // Removes a file left from earlier, so that finding one afterwards can only mean it was
    // written in this test.
    std::remove(saveFile.c_str());
    SaveManager::Get()->RequestSave(true);
    Frames(0.5f);
    EXPECT_FALSE(std::filesystem::exists(saveFile)) << "saving stays off";
    SaveManager::Get()->GetActiveRecord().m_rCheatName = 0;
    SessionManager::Get()->RefreshNameCodes();
}

// The options overlay from the title: a language change while it closes rebuilds the menu in the new language;
// once closed, options is selected again without a sound, the idle time starts over and both saves are asked.
TEST_F(TitleTest, ClosingTheOptionsRebuildsTheMenuInTheNewLanguageAndSaves) {
    // The interface's rows hold the options overlay's; the title's items join them.
    fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
    for (const auto& [key, text] : fixture::TitleStrings()) {
        strings.rows.push_back(key);
        // One cell for each of the three columns. Only the French one is marked, so the "FR:"
        // prefix tells which language the menu was built in.
        strings.cells.push_back({text, "FR:" + text, text});
    }
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
    m_folder->Write(OptionsMenu::kLayoutPath, fixture::WriteMenuLayout(fixture::OptionsMenuRecipe()));
    fixture::AnbRecipe bank;
    // One white pixel serves every sequence: the overlay looks them up by name, and what they show
    // does not matter here.
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"slider", "slider_back", "idle", "arrow_right", "selectionFrame"}) {
        bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    }
    m_folder->Write(InterfaceTables::kCursorsBank, fixture::WriteAnb(bank));
    for (int32_t hero = 0; hero < kPlayerTypeCount; ++hero) {
        m_folder->Write(HeroInfoTable::Get(hero).m_mapMarkerAnim, fixture::WriteAnb(bank));
    }
    const std::string folder = qzFileReader::GetSaveFolder();
    // Both files must be gone beforehand, or the check at the end could find old ones.
    for (const char* file : {SaveManager::kSaveFileName, SaveManager::kInputFileName}) std::remove((folder + "/" + file).c_str());

    Build();
    // A minute of idling, so that an idle time below 0.5 s at the end proves that it started over.
    Frames(60.0f);
    m_title->OnAccept(TitleMenuEnv::kItem_Options);
    Frame();
    ASSERT_NE(m_title->GetOptionsMenu(), nullptr);
    OptionsMenu* options = m_title->GetOptionsMenu();
    for (int i = 0; i < 60 && options->GetState() == OptionsMenu::kState_Opening; ++i) Frame();
    ASSERT_EQ(options->GetState(), OptionsMenu::kState_PageMain);
    qzPlatform::Get().SetLanguage(kLanguage_French);
    // Cleared after the overlay has opened, so that only sounds made while it closes are counted.
    m_sounds->Clear();
    Frame({kB});
    // The title deletes the overlay by itself once it has closed, so the options pointer must not
    // be used after this loop.
    for (int i = 0; i < 120 && m_title->GetOptionsMenu(); ++i) Frame();
    ASSERT_EQ(m_title->GetOptionsMenu(), nullptr) << "closed and deleted";
    const qzTextComponent* start = m_title->GetMenu()->FindItem(5)->FindComponent<qzTextComponent>();
    EXPECT_EQ(std::string(start->m_renderObject.GetText()), "FR:" + MenuText("title_start"));
    EXPECT_EQ(m_title->GetMenu()->GetSelectedItem()->m_key, TitleMenuEnv::kItem_Options);
    EXPECT_EQ(m_sounds->Count(TitleMenuEnv::kSound_Move), 0) << "the selections are silent";
    EXPECT_LT(m_title->GetIdleTime(), 0.5f);
    // The accept that opened the options has to be taken back, or the menu would refuse the next
    // choice.
    EXPECT_FALSE(m_title->IsAccepted());
    for (const char* file : {SaveManager::kSaveFileName, SaveManager::kInputFileName}) {
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
    }
    // ScreenRig's TearDown does not restore the language, so the test does it itself.
    qzPlatform::Get().SetLanguage(kLanguage_English);
}

}  // namespace title_screens_test
