// The developer boot menu on the interface rig: slot keys through the debug slot, the character and language
// rows, stored equipment, and the input set-up it leaves behind, read back from "devmenu.bin".
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "battle/BattleManager.h"
#include "frontend/DevBootEnv.h"
#include "frontend/DevCycleRow.h"
#include "hud/InterfaceRig.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzFileSettings.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace dev_boot_env_test {

// Puts the boot menu on the interface rig and guards the process-wide state it touches: save data,
// active slot and record, language, world states, session and the menu's static choice. The menu
// is held in m_env so that a test decides when it is destroyed, because several tests check what
// its destruction writes to the file, the session and the input channels.
class DevBootRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(qzDevMenuItem::kFont);
        // m_saves stays null when a manager already exists, so TearDown only destroys one that was
        // made here. This comes before the lines below, which all go through SaveManager::Get().
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
        m_savedFile = SaveData::GetFileData();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        m_savedSlot = SaveManager::Get()->GetActiveSlotIndex();
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        m_savedStates = {qzWorldManager::s_currentState, qzWorldManager::s_previousState, qzWorldManager::s_pendingState};
        qzWorldManager::s_currentState = GAMESTATE_DEVINIT;
        // A previous state other than GAMESTATE_BATTLE_TALLY, so the menu does not open as if
        // coming back from versus unless a test sets that.
        qzWorldManager::s_previousState = GAMESTATE_MENU_TITLE;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        qzPlatform::Get().SetSaveEnabled(false);
        // The choice and the remembered id are static and outlive a menu, so both are cleared to
        // keep one test from steering the next.
        DevBootEnv::ClearMultiplayerChoice();
        qzDevMenu::ResetRememberedId();
        // The menu reads its keys through the first player's channel. Channel 0 with the keyboard
        // on the controller is what makes Press work.
        m_input->SetPlayerChannel(0, 0);
        Controller()->m_keyboard = m_input->GetKeyboard();
    }
    void TearDown() override {
        // The menu goes first, since its destruction changes the session and the channels; the
        // lines below then overwrite what it leaves behind.
        m_env.reset();
        DevBootEnv::ClearMultiplayerChoice();
        qzWorldManager::s_currentState = m_savedStates[0];
        qzWorldManager::s_previousState = m_savedStates[1];
        qzWorldManager::s_pendingState = m_savedStates[2];
        SaveData::GetFileData() = m_savedFile;
        // An index above kDebugSlot is not handed to SetActiveSlot. The active record is written
        // after this call, so whatever choosing a slot puts there is replaced by the saved one.
        if (m_savedSlot <= SaveManager::kDebugSlot) SaveManager::Get()->SetActiveSlot(m_savedSlot);
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        SessionManager::Get()->SetPlayerCount(1);
        SessionManager::Get()->m_multiplayer = 0;
        // A test may have withdrawn languages, so all are offered again before the saved one is
        // set.
        for (uint32_t l = 0; l < kLanguage_Count; ++l) qzPlatform::Get().SetLanguageOffered(l, true);
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        qzPlatform::Get().SetSaveEnabled(true);
        m_saves.reset();
        InterfaceRig::TearDown();
    }

    // The new menu is built before the assignment destroys an old one. Reset m_env first when a
    // menu is open, or the old menu's destruction would run after the new one has set itself up.
    DevBootEnv& Open() {
        m_env = std::make_unique<DevBootEnv>();
        return *m_env;
    }
    // One frame with the key pressed, then one with it up.
    void Press(SDL_Keycode code) {
        const int key = qzKeyboard::FindKey(code);
        Key(key, true);
        m_env->Update(kStep);
        // The frame with the key up separates this press from the next one, as when the same
        // bracket key is pressed twice in a row.
        Key(key, false);
        m_env->Update(kStep);
    }
    static std::string Text(const qzTextComponent* text) { return text->m_renderObject.GetText(); }
    // Writes to the file data and not to the active record, so the tests call SetActiveSlot
    // afterwards. The name is cut to the field size less one; the last byte is not written and
    // must already be zero for a name that fills the field.
    void NameSlot(uint32_t slot, const char* name, uint32_t type) {
        SaveSlotRecord& record = SaveData::GetFileData().slots[slot];
        strncpy(record.m_rPlayerName, name, sizeof(record.m_rPlayerName) - 1);
        record.uPlayerType = type;
    }
    // Writes a file that holds only the multiplayer key. It has to run before Open for the menu to
    // start from it.
    static void WriteMenuFile(int32_t multiplayer) {
        qzFileSettings document;
        document.SetInt(DevBootEnv::kMultiplayerKey, multiplayer);
        document.Save(qzDevMenu::kFile, kFileMode_SaveWrite, true);
    }
    // Reads the file afresh at each call, past any open menu. -1 stands for a missing key, which
    // keeps it apart from the stored values 0 and 1.
    static int32_t FileValue(const char* key) {
        qzFileSettings document;
        document.Load(qzDevMenu::kFile, kFileMode_SaveRead);
        return document.GetInt(key, -1);
    }

    // Declared before m_env, so member destruction, which runs in reverse, would also take the
    // menu down before the manager.
    std::unique_ptr<SaveManager> m_saves;
    std::unique_ptr<DevBootEnv> m_env;
    SaveFileData m_savedFile;
    SaveSlotRecord m_savedRecord;
    uint8_t m_savedSlot = 0;
    uint32_t m_savedLanguage = 0;
    // Current, previous and pending state, in that order; SetUp and TearDown both rely on it.
    std::array<int32_t, 3> m_savedStates = {};
};

