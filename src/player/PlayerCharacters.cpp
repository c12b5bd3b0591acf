// The character table and what PlayerUtil builds on it: palettes, saved upgrades, the quick-start loadout,
// chalices, sub-weapons, the bomb loadout, player labels and the switches between single and two-player play.
#include "player/PlayerConstants.h"
#include "player/PlayerUtil.h"

#include <bitset>
#include <cstdio>

#include "battle/BattleManager.h"
#include "frontend/ConfirmButtons.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "heroes/PlagueBombManager.h"
#include "hud/ButtonTag.h"
#include "hud/InputIcon.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "player/PlayerLabel.h"
#include "player/PlayerSave.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzLocalizedStringTable.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

// Works out how a player looks and what a stage start hands out, from the hero type, the armour,
// the active name codes and the current world state. ApplyStageStartLoadout passes the live Player
// and the active save record to a loadout chosen by hero type, and these loadouts write to both.
// Palette lookups split by hero type too, and name codes, when the caller asks for them, go before
// the armour colours. Player 0 keeps its sub-weapon choice in the save slot, while further players
// use numbered words in the session's co-op records. SetMultiplayer replaces the record of player
// 1, so values meant for that player have to be stored after it.
bool IsNameCodeOn(uint32_t code);

namespace {
// Name codes that pick the palettes.
constexpr uint32_t kCodeRandomPaletteFirst = 148;  // 148 to 150: a random palette of the hero
constexpr uint32_t kCodeRandomPaletteLast = 150;
constexpr uint32_t kCodePaletteFirst = 113;        // 113 onward: one palette each
// The hero has 35 palette codes, 113 to 147. The other two characters stop at 128, which gives
// them 16.
constexpr uint32_t kCodePaletteLastHero = 147;
constexpr uint32_t kCodePaletteLastOthers = 128;
constexpr uint32_t kCodeQuickStart = 232;
constexpr uint32_t kCodeReaperStart = 394;

constexpr int32_t kAlchemistCustomArmour = 6;
constexpr uint32_t kDialogueAlchemistInterlude = 0x80000;  // bit 19 of the second flag word
// Has to agree with kFirstChalice: bits 11 and 12 are 0x800 + 0x1000 = 0x1800.
constexpr uint32_t kChaliceBits = 0x1800;                   // sub-weapons 11 and 12
constexpr int32_t kFirstChalice = 11;

constexpr uint32_t kCoopColours[4] = {0xFFFCC038u, 0xFF00A800u, 0xFF00B8FCu, 0xFF00B800u};

constexpr int32_t kLabelFrameStyle = 4;
constexpr uint32_t kLabelRows = 2;
constexpr float kLabelColumnOffset = 0.8f;  // half a tile per column
constexpr const char* kPauseLineKey = "menu_pause_player";

// Null without a save manager, so callers test the result before writing through it.
SaveSlotRecord* WritableSlot() { return SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr; }

bool AnyRandomPaletteCode() {
    for (uint32_t code = kCodeRandomPaletteFirst; code <= kCodeRandomPaletteLast; ++code) {
        if (IsNameCodeOn(code)) return true;
    }
    return false;
}

// The first active code of the range, or 0.
uint32_t FirstPaletteCode(uint32_t last) {
    // The lowest active code wins when several are on. Since the range starts at 113, a result of
    // 0 cannot be mistaken for a code.
    for (uint32_t code = kCodePaletteFirst; code <= last; ++code) {
        if (IsNameCodeOn(code)) return code;
    }
    return 0;
}

// The callers size their tables for 0 to n with n included: a draw up to 42 needs eight entries
// after 34, a draw up to 20 needs five after 15.
int32_t RandomUpTo(int32_t n) { return qzRandomRangeInt(0, n); }

// Reads one word of a player's co-op record and answers 0 without a session or for an index
// outside the table. The word number itself is not checked, so it must be a valid one.
int32_t CoopWord(int32_t playerIndex, uint32_t word) {
    if (!SessionManager::Exists() || playerIndex < 0 || playerIndex >= int32_t(SessionManager::kPlayers)) return 0;
    return SessionManager::Get()->m_coopRecords[playerIndex].m_words[word];
}

// Name codes come first, then the second player's own set of armour colours, then the first
// player's. Armour values without a case, 1 among them, get the default of their set.
int32_t ArmouredHeroPalette(bool useNameCodes, int32_t playerIndex, uint32_t armour) {
    if (useNameCodes) {
        if (AnyRandomPaletteCode()) {
            // Drawn whatever it turns out to be: 35 falls through to the armour colours.
            const int32_t r = RandomUpTo(42);
            // Covers 167 to 201, the same palettes the single codes reach.
            if (r <= 34) return 167 + r;
            static constexpr int32_t kRest[] = {-1, 0, 1, 4, 3, 2, 5, 8};  // r = 35 to 42
            // An entry of -1 means no palette was drawn. The single-palette codes are not tried
            // after that, because they sit in the else branch.
            if (kRest[r - 35] >= 0) return kRest[r - 35];
        } else if (const uint32_t code = FirstPaletteCode(kCodePaletteLastHero)) {
            // Code 113 gives 167 and code 147 gives 201.
            return int32_t(code) + 54;
        }
    }
    if (playerIndex > 0) {
        switch (armour) {
        case 2: return 372;
        case 3: return 369;
        case 4: return 370;
        case 5: return 371;
        case 6: return 368;
        case 7: return 599;
        case 8: return 600;
        default: return 367;
        }
    }
    switch (armour) {
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    case 5: return 2;
    case 6: return 5;
    case 7: return 203;
    case 8: return 202;
    default: return HeroInfoTable::Get(0).m_paletteId;
    }
}

// A random-palette code takes precedence over a single-palette code. Unlike the hero's draw, this
// one has a palette for each result, so it does not fall through to the armour colours.
int32_t AlchemistPalette(bool useNameCodes, uint32_t armour) {
    const int32_t own = HeroInfoTable::Get(1).m_paletteId;
    if (useNameCodes) {
        if (AnyRandomPaletteCode()) {
            const int32_t r = RandomUpTo(20);
            if (r <= 15) return 243 + r;
            static constexpr int32_t kRest[] = {236, 239, 238, 240, 241};  // r = 16 to 20
            return kRest[r - 16];
        }
        // Code 113 gives 243 and code 128 gives 258, the span the random draw covers with r = 0 to
        // 15.
        if (const uint32_t code = FirstPaletteCode(kCodePaletteLastOthers)) return int32_t(code) + 130;
    }
    switch (armour) {
    case 2: return 239;
    case 3: return 240;
    case 4: return 241;
    case 5: return 238;
    // This armour has no fixed palette: the session holds the chosen one, and without a session
    // the character's own palette is used.
    case kAlchemistCustomArmour: return SessionManager::Exists() ? SessionManager::Get()->m_alchemistPalette : own;
    default: return own;
    }
}

int32_t ReaperPalette(bool useNameCodes, int32_t playerIndex, uint32_t armour) {
    const int32_t own = HeroInfoTable::Get(2).m_paletteId;
    const int32_t state = qzWorldManager::s_currentState;
    // Tested before the name codes, so in these states neither a code nor the armour changes the
    // palette.
    if ((state >= 37 && state <= 40) || state == 152) return own;  // the sepia scenes
    if (useNameCodes) {
        if (!AnyRandomPaletteCode()) {
            // Code 113 gives 398 and code 128 gives 413, matching 398 + r for r = 0 to 15.
            if (const uint32_t code = FirstPaletteCode(kCodePaletteLastOthers)) return int32_t(code) + 285;
        } else {
            const int32_t r = RandomUpTo(20);
            if (r <= 15) return 398 + r;
            static constexpr int32_t kRest[] = {391, 392, 395, 396, 397};  // r = 16 to 20
            return kRest[r - 16];
        }
    }
    switch (armour) {
    case 2: return 392;
    // Word 4 of the co-op record picks between two colours of this armour. SetMultiplayer stores
    // -1 there for player 1, which counts as set and gives 394 until the word is changed; without
    // a session the result is 393.
    case 3: return CoopWord(playerIndex, 4) != 0 ? 394 : 393;
    case 4: return 395;
    case 5: return 396;
    case 6: return 397;
    default: return own;
    }
}

// ---- Quick-start loadout ----

int32_t AlchemistTier(int32_t state) {
    switch (state) {
    case 12: case 52: return 1;
    case 13: case 43: case 48: return 2;
    case 15: case 16: case 53: return 4;
    case 14: case 27: case 44: case 50: return 5;
    case 35: case 46: case 47: case 51: return 6;
    case 17: return 7;
    case 18: case 19: case 45: return 8;
    case 20: case 21: case 22: return 10;
    default: return 0;
    }
}

// The parts a directly entered alchemist stage hands out, and the level up to which the table's rows follow.
struct AlchemistParts {
    int32_t parts[7];
    // Number of entries of parts in use. The rest of the array is zero-filled, and the granting
    // loop must stop before it.
    int32_t count;
    // Table rows with an unlock stage up to this value are granted as well, on top of the listed
    // parts.
    int32_t level;
};

AlchemistParts AlchemistPartsFor(int32_t state) {
    switch (state) {
    case 12: case 52: return {{}, 0, 1};
    case 13: case 43: case 48: return {{90}, 1, 1};
    case 15: return {{90, 91, 97, 96}, 4, 2};
    case 16: case 53: return {{90, 93, 97, 96}, 4, 2};
    case 14: case 27: case 44: case 50: return {{90, 91, 93, 96}, 4, 2};
    case 17: return {{90, 91, 93, 97, 96, 98, 95}, 7, 4};
    case 18: return {{90, 91, 93, 97, 96, 98, 94}, 7, 4};
    case 19: case 45: return {{90, 91, 93, 97, 96, 95, 94}, 7, 4};
    // No single parts are listed here, because the level of 100 takes in each table row that
    // unlocks at stage 100 or earlier.
    case 20: case 21: case 22: case 35: case 46: case 47: case 51: return {{}, 0, 100};
    default: return {{}, 0, 0};
    }
}

void SetSessionStageIndex(int32_t index) {
    if (SessionManager::Exists()) SessionManager::Get()->m_stageValues[0] = index;
}

// Rebuilds the alchemist's saved upgrades for the state. The quick-start code passes both gates by
// itself, while force also needs the interlude flag. Both gates come before the first write, so a
// refused call leaves the save and the player unchanged.
void AlchemistLoadout(Player* player, bool force, int32_t state, SaveSlotRecord& slot) {
    const bool quickStart = IsNameCodeOn(kCodeQuickStart);
    if (!force && !quickStart) return;
    if (!(slot.uDialogueFlags & kDialogueAlchemistInterlude) && !quickStart) return;
    const int32_t tier = AlchemistTier(state);
    slot.uPlayerUpgrades = 0;
    slot.uPlayerHealthUpgrade = 0;
    slot.uPlayerHealthSpecial = 0;
    // Step 2 has its own case because the formula below would give 3 * 2 / 10 = 0 upgrades. Either
    // branch makes GetHealthMeterSize come to 14 for this character: 8 + 2 * 3, from the special
    // count or from the upgrade count.
    if (tier == 2) {
        if (force) {
            slot.uPlayerHealthSpecial = 3;
        } else {
            player->ResetMaxHealth(14);
            slot.uPlayerHealthUpgrade = 3;
        }
    } else {
        // Integer division turns the steps into 0 to 3 upgrades. Step 8 gives 24 / 10 = 2 and a
        // maximum of 8 + 4 = 12; step 10 gives 3 and 14.
        const int32_t h = 3 * tier / 10;
        const int32_t maxHealth = 8 + 2 * h;
        player->ResetMaxHealth(uint8_t(maxHealth));
        slot.uPlayerHealthUpgrade = uint32_t(h);
        if (maxHealth < 20) slot.uPlayerHealthSpecial = 2;
    }
    // Comes after the maximum has been settled, so that the amount added is the new maximum and
    // not the old one.
    player->AddHealth(player->GetMaxHealthByte());
    // States 11, 12 and 13 become stage indices 0, 1 and 2.
    if (quickStart && state >= 11 && state <= 13) SetSessionStageIndex(state - 11);
    // Without force the quick start ends here: health and stage index are set, but parts and
    // potion value stay as saved.
    if (!force) return;

    const AlchemistParts parts = AlchemistPartsFor(state);
    for (int32_t i = 0; i < parts.count; ++i) PlagueBombManager::GrantPartToCurrentSave(parts.parts[i]);
    if (slot.uPlayerPotion > 5) slot.uMealsToServe = 1;
    slot.uPlayerPotion = uint32_t(tier);
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (PlagueBombManager::UnlockStage(row) <= parts.level) PlagueBombManager::GrantPart(uint32_t(row.m_itemType), slot);
    }
}

