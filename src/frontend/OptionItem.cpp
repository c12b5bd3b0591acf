/*
 * Turns menu input into setting changes for the rows of an options menu and keeps each row's value
 * text current. OptionAction::HandleInput passes left, right and accept to the row's OnInput,
 * which by default only records a press. The next Update runs the presses through hold-to-repeat
 * timers, steps m_value, then calls Apply before refreshing the text, so Apply can still correct
 * the value that gets shown. Settings in SaveData are written directly, while the video rows drive
 * the render device and read their value back from it. Fullscreen, monitor and resolution rows act
 * inside OnInput instead and ignore held input. Update clears the recorded presses, so a held
 * input must be reported again before the next one.
 */
#include "frontend/OptionItem.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/OptionsMenu.h"
#include "hud/BindControlsPrompt.h"
#include "hud/MessagePrompt.h"
#include "hud/SliderAction.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzInput.h"
#include "qzMenuManager.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kLabelAlign = 0x11;  // left, top
constexpr uint32_t kRightAlign = 0x12;
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kLayoutStep = 1.0f / 60.0f;
// Caps the index at the four names that kValueNames holds for monitors, however many displays are
// connected.
constexpr int32_t kMaxMonitorIndex = 3;  // "1" to "4"
// Applied by FullscreenOption::Update when the borderless text is wider than kBorderlessWidth: a
// left-aligned text moves from 17.2 to 14.8, a right-aligned one from 24 to 21.6.
constexpr float kBorderlessShift = 2.4f;
constexpr float kBorderlessWidth = 8.8f;

// Value-text groups of the language placement table.
enum ValueTextGroup : int32_t {
    kGroup_Game = 0,
    kGroup_Video = 1,
    kGroup_ConfirmCancel = 2,
    kGroup_Controls = 3,
    kGroup_SubweaponInput = 4,
};

// The offset is relative to parent, and the text follows the parent's position and scale only. One
// update of a sixtieth of a second runs before the caller receives the component.
qzTextComponent* NewOptionText(const char* text, qzTransformComponent* parent, const qzVec3& offset) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(OptionItem::kPass), OptionItem::kFont, text, OptionItem::kWhite, kLabelAlign,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
    component->StoreOffset(offset);
    component->SetParent(parent, kFollowPositionAndScale);
    component->Update(kLayoutStep);
    return component;
}

// Jumps to the opposite end instead of carrying the excess over: with a range of 0 to 2, 3 gives 0
// and -1 gives 2, but 7 also gives 0.
int32_t Wrap(int32_t value, int32_t minimum, int32_t maximum) {
    if (value > maximum) return minimum;
    if (value < minimum) return maximum;
    return value;
}

// Null while no render device exists, so callers test the result before using it and the rows can
// still be built without one.
qzRenderDevice* Device() { return qzRenderDevice::GetIfExists(); }

// Quick select and the subweapon input move bindings on each active player's controller.
void ResolveOnActivePlayers(uint32_t action) {
    if (!qzInput::Exists()) return;
    const SessionManager* session = SessionManager::GetIfExists();
    // With no session the game counts as single player, and just player 0 is handled.
    const uint32_t players = session && session->m_multiplayer ? 2 : 1;
    for (uint32_t player = 0; player < players; ++player) {
        qzController* controller = qzInput::Get()->GetPlayerController(player);
        if (!controller) continue;
        BindControlsPrompt::ResolveConflicts(false, controller, action);
        BindControlsPrompt::ResolveConflicts(true, controller, action);
    }
}
}  // namespace

