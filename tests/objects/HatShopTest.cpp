/*
 * Checks how building a shop and removing it change the way heroes to its left are drawn. A test
 * sets the player type in the active record, loads the tile layers, gives its heroes a known look,
 * and then builds the shop. Layers and heroes have to be in place first, because the looks are
 * compared straight after construction with no step between. Demolish then removes the shop and
 * the looks are compared again.
 */
#include "objects/HatShop.h"

#include <gtest/gtest.h>

#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"

namespace hat_shop_test {

constexpr float kShopX = 20.0f;

class HatShopTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        BuildStage(fixture::LevelDesc{}, qzVec3(15.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // The stage's tile layers, the hills renamed "PF_BG1" at depth 12 with header value 0.5 after the depth.
    void LoadShopLayers(bool withInside = true) {
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        if (withInside) {
            // The shop finds its layer by this name. The depth and scale set here feed the sunk
            // look the first test expects: 12 + 5 = 17 for depth and 0.5 + 2 = 2.5 for bias.
            layers.layers[1].name = HatShop::kInsideLayer;
            layers.layers[1].z = 12.0f;
            layers.layers[1].drawScale = 0.5f;
        }
        LoadLayers(layers);
    }
    HatShop* Shop() {
        auto* shop = new HatShop(m_env.get(), nullptr, qzVec3(kShopX, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), shop);
        return shop;
    }
    void Demolish(HatShop* shop) {
        // The step after Kill lets the removal run before the caller compares looks.
        shop->Kill();
        Step();
    }
    struct Look {
        float depth, bias;
        uint8_t inFront;
    };
    static Look LookOf(const Player* hero) {
        return {hero->m_pAnim->m_localOffset.z, hero->m_pAnim->m_sprite.m_depthBias, hero->m_drawnInFront};
    }
    static void Set(Player* hero, const Look& look) {
        hero->m_pAnim->m_localOffset.z = look.depth;
        hero->m_pAnim->m_sprite.m_depthBias = look.bias;
        hero->m_drawnInFront = look.inFront;
    }
    static void ExpectLook(const Player* hero, const Look& look, const char* what) {
        const Look now = LookOf(hero);
        EXPECT_FLOAT_EQ(now.depth, look.depth) << what;
        EXPECT_FLOAT_EQ(now.bias, look.bias) << what;
        EXPECT_EQ(now.inFront, look.inFront) << what;
    }
};

TEST_F(HatShopTest, TheAlchemistsHeroesLeftOfTheDoorAreDrawnInsideUntilTheShopGoes) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = 1;
    LoadShopLayers();
    Player* inside = AddHero(qzVec3(kShopX - 3.0f, 0.0f, 0.0f), 0);
    // Standing at exactly the shop's x pins down the comparison: equal does not count as left.
    Player* atDoor = AddHero(qzVec3(kShopX, 0.0f, 0.0f), 1);
    // These values match neither the sunk look (17, 2.5, 0) nor the reset look (1, 0, 1), so a
    // hero that was touched shows it.
    const Look untouched{0.7f, 3.0f, 1};
    Set(inside, untouched);
    Set(atDoor, untouched);
    HatShop* shop = Shop();
    EXPECT_EQ(shop->m_cullMode, 2);
    ExpectLook(inside, {12.0f + 5.0f, 0.5f + 2.0f, 0}, "sunk behind the front");
    ExpectLook(atDoor, untouched, "a hero exactly at the door is left alone");
    Demolish(shop);
    // The reset writes fixed values. It does not bring back the 0.7 and 3.0 the hero had before
    // the shop was built.
    ExpectLook(inside, {1.0f, 0.0f, 1}, "back at its normal depth");
    ExpectLook(atDoor, untouched, "left alone both times");
}

TEST_F(HatShopTest, InOtherCampaignsBuildingChangesNothingButDestroyingStillResetsTheHeroesLeftOfIt) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
    LoadShopLayers();
    Player* hero = AddHero(qzVec3(kShopX - 3.0f, 0.0f, 0.0f));
    // The flag starts at 0 here, so the reset to 1 on removal is visible.
    Set(hero, {0.7f, 3.0f, 0});
    HatShop* shop = Shop();
    ExpectLook(hero, {0.7f, 3.0f, 0}, "built outside the alchemist's campaign");
    Demolish(shop);
    ExpectLook(hero, {1.0f, 0.0f, 1}, "destroyed");
}

TEST_F(HatShopTest, AStageWithoutTheInsideLayerLeavesTheHeroesWhereTheyAreDrawn) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = 1;
    LoadShopLayers(false);
    Player* hero = AddHero(qzVec3(kShopX - 3.0f, 0.0f, 0.0f));
    Set(hero, {0.7f, 3.0f, 1});
    Shop();
    ExpectLook(hero, {0.7f, 3.0f, 1}, "no layer to sink into");
}

}  // namespace hat_shop_test
