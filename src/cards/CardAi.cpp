/*
 * Picks a move in a card-pushing game by searching a few plies ahead on a grid of at most five by
 * five cells. ChooseMove runs Grow, then Pick. Grow calls SearchPass repeatedly, and each pass
 * adds a ply at the leaves through ExpandNode, with Evaluate scoring every new board for the side
 * that just moved. BackUp then brings the best replies to the front of their lists, and Pick
 * blends values along those front lines and draws among the candidates. Nodes come from a fixed
 * pool and store only a move, so ReplayLine rebuilds the board when one is expanded.
 */
#include "cards/CardAi.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "qzAssert.h"
#include "qzRandom.h"

namespace {
using namespace CardAiByte;

// Up, left, down, right; the next direction turns (dx, dy) into (dy, -dx).
constexpr int32_t kStepX[4] = {0, -1, 0, 1};
constexpr int32_t kStepY[4] = {-1, 0, 1, 0};
constexpr int32_t kMaxPasses = 6;
constexpr int32_t kMaxLineLevels = 5;

// Static initialisers run on the main thread: the global generator is only stepped from there.
const std::thread::id s_mainThread = std::this_thread::get_id();

int32_t NextDirection(int32_t d) { return (d + 1) & 3; }
int32_t PreviousDirection(int32_t d) { return (d + 3) & 3; }
int32_t Opposite(int32_t d) { return (d + 2) & 3; }
uint8_t Arrow(int32_t d) { return uint8_t(1u << d); }

bool InArray(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < 5 && y < 5; }
// Tells whether a cell lies strictly inside the bounds, where cards are played; the ring around it
// only receives cards pushed out. Bounds of 0 to 5 make 1 to 3 the centre. InArray belongs to the
// test because Cell indexes without a check.
bool IsCentre(const CardAiGrid& g, int32_t x, int32_t y) {
    return x > g.minX && x < g.maxX - 1 && y > g.minY && y < g.maxY - 1 && InArray(x, y);
}
bool InBounds(const CardAiGrid& g, int32_t x, int32_t y) {
    return x >= g.minX && x < g.maxX && y >= g.minY && y < g.maxY && InArray(x, y);
}
uint8_t Cell(const CardAiGrid& g, int32_t x, int32_t y) { return g.cells[y * 5 + x]; }
bool Occupied(uint8_t card) { return (card & kOccupied) != 0; }

// An empty slot counts as a card with every arrow.
bool HandHasArrow(const uint8_t* hand, int32_t d) {
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (!Occupied(hand[slot]) || (hand[slot] & Arrow(d))) return true;
    }
    return false;
}

int32_t Bits(uint32_t mask) { return __builtin_popcount(mask); }
}  // namespace

// Floats and integers share the same 32-bit words. Copying the bytes reads one as the other
// without breaking the aliasing rules.
float CardAiParams::F(uint32_t index) const {
    float value;
    memcpy(&value, &m_words[index], sizeof(value));
    return value;
}

void CardAiParams::SetF(uint32_t index, float value) { memcpy(&m_words[index], &value, sizeof(value)); }

const CardAiParams& CardAiParams::Default() {
    static const CardAiParams params = [] {
        const float values[kStoredCount] = {0.0f, 0.0f,  0.3f, 0.4f,  0.5f, 0.6f,  0.7f, 0.0f,   0.0f, 0.0f, 0.25f,
                                            10.0f, 0.0f, 0.0f, 0.0f,  -2.0f, -8.0f, 1.0f, 2.0f,  4.0f, 16.0f, 32.0f,
                                            1.0f, 1.25f, 1.5f, 4.5f,  -5.0f, 0.0f, -0.5f, 0.5f,  -0.75f, -0.5f, 0.1f,
                                            0.1f, 0.5f,  0.0f, -0.2f, 0.0f,  10.0f, -1.0f, 16.0f, 8.0f, 2.0f,  0.1f};
        CardAiParams block;
        for (uint32_t i = 0; i < kStoredCount; ++i) block.SetF(i, values[i]);
        // Words 0, 1 and 37 are read as integers, so the float placeholders written above are
        // replaced here. Word 1 is the number of search passes and word 37 the mobility mark used
        // by Evaluate.
        block.SetI(0, 0);
        block.SetI(1, 6);
        block.SetI(37, 4);
        return block;
    }();
    return params;
}