using DevBootEnvTest = DevBootRig;

TEST_F(DevBootEnvTest, SlotKeysPassThroughTheDebugSlot) {
    NameSlot(0, "Ann", 1);
    SaveManager::Get()->SetActiveSlot(0);
    DevBootEnv& env = Open();
    EXPECT_EQ(Text(env.GetSlotText()), "Slot: 1\n");
    EXPECT_EQ(Text(env.GetSlotNameText()), "Ann\n");
    // Stepping back from slot 0 wraps to the debug slot. The text shows the index plus one, so
    // index 0 reads 1 and the debug slot reads 21.
    Press(SDLK_LEFTBRACKET);
    EXPECT_EQ(SaveManager::Get()->GetActiveSlotIndex(), SaveManager::kDebugSlot);
    EXPECT_EQ(Text(env.GetSlotText()), "Slot: 21\n");
    // A real name is followed by a line break in the text, while -Debug- and -Invalid- are not;
    // the comparisons are exact.
    EXPECT_EQ(Text(env.GetSlotNameText()), "-Debug-");
    // The debug slot keeps the hero it was reached with.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, 1u);
    EXPECT_EQ(env.uGameType, 1u);
    Press(SDLK_RIGHTBRACKET);
    EXPECT_EQ(SaveManager::Get()->GetActiveSlotIndex(), 0);
    EXPECT_EQ(Text(env.GetSlotNameText()), "Ann\n");
    // A slot without a name shows so and keeps the hero.
    Press(SDLK_RIGHTBRACKET);
    EXPECT_EQ(Text(env.GetSlotText()), "Slot: 2\n");
    EXPECT_EQ(Text(env.GetSlotNameText()), "-Invalid-");
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, 1u);
}

TEST_F(DevBootEnvTest, CharacterAndLanguageRowsCycle) {
    NameSlot(0, "Ann", 2);
    SaveManager::Get()->SetActiveSlot(0);
    qzPlatform& platform = qzPlatform::Get();
    for (uint32_t l = 0; l < kLanguage_Count; ++l) {
        // Three languages are offered and the rest withdrawn, so a step that failed to skip would
        // land on one of the others.
        platform.SetLanguageOffered(l, l == kLanguage_English || l == kLanguage_German || l == kLanguage_Russian);
    }
    platform.SetLanguage(kLanguage_Russian);
    DevBootEnv& env = Open();
    m_env->Update(kStep);
    EXPECT_EQ(env.GetCharacterRow()->GetValue(), 2);
    struct Case {
        SDL_Keycode key;
        int32_t character;
    };
    // Next wraps 2 to 0; previous goes 0 to 3.
    for (const Case& c : {Case{SDLK_t, 0}, Case{SDLK_SEMICOLON, 3}, Case{SDLK_t, 0}}) {
        // The row starts at 2 and goes 0, 3, 0. The last step shows that next takes 3 to 0 as
        // well, and each step reaches the active record at once.
        Press(c.key);
        EXPECT_EQ(env.GetCharacterRow()->GetValue(), c.character) << "key " << c.key;
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, uint32_t(c.character));
    }
    EXPECT_EQ(Text(env.GetCharacterRow()->GetValueText()), "Tolvin Ostrel");
    EXPECT_EQ(env.GetLanguageRow()->GetValue(), int32_t(kLanguage_Russian));
    struct LanguageCase {
        SDL_Keycode key;
        uint32_t language;
    };
    // "." from the last offered language wraps to English; "," skips what is not offered.
    for (const LanguageCase& c : {LanguageCase{SDLK_PERIOD, kLanguage_English}, LanguageCase{SDLK_COMMA, kLanguage_Russian},
                                  LanguageCase{SDLK_COMMA, kLanguage_German}, LanguageCase{SDLK_PERIOD, kLanguage_Russian}}) {
        // Russian goes to English, back to Russian, on to German and forward to Russian again, so
        // both directions wrap and both skip.
        Press(c.key);
        EXPECT_EQ(platform.GetLanguage(), c.language) << "key " << c.key;
    }
    EXPECT_EQ(Text(env.GetLanguageRow()->GetValueText()), "Russian");
}

