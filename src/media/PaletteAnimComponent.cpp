/*
 * Plays timed colour effects by pointing an animation's sprite at one of a few prepared palette
 * textures. StartEffect and StartEffectFromPalette turn a table row into a descriptor for Start,
 * which copies the colours, writes one texture per frame and shows frame 0. Update then picks
 * frames from the tween and the sweep direction until the time limit or Stop ends the run. Init
 * has to come first, since it makes the textures and sets the slot count that bounds the frames.
 * An m_currentId of -1 means that nothing is running.
 */
#include "media/PaletteAnimComponent.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzTexture.h"

namespace {
constexpr uint32_t kCurveEaseIn = 0;  // quadratic ease-in
constexpr uint32_t kCurveLinear = qzTween::kLinear;
// Blinks: two frames by sweep direction, on a linear sweep.
constexpr int32_t kBlinkEffect = 8;
constexpr int32_t kMagentaBlinkEffect = 19;
constexpr int32_t kThreeStepEffect = 20;

// Effects 25 to 27 have no colours: they only time effects whose colours come from a palette.
constexpr PaletteEffectRow kEffects[PaletteAnimComponent::kEffectCount] = {
    {4, 0.08f, 0.0f, 2, {0xFF000000, 0xFF00188C, 0xFF0010AC, 0xFF0010AC}},
    {4, 0.15f, 0.0f, 2, {0xFFBC2844, 0xFFBC0000, 0xFFFC0000, 0xFFF87800}},
    {4, 0.08f, 0.0f, 1, {0xFF000000, 0xFFBC0000, 0xFFF85800, 0xFFF87800}},
    {4, 0.08f, 0.0f, 1, {0xFF000000, 0xFF00188C, 0xFF00188C, 0xFF0010AC}},
    {4, 0.08f, 0.0f, 4, {0xFFBC0000, 0xFF840094, 0xFFFC4468, 0xFFF87898}},
    {4, 0.6f, 3.0f, 0, {0xFF000000, 0xFF005800, 0xFF006800, 0xFF00A800}},
    {4, 0.08f, 0.0f, 3, {0xFF000000, 0xFF001488, 0xFF007CAC, 0xFF00B8F8}},
    {4, 0.6f, 0.0f, 4, {0xFF584000, 0xFF888800, 0xFFD8E800, 0xFFD8E800}},
    {4, 0.06667f, 0.0f, 4, {0xFFC42840, 0xFF000000, 0xFFC42840, 0xFF000000}},
    {4, 0.5f, 1.25f, 0, {0xFF00B8F8, 0xFF00B8F8, 0xFF007CAC, 0xFF001488}},
    {7, 0.4f, 0.0f, 0, {0xFF48A0FC, 0xFF0080AC, 0xFF0010AC, 0xFF00188C, 0xFF0010AC, 0xFF0080AC, 0xFF48A0FC}},
    {7, 0.9f, 0.0f, 1, {0xFF48A0FC, 0xFF0080AC, 0xFF0010AC, 0xFF00188C, 0xFF0010AC, 0xFF0080AC, 0xFF48A0FC}},
    {4, 0.5f, 0.5f, 1, {0xFF000000, 0xFF000936, 0xFF3B1222, 0xFFC42840}},
    {2, 0.5f, 0.0f, 0, {0xFF3B1222, 0xFFC42840, 0xFFC42840, 0xFFFC0000}},
    {4, 0.08f, 0.0f, 0, {0xFF000000, 0xFF3B1222, 0xFF2C2C2C, 0xFFFC0000}},
    {7, 0.5f, 0.0f, 3, {0xFFC42840, 0xFFFC4868, 0xFFC42840, 0xFF000000, 0x00000000, 0x00000000, 0x00000000}},
    {1, 0.0f, 0.0f, 3, {0xFF000000}},
    {4, 0.08f, 0.0f, 4, {0xFF000000, 0xFF001488, 0xFF007CAC, 0xFF00B8F8}},
    {4, 0.08f, 0.0f, 4, {0xFF000000, 0xFF001488, 0xFF007CAC, 0xFFB4E0FC}},
    {4, 0.06667f, 0.0f, 4, {0xFFD400DC, 0xFF000000, 0xFFD400DC, 0xFF000000}},
    {3, 0.08f, 0.0f, 1, {0xFF000000, 0xFF8C0094, 0xFFD400DC}},
    {5, 0.08f, 0.0f, 4, {0xFFFFFFFF, 0xFF00B8FC, 0xFF0080AC, 0xFF0038FC, 0xFF00188C}},
    {4, 0.08f, 0.0f, 2, {0xFF000000, 0xFFBC0000, 0xFFF85800, 0xFFF87800}},
    {4, 0.15f, 0.0f, 0, {0xFF000000, 0xFF3B1222, 0xFF2C2C2C, 0xFFFC0000}},
    {4, 0.06f, 0.0f, 0, {0xFF000000, 0xFF005800, 0xFF006800, 0xFF00A800}},
    {0, 0.4f, 0.0f, 0, {}},
    {0, 0.2f, 0.0f, 0, {}},
    {0, 0.0f, 0.0f, 0, {}},
};
}  // namespace

