#pragma once
// The level map screen. (Its screen comes with the front-end screens; the cover table is here.)
#include <cstdint>

#include "qzHashString.h"

class LevelMapEnv {
public:
    struct CoverRow {
        uint32_t m_nameHash;  // of the map node that places the cover
        int32_t m_value;
    };
    static constexpr CoverRow s_coverTable[5] = {
        {qzHashStringConst("cover_0"), 0},   {qzHashStringConst("cover_1"), 1},   {qzHashStringConst("cover_2"), 131},
        {qzHashStringConst("cover_3"), 187}, {qzHashStringConst("cover_4"), 511},
    };
};
