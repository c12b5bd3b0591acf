#pragma once
// The card data document "cards/cardData.cdb": a relocatable file of 8-byte offset slots, which the loader checks
// and resolves once into tables of pointers beside the bytes. The match reads the header's battle count (byte
// 140) and battle table (byte 144), the 156-byte battle records and the scripted move lists; our own sections
// carry the card table, the battle names, the table layouts, the decks and their fixed orders, the reward cards
// and the AI parameter blocks, which a battle names by index in its otherwise reserved bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/CardAi.h"

constexpr int32_t CARD_MAX_COUNT = 12;

namespace CardDataLimits {
constexpr uint32_t kMagic = 0x44435A51;  // "QZCD"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxBattles = 64;  // a battle index is also a save-data index
constexpr uint32_t kMaxCards = 1024;
constexpr uint32_t kMaxSection = 1024;
constexpr uint32_t kMaxMoves = 256;
constexpr uint32_t kMaxGems = 8;
constexpr uint32_t kMaxGivenGems = 5;
}  // namespace CardDataLimits

// One card: its four arrow flags (up, left, down, right), its name and description keys and the seven
// ability modifiers (health, scepter, spin, bash, juice, safety, fancy).
struct CardRecord {
    int32_t m_arrows[4];
    uint32_t m_nameHash;
    uint32_t m_descriptionHash;
    int32_t m_abilities[7];
};
static_assert(sizeof(CardRecord) == 52, "card record");

struct CardBattleData {
    uint32_t m_id;             // 0
    int32_t m_opponent;        // 4: speaker identifier
    int32_t m_layout;          // 8: table layout index, -1 the plain 5 x 5 table
    int32_t m_aiParams;        // 12: parameter block index, -1 the default block
    int32_t m_firstPlayer;     // 16: 0 or 1, -1 chance
    int32_t m_deck[2];         // 20, 24: deck index of each side, -1 the set-up's own deck
    int32_t m_deckOrder0;      // 28: > 0 names deck order (value - 1) for side 0
    int32_t m_scriptedMoves0;  // 32: > 0 names move list (value - 1) for side 0
    int32_t m_reserved36[2];   // 36
    int32_t m_deckOrder1;      // 44
    int32_t m_scriptedMoves1;  // 48
    uint32_t m_gemCount;       // 52
    int32_t m_gemStartPos[5];  // 56: cell indexes y * 5 + x; a first entry < 0 places the gems at random
    int32_t m_seed;            // 76: nonzero seeds the match's generator
    int32_t m_rewards;         // 80: reward set index, -1 none
    int32_t m_reserved84[10];  // 84
    int32_t m_prize;           // 124
    int32_t m_cardsWon0;       // 128
    int32_t m_coinsWon0;       // 132
    int32_t m_cardsWon1;       // 136
    int32_t m_coinsWon1;       // 140
    int32_t m_reserved144[3];  // 144

    int32_t DeckOrder(int32_t side) const { return side == 0 ? m_deckOrder0 : m_deckOrder1; }
    int32_t ScriptedMoves(int32_t side) const { return side == 0 ? m_scriptedMoves0 : m_scriptedMoves1; }
};
static_assert(sizeof(CardBattleData) == 156, "battle record");
static_assert(offsetof(CardBattleData, m_gemStartPos) == 56 && offsetof(CardBattleData, m_seed) == 76 &&
                  offsetof(CardBattleData, m_prize) == 124 && offsetof(CardBattleData, m_coinsWon1) == 140,
              "battle record offsets");

// A scripted move list: at byte 8 the count, its records elsewhere in the file.
class CardDataFormat {
public:
    // Requires index < m_moveCount.
    const CardAiMove& GetMove(int32_t index) const;
    // Steps the index first, then copies that record; -1 reads record 0.
    void ReadNextMove(int32_t& index, CardAiMove& move) const;

    const CardAiMove* m_moves;  // 0: slot
    int32_t m_moveCount;        // 8
    int32_t m_reserved;         // 12
};
static_assert(sizeof(void*) == 8, "the document's slots hold 64-bit pointers once fixed up");
static_assert(offsetof(CardDataFormat, m_moveCount) == 8 && sizeof(CardDataFormat) == 16, "move list");

// A table's background sequence name in "cards/carder.anb" ("bg": the 5 x 5 table, else 4 x 4) and origin.
struct CardTableLayout {
    const char* m_name;  // slot
    float m_originX;
    float m_originY;
};
static_assert(sizeof(CardTableLayout) == 16, "layout");

struct CardDeck {
    int32_t m_cards[CARD_MAX_COUNT];
};
// A permutation of the 12 deck positions.
struct CardDeckOrder {
    int32_t m_order[CARD_MAX_COUNT];
};
struct CardRewardSet {
    int32_t m_count;  // 0..3
    int32_t m_cards[3];
};

struct CardDataHeader {
    uint32_t m_magic;                      // 0
    uint32_t m_version;                    // 4
    const CardRecord* m_cards;             // 8
    uint32_t m_cardCount;                  // 16
    uint32_t m_layoutCount;                // 20
    const CardTableLayout* m_layouts;      // 24
    const CardDeck* m_decks;               // 32
    uint32_t m_deckCount;                  // 40
    uint32_t m_deckOrderCount;             // 44
    const CardDeckOrder* m_deckOrders;     // 48
    const CardRewardSet* m_rewards;        // 56
    uint32_t m_rewardCount;                // 64
    uint32_t m_aiParamCount;               // 68
    const CardAiParams* m_aiParams;        // 72
    const CardDataFormat* m_moveLists;     // 80
    uint32_t m_moveListCount;              // 88
    uint32_t m_reserved92;                 // 92
    const char* const* m_battleNames;      // 96: one name slot per battle
    uint8_t m_reserved104[36];             // 104
    uint32_t m_cardBattleCount;            // 140
    const CardBattleData* m_battles;       // 144
};
static_assert(offsetof(CardDataHeader, m_cardBattleCount) == 140 && offsetof(CardDataHeader, m_battles) == 144 &&
                  sizeof(CardDataHeader) == 152,
              "header offsets");
static_assert(sizeof(CardAiParams) == 176, "parameter block");

// The loaded document: the file's bytes, never written after the read, and the tables of pointers the loader
// resolved from its slots once every count, offset, index and string was checked against the bytes.
class CardDataDocument {
public:
    // False with *error naming the fault ("battle table runs past the end of the file", ...).
    bool Parse(const uint8_t* data, size_t size, std::string* error);

    const CardDataHeader& GetHeader() const { return m_header; }

private:
    std::vector<uint64_t> m_bytes;
    CardDataHeader m_header{};
    std::vector<CardDataFormat> m_moveLists;
    std::vector<CardTableLayout> m_layouts;
    std::vector<const char*> m_battleNames;
};

// Whether a layout name gives the 4 x 4 table.
bool CardLayoutIsSmall(const char* layoutName);
