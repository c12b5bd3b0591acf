/*
 * Moves a note by small steps without a body. The constructor fixes the drift sign, the life and
 * the kind; each update turns the remaining life into a cosine speed, adds it to one of three
 * motions and marks the note dead once the life is used up.
 */
#include "objects/MusicNote.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr float kBobHalfPeriod = 0.33334f;  // seconds of life per half bob
constexpr float kBobSpeed = 2.5f;           // amplitude of the bobbing speed
constexpr float kDriftSpeed = 2.5f;
constexpr float kRiseSpeed = 0.8f;          // the mean rise of a normal note; the mean sway of a swaying one
constexpr float kFastDriftSpeed = 10.0f;
constexpr float kFastRiseSpeed = 2.8f;
constexpr float kSwayDirScale = 0.25f;
const qzVec3 kSpriteOffset(0.0f, -0.2f, 0.75f);
}  // namespace

MusicNote::MusicNote(tqEnv* env, const qzVec3& position, const qzVec3& direction, bool fast, int32_t paletteId)
    : LevelObject("MusicNote", env, nullptr, position),
      m_dir(direction.x < 0.0f ? -1.0f : 1.0f),
      m_life(fast ? kFastLife : kLife),
      m_fast(fast) {
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    qzTexture* palette = nullptr;
    if (paletteId != 0) {
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        palette = palettes ? palettes->GetPalette(paletteId, true) : nullptr;
    }
    // Without the bank the note has no picture but still moves and expires.
    if (qzFileReader::IsInData(kBank)) {
        m_anim->SetAnb(kBank);
        if (palette) m_anim->m_sprite.m_palette = palette;
        m_anim->Play("Default", -1, 1.0f, true);
    }
    m_anim->m_localOffset = kSpriteOffset;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_anim, true);
    if (paletteId == kSwayPalette) {
        m_sway = true;
        // Update tests the fast kind before the swaying one, so this factor shows only on a fast
        // note of this palette: it drifts at 0.25 * 10 = 2.5 instead of 10.
        m_dir *= kSwayDirScale;
    }
}

void MusicNote::Update(float dt) {
    // Driven by the life left, so notes of one kind share one path. A normal note starts at 1.2 /
    // 0.33334 = 3.6 half periods, where the cosine is about 0.31 and the rise 2.5 * 0.31 + 0.8 =
    // 1.57.
    const float c = std::cos(m_life / kBobHalfPeriod * -kPi);
    qzVec3 at = GetPosition();
    if (m_fast) {
        at.x += m_dir * kFastDriftSpeed * dt;
        at.y += (kBobSpeed * c + kFastRiseSpeed) * dt;
    } else if (m_sway) {
        at.x += (kBobSpeed * c + kRiseSpeed) * dt;
        at.y += kDriftSpeed * m_lift * dt;
    } else {
        at.x += m_dir * kDriftSpeed * dt;
        at.y += (kBobSpeed * c + kRiseSpeed) * dt;
    }
    SetPosition(at);
    m_life -= dt;
    if (m_life <= 0.0f) m_flags |= kEntityFlag_Dead;
    LevelObject::Update(dt);
}
