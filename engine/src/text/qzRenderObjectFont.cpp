/*
 * Turns a marked-up string into positioned glyphs and draws them. Update lays the text out again
 * after a change, then walks the result to place each glyph, applying and undoing tags on the way;
 * Draw uses either one baked vertex buffer or quads streamed on each call. The glyph cache joins
 * these stages: the layout fills it with one entry per character or whole tag, the vertex walk
 * adds position, colour and visibility, and drawing reads it back. The walks must step through the
 * text alike, since entries are matched by index alone.
 */
#include "qzRenderObjectFont.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzCamera.h"
#include "qzFont.h"
#include "qzIndexBuffer.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzTextTag.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kIndicesPerGlyph = 6;

// Rounds to the nearest multiple of 1 / scale: 1.26 at scale 10 becomes floor(13.1) / 10 = 1.3.
// The nudge is counted in steps, not in units of value.
float Snap(float value, float scale, float nudge) { return std::floor(value * scale + 0.5f + nudge) / scale; }

// Detects a value lying almost exactly between two steps, where float noise would decide the
// rounding. 1.25 at scale 10 becomes 12.5 and gets 0.002, enough for Snap to round up even from
// 12.499.
float Nudge(float value, float scale) {
    const float scaled = value * scale;
    const float fraction = scaled - std::floor(scaled);
    return (fraction >= 0.499f && fraction <= 0.501f) ? 0.002f : 0.0f;
}
}  // namespace

qzRenderObjectFont::qzRenderObjectFont() = default;

qzRenderObjectFont::~qzRenderObjectFont() {
    ReleaseLayout();
    free(m_text);
    m_listNode.Unlink();
}

// Gives ten steps per unit at the base render width; a target twice as wide gives 20, a step of
// 0.05. The fallbacks keep a zero width out of the division.
float qzRenderObjectFont::GetSnapScale() {
    int width = 0, height = 0;
    qzRenderTarget::GetSize(0, &width, &height);
    if (width <= 0) width = qzRenderDevice::kBaseRenderWidth;
    int baseWidth = 0, baseHeight = 0;
    qzRenderDevice::GetBaseRenderSize(&baseWidth, &baseHeight);
    return float(width) / float(baseWidth > 0 ? baseWidth : qzRenderDevice::kBaseRenderWidth) * 10.0f;
}

void qzRenderObjectFont::SetFont(const char* path, bool ignoreAlternates) {
    m_ignoreAlternates = ignoreAlternates;
    // The requested font is kept beside the one in use, so that Update can look up the alternate
    // again when the language changes.
    m_requestedFont = qzFont::Get(path);
    m_currentFont = m_requestedFont;
    if (!ignoreAlternates) {
        if (qzFont* alternate = m_requestedFont->GetAlternate(qzPlatform::Get().GetLanguage())) m_currentFont = alternate;
    }
    m_dirty = true;
}

void qzRenderObjectFont::SetText(int32_t length, const char* text, int32_t shownLines) {
    if (length <= 0) length = text ? int32_t(strlen(text)) : 0;
    // The copy's size follows the stored layout: the length plus 4, rounded down to whole words.
    const size_t size = (size_t(length) + 4) & ~size_t(3);
    // The old text goes after the copy: a caller may hand back the text this object shows.
    char* old = m_text;
    // The rounded size is at least length + 1, so the zeroed buffer always ends in a terminator:
    // length 3 gives 4 bytes, length 4 gives 8.
    m_text = static_cast<char*>(calloc(size, 1));
    if (text && length > 0) memcpy(m_text, text, size_t(length));
    free(old);
    m_textLength = length;
    m_shownLines = shownLines ? shownLines : kDefaultShownLines;
    m_dirty = true;
}

// Drops everything that belongs to one layout. Tag entries in the cache point at tags listed in
// m_results, so the two go together. The pointers are cleared, so a repeated call finds nothing
// left to release.
void qzRenderObjectFont::ReleaseLayout() {
    delete m_results;
    m_results = nullptr;
    delete[] m_glyphCache;
    m_glyphCache = nullptr;
    m_glyphCacheSize = 0;
    if (m_bakedBuffer) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_bakedBuffer);
    m_bakedBuffer = nullptr;
}