// Opened on a file, the row shows the file's own hero, the crowned hero's too, and a save keeps it in the file.
TEST_F(DevBootEnvTest, OpenedOnAFileTheCharacterRowKeepsItsHeroThroughTheNextSave) {
    // All four heroes are tried, including 3, which the next key steps over when it wraps from 2
    // to 0.
    for (uint32_t type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        NameSlot(0, "Ann", type);
        SaveManager::Get()->SetActiveSlot(0);
        DevBootEnv& env = Open();
        m_env->Update(kStep);
        EXPECT_EQ(env.GetCharacterRow()->GetValue(), int32_t(type));
        // The save copies the active record into its slot, so a hero changed merely by opening the
        // menu would show up in the file data here.
        SaveManager::Get()->RequestSave(true);
        EXPECT_EQ(SaveData::GetFileData().slots[0].uPlayerType, type);
        // Closed before the next round renames the slot, because Open would otherwise build the
        // next menu while this one is alive.
        m_env.reset();
    }
}

TEST_F(DevBootEnvTest, EquipmentReachesTheFileOnlyAtTheNextSave) {
    WriteMenuFile(0);
    SaveManager::Get()->SetActiveSlot(0);
    // Set after the slot is chosen, so that choosing it cannot replace the value.
    SaveManager::Get()->GetActiveRecord().rPlayerEquipment[0] = 77;
    DevBootEnv& env = Open();
    // The key copies the equipment into the menu's own rGameInfo. The text already says saved, yet
    // the file read below still has no 77.
    Press(SDLK_e);
    EXPECT_EQ(env.rGameInfo[0], 77u);
    EXPECT_EQ(Text(env.GetEquipmentText()), "Equipment saved");
    EXPECT_EQ(FileValue(DevBootEnv::kMultiplayerKey), 0);
    // Zeroed because WriteMenuFile stored no rGameInfo for the first read to find.
    uint32_t stored[16] = {};
    {
        qzFileSettings document;
        document.Load(qzDevMenu::kFile, kFileMode_SaveRead);
        document.GetUIntArray("rGameInfo", stored, 16);
    }
    EXPECT_EQ(stored[0], 0u);
    // Writes the menu's values out, which is when the 77 reaches the file.
    env.Save();
    qzFileSettings document;
    document.Load(qzDevMenu::kFile, kFileMode_SaveRead);
    document.GetUIntArray("rGameInfo", stored, 16);
    EXPECT_EQ(stored[0], 77u);
}

TEST_F(DevBootEnvTest, AFreshFileOffersSingleplayerAndLeavesTwoPlayersSetUp) {
    DevBootEnv& env = Open();
    // The text names the mode the key would switch to, not the current one: multiplayer is chosen,
    // so it offers singleplayer.
    EXPECT_EQ(Text(env.GetMultiplayerText()), "M: Switch to Singleplayer");
    EXPECT_TRUE(DevBootEnv::IsMultiplayerChosen());
    // The menu is destroyed with the title screen pending. The file keeps the choice as 1, while
    // the static choice is no longer set afterwards.
    qzWorldManager::s_pendingState = GAMESTATE_MENU_TITLE;
    m_env.reset();
    EXPECT_EQ(FileValue(DevBootEnv::kMultiplayerKey), 1);
    // Player 0 moves from channel 0 to 1 and player 1 takes 0. Controller 1 has a keyboard, so the
    // first player can still use the keys.
    EXPECT_EQ(m_input->GetPlayerChannel(0), 1);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 0);
    EXPECT_NE(m_input->GetController(1)->m_keyboard, nullptr);
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 2);
    EXPECT_FALSE(DevBootEnv::IsMultiplayerChosen());
    // M flips the choice and the text.
    Open();
    // The reopened menu starts from the 1 stored above, so one press gives 0.
    Press(SDLK_m);
    EXPECT_EQ(m_env->GetMultiplayer(), 0);
    EXPECT_EQ(Text(m_env->GetMultiplayerText()), "M: Switch to Multiplayer");
    m_env.reset();
    EXPECT_EQ(FileValue(DevBootEnv::kMultiplayerKey), 0);
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 1);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 0);
}

