#pragma once
// The shop's store-style windows: the tiled frames of the layout items "window1" to "window4" that a store menu
// keeps apart from its menu so they can animate after it is gone.
#include <cstdint>

class TiledRectAnim;
class qzMenuItem;

class RelicUpgradeShop {
public:
    static constexpr int32_t kWindows = 4;
    // Deletes the window items (their frames go with them) and forgets both.
    static void ClearWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]);
};
