/*
 * Builds the strip of tabs and the pages behind them, and switches between them when a tab is
 * pressed. The hero and the tab count are read once in the constructor, and they decide each tab's
 * kind, width and icon and which first page is made. A press arrives from the pointer region with
 * the tab's index; OnTabPressed asks the current page whether it may be left, hides it, then shows
 * and remembers the new one. Update watches for a change of language and passes it on to the tab
 * texts and the pages. A tab may have a null page, so page pointers are checked.
 */
#include "hud/TouchInventory.h"

#include <cstdlib>

#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/PlagueTouchPanel.h"
#include "hud/RelicPanel.h"
#include "hud/TiledRectAnim.h"
#include "hud/TouchGearPanel.h"
#include "hud/TouchPage.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/HeroInfoTable.h"
#include "tables/ObjectType.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kCentred = 4;
constexpr int32_t kFrameStyle = 8;
constexpr uint32_t kTabRows = 2;
constexpr int32_t kMaxHeroType = 4;

struct TabKindRow {
    const char* bank;  // null: the hero's armour bank
    const char* sequence;
};
// Indexed by the result of TabKind, so the rows must stay in the order of the kinds. The null bank
// of row 1 is filled in by BuildTab from the hero.
constexpr TabKindRow kTabKinds[5] = {
    {HudTables::kItemsBank, "magic"},
    {nullptr, "Default"},
    {InterfaceTables::kJournalFeatherBank, InterfaceTables::kJournalIconSequence},
    {InterfaceTables::kPlagueInventoryBank, "relicBigBomb"},
    {HudTables::kItemsBank, "wispDark"},
};
constexpr int32_t kGearKind = 1;

uint32_t ActiveHero() { return SaveManager::Get()->GetActiveRecord().uPlayerType; }
}  // namespace

// Only the first tab depends on the hero; tabs 1 and 2 are their own kinds. The result indexes
// both kTabKinds and kTouchTabKeys.
int32_t TouchInventory::TabKind(int32_t tab, uint32_t playerType) {
    if (tab == 0 && playerType == PLAYERTYPE_PLAGUE) return 3;
    if (tab == 0 && playerType == PLAYERTYPE_VOROZER) return 4;
    return tab;
}

TouchInventory::TouchInventory() : m_pass(qzRenderPass::Get(qzRenderPass::kPass_World)) {
    // Lives until the constructor returns, so the tabs and pages are all built under it.
    PaletteOverrideSuspension suspension;
    const bool twoTabs = SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(kTwoTabsCode);
    // Set before the BuildTab loop, which divides the strip's width by it.
    m_tabCount = twoTabs ? 2 : kMaxTabs;
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    const uint32_t playerType = ActiveHero();
    for (int32_t tab = 0; tab < m_tabCount; ++tab) BuildTab(tab, playerType);
    m_region.m_listener = this;
    m_children.AddComponent(&m_region, false);

    TouchPage* first = nullptr;
    if (playerType == PLAYERTYPE_PLAGUE) {
        auto* panel = new PlagueTouchPanel(m_pass);
        m_children.AddComponent(panel, true);
        first = panel;
    } else {
        const int32_t mode = playerType == PLAYERTYPE_VOROZER ? RelicPanel::kMode_Curios : RelicPanel::kMode_Relics;
        auto* panel = new RelicPanel(m_pass, m_playerIndex, mode);
        m_children.AddComponent(panel, true);
        first = panel;
    }
    m_pages[0] = first;
    if (m_tabCount >= 2) {
        auto* gear = new TouchGearPanel(m_pass, m_playerIndex);
        m_children.AddComponent(gear, true);
        // Hidden straight away because the panel builds its parts visible; the saved tab's page is
        // shown further down.
        gear->Hide();
        m_pages[1] = gear;
    }

    // A saved index past the tabs (a damaged save, or the journal under two tabs) opens the first tab.
    const uint32_t saved = SaveData::GetGlobalBlock().uSubMenuTabIndex;
    // The comparison is unsigned, so a huge saved value fails it as well and cannot become a
    // negative index.
    m_currentTab = saved < uint32_t(m_tabCount) ? int32_t(saved) : 0;
    if (m_currentTab != 0) m_pages[0]->Hide();
    if (m_pages[m_currentTab]) m_pages[m_currentTab]->Show();
    m_tabTexts[m_currentTab].SetColour(kCurrentTabColour);
    m_children.AddComponent(&m_emitter, false);
}

TouchInventory::~TouchInventory() {
    // Cleared first so that the region no longer refers to this object while its children are
    // destroyed.
    m_region.m_listener = nullptr;
    m_children.DestroyComponents();
}