// rightAligned must not be null, as it is written before the group is looked at. A right-aligned
// text ends at the returned x and grows to the left, which is why those cases use 24 instead of
// 17.2: the x marks the far edge of the text, not its start.
float OptionValueTextX(int32_t group, uint32_t language, bool* rightAligned) {
    *rightAligned = false;
    switch (group) {
    case kGroup_Game:
        if (language == kLanguage_BrazilianPortuguese) *rightAligned = true;
        return *rightAligned ? 24.0f : OptionItem::kValueTextX;
    case kGroup_Video:
        *rightAligned = language == kLanguage_French || language == kLanguage_Italian || language == kLanguage_Russian ||
                        language == kLanguage_BrazilianPortuguese;
        return *rightAligned ? 24.0f : OptionItem::kValueTextX;
    case kGroup_ConfirmCancel:
        if (language == kLanguage_Russian) return 19.2f;
        if (language == kLanguage_BrazilianPortuguese) return 19.4f;
        return OptionItem::kValueTextX;
    case kGroup_Controls:
        if (language == kLanguage_Italian || language == kLanguage_German || language == kLanguage_BrazilianPortuguese)
            return 21.4f;
        if (language == kLanguage_Spanish) return 17.2f;
        if (language == kLanguage_Russian) return 19.2f;
        return 18.2f;
    case kGroup_SubweaponInput: return 12.4f;
    default: return OptionItem::kValueTextX;
    }
}

void OptionAction::HandleInput(int32_t input, bool held) {
    // Pass-through comes first and overrides both other flags, so the row gets no input at all.
    if (m_passThrough) {
        qzMenuAction::HandleInput(input, held);
        return;
    }
    const bool horizontal = input == kMenuInput_Left || input == kMenuInput_Right;
    // Disabled left and right are swallowed here. They reach neither the row nor the base class,
    // so they can't move the selection either.
    if (horizontal && !m_leftRightEnabled) return;
    if (horizontal || (input == kMenuInput_Accept && m_acceptToRow)) {
        m_seen = true;
        m_pRow->OnInput(input, held);
        return;
    }
    qzMenuAction::HandleInput(input, held);
}

// A stored setting arrives as initialValue and is shown at once by the closing UpdateValueText.
// Rows with two states keep the default maximum of 1; the row types with more states raise it
// here, before that call.
OptionItem::OptionItem(qzMenuManager* menu, int32_t key, const char* labelKey, int32_t valueType, int32_t initialValue,
                       float x, float y, float z)
    : m_pMenu(menu), m_value(initialValue), m_valueType(valueType) {
    m_key = key;
    // m_maxValue bounds the stepping and m_maxNameIndex the name lookup. They must agree with the
    // entries in kValueNames: four monitor names, three each for fullscreen and vsync.
    if (valueType == kValue_Monitor) m_maxValue = m_maxNameIndex = 3;
    if (valueType == kValue_Fullscreen || valueType == kValue_Vsync) m_maxValue = m_maxNameIndex = 2;

    // Created before the texts because both take this transform as their parent.
    m_pTransform = new qzTransformComponent();
    m_pTransform->m_position = qzVec3(x, y, z);
    AddComponent(m_pTransform, true);

    m_pAction = new OptionAction(menu, key, this);
    AddComponent(m_pAction, true);

    // For kValue_None the label is displayed as given, which suits language names and sizes. For
    // the other types it is a string key, except that a single blank is kept as it is; without
    // bound strings the label is empty instead of showing the raw key.
    const char* label = labelKey;
    if (valueType != kValue_None) {
        const bool oneBlank = labelKey && std::strcmp(labelKey, " ") == 0;
        if (oneBlank) label = labelKey;
        else if (menu && menu->m_strings.IsBound()) label = menu->m_strings.Get(labelKey);
        else label = "";
    }
    m_pLabel = NewOptionText(label ? label : "", m_pTransform, qzVec3());
    AddComponent(m_pLabel, true);

    // Without a value text m_pValueText stays null, and PlaceValueText and UpdateValueText then
    // return without doing anything.
    if (valueType != kValue_None && valueType != kValue_Volumes) {
        m_pValueText = NewOptionText("", m_pTransform, qzVec3(kValueTextX, 0.0f, 0.0f));
        AddComponent(m_pValueText, true);
    }
    UpdateValueText();
}

void OptionItem::PlaceValueText(int32_t group, float leftShift) {
    if (!m_pValueText) return;
    bool rightAligned = false;
    const float x = OptionValueTextX(group, qzPlatform::Get().GetLanguage(), &rightAligned);
    if (rightAligned) {
        // The alignment is written straight into the render object, so the dirty flag has to be
        // raised by hand along with it.
        m_pValueText->m_renderObject.m_alignment = kRightAlign;
        m_pValueText->m_renderObject.m_dirty = true;
    }
    m_pValueText->StoreOffset(qzVec3(x - leftShift, 0.0f, 0.0f));
    m_pValueText->SetParent(m_pTransform, kFollowPositionAndScale);
}

