/*
 * Gives the same bytes to two readers: the font file parser, whose accepted lines are checked
 * against the counts and pages the file declares, and the UTF-8 text reader. The second runs
 * whether or not the first accepts the input.
 */
#include <string>

#include "qzFont.h"
#include "qzFontFile.h"
#include "qzFuzzTargets.h"

int qzFuzzFont(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qzFontFile file;
    if (file.Parse(text.data(), text.size(), qzFont::kMaxGlyphs, qzFont::kMaxKernedGlyphs)) {
        uint32_t chars = 0, kernings = 0;
        for (const qzFontFileLine& line : file.m_lines) {
            if (line.kind == qzFontFileLine::kChar) {
                // The cast makes a negative page a huge number, so one comparison covers both
                // ends: -1 becomes 4294967295.
                if (uint32_t(line.values[8]) >= file.m_pageCount) qzFuzzFail("Font", "a glyph's page is out of range");
                // With 2 glyphs declared the third line fails; fewer lines than declared are
                // accepted.
                if (++chars > file.m_charCount) qzFuzzFail("Font", "more glyphs than declared");
            }
            if (line.kind == qzFontFileLine::kKerning && ++kernings > file.m_kerningCount) {
                qzFuzzFail("Font", "more kernings than declared");
            }
            if (line.kind == qzFontFileLine::kPage && !qzFontFile::IsSafePageName(line.file)) {
                qzFuzzFail("Font", "a page name leaves the font's folder");
            }
        }
        if (file.m_charCount > qzFont::kMaxGlyphs) qzFuzzFail("Font", "more glyphs than the pools hold");
    }
    // The same bytes as text: the UTF-8 reader must stop at the end without reading past it.
    qzTextReader reader(text.c_str(), -1);
    // The step count ends the loop even if Advance stops moving. Peek(3) looks beyond the current
    // character, and so past the end when few are left. A zero byte inside the input ends the walk
    // early.
    for (size_t i = 0; i <= size && reader.Peek(0) != 0; ++i) {
        reader.Peek(3);
        reader.Advance();
    }
    return 0;
}
