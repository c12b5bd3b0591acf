/*
 * Turns the text of a font file into a list of checked lines for qzFont to replay. Parse splits
 * each line into a tag and key=value pairs, stores the values by key position, and passes the
 * result to Check before keeping it. Check compares it with the counts announced by earlier lines
 * and with the glyph budgets, so the order of lines matters. The first failure stops the parse and
 * leaves a message with the line number.
 */
#include "qzFontFile.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Bounds the count from which the font sizes its kerning array.
constexpr uint32_t kMaxKernings = 65536;

struct KeyTable {
    const char* tag;
    qzFontFileLine::Kind kind;
    // A key's position is the index of its value: "xadvance" is eighth and lands in values[7],
    // where qzFont reads it. Unused positions are null and end the key search.
    const char* keys[9];
};

// Keys read per tag, in value order; any other key is ignored.
const KeyTable kTags[] = {
    {"info", qzFontFileLine::kInfo, {"padding"}},
    {"common", qzFontFileLine::kCommon, {"lineHeight", "base", "scaleW", "scaleH", "pages"}},
    {"chars", qzFontFileLine::kChars, {"count"}},
    {"char", qzFontFileLine::kChar, {"id", "x", "y", "width", "height", "xoffset", "yoffset", "xadvance", "page"}},
    {"kernings", qzFontFileLine::kKernings, {"count"}},
    {"kerning", qzFontFileLine::kKerning, {"first", "second", "amount"}},
    {"page", qzFontFileLine::kPage, {"id", "file"}},
};

