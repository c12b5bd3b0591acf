/*
 * Turns the objects a frame drew into flat boxes in screen pixels and looks for text that is cut,
 * covered or left as a placeholder. Recorder is the passes' draw observer for as long as it lives,
 * and at a frame's end it hands the drawn pairs to Collect. Collect projects them through their
 * cameras into text, element and mask items, and Faults compares each text with the items after
 * it. Position in the list is what "on top" means here, so items must stay in draw order. Shapes
 * come from CPU copies of vertices and texels, not from the screen.
 */
#include "support/qzScreenLayout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <typeinfo>

#include "qzCamera.h"
#include "qzFont.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectCapture.h"
#include "qzRenderObjectFont.h"
#include "qzRenderObjectShape.h"
#include "qzRenderObjectSprite.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

namespace screen_layout {

namespace {

// Passes whose cameras look at the screen, not the world.
bool ScreenPass(uint32_t pass) {
    return pass == qzRenderPass::kPass_Hud || pass == qzRenderPass::kPass_Screen || pass == qzRenderPass::kPass_Overlay;
}

bool WorldPass(uint32_t pass) {
    return pass == qzRenderPass::kPass_World || pass == qzRenderPass::kPass_WorldSeeThrough ||
           pass == qzRenderPass::kPass_WorldSeeThrough2;
}

struct Box {
    // Starts inside out, so the first point added sets all four sides.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void Add(float x, float y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // A box no point reached is empty, and so is one without area: (10,5) and (30,5) alone give y0
    // == y1.
    bool Empty() const { return !(x1 > x0) || !(y1 > y0); }
};

// A world point under the camera's matrix, in pixels of a width x height screen; false behind the camera.
bool ToScreen(const qzMatrix4& vp, float x, float y, float z, float width, float height, float* sx, float* sy) {
    // The matrix is indexed row first and multiplies a column vector; the depth row is left out
    // because only the place on the screen is wanted.
    const float(&m)[4][4] = vp.m;
    const float cx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
    const float cy = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
    const float cw = m[3][0] * x + m[3][1] * y + m[3][2] * z + m[3][3];
    // At or behind the camera the division would mirror the point or blow up. In front, cx / cw
    // runs from -1 at the left edge to 1 at the right, so 0.5 on a 1280 wide screen lands at 960;
    // y is flipped because pixels count downwards.
    if (!(cw > 0.0f)) return false;
    *sx = (cx / cw + 1.0f) * 0.5f * width, *sy = (1.0f - cy / cw) * 0.5f * height;
    return true;
}

void AddPoint(Box* box, const qzMatrix4& vp, float x, float y, float z, float width, float height) {
    float sx = 0.0f, sy = 0.0f;
    // Points behind the camera are left out, so the box spans only the points in front of it.
    if (ToScreen(vp, x, y, z, width, height, &sx, &sy)) box->Add(sx, sy);
}

// An element of textured vertices (position and texture coordinate): its box, and the texture coordinates
// at the box's corners, taken from the vertices nearest to them (the interface's quads are not turned).
bool TexturedItem(const float* in, uint32_t count, const qzMatrix4& wvp, float width, float height, Item* item) {
    Box box;
    float near0 = INFINITY, near1 = INFINITY;
    std::vector<std::array<float, 4>> points;
    for (uint32_t v = 0; v < count; ++v, in += kPosTexFloats) {
        float sx = 0.0f, sy = 0.0f;
        if (!ToScreen(wvp, in[0], in[1], in[2], width, height, &sx, &sy)) continue;
        box.Add(sx, sy);
        points.push_back({sx, sy, in[3], in[4]});
    }
    if (box.Empty()) return false;
    item->box = {box.x0, box.y0, box.x1, box.y1};
    // This needs a second pass, because the corners are known only once all points are in the box.
    // Distance is the sum of the x and y gaps, and on a tie the earlier vertex wins.
    for (const auto& p : points) {
        const float d0 = std::fabs(p[0] - box.x0) + std::fabs(p[1] - box.y0);
        const float d1 = std::fabs(p[0] - box.x1) + std::fabs(p[1] - box.y1);
        if (d0 < near0) near0 = d0, item->u0 = p[2], item->v0 = p[3];
        if (d1 < near1) near1 = d1, item->u1 = p[2], item->v1 = p[3];
    }
    return true;
}

// The share of the rectangle (inside the element's box) whose texels cover what lies below.
float OpaqueShare(const Item& element, const Rect& r) {
    const qzTexture* texture = element.texture;
    const uint8_t* pixels = texture ? texture->GetPixels() : nullptr;
    // Without texels to look at, the element counts as covering everything; masks and elements
    // that are not quads come this way.
    if (!pixels || texture->GetWidth() == 0 || texture->GetHeight() == 0) return 1.0f;
    // RGBA texels are judged by their alpha, with 128 as the limit; any other format is read as
    // one byte per texel, where each value but 0 covers.
    const bool rgba = texture->GetFormat() == qzTexture::kFormat_RGBA;
    const float w = element.box.Width(), h = element.box.Height();
    constexpr int kSamples = 12;
    int opaque = 0, all = 0;
    for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
            // Samples sit in the middle of a 12 by 12 grid: across a rectangle 24 pixels wide they
            // fall at 1, 3, 5 and so on up to 23.
            const float x = r.x0 + (float(i) + 0.5f) * r.Width() / kSamples;
            const float y = r.y0 + (float(j) + 0.5f) * r.Height() / kSamples;
            const float fx = (x - element.box.x0) / w, fy = (y - element.box.y0) / h;
            // The spot's place in the element's box is carried over to the texture linearly, which
            // also handles mirrored quads, where u1 is less than u0.
            const float u = element.u0 + (element.u1 - element.u0) * fx, v = element.v0 + (element.v1 - element.v0) * fy;
            // Coordinates outside the texture are held at its edge: u = 1 on a width of 64 gives
            // 64, which becomes texel 63.
            const uint32_t tx = std::min(texture->GetWidth() - 1, uint32_t(std::max(0.0f, u) * float(texture->GetWidth())));
            const uint32_t ty = std::min(texture->GetHeight() - 1, uint32_t(std::max(0.0f, v) * float(texture->GetHeight())));
            const size_t at = size_t(ty) * texture->GetWidth() + tx;
            opaque += rgba ? pixels[at * 4 + 3] >= 128 : pixels[at] != 0;
            ++all;
        }
    }
    return float(opaque) / float(all);
}