TEST_F(DevBootEnvTest, ComingBackFromVersusRestoresItsInputForTheNextBattle) {
    WriteMenuFile(0);
    // Marks the menu as entered from a finished versus battle, which makes it keep that battle's
    // input set-up.
    qzWorldManager::s_previousState = GAMESTATE_BATTLE_TALLY;
    SessionManager::Get()->SetPlayerCount(3);
    const int32_t channels[] = {2, 15, 4};
    for (uint32_t p = 0; p < 3; ++p) m_input->SetPlayerChannel(p, channels[p]);
    // Only controller 15, the second player's, has the keyboard. Keyboards belong to channels and
    // not to players, so the checks at the end go by channel number too.
    m_input->GetController(2)->m_keyboard = nullptr;
    m_input->GetController(15)->m_keyboard = m_input->GetKeyboard();
    m_input->GetController(4)->m_keyboard = nullptr;
    Open();
    // Single player while the menu is up.
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 1);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 0);
    // Leaving for the next battle setup is what brings back the three players, their channels and
    // their keyboards.
    qzWorldManager::s_pendingState = GAMESTATE_BATTLE_SETUP;
    m_env.reset();
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 3);
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(m_input->GetPlayerChannel(p), channels[p]) << p;
    EXPECT_EQ(m_input->GetController(2)->m_keyboard, nullptr);
    EXPECT_NE(m_input->GetController(15)->m_keyboard, nullptr);
    EXPECT_EQ(m_input->GetController(4)->m_keyboard, nullptr);
}

TEST_F(DevBootEnvTest, DeleteClearsTheSlotAndHomeEverythingKeepingTheHero) {
    NameSlot(0, "Ann", 2);
    // A second named slot that is never active, so the Home check can tell clearing everything
    // from clearing the active slot.
    NameSlot(3, "Bob", 1);
    SaveData::GetFileData().slots[0].uPlayerMoney = 500;
    SaveManager::Get()->SetActiveSlot(0);
    DevBootEnv& env = Open();
    Press(SDLK_DELETE);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerMoney, 0u);
    EXPECT_EQ(SaveData::GetFileData().slots[0].uPlayerMoney, 0u) << "the cleared record is copied into its slot";
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, 2u);
    EXPECT_EQ(Text(env.GetSlotNameText()), "-Invalid-");
    BattleSession& battle = BattleManager::s_session;
    // Each value differs from what a reset leaves, which is -1 for character and choice and 0 for
    // the gem goal, so a field that was missed would be seen.
    battle.nPlayerCharacter[1] = 3;
    battle.nPlayerChoice[1] = 9;
    battle.nGemGoal = 7;
    battle.bPlayerRandomInput[1] = 1;
    Press(SDLK_HOME);
    EXPECT_EQ(SaveData::GetFileData().slots[3].m_rPlayerName[0], 0) << "every slot is cleared";
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, 2u);
    EXPECT_EQ(battle.nPlayerCharacter[1], -1);
    EXPECT_EQ(battle.nPlayerChoice[1], -1);
    EXPECT_EQ(battle.nGemGoal, 0);
    EXPECT_EQ(battle.bPlayerRandomInput[1], 1) << "the random-input flags outlive a reset";
    // The session is static and the reset keeps this flag, so the test has to clear it by hand.
    battle.bPlayerRandomInput[1] = 0;
}

TEST_F(DevBootEnvTest, NoFirstPlayerChannelReadsNoKeys) {
    SaveManager::Get()->SetActiveSlot(0);
    DevBootEnv& env = Open();
    // -1 leaves player 0 without a channel. It is set after Open, so nothing the menu does to the
    // channels while opening can undo it.
    m_input->SetPlayerChannel(0, -1);
    // With a channel this key would move to the debug slot, as in the slot key test; here slot 0
    // must stay.
    Press(SDLK_LEFTBRACKET);
    Press(SDLK_t);
    EXPECT_EQ(SaveManager::Get()->GetActiveSlotIndex(), 0);
    EXPECT_EQ(Text(env.GetSlotText()), "Slot: 1\n");
}

}  // namespace dev_boot_env_test
