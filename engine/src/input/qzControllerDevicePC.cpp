#include "qzControllerDevicePC.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzCommandLine.h"
#include "qzInput.h"
#include "qzLibrary.h"

namespace {
constexpr float kDeadZone = 7849.0f;
constexpr float kDeadZoneRange = 24918.0f;  // 7849 + 24918 = 32767: a full deflection has length 1
constexpr uint32_t kTextListPage = 32;

// Pad buttons 0..15 from SDL's buttons; the triggers (9, 12) come from their axes.
const SDL_GameControllerButton kSdlButtons[16] = {
    SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_Y,            SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_X,         SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
};
constexpr int kButtonLeftTrigger = 9;
constexpr int kButtonRightTrigger = 12;
constexpr int kLeftStickUp = 17, kLeftStickDown = 18, kLeftStickLeft = 19, kLeftStickRight = 20;
constexpr int kRightStickUp = 22, kRightStickDown = 23, kRightStickLeft = 24, kRightStickRight = 25;

// Indexed by pad button 0..15. No entry is 0, which leaves 0 free as MapButton's answer for other
// buttons.
constexpr int32_t kGlyphs[16] = {12, 13, 14, 15, 4, 1, 3, 2, 10, 5, 8, 11, 6, 9, 7, 5};

// Parts of device names, found anywhere in the name and in either case. ClassifyName tries this
// list before the next, so a name that matches both counts as PlayStation.
const char* const kPlayStationNames[] = {"PS3", "PS4", "PS2", "Dualshock"};
const char* const kXboxNames[] = {"X360", "XBox", "XBone", "Xone"};

// Case-insensitive for ASCII letters only.
bool ContainsNoCase(const char* string, const char* contains) {
    QZ_ASSERT(string != nullptr);
    QZ_ASSERT(contains != nullptr);
    if (!string || !contains) return false;
    const size_t length = strlen(contains);
    // Tries each start position; the at[i] test ends a comparison that runs into the end of the
    // string. The casts are needed because tolower takes unsigned char values, while a plain char
    // can be negative outside ASCII.
    for (const char* at = string; *at; ++at) {
        size_t i = 0;
        while (i < length && at[i] &&
               tolower(static_cast<unsigned char>(at[i])) == tolower(static_cast<unsigned char>(contains[i]))) {
            ++i;
        }
        if (i == length) return true;
    }
    // Only an empty string gets here with an empty search text, and that still counts as
    // contained.
    return length == 0;
}

// A pointer inside the viewport has x and y within -1..1 and z -1, so it can never equal this
// value.
const qzVec3 kNoPointer(-2.0f, -2.0f, -2.0f);

// Colour counts of the lighting effects: keyboard 6 rows x 22, mousepad, mouse, headset, keypad.
constexpr int kKeyboardColours = 132;
// The effect calls are passed no length. These smaller counts feed the static_assert in
// SendLightEffects, which proves that the keyboard's array is long enough for every device.
constexpr int kMousepadColours = 15;
constexpr int kMouseColours = 30;
constexpr int kHeadsetColours = 1;
constexpr int kKeypadColours = 20;
constexpr int kEffectCustom = 2;
constexpr int kEffectMouseCustom = 3;
constexpr int kEffectStatic = 1;

// Process-wide: the library stays loaded to the end of the process and is started once.
qzLightingEntries s_lighting;
void* s_lightingLibrary = nullptr;

// Gives qzLibraryFind the signature StartLighting expects, with the library as the context.
void* FindInLibrary(void* library, const char* name) { return qzLibraryFind(library, name); }
}  // namespace

// Static, so the values outlast both a frame and an instance; a channel that loses its pad
// therefore has to be cleared explicitly, which HotPlug does.
float qzControllerDevicePC::s_rawButtons[kChannels][kButtons] = {};
qzVec3 qzControllerDevicePC::s_rawLeftStick[kChannels];
qzVec3 qzControllerDevicePC::s_rawRightStick[kChannels];

// Removes the dead zone by length, not per axis, so the direction is kept and the output starts at
// 0 at its edge. A raw (20308, 0) gives (20308 - 7849) / 24918 = 0.5. The length has no upper
// clamp: 32767 on both axes comes out as about 1.09 on each.
qzVec3 qzApplyStickDeadZone(const qzVec3& raw) {
    const float length = sqrtf(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z);
    const float scale = (length - kDeadZone) / kDeadZoneRange;
    // Also catches a centred stick, whose length of 0 would otherwise be divided by below.
    if (scale <= 0.0f) return qzVec3();
    return qzVec3(scale * raw.x / length, scale * raw.y / length, 0.0f);
}

