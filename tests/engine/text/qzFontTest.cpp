/*
 * Tests the loading of bitmap fonts from text font files, the drawing of text with them, and the
 * decoding of UTF-8 text. The parser tests hand strings straight to qzFontFile, while the font
 * tests write a font file through the fixture, load it by path with qzFont::Get and check the
 * resulting glyphs, kernings and alternates. The run test goes on to draw text objects in the
 * screen pass and compares pixels. Fonts, glyph pools and the tag table are shared by the whole
 * process, so the tests that load fonts create a device first and clear up behind them.
 */
#include "qzFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qzFontFile.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzTextTag.h"
#include "qzTexture.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"

namespace {
// The suite shares a process: each test ends with no font loaded and the glyph pools empty.
class qzFontTest : public qzRenderTestEnv {
protected:
    void TearDown() override {
        // The fonts go before the pools are reset and before the base class tears down, so they
        // are destroyed while the test's environment still stands.
        qzFont::DestroyAll();
        qzFont::ResetPoolsForTests();
        qzRenderTestEnv::TearDown();
    }
};

// The fields of a char are code, x, y, width, height, x offset, y offset, advance and page. 'W'
// appears in a kerning pair but has no glyph, which lets a test show that the second code of a
// pair needs none.
fixture::FontRecipe SmallRecipe() {
    fixture::FontRecipe recipe;
    recipe.pages = {"small_0.png"};
    // A glyph at (8, 16) of 4 x 6 pixels with offsets (1, 2).
    recipe.chars = {{'A', 8, 16, 4, 6, 1, 2, 5, 0}, {'V', 0, 0, 4, 6, 0, 0, 6, 0}, {'?', 0, 0, 3, 5, 0, 0, 4, 0}};
    recipe.kernings = {{'A', 'V', -1}, {'A', 'W', -3}, {'V', 'A', -2}};
    recipe.kerningsFirst = true;
    return recipe;
}

// Passes the full pool sizes as budgets, as if no other font were loaded. A test of the limits
// thus depends on its own text alone.
bool Parse(qzFontFile& file, const std::string& text) {
    return file.Parse(text.data(), text.size(), qzFont::kMaxGlyphs, qzFont::kMaxKernedGlyphs);
}

// Digits are taken from offsets 0, 2, 4 and 6. In "10,2,3,4" these hold '1' and three commas,
// hence 1, 0, 0, 0; "7" ends after offset 0 and leaves the rest zero.
TEST(qzFontFileTest, PaddingReadsOneDigitAtEveryOtherPosition) {
    struct Case {
        const char* padding;
        int32_t expected[4];
    } cases[] = {{"1,2,3,4", {1, 2, 3, 4}}, {"10,2,3,4", {1, 0, 0, 0}}, {"7", {7, 0, 0, 0}}};
    for (const Case& c : cases) {
        qzFontFile file;
        ASSERT_TRUE(Parse(file, std::string("info face=\"x\" padding=") + c.padding + " spacing=1,1\n"));
        ASSERT_EQ(file.m_lines.size(), 1u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(file.m_lines[0].values[i], c.expected[i]) << c.padding << " " << i;
    }
}

TEST(qzFontFileTest, PageNameLosesQuotesAndTheLastCharacterBeforeTheLineFeed) {
    qzFontFile crlf, lf;
    ASSERT_TRUE(Parse(crlf, "common pages=1\r\npage id=0 file=\"abc.png\"\r\n"));
    // The quotes go first, then one more character whatever it is. With "\r\n" that is the
    // carriage return; with a bare "\n" it is the final 'g' of the name. Page lines whose file
    // name matters therefore end in "\r\n" in these tests.
    ASSERT_TRUE(Parse(lf, "common pages=1\npage id=0 file=\"abc.png\"\n"));
    EXPECT_EQ(crlf.m_lines.back().file, "abc.png");
    EXPECT_EQ(lf.m_lines.back().file, "abc.pn");
}

TEST(qzFontFileTest, FilesBreakingTheLimitsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"common pages=1\nchar id=65 page=0\n", "\"char\" before \"chars\""},
        {"common pages=1\nchars count=1\nchar id=65 page=0\nchar id=66 page=0\n", "more \"char\" lines"},
        {"common pages=1\nchars count=1\nchar id=65 page=1\n", "page 1 out of range"},
        {"common pages=1\nchars count=1\nchar id=65 page=-1\n", "page -1 out of range"},
        {"common pages=1\npage id=3 file=\"a.png\"\n", "page id 3 out of range"},
        {"common pages=1\npage id=0 file=\"../../etc/a.png\"\r\n", "leaves the font's folder"},
        {"common pages=1\npage id=0 file=\"/etc/a.png\"\r\n", "leaves the font's folder"},
        {"kerning first=1 second=2 amount=3\n", "\"kerning\" before \"kernings\""},
        {"kernings count=0\nkerning first=1 second=2 amount=3\n", "more \"kerning\" lines"},
        {"common pages=1\nchars count=9000\n", "more glyphs than the glyph pools hold"},
        {"common pages=100000\n", "pages"},
    };
    // A fresh parser for each text keeps counts and errors of one case out of the next. Only a
    // part of the message is matched, so its wording around that part may change.
    for (const Case& c : cases) {
        qzFontFile file;
        EXPECT_FALSE(Parse(file, c.text)) << c.text;
        EXPECT_NE(std::string(file.GetError()).find(c.error), std::string::npos) << c.text << " -> " << file.GetError();
    }
    // Budgets are what the pools still hold: the 600th kerned glyph does not fit.
    std::string many = "common pages=1\nkernings count=1\nkerning first=1 second=2 amount=3\nchars count=600\n";
    // Only code 1 begins a pair, yet all 600 glyphs count against the kerned budget, because the
    // kernings stand before the chars.
    for (int i = 0; i < 600; ++i) many += "char id=" + std::to_string(i) + " page=0\n";
    qzFontFile file;
    EXPECT_FALSE(Parse(file, many));
    EXPECT_NE(std::string(file.GetError()).find("kerned"), std::string::npos) << file.GetError();
}

