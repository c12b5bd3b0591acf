#pragma once
// Waves of light across background tile layers: each pulse raises the listed layers, first to last, through
// two brighter palette swaps, holds them, and lets them fall back in the same order. Every frame the layers
// start from their base swap and take the highest level any running pulse gives them.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"

class qzEnv;

struct PalettePulse {
    PalettePulse() : m_node(this) {}
    float m_age = 0.0f;  // seconds
    qzListNode<PalettePulse> m_node;
};

class LayerPalettePulse : public qzComponent {
public:
    static constexpr int32_t kMaxLayers = 10;
    static constexpr int32_t kLevelCount = 3;  // base, raised, bright
    static constexpr float kRaisedShare = 0.3f;
    static constexpr float kBrightShare = 0.6f;

    explicit LayerPalettePulse(qzEnv* owner);
    ~LayerPalettePulse() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void StartPulse();
    void RestoreLayers();
    uint32_t GetPulseCount() const { return m_pulses.GetSize(); }

    qzEnv* m_pOwner;
    int32_t m_layerCount = 0;  // set by the owner, at most kMaxLayers
    qzList<PalettePulse> m_pulses;
    int32_t m_layers[kMaxLayers] = {};       // layer indices of the owner's layer manager
    int32_t m_layerLevels[kMaxLayers] = {};  // this frame's level per layer
    int32_t m_swaps[kMaxLayers] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // palette swap per level
    float m_pulseTime = 0.4f;  // seconds to rise (and to fall)
    float m_pulseHold = 0.1f;  // seconds held at the top
    bool m_enabled = false;

private:
    // Applies one pulse of the given age to every layer.
    void RaiseByPulse(float age);
    void RaiseLayer(int32_t i, int32_t level);
    int32_t ActiveLayerCount() const;
};
