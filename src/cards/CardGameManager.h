#pragma once
// One card match: its rules core. The table of cells and its bounds, the gems, the hands and decks, the legality
// of a move and the message a refusal shows, the push of a line of cards, the score, the three end tests and the
// winner; the snapshot the computer's search reads. The presentation and turn flow drive these rules.
#include <cstdint>
#include <functional>
#include <string>

#include "cards/CardAi.h"
#include "cards/CardDataFormat.h"
#include "qzRandom.h"
#include "qzVec3.h"

class CardGameCard;

class CardGameManager {
public:
    static constexpr int32_t kHandSize = 3;
    static constexpr int32_t kMaxGems = 8;
    static constexpr int32_t kShuffleRounds = 6;
    static constexpr int32_t kSwapsPerRound = 4;

    enum Legality : int32_t {
        kLegal = 0,
        kOccupied = 1,
        kOnGem = 2,
        kNoOwnArrow = 3,
        kBlockingArrow = 4,
        kNoRoomRow = 5,
        kNoRoomColumn = 6,
        kInvalid = 7,
    };
    // The refusal messages by legality code (none for 0), then the direction words.
    static constexpr const char* kRefusalKeys[8] = {nullptr,
                                                    "card_illegal_occupied",
                                                    "card_illegal_gem",
                                                    "card_illegal_no_own_arrow",
                                                    "card_illegal_blocking_arrow",
                                                    "card_illegal_no_room_row",
                                                    "card_illegal_no_room_column",
                                                    "card_illegal_invalid"};
    static constexpr const char* kStringKeys[] = {
        "card_illegal_occupied",       "card_illegal_gem",         "card_illegal_no_own_arrow",
        "card_illegal_blocking_arrow", "card_illegal_no_room_row", "card_illegal_no_room_column",
        "card_illegal_invalid",        "card_up",                  "card_down",
        "card_left",                   "card_right"};

    struct Setup {
        int32_t battleIndex = -1;       // a story battle of the card data, or -1
        uint32_t gemCount = 3;          // outside story matches
        const int32_t* decks = nullptr;  // two blocks of 12 identifiers, or none (cleared to 0)
        uint32_t seed = 0;              // nonzero seeds the match's generator in place of the clock
    };
    struct Gem {
        int32_t x = 0, y = 0;
    };

    CardGameManager() = default;
    ~CardGameManager();
    CardGameManager(const CardGameManager&) = delete;
    CardGameManager& operator=(const CardGameManager&) = delete;

    // The table set-up: bounds, gems, decks, first player. The hands stay empty until DealHands.
    void SetupTable(const Setup& setup);
    // Destroys every card of the table and hands.
    void ClearTable();
    // Three cards to each side, side 0 first.
    void DealHands();
    // Draws the side's next card into an empty slot; no draw past the deck. Answers whether a card came.
    bool RefillSlot(int32_t side, int32_t slot);

    void SetPendingMove(int32_t slot, int32_t x, int32_t y, int32_t sourceDx, int32_t sourceDy);
    // Move code 0 a plain placement, 1..4 a push along that direction (the source is the opposite step).
    void SetPendingMove(const CardAiMove& move);
    int32_t CheckPlacement();
    int32_t CheckPush(int32_t x, int32_t y, int32_t dx, int32_t dy);
    bool IsPushLegal(int32_t x, int32_t y, const CardGameCard* card, int32_t dx, int32_t dy) const;
    void ShiftLine(int32_t x, int32_t y, int32_t dx, int32_t dy);
    // Puts the selected card on the target and runs the three end tests; answers whether the match goes on.
    bool PlaceCard(CardGameCard* card);
    // The pending move of the side to move, whole: its check, its push and its placement. Answers the legality
    // code; a refused move changes nothing.
    int32_t PlayPendingMove();
    // Refills the slot the move emptied and passes the turn.
    void PassTurn();

    bool IsCenterFull();
    bool AreGemsOpen();
    bool HasAnyMove(int32_t side);
    bool CanLineOpen(int32_t x, int32_t y, int32_t dx, int32_t dy);
    bool IsGemCell(int32_t x, int32_t y) const;
    void CountGems(int32_t& side0, int32_t& side1) const;
    // 0 or 1 the side with more gems, 2 even.
    int32_t GetWinner() const;
    qzVec3 CellToWorld(int32_t x, int32_t y, int32_t layer) const;
    CardAiBoard BuildAiBoard() const;

    // The refusal's message for a legality code: the key's text, with the push's direction word for 3 to 6.
    static std::string RefusalText(int32_t code, int32_t pushDirection,
                                   const std::function<const char*(const char*)>& lookup);
    // Code of a step: 1 up, 2 left, 3 down, 4 right.
    static int32_t DirectionCode(int32_t dx, int32_t dy);

    bool IsCentre(int32_t x, int32_t y) const;
    bool InBounds(int32_t x, int32_t y) const;
    CardGameCard* GetCell(int32_t x, int32_t y) const { return m_cells[y * 5 + x]; }
    // Puts a card on a cell as it stands (table pictures and retries); the cell's card, if any, is destroyed.
    void PutCard(int32_t x, int32_t y, CardGameCard* card);
    void PutHandCard(int32_t side, int32_t slot, CardGameCard* card);
    void SetGems(const Gem* gems, int32_t count);
    void SetBounds(int32_t maxX, int32_t maxY);
    qzRandom& GetRandom() { return m_random; }

    CardGameCard* m_cells[25] = {};
    int32_t m_minX = 0, m_minY = 0, m_maxX = 5, m_maxY = 5;
    Gem m_gems[kMaxGems];
    int32_t m_gemCount = 0;
    CardGameCard* m_hands[2][kHandSize] = {};
    int32_t m_deck[2][CARD_MAX_COUNT] = {};
    int32_t m_handCardDeckIndex[2] = {};
    int32_t m_currPlayer = 0;
    int32_t m_selectedSlot = 0;
    int32_t m_targetX = 0, m_targetY = 0;
    int32_t m_sourceDx = 0, m_sourceDy = 0;
    bool m_centerFull = false;
    bool m_gemsLocked = false;
    bool m_noMoves = false;
    bool m_matchOver = false;
    int32_t m_blockX = -1, m_blockY = -1;
    int32_t m_battleIndex = -1;
    const CardBattleData* m_battle = nullptr;
    qzVec3 m_origin{0.0f, 0.0f, 0.0f};
    qzRandom m_random;
};