void qzRenderObjectFont::Update(float dt) {
    if (!m_text || !m_text[0] || !m_currentFont) return;
    if (!m_ignoreAlternates) {
        qzFont* wanted = m_requestedFont->GetAlternate(qzPlatform::Get().GetLanguage());
        if (!wanted) wanted = m_requestedFont;
        if (wanted != m_currentFont) {
            m_currentFont = wanted;
            m_dirty = true;
        }
    }
    bool laidOut = false;
    if (m_dirty || m_textScale.x != m_layoutScale.x || m_textScale.y != m_layoutScale.y ||
        m_textScale.z != m_layoutScale.z) {
        ReleaseLayout();
        Layout();
        laidOut = true;
    }
    // A baked text goes on only right after a new layout, so its tags get no further time. Any
    // other text is placed anew on every call, which keeps waves and shakes moving.
    if (!laidOut && m_baked) return;
    UpdateTags(dt);
    BuildVertices();
    m_dirty = false;
}

void qzRenderObjectFont::Layout() {
    m_results = new qzTextFormatResults();
    qzTextFormatRequest request;
    request.results = m_results;
    request.tagContext = m_tagContext;
    request.text = m_text;
    request.remaining = -1;
    request.font = m_currentFont;
    request.maxWidth = m_boxType != 0 ? m_boxWidth : FLT_MAX;
    request.lines = m_lines;
    request.maxLines = m_shownLines;
    request.scale = m_textScale;
    request.extraSpacing = m_extraSpacing;
    request.language = qzPlatform::Get().GetLanguage();
    request.breakBeforeTags = true;
    request.upperCase = m_upperCase;
    qzTextFormatter::Format(request);
    m_layoutScale = m_textScale;

    // Sized by the walk that fills it: the lines laid out decide what is cached, whatever tags the text holds.
    m_glyphCacheSize = 0;
    // The first walk only counts, the second fills; both run the same tag tests, so the count is
    // exact. An empty result still gets an array of one entry.
    const int32_t capacity = BuildGlyphCache(false);
    m_glyphCache = new qzGlyphCacheEntry[size_t(capacity > 0 ? capacity : 1)];
    m_glyphCacheSize = capacity > 0 ? capacity : 1;
    BuildGlyphCache(true);
}

// Makes one cache entry per character or whole tag and answers how many. If the formatter found a
// tag in "A<b>V", that is three entries: A, the tag, V. With fill false nothing is written.
int32_t qzRenderObjectFont::BuildGlyphCache(bool fill) {
    qzListNode<qzTextTag>* nextOpen = m_results->openTags.GetHead();
    qzListNode<qzTextTag>* nextClosed = m_results->closedTags.GetHead();
    const bool kerning = m_currentFont->GetKerningCount() != 0;
    int32_t cacheIndex = 0;
    for (int32_t line = 0; line < m_results->numLines; ++line) {
        qzTextReader reader(m_lines[line].start, m_lines[line].count);
        uint32_t previousCode = 0;
        for (;;) {
            const uint32_t c = reader.Peek(0);
            if (c == 0) break;
            const char* position = reader.GetPosition();
            qzTextTag* tag = nullptr;
            uint32_t flags = 0;
            int32_t length = 1;
            if (!m_raw && c == '<') {
                // A tag is recognised by its address in the text, and each list is consumed from
                // its head, so the lists must be in text order. A '<' at no expected address stays
                // an ordinary character.
                if (nextOpen && nextOpen->owner->m_start == position) {
                    tag = nextOpen->owner;
                    flags = qzGlyphCacheEntry::kEntry_OpenTag;
                    length = tag->m_openLength;
                    nextOpen = nextOpen->next;
                } else if (reader.Peek(1) == '/' && nextClosed && nextClosed->owner->m_end == position) {
                    tag = nextClosed->owner;
                    flags = qzGlyphCacheEntry::kEntry_CloseTag;
                    length = tag->m_closeLength;
                    nextClosed = nextClosed->next;
                }
            }
            if (!fill) {
                ++cacheIndex;
                for (int32_t i = 0; i < length; ++i) reader.Advance();
                continue;
            }
            QZ_ASSERT_TEXT(cacheIndex < m_glyphCacheSize, "cacheIndex < m_renderChars");
            qzGlyphCacheEntry& entry = m_glyphCache[cacheIndex++];
            if (tag) {
                entry.item = tag;
                entry.flags = flags;
                entry.advance = tag->GetWidth() * m_textScale.x;
            } else {
                const uint32_t code = m_upperCase ? qzToUpper(c) : c;
                const qzGlyph* glyph = m_currentFont->FindGlyph(code);
                entry.item = glyph;
                // A character the font lacks keeps its entry, with a null item and no advance, so
                // that cache indices still match the text.
                entry.advance = glyph ? float(glyph->xAdvance) * qzFont::kPixelsToWorld * m_textScale.x : 0.0f;
                if (kerning) entry.kerning = m_currentFont->GetKerning(previousCode, code) * m_textScale.x;
                // Tags leave previousCode alone, so two letters still kern across a tag between
                // them; each line starts again from 0.
                previousCode = code;
            }
            for (int32_t i = 0; i < length; ++i) reader.Advance();
        }
    }
    return cacheIndex;
}

