/*
 * Turns the gender choices for a fixed set of characters into animation-bank paths and into
 * rewritten text. The setters and toggles change only bit masks in the active save slot, where a
 * set bit means the opposite of the character's default. SyncMasks copies those masks and the
 * staged overrides into the live state that the path lookups and ApplyTextSwaps read, so a change
 * reaches them only after that call. IsShownMale, IsTextSwapped and IsNameTextSwapped read the
 * slot directly and see a change at once.
 */
#include "save/BodySwap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzPlatform.h"

namespace {
// The row number is also the character's bit in the saved masks, its row in the override tables
// and the group number of its animation banks. Moving a row would hand one character's saved
// choice to another.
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



SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
// The one must be 64 bits wide before the shift: the setters clear with ~Bit, and the complement
// of a 32-bit unsigned value would widen with zeros and wipe the upper half of the mask.
uint64_t Bit(uint32_t character) { return uint64_t(1) << character; }
char s_textBuffer[BodySwap::kTextBufferSize];
}  // namespace

int32_t BodySwap::s_stagingOverrides[kCharacters][kPlayers];
int32_t BodySwap::s_liveOverrides[kCharacters][kPlayers];
uint64_t BodySwap::s_lookMask[2] = {};
uint64_t BodySwap::s_textMask = 0;

namespace {
// Static arrays start as zeros, and 0 here means "force variant 0". This fills both tables with -1
// during static initialisation, so that the look masks decide until game code stages an override.
const bool s_overridesReset = [] {
    BodySwap::ResetOverrides();
    return true;
}();
}  // namespace

void BodySwap::ResetOverrides() {
    for (uint32_t c = 0; c < kCharacters; ++c) {
        for (uint32_t p = 0; p < kPlayers; ++p) s_stagingOverrides[c][p] = s_liveOverrides[c][p] = -1;
    }
}

const AnimBankEntry& BodySwap::GetBankRow(uint32_t row) { return AnimBankTable::GetRow(row); }

const BodySwapCharacter& BodySwap::GetCharacter(uint32_t character) {
    QZ_ASSERT(character < kCharacters);
    return kCharacterTable[character < kCharacters ? character : 0];
}

const char* BodySwap::GetAnimBankPath(uint32_t playerIndex, uint32_t row) {
    const AnimBankEntry& entry = GetBankRow(row);
    const uint32_t character = uint32_t(entry.m_group);
    const int32_t o = playerIndex < kPlayers ? s_liveOverrides[character][playerIndex] : -1;
    if (o < 0) {
        // Player indexes 2 and 3 have overrides but no look mask. Testing the index first keeps
        // them out of the assert in IsBodySwapped and leaves them on the base path.
        const bool swapped = playerIndex < 2 && IsBodySwapped(playerIndex, character);
        return swapped && entry.m_paths[1] ? entry.m_paths[1] : entry.m_paths[0];
    }
    // A forced variant that is out of range or has no path in this row falls back to the base
    // path, not to the player's own swap choice.
    if (o < AnimBankEntry::kVariants && entry.m_paths[o]) return entry.m_paths[o];
    return entry.m_paths[0];
}

const char* BodySwap::RemapAnimBankPath(uint32_t playerIndex, const char* path) {
    const int32_t row = AnimBankTable::FindByBasePath(path);
    return row < 0 ? path : GetAnimBankPath(playerIndex, uint32_t(row));
}

const char* BodySwap::RemapAnyVariantPath(const char* path, uint32_t playerIndex) {
    const int32_t row = AnimBankTable::FindByAnyPath(path);
    return row < 0 ? path : GetAnimBankPath(playerIndex, uint32_t(row));
}

const char* BodySwap::GetNthVariantPath(uint32_t row, uint32_t n) {
    const AnimBankEntry& entry = GetBankRow(row);
    uint32_t present = 0;
    for (int v = 0; v < 4; ++v) {
        // The counter moves only on paths that exist, because && skips it on a null one. With
        // paths 0 and 2 present, n = 1 gives path 2 and n = 2 runs out of the loop to the base
        // path.
        if (entry.m_paths[v] && present++ == n) return entry.m_paths[v];
    }
    return entry.m_paths[0];
}

bool BodySwap::HasVariant(const char* path, uint32_t variant) {
    if (variant >= uint32_t(AnimBankEntry::kVariants)) return false;
    const int32_t row = AnimBankTable::FindBodySwapRow(path);
    return row >= 0 && AnimBankTable::GetRow(uint32_t(row)).m_paths[variant] != nullptr;
}

bool BodySwap::IsBodySwapped(uint32_t playerIndex, uint32_t character) {
    QZ_ASSERT_TEXT(playerIndex < 2, "playerIndex < 2");
    return playerIndex < 2 && character < kCharacters && (s_lookMask[playerIndex] & Bit(character)) != 0;
}

int32_t BodySwap::GetVariant(uint32_t playerIndex, uint32_t character) {
    QZ_ASSERT_TEXT(playerIndex < 2, "playerIndex < 2");
    if (playerIndex >= 2 || character >= kCharacters) return 0;
    // An override wins over the look mask, as in GetAnimBankPath, but the number comes back
    // without a check that a given bank has a path for it.
    if (s_liveOverrides[character][playerIndex] >= 0) return s_liveOverrides[character][playerIndex];
    return IsBodySwapped(playerIndex, character) ? 1 : 0;
}

