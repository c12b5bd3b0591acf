#pragma once
// The computer opponent of the card game: a bounded tree search over a snapshot of the table, scored by an
// evaluation driven by a 42-entry parameter block. Stateless between calls; every call keeps its working state
// on its stack and in its own node pool, so calls may run on several threads at once.
#include <cstdint>
#include <memory>

class qzRandom;

// Card byte: bits 0..3 arrows along up, left, down, right; bit 4 occupied; bit 5 the side not to move.
namespace CardAiByte {
constexpr uint8_t kOccupied = 0x10;
constexpr uint8_t kOther = 0x20;
constexpr uint8_t kArrows = 0x0F;
}  // namespace CardAiByte

// The cells and the bounds: the block the search copies whenever it needs a scratch board.
struct CardAiGrid {
    uint8_t cells[25] = {};  // y * 5 + x
    int32_t minX = 0, minY = 0, maxX = 5, maxY = 5;
};

struct CardAiBoard {
    CardAiGrid grid;
    uint8_t gems[25] = {};
    uint8_t hands[2][3] = {};  // [0] the side to move, [1] the other side
};

// Five int32 in this order; also the layout of a scripted move record of the card data.
struct CardAiMove {
    int32_t slot = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t code = 5;  // 0 plain placement, 1..4 push up, left, down, right, 5 no move
    int32_t wins = 0;
};
static_assert(sizeof(CardAiMove) == 20, "a move record is 20 bytes");

// 32-bit entries read by index; 1 and 37 are integers, the others floats. The stored block has 44 entries.
struct CardAiParams {
    static constexpr uint32_t kStoredCount = 44;
    uint32_t m_words[kStoredCount] = {};

    float F(uint32_t index) const;
    int32_t I(uint32_t index) const { return static_cast<int32_t>(m_words[index]); }
    void SetF(uint32_t index, float value);
    void SetI(uint32_t index, int32_t value) { m_words[index] = static_cast<uint32_t>(value); }

    static const CardAiParams& Default();
};

// One node of the search tree.
struct CardAiNode {
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint8_t kCodeMask = 0x07;
    static constexpr uint8_t kWins = 0x08;
    static constexpr uint8_t kCut = 0x10;

    float value = 0.0f;
    uint16_t parent = kNone, firstChild = kNone, nextSibling = kNone;
    uint8_t card = 0;
    uint8_t position = 0;  // y * 8 + x
    uint8_t flags = 0;
    uint8_t mobility = 0;
};

class CardAiNodePool {
public:
    static constexpr uint16_t kSize = 512;

    CardAiNodePool();
    void Init();
    // A copy of the record under the parent, ordered: winning moves first, each run by value, highest first.
    // Answers the new node's index, or kNone when the pool is full (the record is dropped).
    uint16_t InsertChild(const CardAiNode& record, uint16_t parent);
    uint16_t Take();
    void Free(uint16_t index);
    bool HasFree() const { return m_firstFree != CardAiNode::kNone; }

    CardAiNode& operator[](uint16_t index) { return m_nodes[index]; }
    const CardAiNode& operator[](uint16_t index) const { return m_nodes[index]; }
    uint32_t GetLive() const { return m_live; }
    uint32_t GetPeak() const { return m_peak; }

private:
    std::unique_ptr<CardAiNode[]> m_nodes;
    uint16_t m_firstFree = 0;
    uint32_t m_live = 0;
    uint32_t m_peak = 0;
};

class CardAiCandidates {
public:
    static constexpr uint32_t kSize = 16;
    void Clear() { m_count = 0; }
    // Before the first entry with a smaller score; a full list loses its last entry.
    void Insert(float score, uint16_t node);

    float m_scores[kSize] = {};
    uint16_t m_nodes[kSize] = {};
    uint32_t m_count = 0;
};

// The search of one call, kept as an object so that tests can look at the tree it grew.
class CardAiSearch {
public:
    CardAiSearch(const CardAiBoard& board, const CardAiParams& params);

    // Grows the tree (min(P[1], 6) passes) and orders it; answers the root.
    void Grow();
    // Picks among the root's children as ChooseMove does; the draw is made only with two or more candidates.
    // The candidate list as it stood before the draw goes to *candidates when given.
    CardAiMove Pick(qzRandom* generator, CardAiCandidates* candidates = nullptr);

    // The tree, which tests may also build by hand.
    CardAiNodePool& GetPool() { return m_pool; }
    static constexpr uint16_t kRoot = 0;

    // The board operations, on any grid.
    static void ApplyMove(CardAiGrid& grid, uint8_t card, uint8_t position, uint8_t code);
    static bool CanPush(const CardAiGrid& grid, int32_t x, int32_t y, int32_t direction);
    static int32_t CountBlocked(const CardAiGrid& grid, int32_t x, int32_t y);
    static bool CanClearLine(const CardAiGrid& grid, int32_t x, int32_t y, int32_t direction);
    static int32_t CountSafe(const CardAiGrid& grid, int32_t x, int32_t y);
    static int32_t CountMobility(const CardAiGrid& grid, const uint8_t* gems, const uint8_t* hand);
    static float Evaluate(int32_t side, const CardAiGrid& grid, bool& wins, uint8_t& mobility, const uint8_t* gems,
                          const uint8_t* hand, const CardAiParams& params);

    void ReplayLine(uint16_t node, CardAiGrid& grid, uint8_t (&hands)[2][3]) const;
    void ExpandNode(uint16_t node, int32_t side, int32_t depth);
    void SearchPass(uint16_t first, int32_t side, int32_t depth);
    void BackUp(uint16_t first);

private:
    float Weight(int32_t level) const { return m_params.F(uint32_t(1 + level)); }

    const CardAiBoard& m_board;
    const CardAiParams& m_params;
    CardAiNodePool m_pool;
};

class CardAi {
public:
    // The move for the side to move in the snapshot. The draw comes from the generator when one is given, else
    // from the global generator, which only the main thread may step. The diagnostic flag changes nothing in
    // the result.
    static void ChooseMove(const CardAiBoard& board, CardAiMove& move, const CardAiParams& params, qzRandom* generator,
                           bool diagnostic);
};