void qzRenderObjectFont::UpdateTags(float dt) {
    if (m_raw || !m_results) return;
    m_results->openTags.ForEach([dt](qzTextTag* tag) { tag->SetTime(dt); });
}

// Recomputes place, colour and visibility of the cached entries. Tags are handed this object and
// can change its fields during the walk, so the effect state is reset first and m_colour is put
// back on leaving; otherwise a colour left by one walk would carry into the next.
void qzRenderObjectFont::BuildVertices() {
    const uint32_t savedColour = m_colour;
    m_shownGlyphCount = 0;
    m_firstShownGlyph = -1;
    m_shakeOn = m_waveOn = m_bobOn = false;
    m_shakeX = m_shakeY = m_shakeTime = 0.0f;
    m_amplitude = m_increment = m_phase = 0.0f;
    if (!m_results || m_results->numLines == 0) return;

    float x0 = 0.0f, y0 = 0.0f;
    if (m_boxType != 0 && !(m_alignment & kAlign_IgnoreBox)) {
        // The box is centred on the origin with y up: in a box 100 wide, a left-aligned line
        // starts at -50 and a right-aligned line of width 30 at 50 - 30 = 20.
        x0 = (m_alignment & kAlign_Right) ? m_boxWidth / 2 : (m_alignment & kAlign_CentreX) ? 0.0f : -m_boxWidth / 2;
        y0 = (m_alignment & kAlign_CentreY) ? 0.0f : (m_alignment & kAlign_Bottom) ? -m_boxHeight / 2 : m_boxHeight / 2;
    }
    const float lineHeight = m_results->lineHeight;
    // The y of the first shown line. Centred on y0 = 0 with line height 10, total height 30 and no
    // adjustment it is 5 + 15 = 20, and the lines fall at 20, 10 and 0.
    float top;
    if (m_alignment & kAlign_Bottom) top = y0 + m_results->totalHeight + lineHeight;
    else if (m_alignment & kAlign_CentreY) top = y0 + lineHeight / 2 + m_results->totalHeight / 2 - m_results->adjust[0];
    else top = y0 - m_results->adjust[1];

    float accumulator = 0.0f;
    int32_t entryIndex = 0;
    for (int32_t line = 0; line < m_results->numLines; ++line) {
        const qzTextLine& record = m_lines[line];
        float lineX = x0 + ((m_alignment & kAlign_Right) ? -record.width
                            : (m_alignment & kAlign_CentreX) ? -record.width / 2 : 0.0f);
        // Lines outside the shown range are walked too, because their tags can set state that
        // later lines inherit and entryIndex must pass over their entries.
        const bool shown = line >= m_firstShownLine && line < m_firstShownLine + m_shownLines;
        const float y = top - float(line - m_firstShownLine) * lineHeight;
        int32_t k = 0;
        int32_t consumed = 0;
        while (consumed < record.count && entryIndex < m_glyphCacheSize) {
            qzGlyphCacheEntry& entry = m_glyphCache[entryIndex];
            if (shown && m_firstShownGlyph < 0) m_firstShownGlyph = entryIndex;
            entry.colour = m_colour;
            if (entry.IsTag() && !m_raw) {
                qzTextTag* tag = static_cast<qzTextTag*>(const_cast<void*>(entry.item));
                entry.x = lineX;
                entry.y = y;
                entry.z = 0.0f;
                const bool open = (entry.flags & qzGlyphCacheEntry::kEntry_OpenTag) != 0;
                // An open tag with a width counts as one visible item when text is revealed;
                // closing tags and tags without width do not count.
                entry.visible = open && entry.advance != 0.0f;
                if (open) {
                    tag->Apply(this, line);
                    lineX += entry.advance;
                } else {
                    tag->Restore(this, entryIndex);
                }
                const int32_t length = open ? tag->m_openLength : tag->m_closeLength;
                k += length;
                consumed += length;
            } else {
                entry.visible = true;
                lineX += entry.kerning;
                float gx = lineX, gy = y;
                // Each glyph in a wave takes the next angle: with increment 0.5 they use phase,
                // phase + 0.5, phase + 1.0. The accumulator runs on over line ends and restarts
                // after a glyph that neither waves nor bobs.
                if (m_waveOn && m_amplitude != 0.0f) {
                    gy += m_amplitude * std::sin(accumulator + m_phase);
                    accumulator += m_increment;
                } else if (m_bobOn) {
                    // Neighbours bob in opposite directions and swap as n passes 60. At phase 0.5
                    // n is 30 and even k gets +amplitude; at 1.5 n is 90 and odd k does. k
                    // includes tag lengths, so a tag of odd length shifts the pattern.
                    const int32_t n = int32_t(m_phase * 60.0f) % 120;
                    gy += (((n > 60 ? 1 : 0) + k) % 2 == 0) ? m_amplitude : -m_amplitude;
                } else {
                    accumulator = 0.0f;
                }
                if (m_shakeOn) {
                    const float dx = qzRandomRange(-m_shakeX, m_shakeX);
                    const float dy = qzRandomRange(-m_shakeY, m_shakeY);
                    gx += dx;
                    gy += dy;
                }
                entry.x = gx;
                entry.y = gy;
                entry.z = 0.0f;
                lineX += entry.advance;
                ++k;
                ++consumed;
            }
            if (shown) ++m_shownGlyphCount;
            ++entryIndex;
        }
    }

    if (!m_baked) {
        if (m_bakedBuffer) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_bakedBuffer);
        m_bakedBuffer = nullptr;
        m_colour = savedColour;
        return;
    }
    BuildBaked();
    m_colour = savedColour;
}

