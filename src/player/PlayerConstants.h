#pragma once
// Values the hero's source files share.
#include <cstdint>
#include <cstring>

#include "qzAnimComponent.h"

// The labels over the heroes: their render pass and font.
constexpr uint32_t kPlayerLabelPass = 1;
constexpr const char* kPlayerLabelFont = "fonts/pressStart_8.fnt";

// The ladders' collision category; the body's mask drops it, and kMaskBit2, while the hero climbs.
constexpr uint32_t kCategoryLadder = 0x40;
constexpr uint32_t kCategoryPit = 0x20;
constexpr uint32_t kMaskBit2 = 0x4;

// Seconds a state runs before the ground under the hero counts as a landing.
constexpr float kLandingDelay = 0.15f;

// A slam into a wall: the camera's shake and its seconds, and how far the sprite is pushed off the body.
constexpr float kSlamShake = 12.0f;
constexpr float kSlamShakeTime = 0.4f;
constexpr float kSlamOffset = 0.8f;

constexpr int32_t kSoundDenied = 0x13c;
constexpr int32_t kSoundSplashIn = 0x1b5;

// The sequence has played to its end.
inline bool Finished(const qzAnimComponent* anim) { return !anim->IsPlaying(); }

// The last movement entry is a word of two flag bytes, kept in the float slot's bits.
inline float MovementFlagWord(uint8_t first, uint8_t second) {
    const uint32_t word = uint32_t(first) | (uint32_t(second) << 8);
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}
