#include "qzTextFormatter.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qzFont.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShader.h"
#include "qzTextComponent.h"
#include "qzTextTag.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "support/qzFontFixture.h"
#include "support/qzLogCapture.h"
#include "support/qzRenderTestEnv.h"

namespace {
// The pixel font: every glyph advances 4 pixels (0.4 world units), lines are 7 pixels apart.
constexpr float kAdvance = 0.4f;

qzTextTagFactoryOf<qzTextTagColour> s_colour;
qzTextTagFactoryOf<qzTextTagShake> s_shake;
qzTextTagFactoryOf<qzTextTag> s_softBreak;
const qzTextTagEntry kTags[] = {{"f", &s_colour}, {"s", &s_shake}, {"sbr", &s_softBreak}};

class qzTextFormatterTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont("fonts/pixel.fnt");
        m_font = qzFont::Get("fonts/pixel.fnt");
        g_textTagFactories = kTags;
        g_textTagCount = 3;
    }
    void TearDown() override {
        g_textTagCount = -1;
        qzRenderTestEnv::TearDown();
    }

    // Lays text out and answers each line's text.
    std::vector<std::string> Lines(const char* text, float maxWidth, uint32_t language = kLanguage_English) {
        m_results = std::make_unique<qzTextFormatResults>();
        qzTextFormatRequest request;
        request.results = m_results.get();
        request.text = text;
        request.font = m_font;
        request.maxWidth = maxWidth;
        request.lines = m_lines;
        request.maxLines = 32;
        request.language = language;
        qzTextFormatter::Format(request);
        std::vector<std::string> lines;
        for (int32_t i = 0; i < m_results->numLines; ++i) {
            qzTextReader reader(m_lines[i].start, m_lines[i].count);
            std::string line;
            while (reader.Peek(0)) {
                reader.Advance();
                line += char(reader.GetCurrent());
            }
            lines.push_back(line);
        }
        return lines;
    }

    qzFont* m_font = nullptr;
    qzTextLine m_lines[qzTextFormatter::kMaxLines] = {};
    std::unique_ptr<qzTextFormatResults> m_results;
};

using Texts = std::vector<std::string>;

TEST_F(qzTextFormatterTest, WrapsAtBlanksAndHyphensAndKeepsExplicitLineEnds) {
    EXPECT_TRUE(Lines("", 100.0f).empty());
    // Eight glyphs fit in 3.3 units.
    EXPECT_EQ(Lines("hello world", 3.3f), (Texts{"hello", "world"}));
    EXPECT_FLOAT_EQ(m_lines[0].width, 5 * kAdvance);
    EXPECT_EQ(Lines("well-known", 3.3f), (Texts{"well-", "known"}));
    // After an explicit line end leading blanks stay; after a wrap they go. "\r\n" is one line end.
    EXPECT_EQ(Lines("ab\r\n  cd\nef", 100.0f), (Texts{"ab", "  cd", "ef"}));
    EXPECT_EQ(Lines("abcde   fgh", 2.1f), (Texts{"abcde", "fgh"}));
    // A word longer than the line breaks where it overflows.
    EXPECT_EQ(Lines("abcdefghij", 1.7f), (Texts{"abcd", "efgh", "ij"}));
    EXPECT_EQ(m_results->numLines, 3);
    EXPECT_EQ(m_results->consumed, 10);
    EXPECT_FLOAT_EQ(m_results->lineHeight, 0.7f);
    EXPECT_FLOAT_EQ(m_results->totalHeight, 1.4f);
}

TEST_F(qzTextFormatterTest, AGlyphWiderThanTheLineLeavesEmptyLinesUpToTheLimit) {
    EXPECT_EQ(Lines("ab", 0.1f).size(), size_t(qzTextFormatter::kMaxLines));
    EXPECT_EQ(m_results->consumed, 0);
}

