#pragma once
// The persistent state of the game: the global block (options, achievements, challenge flags, play time), the
// twenty save-slot records and the input block, with the two documents they live in ("saveData.bin" and
// "input.bin") and the checks, upgrades and resets applied to them.
#include <cstdint>

#include "qzAssert.h"

class qzController;
class qzFileSettings;

// Value type codes of the saved fields.
enum SaveFieldType : uint8_t {
    kEngineType_f32 = 1,
    kEngineType_f64 = 2,
    kEngineType_u8 = 3,
    kEngineType_u16 = 4,
    kEngineType_u32 = 5,
    kEngineType_u64 = 6,
    kEngineType_s32 = 7,
    kEngineType_char = 8,
};

constexpr uint32_t kSaveSlot_Count = 20;
constexpr uint32_t kAchievement_Count = 125;
constexpr uint32_t kSaveID = 11247750;
constexpr uint32_t kSaveVersion = 6;
constexpr uint32_t kInputID = 1942306;
constexpr uint32_t kInputVersion = 2;
constexpr uint32_t kInputActionCount = 11;
// Unbound binding codes; anything at or above them is read as unbound.
constexpr uint32_t kPadCodeUnbound = 32;
constexpr uint32_t kKeyCodeUnbound = 132;

// Field names are the document's keys.
struct SaveGlobalBlock {
    uint32_t uSaveID = kSaveID;
    uint32_t uSaveVersion = kSaveVersion;
    uint32_t uPauseOnLostFocus = 1;
    uint32_t uAchievementPopupAllowed = 1;
    uint32_t uAchievementUnlocked[kAchievement_Count] = {};
    uint32_t uRelicInputType = 4;
    uint32_t uRelicQuickSelect = 1;
    uint32_t uTouchEnabled = 1;
    uint32_t uRumbleEnabled = 1;
    float fVolumeSfx = 0.5f;
    float fVolumeMusic = 0.5f;
    int32_t sLanguage = -1;  // -1: no choice, the platform's language is used
    uint32_t uCommunityIconIdx = 0;
    uint32_t uSubMenuTabIndex = 0;
    uint32_t uMessagePromptsViewed = 4;
    uint32_t uScreenEffectType = 0;
    uint32_t uProfEntered = 0;
    uint32_t uProfCreated = 0;
    uint32_t uCampaignsCleared = 0;
    uint32_t uGamePlusCampaignsCleared = 0;
    double fTotalPlayTime = 0.0;  // seconds
    uint64_t uChallengeTQFlags = 0;
    uint64_t uChallengeTQFlags2 = 0;
    uint64_t uChallengePQFlags = 0;
    uint64_t uChallengePQFlags2 = 0;
    uint64_t uChallengeSPQFlags = 0;
    uint64_t uChallengeSPQFlags2 = 0;
    uint64_t uChallengeKQFlags = 0;
    uint64_t uChallengeKQFlags2 = 0;
    uint32_t uLastCampaignTypePlayed = 0;
    uint32_t uInputConfirmCancelSwap = 0;
};

