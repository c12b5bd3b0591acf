/*
 * Turns one speed into layer animation rates and, above 1, a running phase that picks the
 * controllers' light colour.
 */
#include "frontend/MirrorSpin.h"

#include "media/ControllerLight.h"
#include "stage/StageLayer.h"
#include "qzEnv.h"
#include "qzInput.h"
#include "qzLayerManager.h"

// Phase 7.5 truncates to 7, halves to 3 and gives the last colour; 8 wraps to the first.
uint32_t MirrorSpin::CycleColour(float phase) { return kLightCycle[(int32_t(phase) / 2) % 4]; }

void MirrorSpin::Set(const qzEnv* env, float speed, float dt) {
    if (!m_layersFound) {
        // Kept apart from the indices, so a missing layer isn't searched for again.
        m_layersFound = true;
        for (int32_t i = 0; i < kLayerCount; ++i) m_layers[i] = StageLayer::Find(env, kLayerNames[i], nullptr);
    }
    qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
    for (int32_t i = 0; i < kLayerCount; ++i) {
        if (layers && m_layers[i] != StageLayer::kNoLayer) layers->SetLayerAnimRate(m_layers[i], kRateFactors[i] * speed);
    }
    if (speed <= 1.0f) {
        // The lights keep the colour they show.
        m_lightPhase = 0.0f;
        return;
    }
    // At speed 2 the phase grows by 12 a second, passing six colours.
    m_lightPhase += dt * kLightRate * speed;
    if (qzInput::Exists()) ControllerLight::SetAll(CycleColour(m_lightPhase));
}
