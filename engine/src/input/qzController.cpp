/*
 * Turns the device's raw button, stick and pointer values into per-frame state and answers
 * questions about buttons, named actions, keys and pointers from it. Update compares the new
 * values with those of its previous call to derive presses, hold times and releases, so it has to
 * run before the queries of a frame. The action states combine these with the keyboard's times
 * through the bindings of the input map. While an attached recorder is replaying, it supplies the
 * action states instead, and the key states too if the recording includes keys.
 */
#include "qzController.h"

#include <cstring>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzControllerActRecorder.h"
#include "qzControllerDevicePC.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"

namespace {
constexpr int kPointerButtonSet0 = 26;
constexpr int kPointerButtonSet1 = 29;
constexpr uint32_t kPadCodes = 32;
constexpr uint32_t kKeyCodes = 132;
// Border mode shows 225 of 240 lines of a 16:9 picture.
constexpr float kBorderHeightScale = 1.6666666f * 0.5625f;
constexpr float kBorderOriginDrop = 0.75f;

qzControllerDevicePC* Device() {
    qzInput* input = qzInput::GetIfExists();
    return input ? input->GetDevice() : nullptr;
}

// Pad directions and the left-stick direction bound with each.
uint32_t StickCompanion(uint32_t code) {
    // The pairs run both ways, 0 with 17 up to 3 with 20, so binding either one finds the other.
    // UINT32_MAX stands for no companion.
    switch (code) {
        case 0: return 17;
        case 1: return 18;
        case 2: return 19;
        case 3: return 20;
        case 17: return 0;
        case 18: return 1;
        case 19: return 2;
        case 20: return 3;
        default: return UINT32_MAX;
    }
}

// A slot's bindings are read up to the first empty one.
int SlotLength(const qzInputBinding* slot) {
    int length = 0;
    while (length < qzInputAction::kSlotBindings && slot[length].m_type != kBinding_None) ++length;
    return length;
}
}  // namespace

qzController::~qzController() {
    // A recorder may outlive the input manager: it must not reach back into this controller.
    if (m_recorder && m_recorder->GetController() == this) m_recorder->Attach(nullptr);
    FreeInputMap();
    if (m_reader.IsValid()) m_reader.Close();
}

// Overwrites the pointers without freeing the map or detaching the recorder; a map loaded earlier
// has to go through FreeInputMap first.
void qzController::Reset() {
    m_inputMap = nullptr;
    m_ownsInputMap = 1;
    m_inputEnabled = 1;
    m_touchEnabled = 1;
    m_rumbleEnabled = 1;
    m_merge = 0;
    m_keyboard = nullptr;
    m_recorder = nullptr;
    m_channel = 0;
    m_leftStick = qzVec3();
    m_rightStick = qzVec3();
    for (int set = 0; set < kPointerSets; ++set) {
        for (int pointer = 0; pointer < kPointers; ++pointer) {
            m_pointers[set][pointer] = qzVec3();
            m_previousPointers[set][pointer] = qzVec3();
        }
    }
    m_inputKind = kInputKindKeyboard;
    m_lastSourceChannel = 0;
    memset(m_value, 0, sizeof(m_value));
    memset(m_previousValue, 0, sizeof(m_previousValue));
    memset(m_fButtonDown, 0, sizeof(m_fButtonDown));
    memset(m_fButtonDownTime, 0, sizeof(m_fButtonDownTime));
    memset(m_fButtonUpTime, 0, sizeof(m_fButtonUpTime));
    m_lastStep = 0.0f;
    m_padInputIgnored = 0;
    m_disconnectedTime = 0.0f;
}

// Leaves m_value and m_previousValue alone. A button held right through a disabled spell therefore
// returns as held, its time starting again from dt, rather than as a new press.
void qzController::Clear() {
    memset(m_fButtonDown, 0, sizeof(m_fButtonDown));
    memset(m_fButtonDownTime, 0, sizeof(m_fButtonDownTime));
    memset(m_fButtonUpTime, 0, sizeof(m_fButtonUpTime));
    m_leftStick = qzVec3();
    m_rightStick = qzVec3();
}

