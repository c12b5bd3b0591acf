// The pause menu: the keys its main page removes and how the rest close up, opening as the world's modal
// object and handing the stage back, exit to the map, the stage exit's confirmation, and the simple pause.
#include "hud/PauseMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerLabel.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzControllerDevicePC.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace pause_menu_test {

// The pause menu runs against a real stage world and session, with pad and key input fed one frame
// at a time. A start press, a lost controller or the warp mode makes the menu the world's pause
// object; its state machine then moves between closed, the main page, the confirmation and the
// join page, and closing hands the stage back. Tests either press buttons or call OnAccept and
// OnBack directly, in which case a change of page shows only after a later Frame. World, session,
// current state and pending requests are global, so SetUp and TearDown reset them around each
// test.
class PauseMenuTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        SessionManager::Get()->Reset();
        // A blank record gives hero 0, the armoured hero, whose set of removed keys the page tests
        // count on.
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        // Set before the world is built; it is also the state that the restart test expects to be
        // asked for again.
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_world = new tqWorld(nullptr, 0);
    }
    void TearDown() override {
        // The world goes first, while the session and the current state it ran with are still in
        // place.
        delete m_world;
        DropStateRequest();
        // The quit test raises this global request, and it would stay up for the tests that
        // follow.
        qzApp::s_quitRequest = 0;
        SessionManager::Get()->Reset();
        // The session's reset keeps the name codes: a test that sets one takes it back.
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
        qzWorldManager::s_currentState = 0;
        InterfaceRig::TearDown();
    }
    // One frame with these pad buttons down.
    void Frame(PauseMenu& menu, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        // The rig's channel 0 has no pad: in co-op its lost-device time would open the menu after half a second.
        if (m_padPresent) Controller()->m_disconnectedTime = 0.0f;
        menu.Update(kStep);
    }
    bool RunUntilState(PauseMenu& menu, int32_t state, int budget = 120) {
        // Returns at once if the state is already reached. Otherwise it steps without input for up
        // to two seconds, and the result tells a caller whether it got there.
        for (int i = 0; i < budget && menu.GetState() != state; ++i) Frame(menu);
        return menu.GetState() == state;
    }
    // The assertion in here ends only this helper, not the calling test. The first frame is needed
    // because the menu reads start only once it has entered its closed state.
    void OpenToMain(PauseMenu& menu) {
        Frame(menu);  // enters the closed state
        Frame(menu, {kStart});
        ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Main));
    }
    static float ItemY(const PauseMenu& menu, int32_t key) {
        const qzMenuItem* item = menu.m_pMenu->FindItem(key);
        // A missing item or text gives a place far off the page, so no null pointer is followed.
        if (!item) return 1e9f;
        const qzComponent* text = item->FindComponent(qzTextComponent::StaticTypeId());
        return text ? static_cast<const qzTextComponent*>(text)->m_position.y : 1e9f;
    }
    tqWorld* m_world = nullptr;
    // Set by the co-op tests. It makes Frame treat the first player's pad as connected, so that
    // only the loss a test sets up can open the menu.
    bool m_padPresent = false;
};

// Needs no fixture: the keys follow from the situation passed in alone, with no world or session.
TEST(PauseMenuPage, TheMainPageRemovesKeysBySituation) {
    using Keys = std::vector<int32_t>;
    struct Case {
        const char* name;
        // In order: hero, challenge, co-op, player index, name code 232, name code 249 and the
        // current state.
        PauseMenu::PageSituation situation;
        Keys removed;
    };
    const int32_t dream = GAMESTATE_DREAM_SEQUENCE, plains = 11;
    // The lists are compared in order and with their repeats. Each rule adds its own keys, so a
    // second player in a challenge has 6 and 7 twice, once from each rule.
    const Case cases[] = {
        {"armoured hero in a stage", {0, false, false, 0, false, false, plains}, {4, 10, 8, 9}},
        {"alchemist", {1, false, false, 0, false, false, plains}, {4, 6, 10, 8, 9}},
        {"challenge", {0, true, false, 0, false, false, plains}, {4, 6, 7, 11, 9}},
        {"second co-op player", {0, false, true, 1, false, false, plains}, {4, 6, 10, 8, 7}},
        {"second co-op player in a challenge", {0, true, true, 1, false, false, plains}, {4, 6, 6, 7, 11, 7, 9}},
        {"second co-op player in the dream", {0, false, true, 1, false, false, dream}, {4, 6, 10, 8, 7, 9}},
        {"first co-op player", {0, false, true, 0, false, false, plains}, {4, 10, 8, 9}},
        {"name code 232", {0, false, false, 0, true, false, plains}, {4, 6, 10, 8, 9}},
        {"name code 249", {0, false, false, 0, false, true, plains}, {4, 10, 8, 9, 5, 7, 10, 8}},
    };
    for (const Case& c : cases) EXPECT_EQ(PauseMenu::RemovedKeys(c.situation), c.removed) << c.name;
}

