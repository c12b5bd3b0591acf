// The file select screen: its input gate, paging, copying and deleting, the console command, the new-file road
// by edition and name code, the co-op confirmation chain, and the first state a started file goes to.
#include "frontend/FileSelectEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "frontend/NameEntryPrompt.h"
#include "hud/InterfaceRig.h"
#include "media/ControllerLight.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzConsole.h"
#include "qzHashString.h"
#include "qzNotificationQueue.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace file_select_env_test {

using Env = FileSelectEnv;

// Drives the file select screen by calling its OnAccept and OnBack directly and letting frames
// pass between the calls. Each test starts with empty slots, a reset session and kEdition_All, and
// the shared state is put back afterwards. Menu keys 23 and 24 stand for slots 0 and 1 on the
// first page.
class FileSelectEnvTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        // Both copies are taken before the loop below empties the slots; TearDown writes them
        // back.
        m_savedFile = std::make_unique<SaveFileData>(SaveData::GetFileData());
        m_savedActive = std::make_unique<SaveSlotRecord>(SaveManager::Get()->GetActiveRecord());
        m_notices = qzNotificationQueue::Get()->m_enabled;
        m_currentState = qzWorldManager::s_currentState;
        for (SaveSlotRecord& slot : SaveData::GetFileData().slots) slot = SaveSlotRecord();
        SessionManager::Get()->Reset();
        m_edition = Installation::GetEdition();
        // With this edition a new file asks for its hero. Tests that need a fixed hero set another
        // edition before opening the screen.
        Installation::SetEdition(kEdition_All);
    }
    void TearDown() override {
        DropStateRequest();
        qzWorldManager::s_currentState = m_currentState;
        Installation::SetEdition(m_edition);
        SessionManager* session = SessionManager::Get();
        // Starting a file with a name code can leave codes in the session, so they are zeroed for
        // the suites that follow.
        std::fill(std::begin(session->m_nameCodes), std::end(session->m_nameCodes), 0);
        session->m_nameCodesActive = 0;
        session->Reset();
        session->m_multiplayer = 0;
        SaveData::GetFileData() = *m_savedFile;
        SaveManager::Get()->GetActiveRecord() = *m_savedActive;
        qzNotificationQueue::Get()->m_enabled = m_notices;
        InterfaceRig::TearDown();
    }
    // The index counts from 0 and is not checked. The screen shows it plus one, so slot 0 reads 1.
    static SaveSlotRecord& Slot(int32_t index) { return SaveData::GetFileData().slots[index]; }
    // Makes the slot count as used by giving it a name. Progress flag 0x1 is what keeps a started
    // file from going to the intro state 195. The call overwrites the flags, so tests set their
    // own only afterwards.
    static void UseSlot(int32_t index, const char* name, uint32_t playerType = 0) {
        strncpy(Slot(index).m_rPlayerName, name, sizeof(Slot(index).m_rPlayerName) - 1);
        Slot(index).uPlayerType = playerType;
        Slot(index).uProgressFlags = 0x1;
    }
    void Frames(Env& screen, int count) {
        for (int i = 0; i < count; ++i) {
            // No button is ever down here; these frames only pass time and let the screen act on
            // what was accepted.
            Input({});
            screen.Update(kStep);
        }
    }
    // Past the input gate, browsing.
    std::unique_ptr<Env> Open() {
        auto screen = std::make_unique<Env>();
        // Half a second is 30 steps, so 31 frames are one past the gate.
        Frames(*screen, 31);
        return screen;
    }
    // Highlights a slot item of the current page and accepts it.
    void AcceptSlot(Env& screen, int32_t key) {
        screen.GetMenu()->Select(key, true, false);
        screen.OnAccept(key);
        // The update that follows means tests look at the screen after a change has taken effect,
        // whether or not it waited for Update.
        Frames(screen, 1);
    }
    // Unlike AcceptSlot, this leaves the highlight where it is.
    void Accept(Env& screen, int32_t key) {
        screen.OnAccept(key);
        Frames(screen, 1);
    }
    // Types a finished name into the open name prompt.
    void Name(Env& screen, const char* name) {
        // A failed ASSERT only returns from this helper, and the calling test carries on.
        ASSERT_NE(screen.GetNamePrompt(), nullptr);
        strncpy(screen.GetNamePrompt()->m_rName, name, NameEntryPrompt::kNameSize - 1);
        // Marks the prompt as finished without any key input; the name has to be in place before
        // the frame in which the screen picks it up.
        screen.GetNamePrompt()->m_bDone = true;
        Frames(screen, 1);
    }
    std::unique_ptr<SaveFileData> m_savedFile;
    std::unique_ptr<SaveSlotRecord> m_savedActive;
    uint8_t m_notices = 1;
    int32_t m_currentState = qzWorldManager::kNoState;
    int32_t m_edition = 0;
};

