// The alchemist's part menu: owned parts as rows with wrapping links, equipping as the arrow moves, the
// ready-then-choose accept, the refused back, unseen parts blinking until seen, and the touch panel's
// press-to-equip and close-on-release.
#include "hud/AlchemyPartMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "heroes/PlagueBombManager.h"
#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "hud/PaletteBlink.h"
#include "save/SaveManager.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"

namespace alchemy_part_menu_test {

using Plays = std::vector<qzSoundRecorder::Play>;
constexpr uint32_t kGold = 0xFF00B8F8u, kWhite = 0xFFFFFFFFu;

// Fixture that runs the menu against the process-wide SaveManager record. Each test edits that
// record through Record() before calling Make, because the rows, links and preselected row are
// already in place when the constructor returns, before any Update.
class AlchemyPartMenuTest : public InterfaceRig {
protected:
    // The base rig is set up first. The active record and InventoryChangedFlag are global, so both
    // are copied aside and then reset. Every test therefore starts from a default record, and a
    // true flag can only come from the test itself.
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(HudTables::kSmallFont);
        m_saved = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        m_savedFlag = InventoryChangedFlag;
        InventoryChangedFlag = false;
        m_name.SetColour(kWhite);
    }
    // Puts the globals back before the base rig is torn down, so parts granted here cannot leak
    // into other suites.
    void TearDown() override {
        InventoryChangedFlag = m_savedFlag;
        SaveManager::Get()->GetActiveRecord() = m_saved;
        InterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    // Only button mode gets the name and description components; touch mode runs with null for
    // both. The components belong to the fixture and so outlive the menu, which each test holds as
    // a local.
    std::unique_ptr<AlchemyPartMenu> Make(int32_t category, int32_t mode = AlchemyPartMenu::kMode_Button) {
        const bool texts = mode == AlchemyPartMenu::kMode_Button;
        return std::make_unique<AlchemyPartMenu>(qzRenderPass::Get(qzRenderPass::kPass_Screen), category,
                                                 texts ? &m_name : nullptr, texts ? &m_desc : nullptr, mode);
    }
    // Runs one step with the listed buttons. An empty list is a frame with nothing pressed, which
    // the tests put between two presses.
    void Frame(AlchemyPartMenu& menu, std::initializer_list<int> buttons) {
        Input(buttons);
        menu.Update(kStep);
    }
    void Touch(AlchemyPartMenu& menu, float x, float y, bool down) {
        PointerInput(x, y, down);
        menu.Update(kStep);
    }
    // Finds the row by comparing the selection's key with each row key. The selection is
    // dereferenced unchecked, so a menu with rows must have one. The result is -1 when the
    // selection is on none of the rows.
    int32_t SelectedRow(const AlchemyPartMenu& menu) const {
        for (int32_t i = 0; i < menu.GetRowCount(); ++i) {
            if (menu.GetMenu()->m_pSelection->m_key == AlchemyPartMenu::RowKey(i)) return i;
        }
        return -1;
    }
    qzTextComponent m_name, m_desc;
    SaveSlotRecord m_saved;
    bool m_savedFlag = false;
};

TEST_F(AlchemyPartMenuTest, RowsListTheOwnedPartsInTableOrderAndWrapAround) {
    // A zero in items stands for the single row shown when the category has no owned part; that
    // row has no links.
    struct Case {
        int32_t category;
        bool grantAll;
        std::vector<int32_t> items;
    };
    const Case cases[] = {
        {0, false, {67}},
        {0, true, {67, 69, 68, 70, 71, 72}},
        {1, true, {79, 84, 80, 82, 81, 83}},
        {3, true, {85, 88, 89, 87, 86}},
        {4, false, {0}},
    };
    for (const Case& c : cases) {
        // Starts each case from a default record, otherwise parts granted by the previous case
        // would still be owned.
        Record() = SaveSlotRecord();
        if (c.grantAll) PlagueBombManager::GrantAllParts(Record());
        std::unique_ptr<AlchemyPartMenu> menu = Make(c.category);
        // Asserted rather than expected, because the loop below indexes rows by the expected
        // count.
        ASSERT_EQ(menu->GetRowCount(), int32_t(c.items.size())) << "category " << c.category;
        const int32_t n = int32_t(c.items.size());
        for (int32_t i = 0; i < n; ++i) {
            auto* action = menu->GetRow(i)->FindComponent<qzMenuAction>();
            EXPECT_EQ(action->m_spare, c.items[size_t(i)]) << "category " << c.category << " row " << i;
            const bool linked = c.items[0] != 0;
            // Adding n before the modulo keeps the index from going negative: with six rows, row 0
            // links up to (0 + 6 - 1) % 6 = 5. A lone owned part such as 67 links to itself both
            // ways.
            EXPECT_EQ(action->GetLink(kMenuInput_Up), linked ? AlchemyPartMenu::RowKey((i + n - 1) % n) : 0);
            EXPECT_EQ(action->GetLink(kMenuInput_Down), linked ? AlchemyPartMenu::RowKey((i + 1) % n) : 0);
        }
    }
    EXPECT_EQ(AlchemyPartMenu::RowKey(3), int32_t(qzHashString("slot_03")));
}

TEST_F(AlchemyPartMenuTest, MovingEquipsAtOnceAndBackIsRefused) {
    PlagueBombManager::GrantAllParts(Record());
    // Item 68 is third in table order (67, 69, 68, 70, ...), so the menu opens on row 2 and one
    // step down lands on item 70. The value must be written before Make for the preselection to
    // pick it up.
    Record().rPlayerEquipment[0] = 68;
    std::unique_ptr<AlchemyPartMenu> menu = Make(0);
    EXPECT_EQ(SelectedRow(*menu), 2) << "the equipped casing is preselected";
    Frame(*menu, {});
    EXPECT_TRUE(m_sounds->Plays().empty()) << "opening is silent";
    Frame(*menu, {kDown});
    EXPECT_EQ(SelectedRow(*menu), 3);
    EXPECT_EQ(Record().rPlayerEquipment[0], 70u) << "written as the arrow moves";
    EXPECT_TRUE(InventoryChangedFlag);
    EXPECT_EQ(std::string(m_name.m_renderObject.GetText()), MenuText("alchemy_caseOrbit_name"));
    EXPECT_EQ(std::string(m_desc.m_renderObject.GetText()), MenuText("alchemy_caseOrbit_desc"));
    // Compares the whole list of plays, so a second sound or a repeated move sound would fail as
    // well.
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, AlchemyPartMenu::kMoveSound}}));
    Frame(*menu, {});
    Frame(*menu, {kB});
    EXPECT_EQ(m_sounds->Count(AlchemyPartMenu::kRefusedSound), 1);
    EXPECT_FALSE(menu->m_closing);
    // The only way out is choosing: a part was equipped, so the first accept chooses.
    Frame(*menu, {});
    Frame(*menu, {kA});
    EXPECT_TRUE(menu->m_closing);
    EXPECT_EQ(m_sounds->Plays().back(), (qzSoundRecorder::Play{1, AlchemyPartMenu::kChooseSound}));
    EXPECT_EQ(Record().rPlayerEquipment[0], 70u);
    // The chosen row flashes, 5 frames shown and 5 hidden, and the menu is done after 0.3 s.
    std::vector<bool> shown;
    // At 1/60 s a step, 17 updates make about 0.283 s, just short of the 0.3 s limit, so the menu
    // must still be open afterwards. The two further updates pass the limit with one step to spare
    // for float rounding.
    for (int i = 0; i < 17 && !menu->IsClosed(); ++i) {
        Frame(*menu, {});
        shown.push_back(menu->GetRow(3)->m_visible);
    }
    EXPECT_FALSE(menu->IsClosed());
    Frame(*menu, {});
    Frame(*menu, {});
    EXPECT_TRUE(menu->IsClosed());
    ASSERT_GE(shown.size(), 10u);
    int changes = 0;
    // Counts switches between shown and hidden. With five frames of each, 17 samples hold at least
    // two switches, while a row that stayed visible would give none.
    for (size_t i = 1; i < shown.size(); ++i) changes += shown[i] != shown[i - 1];
    EXPECT_GE(changes, 2) << "the chosen row flashes";
}

