#pragma once
// What each shop sells: the shop kind table with its layouts and goods, and the tables some goods are picked
// from each time a shop is built (relics not owned yet, the alchemist's relics, will and darkness upgrades).
// Entries past those that name a row's goods are {0, 0}: the button count decides how many are read.
#include <cstdint>

struct ShopEntry {
    int32_t item;
    int32_t price;
};

constexpr int32_t SHOP_ITEM_MAX = 25;
constexpr int32_t kShopKindCount = 22;

struct ShopKindRow {
    const char* kind;
    const char* layout;
    ShopEntry entries[SHOP_ITEM_MAX];
};

// Entry ids of the table: exits, the sold-out place and the picks resolved when the shop is built.
enum ShopEntryId : int32_t {
    kShopEntry_Exit = 50, kShopEntry_ExitDumbril = 51, kShopEntry_ExitDone = 53, kShopEntry_SoldOut = 54,
    kShopEntry_Relic = 55, kShopEntry_AlchemistRelic = 56, kShopEntry_Outside = 57, kShopEntry_ReaperRelic = 137,
    kShopEntry_WillDarkness = 140,
};

namespace shop_stock {
constexpr ShopEntry X{kShopEntry_Exit, 0};
constexpr ShopEntry R{kShopEntry_Relic, 0};
constexpr ShopEntry P{kShopEntry_AlchemistRelic, 0};
constexpr ShopEntry V{kShopEntry_ReaperRelic, 0};
constexpr ShopEntry W{kShopEntry_WillDarkness, 0};
constexpr ShopEntry O{kShopEntry_Outside, 0};
}  // namespace shop_stock

inline constexpr ShopKindRow kShopTable[kShopKindCount] = {
    {"health", "menus/shop.mnb", {{8, 3000}, shop_stock::X}},
    {"mealticket", "menus/shop.mnb", {{30, 3000}, shop_stock::X}},
    {"magic", "menus/shop.mnb", {{9, 3000}, shop_stock::X}},
    {"magic", "menus/shop.mnb", {{9, 3000}, shop_stock::X}},
    {"chalice", "menus/shop.mnb", {{43, 1500}, {44, 1500}, shop_stock::X}},
    {"chalicePlague", "menus/shop.mnb", {{43, 1500}, shop_stock::X}},
    {"armor", "menus/shop.mnb", {{10, 3000}, {15, 3000}, {11, 4000}, {12, 6000}, {13, 6000}, {14, 8000}, shop_stock::O}},
    {"armorPlague", "menus/shop.mnb", {{23, 3000}, {25, 3500}, {26, 4000}, {24, 5000}, {27, 8000}, shop_stock::O}},
    {"armorVorozer", "menus/shop.mnb",
     {{158, 3000}, {162, 3500}, {160, 6000}, {159, 6000}, {161, 5000}, {163, 8000}, {164, 9999}}},
    {"weapon", "menus/shop.mnb", {{19, 4000}, {20, 3000}, {21, 6000}, shop_stock::X}},
    {"dumbril", "menus/shop.mnb", {{47, 0}, {48, 0}, {49, 0}, {kShopEntry_ExitDumbril, 0}}},
    {"relicChest", "menus/shop.mnb", {shop_stock::O, shop_stock::X}},
    {"relic", "menus/shop.mnb",
     {shop_stock::R, shop_stock::R, shop_stock::R, shop_stock::R, shop_stock::R, shop_stock::R, shop_stock::R}},
    {"relicPlague", "menus/shop.mnb",
     {shop_stock::P, shop_stock::P, shop_stock::P, shop_stock::P, shop_stock::P, shop_stock::P, shop_stock::P}},
    {"relicVorozer", "menus/shop.mnb",
     {shop_stock::V, shop_stock::V, shop_stock::V, shop_stock::V, shop_stock::V, shop_stock::V, shop_stock::V}},
    {"arcanistShop", "menus/shop.mnb", {{60, 0}, {63, 3000}, shop_stock::X}},
    {"recipe", "menus/recipeShop.mnb", {{67, 0}, shop_stock::X}},
    {"fishingBomb", "menus/shop.mnb", {{92, 1200}, shop_stock::X}},
    {"spqRelicUpgrade", "menus/relicUpgradeShop.mnb", {{146, 0}, shop_stock::X}},
    {"cardJuice", "menus/shop.mnb", {{168, 0}, shop_stock::X}},
    {"missyShop", "menus/shop.mnb",
     {shop_stock::W, shop_stock::W, shop_stock::W, shop_stock::W, shop_stock::W, shop_stock::W, shop_stock::W,
      shop_stock::X}},
    {"fairy", "menus/shop.mnb", {{203, 0}, {kShopEntry_ExitDone, 0}}},
};

// The alchemist's relics: the shop item, the armoured hero's relic it stands for, price and required progress.
struct AlchemistRelicRow {
    int32_t item;
    int32_t relic;
    int32_t price;
    uint32_t progressMask;
};
inline constexpr AlchemistRelicRow kAlchemistRelics[8] = {
    {90, 33, 2500, 2}, {96, 34, 2500, 128}, {97, 37, 6800, 32}, {93, 36, 6800, 16},
    {91, 35, 6800, 8}, {94, 38, 6800, 64},  {98, 40, 9000, 4},  {95, 39, 9000, 256},
};

// Will and darkness upgrades: the bit of uMealTicketCollected and the stage that must be cleared; pair j's
// stage is the level map's row j + 1.
struct WillDarknessPair {
    int32_t bit;
    int32_t stage;
};
inline constexpr WillDarknessPair kWillDarknessPairs[9] = {
    {0, 11}, {1, 12}, {4, 19}, {3, 16}, {2, 15}, {7, 14}, {8, 17}, {6, 13}, {5, 18},
};

// The grid of a shop's buttons.
constexpr int32_t kButtonX = 4;
constexpr int32_t kButtonY = 2;
static_assert(kButtonX * kButtonY <= SHOP_ITEM_MAX, "kButtonX * kButtonY <= SHOP_ITEM_MAX");

// The first row named exactly kind, or -1.
int32_t FindShopKind(const char* kind);
bool IsShopExit(int32_t item);
