/*
 * Loads bitmap fonts, finds their glyphs and kerning, and reads text one code point at a time. Get
 * searches the shared font list and otherwise builds a font, whose constructor parses the file and
 * replays its lines in file order. Glyph records come from two static pools that all fonts share;
 * deleting a font returns nothing to them, and AddGlyph then asserts until the pools are reset.
 * The text reader works without a font: it decodes UTF-8 into a small ring, which Peek fills and
 * Advance empties.
 */
#include "qzFont.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzFontFile.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kQuestionMark = 63;

qzGlyph s_plainPool[qzFont::kMaxGlyphs];
qzKernedGlyph s_kernedPool[qzFont::kMaxKernedGlyphs];

// The address alone tells the pools apart, so a glyph must stay in its pool to keep its run. Null
// lies outside the range and counts as plain.
bool IsKerned(const qzGlyph* glyph) {
    return glyph >= static_cast<const qzGlyph*>(&s_kernedPool[0]) &&
           glyph <= static_cast<const qzGlyph*>(&s_kernedPool[qzFont::kMaxKernedGlyphs - 1]);
}
}  // namespace

uint32_t qzFont::s_numGlyphs = 0;
uint32_t qzFont::s_numKernedGlyphs = 0;
bool qzFont::s_deletedGlyphs = false;
uint32_t qzFont::s_destroyAllCount = 0;
uint32_t qzFont::s_fontAltCount = 0;
qzFont::AltRegistration qzFont::s_fontAlts[kFontAltList];
qzList<qzFont> qzFont::s_fonts;

// Paths match by exact spelling. The constructor lists the font before its alternates are fetched,
// so fonts registered as each other's alternate end the recursion at the listed one. Registrations
// are read only when a font is built; one added later does not reach a loaded font.
qzFont* qzFont::Get(const char* path) {
    for (qzListNode<qzFont>* node = s_fonts.GetHead(); node; node = node->next) {
        if (strcmp(node->owner->m_path, path) == 0) return node->owner;
    }
    qzFont* font = new qzFont(path);
    for (uint32_t i = 0; i < s_fontAltCount; ++i) {
        const AltRegistration& alt = s_fontAlts[i];
        if (strcmp(alt.fontPath, path) == 0) font->m_alternates[alt.language] = Get(alt.alternatePath);
    }
    return font;
}

void qzFont::AddAlternate(const char* fontPath, const char* alternatePath, uint32_t language) {
    QZ_ASSERT(s_fontAltCount < kFontAltList);
    QZ_ASSERT(language < kLanguage_Count, "language %u", language);
    QZ_ASSERT(strlen(fontPath) <= kMaxPath && strlen(alternatePath) <= kMaxPath, "font path too long");
    AltRegistration& alt = s_fontAlts[s_fontAltCount++];
    strcpy(alt.fontPath, fontPath);
    strcpy(alt.alternatePath, alternatePath);
    alt.language = language;
}

// Each destructor unlinks its font, which ends the loop. Alternates sit in the same list, so no
// font deletes its own.
void qzFont::DestroyAll() {
    ++s_destroyAllCount;
    while (qzFont* font = s_fonts.GetFirst()) delete font;
}

void qzFont::ResetPoolsForTests() {
    // Loaded fonts point into the pools, and rewinding the counters would hand their records to
    // new fonts.
    QZ_ASSERT(s_fonts.IsEmpty(), "fonts are still loaded");
    s_numGlyphs = 0;
    s_numKernedGlyphs = 0;
    s_deletedGlyphs = false;
    s_fontAltCount = 0;
}

qzFont::qzFont(const char* path) {
    QZ_ASSERT(strlen(path) <= kMaxPath, "font path longer than %u characters: %s", kMaxPath, path);
    strcpy(m_path, path);
    s_fonts.PushBack(&m_listNode);
    m_loaded = 1;
    Load();
}

qzFont::~qzFont() {
    m_listNode.Unlink();
    // Only the pointer array is freed; the records it points to belong to the pools.
    free(m_glyphs);
    m_glyphs = nullptr;
    if (m_vertexBuffer) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_vertexBuffer);
    if (m_pages) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_TextureArray, m_pages);
    delete[] m_kernings;
    s_deletedGlyphs = true;
}

