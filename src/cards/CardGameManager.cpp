/*
 * Keeps the table and applies the rules of placing, pushing and winning. SetupTable clears the
 * table, places the gems, prepares the decks and picks the first player, and DealHands then fills
 * the hands. For a turn, SetPendingMove stores the move, PlayPendingMove checks it, shifts the
 * line and places the card, and PassTurn refills the hand and changes sides. Cells and hands own
 * their cards through plain pointers, so a card must sit in one place at a time. PlaceCard
 * refreshes the end flags after a move.
 */
#include "cards/CardGameManager.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "qzAssert.h"
#include "qzLocalizedFormat.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"

namespace {
// Up, left, down, right, as (dx, dy); the next turns (dx, dy) into (dy, -dx).
constexpr int32_t kDirX[4] = {0, -1, 0, 1};
// Entry d belongs to direction code d + 1, and DirectionCode returns that code for the same step:
// (-1, 0) is entry 1 and code 2. AreGemsOpen relies on this match.
constexpr int32_t kDirY[4] = {-1, 0, 1, 0};
constexpr float kCellWidth = 4.5f;
constexpr float kBorderLowering = 0.75f;
}  // namespace


// Rows grow downwards, so a positive dy is down. A step of (0, 0) would read as up, which is why
// the push checks rule it out first.
int32_t CardGameManager::DirectionCode(int32_t dx, int32_t dy) {
    if (dx == 0) return dy > 0 ? 3 : 1;
    return dx > 0 ? 4 : 2;
}

// The centre is the table without its outermost ring: cells 1 to 3 each way on a 5 by 5 table, 1
// and 2 on a 4 by 4 one. Moves target the centre, while pushed cards may come to rest on the ring.
bool CardGameManager::IsCentre(int32_t x, int32_t y) const {
    return x > m_minX && x < m_maxX - 1 && y > m_minY && y < m_maxY - 1;
}

bool CardGameManager::InBounds(int32_t x, int32_t y) const {
    return x >= m_minX && x < m_maxX && y >= m_minY && y < m_maxY;
}

void CardGameManager::ClearTable() {
    for (CardGameCard*& card : m_cells) {
        delete card;
        card = nullptr;
    }
    for (auto& hand : m_hands) {
        for (CardGameCard*& card : hand) {
            delete card;
            card = nullptr;
        }
    }
}

// Takes ownership of the card and deletes the one it replaces, so the card must not already be
// held by a cell or hand. Null empties the cell.
void CardGameManager::PutCard(int32_t x, int32_t y, CardGameCard* card) {
    delete m_cells[y * 5 + x];
    m_cells[y * 5 + x] = card;
    if (card) card->SetPosition(CellToWorld(x, y, 1));
}

void CardGameManager::PutHandCard(int32_t side, int32_t slot, CardGameCard* card) {
    delete m_hands[side][slot];
    m_hands[side][slot] = card;
}

void CardGameManager::SetGems(const Gem* gems, int32_t count) {
    m_gemCount = std::min(count, kMaxGems);
    for (int32_t i = 0; i < m_gemCount; ++i) m_gems[i] = gems[i];
}

// The upper bounds are exclusive. The array keeps a stride of 5 on a smaller table too, so (1, 2)
// is index 11 on both sizes.
void CardGameManager::SetBounds(int32_t maxX, int32_t maxY) {
    m_minX = m_minY = 0;
    m_maxX = maxX;
    m_maxY = maxY;
}

