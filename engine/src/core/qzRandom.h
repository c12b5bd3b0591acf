#pragma once
// Jenkins' small fast generator (32-bit). Every call advances the state by exactly one step, so a sequence
// of calls replays from its seed. Not locked: main thread only.
#include <cstdint>

class qzRandom {
public:
    constexpr qzRandom() = default;
    explicit qzRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t seed);
    // [0, 2^31 - 1]
    uint32_t Next();
    // [0, max], both ends reachable.
    float Float(float max);
    // [min, max], both ends reachable.
    float Range(float min, float max);

private:
    // Next / (2^31 - 1): exactly 0 and exactly 1 at the extreme outputs.
    float Unit();

    uint32_t m_a = 0;
    uint32_t m_b = 0;
    uint32_t m_c = 0;
    uint32_t m_d = 0;
};

// The process-wide instance: seeded from the performance counter before main, reseeded by the main loop.
extern qzRandom g_random;

uint32_t qzRandomInt();
float qzRandomFloat(float max);
float qzRandomRange(float min, float max);
// [min, max]; max must not be below min.
int qzRandomRangeInt(int min, int max);