// The glyph quads as the font's draw places them, less the padding its glyphs carry around their ink.
bool TextBox(const qzRenderObjectFont& font, const qzMatrix4& vp, float width, float height, Box* box) {
    if (!font.m_enabled || !font.GetText() || !font.GetText()[0] || !font.m_currentFont) return false;
    // The top byte of the colour is alpha, so fully transparent text gives no item.
    if ((font.m_colour >> 24) == 0) return false;
    const qzFont* face = font.m_currentFont;
    const float* padding = face->GetPadding();  // up, right, down, left, in pixels
    const float unit = qzFont::kPixelsToWorld;
    if (font.GetShownGlyphCount() == 0 || !font.GetGlyphCache()) return false;
    const qzMatrix4& m = font.m_world;
    qzMatrix4 bakedVp;
    qzMatrix4::Multiply(bakedVp, vp, m);
    const float ox = font.GetX(), oy = font.GetY();
    const int32_t end = font.GetRevealEnd();
    // A negative first index means no turn of the loop, and the box then stays empty.
    for (int32_t g = font.GetFirstShownGlyph(); g >= 0 && g < end; ++g) {
        const qzGlyphCacheEntry& entry = font.GetGlyphCache()[g];
        if (entry.IsTag() || !entry.item) continue;
        const qzGlyph* glyph = static_cast<const qzGlyph*>(entry.item);
        // A space shows no ink and would only widen the run's box.
        if (!glyph->page || glyph->code == ' ') continue;
        const float* quad = face->GetGlyphVertices(glyph->vertexSlot);
        float lx0 = INFINITY, ly0 = INFINITY, lx1 = -INFINITY, ly1 = -INFINITY;
        for (uint32_t v = 0; v < qzFont::kVerticesPerGlyph; ++v) {
            const float* q = quad + v * kPosTexFloats;
            lx0 = std::min(lx0, q[0]), lx1 = std::max(lx1, q[0]), ly0 = std::min(ly0, q[1]), ly1 = std::max(ly1, q[1]);
        }
        if (!(lx1 > lx0) || !(ly1 > ly0)) continue;
        // The padding is in pixels and the quads in world units. Glyph y grows upwards, so the
        // down padding comes off the low edge and the up padding off the high one; a quad that is
        // nothing but padding is dropped below.
        lx0 += padding[3] * unit, lx1 -= padding[1] * unit, ly0 += padding[2] * unit, ly1 -= padding[0] * unit;
        if (!(lx1 > lx0) || !(ly1 > ly0)) continue;
        // A baked text's glyphs stand where its matrix puts the laid-out quads; the others each keep the
        // matrix's turn and scale about their own place.
        const float x = entry.x + ox, y = entry.y + oy;
        // All four corners are projected, because under a turning matrix two opposite ones would
        // not bound the glyph.
        for (float qx : {lx0, lx1}) {
            for (float qy : {ly0, ly1}) {
                if (font.m_baked) AddPoint(box, bakedVp, qx + entry.x, qy + entry.y, 0.0f, width, height);
                else AddPoint(box, vp, m.m[0][0] * qx + m.m[0][1] * qy + x, m.m[1][0] * qx + m.m[1][1] * qy + y,
                              m.m[2][0] * qx + m.m[2][1] * qy + m.m[2][3], width, height);
            }
        }
    }
    return !box->Empty();
}