// A timer at zero means the input may act; passing the limit puts it back to zero for the next
// call. With updates of 0.0625 s a held input acts on calls 1, 6 and 9: the fifth call reaches
// 0.3125, over 0.3, and after that three calls reach 0.1875, over 0.125. One update without the
// press restores the long first wait.
bool OptionItem::FilterRepeat(int32_t index) {
    if (!m_pressed[index]) {
        m_repeatTime[index] = 0.0f;
        m_repeatFirst[index] = true;
        return false;
    }
    const bool passes = m_repeatTime[index] == 0.0f;
    m_repeatTime[index] += m_dt;
    if (m_repeatTime[index] > (m_repeatFirst[index] ? kFirstRepeat : kNextRepeat)) {
        m_repeatTime[index] = 0.0f;
        m_repeatFirst[index] = false;
    }
    return passes;
}

void OptionItem::Update(float dt) {
    // Must be set before the FilterRepeat calls, which add m_dt to their timers.
    m_dt = dt;
    // All three filters run before any result is tested. Joining the calls with a short-circuiting
    // "or" would leave the later timers neither advanced nor reset.
    const bool left = FilterRepeat(kRepeat_Left);
    const bool right = FilterRepeat(kRepeat_Right);
    const bool accept = FilterRepeat(kRepeat_Accept);
    if (left || right || accept) {
        // One step at most is taken per update, and left wins over the other two. The min brings
        // an oversized stored value back into range: with a maximum of 1, left from 5 gives 1,
        // while right from 5 wraps to 0.
        if (left) m_value = Wrap(std::min(m_value - 1, m_maxValue), m_minValue, m_maxValue);
        else m_value = Wrap(m_value + 1, m_minValue, m_maxValue);
        Apply();
        UpdateValueText();
        PlayChangeSound();
    }
    UpdateComponents(dt);
    for (bool& pressed : m_pressed) pressed = false;
}

void OptionItem::OnInput(int32_t input, bool) {
    // Input during a world transition is dropped, not queued. The held flag isn't needed here,
    // since FilterRepeat recognises a hold by the press recurring in successive updates.
    if (qzWorldManager::IsTransitioning()) return;
    if (input == kMenuInput_Accept) m_pressed[kRepeat_Accept] = true;
    else if (input == kMenuInput_Left) m_pressed[kRepeat_Left] = true;
    else if (input == kMenuInput_Right) m_pressed[kRepeat_Right] = true;
}

void OptionItem::UpdateValueText() {
    if (!m_pValueText || m_valueType < 0 || m_valueType >= kValue_TypeCount) return;
    // Clamps only the lookup, so an out-of-range stored setting shows the nearest name while
    // m_value keeps its number.
    const int32_t index = std::clamp(m_value, 0, m_maxNameIndex);
    const char* name = kValueNames[m_valueType][index];
    if (!name) return;
    // Monitor names are plain digits, not string keys, and so skip the lookup.
    if (m_valueType != kValue_Monitor && m_pMenu && m_pMenu->m_strings.IsBound()) name = m_pMenu->m_strings.Get(name);
    m_pValueText->SetText(name ? name : "");
}

void OptionItem::PlayChangeSound() { m_soundEmitter.Play(0, kChangeSound); }

// Settings rows.

ShowAchievementsOption::ShowAchievementsOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1000, "option_showAchievements", kValue_DisabledEnabled,
                 SaveData::GetGlobalBlock().uAchievementPopupAllowed != 0, x, y, z) {
    PlaceValueText(kGroup_Game);
}

// Any nonzero stored value loads as enabled; what is written back is always 0 or 1.
void ShowAchievementsOption::Apply() { SaveData::GetGlobalBlock().uAchievementPopupAllowed = m_value > 0; }

// Row keys are reused between groups: 1001 also belongs to SubweaponQuickSelectOption and
// FullscreenOption, so a key alone does not tell which setting a row holds.
PauseOnLostFocusOption::PauseOnLostFocusOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1001, "option_pauseOnLostFocus", kValue_DisabledEnabled,
                 SaveData::GetGlobalBlock().uPauseOnLostFocus != 0, x, y, z) {
    PlaceValueText(kGroup_Game);
}

