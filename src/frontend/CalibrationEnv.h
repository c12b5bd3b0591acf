#pragma once
// The calibration state: the screen-scale panel over the title backdrop, then the splash screen once the panel
// is confirmed and at least three seconds have passed.
#include <cstdint>

#include "qzEnv.h"

class CalibrationMenu;
class qzMenuManager;

class CalibrationEnv : public qzEnv {
public:
    static constexpr float kLeastTime = 3.0f;  // seconds
    static constexpr float kFade = 0.75f;      // both transitions, seconds
    static constexpr int32_t kOutType = 5, kInType = 6;
    static constexpr int32_t kMusicScene = 2, kMusicEvent = 36;

    CalibrationEnv();
    ~CalibrationEnv() override;
    void Update(float dt) override;

    CalibrationMenu* GetPanel() const { return m_panel; }
    float GetTime() const { return m_time; }

private:
    float m_time = 0.0f;
    qzMenuManager* m_menu = nullptr;
    CalibrationMenu* m_panel = nullptr;
};
