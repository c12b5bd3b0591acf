// The alchemist's touch page: part slots open their menus only once the save has collected a part of the group
// (the button page also opens them for the starting parts), a held press acts once, the finger that chose in a
// part menu is ignored until it lifts, and the arcana's two-line title pushes its description down.
#include "hud/PlagueTouchPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "heroes/PlagueBombManager.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemIcon.h"
#include "hud/PlagueInventoryMenu.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace plague_touch_panel_test {

using Plays = std::vector<qzSoundRecorder::Play>;
// Slot 0 is the tonic and the part slots run from the casing at 1 to the burst at 4. The casing's
// menu category and its index in the save's equipment words are both 0, one less than its slot.
constexpr int32_t kTonicSlot = 0, kCasingSlot = 1, kBurstSlot = 4;

// Builds the panel against the active save record and drives it one frame at a time. A test sets
// up the record first, calls Make, and then sends presses through Touch.
class PlagueTouchPanelTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        WritePixelTestFont(HudTables::kSmallFont);
        // InventoryChangedFlag is global and outlives the test, so its value is kept here and put
        // back in TearDown.
        m_savedFlag = InventoryChangedFlag;
        Record().uPlayerType = 1;
        // The starting parts: equipped, their collection words still 0.
        Record().rPlayerEquipment[0] = 67, Record().rPlayerEquipment[1] = 79, Record().rPlayerEquipment[2] = 73;
        Record().rPlayerEquipment[3] = 85;
    }
    void TearDown() override {
        // The panel goes first, while the render pass it was built on and the rest of the rig
        // still stand.
        m_panel.reset();
        InventoryChangedFlag = m_savedFlag;
        PaletteInterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    PlagueTouchPanel& Make() {
        m_panel = std::make_unique<PlagueTouchPanel>(qzRenderPass::Get(qzRenderPass::kPass_Screen));
        m_panel->Hide();
        m_panel->Show();
        return *m_panel;
    }
    // One frame with the pointer on the slot, either down or up. A full press therefore takes two
    // calls, and repeated calls with down set make a held finger. Make must have run, since the
    // position is read from m_panel.
    void Touch(int32_t slot, bool down) {
        const qzVec3& at = m_panel->GetSlotPosition(slot);
        PointerInput(at.x, at.y, down);
        m_panel->Update(kStep);
    }

    std::unique_ptr<PlagueTouchPanel> m_panel;
    bool m_savedFlag = false;
};

TEST_F(PlagueTouchPanelTest, StartingPartsAreRefusedHereWhileTheButtonPageOpensThem) {
    PlagueTouchPanel& panel = Make();
    for (int32_t slot = kCasingSlot; slot <= kBurstSlot; ++slot) {
        // Cleared for each slot, so the comparison below sees the sound of this press alone.
        m_sounds->Clear();
        Touch(slot, true);
        Touch(slot, false);
        EXPECT_EQ(panel.GetPartMenu(), nullptr) << "slot " << slot;
        EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueTouchPanel::kRefusedSound}})) << "slot " << slot;
        // A refused press still moves the selection to the slot; only the menu stays shut.
        EXPECT_EQ(panel.GetSelectedSlot(), slot);
    }
    PlagueInventoryMenu page(qzRenderPass::Get(qzRenderPass::kPass_Screen), nullptr, nullptr, nullptr);
    page.OnAccept(PlagueInventoryMenu::SlotKey(kCasingSlot));
    EXPECT_NE(page.m_partMenu, nullptr) << "the button page takes the starting casing as owned";

    // One bit in the casings' word is enough to open the slot. The equipped casing is still 67, so
    // what changed the answer is the collection word and not the equipment.
    Record().rPlayerEquipmentCollected[0] = 1;
    m_sounds->Clear();
    Touch(kCasingSlot, true);
    ASSERT_NE(panel.GetPartMenu(), nullptr);
    // Slot 1 opens category 0, the casings.
    EXPECT_EQ(panel.GetPartMenu()->m_category, 0);
    EXPECT_EQ(panel.GetPartMenu()->m_touchMode, AlchemyPartMenu::kMode_Touch);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, PlagueTouchPanel::kOpenSound}}));
}

