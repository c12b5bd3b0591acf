#pragma once
// Built by the object factory for HOOPKID_NPC (170). For now only the toy's side of the kid: it sets its hoop
// down beside itself, thrown the way it faces.
#include <cstdint>

#include "stage/LevelObject.h"

class HoopToy;

class HoopKidNPC : public LevelObject {
public:
    static constexpr float kToyAhead = 1.2f;

    HoopKidNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);

    // The kid's hoop while it lasts (it is culled or knocked away on its own).
    HoopToy* GetToy() const;

    qzEntityRef m_toy;
};