TEST_F(AlchemyPartMenuTest, WithNothingEquippedTheFirstAcceptOnlyMakesTheMenuReady) {
    // Two parts are owned in category 4 but neither is equipped, which is what separates this from
    // the previous test, where one accept was enough.
    PlagueBombManager::GrantPart(90, Record());
    PlagueBombManager::GrantPart(93, Record());
    std::unique_ptr<AlchemyPartMenu> menu = Make(4);
    ASSERT_EQ(menu->GetRowCount(), 2);
    Frame(*menu, {});
    Frame(*menu, {kA});
    EXPECT_FALSE(menu->m_closing);
    EXPECT_EQ(menu->m_acceptState, AlchemyPartMenu::kAccept_Ready);
    // A frame without buttons separates the two accepts, so the second A is a new press and not
    // the first one still held.
    Frame(*menu, {});
    Frame(*menu, {kA});
    EXPECT_TRUE(menu->m_closing);
    EXPECT_EQ(menu->m_acceptState, AlchemyPartMenu::kAccept_Chosen);
    // A count of one over both accepts shows that the first, which only made the menu ready, did
    // not play the choose sound.
    EXPECT_EQ(m_sounds->Count(AlchemyPartMenu::kChooseSound), 1);
}

TEST_F(AlchemyPartMenuTest, AnUnseenPartBlinksUntilTheArrowLandsOnIt) {
    PlagueBombManager::GrantPart(69, Record());
    std::unique_ptr<AlchemyPartMenu> menu = Make(0);
    ASSERT_EQ(menu->GetRowCount(), 2);
    EXPECT_EQ(menu->GetRow(0)->FindComponent<PaletteBlink>(), nullptr) << "owned from the start: seen";
    // The pointer is kept across the later frames: landing on the row stops the blink and restores
    // the colour, but the component stays on the row.
    PaletteBlink* blink = menu->GetRow(1)->FindComponent<PaletteBlink>();
    ASSERT_NE(blink, nullptr);
    EXPECT_TRUE(blink->m_running);
    EXPECT_EQ(blink->m_owner->m_renderObject.m_colour, kGold);
    EXPECT_FALSE(PlagueBombManager::IsPartSeen(69));
    Frame(*menu, {});
    Frame(*menu, {kDown});
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(69));
    EXPECT_FALSE(blink->m_running);
    EXPECT_EQ(blink->m_owner->m_renderObject.m_colour, kWhite);
    EXPECT_FALSE(PlagueBombManager::HasUnseenPartInGroup(0));
}

