#pragma once
// Attack kinds that several stage objects answer in their own way.
#include <cstdint>

constexpr int32_t kAttackKind4 = 4;   // the heroes' downward strike
constexpr int32_t kAttackHook = 28;
