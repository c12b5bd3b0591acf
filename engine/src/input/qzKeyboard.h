#pragma once
// Per-key state of the engine's 132-key table, derived each frame from the raw state that the main loop's
// key events write.
#include <SDL_keycode.h>
#include <cstdint>

#include "qzSingleton.h"

class qzKeyboard : public qzSingleton<qzKeyboard> {
public:
    static constexpr int kNumKeys = 132;
    static constexpr float kMaxIdleTime = 1000001.0f;  // seconds

    // Key numbers the engine itself reads.
    static constexpr int kKeyReturn = 3;
    static constexpr int kKeyDevMenu = 64;  // "u"
    static constexpr int kKeyF11 = 107;
    static constexpr int kKeyRightAlt = 119;
    static constexpr int kKeyLeftAlt = 120;

    // SDL keycode of each key number; the first match wins, so 123, 124 and 130 never receive input.
    static const SDL_Keycode s_keyTable[kNumKeys];
    // 1.0 down, 0.0 up; written by the main loop's key events.
    static float s_rawState[kNumKeys];

    qzKeyboard();

    // The first key number holding the code, or -1.
    static int FindKey(SDL_Keycode code);

    void Update(float dt);
    void Clear();
    // A key went down this frame.
    bool IsAnyKeyDown() const;
    // The largest down time over the keys; index -1 and 0 when none is held.
    float GetLongestHeldKey(int32_t* index = nullptr) const;
    // Pressed this frame, or held since an earlier frame.
    bool IsPressedOrHeld(int key) const { return m_pressed[key] != 0.0f || m_downTime[key] > 0.0f; }

    uint8_t m_enabled = 1;
    float m_idleTime = kMaxIdleTime;
    float m_value[kNumKeys] = {};
    float m_pressed[kNumKeys] = {};   // the raw value on the frame the key went down, else 0
    float m_downTime[kNumKeys] = {};  // seconds held; 0 on the press frame
    float m_upTime[kNumKeys] = {};    // on the release frame, the time held; 0 otherwise
};