// Keeps the saved armour, the collected set and the live player in step. Armour numbers start at 1
// and use bit armour - 1, so armour 5 sets bit 4; 0 would make the shift count invalid. The
// player's field is set before ApplyArmour, which takes no argument.
void WearArmour(Player* player, SaveSlotRecord& slot, uint32_t armour) {
    slot.uPlayerArmor = armour;
    slot.uArmorCollected |= 1u << (armour - 1);
    player->m_armour = uint8_t(armour);
    player->ApplyArmour();
}

// Adjusts the maxima and saved upgrades by state, whether or not the stage start is forced. It
// writes the sub-weapon collection itself and returns no mask, unlike HeroLoadout.
void ReaperLoadout(Player* player, int32_t state, SaveSlotRecord& slot) {
    const bool reaperCode = IsNameCodeOn(kCodeReaperStart);
    switch (state) {
    case 37:
        player->ResetMaxHealth(12);
        player->m_maxMagic = 50;
        slot.uPlayerMagicUpgrade = 1;
        break;
    case 38:
        player->ResetMaxHealth(16);
        player->m_maxMagic = 75;
        slot.uPlayerMagicUpgrade = 2;
        break;
    case 11:
        if (reaperCode) player->ResetMaxHealth(14);
        break;
    case 18:
        if (!reaperCode) break;
        player->ResetMaxHealth(18);
        slot.uPlayerMagicUpgrade = 2;
        // Adds bits 15 and 16 and keeps what was collected before, whereas the late states below
        // replace the whole set.
        slot.uSubWeaponCollected |= 0x18000;
        slot.rSubWeaponUpgradeLevel[13] = 1;
        WearArmour(player, slot, 5);
        break;
    case 20:
    case 21:
    case 22:
        player->ResetMaxHealth(20);
        slot.uPlayerMagicUpgrade = 3;
        // 0xFFE000 is bits 13 to 23, the same ids the loop below raises to level 1.
        slot.uSubWeaponCollected = 0xFFE000;
        for (uint32_t id = 13; id <= 23; ++id) slot.rSubWeaponUpgradeLevel[id] = 1;
        break;
    default:
        // A floor for states without their own case: a maximum of 8 or less becomes 10, and a
        // higher one is kept.
        if (player->GetMaxHealthByte() <= 8) player->ResetMaxHealth(10);
        break;
    }
}