TEST_F(FileSelectEnvTest, InputInTheFirstHalfSecondIsIgnoredAndPagingTwiceReturns) {
    Env screen;
    Frames(screen, 29);  // just short of 0.5 s
    // At 29 of 30 steps both calls must be ignored: the page stays 0 and no state is requested.
    screen.OnAccept(Env::kKey_Page);
    screen.OnBack(Env::kKey_FirstSlot);
    EXPECT_EQ(screen.GetPage(), 0);
    EXPECT_FALSE(screen.IsLeaving());
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    Frames(screen, 2);
    ASSERT_STREQ(screen.ItemText(Env::kKey_FirstSlot), "1");
    screen.OnAccept(Env::kKey_Page);
    EXPECT_EQ(screen.GetPage(), 1);
    // Each page shows ten slots, so page 1 runs from 11 to 20. With 20 slots there are two pages,
    // and a second page press returns to the first.
    EXPECT_STREQ(screen.ItemText(Env::kKey_FirstSlot), "11");
    EXPECT_STREQ(screen.ItemText(Env::kKey_LastSlot), "20");
    screen.OnAccept(Env::kKey_Page);
    EXPECT_EQ(screen.GetPage(), 0);
    EXPECT_STREQ(screen.ItemText(Env::kKey_LastSlot), "10");
    screen.OnBack(Env::kKey_FirstSlot);
    EXPECT_TRUE(screen.IsLeaving());
    EXPECT_EQ(qzWorldManager::s_pendingState, 187);
}

TEST_F(FileSelectEnvTest, CopyOntoAUsedSlotOverwritesItAndStaysInCopyTargetMode) {
    UseSlot(0, "SRC");
    Slot(0).uPlayerMoney = 500;
    // The target differs from the source in name, hero, money and modes played, so a copy that
    // merged fields instead of replacing the record would show.
    UseSlot(1, "OLD", 1);
    Slot(1).uPlayerMoney = 7;
    Slot(1).uAltModesPlayed = 2;
    auto screen = Open();
    Accept(*screen, Env::kKey_Copy);
    EXPECT_EQ(screen->GetMode(), Env::kMode_CopySource);
    AcceptSlot(*screen, 23);
    EXPECT_EQ(screen->GetMode(), Env::kMode_CopyTarget);
    EXPECT_TRUE(screen->IsCopyArrowShown());
    // The target is in use, so the copy stops at a confirmation first.
    AcceptSlot(*screen, 24);
    ASSERT_EQ(screen->GetState(), Env::kState_Confirm);
    Accept(*screen, Env::kKey_CopyYes);
    EXPECT_EQ(screen->GetState(), Env::kState_Copy);
    // The record has already been copied in the frame of the answer, while the screen is still in
    // its copy state.
    EXPECT_STREQ(Slot(1).m_rPlayerName, "SRC");
    EXPECT_EQ(Slot(1).uPlayerMoney, 500u);
    EXPECT_EQ(Slot(1).uPlayerType, 0u);
    EXPECT_EQ(Slot(1).uAltModesPlayed, 0u);
    // 50 frames, about 0.83 s, outlast the copy state. The mode and the source key stay, so the
    // same file can be copied to another slot at once.
    Frames(*screen, 50);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_EQ(screen->GetMode(), Env::kMode_CopyTarget);
    EXPECT_EQ(screen->GetCopySourceKey(), 23);
    EXPECT_TRUE(screen->IsCopyArrowShown());
    EXPECT_EQ(m_sounds->Count(Env::kSound_Copied), 1);
}

