#pragma once
// The PC input device behind the sixteen channels: one SDL game controller per channel, opened and closed as
// they come and go, read once a frame into per-channel values with stick directions as buttons; the mouse as
// pointer 0 of set 0 with its left button as pad button 26 of channel 0; and the optional keyboard lighting.
#include <cstdint>

#include "qzFileReader.h"
#include "qzTextList.h"
#include "qzVec3.h"

typedef struct _SDL_Joystick SDL_Joystick;
typedef struct _SDL_GameController SDL_GameController;

// The keyboard-lighting library's entry points; any may be null.
struct qzLightingEntries {
    using InitFn = int (*)();
    using CreateEffectFn = int (*)(int type, const void* param, void* effectId);
    InitFn m_init = nullptr;
    CreateEffectFn m_createEffect = nullptr;
    CreateEffectFn m_keyboard = nullptr;
    CreateEffectFn m_mouse = nullptr;
    CreateEffectFn m_headset = nullptr;
    CreateEffectFn m_mousepad = nullptr;
    CreateEffectFn m_keypad = nullptr;
    void* m_setEffect = nullptr;
    void* m_deleteEffect = nullptr;
    void* m_queryDevice = nullptr;
};

// What presses a stand-in pad's buttons: asked once a frame, as the device reads its channels.
class qzStandInSource {
public:
    virtual ~qzStandInSource() = default;
    // The channel's pad buttons (kButtons values, all up on entry) for a frame of dt seconds.
    virtual void Press(int channel, float dt, float* buttons) = 0;
};

class qzControllerDevicePC {
public:
    static constexpr int kChannels = 16;
    static constexpr int kButtons = 32;
    static constexpr int kPointerSets = 2;
    static constexpr int kPointers = 3;
    static constexpr int kMouseButton = 26;
    static constexpr float kIdleCapConnected = 1000000.0f;
    static constexpr float kIdleCapDisconnected = 1000001.0f;
    static constexpr float kStickButtonThreshold = 0.52f;
    static constexpr const char* kMappingFileName = "control_bindings.cmap";
    static constexpr const char* kLightingLibrary = "libRzChromaSDK.so";
    static constexpr const char* kStandInName = "Stand-in pad";

    enum PadFamily : int32_t { kFamily_Other = 0, kFamily_Xbox = 1, kFamily_PlayStation = 2 };

    // Looks the lighting library up next to the executable, unless the "nochroma" switch is given.
    qzControllerDevicePC();
    ~qzControllerDevicePC();
    qzControllerDevicePC(const qzControllerDevicePC&) = delete;
    qzControllerDevicePC& operator=(const qzControllerDevicePC&) = delete;

    void Update(float dt);
    static int32_t MapButton(int32_t button);
    static int32_t ClassifyName(const char* name);
    void ApplyLightColour(uint32_t colour);
    // Feeds SDL the mapping lines; returns how many SDL took (added or replaced).
    int InstallMappings(const qzTextList& lines);
    // Runs the lighting library's start with entry points found by lookup (null: the library is absent).
    void StartLighting(void* (*lookup)(void* context, const char* name), void* context);
    bool IsLightingAvailable() const { return m_lightingAvailable; }
    uint32_t GetLastSentColour() const { return m_lastSentColour; }
    void SetLastSentColour(uint32_t colour) { m_lastSentColour = colour; }
    bool HasController(int channel) const { return m_controller[channel] != nullptr || m_standIn[channel] != nullptr; }
    // A pad that is no SDL device: the channel reads as a connected pad whose buttons the source presses, and no
    // SDL controller is opened on it. Null unplugs it and leaves the channel as if no pad had ever been there, so
    // that nothing after it (idle times, a lost pad) sees a trace of it. The keyboard's channel takes none.
    // Returns false for a channel out of range.
    bool PlugStandIn(int channel, qzStandInSource* source);
    bool IsStandIn(int channel) const { return channel >= 0 && channel < kChannels && m_standIn[channel] != nullptr; }
    const char* GetName(int channel) const { return m_name[channel]; }
    // The mouse at (x, y) window pixels over a viewport in window pixels: normalised (-1..1, y up, z -1),
    // or (-2, -2, -2) off the viewport.
    static qzVec3 MouseToPointer(float x, float y, float left, float top, float width, float height);

    // Raw state the main loop and the hot-plug step write: button 26 of channel 0 is the left mouse button.
    static float s_rawButtons[kChannels][kButtons];
    static qzVec3 s_rawLeftStick[kChannels];
    static qzVec3 s_rawRightStick[kChannels];

    uint8_t m_connected[kChannels] = {};
    uint8_t m_connectedBefore[kChannels] = {};
    float m_buttonValues[kChannels][kButtons] = {};
    float m_idleTime[kChannels] = {};
    qzVec3 m_leftStick[kChannels];
    qzVec3 m_rightStick[kChannels];
    qzVec3 m_pointers[kPointerSets][kPointers];
    qzVec3 m_pointerScale[kPointerSets];
    qzVec3 m_pointerOffset[kPointerSets];
    uint32_t m_lightColour[kChannels] = {};
    float m_step = 0.0f;
    int32_t m_padFamily[kChannels] = {};
    uint8_t m_stickButtonsEnabled = 1;
    int32_t m_instanceId[kChannels] = {};
    int32_t m_joystickIndex[kChannels] = {};

private:
    static constexpr int kNameSize = 128;

    void Reset();
    void HotPlug();
    void OpenChannel(int channel);
    void ReadChannel(int channel);
    void ReadMouse();
    void SetStickButtons(int channel);
    void UpdateIdleTime(int channel, float dt);
    void LoadMappingFile();
    void SendLightEffects(uint32_t colour);

    qzStandInSource* m_standIn[kChannels] = {};
    SDL_Joystick* m_joystick[kChannels] = {};
    SDL_GameController* m_controller[kChannels] = {};
    char m_name[kChannels][kNameSize] = {};
    qzFileReader m_reader;
    qzTextList m_textList;
    int m_loggedJoystickCount = 0;

    bool m_lightingAvailable = false;
    uint32_t m_lastSentColour = 0;
    void* m_lightingLibrary = nullptr;
    qzLightingEntries m_lighting;
};

// A raw stick reading (SDL axis units, y up) as a unit-range vector with the dead zone taken out.
qzVec3 qzApplyStickDeadZone(const qzVec3& raw);
