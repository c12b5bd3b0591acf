// The alchemy page hands control to its part menu and takes it back when the part menu has closed.
#include "hud/PlagueInventoryMenu.h"

#include <gtest/gtest.h>

#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/CornerCursor.h"
#include "hud/HUD.h"
#include "qzRenderPass.h"
#include "support/qzRenderTestEnv.h"

namespace plague_inventory_menu_test {
int s_partMenusDestroyed = 0;
struct CountedPartMenu : AlchemyPartMenu {
    CountedPartMenu() : AlchemyPartMenu(qzRenderPass::Get(qzRenderPass::kPass_Screen), 0, nullptr, nullptr, kMode_Button) {}
    ~CountedPartMenu() override { ++s_partMenusDestroyed; }
};

class PlagueInventoryMenuTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_world = new tqWorld(nullptr, 0);
        s_partMenusDestroyed = 0;
    }
    void TearDown() override {
        delete m_world;
        qzRenderTestEnv::TearDown();
    }
    uint32_t ComponentCount(const PlagueInventoryMenu& page) const { return page.GetComponents().GetSize(); }
    tqWorld* m_world = nullptr;
};

TEST_F(PlagueInventoryMenuTest, ClosingThePartMenuDeletesItRefreshesTheIconShowsTheCursorAndLocksSelection) {
    HUD hud(nullptr, kHudModeTolvin, true, 0);
    m_world->m_pEnv->m_pHud[0] = &hud;
    PlagueInventoryMenu page(qzRenderPass::Get(qzRenderPass::kPass_Screen));
    page.OnAccept(1);
    ASSERT_NE(page.m_partMenu, nullptr);
    EXPECT_FALSE(page.m_cursor->IsShown());
    EXPECT_FALSE(page.CanSelect(1, 2)) << "refused while a part menu is open";
    // Swap in a part menu that counts its destruction.
    page.RemoveComponent(page.m_partMenu);
    delete page.m_partMenu;
    page.m_partMenu = new CountedPartMenu();
    page.AddComponent(page.m_partMenu, true);
    const uint32_t before = ComponentCount(page);

    // The player chose: the menu closes after its flash.
    page.m_partMenu->m_closing = true;
    page.m_partMenu->m_closeTimer = AlchemyPartMenu::kChooseCloseTime;
    const float step = 1.0f / 60.0f;
    int updates = 0;
    while (page.m_partMenu && updates < 60) {
        page.Update(step);
        ++updates;
    }
    EXPECT_EQ(page.m_partMenu, nullptr);
    EXPECT_EQ(s_partMenusDestroyed, 1);
    EXPECT_EQ(ComponentCount(page), before - 1);
    EXPECT_EQ(hud.m_itemIconImmediateRefreshes, 1u);
    EXPECT_EQ(page.GetSlotRefreshes(), 1u);
    EXPECT_TRUE(page.m_cursor->IsShown());
    EXPECT_FLOAT_EQ(page.m_selectionLock, PlagueInventoryMenu::kSelectionLock);

    // Locked in the closing update and the next eight; the ninth allows moves again.
    EXPECT_FALSE(page.CanSelect(1, 2));
    for (int i = 0; i < 8; ++i) {
        page.Update(step);
        EXPECT_FALSE(page.CanSelect(1, 2)) << "update " << i + 1;
    }
    page.Update(step);
    EXPECT_TRUE(page.CanSelect(1, 2));
    // A skipped update counts nothing down.
    page.m_selectionLock = 0.5f;
    page.m_skipUpdate = 1;
    page.Update(step);
    EXPECT_FLOAT_EQ(page.m_selectionLock, 0.5f);
    m_world->m_pEnv->m_pHud[0] = nullptr;
}

TEST_F(PlagueInventoryMenuTest, ClosingWithoutAPartMenuOrAHudStillShowsTheCursorAndLocks) {
    PlagueInventoryMenu page(qzRenderPass::Get(qzRenderPass::kPass_Screen));
    static_cast<qzMenuListener*>(page.m_cursor)->OnShow(false);
    const uint32_t before = ComponentCount(page);
    page.ClosePartMenu();
    EXPECT_EQ(ComponentCount(page), before);
    EXPECT_TRUE(page.m_cursor->IsShown());
    EXPECT_FLOAT_EQ(page.m_selectionLock, PlagueInventoryMenu::kSelectionLock);
    // An accept during the lock opens the next part menu at once.
    page.OnAccept(3);
    EXPECT_NE(page.m_partMenu, nullptr);
}

}  // namespace plague_inventory_menu_test
