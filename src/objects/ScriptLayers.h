#pragma once
// Scripted weather over a stage's sky: "clouds" darkens the "BG" layer in seven steps once the camera is above
// the object, "rain" fades in the rain layers one by one once the camera passes it, "clearrain" hides them
// all. Never culled. Built by the object factory for SCRIPT_LAYERS (318).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class ScriptLayers : public LevelObject, public StateListener {
public:
    enum State : int32_t {
        kStateClouds = 2,
        kStateDarkening = 3,
        kStateRain = 4,
        kStateRaining = 5,
        kStateAllRain = 6,
        kStateClear = 7,
    };
    static constexpr uint32_t kRainLayers = 6;  // "BGSpaceRain1".."BGSpaceRain6"
    static constexpr int32_t kDarkSteps = 7;
    static constexpr float kDarkStepTime = 6.25f;  // seconds
    static constexpr float kRainStepTime = 2.0f;
    static constexpr float kAllRainDistance = 160.0f;  // camera this far past: every rain layer at once

    ScriptLayers(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~ScriptLayers() override;
    void Update(float dt) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    int32_t m_step = 0;
    float m_stepTimer = 0.0f;

private:
    void ShowSky(uint32_t paletteSwap);
    void ShowRain(uint32_t number, bool visible);

    float m_frameStep = 0.0f;
    int32_t m_bg = -1;
    int32_t m_rain[kRainLayers] = {-1, -1, -1, -1, -1, -1};  // by number - 1
};