void qzFont::Load() {
    qzFileReader reader;
    const char* text = static_cast<const char*>(reader.ReadAll(m_path));
    QZ_ASSERT(text != NULL, "font \"%s\" could not be read", m_path);
    qzFontFile file;
    // The budgets are what earlier fonts left in the pools, so a file that would overrun them
    // fails before a glyph is taken. The parsed lines hold their own copies, which lets the text
    // be freed next.
    const bool parsed = file.Parse(text, reader.GetSize(), kMaxGlyphs - s_numGlyphs, kMaxKernedGlyphs - s_numKernedGlyphs);
    reader.FreeReadAll();
    QZ_ASSERT(parsed, "font \"%s\": %s", m_path, file.GetError());

    std::string folder(m_path);
    // Page files are relative to the font: "ui/main.fnt" gives "ui/", and a path without a slash
    // gives an empty folder.
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);

    for (const qzFontFileLine& line : file.m_lines) {
        const int32_t* v = line.values;
        switch (line.kind) {
            case qzFontFileLine::kInfo:
                for (int i = 0; i < 4; ++i) m_padding[i] = float(v[i]);
                break;
            case qzFontFileLine::kCommon:
                m_lineHeight = float(v[0]) * kPixelsToWorld;
                m_base = float(v[1]) * kPixelsToWorld;
                m_scaleWidth = float(v[2]);
                m_scaleHeight = float(v[3]);
                m_pageCount = uint32_t(v[4]);
                if (m_pageCount) m_pages = new qzTexture[m_pageCount];
                break;
            case qzFontFileLine::kChars:
                m_charCount = uint32_t(v[0]);
                m_glyphs = static_cast<qzGlyph**>(calloc(m_charCount ? m_charCount : 1, sizeof(qzGlyph*)));
                m_vertexBuffer = new qzVertexBuffer(kVertexLayout_PosTex, m_charCount * kVerticesPerGlyph, GL_STATIC_DRAW);
                m_glyphVertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
                break;
            case qzFontFileLine::kChar: AddGlyph(v); break;
            case qzFontFileLine::kKernings:
                m_kerningCount = uint32_t(v[0]);
                // The extra entry ends the last run for GetKerning. Its codes are zero, so only
                // the amount marks it as the end.
                m_kernings = new qzKerning[m_kerningCount + 1]();
                m_kernings[m_kerningCount].amount = kKerningEnd;
                break;
            case qzFontFileLine::kKerning:
                m_kernings[m_loadedKernings++] = {v[0], v[1], float(v[2]) * kPixelsToWorld};
                break;
            case qzFontFileLine::kPage: qzTexture::LoadPng(&m_pages[v[0]], (folder + line.file).c_str()); break;
        }
    }
    if (m_vertexBuffer) {
        m_vertexBuffer->m_vertexCount = m_charCount * kVerticesPerGlyph;
        m_vertexBuffer->Upload();
    }
    if (m_kerningCount) LinkKerningRuns();
}

