/*
 * Builds a piece from its table row and then flies it. The constructor settles palette, animation,
 * start frame, turn and depth once; afterwards Update works from the fields, and from the type for
 * homing. A frame is either hidden, held or live, and a live frame alone counts the blink, spin
 * and lifetime timers and moves the piece. All three paths end in one base update.
 */
#include "combat/Debris.h"

#include <algorithm>

#include "combat/AnimEffect.h"
#include "save/BodySwap.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kHalfPi = 1.57079633f;
constexpr float kFramesPerSecond = 60.0f;
constexpr float kShakeScale = 10.0f;  // jitter per frame, times the frame step

qzTexture* PaletteOf(int32_t row) { return PaletteManager::Get()->GetPalette(row, true); }
}  // namespace

Debris::Debris(qzEnv* env, const qzVec3& velocity, const qzVec3& position, int32_t type, qzTexture* palette)
    : qzEntity(env, nullptr), m_type(std::clamp(type, 0, kDebrisTypeCount - 1)), m_velocity(velocity) {
    m_homingTween.m_change = 1.0f;
    m_homingTween.m_t = 1.0f;
    const DebrisType& row = kTypes[m_type];
    // A palette fixed by the row wins over the caller's, which is bound where the row has -1.
    qzTexture* bound = row.palette >= 0 ? PaletteOf(row.palette) : palette;
    const char* bank = m_type == kTypeBossChain ? BodySwap::RemapAnimBankPathByName(row.bank) : row.bank;

    int32_t loops = 1;
    float speed = 0.0f;
    if (row.flags & kType_Forever) {
        loops = -1;
        speed = 1.0f;
    } else if (row.flags & kType_Speed1) {
        speed = 1.0f;
    } else if (row.flags & kType_SpeedRandom) {
        speed = qzRandomRange(1.0f, 2.0f);
    }

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(bank, bound, false);
    m_pAnim->Play(row.sequence, loops, speed, false);
    // Here the caller's palette wins after all: it replaces the row's on the sprite, while the
    // bank stays bound with the row's.
    if (m_type == kTypeGuardSword && palette != bound) m_pAnim->m_sprite.m_palette = palette;

    if (row.frames > 0) {
        const uint32_t frame = qzRandomInt() % uint32_t(row.frames);
        m_pAnim->SetFrame(frame);
    } else if (row.frame >= 0) {
        m_pAnim->SetFrame(uint32_t(row.frame));
    }
    if (m_type == kTypeGoldLid || m_type == kTypeGoldPlate) m_pAnim->m_sprite.m_palette = PaletteOf(kGoldPaletteRow);
    if (row.flags & kType_Spin) {
        const uint32_t quarter = qzRandomInt() % 4;
        m_pAnim->m_rotation = float(quarter) * kHalfPi;
        m_spinTimer = kSpinPeriod;
    }
    float dropY = 0.0f;
    if (m_type == kTypeHeldSkull) dropY = kHeldSkullDrop;
    if (row.flags & kType_Mirror) {
        const uint32_t bit = qzRandomInt() & 1u;
        if (bit) FaceLeft();
    }

    // Rotation is left out of the sync, so the quarter turns written to the animation are its own.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->StoreOffset(qzVec3(0.0f, dropY, (row.flags & kType_Deep) ? kDeepDepth : kDepth));
    m_pAnim->m_position = position;
    AddComponent(m_pAnim, true);
    SetEntityTreeActive(this, false);
    if (row.flags & kType_Deep) m_maxFallSpeed = kDeepMaxFallSpeed;
    SetPosition(position);
}

float Debris::GetDepth() const { return m_pAnim->m_localOffset.z; }

void Debris::SetDepth(float depth) { m_pAnim->m_localOffset.z = depth; }

void Debris::Update(float dt) {
    if (m_hideTime > 0.0f) {
        // Nothing else happens in a frame that starts hidden.
        AnimEffect::RunHiddenDelay(m_pAnim, m_hideTime, dt);
        qzEntity::Update(dt);
        return;
    }
    // With 0.04 s to hold and steps of 0.016 s the piece waits two frames and flies in the third;
    // its lifetime does not run meanwhile.
    if (dt < m_holdTime) {
        m_holdTime -= dt;
        qzEntity::Update(dt);
        return;
    }
    if (m_blinkTimer > 0.0f) {
        m_blinkTimer -= dt;
        if (m_blinkTimer <= 0.0f) {
            m_blinkTimer = m_blinkPeriod;
            m_pAnim->SetVisible(!m_pAnim->m_visible);
        }
    }
    if (m_spinTimer > 0.0f) {
        m_spinTimer -= dt;
        if (m_spinTimer <= 0.0f) {
            m_pAnim->m_rotation -= kHalfPi;
            m_spinTimer = kSpinPeriod;
        }
    }
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) {
        // The end sequence is asked for while loops remain, and the piece is removed once they run
        // out. One already out of loops goes without it.
        if (m_pEndSequence && m_pAnim->GetLoopsLeft() != 0) m_pAnim->Play(m_pEndSequence, 1, 1.0f, false);
        else Kill();
    }
    if (m_shakeTime > 0.0f) {
        m_shakeTime -= dt;
        const float a = kShakeScale * m_frameDt;
        const float jx = qzRandomRange(-a, a);
        const float jy = qzRandomRange(-a, a);
        SetPosition(GetPosition() + qzVec3(jx, jy, 0.0f));
    } else {
        // Half the gravity before the move and half after: exact for constant gravity at any step.
        const float half = m_gravity * kFramesPerSecond * dt * 0.5f;
        // With gravity -2 and a 1/60 s step each half is -1: a speed of 10 moves the piece by 9/60
        // and ends at 8.
        m_velocity.y += half;
        qzVec3 next;
        if (m_type == kTypeHoming) {
            m_homingTween.Advance(m_frameDt);
            // Without a target the goal is the start point itself, so the piece stays there.
            const qzVec3 target = m_pHomingTarget ? m_pHomingTarget->GetPosition() : m_velocity;
            next = m_velocity + (target - m_velocity) * m_homingTween.m_value;
        } else {
            next = GetPosition() + m_velocity * dt;
        }
        // The height is held but the velocity is kept, so a landed piece goes on sliding sideways.
        if (m_floorY != 0.0f && m_floorY > next.y) next.y = m_floorY;
        SetPosition(next);
        m_velocity.y += half;
    }
    // Zero gravity skips the cap, which also keeps a homing piece's start point, stored in
    // m_velocity, from being clamped.
    if (m_gravity != 0.0f && m_velocity.y < m_maxFallSpeed) m_velocity.y = m_maxFallSpeed;
    qzEntity::Update(dt);
}
