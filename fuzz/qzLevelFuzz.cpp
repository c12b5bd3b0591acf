#include <cmath>
#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzLevel.h"
#include "qzPhysicsWorld.h"
#include "qzSplineFormat.h"

#include <box2d/box2d.h>

namespace {
void Check(bool property, const char* what) {
    if (!property) qzFuzzFail("Level", what);
}

void Probe(const qzLevel& level) {
    for (uint32_t i = 0; i < level.GetSpawnNodeCount() + level.GetNamedPointCount(); ++i) {
        Check(level.GetNode(i) != nullptr, "a node is missing");
    }
    for (uint32_t i = 0; i < level.GetPathCount(); ++i) {
        const qzSplineFormat* path = level.GetPath(i);
        Check(memchr(path->m_name, 0, sizeof(path->m_name)) != nullptr, "a path name runs past its field");
        Check(level.FindSpline(path->m_name) != nullptr, "a path is not found by its name");
        for (float t : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f}) path->Evaluate(t);
        const float closest = path->FindClosest(qzVec3(1.0f, 2.0f, 0.0f));
        Check(!(closest < 0.0f) && !(closest > 1.0f), "a closest fraction outside 0 to 1");
        if (path->m_beziersCount) {
            path->GetSegmentStart(0);
            path->GetSegmentEnd(path->m_beziersCount - 1);
        }
    }
}
}  // namespace

int qzFuzzLevel(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // One world serves every input: a physics world is a large allocation, and building one per input cost the
    // sweep most of its time. A level takes its bodies out of the world again when it goes (checked below).
    static qzPhysicsWorld* const world = new qzPhysicsWorld(qzVec3(0.0f, -32.0f, 0.0f));
    {
        // The file reader hands out 8-byte aligned buffers.
        std::vector<uint64_t> words((size + 7) / 8);
        if (size) memcpy(words.data(), data, size);
        qzLevel level;
        if (level.SetupFromBytes(reinterpret_cast<const uint8_t*>(words.data()), uint32_t(size), "fuzz.lvb", world)) {
            // Everything the level kept is its own: the file's bytes may go.
            memset(words.data(), 0xA5, words.size() * 8);
            Probe(level);
            world->Update(1.0f / 60.0f);
        }
    }
    Check(world->GetBox2DWorld()->GetBodyCount() == 0, "a level left bodies in the world");
    return 0;
}