TEST_F(qzFontTest, GlyphsGetTheirQuadsAdvancesAndKerningsWhenKerningsComeFirst) {
    CreateDevice();
    WriteTestFont("fonts/sub/small.fnt", SmallRecipe());
    qzFont* font = qzFont::Get("fonts/sub/small.fnt");
    // A second Get of the same path answers the font already loaded, so pointers can be compared.
    EXPECT_EQ(qzFont::Get("fonts/sub/small.fnt"), font);
    ASSERT_EQ(font->GetPageCount(), 1u);
    // Texture coordinates are fractions of the page as loaded, so the expected values take its
    // real size instead of assuming one.
    const float tw = float(font->GetPage(0)->GetWidth()), th = float(font->GetPage(0)->GetHeight());
    ASSERT_GT(tw, 0.0f);
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 1.2f);
    EXPECT_FLOAT_EQ(font->GetBase(), 1.0f);

    const qzGlyph* a = font->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    // The advance stays in pixels, unlike the vertices and kernings, which are scaled by 0.1.
    EXPECT_EQ(a->xAdvance, 5);
    const float* v = font->GetGlyphVertices(a->vertexSlot);
    // Four corners of x, y, z, u, v: top left, top right, bottom left, bottom right. y points up,
    // so the offset of 2 pixels gives -0.2 and the bottom edge is -(2 + 6) * 0.1 = -0.8; the right
    // edge is (1 + 4) * 0.1 = 0.5.
    const float expected[20] = {0.1f, -0.2f, 0, 8 / tw, 16 / th, 0.5f, -0.2f, 0, 12 / tw, 16 / th,
                                0.1f, -0.8f, 0, 8 / tw, 22 / th, 0.5f, -0.8f, 0, 12 / tw, 22 / th};
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(v[i], expected[i], 1e-6f) << i;

    EXPECT_FLOAT_EQ(font->GetKerning('A', 'V'), -0.1f);
    EXPECT_FLOAT_EQ(font->GetKerning('A', 'W'), -0.3f);
    EXPECT_FLOAT_EQ(font->GetKerning('V', 'A'), -0.2f);
    EXPECT_FLOAT_EQ(font->GetKerning('V', 'V'), 0.0f);
    // A missing code is looked up as '?', kernings too.
    EXPECT_EQ(font->FindGlyph('Z'), font->FindGlyph('?'));
}

