#pragma once
// The stage's inventory menu: relic, gear and alchemy pages, owned by the HUD of player 0.
#include <cstdint>

class qzLocalizedStringTable;
class qzTextComponent;

class InventoryMenu {
public:
    // Writes an item's title and description (either may be null) from the strings: gear items with their
    // counts for the current hero, every other item its table keys.
    static void SetItemTexts(const qzLocalizedStringTable& strings, int32_t itemType, qzTextComponent* title,
                             qzTextComponent* description);
};
