/*
 * Turns the in-memory save blocks into entries of a settings document and back, then repairs what
 * was read so that later code can index with it. Tables of fields give each member a key, type and
 * offset, and one generic pair of read and write routines walks them for the global, slot and
 * input blocks. After a load, ValidateLoaded must run before the data is used: it clears blocks
 * with a wrong id, upgrades older versions and then clamps values. Input bindings finish later on
 * the main thread, through pending flags that the load leaves for ApplyInputBindings.
 */
#include "save/SaveData.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "save/NameCode.h"
#include "save/SaveManager.h"
#include "tables/Installation.h"
#include "tables/ObjectType.h"
#include "heroes/PlagueBombManager.h"
#include "hud/BloodSkulls.h"
#include "player/PlayerUtil.h"
#include "qzAssert.h"
#include "qzFileSettings.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "towns/SongScroll.h"

namespace {
// One saved field: its key, type, element count (0 for a scalar) and place in its block. Kept fields survive
// a progress reset that keeps the persistent ones.
struct SaveField {
    // Text the field is stored under, without the slot suffix that BuildKey adds.
    const char* key;
    uint8_t type;
    // An array of one element still needs 1 here, because 0 selects the scalar calls in WriteNamed
    // and ReadNamed.
    uint16_t elements;
    uint32_t offset;
    // ResetProgress reads this to decide which fields go back to their defaults; reading and
    // writing a document ignore it.
    bool kept;
};

// Counts the terminating zero, so a key with its slot suffix has 63 characters at most. BuildKey
// cuts a longer one silently, which could make two fields share a key.
constexpr uint32_t kKeyLength = 64;

#define QZ_COUNT_OF(Struct, name) static_cast<uint16_t>(sizeof(Struct::name) / sizeof(Struct::name[0]))
// The key is the member's own name turned into text. Renaming a member in the struct therefore
// changes the key, and values saved under the old name are no longer found.
#define QZ_GLOBAL(name, type) {#name, type, 0, offsetof(SaveGlobalBlock, name), false}
#define QZ_GLOBAL_ARRAY(name, type) {#name, type, QZ_COUNT_OF(SaveGlobalBlock, name), offsetof(SaveGlobalBlock, name), false}
#define QZ_SLOT(name, type, kept) {#name, type, 0, offsetof(SaveSlotRecord, name), kept}
#define QZ_SLOT_ARRAY(name, type, kept) {#name, type, QZ_COUNT_OF(SaveSlotRecord, name), offsetof(SaveSlotRecord, name), kept}
#define QZ_INPUT(name) {#name, kEngineType_u32, 0, offsetof(SaveInputBlock, name), false}
#define QZ_INPUT_ARRAY(name) {#name, kEngineType_u32, QZ_COUNT_OF(SaveInputBlock, name), offsetof(SaveInputBlock, name), false}

constexpr bool kKept = true;
constexpr bool kReset = false;

// The type of a row must match the declared type of its member: the value is reached through an
// untyped address, so a wrong type would read or write the wrong number of bytes without a compile
// error.
const SaveField kGlobalFields[] = {
    QZ_GLOBAL(uSaveID, kEngineType_u32),
    QZ_GLOBAL(uSaveVersion, kEngineType_u32),
    QZ_GLOBAL(uPauseOnLostFocus, kEngineType_u32),
    QZ_GLOBAL(uAchievementPopupAllowed, kEngineType_u32),
    QZ_GLOBAL_ARRAY(uAchievementUnlocked, kEngineType_u32),
    QZ_GLOBAL(uRelicInputType, kEngineType_u32),
    QZ_GLOBAL(uRelicQuickSelect, kEngineType_u32),
    QZ_GLOBAL(uTouchEnabled, kEngineType_u32),
    QZ_GLOBAL(uRumbleEnabled, kEngineType_u32),
    QZ_GLOBAL(fVolumeSfx, kEngineType_f32),
    QZ_GLOBAL(fVolumeMusic, kEngineType_f32),
    QZ_GLOBAL(sLanguage, kEngineType_s32),
    QZ_GLOBAL(uCommunityIconIdx, kEngineType_u32),
    QZ_GLOBAL(uSubMenuTabIndex, kEngineType_u32),
    QZ_GLOBAL(uMessagePromptsViewed, kEngineType_u32),
    QZ_GLOBAL(uScreenEffectType, kEngineType_u32),
    QZ_GLOBAL(uProfEntered, kEngineType_u32),
    QZ_GLOBAL(uProfCreated, kEngineType_u32),
    QZ_GLOBAL(uCampaignsCleared, kEngineType_u32),
    QZ_GLOBAL(uGamePlusCampaignsCleared, kEngineType_u32),
    QZ_GLOBAL(fTotalPlayTime, kEngineType_f64),
    QZ_GLOBAL(uChallengeTQFlags, kEngineType_u64),
    QZ_GLOBAL(uChallengeTQFlags2, kEngineType_u64),
    QZ_GLOBAL(uChallengePQFlags, kEngineType_u64),
    QZ_GLOBAL(uChallengePQFlags2, kEngineType_u64),
    QZ_GLOBAL(uChallengeSPQFlags, kEngineType_u64),
    QZ_GLOBAL(uChallengeSPQFlags2, kEngineType_u64),
    QZ_GLOBAL(uChallengeKQFlags, kEngineType_u64),
    QZ_GLOBAL(uChallengeKQFlags2, kEngineType_u64),
    QZ_GLOBAL(uLastCampaignTypePlayed, kEngineType_u32),
    QZ_GLOBAL(uInputConfirmCancelSwap, kEngineType_u32),
};
// Adding or removing a row stops the build until this count is changed as well, so the saved
// layout cannot shift unnoticed.
static_assert(sizeof(kGlobalFields) / sizeof(kGlobalFields[0]) == 31);

// Rows marked kReset must hold 4-byte elements if they are arrays, and 4-byte or 8-byte values if
// they are scalars, because ResetProgress works out the size to copy from just those cases. The
// player name, a char array, is kept and so never reaches that step.
const SaveField kSlotFields[] = {
    QZ_SLOT(uGameCompleteCount, kEngineType_u32, kKept),
    QZ_SLOT(fPlayTime, kEngineType_f64, kKept),
    QZ_SLOT(uProgressFlags, kEngineType_u32, kReset),
    QZ_SLOT(uDialogueFlags, kEngineType_u32, kKept),
    QZ_SLOT(uInfoFlags, kEngineType_u32, kKept),
    QZ_SLOT(uMapEncounterFlags, kEngineType_u32, kReset),
    QZ_SLOT(uCurrentMapNode, kEngineType_u32, kReset),
    QZ_SLOT(uPreviousMapNode, kEngineType_u32, kReset),
    QZ_SLOT(uMapActionState, kEngineType_u32, kReset),
    QZ_SLOT_ARRAY(rTreasureFlags, kEngineType_u32, kReset),
    QZ_SLOT_ARRAY(m_rPlayerName, kEngineType_char, kKept),
    QZ_SLOT(m_rCheatName, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerType, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerHealthUpgrade, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerHealthSpecial, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerPotion, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerMoney, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerMagicCurrent, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerMagicUpgrade, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerWeapon, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerArmor, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerUpgrades, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerSubWeaponCurrent, kEngineType_u32, kKept),
    QZ_SLOT(uPlayerSubWeaponSlotCurrent, kEngineType_u32, kKept),
    QZ_SLOT(uSubWeaponCollected, kEngineType_u32, kKept),
    QZ_SLOT(uSubWeaponTurnedIn, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rSubWeaponUpgradeLevel, kEngineType_u32, kKept),
    QZ_SLOT(uArmorCollected, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rChaliceContents, kEngineType_u32, kKept),
    QZ_SLOT(uSongScrollsCollected, kEngineType_u64, kKept),
    QZ_SLOT(uSongScrollsTurnedIn, kEngineType_u64, kKept),
    QZ_SLOT(uSongScrollsPlayed, kEngineType_u64, kKept),
    QZ_SLOT(uMealTicketCollected, kEngineType_u32, kKept),
    QZ_SLOT(uMealTicketTurnedIn, kEngineType_u32, kKept),
    QZ_SLOT(uMealsToServe, kEngineType_u32, kKept),
    QZ_SLOT(uGhostRoomsCleared, kEngineType_u32, kReset),
    QZ_SLOT(uCroakerLinesHeard, kEngineType_u32, kKept),
    QZ_SLOT(uCroakerLinesHeard2, kEngineType_u32, kKept),
    QZ_SLOT(uMaryLinesHeard, kEngineType_u32, kKept),
    QZ_SLOT(uToaderLinesHeard, kEngineType_u32, kKept),
    QZ_SLOT(uToaderLinesHeard2, kEngineType_u32, kKept),
    QZ_SLOT(uFishingSpotsFished, kEngineType_u32, kKept),
    QZ_SLOT(uIchorsSampled, kEngineType_u32, kKept),
    QZ_SLOT(uSubweaponTypeKill, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rEncounterIndex, kEngineType_u32, kReset),
    QZ_SLOT_ARRAY(rEncounterPosX, kEngineType_f32, kReset),
    QZ_SLOT_ARRAY(rEncounterPosY, kEngineType_f32, kReset),
    QZ_SLOT_ARRAY(rStats, kEngineType_u32, kKept),
    QZ_SLOT(uPlayCoinCount, kEngineType_u32, kReset),
    QZ_SLOT(uCheckPointBreakAll, kEngineType_u32, kReset),
    QZ_SLOT(uDeathPitCount, kEngineType_u32, kReset),
    QZ_SLOT(uMoneySpent, kEngineType_u32, kReset),
    QZ_SLOT(uMoneyLost, kEngineType_u32, kReset),
    QZ_SLOT(uDeathCount, kEngineType_u64, kReset),
    QZ_SLOT(uDeathScreenCount, kEngineType_u64, kReset),
    QZ_SLOT_ARRAY(rStageTimes, kEngineType_f32, kReset),
    QZ_SLOT_ARRAY(rStageDeaths, kEngineType_u32, kReset),
    QZ_SLOT_ARRAY(rStageMoney, kEngineType_u32, kReset),
    QZ_SLOT(uWaylinkWins, kEngineType_u32, kReset),
    QZ_SLOT(uWaylinkLosses, kEngineType_u32, kReset),
    QZ_SLOT(uWaylinkDraws, kEngineType_u32, kReset),
    QZ_SLOT(uAlchemyRecipeLevel, kEngineType_u32, kKept),
    QZ_SLOT(uCoinCollectables, kEngineType_u32, kKept),
    QZ_SLOT(uCoinPieceCollectables, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rPlayerEquipment, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rPlayerEquipmentCollected, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rStageCollectables, kEngineType_u32, kKept),
    QZ_SLOT(uKeyItemFlags, kEngineType_u32, kReset),
    QZ_SLOT(uBTPayout, kEngineType_u32, kKept),
    QZ_SLOT(uMBRPayout, kEngineType_u32, kKept),
    QZ_SLOT(uBodyType, kEngineType_u64, kKept),
    QZ_SLOT(uBodyTypeP2, kEngineType_u64, kKept),
    QZ_SLOT(uBodyTextType, kEngineType_u64, kKept),
    QZ_SLOT(uProgressFlagsRecruitReward, kEngineType_u32, kReset),
    QZ_SLOT(uPowdersSampled, kEngineType_u32, kKept),
    QZ_SLOT(uEquipmentNotify, kEngineType_u32, kKept),
    QZ_SLOT(uAltModesPlayed, kEngineType_u32, kKept),
    QZ_SLOT(uLastVillage, kEngineType_u32, kKept),
    QZ_SLOT(uTowerFlags, kEngineType_u32, kKept),
    QZ_SLOT(uDonation, kEngineType_u32, kKept),
    QZ_SLOT(uCardCollection, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rCardLibrary, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rCardCopies, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rCardDeck, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rCardCrown, kEngineType_u32, kKept),
    QZ_SLOT_ARRAY(rCardCrownLengths, kEngineType_u32, kKept),
};
static_assert(sizeof(kSlotFields) / sizeof(kSlotFields[0]) == 86);

// The macros treat each member as u32, flags included, so a member of another width cannot be
// added here without giving it its own type. These keys carry no slot suffix.
const SaveField kInputFields[] = {
    QZ_INPUT(uInputID),
    QZ_INPUT(uVersion),
    QZ_INPUT(bValid),
    QZ_INPUT(bControllerEnabled),
    QZ_INPUT(bControllerStickEnabled),
    QZ_INPUT_ARRAY(uInputGamepad),
    QZ_INPUT_ARRAY(uInputGamepadAlt),
    QZ_INPUT(bValidKeyboard),
    QZ_INPUT_ARRAY(uInputKeyboard),
    QZ_INPUT_ARRAY(uInputKeyboardAlt),
};

#undef QZ_COUNT_OF
#undef QZ_GLOBAL
#undef QZ_GLOBAL_ARRAY
#undef QZ_SLOT
#undef QZ_SLOT_ARRAY
#undef QZ_INPUT
#undef QZ_INPUT_ARRAY

// WriteNamed and ReadNamed handle element counts for these three types alone. An array of another
// type, such as u64, would have just its first element stored, and this check catches it.
void CheckArrayType(uint32_t type, uint32_t elements) {
    const bool ok = elements == 0 || type == kEngineType_u32 || type == kEngineType_f32 || type == kEngineType_char;
    QZ_ASSERT_TEXT(ok, "type == kEngineType_u32 || type == kEngineType_f32 || type == kEngineType_char");
}

uint32_t CountBits(uint32_t value) { return static_cast<uint32_t>(std::bitset<32>(value).count()); }

// Tests the lowest count bits and ignores higher ones: with count 4 the mask is 0xF, so 0x1F
// passes and 0x17 fails. The count must stay below 32, since shifting by the full width is
// undefined.
bool AllBitsSet(uint32_t value, uint32_t count) {
    const uint32_t mask = (1u << count) - 1;
    return (value & mask) == mask;
}

// The hero ResetProgress gives a slot in the edition; -1 when the edition leaves the hero alone.
int32_t EditionHero(int32_t edition) {
    if (edition <= 0) return -1;
    if (edition == kEdition_Reaper) return 2;
    if (edition == kEdition_Alchemist) return 1;
    if (edition == kEdition_Crowned) return 3;
    // Any other positive edition starts its slots with hero 0.
    return 0;
}

// Saved values that pick rows of fixed tables. A value past the last row takes the field's default, so no reader
// indexes past a table on a damaged or hand-edited save.
struct SavedIndex {
    const char* key;
    uint32_t offset;
    uint16_t elements;  // 0 for a scalar
    // Highest value accepted, itself included.
    uint32_t last;
    uint32_t fallback;
};

#define QZ_SLOT_INDEX(name, last, fallback) {#name, offsetof(SaveSlotRecord, name), 0, last, fallback}
#define QZ_SLOT_INDEX_ARRAY(name, last, fallback) \
    {#name, offsetof(SaveSlotRecord, name), sizeof(SaveSlotRecord::name) / sizeof(uint32_t), last, fallback}
// ValidateSlot reaches these members through a uint32_t pointer, so a member listed here must be a
// u32 or an array of them.
const SavedIndex kSlotIndexes[] = {
    QZ_SLOT_INDEX(uPlayerType, kPlayerTypeCount - 1, 0),  // rows of the hero tables
    QZ_SLOT_INDEX(uPlayerArmor, 8, 1),                    // the armour rows of the item table
    QZ_SLOT_INDEX(uPlayerSubWeaponCurrent, 24, 0),        // relic slots; the equip stops past them
    QZ_SLOT_INDEX(uPlayerSubWeaponSlotCurrent, 12, 0),    // the relic cells; the menu reads above 12 as 0
    QZ_SLOT_INDEX_ARRAY(rChaliceContents, 3, 0),          // the chalice-contents rows of the item table
    QZ_SLOT_INDEX(uAlchemyRecipeLevel, 4, 0),             // research levels; the price table is by level
};
#undef QZ_SLOT_INDEX
#undef QZ_SLOT_INDEX_ARRAY

// Replaces a value in place when it lies past the last row. With the armour row of kSlotIndexes, 8
// stays as it is, while 9 is logged and becomes 1. The element number serves the log message and
// has no effect on the result.
void CheckIndex(uint32_t& value, const SavedIndex& index, uint32_t element) {
    if (value <= index.last) return;
    if (index.elements) qzLog("Saved %s[%u] = %u is past its table: it takes %u\n", index.key, element, value, index.fallback);
    else qzLog("Saved %s = %u is past its table: it takes %u\n", index.key, value, index.fallback);
    value = index.fallback;
}

// Types from 4 up are accepted here. ValidateSlot has already replaced values past the hero tables
// by the time it asks, so this switch is not the range check.
bool IsHeroPlayable(uint32_t playerType, int32_t edition) {
    switch (playerType) {
    case 0: return edition == kEdition_All || edition == kEdition_First || edition == kEdition_Battle;
    case 1: return edition == kEdition_All || edition == kEdition_Alchemist;
    case 2: return edition == kEdition_All || edition == kEdition_Reaper;
    case 3: return Installation::HasCrownedCampaign();  // the edition in force, with his story pack's presence
    default: return true;
    }
}
// Slot number 0 stands for "no slot" and gives the bare key; uPlayerMoney under slot number 2
// becomes uPlayerMoney_2. The output buffer must hold kKeyLength characters.
void BuildKey(char* out, const char* key, uint32_t slotNumber) {
    if (slotNumber) snprintf(out, kKeyLength, "%s_%u", key, slotNumber);
    else snprintf(out, kKeyLength, "%s", key);
}

// The address must point to a value of the given type, or to that many elements when elements is
// not 0. The smaller integer types go through the signed integer setter, which holds their whole
// range.
void WriteNamed(qzFileSettings& document, const qzFileSettings::Name& name, const void* address, uint32_t type, uint32_t elements) {
    CheckArrayType(type, elements);
    switch (type) {
    case kEngineType_f32:
        if (elements) document.SetFloatArray(name, static_cast<const float*>(address), elements);
        else document.SetFloat(name, *static_cast<const float*>(address));
        break;
    case kEngineType_f64: document.SetDouble(name, *static_cast<const double*>(address)); break;
    case kEngineType_u8: document.SetInt(name, *static_cast<const uint8_t*>(address)); break;
    case kEngineType_u16: document.SetInt(name, *static_cast<const uint16_t*>(address)); break;
    case kEngineType_s32: document.SetInt(name, *static_cast<const int32_t*>(address)); break;
    case kEngineType_u32:
        if (elements) document.SetUIntArray(name, static_cast<const uint32_t*>(address), elements);
        else document.SetUInt(name, *static_cast<const uint32_t*>(address));
        break;
    case kEngineType_u64: document.SetUInt64(name, *static_cast<const uint64_t*>(address)); break;
    case kEngineType_char: {
        // The buffer's text, never past its end.
        const char* buffer = static_cast<const char*>(address);
        document.SetString(name.text, buffer, -1, static_cast<int32_t>(strnlen(buffer, elements ? elements : 1)));
        break;
    }
    // A type without a case writes nothing, so a new engine type needs a case both here and in
    // ReadNamed.
    default: QZ_ASSERT(NULL, "uh, not supported!"); break;
    }
}

// Scalars pass their present value to the getter as the fallback, and a char field without an
// entry leaves its buffer alone. The block should therefore hold sensible defaults before it is
// read into, since nothing here resets it.
void ReadNamed(qzFileSettings& document, const qzFileSettings::Name& name, void* address, uint32_t type, uint32_t elements) {
    CheckArrayType(type, elements);
    switch (type) {
    case kEngineType_f32:
        if (elements) document.GetFloatArray(name, static_cast<float*>(address), elements);
        else *static_cast<float*>(address) = document.GetFloat(name, *static_cast<float*>(address));
        break;
    case kEngineType_f64:
        *static_cast<double*>(address) = document.GetDouble(name, *static_cast<double*>(address));
        break;
    case kEngineType_u8: {
        auto* value = static_cast<uint8_t*>(address);
        *value = static_cast<uint8_t>(document.GetInt(name, *value));
        break;
    }
    case kEngineType_u16: {
        auto* value = static_cast<uint16_t*>(address);
        *value = static_cast<uint16_t>(document.GetInt(name, *value));
        break;
    }
    case kEngineType_s32:
        *static_cast<int32_t*>(address) = document.GetInt(name, *static_cast<int32_t*>(address));
        break;
    case kEngineType_u32:
        if (elements) document.GetUIntArray(name, static_cast<uint32_t*>(address), elements);
        else *static_cast<uint32_t*>(address) = document.GetUInt(name, *static_cast<uint32_t*>(address));
        break;
    case kEngineType_u64:
        *static_cast<uint64_t*>(address) = document.GetUInt64(name, *static_cast<uint64_t*>(address));
        break;
    case kEngineType_char: {
        const qzFileSettings::Entry* entry = document.Find(name);
        // The test for 0 elements must come before the length is worked out: elements - 1 would
        // wrap to 4294967295 and the copy would no longer be bounded by the buffer.
        if (!entry || elements == 0) break;
        char* buffer = static_cast<char*>(address);
        // Leaves room for the terminator. A 20-character value read into a 16-element buffer keeps
        // its first 15 characters, and the zero goes into the last place.
        const uint32_t length = std::min(entry->m_valueLength, elements - 1);
        memcpy(buffer, entry->m_pValue, length);
        buffer[length] = '\0';
        break;
    }
    default: QZ_ASSERT(NULL, "uh, not supported!"); break;
    }
}

// A field table with its document keys under a range of slot numbers, written and hashed once: a save holds some
// 1,600 keys, and formatting and hashing each on every read and write cost more than finding it.
class FieldKeys {
public:
    // The table size is deduced from the array, so a caller cannot pass a wrong count. Both slot
    // bounds are inclusive, and firstSlot must not exceed lastSlot.
    template <size_t N>
    FieldKeys(const SaveField (&fields)[N], uint32_t firstSlot, uint32_t lastSlot)
        : m_fields(fields), m_count(N), m_firstSlot(firstSlot), m_lastSlot(lastSlot) {
        char name[kKeyLength];
        m_names.reserve(N * (lastSlot - firstSlot + 1));
        m_hashes.reserve(m_names.capacity());
        // Slots form the outer loop, so the keys of one slot lie together in table order. Get
        // relies on this layout to compute a position without searching.
        for (uint32_t slot = firstSlot; slot <= lastSlot; ++slot) {
            for (const SaveField& field : fields) {
                BuildKey(name, field.key, slot);
                m_names.emplace_back(name);
                m_hashes.push_back(qzFileSettings::Name(name).hash);
            }
        }
    }

    size_t GetCount() const { return m_count; }
    const SaveField& GetField(size_t i) const { return m_fields[i]; }
    uint32_t GetFirstSlot() const { return m_firstSlot; }
    uint32_t GetLastSlot() const { return m_lastSlot; }

    // The key of field i under a slot number of the range.
    qzFileSettings::Name Get(size_t i, uint32_t slotNumber) const {
        // For the slot table, whose range starts at 1 with 86 fields, field 3 of slot number 2 is
        // at (2 - 1) * 86 + 3 = 89, which is uDialogueFlags_2. Neither argument is checked: a slot
        // number below the range would wrap to a huge position, so callers test the range first.
        const size_t at = (slotNumber - m_firstSlot) * m_count + i;
        return qzFileSettings::Name(m_names[at].c_str(), m_hashes[at]);
    }

private:
    // Points at the table passed to the constructor without owning it, so that table must outlive
    // this object, as the constant tables above do.
    const SaveField* m_fields;
    size_t m_count;
    uint32_t m_firstSlot;
    uint32_t m_lastSlot;
    // Parallel to m_hashes, one entry for each field and slot. It must not change after
    // construction, because Get hands out pointers into these strings.
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_hashes;
};

// Built on the first call. The language guarantees that a local static is initialised once even if
// two threads arrive together, which matters because loading happens on the save thread.
const FieldKeys& GlobalKeys() {
    static const FieldKeys keys(kGlobalFields, 0, 0);
    return keys;
}

const FieldKeys& SlotKeys() {
    // Slot numbers in keys start at 1, since 0 means the global block. A slot number is therefore
    // one more than the index into the slots array.
    static const FieldKeys keys(kSlotFields, 1, kSaveSlot_Count);
    return keys;
}

const FieldKeys& InputKeys() {
    static const FieldKeys keys(kInputFields, 0, 0);
    return keys;
}

// Field i of the table in the block, under its key for the slot number (written on the spot outside the range).
void WriteOne(qzFileSettings& document, const FieldKeys& keys, size_t i, const void* block, uint32_t slotNumber) {
    const SaveField& field = keys.GetField(i);
    const void* address = static_cast<const uint8_t*>(block) + field.offset;
    // Within the prepared range the stored key and hash are reused. Otherwise the key is formatted
    // into a local buffer, and passing it on converts it to a Name; the document receives the same
    // key text either way.
    if (slotNumber >= keys.GetFirstSlot() && slotNumber <= keys.GetLastSlot()) {
        WriteNamed(document, keys.Get(i, slotNumber), address, field.type, field.elements);
        return;
    }
    char name[kKeyLength];
    BuildKey(name, field.key, slotNumber);
    WriteNamed(document, name, address, field.type, field.elements);
}

// Mirrors WriteOne and must build the same key for the same field and slot number, or a written
// value would not be found again.
void ReadOne(qzFileSettings& document, const FieldKeys& keys, size_t i, void* block, uint32_t slotNumber) {
    const SaveField& field = keys.GetField(i);
    void* address = static_cast<uint8_t*>(block) + field.offset;
    if (slotNumber >= keys.GetFirstSlot() && slotNumber <= keys.GetLastSlot()) {
        ReadNamed(document, keys.Get(i, slotNumber), address, field.type, field.elements);
        return;
    }
    char name[kKeyLength];
    BuildKey(name, field.key, slotNumber);
    ReadNamed(document, name, address, field.type, field.elements);
}

void WriteFields(qzFileSettings& document, const FieldKeys& keys, const void* block, uint32_t slotNumber) {
    for (size_t i = 0; i < keys.GetCount(); ++i) WriteOne(document, keys, i, block, slotNumber);
}

void ReadFields(qzFileSettings& document, const FieldKeys& keys, void* block, uint32_t slotNumber) {
    for (size_t i = 0; i < keys.GetCount(); ++i) ReadOne(document, keys, i, block, slotNumber);
}

// The fields of a whole save by the hash of their keys: reading a save is one pass over the document's entries,
// whatever its size, where a lookup per field would make some 1,600. Fields whose keys share a hash keep the
// order of the tables, the order the lookups ran in.
struct KeyTarget {
    uint32_t hash;
    uint32_t slotNumber;  // 0: the global block
    // Index into the field table of the global or the slot block; slotNumber tells which of the
    // two.
    uint32_t field;
};

// The list covers the global block and the slots. Input fields are absent, because ReadInput looks
// them up one by one.
const std::vector<KeyTarget>& SaveKeyTargets() {
    static const std::vector<KeyTarget> targets = [] {
        std::vector<KeyTarget> all;
        // Global fields go in before slot fields, and this is the order that fields with equal
        // hashes keep through the sort.
        for (const FieldKeys* keys : {&GlobalKeys(), &SlotKeys()}) {
            for (uint32_t slot = keys->GetFirstSlot(); slot <= keys->GetLastSlot(); ++slot) {
                for (uint32_t i = 0; i < keys->GetCount(); ++i) all.push_back({keys->Get(i, slot).hash, slot, i});
            }
        }
        // ReadSave runs a binary search over this list, so it must be ordered by hash. A plain
        // sort could swap fields with equal hashes and change the order in which they are read.
        std::stable_sort(all.begin(), all.end(), [](const KeyTarget& a, const KeyTarget& b) { return a.hash < b.hash; });
        return all;
    }();
    return targets;
}
}  // namespace

// Serves a single field that need not be in a table, formatting and hashing its key on each call.
// The key, slot number, type and element count must be the same in ReadField for the value to come
// back.
void SaveData::WriteField(qzFileSettings& document, const char* key, const void* address, uint32_t type,
                          uint32_t slotNumber, uint32_t elements) {
    char name[kKeyLength];
    BuildKey(name, key, slotNumber);
    WriteNamed(document, name, address, type, elements);
}

void SaveData::ReadField(qzFileSettings& document, const char* key, void* address, uint32_t type,
                         uint32_t slotNumber, uint32_t elements) {
    char name[kKeyLength];
    BuildKey(name, key, slotNumber);
    ReadNamed(document, name, address, type, elements);
}

void SaveData::WriteGlobal(qzFileSettings& document, const SaveGlobalBlock& block) {
    WriteFields(document, GlobalKeys(), &block, 0);
}

void SaveData::ReadGlobal(SaveGlobalBlock& block, qzFileSettings& document) { ReadFields(document, GlobalKeys(), &block, 0); }

void SaveData::WriteSlot(qzFileSettings& document, const SaveSlotRecord& record, uint32_t slotNumber) {
    WriteFields(document, SlotKeys(), &record, slotNumber);
}

void SaveData::ReadSlot(SaveSlotRecord& record, qzFileSettings& document, uint32_t slotNumber) {
    ReadFields(document, SlotKeys(), &record, slotNumber);
}

// The loop index is shifted by one for the key: slots[0] is written with the suffix _1.
void SaveData::WriteSave(const SaveFileData& data, qzFileSettings& document) {
    WriteGlobal(document, data.global);
    for (uint32_t slot = 0; slot < kSaveSlot_Count; ++slot) WriteSlot(document, data.slots[slot], slot + 1);
}

void SaveData::ReadSave(qzFileSettings& document, SaveFileData& data) {
    // As ReadGlobal and ReadSlot of every slot: a lookup answers the first entry of a hash, and reading a field
    // touches only its own entry (a value that does not convert is rewritten), so the order of reads is free.
    const std::vector<KeyTarget>& targets = SaveKeyTargets();
    document.GetEntries().ForEach([&](qzFileSettings::Entry* entry) {
        // A repeated entry is not the one that a lookup would answer, so its fields have already
        // been served by the first entry of that hash.
        if (entry->m_isRepeat) return;
        // Finds the first target whose hash is not below the entry's. If the document holds a key
        // that no field uses, the loop below ends at once and the entry is ignored.
        auto at = std::lower_bound(targets.begin(), targets.end(), entry->m_nameHash,
                                   [](const KeyTarget& target, uint32_t hash) { return target.hash < hash; });
        // One hash may belong to several fields, so the whole run of equal hashes is visited.
        // ReadOne still looks the field up by its full name, so a shared hash alone does not
        // assign a value.
        for (; at != targets.end() && at->hash == entry->m_nameHash; ++at) {
            if (at->slotNumber == 0) ReadOne(document, GlobalKeys(), at->field, &data.global, 0);
            else ReadOne(document, SlotKeys(), at->field, &data.slots[at->slotNumber - 1], at->slotNumber);
        }
    });
}

void SaveData::WriteInput(qzFileSettings& document, const SaveInputBlock& input) {
    WriteFields(document, InputKeys(), &input, 0);
}

void SaveData::ReadInput(SaveInputBlock& input, qzFileSettings& document) { ReadFields(document, InputKeys(), &input, 0); }

// With optionsOnly, the ten settings below return to their defaults and everything else stays,
// including the language, rumble, achievements and slots. Otherwise the global block and the slots
// are both rebuilt from scratch.
void SaveData::InitGlobalBlock(SaveFileData& data, bool optionsOnly) {
    SaveGlobalBlock& block = data.global;
    if (optionsOnly) {
        block.uRelicQuickSelect = 0;
        block.uTouchEnabled = 0;
        block.fVolumeSfx = 0.5f;
        block.fVolumeMusic = 0.5f;
        block.uInputConfirmCancelSwap = 0;
        block.uCommunityIconIdx = 0;
        block.uSubMenuTabIndex = 0;
        block.uScreenEffectType = 0;
        block.uAchievementPopupAllowed = 1;
        block.uRelicInputType = 4;
        return;
    }
    block = SaveGlobalBlock();
    // Passing false also wipes the fields marked as kept; the edition may still choose the hero of
    // each slot.
    for (SaveSlotRecord& slot : data.slots) ResetProgress(slot, false);
}

// The three fields changed here are marked as kept, so ResetProgress would leave them as they are.
// That is why the count is raised and the flags are trimmed by hand.
void SaveData::StartNextCycle(SaveSlotRecord& record) {
    if (record.uGameCompleteCount < kMaxGameCycles) ++record.uGameCompleteCount;
    // Keeps bits 0 to 16 and clears the rest.
    record.uTowerFlags &= 0x1FFFF;
    // Keeps bits 0, 8, 9, 10, 18, 23 and 28 and clears the rest. A new dialogue flag that must
    // last into the next cycle has to be added to this mask.
    record.uDialogueFlags &= 0x10840701;
    ResetProgress(record, true);
}

int32_t SaveData::CountUnlockedAchievements(const SaveGlobalBlock& block) {
    int32_t count = 0;
    for (uint32_t unlocked : block.uAchievementUnlocked) count += unlocked != 0 ? 1 : 0;
    return count;
}

// With keepPersistent, just the rows marked kReset are overwritten; without it the whole record is
// replaced. Either way the edition has the last word on the hero, even though uPlayerType is a
// kept field.
void SaveData::ResetProgress(SaveSlotRecord& record, bool keepPersistent) {
    if (keepPersistent) {
        // A default record supplies the values, so a reset field takes the default its struct
        // declares, which need not be 0.
        const SaveSlotRecord cleared;
        for (const SaveField& field : kSlotFields) {
            if (field.kept) continue;
            // Arrays count 4 bytes per element, u64 and f64 scalars take 8, and other scalars take
            // 4. So uDeathCount copies 8 bytes and uMoneySpent 4. A char array marked kReset would
            // copy four times its length and overwrite its neighbours.
            const size_t size = field.elements ? 4u * field.elements : (field.type == kEngineType_u64 || field.type == kEngineType_f64 ? 8u : 4u);
            memcpy(reinterpret_cast<uint8_t*>(&record) + field.offset,
                   reinterpret_cast<const uint8_t*>(&cleared) + field.offset, size);
        }
    } else {
        record = SaveSlotRecord();
    }
    const int32_t hero = EditionHero(Installation::GetEdition());
    if (hero >= 0) record.uPlayerType = static_cast<uint32_t>(hero);
}

void SaveData::Clear() {
    InitGlobalBlock(s_file, false);
    InitInputBlock(s_input);
    // Runs last because it applies the edition's rules, such as the last campaign played, to the
    // fresh defaults.
    ClampOptions(s_file);
}

// The order of steps matters: blocks that cannot be used are cleared first, then older versions
// are upgraded, and clamping comes last so that it also covers values the earlier steps produced.
// Returns true when the input block had a different version, whatever that version was.
bool SaveData::ValidateLoaded(bool saveLoaded, SaveFileData& data, bool inputLoaded, SaveInputBlock& input) {
    if (!inputLoaded) {
        qzLog("Bad Save Read: Invalidating input save data!\n");
        // With bValid at 0, ApplyBindingsToController sets no gamepad binding from this block, and
        // the controller keeps what LoadInputMap gave it.
        input.bValid = 0;
    }
    if (input.uInputID != kInputID) {
        qzLog("Input ID mismatch!\n");
        qzLog("Input ID %i\nCurrent Version: %i\n", kInputID, input.uInputID);
        qzLog("Invalidating input save data.\n");
        input.bValid = 0;
    }
    if (!saveLoaded) {
        qzLog("Bad Save Read: Clearing save data!\n");
        InitGlobalBlock(data, false);
    }
    // Checked even after a failed read, because the defaults put in place above pass through the
    // same path as loaded data.
    if (data.global.uSaveID != kSaveID) {
        qzLog("Save ID mismatch: loaded %i - actual %i!\n", data.global.uSaveID, kSaveID);
        qzLog("Clearing save data!\n");
        InitGlobalBlock(data, false);
    }
    if (data.global.uSaveVersion != kSaveVersion) {
        // The old version is passed before the new number is stored, since the upgrade decides by
        // it what to change.
        UpgradeGlobalBlock(data.global, data.global.uSaveVersion);
        data.global.uSaveVersion = kSaveVersion;
    }
    bool inputUpgraded = false;
    if (input.uVersion != kInputVersion) {
        qzLog("Input Version mismatch.\nUpgrading Input Version: %i -> %i\n", input.uVersion, kInputVersion);
        UpgradeInput(input, input.uVersion);
        input.uVersion = kInputVersion;
        inputUpgraded = true;
        // The upgraded block should be written back, but the save is not requested from here.
        // ApplyInputBindings does that later on the main thread.
        s_inputRewritePending = true;
    }
    ClampBindings(input);
    ClampOptions(data);
    return inputUpgraded;
}

// Has steps for version 5 alone; blocks of other versions keep their values and just get the new
// version number from the caller.
void SaveData::UpgradeGlobalBlock(SaveGlobalBlock& block, uint32_t oldVersion) {
    if (oldVersion != 5) return;
    // Bit 0 brings bit 1 with it, and the next line sets bit 2 in any case: an old value of 1
    // becomes 7, and 0 becomes 4.
    if (block.uRelicInputType & 1u) block.uRelicInputType |= 2u;
    block.uRelicInputType |= 4u;
    // Cleared campaigns in bits 0 and 1 mark message prompts 7 and 8 as viewed, and then prompt
    // bit 2 is cleared so that it counts as not viewed.
    if (block.uCampaignsCleared & 1u) block.uMessagePromptsViewed |= 0x80u;
    if (block.uCampaignsCleared & 2u) block.uMessagePromptsViewed |= 0x100u;
    block.uMessagePromptsViewed &= ~4u;
}

// Does the part of the version 1 step that needs no controller. The alternate bindings of both
// buttons are cleared here, and their primary ones wait for FinishInputUpgrade.
void SaveData::UpgradeInput(SaveInputBlock& input, uint32_t oldVersion) {
    if (oldVersion != 1) return;
    // The primary buttonL and buttonR come from the controller's defaults, which only the main thread may
    // read: FinishInputUpgrade takes them when the bindings are applied.
    s_inputUpgradePending = true;
    input.uInputGamepadAlt[kInputAction_ButtonL] = kPadCodeUnbound;
    input.uInputGamepadAlt[kInputAction_ButtonR] = kPadCodeUnbound;
    for (uint32_t& code : input.uInputGamepadAlt) {
        // Alternate gamepad codes 26 to 31 lose their binding, both ends included; codes 25 and 32
        // pass this test unchanged. Primary bindings are not touched.
        if (code >= 26 && code <= 31) code = kPadCodeUnbound;
    }
    input.uInputKeyboardAlt[kInputAction_ButtonL] = kKeyCodeUnbound;
    input.uInputKeyboardAlt[kInputAction_ButtonR] = kKeyCodeUnbound;
}

// The flag is dropped before the controller is looked for, so the step runs once. Without a
// controller, the codes already in the block stay.
void SaveData::FinishInputUpgrade(SaveInputBlock& input) {
    s_inputUpgradePending = false;
    // Player 0 reads channel 0 until player channels can be set apart.
    const qzController* controller = qzInput::Exists() ? qzInput::Get()->GetController(0) : nullptr;
    if (!controller) return;
    for (uint32_t action : {kInputAction_ButtonL, kInputAction_ButtonR}) {
        const int32_t pad = ReadControllerBinding(controller, kActionNames[action], false, 0);
        const int32_t key = ReadControllerBinding(controller, kActionNames[action], true, 0);
        // A negative answer means that no binding could be read, and the stored code is kept. The
        // test must come before the cast, which would turn -1 into a very large code.
        if (pad >= 0) input.uInputGamepad[action] = static_cast<uint32_t>(pad);
        if (key >= 0) input.uInputKeyboard[action] = static_cast<uint32_t>(key);
    }
}

// The unbound code is the upper limit, so a value above it, such as a stored -1 read as
// 0xFFFFFFFF, becomes unbound instead of an unknown button.
void SaveData::ClampBindings(SaveInputBlock& input) {
    for (uint32_t i = 0; i < kInputActionCount; ++i) {
        input.uInputGamepad[i] = std::min(input.uInputGamepad[i], kPadCodeUnbound);
        input.uInputGamepadAlt[i] = std::min(input.uInputGamepadAlt[i], kPadCodeUnbound);
        input.uInputKeyboard[i] = std::min(input.uInputKeyboard[i], kKeyCodeUnbound);
        input.uInputKeyboardAlt[i] = std::min(input.uInputKeyboardAlt[i], kKeyCodeUnbound);
    }
}

// Brings options into range, validates each slot and then applies what achievements and the
// edition dictate. Running it again on its own result changes nothing further while the edition
// and the offered languages stay the same.
void SaveData::ClampOptions(SaveFileData& data) {
    SaveGlobalBlock& block = data.global;
    // NaN fails both comparisons of clamp; it takes the default instead.
    block.fVolumeMusic = block.fVolumeMusic == block.fVolumeMusic ? std::clamp(block.fVolumeMusic, 0.0f, 1.0f) : 0.5f;
    block.fVolumeSfx = block.fVolumeSfx == block.fVolumeSfx ? std::clamp(block.fVolumeSfx, 0.0f, 1.0f) : 0.5f;
    if (block.sLanguage < -1) block.sLanguage = -1;
    if (block.sLanguage >= 0) {
        // The comparison with the language count comes first, so the platform is never asked about
        // an index past the list. A language that exists but is not offered also falls back to -1.
        const bool offered = block.sLanguage < static_cast<int32_t>(kLanguage_Count) &&
                             qzPlatform::Get().IsLanguageOffered(static_cast<uint32_t>(block.sLanguage));
        if (!offered) block.sLanguage = -1;
    }
    block.uAchievementPopupAllowed = block.uAchievementPopupAllowed ? 1 : 0;
    block.uTouchEnabled = block.uTouchEnabled ? 1 : 0;
    if (block.uScreenEffectType > 1) block.uScreenEffectType = 0;
    // The hero type of the campaign played last.
    CheckIndex(block.uLastCampaignTypePlayed, {"uLastCampaignTypePlayed", 0, 0, kPlayerTypeCount - 1, 0}, 0);
    for (SaveSlotRecord& slot : data.slots) ValidateSlot(slot);
    // Achievements 0, 45, 65 and 85 each imply one cleared campaign, stored in bits 0 to 3. Bits
    // are added and never removed, so a campaign flagged without its achievement stays flagged.
    if (block.uAchievementUnlocked[0]) block.uCampaignsCleared |= 1u;
    if (block.uAchievementUnlocked[45]) block.uCampaignsCleared |= 2u;
    if (block.uAchievementUnlocked[65]) block.uCampaignsCleared |= 4u;
    if (block.uAchievementUnlocked[85]) block.uCampaignsCleared |= 8u;
    // These editions overrule the saved value, even one that passed the table check above, with
    // the same hero number that EditionHero gives them.
    const int32_t edition = Installation::GetEdition();
    if (edition == kEdition_Alchemist) block.uLastCampaignTypePlayed = 1;
    if (edition == kEdition_Reaper) block.uLastCampaignTypePlayed = 2;
}

// One reset at most: the hero a reset gives the edition is valid for it, so the check always ends and never
// wipes that slot again.
void SaveData::ValidateSlot(SaveSlotRecord& record) {
    // Records in the slot that a known name code was in use. The hash counts just when the edition
    // allows the code's category, so the same save may gain the flag under one edition and not
    // under another.
    if (record.m_rCheatName != 0 && NameCode::FindByHash(record.m_rCheatName) >= 0) record.uAltModesPlayed |= 1u;
    // A hero type past the hero tables takes hero 0 before the edition's check, whatever the edition says.
    for (const SavedIndex& index : kSlotIndexes) {
        auto* values = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&record) + index.offset);
        // Scalars have 0 elements in the table, and the maximum with 1 makes the loop check them
        // once.
        for (uint32_t i = 0; i < std::max<uint32_t>(index.elements, 1); ++i) CheckIndex(values[i], index, i);
    }
    const int32_t edition = Installation::GetEdition();
    const int32_t editionHero = EditionHero(edition);
    if (IsHeroPlayable(record.uPlayerType, edition)) return;
    // The edition's own hero is accepted even when IsHeroPlayable refuses him, as with hero 3 in
    // the crowned edition while HasCrownedCampaign is false. A reset would hand back the same
    // hero, so without this line the slot would be wiped on each validation.
    if (editionHero >= 0 && record.uPlayerType == static_cast<uint32_t>(editionHero)) return;
    // Drops the kept fields too, because the slot belongs to a hero this edition cannot play. In
    // the alchemist edition, a slot saved with hero 2 comes back as an empty one with hero 1.
    ResetProgress(record, false);
}