TEST_F(FileSelectEnvTest, ACancelledCopyKeepsItsSourceAndArrowAndTheSourceIsRefusedAsTarget) {
    UseSlot(0, "SRC");
    UseSlot(1, "OLD");
    auto screen = Open();
    Accept(*screen, Env::kKey_Copy);
    AcceptSlot(*screen, 23);
    // Accepting the source again as its own target gives the refusal sound and no confirmation.
    AcceptSlot(*screen, 23);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_EQ(m_sounds->Count(Env::kSound_Refused), 1);
    AcceptSlot(*screen, 24);
    ASSERT_EQ(screen->GetState(), Env::kState_Confirm);
    // The arrow is hidden while the question is up and returns with the browse state after No.
    EXPECT_FALSE(screen->IsCopyArrowShown());
    Accept(*screen, Env::kKey_CopyNo);
    Frames(*screen, 1);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_EQ(screen->GetMode(), Env::kMode_CopyTarget);
    EXPECT_EQ(screen->GetCopySourceKey(), 23);
    EXPECT_TRUE(screen->IsCopyArrowShown());
    EXPECT_STREQ(Slot(1).m_rPlayerName, "OLD");
}

TEST_F(FileSelectEnvTest, DeleteAllIsReachableOnlyInDeleteModeAndLeavingMovesTheSelection) {
    UseSlot(0, "A");
    auto screen = Open();
    qzMenuManager* menu = screen->GetMenu();
    menu->Select(Env::kKey_Delete, true, false);
    // Refused while browsing, so the selection stays on Delete; the same call succeeds once delete
    // mode is on.
    menu->Select(Env::kKey_DeleteAll, true, false);
    EXPECT_EQ(menu->GetSelectedItem()->m_key, Env::kKey_Delete);
    Accept(*screen, Env::kKey_Delete);
    ASSERT_EQ(screen->GetMode(), Env::kMode_Delete);
    menu->Select(Env::kKey_DeleteAll, true, false);
    ASSERT_EQ(menu->GetSelectedItem()->m_key, Env::kKey_DeleteAll);
    // Leaving delete mode makes the selected item unselectable, so the selection has to move, and
    // it goes to the first slot.
    screen->OnBack(Env::kKey_DeleteAll);
    EXPECT_EQ(screen->GetMode(), Env::kMode_Browse);
    EXPECT_EQ(menu->GetSelectedItem()->m_key, Env::kKey_FirstSlot);
    EXPECT_FALSE(screen->MaySelect(0, Env::kKey_DeleteAll));
}

TEST_F(FileSelectEnvTest, DeletingAFileFreesItsSlot) {
    UseSlot(0, "A");
    UseSlot(1, "B");
    auto screen = Open();
    Accept(*screen, Env::kKey_Delete);
    AcceptSlot(*screen, 24);
    ASSERT_EQ(screen->GetState(), Env::kState_Confirm);
    // Slot items live only as long as the browse state, so a pointer to one must not be kept
    // across a confirmation.
    EXPECT_EQ(screen->GetMenu()->FindItem(24), nullptr) << "the slot list goes when its state is left";
    Accept(*screen, Env::kKey_DeleteYes);
    EXPECT_EQ(Slot(1).m_rPlayerName[0], 0);
    EXPECT_STREQ(Slot(0).m_rPlayerName, "A");
    // A delete returns to plain browsing, whereas a copy stays in its target mode.
    EXPECT_EQ(screen->GetMode(), Env::kMode_Browse);
    Frames(*screen, 50);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_NE(screen->GetMenu()->FindItem(24), nullptr) << "and comes back with it";
}

TEST_F(FileSelectEnvTest, FileClearChecksItsArgumentAndClearsOrCyclesTheSlot) {
    // The test never updates this screen; it is only there while the commands run.
    Env screen;
    // Flag 0x800 marks the file as cleared, which decides what the command does: slot 2 goes on to
    // its next cycle, while slot 1, without the flag, gets all its progress set.
    Slot(2).uProgressFlags = 0x800;
    struct Case {
        const char* line;
        const char* message;
    };
    // The argument counts from 1 and the messages from 0, so fileClear 2 works on slot 1. Both 0
    // and 21 lie outside 1 to 20 and get the same message.
    const Case cases[] = {
        {"fileClear", "Expected one argument. Save File Index"},
        {"fileClear 21", "Save Data index must be less than save slot count of 20."},
        {"fileClear 0", "Save Data index must be less than save slot count of 20."},
        {"fileClear 2", "Save Data 1 : Setting all progress cleared"},
        {"fileClear 3", "Save Data 2 : Game cleared. Resetting to next game cycle."},
    };
    for (const Case& c : cases) {
        qzConsole::Execute(c.line);
        // The console is updated before its newest line is read.
        qzConsole::Update(kStep);
        const uint32_t count = qzConsole::GetLineCount();
        ASSERT_GT(count, 0u);
        EXPECT_STREQ(qzConsole::GetLine(count - 1), c.message) << c.line;
    }
    EXPECT_EQ(Slot(1).uProgressFlags, 0xFFFFFFFFu);
    EXPECT_EQ(Slot(2).uGameCompleteCount, 1u);
}

