/*
 * Accompanies a running time slow with sparkles and sounds, taking the time left from the
 * environment's m_hitStopTime. The constructor picks a random first quarter; Update then compares
 * the time left with a row of limits to decide on warning, sparkle, blinking and end. It only
 * reads the timer, so code that clears it early also ends the effect at its next update.
 */
#include "heroes/TimeSlowEffect.h"

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"

namespace {
constexpr float kPixelsToUnits = 0.1f;
constexpr float kDrawFactorMin = -3.0f, kDrawFactorMax = -1.0f;

// One random point of the quarter q (0 upper right, then anticlockwise) of the screen, in units from its centre.
qzVec3 SparklePoint(uint8_t q) {
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    // Pixels become units here: a base width of 400 would give an rx of up to 400 * 0.5 * 0.1 =
    // 20.
    const float rx = qzRandomFloat(1.0f) * float(width) * 0.5f * kPixelsToUnits;
    const float ry = qzRandomFloat(1.0f) * float(height) * 0.5f * kPixelsToUnits;
    const float sx = (q == 1 || q == 2) ? -1.0f : 1.0f;
    const float sy = q >= 2 ? -1.0f : 1.0f;
    // The screen's border moves its centre.
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    const float border = device ? device->GetBorderOffset().y : 0.0f;
    return qzVec3(sx * rx, sy * ry - border, 0.0f);
}
}  // namespace

TimeSlowEffect::TimeSlowEffect(tqEnv* env)
    : qzEntity(env, nullptr), m_tqEnv(env), m_quarter(uint8_t(g_random.Next() & 3)) {
    m_flags |= kEntityFlag_IgnoreTimeScale;
    m_cullMode = 0;
    AddComponent(&m_sound, false);
}

TimeSlowEffect::~TimeSlowEffect() { RemoveComponent(&m_sound); }

void TimeSlowEffect::Update(float dt) {
    qzEntity::Update(dt);
    const float left = m_tqEnv->m_hitStopTime;
    if (left <= 0.0f) {
        PlayCombatSound(&m_sound, kSoundEnd);
        Kill();
        return;
    }
    m_spawnTimer -= dt;
    // Started again once it has run out, so a sound shorter than the time left repeats.
    if (left <= kWarningFrom && !m_sound.IsPlaying(kSoundWarning)) PlayCombatSound(&m_sound, kSoundWarning);
    if (m_spawnTimer > 0.0f || left <= kLastSparkle) return;

    AnimEffect* sparkle = AnimEffect::AnimEffectOfKind(m_env, SparklePoint(m_quarter & 3), kSparkleKind);
    sparkle->m_pAnim->m_localOffset.z = m_sparkleDepth;
    sparkle->m_cullMode = 0;
    sparkle->m_pAnim->SetRenderPass(qzRenderPass::Get(qzRenderPass::kPass_Screen));
    sparkle->m_pAnim->m_sprite.m_drawFactor = qzRandomRange(kDrawFactorMin, kDrawFactorMax);
    sparkle->m_pAnim->m_speed = kSparkleSpeed;
    sparkle->m_flags |= kEntityFlag_IgnoreTimeScale;
    sparkle->m_blink = left <= kBlinkFrom;
    // The sparkle hangs on the root and not on this effect, so it can outlast it.
    qzEntity::AddChild(m_env->GetRootEntity(), sparkle);
    // Wrapping from 255 to 0 keeps the cycle intact, as 256 is a multiple of 4.
    ++m_quarter;
    // The overshoot carries over: at 60 frames a second a plain reset drifts to a sparkle every sixth frame.
    m_spawnTimer += kSparkleInterval;
    // A long update earns one sparkle, not a burst: 0.2 s from zero leaves -0.2 + 0.083 = -0.117,
    // and the missed ones are dropped.
    if (m_spawnTimer <= 0.0f) m_spawnTimer = kSparkleInterval;
}
