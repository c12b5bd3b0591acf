/*
 * Builds a text menu around qzDevMenu's state list and lets keys change the save slot, hero,
 * language, equipment and player mode before a state is started. The constructor reads the stored
 * mode, builds the texts and rows, then puts the input into a form that can drive the menu. Update
 * handles the keys, and the destructor saves the menu and sets up players and channels for the
 * pending state. The static s_multiplayerChosen and the instance's m_restoreInput decide between
 * them whether the menu's mode or the earlier channel setup is applied on the way out.
 */
#include "frontend/DevBootEnv.h"

#include <cstdio>
#include <cstring>

#include "battle/BattleManager.h"
#include "frontend/DevCycleRow.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

bool DevBootEnv::s_multiplayerChosen = false;

namespace {
constexpr uint32_t kYellow = 0xFFFFFF00u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlignRight = 2;
// Layout positions are in render units from the screen centre, and a world unit is ten of them.
// GetTextWidth is divided by this to bring it into layout units.
constexpr float kToWorld = 0.1f;
constexpr float kLayoutStep = 1.0f / 60.0f;
constexpr float kRowInset = 0.4f;
constexpr float kCharacterRowDrop = 2.8f, kEquipmentDrop = 5.6f, kMultiplayerDrop = 6.8f;
constexpr int32_t kTextSize = 128;

void HalfRenderSize(float* hw, float* hh) {
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    *hw = float(width) * 0.5f;
    *hh = float(height) * 0.5f;
}

bool IsVersusState(int32_t state) {
    // The range check must come first: the state becomes an index for GameStateInfo, and the
    // previous or pending state may not name one.
    if (state < 0 || state >= int32_t(kGameStateCount)) return false;
    return GameStateInfo::Get(state).m_mode == kGameStateMode_Battle || state == GAMESTATE_BATTLE_SETUP ||
           state == GAMESTATE_BATTLE_TALLY;
}

SaveSlotRecord& ActiveRecord() { return SaveManager::Get()->GetActiveRecord(); }

bool HasName(const SaveSlotRecord& record) { return record.m_rPlayerName[0] != 0; }

qzInput* Input() { return qzInput::GetIfExists(); }
}  // namespace

DevBootEnv::DevBootEnv() {
    m_multiplayer = 1;
    // With no previous state this is the first screen of the run, so the stored hero and equipment
    // are put into the active record before the texts and rows show it.
    if (qzWorldManager::s_previousState == qzWorldManager::kNoState) StartAtFirstBoot();
    m_multiplayer = m_document.GetInt(kMultiplayerKey, 1);
    // A stored multiplayer mode counts as a choice already made. A stored 0 does not, so
    // SetUpInput can then keep a finished battle's channels.
    if (m_multiplayer != 0) s_multiplayerChosen = true;
    SessionManager::Get()->ClearRespawnPoint();
    // A battle the menu starts draws its fighters afresh: the last battle's choices do not carry over.
    BattleManager::ResetSession();
    BuildLayout();
    SetUpInput();
    UpdateMultiplayerText();
}

void DevBootEnv::StartAtFirstBoot() {
    SaveSlotRecord& record = ActiveRecord();
    // A record that has a name is a real file and is left as it is; a game type outside 1 to 3 is
    // ignored too.
    if (uGameType < 1 || uGameType > 3 || HasName(record)) return;
    record.uPlayerType = uGameType;
    SessionManager::Get()->SetPlayerTypeAll();
    PlayerUtil::InitBombLoadout(record);
    // Copied after InitBombLoadout so that the stored equipment words are what remains in the
    // record.
    for (uint32_t i = 0; i < kEquipmentWords; ++i) record.rPlayerEquipment[i] = rGameInfo[i];
}

qzTextComponent* DevBootEnv::AddText(const char* text, uint32_t colour, float x, float y) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), qzDevMenuItem::kFont, text, colour, kAlignRight,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    component->m_position = qzVec3(x, y, 0.0f);
    // One step lays the text out, so callers can read GetTextWidth straight away.
    component->Update(kLayoutStep);
    AddComponent(component, true);
    return component;
}