TEST_F(PlagueTouchPanelTest, AHeldPressActsOnceAndTheChoosingFingerWaitsForItsRelease) {
    PlagueTouchPanel& panel = Make();
    m_sounds->Clear();
    // Six frames with the finger down give one refusal, because the panel acts when the press
    // begins and not while it lasts.
    for (int i = 0; i < 6; ++i) Touch(kCasingSlot, true);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, PlagueTouchPanel::kRefusedSound}})) << "a finger held on the slot";
    Touch(kCasingSlot, false);
    Touch(kCasingSlot, true);
    // The recorder was not cleared after the hold, so the two plays are the held press and this
    // one.
    EXPECT_EQ(m_sounds->Plays().size(), 2u) << "a new press acts again";
    Touch(kCasingSlot, false);

    Record().rPlayerEquipmentCollected[0] = 1;
    Touch(kCasingSlot, true);
    ASSERT_NE(panel.GetPartMenu(), nullptr);
    // The part menu has taken its choice and ends while the finger still rests on the tonic slot.
    PointerInput(panel.GetSlotPosition(kTonicSlot).x, panel.GetSlotPosition(kTonicSlot).y, true);
    // Puts the menu at the end of its closing by hand, so the next Update drops it. The pointer
    // was placed without Touch because Touch would have run an Update before these two values were
    // set.
    panel.GetPartMenu()->m_closing = true;
    panel.GetPartMenu()->m_closeTimer = 0.0f;
    panel.Update(kStep);
    ASSERT_EQ(panel.GetPartMenu(), nullptr);
    EXPECT_EQ(panel.GetInfoIcon()->m_itemType, 67) << "the chosen casing is shown";
    // Without the wait for a release, the first of these frames would select the tonic, which
    // merely lies under the finger that made the choice.
    for (int i = 0; i < 4; ++i) Touch(kTonicSlot, true);
    EXPECT_EQ(panel.GetSelectedSlot(), kCasingSlot) << "the choosing finger is ignored";
    // The release ends the wait, and the press after it counts as a new one.
    Touch(kTonicSlot, false);
    Touch(kTonicSlot, true);
    EXPECT_EQ(panel.GetSelectedSlot(), kTonicSlot);
}

TEST_F(PlagueTouchPanelTest, TheCounterAndTheArcanaBoxFollowTheSave) {
    Record().uPlayerPotion = 7;
    PlagueTouchPanel& panel = Make();
    EXPECT_STREQ(panel.GetCounter()->m_renderObject.GetText(), "7");
    const float nineOrFewer = panel.GetCounter()->m_position.x;
    Record().uPlayerPotion = 120;
    panel.Update(kStep);
    // The counter stops at two digits: a save holding 120 shows 99.
    EXPECT_STREQ(panel.GetCounter()->m_renderObject.GetText(), "99");
    // Two digits take more room than one, so the text starts 0.05 further left than it did for 7.
    EXPECT_NEAR(nineOrFewer - panel.GetCounter()->m_position.x, 0.05f, 1e-5f);
    EXPECT_EQ(panel.GetSlotIcon(kTonicSlot)->m_itemType, PlagueTouchPanel::kTonicItem);

    EXPECT_FLOAT_EQ(panel.GetArcanaDescription()->m_position.y, panel.GetDescriptionHome().y) << "no arcana";
    // Word 4 holds the arcana, after the four part words 0 to 3.
    Record().rPlayerEquipment[4] = 92;
    panel.Update(kStep);
    // How many lines the title needs depends on its text and font, so the expectation is worked
    // out from the count: 0.8 below home for a wrapped title, home itself for a single line.
    const int32_t lines = panel.GetArcanaTitle()->GetLineCount();
    EXPECT_FLOAT_EQ(panel.GetArcanaDescription()->m_position.y,
                    panel.GetDescriptionHome().y - (lines > 1 ? 0.8f : 0.0f));
}

}  // namespace plague_touch_panel_test