// The order of draws matters for a replay: m_random gives the gem cells first and then the
// starting player. The shuffle draws from the global generator, so this seed alone does not fix
// the decks.
void CardGameManager::SetupTable(const Setup& setup) {
    ClearTable();
    SetBounds(5, 5);
    m_handCardDeckIndex[0] = m_handCardDeckIndex[1] = 0;
    m_centerFull = m_gemsLocked = m_noMoves = m_matchOver = false;
    m_blockX = m_blockY = -1;
    m_origin = qzVec3(0.0f, 0.0f, 0.0f);
    m_battleIndex = setup.battleIndex;
    m_battle = setup.battleIndex >= 0 ? CardDataManager::GetBattle(uint32_t(setup.battleIndex)) : nullptr;
    if (const CardTableLayout* layout = CardDataManager::GetLayout(m_battle)) {
        if (CardLayoutIsSmall(layout->m_name)) SetBounds(4, 4);
        m_origin = qzVec3(layout->m_originX, layout->m_originY, 0.0f);
    }
    // Unseeded tables take the application's clock, which the headless run counts, so a replay deals the same.
    uint32_t (*const ticks)() = qzWorldManager::s_appHooks.m_getTicks;
    uint32_t seed = setup.seed ? setup.seed : ticks ? ticks() : SDL_GetTicks();
    // A battle's own non-zero seed wins over both the set-up's seed and the clock.
    if (m_battle && m_battle->m_seed != 0) seed = uint32_t(m_battle->m_seed);
    m_random.Seed(seed);

    // Gems: the record's cells, or distinct random centre cells.
    m_gemCount = 0;
    const uint32_t wanted = m_battle ? m_battle->m_gemCount : setup.gemCount;
    if (m_battle && m_battle->m_gemStartPos[0] >= 0) {
        for (uint32_t i = 0; i < wanted && i < CardDataLimits::kMaxGivenGems; ++i) {
            // Given cells are row by row with a stride of 5: 17 becomes x 2, y 3.
            const int32_t cell = m_battle->m_gemStartPos[i];
            m_gems[m_gemCount++] = Gem{cell % 5, cell / 5};
        }
    } else {
        // The centre's width: 5 - 0 - 2 = 3 gives 9 cells, and a 4 by 4 table gives 2 and so 4
        // cells.
        const int32_t n = m_maxX - m_minX - 2;
        int32_t left = n * n;
        int32_t count = int32_t(std::min<uint32_t>(wanted, uint32_t(kMaxGems)));
        if (count > left) {
            qzLog("Card table: %u gems asked for, %i centre cells; %i placed\n", wanted, left, left);
            count = left;
        } else if (count < int32_t(wanted)) {
            qzLog("Card table: %u gems asked for, at most %i placed\n", wanted, kMaxGems);
        }
        int32_t list[25];
        for (int32_t i = 0; i < left; ++i) list[i] = i;
        for (int32_t g = 0; g < count; ++g) {
            const uint32_t next = m_random.Next();
            const int32_t r = int32_t((next & 0x7FFFFFFFu) % uint32_t(left));
            // The list numbers centre cells from 0, and the 1 added steps over the border: on a 5
            // by 5 table, 7 becomes x 7 % 3 + 1 = 2 and y 7 / 3 + 1 = 3.
            m_gems[m_gemCount++] = Gem{list[r] % n + 1 + m_minX, list[r] / n + 1 + m_minY};
            // The last unused cell replaces the drawn one and the range shrinks, so no cell comes
            // up twice. As count is at most left, the modulo above never divides by zero.
            list[r] = list[--left];
        }
    }

    // Decks: the battle's, the set-up's, or zeros; shuffled with the global generator unless kept in order.
    for (int32_t side = 0; side < 2; ++side) {
        const CardDeck* deck = CardDataManager::GetDeck(m_battle, side);
        for (int32_t i = 0; i < CARD_MAX_COUNT; ++i) {
            // The set-up's array holds both decks end to end, with side 1 starting at
            // CARD_MAX_COUNT.
            m_deck[side][i] = deck ? deck->m_cards[i] : setup.decks ? setup.decks[side * CARD_MAX_COUNT + i] : 0;
        }
        if (const CardDeckOrder* order = CardDataManager::GetDeckOrder(m_battle, side)) {
            // The order lists source positions, so the result needs its own array: writing in
            // place would overwrite cards still to be read.
            int32_t ordered[CARD_MAX_COUNT];
            for (int32_t i = 0; i < CARD_MAX_COUNT; ++i) ordered[i] = m_deck[side][order->m_order[i]];
            std::copy(ordered, ordered + CARD_MAX_COUNT, m_deck[side]);
            continue;
        }
        for (int32_t swap = 0; swap < kShuffleRounds * kSwapsPerRound; ++swap) {
            // Both numbers are drawn even if they name the same card, so each shuffled deck uses
            // up the same count of global draws.
            const uint32_t first = qzRandomInt();
            const uint32_t second = qzRandomInt();
            const int32_t a = int32_t((first & 0x7FFFFFFFu) % CARD_MAX_COUNT);
            const int32_t b = int32_t((second & 0x7FFFFFFFu) % CARD_MAX_COUNT);
            if (a != b) std::swap(m_deck[side][a], m_deck[side][b]);
        }
    }

    // Drawn even when the battle names the first player. Bit 7 decides: 0x80 gives player 1, 0x7F
    // gives player 0.
    const uint32_t draw = m_random.Next();
    m_currPlayer = int32_t((draw >> 7) & 1);
    if (m_battle && m_battle->m_firstPlayer >= 0) m_currPlayer = m_battle->m_firstPlayer;
}

