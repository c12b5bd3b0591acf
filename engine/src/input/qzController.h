#pragma once
// The per-channel view of input that game code reads.
#include <cstdint>

class qzController {
public:
    void Reset();
    // Lights the keyboard-lighting devices through the PC controller device; nothing while there is none.
    void SetChromaEffect(uint32_t colour);

    // While 0 the controller's update only clears it; the Steam overlay clears it on every channel.
    uint8_t m_inputEnabled = 1;
    // While 0 the pointer-button queries read 0.
    uint8_t m_touchEnabled = 1;
    // Nothing reads it on this platform: no rumble is driven.
    uint8_t m_rumbleEnabled = 1;
    // When set the controller reads channel 0 and adds every other connected channel to it.
    uint8_t m_merge = 0;
    int32_t m_channel = 0;
};