TEST_F(PauseMenuTest, StartFreezesTheStageAndEachRemovedKeyMovesTheLaterItemsUpATile) {
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    // Without a press, the first update only enters the closed state and must leave the stage
    // running.
    Frame(menu);
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    Frame(menu, {kStart});
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_Menu);
    EXPECT_EQ(m_world->m_pPauseObject, &menu);
    EXPECT_FALSE(m_world->m_bPauseObjectOwned) << "the HUD deletes its menu";
    const std::vector<qzSoundRecorder::Play>& plays = m_sounds->Plays();
    // Exactly one opening sound: neither the press nor the page that follows may play it again.
    EXPECT_EQ(std::count(plays.begin(), plays.end(), qzSoundRecorder::Play{1, PauseMenu::kSound_Open}), 1);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Main));

    // The armoured hero in a stage: 4, 8, 9 and 10 are gone; the rest stand one tile apart.
    for (int32_t key : {4, 8, 9, 10}) EXPECT_EQ(menu.m_pMenu->FindItem(key), nullptr) << key;
    // Keys 3 to 13 are eleven items, and four are gone. The seven left close up without gaps: 5
    // stands 1.6 below 3, and 11, fifth in the list, 4 * 1.6 = 6.4 below it.
    const int32_t kept[] = {3, 5, 6, 7, 11, 12, 13};
    const float top = ItemY(menu, 3);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(ItemY(menu, kept[i]), top - 1.6f * float(i), 1e-4f) << kept[i];

    // Back after the first moments closes the page and hands the stage back.
    Frame(menu);
    Frame(menu);
    Frame(menu);
    Frame(menu, {kB});
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Closed));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    EXPECT_GE(m_sounds->Count(PauseMenu::kSound_Back), 1);
    // The items leave with the page; a later opening would otherwise build a second set over them.
    EXPECT_EQ(menu.m_pMenu->GetItems().GetSize(), 0u) << "no item of the page stays on screen";
}

TEST_F(PauseMenuTest, WithoutTheExitPermissionTheExitItemGoesWithoutMovingAnything) {
    PauseMenu menu(PauseMenu::kMode_Stage, false);
    OpenToMain(menu);
    EXPECT_EQ(menu.m_pMenu->FindItem(11), nullptr);
    // Key 12 is sixth on the full page, 5 * 1.6 = 8.0 below the top item, and stays there: unlike
    // the removed keys, the missing exit leaves a gap.
    EXPECT_NEAR(ItemY(menu, 12), ItemY(menu, 3) - 1.6f * 5.0f, 1e-4f) << "12 keeps the place it had with 11";
}

TEST_F(PauseMenuTest, ExitToTheMapRevertsTheSlotClearsTheCheckpointStateAndRequestsTheMapByHero) {
    struct Case {
        uint32_t hero;
        int32_t state;
    };
    // Which map is asked for depends on the hero in the slot, so each case writes its own hero
    // before the menu opens.
    const Case cases[] = {{0, GAMESTATE_MENU_LEVELMAP}, {3, GAMESTATE_VILLAGE}, {2, GAMESTATE_TOWER_HUB}};
    // A copy, not a reference: the loop overwrites slot 0, and the last line puts this back.
    const SaveSlotRecord stored = SaveManager::Get()->GetSlot(0);
    for (const Case& c : cases) {
        SaveManager::Get()->GetSlot(0) = SaveSlotRecord();
        SaveManager::Get()->GetSlot(0).uPlayerType = c.hero;
        SaveManager::Get()->SetActiveSlot(0);
        // Written after the slot has become active, and only into the active record. Slot 0 still
        // holds 0, so a 0 read later proves that the slot was loaded again.
        SaveManager::Get()->GetActiveRecord().uPlayerMoney = 777;  // unsaved progress
        SessionManager::Get()->m_savedStateId = 11;
        PauseMenu menu(PauseMenu::kMode_Stage, true);
        OpenToMain(menu);
        menu.OnAccept(PauseMenu::kKey_ExitToMap);
        // Accepting only asks for the confirmation; this frame enters it and builds its page.
        Frame(menu);
        ASSERT_EQ(menu.GetState(), PauseMenu::kState_Confirm);
        ASSERT_NE(menu.m_pMenu->FindItem(PauseMenu::kKey_Yes2), nullptr) << "the stage's confirmation page";
        menu.OnAccept(PauseMenu::kKey_Yes2);
        // Read with no frame in between: the accept itself reverts the slot, clears the checkpoint
        // state and makes the request.
        EXPECT_EQ(qzWorldManager::s_pendingState, c.state) << c.hero;
        ASSERT_NE(qzWorldManager::s_effects[1], nullptr);
        EXPECT_EQ(qzWorldManager::s_effects[1]->GetType(), 4);
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerMoney, 0u) << "back to the stored slot";
        EXPECT_EQ(SessionManager::Get()->m_savedStateId, GAMESTATE_BLANK);
        // Each case must see its own request, not the one left by the hero before.
        DropStateRequest();
        // The menu is still open here and is destroyed at the end of this round, so the world has
        // to let go of it first.
        m_world->m_pPauseObject = nullptr;
        m_world->m_pauseKind = tqWorld::kPause_None;
    }
    SaveManager::Get()->GetSlot(0) = stored;
}

