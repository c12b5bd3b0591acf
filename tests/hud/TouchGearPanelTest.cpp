// The touch inventory's gear page: touching a slot selects it (a sound only for another slot, nothing while a
// state switch is pending), the relic trade shows the first eight traded relics, and a hidden panel leaves the
// inventory-changed flag to the page that runs next.
#include "hud/TouchGearPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hud/GearItems.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace touch_gear_panel_test {

// The inventory flag and the pending state are globals that outlive a test, so they are saved
// before it and put back afterwards.
class TouchGearPanelTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        m_savedFlag = InventoryChangedFlag;
        m_savedPending = qzWorldManager::s_pendingState;
    }
    void TearDown() override {
        // The panel goes first, while the globals and the rig it was built on are still in place.
        m_panel.reset();
        qzWorldManager::s_pendingState = m_savedPending;
        InventoryChangedFlag = m_savedFlag;
        PaletteInterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    // Show fills the slots from the save record, so a test sets its record fields before calling
    // this.
    TouchGearPanel& Make() {
        m_panel = std::make_unique<TouchGearPanel>(qzRenderPass::Get(qzRenderPass::kPass_Screen), 0);
        m_panel->Hide();
        m_panel->Show();
        return *m_panel;
    }
    // Puts the pointer on a slot and runs one frame. A tap takes two calls, down and then up;
    // repeated calls with down stand for a held finger.
    void Touch(int32_t slot, bool down) {
        PointerInput(TouchGearPanel::SlotX(slot), TouchGearPanel::kSlotY, down);
        m_panel->Update(kStep);
    }
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }
    // A missing text gives a marker, so it cannot be mistaken for the single space that an empty
    // slot shows.
    static std::string TextOf(const qzTextComponent* text) {
        return text && text->m_renderObject.GetText() ? text->m_renderObject.GetText() : "<none>";
    }

    std::unique_ptr<TouchGearPanel> m_panel;
    bool m_savedFlag = false;
    int32_t m_savedPending = qzWorldManager::kNoState;
};

// The value 0x5 has bits 0 and 2 set, so detail icons 0 and 2 exist and icon 1 stays null.
TEST_F(TouchGearPanelTest, OnlyAnotherSlotPlaysTheSelectSoundAndPendingSwitchesBlockTouches) {
    Record().uPlayerType = 0;
    Record().uPlayerHealthUpgrade = 1;
    Record().uPlayerMagicUpgrade = 1;
    Record().uPlayerUpgrades = 0x5u;  // the digging tool's first and third upgrade
    TouchGearPanel& panel = Make();
    ASSERT_EQ(panel.GetSlotItem(0), 18);
    EXPECT_EQ(TextOf(panel.GetTitle()), MenuText("item_tolvinBlue_name"));
    EXPECT_NE(panel.GetDetailIcon(0), nullptr);
    EXPECT_EQ(panel.GetDetailIcon(1), nullptr) << "upgrade bit 1 is clear";
    EXPECT_EQ(panel.GetDetailIcon(2)->m_itemType, 21);

    // Sounds are counted from here, so whatever building and showing the panel played does not
    // matter.
    const int32_t before = CountPlays(TouchGearPanel::kSelectSound);
    Touch(0, true);
    Touch(0, false);
    EXPECT_EQ(CountPlays(TouchGearPanel::kSelectSound), before) << "the selected slot again";
    EXPECT_NE(panel.GetDetailIcon(0), nullptr) << "its detail icons are rebuilt";

    // Five frames with the finger down make one sound: after the first, slot 2 is already the
    // selected one.
    for (int i = 0; i < 5; ++i) Touch(2, true);
    Touch(2, false);
    EXPECT_EQ(CountPlays(TouchGearPanel::kSelectSound), before + 1) << "a finger held on another slot";
    EXPECT_EQ(panel.GetCurrentIndex(), 2);
    EXPECT_EQ(TextOf(panel.GetTitle()), MenuText("gear_health_name"));
    EXPECT_EQ(panel.GetDetailIcon(0), nullptr);
    EXPECT_FLOAT_EQ(panel.GetSelectionFrame()->m_position.x, TouchGearPanel::SlotX(2));

    // Stands for a state switch under way; the panel ignores touches until the value is kNoState
    // again.
    qzWorldManager::s_pendingState = 11;
    Touch(3, true);
    Touch(3, false);
    EXPECT_EQ(panel.GetCurrentIndex(), 2) << "a state switch is pending";
    EXPECT_EQ(CountPlays(TouchGearPanel::kSelectSound), before + 1);

    Touch(5, true);  // an empty slot: its blank name blanks both texts
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    // The finger was already down during the pending switch, yet the slot is taken as soon as the
    // switch is cleared, so no fresh press is needed.
    Touch(5, true);
    EXPECT_EQ(panel.GetCurrentIndex(), 5);
    EXPECT_EQ(TextOf(panel.GetTitle()), " ");
    EXPECT_EQ(TextOf(panel.GetDescription()), " ");
}