// Must run on the main thread after a load: it completes the pending upgrade first, then asks for
// the rewrite, and then passes the bindings to the controllers. Asking earlier could save the
// block without the new primary buttons.
void SaveData::ApplyInputBindings() {
    ++s_bindingsApplied;
    SaveInputBlock& input = s_input;
    // The load runs on the save thread; the rewrite waits for the main thread's version 1 step, if any.
    if (s_inputUpgradePending) FinishInputUpgrade(input);
    if (s_inputRewritePending) {
        s_inputRewritePending = false;
        SaveManager::Get()->RequestInputSave();
    }
    // Changes the shared input block itself, not just the controllers, so a later input save
    // carries the unbound alternates.
    if (!input.bValid) std::fill(std::begin(input.uInputGamepadAlt), std::end(input.uInputGamepadAlt), kPadCodeUnbound);
    // The upgrade and the rewrite request above do not depend on this test, so they are still
    // handled when there is no input system.
    if (!qzInput::Exists()) return;
    for (uint32_t channel = 0; channel < kControllerChannels; ++channel) {
        ApplyBindingsToController(qzInput::Get()->GetController(channel), input);
    }
}

// The channel is marked in the mask even when the input system or the controller does not exist
// yet. The shift needs a channel below 32.
void SaveData::ApplyControllerConfig(uint32_t channel) {
    QZ_ASSERT(channel < kControllerChannels);
    s_controllerConfigMask |= 1u << channel;
    if (!qzInput::Exists()) return;
    if (qzController* controller = qzInput::Get()->GetController(channel)) ApplyBindingsToController(controller, s_input);
}