struct HeroStartRow {
    int32_t state;
    uint8_t maxHealth;  // 0: unchanged
    uint8_t maxMagic;   // 0: unchanged
    // One bit per sub-weapon id: 0x1FFE is ids 1 to 12, which includes the two chalices at 11 and
    // 12.
    uint32_t mask;
};

constexpr HeroStartRow kHeroStartRows[] = {
    {11, 8, 30, 0},       {12, 10, 30, 0xE04},  {13, 12, 30, 0xE02},  {14, 14, 50, 0x1E5E},
    {15, 12, 50, 0x1E6E}, {16, 14, 50, 0x1E76}, {17, 16, 50, 0x1E3E}, {18, 22, 75, 0x1F7E},
    {19, 22, 75, 0x1EFE}, {20, 24, 100, 0x1FFE}, {21, 24, 100, 0x1FFE}, {22, 24, 100, 0x1FFE},
    {48, 12, 0, 0x1E7E},  {35, 16, 100, 0x1FFE}, {46, 16, 100, 0x1FFE}, {47, 16, 100, 0x1FFE},
    {50, 16, 100, 0x1FFE}, {51, 16, 100, 0x1FFE},
};

// Answers the sub-weapon mask of the stage.
uint32_t HeroLoadout(Player* player, int32_t state, SaveSlotRecord& slot) {
    const HeroStartRow* found = nullptr;
    for (const HeroStartRow& row : kHeroStartRows) {
        if (row.state == state) found = &row;
    }
    if (!found) return 0;
    if (found->maxHealth) player->ResetMaxHealth(found->maxHealth);
    if (found->maxMagic) player->m_maxMagic = found->maxMagic;
    uint32_t mask = found->mask;
    // Runs after the row has been applied, so its 14 health and 70 magic replace the row's
    // numbers, for example 12 and 30 in state 13.
    if (IsNameCodeOn(kCodeQuickStart) && state >= 11 && state <= 13) {
        if (state != 12) {
            slot.uPlayerHealthUpgrade = 3;
            slot.uPlayerMagicCurrent = 70;
            slot.uPlayerMagicUpgrade = 4;
        }
        player->ResetMaxHealth(14);
        player->m_maxMagic = 70;
        // 0x504 is sub-weapons 2, 8 and 10; the mask for state 13 swaps 2 for 1.
        if (state == 12) mask = 0x504;
        if (state == 13) mask = 0x502;
        SetSessionStageIndex(state - 11);
    }
    // State 11 stores its mask even without force. Its row holds 0, so entering this state empties
    // the collection.
    if (state == 11) slot.uSubWeaponCollected = mask;
    return mask;
}
}  // namespace

