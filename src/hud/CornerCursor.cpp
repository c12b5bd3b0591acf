/*
 * Frames a target with four animated corners and pulses them outwards. The cursor attaches itself
 * to a part of the target, and the corners are attached to the cursor. FitToTarget, MeasureText
 * and Fit store half extents and a centre offset, then call Update, which turns them into corner
 * positions, so a new fit shows without waiting for the next frame. Code that changes
 * m_halfExtents directly sees the corners move at the next Update.
 */
#include "hud/CornerCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hud/InterfaceTables.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint8_t kAttachFlags = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;

// Zero counts as positive, so a direction component of 0 is still pushed.
float SignOf(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

qzTexture* Palette(int32_t index) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(index, true) : nullptr;
}
}  // namespace

CornerCursor::CornerCursor(qzRenderPass* pass) : m_pass(pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_Screen)) {
    // Without the bank the corners stay empty; the cursor still fits and pulses.
    const bool bank = qzFileReader::IsInData(InterfaceTables::kCornerCursorBank);
    // The corners are created even without the bank, so the loops elsewhere can use them with no
    // null check.
    for (int32_t c = 0; c < kCornerCount; ++c) {
        qzAnimComponent* corner = new qzAnimComponent(m_pass);
        if (bank) {
            corner->SetAnb(InterfaceTables::kCornerCursorBank, Palette(kPaletteDefault));
            corner->Play(InterfaceTables::kCornerSequences[c]);
        }
        corner->SetParent(this, kAttachFlags);
        m_corners[c] = corner;
    }
}

// The corners are held as plain pointers in m_corners, not added to an object as components, so
// they are deleted here.
CornerCursor::~CornerCursor() {
    for (qzAnimComponent*& corner : m_corners) {
        delete corner;
        corner = nullptr;
    }
}

uint32_t CornerCursor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void CornerCursor::SetVisible(bool on) {
    m_shown = on;
    for (qzAnimComponent* corner : m_corners) corner->SetVisible(on);
}

// Unlike SetVisible this leaves m_shown as it was, so the state last asked for is kept.
void CornerCursor::Hide() {
    for (qzAnimComponent* corner : m_corners) corner->SetVisible(false);
}

void CornerCursor::SetPalette(int32_t index) {
    // The index is recorded even when there is no bank to recolour.
    m_paletteIndex = index;
    if (!qzFileReader::IsInData(InterfaceTables::kCornerCursorBank)) return;
    qzTexture* palette = Palette(index);
    for (int32_t c = 0; c < kCornerCount; ++c) {
        // The same bank keeps the sequence and its time; a step of no time shows the frame in the new colours.
        m_corners[c]->SetAnb(InterfaceTables::kCornerCursorBank, palette);
        m_corners[c]->Play(InterfaceTables::kCornerSequences[c]);
        m_corners[c]->Update(0.0f);
    }
}

void CornerCursor::SetColorDefault() { SetPalette(kPaletteDefault); }
void CornerCursor::SetColorRed() { SetPalette(kPaletteRed); }
void CornerCursor::SetColorGreen() { SetPalette(kPaletteGreen); }

void CornerCursor::SetTarget(qzObject* target, bool silent) {
    // A negative m_moveSound mutes the move, and a muted or silent move is not counted in
    // m_moveSounds.
    if (!silent && m_moveSound >= 0) {
        SoundTables::Play(m_emitter, kSoundScene, m_moveSound);
        ++m_moveSounds;
    }
    FitToTarget(target);
}

void CornerCursor::Attach(const qzTransformComponent* parent, const qzVec3& offset) {
    StoreOffset(offset);
    SetParent(parent, kAttachFlags);
}

// Tries the sprite's collision rectangle, then a text, then the default size. A null target leaves
// the present fit alone.
void CornerCursor::FitToTarget(qzObject* target) {
    if (!target) return;
    // Menu items and plain entities answer no bounds of their own: the collision box, the text or the default.
    qzAnimComponent* anim = target->FindComponent<qzAnimComponent>();
    const qzAnbProperty* box = anim ? anim->FindPropertyByName("world_collision") : nullptr;
    if (box && box->GetType() == qzAnbBank::kProperty_Rect) {
        const qzVec3 size = anim->GetPropertyRectSize("world_collision");
        const qzVec3 place = anim->m_localOffset + anim->GetPropertyRectPosition("world_collision");
        // The fit starts from no offset: no depth of an earlier target carries over.
        Attach(anim, qzVec3(place.x, place.y, 0.0f));
        // A rectangle with no size in either direction falls through to the default extents but
        // stays attached to the sprite. With m_fitScale at 0.5, a box 4 wide gives a half extent
        // of 2.
        if (size.x != 0.0f || size.y != 0.0f) {
            m_halfExtents.x = size.x * m_fitScale;
            m_halfExtents.y = size.y * m_fitScale;
            Update(kFitStep);
            return;
        }
    } else if (qzTextComponent* text = target->FindComponent<qzTextComponent>()) {
        // MeasureText attaches and updates by itself, hence the return.
        MeasureText(text);
        return;
    }
    m_halfExtents = m_defaultSize * m_fitScale;
    if (!box) {
        if (const qzTransformComponent* transform = target->FindComponent<qzTransformComponent>()) {
            Attach(transform, qzVec3(0.0f, 0.0f, 0.0f));
        }
    }
    Update(kFitStep);
}