// LoadInputMap goes first, and saved bindings are then laid over it. Gamepad and keyboard have
// separate valid flags, so one can follow the save while the other keeps the loaded map. The last
// argument of SetBinding is 0 for the primary and 1 for the alternate binding.
void SaveData::ApplyBindingsToController(qzController* controller, const SaveInputBlock& input) {
    if (!controller) return;
    controller->LoadInputMap();
    for (uint32_t i = 0; i < kInputActionCount; ++i) {
        if (input.bValid) {
            controller->SetBinding(kActionNames[i], false, input.uInputGamepad[i], 0);
            controller->SetBinding(kActionNames[i], false, input.uInputGamepadAlt[i], 1);
        }
        if (input.bValidKeyboard) {
            controller->SetBinding(kActionNames[i], true, input.uInputKeyboard[i], 0);
            controller->SetBinding(kActionNames[i], true, input.uInputKeyboardAlt[i], 1);
        }
    }
}

int32_t SaveData::ReadControllerBinding(const qzController* controller, const char* action, bool keyboard, uint32_t n) {
    return controller ? controller->GetBinding(action, keyboard, static_cast<int32_t>(n)) : -1;
}

// The index wraps at 32, which keeps the shift defined: index 33 reads bit 1.
bool SaveSlotRecord::HasRelic(uint32_t index) const { return (uSubWeaponCollected >> (index % 32)) & 1u; }

