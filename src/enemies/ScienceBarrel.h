#pragma once
// Built by the object factory for SCIENCE_BARREL (221).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzHashString.h"

class ScienceBarrel : public LevelObject {
public:
    ScienceBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ScienceBarrel", env, spawnPoint, position) {}

    struct LaunchSequences {
        uint32_t m_openIdle;
        uint32_t m_launchIntro;
        uint32_t m_launch;
    };
    // By direction: 0 plain, 1 down, 2 and 3 horizontal (both play the same sequences).
    static constexpr LaunchSequences s_launchSequenceTable[4] = {
        {qzHashStringConst("openIdle"), qzHashStringConst("launchIntro"), qzHashStringConst("launch")},
        {qzHashStringConst("downOpenIdle"), qzHashStringConst("downLaunchIntro"), qzHashStringConst("downLaunch")},
        {qzHashStringConst("horizOpenIdle"), qzHashStringConst("horizLaunchIntro"), qzHashStringConst("horizLaunch")},
        {qzHashStringConst("horizOpenIdle"), qzHashStringConst("horizLaunchIntro"), qzHashStringConst("horizLaunch")},
    };
};