// Bit k of both masks belongs to relic slot k, and counting starts at 1, which is why detail icon
// 0 stays null. Twelve relics are collected but only slots 1 to 8 get an icon, and bit 3 of the
// turned-in mask puts an overlay on the third.
TEST_F(TouchGearPanelTest, TheRelicTradeShowsAtMostEightRelicsWithTheTradedOnesMarked) {
    Record().uPlayerType = 1;
    Record().uSubWeaponCollected = 0x1FFEu;  // relic slots 1 to 12
    Record().uSubWeaponTurnedIn = 1u << 3;
    TouchGearPanel& panel = Make();
    ASSERT_EQ(panel.GetSlotItem(0), 31);
    for (int32_t k = 1; k <= 8; ++k) {
        const ItemIcon* icon = panel.GetDetailIcon(k);
        ASSERT_NE(icon, nullptr) << "relic slot " << k;
        EXPECT_EQ(icon->m_itemType, kRelicSlots[k].itemType) << "relic slot " << k;
        // Icons are 2.4 apart and centred on 0: slot 1 is at -8.4 and slot 8 at 8.4.
        EXPECT_FLOAT_EQ(icon->GetPosition().x, 2.4f * float(k) - 10.8f) << "relic slot " << k;
        EXPECT_EQ(icon->m_pOverlay != nullptr, k == 3) << "relic slot " << k;
    }
    EXPECT_EQ(panel.GetDetailIcon(9), nullptr);
    EXPECT_EQ(panel.GetDetailIcon(0), nullptr);
}

// The flag is shared between pages, so a hidden panel that cleared it would keep the next page
// from noticing the change.
TEST_F(TouchGearPanelTest, AHiddenPanelLeavesTheInventoryFlagAndAShownOneFollowsTheSave) {
    Record().uPlayerType = 0;
    TouchGearPanel& panel = Make();
    ASSERT_EQ(panel.GetSlotItem(2), 0);
    panel.Hide();
    Record().uPlayerHealthUpgrade = 1;
    InventoryChangedFlag = true;
    for (int i = 0; i < 3; ++i) panel.Update(kStep);
    EXPECT_TRUE(InventoryChangedFlag);
    EXPECT_EQ(panel.GetSlotItem(2), 0) << "a hidden panel refreshes nothing";

    panel.Show();
    EXPECT_EQ(panel.GetSlotItem(2), 8) << "showing refreshes the slots";
    // Once shown, the panel clears the flag in its own update.
    panel.Update(kStep);
    EXPECT_FALSE(InventoryChangedFlag);
    // The flag stays false for this change and the slot still fills, so a shown panel reads the
    // save record without waiting for the flag.
    Record().uPlayerMagicUpgrade = 1;
    panel.Update(kStep);
    EXPECT_EQ(panel.GetSlotItem(3), 9);
    EXPECT_TRUE(panel.GetSlotIcon(3)->m_pSprite->m_visible);
}

}  // namespace touch_gear_panel_test