TEST_F(FileSelectEnvTest, ANewFileTakesTheEditionsHeroOrAsksForOne) {
    struct Case {
        int32_t edition;
        int32_t state;
        uint32_t playerType;
    };
    const Case cases[] = {{kEdition_All, Env::kState_Character, 0},
                          {kEdition_First, Env::kState_Name, 0},
                          {kEdition_Alchemist, Env::kState_Name, 1},
                          {kEdition_Reaper, Env::kState_Name, 2}};
    for (const Case& c : cases) {
        Installation::SetEdition(c.edition);
        // A hero left over in an unnamed slot must not survive: it is 0 even when the player is
        // about to be asked. No round finishes a name, so slot 0 still counts as empty in the next
        // one.
        Slot(0).uPlayerType = 3;
        auto screen = Open();
        AcceptSlot(*screen, 23);
        EXPECT_EQ(screen->GetState(), c.state) << "edition " << c.edition;
        EXPECT_EQ(Slot(0).uPlayerType, c.playerType) << "edition " << c.edition;
    }
}

TEST_F(FileSelectEnvTest, OnlyTheArmouredHeroIsAskedAboutTheBody) {
    // This edition gives hero 1, for whom the name is the last question, so the file is finished
    // straight away.
    Installation::SetEdition(kEdition_Alchemist);
    {
        auto screen = Open();
        AcceptSlot(*screen, 23);
        Name(*screen, "ANN");
        EXPECT_EQ(screen->GetState(), Env::kState_Browse);
        EXPECT_STREQ(Slot(0).m_rPlayerName, "ANN");
        // The three fields joined by OR are 0 only if each of them is 0.
        EXPECT_EQ(Slot(0).uBodyType | Slot(0).uBodyTypeP2 | Slot(0).uBodyTextType, 0u);
    }
    Installation::SetEdition(kEdition_First);
    auto screen = Open();
    // Slot 0 now holds ANN, so the second new file needs slot 1. Its edition gives hero 0, and the
    // body question follows the name.
    AcceptSlot(*screen, 24);
    Name(*screen, "BOB");
    EXPECT_EQ(screen->GetState(), Env::kState_BodyQuestion);
    Accept(*screen, 75);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_STREQ(Slot(1).m_rPlayerName, "BOB");
}

TEST_F(FileSelectEnvTest, ANameCodeIsAskedAboutAndTravelsAsItsHash) {
    // Hero 1 gets no body question, so the last name entered leads straight back to browsing.
    Installation::SetEdition(kEdition_Alchemist);
    const char* code = NameCode::GetText(232);
    // Stops the test here if there is no such code, since the text is used as a string from now
    // on.
    ASSERT_NE(code, nullptr);
    ASSERT_GE(NameCode::FindByName(code), 0);
    auto screen = Open();
    AcceptSlot(*screen, 23);
    Name(*screen, code);
    ASSERT_EQ(screen->GetState(), Env::kState_NameCodeQuestion);
    EXPECT_EQ(Slot(0).m_rPlayerName[0], 0) << "a name code is never a file's name";
    // The question pulses the lights from 1.2 s down: 1.09 s left is frame 65, 17 of 24 up the ramp: 55 + 141.
    screen->Update(0.11f);
    // 65 is 48 + 17, and 55 + 141 = 196, which is C4 in hex and stands in the two low bytes of the
    // colour.
    EXPECT_EQ(ControllerLight::GetChannelColour(0), 0xFF00C4C4u);
    // Keeping the code returns to name entry: the screen holds the code's text while the player
    // still has to give the file a real name.
    Accept(*screen, Env::kKey_KeepCode);
    ASSERT_EQ(screen->GetState(), Env::kState_Name);
    EXPECT_STREQ(screen->GetNameCodeText(), code);
    Name(*screen, "ANN");
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);
    EXPECT_STREQ(Slot(0).m_rPlayerName, "ANN");
    // The record stores the hash of the code and not its text.
    EXPECT_EQ(Slot(0).m_rCheatName, qzHashString(code));
}

