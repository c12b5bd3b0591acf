/*
 * Draws a health value as a row of pips that slides towards its target instead of jumping. Each
 * Update reads the target from the followed health or a fixed value, moves the shown value towards
 * it, then works out a frame for each of the ten pips and redraws those whose frame changed. The
 * setters change the same pip array between updates. A pip's visible flag is kept apart from its
 * frame, so flashing or hiding it loses no health state.
 */
#include "hud/HealthHUD.h"

#include "hud/HudTables.h"
#include "qzAnimInstanced.h"
#include "qzAssert.h"
#include "qzSoundManager.h"

namespace {
constexpr float kHiddenZ = qzAnimInstanced::kHiddenZ;

// Gives -1 for a style outside the table or an animation without a bank; DrawPip then draws
// nothing.
int32_t StyleImage(const qzAnimInstanced* anim, int32_t style) {
    if (style < 0 || style >= HudTables::kPipStyleCount || !anim->GetBank()) return -1;
    return anim->GetBank()->FindImageIndex(HudTables::kPipStyles[style]);
}
}  // namespace

uint32_t HealthHUD::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

HealthHUD::HealthHUD(int32_t style, qzAnimInstanced* anim, float x, float y, float z, uint8_t maximum,
                     const float* source, bool startFull)
    : m_pAnim(anim), m_pSource(source), m_style(style) {
    m_sequence = StyleImage(anim, style);
    m_fixedValue = m_shownValue = float(maximum);
    // With neither a source nor startFull the row begins empty, and Update fills it up to the
    // maximum.
    if (!source && !startFull) m_shownValue = 0.0f;
    QZ_ASSERT_TEXT(maximum % 2 == 0, "uMaxHealth %% 2 == 0");
    QZ_ASSERT_TEXT(maximum <= HEALTH_HUD_MAX * 2, "uMaxHealth <= HEALTH_HUD_MAX*2");
    m_pipCount = uint8_t(maximum / 2);
    m_targetValue = maximum;
    const float spacing = Spacing(style);
    // All ten quads are taken now, even for a shorter row, so SetMaxHealth can lengthen it later
    // without taking more.
    for (uint32_t i = 0; i < HEALTH_HUD_MAX; ++i) {
        Pip& pip = m_pips[i];
        pip.quad = m_pAnim->TakeInstance();
        pip.x = x + spacing * float(i);
        pip.y = y;
        pip.z = z;
        pip.visible = i < m_pipCount;
        pip.frame = startFull || source ? kFrame_Full : kFrame_Empty;
        DrawPip(i);
    }
}

HealthHUD::~HealthHUD() { m_children.DestroyComponents(); }

void HealthHUD::DrawPip(uint32_t index) {
    const Pip& pip = m_pips[index];
    if (m_sequence < 0) return;
    m_pAnim->DrawInstance(uint32_t(m_sequence), pip.quad, pip.frame, pip.x, pip.y, pip.visible ? pip.z : kHiddenZ);
}

void HealthHUD::ShowPip(uint32_t index, bool visible) {
    m_pips[index].visible = visible;
    m_pAnim->SetInstanceVisible(m_pips[index].quad, visible);
}

int32_t HealthHUD::TargetValue() const {
    if (!m_pSource) return int32_t(m_fixedValue);
    const float health = *m_pSource;
    if (health <= 0.0f) return 0;
    if (health <= 0.5f) return 1;
    return int32_t(health);
}

void HealthHUD::MoveShownValue(float dt) {
    // At the default rate of 0.5 this is 30 half-points a second, so a full row of 20 drains in
    // two thirds of a second.
    const float step = dt * m_fillRate * 60.0f;
    const float target = float(m_targetValue);
    if (m_shownValue < target) {
        m_shownValue += step;
        const int32_t whole = int32_t(m_shownValue);
        // The mark moves on once the whole value has risen by at least two, so a refilling boss
        // bar sounds about once per pip, not every frame.
        if (whole >= int32_t(m_soundMark) + 2) {
            m_soundMark = uint8_t(whole);
            if (m_style == kStyle_Boss) {
                qzSoundManager& sound = qzSoundManager::Get();
                if (sound.GetSceneCount() > 0) {
                    sound.StopInScene(0, kRefillSound);
                    sound.Play(sound.GetScene(0), kRefillSound);
                }
            }
        }
        // A step can overshoot; clamping here and below stops the value swinging around its
        // target.
        if (m_shownValue > target) m_shownValue = target;
    } else if (m_shownValue > target) {
        m_shownValue -= step;
        if (m_shownValue < target) m_shownValue = target;
    }
}