TEST_F(qzTextFormatterTest, JapaneseKanaBreaksOnlyAfterItsMarksOrAtSoftBreaks) {
    EXPECT_TRUE(qzTextFormatter::CanBreak(0x3001, 'a', kLanguage_JapaneseKana));
    EXPECT_FALSE(qzTextFormatter::CanBreak('a', 'b', kLanguage_JapaneseKana));
    EXPECT_FALSE(qzTextFormatter::CanBreak(0x3001, 0x3002, kLanguage_JapaneseKana));  // may not begin a line
    EXPECT_TRUE(qzTextFormatter::CanBreak('a', 0x3042, kLanguage_JapaneseKanji));
    EXPECT_FALSE(qzTextFormatter::CanBreak(0x300C, 0x3042, kLanguage_JapaneseKanji));  // may not end a line
    EXPECT_FALSE(qzTextFormatter::CanBreak(0x300C, ' ', kLanguage_English));
    // "sb" names the first factory whose name begins with it: the soft break.
    EXPECT_EQ(Lines("abc<sb>defgh", 2.5f, kLanguage_JapaneseKana), (Texts{"abc<sb>", "defgh"}));
    EXPECT_EQ(m_results->openTags.GetFirst()->m_type, qzTextTag::kType_SoftBreak);
}

TEST_F(qzTextFormatterTest, ColourTagCountsItsCharactersAndTakesTheColour) {
    char text[64];
    snprintf(text, sizeof(text), "%s<f c=0xFCA048>%s</f>", "", "word");
    EXPECT_EQ(Lines(text, 100.0f), (Texts{"<f c=0xFCA048>word</f>"}));
    EXPECT_EQ(m_lines[0].count, 22);
    EXPECT_FLOAT_EQ(m_lines[0].width, 4 * kAdvance);
    ASSERT_EQ(m_results->openTags.GetSize(), 1u);
    ASSERT_EQ(m_results->closedTags.GetSize(), 1u);
    auto* tag = static_cast<qzTextTagColour*>(m_results->openTags.GetFirst());
    EXPECT_EQ(tag->m_openLength, 14);
    EXPECT_EQ(tag->m_closeLength, 4);
    EXPECT_EQ(tag->m_colour, 0xFF48A0FCu);  // red 0xFC, green 0xA0, blue 0x48 as stored
    EXPECT_EQ(tag->m_end, text + 18);
}

TEST_F(qzTextFormatterTest, TextThatIsNoTagStaysText) {
    // Unknown names, unmatched closings, names over 16 characters and a tag without its '>' are shown as typed.
    for (const char* text : {"a<x>b", "a</f>b", "a<ffffffffffffffffff>b", "name<f c=1", "1 < 2"}) {
        EXPECT_EQ(Lines(text, 100.0f), (Texts{text})) << text;
        EXPECT_TRUE(m_results->openTags.IsEmpty()) << text;
    }
}

TEST_F(qzTextFormatterTest, RewrappedLinesReuseTheirTagsAndTagsPastTheTextAreRemoved) {
    // The wrap rolls back over the tag: it is found again, not created twice.
    EXPECT_EQ(Lines("aaa <f c=0xFF>bbbbb</f>", 3.0f), (Texts{"aaa", "<f c=0xFF>bbbbb</f>"}));
    EXPECT_EQ(m_results->openTags.GetSize(), 1u);

    // The 64th line wraps before a tag it had read; the layout stops there, and the tag goes with a warning.
    std::string text;
    for (int i = 0; i < 63; ++i) text += "a\n";
    text += "aaa <f c=0xFF>bbbbbbbb</f>";
    qzLogCapture::Start();
    Lines(text.c_str(), 3.0f);
    const std::string log = qzLogCapture::Stop();
    EXPECT_EQ(m_results->numLines, 64);
    EXPECT_TRUE(m_results->openTags.IsEmpty());
    EXPECT_NE(log.find("Warning: had to remove tag to prevent crash <f c=0xFF>bbbbbbbb</f>\n"), std::string::npos);
}

class qzTextComponentTest : public qzTextFormatterTest {};

