#include "hud/RelicUpgradeShop.h"

#include "qzMenuItem.h"

void RelicUpgradeShop::ClearWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]) {
    for (int32_t i = 0; i < kWindows; ++i) {
        delete items[i];
        items[i] = nullptr;
        frames[i] = nullptr;
    }
}
