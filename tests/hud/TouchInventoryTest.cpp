// The touch inventory: its tabs by hero and name code, the page each tab shows, the remembered tab (the journal is
// never remembered, a saved index past the tabs opens the first), a held finger switching once, and re-texting on a
// language change.
#include "hud/TouchInventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "hud/PlagueTouchPanel.h"
#include "hud/RelicPanel.h"
#include "hud/TiledRectAnim.h"
#include "hud/TouchGearPanel.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "qzPlatform.h"
#include "qzWorldManager.h"

namespace touch_inventory_test {

// Tests build their inventory through Make, which first fixes the hero, the saved tab and the name
// code. PressTab then feeds it pointer input, and TabText and CountPlays read back what it shows
// and plays. Session, language and save data outlive a test, so TearDown puts them back.
class TouchInventoryTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        WritePixelTestFont(HudTables::kSmallFont);
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        SessionManager::Get()->Reset();
    }
    void TearDown() override {
        // The inventory is destroyed first, while the session, the language and the rig it was
        // built on are still in place.
        m_inventory.reset();
        SessionManager::Get()->SetNameCode(TouchInventory::kTwoTabsCode, false);
        SessionManager::Get()->Reset();
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        SaveData::GetGlobalBlock() = m_savedGlobal;
        PaletteInterfaceRig::TearDown();
    }
    // The hero, the saved tab and the name code are written before construction, because the tests
    // expect the new inventory to reflect them at once. The reference points into m_inventory, so
    // a second Make leaves an earlier one dangling.
    TouchInventory& Make(uint32_t hero, uint32_t savedTab, bool twoTabs = false) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = hero;
        SaveData::GetGlobalBlock().uSubMenuTabIndex = savedTab;
        SessionManager::Get()->SetNameCode(TouchInventory::kTwoTabsCode, twoTabs);
        // Name codes are switched on even when twoTabs is false, so the three-tab cases run with
        // just this code off.
        SessionManager::Get()->m_nameCodesActive = 1;
        m_inventory = std::make_unique<TouchInventory>();
        return *m_inventory;
    }
    // One call is one frame: the pointer is set at the tab's centre and a single Update follows.
    // Repeated calls with down true therefore stand for a held finger.
    void PressTab(int32_t tab, bool down) {
        PointerInput(m_inventory->GetTabCentreX(tab), TouchInventory::kTabY, down);
        m_inventory->Update(kStep);
    }
    std::string TabText(int32_t tab) const {
        const char* text = m_inventory->GetTabText(tab).m_renderObject.GetText();
        return text ? text : "<none>";
    }
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }

    std::unique_ptr<TouchInventory> m_inventory;
    SaveGlobalBlock m_savedGlobal;
    uint32_t m_savedLanguage = 0;
};

TEST_F(TouchInventoryTest, TabsFollowTheNameCodeAndTheHero) {
    struct Case {
        uint32_t hero;
        bool twoTabs;
        int32_t count;
        uint32_t columns;
        float centres[3];
        const char* firstKey;
        const char* lastKey;
    };
    // Both layouts space their tabs by 1.6 per column: 8 columns give 12.8 and 13 give 20.8, which
    // puts two tabs at -10.4 and 10.4. The third centre of the two-tab row is not read.
    const Case cases[] = {
        {0, false, 3, 8, {-12.8f, 0.0f, 12.8f}, "tab_items", "tab_journal"},
        {0, true, 2, 13, {-10.4f, 10.4f, 0.0f}, "tab_items", "tab_gear"},
        {1, false, 3, 8, {-12.8f, 0.0f, 12.8f}, "tab_alchemy", "tab_journal"},
        {2, false, 3, 8, {-12.8f, 0.0f, 12.8f}, "tab_curios", "tab_journal"},
    };
    for (const Case& c : cases) {
        SessionManager::Get()->Reset();
        TouchInventory& inventory = Make(c.hero, 0, c.twoTabs);
        SCOPED_TRACE(testing::Message() << "hero " << c.hero << (c.twoTabs ? ", two tabs" : ""));
        // A wrong count stops the test here, because the loop and the last-tab checks below index
        // by c.count.
        ASSERT_EQ(inventory.GetTabCount(), c.count);
        for (int32_t tab = 0; tab < c.count; ++tab) {
            EXPECT_EQ(inventory.GetTabFrame(tab)->GetColumns(), c.columns) << "tab " << tab;
            EXPECT_NEAR(inventory.GetTabCentreX(tab), c.centres[tab], 1e-4f) << "tab " << tab;
        }
        EXPECT_EQ(TabText(0), MenuText(c.firstKey));
        EXPECT_EQ(TabText(c.count - 1), MenuText(c.lastKey));
        // With three tabs the last page must be null. With two, the last tab is index 1, the gear
        // page, so both sides of the comparison are false.
        EXPECT_EQ(inventory.GetPage(c.count - 1) == nullptr, c.count == 3) << "the journal has no page";
        // A dynamic_cast of a null page is null as well, so this checks both that the page exists
        // and that it has the right type.
        EXPECT_NE(dynamic_cast<TouchGearPanel*>(inventory.GetPage(1)), nullptr);
        if (c.hero == 1) {
            EXPECT_NE(dynamic_cast<PlagueTouchPanel*>(inventory.GetPage(0)), nullptr);
        } else {
            auto* relics = dynamic_cast<RelicPanel*>(inventory.GetPage(0));
            ASSERT_NE(relics, nullptr);
            EXPECT_EQ(relics->GetMode(), c.hero == 2 ? RelicPanel::kMode_Curios : RelicPanel::kMode_Relics);
        }
    }
}