// ---- node pool and candidate list ----

CardAiNodePool::CardAiNodePool() : m_nodes(new CardAiNode[kSize]) { Init(); }

// Chains all nodes into a free list through nextSibling, so index 0 is the first one Take hands
// out.
void CardAiNodePool::Init() {
    for (uint16_t i = 0; i < kSize; ++i) {
        m_nodes[i] = CardAiNode();
        m_nodes[i].nextSibling = uint16_t(i + 1 < kSize ? i + 1 : CardAiNode::kNone);
    }
    m_firstFree = 0;
    m_live = m_peak = 0;
}

// Returns a cleared node, or kNone when the pool is used up; callers must check.
uint16_t CardAiNodePool::Take() {
    const uint16_t index = m_firstFree;
    if (index == CardAiNode::kNone) return index;
    m_firstFree = m_nodes[index].nextSibling;
    m_nodes[index] = CardAiNode();
    m_peak = std::max(m_peak, ++m_live);
    return index;
}

// Overwrites nextSibling with the free-list link, so a caller walking a sibling list must read the
// next index first and unlink the node itself.
void CardAiNodePool::Free(uint16_t index) {
    m_nodes[index].nextSibling = m_firstFree;
    m_firstFree = index;
    --m_live;
}

// Links a copy of the record into the parent's children, winning moves first and each group by
// falling value. A win worth 1 therefore stands before a plain move worth 9. Equal values keep
// their order of insertion. When the pool is full nothing is linked and kNone comes back. The
// trimming in ExpandNode and the thresholds in SearchPass depend on this order.
uint16_t CardAiNodePool::InsertChild(const CardAiNode& record, uint16_t parent) {
    const uint16_t index = Take();
    if (index == CardAiNode::kNone) return index;
    const bool wins = (record.flags & CardAiNode::kWins) != 0;
    uint16_t previous = CardAiNode::kNone;
    uint16_t current = m_nodes[parent].firstChild;
    while (current != CardAiNode::kNone) {
        const CardAiNode& other = m_nodes[current];
        const bool otherWins = (other.flags & CardAiNode::kWins) != 0;
        if (wins && (!otherWins || other.value < record.value)) break;
        if (!wins && !otherWins && other.value < record.value) break;
        previous = current;
        current = other.nextSibling;
    }
    CardAiNode& node = m_nodes[index];
    node = record;
    node.parent = parent;
    node.firstChild = CardAiNode::kNone;
    node.nextSibling = current;
    if (previous == CardAiNode::kNone) m_nodes[parent].firstChild = index;
    else m_nodes[previous].nextSibling = index;
    return index;
}

// Keeps the list sorted by falling score, with equals behind those already there. A full list
// drops its last entry, or ignores the newcomer if that would come last.
void CardAiCandidates::Insert(float score, uint16_t node) {
    uint32_t at = 0;
    while (at < m_count && m_scores[at] >= score) ++at;
    if (at >= kSize) return;
    const uint32_t last = std::min(m_count, kSize - 1);
    for (uint32_t i = last; i > at; --i) {
        m_scores[i] = m_scores[i - 1];
        m_nodes[i] = m_nodes[i - 1];
    }
    m_scores[at] = score;
    m_nodes[at] = node;
    m_count = std::min(m_count + 1, kSize);
}

// ---- board operations ----