// Hero 1 needs the low nine bits (0x1FF), the others the low four (0xF).
bool SaveSlotRecord::AllGhostsFound() const { return AllBitsSet(uGhostRoomsCleared, uPlayerType == 1 ? 9 : 4); }

// Stricter than AllGhostsFound for heroes other than 1, who need a fifth bit: with flags 0xF,
// AllGhostsFound is true and this is still false. For hero 1 the two agree.
bool SaveSlotRecord::GhostHuntComplete() const {
    return uPlayerType == 1 ? AllGhostsFound() : AllBitsSet(uGhostRoomsCleared, 5);
}

// The mask covers bits 1 to 12, so the result is at most 12; bit 0 is left out.
uint32_t SaveSlotRecord::CountRelics() const { return CountBits(uSubWeaponCollected & 0x1ffeu); }

// The mask covers bits 13 to 24, the twelve just above the relics.
uint32_t SaveSlotRecord::CountCurios() const { return CountBits(uSubWeaponCollected & 0x1ffe000u); }

// Visits the same bits as CountCurios and uses the bit number as the index into the levels. A
// level stored for an item that is not collected adds nothing.
uint32_t SaveSlotRecord::SumCurioLevels() const {
    uint32_t sum = 0;
    for (uint32_t bit = 13; bit <= 24; ++bit) {
        if ((uSubWeaponCollected >> bit) & 1u) sum += rSubWeaponUpgradeLevel[bit];
    }
    return sum;
}