// The sprite's vertices on the CPU, or null.
const float* SpriteVertices(const qzRenderObjectSprite& sprite) {
    // A sprite under half opacity is not collected, so it can neither hide text nor be reported.
    if (!sprite.IsDrawable() || sprite.m_colour[3] < 128) return nullptr;
    const qzVertexBuffer* buffer = sprite.m_vertexBuffer;
    const float* in = static_cast<const float*>(buffer->GetBuffer());
    // The drawn range is checked against the number of vertices the buffer can hold, since the
    // callers read straight from the pointer this returns.
    if (!in || buffer->GetLayout() != kVertexLayout_PosTex ||
        uint32_t(sprite.m_firstVertex) + sprite.m_vertexCount > buffer->GetSize() / buffer->GetStride())
        return nullptr;
    return in + size_t(sprite.m_firstVertex) * kPosTexFloats;
}

// Each quad of the sprite an element of its own (the pieces of one image, or an emitter's particles; specks of
// sparkle and dust smaller than a tile pass over what they like and are gone again).
void AddSprite(const qzRenderObjectSprite& sprite, const qzMatrix4& vp, uint32_t pass, bool particles, Frame* frame) {
    constexpr float kSpeck = 6.0f;
    const float* in = SpriteVertices(sprite);
    if (!in) return;
    qzMatrix4 wvp;
    qzMatrix4::Multiply(wvp, vp, sprite.m_world);
    // A count divisible by 4 is read as separate quads: 8 vertices give two items. Another count,
    // such as 6, is one element of all its vertices. A count of 0 picks a step of 4, so the step
    // is never 0 and the loop ends at once.
    const uint32_t step = sprite.m_vertexCount % 4 == 0 ? 4 : sprite.m_vertexCount;
    for (uint32_t q = 0; q + step <= sprite.m_vertexCount; q += step) {
        Item item;
        item.kind = Item::kElement;
        item.pass = pass;
        item.alpha = sprite.m_colour[3] / 255.0f;
        // Two corner coordinates describe a quad but not a freer shape, which therefore goes
        // without a texture and counts as solid in OpaqueShare.
        item.texture = step == 4 ? sprite.m_texture : nullptr;
        if (!TexturedItem(in + size_t(q) * kPosTexFloats, step, wvp, frame->width, frame->height, &item)) continue;
        if (particles && (item.box.Width() < kSpeck || item.box.Height() < kSpeck)) continue;
        // Marks the quad as something HiddenWhole accepts as cover; ordinary sprites are not
        // accepted there.
        item.tile = particles;
        item.source = typeid(sprite).name() + std::string(" ") + std::to_string(sprite.m_vertexCount);
        frame->items.push_back(std::move(item));
    }
}

