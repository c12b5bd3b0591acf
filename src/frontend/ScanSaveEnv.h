#pragma once
// The screen of state 203, where a hero's progress would be written to a scanned figure. There is no figure
// reader, so it shows one black frame and sends the player on to the world map.
#include <cstdint>

#include "qzEnv.h"
#include "qzStateMachine.h"

class ScanSaveEnv : public qzEnv, public StateListener {
public:
    static constexpr int32_t kMapState = 189;
    static constexpr int32_t kMusicScene = 2;

    ScanSaveEnv();
    ~ScanSaveEnv() override;
    void Update(float dt) override;

    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}

    float m_time = 0.0f;
    qzStateMachine m_stateMachine{this};
};