// The seen queries take no record and work on the active one, which is why the grants go to
// Record().
TEST_F(AlchemyPartMenuTest, SeenMarksFollowTheTableAndTheTonicCountsOnlyWhenCarried) {
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(67)) << "owned from the start";
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(93)) << "arcana";
    EXPECT_FALSE(PlagueBombManager::IsPartSeen(1)) << "not a part";
    PlagueBombManager::MarkPartSeen(1);
    // The mask is still zero although 67 already counts as seen, so that answer does not come from
    // a stored bit. Marking an id that is not a part leaves the mask alone.
    EXPECT_EQ(Record().uEquipmentNotify, 0u);
    // Group 1 has parts the player has not seen, but none is owned yet, so nothing is reported
    // until 84 is granted.
    EXPECT_FALSE(PlagueBombManager::HasUnseenPartInGroup(1));
    PlagueBombManager::GrantPart(84, Record());
    EXPECT_TRUE(PlagueBombManager::HasUnseenPartInGroup(1));
    PlagueBombManager::MarkPartSeen(84);
    // Checking the whole mask instead of one bit shows that marking 84 touched no other row.
    EXPECT_EQ(Record().uEquipmentNotify, 1u << 13) << "row 13 of the part table";
    EXPECT_FALSE(PlagueBombManager::HasUnseenPartInGroup(1));
    EXPECT_FALSE(PlagueBombManager::HasUnseenPartInGroup(5));
    // Group 5 depends on the carried count instead of a granted part: at zero it reports nothing,
    // and at 2 it reports unseen until item 59 is marked.
    Record().uPlayerPotion = 2;
    EXPECT_TRUE(PlagueBombManager::HasUnseenPartInGroup(5));
    PlagueBombManager::MarkPartSeen(59);
    EXPECT_FALSE(PlagueBombManager::HasUnseenPartInGroup(5));
}