void CardAiSearch::ApplyMove(CardAiGrid& grid, uint8_t card, uint8_t position, uint8_t code) {
    // Positions pack as y * 8 + x while cells use y * 5 + x: (3, 2) is position 19 but cell 13.
    const int32_t x = position % 8, y = position / 8;
    // Code 0 lays the card on the cell; 1 to 4 push in direction code - 1. Nothing checks legality
    // here, so callers test with CanPush first.
    if (code >= 1 && code <= 4) {
        const int32_t d = code - 1;
        uint8_t carried = grid.cells[y * 5 + x];
        int32_t cx = x, cy = y;
        // Each card moves one cell on and picks up the one it lands on, until an empty cell ends
        // the chain. Pushing right into A, B, empty leaves the new card, A, B.
        while (carried) {
            cx += kStepX[d];
            cy += kStepY[d];
            if (!InArray(cx, cy)) break;
            std::swap(carried, grid.cells[cy * 5 + cx]);
            // A card that reaches the ring stays there and the chain stops; anything it displaced
            // from the ring is gone.
            if (cx <= grid.minX || cy <= grid.minY || cx >= grid.maxX - 1 || cy >= grid.maxY - 1) break;
        }
    }
    grid.cells[y * 5 + x] = card;
}

// Walks the line from (x, y) in the push direction. An empty centre cell absorbs the push, and a
// card whose arrow points back against it stops it. If every centre card gives way, the ring cell
// beyond must be inside the bounds and empty.
bool CardAiSearch::CanPush(const CardAiGrid& grid, int32_t x, int32_t y, int32_t direction) {
    while (IsCentre(grid, x, y)) {
        const uint8_t card = Cell(grid, x, y);
        if (!Occupied(card)) return true;
        if (card & Arrow(Opposite(direction))) return false;
        x += kStepX[direction];
        y += kStepY[direction];
    }
    return InBounds(grid, x, y) && !Occupied(Cell(grid, x, y));
}

int32_t CardAiSearch::CountBlocked(const CardAiGrid& grid, int32_t x, int32_t y) {
    int32_t blocked = 0;
    for (int32_t d = 0; d < 4; ++d) blocked += CanPush(grid, x, y, d) ? 0 : 1;
    return blocked;
}

// Walks from the cell itself towards direction and succeeds on reaching an empty cell. Each card
// on the way must be pushable to at least one side; one that is not, or the end of the centre,
// means failure.
bool CardAiSearch::CanClearLine(const CardAiGrid& grid, int32_t x, int32_t y, int32_t direction) {
    while (IsCentre(grid, x, y)) {
        if (!Occupied(Cell(grid, x, y))) return true;
        if (!CanPush(grid, x, y, NextDirection(direction)) && !CanPush(grid, x, y, PreviousDirection(direction))) {
            return false;
        }
        x += kStepX[direction];
        y += kStepY[direction];
    }
    return false;
}

int32_t CardAiSearch::CountSafe(const CardAiGrid& grid, int32_t x, int32_t y) {
    int32_t safe = 0;
    for (int32_t d = 0; d < 4; ++d) safe += (!CanPush(grid, x, y, d) && !CanClearLine(grid, x, y, d)) ? 1 : 0;
    return safe;
}

// Counts the moves open to a hand: one for each empty cell without a gem, and one for each
// direction in which a card can be pushed and the hand has the arrow. Grow uses it to give the
// root its mobility.
int32_t CardAiSearch::CountMobility(const CardAiGrid& grid, const uint8_t* gems, const uint8_t* hand) {
    int32_t mobility = 0;
    for (int32_t y = grid.minY + 1; y < grid.maxY - 1; ++y) {
        for (int32_t x = grid.minX + 1; x < grid.maxX - 1; ++x) {
            if (!Occupied(Cell(grid, x, y))) {
                mobility += gems[y * 5 + x] ? 0 : 1;
                continue;
            }
            for (int32_t d = 0; d < 4; ++d) mobility += (HandHasArrow(hand, d) && CanPush(grid, x, y, d)) ? 1 : 0;
        }
    }
    return mobility;
}