TEST_F(PauseMenuTest, TheStageExitOpensOnTheConfirmationAndNoClosesTheMenu) {
    PauseMenu menu(PauseMenu::kMode_Warp, true);
    // No start press and no update: in warp mode the constructor itself hands the menu to the
    // world.
    EXPECT_EQ(m_world->m_pPauseObject, &menu) << "the world holds it at once";
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_Menu);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Confirm));
    EXPECT_NE(menu.m_pMenu->FindItem(PauseMenu::kKey_No2), nullptr);
    menu.OnAccept(PauseMenu::kKey_No2);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Closed));
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    // Answering no asks for no other state, so the stage simply goes on.
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
}

TEST_F(PauseMenuTest, ThePageLeftTakesItsOwnItems) {
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    OpenToMain(menu);
    // The count to return to. A higher one at the end would mean that items of the question were
    // left behind, a lower one that the main page was not fully rebuilt.
    const uint32_t mainItems = menu.m_pMenu->GetItems().GetSize();
    menu.OnAccept(PauseMenu::kKey_QuitToTitle);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Confirm));
    ASSERT_NE(menu.m_pMenu->FindItem(PauseMenu::kKey_No2), nullptr);
    menu.OnAccept(PauseMenu::kKey_No2);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Main));
    EXPECT_EQ(menu.m_pMenu->FindItem(PauseMenu::kKey_No2), nullptr) << "the question goes with its page";
    EXPECT_EQ(menu.m_pMenu->GetItems().GetSize(), mainItems);
}

TEST_F(PauseMenuTest, QuitSetsTheQuitRequestAndRestartAsksForTheStateAgain) {
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    OpenToMain(menu);
    // Set directly to skip the confirmation page: the yes key acts on whatever target stands here.
    menu.m_confirmTarget = PauseMenu::kKey_QuitGame;
    menu.OnAccept(PauseMenu::kKey_Yes);
    EXPECT_TRUE(qzApp::IsQuitRequested());
    // Quitting must not ask for a new state as well. It also means that the state found below
    // comes from the restart.
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    menu.m_confirmTarget = PauseMenu::kKey_Restart;
    menu.OnAccept(PauseMenu::kKey_Yes);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_SIMPLE_GYM);
}

TEST_F(PauseMenuTest, AcceptingFeatsAgainRightAfterComingBackIsIgnored) {
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    OpenToMain(menu);
    // As if the feats screen had just closed: the main page entered from state 10.
    menu.m_stateMachine.RequestState(PauseMenu::kState_Feats);
    // A step of zero time enters the feats state without letting time pass, so the main page is
    // then entered with feats as the state before it.
    menu.m_stateMachine.Update(0.0f);
    menu.m_stateMachine.RequestState(PauseMenu::kState_Main);
    Frame(menu);
    ASSERT_EQ(menu.GetState(), PauseMenu::kState_Main);
    menu.OnAccept(PauseMenu::kKey_Feats);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), PauseMenu::kState_Main) << "within 1/15 s";
    // Four more frames on top of the two already run take the page past 1/15 s, which is four
    // frames, so the same accept now counts.
    for (int i = 0; i < 4; ++i) Frame(menu);
    menu.OnAccept(PauseMenu::kKey_Feats);
    EXPECT_EQ(menu.m_stateMachine.m_requestedState, PauseMenu::kState_Feats);
    // Only the request is of interest. It is withdrawn so that the feats screen is never entered.
    menu.m_stateMachine.m_requestPending = 0;
}

