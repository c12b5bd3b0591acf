#pragma once
// The text of a ".fnt" bitmap-font description, split into lines of key=value pairs and checked against the
// limits a font must respect before anything is built from it. Fonts are user-replaceable data, so a parse
// answers an error text instead of stopping the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One step of a font description, in file order: the font is built by replaying these.
struct qzFontFileLine {
    enum Kind : uint8_t { kInfo, kCommon, kChars, kChar, kKernings, kKerning, kPage };
    Kind kind;
    // kInfo: padding[4]. kCommon: lineHeight, base, scaleW, scaleH, pages. kChars/kKernings: count.
    // kChar: id, x, y, width, height, xoffset, yoffset, xadvance, page. kKerning: first, second, amount.
    // kPage: id.
    int32_t values[9];
    std::string file;  // kPage: the page's file name as stored (quotes and line end already removed)
};

class qzFontFile {
public:
    static constexpr uint32_t kMaxLineLength = 511;
    static constexpr uint32_t kMaxTagLength = 47;
    static constexpr uint32_t kMaxPages = 64;

    // Splits and checks the text. glyphBudget and kernedBudget are the glyph records the caller can still
    // hand out (from the plain and the kerned pools); a font needing more is refused.
    bool Parse(const char* text, size_t size, uint32_t glyphBudget, uint32_t kernedBudget);
    const char* GetError() const { return m_error.c_str(); }

    // Page names stay inside the font's folder: no absolute path, no drive, no ".." component.
    static bool IsSafePageName(const std::string& name);
    // The "file" value of a page line as the shipped files hold it: the quotes and the carriage return go,
    // i.e. the first character and the last two.
    static std::string TrimPageValue(const char* value, size_t length);

    std::vector<qzFontFileLine> m_lines;
    uint32_t m_pageCount = 0;
    uint32_t m_charCount = 0;
    uint32_t m_kerningCount = 0;

private:
    bool Fail(uint32_t lineNumber, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool Check(qzFontFileLine& line, uint32_t lineNumber, uint32_t glyphBudget, uint32_t kernedBudget);

    std::string m_error;
    bool m_haveChars = false;
    bool m_haveKernings = false;
    uint32_t m_charLines = 0;
    uint32_t m_kerningLines = 0;
    uint32_t m_kernedGlyphs = 0;
};