// Decimal integer as the C runtime reads it: leading digits only, 0 when there are none; clamped to 32 bits.
int32_t ReadInt(const char* value, size_t length) {
    // The value is a slice of the file without a terminator, so it is copied, cut to 31
    // characters, before conversion.
    char buffer[32];
    const size_t n = length < sizeof(buffer) - 1 ? length : sizeof(buffer) - 1;
    memcpy(buffer, value, n);
    buffer[n] = 0;
    errno = 0;
    long long number = strtoll(buffer, nullptr, 10);
    // 3000000000 becomes 2147483647 instead of wrapping to a negative number.
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    return static_cast<int32_t>(number);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Returns false in every case, so a caller can report and leave in one statement. Messages beyond
// 255 characters are cut.
bool qzFontFile::Fail(uint32_t lineNumber, const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    char prefix[32];
    snprintf(prefix, sizeof(prefix), "line %u: ", lineNumber);
    m_error = std::string(prefix) + message;
    return false;
}

// Accepts relative names only, with both slash kinds as separators. A ".." counts only as a whole
// component: "a/../b.png" is refused, "a..b.png" is accepted.
bool qzFontFile::IsSafePageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    // The font passes the name on as a C string, which would end at an embedded NUL and differ
    // from the name checked here.
    if (name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Drops the opening quote and the last two characters, which are the closing quote and the
// carriage return of a CR LF line; Parse leaves that return in the value. The eight characters of
// "a.png" with quotes and return give the five of the name. Anything shorter than three gives an
// empty name, which IsSafePageName refuses.
std::string qzFontFile::TrimPageValue(const char* value, size_t length) {
    if (length < 3) return std::string();
    return std::string(value + 1, length - 3);
}

bool qzFontFile::Parse(const char* text, size_t size, uint32_t glyphBudget, uint32_t kernedBudget) {
    m_lines.clear();
    m_error.clear();
    m_pageCount = m_charCount = m_kerningCount = 0;
    m_haveChars = m_haveKernings = false;
    m_charLines = m_kerningLines = m_kernedGlyphs = 0;
    bool haveCommon = false;

    uint32_t lineNumber = 0;
    size_t pos = 0;
    while (pos < size) {
        ++lineNumber;
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        const size_t lineEnd = end < size ? end + 1 : end;  // the '\n' belongs to the line
        const char* line = text + pos;
        const size_t length = lineEnd - pos;
        pos = lineEnd;
        if (length > kMaxLineLength) return Fail(lineNumber, "line longer than %u characters", kMaxLineLength);

        size_t tagEnd = 0;
        while (tagEnd < length && line[tagEnd] != ' ') ++tagEnd;
        if (tagEnd > kMaxTagLength) return Fail(lineNumber, "tag longer than %u characters", kMaxTagLength);
        const KeyTable* table = nullptr;
        for (const KeyTable& row : kTags) {
            if (strlen(row.tag) == tagEnd && memcmp(row.tag, line, tagEnd) == 0) table = &row;
        }
        // Blank lines and unknown tags are skipped, but they still count for line numbers and must
        // keep to the length limits.
        if (!table) continue;

        // Values start at zero, so a key absent from the line reads as 0: a char without "page"
        // uses page 0.
        qzFontFileLine parsed{table->kind, {}, std::string()};
        size_t cursor = tagEnd + 1;
        while (cursor < length) {
            while (cursor < length && IsBlank(line[cursor])) ++cursor;
            const size_t keyStart = cursor;
            while (cursor < length && line[cursor] != '=') ++cursor;
            // Text without a further '=' is ignored, which also covers the line end.
            if (cursor >= length) break;
            const size_t keyLength = cursor - keyStart;
            const size_t valueStart = ++cursor;
            while (cursor < length && !IsBlank(line[cursor]) && line[cursor] != '\n') ++cursor;
            const char* value = line + valueStart;
            const size_t valueLength = cursor - valueStart;
            for (int index = 0; index < 9 && table->keys[index]; ++index) {
                const char* key = table->keys[index];
                if (strlen(key) != keyLength || memcmp(key, line + keyStart, keyLength) != 0) continue;
                if (table->kind == qzFontFileLine::kInfo) {
                    for (int digit = 0; digit < 4; ++digit) {
                        // Padding is read as single digits at offsets 0, 2, 4 and 6, so "1,2,3,4"
                        // gives 1, 2, 3 and 4. Offsets past the end of the value give 0.
                        const size_t at = size_t(digit) * 2;
                        parsed.values[digit] = at < valueLength ? ReadInt(value + at, 1) : 0;
                    }
                } else if (table->kind == qzFontFileLine::kPage && index == 1) {
                    parsed.file = TrimPageValue(value, valueLength);
                } else {
                    parsed.values[index] = ReadInt(value, valueLength);
                }
            }
        }
        if (table->kind == qzFontFileLine::kCommon) {
            // The font allocates its page array at this line, and a second one would replace the
            // array that glyphs already point into.
            if (haveCommon) return Fail(lineNumber, "a second \"common\" line");
            haveCommon = true;
        }
        if (!Check(parsed, lineNumber, glyphBudget, kernedBudget)) return false;
        m_lines.push_back(std::move(parsed));
    }
    return true;
}

// Keeps the running counts that make the font's unchecked array writes stay in bounds, so each
// limit here matches an allocation in qzFont::Load.
bool qzFontFile::Check(qzFontFileLine& line, uint32_t lineNumber, uint32_t glyphBudget, uint32_t kernedBudget) {
    int32_t* v = line.values;
    switch (line.kind) {
        case qzFontFileLine::kInfo: return true;
        case qzFontFileLine::kCommon:
            if (v[4] < 0 || uint32_t(v[4]) > kMaxPages) return Fail(lineNumber, "%d pages (at most %u)", v[4], kMaxPages);
            m_pageCount = uint32_t(v[4]);
            return true;
        case qzFontFileLine::kChars:
            if (m_haveChars) return Fail(lineNumber, "a second \"chars\" line");
            if (v[0] < 0) return Fail(lineNumber, "char count %d", v[0]);
            // The pool is not known yet, so only a count too big for both fails. With empty pools
            // 600 chars pass here, but fail at the 513th if a kerning count came first.
            if (uint32_t(v[0]) > glyphBudget && uint32_t(v[0]) > kernedBudget) {
                return Fail(lineNumber, "%d chars: more glyphs than the glyph pools hold", v[0]);
            }
            m_haveChars = true;
            m_charCount = uint32_t(v[0]);
            return true;
        case qzFontFileLine::kChar:
            if (!m_haveChars) return Fail(lineNumber, "\"char\" before \"chars\"");
            if (m_charLines >= m_charCount) return Fail(lineNumber, "more \"char\" lines than the count %u", m_charCount);
            // The page count is 0 until the common line, so a char or page line ahead of it fails.
            if (v[8] < 0 || uint32_t(v[8]) >= m_pageCount) {
                return Fail(lineNumber, "page %d out of range (%u pages)", v[8], m_pageCount);
            }
            ++m_charLines;
            // Glyphs come from the kerned pool once the kerning count is known, as the font builds them.
            if (m_kerningCount != 0) {
                if (++m_kernedGlyphs > kernedBudget) return Fail(lineNumber, "more kerned glyphs than the pool holds");
            } else if (m_charLines - m_kernedGlyphs > glyphBudget) {
                return Fail(lineNumber, "more glyphs than the pool holds");
            }
            return true;
        case qzFontFileLine::kKernings:
            if (m_haveKernings) return Fail(lineNumber, "a second \"kernings\" line");
            if (v[0] < 0 || uint32_t(v[0]) > kMaxKernings) {
                return Fail(lineNumber, "kerning count %d (at most %u)", v[0], kMaxKernings);
            }
            m_haveKernings = true;
            m_kerningCount = uint32_t(v[0]);
            return true;
        case qzFontFileLine::kKerning:
            if (!m_haveKernings) return Fail(lineNumber, "\"kerning\" before \"kernings\"");
            // Extra lines would overwrite the end entry that the font places after the last
            // kerning.
            if (m_kerningLines >= m_kerningCount) {
                return Fail(lineNumber, "more \"kerning\" lines than the count %u", m_kerningCount);
            }
            ++m_kerningLines;
            return true;
        case qzFontFileLine::kPage:
            if (v[0] < 0 || uint32_t(v[0]) >= m_pageCount) {
                return Fail(lineNumber, "page id %d out of range (%u pages)", v[0], m_pageCount);
            }
            if (!IsSafePageName(line.file)) return Fail(lineNumber, "page file \"%s\" leaves the font's folder", line.file.c_str());
            return true;
    }
    return true;
}