void PauseOnLostFocusOption::Apply() { SaveData::GetGlobalBlock().uPauseOnLostFocus = m_value > 0; }

// kValue_OnOff lists "on" first, so the sense is reversed from the other switches: a stored 0
// reads as on and a nonzero value as off.
ScreenEffectOption::ScreenEffectOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1002, "option_screenEffect", kValue_OnOff, SaveData::GetGlobalBlock().uScreenEffectType != 0, x,
                 y, z) {
    PlaceValueText(kGroup_Game);
}

void ScreenEffectOption::Apply() { SaveData::GetGlobalBlock().uScreenEffectType = m_value > 0; }

SubweaponQuickSelectOption::SubweaponQuickSelectOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1001, "option_subweaponQuickSelect", kValue_OffOn,
                 SaveData::GetGlobalBlock().uRelicQuickSelect != 0, x, y, z) {
    PlaceValueText(kGroup_Controls);
}

void SubweaponQuickSelectOption::Apply() {
    SaveData::GetGlobalBlock().uRelicQuickSelect = m_value > 0;
    // Switching off leaves the bindings as they are; only switching on has to settle conflicts
    // over the two shoulder actions.
    if (m_value <= 0) return;
    ResolveOnActivePlayers(kInputAction_ButtonR);
    ResolveOnActivePlayers(kInputAction_ButtonL);
}

ControllerInputOption::ControllerInputOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1002, "option_controllerInput", kValue_DisabledEnabled,
                 SaveData::GetInputBlock().bControllerEnabled != 0, x, y, z) {
    PlaceValueText(kGroup_Controls);
}

void ControllerInputOption::Apply() {
    const bool enabled = m_value > 0;
    SaveData::GetInputBlock().bControllerEnabled = enabled;
    // The setting is already stored at this point, so it is kept even when there is no input
    // system to apply it to.
    if (!qzInput::Exists()) return;
    for (uint32_t channel = 0; channel < SaveData::kControllerChannels; ++channel) {
        qzInput::Get()->GetController(channel)->m_inputEnabled = enabled ? 1 : 0;
    }
}

ConfirmCancelOption::ConfirmCancelOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1003, "option_confirmCancel", kValue_ConfirmCancel,
                 SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0, x, y, z) {
    PlaceValueText(kGroup_ConfirmCancel);
}

void ConfirmCancelOption::Apply() { SaveData::GetGlobalBlock().uInputConfirmCancelSwap = m_value > 0; }

// Each campaign owns one bit of uRelicInputType: campaign 2 uses the value 4. The mask with 31
// keeps the shift defined, because the base constructor reads the bit before m_campaign has been
// clamped.
SubweaponInputOption::SubweaponInputOption(qzMenuManager* menu, int32_t key, int32_t campaign, float x, float y,
                                           float z)
    : OptionItem(menu, key, "option_tq_subweaponInput", kValue_SubweaponInput,
                 (SaveData::GetGlobalBlock().uRelicInputType >> (campaign & 31)) & 1u, x + 3.0f, y, z),
      m_campaign(std::clamp(campaign, 0, 3)) {
    // Campaign 0 has no entry because the label passed to the base constructor is already its own.
    static constexpr const char* kLabels[4] = {nullptr, "option_plq_subweaponInput", "option_spq_subweaponInput",
                                               "option_kq_subweaponInput"};
    if (kLabels[m_campaign] && menu && menu->m_strings.IsBound()) m_pLabel->SetText(menu->m_strings.Get(kLabels[m_campaign]));
    const CharacterInfo& hero = HeroInfoTable::Get(m_campaign);
    m_pLabel->SetColour(hero.m_colour);
    PlaceValueText(kGroup_SubweaponInput);

    m_pMarker = new qzAnimComponent(qzRenderPass::Get(kPass));
    m_pMarker->SetAnb(hero.m_mapMarkerAnim);
    m_pMarker->Play("idle", -1, 1.0f);
    // Uses the unshifted x. The row itself starts at x + 3, so the marker sits 2.2 units to the
    // left of the label.
    m_pMarker->m_position = qzVec3(x + 0.8f, y - 1.0f, z);
    m_pMarker->m_sprite.m_depthBias = -100.0f;
    AddComponent(m_pMarker, true);
}

