#pragma once
// A picture of one stage on the tower hub's background map: it plays its animSequence followed by "Complete"
// once the stage its LOC names is cleared. Built by the object factory for TOWER_HUB_BG_MAP (305).
#include <cstdint>

#include "objects/AnimTile.h"

class TowerHubBGMap : public AnimTile {
public:
    struct StageRow {
        const char* location;
        uint32_t progressBits;
    };
    static constexpr StageRow kStages[] = {
        {" ", 0x0},          {"plains", 0x1},          {"zavodudov", 0x2},       {"flyingmachine", 0x4},
        {"lostcity", 0x8},   {"ironwhale", 0x10},      {"alchemylab", 0x20},     {"clockworktower", 0x40},
        {"villageofdeath", 0x80}, {"strandedship", 0x100}, {"tower1", 0x200},    {"tower3", 0x400},
        {"tower4", 0x800},   {"Lhaughtfen", 0x2},
    };

    TowerHubBGMap(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex);

    // Whether a row of the stage table names the location and has all its bits in the progress word.
    static bool IsComplete(const char* location, uint32_t progress);
};
