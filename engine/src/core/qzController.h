#pragma once
// The per-channel view of input that game code reads.
#include <cstdint>

class qzController {
public:
    void Reset();

    uint8_t m_ownsInputMap = 1;
    // While 0 the controller's update only clears it; the Steam overlay clears it on every channel.
    uint8_t m_inputEnabled = 1;
    uint8_t m_touchEnabled = 1;
    uint8_t m_rumbleEnabled = 1;
    int32_t m_channel = 0;
    int32_t m_inputKind = 2;  // 1 pad, 2 keyboard
};