// Call once per frame: the edges come from comparing with the previous call, so a second call in
// the same frame would turn a fresh press into a hold.
void qzController::Update(float dt) {
    if (!m_inputEnabled) {
        Clear();
        return;
    }
    qzControllerDevicePC* device = Device();
    const int source = m_merge ? 0 : m_channel;

    if (device) {
        // This clears the device's own array, not a copy, so a later reader of the channel finds
        // the buttons at zero as well.
        if (m_padInputIgnored) memset(device->m_buttonValues[source], 0, sizeof(device->m_buttonValues[source]));
        memcpy(m_value, device->m_buttonValues[source], sizeof(m_value));
        m_leftStick = m_padInputIgnored ? qzVec3() : device->m_leftStick[source];
        m_rightStick = m_padInputIgnored ? qzVec3() : device->m_rightStick[source];
    } else {
        memset(m_value, 0, sizeof(m_value));
        m_leftStick = qzVec3();
        m_rightStick = qzVec3();
    }

    const bool keyboardChannel = m_keyboard && source == kKeyboardChannel;
    if ((device && device->HasController(source)) || keyboardChannel) {
        m_disconnectedTime = 0.0f;
    } else {
        m_disconnectedTime += dt;
        if (m_disconnectedTime > kMaxDisconnectedTime) m_disconnectedTime = kMaxDisconnectedTime;
    }

    memcpy(m_previousPointers, m_pointers, sizeof(m_pointers));
    for (int set = 0; set < kPointerSets; ++set) {
        for (int pointer = 0; pointer < kPointers; ++pointer) {
            m_pointers[set][pointer] = (source == 0 && device) ? device->m_pointers[set][pointer] : qzVec3();
        }
    }

    for (float value : m_value) {
        if (value != 0.0f) {
            m_lastSourceChannel = 0;
            break;
        }
    }

    if (m_merge && device) {
        // Channel 0 is counted from the start, as its sticks are already in the sums. With channel
        // 0 at x 0.0 and channel 1 at 1.0 the result is 0.5, while a button takes the largest
        // value.
        int count = 1;
        for (int channel = 1; channel < QZ_CONTROLLERS_MAX; ++channel) {
            if (!device->HasController(channel)) continue;
            for (int button = 0; button < kButtons; ++button) {
                const float other = device->m_buttonValues[channel][button];
                if (other > m_value[button]) m_value[button] = other;
                // The highest channel with a non-zero button wins over the 0 set above; with
                // nothing pressed the last source stays.
                if (other != 0.0f) m_lastSourceChannel = channel;
            }
            ++count;
            m_leftStick += device->m_leftStick[channel];
            m_rightStick += device->m_rightStick[channel];
        }
        if (count > 1) {
            const float n = static_cast<float>(count);
            m_leftStick.x /= n;
            m_leftStick.y /= n;
            m_rightStick.x /= n;
            m_rightStick.y /= n;
        }
    }

    // With dt 0.02, values 0, 1, 1, 1, 0 give a press in the second frame with down time 0, then
    // down times 0.02 and 0.04, then an up time of 0.04. The press frame has no down time, which
    // is why tests for a held button look at both.
    for (int button = 0; button < kButtons; ++button) {
        const float value = m_value[button];
        const float previous = m_previousValue[button];
        m_fButtonDown[button] = (value > 0.0f && previous == 0.0f) ? value : 0.0f;
        float upTime = 0.0f;
        if (value == 0.0f && previous > 0.0f) {
            // A tap released one frame after its press has no down time yet, so the previous step
            // stands in and the release still reads as non-zero. This must run before the down
            // time is cleared below.
            upTime = m_fButtonDownTime[button] != 0.0f ? m_fButtonDownTime[button] : m_lastStep;
        }
        m_fButtonUpTime[button] = upTime;
        m_fButtonDownTime[button] = (value > 0.0f && previous > 0.0f) ? m_fButtonDownTime[button] + dt : 0.0f;
        if (m_fButtonDown[button] != 0.0f && button < kStickButtonsEnd) m_inputKind = kInputKindPad;
    }
    memcpy(m_previousValue, m_value, sizeof(m_previousValue));
    m_lastStep = dt;
}

bool qzController::IsAnyButtonDown() const {
    // A replay presses the pad's actions, not its buttons: an action pressed this frame is a button pressed, so
    // that "press any button" answers a recording as it answers the pad.
    if (IsReplaying()) return WasAnyActionPressed();
    for (float down : m_fButtonDown) {
        if (down != 0.0f) return true;
    }
    return false;
}