// Scores a board for side, which has just moved; hand belongs to the side that replies. On entry
// mobility holds the parent's count and sets the weight t; on return it holds the replies counted
// on this board. The total sums one score per centre cell, and wins is set apart from it.
float CardAiSearch::Evaluate(int32_t side, const CardAiGrid& grid, bool& wins, uint8_t& mobility, const uint8_t* gems,
                             const uint8_t* hand, const CardAiParams& P) {
    const uint8_t mask = side == 1 ? kOther : 0;
    auto own = [mask](uint8_t card) { return ((card ^ mask) & kOther) == 0; };
    // Not normalised: the late-game weight grows with how far the mobility fell below the mark.
    const int32_t mark = P.I(37);
    // With the default mark of 4, a parent mobility of 1 gives t = 3. An own card on a gem with
    // three blocked directions then scores (1 - 3) * 0.25 + 3 * 16 = 47.5, against 0.25 when t is
    // 0.
    const float t = mobility < mark ? float(mark - int32_t(mobility)) : 0.0f;
    const int32_t width = grid.maxX - grid.minX - 2;

    float total = 0.0f;
    int32_t m = 0, occupied = 0, gemCells = 0, deadGems = 0, ownOnGem = 0, oppOnGem = 0, locked = 0;
    wins = false;
    for (int32_t y = grid.minY + 1; y < grid.maxY - 1; ++y) {
        for (int32_t x = grid.minX + 1; x < grid.maxX - 1; ++x) {
            const uint8_t card = Cell(grid, x, y);
            float score = 0.0f;
            if (Occupied(card)) {
                ++occupied;
                const bool mine = own(card);
                if (gems[y * 5 + x]) {
                    ++gemCells;
                    const int32_t J = CountBlocked(grid, x, y);
                    if (!mine) {
                        ++oppOnGem;
                        score = (1.0f - t) * P.F(12 + J) - t * P.F(17 + J);
                    } else {
                        ++ownOnGem;
                        score = (1.0f - t) * P.F(7 + J) + t * P.F(17 + J);
                        // All four directions are safe exactly when the card cannot be pushed in
                        // any of them, because CanClearLine then fails on the card's own cell.
                        if (CountSafe(grid, x, y) == 4) ++locked;
                    }
                } else {
                    for (int32_t d = 0; d < 4; ++d) {
                        const int32_t nx = x + kStepX[d], ny = y + kStepY[d];
                        if (!InArray(nx, ny) || !gems[ny * 5 + nx]) continue;
                        // Without an arrow pointing away from the gem, this card gives way to a
                        // push towards it and could be driven onto the gem cell.
                        if (!(card & Arrow(Opposite(d)))) {
                            if (CanPush(grid, nx, ny, d)) {
                                score += P.F(mine ? 27 : 28);
                                // Tries that push on a copy to see whether the card would be stuck
                                // on the gem, blocked on all four sides.
                                CardAiGrid scratch = grid;
                                ApplyMove(scratch, card, uint8_t(ny * 8 + nx), uint8_t(d + 1));
                                if (CountBlocked(scratch, nx, ny) == 4) score += P.F(mine ? 29 : 30);
                            }
                            continue;
                        }
                        const uint8_t neighbour = Cell(grid, nx, ny);
                        if (!Occupied(neighbour)) {
                            score += P.F(mine ? 32 : 33);
                        } else if (!own(neighbour)) {
                            // This card's arrow towards the gem stops the opposing card there from
                            // being pushed out this way, which by default costs the side 0.2.
                            if (card & Arrow(d)) score += P.F(36);
                        } else if (!(neighbour & Arrow(d)) && (card & Arrow(d))) {
                            // The own card on the gem has no arrow of its own against a push this
                            // way, so this card is what holds it. By default that earns 0.5, or
                            // nothing if the gem card can still be pushed out sideways.
                            const bool sideways = CanPush(grid, nx, ny, NextDirection(d)) ||
                                                  CanPush(grid, nx, ny, PreviousDirection(d));
                            score += P.F(sideways ? 35 : 34);
                        }
                    }
                }
                for (int32_t d = 0; d < 4; ++d) m += (HandHasArrow(hand, d) && CanPush(grid, x, y, d)) ? 1 : 0;
            } else {
                // An empty cell counts as one reply, here even when it holds a gem, unlike in
                // CountMobility.
                ++m;
                if (gems[y * 5 + x]) {
                    ++gemCells;
                    uint32_t ownMask = 0, oppMask = 0, blocked = 0;
                    bool reachable = false;
                    for (int32_t d = 0; d < 4; ++d) {
                        const int32_t nx = x + kStepX[d], ny = y + kStepY[d];
                        if (!IsCentre(grid, nx, ny)) continue;
                        const uint8_t neighbour = Cell(grid, nx, ny);
                        if (Occupied(neighbour)) {
                            // An empty gem cell cannot be played on directly, so what matters is
                            // which neighbours could be pushed onto it.
                            if (CanPush(grid, nx, ny, Opposite(d))) {
                                reachable = true;
                                (own(neighbour) ? ownMask : oppMask) |= 1u << d;
                            } else {
                                blocked |= 1u << d;
                            }
                        } else if (!gems[ny * 5 + nx]) {
                            // A card could be laid on this empty neighbour and pushed onto the gem
                            // later.
                            reachable = true;
                        }
                    }
                    // Four blocked neighbours shut everyone out; with no own pusher and only
                    // opposing or blocked neighbours, the gem is open to the opponent alone.
                    // Otherwise own pushers and blocked sides add up: one of each reads word 23,
                    // by default 1.25.
                    if (blocked == 15) score = P.F(31);
                    else if (ownMask == 0 && (oppMask | blocked) == 15) score = P.F(26);
                    else if (ownMask != 0) score = P.F(uint32_t(21 + Bits(ownMask) + Bits(blocked)));
                    if (!reachable) ++deadGems;
                }
            }
            total += score;
        }
    }
    // Holding more than half of the gems still in play for good decides the game: 2 locked out of
    // 3 gives 4 > 3. Empty gem cells that nothing can reach are left out of the count. Failing
    // that, a full centre is decided by who covers more gems.
    if (2 * locked > gemCells - deadGems) wins = true;
    else if (occupied == width * width || m == 0) wins = ownOnGem > oppOnGem;
    mobility = uint8_t(std::min(m, 255));
    return total;
}