void CardGameManager::DealHands() {
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t slot = 0; slot < kHandSize; ++slot) RefillSlot(side, slot);
    }
}

// Returns true only if a new card went into the slot. A filled slot or a used-up deck changes
// nothing.
bool CardGameManager::RefillSlot(int32_t side, int32_t slot) {
    if (m_hands[side][slot] || m_handCardDeckIndex[side] >= CARD_MAX_COUNT) return false;
    // The first kHandSize deck entries are the opening hand. Later ones count as freshly drawn,
    // which shortens the card's deal and turn.
    const bool dealt = m_handCardDeckIndex[side] >= kHandSize;
    // The index moves on before Create can fail, so an unknown identifier uses up its deck entry
    // and leaves the slot empty.
    const int32_t id = m_deck[side][m_handCardDeckIndex[side]++];
    CardGameCard* card = CardGameCard::Create(this, id, side, slot);
    if (!card) return false;
    card->m_freshlyDrawn = dealt;
    m_hands[side][slot] = card;
    return true;
}

void CardGameManager::SetPendingMove(int32_t slot, int32_t x, int32_t y, int32_t sourceDx, int32_t sourceDy) {
    m_selectedSlot = slot;
    m_targetX = x;
    m_targetY = y;
    m_sourceDx = sourceDx;
    m_sourceDy = sourceDy;
}

void CardGameManager::SetPendingMove(const CardAiMove& move) {
    int32_t dx = 0, dy = 0;
    // The code names the way the push goes, while the pending move stores the side it comes from:
    // code 2 (left) stores (1, 0), which CheckPlacement negates back to (-1, 0). Any other code
    // leaves (0, 0), a plain placement.
    if (move.code >= 1 && move.code <= 4) {
        dx = -kDirX[move.code - 1];
        dy = -kDirY[move.code - 1];
    }
    SetPendingMove(move.slot, move.x, move.y, dx, dy);
}

int32_t CardGameManager::CheckPlacement() {
    const CardGameCard* card =
        m_selectedSlot >= 0 && m_selectedSlot < kHandSize ? m_hands[m_currPlayer][m_selectedSlot] : nullptr;
    // No card in the slot, or a target off the centre: nothing to play there.
    if (!card || !IsCentre(m_targetX, m_targetY)) return kInvalid;
    if (m_sourceDx == 0 && m_sourceDy == 0) {
        // A plain placement on a gem is refused even if the cell is empty, and this answer comes
        // before the occupied one.
        if (IsGemCell(m_targetX, m_targetY)) return kOnGem;
        if (GetCell(m_targetX, m_targetY)) return kOccupied;
        return kLegal;
    }
    // The source side is negated to give the push direction, and the played card itself needs an
    // arrow that way.
    const int32_t d = DirectionCode(-m_sourceDx, -m_sourceDy);
    if (!card->HasArrow(d)) return kNoOwnArrow;
    return CheckPush(m_targetX, m_targetY, -m_sourceDx, -m_sourceDy);
}

// Walks from the target to the first empty cell, which ends the push. An arrow met on the way
// makes it kBlockingArrow, but running off the table outranks that with a no-room code. The block
// cell keeps the last arrow met and is not reset by a legal push. AreGemsOpen comes through here
// too, so read the block cell straight after the refusal it belongs to.
int32_t CardGameManager::CheckPush(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if ((dx == 0 && dy == 0) || !IsCentre(x, y)) return kInvalid;
    const int32_t d = DirectionCode(dx, dy);
    int32_t result = kLegal;
    for (; InBounds(x, y); x += dx, y += dy) {
        const CardGameCard* card = GetCell(x, y);
        if (!card) return result;
        if (card->HasArrowAgainst(d)) {
            result = kBlockingArrow;
            m_blockX = x;
            m_blockY = y;
        }
    }
    return d == 2 || d == 4 ? kNoRoomRow : kNoRoomColumn;
}