uint32_t HealthHUD::PipFrame(int32_t i, int32_t last, int32_t whole) const {
    const bool boss = m_style == kStyle_Boss;
    const int32_t count = m_pipCount;
    // The whole == 0 test is needed because last is also 0 for an empty bar, which would otherwise
    // show pip 0 as full.
    if (i > last || whole == 0) return kFrame_Empty;
    if (i < last) {
        // A boss's health past its pips is drawn over the first pips in the alternate look.
        if (boss && last >= count) {
            // With ten pips and 25 half-points, last is 12 and overflow 2: pips 0 and 1 are
            // alternate full, pip 2 alternate half and the rest plain full.
            const int32_t overflow = last - count;
            if (i < overflow) return kFrame_Alternate + kFrame_Full;
            if (i == overflow) return kFrame_Alternate + ((whole & 1) ? kFrame_Half : kFrame_Full);
        }
        return kFrame_Full;
    }
    uint32_t frame = boss && last > count ? kFrame_Alternate : kFrame_Full;
    if (whole & 1) frame += kFrame_Half;
    return frame;
}

bool HealthHUD::UpdateFlash(Pip& pip, float dt) {
    if (pip.flashTime <= 0.0f) return false;
    // The index comes from the pip's address, so the reference must point into m_pips.
    const uint32_t index = uint32_t(&pip - m_pips);
    pip.flashTime -= dt;
    pip.blinkTime -= dt;
    if (pip.blinkTime <= 0.0f) {
        pip.blinkTime = kBlinkTime;
        ShowPip(index, !pip.visible);
    }
    if (pip.flashTime <= 0.0f) {
        pip.flashTime = 0.0f;
        // The blink may end on a hidden phase, so the pip is shown again when the time runs out.
        ShowPip(index, true);
    }
    return true;
}

void HealthHUD::Update(float dt) {
    if (!m_pSource && m_style == kStyle_Boss) return;
    m_targetValue = TargetValue();
    MoveShownValue(dt);
    // Index of the last pip holding any health: 5 gives 2 (a half pip, as 5 is odd), 6 also gives
    // 2 (full), and 7 gives 3.
    const int32_t last = int32_t((m_shownValue + 1.0f) / 2.0f - 1.0f);
    const int32_t whole = int32_t(m_shownValue);
    bool flashed = false;
    for (int32_t i = 0; i < HEALTH_HUD_MAX; ++i) {
        Pip& pip = m_pips[i];
        uint32_t frame = PipFrame(i, last, whole);
        flashed |= UpdateFlash(pip, dt);
        // With eight pips and 4 special half-points, pips 6 and 7 take the alternate look. Frames
        // already alternate are left alone, as adding 3 again would pass the six frames of a
        // style.
        if (m_specialHalfPoints != 0 && frame < kFrame_Alternate &&
            i >= int32_t(m_pipCount) - int32_t(m_specialHalfPoints / 2)) {
            frame += kFrame_Alternate;
        }
        if (frame != pip.frame) {
            pip.frame = frame;
            DrawPip(uint32_t(i));
        }
    }
    if (flashed) m_pAnim->Update(dt);
    m_children.UpdateComponents(dt);
}

void HealthHUD::SetMaxHealth(uint8_t maximum) {
    if (!m_pSource) m_fixedValue = float(maximum);
    // Zero keeps the current pips in place; without a source only the fixed value drops.
    if (maximum == 0) return;
    m_pipCount = uint8_t(maximum / 2);
    for (uint32_t i = 0; i < HEALTH_HUD_MAX; ++i) {
        const bool visible = i < m_pipCount;
        if (m_pips[i].visible != visible) ShowPip(i, visible);
    }
}

void HealthHUD::SetPipsVisible(bool show) {
    for (uint32_t i = 0; i < m_pipCount && i < uint32_t(HEALTH_HUD_MAX); ++i) {
        if (m_pips[i].visible != show) ShowPip(i, show);
    }
}

void HealthHUD::SetStyle(int32_t style) {
    if (style == m_style) return;
    m_sequence = StyleImage(m_pAnim, style);
    m_style = style;
    // The pips keep their x, so a different spacing takes effect only at the next SetPosition.
    for (uint32_t i = 0; i < HEALTH_HUD_MAX; ++i) DrawPip(i);
}

void HealthHUD::SetPosition(float x, float y) {
    const float spacing = Spacing(m_style);
    for (uint32_t i = 0; i < HEALTH_HUD_MAX; ++i) {
        Pip& pip = m_pips[i];
        // Four pips at spacing 0.9 land at -1.35, -0.45, 0.45 and 1.35 from x.
        pip.x = x + spacing * (float(i) - float(m_pipCount / 2) + 0.5f);
        pip.y = y;
        // Moving the row never reveals a pip that was hidden.
        pip.visible = i < m_pipCount && pip.visible;
        DrawPip(i);
        m_pAnim->SetInstanceVisible(pip.quad, pip.visible);
    }
    m_pAnim->Update(0.0f);
}
