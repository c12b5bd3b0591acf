#pragma once
// The hat shop's doorway (HAT_SHOP, 198): an invisible marker. Built in the alchemist's campaign it draws every
// hero standing left of it inside the shop, sunk to the depth of the background layer "PF_BG1"; destroyed, it
// draws the heroes left of it at their normal depth again, in every campaign.
#include "stage/LevelObject.h"

class HatShop : public LevelObject {
public:
    static constexpr const char* kInsideLayer = "PF_BG1";
    static constexpr float kInsideDepthAhead = 5.0f, kInsideBiasAhead = 2.0f;

    HatShop(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~HatShop() override;

    float m_normalDepthBias = 0.0f;
    float m_normalDepth = 1.0f;
};