void SubweaponInputOption::Apply() {
    uint32_t& type = SaveData::GetGlobalBlock().uRelicInputType;
    const uint32_t bit = 1u << m_campaign;
    // Changes this campaign's bit alone; the other campaigns share the same word and must keep
    // theirs.
    type = m_value > 0 ? type | bit : type & ~bit;
    // Tests the whole word, not this row's bit. Clearing campaign 0 in binary 0101 leaves 0100, so
    // the conflicts are still resolved for campaign 2.
    if (type != 0) ResolveOnActivePlayers(kInputAction_ButtonC);
}

// Video rows.

BorderOption::BorderOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1000, "video_border", kValue_DisabledEnabled, Device() && Device()->GetBorder() > 0, x, y, z) {
    PlaceValueText(kGroup_Video);
}

// Replaces the base stepping entirely, so Apply is not called for this row. Without a device,
// presses are dropped with no sound and no change of value.
void BorderOption::Update(float dt) {
    m_dt = dt;
    const bool left = FilterRepeat(kRepeat_Left);
    const bool right = FilterRepeat(kRepeat_Right);
    const bool accept = FilterRepeat(kRepeat_Accept);
    // Either direction toggles; the value follows the border.
    if ((left || right || accept) && Device()) {
        qzRenderDevice* device = Device();
        device->SetBorder(device->GetBorder() > 0 ? 0 : 1);
        // The window frame is shown only in window mode; in the other modes the border setting
        // changes but the frame stays off.
        device->SetWindowBordered(device->GetWindowMode() == qzRenderDevice::kWindowMode_Window && device->GetBorder() > 0);
        m_value = device->GetBorder() > 0;
        UpdateValueText();
        PlayChangeSound();
    }
    UpdateComponents(dt);
    for (bool& pressed : m_pressed) pressed = false;
}

FullscreenOption::FullscreenOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1001, "video_fullscreen", kValue_Fullscreen, Device() ? Device()->GetWindowMode() : 0, x, y, z) {
    PlaceValueText(kGroup_Video);
}

// Acts at once and only on a fresh press, so holding a direction can't run through several mode
// switches.
void FullscreenOption::OnInput(int32_t input, bool held) {
    if (held || !(input == kMenuInput_Left || input == kMenuInput_Right || input == kMenuInput_Accept)) return;
    const int32_t previous = m_value;
    m_value = Wrap(m_value + (input == kMenuInput_Left ? -1 : 1), m_minValue, m_maxValue);
    PlayChangeSound();
    qzRenderDevice* device = Device();
    if (m_value != previous && device) {
        // Prefers the display the window is on now, as it may have been moved since the device's
        // display index was set.
        const int display = device->GetWindow() ? SDL_GetWindowDisplayIndex(device->GetWindow()) : device->GetDisplayIndex();
        device->SetWindowMode(display, m_value);
    }
}

void FullscreenOption::Update(float dt) {
    m_dt = dt;
    // Reading the mode back shows changes made elsewhere and undoes a step the device did not
    // take.
    if (Device()) m_value = Device()->GetWindowMode();
    // Has to come before the width test, which measures the text just set. Placing the text again
    // on each update removes the shift once the mode is no longer borderless.
    UpdateValueText();
    if (m_pValueText) {
        const bool shift = m_value == 1 && m_pValueText->GetTextWidth() > kBorderlessWidth;
        PlaceValueText(kGroup_Video, shift ? kBorderlessShift : 0.0f);
    }
    UpdateComponents(dt);
    for (bool& pressed : m_pressed) pressed = false;
}

MonitorOption::MonitorOption(qzMenuManager* menu, float x, float y, float z)
    : OptionItem(menu, 1002, "video_monitor", kValue_Monitor, Device() ? Device()->GetDisplayIndex() : 0, x, y, z) {
    PlaceValueText(kGroup_Video);
}