uint32_t PaletteAnimComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

const PaletteEffectRow& PaletteAnimComponent::GetEffectRow(int32_t effectId) {
    QZ_ASSERT_TEXT(effectId >= 0 && effectId < kEffectCount, "effectId < kEffectCount");
    // If the assert lets a bad id through, the nearest row answers: -3 gives row 0 and 40 gives
    // row 27.
    return kEffects[std::min(std::max(effectId, 0), kEffectCount - 1)];
}

void PaletteAnimComponent::Init(qzAnimComponent* anim, int32_t sizingPalette, int32_t slotCount, int32_t basePalette) {
    for (qzTexture*& frame : m_frames) PaletteManager::ReleaseTexture(frame);
    m_anim = anim;
    m_sizingPalette = sizingPalette;
    m_basePalette = basePalette;
    m_currentId = -1;
    m_timeLimit = m_holdTimer = -1.0f;
    m_expired = m_held = m_locked = 0;
    m_replacedEntry = 1;
    m_tween.Init(kCurveLinear, 1.0f);
    m_tween.m_change = 1.0f;
    m_tween.m_t = 1.0f;
    // Frames beyond the slots an effect may use would have nowhere to go.
    m_slotCount = std::min(std::max(slotCount, 0), kMaxSlots);
    m_frameCount = m_slotCount;
    CreateFrameTextures();
}

PaletteAnimComponent::~PaletteAnimComponent() {
    for (qzTexture*& frame : m_frames) PaletteManager::ReleaseTexture(frame);
}

void PaletteAnimComponent::CreateFrameTextures() {
    const qzTexture* sizing = PaletteManager::Get()->GetPalette(m_sizingPalette, true);
    const uint32_t width = sizing ? sizing->GetWidth() : 0;
    // Without a sizing palette the slots stay null. Effects still run and keep time, as
    // UploadFrames and ShowFrame skip null slots.
    if (!width) return;
    const std::vector<uint32_t> zeros(width, 0);
    for (int32_t i = 0; i < m_slotCount; ++i) {
        m_frames[i] = new qzTexture();
        m_frames[i]->Create(qzTexture::kFormat_RGBA, zeros.data(), width, 1);
    }
}

// The source may itself be one of these frames, when one effect replaces another or Refresh runs
// during an effect. That works because the frames differ only in the replaced entry, which
// SetFrameColour writes again in each target after copying.
void PaletteAnimComponent::UploadFrames() {
    const qzTexture* source = m_anim ? m_anim->m_sprite.m_palette : nullptr;
    for (int32_t i = 0; i < m_frameCount; ++i) {
        if (m_frames[i]) PaletteManager::SetFrameColour(m_frames[i], source, m_replacedEntry, m_colours[i]);
    }
}

// The index is not checked here: callers pass 0 or a clamped value, and only while m_frameCount is
// above 0.
void PaletteAnimComponent::ShowFrame(int32_t index) {
    if (m_anim && m_frames[index]) m_anim->m_sprite.m_palette = m_frames[index];
}

void PaletteAnimComponent::StartEffect(int32_t effectId, bool force, float timeLimit) {
    if (effectId < 0 || effectId >= kEffectCount) return;
    const PaletteEffectRow& row = kEffects[effectId];
    PaletteEffectDesc description;
    description.colours = row.colours;
    description.frameCount = row.frameCount;
    description.duration = row.duration;
    description.hold = row.hold;
    description.priority = row.priority;
    description.effectId = effectId;
    Start(description, force, timeLimit);
}

void PaletteAnimComponent::StartEffectFromPalette(int32_t effectId, int32_t paletteIndex, float timeLimit) {
    if (effectId < 0 || effectId >= kEffectCount) return;
    QZ_ASSERT_TEXT(paletteIndex >= 0, "paletteIndex >= 0");
    const qzTexture* palette = paletteIndex >= 0 ? PaletteManager::Get()->GetPalette(paletteIndex, true) : nullptr;
    if (!palette || !palette->GetPixels() || palette->GetFormat() != qzTexture::kFormat_RGBA) return;
    const uint32_t stored = palette->GetWidth() * palette->GetHeight();
    int32_t count = int32_t(std::min(PaletteManager::GetColourCount(palette), stored));
    const uint32_t* colours = reinterpret_cast<const uint32_t*>(palette->GetPixels());
    // A palette of five colours whose first is 0 gives four frames. A transparent colour with
    // other bits set is not skipped.
    if (count > 0 && colours[0] == 0) {
        ++colours;
        --count;
    }
    const PaletteEffectRow& row = kEffects[effectId];
    PaletteEffectDesc description;
    // Points into the palette's own pixels, which is enough because Start copies the colours
    // before it returns.
    description.colours = colours;
    description.frameCount = count;
    description.duration = row.duration;
    description.hold = row.hold;
    description.priority = row.priority;
    description.effectId = effectId;
    Start(description, false, timeLimit);
}

