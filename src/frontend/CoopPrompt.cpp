/*
 * Draws a framed corner hint for the co-op button and owns the menu that the button opens. Each
 * Update hides the hint first, then either shows it and polls the trigger or, while a menu exists,
 * passes the frame time to that menu and deletes it once it reports finished. The texts are set
 * for one language, so a language change or a finished menu sets them again.
 */
#include "frontend/CoopPrompt.h"

#include "frontend/CoopMenu.h"
#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "tables/Installation.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"

namespace {
bool SelectStyle(int32_t style) { return style == 1 || style == 2; }
}  // namespace

// The two texts are members and are added with false; the frame is allocated here and added with
// true, which leaves it to DestroyComponents. Prepare and Hide come last because Prepare reads
// m_hasLabel and Hide dereferences m_pFrame.
CoopPrompt::CoopPrompt(qzLocalizedStringTable* strings, int32_t style) : m_pStrings(strings), m_style(style) {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    m_origin = device && device->IsBorderMode() ? qzVec3(0.0f, -1.5f, 0.0f) : qzVec3();
    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_buttonText.Setup(pass, InterfaceTables::kMenuFont, " ", 0xFFFFFFFFu, qzRenderObjectFont::kAlign_Right,
                           qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        m_buttonText.m_position = qzVec3(m_origin.x - 11.8f, m_origin.y + 11.44f, m_origin.z - 11.0f);
        AddComponent(&m_buttonText, false);
        if (Installation::HasFirstCampaign()) {
            m_label.Setup(pass, InterfaceTables::kMenuFont, " ", 0xFFFFFFFFu, qzRenderObjectFont::kAlign_Right,
                          qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
            m_label.m_position = qzVec3(m_origin.x - 16.8f, m_origin.y + 11.44f, m_origin.z - 11.0f);
            AddComponent(&m_label, false);
            m_hasLabel = true;
        }
    }
    m_pFrame = new TiledRectAnim(kFrameStyle, false);
    m_pFrame->m_pass = pass;
    m_pFrame->Build(kFrameColumns, kFrameRows);
    m_pFrame->SetPosition(m_origin.x - 22.0f, m_origin.y + 13.2f, m_origin.z - 10.0f);
    AddComponent(m_pFrame, true);
    Prepare();
    Hide();
}

CoopPrompt::~CoopPrompt() {
    // The menu is never added as a component, so DestroyComponents would not reach it.
    delete m_pMenu;
    DestroyComponents();
}

// The number in the error text tells which step failed: 1 for no bound table, 2 for no column, 3
// for a missing key. The result is never null.
const char* CoopPrompt::Text(const char* key) const {
    if (!m_pStrings || !m_pStrings->IsBound()) return "ERR1: No string";
    if (m_pStrings->GetColumn() < 0) return "ERR2: No string";
    const char* text = m_pStrings->Get(key);
    return text ? text : "ERR3: No string";
}

void CoopPrompt::Prepare() {
    m_language = int32_t(qzPlatform::Get().GetLanguage());
    m_buttonText.SetText(Text(SelectStyle(m_style) ? "button_select" : "menu_button_b"));
    if (m_hasLabel) m_label.SetText(Text("menu_coop_playcoop"));
}

void CoopPrompt::Hide() {
    m_pFrame->SetVisible(false);
    m_buttonText.SetVisible(false);
    m_label.SetVisible(false);
}

const char* CoopPrompt::TriggerName() const {
    if (SelectStyle(m_style)) return "select";
    return SaveData::GetGlobalBlock().uInputConfirmCancelSwap ? "buttonA" : "buttonB";
}

bool CoopPrompt::TriggerDown(const qzController* controller) const {
    return controller && controller->GetActionHeldByName(TriggerName()) > 0.0f;
}

void CoopPrompt::Update(float dt) {
    Hide();
    // Stopping after Hide keeps an inactive prompt off the screen. A menu that is already open
    // stays allocated but gets no time until the prompt is active again.
    if (!m_active) return;
    if (int32_t(qzPlatform::Get().GetLanguage()) != m_language) Prepare();
    if (!m_pMenu) {
        if (m_visible) {
            m_pFrame->SetVisible(true);
            m_buttonText.SetVisible(true);
            m_label.SetVisible(m_hasLabel);
        }
        qzInput* input = qzInput::GetIfExists();
        // Either controller 0 or player 0's controller can open the menu. The test is for a held
        // button, and the new menu gets its first Update on the next call.
        if (m_enabled && input && (TriggerDown(input->GetController(0)) || TriggerDown(input->GetPlayerController(0)))) {
            m_pMenu = new CoopMenu(m_style, qzVec3());
            if (SessionManager::Exists() && SessionManager::Get()->m_multiplayer) m_pMenu->m_labelCount = 1;
        }
    } else {
        m_pMenu->Update(dt);
        if (m_pMenu->GetPhase() == CoopMenu::kPhase_Finished) {
            delete m_pMenu;
            m_pMenu = nullptr;
            Prepare();
        }
    }
    UpdateComponents(dt);
}
