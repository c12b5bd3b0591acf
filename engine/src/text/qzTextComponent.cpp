/*
 * Settings go straight into the public fields of the font render object, and the setters only
 * store values. Update then does the frame's work in order: the base component first, then the
 * world matrix, then the object's own update, and last the linking into or out of the render pass.
 * The measuring and tag colour methods read the object's latest layout, so without one they answer
 * zero or false.
 */
#include "qzTextComponent.h"

#include <cstdarg>
#include <cstdio>

#include "qzAssert.h"
#include "qzRenderPass.h"
#include "qzTextTag.h"

namespace {
// Shared by every text component, as SetTextf's callers expect: formatted texts stay below its size.
char s_formatBuffer[qzTextComponent::kFormatBufferSize];
}  // namespace

uint32_t qzTextComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzTextComponent::qzTextComponent() { m_renderObject.m_drawStep = 0.0f; }

// The object is a member, so it has to leave the pass's list before its memory goes.
qzTextComponent::~qzTextComponent() { m_renderObject.m_listNode.Unlink(); }

void qzTextComponent::Setup(qzRenderPass* pass, const char* fontPath, const char* text, uint32_t colour,
                            uint32_t alignment, const qzVec3& scale, int32_t length, int32_t shownLines,
                            bool upperCase, bool ignoreAlternates, const qzTextBox& box) {
    m_pass = pass;
    m_renderObject.m_colour = colour;
    m_renderObject.m_alignment = alignment;
    m_renderObject.m_upperCase = upperCase;
    SetBox(box.type, box.width, box.height, box.fourth);
    // The scale is kept in m_scale as well, because Update copies m_scale over m_textScale; a
    // scale set only on the object would last until the next Update.
    m_scale = scale;
    m_renderObject.m_textScale = scale;
    m_renderObject.SetFont(fontPath, ignoreAlternates);
    m_renderObject.SetText(length, text, shownLines);
    m_visible = true;
    m_renderObject.m_enabled = true;
    m_renderObject.m_dirty = true;
}

