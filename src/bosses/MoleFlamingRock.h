#pragma once
// The digging boss's falling flaming rock, thrown in mirrored pairs on an arc: the whelp's rock under gravity,
// of its own object type so that the boss can tell a struck-back one. Leaves 3 units beyond the view.
#include "enemies/FlamingRock.h"

class MoleFlamingRock : public FlamingRock {
public:
    static constexpr float kGravity = -64.0f;
    static constexpr float kDepth = 0.7f;

    MoleFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool returnable);

    bool m_returnable;
};