// Returns a fraction, not a percentage. Each hero has his own list of items and a divisor that
// must match its full total, so adding something to collect means changing both. The caps on
// skulls and scrolls stop extras from making up for other missing items: 450 skulls for hero 1
// still count as 420.
float SaveSlotRecord::GetCompletion() const {
    const uint32_t common = uPlayerMagicUpgrade + uPlayerHealthUpgrade;
    if (uPlayerType == 1) {
        const uint32_t found = PlayerUtil::CountUpgradeBits(1, uArmorCollected) + CountRelics() +
                               PlagueBombManager::CountOwnedParts() + common + std::min(CountBloodSkulls(*this), 420u) +
                               std::min(SongScroll::CountCollected(*this), 41u);
        return static_cast<float>(found) / 515.0f;
    }
    if (uPlayerType == 2) {
        const uint32_t found = (uPlayerUpgrades & 1u) + PlayerUtil::CountUpgradeBits(2, uArmorCollected) +
                               SumCurioLevels() + CountCurios() + common + std::min(CountBloodSkulls(*this), 100u);
        return static_cast<float>(found) / 140.0f;
    }
    // Heroes other than 1 and 2 share this sum, and hero 0 also adds his three lowest upgrade
    // bits. With 43 found, hero 0 gets 43 / 86 = 0.5.
    uint32_t found = CountBits(uMealTicketCollected & 0x3fu) + PlayerUtil::CountUpgradeBits(uPlayerType, uArmorCollected) +
                     SongScroll::CountCollected(*this) + CountRelics() + common;
    if (uPlayerType == 0) found += CountBits(uPlayerUpgrades & 7u);
    return static_cast<float>(found) / (uPlayerType == 0 ? 86.0f : 77.0f);
}