// Answers the shared area. Width and height are set in either case and are negative when the boxes
// lie apart: 0 to 10 against 8 to 20 gives a width of 2, against 15 to 20 gives -5.
float Overlap(const Rect& a, const Rect& b, float* w, float* h) {
    *w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    *h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return *w > 0.0f && *h > 0.0f ? *w * *h : 0.0f;
}

// Whether every spot of item i's box lies under a mask or an opaque tile drawn after it.
bool HiddenWhole(const Frame& frame, size_t i) {
    // The box is tested at 36 spots, the centres of a 6 by 6 grid: a box 60 wide is tried at 5, 15
    // and so on up to 55. Different items may cover different spots, and one bare spot settles it.
    const Rect& r = frame.items[i].box;
    constexpr int kSamples = 6;
    for (int j = 0; j < kSamples; ++j) {
        for (int k = 0; k < kSamples; ++k) {
            const float x = r.x0 + (float(k) + 0.5f) * r.Width() / kSamples, y = r.y0 + (float(j) + 0.5f) * r.Height() / kSamples;
            // A rectangle a fiftieth of a pixel wide lets OpaqueShare judge practically a single
            // point.
            const Rect spot{x - 0.01f, y - 0.01f, x + 0.01f, y + 0.01f};
            // The search begins after item i, since what was drawn earlier lies beneath it.
            const bool covered = std::any_of(frame.items.begin() + long(i) + 1, frame.items.end(), [&](const Item& later) {
                if (later.kind != Item::kMask && !later.tile) return false;
                if (x < later.box.x0 || x > later.box.x1 || y < later.box.y0 || y > later.box.y1) return false;
                return later.kind == Item::kMask || OpaqueShare(later, spot) >= 0.5f;
            });
            if (!covered) return false;
        }
    }
    return true;
}

std::string Upper(const std::string& text) {
    std::string out = text;
    // The cast matters: toupper is undefined for the negative values that bytes above 127 can have
    // as plain char.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Quote(const Item& item) { return "\"" + item.text + "\" at " + item.box.Describe(); }

}  // namespace

std::string Rect::Describe() const {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f)-(%.0f,%.0f)", x0, y0, x1, y1);
    return text;
}