// On a tie the lower button wins. A button pressed in this very frame has time 0 and does not
// count, so the result can be 0 with index -1 while it is down. index may be null.
float qzController::GetLongestHeldButton(int32_t* index) const {
    float longest = 0.0f;
    int32_t found = -1;
    for (int button = 0; button < kStickButtonsEnd; ++button) {
        if (m_fButtonDownTime[button] > longest) {
            longest = m_fButtonDownTime[button];
            found = button;
        }
    }
    if (index) *index = found;
    return longest;
}

float qzController::IsAnyPointerButtonDown() const {
    if (!m_touchEnabled) return 0.0f;
    for (int button = kPointerButtonSet1; button < kButtons; ++button) {
        if (m_fButtonDown[button] != 0.0f) return 1.0f;
    }
    return 0.0f;
}

float qzController::IsAnyPointerButtonHeld() const {
    if (!m_touchEnabled) return 0.0f;
    for (int button = kPointerButtonSet1; button < kButtons; ++button) {
        // The sum covers both the press frame, where the down time is still 0, and the frames
        // after it.
        if (m_fButtonDown[button] + m_fButtonDownTime[button] != 0.0f) return 1.0f;
    }
    return 0.0f;
}

float qzController::WasAnyOfButtons26to28Released() const {
    if (!m_touchEnabled) return 0.0f;
    for (int button = kPointerButtonSet0; button < kPointerButtonSet1; ++button) {
        if (m_fButtonUpTime[button] != 0.0f) return 1.0f;
    }
    return 0.0f;
}

// With m_viewWidth 320, view x 100, scale 1 and offset 0, a pointer x of 0.5 becomes 0.5 * 160 +
// 100 = 180; z is taken from the view. A null view gives the stored position, without the device's
// scale and offset.
qzVec3 qzController::PointerToWorld(const qzPointerView* view, int set, int pointer) const {
    QZ_ASSERT(set >= 0 && set < kPointerSets && pointer >= 0 && pointer < kPointers);
    qzVec3 position = m_pointers[set][pointer];
    if (!view) return position;
    float halfWidth = view->m_viewWidth * 0.5f;
    float halfHeight = view->m_viewHeight * 0.5f;
    qzVec3 origin = view->m_position;
    if (view->m_borderMode) {
        halfHeight *= kBorderHeightScale;
        origin.y -= kBorderOriginDrop;
    }
    const qzControllerDevicePC* device = Device();
    if (m_channel == 0 && device) {
        const qzVec3& scale = device->m_pointerScale[set];
        position = qzVec3(position.x * scale.x, position.y * scale.y, position.z * scale.z) + device->m_pointerOffset[set];
    }
    return qzVec3(position.x * halfWidth + origin.x, position.y * halfHeight + origin.y, origin.z);
}

// Tests the pointers of set 1. With requireButton the matching button must have been pressed in
// this frame; a button held from earlier does not count.
bool qzController::IsPointerInBox(const qzBox& box, const qzPointerView* view, bool requireButton) const {
    for (int pointer = 0; pointer < kPointers; ++pointer) {
        if (!box.ContainsPoint(PointerToWorld(view, 1, pointer))) continue;
        if (!requireButton || m_fButtonDown[kPointerButtonSet1 + pointer] != 0.0f) return true;
    }
    return false;
}

qzVec3 qzController::GetPointerInBox(const qzBox& box, const qzPointerView* view) const {
    for (int pointer = 0; pointer < kPointers; ++pointer) {
        const qzVec3 position = PointerToWorld(view, 1, pointer);
        if (box.ContainsPoint(position)) return position;
    }
    return qzVec3();
}

// Prefers the channel that last gave input if it is still connected, then the lowest one marked in
// m_connectedBefore. Failing both, or without a device, the last source is returned unchanged.
int32_t qzController::GetSharedChannel() const {
    const qzControllerDevicePC* device = Device();
    if (!device || device->HasController(m_lastSourceChannel)) return m_lastSourceChannel;
    for (int channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        if (device->m_connectedBefore[channel]) return channel;
    }
    return m_lastSourceChannel;
}

// The input map.

void qzController::FreeInputMap() {
    // A map set by BindActions belongs to the caller and is just dropped; one from LoadInputMap
    // lives in the reader's memory.
    if (m_inputMap && m_ownsInputMap) m_reader.FreeReadAll();
    m_inputMap = nullptr;
}