// ---- the search ----

CardAiSearch::CardAiSearch(const CardAiBoard& board, const CardAiParams& params) : m_board(board), m_params(params) {}

// Rebuilds the board and both hands as they stand after the node's move. Parent links run from
// last move to first, so the path is collected and then replayed backwards from the root's side.
void CardAiSearch::ReplayLine(uint16_t node, CardAiGrid& grid, uint8_t (&hands)[2][3]) const {
    grid = m_board.grid;
    // hands is a reference to the whole array, so sizeof covers both hands.
    memcpy(hands, m_board.hands, sizeof(hands));
    uint16_t line[kMaxPasses + 1];
    int32_t length = 0;
    for (uint16_t n = node; n != kRoot && n != CardAiNode::kNone && length <= kMaxPasses; n = m_pool[n].parent) {
        line[length++] = n;
    }
    for (int32_t i = length - 1; i >= 0; --i) {
        const CardAiNode& step = m_pool[line[i]];
        ApplyMove(grid, step.card, step.position, step.flags & CardAiNode::kCodeMask);
        uint8_t* hand = hands[(step.card & kOther) ? 1 : 0];
        for (int32_t slot = 0; slot < 3; ++slot) {
            // Only the first match is cleared, so a second identical card stays in the hand.
            if (hand[slot] == step.card) {
                hand[slot] = 0;
                break;
            }
        }
    }
}