TEST_F(PauseMenuTest, NameCode232ShowsTheSimplePause) {
    SessionManager* session = SessionManager::Get();
    session->m_nameCodesActive = 1;
    // The codes are packed one bit each: code 232 is bit 0 of byte 29. This has to happen before
    // the menu is built, since the simple mode is already fixed when the constructor returns.
    session->m_nameCodes[PauseMenu::kCodeSimple / 8] |= uint8_t(1u << (PauseMenu::kCodeSimple % 8));
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    ASSERT_TRUE(menu.m_simpleMode);
    Frame(menu);
    Frame(menu, {kStart});
    // The start press leads to the main state within the same frame, with no opening to wait for.
    EXPECT_EQ(menu.GetState(), PauseMenu::kState_Main);
    EXPECT_TRUE(menu.m_pauseText.IsVisible());
    EXPECT_STREQ(menu.m_pauseText.m_renderObject.GetText(), "-PAUSE-");
    EXPECT_EQ(menu.m_pMenu->FindItem(PauseMenu::kKey_Resume), nullptr) << "no page is built";
}

TEST_F(PauseMenuTest, ThePlayerLabelShowsWhoPausedOnlyInCoop) {
    struct Case {
        const char* name;
        bool coop;
        int32_t player;
    };
    for (const Case& c : {Case{"alone", false, 0}, Case{"second co-op player", true, 1}}) {
        SessionManager* session = SessionManager::Get();
        // Both cases share one session, so the flag and the player count are written each time,
        // also for the player who is alone.
        session->m_multiplayer = c.coop ? 1 : 0;
        session->SetPlayerCount(c.coop ? 2 : 1);
        m_padPresent = true;
        PauseMenu menu(PauseMenu::kMode_Stage, true);
        ASSERT_NE(menu.m_pLabel, nullptr);
        EXPECT_FALSE(menu.m_pLabel->m_pText->IsVisible()) << "built hidden";
        Frame(menu);
        Frame(menu, {kStart});
        ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Main)) << c.name;
        // Every player reads channel 0 in the rig: the page is built again as if player c.player had paused.
        menu.m_pausingPlayer = c.player;
        // Asking for the state the menu is already in enters it again, and that builds the page
        // and places the label for the new player.
        menu.m_stateMachine.RequestState(PauseMenu::kState_Main);
        Frame(menu);
        EXPECT_EQ(menu.m_pLabel->m_pText->IsVisible(), c.coop) << c.name;
        EXPECT_EQ(menu.m_pLabel->m_pFrame->IsVisible(), c.coop) << c.name;
        if (c.coop) {
            EXPECT_EQ(menu.m_pLabel->m_playerIndex, 1);
            // The text sits half a unit below the label's own place: 8.7 - 0.5 = 8.2.
            EXPECT_NEAR(menu.m_pLabel->m_pText->m_position.y, 8.7f - 0.5f, 1e-4f) << "placed at the menu's (0, 8.7, 1.5)";
            EXPECT_NEAR(menu.m_pLabel->m_pText->m_position.z, 1.5f, 1e-4f);
        }
        // Lets the page's first moments pass, during which going back is not yet taken.
        for (int i = 0; i < 4; ++i) Frame(menu);
        menu.OnBack(0);
        ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_Closed));
        EXPECT_FALSE(menu.m_pLabel->m_pText->IsVisible()) << c.name;
    }
}

TEST_F(PauseMenuTest, ACoopControllerWithoutItsDeviceOpensIntoTheJoinPage) {
    SessionManager* session = SessionManager::Get();
    session->m_multiplayer = 1;
    session->SetPlayerCount(2);
    // Gives the second player a channel of their own, so that their controller can be lost while
    // the first player's stays present.
    m_input->SetPlayerChannel(1, 1);
    m_padPresent = true;
    qzController* second = m_input->GetController(1);  // channel 1 has no pad: its lost time grows
    // 28 steps are about 0.47 s, just under the half second that opens the menu; the three steps
    // further down carry it over.
    for (int i = 0; i < 28; ++i) second->Update(kStep);
    PauseMenu menu(PauseMenu::kMode_Stage, true);
    Frame(menu);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), PauseMenu::kState_Closed) << "not yet half a second";
    for (int i = 0; i < 3; ++i) second->Update(kStep);
    Frame(menu);
    EXPECT_EQ(m_world->m_pPauseObject, &menu);
    ASSERT_TRUE(RunUntilState(menu, PauseMenu::kState_BattleOptionsJoin));
    // The second player's controller is the one missing, but the menu still counts as paused by
    // the first player.
    EXPECT_EQ(menu.m_pausingPlayer, 0);
    // The wish to go to the join page holds for one opening only; if it stayed, the next start
    // press would land there too.
    EXPECT_FALSE(menu.m_openIntoJoin) << "used up";
}