qzControllerDevicePC::qzControllerDevicePC() : m_textList('\n', '\r', '\0', kTextListPage) {
    // Mappings go in before Reset, because Reset ends in HotPlug and SDL counts a joystick as a
    // game controller only when it has a mapping for it.
    LoadMappingFile();
    InstallMappings(m_textList);
    Reset();
    m_pointers[0][0] = kNoPointer;
    m_textList.Clear();
    if (!qzCommandLine::HasSwitch(qzSwitch::kNoChroma)) {
        // Loaded at most once while it succeeds: a later instance finds the library or the Init
        // entry already there. If loading fails, the null lookup tells StartLighting that there is
        // no lighting.
        if (!s_lightingLibrary && !s_lighting.m_init) s_lightingLibrary = qzLibraryLoad(kLightingLibrary);
        StartLighting(s_lightingLibrary ? FindInLibrary : nullptr, s_lightingLibrary);
    }
}

qzControllerDevicePC::~qzControllerDevicePC() {
    for (int channel = 0; channel < kChannels; ++channel) {
        if (m_controller[channel]) SDL_GameControllerClose(m_controller[channel]);
        m_controller[channel] = nullptr;
        m_joystick[channel] = nullptr;
        m_name[channel][0] = '\0';
    }
    m_textList.Clear();
    if (m_reader.IsValid()) m_reader.Close();
}

void qzControllerDevicePC::LoadMappingFile() {
    // The mapping file is optional: look before ReadAll, which treats a missing file as fatal.
    if (!qzFileReader::IsInLoadedPack(kMappingFileName) && !qzFileReader::Exists(kMappingFileName)) return;
    void* data = m_reader.ReadAll(kMappingFileName);
    if (!data) return;
    if (m_reader.GetSize() > 0) m_textList.Parse(static_cast<const char*>(data), m_reader.GetSize());
    m_reader.FreeReadAll();
}

// Hands each line to SDL and answers how many were accepted, whether new or replacing a known
// mapping. A line SDL rejects is logged and does not stop the others.
int qzControllerDevicePC::InstallMappings(const qzTextList& lines) {
    SDL_JoystickGUID environmentGuid;
    const char* environment = SDL_getenv("SDL_GAMECONTROLLERCONFIG");
    if (environment) environmentGuid = SDL_JoystickGetGUIDFromString(environment);
    int taken = 0;
    for (uint32_t i = 0; i < lines.GetCount(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const char* line = lines[i].m_text;
        const SDL_JoystickGUID guid = SDL_JoystickGetGUIDFromString(line);
        // A mapping the user gave through the environment variable wins: adding a line for the
        // same GUID would replace it. Only the GUID at the start of the variable is compared.
        if (environment && memcmp(guid.data, environmentGuid.data, sizeof(guid.data)) == 0) {
            qzLog("Warning: Binding %i Skipped\n", number);
            continue;
        }
        // SDL answers 1 for a new mapping, 0 for one that replaced an existing mapping and -1 for
        // an error.
        const int result = SDL_GameControllerAddMapping(line);
        if (result < 0) {
            qzLog("Warning: Binding %i Failed\n", number);
        } else {
            if (result == 0) qzLog("Warning: Binding %i Updated: %s\n", number, line);
            ++taken;
        }
    }
    return taken;
}

void qzControllerDevicePC::Reset() {
    for (int channel = 0; channel < kChannels; ++channel) {
        memset(s_rawButtons[channel], 0, sizeof(s_rawButtons[channel]));
        s_rawLeftStick[channel] = qzVec3();
        s_rawRightStick[channel] = qzVec3();
        m_idleTime[channel] = kIdleCapDisconnected;
        m_connectedBefore[channel] = 0;
        // Each channel starts out watching the joystick of its own number. OpenChannel only ever
        // swaps two entries, so no two channels watch the same index.
        m_joystickIndex[channel] = channel;
        m_padFamily[channel] = kFamily_Other;
        m_instanceId[channel] = -1;
    }
    for (int set = 0; set < kPointerSets; ++set) {
        for (int pointer = 0; pointer < kPointers; ++pointer) m_pointers[set][pointer] = kNoPointer;
        m_pointerScale[set] = qzVec3(1.0f, 1.0f, 1.0f);
        m_pointerOffset[set] = qzVec3();
    }
    m_stickButtonsEnabled = 1;
    // Runs last, because it opens devices by the index table that was just set up.
    HotPlug();
}

void qzControllerDevicePC::OpenChannel(int channel) {
    // SDL hands out an already-open controller again: two channels on one device swap the indices they watch.
    for (int attempt = 0; attempt < kChannels; ++attempt) {
        const int index = m_joystickIndex[channel];
        // The watched index may have no device or a joystick without a mapping; the channel then
        // stays empty and HotPlug tries again on its next call.
        if (index >= SDL_NumJoysticks() || !SDL_IsGameController(index)) return;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) return;
        m_controller[channel] = controller;
        m_joystick[channel] = SDL_GameControllerGetJoystick(controller);
        m_instanceId[channel] = SDL_JoystickInstanceID(m_joystick[channel]);
        // SDL answers the same pointer for a device that is already open, so comparing pointers
        // finds the channel that holds it.
        int other = -1;
        for (int j = 0; j < kChannels; ++j) {
            if (j != channel && m_controller[j] == controller) other = j;
        }
        if (other < 0) return;
        // Opening again only raised SDL's reference count, so this gives back the extra reference
        // and the other channel keeps its pad.
        SDL_GameControllerClose(controller);
        m_controller[channel] = nullptr;
        m_joystick[channel] = nullptr;
        m_instanceId[channel] = -1;
        // Say channel 1 holds the pad at index 1 and joystick 0 is pulled out, so SDL renumbers
        // that pad to 0. Channel 0 then opens index 0, finds channel 1's pad and swaps: channel 1
        // now watches 0 and channel 0 watches 1, where the next pad will appear.
        m_joystickIndex[channel] = m_joystickIndex[other];
        m_joystickIndex[other] = index;
    }
}

