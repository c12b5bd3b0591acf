#pragma once
// The reaper's alchemy-lab flyby (210): four townsfolk walk back and forth across the view, "miniGameOstrel"
// floats slowly upward, and "plague" releases something and then stands about awkwardly.
#include <cstdint>

#include "cinema/CinemaEvent.h"

class NPC;

class CinemaEventMiniGame : public CinemaEventStateDriven {
public:
    enum State : int32_t { kState_Gather, kState_Release, kState_Awkward };
    static constexpr int32_t kRunners = 4;
    static constexpr float kRunnerZ = 12.0f;
    static constexpr float kLeftLine = -25.6f;  // turning lines about the camera's target
    static constexpr float kRightLine = 11.2f;
    static constexpr float kRiseAfter = 6.5f;
    static constexpr float kRiseSpeed = 1.5f;

    CinemaEventMiniGame(CameraController* owner, tqEnv* env);
    void OnStateEnter() override;
    void OnStateUpdate() override;

    NPC* m_floater = nullptr;
    NPC* m_plague = nullptr;
    NPC* m_runners[kRunners] = {};
    float m_runnerSpeeds[kRunners] = {};

private:
    void Gather();
    void UpdateRunners(float dt);
};
