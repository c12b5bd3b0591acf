// The touch inventory's relic page: pressing cells equips at once (an empty cell nothing, a held finger once),
// chalices show their contents, an upgraded curio shows its level-2 text, and newly owned relics appear.
#include "hud/RelicPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hud/GearItems.h"
#include "hud/StageInterfaceRig.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace relic_panel_test {

// Drives the panel with a player and a stage present, since a press equips the relic on the player
// at once. The inventory flag is global and is therefore kept and restored.
class RelicPanelTest : public StageInterfaceRig {
protected:
    void SetUp() override {
        StageInterfaceRig::SetUp();
        m_savedFlag = InventoryChangedFlag;
    }
    void TearDown() override {
        // The panel is released before the rig takes down the player and the stage it works on.
        m_panel.reset();
        InventoryChangedFlag = m_savedFlag;
        StageInterfaceRig::TearDown();
    }
    // A second call replaces the panel, so a reference returned earlier must not be used after it.
    RelicPanel& Make(int32_t mode) {
        m_panel = std::make_unique<RelicPanel>(qzRenderPass::Get(qzRenderPass::kPass_Screen), 0, mode);
        m_panel->Show();
        return *m_panel;
    }
    // Cells are numbered down the columns, two to a column, and the last three columns stand 1.6
    // further right. Cell 11 is column 5, row 1: x = 24 - 12.8 + 1.6 = 12.8 and y = -2.4 - 6.4 =
    // -8.8.
    static qzVec3 CellCentre(int32_t cell) {
        const int32_t i = cell / 2, j = cell % 2;
        return qzVec3(4.8f * float(i) - 12.8f + (i >= 3 ? 1.6f : 0.0f), -2.4f - 6.4f * float(j), 0.0f);
    }
    void Touch(int32_t cell, bool down) {
        const qzVec3 at = CellCentre(cell);
        PointerInput(at.x, at.y, down);
        m_panel->Update(kStep);
    }
    // Gives a word of its own when there is no component or no text, which keeps that case apart
    // from the single space the panel writes to blank a line.
    std::string TextOf(const qzTextComponent* text) const {
        return text && text->m_renderObject.GetText() ? text->m_renderObject.GetText() : "<none>";
    }
    // Counts one event over all that was recorded so far; to judge a single press, take the
    // difference from an earlier count.
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }

    std::unique_ptr<RelicPanel> m_panel;
    bool m_savedFlag = false;
};

TEST_F(RelicPanelTest, AHeldTouchEquipsOnceAndAnEmptyCellEquipsNothing) {
    Record().uSubWeaponCollected = 0x06u;  // relics 1 and 2
    RelicPanel& panel = Make(RelicPanel::kMode_Relics);
    const int32_t before = CountPlays(RelicPanel::kEquipSound);
    // Cell n holds relic n + 1 on this page, so cell 1 is relic 2. Ten frames down must equip it
    // once.
    for (int i = 0; i < 10; ++i) Touch(1, true);
    Touch(1, false);
    EXPECT_EQ(m_player->GetSubWeapon(false), 2);
    EXPECT_EQ(Record().uPlayerSubWeaponSlotCurrent, 1u);
    EXPECT_EQ(CountPlays(RelicPanel::kEquipSound) - before, 1) << "a finger held on the cell";
    // Relic 2 is item 34.
    EXPECT_EQ(TextOf(panel.GetTitle()), MenuText(ItemDefines::Get(34).nameKey));
    EXPECT_EQ(TextOf(panel.GetMagicCost()), "8");

    Touch(4, true);  // relic 5, not owned
    Touch(4, false);
    // Pressing a cell without a relic takes the current one off, and its texts and large icon go
    // with it.
    EXPECT_EQ(m_player->GetSubWeapon(false), 0);
    EXPECT_EQ(TextOf(panel.GetTitle()), " ");
    EXPECT_EQ(TextOf(panel.GetDescription()), " ");
    EXPECT_EQ(TextOf(panel.GetMagicCost()), " ");
    EXPECT_EQ(panel.GetBigIcon()->m_itemType, 0);
}