// Compares the channels with what SDL reports now, without using events, and so can be called at
// any time; Update does so every frame. Detached pads are closed, free channels try to open one,
// and channels still empty are cleared.
void qzControllerDevicePC::HotPlug() {
    float mouseButtons[kChannels];
    // The mouse button does not come from a pad, so polling would not bring it back after the
    // clearing below.
    for (int channel = 0; channel < kChannels; ++channel) mouseButtons[channel] = s_rawButtons[channel][kMouseButton];

    // Joysticks past the table are never watched by any channel.
    const int joysticks = SDL_NumJoysticks();
    // Logged only when the count changes. Falling back to kChannels or fewer resets the remembered
    // count, so a later excess is reported again.
    if (joysticks > kChannels && joysticks != m_loggedJoystickCount) {
        qzLog("qzControllerDevicePC: %i joysticks; only the first %i are read\n", joysticks, kChannels);
    }
    m_loggedJoystickCount = joysticks > kChannels ? joysticks : 0;

    for (int channel = 0; channel < kChannels; ++channel) {
        if (m_standIn[channel]) continue;
        // Closing a detached pad frees the channel in this same pass, so a replacement can be
        // opened right below.
        if (m_controller[channel] && !SDL_GameControllerGetAttached(m_controller[channel])) {
            SDL_GameControllerClose(m_controller[channel]);
            m_controller[channel] = nullptr;
            m_joystick[channel] = nullptr;
            m_instanceId[channel] = -1;
        }
        if (m_controller[channel]) continue;
        OpenChannel(channel);
        if (!m_controller[channel]) continue;
        m_joystick[channel] = SDL_GameControllerGetJoystick(m_controller[channel]);
        // Looked up straight after opening, while the index still belongs to this device; SDL's
        // indices shift as devices come and go.
        const char* name = SDL_GameControllerNameForIndex(m_joystickIndex[channel]);
        snprintf(m_name[channel], kNameSize, "%s", name ? name : "");
        m_padFamily[channel] = ClassifyName(m_name[channel]);
    }

    // ReadChannel leaves the raw arrays of an empty channel alone, so without this a button held
    // while the pad was pulled out would stay down.
    for (int channel = 0; channel < kChannels; ++channel) {
        if (m_controller[channel] || m_standIn[channel]) continue;
        m_instanceId[channel] = -1;
        m_joystick[channel] = nullptr;
        m_name[channel][0] = '\0';
        memset(s_rawButtons[channel], 0, sizeof(s_rawButtons[channel]));
        s_rawLeftStick[channel] = qzVec3();
        s_rawRightStick[channel] = qzVec3();
    }
    for (int channel = 0; channel < kChannels; ++channel) s_rawButtons[channel][kMouseButton] = mouseButtons[channel];
}

