/*
 * Turns the bytes of a card data file into tables that can be read in place. Parse copies the
 * bytes, checks the header and the bounds of each section, converts the records that hold file
 * offsets (layouts, move lists, battle names), and last checks the indices that records hold into
 * other tables. That order matters: conversion reads sections already bounded, and the battle
 * checks read converted layouts. Fixed-size records are not copied, so the header's pointers lead
 * into m_bytes and last only as long as its contents. The first failure ends the parse with false
 * and a message.
 */
#include "cards/CardDataFormat.h"

#include <cstring>

#include "qzAssert.h"
#include "qzUnaligned.h"

namespace {
using namespace CardDataLimits;

// Slots and counts of the header's sections.
constexpr size_t kHeaderSize = sizeof(CardDataHeader);
// Byte offsets within the header: a Slot holds a 64-bit file offset, a Count a 32-bit number of
// records.
constexpr size_t kCardsSlot = 8, kCardCount = 16, kLayoutCount = 20, kLayoutsSlot = 24, kDecksSlot = 32,
                 kDeckCount = 40, kOrderCount = 44, kOrdersSlot = 48, kRewardsSlot = 56, kRewardCount = 64,
                 kParamCount = 68, kParamsSlot = 72, kMovesSlot = 80, kMoveListCount = 88, kNamesSlot = 96,
                 kBattleCount = 140, kBattlesSlot = 144;
// A move list and a layout as the file keeps them: an offset slot first.
constexpr size_t kMoveListSize = 16, kLayoutSize = 16;

// Checks file offsets against the size before turning them into pointers. The slots themselves are
// read unchecked, so the caller must first know that they lie inside the file.
class Reader {
public:
    Reader(const uint8_t* base, size_t size, std::string* error) : m_base(base), m_size(size), m_error(error) {}

    bool Fail(const std::string& what) {
        if (m_error) *m_error = what;
        return false;
    }

    // The section a slot names: count records of stride bytes inside the file, on their alignment.
    bool Section(size_t slotAt, uint32_t count, size_t stride, size_t alignment, uint32_t maxCount, const char* what,
                 const uint8_t** out) {
        *out = nullptr;
        if (count > maxCount) return Fail(std::string(what) + " count " + std::to_string(count) + " is too large");
        // An empty section gives a null pointer and its offset is not looked at, so callers must
        // go by the count.
        if (count == 0) return true;
        const uint64_t offset = qzReadU64(m_base + slotAt);
        if (offset % alignment != 0) return Fail(std::string(what) + " is not aligned");
        // Subtracting only after offset > m_size is ruled out keeps the difference from wrapping.
        // In a 200-byte file, 3 records of 16 bytes at offset 160 need 48 bytes where 40 remain,
        // and fail.
        if (offset > m_size || uint64_t(count) * stride > m_size - offset) {
            return Fail(std::string(what) + " runs past the end of the file");
        }
        *out = m_base + offset;
        return true;
    }

    // A terminated string a slot names.
    bool String(const uint8_t* slot, const char* what, const char** out) {
        const uint64_t offset = qzReadU64(slot);
        // The terminator must lie inside the file, so later string reads stop before its end. An
        // offset equal to the size fails before memchr runs.
        if (offset >= m_size || !memchr(m_base + offset, 0, m_size - offset)) {
            return Fail(std::string(what) + " runs past the end of the file");
        }
        *out = reinterpret_cast<const char*>(m_base + offset);
        return true;
    }

private:
    const uint8_t* m_base;
    size_t m_size;
    std::string* m_error;
};

// Cells are numbered with a stride of 5 on both board sizes. The outer ring is left out: a small
// board allows 6, 7, 11 and 12, a full one x and y from 1 to 3, so cell 13 passes only there.
bool IsCentreCell(int32_t cell, bool small) {
    const int32_t max = small ? 4 : 5;
    const int32_t x = cell % 5, y = cell / 5;
    return cell >= 0 && cell < 25 && x > 0 && x < max - 1 && y > 0 && y < max - 1;
}

bool InRange(int32_t index, uint32_t count) { return index >= 0 && uint32_t(index) < count; }
}  // namespace