Frame Collect(const std::vector<std::pair<const qzRenderPass*, const qzRenderObject*>>& drawn, bool menu) {
    Frame frame;
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    frame.width = float(width), frame.height = float(height);
    for (const auto& [pass, object] : drawn) {
        const uint32_t index = pass->GetIndex();
        // World passes count only for a menu; otherwise their objects are left out.
        if (!ScreenPass(index) && !(menu && WorldPass(index))) continue;
        qzCamera* camera = pass->GetCamera(object->m_cameraIndex);
        if (!camera) continue;
        const qzMatrix4& vp = camera->GetViewProjection();
        Item item;
        item.pass = index;
        Box box;
        if (const auto* font = dynamic_cast<const qzRenderObjectFont*>(object)) {
            if (!TextBox(*font, vp, frame.width, frame.height, &box)) continue;
            item.kind = Item::kText;
            // A negative length is taken as 0, and the text is then cut at the first null
            // character so that comparisons see only what comes before it.
            item.text.assign(font->GetText(), size_t(std::max(font->GetTextLength(), 0)));
            item.text = item.text.substr(0, item.text.find('\0'));
            if (font->m_upperCase) item.text = Upper(item.text);
            item.alpha = float(font->m_colour >> 24) / 255.0f;
        } else if (const auto* sprite = dynamic_cast<const qzRenderObjectSprite*>(object)) {
            // An emitter's quads are the tiles of a notice's frame or a menu's box, or particles.
            AddSprite(*sprite, vp, index, dynamic_cast<const qzParticleEffectAnimRenderer*>(object) != nullptr, &frame);
            // AddSprite has already added its own items, one for each quad it kept, so the shared
            // ending below is not for sprites.
            continue;
        } else if (const auto* shape = dynamic_cast<const qzRenderObjectShape*>(object)) {
            // Each filled box is two triangles, six vertices of position and colour.
            const qzVertexBuffer* buffer = shape->m_triangleBuffer;
            const uint8_t* in = buffer ? static_cast<const uint8_t*>(buffer->GetBuffer()) : nullptr;
            if (!in || buffer->GetLayout() != kVertexLayout_PosColour) continue;
            qzMatrix4 wvp;
            qzMatrix4::Multiply(wvp, vp, shape->m_world);
            const uint32_t stride = buffer->GetStride();
            // Vertices left over after the last full six are ignored: 14 make two boxes.
            for (uint32_t first = 0; first + 6 <= buffer->m_vertexCount; first += 6) {
                Box quad;
                uint8_t alpha = 255;
                for (uint32_t v = first; v < first + 6; ++v) {
                    float position[3];
                    // The buffer is raw bytes, so the position is copied out rather than read
                    // through a float pointer.
                    std::memcpy(position, in + size_t(v) * stride, sizeof position);
                    // The position fills bytes 0 to 11 and the colour 12 to 15, with alpha last.
                    // The lowest of the six alphas is kept, so one faint corner rules the whole
                    // box out as a mask.
                    alpha = std::min(alpha, in[size_t(v) * stride + 15]);
                    AddPoint(&quad, wvp, position[0], position[1], position[2], frame.width, frame.height);
                }
                if (quad.Empty() || alpha < 128) continue;
                Item mask;
                mask.kind = Item::kMask;
                mask.pass = index;
                mask.alpha = alpha / 255.0f;
                mask.box = {quad.x0, quad.y0, quad.x1, quad.y1};
                frame.items.push_back(std::move(mask));
            }
            continue;
        } else {
            continue;
        }
        // Only text gets this far; sprites and shapes have added their items above.
        item.box = {box.x0, box.y0, box.x1, box.y1};
        frame.items.push_back(std::move(item));
    }
    return frame;
}

std::string Describe(const Frame& frame) {
    std::string out;
    for (const Item& item : frame.items) {
        const char* kind = item.kind == Item::kText ? " text " : item.kind == Item::kMask ? " mask at " : " element at ";
        out += "  pass " + std::to_string(item.pass) + kind + (item.kind == Item::kText ? Quote(item) : item.box.Describe()) + " " + item.source + "\n";
    }
    return out;
}