void qzControllerDevicePC::Update(float dt) {
    m_step = dt;
    HotPlug();
    // Follows HotPlug, so that a pad opened in this frame is refreshed before ReadChannel reads
    // it.
    SDL_GameControllerUpdate();
    // Passes on a colour stored since the last frame; ApplyLightColour returns at once when it is
    // unchanged.
    if (m_lightingAvailable) ApplyLightColour(m_lightColour[0]);
    for (int channel = 0; channel < kChannels; ++channel) {
        memset(m_buttonValues[channel], 0, sizeof(m_buttonValues[channel]));
        m_leftStick[channel] = qzVec3();
        m_rightStick[channel] = qzVec3();
        // Keeps last frame's connection state, and so has to come before ReadChannel overwrites
        // m_connected.
        m_connectedBefore[channel] = m_connected[channel];
        ReadChannel(channel);
        // Comes before the idle time, which looks only at button values: a moved stick counts as
        // activity through the buttons set here.
        if (m_stickButtonsEnabled) SetStickButtons(channel);
        UpdateIdleTime(channel, dt);
    }
}

void qzControllerDevicePC::ReadChannel(int channel) {
    m_connected[channel] = 0;
    float* raw = s_rawButtons[channel];
    const float mouseButton = raw[kMouseButton];
    if (SDL_GameController* controller = m_controller[channel]) {
        m_connected[channel] = 1;
        memset(raw, 0, sizeof(s_rawButtons[channel]));
        for (int button = 0; button < 16; ++button) {
            if (kSdlButtons[button] == SDL_CONTROLLER_BUTTON_INVALID) continue;
            if (SDL_GameControllerGetButton(controller, kSdlButtons[button])) raw[button] = 1.0f;
        }
        // Triggers are axes in SDL and rest at 0, so any pull at all counts as pressed.
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 0) raw[kButtonLeftTrigger] = 1.0f;
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 0) raw[kButtonRightTrigger] = 1.0f;
        auto axis = [controller](SDL_GameControllerAxis which) {
            return static_cast<float>(SDL_GameControllerGetAxis(controller, which));
        };
        // SDL's Y axes grow downwards; the sign is turned so that up is positive, as
        // SetStickButtons expects. Negating after the conversion to float also keeps -32768 from
        // overflowing 16 bits.
        s_rawLeftStick[channel] = qzVec3(axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY), 0.0f);
        s_rawRightStick[channel] = qzVec3(axis(SDL_CONTROLLER_AXIS_RIGHTX), -axis(SDL_CONTROLLER_AXIS_RIGHTY), 0.0f);
        for (int button = 0; button < kButtons; ++button) m_buttonValues[channel][button] = raw[button] != 0.0f ? 1.0f : 0.0f;
        m_leftStick[channel] = qzApplyStickDeadZone(s_rawLeftStick[channel]);
        // Inside the dead zone the raw stick is cleared too, so both views agree that it is at
        // rest.
        if (m_leftStick[channel] == qzVec3()) s_rawLeftStick[channel] = qzVec3();
        m_rightStick[channel] = qzApplyStickDeadZone(s_rawRightStick[channel]);
        if (m_rightStick[channel] == qzVec3()) s_rawRightStick[channel] = qzVec3();
    } else if (qzStandInSource* standIn = m_standIn[channel]) {
        m_connected[channel] = 1;
        memset(raw, 0, sizeof(s_rawButtons[channel]));
        // The source gets a zeroed array and this frame's step and writes the buttons it holds
        // down; any non-zero value counts as 1.
        standIn->Press(channel, m_step, raw);
        for (int button = 0; button < kButtons; ++button) m_buttonValues[channel][button] = raw[button] != 0.0f ? 1.0f : 0.0f;
    }
    if (channel == 0) {
        raw[kMouseButton] = mouseButton;
        m_buttonValues[0][kMouseButton] = mouseButton != 0.0f ? 1.0f : 0.0f;
        ReadMouse();
    }
}

