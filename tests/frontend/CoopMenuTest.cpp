// The co-op prompt, menu and join bar: the button that opens the menu in each style, the join pages' hold bar,
// backing out of the second player's page, and the world map's feats warning and reload.
#include "frontend/CoopMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/CoopPrompt.h"
#include "frontend/ListLayout.h"
#include "hud/InterfaceRig.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzRouteWriter.h"
#include "qzControllerDevicePC.h"
#include "qzInputMap.h"
#include "qzStandInPad.h"
#include "qzNotificationQueue.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace coop_menu_test {

// The state the menu treats as the world map: the tests make it the current state, and expect it
// again as the requested state when the map is reloaded.
constexpr int32_t kMapState = 189;
constexpr int kPadX = 9;  // a button no action of the rig's map uses

// The menu decides who is joining from the device's idle times, so the fixture controls those as
// well as the buttons. The confirm and back swap lives in the global save block and is put back
// after each test.
class CoopMenuTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        m_savedSwap = SaveData::GetGlobalBlock().uInputConfirmCancelSwap;
        qzWorldManager::s_currentState = 0;
        qzControllerDevicePC* device = m_input->GetDevice();
        // All channels start equally idle, so none is the most recent until a test presses
        // something.
        std::fill(std::begin(device->m_idleTime), std::end(device->m_idleTime), 100.0f);
    }
    void TearDown() override {
        DropStateRequest();
        qzWorldManager::s_currentState = 0;
        SaveData::GetGlobalBlock().uInputConfirmCancelSwap = m_savedSwap;
        SessionManager::Get()->Reset();
        InterfaceRig::TearDown();
    }
    // One frame: these buttons down on channel 0 and those on channel 1; the channel pressed last is the most
    // recent one.
    void Frame(CoopMenu& menu, std::initializer_list<int> first, std::initializer_list<int> second = {}) {
        Drive(first, second);
        menu.Update(kStep);
    }
    // Sets up both channels for one frame. A channel with buttons gets idle time 0 and the other
    // 50; if both have some, the second line wins and channel 1 is the most recent. With both
    // lists empty the idle times stay as they were.
    void Drive(std::initializer_list<int> first, std::initializer_list<int> second) {
        qzControllerDevicePC* device = m_input->GetDevice();
        for (int b = 0; b < qzController::kButtons; ++b) device->m_buttonValues[1][b] = 0.0f;
        for (int b : second) device->m_buttonValues[1][b] = 1.0f;
        if (first.size() > 0) device->m_idleTime[0] = 0.0f, device->m_idleTime[1] = 50.0f;
        if (second.size() > 0) device->m_idleTime[1] = 0.0f, device->m_idleTime[0] = 50.0f;
        // Controller 1 is updated by hand, since Input is given only the first channel's buttons.
        m_input->GetController(1)->Update(kStep);
        Input(first);
    }
    void Frames(CoopMenu& menu, int count, std::initializer_list<int> first, std::initializer_list<int> second = {}) {
        for (int i = 0; i < count; ++i) Frame(menu, first, second);
    }
    // Waits at most 120 frames, two seconds, for the opening to end. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    void Open(CoopMenu& menu) {
        for (int i = 0; i < 120 && menu.GetPhase() != CoopMenu::kPhase_Interactive; ++i) Frame(menu, {});
        ASSERT_EQ(menu.GetPhase(), CoopMenu::kPhase_Interactive);
    }
    // Chooses co-op on the first page and lets the first player join on channel 0.
    void ToSecondPage(CoopMenu& menu) {
        Open(menu);
        ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_Offer);
        Frame(menu, {kA});
        ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_FirstJoin);
        // The empty frames release A and give the new page time before the hold starts, so the
        // press that chose co-op is not carried into the join bar.
        Frames(menu, 15, {});
        // Joining takes a full second of holding. 70 frames are the press and 69 steps, enough for
        // the 60 needed; the unmapped button shows that joining reads the pad itself and not an
        // action.
        Frames(menu, 70, {kPadX});
        ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_SecondJoin);
        Frames(menu, 15, {});
    }
    uint32_t m_savedSwap = 0;
};

TEST_F(CoopMenuTest, TheJoinBarDrawsItsBorderWellAndValue) {
    ListLayout bar(1.0f, 2.0f, 3.0f);
    // At half value the bar must end at 5.6, half of the well's 11.2. The border reaches 0.1
    // beyond the well on the left, right and top.
    bar.m_value = 0.5f;
    bar.m_barColour = 0xFF00A800u;
    bar.Update(kStep);
    struct Box {
        const qzShapeDraw& shape;
        float left, right, top;
        uint32_t colour;
    };
    const Box boxes[] = {{bar.GetBorder(), -0.1f, 11.3f, 2.5f, 0xFFFFFFFFu},
                         {bar.GetWell(), 0.0f, 11.2f, 2.4f, 0xFF000000u},
                         {bar.GetBar(), 0.0f, 5.6f, 2.4f, 0xFF00A800u}};
    for (const Box& box : boxes) {
        ASSERT_EQ(box.shape.GetLastTriangleVertCount(), 6u);
        // The extremes start far outside the layout so that the first vertex replaces them. Six
        // vertices are the two triangles of one rectangle.
        float left = 1e9f, right = -1e9f, top = -1e9f;
        for (uint32_t i = 0; i < 6; ++i) {
            const qzShapeVertex& v = box.shape.GetTriangleVerts()[i];
            left = std::min(left, v.x), right = std::max(right, v.x), top = std::max(top, v.y);
            EXPECT_EQ(v.colour, box.colour);
        }
        EXPECT_NEAR(left, box.left, 1e-4f);
        EXPECT_NEAR(right, box.right, 1e-4f);
        EXPECT_NEAR(top, box.top, 1e-4f);
    }
}

