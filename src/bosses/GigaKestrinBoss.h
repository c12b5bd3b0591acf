#pragma once
// The giant reaper rival of the final climb (GIGA_KESTRIN_BOSS, 308): one at a time. Its release flag lets the
// lanterns it built leave once they fall behind the view.
#include "stage/LevelObject.h"

class GigaKestrinBoss : public LevelObject {
public:
    GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GigaKestrinBoss() override;

    // Null while no such boss lives.
    static GigaKestrinBoss* GetIfExists() { return s_singleton; }

    bool m_releaseLanterns = false;

private:
    static GigaKestrinBoss* s_singleton;
};