// Any name other than "bg" counts as small; a null name does not.
bool CardLayoutIsSmall(const char* layoutName) { return layoutName && strcmp(layoutName, "bg") != 0; }

const CardAiMove& CardDataFormat::GetMove(int32_t index) const {
    QZ_ASSERT_TEXT(index >= 0 && index < m_moveCount, "index < (s32)m_moveCount");
    return m_moves[index];
}

// Steps before it reads, so an index of -1 yields the first move. The caller must stop at the last
// move, since the next step trips the assert in GetMove. A wins value other than 1 becomes 0.
void CardDataFormat::ReadNextMove(int32_t& index, CardAiMove& move) const {
    ++index;
    move = GetMove(index);
    move.wins = move.wins == 1 ? 1 : 0;
}

// A document can be parsed again, but pointers taken from the earlier contents are then stale.
// After a failure the header may be partly filled, so use it only when the result is true.
bool CardDataDocument::Parse(const uint8_t* data, size_t size, std::string* error) {
    // Rounds up to whole 8-byte words, so 13 bytes take two, the tail zeroed. Word storage gives
    // the base the alignment that the casts to record pointers below need; bounds still use the
    // true size, not the padding.
    m_bytes.assign((size + 7) / 8, 0);
    if (size) memcpy(m_bytes.data(), data, size);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(m_bytes.data());
    m_header = CardDataHeader{};
    m_moveLists.clear();
    m_layouts.clear();
    m_battleNames.clear();
    Reader in(base, size, error);

    if (size < kHeaderSize) return in.Fail("header runs past the end of the file");
    if (qzReadU32(base) != kMagic) return in.Fail("not a card data document");
    const uint32_t version = qzReadU32(base + 4);
    if (version != kVersion) return in.Fail("version " + std::to_string(version) + " is unknown");
    CardDataHeader& h = m_header;
    h.m_magic = kMagic;
    h.m_version = kVersion;
    h.m_cardCount = qzReadU32(base + kCardCount);
    h.m_layoutCount = qzReadU32(base + kLayoutCount);
    h.m_deckCount = qzReadU32(base + kDeckCount);
    h.m_deckOrderCount = qzReadU32(base + kOrderCount);
    h.m_rewardCount = qzReadU32(base + kRewardCount);
    h.m_aiParamCount = qzReadU32(base + kParamCount);
    h.m_moveListCount = qzReadU32(base + kMoveListCount);
    h.m_cardBattleCount = qzReadU32(base + kBattleCount);

    const uint8_t *cards, *layouts, *decks, *orders, *rewards, *params, *moveLists, *names, *battles;
    const uint32_t most = kMaxSection;
    // Battles and battle names share one count, so each battle has a name slot at the same index.
    if (!in.Section(kCardsSlot, h.m_cardCount, sizeof(CardRecord), 4, kMaxCards, "card table", &cards) ||
        !in.Section(kLayoutsSlot, h.m_layoutCount, kLayoutSize, 8, most, "layout table", &layouts) ||
        !in.Section(kDecksSlot, h.m_deckCount, sizeof(CardDeck), 4, most, "deck table", &decks) ||
        !in.Section(kOrdersSlot, h.m_deckOrderCount, sizeof(CardDeckOrder), 4, most, "deck order table", &orders) ||
        !in.Section(kRewardsSlot, h.m_rewardCount, sizeof(CardRewardSet), 4, most, "reward table", &rewards) ||
        !in.Section(kParamsSlot, h.m_aiParamCount, sizeof(CardAiParams), 4, most, "AI parameter table", &params) ||
        !in.Section(kMovesSlot, h.m_moveListCount, kMoveListSize, 8, most, "move list table", &moveLists) ||
        !in.Section(kBattlesSlot, h.m_cardBattleCount, sizeof(CardBattleData), 4, kMaxBattles, "battle table",
                    &battles) ||
        !in.Section(kNamesSlot, h.m_cardBattleCount, 8, 8, kMaxBattles, "battle name table", &names)) {
        return false;
    }
    h.m_cards = reinterpret_cast<const CardRecord*>(cards);
    h.m_decks = reinterpret_cast<const CardDeck*>(decks);
    h.m_deckOrders = reinterpret_cast<const CardDeckOrder*>(orders);
    h.m_rewards = reinterpret_cast<const CardRewardSet*>(rewards);
    h.m_aiParams = reinterpret_cast<const CardAiParams*>(params);
    h.m_battles = reinterpret_cast<const CardBattleData*>(battles);

    for (uint32_t i = 0; i < h.m_layoutCount; ++i) {
        CardTableLayout layout{};
        const uint8_t* record = layouts + i * kLayoutSize;
        if (!in.String(record, ("layout " + std::to_string(i) + " name").c_str(), &layout.m_name)) return false;
        memcpy(&layout.m_originX, record + 8, 4);
        memcpy(&layout.m_originY, record + 12, 4);
        m_layouts.push_back(layout);
    }
    // Taken only after the loop, because push_back may move the array while it grows. The move
    // lists and battle names below follow the same rule.
    h.m_layouts = m_layouts.data();

    for (uint32_t i = 0; i < h.m_moveListCount; ++i) {
        const uint8_t* record = moveLists + i * kMoveListSize;
        const std::string what = "move list " + std::to_string(i);
        const int32_t count = int32_t(qzReadU32(record + 8));
        // Capping the count here also bounds the product in the size check below. A list of zero
        // moves skips the offset check.
        if (count < 0 || uint32_t(count) > kMaxMoves) return in.Fail(what + " count is out of range");
        CardDataFormat list{};
        list.m_moveCount = count;
        if (count) {
            const uint64_t offset = qzReadU64(record);
            if (offset % 4 != 0 || offset > size || uint64_t(count) * sizeof(CardAiMove) > size - offset) {
                return in.Fail(what + " runs past the end of the file");
            }
            list.m_moves = reinterpret_cast<const CardAiMove*>(base + offset);
            for (int32_t m = 0; m < count; ++m) {
                const CardAiMove& move = list.m_moves[m];
                // Slot 0 to 2, x and y 0 to 4, code 0 to 5, where 5 is no move. The wins field is
                // not checked, as ReadNextMove reduces it to 0 or 1.
                if (!InRange(move.slot, 3) || !InRange(move.x, 5) || !InRange(move.y, 5) || !InRange(move.code, 6)) {
                    return in.Fail(what + " move " + std::to_string(m) + " is out of range");
                }
            }
        }
        m_moveLists.push_back(list);
    }
    h.m_moveLists = m_moveLists.data();

    for (uint32_t i = 0; i < h.m_cardBattleCount; ++i) {
        const char* name = nullptr;
        if (!in.String(names + 8 * i, ("battle " + std::to_string(i) + " name").c_str(), &name)) return false;
        m_battleNames.push_back(name);
    }
    h.m_battleNames = m_battleNames.data();

    for (uint32_t i = 0; i < h.m_deckCount; ++i) {
        for (int32_t id : h.m_decks[i].m_cards) {
            if (!InRange(id, h.m_cardCount)) {
                return in.Fail("deck " + std::to_string(i) + " names a card not in the table");
            }
        }
    }
    for (uint32_t i = 0; i < h.m_deckOrderCount; ++i) {
        // Each valid position sets one bit, so a repeated or out-of-range entry leaves a gap. Were
        // the count 5, the order 0, 1, 2, 2, 4 would give 0x17 instead of 0x1F.
        uint32_t seen = 0;
        for (int32_t position : h.m_deckOrders[i].m_order) {
            if (InRange(position, CARD_MAX_COUNT)) seen |= 1u << position;
        }
        if (seen != (1u << CARD_MAX_COUNT) - 1) {
            return in.Fail("deck order " + std::to_string(i) + " is not a permutation");
        }
    }
    for (uint32_t i = 0; i < h.m_rewardCount; ++i) {
        const CardRewardSet& set = h.m_rewards[i];
        bool ok = set.m_count >= 0 && set.m_count <= 3;
        // Only the first m_count entries are checked; the count test before it keeps the loop to
        // three at most.
        for (int32_t c = 0; ok && c < set.m_count; ++c) ok = InRange(set.m_cards[c], h.m_cardCount);
        if (!ok) return in.Fail("reward set " + std::to_string(i) + " is out of range");
    }

    for (uint32_t i = 0; i < h.m_cardBattleCount; ++i) {
        const CardBattleData& b = h.m_battles[i];
        const std::string what = "battle " + std::to_string(i);
        // Two index conventions meet here. An optional index counts from 0 with -1 for none; a
        // named one counts from 1 with zero or less for none. With 4 records, 4 fails the first
        // test and passes the second.
        auto optional = [](int32_t index, uint32_t count) { return index == -1 || InRange(index, count); };
        auto named = [](int32_t value, uint32_t count) { return value <= 0 || uint32_t(value) <= count; };
        if (!optional(b.m_layout, h.m_layoutCount)) return in.Fail(what + " names a layout not in the table");
        if (!optional(b.m_aiParams, h.m_aiParamCount)) {
            return in.Fail(what + " names a parameter block not in the table");
        }
        if (!optional(b.m_deck[0], h.m_deckCount) || !optional(b.m_deck[1], h.m_deckCount)) {
            return in.Fail(what + " names a deck not in the table");
        }
        if (!named(b.m_deckOrder0, h.m_deckOrderCount) || !named(b.m_deckOrder1, h.m_deckOrderCount)) {
            return in.Fail(what + " names a deck order not in the table");
        }
        if (!named(b.m_scriptedMoves0, h.m_moveListCount) || !named(b.m_scriptedMoves1, h.m_moveListCount)) {
            return in.Fail(what + " names a move list not in the table");
        }
        if (!optional(b.m_rewards, h.m_rewardCount)) return in.Fail(what + " names a reward set not in the table");
        if (b.m_firstPlayer > 1) return in.Fail(what + " first player is out of range");
        if (b.m_cardsWon0 < 0 || b.m_cardsWon0 > 3 || b.m_cardsWon1 < 0 || b.m_cardsWon1 > 3) {
            return in.Fail(what + " cards won are out of range");
        }
        if (b.m_gemCount > kMaxGems) return in.Fail(what + " gem count is out of range");
        // A negative first cell means that no cells are given, and only the gem count limit above
        // applies. A battle without a layout is checked against the full board.
        if (b.m_gemStartPos[0] >= 0) {
            const bool small = b.m_layout >= 0 && CardLayoutIsSmall(m_layouts[uint32_t(b.m_layout)].m_name);
            if (b.m_gemCount > kMaxGivenGems) return in.Fail(what + " gives more gem cells than it holds");
            uint32_t cells = 0;
            for (uint32_t g = 0; g < b.m_gemCount; ++g) {
                const int32_t cell = b.m_gemStartPos[g];
                // The centre test runs first and limits the cell to 0..24, which keeps the shift
                // in range. The mask then catches repeats: a second 6 finds bit 6 already set.
                if (!IsCentreCell(cell, small) || (cells & (1u << cell))) {
                    return in.Fail(what + " gem cell " + std::to_string(cell) + " is not a free centre cell");
                }
                cells |= 1u << cell;
            }
        }
    }
    return true;
}
