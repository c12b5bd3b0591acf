/*
 * Inline tags as small state changes on the font render object. While the formatter parses a tag,
 * FindAttribute turns a name into an index and SetAttribute stores the value in the tag. Later
 * Apply writes the tag's effect into the object's fields, and Restore takes it out again, so the
 * two must be called in pairs around the tagged text. The factory and named colour tables are
 * globals that have to be filled before tags can work.
 */
#include "qzTextTag.h"

#include <cstdlib>
#include <cstring>

#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderTarget.h"

const qzTextTagEntry* g_textTagFactories = nullptr;
// Format parses tags only from a count of 1 up, so they stay off until a table is set.
int32_t g_textTagCount = -1;
const qzNamedColour* g_namedColours = nullptr;
int32_t g_namedColourCount = 0;

namespace {
// Names may be shortened and the first matching row wins, so row order matters. The row with index
// -1 ends each table.
const qzTextTagAttribute kColourAttributes[] = {{"color", 0}, {"c", 0}, {"cn", 1}, {"", -1}};
const qzTextTagAttribute kShakeAttributes[] = {{"offsetx", 0}, {"offsety", 1}, {"", -1}};
const qzTextTagAttribute kWaveAttributes[] = {{"offsety", 0}, {"increment", 1}, {"speed", 2}, {"", -1}};
const qzTextTagAttribute kBobAttributes[] = {{"offsety", 0}, {"speed", 1}, {"", -1}};

// Attribute values are short; longer ones are cut, which only changes values no tag uses.
long ReadNumber(const char* value, int32_t length, int base) {
    // The value is a slice of the text without a terminator, so strtol needs a copy. A value that
    // doesn't start with a number reads as 0.
    char buffer[32];
    const size_t n = length < 31 ? size_t(length) : 31;
    memcpy(buffer, value, n);
    buffer[n] = 0;
    return strtol(buffer, nullptr, base);
}

int LowResWidth() {
    int width = 0, height = 0;
    qzRenderTarget::GetSize(0, &width, &height);
    return width;
}

bool IsJapanese() {
    const uint32_t language = qzPlatform::Get().GetLanguage();
    return language == kLanguage_JapaneseKanji || language == kLanguage_JapaneseKana;
}
}  // namespace

// Leaving both lists here lets the formatter delete a tag without unlinking it first.
qzTextTag::~qzTextTag() {
    m_openNode.Unlink();
    m_closedNode.Unlink();
}

int32_t qzTextTag::FindAttribute(const char* name, int32_t length) const {
    if (!m_attributes || length <= 0) return -1;
    for (const qzTextTagAttribute* row = m_attributes; row->index != -1; ++row) {
        if (strlen(row->name) >= size_t(length) && strncmp(row->name, name, size_t(length)) == 0) return row->index;
    }
    return -1;
}

qzTextTagColour::qzTextTagColour() : qzTextTag(kType_Colour) { m_attributes = kColourAttributes; }

void qzTextTagColour::SetAttribute(int32_t index, const char* value, int32_t length) {
    if (index == 0) {
        const uint32_t rgb = uint32_t(ReadNumber(value, length, 16));
        // The text gives red first, while the colour is 0xAABBGGRR, so red and blue change places:
        // "FF8000" becomes 0x0080FF in the lower bytes, with the alpha kept.
        m_colour = (m_colour & 0xFF000000u) | ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    } else if (index == 1) {
        for (int32_t i = 0; i < g_namedColourCount; ++i) {
            const char* name = g_namedColours[i].name;
            // Named colours need the full name, unlike attribute names; an unknown one leaves the
            // colour unchanged.
            if (strlen(name) == size_t(length) && strncmp(name, value, size_t(length)) == 0) {
                m_colour = g_namedColours[i].colour;
                return;
            }
        }
    }
}

void qzTextTagColour::Apply(qzRenderObjectFont* object, int32_t) {
    // Saves the colour found at this moment, so nested colour tags must be restored innermost
    // first. The alpha stays the object's own, and a faded text keeps its fade inside the tag.
    m_savedColour = object->m_colour;
    const uint32_t colour = m_useAlternate ? m_alternateColour : m_colour;
    object->m_colour = (colour & 0x00FFFFFFu) | (m_savedColour & 0xFF000000u);
}

void qzTextTagColour::Restore(qzRenderObjectFont* object, int32_t) { object->m_colour = m_savedColour; }

qzTextTagShake::qzTextTagShake() : qzTextTag(kType_Shake) {
    m_attributes = kShakeAttributes;
    if (IsJapanese()) {
        const bool wide = LowResWidth() > qzRenderDevice::kBaseRenderWidth;
        m_x = m_y = wide ? 0.05f : 0.1f;
        m_autoSize = wide;
    }
}

void qzTextTagShake::SetAttribute(int32_t index, const char* value, int32_t length) {
    const float amount = float(ReadNumber(value, length, 10));
    if (index == 0) m_x = amount;
    if (index == 1) m_y = amount;
}

void qzTextTagShake::Apply(qzRenderObjectFont* object, int32_t) {
    // With m_autoSize the amounts follow the target width at each Apply and replace whatever the
    // attributes set.
    if (m_autoSize) m_x = m_y = LowResWidth() >= 500 ? 0.051f : 0.065f;
    object->m_shakeOn = true;
    object->m_shakeX = m_x;
    object->m_shakeY = m_y;
    object->m_shakeTime = 0.0f;
}

void qzTextTagShake::Restore(qzRenderObjectFont* object, int32_t) {
    object->m_shakeOn = false;
    object->m_shakeX = object->m_shakeY = object->m_shakeTime = 0.0f;
}

qzTextTagWave::qzTextTagWave() : qzTextTag(kType_Wave) { m_attributes = kWaveAttributes; }

void qzTextTagWave::SetAttribute(int32_t index, const char* value, int32_t length) {
    const float amount = float(ReadNumber(value, length, 10));
    if (index == 0) m_amplitude = amount;
    if (index == 1) m_increment = amount;
    if (index == 2) m_speed = amount;
}

void qzTextTagWave::Apply(qzRenderObjectFont* object, int32_t) {
    // The phase lives in the tag and carries on from one Apply to the next. Each call moves it one
    // step, so a speed of 6 with a step of 1/60 adds 0.1; an additional Apply would speed the wave
    // up.
    m_phase += m_speed * m_step;
    object->m_waveOn = true;
    object->m_amplitude = m_amplitude;
    object->m_increment = m_increment;
    object->m_phase = m_phase;
}

void qzTextTagWave::Restore(qzRenderObjectFont* object, int32_t) {
    object->m_waveOn = false;
    object->m_amplitude = object->m_increment = object->m_phase = 0.0f;
}

qzTextTagBob::qzTextTagBob() : qzTextTag(kType_Wave) { m_attributes = kBobAttributes; }

void qzTextTagBob::SetAttribute(int32_t index, const char* value, int32_t length) {
    const float amount = float(ReadNumber(value, length, 10));
    if (index == 0) m_amplitude = amount;
    if (index == 1) m_speed = amount;
}

void qzTextTagBob::Apply(qzRenderObjectFont* object, int32_t) {
    m_phase += m_speed * m_step;
    // Bob shares m_amplitude and m_phase on the object with the wave, but has its own switch and
    // leaves m_increment alone.
    object->m_bobOn = true;
    object->m_amplitude = m_amplitude;
    object->m_phase = m_phase;
}

void qzTextTagBob::Restore(qzRenderObjectFont* object, int32_t) {
    object->m_bobOn = false;
    object->m_amplitude = object->m_phase = 0.0f;
}