// The label keeps the string table's pointer and reads through it on later refreshes, so the table
// has to outlive them.
PlayerLabel::PlayerLabel(qzEnv* env, int32_t kind, qzLocalizedStringTable* strings)
    : qzEntity(env, nullptr), m_kind(kind), m_pStrings(strings) {}

// Expands %i, %d and %% by hand, so other specifiers in a localized text are copied as they stand
// instead of being read as arguments. The number replaces the first count placeholders: "%i/%i"
// with number 2 and count 1 gives "2/%i". A null format gives an empty string, and a size of 0
// leaves the buffer untouched.
void PlayerUtil::FormatPlayerNumber(const char* format, int32_t number, int32_t count, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    int32_t used = 0;
    // The condition n + 1 < size reserves one byte for the terminator written after the loop.
    for (const char* c = format ? format : ""; *c && n + 1 < size; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            out[n++] = '%';
            ++c;
        } else if (used < count && c[0] == '%' && (c[1] == 'i' || c[1] == 'd')) {
            n += static_cast<size_t>(snprintf(out + n, size - n, "%d", number));
            // snprintf reports the length it wanted, not what fitted. Without this clamp a cut-off
            // number would push n past the buffer and the terminator would land outside it.
            if (n >= size) n = size - 1;
            ++used;
            ++c;
        } else {
            out[n++] = *c;
        }
    }
    out[n] = '\0';
}

