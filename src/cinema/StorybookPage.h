#pragma once
// One page of a campaign's picture-book prologue: its layer bank, its series of palette images, its controller
// light and the layer that carries its properties. Seven pages per campaign, by player type.
#include <cstddef>
#include <cstdint>

struct StorybookPage {
    static constexpr int32_t kPageCount = 7;
    static constexpr int32_t kCampaignCount = 4;
    // Opaque pure green (0xAABBGGRR) ends the colours of a palette image.
    static constexpr uint32_t kPaletteEnd = 0xff00ff00u;
    static constexpr float kLightFloor = 0.05f;
    // The reaper's page that turns the light from the page colour to red.
    static constexpr int32_t kReaper = 2, kReaperRedPage = 5;

    const char* m_anbPath;
    const char* m_palettePattern;  // two "%i": the tens and the units of the palette number
    uint32_t m_lightColour;        // 0xAABBGGRR; the three low bytes are used
    int32_t m_firstPalette;
    int32_t m_propertyLayer;

    // The seven pages of the player type; a type outside 0..3 reads as the first campaign.
    static const StorybookPage* GetPages(uint32_t playerType);
    // The campaign's token in pack names and page properties.
    static const char* GetToken(uint32_t playerType);

    // Path of palette image number n: the pattern with (n / 10, n % 10), so numbers of 100 or more print as
    // they come rather than as two digits.
    void FormatPalettePath(int32_t number, char* out, size_t size) const;
    // Controller light of the page at fade value f: each low byte times clamp(f, 0.05, 1), opaque.
    uint32_t GetLight(float f) const;
    // The light as the page shows it; the reaper's red page runs at twice the pace and ends on red.
    static uint32_t GetPageLight(const StorybookPage& page, uint32_t playerType, int32_t pageIndex, float f);
    // The colour count of a palette image: the index of the first end colour when above 0, else the width.
    static uint32_t GetPaletteLength(const uint32_t* pixels, uint32_t pixelCount, uint32_t width);
};