// The rule of CheckPush together with the played card's own arrow, as a plain yes or no. It leaves
// the block cell alone, so HasAnyMove can try many pushes without disturbing it.
bool CardGameManager::IsPushLegal(int32_t x, int32_t y, const CardGameCard* card, int32_t dx, int32_t dy) const {
    if (!card || (dx == 0 && dy == 0) || !IsCentre(x, y)) return false;
    const int32_t d = DirectionCode(dx, dy);
    if (!card->HasArrow(d)) return false;
    for (; InBounds(x, y); x += dx, y += dy) {
        const CardGameCard* other = GetCell(x, y);
        if (!other) return true;
        if (other->HasArrowAgainst(d)) return false;
    }
    return false;
}

// Moves a line one cell along by swapping each card with the one carried. With A, B and a gap, the
// first cell becomes empty, A takes B's cell, B fills the gap and the walk stops with nothing
// carried. The starting cell is left free for PlaceCard.
void CardGameManager::ShiftLine(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    CardGameCard* carry = nullptr;
    for (; InBounds(x, y); x += dx, y += dy) {
        std::swap(carry, m_cells[y * 5 + x]);
        if (CardGameCard* card = m_cells[y * 5 + x]) {
            // Set for every moved card, so one that leaves a gem goes back to its plain front.
            card->SetGemFace(IsGemCell(x, y));
            card->SetPosition(CellToWorld(x, y, 1));
        }
        if (!carry) return;
    }
    // Only a refused push runs off the table: its last card would be lost.
    qzLog("Card table: a push off the table at (%i, %i) drops its last card\n", x - dx, y - dy);
    delete carry;
}

bool CardGameManager::PlaceCard(CardGameCard* card) {
    // The cell must be empty by now, through CheckPlacement or ShiftLine, because the old pointer
    // is overwritten without a delete.
    m_cells[m_targetY * 5 + m_targetX] = card;
    if (card) {
        card->SetPosition(CellToWorld(m_targetX, m_targetY, 1));
        if (IsGemCell(m_targetX, m_targetY)) card->SetGemFace(true);
        // The cell owns the card from here on. A pointer left in the hand would be deleted a
        // second time by ClearTable.
        for (CardGameCard*& held : m_hands[m_currPlayer]) {
            if (held == card) held = nullptr;
        }
        card->m_handSlot = -1;
    }
    // All three always run, so every end flag is current.
    const bool full = IsCenterFull();
    const bool open = AreGemsOpen();
    // Asks about the opponent, who moves next. That hand was refilled when the opponent's own turn
    // passed.
    const bool canMove = HasAnyMove(1 - m_currPlayer);
    m_matchOver = full || !open || !canMove;
    return !m_matchOver;
}

// A refused move returns its code and leaves cells and hands as they were. After a legal one the
// turn has not passed yet: the caller reads m_matchOver and calls PassTurn.
int32_t CardGameManager::PlayPendingMove() {
    const int32_t code = CheckPlacement();
    if (code != kLegal) return code;
    ShiftLine(m_targetX, m_targetY, -m_sourceDx, -m_sourceDy);
    PlaceCard(m_hands[m_currPlayer][m_selectedSlot]);
    return code;
}

// The hand of the side that just moved is refilled before the sides change, since both steps go by
// m_currPlayer.
void CardGameManager::PassTurn() {
    for (int32_t slot = 0; slot < kHandSize; ++slot) {
        if (!m_hands[m_currPlayer][slot]) RefillSlot(m_currPlayer, slot);
    }
    m_currPlayer = 1 - m_currPlayer;
}

// Border cells do not count: the nine centre cells of a 5 by 5 table are enough to end the match.
bool CardGameManager::IsCenterFull() {
    bool full = true;
    for (int32_t y = m_minY + 1; y < m_maxY - 1; ++y) {
        for (int32_t x = m_minX + 1; x < m_maxX - 1; ++x) full = full && GetCell(x, y);
    }
    m_centerFull = full;
    return full;
}

