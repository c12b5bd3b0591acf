#pragma once
// Bitmap fonts loaded from ".fnt" files with PNG pages, kept in one list until shutdown; and the code-point
// helpers all text code shares (UTF-8 reading with look-ahead, upper-case mapping).
#include <cstddef>
#include <cstdint>

#include "qzList.h"
#include "qzPlatform.h"

class qzTexture;
class qzVertexBuffer;

// 16 bytes in the original layout; glyph records come from static pools and are never freed.
struct qzGlyph {
    uint16_t code;
    uint16_t xAdvance;  // pixels
    int32_t vertexSlot;
    qzTexture* page;
    qzGlyph* next;  // next glyph of the same hash bucket
};

struct qzKerning {
    int32_t first;
    int32_t second;
    float amount;  // world units
};

// A glyph from the kerned pool: it can carry the run of kerning entries that start with its code.
struct qzKernedGlyph : qzGlyph {
    const qzKerning* run;
};

class qzFont {
public:
    static constexpr uint32_t kVerticesPerGlyph = 4;  // one quad
    static constexpr uint32_t kMaxGlyphs = 8192;
    static constexpr uint32_t kMaxKernedGlyphs = 512;
    static constexpr uint32_t kFontAltList = 12;
    static constexpr uint32_t kMaxPath = 258;
    static constexpr uint32_t kBucketCount = 1024;
    static constexpr float kKerningEnd = 100.0f;
    static constexpr float kPixelsToWorld = 0.1f;

    // The loaded font of that path, or a new one loaded now (with its registered alternates). Never null.
    static qzFont* Get(const char* path);
    static void AddAlternate(const char* fontPath, const char* alternatePath, uint32_t language);
    // Removes and deletes every loaded font.
    static void DestroyAll();
    // For tests only, with every font destroyed: empties the glyph pools and the alternates as at start-up, so
    // that the next test of the process may load fonts again.
    static void ResetPoolsForTests();
    static uint32_t GetDestroyAllCount() { return s_destroyAllCount; }
    static const qzList<qzFont>& GetFonts() { return s_fonts; }

    // Loads the file at path; a file that breaks the format's limits is fatal, naming the file.
    explicit qzFont(const char* path);
    ~qzFont();

    const qzGlyph* FindGlyph(uint32_t code) const;
    float GetKerning(uint32_t first, uint32_t second) const;
    // The kerning run of a kerned-pool glyph; null for a plain one.
    static const qzKerning* GetKerningRun(const qzGlyph* glyph);

    const char* GetPath() const { return m_path; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetBase() const { return m_base; }
    uint32_t GetPageCount() const { return m_pageCount; }
    qzTexture* GetPage(uint32_t index) const;
    qzVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    const float* GetGlyphVertices(int32_t slot) const { return m_glyphVertices + size_t(slot) * 20; }
    uint32_t GetCharCount() const { return m_charCount; }
    uint32_t GetLoadedGlyphCount() const { return m_loadedGlyphs; }
    uint32_t GetKerningCount() const { return m_kerningCount; }
    const qzGlyph* GetGlyph(uint32_t index) const { return index < m_loadedGlyphs ? m_glyphs[index] : nullptr; }
    const float* GetPadding() const { return m_padding; }
    float GetScaleWidth() const { return m_scaleWidth; }
    float GetScaleHeight() const { return m_scaleHeight; }
    qzFont* GetAlternate(uint32_t language) const { return language < kLanguage_Count ? m_alternates[language] : nullptr; }

    static uint32_t s_numGlyphs;
    static uint32_t s_numKernedGlyphs;
    static bool s_deletedGlyphs;

    qzListNode<qzFont> m_listNode{this};

private:
    struct AltRegistration {
        char fontPath[kMaxPath + 1];
        char alternatePath[kMaxPath + 1];
        uint32_t language;
    };

    void Load();
    void AddGlyph(const int32_t* values);
    void LinkKerningRuns();
    const qzGlyph* FindExact(uint32_t code) const;

    qzTexture* m_pages = nullptr;
    uint32_t m_pageCount = 0;
    qzVertexBuffer* m_vertexBuffer = nullptr;
    uint8_t m_loaded = 0;
    char m_path[kMaxPath + 1] = {};
    qzGlyph** m_glyphs = nullptr;
    uint32_t m_charCount = 0;
    uint32_t m_loadedGlyphs = 0;
    qzKerning* m_kernings = nullptr;
    uint32_t m_kerningCount = 0;
    uint32_t m_loadedKernings = 0;
    float m_lineHeight = 0.0f;
    float m_base = 0.0f;
    float m_scaleWidth = 0.0f;
    float m_scaleHeight = 0.0f;
    qzGlyph* m_buckets[kBucketCount] = {};
    float m_padding[4] = {};
    float* m_glyphVertices = nullptr;
    qzFont* m_alternates[kLanguage_Count] = {};

    static qzList<qzFont> s_fonts;
    static AltRegistration s_fontAlts[kFontAltList];
    static uint32_t s_fontAltCount;
    static uint32_t s_destroyAllCount;
};

// Next code point of UTF-8 text; bytesLeft below 0 means no limit. 0 ends the text for every caller.
uint32_t qzUtf8Next(int32_t* bytesLeft, const char** cursor);
uint32_t qzToUpper(uint32_t code);

// A cursor over UTF-8 text with a look-ahead of four code points.
class qzTextReader {
public:
    typedef const uint32_t* (*ExpandFn)(uint32_t code);

    qzTextReader() = default;
    qzTextReader(const char* text, int32_t codesLeft, int32_t bytesLeft = -1)
        : m_cursor(text), m_position(text), m_codesLeft(uint32_t(codesLeft)), m_bytesLeft(bytesLeft) {}

    // The n-th code point ahead (0..3) without consuming it.
    uint32_t Peek(uint32_t n);
    void Advance();

    uint32_t GetCurrent() const { return m_current; }
    uint32_t GetPrevious() const { return m_previous; }
    // Byte position after the last consumed code point.
    const char* GetPosition() const { return m_position; }
    uint32_t GetCodesLeft() const { return m_codesLeft; }

    ExpandFn m_expand = nullptr;

private:
    uint32_t Decode(const char** after);

    const char* m_cursor = nullptr;
    const char* m_position = nullptr;
    uint32_t m_codesLeft = 0xFFFFFFFFu;
    int32_t m_bytesLeft = -1;
    uint32_t m_current = 0;
    uint32_t m_previous = 0;
    uint32_t m_ring[4] = {};
    const char* m_ringPosition[4] = {};
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    const uint32_t* m_expansion = nullptr;
    const uint32_t* m_expansionCursor = nullptr;
};