TEST_F(qzFontTest, KerningsAfterTheCharsTakeNoEffect) {
    CreateDevice();
    fixture::FontRecipe recipe = SmallRecipe();
    recipe.kerningsFirst = false;
    WriteTestFont("fonts/late.fnt", recipe);
    qzFont* font = qzFont::Get("fonts/late.fnt");
    // The three pairs are still read and counted, but the glyphs came before them and got no run,
    // so a lookup finds nothing and answers 0.
    EXPECT_EQ(font->GetKerningCount(), 3u);
    EXPECT_EQ(qzFont::GetKerningRun(font->FindGlyph('A')), nullptr);
    EXPECT_FLOAT_EQ(font->GetKerning('A', 'V'), 0.0f);
}

TEST_F(qzFontTest, FirstGlyphOfACodeWinsAndAFontWithoutQuestionMarkHasNoFallback) {
    CreateDevice();
    fixture::FontRecipe recipe;
    recipe.pages = {"dup_0.png"};
    // The second 'A', with advance 9, can never be found: the search stops at the first entry with
    // the code. Codes 1024 apart share a bucket, so the last glyph shows that the chain is
    // searched by code.
    recipe.chars = {{'A', 0, 0, 1, 1, 0, 0, 3, 0}, {'A', 0, 0, 1, 1, 0, 0, 9, 0}, {'A' + 1024, 0, 0, 1, 1, 0, 0, 7, 0}};
    WriteTestFont("fonts/dup.fnt", recipe);
    qzFont* font = qzFont::Get("fonts/dup.fnt");
    EXPECT_EQ(font->FindGlyph('A')->xAdvance, 3);
    EXPECT_EQ(font->FindGlyph('A' + 1024)->xAdvance, 7);  // same bucket, later in the chain
    EXPECT_EQ(font->FindGlyph('B'), nullptr);
}

TEST_F(qzFontTest, AlternatesAreLoadedWithTheFontAndAFontMayBeItsOwn) {
    CreateDevice();
    WritePixelTestFont("fonts/main.fnt");
    WritePixelTestFont("fonts/kanji.fnt");
    // Alternates are registered by path before the main font is loaded, since Get loads them along
    // with it.
    qzFont::AddAlternate("fonts/main.fnt", "fonts/kanji.fnt", kLanguage_JapaneseKanji);
    qzFont::AddAlternate("fonts/main.fnt", "fonts/main.fnt", kLanguage_Russian);
    qzFont* font = qzFont::Get("fonts/main.fnt");
    // Two fonts and not three: the font named as its own alternate resolves to itself and is not
    // loaded again.
    EXPECT_EQ(qzFont::GetFonts().GetSize(), 2u);
    EXPECT_EQ(font->GetAlternate(kLanguage_JapaneseKanji), qzFont::Get("fonts/kanji.fnt"));
    EXPECT_EQ(font->GetAlternate(kLanguage_Russian), font);
    EXPECT_EQ(font->GetAlternate(kLanguage_English), nullptr);
    qzFont::DestroyAll();
    EXPECT_TRUE(qzFont::GetFonts().IsEmpty());
    EXPECT_TRUE(qzFont::s_deletedGlyphs);
}

TEST_F(qzFontTest, ABrokenFontFileEndsTheProcessNamingTheFile) {
    CreateDevice();
    fixture::FontRecipe recipe = SmallRecipe();
    recipe.pages = {"../outside.png"};
    WriteTestFont("fonts/bad.fnt", recipe);
    // The parser alone only reports failure; it is Get that ends the process. The death test runs
    // the statement in a child process, so no broken font stays behind in this one.
    EXPECT_DEATH(qzFont::Get("fonts/bad.fnt"), "font \"fonts/bad.fnt\": line 3: page file \"../outside.png\" leaves");
}

