#pragma once
// The running challenge's modifier set: modifier n is bit n mod 8 of byte n div 8, and a modifier counts only
// while a challenge runs.
#include <cstdint>

struct ChallengeModifiers {
    static constexpr int32_t kBytes = 32;

    uint8_t m_running = 0;
    uint8_t m_bits[kBytes] = {};

    bool IsActive(int32_t modifier) const {
        if (!m_running || modifier < 0 || modifier >= kBytes * 8) return false;
        return (m_bits[modifier / 8] >> (modifier % 8)) & 1u;
    }
    void Set(int32_t modifier, bool on) {
        if (modifier < 0 || modifier >= kBytes * 8) return;
        const uint8_t bit = static_cast<uint8_t>(1u << (modifier % 8));
        if (on) m_bits[modifier / 8] |= bit;
        else m_bits[modifier / 8] &= static_cast<uint8_t>(~bit);
    }
    void Clear() { *this = ChallengeModifiers(); }
};

extern ChallengeModifiers g_challengeModifiers;

inline bool IsChallengeModifierOn(int32_t modifier) { return g_challengeModifiers.IsActive(modifier); }