void TouchInventory::BuildTab(int32_t tab, uint32_t playerType) {
    const int32_t kind = TabKind(tab, playerType);
    // Stored before SetTabText, which picks the string key by it.
    m_tabKinds[tab] = kind;
    auto* frame = new TiledRectAnim(kFrameStyle, false);
    frame->SetRenderPass(m_pass);
    // Integer division: three tabs get 8 columns each, two get 13.
    frame->Build(uint32_t(26 / m_tabCount), kTabRows);
    const float c = frame->GetCenterOffset().x;
    const int32_t even = m_tabCount & ~1;
    // With c the frame's centre offset, three tabs have corners at 3c, c and -c and so centres at
    // 2c, 0 and -2c. Two tabs have corners at 2c and 0, with centres at c and -c. Both strips are
    // centred on x = 0.
    const float cornerX = c * float(m_tabCount - even * tab);
    frame->m_position = qzVec3(cornerX, 12.0f, 10.0f);
    frame->SetVisible(true);
    m_children.AddComponent(frame, true);
    m_tabFrames[tab] = frame;
    const float centreX = cornerX - c;
    m_tabCentreX[tab] = centreX;

    // The tab index serves as the rectangle's id and returns through OnPress. The absolute value
    // keeps the extent positive whichever sign c has.
    m_region.AddRect(tab, centreX, kTabY, 0.0f, std::abs(c), 1.6f, 0.0f, true);

    qzTextComponent& text = m_tabTexts[tab];
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        text.Setup(m_pass, InterfaceTables::kMenuFont, " ", kTabColour, kCentred, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true,
                   false, qzTextBox{});
        text.SetVisible(true);
    }
    text.m_position = qzVec3(centreX - 0.8f, 10.8f, -10.0f);
    SetTabText(tab);
    m_children.AddComponent(&text, false);

    const TabKindRow& row = kTabKinds[kind];
    const char* bank = row.bank;
    if (!bank) {
        // A player type above 4 takes hero 0's armour bank, which keeps a bad save value out of
        // the character lookup.
        const uint32_t hero = playerType > uint32_t(kMaxHeroType) ? 0 : playerType;
        bank = PlayerUtil::GetCharacterInfo(int32_t(hero)).m_armourHudAnim;
    }
    auto* icon = new qzAnimComponent(m_pass);
    if (bank && qzFileReader::IsInData(bank)) icon->SetAnb(bank);
    if (kind == kGearKind) icon->Play(row.sequence, 1, 0.0f);
    else icon->Play(row.sequence, -1, 1.0f);
    icon->m_position = qzVec3(centreX + 4.4f, kTabY, -10.0f);
    m_children.AddComponent(icon, true);
    m_tabIcons[tab] = icon;
}

void TouchInventory::SetTabText(int32_t tab) {
    // Without the string table the tab keeps the single space it was set up with.
    if (!m_strings.IsBound()) return;
    m_tabTexts[tab].SetText(m_strings.GetOrBlank(InterfaceTables::kTouchTabKeys[m_tabKinds[tab]]));
}

// Pressing the current tab does nothing, so its page is not hidden and shown again.
void TouchInventory::OnTabPressed(int32_t tab) {
    if (qzWorldManager::IsStatePending() || tab == m_currentTab || tab < 0 || tab >= m_tabCount) return;
    if (TouchPage* page = m_pages[m_currentTab]) {
        // A refusal comes before anything has changed, so the tab, its colour and its page stay as
        // they were.
        if (!page->CanLeave()) return;
        page->Hide();
    }
    m_tabTexts[m_currentTab].SetColour(kTabColour);
    m_currentTab = tab;
    // A tab without a page still becomes current and takes the highlight, but plays no sound and
    // is not saved, so the previously saved tab is the one opened next time.
    if (TouchPage* page = m_pages[tab]) {
        SoundTables::Play(m_emitter, 0, kTabSound);
        page->Show();
        SaveData::GetGlobalBlock().uSubMenuTabIndex = uint32_t(tab);
    }
    m_tabTexts[tab].SetColour(kCurrentTabColour);
}

void TouchInventory::Update(float dt) {
    PaletteOverrideSuspension suspension;
    // The table is switched to the new language before the tab texts are read from it again.
    if (m_strings.IsBound() && !m_strings.IsLanguageCurrent()) {
        m_strings.SelectLanguage();
        for (int32_t tab = 0; tab < m_tabCount; ++tab) SetTabText(tab);
        for (int32_t tab = 0; tab < kMaxTabs; ++tab) {
            // Hidden pages are reloaded too, and the argument tells each whether it is the one on
            // show.
            if (m_pages[tab]) m_pages[tab]->ReloadLanguage(tab == m_currentTab);
        }
    }
    m_children.UpdateComponents(dt);
}
