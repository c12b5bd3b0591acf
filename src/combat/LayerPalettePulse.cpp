/*
 * Keeps a list of running pulses and turns their ages into palette levels for the layers. Update
 * resets the layers to level 0, ages each pulse, and lets it raise layers through RaiseLayer.
 * Since that never lowers a level, overlapping pulses combine to the highest one whatever their
 * order in the list.
 */
#include "combat/LayerPalettePulse.h"

#include "qzEnv.h"
#include "qzLayerManager.h"

LayerPalettePulse::LayerPalettePulse(qzEnv* owner) : m_pOwner(owner) {}

LayerPalettePulse::~LayerPalettePulse() {
    while (PalettePulse* pulse = m_pulses.GetFirst()) {
        // The list node lies inside the pulse, so it is unlinked before the pulse is freed.
        qzList<PalettePulse>::Remove(&pulse->m_node);
        delete pulse;
    }
}

uint32_t LayerPalettePulse::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void LayerPalettePulse::StartPulse() { m_pulses.PushBack(&(new PalettePulse())->m_node); }

int32_t LayerPalettePulse::ActiveLayerCount() const {
    if (m_layerCount < 0) return 0;
    return m_layerCount < kMaxLayers ? m_layerCount : kMaxLayers;
}

void LayerPalettePulse::RestoreLayers() {
    qzLayerManager* layers = m_pOwner->GetLayerManager();
    for (int32_t i = 0; i < ActiveLayerCount(); ++i) {
        m_layerLevels[i] = 0;
        layers->SetPaletteSwap(m_layers[i], uint32_t(m_swaps[0]));
    }
}

void LayerPalettePulse::RaiseLayer(int32_t i, int32_t level) {
    // Also skips a palette call when the level would not change.
    if (m_layerLevels[i] >= level) return;
    m_layerLevels[i] = level;
    m_pOwner->GetLayerManager()->SetPaletteSwap(m_layers[i], uint32_t(m_swaps[level]));
}

void LayerPalettePulse::RaiseByPulse(float age) {
    const float rise = m_pulseTime;
    const float hold = m_pulseHold;
    const int32_t n = ActiveLayerCount();
    for (int32_t i = 0; i < n; ++i) {
        if (age > rise && age <= rise + hold) {
            RaiseLayer(i, 2);
            continue;
        }
        // Later layers take a longer share of the ramp, so the wave runs from the first layer to the last.
        const float share = float(i + 1) / float(n);
        // With 2 layers and a rise of 0.4 s, the first layer turns bright at 0.12 s and the second
        // at 0.24 s. Values above 1 still mean bright, and negative ones on the way down raise
        // nothing.
        const float e = age <= rise ? age / (rise * share) : 1.0f - (age - (rise + hold)) / (rise * share);
        if (e >= kBrightShare) RaiseLayer(i, 2);
        else if (e >= kRaisedShare) RaiseLayer(i, 1);
    }
}

void LayerPalettePulse::Update(float dt) {
    // While disabled, the pulses stop ageing and the layers keep their last palettes unless
    // RestoreLayers is called.
    if (!m_enabled) return;
    RestoreLayers();
    const float lifetime = 2.0f * m_pulseTime + m_pulseHold;
    m_pulses.ForEach([&](PalettePulse* pulse) {
        pulse->m_age += dt;
        if (pulse->m_age > lifetime) {
            qzList<PalettePulse>::Remove(&pulse->m_node);
            delete pulse;
            return;
        }
        RaiseByPulse(pulse->m_age);
    });
}