uint32_t SaveData::GetChaliceContent(uint32_t uChaliceIndex) {
    QZ_ASSERT_TEXT(uChaliceIndex < kChaliceContents_Size, "uChaliceIndex < kChaliceContents_Size");
    // Repeats the range test of the assert so that a bad index yields 0, the value of an empty
    // chalice, and never reads past the array. The same answer comes when there is no save
    // manager.
    if (!SaveManager::Exists() || uChaliceIndex >= kChaliceContents_Size) return 0;
    return SaveManager::Get()->GetActiveRecord().rChaliceContents[uChaliceIndex];
}

// The content is stored as given; its range is checked when ValidateSlot runs.
void SaveData::SetChaliceContents(uint32_t uChaliceIndex, uint32_t content) {
    QZ_ASSERT_TEXT(uChaliceIndex < kChaliceContents_Size, "uChaliceIndex < kChaliceContents_Size");
    if (!SaveManager::Exists() || uChaliceIndex >= kChaliceContents_Size) return;
    SaveManager::Get()->GetActiveRecord().rChaliceContents[uChaliceIndex] = content;
}

// Fills the first chalice that holds 0 and stops, so one call changes one chalice at most. When
// none is empty, the content is dropped and the caller is not told.
void SaveData::FillEmptyChalice(uint32_t content) {
    if (!SaveManager::Exists()) return;
    for (uint32_t& held : SaveManager::Get()->GetActiveRecord().rChaliceContents) {
        if (held == 0) {
            held = content;
            return;
        }
    }
}

