// Item icons: nothing for types 0 and 102, the row's picture, vertical offsets by type, the relic border and
// level frame, and a type past the table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "fixture/qzHudManifest.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace item_icon_test {

// Gives the tests a blank save record and puts the earlier one back afterwards, because the active
// record is reached through a global manager and would carry over into later tests.
class ItemIconTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        // The copy has to be taken before the next line overwrites the record in place.
        m_saved = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        // The pickup banks of the rows these tests show, built from the rows themselves.
        for (int32_t type : {1, 29, 58}) {
            // Path and sequence come from the row itself, so the written bank matches what the
            // table asks for even if the row changes.
            const ItemDefine& row = ItemDefines::Get(type);
            m_folder->Write(row.bank, fixture::WriteAnb(fixture::StripBank({{row.sequence, 1}})));
        }
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_saved;
        InterfaceRig::TearDown();
    }
    // The y of 2 given here is the base that the offset checks subtract from.
    std::unique_ptr<ItemIcon> Make(int32_t type, bool border = false) {
        auto icon = std::make_unique<ItemIcon>();
        icon->Create(qzVec3(1.0f, 2.0f, 0.0f), qzRenderPass::Get(qzRenderPass::kPass_Screen), border, type);
        return icon;
    }
    SaveSlotRecord m_saved;
};

TEST_F(ItemIconTest, TypesZeroAndCustomNoneShowNothingUntilGivenAnItem) {
    for (int32_t type : {0, 102}) {
        std::unique_ptr<ItemIcon> icon = Make(type);
        EXPECT_FALSE(icon->m_pSprite->m_visible) << "type " << type;
        icon->SetItem(33, false);
        EXPECT_TRUE(icon->m_pSprite->m_visible);
        EXPECT_TRUE(icon->m_pSprite->IsAnb("HUD/items.anb"));
        EXPECT_TRUE(icon->m_pSprite->IsSequence("relics"));
        EXPECT_EQ(icon->m_pSprite->GetFrameIndex(), 0u) << "the fire wand's frame";
        icon->SetItem(40, false);
        EXPECT_EQ(icon->m_pSprite->GetFrameIndex(), 1u) << "the propeller dagger's frame";
    }
}

TEST_F(ItemIconTest, TheScrollsAndCoinsOffsetsReplaceEachOtherAndOthersKeepIt) {
    std::unique_ptr<ItemIcon> icon = Make(29);
    // The scroll sits 0.8 below its place, at 1.2; the coin further down sits 0.6 below, at 1.4,
    // not at 0.6 because the offsets do not add up.
    EXPECT_FLOAT_EQ(icon->m_pSprite->m_position.y, 2.0f - 0.8f);
    icon->SetItem(1, false);
    EXPECT_FLOAT_EQ(icon->m_pSprite->m_position.y, 2.0f - 0.8f) << "the apple keeps the offset it had";
    icon->SetItem(29, false);
    icon->SetItem(58, false);
    EXPECT_FLOAT_EQ(icon->m_pSprite->m_position.y, 2.0f - 0.6f);
    // The offset moves only the sprite; the icon still reports the position it was created with.
    EXPECT_FLOAT_EQ(icon->GetPosition().y, 2.0f);
}

TEST_F(ItemIconTest, AReaperRelicShowsItsLevelFrameAndFancyBorderOnceUpgraded) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const struct {
        int32_t type;
        uint32_t level;
        uint32_t frame;
        bool border;
    } cases[] = {{146, 0, 0, false}, {146, 3, 2, true}, {148, 1, 1, true}, {157, 0, 1, true}};
    // Level 3 expects frame 2 and level 1 expects frame 1, so the frame is not simply the level.
    // Type 157 shows frame 1 and its border even at level 0.
    for (const auto& c : cases) {
        // Written before the icon exists, so whichever call reads the level finds this case's
        // value.
        record.rSubWeaponUpgradeLevel[GetRelicSlot(c.type)] = c.level;
        std::unique_ptr<ItemIcon> icon = Make(c.type, true);
        icon->SetBorderFancy();
        icon->SetRelicLevelFrame();
        EXPECT_EQ(icon->m_pSprite->GetFrameIndex(), c.frame) << "type " << c.type << " level " << c.level;
        EXPECT_EQ(icon->m_pBorder->m_visible != 0, c.border) << "type " << c.type << " level " << c.level;
        EXPECT_TRUE(icon->m_pBorder->IsSequence("relicBorderFancy"));
    }
}

TEST_F(ItemIconTest, ATypePastTheTableIsFatalAtCreationAndHiddenWhenSet) {
    // EXPECT_DEATH runs the creation in a child process, so the test goes on afterwards. 204 is
    // the first type past the table.
    EXPECT_DEATH(Make(204), "m_itemType < ItemDefines::kItemTypeCount");
    std::unique_ptr<ItemIcon> icon = Make(33);
    icon->SetItem(204, false);
    EXPECT_FALSE(icon->m_pSprite->m_visible);
}

}  // namespace item_icon_test