TEST_F(CoopMenuTest, ThePromptsTriggerFollowsStyleAndSwap) {
    struct Case {
        int32_t style;
        uint32_t swap;
        const char* trigger;
    };
    // Only style 0 follows the swap, and it takes B when the swap is off and A when it is on.
    // Styles 1 and 2 keep select.
    const Case cases[] = {{0, 0, "buttonB"}, {0, 1, "buttonA"}, {1, 1, "select"}, {1, 0, "select"}, {2, 1, "select"}};
    for (const Case& c : cases) {
        SaveData::GetGlobalBlock().uInputConfirmCancelSwap = c.swap;
        CoopPrompt prompt(nullptr, c.style);
        EXPECT_STREQ(prompt.TriggerName(), c.trigger) << c.style << " " << c.swap;
    }
    // With the swap on, A opens the style-0 menu and B does not.
    SaveData::GetGlobalBlock().uInputConfirmCancelSwap = 1;
    CoopPrompt prompt(nullptr, 0);
    prompt.m_active = prompt.m_enabled = true;
    Input({kB});
    prompt.Update(kStep);
    // B is tried first, while no menu exists, so the menu found after the next press can only come
    // from A.
    EXPECT_EQ(prompt.GetMenu(), nullptr);
    Input({kA});
    prompt.Update(kStep);
    EXPECT_NE(prompt.GetMenu(), nullptr);
    EXPECT_STREQ(prompt.GetButtonText().m_renderObject.GetText(), "ERR1: No string");
}

TEST_F(CoopMenuTest, HoldingFillsTheBarAndOnlyASecondJoins) {
    CoopMenu menu(0, qzVec3());
    Open(menu);
    Frame(menu, {kA});
    ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_FirstJoin);
    EXPECT_NE(SessionManager::Get()->m_multiplayer, 0) << "the join page sets two-player play";
    Frames(menu, 15, {});
    Frames(menu, 31, {kPadX});  // pressed on the first frame, then 30 steps held: half a second
    ASSERT_NE(menu.GetJoinBar(), nullptr);
    EXPECT_NEAR(menu.GetJoinBar()->m_value, 0.5f, 0.01f);
    EXPECT_EQ(menu.GetJoinBar()->m_barColour, CoopMenu::kFirstBarColour);
    // 25 more steps bring the hold to 55 of the 60 needed, and letting go must then leave the page
    // as it is.
    Frames(menu, 25, {kPadX});
    Frames(menu, 5, {});
    EXPECT_EQ(menu.GetPage(), CoopMenu::kPage_FirstJoin) << "released before a second";
    // The press and 61 steps: one step over the second, to allow for rounding.
    Frames(menu, 62, {kPadX});
    EXPECT_EQ(menu.GetPage(), CoopMenu::kPage_SecondJoin);
    EXPECT_EQ(m_input->GetPlayerChannel(0), 0);
}

TEST_F(CoopMenuTest, BackFromTheSecondPageRestoresCountAndBindings) {
    PlayerUtil::SetMultiplayer();
    SessionManager::Get()->SetPlayerCount(3);
    for (uint32_t i = 0; i < 16; ++i) {
        // Multiplying by 5 modulo 16 gives each controller a different channel, such as 5 for 1
        // and 15 for 3, and every third controller gets the keyboard. Joining rebinds the first
        // player, so a binding that is not put back shows up in the loop at the end.
        m_input->SetPlayerChannel(i, int32_t((i * 5) % 16));
        m_input->GetController(i)->m_keyboard = i % 3 == 0 ? m_input->GetKeyboard() : nullptr;
    }
    CoopMenu menu(0, qzVec3());
    ToSecondPage(menu);
    Frames(menu, 20, {});
    Frame(menu, {kB});
    // The game was already in two-player play before the menu opened, so back leads to the first
    // page. From a single-player game it closes the menu instead, as the next test checks.
    EXPECT_EQ(menu.GetPage(), CoopMenu::kPage_Offer);
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 3);
    EXPECT_NE(SessionManager::Get()->m_multiplayer, 0);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(m_input->GetPlayerChannel(i), int32_t((i * 5) % 16)) << i;
        EXPECT_EQ(m_input->GetController(i)->m_keyboard != nullptr, i % 3 == 0) << i;
    }
}