// A glyph is kerned only if a kernings line with a count above zero came earlier in the file;
// glyphs read before it stay plain and get no run. qzFontFile::Check counts by the same rule, so
// the two must change together.
void qzFont::AddGlyph(const int32_t* v) {
    QZ_ASSERT(!s_deletedGlyphs);
    qzGlyph* glyph;
    if (m_kerningCount != 0) {
        QZ_ASSERT(s_numKernedGlyphs < kMaxKernedGlyphs);
        qzKernedGlyph* kerned = &s_kernedPool[s_numKernedGlyphs++];
        kerned->run = nullptr;
        glyph = kerned;
    } else {
        QZ_ASSERT(s_numGlyphs < kMaxGlyphs);
        glyph = &s_plainPool[s_numGlyphs++];
    }
    glyph->code = uint16_t(v[0]);
    glyph->xAdvance = uint16_t(v[7]);
    glyph->vertexSlot = int32_t(m_loadedGlyphs);
    glyph->page = &m_pages[v[8]];
    glyph->next = nullptr;

    // A page that reports no size divides by 1 instead of 0.
    const float tw = float(glyph->page->GetWidth() ? glyph->page->GetWidth() : 1);
    const float th = float(glyph->page->GetHeight() ? glyph->page->GetHeight() : 1);
    const float x = float(v[1]), y = float(v[2]), w = float(v[3]), h = float(v[4]);
    const float xo = float(v[5]), yo = float(v[6]);
    // Pixel offsets grow downwards and world y upwards, hence the minus signs. With xo 2, yo 3, w
    // 8 and h 10 the quad spans x 0.2 to 1.0 and y -0.3 to -1.3.
    const float quad[kVerticesPerGlyph][kPosTexFloats] = {
        {xo * kPixelsToWorld, -yo * kPixelsToWorld, 0.0f, x / tw, y / th},
        {(xo + w) * kPixelsToWorld, -yo * kPixelsToWorld, 0.0f, (x + w) / tw, y / th},
        {xo * kPixelsToWorld, -(yo + h) * kPixelsToWorld, 0.0f, x / tw, (y + h) / th},
        {(xo + w) * kPixelsToWorld, -(yo + h) * kPixelsToWorld, 0.0f, (x + w) / tw, (y + h) / th},
    };
    memcpy(m_glyphVertices + size_t(m_loadedGlyphs) * kVerticesPerGlyph * kPosTexFloats, quad, sizeof(quad));

    m_glyphs[m_loadedGlyphs++] = glyph;
    // Codes 65 and 1089 share bucket 65. New glyphs join the tail, so the first of two glyphs with
    // the same code is the one found.
    qzGlyph** link = &m_buckets[glyph->code & (kBucketCount - 1)];
    while (*link) link = &(*link)->next;
    *link = glyph;
}

// Entries must be grouped by first code: firsts 65, 65, 86 give runs at entries 0 and 2. If a code
// came back later in the array, its later run would replace the earlier one. The flag is needed
// because 0 could itself be a first code.
void qzFont::LinkKerningRuns() {
    bool linkedAny = false;
    int32_t lastFirst = 0;
    for (uint32_t i = 0; i < m_kerningCount; ++i) {
        const qzKerning& entry = m_kernings[i];
        if (linkedAny && entry.first == lastFirst) continue;
        linkedAny = true;
        lastFirst = entry.first;
        for (uint32_t g = 0; g < m_loadedGlyphs; ++g) {
            if (m_glyphs[g]->code != uint32_t(entry.first)) continue;
            if (IsKerned(m_glyphs[g])) {
                static_cast<qzKernedGlyph*>(m_glyphs[g])->run = &entry;
            }
            break;
        }
    }
}

const qzKerning* qzFont::GetKerningRun(const qzGlyph* glyph) {
    return IsKerned(glyph) ? static_cast<const qzKernedGlyph*>(glyph)->run : nullptr;
}

qzTexture* qzFont::GetPage(uint32_t index) const { return index < m_pageCount ? &m_pages[index] : nullptr; }

const qzGlyph* qzFont::FindExact(uint32_t code) const {
    for (const qzGlyph* glyph = m_buckets[code & (kBucketCount - 1)]; glyph; glyph = glyph->next) {
        if (glyph->code == code) return glyph;
    }
    return nullptr;
}

// Still null when the font has no question mark either.
const qzGlyph* qzFont::FindGlyph(uint32_t code) const {
    const qzGlyph* glyph = FindExact(code);
    return glyph ? glyph : FindExact(kQuestionMark);
}

float qzFont::GetKerning(uint32_t first, uint32_t second) const {
    if (m_kerningCount == 0) return 0.0f;
    const qzKerning* entry = GetKerningRun(FindGlyph(first));
    if (!entry) return 0.0f;
    // For a missing code FindGlyph gives the question mark, whose run starts with 63; comparing
    // with the requested code keeps that kerning from being applied. The amount test is needed for
    // code 0, which the end entry also carries.
    for (; entry->first == int32_t(first) && entry->amount != kKerningEnd; ++entry) {
        if (entry->second == int32_t(second)) return entry->amount;
    }
    return 0.0f;
}

