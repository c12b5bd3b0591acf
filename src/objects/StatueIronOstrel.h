#pragma once
// A decorative armoured statue. While its spawn record still holds its reward it carries a separate head
// (StatueIronOstrelHead) on its helmet point, which certain attacks knock off and which pays gems once when
// destroyed; a statue rebuilt after that stands headless. Built by the object factory for STATUE_IRON_OSTREL
// (125) with the node's size.
#include <cstdint>

#include "stage/LevelObject.h"

class qzAnimComponent;

class StatueIronOstrel : public LevelObject {
public:
    static constexpr const char* kBank = "objects/statue.anb";
    static constexpr float kDepth = 4.0f;
    static constexpr float kMirroredShift = 4.8f;  // a mirrored statue stands this far right of its node

    StatueIronOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    // The statue's look, shared with its head: palette 18 for the reaper and the crowned hero or an "old" node;
    // a "tower" node draws at depth 2.9 with palette 597 instead.
    static void ApplyLook(qzAnimComponent* anim, const qzSpawnPoint* node);

    qzAnimComponent* GetAnim() const { return m_anim; }

    qzAnimComponent* m_anim = nullptr;
};