TEST_F(CoopMenuTest, BackFromTheSecondPageOfASinglePlayerGameCloses) {
    CoopMenu menu(0, qzVec3());
    ToSecondPage(menu);
    Frames(menu, 20, {});
    Frame(menu, {kB});
    // The join page had turned two-player play on; backing out must undo that along with the
    // count.
    EXPECT_EQ(SessionManager::Get()->m_multiplayer, 0);
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 1);
    EXPECT_EQ(menu.GetPhase(), CoopMenu::kPhase_Closing);
    for (int i = 0; i < 60 && menu.GetPhase() != CoopMenu::kPhase_Finished; ++i) Frame(menu, {});
    EXPECT_EQ(menu.GetPhase(), CoopMenu::kPhase_Finished);
}

TEST_F(CoopMenuTest, OnTheMapANewCoopFileIsWarnedAndCancellingPlaysAlone) {
    qzWorldManager::s_currentState = kMapState;
    CoopMenu menu(0, qzVec3());
    ToSecondPage(menu);
    Frames(menu, 62, {}, {kPadX});
    ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_Feats);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 1);
    // The warning holds the reload back: nothing is requested until it is answered.
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    // Continue is the entry selected at first, so one step down reaches cancel. The empty frame
    // separates the two presses.
    Frame(menu, {kDown});
    Frame(menu, {});
    Frame(menu, {kA});
    EXPECT_EQ(SessionManager::Get()->m_multiplayer, 0);
    EXPECT_EQ(menu.GetPhase(), CoopMenu::kPhase_Closing);
    EXPECT_EQ(m_sounds->Count(CoopMenu::kSound_FeatsCancel), 1);
    // Cancelling must not mark the file as played in co-op, or the warning would not appear the
    // next time.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uAltModesPlayed, 0u);
}

TEST_F(CoopMenuTest, OnTheMapTheWarningsContinueOrACoopFileReloadsTheMap) {
    // The first pass has a file without the co-op bit, which stops at the warning. The second has
    // the bit set already, so the map reloads as soon as the second player has joined.
    for (const uint32_t played : {0u, CoopMenu::kCoopPlayedBit}) {
        qzWorldManager::s_currentState = kMapState;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        SaveManager::Get()->GetActiveRecord().uAltModesPlayed = played;
        CoopMenu menu(0, qzVec3());
        ToSecondPage(menu);
        Frames(menu, 62, {}, {kPadX});
        if (!played) {
            ASSERT_EQ(menu.GetPage(), CoopMenu::kPage_Feats);
            Frame(menu, {kA});
        }
        EXPECT_EQ(qzWorldManager::s_pendingState, kMapState) << played;
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uAltModesPlayed & CoopMenu::kCoopPlayedBit,
                  CoopMenu::kCoopPlayedBit);
        EXPECT_NE(SessionManager::Get()->m_multiplayer, 0);
        DeleteTransitionEffects();
        // Puts the session back to one player, so the second pass starts from the same state as
        // the first.
        SessionManager::Get()->Reset();
    }
}

// A second player's stand-in pad, holding a recording's button, is found by the second join page as a pad held
// down: the page reads the device (its idle times, the held button), which the stand-in presses frame by frame.
TEST_F(CoopMenuTest, AStandInPadHeldOnTheSecondPageJoinsTheSecondPlayer) {
    qzWorldManager::s_currentState = kMapState;
    CoopMenu menu(0, qzVec3());
    ToSecondPage(menu);
    // The controller is bound to these bytes, so they have to stay alive until the binding is
    // replaced at the end of the test.
    fixture::Bytes map = fixture::WriteInputMap(fixture::DefaultInputMapRecipe());
    m_input->GetController(1)->BindActions(qzInputMap::FixUp(map.data(), map.size(), "default map"));
    std::vector<fixture::RecordingRecordRecipe> records;
    std::string error;
    ASSERT_TRUE(fixture::ConvertRouteScript("hold buttonA 90", fixture::DefaultInputMapRecipe(), &records, &error)) << error;
    const fixture::Bytes recording = fixture::WriteRecording(records);
    // Every pad as long idle as the next: only the stand-in's own presses make it the most recent.
    qzControllerDevicePC* device = m_input->GetDevice();
    std::fill(std::begin(device->m_idleTime), std::end(device->m_idleTime), 100.0f);
    qzStandInPad pad(1);
    ASSERT_TRUE(pad.Play(recording.data(), recording.size()));
    for (int frame = 0; frame < 90 && menu.GetPage() == CoopMenu::kPage_SecondJoin; ++frame) {
        device->Update(kStep);
        m_input->GetController(1)->Update(kStep);
        // Nothing is pressed on channel 0, so the first player cannot be taken for the one
        // joining.
        Input({});
        menu.Update(kStep);
    }
    EXPECT_EQ(menu.GetPage(), CoopMenu::kPage_Feats);
    EXPECT_EQ(m_input->GetPlayerChannel(0), 0);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 1);
    m_input->GetController(1)->LoadInputMap();  // off the test's map, which goes with the test
}

}  // namespace coop_menu_test
