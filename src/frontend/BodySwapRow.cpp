/*
 * Puts together one line of the menu and maps its columns to option kinds. The constructor chooses
 * the label and the options from the character and player indexes; afterwards Update keeps the
 * label's name or colour current, and Select passes the highlight on to the options. The choices
 * themselves are carried out by the screen, which reads m_kinds and m_optionCount.
 */
#include "frontend/BodySwapRow.h"

#include "frontend/BodySwapEnv.h"
#include "frontend/BodySwapOption.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzHashString.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kFrameStyle = 2;
constexpr uint32_t kFrameColumns = 10;
constexpr uint32_t kBodySwapRowWhite = 0xffffffffu;
constexpr int32_t kVersusMode = 4;  // the stage environment's kind in a versus battle

const char* SpecialLabel(int32_t row) {
    switch (row) {
    case BodySwapEnv::kRow_All: return "bodyswap_all";
    case BodySwapEnv::kRow_Random: return "bodyswap_random";
    case BodySwapEnv::kRow_Default: return "bodyswap_default";
    default: return "bodyswap_opposite";
    }
}
}  // namespace

BodySwapRow::BodySwapRow(BodySwapEnv* screen, qzLocalizedStringTable* strings, int32_t characterIndex,
                         int32_t playerIndex)
    : qzEntity(screen, nullptr), m_characterIndex(characterIndex), m_playerIndex(playerIndex), m_pScreen(screen) {
    m_cullMode = 0;
    m_pFrame = BodySwapEnv::NewFrame(kFrameStyle, kFrameColumns, &m_transform, qzVec3(-16.8f, 0.4f, 6.0f));
    AddComponent(m_pFrame, true);
    // Negative indexes are special rows and must not reach the character table, so their label
    // comes from the string table, or is empty when that is not bound.
    const char* text = characterIndex < 0 ? (strings->IsBound() ? strings->Get(SpecialLabel(characterIndex)) : "")
                                          : BodySwap::GetCharacter(uint32_t(characterIndex)).m_shortName;
    m_label = BodySwapEnv::NewText(text, kBodySwapRowWhite, 0, &m_transform, qzVec3(-8.8f, -0.96f, 5.0f));
    AddComponent(m_label, true);
    // Needs m_label, so it comes after the label is made. Rows that Update does not rename, those
    // outside English and the second player's, keep this unswapped name.
    if (characterIndex >= 0) ShowSpeakerName(false);

    if (characterIndex == BodySwapEnv::kRow_Random || characterIndex == BodySwapEnv::kRow_Default ||
        characterIndex == BodySwapEnv::kRow_Opposite) {
        m_optionCount = 1;
        m_kinds[0] = characterIndex == BodySwapEnv::kRow_Random    ? BodySwapEnv::kRandom
                     : characterIndex == BodySwapEnv::kRow_Default ? BodySwapEnv::kDefault
                                                                   : BodySwapEnv::kOpposite;
    } else {
        // The text toggles need English and the first player; otherwise the row ends after the two
        // body toggles. The all row comes this way too.
        m_optionCount = screen->IsEnglish() && playerIndex == 0 ? 4 : 2;
        // Column and kind are the same number here because the toggle kinds run from 0 to 3 in
        // display order.
        for (int32_t k = 0; k < m_optionCount; ++k) m_kinds[k] = k;
    }
    for (int32_t i = 0; i < m_optionCount; ++i) {
        m_options[i] = new BodySwapOption(this, strings, m_kinds[i]);
        qzEntity::AddChild(this, m_options[i]);
    }
}

// A speaker row named by the character's short name gives the label; without one the short name stands.
void BodySwapRow::ShowSpeakerName(bool textSwapped) {
    const char* shortName = BodySwap::GetCharacter(uint32_t(m_characterIndex)).m_shortName;
    const DialogueManager::Speaker* speaker = DialogueManager::Get().FindSpeaker(qzHashString(shortName));
    const char* name = shortName;
    if (speaker && speaker->hasName) {
        // A speaker without a swapped name keeps the ordinary one even when the text is swapped.
        name = textSwapped && !speaker->swappedName.empty() ? speaker->swappedName.c_str() : speaker->name.c_str();
    }
    m_label->SetText(name);
}

void BodySwapRow::Update(float dt) {
    if (m_characterIndex >= 0 && m_playerIndex == 0 && m_pScreen->IsEnglish()) {
        const int32_t textMale = BodySwap::IsTextMale(uint32_t(m_characterIndex)) ? 1 : 0;
        // The name is looked up again only when the text gender changes. The starting value -1
        // matches neither 0 nor 1, so the first update sets it in any case.
        if (textMale != m_lastTextMale) {
            m_lastTextMale = textMale;
            ShowSpeakerName(BodySwap::IsTextSwapped(uint32_t(m_characterIndex)));
        }
    }
    if (m_playerIndex == 1) {
        // The stage world or its environment may be absent, and then the normal second player
        // colour is used. The test runs each update, so the colour follows a change of mode.
        const tqWorld* world = tqWorld::TryGet();
        const bool versus = world && world->m_pEnv && world->m_pEnv->m_mode == kVersusMode;
        m_label->SetColour(versus ? kSecondPlayerVersusColour : kSecondPlayerColour);
        m_label->OverrideTagColours(versus ? kSecondPlayerVersusColour : kSecondPlayerColour, false);
    }
    qzEntity::Update(dt);
}

void BodySwapRow::Select(int32_t option) {
    m_selected = option;
    // Visits all the options, so the previous highlight goes out as the new one comes on; -1
    // matches no index and clears them all.
    for (int32_t i = 0; i < m_optionCount; ++i) m_options[i]->SetSelected(i == option);
}
