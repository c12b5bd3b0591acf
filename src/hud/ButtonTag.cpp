/*
 * Keeps an input icon in step with the place its tag takes in laid-out text. SetAttribute sets the
 * icon up from the tag's attributes and measures it; Apply finds the tag in the font's glyph
 * cache, then positions and colours the icon; SetTime animates it and follows the confirm and
 * cancel swap. The icon's width can change after layout, so Apply and SetTime both remeasure and
 * pass the difference to the line. SetTime leaves the icon unanimated until Apply has stored the
 * font and line.
 */
#include "hud/ButtonTag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/ConfirmButtons.h"
#include "hud/InputIcon.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzPlatform.h"
#include "qzRenderObjectFont.h"

namespace {
const qzTextTagAttribute kAttributes[] = {
    {"key", ButtonTag::kAttr_Key},   {"action", ButtonTag::kAttr_Action}, {"menuaction", ButtonTag::kAttr_MenuAction},
    {"anim", ButtonTag::kAttr_Anim}, {"seq", ButtonTag::kAttr_Seq},       {"x", ButtonTag::kAttr_X},
    {"y", ButtonTag::kAttr_Y},       {"rate", ButtonTag::kAttr_Rate},     {"frame", ButtonTag::kAttr_Frame},
    {"", -1},
};
constexpr float kStep = 1.0f / 60.0f;
constexpr const char kTouchPointBank[] = "menus/touchPointIcon.anb";

bool IsSwapped() { return SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0; }
const char* DefaultAction() { return IsSwapped() ? "buttonA" : "buttonB"; }

// Named keys of the "key" attribute and their keyboard key indices.
int32_t NamedKey(const char* value) {
    static const struct {
        const char* name;
        int32_t key;
    } kKeys[] = {{"backspace", 0}, {"F4", 100}, {"1", 22}, {"+", 16}};
    for (const auto& entry : kKeys) {
        if (strcmp(value, entry.name) == 0) return entry.key;
    }
    return -1;
}

// Rounds to the nearest multiple of 1/scale: 1.26 at scale 10 becomes floor(13.1) / 10 = 1.3.
float Snap(float v, float scale) { return std::floor(v * scale + 0.5f) / scale; }
}  // namespace

ButtonTag::ButtonTag(qzRenderPass* pass)
    : qzTextTag(kType_Button), m_defaultAction(DefaultAction()), m_icon(new InputIcon(pass, qzVec3(), true)) {
    m_attributes = kAttributes;
}

ButtonTag::~ButtonTag() { delete m_icon; }

void ButtonTag::ForEachIcon(const qzRenderObjectFont& text, const std::function<void(InputIcon&)>& fn) {
    const qzTextFormatResults* results = text.GetResults();
    if (!results) return;
    results->openTags.ForEach([&fn](qzTextTag* tag) {
        // The type is tested first because the open tags may be of other kinds, for which the cast
        // would be invalid.
        if (tag->m_type == kType_Button && static_cast<ButtonTag*>(tag)->m_icon) fn(*static_cast<ButtonTag*>(tag)->m_icon);
    });
}

void ButtonTag::SetAttribute(int32_t index, const char* raw, int32_t length) {
    // The value stands in the text unterminated; it is copied into a bounded buffer first.
    char value[kValueSize];
    // One byte is kept for the terminator: a 40-character value copies 32, and a negative length
    // gives an empty string.
    const int32_t copied = length < 0 ? 0 : length < int32_t(kValueSize) - 1 ? length : int32_t(kValueSize) - 1;
    memcpy(value, raw, size_t(copied));
    value[copied] = 0;
    switch (index) {
    case kAttr_Key: {
        const int32_t key = NamedKey(value);
        if (key >= 0) m_icon->ShowBinding(key);
        break;
    }
    case kAttr_Action:
    case kAttr_MenuAction: {
        // The last of the two attributes wins: a plain action after a menuaction clears the flag,
        // and SetTime then no longer changes the icon when the swap setting does.
        m_menuAction = m_icon->m_menuAction = index == kAttr_MenuAction ? 1 : 0;
        const char* name = value;
        // A null result keeps the name as written in the text.
        if (m_menuAction) {
            if (const char* swapped = ConfirmButtons::SwapButtonName(value)) name = swapped;
        }
        m_icon->SetAction(name);
        break;
    }
    case kAttr_Anim: m_icon->SetGlyph(value); break;
    case kAttr_Seq:
        // Attribute order matters here: without a bank, which anim supplies, the sequence is
        // ignored, and a rate takes effect only if it was read before seq.
        if (m_icon->GetGlyph()->GetBank()) m_icon->GetGlyph()->Play(value, -1, m_rate);
        break;
    case kAttr_X: m_offset.x = float(atof(value)); break;
    case kAttr_Y: m_offset.y = float(atof(value)); break;
    case kAttr_Rate: m_rate = float(atof(value)); break;
    case kAttr_Frame:
        // Negative numbers become frame 0. The glyph is stopped, and m_rate is cleared too so that
        // a later seq also starts at speed 0.
        m_icon->GetGlyph()->SetFrame(uint32_t(std::max(0, atoi(value))));
        m_icon->GetGlyph()->m_speed = 0.0f;
        m_rate = 0.0f;
        break;
    default: break;
    }
    Measure();
}