void qzController::LoadInputMap() {
    FreeInputMap();
    void* image = m_reader.ReadAll(qzInputMap::kFileName);
    // After a failed read the map is null: the action count is 0 and name lookups give -1.
    m_inputMap = image ? qzInputMap::FixUp(image, m_reader.GetSize(), qzInputMap::kFileName) : nullptr;
    m_ownsInputMap = 1;
}

void qzController::BindActions(qzInputMap* actions) {
    QZ_ASSERT_TEXT(actions, "actionsRef");
    // The old map is released before m_ownsInputMap changes, since FreeInputMap decides by that
    // flag.
    FreeInputMap();
    m_inputMap = actions;
    m_ownsInputMap = 0;
}

int32_t qzController::GetActionCount() const { return m_inputMap ? m_inputMap->m_count : 0; }

int32_t qzController::GetActionIndex(const char* name) const {
    if (!m_inputMap) return -1;
    const uint32_t hash = qzHashString(name);
    const qzInputAction* actions = m_inputMap->GetActions();
    for (int32_t i = 0; i < m_inputMap->m_count; ++i) {
        if (actions[i].m_hash == hash) return i;
    }
    return -1;
}

const qzInputAction* qzController::FindAction(const char* name) const {
    const int32_t index = GetActionIndex(name);
    return index < 0 ? nullptr : &m_inputMap->GetActions()[index];
}

// n counts from 0 over the bindings of the wanted type, several in one slot included. With slots
// pad 5, then keys 12 and 40, then pad 7, key n 1 gives 40 and pad n 1 gives 7.
int32_t qzController::GetBinding(const char* name, bool keyboard, int32_t n) const {
    const qzInputAction* action = FindAction(name);
    if (!action) return -1;
    const uint32_t type = keyboard ? kBinding_Key : kBinding_Pad;
    int32_t seen = 0;
    for (const auto& slot : action->m_slots) {
        const int length = SlotLength(slot);
        for (int b = 0; b < length; ++b) {
            if (slot[b].m_type != type) continue;
            if (seen == n) return static_cast<int32_t>(slot[b].m_code);
            ++seen;
        }
    }
    return -1;
}

// Here n counts slots, not bindings as in GetBinding: a slot counts if its first binding is of the
// wanted type or empty. Setting pad code 0 with n 0 on slots pad 5, pad 6, key 30 gives pad 0, key
// 30, pad 17: pad 6 is dropped, the key moves into its place and the companion of 0 takes the
// freed slot.
void qzController::SetBinding(const char* name, bool keyboard, uint32_t code, int32_t n) {
    const int32_t index = GetActionIndex(name);
    if (index < 0) return;
    auto& slots = m_inputMap->GetActions()[index].m_slots;
    const uint32_t type = keyboard ? kBinding_Key : kBinding_Pad;

    int target = -1;
    for (int s = 0, seen = 0; s < qzInputAction::kSlots; ++s) {
        const uint32_t first = slots[s][0].m_type;
        if (first != type && first != kBinding_None) continue;
        if (seen == n) {
            target = s;
            break;
        }
        ++seen;
    }
    if (target < 0) return;

    if (slots[target][0].m_type == kBinding_None) slots[target][0].m_type = type;
    slots[target][0].m_code = code;

    const uint32_t companion = keyboard ? UINT32_MAX : StickCompanion(code);
    for (int k = target + 1; k < qzInputAction::kSlots; ++k) {
        qzInputBinding& first = slots[k][0];
        if (first.m_type == kBinding_None) {
            // A d-pad direction and the same left-stick direction are always bound together.
            if (companion != UINT32_MAX) first = qzInputBinding{kBinding_Pad, companion};
            break;
        }
        if (first.m_type != type) continue;
        // Emptying the first binding empties the whole slot, as SlotLength stops there. The last
        // occupied slot then fills the gap, so that used slots stay together.
        first.m_type = kBinding_None;
        for (int last = qzInputAction::kSlots - 1; last > k; --last) {
            if (slots[last][0].m_type == kBinding_None) continue;
            first = slots[last][0];
            slots[last][0].m_type = kBinding_None;
            break;
        }
    }

    // Checked last, so an out-of-range code clears the target after the later slots were handled:
    // 32 or more unbinds a pad slot, 132 or more a key slot.
    if (code >= (keyboard ? kKeyCodes : kPadCodes)) slots[target][0] = qzInputBinding{kBinding_None, 0};
}