// The lead byte selects the sequence length, and each following byte adds six bits without a check
// of its top bits. E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
uint32_t qzUtf8Next(int32_t* bytesLeft, const char** cursor) {
    if (*bytesLeft == 0) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor);
    const bool limited = *bytesLeft > 0;
    const uint32_t lead = p[0];
    // Without a byte limit the text ends at its NUL: a sequence cut by it ends the text there.
    auto available = [&](int32_t needed) {
        if (limited) return *bytesLeft - 1 >= needed;
        // Testing byte by byte stops at the NUL, so nothing beyond it is read.
        for (int32_t i = 1; i <= needed; ++i) {
            if (p[i] == 0) return false;
        }
        return true;
    };
    auto consume = [&](int32_t bytes) {
        *cursor += bytes;
        if (limited) *bytesLeft -= bytes;
    };
    auto skipRest = [&]() {
        if (limited) {
            *cursor += *bytesLeft;
            *bytesLeft = 0;
        } else {
            *cursor += strlen(*cursor);
        }
        return 0u;
    };
    if (lead < 0x80) {
        // An unlimited read stays on the NUL, so further calls keep returning 0; a limited read
        // steps over it.
        if (lead != 0 || limited) consume(1);
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        if (!available(1)) {
            if (limited) consume(1);
            else return skipRest();
            return 0;
        }
        const uint32_t code = ((lead & 0x1F) << 6) | (p[1] & 0x3F);
        consume(2);
        return code;
    }
    if ((lead & 0xF0) == 0xE0) {
        if (!available(2)) return skipRest();
        const uint32_t code = ((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        consume(3);
        return code;
    }
    if ((lead & 0xF8) == 0xF0) {
        if (!available(3)) return skipRest();
        const uint32_t code = ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        consume(4);
        return code;
    }
    // A stray continuation byte or a lead of 0xF8 and above is skipped, yet gives 0 like the end
    // of the text.
    consume(1);
    return 0;
}

uint32_t qzToUpper(uint32_t c) {
    if (c < 0x61) return c;
    if (c <= 0x7A) return c - 0x20;
    if (c <= 0xDF || c == 0xF7) return c;
    if (c <= 0xFE) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c == 0x138 || c == 0x149) return c;
    // Capitals have odd codes here, so 0x13A becomes 0x139. This test must precede the wider range
    // below, where capitals are even and 0x101 becomes 0x100.
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x100 && c <= 0x177) return c & ~1u;
    if (c >= 0x3B1 && c <= 0x3CA) return c - 0x20;
    if (c >= 0x3F8 && c <= 0x40F) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return c & ~1u;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x561 && c <= 0x585) return c - 0x30;
    return c;
}

// Codes left from an expansion come first; its terminating 0 is swallowed and decoding goes on
// with the text. All codes of one expansion report the same position, just after the source
// character.
uint32_t qzTextReader::Decode(const char** after) {
    uint32_t code = 0;
    if (m_expansionCursor) {
        code = *m_expansionCursor++;
        if (code) {
            *after = m_cursor;
            return code;
        }
        m_expansion = m_expansionCursor = nullptr;
    }
    if (m_codesLeft != 0 && m_cursor) {
        code = qzUtf8Next(&m_bytesLeft, &m_cursor);
        // All bits set means no limit. The count falls per source character, not per expanded
        // code.
        if (m_codesLeft != 0xFFFFFFFFu) --m_codesLeft;
        if (code && m_expand) {
            if (const uint32_t* expansion = m_expand(code)) {
                m_expansion = expansion;
                m_expansionCursor = expansion;
                // An empty expansion yields 0, which callers take as the end of the text.
                code = *m_expansionCursor ? *m_expansionCursor++ : 0;
            }
        }
    }
    *after = m_cursor;
    return code;
}

uint32_t qzTextReader::Peek(uint32_t n) {
    // Indices wrap, so 4 peeks at 0; this also keeps the count within the four slots.
    n &= 3;
    while (m_count <= n) {
        const char* after = nullptr;
        const uint32_t code = Decode(&after);
        const uint32_t slot = (m_head + m_count) & 3;
        m_ring[slot] = code;
        // Each slot keeps its own position, so GetPosition follows what was consumed and not how
        // far Peek has read.
        m_ringPosition[slot] = after;
        ++m_count;
    }
    return m_ring[(m_head + n) & 3];
}

// The ring must be emptied before decoding directly, or code points already peeked at would be
// overtaken.
void qzTextReader::Advance() {
    m_previous = m_current;
    if (m_count) {
        m_current = m_ring[m_head];
        m_position = m_ringPosition[m_head];
        m_head = (m_head + 1) & 3;
        --m_count;
        return;
    }
    const char* after = nullptr;
    m_current = Decode(&after);
    m_position = after;
}
