#pragma once
// Built by the object factory for SHADOW_KID (248); a breaking spectral dirt block releases two to four.
#include "stage/LevelObject.h"

class ShadowKid : public LevelObject {
public:
    ShadowKid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ShadowKid", env, spawnPoint, position, scale) {}

    // Throws the kid up and away by its facing, its speed times scale. (The throw comes with the kid's
    // behaviour; until then the call is kept.)
    void Launch(float scale) {
        ++m_launches;
        m_launchScale = scale;
    }

    uint32_t m_launches = 0;
    float m_launchScale = 0.0f;
};
