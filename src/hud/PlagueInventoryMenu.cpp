#include "hud/PlagueInventoryMenu.h"

#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/CornerCursor.h"
#include "hud/HUD.h"

PlagueInventoryMenu::PlagueInventoryMenu(qzRenderPass* pass) : m_pass(pass) {
    m_cursor = new CornerCursor(pass);
    m_cursor->m_moveSound = CornerCursor::kMenuMoveSound;
    AddComponent(m_cursor, true);
    m_menu = new qzMenuManager(this);
    m_menu->m_listener = m_cursor;
    AddComponent(m_menu, true);
}

// An open part menu goes with the page's other owned components.
PlagueInventoryMenu::~PlagueInventoryMenu() { DestroyComponents(); }

bool PlagueInventoryMenu::CanSelect(int32_t, int32_t) { return !m_partMenu && m_selectionLock <= 0.0f; }

void PlagueInventoryMenu::OnAccept(int32_t key) {
    if (m_partMenu || !OpensChoice(key)) return;
    m_partMenu = new AlchemyPartMenu(m_pass, PartCategory(key), nullptr, nullptr, AlchemyPartMenu::kMode_Button);
    AddComponent(m_partMenu, true);
    static_cast<qzMenuListener*>(m_cursor)->OnShow(false);
}

void PlagueInventoryMenu::ClosePartMenu() {
    if (m_partMenu) {
        RemoveComponent(m_partMenu);
        delete m_partMenu;
        m_partMenu = nullptr;
    }
    tqEnv* env = tqWorld::Get()->m_pEnv;
    if (HUD* hud = env->m_pHud[0]) HUD::RefreshItemIcon(hud, true);
    static_cast<qzMenuListener*>(m_cursor)->OnShow(true);
    m_selectionLock = kSelectionLock;
}

void PlagueInventoryMenu::Update(float dt) {
    if (m_skipUpdate) {
        m_skipUpdate = 0;
        return;
    }
    if (m_selectionLock > 0.0f) m_selectionLock -= dt;
    if (m_partMenu && m_partMenu->IsClosed()) {
        ClosePartMenu();
        RefreshSlots();
    }
    UpdateComponents(dt);
}