void MonitorOption::OnInput(int32_t input, bool held) {
    if (held) return;
    // SDL returns a negative count on failure, making last negative; both branches then still end
    // at a valid index, with 0 as the wrap target. With two displays last is 1, so left from 0
    // gives 1 and right from 1 gives 0.
    const int32_t last = std::min(SDL_GetNumVideoDisplays() - 1, kMaxMonitorIndex);
    if (input == kMenuInput_Left) m_value = m_value - 1 < 0 ? std::max(last, 0) : m_value - 1;
    else if (input == kMenuInput_Right || input == kMenuInput_Accept) m_value = m_value + 1 > last ? 0 : m_value + 1;
    else return;
    PlayChangeSound();
    qzRenderDevice* device = Device();
    if (!device) return;
    // Outside window mode, the current mode is set again with the new display. In window mode only
    // the display index changes.
    if (device->GetWindowMode() != qzRenderDevice::kWindowMode_Window) device->SetWindowMode(m_value, device->GetWindowMode());
    else device->SetDisplayIndex(m_value);
}

void MonitorOption::Update(float dt) {
    m_dt = dt;
    if (Device()) m_value = Device()->GetDisplayIndex();
    UpdateValueText();
    UpdateComponents(dt);
    for (bool& pressed : m_pressed) pressed = false;
}

VsyncOption::VsyncOption(qzMenuManager* menu, OptionsMenu* options, int32_t channel, float x, float y, float z)
    : OptionItem(menu, 1003, "video_vsync", kValue_Vsync, ReadMode(), x, y, z), m_pOptions(options), m_channel(channel) {
    PlaceValueText(kGroup_Video);
}

int32_t VsyncOption::ReadMode() {
    const qzRenderDevice* device = Device();
    if (!device) return 2;
    // Variable vsync is tested first because Apply switches plain vsync off in that mode; testing
    // GetVsync first would report it as 2, off.
    if (device->GetVariableVsync()) return 0;
    return device->GetVsync() ? 1 : 2;
}

void VsyncOption::Update(float dt) {
    // While a prompt is open the row is frozen: presses are thrown away so that none take effect
    // once it closes, and neither timers nor components advance.
    if (m_pOptions && m_pOptions->HasPrompt()) {
        for (bool& pressed : m_pressed) pressed = false;
        return;
    }
    OptionItem::Update(dt);
}

void VsyncOption::Apply() {
    qzRenderDevice* device = Device();
    if (!device) return;
    if (m_value == 0) {
        device->SetVsync(false);
        device->GetEgl().SetSwapInterval(0);
        device->SetVariableVsync(true);
        // The legacy choice brings up a message, unless one is already open. From then on
        // HasPrompt holds this row still in Update.
        if (m_pOptions && !m_pOptions->HasPrompt()) {
            m_pOptions->ShowPrompt(new MessagePrompt(nullptr, 0.0f, 0.8f, 0.0f, kLegacyPrompt));
        }
    } else if (m_value == 1) {
        device->SetVsync(true);
        device->ApplyVsync();
        device->SetVariableVsync(false);
    } else {
        device->SetVsync(false);
        device->GetEgl().SetSwapInterval(0);
        device->SetVariableVsync(false);
    }
    // A refused vsync has fallen back to off: the row shows what the device took.
    m_value = ReadMode();
}

// Rows of the language and resolution pages and the default volumes.

LanguageOption::LanguageOption(qzMenuManager* menu, int32_t key, const char* label, uint32_t language, float x, float y,
                               float z)
    : OptionItem(menu, key, label, kValue_None, 0, x, y, z), m_language(language) {
    m_pLabel->SetColour(qzPlatform::Get().GetLanguage() == m_language ? kWhite : kGrey);
}

// Left and right reach this row but are ignored. Refusing held input means one press selects the
// language once, without repeats.
void LanguageOption::OnInput(int32_t input, bool held) {
    if (input == kMenuInput_Accept && !held && !qzWorldManager::IsStatePending()) m_pressed[kRepeat_Accept] = true;
}

// The base Update still flips m_value between 0 and 1, but that number has no meaning here; the
// row applies its fixed m_language.
void LanguageOption::Apply() {
    qzPlatform::Get().SetLanguage(m_language);
    SaveData::GetGlobalBlock().sLanguage = static_cast<int32_t>(m_language);
    if (m_pMenu) m_pMenu->ReloadLanguage();
}

void LanguageOption::Update(float dt) {
    OptionItem::Update(dt);
    // Runs after the base Update, which may just have changed the language. Each row compares
    // itself with the platform language, so the previously chosen row turns grey without being
    // told.
    m_pLabel->SetColour(qzPlatform::Get().GetLanguage() == m_language ? kWhite : kGrey);
}

