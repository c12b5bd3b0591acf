#include "cinema/StorybookPage.h"

#include <algorithm>
#include <cstdio>

namespace {
// The red page's target, byte by byte from the lowest: its own colour's bytes rise or fall by these steps.
constexpr int32_t kRedBase[3] = {213, 248, 90};
constexpr int32_t kRedStep[3] = {42, -248, -90};
}  // namespace

void StorybookPage::FormatPalettePath(int32_t number, char* out, size_t size) const {
    // The patterns come from the page tables and hold exactly two "%i".
    snprintf(out, size, m_palettePattern, number / 10, number % 10);
}

uint32_t StorybookPage::GetLight(float f) const {
    const float scale = std::clamp(f, kLightFloor, 1.0f);
    uint32_t colour = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) colour |= uint32_t(float((m_lightColour >> shift) & 0xffu) * scale) << shift;
    return colour;
}

uint32_t StorybookPage::GetPageLight(const StorybookPage& page, uint32_t playerType, int32_t pageIndex, float f) {
    if (playerType != uint32_t(kReaper) || pageIndex != kReaperRedPage) return page.GetLight(f);
    const float g = 2.0f * f;
    if (g < 1.0f) return page.GetLight(g);
    const float v = std::clamp(g - 1.0f, kLightFloor, 1.0f);
    uint32_t colour = 0xff000000u;
    for (int i = 0; i < 3; ++i) colour |= (uint32_t(kRedBase[i] + int32_t(float(kRedStep[i]) * v)) & 0xffu) << (8 * i);
    return colour;
}

uint32_t StorybookPage::GetPaletteLength(const uint32_t* pixels, uint32_t pixelCount, uint32_t width) {
    for (uint32_t i = 0; i < pixelCount; ++i) {
        if (pixels[i] == kPaletteEnd) return i > 0 ? i : width;
    }
    return width;
}
