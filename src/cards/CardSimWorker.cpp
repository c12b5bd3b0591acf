/*
 * Plays card matches between two AI sides on a worker thread and tallies the results. Run loops
 * over SimulateCardMatch, which has GenerateRandomDeck build a deck for each side, scatters gems,
 * deals hands and lets CardAi choose moves on a board that is turned round after each one, so the
 * mover is hand 0 of the view. Decks, deals and gems draw from one process-wide generator behind a
 * lock; the AI gets a generator local to the thread. The worker record's atomics carry the
 * counters out and the stop request in.
 */
#include "cards/CardSimWorker.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "qzRandom.h"

namespace {
std::mutex s_simRandomLock;
uint64_t s_simRandomState = CardSimRandom::kStart;

// Row n - 1 lists the masks with n arrows set. The one and three arrow rows hold four entries and
// are padded with zeros, so a draw has to stay below kArrowSetSizes or a card could end up without
// arrows.
const uint8_t kArrowSets[3][6] = {{1, 2, 4, 8}, {3, 5, 6, 9, 10, 12}, {7, 14, 13, 11}};
const uint32_t kArrowSetSizes[3] = {4, 6, 4};
constexpr uint32_t kMaxArrowsPerCard = 3;

// Deals up to three cards into the hand slots that are empty.
void DealInto(uint8_t (&hand)[3], uint8_t (&deck)[12], uint32_t& count, int32_t onlySlot) {
    for (int32_t slot = 0; slot < 3; ++slot) {
        if (onlySlot >= 0 && slot != onlySlot) continue;
        // An exhausted deck leaves the slot empty, and the modulo below never sees a zero count.
        if (count == 0) {
            hand[slot] = 0;
            continue;
        }
        const uint32_t j = CardSimRandom::Next() % count;
        hand[slot] = uint8_t(deck[j] | CardAiByte::kOccupied);
        --count;
        // The last card fills the gap, so the undealt cards stay packed in deck[0] to deck[count -
        // 1].
        deck[j] = deck[count];
    }
}
}  // namespace

uint32_t CardSimRandom::Next(uint64_t& state) {
    // The product wraps modulo 2^64. The result comes from the upper half because the low bits of
    // such a recurrence repeat after short periods.
    state = state * 0x5851F42D4C957F2DULL + 1u;
    uint32_t h = uint32_t(state >> 32);
    h ^= h >> 11;
    h ^= (h & 0xFF3A58ADu) << 7;
    h ^= h >> 18;
    return h;
}

uint32_t CardSimRandom::Next() {
    std::lock_guard<std::mutex> lock(s_simRandomLock);
    return Next(s_simRandomState);
}

void CardSimRandom::Reset(uint64_t state) {
    std::lock_guard<std::mutex> lock(s_simRandomLock);
    s_simRandomState = state;
}

uint64_t (*CardSimWorker::s_counter)() = SDL_GetPerformanceCounter;

uint32_t GenerateRandomDeck(uint32_t minArrows, uint32_t maxArrows, uint32_t balance, uint8_t (&out)[12]) {
    const uint32_t size = CardSimWorker::kDeckSize;
    // A deck needs a card; no card takes more arrows than the largest set.
    minArrows = std::max(minArrows, 1u);
    maxArrows = std::min(maxArrows, CardSimWorker::kMaxArrowsTotal);
    const uint32_t count = std::min(minArrows, size);
    maxArrows = std::min(maxArrows, count * kMaxArrowsPerCard);
    const uint32_t low = std::min(minArrows, maxArrows);
    // The upper bound is exclusive. With 5 and 36 asked for, count is 5, the maximum drops to 15
    // and the total lands in 5 to 14; equal bounds give exactly that total.
    const uint32_t total = maxArrows > low ? low + CardSimRandom::Next() % (maxArrows - low) : low;
    uint32_t extra = total > count ? total - count : 0;
    const uint32_t a = extra / count;
    uint32_t n[12] = {};
    for (uint32_t i = 0; i < count; ++i) {
        n[i] = a > 0 ? 1 + CardSimRandom::Next() % a : 1;
        // Capping at 1 + extra keeps the subtraction below from wrapping once the spare arrows run
        // out.
        n[i] = std::min(n[i], std::min(kMaxArrowsPerCard, 1 + extra));
        extra -= n[i] - 1;
    }
    // Hands out the rest by coin flips, pass after pass. The total is capped at three per card, so
    // some card has room as long as extra is above zero.
    while (extra > 0) {
        bool any = false;
        for (uint32_t i = 0; i < count && extra > 0; ++i) {
            if (n[i] == kMaxArrowsPerCard) continue;
            any = true;
            if (CardSimRandom::Next() & 0x80u) {
                ++n[i];
                --extra;
            }
        }
        if (!any) break;
    }
    // Arrow masks, and per direction the cards with and without that arrow.
    uint8_t mask[12] = {};
    std::vector<uint32_t> with[4], without[4];
    for (uint32_t i = 0; i < size; ++i) {
        if (n[i] > 0) mask[i] = kArrowSets[n[i] - 1][CardSimRandom::Next() % kArrowSetSizes[n[i] - 1]];
        for (uint32_t d = 0; d < 4; ++d) (mask[i] & (1u << d) ? with[d] : without[d]).push_back(i);
    }
    // How far the commonest and rarest directions may differ. For 24 arrows, balance 75 allows 25
    // * 24 / 100 = 6; balance 100 gives 0, raised to 1 because not every total divides by four.
    const uint32_t spread = std::max(1u, (100u - std::min(balance, 100u)) * total / 100u);
    for (;;) {
        uint32_t high = 0, lowest = 0;
        for (uint32_t d = 1; d < 4; ++d) {
            if (with[d].size() > with[high].size()) high = d;
            if (with[d].size() < with[lowest].size()) lowest = d;
        }
        if (with[high].size() <= with[lowest].size() + spread) break;
        // Each pass moves one arrow from the commonest direction to the rarest. The gap is at
        // least 2 here, so each move evens the counts out and the loop ends.
        std::vector<uint32_t>& from = with[high];
        std::vector<uint32_t>& to = without[lowest];
        if (from.empty() || to.empty()) break;
        uint32_t ia = CardSimRandom::Next() % uint32_t(from.size());
        uint32_t ib = CardSimRandom::Next() % uint32_t(to.size());
        bool foundA = false, foundB = false;
        for (size_t tries = 0; tries < from.size(); ++tries, ia = uint32_t((ia + 1) % from.size())) {
            // The giving card needs two arrows, so that it still has one afterwards.
            if (n[from[ia]] >= 2) {
                foundA = true;
                break;
            }
        }
        for (size_t tries = 0; tries < to.size(); ++tries, ib = uint32_t((ib + 1) % to.size())) {
            // A position without a card cannot take an arrow.
            if (n[to[ib]] >= 1 && n[to[ib]] <= 2) {
                foundB = true;
                break;
            }
        }
        if (!foundA || !foundB) break;
        const uint32_t cardA = from[ia], cardB = to[ib];
        from[ia] = from.back();
        from.pop_back();
        without[high].push_back(cardA);
        mask[cardA] = uint8_t(mask[cardA] & ~(1u << high));
        --n[cardA];
        to[ib] = to.back();
        to.pop_back();
        with[lowest].push_back(cardB);
        mask[cardB] = uint8_t(mask[cardB] | (1u << lowest));
        ++n[cardB];
    }
    for (uint32_t i = 0; i < size; ++i) out[i] = 0;
    for (uint32_t d = 0; d < 4; ++d) {
        for (uint32_t i : with[d]) out[i] = uint8_t(out[i] | (1u << d) | CardAiByte::kOccupied);
    }
    return count;
}