bool qzControllerDevicePC::PlugStandIn(int channel, qzStandInSource* source) {
    if (channel < 0 || channel >= kChannels || channel == qzController::kKeyboardChannel) return false;
    // A real pad open on the channel gives way to the stand-in.
    if (source && m_controller[channel]) {
        SDL_GameControllerClose(m_controller[channel]);
        m_controller[channel] = nullptr;
        m_joystick[channel] = nullptr;
        m_instanceId[channel] = -1;
    }
    m_standIn[channel] = source;
    // Whoever held the channel before must leave no button or stick behind; only the mouse button
    // is carried over.
    const float mouseButton = s_rawButtons[channel][kMouseButton];
    memset(s_rawButtons[channel], 0, sizeof(s_rawButtons[channel]));
    s_rawButtons[channel][kMouseButton] = mouseButton;
    memset(m_buttonValues[channel], 0, sizeof(m_buttonValues[channel]));
    s_rawLeftStick[channel] = s_rawRightStick[channel] = qzVec3();
    m_leftStick[channel] = m_rightStick[channel] = qzVec3();
    m_padFamily[channel] = kFamily_Other;
    snprintf(m_name[channel], kNameSize, "%s", source ? kStandInName : "");
    // With a source, m_connected is left for the next Update to set; without one the channel has
    // to be marked as empty here, with the idle time at its cap.
    if (!source) {
        m_connected[channel] = 0;
        m_connectedBefore[channel] = 0;
        m_idleTime[channel] = kIdleCapDisconnected;
    }
    return true;
}

// Maps window pixels to -1..1 with y pointing up. For a viewport of 800 x 600 at 0, 0 the mouse at
// 200, 150 gives (-0.5, 0.5, -1).
qzVec3 qzControllerDevicePC::MouseToPointer(float x, float y, float left, float top, float width, float height) {
    // The edge pixels count as outside: at a width of 800, x = 0 and x = 799 give no pointer. A
    // zero-sized viewport fails the test as well, so nothing below divides by 0.
    if (left < x && x - left < width - 1.0f && top < y && y - top < height - 1.0f) {
        return qzVec3((x - left) / width * 2.0f - 1.0f, -((y - top) / height * 2.0f - 1.0f), -1.0f);
    }
    return kNoPointer;
}

void qzControllerDevicePC::ReadMouse() {
    float left, top, width, height;
    // The hook may be unset or may answer that there is no viewport; either way the old position
    // is dropped instead of being kept.
    if (!qzInput::s_hooks.m_getViewport || !qzInput::s_hooks.m_getViewport(&left, &top, &width, &height)) {
        m_pointers[0][0] = kNoPointer;
        return;
    }
    int x = 0, y = 0;
    // SDL gives the position relative to the focused window, so the hook has to report the
    // viewport in the same coordinates.
    SDL_GetMouseState(&x, &y);
    m_pointers[0][0] = MouseToPointer(static_cast<float>(x), static_cast<float>(y), left, top, width, height);
}

// Works on the sticks after the dead zone and only sets buttons, so the values have to be filled
// from the pad first. Both tests are strict: a stick exactly at the threshold presses nothing.
void qzControllerDevicePC::SetStickButtons(int channel) {
    const qzVec3& l = m_leftStick[channel];
    const qzVec3& r = m_rightStick[channel];
    float* values = m_buttonValues[channel];
    // Up and down exclude each other, as do left and right, but the axes are tested apart: a
    // diagonal presses two buttons.
    if (l.y > kStickButtonThreshold) values[kLeftStickUp] = 1.0f;
    else if (l.y < -kStickButtonThreshold) values[kLeftStickDown] = 1.0f;
    if (l.x < -kStickButtonThreshold) values[kLeftStickLeft] = 1.0f;
    else if (l.x > kStickButtonThreshold) values[kLeftStickRight] = 1.0f;
    if (r.y > kStickButtonThreshold) values[kRightStickUp] = 1.0f;
    else if (r.y < -kStickButtonThreshold) values[kRightStickDown] = 1.0f;
    if (r.x < -kStickButtonThreshold) values[kRightStickLeft] = 1.0f;
    else if (r.x > kStickButtonThreshold) values[kRightStickRight] = 1.0f;
}

// Any button value resets the time of a connected channel, so this has to run after the values are
// complete. The caps keep the count from growing without end, and a different one applies once the
// channel is unconnected.
void qzControllerDevicePC::UpdateIdleTime(int channel, float dt) {
    float idle = m_idleTime[channel] + dt;
    if (m_connected[channel]) {
        if (idle > kIdleCapConnected) idle = kIdleCapConnected;
        for (float value : m_buttonValues[channel]) {
            if (value != 0.0f) {
                idle = 0.0f;
                break;
            }
        }
    } else if (idle > kIdleCapDisconnected) {
        idle = kIdleCapDisconnected;
    }
    m_idleTime[channel] = idle;
}