std::vector<std::string> Faults(const Frame& frame, const std::vector<Notice>& notices) {
    std::vector<std::string> faults;
    // Each text a notice promises must be the whole of some text item, with case ignored; being
    // part of a longer run is not enough.
    for (const Notice& notice : notices) {
        if (notice.texts.empty()) faults.push_back("a notice with no text: " + notice.name);
        for (const std::string& text : notice.texts) {
            const bool shown = std::any_of(frame.items.begin(), frame.items.end(), [&](const Item& item) {
                return item.kind == Item::kText && Upper(item.text) == Upper(text);
            });
            if (!shown) faults.push_back("a notice's text not shown: " + notice.name + " \"" + text + "\"");
        }
    }
    const float screenArea = frame.width * frame.height;
    // A sliver: what a pixel's rounding or a glyph's overhang leaves.
    constexpr float kSliver = 1.5f;
    // In square pixels, the cap on how much of a run may be covered. A run of 20 by 3 allows a
    // tenth, 6; from an area of 80 upwards the cap of 8 holds, so a long line cannot lose a glyph
    // unnoticed.
    constexpr float kGlyphArea = 8.0f;
    // Finds capitals followed by a two-digit number with a leading zero: "MENU_TITLE 07" matches,
    // while "LEVEL 10", "ITEM 007" and "SCORE: 05" do not.
    static const std::regex kKeyWithNumber("(^|[^A-Za-z])[A-Z][A-Z_]*[_ ]0[0-9]([^0-9]|$)");
    // "PAGE 3" matches, but "HOMEPAGE 3" does not, because no letter may stand before the word.
    static const std::regex kPageNumber("(^|[^A-Za-z])PAGE [0-9]+");
    static const std::regex kQuoted("\"([^\"]+)\"");
    for (size_t i = 0; i < frame.items.size(); ++i) {
        const Item& item = frame.items[i];
        if (item.kind != Item::kText) continue;
        const Rect& r = item.box;
        // A run that masks and boxes of tiles drawn after it cover whole is hidden on purpose: a list's row
        // scrolled out of its window, a menu under a modal notice.
        if (HiddenWhole(frame, i)) continue;
        // A word that touches the screen's edge reads as cut.
        constexpr float kMargin = 1.0f;
        if (r.x0 < kMargin || r.y0 < kMargin || r.x1 > frame.width - kMargin || r.y1 > frame.height - kMargin)
            faults.push_back("text off the screen: " + Quote(item));
        // The patterns are tried on capitals, so "Page 3" is found as well; the test for digits
        // spares the regex search for texts that cannot match.
        const std::string upper = Upper(item.text);
        const bool digits = upper.find_first_of("0123456789") != std::string::npos;
        if (digits && (std::regex_search(upper, kKeyWithNumber) || std::regex_search(upper, kPageNumber)))
            faults.push_back("placeholder text: " + Quote(item));
        std::smatch quoted;
        // Only the first quoted part is compared, with case ignored: a text holding "Lantern" in
        // quotes is reported when another item reads LANTERN and nothing more.
        if (item.text.find('"') != std::string::npos && std::regex_search(item.text, quoted, kQuoted)) {
            const std::string name = Upper(quoted[1].str());
            for (const Item& other : frame.items) {
                if (&other != &item && other.kind == Item::kText && Upper(other.text) == name)
                    faults.push_back("a description repeating its name: " + Quote(item));
            }
        }
        // Starting after i takes each pair once, with the item underneath as the one in danger.
        for (size_t j = i + 1; j < frame.items.size(); ++j) {
            const Item& later = frame.items[j];
            float w = 0.0f, h = 0.0f;
            const float area = Overlap(r, later.box, &w, &h);
            // Boxes that lie apart have a negative width or height and leave here too.
            if (w <= kSliver || h <= kSliver) continue;
            if (later.kind == Item::kText) {
                // The same string drawn again close by is its shadow or outline.
                if (later.text != item.text) faults.push_back("text over text: " + Quote(item) + " and " + Quote(later));
                continue;
            }
            // Backdrops and fades over the whole screen are not what hides a word.
            const Rect screen{0.0f, 0.0f, frame.width, frame.height};
            float sw = 0.0f, sh = 0.0f;
            // Overlap clips the element to the screen first, so a backdrop larger than the screen
            // is measured by its visible part. At 1280 by 720 the limit is 552960 square pixels: a
            // full-width panel 400 high, 512000, is still checked.
            if (Overlap(later.box, screen, &sw, &sh) >= 0.6f * screenArea) continue;
            // More than a sliver of a word: a tenth of a short run, or a glyph's worth of a long line.
            if (area > std::min(0.1f * r.Width() * r.Height(), kGlyphArea) && OpaqueShare(later, {std::max(r.x0, later.box.x0), std::max(r.y0, later.box.y0),
                                                                        std::min(r.x1, later.box.x1), std::min(r.y1, later.box.y1)}) >= 0.5f)
                faults.push_back("text under an element drawn after it: " + Quote(item) + " under " + later.box.Describe());
        }
    }
    return faults;
}

// The observer found here is put back by the destructor, so recorders that overlap must end in the
// reverse order of their making.
Recorder::Recorder() : m_before(qzRenderPass::s_drawObserver) { qzRenderPass::s_drawObserver = this; }

Recorder::~Recorder() { qzRenderPass::s_drawObserver = m_before; }

void Recorder::FrameBegins() {
    m_drawn.clear();
    // Read as the frame begins and handed to the callback with that frame's items.
    m_picture = qzRenderObjectCapture::IsRequested();
}

void Recorder::FrameEnds() {
    // Collect follows the bare pointers gathered during the frame, so it runs before the list is
    // cleared. The items still point at textures, which must be alive while the callback uses
    // them.
    if (m_onFrame) m_onFrame(Collect(m_drawn, m_menu), m_picture);
    m_drawn.clear();
}

}  // namespace screen_layout