void DevBootEnv::BuildLayout() {
    float hw = 0.0f, hh = 0.0f;
    HalfRenderSize(&hw, &hh);
    // Right-aligned by their own width, as measured after one layout step.
    auto placeRight = [&](qzTextComponent* text, float inset, float y) {
        // With hw 320, a text 6 world units wide and inset 4, x is (320 - 60 - 4) * 0.1 = 25.6.
        text->m_position = qzVec3((hw - text->GetTextWidth() / kToWorld - inset) * kToWorld, y * kToWorld, 0.0f);
    };
    qzTextComponent* info = AddText("Build Info", kYellow, 0.0f, 0.0f);
    const float infoWidth = info->GetTextWidth() / kToWorld;
    placeRight(info, 0.0f, hh - 42.0f);
    char text[kTextSize];
    snprintf(text, sizeof(text), "Revision: %i", kBuildRevision);
    placeRight(AddText(text, kWhite, 0.0f, 0.0f), 0.0f, hh - 54.0f);
    placeRight(AddText(__DATE__, kWhite, 0.0f, 0.0f), 0.0f, hh - 66.0f);
    placeRight(AddText(__TIME__, kWhite, 0.0f, 0.0f), 4.0f, hh - 78.0f);
    AddText("[]: Change File, del: Delete\ndelete all: Home", kYellow, (hw - infoWidth) * kToWorld, (hh - 102.0f) * kToWorld);
    m_pSlotText = AddText(" ", kWhite, 0.0f, (hh - 122.0f) * kToWorld);
    m_pSlotNameText = AddText(" ", kWhite, 0.0f, (hh - 134.0f) * kToWorld);
    UpdateSlotText();
    // UpdateSlotText has replaced the blank texts, so they need another step before placeRight
    // measures them.
    m_pSlotText->Update(kLayoutStep);
    m_pSlotNameText->Update(kLayoutStep);
    placeRight(m_pSlotText, 4.0f, hh - 122.0f);
    placeRight(m_pSlotNameText, 4.0f, hh - 134.0f);

    const float x = hw * kToWorld - kRowInset;
    const float rowY = (hh - 158.0f) * kToWorld;
    m_languageRow = new DevLanguageRow(qzVec3(x, rowY, 0.0f));
    m_languageRow->SetValue(int32_t(qzPlatform::Get().GetLanguage()));
    AddComponent(m_languageRow, true);
    m_characterRow = new DevCharacterRow(qzVec3(x, rowY - kCharacterRowDrop, 0.0f));
    AddComponent(m_characterRow, true);
    m_pEquipmentText = AddText("E: Save Equipment", kYellow, x, rowY - kEquipmentDrop);
    m_pMultiplayerText = AddText(" ", kYellow, x, rowY - kMultiplayerDrop);

    m_keyPrevSlot = qzKeyboard::FindKey(SDLK_LEFTBRACKET);
    m_keyNextSlot = qzKeyboard::FindKey(SDLK_RIGHTBRACKET);
    m_keyDelete = qzKeyboard::FindKey(SDLK_DELETE);
    m_keyHome = qzKeyboard::FindKey(SDLK_HOME);
    m_keyEquipment = qzKeyboard::FindKey(SDLK_e);
    m_keyMultiplayer = qzKeyboard::FindKey(SDLK_m);
}

void DevBootEnv::SetUpInput() {
    m_restoreInput = false;
    qzInput* input = Input();
    // The battle's player count and channels must be recorded before SetSinglePlayer below changes
    // them. A flag stands for the keyboard instead of its pointer, which is fetched again on
    // restoring.
    if (!s_multiplayerChosen && IsVersusState(qzWorldManager::s_previousState)) {
        m_restoreInput = true;
        m_savedPlayerCount = SessionManager::Get()->m_playerCount;
        for (uint32_t player = 0; input && player < kPlayers; ++player) {
            const int32_t channel = input->GetPlayerChannel(player);
            m_savedChannels[player].channel = channel;
            const qzController* controller = channel >= 0 ? input->GetController(uint32_t(channel)) : nullptr;
            m_savedChannels[player].hasKeyboard = controller && controller->m_keyboard;
        }
    }
    if (s_multiplayerChosen || m_restoreInput) PlayerUtil::SetSinglePlayer();
    SaveData::ApplyInputBindings();
}

// The order matters: ApplyInputChoice still reads s_multiplayerChosen, so the flag is cleared
// after it, and the bindings are applied last, to the final channels.
DevBootEnv::~DevBootEnv() {
    Save();
    ApplyInputChoice();
    s_multiplayerChosen = false;
    SaveData::ApplyInputBindings();
}

void DevBootEnv::ApplyInputChoice() {
    qzInput* input = Input();
    bool choose = s_multiplayerChosen || m_restoreInput;
    // For a battle state an explicit choice wins; failing that, the setup recorded on arrival is
    // put back. Coming from a battle with mode 0 stored and starting another without pressing M
    // therefore keeps the old channels, while starting a non-battle state gives single player.
    if (IsVersusState(qzWorldManager::s_pendingState)) {
        choose = s_multiplayerChosen;
        if (!choose && m_restoreInput) {
            PlayerUtil::SetMultiplayer();
            SessionManager::Get()->SetPlayerCount(m_savedPlayerCount);
            for (uint32_t player = 0; input && player < kPlayers; ++player) {
                const SavedChannel& saved = m_savedChannels[player];
                input->SetPlayerChannel(player, saved.channel);
                // A player without a channel has no controller to give a keyboard to.
                if (saved.channel < 0) continue;
                input->GetController(uint32_t(saved.channel))->m_keyboard = saved.hasKeyboard ? input->GetKeyboard() : nullptr;
            }
            return;
        }
    }
    if (!choose) return;
    if (m_multiplayer == 0) {
        PlayerUtil::SetSinglePlayer();
        return;
    }
    PlayerUtil::SetMultiplayer();
    if (!input) return;
    // The keyboard's player comes first, on channel 1, and the second player takes channel 0.
    input->SetPlayerChannel(0, 1);
    input->GetController(1)->m_keyboard = input->GetKeyboard();
    input->SetPlayerChannel(1, 0);
}

