/*
 * Turns an input action into a picture: the controller's binding gives a code, and the current
 * skin turns that code into a glyph sequence or a short text. Update runs SelectSkin while an
 * action is set. Only a changed skin goes on through UseSkin to Refresh and ShowBinding, so a
 * binding changed under the same skin needs a Refresh call from outside. m_skin is the shared
 * state: it picks the keyboard or pad binding, the lookup table and the text offset.
 */
#include "hud/InputIcon.h"

#include <SDL_keyboard.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/ConfirmButtons.h"
#include "hud/HudTables.h"
#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzRenderPass.h"

// Shared by all icons; an icon with an action takes up a new value at its next Update.
int32_t InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;

namespace {
constexpr const char kKeyCapRemoved[] = "Keypad ";
constexpr int32_t kKeyboardSkin = HudTables::kKeyboardSkin;

bool IsSwapped() { return SaveData::GetGlobalBlock().uInputConfirmCancelSwap == 1; }

// The glyph table group of a skin: 0 skins 1 and 2, 1 skin 3, 2 skin 4, 3 skins 10 and 11, 4 the others.
int32_t SkinGroup(int32_t skin) {
    switch (skin) {
    case 1:
    case 2: return 0;
    case 3: return 1;
    case 4: return 2;
    case 10:
    case 11: return 3;
    default: return 4;
    }
}
}  // namespace

uint32_t InputIcon::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

InputIcon::InputIcon(qzRenderPass* pass, const qzVec3& position, bool shownByOwner) : m_shownByOwner(shownByOwner) {
    if (!pass) pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_glyph = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(HudTables::kSkinBanks[kKeyboardSkin])) m_glyph->SetAnb(HudTables::kSkinBanks[kKeyboardSkin]);
    if (qzFileReader::IsInData(HudTables::kSmallFont)) {
        m_keyText.Setup(pass, HudTables::kSmallFont, "", 0xFFFFFFFFu, qzRenderObjectFont::kAlign_CentreX,
                        qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    }
    m_keyText.SetVisible(false);
    SetPosition(position.x, position.y, position.z);
}

InputIcon::~InputIcon() { delete m_glyph; }

int32_t InputIcon::SkinOfFamily(int32_t family) {
    // Entry 0 is not read, as family 0 fails the range test and gets skin 0 anyway. Family 5, for
    // example, gives skin 2.
    static constexpr int32_t kSkins[10] = {0, 1, 3, 5, 6, 2, 12, 13, 14, 15};
    return family >= 1 && family <= 9 ? kSkins[family] : 0;
}

const char* InputIcon::PadGlyph(int32_t skin, int32_t code, bool* numberOut) {
    const int32_t group = SkinGroup(skin);
    *numberOut = false;
    const char* glyph = code >= 0 && code < HudTables::kPadCodeCount ? HudTables::kPadGlyphs[group][code] : nullptr;
    // Only group 4 falls back to a number, also for a code past the table. In the other groups a
    // missing glyph leaves the icon blank.
    if (!glyph && group == 4) *numberOut = true;
    return glyph;
}

const char* InputIcon::KeyGlyph(int32_t key) {
    for (const HudTables::KeyGlyph& entry : HudTables::kKeyGlyphs) {
        if (entry.key == key) return entry.glyph;
    }
    return nullptr;
}

const char* InputIcon::KeyName(int32_t key, char* out, uint32_t size) {
    if (size == 0) return out;
    // Terminated first, so an index outside the key table yields an empty text.
    out[0] = 0;
    if (key < 0 || key >= qzKeyboard::kNumKeys) return out;
    std::string name = SDL_GetKeyName(qzKeyboard::s_keyTable[key]);
    // Each pass shortens the name by the seven characters of the prefix, blank included, so the
    // loop ends. "Keypad 5" becomes "5".
    for (size_t at = name.find(kKeyCapRemoved); at != std::string::npos; at = name.find(kKeyCapRemoved)) {
        name.erase(at, sizeof(kKeyCapRemoved) - 1);
    }
    snprintf(out, size, "%s", name.c_str());
    return out;
}

void InputIcon::SetPosition(float x, float y, float z) {
    m_position = qzVec3(x, y, z);
    m_glyph->m_position = qzVec3(x, y - 1.4f, z - 0.1f);
    // The offset depends on m_skin, so UseSkin places the icon again: at x = 2 the text sits at
    // 2.55 on skin 0 and at 2.7 on the others.
    m_keyText.m_position = qzVec3(x + (m_skin == 0 ? 0.55f : 0.7f), y - 0.3f, z);
}

void InputIcon::SetAction(const char* name) {
    snprintf(m_action, sizeof(m_action), "%s", name ? name : "");
    Refresh();
}

qzController* InputIcon::Controller() const {
    qzInput* input = qzInput::GetIfExists();
    if (!input) return nullptr;
    // A player index outside 1 to 15 reads player 0's channel.
    const uint32_t player = m_playerIndex >= 1 && m_playerIndex <= 15 ? uint32_t(m_playerIndex) : 0u;
    const int32_t channel = input->GetPlayerChannel(player);
    return channel >= 0 ? input->GetController(uint32_t(channel)) : nullptr;
}