namespace {
// Each treasure group is one 32-bit word with one bit per treasure.
constexpr uint32_t kTreasureBits = 32;

// Keeps the callers' shifts defined: 1u << 32 has no defined result, so ids from 32 up are logged
// and refused.
bool IsTreasureIdValid(uint32_t id) {
    if (id < kTreasureBits) return true;
    qzLog("Treasure id %u is past bit 31: ignored\n", id);
    return false;
}
}  // namespace

// A bad group or id answers "not collected", so a false result does not prove that the treasure
// exists.
bool SaveData::IsTreasureCollected(uint32_t nGroup, const SaveSlotRecord& save, uint32_t id) {
    QZ_ASSERT_TEXT(nGroup < kTreasureGroup_Count, "nGroup < kTreasureGroup_Count");
    if (nGroup >= kTreasureGroup_Count || !IsTreasureIdValid(id)) return false;
    return (save.rTreasureFlags[nGroup] & (1u << id)) != 0;
}

// Sets the bit and leaves the others alone, so a repeated call changes nothing. The flags are
// marked kReset and return to their defaults on either kind of progress reset.
void SaveData::SetTreasureCollected(uint32_t nGroup, SaveSlotRecord& save, uint32_t id) {
    QZ_ASSERT_TEXT(nGroup < kTreasureGroup_Count, "nGroup < kTreasureGroup_Count");
    if (nGroup >= kTreasureGroup_Count || !IsTreasureIdValid(id)) return;
    save.rTreasureFlags[nGroup] |= 1u << id;
}
