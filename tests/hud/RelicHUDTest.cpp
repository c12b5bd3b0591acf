// The relic icon: a reaper relic's level frame and fancy border, slot 24's fixed look, no relic, and a chalice
// recoloured when it is refilled.
#include <gtest/gtest.h>

#include <memory>

#include "fixture/qzPaletteWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/RelicHUD.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace relic_hud_test {

class RelicHUDTest : public PaletteInterfaceRig {
protected:
    // The caller owns the icon, and the slot goes to the constructor, so a new icon already shows
    // its relic before any Update.
    std::unique_ptr<RelicHUD> Make(int32_t slot) {
        return std::make_unique<RelicHUD>(qzVec3(3.0f, 4.0f, 0.0f), qzRenderPass::Get(qzRenderPass::kPass_Screen), slot);
    }
};

TEST_F(RelicHUDTest, AReaperRelicShowsItsUpgradeLevelAndTheFancyBorderOnceUpgraded) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // The frame follows the level up to 2: level 0 gives 0, level 1 gives 1, and level 3 is held
    // at 2. The border appears from level 1 on. Slot 24 ignores its stored level and shows frame 1
    // with the border even at 0.
    const struct {
        int32_t slot;
        uint32_t level;
        uint32_t frame;
        bool border;
    } cases[] = {{13, 0, 0, false}, {13, 3, 2, true}, {20, 1, 1, true}, {24, 0, 1, true}};
    for (const auto& c : cases) {
        record.rSubWeaponUpgradeLevel[c.slot] = c.level;
        std::unique_ptr<RelicHUD> relic = Make(c.slot);
        EXPECT_TRUE(relic->m_pIcon->m_visible);
        EXPECT_EQ(relic->m_pIcon->GetFrameIndex(), c.frame) << "slot " << c.slot << " level " << c.level;
        ASSERT_NE(relic->m_pFancyBorder, nullptr);
        // The visibility field is compared with 0 because it is not a plain bool.
        EXPECT_EQ(relic->m_pFancyBorder->m_visible != 0, c.border) << "slot " << c.slot << " level " << c.level;
    }
}

TEST_F(RelicHUDTest, NoRelicAndSlotsPastTheTableHideTheIcon) {
    std::unique_ptr<RelicHUD> relic = Make(3);
    EXPECT_TRUE(relic->m_pIcon->IsAnb("HUD/items.anb"));
    EXPECT_EQ(relic->m_pIcon->GetFrameIndex(), 2u) << "the dust knucklers' frame";
    // The same icon goes through all three, starting from a visible relic, so the first one has to
    // hide what was shown. Slot 26 is hidden although it is a valid slot with a magic cost of its
    // own.
    for (int32_t slot : {26, 25, 0}) {
        relic->SetRelic(slot);
        EXPECT_FALSE(relic->m_pIcon->m_visible) << "slot " << slot;
    }
    // Leaves the shared item bank for the reaper's, so that the next call has to load the first
    // bank again and not only change the frame.
    relic->SetRelic(14);
    EXPECT_TRUE(relic->m_pIcon->IsAnb("HUD/vorozerRelicIcons.anb"));
    relic->SetRelic(8);
    EXPECT_TRUE(relic->m_pIcon->IsAnb("HUD/items.anb")) << "back in the relic bank";
    EXPECT_EQ(relic->m_pIcon->GetFrameIndex(), 1u);
}

TEST_F(RelicHUDTest, RefillingTheChaliceRecoloursItsIconAtTheNextUpdate) {
    // Slot 11 shows chalice 0. It starts empty, whatever the save held before.
    SaveData::SetChaliceContents(0, 0);
    std::unique_ptr<RelicHUD> relic = Make(11);
    EXPECT_EQ(relic->m_pIcon->m_sprite.m_palette, m_palettes->GetPalette(133, true)) << "empty";
    SaveData::SetChaliceContents(0, 1);
    // SetChaliceContents only writes the save. Update compares it with the contents last shown and
    // recolours the icon when they differ, from palette 133 for contents 0 to 134 for contents 1.
    relic->Update(kStep);
    EXPECT_EQ(relic->m_chaliceShown, 1);
    EXPECT_EQ(relic->m_pIcon->m_sprite.m_palette, m_palettes->GetPalette(134, true)) << "health and magic";
}

}  // namespace relic_hud_test