TEST_F(FileSelectEnvTest, CoopStartShowsTheMismatchOrTheFeatsWarningOnce) {
    SessionManager::Get()->m_multiplayer = 1;
    // Slot 0 has the hero that fits this co-op game and slot 1 does not. Neither has been played
    // in co-op, so slot 1 could get either warning, and the mismatch is the one shown.
    UseSlot(0, "ARM", 0);
    UseSlot(1, "ALC", 1);
    auto screen = Open();
    AcceptSlot(*screen, 23);
    ASSERT_EQ(screen->GetState(), Env::kState_Confirm);
    EXPECT_EQ(screen->GetConfirmStage(), Env::kStage_NoFeats);
    EXPECT_NE(screen->GetMenu()->FindItem(Env::kKey_FeatsText), nullptr);
    // Continuing swaps the warning for the plain confirmation in the same state: the feats text
    // goes and Start appears.
    Accept(*screen, Env::kKey_Continue);
    EXPECT_EQ(screen->GetConfirmStage(), Env::kStage_Plain);
    EXPECT_NE(screen->GetMenu()->FindItem(Env::kKey_Start), nullptr);
    EXPECT_EQ(screen->GetMenu()->FindItem(Env::kKey_FeatsText), nullptr);
    Accept(*screen, 37);
    EXPECT_EQ(screen->GetState(), Env::kState_Browse);

    AcceptSlot(*screen, 24);
    EXPECT_EQ(screen->GetConfirmStage(), Env::kStage_Mismatch);
    EXPECT_NE(screen->GetMenu()->FindItem(Env::kKey_PlayAlone), nullptr);
    // Playing alone turns multiplayer off in the session itself, and the confirmation goes on as
    // for a single player.
    Accept(*screen, Env::kKey_PlayAlone);
    EXPECT_EQ(SessionManager::Get()->m_multiplayer, 0);
    EXPECT_EQ(screen->GetConfirmStage(), Env::kStage_Plain);
    EXPECT_NE(screen->GetMenu()->FindItem(Env::kKey_Start), nullptr);
}

TEST_F(FileSelectEnvTest, ACoopStartMarksTheFileAsPlayedInCoop) {
    SessionManager::Get()->m_multiplayer = 1;
    UseSlot(0, "ARM", 0);
    // The value 2 records earlier co-op play, which skips the feats warning and puts Start on the
    // first confirmation.
    Slot(0).uAltModesPlayed = 2;
    auto screen = Open();
    AcceptSlot(*screen, 23);
    EXPECT_NE(screen->GetMenu()->FindItem(Env::kKey_Start), nullptr) << "played in co-op before: no warning";
    // Cleared once the confirmation is already up, so the 2 found afterwards can only have been
    // written by the start.
    Slot(0).uAltModesPlayed = 0;
    Accept(*screen, Env::kKey_Start);
    EXPECT_EQ(Slot(0).uAltModesPlayed, 2u);
    EXPECT_EQ(SaveManager::Get()->GetActiveSlotIndex(), 0);
}

TEST_F(FileSelectEnvTest, AClearedFileStartsAsItIsOrInItsNextCycleByKey) {
    struct Case {
        uint32_t completed;
        int32_t key;
        uint32_t after;
    };
    // A file with no finished cycle offers the GamePlus keys, and one with some the Clear keys.
    // The Start keys keep the count and the Next keys add one, as 2 becomes 3.
    const Case cases[] = {{0, Env::kKey_GamePlusStart, 0},
                          {0, Env::kKey_GamePlusNext, 1},
                          {2, Env::kKey_ClearStart, 2},
                          {2, Env::kKey_ClearNext, 3}};
    for (const Case& c : cases) {
        UseSlot(0, "CLR", 0);
        // 0x800 marks the file as cleared and 0x1 is the flag UseSlot sets. It must come after
        // UseSlot, which overwrites the flags.
        Slot(0).uProgressFlags = 0x801;
        Slot(0).uGameCompleteCount = c.completed;
        auto screen = Open();
        AcceptSlot(*screen, 23);
        ASSERT_EQ(screen->GetConfirmStage(), Env::kStage_Cleared) << c.key;
        ASSERT_NE(screen->GetMenu()->FindItem(c.key), nullptr) << c.key;
        Accept(*screen, c.key);
        EXPECT_TRUE(screen->IsLeaving());
        // Read from the active record, which holds the started file.
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uGameCompleteCount, c.after) << c.key;
        screen.reset();
        // Clears the switch this round asked for, so the next screen opens with none pending.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
}

