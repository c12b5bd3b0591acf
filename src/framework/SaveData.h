#pragma once
// The persistent state of the game: the global block of options. (The slots, the input block and their
// documents come with the save data work.)
#include <cstdint>

// Field names are the document's keys.
struct SaveGlobalBlock {
    uint32_t uPauseOnLostFocus = 1;
    uint32_t uTouchEnabled = 1;
    uint32_t uRumbleEnabled = 1;
    float fVolumeSfx = 0.5f;
    float fVolumeMusic = 0.5f;
    int32_t sLanguage = -1;  // -1: no choice, the platform's language is used
    double fTotalPlayTime = 0.0;  // seconds
    uint32_t uInputConfirmCancelSwap = 0;  // non-zero: confirm and back are swapped
    uint32_t uCampaignsCleared = 0;        // bit 0 first campaign, 1 alchemist, 2 reaper, 3 crowned hero
};

// A save slot's record. (Only what the screens read so far.)
struct SaveSlotRecord {
    uint32_t uPlayerType = 0;
    double fPlayTime = 0.0;  // seconds
};

class SaveData {
public:
    static constexpr uint32_t kControllerChannels = 16;

    static SaveGlobalBlock& GetGlobalBlock();
    // Every block back to its defaults ("clearsave").
    static void Clear();
    // The saved bindings into all 16 controllers.
    static void ApplyInputBindings();
    static void ApplyControllerConfig(uint32_t channel);

    static uint32_t GetBindingsAppliedCount() { return s_bindingsApplied; }
    static uint32_t GetControllerConfigMask() { return s_controllerConfigMask; }

private:
    static inline uint32_t s_bindingsApplied = 0;
    static inline uint32_t s_controllerConfigMask = 0;  // bit per channel configured
};