// One campaign file. A default-built record is a full reset with edition 0.
struct SaveSlotRecord {
    uint32_t uGameCompleteCount = 0;
    double fPlayTime = 0.0;  // seconds
    uint32_t uProgressFlags = 0;
    uint32_t uDialogueFlags = 0;
    uint32_t uInfoFlags = 0;
    uint32_t uMapEncounterFlags = 0;
    uint32_t uCurrentMapNode = 0;
    uint32_t uPreviousMapNode = 0;
    uint32_t uMapActionState = 0;
    uint32_t rTreasureFlags[4] = {};
    char m_rPlayerName[28] = {};
    uint32_t m_rCheatName = 0;  // a name hash
    uint32_t uPlayerType = 0;   // PlayerType
    uint32_t uPlayerHealthUpgrade = 0;
    uint32_t uPlayerHealthSpecial = 0;
    uint32_t uPlayerPotion = 0;
    uint32_t uPlayerMoney = 0;
    uint32_t uPlayerMagicCurrent = 0;
    uint32_t uPlayerMagicUpgrade = 0;
    uint32_t uPlayerWeapon = 0;
    uint32_t uPlayerArmor = 1;
    uint32_t uPlayerUpgrades = 0;
    uint32_t uPlayerSubWeaponCurrent = 0;
    uint32_t uPlayerSubWeaponSlotCurrent = 0;
    uint32_t uSubWeaponCollected = 0;
    uint32_t uSubWeaponTurnedIn = 0;
    uint32_t rSubWeaponUpgradeLevel[25] = {};
    uint32_t uArmorCollected = 1;
    uint32_t rChaliceContents[2] = {};
    uint64_t uSongScrollsCollected = 0;
    uint64_t uSongScrollsTurnedIn = 0;
    uint64_t uSongScrollsPlayed = 0;
    uint32_t uMealTicketCollected = 0;
    uint32_t uMealTicketTurnedIn = 0;
    uint32_t uMealsToServe = 0;
    uint32_t uGhostRoomsCleared = 0;
    uint32_t uCroakerLinesHeard = 0;
    uint32_t uCroakerLinesHeard2 = 0;
    uint32_t uMaryLinesHeard = 0;
    uint32_t uToaderLinesHeard = 0;
    uint32_t uToaderLinesHeard2 = 0;
    uint32_t uFishingSpotsFished = 0;
    uint32_t uIchorsSampled = 0;
    uint32_t uSubweaponTypeKill = 0;
    uint32_t rEncounterIndex[9] = {};
    float rEncounterPosX[9] = {};
    float rEncounterPosY[9] = {};
    uint32_t rStats[27] = {};
    uint32_t uPlayCoinCount = 0;
    uint32_t uCheckPointBreakAll = 0;
    uint32_t uDeathPitCount = 0;
    uint32_t uMoneySpent = 0;
    uint32_t uMoneyLost = 0;
    uint64_t uDeathCount = 0;
    uint64_t uDeathScreenCount = 0;
    float rStageTimes[13] = {};
    uint32_t rStageDeaths[13] = {};
    uint32_t rStageMoney[13] = {};
    uint32_t uWaylinkWins = 0;
    uint32_t uWaylinkLosses = 0;
    uint32_t uWaylinkDraws = 0;
    uint32_t uAlchemyRecipeLevel = 0;
    uint32_t uCoinCollectables = 0;
    uint32_t uCoinPieceCollectables = 0;
    uint32_t rPlayerEquipment[10] = {};
    uint32_t rPlayerEquipmentCollected[10] = {};
    uint32_t rStageCollectables[32] = {};
    uint32_t uKeyItemFlags = 0;
    uint32_t uBTPayout = 0;
    uint32_t uMBRPayout = 0;  // ride prizes paid
    uint64_t uBodyType = 0;
    uint64_t uBodyTypeP2 = 0;
    uint64_t uBodyTextType = 0;
    uint32_t uProgressFlagsRecruitReward = 0;
    uint32_t uPowdersSampled = 0;
    uint32_t uEquipmentNotify = 0;
    uint32_t uAltModesPlayed = 0;
    uint32_t uLastVillage = 0;
    uint32_t uTowerFlags = 0;
    uint32_t uDonation = 0;
    // The card collection (CardCollection): 0 until the slot holds one. Cards are kept as id + 1, 0 for none;
    // the crown's row r, column c is entry r * 4 + c.
    uint32_t uCardCollection = 0;
    uint32_t rCardLibrary[64] = {};
    uint32_t rCardCopies[64] = {};
    uint32_t rCardDeck[12] = {};
    uint32_t rCardCrown[8] = {};
    uint32_t rCardCrownLengths[2] = {};

    bool HasRelic(uint32_t index) const;
    bool AllGhostsFound() const;
    bool GhostHuntComplete() const;
    // The chalice is won (progress bit 11) and, outside the alchemist's campaign, brought home (bit 12).
    bool HasChalice() const { return (uProgressFlags & 0x800u) && (uPlayerType == 1 || (uProgressFlags & 0x1000u)); }
    uint32_t CountRelics() const;
    uint32_t CountCurios() const;
    uint32_t SumCurioLevels() const;
    // Collected things over the hero's total; 1.0 is everything.
    float GetCompletion() const;
};

