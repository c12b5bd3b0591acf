/*
 * Builds the pieces of a single choice, either a gender toggle or a labelled button, and keeps its
 * look up to date. The pieces hang on the row's transform, so they follow the row when the list
 * scrolls. Update polls the screen for the toggle's state, while the highlight changes only when
 * the row calls SetSelected.
 */
#include "frontend/BodySwapOption.h"

#include "frontend/BodySwapEnv.h"
#include "frontend/BodySwapRow.h"
#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzLocalizedStringTable.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kToggleStyle = 11, kHighlightStyle = 2;
constexpr uint32_t kToggleColumns = 2;
constexpr uint32_t kBodySwapOptionWhite = 0xffffffffu;
constexpr uint32_t kButtonAlignment = qzRenderObjectFont::kAlign_IgnoreBox | qzRenderObjectFont::kAlign_CentreY |
                                      qzRenderObjectFont::kAlign_CentreX;
constexpr float kButtonWrapWidth = 25.6f;

const char* ButtonKey(int32_t kind) {
    switch (kind) {
    case BodySwapEnv::kRandom: return "bodyswap_q";
    case BodySwapEnv::kDefault: return "bodyswap_default";
    default: return "bodyswap_opposite";
    }
}

// Lowest byte first: 0xfffcc038 becomes 0x38, 0xc0, 0xfc, 0xff.
void Unpack(uint32_t colour, uint8_t out[4]) {
    for (int32_t i = 0; i < 4; ++i) out[i] = uint8_t(colour >> (8 * i));
}
}  // namespace

float BodySwapOption::OffsetX(int32_t kind, bool english) {
    const int32_t k = kind <= BodySwapEnv::kTextFemale ? kind : 0;
    return float(k) * 1.6f * (english ? 2.2f : 3.8f) + (k > 1 ? 0.8f : 0.0f);
}

// Reads the language from the row's screen, so the row must have its screen pointer and the screen
// its language before options are made. Smaller z is nearer: the highlight at 3.5 covers the frame
// at 4.0 and stays behind the symbol or label at 3.0.
BodySwapOption::BodySwapOption(BodySwapRow* row, qzLocalizedStringTable* strings, int32_t kind)
    : qzEntity(row->GetScreen(), nullptr), m_kind(kind), m_pRow(row) {
    m_cullMode = 0;
    const bool english = row->GetScreen()->IsEnglish();
    const float x = OffsetX(kind, english);
    const bool toggle = kind <= BodySwapEnv::kTextFemale;
    const uint32_t columns = toggle ? kToggleColumns : english ? 9u : 6u;
    const qzTransformComponent* parent = &row->m_transform;
    m_pFrame = BodySwapEnv::NewFrame(kToggleStyle, columns, parent, qzVec3(x, 0.4f, 4.0f));
    AddComponent(m_pFrame, true);
    m_pHighlight = BodySwapEnv::NewFrame(kHighlightStyle, columns, parent, qzVec3(x, 0.4f, 3.5f));
    Unpack(kHighlightColour, m_pHighlight->GetRenderObject().m_colour);
    m_pHighlight->SetVisible(false);
    AddComponent(m_pHighlight, true);
    if (toggle) {
        m_pSymbol = new qzAnimComponent(qzRenderPass::Get(BodySwapEnv::kPass));
        if (qzFileReader::IsInData(InterfaceTables::kGenderSymbolsBank)) {
            m_pSymbol->SetAnb(InterfaceTables::kGenderSymbolsBank);
            // Kinds 0 and 2 use the first sequence, 1 and 3 the second. The frame is then set by
            // hand, here and in Update.
            m_pSymbol->Play(InterfaceTables::kGenderSymbolSequences[kind % 2], -1, 0.0f);
            m_pSymbol->SetFrame(0);
        }
        m_pSymbol->StoreOffset(qzVec3(x + 1.52f, -1.28f, 3.0f));
        m_pSymbol->SetParent(parent, qzRenderComponent::kSync_Position);
        m_pSymbol->SetVisible(true);
        AddComponent(m_pSymbol, true);
    } else {
        const char* text = strings->IsBound() ? strings->Get(ButtonKey(kind)) : "";
        m_pLabel = BodySwapEnv::NewText(text, kBodySwapOptionWhite, kButtonAlignment, parent,
                                        qzVec3(x + (english ? 7.52f : 4.96f), -0.88f, 3.0f));
        m_pLabel->SetBox(1, kButtonWrapWidth, 0.0f, 0.0f);
        AddComponent(m_pLabel, true);
    }
}

void BodySwapOption::Update(float dt) {
    // Without the symbol bank no sequence was started, and the symbol is left alone. Polling also
    // catches changes made from other rows, such as the all row.
    if (m_pSymbol && m_pSymbol->GetSequence()) {
        const uint32_t frame = m_pRow->GetScreen()->IsOptionOn(*m_pRow, m_kind) ? 1u : 0u;
        if (m_pSymbol->GetFrameIndex() != frame) m_pSymbol->SetFrame(frame);
    }
    qzEntity::Update(dt);
}

void BodySwapOption::SetSelected(bool selected) { m_pHighlight->SetVisible(selected); }