// Adds the moves of side as children of the node, at ply depth. Odd plies belong to side 0, the
// player the move is chosen for, and even ones to the opponent.
void CardAiSearch::ExpandNode(uint16_t node, int32_t side, int32_t depth) {
    CardAiGrid grid;
    uint8_t hands[2][3];
    ReplayLine(node, grid, hands);
    const uint8_t* gems = m_board.gems;
    const uint8_t* hand = hands[side];
    const uint8_t parentMobility = m_pool[node].mobility;

    auto generate = [&](uint8_t card, int32_t x, int32_t y, uint8_t code) {
        if (!m_pool.HasFree()) return false;
        CardAiGrid scratch = grid;
        const uint8_t position = uint8_t(y * 8 + x);
        ApplyMove(scratch, card, position, code);
        bool wins = false;
        // Evaluate reads the parent's count from this variable before overwriting it with the
        // child's.
        uint8_t mobility = parentMobility;
        CardAiNode record;
        record.value = Evaluate(side, scratch, wins, mobility, gems, hands[1 - side], m_params);
        record.flags = code;
        if (wins) {
            record.flags |= CardAiNode::kWins;
            // Only side 0's wins at plies 1, 3 and 5 take a bonus, from words 39, 40 and 41. The
            // default for ply 1 is -1, which adds nothing here; Pick reads that negative value as
            // a win that overrides other lines.
            if ((depth & 1) && depth <= kMaxLineLevels) {
                const float bonus = m_params.F(uint32_t(39 + depth / 2));
                if (bonus >= 0.0f) record.value += bonus;
            }
        }
        record.card = card;
        record.position = position;
        record.mobility = mobility;
        m_pool.InsertChild(record, node);
        return true;
    };

    bool room = true;
    for (int32_t y = grid.minY + 1; y < grid.maxY - 1 && room; ++y) {
        for (int32_t x = grid.minX + 1; x < grid.maxX - 1 && room; ++x) {
            const uint8_t cell = Cell(grid, x, y);
            // An empty gem cell cannot be played on; a card gets there only by being pushed.
            if (!Occupied(cell) && gems[y * 5 + x]) continue;
            for (int32_t slot = 0; slot < 3 && room; ++slot) {
                const uint8_t card = hand[slot];
                if (!card) continue;
                if (!Occupied(cell)) {
                    room = generate(card, x, y, 0);
                    continue;
                }
                for (int32_t d = 0; d < 4 && room; ++d) {
                    // A push needs the arrow on the played card as well as a line that gives way.
                    if ((card & Arrow(d)) && CanPush(grid, x, y, d)) room = generate(card, x, y, uint8_t(d + 1));
                }
            }
        }
    }

    // Deeper plies keep only their best few replies.
    const int32_t keep = depth == 1 ? -1 : depth == 2 ? 4 : 2;
    // The first ply keeps every move, since Pick chooses among them.
    if (keep < 0) return;
    int32_t kept = 0;
    uint16_t previous = CardAiNode::kNone;
    for (uint16_t child = m_pool[node].firstChild; child != CardAiNode::kNone;) {
        // Read before Free, which reuses the link for the free list.
        const uint16_t next = m_pool[child].nextSibling;
        if (kept < keep) {
            ++kept;
            previous = child;
        } else {
            m_pool.Free(child);
        }
        child = next;
    }
    // Ends the list at the last kept child, as its old link leads to a freed node.
    if (previous != CardAiNode::kNone) m_pool[previous].nextSibling = CardAiNode::kNone;
}

// Visits a sibling list at ply depth, where side is the one to move next. Nodes with children are
// descended into and leaves are expanded, so a pass adds at most one ply to a line.
void CardAiSearch::SearchPass(uint16_t first, int32_t side, int32_t depth) {
    uint16_t last = first;
    while (m_pool[last].nextSibling != CardAiNode::kNone) last = m_pool[last].nextSibling;
    const float hi = m_pool[first].value;
    const float lo = last == first ? 0.0f : m_pool[last].value;
    // Below the first ply, values in the lower half of the range are cut: hi 10 and lo 2 give
    // 5.95. The 0.1 keeps siblings of equal value alive, as two 3s give 2.95. A lone sibling takes
    // lo as 0, so a single -1 gets -0.55 and is cut.
    const float threshold = depth == 1 ? lo - 1.0f : (lo + hi - 0.1f) * 0.5f;
    int32_t counter = 0;
    for (uint16_t n = first; n != CardAiNode::kNone; n = m_pool[n].nextSibling) {
        if (!m_pool.HasFree()) return;
        CardAiNode& node = m_pool[n];
        if (node.value <= threshold) {
            node.flags |= CardAiNode::kCut;
            continue;
        }
        if (node.firstChild != CardAiNode::kNone) {
            SearchPass(node.firstChild, 1 - side, depth + 1);
        } else if (!(node.flags & CardAiNode::kWins) && (depth < 2 || counter < 3)) {
            ExpandNode(n, side, depth + 1);
        }
        // Counts every sibling that was not cut, wins included; from ply 2 on, only the first
        // three may be expanded.
        ++counter;
    }
}

