/*
 * Moves an enemy along diagonals by keeping only the signs of its course in m_direction and
 * rebuilding the body's velocity from them on every flying update. View edges and contacts flip
 * those signs, and a running hurt timer trades flight for a motionless quiver that later resumes
 * the same course. While a mace carries it the state handlers do no moving of their own:
 * FollowMace places it, and Release drops the link to the mace and returns it to flight.
 */
#include "enemies/AngleBouncer.h"

#include "combat/CombatSound.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/ChainMace.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kBodyCategory = 0x400;
constexpr uint32_t kKindSlowFlash = 4;
constexpr uint32_t kResponseBreaker = 0x40000;
constexpr uint32_t kResponseUnshaken = 0x20;  // stands in for 0x40: no hit effect that moves it
constexpr float kShakeIntensity = 20.0f;
constexpr float kShakeReach = 0.1f;
constexpr float kFlashFade = 0.8f;
constexpr float kCarriedDepth = -3.0f;
const qzVec3 kAngleBouncerSpriteOffset(0.0f, 0.0f, 2.0f);

void SetPaletteTexture(qzAnimComponent* anim, uint16_t palette) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}
}  // namespace

AngleBouncer::AngleBouncer(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("AngleBouncer", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateFly);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f, true);
    m_pAnim->m_localOffset = kAngleBouncerSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, 0);
    body->SetFilter(kBodyCategory, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 4.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagIgnoreDeathAreas | kFlagNoDeathSound;
    m_objectType = OBJECTTYPE_ANGLE_BOUNCER;
    CreateCharacter();
    // A positive spawn scale means facing left here. This has to come before m_direction is set,
    // because the horizontal course is read from the facing.
    if (scale.x > 0.0f) FaceLeft();
    float vertical = 1.0f;
    if (spawnPoint) {
        if (spawnPoint->GetProperty("DOWN")) vertical = -1.0f;
        // "ONE" is read after "RED", so it wins when both are given.
        if (spawnPoint->GetProperty("RED")) {
            m_palette = kRedPalette;
            SetPaletteTexture(m_pAnim, m_palette);
            m_combat.m_health = m_combat.m_maxHealth = kRedHealth;
        }
        if (spawnPoint->GetProperty("ONE")) {
            m_combat.m_health = m_combat.m_maxHealth = 1.0f;
            m_palette = kOnePalette;
            SetPaletteTexture(m_pAnim, m_palette);
        }
    }
    // Both parts are 1 or -1: facing left with DOWN set gives (-1, -1, 0), which GetVelocity turns
    // into (-9, -9, 0), about 12.7 units a second along the diagonal.
    m_direction = qzVec3(IsFacingLeft() ? -1.0f : 1.0f, vertical, 0.0f);
    SetBodyVelocity(m_direction);  // speed 1 until the first update
    m_baseOffset = m_pAnim->m_localOffset;
}

AngleBouncer::~AngleBouncer() = default;

void AngleBouncer::SetBodyVelocity(const qzVec3& velocity) {
    if (qzPhysicsCharacter* character = m_pBody->AsCharacter()) character->m_velocity = velocity;
    else m_pBody->SetVelocity(velocity);
}

void AngleBouncer::OnStateEnter() {
    switch (GetState()) {
        case kStateDying:
            if (m_pMace) m_pMace->ReleaseBall();
            PlayCombatSound(&m_sound, kDeathSound);
            Enemy::OnStateEnter();
            break;
        case kStateFly: SetBodyVelocity(GetVelocity()); break;
        case kStateStunnedFlash:
            SetBodyVelocity(qzVec3());
            m_shake.SetIntensity(kShakeIntensity);
            break;
        case kStateCarried: break;
        default: Enemy::OnStateEnter(); break;
    }
}

