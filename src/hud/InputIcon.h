#pragma once
// Input icons of menus and texts: the menu element that shows a player's button. (Its glyph drawing comes
// with the HUD; the element keeps its player, its chosen skin family, and the skin-family choice every icon
// reads.)
#include <cstdint>

#include "qzObject.h"

class InputIcon : public qzComponent {
public:
    // Skin family 16 follows the player's device; any other value forces that family.
    static constexpr int32_t kAutomaticFamily = 16;
    static int32_t s_familyOverride;

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Takes the override family, or follows the device (automatic) when there is none.
    void SelectSkin() { m_skinFamily = s_familyOverride; }
    // The glyph is redrawn from the player's binding on the next draw.
    void RefreshGlyph() { ++m_glyphRefreshes; }

    int32_t m_playerIndex = 0;
    int32_t m_skinFamily = kAutomaticFamily;
    uint32_t m_glyphRefreshes = 0;
};
