/*
 * Runs a turret that rises out of the ground, shoots and sinks back, and the shots it fires.
 * Popout circles through hiding, rising, shooting and sinking; StartMove sets the path of a rise
 * or sink and Move, called on each update, turns the tween into a body velocity. The nearest
 * hero's distance and m_digHitTime decide when it leaves each state. A PopoutProjectile is added
 * to the root entity and lives apart from the turret: it flies until it touches something, lands a
 * hit or is hit, then bursts and marks itself dead.
 */
#include "enemies/Popout.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kPopoutDepth = 2.0f;
constexpr uint32_t kPopoutCategory = 4;
constexpr float kPopoutHomeLeft = 0.7f, kPopoutHomeRight = -0.6f;
constexpr float kRiseTimePerUnit = 0.4f, kForcedRiseTimePerUnit = 0.1f, kSinkTimePerUnit = 0.25f;
constexpr float kShootDelay = 0.4f;
constexpr float kReachY = 14.0f, kReachBelow = 2.5f, kReachX = 6.0f;
constexpr float kCeilingStayX = 3.0f;
constexpr int32_t kPopoutKindDig = 5, kPopoutKindPound = 4;
constexpr float kShotDepth = 0.7f;
constexpr uint32_t kShotMask = 0x82C7;
constexpr uint32_t kShotAttackTeams = 13, kShotDefenseTeams = 4;
constexpr uint32_t kShotResponsePound = 0x21, kShotResponse = 0x01;
const HitDesc kPopoutShotHit{3.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};

void SetPopoutPalette(qzAnimComponent* anim, uint16_t index) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) anim->m_sprite.m_palette = palettes->GetPalette(index, true);
}
}  // namespace

Popout::Popout(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("Popout", env, spawnPoint, position, scale) {
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    SetPopoutPalette(m_pAnim, kPaletteIndex);
    m_pAnim->Play("hiding", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kPopoutDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // A move lands the body on its point each frame: it sweeps the world, but nothing stops it.
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, 0);
    body->SetFilter(kPopoutCategory, 0);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 3.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlagLargeDeathEffect;
    m_objectType = OBJECTTYPE_POPOUT;
    CreateCharacter();
    m_keepFacing = spawnPoint && spawnPoint->GetProperty("FACING") != nullptr;
    if (scale.x < 0.0f) FaceLeft();
    else FaceRight();
    // The shift depends on the facing, so the facing is settled first: placed at x = 10 it ends at
    // 10.7 facing left and at 9.4 facing right. The home position is taken after the shift,
    // because sinks return to it and rises measure their height from it.
    SetPosition(GetPosition() + qzVec3(IsFacingLeft() ? kPopoutHomeLeft : kPopoutHomeRight, 0.0f, 0.0f));
    m_homePosition = GetPosition();
    // A finished move until the first one starts.
    m_moveTween.m_t = 1.0f;
    m_stateMachine.RequestState(kStateHiding);
}

bool Popout::IsPlayerInReach() {
    return IsNearestPlayerWithinY(kReachY) && IsBelowNearestPlayer(kReachBelow) && IsNearestPlayerInRangeX(kReachX, false);
}

bool Popout::TouchesCeiling() const { return (m_pBody->m_touchingFlags & kTouching_Up) != 0; }

void Popout::StartMove(const qzVec3& to, float duration) {
    m_moveFrom = GetPosition();
    m_moveTo = to;
    // The tween carries only the fraction of the way, 0 to 1; Move applies it to the stored end
    // points.
    m_moveTween.m_start = 0.0f;
    m_moveTween.m_change = 1.0f;
    m_moveTween.Init(qzTween::kLinear, duration);
}

bool Popout::Move() {
    m_moveTween.Advance(m_frameDt);
    // A frame of zero length would divide by zero, so it leaves the velocity as it was.
    if (m_frameDt != 0.0f) {
        const qzVec3 at = m_moveFrom + (m_moveTo - m_moveFrom) * m_moveTween.m_value;
        // The velocity is whatever covers the remaining gap in one frame, so errors do not add up.
        // Going from y 0 to 1.5 with the tween at 0.5 the target is 0.75; from 0.6, at 1/60 s,
        // that gives 0.15 * 60 = 9.
        const qzVec3 velocity = (at - GetPosition()) * (1.0f / m_frameDt);
        m_pBody->AsCharacter()->SetVelocity(velocity.x, velocity.y, 0.0f);
    }
    return m_moveTween.IsDone();
}

void Popout::FireIfShootFrame() {
    // An animation frame can last several updates; firing only when it is new gives one shot per
    // marked frame.
    if (!m_pAnim->IsNewFrame()) return;
    const qzVec3 point = m_pAnim->GetPropertyPoint("shoot");
    // A point at exactly zero in x and y is taken to mean that this frame has no "shoot" mark.
    if (point.x == 0.0f && point.y == 0.0f) return;
    // A low pop shoots level. A high pop adds 15 upward, which the projectile keeps for kRiseTime,
    // 0.1 s, so its shot climbs about 1.5 before levelling out.
    const qzVec3 launch(ApplyFacing(kShotSpeed), m_lowPop ? 0.0f : kHighShotLift, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), new PopoutProjectile(m_env, GetPosition() + point, launch));
}

