#pragma once
// Input icons of menus and texts. (The icon element comes with the HUD; the skin-family choice every icon reads
// is kept here.)
#include <cstdint>

class InputIcon {
public:
    // Skin family 16 follows the player's device; any other value forces that family.
    static constexpr int32_t kAutomaticFamily = 16;
    static int32_t s_familyOverride;
};
