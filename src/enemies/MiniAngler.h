#pragma once
// A small fish the angler fish releases: an enemy with one point of health and no body, built with the
// environment, a position and its creator's facing. (Its swimming and homing come with its own issue.)
#include "enemies/Enemy.h"

class MiniAngler : public Enemy {
public:
    static constexpr const char* kBank = "enemies/miniAngler.anb";
    static constexpr uint16_t kPaletteIndex = 51;

    MiniAngler(tqEnv* env, const qzVec3& position, const qzVec3& direction);

    void OnStateEnter() override;
};
