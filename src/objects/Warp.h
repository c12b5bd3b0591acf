#pragma once
// Built by the object factory for WARP (2): the invisible exit of a stage. A player walking into its column ends
// the stage and returns to the map (bonus stages record their completion); with "ESCAPE" "TRUE" it opens the
// pause menu's leave-stage question instead; in a challenge stage it wins the running challenge.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzVec3.h"

class PauseMenu;

class Warp : public LevelObject {
public:
    static constexpr qzVec3 kHalfExtents{1.2f, 10.8f, 1.0f};
    static constexpr float kMenuCooldown = 3.0f;
    static constexpr uint32_t kCodeCrownedNoExit = 232;  // challenge modifier byte 29, bit 0
    static constexpr uint32_t kPlayerTypeCrowned = 3;
    static constexpr int32_t kTransition = 4;
    static constexpr uint32_t kSpawnKindAtOnce = 3;  // such a warp is never culled

    Warp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Warp() override;

    void Update(float dt) override;

    bool m_exitsStage = true;
    PauseMenu* m_pMenu = nullptr;
    float m_menuCooldown = 0.0f;

private:
    bool IsBlocked() const;
    void ExitStage();
    void RunMenu(float dt);
};