bool qzController::UsesBinding(bool keyboard, uint32_t code) const {
    if (!m_inputMap) return false;
    const uint32_t type = keyboard ? kBinding_Key : kBinding_Pad;
    const qzInputAction* actions = m_inputMap->GetActions();
    for (int32_t i = 0; i < m_inputMap->m_count; ++i) {
        for (const auto& slot : actions[i].m_slots) {
            const int length = SlotLength(slot);
            for (int b = 0; b < length; ++b) {
                if (slot[b].m_type == type && slot[b].m_code == code) return true;
            }
        }
    }
    return false;
}

bool qzController::HasKeys() const { return m_keyboard && !qzInput::ConsoleHasKeyboard(); }

bool qzController::IsReplaying() const { return m_recorder && m_recorder->IsReplaying(); }

bool qzController::IsReplayingKeys() const { return IsReplaying() && m_recorder->AreKeysIncluded(); }

// False for a binding the queries ignore: an out-of-range code or an unknown type.
bool qzController::ReadBinding(uint32_t type, uint32_t code, float* pressed, float* downTime, float* upTime) const {
    if (type == kBinding_Pad && code < kPadCodes) {
        *pressed = m_fButtonDown[code];
        *downTime = m_fButtonDownTime[code];
        *upTime = m_fButtonUpTime[code];
        return true;
    }
    if (type == kBinding_Key && code < kKeyCodes) {
        // Without a keyboard a key still answers true with zero times, so it blocks its slot; a
        // binding that answers false is skipped and the rest of the slot decides.
        if (HasKeys()) {
            *pressed = m_keyboard->m_pressed[code];
            *downTime = m_keyboard->m_downTime[code];
            *upTime = m_keyboard->m_upTime[code];
        } else {
            *pressed = *downTime = *upTime = 0.0f;
        }
        return true;
    }
    return false;
}

// Slots are alternatives, while the bindings within a slot must act together: at least one is
// pressed in this frame and the others are pressed or already held. With pad 4 held and pad 1
// pressed now the result is 1; in the next frame both are merely held and it is 0.
float qzController::EvaluateValue(const qzInputAction& action) const {
    for (const auto& slot : action.m_slots) {
        const int length = SlotLength(slot);
        bool spoiled = false, anyPressed = false;
        for (int b = 0; b < length && !spoiled; ++b) {
            float pressed, downTime, upTime;
            if (!ReadBinding(slot[b].m_type, slot[b].m_code, &pressed, &downTime, &upTime)) continue;
            if (pressed > 0.0f) anyPressed = true;
            else if (!(downTime > 0.0f)) spoiled = true;
        }
        if (!spoiled && anyPressed) return 1.0f;
    }
    return 0.0f;
}

// A combination counts as held for as long as its latest button: down times 0.5 and 0.2 give 0.2.
// The first fully held slot answers, even if a later one was held longer. In the frame that
// completes a combination the result is still 0, and EvaluateValue reports the press.
float qzController::EvaluateDownTime(const qzInputAction& action) const {
    for (const auto& slot : action.m_slots) {
        const int length = SlotLength(slot);
        bool spoiled = false, any = false;
        float smallest = 0.0f;
        for (int b = 0; b < length && !spoiled; ++b) {
            float pressed, downTime, upTime;
            if (!ReadBinding(slot[b].m_type, slot[b].m_code, &pressed, &downTime, &upTime)) continue;
            if (!(downTime > 0.0f)) spoiled = true;
            else if (!any || downTime < smallest) smallest = downTime;
            any = true;
        }
        if (!spoiled && any) return smallest;
    }
    return 0.0f;
}

// Needs one binding let go in this frame, with the others let go now or still held. With pads 4
// and 1 held, releasing 1 gives 1; releasing 4 some frames later gives 0, because 1 is by then
// neither held nor just released.
float qzController::EvaluateReleased(const qzInputAction& action) const {
    for (const auto& slot : action.m_slots) {
        const int length = SlotLength(slot);
        bool spoiled = false, anyReleased = false;
        for (int b = 0; b < length && !spoiled; ++b) {
            float pressed, downTime, upTime;
            if (!ReadBinding(slot[b].m_type, slot[b].m_code, &pressed, &downTime, &upTime)) continue;
            if (upTime > 0.0f) anyReleased = true;
            else if (!(downTime > 0.0f)) spoiled = true;
        }
        if (!spoiled && anyReleased) return 1.0f;
    }
    return 0.0f;
}

