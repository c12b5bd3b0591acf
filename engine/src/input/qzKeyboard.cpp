/*
 * Turns the raw up or down values in s_rawState into per-key press, hold and release state, once
 * per frame. Key events find a key number through FindKey and write the raw array; Update then
 * compares it with the copy kept from the frame before. The queries read what the last Update
 * left, so they answer for that frame until the next one runs. The raw array is static and shared,
 * while the derived arrays belong to the object.
 */
#include "qzKeyboard.h"

#include <algorithm>
#include <cstring>

// A key's position in this table is its key number, so entries must not be moved: the header's
// kKeyReturn = 3 or kKeyF11 = 107 would name other keys.
const SDL_Keycode qzKeyboard::s_keyTable[kNumKeys] = {
    SDLK_BACKSPACE, SDLK_TAB, SDLK_CLEAR, SDLK_RETURN, SDLK_PAUSE, SDLK_ESCAPE, SDLK_SPACE, SDLK_EXCLAIM,
    SDLK_QUOTEDBL, SDLK_HASH, SDLK_DOLLAR, SDLK_AMPERSAND, SDLK_QUOTE, SDLK_LEFTPAREN, SDLK_RIGHTPAREN,
    SDLK_ASTERISK, SDLK_PLUS, SDLK_COMMA, SDLK_MINUS, SDLK_PERIOD, SDLK_SLASH,
    SDLK_0, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9,
    SDLK_COLON, SDLK_SEMICOLON, SDLK_LESS, SDLK_EQUALS, SDLK_GREATER, SDLK_QUESTION, SDLK_AT,
    SDLK_LEFTBRACKET, SDLK_BACKSLASH, SDLK_RIGHTBRACKET, SDLK_CARET, SDLK_UNDERSCORE, SDLK_BACKQUOTE,
    SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l, SDLK_m,
    SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x, SDLK_y, SDLK_z,
    SDLK_DELETE,
    SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9,
    SDLK_KP_PERIOD, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY, SDLK_KP_MINUS, SDLK_KP_PLUS, SDLK_KP_ENTER, SDLK_KP_EQUALS,
    SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_INSERT, SDLK_HOME, SDLK_END, SDLK_PAGEUP, SDLK_PAGEDOWN,
    SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12,
    SDLK_F13, SDLK_F14, SDLK_F15,
    SDLK_NUMLOCKCLEAR, SDLK_CAPSLOCK, SDLK_SCROLLLOCK, SDLK_RSHIFT, SDLK_LSHIFT, SDLK_RCTRL, SDLK_LCTRL,
    SDLK_RALT, SDLK_LALT, SDLK_RGUI, SDLK_LGUI, SDLK_LGUI, SDLK_RGUI, SDLK_MODE, SDLK_APPLICATION, SDLK_HELP,
    SDLK_PRINTSCREEN, SDLK_SYSREQ, SDLK_PAUSE, SDLK_MENU,
};

float qzKeyboard::s_rawState[kNumKeys] = {};

qzKeyboard::qzKeyboard() {
    memset(s_rawState, 0, sizeof(s_rawState));
    Clear();
}

int qzKeyboard::FindKey(SDL_Keycode code) {
    for (int key = 0; key < kNumKeys; ++key) {
        if (s_keyTable[key] == code) return key;
    }
    return -1;
}

void qzKeyboard::Update(float dt) {
    // Update adds dt first and lets a press zero the sum below. Holding a key does not reset it.
    m_idleTime = std::min(m_idleTime + dt, kMaxIdleTime);
    for (int key = 0; key < kNumKeys; ++key) {
        const float raw = s_rawState[key];
        const float previous = m_value[key];
        // At dt 0.016, a key down for three frames reads pressed 1 and down time 0, then 0.016,
        // then 0.032; on release its up time reads 0.032. The up time must be taken before the
        // down time is overwritten.
        m_pressed[key] = (raw > 0.0f && previous == 0.0f) ? raw : 0.0f;
        // A one-frame press has no down time yet, so its up time reads 0.
        m_upTime[key] = (raw == 0.0f && previous > 0.0f) ? m_downTime[key] : 0.0f;
        m_downTime[key] = (raw > 0.0f && previous > 0.0f) ? m_downTime[key] + dt : 0.0f;
        if (m_pressed[key] != 0.0f) m_idleTime = 0.0f;
    }
    memcpy(m_value, s_rawState, sizeof(m_value));
}

void qzKeyboard::Clear() {
    memset(s_rawState, 0, sizeof(s_rawState));
    memset(m_value, 0, sizeof(m_value));
    memset(m_pressed, 0, sizeof(m_pressed));
    memset(m_downTime, 0, sizeof(m_downTime));
    memset(m_upTime, 0, sizeof(m_upTime));
}

bool qzKeyboard::IsAnyKeyDown() const {
    for (float pressed : m_pressed) {
        if (pressed != 0.0f) return true;
    }
    return false;
}

float qzKeyboard::GetLongestHeldKey(int32_t* index) const {
    float longest = 0.0f;
    int32_t found = -1;
    for (int key = 0; key < kNumKeys; ++key) {
        if (m_downTime[key] > longest) {
            longest = m_downTime[key];
            found = key;
        }
    }
    if (index) *index = found;
    return longest;
}
