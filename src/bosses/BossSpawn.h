#pragma once
// Where a boss that bursts into a stage stands: the caller's position, or the level point its name gives when
// the position is the zero vector (logged and kept at zero when the stage lacks the point).
#include "qzVec3.h"

class tqEnv;

namespace BossSpawn {
qzVec3 ResolvePosition(const tqEnv* env, const qzVec3& position, const char* pointName);
}  // namespace BossSpawn
