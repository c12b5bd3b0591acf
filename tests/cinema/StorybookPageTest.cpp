// The storybook's page tables and its light, palette-path and palette-length rules, with values worked out by hand.
#include "cinema/StorybookPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace storybook_page_test {

TEST(StorybookPageTest, TablesByPlayerTypeWithTheirExceptions) {
    EXPECT_STREQ(StorybookPage::GetPages(0)[6].m_anbPath, "menus/storybook_tolvin_1.anb");
    EXPECT_EQ(StorybookPage::GetPages(1)[0].m_firstPalette, 0);
    EXPECT_EQ(StorybookPage::GetPages(1)[1].m_firstPalette, 1) << "the alchemist borrows the common third page";
    // The alchemist shows one bank on pages 2 and 3, its properties on layer 0, then 1.
    EXPECT_STREQ(StorybookPage::GetPages(1)[2].m_anbPath, StorybookPage::GetPages(1)[3].m_anbPath);
    EXPECT_EQ(StorybookPage::GetPages(1)[2].m_propertyLayer, 0);
    EXPECT_EQ(StorybookPage::GetPages(1)[3].m_propertyLayer, 1);
    EXPECT_STREQ(StorybookPage::GetPages(3)[4].m_palettePattern, "palettes/storyBook/storyBook5_%i%i.png");
    EXPECT_EQ(StorybookPage::GetPages(3)[6].m_lightColour, 0xFF0038C8u);
    EXPECT_EQ(StorybookPage::GetPages(7), StorybookPage::GetPages(0)) << "a damaged player type reads as the first";
    EXPECT_STREQ(StorybookPage::GetToken(2), "vorozer");
    EXPECT_STREQ(StorybookPage::GetToken(9), "tolvin");
}

TEST(StorybookPageTest, PalettePathsTakeTensAndUnits) {
    const StorybookPage& page = StorybookPage::GetPages(0)[0];
    const std::pair<int32_t, const char*> cases[] = {{2, "palettes/storyBook/storyBook1_02.png"},
                                                     {13, "palettes/storyBook/storyBook1_13.png"},
                                                     {105, "palettes/storyBook/storyBook1_105.png"}};
    for (const auto& [number, path] : cases) {
        char out[128];
        page.FormatPalettePath(number, out, sizeof(out));
        EXPECT_STREQ(out, path) << number;
    }
}

// Light = page colour x clamp(f, 0.05, 1), byte by byte and truncated; the reaper's page 5 at twice the pace
// turns from 0xD5 0xF8 0x5A to 255, 0, 0.
TEST(StorybookPageTest, LightFollowsTheFadeAndTheReapersRedPage) {
    struct Case {
        uint32_t playerType;
        int32_t page;
        float f;
        uint32_t light;
    };
    const Case cases[] = {
        {0, 0, 0.5f, 0xFF003C79u},   // 0xF3 x 0.5 = 121, 0x79 x 0.5 = 60
        {0, 0, 0.0f, 0xFF00060Cu},   // floor 0.05: 12, 6, 0
        {0, 0, -1.0f, 0xFF00060Cu},
        {0, 0, 3.0f, 0xFF0079F3u},
        {2, 5, 0.25f, 0xFF2D7C6Au},  // g = 0.5: 106, 124, 45
        {2, 5, 0.5f, 0xFF56ECD7u},   // g = 1, v = 0.05: 215, 236, 86
        {2, 5, 0.75f, 0xFF2D7CEAu},  // v = 0.5: 234, 124, 45
        {2, 5, 1.0f, 0xFF0000FFu},   // 255, 0, 0
        {2, 4, 0.25f, 0xFF00003Fu},  // another page: 0xFF x 0.25 = 63
        {1, 5, 1.0f, 0xFF402CFFu},   // another campaign's page 5
    };
    for (const Case& c : cases) {
        const StorybookPage& page = StorybookPage::GetPages(c.playerType)[c.page];
        EXPECT_EQ(StorybookPage::GetPageLight(page, c.playerType, c.page, c.f), c.light)
            << "type " << c.playerType << " page " << c.page << " f " << c.f;
    }
}

TEST(StorybookPageTest, PaletteLengthEndsAtTheFirstGreenPixelAboveZero) {
    const uint32_t g = StorybookPage::kPaletteEnd, x = 0xff123456u;
    struct Case {
        std::vector<uint32_t> pixels;
        uint32_t width;
        uint32_t length;
    };
    const Case cases[] = {
        {{x, x, x, g, x}, 5, 3},
        {{g, x, x, g}, 4, 4},            // green first: the width
        {{x, x, x, x}, 4, 4},            // no green
        {{x, x, x, x, x, g, x, x}, 4, 5},  // row by row: in the second row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorybookPage::GetPaletteLength(c.pixels.data(), uint32_t(c.pixels.size()), c.width), c.length);
    }
}

}  // namespace storybook_page_test