// The saved control bindings. Actions in order: up, down, left, right, buttonA, buttonB, buttonC, select,
// start, buttonL, buttonR.
struct SaveInputBlock {
    uint32_t uInputID = kInputID;
    uint32_t uVersion = kInputVersion;
    uint32_t bValid = 0;  // 0: the gamepad arrays hold nothing yet
    uint32_t bControllerEnabled = 1;
    uint32_t bControllerStickEnabled = 1;
    uint32_t uInputGamepad[kInputActionCount] = {};
    uint32_t uInputGamepadAlt[kInputActionCount] = {};
    uint32_t bValidKeyboard = 0;
    uint32_t uInputKeyboard[kInputActionCount] = {};
    uint32_t uInputKeyboardAlt[kInputActionCount] = {};
};

// What "saveData.bin" holds; a save job writes a snapshot of it.
struct SaveFileData {
    SaveGlobalBlock global;
    SaveSlotRecord slots[kSaveSlot_Count];
};

enum SaveInputAction : uint32_t {
    kInputAction_Up,
    kInputAction_Down,
    kInputAction_Left,
    kInputAction_Right,
    kInputAction_ButtonA,
    kInputAction_ButtonB,
    kInputAction_ButtonC,
    kInputAction_Select,
    kInputAction_Start,
    kInputAction_ButtonL,
    kInputAction_ButtonR,
};

class SaveData {
public:
    static constexpr uint32_t kControllerChannels = 16;
    static constexpr const char* kActionNames[kInputActionCount] = {
        "up", "down", "left", "right", "buttonA", "buttonB", "buttonC", "select", "start", "buttonL", "buttonR"};

    // The live data of the process.
    static SaveGlobalBlock& GetGlobalBlock() { return s_file.global; }
    static SaveFileData& GetFileData() { return s_file; }
    static SaveInputBlock& GetInputBlock() { return s_input; }

    // One field; slotNumber 0 means the bare key, otherwise "<key>_<slotNumber>"; elements 0 is a scalar.
    static void WriteField(qzFileSettings& document, const char* key, const void* address, uint32_t type,
                           uint32_t slotNumber, uint32_t elements);
    static void ReadField(qzFileSettings& document, const char* key, void* address, uint32_t type,
                          uint32_t slotNumber, uint32_t elements);
    static void WriteSave(const SaveFileData& data, qzFileSettings& document);
    static void ReadSave(qzFileSettings& document, SaveFileData& data);
    // The parts of a save: the global block, and one slot under its number (slot index + 1).
    static void WriteGlobal(qzFileSettings& document, const SaveGlobalBlock& block);
    static void ReadGlobal(SaveGlobalBlock& block, qzFileSettings& document);
    static void WriteSlot(qzFileSettings& document, const SaveSlotRecord& record, uint32_t slotNumber);
    static void ReadSlot(SaveSlotRecord& record, qzFileSettings& document, uint32_t slotNumber);
    static void WriteInput(qzFileSettings& document, const SaveInputBlock& input);
    static void ReadInput(SaveInputBlock& input, qzFileSettings& document);

    // A campaign's 128 cleared-challenge bits: slots 0..63 in its first word, 64..127 in its second; a campaign
    // above 3 reads and writes campaign 0's first word. A slot of 128 or more is fatal.
    static bool IsChallengeCleared(uint32_t campaign, uint64_t slot) {
        QZ_ASSERT(slot < 128);
        return (ChallengeWord(campaign, slot) >> (slot & 63)) & 1u;
    }
    static void SetChallengeCleared(uint32_t campaign, uint64_t slot) {
        QZ_ASSERT(slot < 128);
        ChallengeWord(campaign, slot) |= uint64_t(1) << (slot & 63);
    }
    static uint64_t& ChallengeWord(uint32_t campaign, uint64_t slot) {
        SaveGlobalBlock& g = GetGlobalBlock();
        const bool second = slot >= 64;
        switch (campaign) {
            case 1: return second ? g.uChallengePQFlags2 : g.uChallengePQFlags;
            case 2: return second ? g.uChallengeSPQFlags2 : g.uChallengeSPQFlags;
            case 3: return second ? g.uChallengeKQFlags2 : g.uChallengeKQFlags;
            case 0: return second ? g.uChallengeTQFlags2 : g.uChallengeTQFlags;
            default: return g.uChallengeTQFlags;
        }
    }

