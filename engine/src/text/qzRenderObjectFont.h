#pragma once
// Draws one text in one font: lays it out through the formatter, caches its glyphs, places them with alignment,
// tag effects and optional pixel snapping, and draws its glyphs in runs of one page and colour (placed on the CPU
// into the device's quad stream) or from one baked vertex buffer.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzRenderObject.h"
#include "qzTextFormatter.h"
#include "qzVec3.h"

class qzFont;
class qzTexture;
class qzVertexBuffer;

struct qzGlyphCacheEntry {
    const void* item = nullptr;  // the glyph, or the tag for a tag entry
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    bool visible = false;
    float advance = 0.0f;
    float kerning = 0.0f;
    uint32_t flags = 0;  // kEntry_*

    enum : uint32_t { kEntry_OpenTag = 1, kEntry_CloseTag = 2 };
    bool IsTag() const { return (flags & (kEntry_OpenTag | kEntry_CloseTag)) != 0; }
};

class qzRenderObjectFont : public qzRenderObject {
public:
    enum Align : uint32_t {
        kAlign_Left = 0x01,
        kAlign_Right = 0x02,
        kAlign_CentreX = 0x04,
        kAlign_CentreY = 0x08,
        kAlign_Top = 0x10,
        kAlign_Bottom = 0x20,
        kAlign_IgnoreBox = 0x40,
    };
    static constexpr int32_t kDefaultShownLines = 32;
    static constexpr float kDefaultStep = 1.0f / 60.0f;

    qzRenderObjectFont();
    ~qzRenderObjectFont() override;

    void SetFont(const char* path, bool ignoreAlternates);
    void SetText(int32_t length, const char* text, int32_t shownLines);
    void ReleaseLayout();
    void Update(float dt);
    void Draw() override;

    // The colour as drawn through the palettes (alpha below 255 picks a palette entry).
    uint32_t MapColour(uint32_t colour) const;
    // Position of glyph-cache entry n relative to the object, or zero without a layout.
    qzVec3 GetGlyphPosition(int32_t n) const;
    // Pixels per world unit of the low-resolution target.
    static float GetSnapScale();

    const char* GetText() const { return m_text; }
    int32_t GetTextLength() const { return m_textLength; }
    const qzTextFormatResults* GetResults() const { return m_results; }
    const qzTextLine& GetLine(int32_t index) const { return m_lines[index]; }
    // A tag whose width changed after layout (an input icon switching skins) widens or narrows its line.
    void AddLineWidth(int32_t index, float delta) {
        if (index >= 0 && index < qzTextFormatter::kMaxLines) m_lines[index].width += delta;
    }
    const qzGlyphCacheEntry* GetGlyphCache() const { return m_glyphCache; }
    int32_t GetGlyphCacheSize() const { return m_glyphCacheSize; }
    int32_t GetShownGlyphCount() const { return m_shownGlyphCount; }
    int32_t GetFirstShownGlyph() const { return m_firstShownGlyph; }
    qzFont* GetCurrentFont() const { return m_currentFont; }
    qzVertexBuffer* GetBakedBuffer() const { return m_bakedBuffer; }
    // One past the last shown entry the glyph-by-glyph draw reaches under the reveal limit.
    int32_t GetRevealEnd() const;

    uint32_t m_colour = 0xFFFFFFFFu;  // 0xAABBGGRR
    int32_t m_firstShownLine = 0;
    int32_t m_shownLines = kDefaultShownLines;
    qzFont* m_requestedFont = nullptr;
    qzFont* m_currentFont = nullptr;
    bool m_ignoreAlternates = false;
    float m_drawStep = kDefaultStep;
    void* m_tagContext = nullptr;
    qzVec3 m_textScale{1.0f, 1.0f, 1.0f};
    bool m_baked = false;
    // Effect state the tags set while the vertices are built.
    bool m_shakeOn = false;
    float m_shakeX = 0.0f, m_shakeY = 0.0f, m_shakeTime = 0.0f;
    bool m_waveOn = false;
    bool m_bobOn = false;
    float m_amplitude = 0.0f, m_increment = 0.0f, m_phase = 0.0f;
    float m_extraSpacing = 0.0f;
    uint32_t m_revealLimit = 0xFFFFFFFFu;
    bool m_enabled = false;
    uint32_t m_alignment = 0;
    bool m_dirty = true;
    bool m_raw = false;
    bool m_upperCase = false;
    int32_t m_boxType = 0;
    float m_boxWidth = 0.0f, m_boxHeight = 0.0f, m_boxFourth = 0.0f;
    bool m_snapToPixels = false;
    int32_t m_paletteCount = 0;
    const qzTexture* const* m_palettes = nullptr;

private:
    void Layout();
    // Walks the laid-out lines: counts the cache entries, or fills the cache allocated for that count.
    int32_t BuildGlyphCache(bool fill);
    void UpdateTags(float dt);
    void BuildVertices();
    void BuildBaked();
    // Draws the shown glyphs of an unbaked text from the device's quad stream; true when it bound a page.
    bool DrawGlyphRuns(const qzMatrix4& viewProjection, GLint filter, uint32_t tint);

    char* m_text = nullptr;
    int32_t m_textLength = 0;
    qzTextLine m_lines[qzTextFormatter::kMaxLines] = {};
    qzTextFormatResults* m_results = nullptr;
    qzGlyphCacheEntry* m_glyphCache = nullptr;
    int32_t m_glyphCacheSize = 0;
    int32_t m_firstShownGlyph = -1;
    int32_t m_shownGlyphCount = 0;
    qzVec3 m_layoutScale{0.0f, 0.0f, 0.0f};
    qzVertexBuffer* m_bakedBuffer = nullptr;
    const qzTexture* m_bakedPage = nullptr;
};