void InputIcon::Refresh() {
    const qzController* controller = Controller();
    // No controller or an empty action gives -1, so past the check below the controller is known
    // to be non-null.
    int32_t code = controller && m_action[0] ? controller->GetBinding(m_action, m_skin == kKeyboardSkin, 0) : -1;
    if (code < 0) {
        HideAll();
        return;
    }
    // With the swap on, a menu action bound to 6 shows 7, but only if 7 is the action's second
    // binding or one of the two of "buttonC". Otherwise 6 stays.
    if (m_menuAction && m_skin != kKeyboardSkin && code == 6 && IsSwapped()) {
        if (controller->GetBinding(m_action, false, 1) == 7 || controller->GetBinding("buttonC", false, 0) == 7 ||
            controller->GetBinding("buttonC", false, 1) == 7) {
            code = 7;
        }
    }
    ShowBinding(code);
}

void InputIcon::HideAll() {
    m_glyph->SetVisible(false);
    m_keyTextShown = 0;
    m_keyText.SetVisible(false);
}

void InputIcon::PlayGlyph(const char* sequence) {
    // The bank can be absent, since it is loaded only when the data contains it.
    if (m_glyph->GetBank()) m_glyph->Play(sequence, -1, 1.0f);
}

void InputIcon::SetKeyText(const char* text) {
    m_keyText.SetText(text);
    m_keyTextShown = 1;
    m_keyText.SetVisible(!m_shownByOwner);
}

void InputIcon::ShowBinding(int32_t code) {
    m_shownCode = code;
    if (code < 0) {
        HideAll();
        return;
    }
    // With m_shownByOwner set, each new binding is prepared hidden, and the owner must call
    // ShowKeyText(true) to make it visible.
    m_glyph->SetVisible(!m_shownByOwner);
    m_keyTextShown = 0;
    m_keyText.SetVisible(false);
    if (m_skin == kKeyboardSkin) {
        // A key set at run time is checked against the key table as a loaded one is.
        if (code >= qzKeyboard::kNumKeys) {
            HideAll();
            return;
        }
        if (const char* glyph = KeyGlyph(code)) {
            PlayGlyph(glyph);
            return;
        }
        PlayGlyph(HudTables::kKeyCap);
        char name[64];
        SetKeyText(KeyName(code, name, sizeof(name)));
        return;
    }
    bool number = false;
    if (const char* glyph = PadGlyph(m_skin, code, &number)) {
        PlayGlyph(glyph);
        return;
    }
    if (!number) {
        m_glyph->SetVisible(false);
        return;
    }
    PlayGlyph(HudTables::kButtonBlank);
    char text[16];
    snprintf(text, sizeof(text), "%i", qzControllerDevicePC::MapButton(code));
    SetKeyText(text);
}

void InputIcon::SelectSkin(bool force) {
    int32_t skin = s_familyOverride;
    if (s_familyOverride == kAutomaticFamily) {
        const qzController* controller = Controller();
        const qzInput* input = qzInput::GetIfExists();
        // Without force, a controller whose input kind is not the pad gets the keyboard skin;
        // force skips that test but still needs a controller.
        if (!controller || !input || (!force && controller->m_inputKind != qzController::kInputKindPad)) {
            skin = kKeyboardSkin;
        } else {
            const qzControllerDevicePC* device = input->GetDevice();
            int32_t channel = controller->m_channel;
            // A disconnected channel is replaced by the shared one, which is range-checked again
            // before it indexes m_padFamily.
            if (device && channel >= 0 && channel < 16 && !device->m_connected[channel]) channel = controller->GetSharedChannel();
            skin = device && channel >= 0 && channel < 16 ? SkinOfFamily(device->m_padFamily[channel]) : 0;
        }
    } else if (skin < 0 || skin >= HudTables::kSkinCount) {
        skin = 0;  // an option past the skin table
    }
    UseSkin(skin);
}

void InputIcon::UseSkin(int32_t skin) {
    // An unchanged skin ends here, which spares the per-frame call from Update a bank load and a
    // binding lookup.
    if (skin == m_skin || skin < 0 || skin >= HudTables::kSkinCount) return;
    // Must be set before SetPosition and Refresh, as both read it.
    m_skin = skin;
    if (qzFileReader::IsInData(HudTables::kSkinBanks[skin])) m_glyph->SetAnb(HudTables::kSkinBanks[skin]);
    SetPosition(m_position.x, m_position.y, m_position.z);
    Refresh();
}

void InputIcon::SetPlayer(int32_t playerIndex) {
    m_playerIndex = playerIndex;
    SelectSkin(false);
    // Needed even after SelectSkin: two players can have the same skin but different bindings.
    Refresh();
}

void InputIcon::SetGlyph(const char* bankPath) {
    if (bankPath && qzFileReader::IsInData(bankPath)) {
        m_glyph->SetAnb(bankPath);
        m_glyph->Play("Default", -1, 1.0f);
    }
    // An empty action keeps Update from choosing a skin over this glyph. It is cleared even when
    // the bank is not in the data.
    m_action[0] = 0;
}

// Switches the glyph as well; the text appears only if the last binding set one.
void InputIcon::ShowKeyText(bool on) {
    m_glyph->SetVisible(on);
    m_keyText.SetVisible(on && m_keyTextShown);
}

void InputIcon::Update(float dt) {
    if (m_action[0]) SelectSkin(false);
    m_glyph->Update(dt);
    m_keyText.Update(dt);
}