// ---- Table and palettes ----

const CharacterInfo& PlayerUtil::GetCharacterInfo(int32_t playerType) { return HeroInfoTable::Get(playerType); }

int32_t PlayerUtil::GetCharacterPaletteId(int32_t playerType) { return GetCharacterInfo(playerType).m_paletteId; }

// Variants 2 and up count on from the base palette: for type 0, variant 2 gives 11. Variants of 1
// or less give the base itself, 10.
int32_t PlayerUtil::GetBasePaletteId(int32_t playerType, int32_t variant) {
    switch (playerType) {
    case 0: return variant > 1 ? variant + 9 : 10;
    case 1: return variant > 1 ? variant + 22 : 23;
    case 2: return variant > 1 ? variant + 157 : 158;
    default: return 10;
    }
}

int32_t PlayerUtil::GetPlayerPaletteId(bool useNameCodes, int32_t playerIndex, uint32_t playerType, uint32_t armour) {
    switch (playerType) {
    case 0: return ArmouredHeroPalette(useNameCodes, playerIndex, armour);
    case 1: return AlchemistPalette(useNameCodes, armour);
    case 2: return ReaperPalette(useNameCodes, playerIndex, armour);
    default: return GetCharacterPaletteId(int32_t(playerType));
    }
}

uint32_t PlayerUtil::GetPlayerColour(int32_t index) {
    // An index outside 0 to 3, negative ones included, shares the colour of row 3.
    const uint32_t row = index >= 0 && index < 4 ? uint32_t(index) : 3;
    if (g_pCurrentEnv && g_pCurrentEnv->m_mode == kGameStateMode_Battle) return BattleManager::kVersusColours[row];
    return kCoopColours[row];
}

// ---- Upgrades and saved values ----

bool PlayerUtil::HasAllUpgradeBits(uint32_t playerType, uint32_t mask) {
    switch (playerType) {
    case 0:
    case 2: return (mask & 0x3f) == 0x3f;
    case 1: return (mask & 0x1f) == 0x1f;
    default: return true;
    }
}

bool PlayerUtil::HasFullUpgradeSet(uint32_t playerType, uint32_t flags) {
    switch (playerType) {
    case 0: return (flags & 0x7) == 0x7;
    // This character's answer comes from the active save slot, and the flags argument plays no
    // part in it.
    case 1: return PlayerSave::ActiveSlot().uMealsToServe > 0;
    case 2: return (flags & 0x1) != 0;
    default: return true;
    }
}

