/*
 * Flies a stone on a diagonal, keeping its heading as one sign per axis in m_dir and turning that
 * into velocity on each flying update. Solid contacts and the edges of the camera view flip the
 * matching sign, while a landed hit may reverse it, leave it flying or make it burst.
 * OnStateUpdate also advances the trail and the palette, and kills the stone once the burst
 * animation ends. MakeEnemyOwned swaps the attack mask and changes how GetHitResponse and OnKilled
 * treat a strike.
 */
#include "heroes/ReboundStone.h"

#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "objects/DirtBlock.h"
#include "objects/SilhouetteComponent.h"
#include "save/SessionManager.h"
#include "heroes/VorozerOstrelShared.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
constexpr float kStoneDepth = 0.81f;
constexpr float kTrailDepthStep = 0.01f;
constexpr uint32_t kStonePriority = 5;
constexpr uint32_t kResponseEnemyStruck = 0x41;

// The stone's strike: a hero's relic hit along its flight.
const HitDesc kStoneHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.1f, 0.3f, 0);

}  // namespace

ReboundStone::ReboundStone(tqEnv* env, const qzVec3& position, const qzVec3& ownerPosition, const qzVec3& facing,
                           bool upgraded, float speedBonus)
    : LevelObject("ReboundStone", env, nullptr, position), m_upgraded(upgraded ? 1 : 0), m_speedBonus(speedBonus) {
    qzVec3 start = position;
    qzBox box;
    box.Set(position, kHalfSize, kHalfSize, 1.0f);
    // A blocked spawn box moves the start to the owner's x but keeps the height: position (12, 3)
    // with the owner at x 10 starts at (10, 3).
    if (env->m_physicsWorld->TestAABB(box, kSpawnTestMask)) start.x = ownerPosition.x;
    m_cullMode = 3;
    m_dir = qzVec3(facing.x < 0.0f ? -1.0f : 1.0f, -1.0f, 0.0f);
    if (facing.x < 0.0f) FaceLeft();

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    if (m_upgraded) m_anim->m_sprite.m_palette = vorozer::Palette(kUpgradedPalette);
    m_anim->Play("idle", -1, 1.0f, true);
    m_anim->m_localOffset = qzVec3(0.0f, -kHalfSize, kStoneDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // Weightless: the stone flies its own diagonal.
    m_physics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, start, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                                0.0f, kStonePriority, false);
    m_physics->SetFilter(0, kBodyMask);
    m_transform.m_position = start;
    AttachPhysics(m_physics);
    // Placed now because the trail images and the position history below copy m_anim->m_position.
    m_anim->SyncFromParent(m_anim->m_syncFlags, &m_transform);
    AddComponent(&m_sound, false);

    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.m_bSyncFacing = false;
    m_combat.m_pHitSource = this;
    QZ_ASSERT_TEXT(m_combat.m_pAttackShape, "m_pAttackShape", "CombatCore");
    HitDesc hit = kStoneHit;
    if (m_upgraded) hit.flags |= kUpgradedHitFlag;
    m_combat.SetAttack(hit);
    m_combat.SetAttackMask(kAttackMask);
    m_combat.SetDefenseMask(kDefenseMask);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);

    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_anim;
    AddComponent(silhouette, true);

    for (int i = 0; i < 3; ++i) {
        m_trail[i] = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_trail[i]->SetAnb(kBank);
        m_trail[i]->m_sprite.m_palette = m_anim->m_sprite.m_palette;
        // Speed 0 freezes the sequence. These images get no parent to follow, so StepTrail has to
        // move them.
        m_trail[i]->Play("burst", -1, 0.0f, true);
        m_trail[i]->m_position = m_anim->m_position;
        AddComponent(m_trail[i], true);
    }
    m_trail[1]->SetVisible(false);
    // Filling the whole history with the start point keeps the images from appearing at unset
    // positions.
    for (qzVec3& entry : m_vPosTrail) entry = m_anim->m_position;

    m_stateMachine.m_state = kStateFlying;
    AddComponent(&m_stateMachine, false);
    silhouette->Update(0.0f);
}

// The members are destroyed before the base destructor runs, so they must be out of the component
// list by then.
ReboundStone::~ReboundStone() {
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

void ReboundStone::MakeEnemyOwned() {
    m_combat.SetAttackMask(kEnemyAttackMask);
    m_combat.SetDefenseMask(kDefenseMask);
    m_enemyOwned = 1;
}

float ReboundStone::SpeedX() const { return SessionManager::IsNameCodeOn(kNameCodeFast) ? 2.0f * kSpeedX : kSpeedX; }
float ReboundStone::SpeedY() const { return SessionManager::IsNameCodeOn(kNameCodeFast) ? 2.0f * kSpeedY : kSpeedY; }

qzVec3 ReboundStone::BodyPosition() const { return m_physics ? m_physics->GetPosition() : GetPosition(); }

// Tests only the leading side, chosen by the sign of step, against the camera's view. With the
// view's right edge at 30, a stone whose right side is at 30.2 answers true; after the reversal
// its left side is tested instead, so it does not flip back while still partly outside.
bool ReboundStone::ProbeHorizontal(float step) const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera || step == 0.0f) return false;
    const qzBox view = camera->GetViewRect();
    const float edge = BodyPosition().x + (step < 0.0f ? -kHalfSize : kHalfSize);
    if (step > 0.0f) return edge > view.m_centre.x + view.m_halfExtents.x;
    return edge < view.m_centre.x - view.m_halfExtents.x;
}

// Works like ProbeHorizontal, except that kTopMargin is added at the top edge only.
bool ReboundStone::ProbeVertical(float step) const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera || step == 0.0f) return false;
    const qzBox view = camera->GetViewRect();
    const float edge = BodyPosition().y + (step < 0.0f ? -kHalfSize : kHalfSize);
    if (step > 0.0f) return edge + kTopMargin > view.m_centre.y + view.m_halfExtents.y;
    return edge < view.m_centre.y - view.m_halfExtents.y;
}