TEST_F(FileSelectEnvTest, AStartedFileGoesToItsFirstState) {
    struct Case {
        const char* name;
        int32_t nameCode;  // 0: none; the file carries it
        uint32_t progress;
        uint32_t playerType;
        uint32_t village;
        int32_t state;
    };
    // The rows show what takes precedence. A name code sends hero 0 to its own state instead of
    // 189, and a file without flag 0x1 goes to 195 even where hero 3 in village 1 would go to 25.
    // The village matters to hero 3, with 23 for any other than 1 and 2.
    const Case cases[] = {
        {"visitor code", 232, 0x1, 0, 0, 194},   {"lost city code", 249, 0x1, 0, 0, 16},
        {"intro not seen", 0, 0x0, 3, 1, 195},    {"crowned, village 1", 0, 0x1, 3, 1, 25},
        {"crowned, village 2", 0, 0x1, 3, 2, 26}, {"crowned, other village", 0, 0x1, 3, 7, 23},
        {"reaper", 0, 0x1, 2, 0, 24},            {"alchemist", 0, 0x1, 1, 0, 189},
        {"armoured hero", 0, 0x1, 0, 0, 189},
    };
    SessionManager* session = SessionManager::Get();
    // A switch from a running screen keeps its out effect.
    qzWorldManager::s_currentState = GAMESTATE_MENU_FILE_SELECT;
    for (const Case& c : cases) {
        UseSlot(0, "RUN", c.playerType);
        Slot(0).uProgressFlags = c.progress;
        Slot(0).uLastVillage = c.village;
        // The file carries a code as the hash of its text, as name entry stores it; 0 means no
        // code.
        Slot(0).m_rCheatName = c.nameCode ? qzHashString(NameCode::GetText(c.nameCode)) : 0;
        auto screen = Open();
        AcceptSlot(*screen, 23);
        // The count runs on over all the cases, so each start is measured against the count just
        // before it.
        const int before = m_sounds->Count(Env::kSound_Start);
        Accept(*screen, Env::kKey_Start);
        EXPECT_EQ(qzWorldManager::s_pendingState, c.state) << c.name;
        EXPECT_EQ(m_sounds->Count(Env::kSound_Start), before + 1) << c.name;
        // The intro start has its own transition: type 6 in over 1 s, and out over 1.75 s with a
        // hold of 0.5 s. It is read here, before DropStateRequest.
        if (c.state == 195) {
            const qzTransitionEffect* in = qzWorldManager::s_effects[qzWorldManager::kEffect_In];
            const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out];
            ASSERT_NE(in, nullptr);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(in->GetType(), 6);
            EXPECT_FLOAT_EQ(in->GetDuration(), 1.0f);
            EXPECT_FLOAT_EQ(out->GetDuration(), 1.75f);
            EXPECT_FLOAT_EQ(out->GetHold(), 0.5f);
        }
        screen.reset();
        DropStateRequest();
    }
    // The two code cases may leave codes active in the session.
    session->m_nameCodesActive = 0;
}

// The map's action word doubles as the reaper's form value: the reaper's start goes to the tower hub, not the
// map (which clears the word), so a file in the sepia form stays in it.
TEST_F(FileSelectEnvTest, AReaperFileKeepsItsFormValueThroughItsStart) {
    qzWorldManager::s_currentState = GAMESTATE_MENU_FILE_SELECT;
    UseSlot(0, "SPQ", 2);
    Slot(0).uProgressFlags = 0x1;
    // Writes through a reference into the same word that is read back below as uMapActionState, so
    // the 7 has to turn up there.
    SaveSlotFields::ReaperFormValue(Slot(0)) = 7;
    auto screen = Open();
    AcceptSlot(*screen, 23);
    Accept(*screen, Env::kKey_Start);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_TOWER_HUB);
    // Checked in the active record and in the slot, since a start that cleared the word in just
    // one of them would still lose the form.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uMapActionState, 7u);
    EXPECT_EQ(Slot(0).uMapActionState, 7u);
    screen.reset();
    DropStateRequest();
}

}  // namespace file_select_env_test