int32_t qzControllerDevicePC::MapButton(int32_t button) {
    return button >= 0 && button < 16 ? kGlyphs[button] : 0;
}

int32_t qzControllerDevicePC::ClassifyName(const char* name) {
    for (const char* family : kPlayStationNames) {
        if (ContainsNoCase(name, family)) return kFamily_PlayStation;
    }
    for (const char* family : kXboxNames) {
        if (ContainsNoCase(name, family)) return kFamily_Xbox;
    }
    return kFamily_Other;
}

// Keyboard lighting.

void qzControllerDevicePC::StartLighting(void* (*lookup)(void* context, const char* name), void* context) {
    // The entry is process-wide, so a second instance shares it and does not start the library
    // again.
    if (s_lighting.m_init) {
        m_lightingAvailable = true;
        return;
    }
    // Without a lookup there is no library, and ApplyLightColour then does nothing.
    if (!lookup) {
        m_lightingAvailable = false;
        return;
    }
    auto find = [&](const char* name) { return lookup(context, name); };
    // Init is found and called before any other entry is looked up. If it is absent or answers
    // non-zero, the effect entries stay null and SendLightEffects skips them.
    s_lighting.m_init = reinterpret_cast<qzLightingEntries::InitFn>(find("Init"));
    if (!s_lighting.m_init || s_lighting.m_init() != 0) {
        // Colours are then recorded as sent and no effect reaches the library.
        m_lightingAvailable = true;
        return;
    }
    using Create = qzLightingEntries::CreateEffectFn;
    s_lighting.m_createEffect = reinterpret_cast<Create>(find("CreateEffect"));
    s_lighting.m_keyboard = reinterpret_cast<Create>(find("CreateKeyboardEffect"));
    s_lighting.m_mouse = reinterpret_cast<Create>(find("CreateMouseEffect"));
    s_lighting.m_headset = reinterpret_cast<Create>(find("CreateHeadsetEffect"));
    s_lighting.m_mousepad = reinterpret_cast<Create>(find("CreateMousepadEffect"));
    s_lighting.m_keypad = reinterpret_cast<Create>(find("CreateKeypadEffect"));
    s_lighting.m_setEffect = find("SetEffect");
    s_lighting.m_deleteEffect = find("DeleteEffect");
    s_lighting.m_queryDevice = find("QueryDevice");
    // A library that lacks any one of the nine entries is not used at all, although
    // SendLightEffects calls only the five device effects.
    m_lightingAvailable = s_lighting.m_createEffect && s_lighting.m_keyboard && s_lighting.m_mouse &&
                          s_lighting.m_headset && s_lighting.m_mousepad && s_lighting.m_keypad &&
                          s_lighting.m_setEffect && s_lighting.m_deleteEffect && s_lighting.m_queryDevice;
}

// Sends a colour once and then stays quiet until it changes, so it can be called every frame.
void qzControllerDevicePC::ApplyLightColour(uint32_t colour) {
    if (!m_lightingAvailable || colour == m_lastSentColour) return;
    // Stored so that Update, which passes this value each frame, does not bring back the previous
    // colour.
    m_lightColour[0] = colour;
    SendLightEffects(colour);
    m_lastSentColour = colour;
}

void qzControllerDevicePC::SendLightEffects(uint32_t colour) {
    // One array of 132 equal colours serves all devices, each of which needs only the front part:
    // 15 for the mousepad, 30 for the mouse.
    uint32_t colours[kKeyboardColours];
    for (uint32_t& c : colours) c = colour;
    // Effect id null: each effect applies at once.
    if (s_lighting.m_keyboard) s_lighting.m_keyboard(kEffectCustom, colours, nullptr);
    if (s_lighting.m_mousepad) s_lighting.m_mousepad(kEffectCustom, colours, nullptr);
    if (s_lighting.m_mouse) s_lighting.m_mouse(kEffectMouseCustom, colours, nullptr);
    if (s_lighting.m_headset) s_lighting.m_headset(kEffectStatic, colours, nullptr);
    if (s_lighting.m_keypad) s_lighting.m_keypad(kEffectCustom, colours, nullptr);
    static_assert(kKeyboardColours >= kMousepadColours && kKeyboardColours >= kMouseColours &&
                      kKeyboardColours >= kHeadsetColours && kKeyboardColours >= kKeypadColours,
                  "one array serves every device");
}