// An enemy's stone gives one fixed answer to every hit. Otherwise only a player's attack of kind
// 26 or 27 does damage; the rest get 0.
uint32_t ReboundStone::GetHitResponse(const HitInfo& hit) {
    if (m_enemyOwned) return kResponseEnemyStruck;
    const int32_t kind = hit.desc.attackKind;
    return hit.playerIndex >= 0 && (kind == 26 || kind == 27) ? uint32_t(kHitDamage) : 0u;
}

void ReboundStone::OnKilled(HitInfo& hit) {
    if (m_enemyOwned) {
        RequestBurst();
        return;
    }
    // Sent down the way it was struck, ready to be struck again.
    m_dir = qzVec3(hit.desc.direction.x < 0.0f ? -1.0f : 1.0f, -1.0f, 0.0f);
    m_combat.m_health = m_combat.m_maxHealth;
}

// The order matters: a breakable block leaves the flight unchanged, then a blocked hit reverses x
// alone, and only what remains can burst the stone. An upgraded stone flies on, as does a repelled
// one. A null victim skips the block test.
void ReboundStone::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    const qzEntity* struck = victim ? victim->m_pHitSource : nullptr;
    if (!struck && victim) struck = dynamic_cast<qzEntity*>(victim->GetOwner());
    if (struck && DirtBlock::IsBreakableBlockType(struck->m_objectType)) return;
    if (flags & kHitBlocked) {
        m_dir.x = -m_dir.x;
        return;
    }
    if (!m_upgraded && !(flags & kHitRepelled)) RequestBurst();
}

void ReboundStone::OnStateEnter() {
    if (GetState() == kStateFlying) {
        m_anim->SetVisible(true);
        m_combat.SetAttackActive(true);
        PlayCombatSound(&m_sound, kSoundLaunch);
        return;
    }
    // Every state but flying lands here. The animation plays once, and its end is what
    // OnStateUpdate waits for before Kill.
    m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
    m_dir = qzVec3();
    m_anim->Play("burst", 1, 1.0f, true);
    PlayCombatSound(&m_sound, kSoundBurst);
}

void ReboundStone::StepTrail(float dt) {
    m_trailTimer -= dt;
    if (m_trailTimer <= 0.0f) {
        m_trailTimer = kTrailStep;
        // Runs from the oldest entry down, so each value is copied before it is overwritten.
        for (int i = kTrailLength - 1; i > 0; --i) m_vPosTrail[i] = m_vPosTrail[i - 1];
        m_vPosTrail[0] = m_anim->m_position;
        for (qzVec3& entry : m_vPosTrail) entry.z = m_anim->m_position.z + kTrailDepthStep;
    }
    const bool shown = GetState() == kStateFlying;
    for (int i = 0; i < 3; ++i) {
        const int entry = kTrailImages[i];
        QZ_ASSERT_TEXT(entry < kTrailLength, "i < QZ_ARRAY_SIZE(m_vPosTrail)");
        m_trail[i]->m_position = m_vPosTrail[entry];
        m_trail[i]->m_sprite.m_palette = m_anim->m_sprite.m_palette;
        m_trail[i]->SetVisible(shown);
    }
}

void ReboundStone::StepPalette(float dt) {
    m_paletteTimer -= dt;
    if (m_paletteTimer >= 0.0f) return;
    // Restarts at a full step and drops any overshoot, so one update advances the palette by one
    // at most.
    m_paletteTimer = kPaletteStep;
    m_paletteIndex = uint8_t((m_paletteIndex + 1) % kPaletteSteps);
    m_anim->m_sprite.m_palette = vorozer::Palette((m_upgraded ? kUpgradedPalette : kPalette) + m_paletteIndex);
}

void ReboundStone::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // The trail copies the palette before StepPalette changes it, so a new colour reaches the
    // trail one update later.
    StepTrail(dt);
    StepPalette(dt);
    if (GetState() == kStateBursting) {
        if (!m_anim->IsPlaying()) Kill();
        return;
    }
    const uint32_t touching = m_physics->m_touchingFlags;
    const float v = SpeedY() * m_dir.y;
    // A contact counts only while the stone heads into it. After a floor flips m_dir.y to 1, a
    // Down flag that is still set no longer matches, so the stone is not turned back into the
    // floor.
    if (ProbeVertical(v) || (m_dir.y < 0.0f && (touching & kTouching_Down)) ||
        (m_dir.y > 0.0f && (touching & kTouching_Up))) {
        m_dir.y = -m_dir.y;
    }
    const float h = SpeedX() * m_dir.x;
    if (ProbeHorizontal(h) || (m_dir.x > 0.0f && (touching & kTouching_Right)) ||
        (m_dir.x < 0.0f && (touching & kTouching_Left))) {
        m_dir.x = -m_dir.x;
    }
    // The bonus keeps its sign through a bounce: with SpeedX() at 10 and a bonus of 2, the stone
    // does 12 to the right and 8 to the left.
    m_physics->SetVelocity(SpeedX() * m_dir.x + m_speedBonus, SpeedY() * m_dir.y, 0.0f);
    // The hit's direction has to follow each bounce, or it would still point to the old side.
    m_combat.GetAttackHitInfo().desc.direction.x = m_dir.x;
    qzBox box;
    box.Set(BodyPosition(), kHalfSize, kHalfSize, 1.0f);
    const bool deadly = m_env->m_physicsWorld->TestAABB(box, kDeadlyCategory);
    if (m_stateMachine.GetStateTime() > m_lifetime || deadly) RequestBurst();
}