void CornerCursor::MeasureText(qzTextComponent* text) {
    if (!text) return;
    // Until the text has a current font, the requested one supplies the line height.
    const qzFont* font = text->m_renderObject.GetCurrentFont() ? text->m_renderObject.GetCurrentFont()
                                                                 : text->m_renderObject.m_requestedFont;
    float lineHeight = font ? font->GetLineHeight() : 0.0f;
    const bool kanji = font && strstr(font->GetPath(), "kanji") != nullptr;
    if (kanji) lineHeight -= 0.2f;
    // The minimum applies before the margin: a text 3 wide with a minimum of 1 and a margin of
    // 0.25 gives 1.75.
    m_halfExtents.x = std::max(text->GetTextWidth() * 0.5f, m_minHalfExtent) + m_margin.x;
    m_halfExtents.y = std::max(lineHeight * 0.5f, m_minHalfExtent) + m_margin.y;
    m_halfExtents.z = m_minHalfExtent + m_margin.z;

    qzVec3 offset = text->m_localOffset;
    if (m_addTextPosition) offset = offset + text->m_position;
    const uint32_t align = text->m_renderObject.m_alignment;
    // A left-aligned text starts at its anchor, so the centre moves right by the full half extent,
    // margin included, and the cursor's left edge lands on the anchor. Right alignment mirrors
    // this, and centring overrules both.
    if (!(align & qzRenderObjectFont::kAlign_CentreX)) {
        if (align & qzRenderObjectFont::kAlign_Left) offset.x += m_halfExtents.x;
        if (align & qzRenderObjectFont::kAlign_Right) offset.x -= m_halfExtents.x;
    }
    if (!kanji) offset.y += 0.1f;
    if (m_multiLine) {
        // A text set since its last update is laid out first, so the count is of its current lines.
        text->Update(0.0f);
        const int32_t lines = std::min(text->m_renderObject.m_shownLines, text->GetLineCount());
        // Half a line is added for each line after the first: three lines of height 1 add 1 to the
        // half height.
        m_halfExtents.y += lineHeight * float(lines - 1) * 0.5f;
        offset.x -= text->m_renderObject.m_boxWidth * 0.5f;
        if (lines > 1) offset.y -= lineHeight * 0.25f;
    }
    if (align & qzRenderObjectFont::kAlign_Bottom) offset.y += lineHeight * 0.5f;
    if (align & qzRenderObjectFont::kAlign_Top) offset.y -= lineHeight * 0.5f;
    // Attaching waits until the alignment and line corrections are all in the offset.
    Attach(text, offset);
    Update(kFitStep);
}

// Takes a box in the space of the present parent, which is kept. From (-1, 0) to (3, 2) the half
// extents are 2 and 1 and the offset is (1, 1).
void CornerCursor::Fit(const qzVec3& min, const qzVec3& max) {
    m_halfExtents = (max - min) * 0.5f;
    StoreOffset((min + max) * 0.5f);
    Update(kFitStep);
}

bool CornerCursor::IsPushedOut() const {
    // Frames 51 to 99 of each 100 are pushed out: a pulse time of 1.0 s is frame 60, out, and 1.75
    // s is frame 105, which is 5 and in. m_steady holds the corners in.
    const int32_t frame = int32_t(std::floor(m_pulseTime * 60.0f));
    return !m_steady && frame % 100 > 50;
}

// Built from the half extents alone, so the bounds do not change with the pulse.
qzVec3 CornerCursor::GetMin() const {
    return m_position + qzVec3(kDirections[kLowerLeft][0] * m_halfExtents.x, kDirections[kLowerLeft][1] * m_halfExtents.y, 0.0f);
}

qzVec3 CornerCursor::GetMax() const {
    return m_position + qzVec3(kDirections[kUpperRight][0] * m_halfExtents.x, kDirections[kUpperRight][1] * m_halfExtents.y, 0.0f);
}

void CornerCursor::Update(float dt) {
    m_emitter.Update(dt);
    // The cursor updates before its corners because they take their place from it.
    qzRenderComponent::Update(dt);
    // While the pulse is not running its time stands still, so the corners keep the phase they
    // were in.
    if (m_pulseRunning) m_pulseTime += dt;
    const bool out = IsPushedOut();
    for (int32_t c = 0; c < kCornerCount; ++c) {
        const float* dir = kDirections[c];
        qzVec3 local(dir[0] * m_halfExtents.x, dir[1] * m_halfExtents.y, dir[2] * m_halfExtents.z);
        // The push is a fixed distance outwards in x and y, whatever the size of the target.
        if (out) local = local + qzVec3(kPush * SignOf(dir[0]), kPush * SignOf(dir[1]), 0.0f);
        m_corners[c]->StoreOffset(local);
        m_corners[c]->Update(dt);
    }
}