float qzController::GetActionValue(int32_t action) const {
    // During a replay the recorder answers first, so no map is needed and the index goes to it
    // unchecked.
    if (IsReplaying()) return m_recorder->GetReplayActionValue(action);
    if (!m_inputMap || action < 0 || action >= m_inputMap->m_count) return 0.0f;
    return EvaluateValue(m_inputMap->GetActions()[action]);
}

float qzController::GetActionDownTime(int32_t action) const {
    if (IsReplaying()) return m_recorder->GetReplayActionDownTime(action);
    if (!m_inputMap || action < 0 || action >= m_inputMap->m_count) return 0.0f;
    return EvaluateDownTime(m_inputMap->GetActions()[action]);
}

float qzController::WasActionReleased(int32_t action) const {
    if (IsReplaying()) return m_recorder->GetReplayActionReleased(action);
    if (!m_inputMap || action < 0 || action >= m_inputMap->m_count) return 0.0f;
    return EvaluateReleased(m_inputMap->GetActions()[action]);
}

// The name is looked up in the map even during a replay, so without a map the answer is 0.
float qzController::GetActionValueByName(const char* name) const {
    const int32_t index = GetActionIndex(name);
    return index < 0 ? 0.0f : GetActionValue(index);
}

// From live input this is 1.0 in the press frame, then the down time, such as 0.02 and 0.04. Test
// it against 0 instead of reading it as a duration.
float qzController::GetActionHeldByName(const char* name) const {
    const int32_t index = GetActionIndex(name);
    if (index < 0) return 0.0f;
    const float downTime = GetActionDownTime(index);
    return downTime != 0.0f ? downTime : GetActionValue(index);
}

bool qzController::IsAnyActionDown() const {
    // Recorded actions are counted by the recorder, as the map may hold a different number or be
    // absent.
    const int32_t count = IsReplaying() ? m_recorder->GetReplayActionCount() : GetActionCount();
    for (int32_t i = 0; i < count; ++i) {
        if (GetActionDownTime(i) != 0.0f || GetActionValue(i) != 0.0f) return true;
    }
    return false;
}

bool qzController::WasAnyActionPressed() const {
    const int32_t count = IsReplaying() ? m_recorder->GetReplayActionCount() : GetActionCount();
    for (int32_t i = 0; i < count; ++i) {
        if (GetActionValue(i) != 0.0f) return true;
    }
    return false;
}

float qzController::GetKeyValue(int key) const {
    // The range check guards both the recorder and the array below. A replay without keys leaves
    // the live keyboard in use.
    if (key < 0 || key >= qzKeyboard::kNumKeys) return 0.0f;
    if (IsReplayingKeys()) return m_recorder->GetReplayValue(key);
    return HasKeys() ? m_keyboard->m_pressed[key] : 0.0f;
}

bool qzController::IsAnyKeyDown() const {
    if (IsReplayingKeys()) {
        for (int key = 0; key < qzKeyboard::kNumKeys; ++key) {
            if (m_recorder->GetReplayValue(key) != 0.0f) return true;
        }
        return false;
    }
    return HasKeys() && m_keyboard->IsAnyKeyDown();
}

bool qzController::IsDevMenuKeyDown() const {
    if (IsReplayingKeys()) {
        return m_recorder->GetReplayValue(qzKeyboard::kKeyDevMenu) != 0.0f ||
               m_recorder->GetReplayDevKeyDownTime() != 0.0f;
    }
    return HasKeys() && m_keyboard->IsPressedOrHeld(qzKeyboard::kKeyDevMenu);
}

// Keyboard lighting.

void qzController::SetChromaEffect(uint32_t colour) {
    qzControllerDevicePC* device = Device();
    // A controller that is neither merged nor given a keyboard changes nothing here.
    if (device && (m_merge || m_keyboard)) device->ApplyLightColour(colour);
}

uint32_t qzController::GetChromaEffect() const {
    const qzControllerDevicePC* device = Device();
    return device ? device->m_lightColour[m_channel] : 0;
}

void qzController::ResetChromaCache() {
    if (qzControllerDevicePC* device = Device()) device->SetLastSentColour(0);
}
