/*
 * Puts a framed portrait or label together once, in the constructor, and afterwards changes just
 * its colours. The kind fixes the coloured palette and decides between a text label and a sprite
 * whose bank comes from a constant or from the dialogue speaker's record. SetSelected then
 * switches between the coloured and the grey look, using the palette the bank supplied when the
 * kind has none of its own. The parts follow m_transform by position, each with its own offset.
 */
#include "hud/CharacterPortraitIcon.h"

#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "hud/HudTables.h"
#include "hud/TiledRectAnim.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzLocalizedStringTable.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"

namespace {
constexpr const char* kCharacterPortraitIconStrings = "menus/menus.stb";
constexpr const char* kCharacterPortraitIconFont = "fonts/pressStart_8.fnt";
constexpr const char* kSmallFont = "fonts/04b_03_10.fnt";
constexpr float kFrameScale = 0.6f;

// Kind 0 shows the armoured hero's portrait (speaker 0), kinds 1 to 3 those of speakers 3 to 5.
int32_t SpeakerOfKind(int32_t which) { return which == 0 ? 0 : which >= 1 && which <= 3 ? which + 2 : -1; }

// A negative index, a missing palette manager or a palette that cannot be had leaves the sprite
// with the colours it has.
void ApplyPalette(qzAnimComponent* sprite, int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!sprite || !palettes || palette < 0) return;
    if (qzTexture* texture = palettes->GetPalette(palette, true)) sprite->m_sprite.m_palette = texture;
}
}  // namespace

int32_t CharacterPortraitIcon::ColourPalette(int32_t which) {
    switch (which) {
    case 1: return 236;
    case 2: return 58;
    case 3: return 21;
    case 4: return 388;
    case 6: return 594;
    default: return -1;
    }
}

// Takes a palette index, not a kind: kind 1 gives 236 and so 232. Kinds without a colour palette
// pass -1 and get the general grey, 6.
int32_t CharacterPortraitIcon::GreyPalette(int32_t colour) {
    switch (colour) {
    case 21: return 234;
    case 58: return 233;
    case 236: return 232;
    case 388: return 389;
    case 594: return 595;
    default: return 6;
    }
}

CharacterPortraitIcon::CharacterPortraitIcon(qzEnv* env, int32_t which, qzRenderPass* pass)
    : qzEntity(env, nullptr), m_kind(which), m_palette(ColourPalette(which)) {
    if (which == kKind_Label) {
        qzLocalizedStringTable strings;
        strings.Bind(kCharacterPortraitIconStrings);
        const uint32_t language = qzPlatform::Get().GetLanguage();
        // Language 0 and the two Japanese settings use the same font as the captions; other
        // languages get the small one.
        const bool plainFont = language == 0 || language == kLanguage_JapaneseKanji || language == kLanguage_JapaneseKana;
        m_label = new qzTextComponent();
        m_label->Setup(pass, plainFont ? kCharacterPortraitIconFont : kSmallFont, strings.Get(kLabelKey), kWhite,
                       qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_Top, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                       true, false, qzTextBox{});
        m_label->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        m_label->StoreOffset(qzVec3(-0.7f, -1.2f, 0.0f));
        m_label->SetVisible(true);
        AddComponent(m_label, true);
    } else {
        const char* bank = nullptr;
        if (which == kKind_Battle) bank = kBattleBank;
        if (which == kKind_Figure) bank = HudTables::kFigurePortraitBank;
        const int32_t speaker = SpeakerOfKind(which);
        const DialogueManager::Speaker* record = speaker >= 0 ? DialogueManager::Get().GetSpeakerRecord(uint32_t(speaker)) : nullptr;
        // Kinds 4 and 6 have no speaker, so their fixed bank stands. Kinds 0 to 3 depend on the
        // record: with no portrait named there, or a bank that is not in the data, the icon is an
        // empty frame.
        if (record && !record->portrait.empty()) bank = record->portrait.c_str();
        if (bank && qzFileReader::IsInData(bank)) {
            m_sprite = new qzAnimComponent(pass);
            m_sprite->SetAnb(bank);
            m_sprite->Play("Default", -1, 0.0f);
            m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position);
            m_sprite->StoreOffset(qzVec3(-0.8f, -1.2f, 0.0f));
            AddComponent(m_sprite, true);
            // Taken before the first SetSelected, since the grey palette later overwrites the
            // sprite's pointer and this is what brings the bank's colours back.
            m_bankPalette = m_sprite->m_sprite.m_palette;
        }
    }
    m_frame = new TiledRectAnim(0, false);
    m_frame->m_tileScale = kFrameScale;
    m_frame->m_pass = pass;
    m_frame->Build(3, 3);
    m_frame->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_frame->StoreOffset(qzVec3(-2.56f, 0.56f, 0.1f));
    AddComponent(m_frame, true);
    // Comes last because it works on the label or sprite and the saved bank palette made above.
    SetSelected(true);
}

void CharacterPortraitIcon::SetSelected(bool on) {
    m_selected = on;
    if (m_label) {
        m_label->SetColour(on ? kWhite : kGreyText);
        return;
    }
    if (m_palette < 0 && !m_sprite) return;
    // Kind 2 goes between 58 and 233. Kind 0 has no colour palette, so it records -1 when on and 6
    // when off.
    m_shownPalette = on ? m_palette : GreyPalette(m_palette);
    // Without a colour palette of its own the portrait shows its bank's colours when on.
    if (on && m_palette < 0) {
        if (m_sprite) m_sprite->m_sprite.m_palette = m_bankPalette;
        return;
    }
    ApplyPalette(m_sprite, m_shownPalette);
}