// Writes the shown glyphs into one static buffer, counting first to size it. Both loops skip the
// same entries, so the vertices written match the count. A vertex holds position and texture
// coordinates but no colour, so entry colours do not reach baked text.
void qzRenderObjectFont::BuildBaked() {
    const qzTexture* page = nullptr;
    uint32_t visibleGlyphs = 0;
    uint32_t textureCount = 0;
    for (int32_t i = 0; i < m_shownGlyphCount; ++i) {
        const qzGlyphCacheEntry& entry = m_glyphCache[m_firstShownGlyph + i];
        if (entry.IsTag() || !entry.item) continue;
        const qzGlyph* glyph = static_cast<const qzGlyph*>(entry.item);
        if (glyph->page != page) {
            page = glyph->page;
            ++textureCount;
        }
        ++visibleGlyphs;
    }
    QZ_ASSERT(textureCount <= 1, "This only works with single texture fonts right now...yell loud if we need more");
    if (m_bakedBuffer) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_bakedBuffer);
    m_bakedBuffer = nullptr;
    m_bakedPage = page;
    if (visibleGlyphs == 0) return;
    m_bakedBuffer = new qzVertexBuffer(kVertexLayout_PosTex, visibleGlyphs * qzFont::kVerticesPerGlyph, GL_STATIC_DRAW);
    float* out = static_cast<float*>(m_bakedBuffer->GetBuffer());
    const float scale = GetSnapScale();
    for (int32_t i = 0; i < m_shownGlyphCount; ++i) {
        const qzGlyphCacheEntry& entry = m_glyphCache[m_firstShownGlyph + i];
        if (entry.IsTag() || !entry.item) continue;
        const qzGlyph* glyph = static_cast<const qzGlyph*>(entry.item);
        const float* quad = m_currentFont->GetGlyphVertices(glyph->vertexSlot);
        float nudgeX = 0.0f, nudgeY = 0.0f;
        if (m_snapToPixels) {
            nudgeX = Nudge(quad[0] + entry.x, scale);
            nudgeY = Nudge(quad[1] + entry.y, scale);
        }
        for (uint32_t v = 0; v < qzFont::kVerticesPerGlyph; ++v) {
            const float* in = quad + v * kPosTexFloats;
            float x = in[0] + entry.x, y = in[1] + entry.y;
            if (m_snapToPixels) {
                x = Snap(x, scale, nudgeX);
                y = Snap(y, scale, nudgeY);
            }
            out[0] = x;
            out[1] = y;
            out[2] = 0.0f;
            out[3] = in[3];
            out[4] = in[4];
            out += kPosTexFloats;
        }
    }
    m_bakedBuffer->m_vertexCount = visibleGlyphs * qzFont::kVerticesPerGlyph;
    m_bakedBuffer->Upload();
}