ResolutionOption::ResolutionOption(qzMenuManager* menu, int32_t key, int32_t width, int32_t height, float x, float y,
                                   float z, bool currentSize)
    : OptionItem(menu, key, "", kValue_None, 0, x, y, z), m_width(width), m_height(height), m_currentSize(currentSize) {
    // Taken once at construction, so the row keeps this mode even if the window mode changes
    // later. kMode_Native is not assigned here; ApplySize handles it for a row whose m_mode is set
    // from outside.
    m_mode = Device() && Device()->GetWindowMode() == qzRenderDevice::kWindowMode_Window ? kMode_Windowed
                                                                                            : kMode_Fullscreen;
    if (!currentSize) m_pLabel->SetTextf("%i x %i", width, height);
    if (currentSize) {
        // With both flags cleared, left and right are swallowed and accept goes to the base
        // action, so the size line receives no input of its own.
        m_pAction->m_leftRightEnabled = false;
        m_pAction->m_acceptToRow = false;
    }
}

// Applies the size directly and records no press, so the base Update never steps the value or
// plays the change sound for this row.
void ResolutionOption::OnInput(int32_t input, bool held) {
    if (input == kMenuInput_Accept && !held && !m_currentSize) ApplySize();
}

void ResolutionOption::ApplySize() {
    qzRenderDevice* device = Device();
    if (!device) return;
    const int display = device->GetWindow() ? SDL_GetWindowDisplayIndex(device->GetWindow()) : device->GetDisplayIndex();
    const bool windowed = device->GetWindowMode() == qzRenderDevice::kWindowMode_Window;
    // The mode is settled before the size is set. A windowed row leaves fullscreen and a native
    // row leaves window mode, while a kMode_Fullscreen row keeps whichever mode is active.
    if (m_mode == kMode_Windowed && !windowed) device->SetWindowMode(display, qzRenderDevice::kWindowMode_Window);
    if (m_mode == kMode_Native && windowed) device->SetWindowMode(display, qzRenderDevice::kWindowMode_FakeFullscreen);
    device->SetWindowSize(m_width, m_height, false);
}

void ResolutionOption::Update(float dt) {
    const qzRenderDevice* device = Device();
    const int width = device ? device->GetWindowWidth() : 0;
    const int height = device ? device->GetWindowHeight() : 0;
    // The present-size line is rebuilt on each update because both the window size and the
    // language can change while it is shown. The height is padded to four characters, so 720 takes
    // the same room as 1080.
    if (m_currentSize) {
        const uint32_t language = qzPlatform::Get().GetLanguage();
        const char* separator = language == kLanguage_Russian               ? " -"
                                : language == kLanguage_BrazilianPortuguese ? "-"
                                                                            : " ---";
        const char* current = m_pMenu && m_pMenu->m_strings.IsBound() ? m_pMenu->m_strings.Get("resolution_current") : "";
        m_pLabel->SetTextf("<f cn=h3>%i x %-4i%s%s</f>", width, height, separator, current ? current : "");
    } else {
        // A row is white only when both dimensions match exactly. Without a device the size counts
        // as 0 x 0.
        m_pLabel->SetColour(width == m_width && height == m_height ? kWhite : kGrey);
    }
    OptionItem::Update(dt);
}

DefaultVolumesOption::DefaultVolumesOption(qzMenuManager* menu, int32_t key, SliderAction* sound, SliderAction* music,
                                           float x, float y, float z)
    : OptionItem(menu, key, "settings_default", kValue_Volumes, 0, x, y, z), m_pSound(sound), m_pMusic(music) {}

// Left, right and accept all trigger the reset, since the base OnInput accepts each of them. Both
// settings are stored before either slider applies its volume, and a null slider is skipped
// although its setting is still reset.
void DefaultVolumesOption::Apply() {
    SaveData::GetGlobalBlock().fVolumeSfx = 0.5f;
    SaveData::GetGlobalBlock().fVolumeMusic = 0.5f;
    if (m_pSound) m_pSound->ApplyVolume();
    if (m_pMusic) m_pMusic->ApplyVolume();
}