TEST_F(RelicPanelTest, AChaliceCellShowsTheItemOfItsContents) {
    // The two chalices are relics 11 and 12, in cells 10 and 11. Their item is 46 plus the
    // contents: 3 gives 49 and an empty one 46.
    Record().uSubWeaponCollected = 1u << 11 | 1u << 12;
    Record().rChaliceContents[0] = 3;
    RelicPanel& panel = Make(RelicPanel::kMode_Relics);
    Touch(10, true);
    EXPECT_EQ(panel.GetBigIcon()->m_itemType, 49);
    EXPECT_EQ(TextOf(panel.GetTitle()), MenuText(ItemDefines::Get(49).nameKey));
    // The finger was not lifted from cell 10. Reaching another cell counts as a new press, while
    // resting on the same one does not.
    Touch(11, true);
    EXPECT_EQ(panel.GetBigIcon()->m_itemType, 46) << "an empty second chalice";
}

TEST_F(RelicPanelTest, AnUpgradedCurioShowsItsLevelTwoTextInPurple) {
    Record().uPlayerType = 2;
    // On the curio page cell n holds slot n + 13, so the cells touched below, 2, 1 and 11, are
    // slots 15, 14 and 24.
    Record().uSubWeaponCollected = 1u << 14 | 1u << 15 | 1u << 24;
    Record().rSubWeaponUpgradeLevel[15] = 1;
    RelicPanel& panel = Make(RelicPanel::kMode_Curios);
    ASSERT_NE(panel.GetUpgradeText(), nullptr);
    Touch(2, true);  // slot 15
    EXPECT_EQ(TextOf(panel.GetUpgradeText()), MenuText("relic_spq_claw_desc_lvl2"));
    EXPECT_EQ(panel.GetUpgradeText()->m_renderObject.m_colour, RelicPanel::kUpgradeColour);
    // The three texts are stacked downwards, and y grows upwards, so the title has the largest
    // value.
    EXPECT_GT(panel.GetTitle()->m_position.y, panel.GetDescription()->m_position.y);
    EXPECT_GT(panel.GetDescription()->m_position.y, panel.GetUpgradeText()->m_position.y);
    Touch(1, true);  // slot 14, not upgraded
    // The text of the curio shown before has to be blanked, or slot 14 would appear with slot 15's
    // upgrade.
    EXPECT_EQ(TextOf(panel.GetUpgradeText()), " ");
    Touch(11, true);  // caltrops: always upgraded, but without a level text
    EXPECT_EQ(TextOf(panel.GetUpgradeText()), " ");
}

TEST_F(RelicPanelTest, ARelicOwnedWhileShownAppearsAtTheNextUpdate) {
    RelicPanel& panel = Make(RelicPanel::kMode_Relics);
    ASSERT_EQ(panel.GetCellItem(3), 0);
    Record().uSubWeaponCollected = 1u << 4;
    // Nothing is touched here: the panel notices the new relic by looking at the save during its
    // update.
    m_panel->Update(kStep);
    EXPECT_EQ(panel.GetCellItem(3), 36);
    EXPECT_EQ(panel.GetCellRelic(3)->m_relicSlot, 4);

    // Curios also follow the inventory-changed flag, which the panel lowers.
    Record().uPlayerType = 2;
    RelicPanel& curios = Make(RelicPanel::kMode_Curios);
    Record().uSubWeaponCollected |= 1u << 13;
    // Raised by hand, as a change to the inventory would do. The update must both fill cell 0 with
    // slot 13's item and lower the flag again.
    InventoryChangedFlag = true;
    m_panel->Update(kStep);
    EXPECT_EQ(curios.GetCellItem(0), 146);
    EXPECT_FALSE(InventoryChangedFlag);
}

}  // namespace relic_panel_test