// Stops at the first move found. m_noMoves is cleared at the start and set only when the whole
// search fails, so it always matches the latest call.
bool CardGameManager::HasAnyMove(int32_t side) {
    m_noMoves = false;
    bool anyCard = false;
    for (const CardGameCard* card : m_hands[side]) anyCard = anyCard || card;
    // An empty hand has no move: the deck is never drawn past.
    for (int32_t y = m_minY + 1; anyCard && y < m_maxY - 1; ++y) {
        for (int32_t x = m_minX + 1; x < m_maxX - 1; ++x) {
            if (!GetCell(x, y)) {
                // Any card may go on an empty cell without a gem, whatever its arrows, so one such
                // cell settles the question.
                if (!IsGemCell(x, y)) return true;
                continue;
            }
            for (int32_t d = 0; d < 4; ++d) {
                for (const CardGameCard* card : m_hands[side]) {
                    if (IsPushLegal(x, y, card, kDirX[d], kDirY[d])) return true;
                }
            }
        }
    }
    m_noMoves = true;
    return false;
}

// Tells whether a line could be cleared over several moves: it must reach an empty cell before
// leaving the centre. A card that faces the push stops it only if that card cannot be pushed out
// sideways either.
bool CardGameManager::CanLineOpen(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    const int32_t d = DirectionCode(dx, dy);
    for (; IsCentre(x, y); x += dx, y += dy) {
        const CardGameCard* card = GetCell(x, y);
        if (!card) return true;
        // The two turned steps are the sideways ones: for a push right (1, 0) they are (0, -1) up
        // and (0, 1) down.
        if (card->HasArrowAgainst(d) && CheckPush(x, y, dy, -dx) != kLegal && CheckPush(x, y, -dy, dx) != kLegal) {
            return false;
        }
    }
    return false;
}

// A gem is open if at least one direction still offers a way to change who holds it. Locked gems
// are counted apart, as empty ones and by the side holding them, for the test at the end.
bool CardGameManager::AreGemsOpen() {
    int32_t lockedEmpty = 0, locked[2] = {0, 0};
    for (int32_t i = 0; i < m_gemCount; ++i) {
        const int32_t gx = m_gems[i].x, gy = m_gems[i].y;
        const CardGameCard* card = GetCell(gx, gy);
        bool open = false;
        for (int32_t d = 0; d < 4 && !open; ++d) {
            const int32_t ox = kDirX[d], oy = kDirY[d];
            if (card) {
                // A card on the gem can be pushed off now, or perhaps later if it has no arrow
                // facing the push and the line beyond may open.
                if (CheckPush(gx, gy, ox, oy) == kLegal) open = true;
                else if (!card->HasArrowAgainst(d + 1)) open = CanLineOpen(gx, gy, ox, oy);
                continue;
            }
            const int32_t nx = gx + ox, ny = gy + oy;
            if (!InBounds(nx, ny)) continue;
            if (GetCell(nx, ny)) {
                // The neighbour is in the way of an empty gem. It counts as open if the neighbour
                // can be pushed further off, or if a line along the step or to one side of it may
                // open.
                open = CheckPush(nx, ny, ox, oy) == kLegal || CanLineOpen(nx, ny, ox, oy) ||
                       CanLineOpen(nx, ny, oy, -ox);
            } else {
                // An empty neighbour helps only where a card can be placed plainly, so it must be
                // in the centre and hold no gem.
                open = IsCentre(nx, ny) && !IsGemCell(nx, ny);
            }
        }
        if (open) continue;
        if (!card) ++lockedEmpty;
        else ++locked[card->m_side & 1];
    }
    // Locked: every gem, or a majority of the gems still in play held by one side.
    const int32_t inPlay = m_gemCount - lockedEmpty;
    // With three gems and one locked while empty, two are in play: one side needs both locked (4 >
    // 2), as one is not a majority (2 > 2 fails). With no gems at all the sums are equal and the
    // table counts as locked.
    const bool all = lockedEmpty + locked[0] + locked[1] == m_gemCount;
    m_gemsLocked = all || 2 * locked[0] > inPlay || 2 * locked[1] > inPlay;
    return !m_gemsLocked;
}