// Works from the leaves up, so each child's front line is settled before its siblings are compared
// by it. The best child then moves to the front of its list.
void CardAiSearch::BackUp(uint16_t first) {
    for (uint16_t n = first; n != CardAiNode::kNone; n = m_pool[n].nextSibling) {
        const uint16_t firstChild = m_pool[n].firstChild;
        if (firstChild == CardAiNode::kNone) continue;
        BackUp(firstChild);
        const uint8_t firstWins = m_pool[firstChild].flags & CardAiNode::kWins;
        uint16_t best = CardAiNode::kNone, bestPrevious = CardAiNode::kNone, previous = CardAiNode::kNone;
        float bestScore = 0.0f;
        for (uint16_t child = firstChild; child != CardAiNode::kNone; child = m_pool[child].nextSibling) {
            const CardAiNode& node = m_pool[child];
            // Winning moves are compared only with each other, as are plain ones. The first change
            // of kind, or the first cut node, ends the comparison.
            if ((node.flags & CardAiNode::kCut) || (node.flags & CardAiNode::kWins) != firstWins) break;
            float score = node.value;
            float sign = -1.0f;
            uint16_t g = node.firstChild;
            for (int32_t level = 1; level <= kMaxLineLevels && g != CardAiNode::kNone; ++level) {
                const float w = Weight(level);
                // Each value is from the view of the side that made the move, so replies count as
                // negative and the sign alternates down the line.
                score = w * score + (1.0f - w) * sign * m_pool[g].value;
                sign = -sign;
                g = m_pool[g].firstChild;
            }
            if (best == CardAiNode::kNone || score > bestScore) {
                best = child;
                bestPrevious = previous;
                bestScore = score;
            }
            previous = child;
        }
        if (best != CardAiNode::kNone && best != firstChild) {
            // best is not the first child here, so bestPrevious is a real node and can be linked
            // past it.
            m_pool[bestPrevious].nextSibling = m_pool[best].nextSibling;
            m_pool[best].nextSibling = firstChild;
            m_pool[n].firstChild = best;
        }
    }
}

void CardAiSearch::Grow() {
    m_pool.Init();
    const uint16_t root = m_pool.Take();
    // As a lone sibling the root gets the threshold (0 + 1 - 0.1) / 2 = 0.45; the value 1 keeps it
    // from being cut.
    m_pool[root].value = 1.0f;
    m_pool[root].mobility = uint8_t(std::min(CountMobility(m_board.grid, m_board.gems, m_board.hands[0]), 255));
    // The path array in ReplayLine is sized by kMaxPasses, so a larger parameter must not deepen
    // the tree further.
    const int32_t passes = std::min(m_params.I(1), kMaxPasses);
    for (int32_t pass = 0; pass < passes; ++pass) SearchPass(root, 0, 0);
    BackUp(root);
}