// Start passes false and Update true, so the three-step effect eases in on its first sweep and is
// linear on later ones.
uint32_t PaletteAnimComponent::CurveFor(bool sweepRestart) const {
    const int32_t id = m_currentId;
    const bool linear = id == kBlinkEffect || id == kMagentaBlinkEffect || (sweepRestart && id == kThreeStepEffect);
    return linear ? kCurveLinear : kCurveEaseIn;
}

void PaletteAnimComponent::Start(const PaletteEffectDesc& description, bool force, float timeLimit) {
    // Asking again for the running effect leaves it undisturbed, so a repeated call does not
    // restart the sweep. The force flag lifts this test but not the priority test after it.
    if (m_currentId == description.effectId && !force) return;
    if (m_currentId != -1 && description.priority < m_desc.priority) return;
    m_desc = description;
    m_currentId = description.effectId;
    m_forward = 1;
    m_tween.Init(CurveFor(false), description.duration);
    // At most the colours and the slots there are: a longer effect shows its first frames.
    m_frameCount = std::min({std::max(description.frameCount, 0), kMaxColours, m_slotCount});
    for (int32_t i = 0; i < m_frameCount; ++i) m_colours[i] = description.colours ? description.colours[i] : 0;
    // Refers to the component's copy, so the caller's array may go away after Start.
    m_desc.colours = m_colours;
    m_elapsed = 0.0f;
    m_expired = 0;
    m_holdTimer = 0.0f;
    m_timeLimit = timeLimit;
    UploadFrames();
    if (m_frameCount > 0) ShowFrame(0);
}

void PaletteAnimComponent::Update(float dt) {
    if (m_currentId == -1 || m_held) return;
    m_elapsed += dt;
    m_tween.Advance(dt);

    // An effect without a duration shows no frames (its tween's value is not a number).
    if (m_desc.duration != 0.0f && m_frameCount > 0) {
        int32_t index;
        // These effects step by direction alone; the tween only sets how long each of the two
        // frames stays.
        if (m_currentId == kBlinkEffect || m_currentId == kMagentaBlinkEffect || m_currentId == kThreeStepEffect) {
            index = m_forward ? 0 : 1;
        } else {
            // With four frames and a tween value of 0.5, 3 * 0.5 is cut to 1: a forward sweep
            // shows frame 1, a backward one frame 4 - 1 - 1 = 2.
            const int32_t c = int32_t(float(m_frameCount - 1) * m_tween.m_value);
            index = m_forward ? c : m_frameCount - c - 1;
        }
        ShowFrame(std::min(std::max(index, 0), m_frameCount - 1));
    }

    // Running out only sets a flag. The effect goes on to the end of a backward sweep, and through
    // its hold, so it ends on frame 0 and not in mid-colour. A limit of 0 or less means no limit.
    if (m_timeLimit > 0.0f) {
        m_timeLimit -= dt;
        if (m_timeLimit <= 0.0f) m_expired = 1;
    }
    if (m_tween.m_t != 1.0f) return;

    if (!m_forward && m_desc.hold > 0.0f) {
        // The first pass after a backward sweep arms the timer and later passes count it down. It
        // ends below zero, which lets the next backward sweep arm it again.
        if (!(m_holdTimer > 0.0f)) {
            m_holdTimer = m_desc.hold;
            return;
        }
        m_holdTimer -= dt;
        if (!(m_holdTimer < 0.0f)) return;
    }
    if (m_expired && !m_forward) {
        Stop();
        return;
    }
    m_forward = m_forward ? 0 : 1;
    m_tween.Init(CurveFor(true), m_desc.duration);
}

// Gives the base palette back even when no effect runs. While m_locked is set nothing changes, so
// an expired effect stays current and a later Update tries again.
void PaletteAnimComponent::Stop() {
    if (m_locked) return;
    m_tween.m_t = 1.0f;
    m_currentId = -1;
    m_elapsed = 0.0f;
    if (m_anim) m_anim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(m_basePalette, true);
    m_timeLimit = -1.0f;
    m_expired = 0;
    m_holdTimer = 0.0f;
}

// The new palette must already be on the sprite, since UploadFrames copies from there. Sweep and
// timers carry on.
void PaletteAnimComponent::Refresh() {
    if (m_currentId == -1) return;
    UploadFrames();
    if (m_frameCount > 0) ShowFrame(0);
}