int32_t SimulateCardMatch(CardSimWorker& worker, uint32_t index, qzRandom& generator) {
    CardAiBoard board;
    uint8_t decks[2][12];
    uint32_t counts[2];
    for (int32_t side = 0; side < 2; ++side) {
        counts[side] = GenerateRandomDeck(worker.minArrows[side], worker.maxArrows[side], worker.balance[side], decks[side]);
    }
    uint32_t positions[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t remaining = 9;
    for (uint32_t g = 0; g < worker.gems && remaining > 0; ++g) {
        const uint32_t j = CardSimRandom::Next() % remaining;
        const uint32_t p = positions[j];
        // Maps 0 to 8 onto the middle 3 by 3 of rows five wide: 0 gives 6, 4 gives 12 and 8 gives
        // 18.
        board.gems[(1 + p / 3) * 5 + 1 + p % 3] = 1;
        positions[j] = positions[--remaining];
    }
    uint8_t hands[2][3] = {};
    for (int32_t side = 0; side < 2; ++side) DealInto(hands[side], decks[side], counts[side], -1);
    int32_t s = int32_t(index % 2);
    // The snapshot from the side to move: the other side's cards carry bit 5.
    for (int32_t k = 0; k < 3; ++k) {
        board.hands[0][k] = hands[s][k];
        board.hands[1][k] = hands[1 - s][k] ? uint8_t(hands[1 - s][k] | CardAiByte::kOther) : 0;
    }
    while (!worker.stop.load()) {
        CardAiMove move;
        CardAi::ChooseMove(board, move, *worker.params[s], &generator, false);
        if (move.code == 5) return -1;
        const uint8_t card = board.hands[0][move.slot];
        CardAiSearch::ApplyMove(board.grid, card, uint8_t(move.y * 8 + move.x), uint8_t(move.code));
        // s is the real side, not the view's, so the result needs no turning back.
        if (move.wins) return s;
        // Refill from the mover's deck.
        uint8_t mover[3] = {board.hands[0][0], board.hands[0][1], board.hands[0][2]};
        mover[move.slot] = 0;
        DealInto(mover, decks[s], counts[s], move.slot);
        // Turn the view to the other side.
        s = 1 - s;
        for (uint8_t& cell : board.grid.cells) {
            // Flipping bit 5 swaps the owner; an empty cell has none to swap.
            if (cell & CardAiByte::kOccupied) cell = uint8_t(cell ^ CardAiByte::kOther);
        }
        for (int32_t k = 0; k < 3; ++k) {
            const uint8_t next = board.hands[1][k];
            board.hands[0][k] = next ? uint8_t(next ^ CardAiByte::kOther) : 0;
            board.hands[1][k] = mover[k] ? uint8_t(mover[k] ^ CardAiByte::kOther) : 0;
        }
    }
    return -1;
}

int CardSimWorker::Run(void* data) {
    CardSimWorker& worker = *static_cast<CardSimWorker*>(data);
    SDL_SetThreadPriority(SDL_ThreadPriority(0));
    worker.played = 0;
    worker.wins[0] = worker.wins[1] = 0;
    worker.draws = 0;
    qzRandom generator;
    generator.Seed(uint32_t(s_counter()));
    for (uint32_t i = 0; worker.played.load() < worker.matches && !worker.stop.load(); ++i) {
        const int32_t result = SimulateCardMatch(worker, i, generator);
        if (result < 0) ++worker.draws;
        else ++worker.wins[result];
        // Raised after the tallies, so a reader that loads played first finds at least that many
        // results.
        ++worker.played;
    }
    worker.done = true;
    return 0;
}
