/*
 * Steps a four-word generator and scales its 31-bit output to floats and integers. The free
 * functions share g_random, so a draw by one caller shifts the sequence for the others.
 */
#include "qzRandom.h"

#include <SDL.h>

#include "qzAssert.h"

namespace {
constexpr uint32_t kSeedWord = 0xf1ea5eedu;
constexpr int kWarmUpRounds = 20;
constexpr uint32_t kOutputMask = 0x7fffffffu;
constexpr double kOutputMax = 2147483647.0;

// k must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
inline uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

qzRandom g_random(static_cast<uint32_t>(SDL_GetPerformanceCounter()));

void qzRandom::Seed(uint32_t seed) {
    m_a = kSeedWord;
    m_b = m_c = m_d = seed;
    // Three words start equal to the seed; the discarded rounds mix them so that nearby seeds part
    // ways.
    for (int i = 0; i < kWarmUpRounds; ++i) Next();
}

uint32_t qzRandom::Next() {
    const uint32_t e = m_a - Rotl(m_b, 27);
    m_a = m_b ^ Rotl(m_c, 17);
    m_b = m_c + m_d;
    m_c = m_d + e;
    m_d = e + m_a;
    return m_d & kOutputMask;
}

// Divided in double because 2147483647 has no exact float.
float qzRandom::Unit() { return static_cast<float>(Next() / kOutputMax); }

float qzRandom::Float(float max) { return max * Unit(); }

float qzRandom::Range(float min, float max) {
    const float span = max - min;
    const float offset = span * Unit();
    return min + offset;
}

uint32_t qzRandomInt() { return g_random.Next(); }

float qzRandomFloat(float max) { return g_random.Float(max); }

float qzRandomRange(float min, float max) { return g_random.Range(min, max); }

int qzRandomRangeInt(int min, int max) {
    QZ_ASSERT(max >= min);
    // 64-bit span: the whole int range would overflow a 32-bit max - min + 1.
    const int64_t span = int64_t(max) - int64_t(min) + 1;
    // For -2 to 2 the span is 5; a draw of 13 leaves 3 and returns 1.
    return static_cast<int>(min + int64_t(g_random.Next()) % span);
}
