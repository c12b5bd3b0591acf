/*
 * Floats a sprite around a fixed base point with two independent tweens, one per axis. Init builds
 * the sprite and stores the index and ranges, then Start picks the opening place from that index
 * and m_count. Update advances both axes and writes the summed offset to the sprite, so Init must
 * have run before it.
 */
#include "objects/UpgradeIcon.h"

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRangeX = 1.2f, kRangeY = 1.76f;
const qzVec3 kBase(-0.8f, 3.3f, 6.0f);

// Sets the tween up as a 0 to 1 run that has already ended; Drift's mapping depends on that range.
void Finish(qzTween& tween) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(qzTween::kLinear, 1.0f);
    tween.m_t = 1.0f;
}

// One leg of a drift: sine in-out from the start over the given seconds.
void StartLeg(qzTween& tween, float duration) { tween.Init(UpgradeIcon::kSineInOut, duration); }

void Drift(qzTween& tween, bool& reverse, float range, float& offset, float dt) {
    tween.Advance(dt);
    if (tween.m_t >= 1.0f) {
        StartLeg(tween, qzRandomRange(3.0f, 7.0f));
        reverse = !reverse;
    }
    const float v = tween.m_value;
    // With range 1.2, a forward leg ends at v = 1 on 1.2 and a reverse leg begins at v = 0 on 1.2
    // too, so the flip causes no jump.
    offset = reverse ? range * (1.0f - 2.0f * v) : range * (2.0f * v - 1.0f);
}
}  // namespace

UpgradeIcon::UpgradeIcon() {
    Finish(m_tweenY);
    Finish(m_tweenX);
}

void UpgradeIcon::Init(qzEntity* owner, bool plainPalette, int32_t index) {
    m_plainPalette = plainPalette;
    m_index = index;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f, true);
    m_pAnim->StoreOffset(qzVec3());
    m_pAnim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (!m_plainPalette) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) m_pAnim->GetSprite().m_palette = palettes->GetPalette(kPaletteRow, true);
    }
    owner->AddComponent(m_pAnim, true);
    m_rangeX = kRangeX;
    m_rangeY = kRangeY;
}

void UpgradeIcon::Start() {
    m_offsetY = m_offsetX = 0.0f;
    m_reverseY = m_reverseX = false;
    StartLeg(m_tweenY, 3.0f + qzRandomFloat(4.0f));
    StartLeg(m_tweenX, 3.0f + qzRandomFloat(4.0f));
    const bool wide = m_count >= 6;
    const int32_t per = wide ? 3 : 2;
    const float spread = wide ? 2.0f : 1.0f;
    // Finds the leg time whose eased value is the wanted grid place. Index 4 of six gives row 4 /
    // 3 = 1 and column 4 % 3 = 1, both halved to 0.5: the middle of both ranges.
    m_tweenY.m_t = m_tweenY.FindTimeForValue(float(m_index / per) / spread, kFrame);
    m_tweenX.m_t = m_tweenX.FindTimeForValue(float(m_index % per) / spread, kFrame);
}

void UpgradeIcon::Update(float dt) {
    Drift(m_tweenY, m_reverseY, m_rangeY, m_offsetY, dt);
    Drift(m_tweenX, m_reverseX, m_rangeX, m_offsetX, dt);
    m_base = kBase;
    m_pAnim->StoreOffset(qzVec3(m_offsetX + kBase.x, m_offsetY + kBase.y, kBase.z));
    m_pAnim->GetSprite().m_drawFactor = kDrawFactor;
}