// The masks differ from those in HasAllUpgradeBits: type 1 counts six bits here and type 2 seven,
// so a count cannot simply replace that test.
uint32_t PlayerUtil::CountUpgradeBits(uint32_t playerType, uint32_t mask) {
    switch (playerType) {
    case 0:
    case 1: return static_cast<uint32_t>(std::bitset<32>(mask & 0x3f).count());
    case 2: return static_cast<uint32_t>(std::bitset<32>(mask & 0x7f).count());
    default: return 0;
    }
}

// Starts from 8 plus 2 per health upgrade. For type 2 after a completed game, 2 health and 3 magic
// upgrades give (8 + 4 + 6) * 6.5 = 117.
uint8_t PlayerUtil::GetHealthMeterSize() {
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    const float h = float(slot.uPlayerHealthUpgrade);
    float size = 8.0f + 2.0f * h;
    if (slot.uPlayerType == 1) size += 2.0f * float(slot.uPlayerHealthSpecial);
    else if (slot.uPlayerType == 2 && slot.uGameCompleteCount > 0) size = (size + 2.0f * float(slot.uPlayerMagicUpgrade)) * 6.5f;
    // A damaged slot's counts must not wrap the byte.
    return size >= 255.0f ? 255 : uint8_t(size);
}

void PlayerUtil::ApplyStageStartLoadout(Player* player, bool force) {
    SaveSlotRecord* slot = WritableSlot();
    if (!player || !slot) return;
    const int32_t state = qzWorldManager::s_currentState;
    const uint32_t type = slot->uPlayerType;
    if (type == 1) {
        // Returns early, so the magic refill and the sub-weapon selection below do not run for
        // this character.
        AlchemistLoadout(player, force, state, *slot);
        return;
    }
    uint32_t mask = 0;
    if (type == 2) ReaperLoadout(player, state, *slot);
    else mask = HeroLoadout(player, state, *slot);
    // Has to follow the loadout, which may have just changed the maximum.
    player->m_magic = player->m_maxMagic;
    if (force) {
        // Type 2 is left out because its loadout has already written the collection and mask is
        // still 0; storing it would wipe that.
        if (type != 2) slot->uSubWeaponCollected = mask;
        player->SelectSubWeapon();
    }
}

uint32_t PlayerUtil::CountEmptyChalices(const SaveSlotRecord& slot) {
    uint32_t n = 0;
    for (int32_t i = 0; i < 2; ++i) {
        // A chalice that has not been collected does not count as empty. With both bits set and
        // contents of 0 and 5 the result is 1.
        if ((slot.uSubWeaponCollected >> (kFirstChalice + i)) & 1u) n += slot.rChaliceContents[i] == 0;
    }
    return n;
}

int32_t PlayerUtil::CountNewRelicPair() { return int32_t(CountEmptyChalices(PlayerSave::ActiveSlot())); }

bool PlayerUtil::HasEmptyChalice() { return CountEmptyChalices(PlayerSave::ActiveSlot()) > 0; }

bool PlayerUtil::HasChalice() { return (PlayerSave::ActiveSlot().uSubWeaponCollected & kChaliceBits) != 0; }

// Word 1 of the co-op record holds the current sub-weapon and word 2 its slot. A missing session
// or a bad index reads as 0.
int32_t PlayerUtil::GetPlayerSubWeapon(int32_t playerIndex) {
    if (playerIndex == 0) return int32_t(PlayerSave::ActiveSlot().uPlayerSubWeaponCurrent);
    return CoopWord(playerIndex, 1);
}

// The value is dropped silently when the save manager or session is missing or the index is out of
// range.
void PlayerUtil::SetPlayerSubWeaponSlot(int32_t playerIndex, int32_t value) {
    if (playerIndex == 0) {
        if (SaveSlotRecord* slot = WritableSlot()) slot->uPlayerSubWeaponSlotCurrent = uint32_t(value);
        return;
    }
    if (SessionManager::Exists() && playerIndex > 0 && playerIndex < int32_t(SessionManager::kPlayers)) {
        SessionManager::Get()->m_coopRecords[playerIndex].m_words[2] = value;
    }
}

int32_t PlayerUtil::GetPlayerSubWeaponSlot(int32_t playerIndex) {
    if (playerIndex == 0) return int32_t(PlayerSave::ActiveSlot().uPlayerSubWeaponSlotCurrent);
    return CoopWord(playerIndex, 2);
}

