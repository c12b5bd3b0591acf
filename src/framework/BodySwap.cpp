/*
 * Picks the animation bank a character is drawn from for each player, and rewrites names and
 * gendered words in text, both from one bit per character in the active save record. The setters
 * and toggles change the save record; SyncMasks then copies its masks, and the staged overrides,
 * into the live copies. Bank lookup and text rewriting read those live copies, so a change shows
 * there only after SyncMasks. IsShownMale, IsTextMale and the other text queries read the save
 * record and see a change at once.
 */
#include "framework/BodySwap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "framework/DialogueManager.h"
#include "framework/SaveManager.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzPlatform.h"

namespace {
// A row's position is the character number: it is the bit in the saved masks, the first index of
// the override tables and the m_group of the bank rows. Moving a row would hand saved choices to
// another character, so new rows belong at the end, together with a larger kCharacters.
constexpr BodySwapCharacter kCharacterTable[BodySwap::kCharacters] = {
    {1, 1, "ShoQ"}, {0, 1, "ShQ"},  {1, 1, "BQ"},      {1, 1, "PlQ"}, {1, 1, "PrQ"},   {1, 1, "KQ"},
    {1, 1, "SpQ"},  {1, 1, "MQ"},   {1, 1, "TrQ"},     {1, 1, "PoQ"}, {1, 1, "TiQ"},   {0, 1, "E"},
    {1, 0, "Kestrin"}, {1, 0, "Hat"}, {1, 0, "Zubaz"}, {1, 0, "Bolt"}, {1, 1, "NPC_gildmail"},
};

// Male word, female word.
constexpr const char* kGenderWords[18][2] = {
    {"him", "her"},   {"he", "she"},       {"his", "her"},     {"male", "female"},   {"man", "woman"},
    {"boy", "girl"},  {"mister", "miss"},  {"chromeboy", "chromegirl"}, {"sir", "lady"}, {"fella", "lass"},
    {"boyo", "girly"}, {"lad", "lass"},    {"guy", "girl"},    {"dude", "dudette"}, {"brother", "sister"},
    {"bro", "sis"},   {"king", "queen"},   {"'im", "'er"},
};

// Not const, because Rows() fills in the hashes. The first path of a row is the base bank and is
// present in every row, which makes it the fallback for any variant that is null. The second path
// is the one used when the character's body bit is set. Column positions are the variant numbers
// the overrides use, so a missing variant needs its nullptr to keep the later ones in place.
AnimBankEntry s_bankRows[BodySwap::kBankRows] = {
    {0, true, {"player/TolvinOstrel.anb", "player/TolvinOstrelBSwap.anb", "player/TolvinOstrelFArm.anb", "player/TolvinOstrelFish.anb", nullptr}, {}, 1},
    {0, true, {"player/toadCombat.anb", "player/toadCombatBSwap.anb", nullptr, nullptr, nullptr}, {}, 2},
    {0, true, {"player/TolvinChaos.anb", "player/TolvinChaosBSwap.anb", "player/TolvinChaosFArm.anb", "player/TolvinChaosFish.anb", nullptr}, {}, 3},
    {0, true, {"enemies/tolvinOstrelEating.anb", "enemies/tolvinOstrelEatingBSwap.anb", "enemies/tolvinOstrelEatingFArm.anb", "enemies/tolvinOstrelEatingFish.anb", nullptr}, {}, 4},
    {0, true, {"player/rappelling.anb", "player/rappellingBSwap.anb", nullptr, nullptr, nullptr}, {}, 5},
    {0, true, {"player/SpeederBike.anb", "player/SpeederBikeBSwap.anb", nullptr, nullptr, nullptr}, {}, 6},
    {0, true, {"battle/btTolvinOstrel.anb", "battle/btTolvinOstrelBSwap.anb", "battle/btTolvinOstrelFArm.anb", "battle/btTolvinOstrelFish.anb", nullptr}, {}, 7},
    {0, true, {"playerCustom/tolvinOstrelCustom.anb", "playerCustom/tolvinOstrelCustomBSwap.anb", "playerCustom/tolvinOstrelCustomFArm.anb", "playerCustom/tolvinOstrelCustomFish.anb", nullptr}, {}, 8},
    {0, true, {"objects/flipDoor.anb", "objects/flipDoorBSwap.anb", "objects/flipDoorFArm.anb", "objects/flipDoorFish.anb", nullptr}, {}, 9},
    {0, true, {"dialogue/charPortraitTQ.anb", "dialogue/charPortraitTQBSwap.anb", "dialogue/charPortraitTQFArm.anb", "dialogue/charPortraitTQFish.anb", nullptr}, {}, 10},
    {0, true, {"menus/tqMapMarker.anb", "menus/tqMapMarkerBSwap.anb", "menus/tqMapMarkerFArm.anb", "menus/tqMapMarkerFish.anb", nullptr}, {}, 11},
    {0, true, {"player/tqCharacterSelectionIcon.anb", "player/tqCharacterSelectionIconBSwap.anb", "player/tqCharacterSelectionIconFArm.anb", "player/tqCharacterSelectionIconFish.anb", nullptr}, {}, 12},
    {1, true, {"NPCs/shieldOstrel.anb", "NPCs/shieldOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 13},
    {1, true, {"NPCs/shieldOstrelActor.anb", "NPCs/shieldOstrelActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 14},
    {1, false, {"battle/btShieldOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 15},
    {1, true, {"dialogue/charPortraitShield.anb", "dialogue/charPortraitShieldBSwap.anb", nullptr, nullptr, nullptr}, {}, 16},
    {1, false, {"enemies/shieldOstrelBoss.anb", nullptr, nullptr, nullptr, nullptr}, {}, 17},
    {2, true, {"enemies/blackOstrel.anb", "enemies/blackOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 18},
    {2, true, {"NPCs/blackOstrelActor.anb", "NPCs/blackOstrelActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 19},
    {2, false, {"battle/btBlackOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 20},
    {2, true, {"dialogue/charPortraitBQ.anb", "dialogue/charPortraitBQBSwap.anb", nullptr, nullptr, nullptr}, {}, 21},
    {3, true, {"enemies/plagueOstrel.anb", "enemies/plagueOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 22},
    {3, true, {"enemies/plagueOstrelEating.anb", "enemies/plagueOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 23},
    {3, true, {"enemies/plagueOstrelEnding.anb", "enemies/plagueOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 24},
    {3, false, {"playerPlague/plagueOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 25},
    {3, false, {"battle/btPlagueOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 26},
    {3, false, {"objects/flipDoorPlague.anb", nullptr, nullptr, nullptr, nullptr}, {}, 27},
    {3, true, {"dialogue/charPortraitsPlQ.anb", "dialogue/charPortraitsPlQBSwap.anb", nullptr, nullptr, nullptr}, {}, 28},
    {3, false, {"menus/pqMapMarker.anb", nullptr, nullptr, nullptr, nullptr}, {}, 29},
    {4, true, {"dialogue/charPortraitsPrQ.anb", "dialogue/charPortraitsPrQBSwap.anb", nullptr, nullptr, nullptr}, {}, 30},
    {5, true, {"enemies/kingOstrel.anb", "enemies/kingOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 31},
    {5, true, {"enemies/kingOstrelCrown.anb", "enemies/kingOstrelCrownBSwap.anb", nullptr, nullptr, nullptr}, {}, 32},
    {5, true, {"enemies/kingOstrelEating.anb", "enemies/kingOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 33},
    {5, true, {"enemies/kingOstrelEnding.anb", "enemies/kingOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 34},
    {5, false, {"battle/btKingOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 35},
    {5, true, {"dialogue/charPortraitKQ.anb", "dialogue/charPortraitKQBSwap.anb", nullptr, nullptr, nullptr}, {}, 36},
    {5, true, {"playerKing/kingOstrel.anb", "playerKing/kingOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 37},
    {6, true, {"enemies/vorozerOstrel.anb", "enemies/vorozerOstrelBSwap.anb", "enemies/vorozerOstrelJS.anb", nullptr, nullptr}, {}, 38},
    {6, true, {"enemies/vorozerOstrelEating.anb", "enemies/vorozerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 39},
    {6, true, {"enemies/vorozerOstrelEnding.anb", "enemies/vorozerOstrelEndingBSwap.anb", "enemies/vorozerOstrelEndingJS.anb", nullptr, nullptr}, {}, 40},
    {6, false, {"battle/btVorozerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 41},
    {6, true, {"dialogue/charPortraitSpQ.anb", "dialogue/charPortraitSpQBSwap.anb", "dialogue/charPortraitSpQJS.anb", nullptr, nullptr}, {}, 42},
    {6, false, {"playerVorozer/vorozerOstrel.anb", nullptr, "playerVorozer/vorozerOstrelJS.anb", nullptr, nullptr}, {}, 43},
    {6, true, {"enemies/vorozerOstrelEndingSPQ.anb", "enemies/vorozerOstrelEndingSPQBSwap.anb", "enemies/vorozerOstrelEndingSPQJS.anb", nullptr, nullptr}, {}, 44},
    {6, false, {"menus/spqMapMarker.anb", nullptr, "menus/spqMapMarkerJS.anb", nullptr, nullptr}, {}, 45},
    {9, true, {"enemies/polarOstrel.anb", "enemies/polarOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 46},
    {9, true, {"enemies/polarOstrelEating.anb", "enemies/polarOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 47},
    {9, true, {"enemies/polarOstrelEnding.anb", "enemies/polarOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 48},
    {9, false, {"battle/btPolarOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 49},
    {9, true, {"dialogue/charPortraitsPoQ.anb", "dialogue/charPortraitsPoQBSwap.anb", nullptr, nullptr, nullptr}, {}, 50},
    {10, true, {"enemies/tinkerOstrel.anb", "enemies/tinkerOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 51},
    {10, true, {"enemies/tinkerOstrelEating.anb", "enemies/tinkerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 52},
    {10, false, {"battle/btTinkerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 53},
    {10, true, {"dialogue/charPortraitTiQ.anb", "dialogue/charPortraitTiQBSwap.anb", nullptr, nullptr, nullptr}, {}, 54},
    {7, true, {"enemies/moleOstrel.anb", "enemies/moleOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 55},
    {7, true, {"enemies/moleOstrelEating.anb", "enemies/moleOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 56},
    {7, false, {"battle/btMoleOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 57},
    {7, true, {"dialogue/charPortraitMQ.anb", "dialogue/charPortraitMQBSwap.anb", nullptr, nullptr, nullptr}, {}, 58},
    {4, true, {"enemies/propellerOstrel.anb", "enemies/propellerOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 59},
    {4, false, {"enemies/propellerOstrelEX.anb", nullptr, nullptr, nullptr, nullptr}, {}, 60},
    {4, true, {"enemies/propellerOstrelEating.anb", "enemies/propellerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 61},
    {4, false, {"battle/btPropellerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 62},
    {8, true, {"enemies/treasureOstrel.anb", "enemies/treasureOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 63},
    {8, true, {"enemies/treasureOstrelEating.anb", "enemies/treasureOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 64},
    {8, true, {"enemies/treasureOstrelEnding.anb", "enemies/treasureOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 65},
    {8, false, {"battle/btTreasureOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 66},
    {8, true, {"dialogue/charPortraitsTrQ.anb", "dialogue/charPortraitsTrQBSwap.anb", nullptr, nullptr, nullptr}, {}, 67},
    {11, true, {"enemies/enchantress.anb", "enemies/enchantressBSwap.anb", nullptr, nullptr, nullptr}, {}, 68},
    {11, true, {"NPCs/enchantressActor.anb", "NPCs/enchantressActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 69},
    {11, false, {"battle/btEnchantress.anb", nullptr, nullptr, nullptr, nullptr}, {}, 70},
    {11, true, {"dialogue/charPortraitE.anb", "dialogue/charPortraitEBSwap.anb", nullptr, nullptr, nullptr}, {}, 71},
    {11, false, {"enemies/gigaEnchantress.anb", nullptr, nullptr, nullptr, nullptr}, {}, 72},
    {11, false, {"enemies/gigaEnchantressDie.anb", nullptr, nullptr, nullptr, nullptr}, {}, 73},
    {15, false, {"enemies/bolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 74},
    {15, false, {"battle/btBolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 75},
    {15, false, {"dialogue/charPortraitBolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 76},
    {13, false, {"enemies/hatOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 77},
    {13, false, {"battle/btHatOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 78},
    {13, false, {"dialogue/charPortraitHat.anb", nullptr, nullptr, nullptr, nullptr}, {}, 79},
    {12, false, {"enemies/kestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 80},
    {12, false, {"NPCs/kestrinTransform.anb", nullptr, nullptr, nullptr, nullptr}, {}, 81},
    {12, false, {"battle/btKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 82},
    {12, false, {"dialogue/charPortraitKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 83},
    {12, false, {"enemies/darkKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 84},
    {12, false, {"enemies/gigaKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 85},
    {14, false, {"enemies/zubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 86},
    {14, false, {"battle/btZubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 87},
    {14, false, {"dialogue/charPortraitZubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 88},
    {16, true, {"battle/btGildMail.anb", "battle/btGildMailDrg.anb", nullptr, nullptr, nullptr}, {}, 89},
    {16, true, {"dialogue/charPortraitGildmail.anb", "dialogue/charPortraitGildmailDrg.anb", nullptr, nullptr, nullptr}, {}, 0},
};

// The hash columns, computed once before the first lookup.
const AnimBankEntry* Rows() {
    // The initializer of a local static runs once, on the first call, even if several threads
    // arrive together. Every lookup by hash must therefore get the rows from here and not from
    // s_bankRows.
    static const bool s_hashed = [] {
        for (AnimBankEntry& row : s_bankRows) {
            // A missing path gets hash 0, since there is no string to hash.
            for (int v = 0; v < AnimBankEntry::kVariants; ++v) row.m_pathHashes[v] = row.m_paths[v] ? qzHashString(row.m_paths[v]) : 0;
        }
        return true;
    }();
    (void)s_hashed;
    return s_bankRows;
}

// Compares with the base column only, so the path of a variant is not found here. The result is -1
// when no row matches.
int32_t FindBaseRow(const char* path) {
    const uint32_t hash = qzHashString(path);
    const AnimBankEntry* rows = Rows();
    for (uint32_t r = 0; r < BodySwap::kBankRows; ++r) {
        if (rows[r].m_pathHashes[0] == hash) return int32_t(r);
    }
    return -1;
}

// Asks for the record on each call and keeps no pointer, so the queries follow a change of the
// active record.
SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
// The 1 is widened before the shift so that the mask has 64 usable bits. The character must be
// below 64, as a larger shift is undefined.
uint64_t Bit(uint32_t character) { return uint64_t(1) << character; }
// One buffer shared by all calls of ApplyTextSwaps: each call overwrites the text the previous one
// returned.
char s_textBuffer[BodySwap::kTextBufferSize];
}  // namespace

// Indexed by character, then player. A value of 0 or more forces that variant column, and -1
// leaves the choice to the body mask. Staged values take effect when SyncMasks copies them to the
// live table.
int32_t BodySwap::s_stagingOverrides[kCharacters][kPlayers];
int32_t BodySwap::s_liveOverrides[kCharacters][kPlayers];
// Copies of the saved masks, one per player. They are zero, meaning nobody is swapped, until the
// first SyncMasks.
uint64_t BodySwap::s_lookMask[2] = {};
uint64_t BodySwap::s_textMask = 0;

namespace {
// Static storage starts at zero, and zero in the override tables would force the base bank for
// every character. This initializer sets both tables to -1 during startup.
const bool s_overridesReset = [] {
    BodySwap::ResetOverrides();
    return true;
}();
}  // namespace

// Clears the live table as well as the staged one, so overrides end at once, without SyncMasks.
void BodySwap::ResetOverrides() {
    for (uint32_t c = 0; c < kCharacters; ++c) {
        for (uint32_t p = 0; p < kPlayers; ++p) s_stagingOverrides[c][p] = s_liveOverrides[c][p] = -1;
    }
}

// A row out of range trips the assert; if execution goes on past it, row 0 is returned, so the
// reference is valid either way.
const AnimBankEntry& BodySwap::GetBankRow(uint32_t row) {
    QZ_ASSERT(row < kBankRows);
    return Rows()[row < kBankRows ? row : 0];
}

// Handles a number out of range as GetBankRow does, falling back to character 0.
const BodySwapCharacter& BodySwap::GetCharacter(uint32_t character) {
    QZ_ASSERT(character < kCharacters);
    return kCharacterTable[character < kCharacters ? character : 0];
}

// An override outranks the body mask. In row 0, override 2 gives "player/TolvinOstrelFArm.anb",
// while override 0 gives the base bank even for a swapped player. The result points into the table
// or its string constants, so the caller must not free it.
const char* BodySwap::GetAnimBankPath(uint32_t playerIndex, uint32_t row) {
    const AnimBankEntry& entry = GetBankRow(row);
    const uint32_t character = uint32_t(entry.m_group);
    const int32_t o = playerIndex < kPlayers ? s_liveOverrides[character][playerIndex] : -1;
    if (o < 0) {
        // The index is tested before the call because IsBodySwapped asserts on players other than
        // 0 and 1. Without an override, any other player gets the base bank.
        const bool swapped = playerIndex < 2 && IsBodySwapped(playerIndex, character);
        return swapped && entry.m_paths[1] ? entry.m_paths[1] : entry.m_paths[0];
    }
    // A variant the row lacks falls back to the base bank, not to the swapped one: override 2 on
    // the toadCombat row gives "player/toadCombat.anb" whatever the body mask says.
    if (o < AnimBankEntry::kVariants && entry.m_paths[o]) return entry.m_paths[o];
    return entry.m_paths[0];
}

// Expects a base path. A null or unknown path comes back as the same pointer, so callers can pass
// any bank through without checking first.
const char* BodySwap::RemapAnimBankPath(uint32_t playerIndex, const char* path) {
    const int32_t row = path ? FindBaseRow(path) : -1;
    return row < 0 ? path : GetAnimBankPath(playerIndex, uint32_t(row));
}

// Accepts the path of any variant, so a bank chosen earlier can be chosen again after a change.
// With no swap and no override, "player/rappellingBSwap.anb" leads back to
// "player/rappelling.anb".
const char* BodySwap::RemapAnyVariantPath(const char* path, uint32_t playerIndex) {
    if (!path) return path;
    const uint32_t hash = qzHashString(path);
    const AnimBankEntry* rows = Rows();
    for (uint32_t r = 0; r < kBankRows; ++r) {
        for (int v = 0; v < AnimBankEntry::kVariants; ++v) {
            if (rows[r].m_pathHashes[v] == hash) return GetAnimBankPath(playerIndex, r);
        }
    }
    return path;
}

// Here n counts the paths present, from 0, and is not a column number. The row of
// "playerVorozer/vorozerOstrel.anb" has columns 0 and 2 filled, so n = 1 gives the JS bank in
// column 2. An n past the last path gives the base bank.
const char* BodySwap::GetNthVariantPath(uint32_t row, uint32_t n) {
    const AnimBankEntry& entry = GetBankRow(row);
    uint32_t present = 0;
    for (int v = 0; v < 4; ++v) {
        // The counter moves only when the path exists, because && skips its right side for a null
        // column.
        if (entry.m_paths[v] && present++ == n) return entry.m_paths[v];
    }
    return entry.m_paths[0];
}

// Here variant is a column number, unlike the n of GetNthVariantPath. The path must be a base path
// in a row flagged m_hasBodySwap; otherwise the answer is false, even where that column is filled.
bool BodySwap::HasVariant(const char* path, uint32_t variant) {
    if (!path || variant >= uint32_t(AnimBankEntry::kVariants)) return false;
    const uint32_t hash = qzHashString(path);
    const AnimBankEntry* rows = Rows();
    for (uint32_t r = 0; r < kBankRows; ++r) {
        if (rows[r].m_hasBodySwap && rows[r].m_pathHashes[0] == hash) return rows[r].m_paths[variant] != nullptr;
    }
    return false;
}

// Reads the live copy, so a toggle in the save record is not seen until SyncMasks.
bool BodySwap::IsBodySwapped(uint32_t playerIndex, uint32_t character) {
    QZ_ASSERT_TEXT(playerIndex < 2, "playerIndex < 2");
    return playerIndex < 2 && character < kCharacters && (s_lookMask[playerIndex] & Bit(character)) != 0;
}

// Returns the override as it stands, without looking at any bank row. A row may lack that column,
// in which case GetAnimBankPath serves the base bank although this still reports the override.
int32_t BodySwap::GetVariant(uint32_t playerIndex, uint32_t character) {
    QZ_ASSERT_TEXT(playerIndex < 2, "playerIndex < 2");
    if (playerIndex >= 2 || character >= kCharacters) return 0;
    if (s_liveOverrides[character][playerIndex] >= 0) return s_liveOverrides[character][playerIndex];
    return IsBodySwapped(playerIndex, character) ? 1 : 0;
}

// A set bit means the opposite of the character's default, so the two are combined by exclusive
// or: male by default with the bit set is shown female. An all-zero mask thus gives every
// character the default look.
bool BodySwap::IsShownMale(uint32_t character, bool secondPlayer) {
    const uint64_t mask = secondPlayer ? Slot().uBodyTypeP2 : Slot().uBodyType;
    return (GetCharacter(character).m_maleByDefault != 0) != ((mask & Bit(character)) != 0);
}

// The reverse of IsShownMale: asking for the default clears the bit and asking for the other
// gender sets it. Repeating a call changes nothing, unlike ToggleBody.
void BodySwap::SetBodyGender(bool male, uint32_t character, bool secondPlayer) {
    uint64_t& mask = secondPlayer ? Slot().uBodyTypeP2 : Slot().uBodyType;
    if (male == (GetCharacter(character).m_maleByDefault != 0)) mask &= ~Bit(character);
    else mask |= Bit(character);
}

// Flips the first player's mask only; uBodyTypeP2 is reached through SetBodyGender. The range test
// keeps the shift in Bit within the mask.
void BodySwap::ToggleBody(uint32_t character) {
    if (character < kCharacters) Slot().uBodyType ^= Bit(character);
}

// Text gender has its own mask, apart from the body, and both players share it. A character can so
// be drawn one way and spoken of in another.
bool BodySwap::IsTextMale(uint32_t character) {
    return (GetCharacter(character).m_maleByDefault != 0) != IsTextSwapped(character);
}

bool BodySwap::IsTextSwapped(uint32_t character) { return character < kCharacters && (Slot().uBodyTextType & Bit(character)) != 0; }

void BodySwap::SetTextGender(bool male, uint32_t character) {
    if (male == (GetCharacter(character).m_maleByDefault != 0)) Slot().uBodyTextType &= ~Bit(character);
    else Slot().uBodyTextType |= Bit(character);
}

void BodySwap::ToggleText(uint32_t character) {
    if (character < kCharacters) Slot().uBodyTextType ^= Bit(character);
}

bool BodySwap::IsTextSwapLanguage() { return qzPlatform::Get().GetLanguage() == 0; }

// The short name must match exactly, including case; an unknown name gives false. The bit counts
// only where the character allows text swaps, so a bit set on one that does not has no effect
// here.
bool BodySwap::IsNameTextSwapped(const char* shortName) {
    if (!IsTextSwapLanguage() || !shortName) return false;
    for (uint32_t c = 0; c < kCharacters; ++c) {
        if (strcmp(kCharacterTable[c].m_shortName, shortName) == 0) {
            return kCharacterTable[c].m_textSwapAllowed && (Slot().uBodyTextType & Bit(c)) != 0;
        }
    }
    return false;
}

// Publishes the saved masks and staged overrides together, so lookups after it agree with each
// other. Call it after a change to the save record or to s_stagingOverrides, and after another
// record becomes active.
void BodySwap::SyncMasks() {
    const SaveSlotRecord& slot = Slot();
    s_lookMask[0] = slot.uBodyType;
    s_lookMask[1] = slot.uBodyTypeP2;
    // Compared before the next line overwrites the old mask; afterwards the two would always be
    // equal. The test keeps body-only changes from reloading the dialogue.
    const bool textChanged = s_textMask != slot.uBodyTextType;
    s_textMask = slot.uBodyTextType;
    memcpy(s_liveOverrides, s_stagingOverrides, sizeof(s_liveOverrides));
    // Comes last, so that text rewritten during or after the reload goes by the new mask.
    if (textChanged) DialogueManager::Get().ReloadLanguage(true);
}

// atoi gives 0 for text that is not a number, which toggles character 0. A negative number becomes
// a very large unsigned one, which ToggleBody ignores.
void BodySwap::ConsoleSwapBody(const char* argument) {
    if (argument && *argument) ToggleBody(uint32_t(atoi(argument)));
}

void BodySwap::ConsoleSwapText(const char* argument) {
    if (argument && *argument) ToggleText(uint32_t(atoi(argument)));
}

// Handles markers in brackets. "[ShoQ]him" drops the marker and, if that character's text is
// swapped, turns the word after it into "her"; "[ShoQ|word]" supplies the replacement itself;
// "[!ShoQ]" is replaced by a name. The text must not be null, and the result lasts until the next
// call. The language is not tested here.
const char* BodySwap::ApplyTextSwaps(const char* text) {
    QZ_ASSERT(strlen(text) < kTextBufferSize);
    std::string buffer(text, strnlen(text, kTextBufferSize - 1));
    size_t markerStart = std::string::npos;
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == '[') {
            // A new bracket replaces an open one, so a marker runs from the last "[" before its
            // "]".
            markerStart = i;
            continue;
        }
        if (buffer[i] != ']' || markerStart == std::string::npos) continue;
        const size_t start = markerStart;
        // Cleared before the token is judged, so a "]" met again after stepping back counts as
        // plain text.
        markerStart = std::string::npos;
        std::string token = buffer.substr(start + 1, i - start - 1);
        const bool nameMarker = !token.empty() && token[0] == '!';
        std::string word = nameMarker ? token.substr(1) : token, alt;
        if (!nameMarker) {
            const size_t bar = token.find('|');
            if (bar != std::string::npos) {
                word = token.substr(0, bar);
                // The replacement is cut at 127 characters. Without a bar it stays empty, and the
                // word pair decides instead.
                alt = token.substr(bar + 1, 127);
            }
        }
        int32_t character = -1;
        for (uint32_t c = 0; c < kCharacters; ++c) {
            if (word == kCharacterTable[c].m_shortName) {
                character = int32_t(c);
                break;
            }
        }
        const DialogueManager::Speaker* speaker = nullptr;
        // Speakers are looked up by the hash of the name after the "!", so a name marker can also
        // name someone outside the character table.
        if (nameMarker) speaker = DialogueManager::Get().FindSpeaker(qzHashString(word.c_str()));
        if (character < 0 && !speaker) {
            i = start;  // unchanged; scanning goes on after the marker start
            continue;
        }
        // Takes out both brackets and all between them. In "Ask [ShoQ]him", start is 4 and i is 9,
        // so 6 characters go and start now points at "him".
        buffer.erase(start, i - start + 1);
        if (nameMarker) {
            // A short name without a speaker row inserts the short name itself.
            const std::string name = speaker ? speaker->displayName : word;
            buffer.insert(start, name);
        } else if (character >= 0 && kCharacterTable[character].m_textSwapAllowed && (s_textMask & Bit(uint32_t(character)))) {
            // Picks the column the text was written in: male words for a character male by
            // default, else female. The replacement comes from the other column, 1 - from.
            const int from = kCharacterTable[character].m_maleByDefault ? 0 : 1;
            // The first row that fits wins, so order matters: "brother" must stand before "bro",
            // or "brother" would turn into "sisther". In the female column "her" stands in two
            // rows and the earlier one gives "him"; a text that means "his" has to say so with
            // "|his".
            for (const auto& pair : kGenderWords) {
                const size_t length = strlen(pair[from]);
                // The length test keeps the comparison inside the text. Case is ignored and no
                // word end is required, so "himself" becomes "herself". The table word goes in as
                // written, in lower case, so a sentence opening with "He" needs a marker such as
                // "[ShoQ|She]".
                if (buffer.size() - start >= length && strncasecmp(buffer.c_str() + start, pair[from], length) == 0) {
                    buffer.replace(start, length, alt.empty() ? pair[1 - from] : alt);
                    break;
                }
            }
        }
        i = start;  // the loop's step moves one past the marker start
    }
    // Names and longer words can make the text outgrow the buffer, so it is cut to leave one byte
    // for the terminator, which the copy below includes through its + 1.
    if (buffer.size() >= kTextBufferSize) buffer.resize(kTextBufferSize - 1);
    memcpy(s_textBuffer, buffer.c_str(), buffer.size() + 1);
    return s_textBuffer;
}