void Popout::Update(float dt) {
    FaceNearestPlayer(0.0f);
    Enemy::Update(dt);
}

void Popout::OnStateEnter() {
    qzPhysicsCharacter* body = m_pBody->AsCharacter();
    switch (GetState()) {
        case kStateHiding:
            m_pAnim->Play("hiding", -1, 1.0f);
            m_digHitTime = 0.0f;
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateRising: {
            m_pAnim->Play("reveal", -1, 1.0f);
            m_lowPop = (qzRandomInt() & 1) == 0;
            // Being forced out or having a ceiling overhead overrides the random choice with the
            // high pop. The flag is set in both cases, and the rising update clears it again for a
            // forced one.
            if (m_digHitTime > 0.0f || TouchesCeiling()) {
                m_lowPop = false;
                m_poppedUnderCeiling = true;
            }
            const qzVec3 to(GetPosition().x, m_homePosition.y + PopHeight(), GetPosition().z);
            const float distance = std::fabs(to.y - GetPosition().y);
            // The distance is divided by the pop height, so the constants are times for a full
            // pop: from home, either height takes 0.4 s, or 0.1 s when forced. A rise that starts
            // part of the way up is shorter in proportion.
            StartMove(to, distance / PopHeight() * (m_digHitTime > 0.0f ? kForcedRiseTimePerUnit : kRiseTimePerUnit));
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        }
        case kStateShooting:
            m_pAnim->Play("shoot", 1, 1.0f);
            m_digHitTime = 0.0f;
            // Stops the velocity left over from the last Move, which would otherwise carry the
            // body past its point.
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateSinking:
            // The time comes from the pop height and not from the distance left: 1.5 * 0.25 =
            // 0.375 s for a high pop and about 0.19 s for a low one, even when the rise was cut
            // short.
            StartMove(m_homePosition, PopHeight() * kSinkTimePerUnit);
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void Popout::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateHiding:
            if (!m_keepFacing) FaceNearestPlayer(0.0f);
            // A touched ceiling sends it up at once, even with a hero in reach and before
            // m_hideTime has passed.
            if ((!IsPlayerInReach() && time > m_hideTime) || TouchesCeiling()) RequestState(kStateRising);
            break;
        case kStateRising: {
            const bool moved = Move();
            if (m_digHitTime > 0.0f) m_poppedUnderCeiling = false;
            // State time counts from the start of the rise, so a normal pop shoots after 0.4 s and
            // a forced one after 1.0 + 0.4 = 1.4 s. One that rose under a ceiling does not shoot;
            // it stays up until the checks below send it down.
            if (moved && time > m_digHitTime + kShootDelay && !m_poppedUnderCeiling) {
                RequestState(kStateShooting);
                break;
            }
            if (TouchesCeiling() || !IsPlayerInReach()) break;
            // A hero in reach sends it down again, unless it was forced out or rose under a ceiling with the hero
            // close beside it and no lower.
            const bool stayForced = m_digHitTime > 0.0f;
            const bool stayUnderCeiling = m_poppedUnderCeiling && !IsAboveNearestPlayer(0.001f) &&
                                          IsNearestPlayerInRangeX(kCeilingStayX, false);
            if (!stayForced && !stayUnderCeiling) {
                m_poppedUnderCeiling = false;
                RequestState(kStateSinking);
            }
            break;
        }
        case kStateShooting:
            FireIfShootFrame();
            // The fire check runs first, so a shot due on this frame still leaves before a hero in
            // reach sends the turret down.
            if (!m_pAnim->IsPlaying() || IsPlayerInReach()) RequestState(kStateSinking);
            break;
        case kStateSinking:
            if (Move()) RequestState(kStateHiding);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t Popout::GetHitResponse(const HitInfo& hit) {
    // The rising entry reads m_digHitTime to pick the fast, high rise, so this relies on that
    // entry running after the value is set here. While it is above zero a hero in reach cannot
    // send the turret down; the shooting entry clears it.
    if (GetState() == kStateHiding && hit.desc.attackKind == kPopoutKindDig) {
        RequestState(kStateRising);
        m_digHitTime = 1.0f;
    }
    return Enemy::GetHitResponse(hit);
}

void Popout::AdjustDamage(HitInfo& hit) {
    // Kind 4 does no damage in any state. The damage is zeroed before the call so that Enemy works
    // from the zero.
    if (GetState() == kStateHiding || hit.desc.attackKind == kPopoutKindPound) hit.desc.damage = 0.0f;
    Enemy::AdjustDamage(hit);
}

PopoutProjectile::PopoutProjectile(qzEnv* env, const qzVec3& position, const qzVec3& launchVelocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_launchVelocity(launchVelocity) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("projectile", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kShotDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    m_pBody->SetFilter(0, kShotMask);
    m_pBody->SetVelocity(launchVelocity.x, launchVelocity.y, 0.0f);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttackMask(kShotAttackTeams);
    m_combat.SetDefenseMask(kShotDefenseTeams);
    AddComponent(&m_combat, false);
    if (launchVelocity.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kStateFlying);
}

// These three are members, destroyed before the qzEntity base, so they leave the component list
// while they still exist.
PopoutProjectile::~PopoutProjectile() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void PopoutProjectile::Burst() {
    if (GetState() == kStateBursting) return;
    // The bursting state is entered later than it is requested; ignoring hits closes the gap in
    // between.
    m_combat.m_bIgnoreHits = 1;
    m_stateMachine.RequestState(kStateBursting);
}

uint32_t PopoutProjectile::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateBursting) return 0;
    return hit.desc.attackKind == kPopoutKindPound ? kShotResponsePound : kShotResponse;
}

void PopoutProjectile::OnAttackLanded(CombatCore*, uint32_t flags) {
    if (flags & 0x3) m_stateMachine.RequestState(kStateBursting);
}

void PopoutProjectile::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: {
            HitDesc hit = kPopoutShotHit;
            // The shared hit points right, so a copy is mirrored for a shot flying left.
            if (m_launchVelocity.x < 0.0f) hit.direction.x = -hit.direction.x;
            m_combat.SetAttack(hit);
            m_combat.SyncAttackToOwner();
            break;
        }
        case kStateBursting:
            m_pAnim->m_localOffset = qzVec3();
            PlayCombatSound(&m_sound, kBurstSound);
            // With no team left to attack, the shot cannot land another hit once it has burst.
            m_combat.SetAttackMask(0);
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
            m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void PopoutProjectile::OnStateUpdate() {
    if (GetState() != kStateFlying) return;
    // A short kick up, then level flight at the launch's speed.
    if (m_stateMachine.GetStateTime() > kRiseTime) m_pBody->SetVelocity(m_launchVelocity.x, 0.0f, 0.0f);
    // Contact on any side, floor and ceiling included, ends the flight.
    if (m_pBody->m_touchingFlags != 0) m_stateMachine.RequestState(kStateBursting);
}