TEST_F(AlchemyPartMenuTest, TouchAPressEquipsTheRowAndTheMenuClosesEightFramesAfterTheRelease) {
    PlagueBombManager::GrantAllParts(Record());
    Record().rPlayerEquipment[2] = 73;
    std::unique_ptr<AlchemyPartMenu> menu = Make(2, AlchemyPartMenu::kMode_Touch);
    PaletteBlink* blink = menu->GetRow(1)->FindComponent<PaletteBlink>();
    ASSERT_NE(blink, nullptr);
    EXPECT_FALSE(blink->m_running) << "gold, not blinking";
    // The press that opened the panel is still held: it is not a choice.
    Touch(*menu, 0.0f, 6.4f - 3.2f, true);
    EXPECT_EQ(Record().rPlayerEquipment[2], 73u);
    // The release has to be seen by an Update of its own; only then does the next press at the
    // same point count as a choice.
    Touch(*menu, 0.0f, 6.4f - 3.2f, false);
    Touch(*menu, 0.0f, 6.4f - 3.2f, true);
    EXPECT_EQ(Record().rPlayerEquipment[2], 74u) << "row 1";
    EXPECT_TRUE(PlagueBombManager::IsPartSeen(74));
    EXPECT_EQ(m_sounds->Count(AlchemyPartMenu::kMoveSound), 1);
    EXPECT_EQ(menu->GetMarkerDrawer()->GetLastTriangleVertCount(), 6u) << "the filled marker";
    Touch(*menu, 0.0f, 6.4f - 3.2f, false);
    int frames = 0;
    // The cap of 20 ends the loop if the menu never closes, and the upper bound below then fails
    // instead of the test hanging.
    while (!menu->IsClosed() && frames < 20) {
        Touch(*menu, 0.0f, 0.0f, false);
        ++frames;
    }
    // Eight frames' time; eight 1/60 s steps leave a float crumb of it, so the ninth update ends it.
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 9);
    EXPECT_EQ(Record().rPlayerEquipment[2], 74u);
}

TEST_F(AlchemyPartMenuTest, TouchBesideThePanelClosesWithoutAChange) {
    PlagueBombManager::GrantAllParts(Record());
    Record().rPlayerEquipment[2] = 75;
    std::unique_ptr<AlchemyPartMenu> menu = Make(2, AlchemyPartMenu::kMode_Touch);
    // One frame with the pointer up comes first, so the press that follows is not taken for the
    // one that opened the panel.
    Touch(*menu, 0.0f, 0.0f, false);
    Touch(*menu, 15.0f, 0.0f, true);
    EXPECT_TRUE(menu->m_closing);
    // The equipped part is still 75, so closing this way writes nothing to the slot.
    EXPECT_EQ(Record().rPlayerEquipment[2], 75u);
    EXPECT_EQ(m_sounds->Count(AlchemyPartMenu::kBesideSound), 1);
}

}  // namespace alchemy_part_menu_test