bool BodySwap::IsShownMale(uint32_t character, bool secondPlayer) {
    const uint64_t mask = secondPlayer ? Slot().uBodyTypeP2 : Slot().uBodyType;
    // Default and bit are combined as an exclusive or. Character 1 is female by default (0), so a
    // set bit gives 0 != 1, shown male; character 0 is male by default, and the same bit shows it
    // female.
    return (GetCharacter(character).m_maleByDefault != 0) != ((mask & Bit(character)) != 0);
}

void BodySwap::SetBodyGender(bool male, uint32_t character, bool secondPlayer) {
    uint64_t& mask = secondPlayer ? Slot().uBodyTypeP2 : Slot().uBodyType;
    if (male == (GetCharacter(character).m_maleByDefault != 0)) mask &= ~Bit(character);
    else mask |= Bit(character);
}

void BodySwap::ToggleBody(uint32_t character) {
    if (character < kCharacters) Slot().uBodyType ^= Bit(character);
}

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

bool BodySwap::IsNameTextSwapped(const char* shortName) {
    if (!IsTextSwapLanguage() || !shortName) return false;
    for (uint32_t c = 0; c < kCharacters; ++c) {
        if (strcmp(kCharacterTable[c].m_shortName, shortName) == 0) {
            return kCharacterTable[c].m_textSwapAllowed && (Slot().uBodyTextType & Bit(c)) != 0;
        }
    }
    return false;
}

void BodySwap::SyncMasks() {
    const SaveSlotRecord& slot = Slot();
    s_lookMask[0] = slot.uBodyType;
    s_lookMask[1] = slot.uBodyTypeP2;
    const bool textChanged = s_textMask != slot.uBodyTextType;
    // The new text mask is in place before the reload below, so text resolved during the reload
    // already follows the new choice. Comparing first spares the reload when only looks or
    // overrides changed.
    s_textMask = slot.uBodyTextType;
    memcpy(s_liveOverrides, s_stagingOverrides, sizeof(s_liveOverrides));
    if (textChanged) DialogueManager::Get().ReloadLanguage(true);
}

void BodySwap::ConsoleSwapBody(const char* argument) {
    // atoi answers 0 for text that is no number, which means character 0. A negative number wraps
    // to a huge unsigned one, which ToggleBody ignores.
    if (argument && *argument) ToggleBody(uint32_t(atoi(argument)));
}

void BodySwap::ConsoleSwapText(const char* argument) {
    if (argument && *argument) ToggleText(uint32_t(atoi(argument)));
}

const char* BodySwap::ApplyTextSwaps(const char* text) {
    QZ_ASSERT(strlen(text) < kTextBufferSize);
    std::string buffer(text, strnlen(text, kTextBufferSize - 1));
    size_t markerStart = std::string::npos;
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == '[') {
            // A later '[' replaces an earlier one that is still open, so a marker is always the
            // innermost pair.
            markerStart = i;
            continue;
        }
        if (buffer[i] != ']' || markerStart == std::string::npos) continue;
        const size_t start = markerStart;
        markerStart = std::string::npos;
        std::string token = buffer.substr(start + 1, i - start - 1);
        const bool nameMarker = !token.empty() && token[0] == '!';
        // Two forms are told apart here: "[!name]" inserts a speaker's name, while "[name]" or
        // "[name|alternative]" governs the word right after the marker.
        std::string word = nameMarker ? token.substr(1) : token, alt;
        if (!nameMarker) {
            const size_t bar = token.find('|');
            if (bar != std::string::npos) {
                word = token.substr(0, bar);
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
        if (nameMarker) speaker = DialogueManager::Get().FindSpeaker(qzHashString(word.c_str()));
        if (character < 0 && !speaker) {
            i = start;  // unchanged; scanning goes on after the marker start
            continue;
        }
        buffer.erase(start, i - start + 1);
        if (nameMarker) {
            // A short name without a speaker row inserts the short name itself.
            const std::string name = speaker ? speaker->displayName : word;
            buffer.insert(start, name);
        } else if (character >= 0 && kCharacterTable[character].m_textSwapAllowed && (s_textMask & Bit(uint32_t(character)))) {
            const int from = kCharacterTable[character].m_maleByDefault ? 0 : 1;
            // The first pair whose word begins the following text wins, so "brother" must stand
            // before "bro", or it would become "sisther". With character 0 swapped, "[ShoQ]he
            // runs" becomes "she runs" and "[ShoQ|heroine]man" becomes "heroine". Unswapped, only
            // the marker disappears.
            for (const auto& pair : kGenderWords) {
                const size_t length = strlen(pair[from]);
                if (buffer.size() - start >= length && strncasecmp(buffer.c_str() + start, pair[from], length) == 0) {
                    buffer.replace(start, length, alt.empty() ? pair[1 - from] : alt);
                    break;
                }
            }
        }
        i = start;  // the loop's step moves one past the marker start
    }
    // Inserted names can make the text longer than the input, so it is cut again to leave room for
    // the closing zero.
    if (buffer.size() >= kTextBufferSize) buffer.resize(kTextBufferSize - 1);
    memcpy(s_textBuffer, buffer.c_str(), buffer.size() + 1);
    return s_textBuffer;
}