    static void InitGlobalBlock(SaveFileData& data, bool optionsOnly);
    static void InitInputBlock(SaveInputBlock& input) { input = SaveInputBlock(); }
    static void ResetProgress(SaveSlotRecord& record, bool keepPersistent);
    // Prepares a cleared record for its next game cycle: one more completed game (at most kMaxGameCycles), the
    // cycle-spanning tower and dialogue bits kept, then the reset that keeps the persistent fields.
    static void StartNextCycle(SaveSlotRecord& record);
    static int32_t CountUnlockedAchievements(const SaveGlobalBlock& block);
    static constexpr uint32_t kMaxGameCycles = 100;
    // Full defaults of the global block, the slots and the input block, then the option checks ("clearsave").
    static void Clear();

    // After a load. Answers true when the input block was upgraded: its file wants rewriting.
    static bool ValidateLoaded(bool saveLoaded, SaveFileData& data, bool inputLoaded, SaveInputBlock& input);
    static void UpgradeGlobalBlock(SaveGlobalBlock& block, uint32_t oldVersion);
    static void UpgradeInput(SaveInputBlock& input, uint32_t oldVersion);
    static void ClampOptions(SaveFileData& data);
    static void ValidateSlot(SaveSlotRecord& record);
    // Binding codes index the button and key arrays: out-of-range codes become unbound.
    static void ClampBindings(SaveInputBlock& input);

    // The saved bindings into all 16 controllers (main thread).
    static void ApplyInputBindings();
    static void ApplyControllerConfig(uint32_t channel);

    // Where saved bindings meet a controller: its default map is reloaded, then bindings 0 and 1 of each
    // action are set for each device kind the block holds.
    static void ApplyBindingsToController(qzController* controller, const SaveInputBlock& input);
    // The controller's n-th default binding of an action for the device, -1 for none.
    static int32_t ReadControllerBinding(const qzController* controller, const char* action, bool keyboard, uint32_t n);

    // True while an input upgrade from version 1 waits for the main thread to read the default bindings.
    static bool IsInputUpgradePending() { return s_inputUpgradePending; }
    // True while a loaded "input.bin" of another version waits to be written back as the current one.
    static bool IsInputRewritePending() { return s_inputRewritePending; }

    static uint32_t GetBindingsAppliedCount() { return s_bindingsApplied; }
    static uint32_t GetControllerConfigMask() { return s_controllerConfigMask; }

    // The armoured hero's two chalices in the active slot (index 0 or 1): 0 empty, 1 full restore,
    // 2 invincibility, 3 money magnet. Without a save manager both read empty and writes are dropped.
    static constexpr uint32_t kChaliceContents_Size = 2;
    static uint32_t GetChaliceContent(uint32_t uChaliceIndex);
    static void SetChaliceContents(uint32_t uChaliceIndex, uint32_t content);
    // Stores the content in the first empty chalice of the active slot; both full: nothing changes.
    static void FillEmptyChalice(uint32_t content);

    // Bit id of the slot's treasure word of the group. A group past the words stops the program; an id past
    // bit 31 (level data) reads as not collected, is never written, and is logged.
    static constexpr uint32_t kTreasureGroup_Count = 4;
    static bool IsTreasureCollected(uint32_t nGroup, const SaveSlotRecord& save, uint32_t id);
    static void SetTreasureCollected(uint32_t nGroup, SaveSlotRecord& save, uint32_t id);

private:
    // Version 1 took buttonL and buttonR from the controller's own defaults; done on the main thread.
    static void FinishInputUpgrade(SaveInputBlock& input);

    static inline SaveFileData s_file;
    static inline SaveInputBlock s_input;
    static inline bool s_inputUpgradePending = false;
    static inline bool s_inputRewritePending = false;
    static inline uint32_t s_bindingsApplied = 0;
    static inline uint32_t s_controllerConfigMask = 0;  // bit per channel configured
};
