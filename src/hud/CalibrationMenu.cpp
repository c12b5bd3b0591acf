/*
 * Runs a calibration screen for either the screen size or the brightness, chosen by m_mode. The
 * constructor builds the pictures and texts once; each Update then reads the player's controller
 * and puts a changed value straight into the render device, so the result can be judged on the
 * picture. Confirming has the device write its video settings and sets m_closed, after which input
 * is ignored while the children still update.
 */
#include "hud/CalibrationMenu.h"

#include "frontend/ConfirmButtons.h"
#include "frontend/ScreenTintRect.h"
#include "hud/InterfaceTables.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kUiScene = 1;
constexpr uint32_t kCalibrationMenuWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
constexpr uint32_t kLeftAligned = 1, kCentred = 4;

// Down in this frame, by either of its two names.
bool Pressed(const qzController* pad, const char* name, const char* menuName) {
    if (!pad) return false;
    // A negative index means the controller lacks an action of that name; it is skipped, so one of
    // the two names is enough.
    const int32_t a = pad->GetActionIndex(name), b = pad->GetActionIndex(menuName);
    return (a >= 0 && pad->GetActionValue(a) != 0.0f) || (b >= 0 && pad->GetActionValue(b) != 0.0f);
}
}  // namespace

CalibrationMenu::CalibrationMenu(qzMenuManager* menu, int32_t kind) : m_pMenu(menu), m_mode(kind) {
    m_playerIndex = menu ? menu->m_firstChannel : 0;
    // The emitter is a member of this object, so it is added with false, unlike the components
    // made with new, which are added with true.
    m_children.AddComponent(&m_emitter, false);
    Build();
}

CalibrationMenu::~CalibrationMenu() { m_children.DestroyComponents(); }

qzTextComponent* CalibrationMenu::AddText(const char* key, uint32_t alignment, float boxWidth, float x, float y,
                                          float z) {
    // Without the font there is no component at all, so callers must be ready for null, as Build
    // is for m_description.
    if (!qzFileReader::IsInData(InterfaceTables::kMenuFont)) return nullptr;
    qzLocalizedStringTable strings;
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) strings.Bind(InterfaceTables::kMenuStrings);
    const char* text = strings.IsBound() ? strings.Get(key) : nullptr;
    auto* component = new qzTextComponent();
    // A missing string table or key leaves a single space, so the component still exists and can
    // be laid out.
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, text ? text : " ",
                     kCalibrationMenuWhite, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
    component->SetBox(1, boxWidth, 0.0f, 0.0f);
    component->m_position = qzVec3(x, y, z);
    component->SetVisible(true);
    m_children.AddComponent(component, true);
    return component;
}

void CalibrationMenu::Build() {
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    if (qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear)) clear->SetClearColour(kBlack);
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    const qzVec3 o = device ? device->GetBorderOffset() : qzVec3();
    const bool scale = m_mode == kKind_ScreenSize;
    const bool hasBank = qzFileReader::IsInData(kBank);

    auto* picture = new qzAnimComponent(pass);
    if (hasBank) picture->SetAnb(kBank);
    // The offset is halved here and in the brightness texts, while the screen size texts use it in
    // full; keep each text matched to its own layout when moving things.
    picture->m_position = qzVec3(o.x * 0.5f, o.y * 0.5f, -2.1f);
    if (scale) picture->Play(kSequences[0], -1, 1.0f);
    picture->SetVisible(true);
    m_children.AddComponent(picture, true);
    if (!scale) {
        auto* tiles = new qzAnimComponent(pass);
        if (hasBank) tiles->SetAnb(kBank);
        // The slightly different z keeps the tiles from sharing a depth with the picture at the
        // same x and y.
        tiles->m_position = qzVec3(o.x * 0.5f, o.y * 0.5f, -2.11f);
        tiles->Play(kSequences[1], -1, 1.0f);
        tiles->SetVisible(true);
        m_children.AddComponent(tiles, true);
    }
    m_children.AddComponent(new ScreenTintRect(0.0f, 0.0f, -1.0f, pass), true);

    if (scale) {
        m_description = AddText("video_scale_desc", kCentred, 26.5f, o.x, o.y + 3.9f, -2.12f);
        AddText("video_bright_confirm", kCentred, 28.0f, o.x, o.y - 2.5f, -2.12f);
    } else {
        m_description = AddText("video_bright_desc", kCentred, 27.0f, o.x * 0.5f, o.y * 0.5f + 7.3f, -2.12f);
        AddText("video_bright_default", kLeftAligned, 24.0f, o.x * 0.5f + 4.0f, o.y * 0.5f - 5.9f, -2.012f);
        AddText("video_bright_confirm", kLeftAligned, 16.0f, o.x * 0.5f, o.y * 0.5f - 7.5f, -2.12f);
    }
    if (m_description) m_description->m_renderObject.m_extraSpacing = 0.6f;
    // Button tags exist once a text is laid out; then they show the owner's player's buttons.
    m_children.GetComponents().ForEach([this](qzComponent* component) {
        // The children also include the emitter, the sprites and the tint, for which the cast
        // below would be invalid.
        if (!component->IsType(qzTextComponent::StaticTypeId())) return;
        qzTextComponent* text = static_cast<qzTextComponent*>(component);
        text->Update(0.0f);
        PlayerUtil::SetMenuTextParam(text, m_playerIndex);
    });
}

