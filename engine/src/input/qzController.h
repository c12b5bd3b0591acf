#pragma once
// The per-channel view of input that game code reads: 32 pad-button values with edges and timing, two sticks,
// pointers, and the channel's own copy of the input map with its action queries.
#include <cstdint>

#include "qzFileReader.h"
#include "qzVec3.h"

struct qzBox;
struct qzInputMap;
class qzKeyboard;
class qzControllerActRecorder;

// What PointerToWorld needs of a camera; the caller fills it from its camera (the input layer has none).
struct qzPointerView {
    float m_viewWidth = 0.0f;
    float m_viewHeight = 0.0f;
    qzVec3 m_position;
    bool m_borderMode = false;
};

class qzController {
public:
    static constexpr int kButtons = 32;
    static constexpr int kStickButtonsEnd = 26;  // buttons 26-31 are pointer buttons
    static constexpr int kPointerSets = 2;
    static constexpr int kPointers = 3;
    static constexpr int kKeyboardChannel = 15;
    static constexpr int kInputKindPad = 1;
    static constexpr int kInputKindKeyboard = 2;
    static constexpr float kMaxDisconnectedTime = 10000.0f;  // seconds

    qzController() = default;
    ~qzController();
    qzController(const qzController&) = delete;
    qzController& operator=(const qzController&) = delete;

    // Every field to zero, then the enabled bytes to 1 and the input kind to keyboard.
    void Reset();
    void Update(float dt);
    // The edge and time arrays and the sticks; the values stay, so a button held across stays unpressed.
    void Clear();

    // A pad button pressed this frame; while a recording replays, an action it pressed this frame.
    bool IsAnyButtonDown() const;
    // The largest down time of buttons 0..25 (the lowest button wins ties); index -1 and 0 when none is held.
    float GetLongestHeldButton(int32_t* index = nullptr) const;
    float IsAnyPointerButtonDown() const;
    float IsAnyPointerButtonHeld() const;
    float WasAnyOfButtons26to28Released() const;
    // Without a view, the stored position of the pointer.
    qzVec3 PointerToWorld(const qzPointerView* view, int set, int pointer) const;
    bool IsPointerInBox(const qzBox& box, const qzPointerView* view, bool requireButton) const;
    qzVec3 GetPointerInBox(const qzBox& box, const qzPointerView* view) const;
    int32_t GetSharedChannel() const;

    // The input map. Reads "controls_default.imb" again (the default bindings).
    void LoadInputMap();
    // Uses the given map without owning it.
    void BindActions(qzInputMap* actions);
    // Frees the map the controller read itself.
    void FreeInputMap();
    int32_t GetActionCount() const;
    int32_t GetActionIndex(const char* name) const;
    int32_t GetBinding(const char* name, bool keyboard, int32_t n) const;
    void SetBinding(const char* name, bool keyboard, uint32_t code, int32_t n);
    bool UsesBinding(bool keyboard, uint32_t code) const;
    float GetActionValue(int32_t action) const;
    float GetActionDownTime(int32_t action) const;
    float WasActionReleased(int32_t action) const;
    float GetActionValueByName(const char* name) const;
    // Non-zero from the press frame on while the chord stays down.
    float GetActionHeldByName(const char* name) const;
    bool IsAnyActionDown() const;
    bool WasAnyActionPressed() const;
    float GetKeyValue(int key) const;
    bool IsAnyKeyDown() const;
    bool IsDevMenuKeyDown() const;

    // Keyboard lighting through the PC controller device; nothing while there is none.
    void SetChromaEffect(uint32_t colour);
    uint32_t GetChromaEffect() const;
    void ResetChromaCache();

    qzInputMap* m_inputMap = nullptr;
    uint8_t m_ownsInputMap = 1;
    // While 0 the controller's update only clears it; the Steam overlay clears it on every channel.
    uint8_t m_inputEnabled = 1;
    // While 0 the pointer-button queries read 0.
    uint8_t m_touchEnabled = 1;
    // Nothing reads it on this platform: no rumble is driven.
    uint8_t m_rumbleEnabled = 1;
    // When set the controller reads channel 0 and adds every other connected channel to it.
    uint8_t m_merge = 0;
    qzKeyboard* m_keyboard = nullptr;
    qzControllerActRecorder* m_recorder = nullptr;
    qzFileReader m_reader;
    int32_t m_channel = 0;
    qzVec3 m_leftStick;
    qzVec3 m_rightStick;
    qzVec3 m_pointers[kPointerSets][kPointers];
    qzVec3 m_previousPointers[kPointerSets][kPointers];
    int32_t m_inputKind = kInputKindKeyboard;
    int32_t m_lastSourceChannel = 0;
    float m_value[kButtons] = {};
    float m_previousValue[kButtons] = {};
    float m_fButtonDown[kButtons] = {};      // the value on the frame the button went down, else 0
    float m_fButtonDownTime[kButtons] = {};  // seconds held; 0 on the press frame
    float m_fButtonUpTime[kButtons] = {};    // on the release frame, the time held; 0 otherwise
    float m_lastStep = 0.0f;
    uint8_t m_padInputIgnored = 0;
    float m_disconnectedTime = 0.0f;

private:
    const struct qzInputAction* FindAction(const char* name) const;
    // False while there is no keyboard or the console holds it.
    bool HasKeys() const;
    bool IsReplaying() const;
    bool IsReplayingKeys() const;
    // Slot evaluation of the three action queries.
    float EvaluateValue(const qzInputAction& action) const;
    float EvaluateDownTime(const qzInputAction& action) const;
    float EvaluateReleased(const qzInputAction& action) const;
    bool ReadBinding(uint32_t type, uint32_t code, float* pressed, float* downTime, float* upTime) const;
};