namespace font_runs {
qzTextTagFactoryOf<qzTextTagColour> s_runColour;
const qzTextTagEntry kRunTags[] = {{"f", &s_runColour}};

// The colour tag known for the test's length, as the game's table makes it known.
struct ColourTagScope {
    ColourTagScope() {
        g_textTagFactories = kRunTags;
        g_textTagCount = 1;
    }
    // Only the count is put back. The factory pointer goes on pointing at kRunTags, which has
    // static storage and so stays valid.
    ~ColourTagScope() { g_textTagCount = -1; }
};

// The pass receives a plain pointer while the caller keeps ownership, so the returned object must
// be held until the frame has been drawn.
std::unique_ptr<qzRenderObjectFont> ScreenText(const char* text, float x, float y) {
    auto object = std::make_unique<qzRenderObjectFont>();
    object->SetFont("fonts/pixel.fnt", true);
    object->SetText(0, text, 0);
    object->m_enabled = true;
    object->m_textScale = qzVec3{2.0f, 2.0f, 1.0f};
    // On whole pixels: a glyph placed from another origin then lands on the very same pixels, whatever rounding
    // the sums of its place took.
    object->m_snapToPixels = true;
    object->SetTranslation(x, y, 0.0f);
    // A step of zero time is enough to lay the text out: GetGlyphPosition is read right after
    // this, without a frame in between.
    object->Update(0.0f);
    qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_Screen), object.get());
    return object;
}
}  // namespace font_runs

// An unbaked text draws one run per stretch of one page and one colour, and each glyph of a run lands where it
// lands drawn alone.
TEST_F(qzFontTest, AnUnbakedTextDrawsARunPerColourWithEachGlyphInItsPlace) {
    using namespace font_runs;
    qzRenderDevice* device = CreateDevice();
    WritePixelTestFont("fonts/pixel.fnt");
    // Declared ahead of the text objects, so the tag is known when they are laid out and they are
    // gone before it is withdrawn.
    ColourTagScope tags;
    struct Case {
        const char* text;
        uint32_t draws;
    };
    const Case cases[] = {
        {"A", 1},
        {"ABAB", 1},
        {"<f c=0xFF0000>AB</f>", 1},
        {"AB<f c=0xFF0000>AB</f>AB", 3},
        {"A B\nBA", 1},
    };
    for (const Case& c : cases) {
        // One text lives per turn, as the draw count is that of the whole pass. The cases show
        // that blanks, line ends and the tags themselves do not split a run; only the change of
        // colour does, giving 3 for plain, red, plain.
        auto text = ScreenText(c.text, -10.0f, 0.0f);
        device->Render(0.0f);
        EXPECT_EQ(device->GetPassCounters(qzRenderPass::kPass_Screen).drawCalls, c.draws) << c.text;
    }

    const char* kRun = "AB<f c=0xFF0000>BA</f>";
    std::vector<uint8_t> together, alone;
    int width = 0, height = 0;
    qzRenderTarget::GetSize(0, &width, &height);
    {
        auto text = ScreenText(kRun, -10.0f, 2.0f);
        DrawFrame();
        together = ReadPixels(0, 0, width, height);
    }
    {
        auto layout = ScreenText(kRun, -10.0f, 2.0f);
        // This object only supplies positions. Left enabled, it would draw the run into the second
        // picture too and hide a misplaced single glyph.
        layout->m_enabled = false;
        const char* glyphs[] = {"A", "B", "<f c=0xFF0000>B</f>", "<f c=0xFF0000>A</f>"};
        // The entries are A, B, the opening tag, B, A and the closing tag, so entry 2 is skipped.
        const int32_t entries[] = {0, 1, 3, 4};  // the cache entries of the glyphs, past the opening tag
        std::vector<std::unique_ptr<qzRenderObjectFont>> singles;
        for (int i = 0; i < 4; ++i) {
            const qzVec3 at = layout->GetGlyphPosition(entries[i]);
            singles.push_back(ScreenText(glyphs[i], 0.0f, 0.0f));
            // A coloured single begins with its own tag, which puts its glyph at entry 1 instead
            // of 0.
            const qzVec3 own = singles.back()->GetGlyphPosition(i < 2 ? 0 : 1);
            // Glyph positions are relative to the object. Adding the run's origin and the glyph's
            // place in it, then taking off the glyph's place in its own text, brings it onto the
            // same spot.
            singles.back()->SetTranslation(-10.0f + at.x - own.x, 2.0f + at.y - own.y, 0.0f);
        }
        DrawFrame();
        alone = ReadPixels(0, 0, width, height);
    }
    size_t lit = 0;
    // Counts pixels with any colour, leaving alpha out. Without this check two black frames would
    // compare equal and pass.
    for (size_t i = 0; i < together.size(); i += 4) lit += together[i] | together[i + 1] | together[i + 2] ? 1 : 0;
    EXPECT_GT(lit, 20u) << "the run was drawn";
    EXPECT_EQ(together, alone);
}