qzController* CalibrationMenu::Controller() const {
    if (!qzInput::Exists()) return nullptr;
    const int32_t channel = qzInput::Get()->GetPlayerChannel(m_playerIndex);
    // A player without a channel gets controller 0; a negative channel must not reach the unsigned
    // conversion, where it would become a huge index.
    return qzInput::Get()->GetController(uint32_t(channel >= 0 ? channel : 0));
}

void CalibrationMenu::UpdateScale(qzController* pad) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (!device) return;
    const bool up = Pressed(pad, "up", "upMenu"), down = Pressed(pad, "down", "downMenu");
    if (!up && !down) return;
    // Up and down together cancel out, but still play a sound and set the value again.
    float value = device->GetScreenSizeMultiplier();
    if (up) value += kScaleStep;
    if (down) value -= kScaleStep;
    bool limit = false;
    // Reaching a limit exactly already counts as the limit. A further press in the same direction
    // oversteps, is clamped back and plays the limit sound again.
    if (value <= kMinScale) value = kMinScale, limit = true;
    if (value >= kMaxScale) value = kMaxScale, limit = true;
    SoundTables::PlayOnScene(kUiScene, limit ? kLimitSound : kMoveSound);
    device->SetScreenSizeMultiplier(value);
}

void CalibrationMenu::UpdateBrightness(qzController* pad) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (!device) return;
    float value = device->GetGamma();
    // Back restores the default here instead of leaving the screen, and the early return drops any
    // left or right press of the same frame.
    if (ConfirmButtons::IsBackPressed(pad)) {
        device->SetGamma(kDefaultBrightness);
        SoundTables::PlayOnScene(kUiScene, kResetSound);
        return;
    }
    const bool left = Pressed(pad, "left", "leftMenu"), right = Pressed(pad, "right", "rightMenu");
    if (!left && !right) return;
    if (left) value -= kBrightnessStep;
    if (right) value += kBrightnessStep;
    // A step that lands within float noise of a limit is at the limit.
    const bool limit = value >= kMaxBrightness - 1e-4f || value <= 1e-4f;
    SoundTables::PlayOnScene(kUiScene, limit ? kLimitSound : kMoveSound);
    device->SetGamma(value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value);
}

void CalibrationMenu::Update(float dt) {
    if (!m_closed) {
        qzController* pad = Controller();
        if (m_mode == kKind_ScreenSize) UpdateScale(pad);
        else UpdateBrightness(pad);
        // Tested after the value handlers, so a step made in the same frame as the confirm is
        // already in the device when the settings are written.
        if (ConfirmButtons::IsConfirmPressed(pad, true)) {
            // Only the screen size screen records that it was seen; the OR keeps the other prompt
            // bits.
            if (m_mode == kKind_ScreenSize) SaveData::GetGlobalBlock().uMessagePromptsViewed |= kScaleSeenBit;
            SoundTables::PlayOnScene(kUiScene, kConfirmSound);
            // Without a device nothing is written, yet the menu still closes.
            if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) device->WriteVideoSettingsNow();
            m_closed = 1;
        }
    }
    m_children.UpdateComponents(dt);
}
