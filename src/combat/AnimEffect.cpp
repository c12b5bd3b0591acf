/*
 * Wraps one animation component in an entity that lives as long as its sequence. Both constructors
 * go through Build, which creates and attaches the animation; the kind constructor then applies
 * the row's palette and any special speed. Update first moves the entity by its kind, then runs
 * the hidden delay and the blink, and kills the entity when the animation has no loops left.
 */
#include "combat/AnimEffect.h"

#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr uint8_t kFollowAll =
    qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation | qzRenderComponent::kSync_Scale;
}  // namespace

AnimEffect::AnimEffect(qzEnv* env, const qzVec3& position, const char* anbPath, const char* sequence,
                       qzTexture* palette)
    : qzEntity(env, nullptr) {
    Build(position, anbPath, sequence, palette, 1, kDepth);
}

AnimEffect::AnimEffect(qzEnv* env, const qzVec3& position, int32_t kind) : qzEntity(env, nullptr) {
    QZ_ASSERT(kind >= 0 && kind < kKindCount, "effect kind %d", kind);
    const Kind& row = kKinds[kind];
    m_kind = kind;
    Build(position, row.bank, row.sequence, nullptr, row.plays, row.depth);
    if (row.palette >= 0) m_pAnim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(row.palette, true);
    if (kind == kKindFastPoof) m_pAnim->m_speed = kFastSpeed;
    if (kind == kKindFlames) m_riseSpeed = qzRandomRange(kFlamesMinSpeed, kFlamesMaxSpeed);
}

AnimEffect* AnimEffect::AnimEffectOfKind(qzEnv* env, const qzVec3& position, int32_t kind) {
    return new AnimEffect(env, position, kind);
}

void AnimEffect::Build(const qzVec3& position, const char* anbPath, const char* sequence, qzTexture* palette,
                       int32_t plays, float depth) {
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(anbPath, palette, false);
    m_pAnim->Play(sequence, plays, 1.0f, false);
    m_pAnim->SetParent(&m_transform, kFollowAll);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, depth));
    m_pAnim->m_position = position;
    AddComponent(m_pAnim, true);
}

void AnimEffect::SettleOnWater() {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    if (!world) return;
    const qzVec3 position = GetPosition();
    qzBox probe;
    probe.Set(position, kWaterProbeHalfX, kWaterProbeHalfY, kWaterProbeHalfZ);
    qzAabbQueryResult found;
    world->QueryAABB(probe, kWaterCategory, found, false);
    if (!found.m_hit || !found.m_pLastFound) return;
    // Top edge of the body found: a centre at y 4 with a half height of 2 puts the splash at 6.
    // Without a body in reach the entity stays where it is.
    const float surface = found.m_pLastFound->GetPosition().y + found.m_pLastFound->GetHalfExtents().y;
    SetPosition(qzVec3(position.x, surface, position.z));
}

void AnimEffect::Update(float dt) {
    // The order of the branches matters: splash and the two drifting poofs ignore m_riseSpeed,
    // while a kind without a motion of its own moves once it is set.
    if (m_kind == kKindSplash) SettleOnWater();
    else if (m_kind == kKindRisingPoof) SetPosition(GetPosition() + qzVec3(0.0f, kRiseSpeed * dt, 0.0f));
    else if (m_kind == kKindSinkingPoof) SetPosition(GetPosition() + qzVec3(0.0f, kSinkSpeed * dt, 0.0f));
    else if (m_kind == kKindFlames || m_riseSpeed != 0.0f)
        SetPosition(GetPosition() + qzVec3(0.0f, m_riseSpeed * dt, 0.0f));

    RunHiddenDelay(m_pAnim, m_delay, dt);
    if (m_blink) {
        m_blinkTimer -= dt;
        if (m_blinkTimer <= 0.0f) {
            m_blinkTimer = m_blinkInterval;
            m_pAnim->SetVisible(!m_pAnim->m_visible);
        }
    }
    // A sequence played -1 times does not run down to 0, so such an effect stays until something
    // else removes it.
    if (m_pAnim->GetLoopsLeft() == 0) Kill();
    qzEntity::Update(dt);
}

// With seconds at 0.1 and dt at 0.04 the rest is 0.06, then 0.02, then below zero, so the third
// call shows the animation. Leaving seconds at 0 makes later calls return at once and keep their
// hands off speed and visibility.
void AnimEffect::RunHiddenDelay(qzAnimComponent* anim, float& seconds, float dt) {
    if (seconds <= 0.0f) return;
    anim->m_speed = 0.0f;
    anim->SetVisible(false);
    seconds -= dt;
    if (seconds <= 0.0f) {
        anim->m_speed = 1.0f;
        anim->SetVisible(true);
        seconds = 0.0f;
    }
}

void AnimEffect::FaceLeft() {
    // A synced scale is taken from the entity, so a flip on the animation alone would be lost.
    if (m_pAnim->m_syncFlags & qzRenderComponent::kSync_Scale) {
        qzEntity::FaceLeft();
    } else {
        m_pAnim->m_scale.x = -1.0f;
        m_pAnim->m_scale.y = 1.0f;
    }
}

// The animation is looked up once, here, so it must already be attached.
void AttachLightningSilhouette(qzEntity* entity) {
    SilhouetteComponent* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = entity;
    silhouette->m_pAnim = entity->FindComponent<qzAnimComponent>();
    entity->AddComponent(silhouette, true);
}

// out may be a or b itself: no component is needed again after it has been written.
qzVec3& qzVec3MulComponents(qzVec3& out, const qzVec3& a, const qzVec3& b) {
    out.x = a.x * b.x;
    out.y = a.y * b.y;
    out.z = a.z * b.z;
    return out;
}
