#pragma once
// One frame of pad input on channel 0: these buttons down, every other up.
#include <initializer_list>

#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"

inline void HoldPadButtons(qzInput& input, std::initializer_list<int> buttons, float dt) {
    float* values = input.GetDevice()->m_buttonValues[0];
    for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
    for (int b : buttons) values[b] = 1.0f;
    input.GetController(0)->Update(dt);
}