TEST_F(PauseMenuTest, OutsideCoopAnUnpluggedPadOpensTheMenuWhenThePadsWereLastUsed) {
    struct Case {
        const char* name;
        float keyboardIdle;
        bool opens;
    };
    // The pad was last used 1 s ago. A keyboard idle for 5 s makes the pad the later input, while
    // one idle for 0.5 s means the player is at the keys and needs no pause.
    const Case cases[] = {{"the pad was the last input", 5.0f, true}, {"the keyboard was", 0.5f, false}};
    qzControllerDevicePC* device = m_input->GetDevice();
    for (const Case& c : cases) {
        // Written for each case, since the updates of the round before may have changed it.
        device->m_connectedBefore[3] = 1;  // channel 3 had a pad at the last update and has none now
        device->m_idleTime[3] = 1.0f;
        m_input->GetKeyboard()->m_idleTime = c.keyboardIdle;
        PauseMenu menu(PauseMenu::kMode_Stage, true);
        Frame(menu);
        Frame(menu);
        EXPECT_EQ(m_world->m_pPauseObject == &menu, c.opens) << c.name;
        if (c.opens) {
            // Outside co-op there is nobody to join again, so the lost pad leads to the plain main
            // page.
            EXPECT_TRUE(RunUntilState(menu, PauseMenu::kState_Main)) << "not the join page";
            EXPECT_EQ(menu.m_pausingPlayer, 0);
        }
    }
    // Takes back the mark of a lost pad, so that it does not outlast the test on the shared
    // device.
    device->m_connectedBefore[3] = 0;
}

TEST_F(PauseMenuTest, StartSharingTheMenuSelectKeyOnTheKeyboardDoesNotCloseThePage) {
    constexpr int kSpace = 6, kEnter = 3;
    struct Case {
        const char* name;
        int selectKey;
        int32_t lastInput;
        bool closes;
    };
    // Start must be ignored only when both hold: it shares its key with the menu's select, and the
    // keyboard was used last. The other two cases each break one of these conditions.
    const Case cases[] = {
        {"shared key, keyboard last", kSpace, qzController::kInputKindKeyboard, false},
        {"keys of their own", kEnter, qzController::kInputKindKeyboard, true},
        {"shared key, the pad last", kSpace, qzController::kInputKindPad, true},
    };
    std::vector<fixture::Bytes> maps;  // the controller reads its map in place
    // Room for all the maps at once, so the list does not move while a map is in use. It stands
    // outside the loop because a bound map must outlive its round.
    maps.reserve(std::size(cases));
    for (const Case& c : cases) {
        fixture::Bytes& map = maps.emplace_back(fixture::WriteInputMap({{"buttonB", {{{fixture::kPad, kB}}}},
                                                     {"start", {{{fixture::kPad, kStart}}, {{fixture::kKey, kSpace}}}},
                                                     {"selectMenu", {{{fixture::kKey, uint32_t(c.selectKey)}}}}}));
        Controller()->BindActions(qzInputMap::FixUp(map.data(), map.size(), "shared keys"));
        PauseMenu menu(PauseMenu::kMode_Stage, true);
        OpenToMain(menu);
        // Gets past the page's first moments, so that a press that closes nothing is down to the
        // shared key and not to the time.
        for (int i = 0; i < 4; ++i) Frame(menu);
        menu.m_pMenu->m_enabled = false;  // only the main page's own rule reads start
        // Set by hand after the opening, whose start press came from the pad, so that each case
        // decides for itself which device was last.
        Controller()->m_inputKind = c.lastInput;
        Key(kSpace, true);
        Frame(menu);
        Key(kSpace, false);
        EXPECT_EQ(menu.GetState() != PauseMenu::kState_Main, c.closes) << c.name;
    }
}

}  // namespace pause_menu_test
