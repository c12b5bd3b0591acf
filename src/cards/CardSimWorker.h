#pragma once
// The card AI simulation's pieces: the process-wide generator the decks and gems draw from, the random deck
// generator, one simulated match on the AI's snapshot, and the record a worker thread shares with the screen.
#include <atomic>
#include <cstdint>

#include "cards/CardAi.h"

struct SDL_Thread;
class qzRandom;

// One 64-bit state for the whole process, 5323 at start, behind one lock so workers may share it.
class CardSimRandom {
public:
    static constexpr uint64_t kStart = 5323;
    static uint32_t Next();
    // The step on a caller's state: the same recurrence without the shared state.
    static uint32_t Next(uint64_t& state);
    static void Reset(uint64_t state = kStart);
};

struct CardSimWorker {
    static constexpr uint32_t kDeckSize = 12;
    static constexpr uint32_t kMaxArrowsTotal = 36;

    uint32_t threadId = 0;
    SDL_Thread* thread = nullptr;
    const CardAiParams* params[2] = {&CardAiParams::Default(), &CardAiParams::Default()};
    uint32_t minArrows[2] = {12, 12};
    uint32_t maxArrows[2] = {36, 36};
    uint32_t balance[2] = {0, 0};
    uint32_t matches = 0;
    uint32_t gems = 3;
    std::atomic<uint32_t> played{0};
    std::atomic<uint32_t> wins[2] = {{0}, {0}};
    std::atomic<uint32_t> draws{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{true};

    // The body of a worker thread.
    static int Run(void* worker);
    // The seed's clock; tests may replace it.
    static uint64_t (*s_counter)();
};

// Twelve deck bytes (bit 4 a card, bits 0..3 its arrows) with min..max arrows in all; answers the card count.
// Every card has 1 to 3 arrows: min is at least 1 and the total at most three a card.
uint32_t GenerateRandomDeck(uint32_t minArrows, uint32_t maxArrows, uint32_t balance, uint8_t (&out)[12]);
// 0 or 1 the side that won, -1 a draw (no move, or stopped).
int32_t SimulateCardMatch(CardSimWorker& worker, uint32_t index, qzRandom& generator);