void qzTextComponent::SetTextf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(s_formatBuffer, sizeof(s_formatBuffer), format, args);
    va_end(args);
    // After a failed conversion the buffer's content can't be relied on, so the text becomes
    // empty.
    if (written < 0) {
        s_formatBuffer[0] = 0;
    } else if (written >= int(sizeof(s_formatBuffer))) {
        // Too long for the buffer: shown cut, on a character boundary.
        qzLogOnce("formatted text cut", "", "Formatted text of %d bytes cut to %d\n", written,
                  int(sizeof(s_formatBuffer)) - 1);
        // Walks back over UTF-8 continuation bytes to the last lead byte and drops that character
        // if its bytes don't all fit. A three-byte character starting at index 2045 would need to
        // end at 2048, past the 2047 available, so the text is cut at 2045.
        size_t end = sizeof(s_formatBuffer) - 1;
        size_t lead = end;
        while (lead > 0 && (static_cast<uint8_t>(s_formatBuffer[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const uint8_t first = static_cast<uint8_t>(s_formatBuffer[lead - 1]);
            const size_t bytes = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead - 1 + bytes > end) end = lead - 1;
        }
        s_formatBuffer[end] = 0;
    }
    m_renderObject.SetText(0, s_formatBuffer, m_renderObject.m_shownLines);
}

void qzTextComponent::SetAlpha(float alpha) {
    // Expects alpha from 0 to 1 and truncates it: 0.5 gives 127, stored as 0x7F in the top byte
    // while the colour bytes stay.
    const uint32_t a = uint32_t(int32_t(alpha * 255.0f)) & 0xFF;
    m_renderObject.m_colour = (m_renderObject.m_colour & 0x00FFFFFFu) | (a << 24);
}

// Hiding unlinks at once, while showing takes effect in the next Update.
void qzTextComponent::SetVisible(bool visible) {
    m_visible = visible;
    if (!visible) {
        m_renderObject.m_listNode.Unlink();
        m_inPass = false;
    }
}

void qzTextComponent::ResetPass() {
    // Only unlinks here; a visible text is linked into the screen pass by the next Update.
    m_renderObject.m_listNode.Unlink();
    m_inPass = false;
    m_pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
}

void qzTextComponent::SetBox(int32_t type, float width, float height, float fourth) {
    m_renderObject.m_boxType = type;
    m_renderObject.m_boxWidth = width;
    m_renderObject.m_boxHeight = height;
    m_renderObject.m_boxFourth = fourth;
}

int32_t qzTextComponent::GetLineCount() const {
    const qzTextFormatResults* results = m_renderObject.GetResults();
    if (!results) return 0;
    return results->numLines < m_renderObject.m_shownLines ? results->numLines : m_renderObject.m_shownLines;
}

float qzTextComponent::GetTextWidth() const {
    const qzTextFormatResults* results = m_renderObject.GetResults();
    if (!results) return 0.0f;
    float widest = 0.0f;
    // Looks at every laid-out line, also those beyond m_shownLines, which GetLineCount leaves out.
    for (int32_t i = 0; i < results->numLines; ++i) {
        if (m_renderObject.GetLine(i).width > widest) widest = m_renderObject.GetLine(i).width;
    }
    return widest;
}

float qzTextComponent::GetTextHeight() const {
    const qzTextFormatResults* results = m_renderObject.GetResults();
    // totalHeight spans the steps between lines, one fewer than the lines, so one line height is
    // added: three lines of 0.5 give 1.0 + 0.5 = 1.5.
    return results ? results->totalHeight + results->lineHeight : 0.0f;
}

float qzTextComponent::GetLineWidth(int32_t index) const {
    const qzTextFormatResults* results = m_renderObject.GetResults();
    if (!results) return 0.0f;
    QZ_ASSERT_TEXT(index < results->numLines, "index < s32(m_renderObject.m_formatResults->numLines)");
    return m_renderObject.GetLine(index).width;
}

void qzTextComponent::Update(float dt) {
    m_visibleCopy = m_visible;
    qzRenderComponent::Update(dt);
    m_renderObject.m_textScale = m_scale;
    qzMatrix4& world = m_renderObject.m_world;
    world.SetIdentity();
    world.m[0][0] = m_scale.x;
    world.m[1][1] = m_scale.y;
    world.m[2][2] = m_scale.z;
    world.m[0][3] = m_position.x;
    world.m[1][3] = m_position.y;
    world.m[2][3] = m_position.z;
    m_renderObject.Update(dt);
    if (m_visible) {
        const char* text = m_renderObject.GetText();
        // An object already in a pass is not added again, and an empty text is not linked.
        if (!m_renderObject.IsInPass() && m_pass && text && text[0]) {
            qzRenderPass::AddRenderObject(m_pass, &m_renderObject);
            m_inPass = true;
        }
    } else {
        m_renderObject.m_listNode.Unlink();
        m_inPass = false;
    }
}

int32_t qzTextComponent::OverrideTagColours(uint32_t colour, bool release) {
    const qzGlyphCacheEntry* entries = m_renderObject.GetGlyphCache();
    int32_t reached = 0;
    for (int32_t i = 0; entries && i < m_renderObject.GetGlyphCacheSize(); ++i) {
        // Only opening entries count, so a tag with both an opening and a closing entry is reached
        // once.
        if (!(entries[i].flags & qzGlyphCacheEntry::kEntry_OpenTag) || !entries[i].item) continue;
        qzTextTag* tag = static_cast<qzTextTag*>(const_cast<void*>(entries[i].item));
        if (tag->m_type != qzTextTag::kType_Colour) continue;
        qzTextTagColour* tagColour = static_cast<qzTextTagColour*>(tag);
        tagColour->m_alternateColour = colour;
        tagColour->m_useAlternate = !release;
        ++reached;
    }
    return reached;
}

bool qzTextComponent::GetFirstTagColour(uint32_t* colour) const {
    const qzGlyphCacheEntry* entries = m_renderObject.GetGlyphCache();
    for (int32_t i = 0; entries && i < m_renderObject.GetGlyphCacheSize(); ++i) {
        if (!(entries[i].flags & qzGlyphCacheEntry::kEntry_OpenTag) || !entries[i].item) continue;
        const qzTextTag* tag = static_cast<const qzTextTag*>(entries[i].item);
        if (tag->m_type != qzTextTag::kType_Colour) continue;
        // Gives the tag's own colour even while an override is active; a null pointer just asks
        // whether such a tag exists.
        if (colour) *colour = static_cast<const qzTextTagColour*>(tag)->m_colour;
        return true;
    }
    return false;
}
