/*
 * Drives the sky and rain layers through a state machine whose first state comes from a property
 * of the spawn point. The constructor looks the layers up once and keeps their numbers. Entering a
 * state then sets layers at once or resets the step counter and timer, and updating one compares
 * the object's position with the camera target or counts down to the next step.
 */
#include "objects/ScriptLayers.h"

#include <algorithm>
#include <cstdio>

#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzSpawnPoint.h"

ScriptLayers::ScriptLayers(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("ScriptLayers", env, spawnPoint, position), m_stateMachine(this) {
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    int32_t state = -1;
    // The first property found wins: a node with both "clouds" and "rain" gets clouds. With none
    // of the three, no state is requested and no layer is looked up.
    if (spawnPoint && spawnPoint->GetProperty("clouds")) state = kStateClouds;
    else if (spawnPoint && spawnPoint->GetProperty("rain")) state = kStateRain;
    else if (spawnPoint && spawnPoint->GetProperty("clearrain")) state = kStateClear;
    if (state < 0) return;
    m_bg = StageLayer::Find(env, "BG", spawnPoint);
    if (state != kStateClouds) {
        for (uint32_t i = 0; i < kRainLayers; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "BGSpaceRain%u", i + 1);
            m_rain[i] = StageLayer::Find(env, name, spawnPoint);
        }
    }
    m_stateMachine.RequestState(state);
}

ScriptLayers::~ScriptLayers() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void ScriptLayers::Update(float dt) {
    // Kept before the base update because OnStateUpdate takes no time step and needs it for
    // m_stepTimer.
    m_frameStep = dt;
    qzEntity::Update(dt);
}

void ScriptLayers::ShowSky(uint32_t paletteSwap) {
    StageLayer::SetVisible(m_env, m_bg, true);
    StageLayer::SetPaletteSwap(m_env, m_bg, paletteSwap);
}

void ScriptLayers::ShowRain(uint32_t number, bool visible) { StageLayer::SetVisible(m_env, m_rain[number - 1], visible); }

void ScriptLayers::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kStateDarkening:
    case kStateRaining:
        m_step = 0;
        m_stepTimer = 0.0f;
        break;
    case kStateRain: ShowSky(kDarkSteps); break;
    case kStateAllRain:
        for (uint32_t number = kRainLayers; number >= 1; --number) ShowRain(number, true);
        break;
    case kStateClear:
        StageLayer::SetVisible(m_env, m_bg, false);
        for (uint32_t number = 1; number <= kRainLayers; ++number) ShowRain(number, false);
        break;
    default: break;
    }
}

void ScriptLayers::OnStateUpdate() {
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    // Without a camera the view falls back to the object's own position, so the distance test of
    // the raining state cannot pass.
    const qzVec3 view = camera ? camera->GetTarget() : at;
    switch (m_stateMachine.GetState()) {
    case kStateClouds: {
        const qzLayerManager* layers = m_env->m_layerManager;
        // A sky already swapped to another palette does not start darkening again.
        const bool clear = layers && m_bg != StageLayer::kNoLayer && layers->GetPaletteSwap(m_bg) == 0;
        if (camera && at.y < view.y && clear) m_stateMachine.RequestState(kStateDarkening);
        break;
    }
    case kStateDarkening:
        m_stepTimer -= m_frameStep;
        if (m_stepTimer <= 0.0f) {
            // The timer starts at zero, so palette 1 shows on the first update; palette 7 follows
            // six waits, 37.5 seconds, later.
            m_step = std::min(m_step + 1, kDarkSteps);
            m_stepTimer = kDarkStepTime;
            ShowSky(uint32_t(m_step));
        }
        break;
    case kStateRain:
        if (camera && at.x < view.x) m_stateMachine.RequestState(kStateRaining);
        break;
    case kStateRaining:
        // With the object at x 100, a camera target beyond 260 brings in the remaining layers
        // without waiting for the timer.
        if (at.x + kAllRainDistance < view.x) m_stateMachine.RequestState(kStateAllRain);
        m_stepTimer -= m_frameStep;
        if (m_stepTimer <= 0.0f) {
            // The sixth layer shows only with the rest: "BGSpaceRain5" first, "BGSpaceRain1" last.
            m_step = std::min(m_step + 1, int32_t(kRainLayers) - 1);
            m_stepTimer = kRainStepTime;
            ShowRain(kRainLayers - uint32_t(m_step), true);
        }
        break;
    default: break;
    }
}
