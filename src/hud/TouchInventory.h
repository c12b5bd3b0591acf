#pragma once
// The pointer-driven inventory: a strip of tabs along the top and the page of the chosen tab below it (the
// hero's relic, curio or alchemy page, the gear page, and the journal tab, which has no page). The last tab
// whose page was shown is remembered in the saved settings.
#include <cstdint>

#include "hud/PointerRegion.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzTextComponent.h"

class TouchPage;
class TiledRectAnim;
class qzAnimComponent;
class qzRenderPass;

class TouchInventory : public qzComponent, public PointerListener {
public:
    static constexpr int32_t kMaxTabs = 3;
    static constexpr uint32_t kTwoTabsCode = 232;
    static constexpr int32_t kTabSound = 78;
    static constexpr uint32_t kTabColour = 0xFFFFFFFCu, kCurrentTabColour = 0xFF0038FCu;
    static constexpr float kTabY = 10.4f;

    TouchInventory();
    ~TouchInventory() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    void OnPress(int32_t id) override { OnTabPressed(id); }
    void OnRelease(int32_t) override {}
    void OnTabPressed(int32_t tab);

    // The tab kind (0 items, 1 gear, 2 journal, 3 alchemy, 4 curios) tab i shows for a hero.
    static int32_t TabKind(int32_t tab, uint32_t playerType);

    int32_t GetTabCount() const { return m_tabCount; }
    int32_t GetCurrentTab() const { return m_currentTab; }
    TouchPage* GetPage(int32_t tab) const { return tab >= 0 && tab < kMaxTabs ? m_pages[tab] : nullptr; }
    const qzTextComponent& GetTabText(int32_t tab) const { return m_tabTexts[tab]; }
    qzAnimComponent* GetTabIcon(int32_t tab) const { return m_tabIcons[tab]; }
    TiledRectAnim* GetTabFrame(int32_t tab) const { return m_tabFrames[tab]; }
    float GetTabCentreX(int32_t tab) const { return m_tabCentreX[tab]; }

private:
    void BuildTab(int32_t tab, uint32_t playerType);
    void SetTabText(int32_t tab);

    TouchPage* m_pages[kMaxTabs] = {};
    qzTextComponent m_tabTexts[kMaxTabs];
    qzAnimComponent* m_tabIcons[kMaxTabs] = {};
    PointerRegion m_region;
    int32_t m_currentTab = 0;
    qzLocalizedStringTable m_strings;
    qzSoundEmitter m_emitter;
    int32_t m_playerIndex = 0;
    int32_t m_tabCount = kMaxTabs;
    qzRenderPass* m_pass;
    int32_t m_tabKinds[kMaxTabs] = {};
    float m_tabCentreX[kMaxTabs] = {};
    TiledRectAnim* m_tabFrames[kMaxTabs] = {};
    qzObject m_children;
};
