#pragma once
// The attack kinds of hits that several enemies answer in their own way.
#include <cstdint>

constexpr int32_t kAttackKindFire = 4;
constexpr int32_t kAttackKindReturn = 5;  // a strike that sends a projectile back where it came from
constexpr int32_t kAttackKindBreaker = 27;