TEST_F(qzTextComponentTest, AlignmentMeasuresAndRevealLimit) {
    qzTextComponent text;
    qzTextBox box;
    text.Setup(nullptr, "fonts/pixel.fnt", "ab <f c=0xFF0000>cd</f>\nlonger", 0xFFFFFFFFu,
               qzRenderObjectFont::kAlign_Right, qzVec3{1, 1, 1}, 0, 0, false, false, box);
    EXPECT_EQ(text.GetLineCount(), 0);
    text.Update(1.0f / 60);
    EXPECT_EQ(text.GetLineCount(), 2);
    EXPECT_FLOAT_EQ(text.GetLineWidth(0), 5 * kAdvance);
    EXPECT_FLOAT_EQ(text.GetTextWidth(), 6 * kAdvance);
    EXPECT_FLOAT_EQ(text.GetTextHeight(), 1.4f);

    const qzRenderObjectFont& object = text.m_renderObject;
    // Entries: a b ' ' <f> c d </f> on line 0, six glyphs on line 1.
    ASSERT_EQ(object.GetGlyphCacheSize(), 13);
    const qzGlyphCacheEntry* cache = object.GetGlyphCache();
    EXPECT_FLOAT_EQ(cache[0].x, -5 * kAdvance);  // right aligned
    EXPECT_FLOAT_EQ(cache[7].x, -6 * kAdvance);
    EXPECT_FLOAT_EQ(cache[7].y, -0.7f);
    EXPECT_TRUE(cache[3].IsTag());
    EXPECT_FALSE(cache[3].visible);
    EXPECT_EQ(cache[4].colour, 0xFF0000FFu);  // the tag's colour between its ends
    EXPECT_EQ(cache[7].colour, 0xFFFFFFFFu);
    EXPECT_EQ(object.GetShownGlyphCount(), 13);

    // The reveal limit counts visible entries: tags do not use it up.
    text.m_renderObject.m_revealLimit = 4;
    EXPECT_EQ(object.GetRevealEnd(), 5);
    text.m_renderObject.m_revealLimit = 0;
    EXPECT_EQ(object.GetRevealEnd(), 0);
    text.m_renderObject.m_revealLimit = 100;
    EXPECT_EQ(object.GetRevealEnd(), 13);

    // Upper case and raw: tags are drawn as text.
    text.m_renderObject.m_raw = true;
    text.SetText("<f c=1>x</f>");
    text.Update(1.0f / 60);
    EXPECT_EQ(object.GetGlyphCacheSize(), 12);
}

TEST_F(qzTextComponentTest, ColourTagsTakeAnOverrideColourAndGoBackToTheirOwn) {
    qzTextComponent text;
    text.Setup(nullptr, "fonts/pixel.fnt", "a<f c=0xFCA048>b</f> <f c=0x102030>c</f>", 0xFFFFFFFFu,
               qzRenderObjectFont::kAlign_Left, qzVec3{1, 1, 1}, 0, 0, false, false, qzTextBox{});
    text.Update(1.0f / 60);
    uint32_t first = 0;
    ASSERT_TRUE(text.GetFirstTagColour(&first));
    EXPECT_EQ(first & 0x00FFFFFFu, 0x48A0FCu);  // red FC, green A0, blue 48
    auto tags = [&text]() {
        std::vector<const qzTextTagColour*> found;
        const qzGlyphCacheEntry* cache = text.m_renderObject.GetGlyphCache();
        for (int32_t i = 0; i < text.m_renderObject.GetGlyphCacheSize(); ++i) {
            if (!(cache[i].flags & qzGlyphCacheEntry::kEntry_OpenTag)) continue;
            found.push_back(static_cast<const qzTextTagColour*>(cache[i].item));
        }
        return found;
    };
    EXPECT_EQ(text.OverrideTagColours(0xFFC4C0BCu, false), 2);
    ASSERT_EQ(tags().size(), 2u);
    for (const qzTextTagColour* tag : tags()) {
        EXPECT_TRUE(tag->m_useAlternate);
        EXPECT_EQ(tag->m_alternateColour, 0xFFC4C0BCu);
    }
    EXPECT_EQ(text.OverrideTagColours(0xFFFFFFFFu, true), 2);
    for (const qzTextTagColour* tag : tags()) EXPECT_FALSE(tag->m_useAlternate);
    EXPECT_EQ(tags()[1]->m_colour & 0x00FFFFFFu, 0x302010u);

    qzTextComponent plain;
    plain.Setup(nullptr, "fonts/pixel.fnt", "abc", 0xFFFFFFFFu, qzRenderObjectFont::kAlign_Left, qzVec3{1, 1, 1}, 0, 0,
                false, false, qzTextBox{});
    plain.Update(1.0f / 60);
    EXPECT_FALSE(plain.GetFirstTagColour(&first));
    EXPECT_EQ(plain.OverrideTagColours(0xFFC4C0BCu, false), 0);
}