float ButtonTag::Measure() {
    qzAnimComponent* glyph = m_icon->GetGlyph();
    m_icon->ShowKeyText(false);
    m_icon->Update(kStep);
    m_icon->ShowKeyText(false);
    float width = glyph->GetImageWorldSize().x;
    const uint32_t language = qzPlatform::Get().GetLanguage();
    if (language == kLanguage_JapaneseKana && glyph->IsAnb(kTouchPointBank)) width += 0.2f;
    // This wider room goes with the 0.1 shift to the right that Apply gives the icon in the same
    // language.
    if (language == kLanguage_JapaneseKanji) width += 0.3f;
    m_width = width;
    return width;
}

void ButtonTag::Apply(qzRenderObjectFont* font, int32_t line) {
    const qzGlyphCacheEntry* cache = font->GetGlyphCache();
    int32_t index = -1;
    for (int32_t i = 0; i < font->GetGlyphCacheSize(); ++i) {
        if (cache[i].item == this && (cache[i].flags & qzGlyphCacheEntry::kEntry_OpenTag)) {
            index = i;
            break;
        }
    }
    // The tag has no opening entry in this layout, so there is no place to put the icon and it
    // stays as it was.
    if (index < 0) return;
    // The end is exclusive: with a first glyph of 0 and an end of 5, entries 0 to 4 count as
    // revealed.
    const bool revealed = index >= font->GetFirstShownGlyph() && index < font->GetRevealEnd();
    m_icon->ShowKeyText(revealed);

    qzVec3 offset = m_offset;
    qzAnimComponent* glyph = m_icon->GetGlyph();
    if (glyph->HasProperty("text_offset")) offset += glyph->GetPropertyPoint("text_offset");
    if (qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji) offset += qzVec3(0.1f, -0.2f, 0.0f);
    const float scale = qzRenderObjectFont::GetSnapScale();
    const float x = Snap(cache[index].x + font->GetX() + offset.x, scale);
    const float y = Snap(cache[index].y + font->GetY() + 0.3f + offset.y, scale);
    m_icon->SetPosition(x, y, font->GetZ());

    // An override outlives its request by one step: SetTime moves the request into
    // m_overrideBefore and clears it, so the colour falls back to the cached one after the second
    // SetTime unless it is requested again.
    const uint32_t colour = (m_overrideRequested || m_overrideBefore) ? m_overrideColour : cache[index].colour;
    const uint32_t glyphColour = m_forceWhite ? 0xFFFFFFFFu : colour;
    // Lowest byte first: 0xFFFCC038 is stored as 0x38, 0xC0, 0xFC, 0xFF.
    for (int b = 0; b < 4; ++b) glyph->m_sprite.m_colour[b] = uint8_t(glyphColour >> (8 * b));
    if (m_icon->m_keyTextShown) m_icon->m_keyText.SetColour(colour);

    // Stored before Remeasure, which needs both to correct the width of the right line.
    m_formatter = font;
    m_line = line;
    Remeasure();
}

void ButtonTag::Remeasure() {
    const float before = m_width;
    Measure();
    // Only the difference is passed on: a glyph growing from 1.0 to 1.3 adds 0.3. Before the first
    // Apply there is no line to correct, so only m_width changes.
    if (m_formatter && m_width != before) m_formatter->AddLineWidth(m_line, m_width - before);
}

void ButtonTag::SetTime(float dt) {
    qzTextTag::SetTime(dt);
    if (m_menuAction) {
        const char* expected = DefaultAction();
        // The text is compared with the action last seen, which is updated at once, so a change of
        // the swap setting is handled a single time.
        if (strcmp(expected, m_defaultAction) != 0) {
            m_defaultAction = expected;
            const char* current = m_icon->GetActionName();
            if (strcmp(current, "buttonA") == 0) {
                m_icon->SetAction("buttonB");
            } else if (strcmp(current, "buttonB") == 0) {
                m_icon->SetAction(IsSwapped() ? "buttonC" : "buttonA");
            }
        }
    }
    if (!m_formatter) return;
    m_icon->Update(dt);
    Remeasure();
    m_overrideBefore = m_overrideRequested;
    m_overrideRequested = 0;
}