bool CardGameManager::IsGemCell(int32_t x, int32_t y) const {
    for (int32_t i = 0; i < m_gemCount; ++i) {
        if (m_gems[i].x == x && m_gems[i].y == y) return true;
    }
    return false;
}

// An empty gem counts for neither side. GetWinner compares the two sums and answers 2 for a draw.
void CardGameManager::CountGems(int32_t& side0, int32_t& side1) const {
    side0 = side1 = 0;
    for (int32_t i = 0; i < m_gemCount; ++i) {
        if (const CardGameCard* card = GetCell(m_gems[i].x, m_gems[i].y)) (card->m_side == 0 ? side0 : side1) += 1;
    }
}

int32_t CardGameManager::GetWinner() const {
    int32_t side0 = 0, side1 = 0;
    CountGems(side0, side1);
    return side0 > side1 ? 0 : side1 > side0 ? 1 : 2;
}

// Column 2 and row 2 lie at the origin, apart from a constant 0.1 in y. Cells are 4.5 apart, so
// (4, 0) gives x 9 and y 9.1. The layout's origin is in tenths, and layer 1 sits at z 0, layer 0
// at 0.5.
qzVec3 CardGameManager::CellToWorld(int32_t x, int32_t y, int32_t layer) const {
    qzVec3 world(float(x - 2) * kCellWidth + m_origin.x * 0.1f, (float((2 - y) * 45) + 1.0f) * 0.1f + m_origin.y * 0.1f,
                 float(1 - layer) * 0.5f + m_origin.z * 0.1f);
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (device && device->IsBorderMode()) world.y -= kBorderLowering;
    return world;
}

// The board is seen from the side to move: its hand is always index 0, and the other flag marks
// the opponent's cards whichever side number they have.
CardAiBoard CardGameManager::BuildAiBoard() const {
    CardAiBoard board;
    auto byte = [](const CardGameCard* card, bool other) -> uint8_t {
        if (!card) return 0;
        // An occupied cell stays non-zero even for a card without arrows, which keeps it apart
        // from an empty one.
        return uint8_t(CardAiByte::kOccupied | (other ? CardAiByte::kOther : 0) | card->ArrowMask());
    };
    for (int32_t i = 0; i < 25; ++i) {
        const CardGameCard* card = m_cells[i];
        board.grid.cells[i] = byte(card, card && card->m_side != m_currPlayer);
    }
    board.grid.minX = m_minX;
    board.grid.minY = m_minY;
    board.grid.maxX = m_maxX;
    board.grid.maxY = m_maxY;
    for (int32_t i = 0; i < m_gemCount; ++i) board.gems[m_gems[i].y * 5 + m_gems[i].x] = 1;
    for (int32_t slot = 0; slot < kHandSize; ++slot) {
        board.hands[0][slot] = byte(m_hands[m_currPlayer][slot], false);
        board.hands[1][slot] = byte(m_hands[1 - m_currPlayer][slot], true);
    }
    return board;
}

// Gives an empty string for a legal or unknown code, and also when the lookup has no text for the
// key.
std::string CardGameManager::RefusalText(int32_t code, int32_t pushDirection,
                                         const std::function<const char*(const char*)>& lookup) {
    if (code <= kLegal || code > kInvalid) return "";
    const char* key = kRefusalKeys[code];
    const char* text = lookup(key);
    if (!text) return "";
    // Only the codes from kNoOwnArrow to kNoRoomColumn have a text that takes a direction word;
    // the others are returned as looked up.
    if (code < kNoOwnArrow || code > kNoRoomColumn) return text;
    const char* wordKey = pushDirection == 1   ? "card_up"
                          : pushDirection == 3 ? "card_down"
                          : pushDirection == 4 ? "card_right"
                                               : "card_left";
    const char* word = lookup(wordKey);
    char buffer[512];
    // A missing direction word is replaced by an empty one, so the formatter is not handed a null
    // pointer.
    qzLocalizedFormat::Format(buffer, sizeof(buffer), text, key, {word ? word : ""});
    return buffer;
}