void DevBootEnv::Save() {
    m_document.Clear();
    m_document.SetInt(kMultiplayerKey, m_multiplayer);
    qzDevMenu::Save();
}

void DevBootEnv::UpdateSlotText() {
    const uint32_t slot = SaveManager::Get()->GetActiveSlotIndex();
    char text[kTextSize];
    snprintf(text, sizeof(text), "Slot: %i\n", int32_t(slot) + 1);
    m_pSlotText->SetText(text);
    const SaveSlotRecord& record = ActiveRecord();
    if (slot >= kDebugSlot) {
        m_pSlotNameText->SetText("-Debug-");
    } else if (HasName(record)) {
        // Two extra bytes hold the newline and the terminator. The precision bounds the read, so a
        // name that fills its field needs no terminator of its own.
        char name[sizeof(record.m_rPlayerName) + 2];
        snprintf(name, sizeof(name), "%.*s\n", int(sizeof(record.m_rPlayerName)), record.m_rPlayerName);
        m_pSlotNameText->SetText(name);
    } else {
        m_pSlotNameText->SetText("-Invalid-");
    }
}

void DevBootEnv::UpdateMultiplayerText() {
    char text[kTextSize];
    // Names the mode the key would switch to, not the current one.
    snprintf(text, sizeof(text), "M: Switch to %s", m_multiplayer == 1 ? "Singleplayer" : "Multiplayer");
    m_pMultiplayerText->SetText(text);
}

void DevBootEnv::ChangeSlot(int32_t step) {
    SaveManager* saves = SaveManager::Get();
    // Read before the slot changes, because ActiveRecord then returns another file's data.
    const uint32_t type = ActiveRecord().uPlayerType;
    const int32_t slots = int32_t(kDebugSlot) + 1;
    // Adding the count keeps the sum from going negative: of 21 slots, 0 stepped by -1 gives 20,
    // and 20 stepped by 1 gives 0.
    const int32_t index = (int32_t(saves->GetActiveSlotIndex()) + step + slots) % slots;
    saves->SetActiveSlot(uint32_t(index));
    UpdateSlotText();
    // The debug slot and unnamed slots take over the hero in use; a named file keeps its own.
    if (index >= int32_t(kDebugSlot) || !HasName(ActiveRecord())) ActiveRecord().uPlayerType = type;
    SessionManager::Get()->SetPlayerTypeAll();
}

void DevBootEnv::DeleteSlot() {
    SaveSlotRecord& record = ActiveRecord();
    const uint32_t type = record.uPlayerType;
    // The reset happens in place, so the hero is taken out before it and written back after, and
    // the bomb loadout is then built for that hero.
    SaveData::ResetProgress(record, false);
    record.uPlayerType = type;
    SessionManager::Get()->SetPlayerTypeAll();
    PlayerUtil::InitBombLoadout(record);
    SaveManager::Get()->RequestSave(true);
    UpdateSlotText();
}

void DevBootEnv::DeleteAll() {
    const uint32_t type = ActiveRecord().uPlayerType;
    SaveFileData& data = SaveData::GetFileData();
    SaveData::InitGlobalBlock(data, false);
    SaveData::ClampOptions(data);
    // The working copy follows its cleared slot.
    SaveManager::Get()->SetActiveSlot(SaveManager::Get()->GetActiveSlotIndex());
    // Must follow SetActiveSlot, which refreshes the working copy and would overwrite the hero.
    ActiveRecord().uPlayerType = type;
    SessionManager::Get()->SetPlayerTypeAll();
    PlayerUtil::InitBombLoadout(ActiveRecord());
    BattleManager::ResetSession();
    SaveManager::Get()->RequestSave(true);
    UpdateSlotText();
}

void DevBootEnv::Update(float dt) {
    qzDevMenu::Update(dt);
    // Keys typed into the console must not change or delete slots.
    if (qzConsole::IsOpen()) return;
    qzInput* input = Input();
    // No first player's controller, no keys (the rows read nothing either).
    const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    auto pressed = [pad](int32_t key) { return pad && key >= 0 && pad->GetKeyValue(key) != 0.0f; };
    if (pressed(m_keyPrevSlot)) ChangeSlot(-1);
    if (pressed(m_keyNextSlot)) ChangeSlot(1);
    if (pressed(m_keyDelete)) DeleteSlot();
    if (pressed(m_keyHome)) DeleteAll();
    // Mirrors the hero into the global that StartAtFirstBoot reads; E below does the same for the
    // equipment words.
    uGameType = ActiveRecord().uPlayerType;
    if (pressed(m_keyEquipment)) {
        for (uint32_t i = 0; i < kEquipmentWords; ++i) rGameInfo[i] = ActiveRecord().rPlayerEquipment[i];
        m_pEquipmentText->SetText("Equipment saved");
    }
    if (pressed(m_keyMultiplayer)) {
        m_multiplayer = 1 - m_multiplayer;
        // Marks that a choice was made, also when the switch is to single player.
        s_multiplayerChosen = true;
        UpdateMultiplayerText();
    }
}
