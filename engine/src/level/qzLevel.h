#pragma once
// The static part of a loaded stage; every environment owns one, created empty. (Filled in with the level
// work.)
#include <cstdint>

class qzLevel {
public:
    qzLevel() = default;
    qzLevel(const qzLevel&) = delete;
    qzLevel& operator=(const qzLevel&) = delete;

    uint8_t m_campaign = 0;  // 0 none, 1 to 4 the campaign whose records apply
};
