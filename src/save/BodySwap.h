#pragma once
// Gender swaps of 17 characters, chosen in the save slot: per player (the first two) for their look, which picks
// the animation-bank variant, and once for the words the texts use about them.
#include <cstdint>

#include "tables/AnimBankTable.h"

struct BodySwapCharacter {
    uint8_t m_maleByDefault;
    uint8_t m_textSwapAllowed;
    const char* m_shortName;
};

class BodySwap {
public:
    static constexpr uint32_t kCharacters = 17;
    static constexpr uint32_t kBankRows = AnimBankTable::kRows;
    static constexpr uint32_t kPlayers = 4;
    static constexpr uint32_t kTextBufferSize = 2048;

    static const AnimBankEntry& GetBankRow(uint32_t row);
    static const BodySwapCharacter& GetCharacter(uint32_t character);

    static const char* GetAnimBankPath(uint32_t playerIndex, uint32_t row);
    static const char* RemapAnimBankPath(uint32_t playerIndex, const char* path);
    static const char* RemapAnimBankPathByName(const char* name) { return RemapAnimBankPath(0, name); }
    static const char* RemapAnyVariantPath(const char* path, uint32_t playerIndex);
    static const char* GetNthVariantPath(uint32_t row, uint32_t n);
    static bool HasVariant(const char* path, uint32_t variant);

    static bool IsBodySwapped(uint32_t playerIndex, uint32_t character);
    static int32_t GetVariant(uint32_t playerIndex, uint32_t character);
    static bool IsShownMale(uint32_t character, bool secondPlayer);
    static void SetBodyGender(bool male, uint32_t character, bool secondPlayer);
    static void ToggleBody(uint32_t character);
    static bool IsTextMale(uint32_t character);
    static bool IsTextSwapped(uint32_t character);
    static void SetTextGender(bool male, uint32_t character);
    static void ToggleText(uint32_t character);
    static bool IsTextSwapLanguage();
    static bool IsNameTextSwapped(const char* shortName);
    static void SyncMasks();
    // Resolves the [..] markers; answers a static buffer each call overwrites.
    static const char* ApplyTextSwaps(const char* text);

    // Console handlers of "swapbody" n and "swaptext" n; nothing without an argument.
    static void ConsoleSwapBody(const char* argument);
    static void ConsoleSwapText(const char* argument);

    // Per character and player slot: -1 no override, 0 to 4 force that variant. Game code writes the staging
    // table; SyncMasks copies it into the live one the lookups read.
    static int32_t s_stagingOverrides[kCharacters][kPlayers];
    static int32_t s_liveOverrides[kCharacters][kPlayers];
    static void ResetOverrides();

private:
    static uint64_t s_lookMask[2];
    static uint64_t s_textMask;
};