void AngleBouncer::Fly() {
    const qzVec3 at = GetPosition();
    const qzGameCamera* camera = m_env->m_camera;
    // The view's edges do not count until the position has been inside the view once, so an enemy
    // that starts outside can fly in instead of turning back.
    if (!m_seen) {
        if (camera && camera->IsRectInView(at, 0.0f, 0.0f)) m_seen = true;
    } else if (camera) {
        // Only a course leading further out is turned. Above the view, 1 becomes -1; on the next
        // update the enemy may still be above it but now fails the test, so it does not flip back.
        if ((m_direction.y > 0.0f && camera->IsAboveView(at, kViewMargin, 1.0f)) ||
            (m_direction.y < 0.0f && camera->IsBelowView(at, kViewMargin, 1.0f))) {
            m_direction.y = -m_direction.y;
        }
        if ((m_direction.x > 0.0f && camera->IsRightOfView(at, kViewMargin, 1.0f)) ||
            (m_direction.x < 0.0f && camera->IsLeftOfView(at, kViewMargin, 1.0f))) {
            m_direction.x = -m_direction.x;
            FlipFacing();
        }
    }
    if (m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right)) {
        m_direction.x = -m_direction.x;
        FlipFacing();
    }
    if (m_pBody->m_touchingFlags & (kTouching_Down | kTouching_Up)) m_direction.y = -m_direction.y;
    // Written on every flying update, so whatever a contact did to the body's velocity is replaced
    // by the fixed speed on the new course.
    SetBodyVelocity(GetVelocity());
    if (m_hurtTimer > 0.0f) RequestState(kStateStunnedFlash);
}

void AngleBouncer::OnStateUpdate() {
    m_pAnim->m_sprite.m_flashAmount -= kFlashFade * m_frameDt;
    switch (GetState()) {
        case kStateFly: Fly(); break;
        case kStateStunnedFlash: {
            m_shake.Update(m_frameDt);
            const qzVec3 quiver = m_shake.GetOffset();
            // Measured from the saved rest offset each time, so quivers do not add up; a shake
            // offset of 5 moves the sprite by 0.5.
            m_pAnim->m_localOffset = m_baseOffset + qzVec3(quiver.x, quiver.y, 0.0f) * kShakeReach;
            if (!(m_hurtTimer > 0.0f)) {
                m_pAnim->m_localOffset = m_baseOffset;
                RequestState(kStateFly);
            }
            break;
        }
        case kStateCarried: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t AngleBouncer::GetHitResponse(const HitInfo& hit) {
    // Drops the survives bit, adds 0x40000 for breaker attacks and swaps the struck bit for 0x20.
    // A base answer holding just the struck bit comes out as 0x20, or as 0x40020 from a breaker.
    uint32_t response = Enemy::GetHitResponse(hit) & ~uint32_t(kHitSurvives);
    if (hit.desc.attackKind == kAttackKindBreaker) response |= kResponseBreaker;
    if (response & kHitStruckEnemy) response = (response & ~uint32_t(kHitStruckEnemy)) | kResponseUnshaken;
    return response;
}

void AngleBouncer::OnDamaged(HitInfo& hit) {
    PlayCombatSound(&m_sound, kHitSound);
    if (hit.desc.damage > 0.0f) {
        StartHurtFlash(-1, hit.desc.attackKind == int32_t(kKindSlowFlash) ? kHitFlashKind4 : kHitFlash);
    }
}

void AngleBouncer::FollowMace(const qzVec3& position) {
    if (!m_pMace) return;
    FaceTowardX(m_pMace->GetPosition().x);
    FlipFacing();
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kCarriedDepth);
    // The gap is closed in one frame by speed: 0.5 units at a frame time of 0.02 asks for 25 a
    // second. A zero frame time cannot be divided by, so the position is set directly.
    if (m_frameDt == 0.0f) SetPosition(position);
    else Move((position - GetPosition()) * (1.0f / m_frameDt));
}

void AngleBouncer::Release() {
    m_pAnim->m_localOffset = kAngleBouncerSpriteOffset;
    m_pMace = nullptr;
    m_cullMode = 2;
    RequestState(kStateFly);
    // The sideways course follows the current scale, since carrying may have turned the ball; the
    // vertical course is the one it had before.
    m_direction.x = m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f;
    SetBodyVelocity(m_direction);
}