// An alpha below 255 can stand for a position in a palette. The palette is found by its first
// pixel, whose red, green and blue must equal the colour's low 24 bits; the first match wins.
// Without a match the colour comes back unchanged.
uint32_t qzRenderObjectFont::MapColour(uint32_t colour) const {
    const uint32_t alpha = colour >> 24;
    if (!m_palettes || m_paletteCount <= 0 || alpha >= 255) return colour;
    for (int32_t i = 0; i < m_paletteCount; ++i) {
        const qzTexture* palette = m_palettes[i];
        const uint8_t* pixels = palette ? palette->GetPixels() : nullptr;
        if (!pixels || palette->GetFormat() != qzTexture::kFormat_RGBA) continue;
        const uint32_t first = uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16;
        if (first != (colour & 0x00FFFFFFu)) continue;
        const float size = palette->m_paletteEntryCount > 0.0f ? palette->m_paletteEntryCount : float(palette->GetWidth());
        // Alpha 128 with 16 entries gives 0.498 * 16 = 7.97, so index 7. Alpha 0 gives 16, which
        // the next line holds to 15 in a palette 16 pixels wide.
        uint32_t index = uint32_t((1.0f - float(alpha) / 255.0f) * size);
        if (index >= palette->GetWidth()) index = palette->GetWidth() - 1;
        const uint8_t* p = pixels + size_t(index) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return colour;
}

// n counts cache entries, so a tag takes a number just as a character does. Out of range answers
// the zero vector.
qzVec3 qzRenderObjectFont::GetGlyphPosition(int32_t n) const {
    if (!m_glyphCache || n < 0 || n >= m_glyphCacheSize) return qzVec3{0.0f, 0.0f, 0.0f};
    return qzVec3{m_glyphCache[n].x, m_glyphCache[n].y, m_glyphCache[n].z};
}

// Answers the cache index one past the last entry to draw. Only visible entries use up
// m_revealLimit, and spaces are visible: with limit 2, "A B" shows A and the space.
int32_t qzRenderObjectFont::GetRevealEnd() const {
    if (m_firstShownGlyph < 0) return 0;
    const int32_t end = m_firstShownGlyph + m_shownGlyphCount;
    uint32_t passed = 0;
    int32_t i = m_firstShownGlyph;
    for (; i < end && passed < m_revealLimit; ++i) {
        if (m_glyphCache[i].visible) ++passed;
    }
    return i;
}

void qzRenderObjectFont::Draw() {
    if (!m_enabled || !m_text || !m_text[0] || !m_currentFont) return;
    if (m_drawStep != 0.0f) Update(m_drawStep);
    // When no glyph is shown m_firstShownGlyph is -1; leaving here keeps DrawGlyphRuns from
    // starting at that index.
    if ((m_colour >> 24) == 0 || m_shownGlyphCount == 0) return;
    const qzRenderPass* pass = qzRenderPass::GetCurrent();
    qzCamera* camera = pass ? pass->GetCamera(m_cameraIndex) : nullptr;
    if (!camera) return;
    const qzMatrix4& viewProjection = camera->GetViewProjection();

    qzRenderDevice* device = qzRenderDevice::Get();
    qzShader::GetSlot(qzShader::kSlot_Font)->Use();
    qzMatrix4 wvp;
    qzMatrix4::Multiply(wvp, viewProjection, m_world);
    device->SetMatrixWVP(wvp);
    uint32_t tint = MapColour(m_colour);
    device->SetUniformColour(tint, "g_tint");
    device->BindIndexBuffer(device->GetQuadIndexBuffer());

    // The filter is texture state: it is set on each page once bound, never on what was bound before. Snapped text
    // draws nearest and hands its page back linear.
    const GLint filter = m_snapToPixels ? GL_NEAREST : GL_LINEAR;
    bool bound = false;
    if (m_baked && m_bakedBuffer) {
        device->BindVertexBuffer(m_bakedBuffer);
        device->BindTexture(0, m_bakedPage);
        device->SetTextureFilter(0, filter);
        bound = true;
        // The whole buffer goes out in one draw with the object's tint: 10 glyphs make 60 indices.
        // m_revealLimit plays no part on this path.
        device->DrawIndexed(0, m_bakedBuffer->m_vertexCount / qzFont::kVerticesPerGlyph * kIndicesPerGlyph);
    } else {
        bound = DrawGlyphRuns(viewProjection, filter, tint);
    }
    if (bound && m_snapToPixels) device->SetTextureFilter(0, GL_LINEAR);
}

// The shown glyphs placed in the world on the CPU, into the device's quad stream, and drawn as runs: one draw for
// each stretch of glyphs of one page and one colour. Each glyph keeps the object's rotation and scale about its
// own place, as it would with a matrix of its own.
bool qzRenderObjectFont::DrawGlyphRuns(const qzMatrix4& viewProjection, GLint filter, uint32_t tint) {
    qzRenderDevice* device = qzRenderDevice::Get();
    const float scale = GetSnapScale();
    const int32_t end = GetRevealEnd();
    const float ox = GetX(), oy = GetY();
    const qzMatrix4& m = m_world;
    device->SetMatrixWVP(viewProjection);
    const qzTexture* boundPage = nullptr;
    bool bound = false;
    int32_t i = m_firstShownGlyph;
    while (i < end) {
        // The glyphs the next reservation holds: as many drawable ones as one draw may take.
        uint32_t quads = 0;
        int32_t stop = i;
        // Entries that need no quad still fall inside the range. quads starts at 0, so stop moves
        // past i and the outer loop makes progress.
        for (; stop < end && quads < qzRenderDevice::kStreamQuads; ++stop) {
            const qzGlyphCacheEntry& entry = m_glyphCache[stop];
            if (!entry.IsTag() && entry.item && static_cast<const qzGlyph*>(entry.item)->page) ++quads;
        }
        uint32_t firstVertex = 0;
        float* out = quads ? device->ReserveStreamQuads(quads, &firstVertex) : nullptr;
        if (out) {
            for (int32_t g = i; g < stop; ++g) {
                const qzGlyphCacheEntry& entry = m_glyphCache[g];
                if (entry.IsTag() || !entry.item) continue;
                const qzGlyph* glyph = static_cast<const qzGlyph*>(entry.item);
                if (!glyph->page) continue;
                float x = entry.x + ox, y = entry.y + oy;
                if (m_snapToPixels) {
                    x = Snap(x, scale, 0.0f);
                    y = Snap(y, scale, 0.0f);
                }
                const float* quad = m_currentFont->GetGlyphVertices(glyph->vertexSlot);
                for (uint32_t v = 0; v < qzFont::kVerticesPerGlyph; ++v, quad += kPosTexFloats, out += kPosTexFloats) {
                    // Only the glyph's corners pass through the matrix; the layout offset is just
                    // added. With the object at x 100 and a scale of 2, a glyph at entry.x 10
                    // still sits at 110, drawn twice as large.
                    out[0] = m.m[0][0] * quad[0] + m.m[0][1] * quad[1] + m.m[0][2] * quad[2] + x;
                    out[1] = m.m[1][0] * quad[0] + m.m[1][1] * quad[1] + m.m[1][2] * quad[2] + y;
                    out[2] = m.m[2][0] * quad[0] + m.m[2][1] * quad[1] + m.m[2][2] * quad[2] + m.m[2][3];
                    out[3] = quad[3];
                    out[4] = quad[4];
                }
            }
            device->CommitStreamQuads(firstVertex, quads);
            device->BindIndexBuffer(device->GetQuadIndexBuffer());
        }
        // The runs, in the order the glyphs were written; colours change between glyphs as they did.
        uint32_t runStart = firstVertex / 4, runQuads = 0;
        // Must run before a colour or page change, because the quads gathered so far belong to the
        // state now set. Red, red, blue from quad 10 gives 12 indices at 60, then 6 at 72.
        auto flush = [&]() {
            if (runQuads) device->DrawIndexed(runStart * kIndicesPerGlyph, runQuads * kIndicesPerGlyph);
            runStart += runQuads;
            runQuads = 0;
        };
        for (int32_t g = i; g < stop; ++g) {
            const qzGlyphCacheEntry& entry = m_glyphCache[g];
            if (entry.IsTag() || !entry.item) continue;
            const qzGlyph* glyph = static_cast<const qzGlyph*>(entry.item);
            if (entry.colour != tint) {
                flush();
                tint = entry.colour;
                device->SetUniformColour(MapColour(tint), "g_tint");
            }
            if (!glyph->page) continue;
            if (glyph->page != boundPage) {
                flush();
                device->BindTexture(0, glyph->page);
                device->SetTextureFilter(0, filter);
                boundPage = glyph->page;
                bound = true;
            }
            if (out) ++runQuads;
        }
        flush();
        i = stop;
    }
    return bound;
}