TEST_F(qzTextComponentTest, CentredBoxAndPixelSnappingOfTheBakedBuffer) {
    qzTextComponent text;
    qzTextBox box{1, 4.0f, 2.0f, 0.0f};
    text.Setup(nullptr, "fonts/pixel.fnt", "abcdef ghijkl", 0xFFFFFFFFu,
               qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY, qzVec3{1, 1, 1}, 0, 0, true,
               false, box);
    text.m_renderObject.m_baked = true;
    text.m_renderObject.m_snapToPixels = true;
    text.SetAlpha(0.5f);
    EXPECT_EQ(text.m_renderObject.m_colour >> 24, 127u);
    text.Update(1.0f / 60);
    ASSERT_EQ(text.GetLineCount(), 2);
    const qzGlyphCacheEntry* cache = text.m_renderObject.GetGlyphCache();
    EXPECT_FLOAT_EQ(cache[0].x, -6 * kAdvance / 2);
    EXPECT_FLOAT_EQ(cache[0].y, 0.7f / 2 + 0.7f / 2);
    EXPECT_EQ(static_cast<const qzGlyph*>(cache[0].item)->code, 'A');  // upper case
    ASSERT_NE(text.m_renderObject.GetBakedBuffer(), nullptr);
    const float* v = static_cast<const float*>(text.m_renderObject.GetBakedBuffer()->GetBuffer());
    const float scale = qzRenderObjectFont::GetSnapScale();
    for (int i = 0; i < 12 * 4; ++i) {
        EXPECT_NEAR(v[i * 5] * scale, std::round(v[i * 5] * scale), 1e-3f) << i;
        EXPECT_NEAR(v[i * 5 + 1] * scale, std::round(v[i * 5 + 1] * scale), 1e-3f) << i;
    }
}

TEST_F(qzTextComponentTest, AColourBelowFullAlphaIsAnEntryOfTheFirstPaletteStartingWithIt) {
    // White: 8 entries. Red: 4 wide, of which 2 count. A second red palette comes later and is never used.
    const uint32_t whiteEntries[8] = {0xFFFFFFFFu, 0xFF000010u, 0xFF000020u, 0xFF000030u,
                                      0xFF000040u, 0xFF000050u, 0xFF000060u, 0xFF000070u};
    const uint32_t redEntries[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
    const uint32_t laterRedEntries[4] = {0xFF0000FFu, 0xFF123456u, 0xFF123456u, 0xFF123456u};
    qzTexture white, red, laterRed;
    white.Create(qzTexture::kFormat_RGBA, whiteEntries, 8, 1);
    red.Create(qzTexture::kFormat_RGBA, redEntries, 4, 1);
    red.m_paletteEntryCount = 2.0f;
    laterRed.Create(qzTexture::kFormat_RGBA, laterRedEntries, 4, 1);
    const qzTexture* palettes[] = {&white, &red, &laterRed};

    qzTextComponent text;
    text.Setup(nullptr, "fonts/pixel.fnt", "ab", 0xFFFFFFFFu, qzRenderObjectFont::kAlign_Left, qzVec3{1, 1, 1}, 0, 0,
               false, false, qzTextBox{});
    qzRenderObjectFont& object = text.m_renderObject;
    EXPECT_EQ(object.MapColour(0x80FFFFFFu), 0x80FFFFFFu) << "without palettes";
    object.m_palettes = palettes;
    object.m_paletteCount = 3;
    const struct {
        const char* name;
        uint32_t colour;
        uint32_t drawn;
    } cases[] = {
        {"opaque", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"alpha 128 of 8 entries: entry 3", 0x80FFFFFFu, whiteEntries[3]},
        {"alpha 64 of the 2 counted entries: entry 1", 0x400000FFu, redEntries[1]},
        {"alpha 0 past the last entry: the last", 0x00FFFFFFu, whiteEntries[7]},
        {"no palette starts with it", 0x80123456u, 0x80123456u},
    };
    for (const auto& c : cases) EXPECT_EQ(object.MapColour(c.colour), c.drawn) << c.name;

    // The drawn tint is the mapped colour.
    object.m_colour = 0x80FFFFFFu;
    text.Update(1.0f / 60);
    // A pass of its own, drawing this text alone; it outlives the test, as the pass being drawn is remembered.
    static qzRenderPass s_pass;
    qzRenderPass::AddRenderObject(&s_pass, &object);
    qzRenderPass::Draw(&s_pass);
    const GLuint program = qzShader::GetSlot(qzShader::kSlot_Font)->GetProgram();
    float tint[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, "g_tint"), tint);
    const float expected[4] = {float(0x30) / 255.0f, 0.0f, 0.0f, 1.0f};  // entry 3: red 0x30
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(tint[i], expected[i], 1e-3f) << "component " << i;
}
}  // namespace

