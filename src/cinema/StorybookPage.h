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
    static uint32_t GetCampaign(uint32_t playerType) { return playerType < uint32_t(kCampaignCount) ? playerType : 0; }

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

// Tables as code, shared with the fixture kit that writes the packs.
inline constexpr StorybookPage kStorybookPages[StorybookPage::kCampaignCount][StorybookPage::kPageCount] = {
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
inline constexpr const char* kStorybookTokens[StorybookPage::kCampaignCount] = {"tolvin", "plague", "vorozer", "king"};

inline const StorybookPage* StorybookPage::GetPages(uint32_t playerType) { return kStorybookPages[GetCampaign(playerType)]; }
inline const char* StorybookPage::GetToken(uint32_t playerType) { return kStorybookTokens[GetCampaign(playerType)]; }