// Gives the alchemist one default part for each of entries 0 to 3 and equips it. Entry 4 is
// written just for the quick start and otherwise keeps its value.
void PlayerUtil::InitBombLoadout(SaveSlotRecord& slot) {
    if (slot.uPlayerType != 1) return;
    if (IsNameCodeOn(kCodeQuickStart)) {
        SaveSlotFields::AlchemistRecipeLevel(slot) = 3;
        SaveSlotFields::AlchemistStageValue(slot) = 1;
        // Granted as well as equipped, since ValidateBombLoadout clears entry 4 when the slot does
        // not own the part.
        PlagueBombManager::GrantPart(90, slot);
        slot.rPlayerEquipment[4] = 90;
    }
    static constexpr uint32_t kDefaults[] = {67, 79, 73, 85};
    for (uint32_t i = 0; i < 4; ++i) {
        PlagueBombManager::GrantPart(kDefaults[i], slot);
        slot.rPlayerEquipment[i] = kDefaults[i];
    }
}

// Repairs equipment entries that hold a part of the wrong group or one the slot does not own. For
// instance, 70 in entry 1 lies outside 79 to 84 and becomes 79. The fallback is written without an
// ownership check of its own.
void PlayerUtil::ValidateBombLoadout(SaveSlotRecord& slot) {
    if (slot.uPlayerType != 1) return;
    static constexpr struct {
        uint32_t first, last, fallback;
    } kEntries[] = {{67, 72, 67}, {79, 84, 79}, {73, 78, 73}, {85, 89, 85}, {90, 98, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t& entry = slot.rPlayerEquipment[i];
        if (i == 4 && entry == 0) continue;  // no arcana equipped
        const bool inRange = entry >= kEntries[i].first && entry <= kEntries[i].last;
        if (!inRange || !PlagueBombManager::HasPart(int32_t(entry), slot)) entry = kEntries[i].fallback;
    }
}

// ---- Labels and play modes ----

PlayerLabel* PlayerUtil::CreatePlayerLabel(int32_t kind, qzLocalizedStringTable* strings, float x, float y, float z) {
    PlayerLabel* label = new PlayerLabel(g_pCurrentEnv, kind, strings);
    const uint32_t columns = kind == 2 ? 2 : 6;
    qzRenderPass* pass = qzRenderPass::Get(kPlayerLabelPass);
    label->m_pFrame = new TiledRectAnim(kLabelFrameStyle, false);
    label->m_pFrame->Build(columns, kLabelRows);
    // Shifts the frame left by 0.8 per column: 4.8 for six columns, 1.6 for the two of kind 2.
    label->m_pFrame->m_position = qzVec3(x - float(columns) * kLabelColumnOffset, y, z);
    label->m_pFrame->m_pass = pass;
    label->AddComponent(label->m_pFrame, true);
    label->m_pText = new qzTextComponent();
    // The blank is a placeholder; the real text arrives with the first refresh, which
    // ShowPlayerLabel triggers when showing.
    label->m_pText->Setup(pass, kPlayerLabelFont, " ", 0xFFFFFFFFu, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                          qzTextBox());
    label->m_pText->m_position = qzVec3(x + 0.1f, y - (kind == 2 ? 0.3f : 0.5f), z);
    label->m_pText->SetVisible(false);
    label->AddComponent(label->m_pText, true);
    return label;
}

void PlayerUtil::ShowPlayerLabel(bool show, int32_t playerIndex, PlayerLabel* label) {
    if (!label) return;
    label->m_shown = show ? 1 : 0;
    // Stored before the refresh below, which builds the text and colour from it.
    label->m_playerIndex = playerIndex;
    label->m_pFrame->SetVisible(show);
    label->m_pText->SetVisible(show);
    if (show) RefreshPlayerLabelText(label);
}

void PlayerUtil::RefreshPlayerLabelText(PlayerLabel* label) {
    // Without a string table the label keeps its previous text and colour.
    if (!label || !label->m_pStrings) return;
    // Longer translations are cut to 63 characters by FormatPlayerNumber.
    char text[64];
    if (label->m_kind == 1 || label->m_kind == 2) {
        FormatPlayerNumber(label->m_pStrings->Get("menu_player_short"), label->m_playerIndex + 1, 1, text, sizeof(text));
        // The colour follows the player's display position, not the player index. The unsigned
        // remainder keeps even a negative position inside the table.
        const int32_t slot = BattleManager::GetPlayerDisplayIndex(label->m_playerIndex);
        // The table is in the texts' own byte order (red lowest): no conversion.
        label->m_pText->SetColour(BattleManager::kVersusColours[uint32_t(slot) % BattleManager::kDisplaySlots]);
    } else {
        label->m_pStrings->SelectLanguage();
        // A count of 2 fills up to two placeholders, both with the same one-based player number.
        FormatPlayerNumber(label->m_pStrings->Get(kPauseLineKey), label->m_playerIndex + 1, 2, text, sizeof(text));
    }
    label->m_pText->SetText(text);
}

void PlayerUtil::SetMenuInputIconsPlayer(qzObject* menu, int32_t playerIndex) {
    if (!menu) return;
    menu->GetComponents().ForEach([playerIndex](qzComponent* component) {
        // The type test has to come before the cast, since a menu also holds components that are
        // not input icons.
        if (component->IsType(InputIcon::StaticTypeId())) static_cast<InputIcon*>(component)->SetPlayer(playerIndex);
    });
}

// Handles the icons embedded in a text, which SetMenuInputIconsPlayer does not reach through the
// text component itself.
void PlayerUtil::SetMenuTextParam(qzTextComponent* text, int32_t playerIndex) {
    if (!text) return;
    ButtonTag::ForEachIcon(text->m_renderObject, [playerIndex](InputIcon& icon) { icon.SetPlayer(playerIndex); });
}

// Undoes the two-player setup. A missing input or session skips just its own part, and the
// controller settings are applied to the channels in either case.
void PlayerUtil::SetSinglePlayer() {
    if (qzInput* input = qzInput::GetIfExists()) input->AssignAllPlayersToRecent();
    if (SessionManager::Exists()) {
        SessionManager::Get()->m_multiplayer = 0;
        SessionManager::Get()->SetPlayerCount(1);
    }
    for (uint32_t channel = 0; channel < SaveData::kControllerChannels; ++channel) SaveData::ApplyControllerConfig(channel);
}

void PlayerUtil::SetMultiplayer() {
    if (qzInput* input = qzInput::GetIfExists()) {
        input->ResetPlayerChannels();
        // Has to follow the reset, which would otherwise discard the assignment.
        input->SetPlayerChannel(1, 1);
    }
    if (!SessionManager::Exists()) return;
    SessionManager* session = SessionManager::Get();
    session->m_multiplayer = 1;
    // A fresh record drops the sub-weapon choices left from an earlier two-player game.
    session->m_coopRecords[1] = CoopRecord();
    session->m_coopRecords[1].m_words[4] = -1;
    session->SetPlayerCount(2);
    session->m_playerActive[0] = 1;
    session->m_playerActive[1] = 1;
}

// Looks for the controller that is confirming, starting with the most recently used channel, and
// gives it to player 1. Two-player play starts even if none is found; player 1 then stays on
// channel 1 from SetMultiplayer.
void PlayerUtil::JoinSecondPlayer() {
    qzInput* input = qzInput::GetIfExists();
    int32_t joined = -1;
    if (input) {
        int32_t tried[QZ_CONTROLLERS_MAX];
        int32_t count = 0;
        // Each pass adds one channel to tried, so the next search skips it. The limit also keeps
        // the writes inside the array.
        while (count < QZ_CONTROLLERS_MAX) {
            const int32_t recent = input->FindMostRecentChannelExcept(count, tried);
            if (recent < 0) break;
            tried[count++] = recent;
            const qzControllerDevicePC* device = input->GetDevice();
            // A recent channel without a connected device is treated as the keyboard, so the press
            // is checked there and the keyboard channel is what joins.
            const int32_t channel = device && device->m_connected[recent] ? recent : qzController::kKeyboardChannel;
            const qzController* controller = input->GetController(uint32_t(channel));
            if (ConfirmButtons::IsConfirmPressed(controller, true) || ConfirmButtons::IsAltConfirmHeld(controller)) {
                joined = channel;
                break;
            }
        }
    }
    // Two-player play first: it resets player 1's channel, which the join then sets.
    SetMultiplayer();
    if (input && joined >= 0) input->SetPlayerChannel(1, joined);
}
