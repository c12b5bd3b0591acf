#include "cinema/StorybookPage.h"

#include <algorithm>
#include <cstdio>

namespace {
const StorybookPage kPages[StorybookPage::kCampaignCount][StorybookPage::kPageCount] = {
    {
        {"menus/storybook_1.anb", "palettes/storyBook/storyBook1_%i%i.png", 0xFF0079F3u, 1, 0},
        {"menus/storybook_2.anb", "palettes/storyBook/storyBook2_%i%i.png", 0xFF684D00u, 1, 0},
        {"menus/storybook_3.anb", "palettes/storyBook/storyBook3_%i%i.png", 0xFF8715FFu, 1, 0},
        {"menus/storybook_4.anb", "palettes/storyBook/storyBook4_%i%i.png", 0xFF0000FFu, 1, 0},
        {"menus/storybook_5.anb", "palettes/storyBook/storyBook5_%i%i.png", 0xFFFF7531u, 1, 0},
        {"menus/storybook_6.anb", "palettes/storyBook/storyBook6_%i%i.png", 0xFFFF00D4u, 1, 0},
        {"menus/storybook_tolvin_1.anb", "palettes/storyBookTolvin/storyBook_tolvin1_%i%i.png", 0xFF0038C8u, 1, 0},
    },
    {
        {"menus/storybook_plague_1.anb", "palettes/storyBookPlague/storyBook_plague1_%i%i.png", 0xFF9A00FFu, 0, 0},
        {"menus/storybook_3.anb", "palettes/storyBook/storyBook3_%i%i.png", 0xFFD9C700u, 1, 0},
        {"menus/storybook_plague_3.anb", "palettes/storyBookPlague/storyBook_plague3_%i%i.png", 0xFFFF00FFu, 0, 0},
        {"menus/storybook_plague_3.anb", "palettes/storyBookPlague/storyBook_plague3_%i%i.png", 0xFF00B800u, 0, 1},
        {"menus/storybook_plague_5.anb", "palettes/storyBookPlague/storyBook_plague5_%i%i.png", 0xFF401425u, 0, 0},
        {"menus/storybook_plague_6.anb", "palettes/storyBookPlague/storyBook_plague6_%i%i.png", 0xFF402CFFu, 0, 0},
        {"menus/storybook_plague_7.anb", "palettes/storyBookPlague/storyBook_plague7_%i%i.png", 0xFF007EFFu, 0, 0},
    },
    {
        {"menus/storybook_vorozer_1.anb", "palettes/storyBookVorozer/storyBook_Vorozer1_%i%i.png", 0xFFFF00FFu, 1, 0},
        {"menus/storybook_vorozer_2.anb", "palettes/storyBookVorozer/storyBook_Vorozer2_%i%i.png", 0xFFFFB10Fu, 1, 0},
        {"menus/storybook_vorozer_3.anb", "palettes/storyBookVorozer/storyBook_Vorozer3_%i%i.png", 0xFF8000FFu, 1, 0},
        {"menus/storybook_vorozer_4.anb", "palettes/storyBookVorozer/storyBook_Vorozer4_%i%i.png", 0xFF19FFFFu, 1, 0},
        {"menus/storybook_vorozer_5.anb", "palettes/storyBookVorozer/storyBook_Vorozer5_%i%i.png", 0xFF0000FFu, 1, 0},
        {"menus/storybook_vorozer_6.anb", "palettes/storyBookVorozer/storyBook_Vorozer6_%i%i.png", 0xFF5AF8D5u, 1, 0},
        {"menus/storybook_vorozer_7.anb", "palettes/storyBookVorozer/storyBook_Vorozer7_%i%i.png", 0xFF0038C8u, 1, 0},
    },
    {
        {"menus/storybook_king_1.anb", "palettes/storyBook/storyBook1_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_2.anb", "palettes/storyBook/storyBook2_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_3.anb", "palettes/storyBook/storyBook3_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_4.anb", "palettes/storyBook/storyBook4_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_5.anb", "palettes/storyBook/storyBook5_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_6.anb", "palettes/storyBook/storyBook6_%i%i.png", 0xFF00B8FCu, 1, 0},
        {"menus/storybook_king_7.anb", "palettes/storyBookTolvin/storyBook_tolvin1_%i%i.png", 0xFF0038C8u, 1, 0},
    },
};
const char* const kTokens[StorybookPage::kCampaignCount] = {"tolvin", "plague", "vorozer", "king"};

// The red page's target, byte by byte from the lowest: its own colour's bytes rise or fall by these steps.
constexpr int32_t kRedBase[3] = {213, 248, 90};
constexpr int32_t kRedStep[3] = {42, -248, -90};

uint32_t CampaignOf(uint32_t playerType) { return playerType < uint32_t(StorybookPage::kCampaignCount) ? playerType : 0; }
}  // namespace

const StorybookPage* StorybookPage::GetPages(uint32_t playerType) { return kPages[CampaignOf(playerType)]; }

const char* StorybookPage::GetToken(uint32_t playerType) { return kTokens[CampaignOf(playerType)]; }

void StorybookPage::FormatPalettePath(int32_t number, char* out, size_t size) const {
    // The pattern comes from the table above and holds exactly two "%i".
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