// A caller may set the text a text object already shows (under the sanitizers a use after free otherwise).
TEST(qzRenderObjectFontText, SettingTheTextItShowsKeepsIt) {
    qzRenderObjectFont text;
    text.SetText(0, "relic", 0);
    text.SetText(0, text.GetText(), 0);
    EXPECT_STREQ(text.GetText(), "relic");
    EXPECT_EQ(text.GetTextLength(), 5);
}

TEST(qzTextReaderTest, UpperCaseTable) {
    // The distance to the capital differs by range: 0x20 from 0xE9 to 0xC9, 0x50 from 0x451 to
    // 0x401, 0x30 from 0x561 to 0x531, and 1 from 0x101 to 0x100. Capitals and codes without one,
    // such as the division sign 0xF7, come back unchanged.
    const uint32_t cases[][2] = {{'a', 'A'}, {'Z', 'Z'}, {0xE9, 0xC9}, {0xFF, 0x178}, {0x142, 0x141}, {0x141, 0x141},
                                 {0x3C2, 0x3A2}, {0xF7, 0xF7}, {0x101, 0x100}, {0x451, 0x401}, {0x4CF, 0x4C0},
                                 {0x561, 0x531}, {0x138, 0x138}, {0x2000, 0x2000}};
    for (const auto& c : cases) EXPECT_EQ(qzToUpper(c[0]), c[1]) << std::hex << c[0];
}

TEST(qzTextReaderTest, Utf8DecodingAndItsStops) {
    // Sequences of one, two, three, four and again one byte. For example C3 A9 gives (3 << 6) |
    // 0x29 = 0xE9.
    const char* text = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z";
    // A negative count sets no limit, so the terminator ends the text.
    int32_t left = -1;
    const char* cursor = text;
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 'a');
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0xE9u);
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0x3042u);
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0x1F600u);
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 'z');
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0u);

    // The literal is split because a hex escape takes in every hex digit after it, and 'c' and 'd'
    // are such digits.
    qzTextReader stopsAtFF("ab\xFF" "cd", -1);
    std::string read;
    while (stopsAtFF.Peek(0)) {
        // The reader starts before the first character: Advance must come before GetCurrent.
        stopsAtFF.Advance();
        read += char(stopsAtFF.GetCurrent());
    }
    EXPECT_EQ(read, "ab");

    // A sequence cut by the end of the text ends it without reading past the terminator.
    const char cut[] = "x\xE3\x81";
    left = -1;
    cursor = cut;
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 'x');
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0u);
    // The cursor rests on the terminator, so a further call would still be inside the array.
    EXPECT_EQ(cursor, cut + 3);
    left = 1;  // a two-byte lead as the last byte
    cursor = "\xC3";
    EXPECT_EQ(qzUtf8Next(&left, &cursor), 0u);
}

TEST(qzTextReaderTest, PeekLooksAheadWithoutConsumingAndTheBudgetEndsTheText) {
    qzTextReader reader("abcdef", 4);
    EXPECT_EQ(reader.Peek(3), 'd');
    EXPECT_EQ(reader.Peek(0), 'a');
    reader.Advance();
    reader.Advance();
    EXPECT_EQ(reader.GetCurrent(), 'b');
    EXPECT_EQ(reader.GetPrevious(), 'a');
    EXPECT_EQ(reader.Peek(1), 'd');
    // Two characters are consumed and 'c' and 'd' are left in the budget, so 'e' is out of reach
    // though it is in the string.
    EXPECT_EQ(reader.Peek(2), 0u);  // the budget of four code points is spent
}
}  // namespace