TEST_F(qzTextComponentTest, ATagRolledBackOnTheLastLineLeavesTheCacheItsSize) {
    // The 64th line reads the tag, wraps back before its close and ends the layout: the tag's close is on no
    // line laid out, and the cache holds exactly the entries of the lines that are.
    std::string source;
    for (int i = 0; i < 63; ++i) source += "a\n";
    source += "<f c=0xFF>aa bb</f>bbbbbbbb";
    qzTextComponent text;
    qzTextBox box;
    box.type = 1;
    box.width = 3.0f;
    qzLogCapture::Start();
    text.Setup(nullptr, "fonts/pixel.fnt", source.c_str(), 0xFFFFFFFFu, 0, qzVec3{1, 1, 1}, 0,
               qzTextFormatter::kMaxLines, false, false, box);
    text.Update(1.0f / 60);
    qzLogCapture::Stop();
    EXPECT_EQ(text.GetLineCount(), 64);
    EXPECT_FLOAT_EQ(text.GetLineWidth(63), 2 * kAdvance) << "the last line is <f>aa, wrapped at the blank";
    // 63 "a" and the last line's <f>, a, a.
    EXPECT_EQ(text.m_renderObject.GetGlyphCacheSize(), 63 + 3) << "sized by the lines laid out";
}

TEST_F(qzTextComponentTest, FormattedTextPastTheBufferIsCutOnACharacterAndLoggedOnce) {
    qzTextComponent text;
    qzTextBox box;
    text.Setup(nullptr, "fonts/pixel.fnt", "", 0xFFFFFFFFu, 0, qzVec3{1, 1, 1}, 0, 0, false, false, box);
    const std::string longText(3000, 'a');
    // 2046 bytes, then a two-byte character that would end at byte 2048: it goes whole.
    const std::string split = std::string(2046, 'b') + "\xC3\xA9" + "c";
    qzLogCapture::Start();
    text.SetTextf("%s", longText.c_str());
    EXPECT_EQ(std::string(text.m_renderObject.GetText()), longText.substr(0, 2047));
    text.SetTextf("%s", split.c_str());
    EXPECT_EQ(std::string(text.m_renderObject.GetText()), split.substr(0, 2046));
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("Formatted text of 3000 bytes cut to 2047"), std::string::npos) << log;
    EXPECT_EQ(log.find("of 2049 bytes"), std::string::npos) << "logged once: " << log;
}

TEST_F(qzTextComponentTest, DrawingFiltersItsGlyphPageAndLeavesTheTextureBoundBeforeAlone) {
    // Fonts outlive the device of the test that loaded them: this one's page must be a texture of this device.
    qzFont::DestroyAll();
    qzFont::ResetPoolsForTests();
    m_font = qzFont::Get("fonts/pixel.fnt");
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    qzTexture* page = m_font->GetPage(0);
    ASSERT_NE(page, nullptr);
    const uint8_t white[4] = {255, 255, 255, 255};
    qzTexture before;
    before.Create(qzTexture::kFormat_RGBA, white, 1, 1);
    auto minFilter = [](const qzTexture* texture) {
        glBindTexture(GL_TEXTURE_2D, texture->GetGLTexture());
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        return filter;
    };
    for (const bool baked : {false, true}) {
        for (const bool snapped : {false, true}) {
            SCOPED_TRACE(std::string(baked ? "baked" : "per glyph") + (snapped ? ", snapped" : ""));
            qzTextComponent text;
            text.Setup(pass, "fonts/pixel.fnt", "ab", 0xFFFFFFFFu, 0, qzVec3{1, 1, 1}, 0, 0, false, false, qzTextBox{});
            text.m_renderObject.m_baked = baked;
            text.m_renderObject.m_snapToPixels = snapped;
            text.Update(1.0f / 60);
            m_device->BindTexture(0, page);
            m_device->SetTextureFilter(0, GL_NEAREST);
            m_device->BindTexture(0, &before);
            m_device->SetTextureFilter(0, GL_NEAREST);
            qzRenderPass::Draw(pass);
            EXPECT_EQ(minFilter(&before), GL_NEAREST) << "the text set the filter of another texture";
            EXPECT_EQ(minFilter(page), GL_LINEAR) << "the page is left linear";
        }
    }
}