TEST_F(TouchInventoryTest, TheSavedTabOpensUnlessItIsPastTheTabs) {
    struct Case {
        uint32_t saved;
        bool twoTabs;
        int32_t opened;
    };
    // Saved tab 2 is valid with three tabs but past the end with two. 0xFFFFFFFF would be -1 as a
    // signed index and slip under a plain "index >= count" test, so it has its own case.
    for (const Case c : {Case{1, false, 1}, Case{2, false, 2}, Case{3, false, 0}, Case{2, true, 0}, Case{0xFFFFFFFFu, false, 0}}) {
        SessionManager::Get()->Reset();
        TouchInventory& inventory = Make(0, c.saved, c.twoTabs);
        EXPECT_EQ(inventory.GetCurrentTab(), c.opened) << "saved " << c.saved;
        auto* relics = static_cast<RelicPanel*>(inventory.GetPage(0));
        auto* gear = static_cast<TouchGearPanel*>(inventory.GetPage(1));
        EXPECT_EQ(relics->IsShown(), c.opened == 0) << "saved " << c.saved;
        // When tab 2 opens, both expectations are false: neither page may be visible behind the
        // journal.
        EXPECT_EQ(gear->IsShown(), c.opened == 1) << "saved " << c.saved;
        EXPECT_EQ(inventory.GetTabText(c.opened).m_renderObject.m_colour, TouchInventory::kCurrentTabColour);
    }
}

TEST_F(TouchInventoryTest, AHeldTabSwitchesOnceAndTheJournalIsSilentAndForgotten) {
    TouchInventory& inventory = Make(0, 0);
    auto* relics = static_cast<RelicPanel*>(inventory.GetPage(0));
    auto* gear = static_cast<TouchGearPanel*>(inventory.GetPage(1));
    // Taken after construction, so that the differences below count just the sounds that the
    // presses cause.
    const int32_t before = CountPlays(TouchInventory::kTabSound);
    for (int i = 0; i < 5; ++i) PressTab(1, true);
    PressTab(1, false);
    EXPECT_EQ(CountPlays(TouchInventory::kTabSound) - before, 1);
    EXPECT_EQ(inventory.GetCurrentTab(), 1);
    EXPECT_TRUE(gear->IsShown());
    EXPECT_FALSE(relics->IsShown());
    EXPECT_EQ(SaveData::GetGlobalBlock().uSubMenuTabIndex, 1u);

    // The finger was lifted from tab 1 beforehand, so this counts as a new press and not as the
    // old one sliding across.
    PressTab(2, true);
    PressTab(2, false);
    EXPECT_EQ(inventory.GetCurrentTab(), 2);
    EXPECT_FALSE(gear->IsShown());
    EXPECT_EQ(CountPlays(TouchInventory::kTabSound) - before, 1) << "the journal plays nothing";
    EXPECT_EQ(SaveData::GetGlobalBlock().uSubMenuTabIndex, 1u) << "the journal is not remembered";
    EXPECT_EQ(inventory.GetTabText(2).m_renderObject.m_colour, TouchInventory::kCurrentTabColour);
    EXPECT_EQ(inventory.GetTabText(1).m_renderObject.m_colour, TouchInventory::kTabColour);

    // With a state pending, a press that would otherwise open tab 0 must be ignored. The value is
    // static and outlives the test, so it is put back right after the frame.
    qzWorldManager::s_pendingState = 11;
    PressTab(0, true);
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    EXPECT_EQ(inventory.GetCurrentTab(), 2) << "a state switch is pending";
}

TEST_F(TouchInventoryTest, ALanguageChangeReTextsTabsAndPagesAndHiddenPagesStayHidden) {
    TouchInventory& inventory = Make(0, 0);
    auto* gear = static_cast<TouchGearPanel*>(inventory.GetPage(1));
    // The language changes after construction, so the French texts can come only from the Update
    // that follows.
    qzPlatform::Get().SetLanguage(kLanguage_French);
    inventory.Update(kStep);
    EXPECT_EQ(TabText(0), std::string("FR:") + MenuText("tab_items"));
    EXPECT_EQ(TabText(2), std::string("FR:") + MenuText("tab_journal"));
    EXPECT_FALSE(gear->IsShown());
    // The gear page has been hidden since construction, yet its title must change too; otherwise
    // opening it later would show the old language.
    const char* title = gear->GetTitle()->m_renderObject.GetText();
    EXPECT_EQ(std::string(title ? title : ""), std::string("FR:") + MenuText("item_tolvinBlue_name")) << "the gear page re-texted";
}

}  // namespace touch_inventory_test