// Follows the front line under each first-ply move, gathers candidates and draws one. It needs
// Grow to have run, and returns a default move if the root has no children.
CardAiMove CardAiSearch::Pick(qzRandom* generator, CardAiCandidates* candidatesOut) {
    CardAiMove move;
    const uint16_t firstChild = m_pool[kRoot].firstChild;
    if (firstChild == CardAiNode::kNone) return move;

    // The best line so far: its score, depth, win depth and loss depth (-1: none).
    float bestV = -1000.0f;
    // A best loss depth of 0 is worse than any real one, so the first line examined always
    // replaces these starting values and there is always a candidate.
    int32_t bestD = 0, bestC = -1, bestE = 0;
    CardAiCandidates candidates;
    for (uint16_t k = firstChild; k != CardAiNode::kNone; k = m_pool[k].nextSibling) {
        const CardAiNode& node = m_pool[k];
        float v = node.value;
        int32_t D = 1, E = -1;
        const bool wins = (node.flags & CardAiNode::kWins) != 0;
        int32_t C = wins ? 1 : -1;
        if (!wins) {
            uint16_t g = node.firstChild;
            for (int32_t level = 1; level <= kMaxLineLevels && g != CardAiNode::kNone; ++level) {
                const float w = Weight(level);
                const float value = m_pool[g].value;
                // Odd levels are the opponent's replies and subtract. With w = 0.4, v = 5 and a
                // reply worth 3, v becomes 2 - 1.8 = 0.2.
                v = (level & 1) ? w * v - (1.0f - w) * value : w * v + (1.0f - w) * value;
                D = level + 1;
                if (m_pool[g].flags & CardAiNode::kWins) {
                    ((level & 1) ? E : C) = level + 1;
                    break;
                }
                g = m_pool[g].firstChild;
            }
        }
        const bool V = v > bestV;
        const bool Aw = C >= 0 && (bestC < 0 || C <= bestC);
        // A quicker win whose bonus word is negative takes over whatever its score; with the
        // defaults that is a win on the first move.
        const bool Bw = C >= 0 && (bestC < 0 || C < bestC) && m_params.F(uint32_t(39 + C / 2)) < 0.0f;
        // Between two losing lines the later loss is better, and the score settles equal depths.
        const bool Ew = bestE >= 0 && E >= 0 && (E > bestE || (E == bestE && V));
        const bool Dw = D >= bestD;
        // Once a line without a loss has been found, bestE is -1 and every losing line is skipped
        // here.
        if (E >= 0 && !Ew) continue;
        // Earlier candidates are dropped when this line wins outright, avoids the loss they run
        // into, or at least delays it.
        if (Bw || (bestE >= 0 && (E < 0 || E > bestE))) candidates.Clear();
        candidates.Insert(v, k);
        if ((Aw && V) || Bw || Ew || (E < 0 && bestE >= 0) || (bestC < 0 && Dw && V)) {
            bestV = v;
            bestD = D;
            bestC = C;
            bestE = E;
        }
    }

    // Copied before the scores are stretched below, so the caller sees the blended values.
    if (candidatesOut) *candidatesOut = candidates;
    uint32_t chosen = 0;
    const uint32_t n = candidates.m_count;
    // A single candidate is taken without drawing a random number.
    if (n >= 2) {
        float* s = candidates.m_scores;
        const float low = s[n - 1];
        float acc = 0.0f;
        for (int32_t j = int32_t(n) - 2; j >= 0; --j) {
            // Adds up the distances from the lowest score to stretch the gaps: 5, 3, 2 becomes 9,
            // 4, 2.
            acc += s[j] - low;
            s[j] += acc;
        }
        uint32_t next;
        if (generator) {
            next = generator->Next();
        } else {
            // A search on another thread must bring its own generator.
            QZ_ASSERT_TEXT(std::this_thread::get_id() == s_mainThread,
                           "CardAi: the global generator off the main thread");
            next = qzRandomInt();
        }
        const uint32_t r = (next & 0x7FFFFFFFu) % 271u;
        // With the scores 9, 4, 2 and the default factor 10, r = 0 gives H = 9 and picks the
        // first, while r = 20 gives about 3.83 and picks the second. An H below every score leaves
        // the last.
        const float H = s[0] - (s[0] - low) * float(r) * m_params.F(38) / 271.0f;
        chosen = n - 1;
        for (uint32_t j = 0; j + 1 < n; ++j) {
            if (s[j + 1] <= H) {
                chosen = j;
                break;
            }
        }
    }
    const CardAiNode& node = m_pool[candidates.m_nodes[chosen]];
    move.slot = 0;
    for (int32_t slot = 0; slot < 3; ++slot) {
        const uint8_t card = m_board.hands[0][slot];
        // Only the arrows are compared, so of two hand cards with equal arrows the first slot is
        // reported.
        if (card && (card & kArrows) == (node.card & kArrows)) {
            move.slot = slot;
            break;
        }
    }
    move.x = node.position % 8;
    move.y = node.position / 8;
    move.code = node.flags & CardAiNode::kCodeMask;
    move.wins = (node.flags & CardAiNode::kWins) ? 1 : 0;
    return move;
}

// Runs a whole search on a tree of its own and overwrites move. A null generator makes Pick use
// the global one, which ties the call to the main thread.
void CardAi::ChooseMove(const CardAiBoard& board, CardAiMove& move, const CardAiParams& params, qzRandom* generator,
                        bool diagnostic) {
    (void)diagnostic;
    CardAiSearch search(board, params);
    search.Grow();
    move = search.Pick(generator);
}
