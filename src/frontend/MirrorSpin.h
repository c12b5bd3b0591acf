#pragma once
// The magic mirror's spin, shared by its stage menu and the ending's mirror scene: the glass and depth layers
// animate at a rate proportional to the speed, and above speed 1 the controllers' lights cycle through the
// mirror's four colours.
#include <cstdint>

class qzEnv;

class MirrorSpin {
public:
    static constexpr int32_t kLayerCount = 5;  // "mirrorGlass1", then "mirrorDepth1" to "mirrorDepth4"
    static constexpr const char* kLayerNames[kLayerCount] = {"mirrorGlass1", "mirrorDepth1", "mirrorDepth2",
                                                             "mirrorDepth3", "mirrorDepth4"};
    static constexpr float kRateFactors[kLayerCount] = {0.15f, 0.25f, 0.25f, 0.25f, 0.25f};
    static constexpr uint32_t kLightCycle[4] = {0xFF3B1222u, 0xFFC42840u, 0xFFFC4868u, 0xFFFC789Cu};
    static constexpr float kLightRate = 6.0f;

    // The light colour of the cycle at a phase: a colour lasts 2 units of phase.
    static uint32_t CycleColour(float phase);

    // The layers are looked up in env on the first call; a missing one is logged once and skipped.
    void Set(const qzEnv* env, float speed, float dt);
    void ResetLights() { m_lightPhase = 0.0f; }

    float m_lightPhase = 0.0f;
    int32_t m_layers[kLayerCount] = {-1, -1, -1, -1, -1};

private:
    bool m_layersFound = false;
};
