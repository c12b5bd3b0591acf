/*
 * Runs three magic balls on MagicBall's state machine; each class handles the states it changes
 * and hands the rest to the base. GetHitResponse answers 0 to a hit that is to be ignored, and
 * OnKilled either bursts the ball or requests the lob, whose entry code throws it. Attacks and
 * masks are set partly in the constructors and partly on entering the active state, by the ball's
 * kind. The lob helpers are static and take a MagicBall, so the ice ball can use them without
 * deriving from StrikingMagicBall.
 */
#include "enemies/FireBall.h"

#include <cmath>

#include "hud/RelicUsage.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsComponent.h"

namespace {
const qzVec3 kBallHalf(0.25f, 0.25f, 1.0f);
constexpr uint32_t kTeamEnemies = 14;  // what a hero's ball or a lob strikes
constexpr float kDarkDepth = -5.0f;

using Hit = StrikingMagicBall;
const HitDesc kWizardFire = Hit::BallHit(2.0f, 10.0f, qzVec3(1, 0, 0), 0.0f, 0.5f);
const HitDesc kRelicFire = Hit::BallHit(1.0f, 10.0f, qzVec3(1, 0, 0), 0.0f, 0.5f);
const HitDesc kFighterFire = Hit::BallHit(1.0f, 20.0f, qzVec3(0.5f, 1, 0), 1.0f / 12.0f, 0.5f);
const HitDesc kWizardDark = Hit::BallHit(2.0f, 10.0f, qzVec3(1, 0, 0), 0.0f, 0.5f);
const HitDesc kRelicDark = Hit::BallHit(1.0f, 10.0f, qzVec3(1, 0, 0), 0.0f, 0.5f);
const HitDesc kFighterDark = Hit::BallHit(1.0f, 25.0f, qzVec3(0.1f, 1.3f, 0), 0.25f, 0.5f);
const HitDesc kWizardIce = Hit::BallHit(2.0f, 10.0f, qzVec3(1, 0, 0), 0.5f, 0.0f);
const HitDesc kSnowflake = Hit::BallHit(2.0f, 10.0f, qzVec3(1, 0, 0), 0.5f, 0.0f);

constexpr int32_t kAttackSendBack = 5;
constexpr int32_t kAttackContact = 1;
constexpr int32_t kAttackThrust = 4;
constexpr uint32_t kContactHurtsBall = 1u << 20;

// Zero counts as positive, so a ball at rest in x agrees with a push to the right.
bool SameSign(float a, float b) { return (a < 0.0f) == (b < 0.0f); }
}  // namespace

HitDesc StrikingMagicBall::BallHit(float damage, float force, const qzVec3& direction, float stun, float rehit) {
    HitDesc d;
    d.damage = damage;
    d.force = force;
    d.direction = direction;
    d.attackKind = 2;
    d.stunTime = stun;
    d.rehitTime = rehit;
    return d;
}

void StrikingMagicBall::Settle(MagicBall& ball) {
    ball.m_combat.SetAttackMask(0);
    ball.m_combat.SetDefenseMask(0);
    ball.m_pPhysics->SetGravityScale(0.0f);
    ball.m_pPhysics->SetFilter(0, 0);
    ball.m_pPhysics->SetVelocity(qzVec3());
    ball.m_objectType = 0;
}

// The order of the tests decides: kinds 6 and 2 are answered before the state is looked at, so
// they hurt even a charging ball, while a send-back blow does nothing until charging is over.
uint32_t StrikingMagicBall::BaseResponse(const HitInfo& hit) const {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kAttackContact) return (hit.desc.flags & kContactHurtsBall) ? uint32_t{kHitDamage} : 0u;
    if (kind == 6 || kind == 2) return kHitDamage;
    if (m_stateMachine.GetState() == kStateCharging || kind == kAttackThrust) return 0;
    return kind == kAttackSendBack ? 0x101u : kHitDamage;
}

StrikingMagicBall::StrikingMagicBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : MagicBall(env, position, velocity, kind), m_startPos(position) {}

// The kill mark has to be set before the burst is requested, because EnterExplosion reads it. A
// response with neither the damage nor the blocked bit leaves the ball flying.
void StrikingMagicBall::OnAttackLanded(CombatCore*, uint32_t response) {
    if (response & kHitLethal) {
        m_killMark = 1;
        if (m_kind == kKindInstantA) MarkRelicUsed(kFireRelic);
    }
    if (response & (kHitDamage | kHitBlocked)) m_stateMachine.RequestState(kStateBursting);
}

// Compares this ball's velocity with the hit's push: at velocity x -6 a hit with direction x -1
// passes through, one with 1 does not.
bool StrikingMagicBall::PassesSameWayBall(const HitInfo& hit) const {
    if (hit.desc.attackKind != 2 || !hit.desc.source || hit.desc.source->m_objectType != kObjectType || !m_pPhysics) {
        return false;
    }
    return SameSign(m_pPhysics->GetLinearVelocity().x, hit.desc.direction.x);
}

// The ball ends up facing the way the hit pushes: direction x -1 faces it left. EnterLob takes the
// side of its throw from this facing, so the turn must come before the lob.
void StrikingMagicBall::TurnToHit(MagicBall& ball, const HitInfo& hit) {
    if (hit.desc.direction.x < 0.0f) ball.FaceLeft();
    else if (hit.desc.direction.x > 0.0f) ball.FaceRight();
}

// Call it after SetAttack and once per attack set: it flips the sign in place, so a second call
// would undo the first.
void StrikingMagicBall::MirrorAttackForFlight(MagicBall& ball) {
    if (ball.m_direction.x < 0.0f) ball.m_combat.GetAttackHitInfo().desc.direction.x *= -1.0f;
}

// m_direction gives the speed and the facing gives the side: with m_direction.x at -6 and the ball
// facing right, it leaves at +6. Kinds other than the wizard's keep the attack and mask they
// already have.
void StrikingMagicBall::EnterLob(MagicBall& ball, uint32_t collisionMask, bool addLobFlag, uint32_t wizardMask,
                                 const HitDesc& wizardAttack) {
    ball.m_pPhysics->SetFilter(0, collisionMask);
    if (ball.m_kind == kKindEnemy) {
        ball.m_combat.SetAttackMask(wizardMask);
        ball.m_combat.SetAttack(wizardAttack);
    }
    if (addLobFlag) ball.m_combat.GetAttackHitInfo().desc.flags |= kLobHitFlag;
    const float x = std::fabs(ball.m_direction.x);
    ball.SetVelocity(qzVec3(ball.IsFacingLeft() ? -x : x, kLobLift, ball.m_direction.z));
    ball.m_pAnim->Play("magicActive", -1, 1.0f, false);
    // Flipped whichever way the ball flies, unlike in MirrorAttackForFlight: a wizard's attack
    // just set with x 1 becomes -1.
    ball.m_combat.GetAttackHitInfo().desc.direction.x *= -1.0f;
    ball.m_pPhysics->SetGravityScale(kLobGravityScale);
}

void StrikingMagicBall::UpdateLob(MagicBall& ball) {
    // Contacts are ignored while the ball rises, so the ground it is thrown from does not burst it
    // at once; the time limit ends a lob that meets nothing.
    const bool falling = ball.m_pPhysics->GetLinearVelocity().y <= 0.0f;
    if (ball.m_stateMachine.HasStateTimeCrossed(kLobTimeLimit) || (falling && ball.m_pPhysics->m_touchingFlags != 0)) {
        ball.m_stateMachine.RequestState(kStateBursting);
    }
}

void StrikingMagicBall::EnterExplosion() {
    // Only the distance in x counts: a ball that started at x 10, killed and bursts at 43 has gone
    // 33 units, over the limit of 32.
    if (m_killMark && std::fabs(m_startPos.x - GetPosition().x) > kFarKill) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementFarKill, 0.0f);
    }
    m_pAnim->Play("explode", 1, 1.0f, true);
    Settle(*this);
}

void StrikingMagicBall::UpdateExplosion() {
    if (!m_pAnim->IsPlaying()) Kill();
}

// --- FireBall

FireBall::FireBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : StrikingMagicBall(env, position, velocity, kind) {
    Init(kBank, false, kBallHalf);
    // A wizard's ball gets its attack on entering the active state instead. Of the kinds armed
    // here, only kKindInstantA has the relic's attack.
    if (kind == kKindInstantA || kind == kKindInstantB || kind == kKindVersus) {
        m_combat.SetAttack(kind == kKindInstantA ? kRelicFire : kFighterFire);
        m_combat.SetAttackMask(kTeamEnemies);
        m_combat.m_pHitSource = this;
    }
}

uint32_t FireBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28 || PassesSameWayBall(hit)) return 0;
    if (kind == 38) return 0;
    return BaseResponse(hit);
}

// Swaps sides by the two low mask bits and drops the rest: 14 has bit 2 but not bit 1, so it
// becomes 1. With both or neither set the mask stays. For a wizard's ball the result does not
// last, since EnterLob gives it mask 14.
void FireBall::Reflect(const HitInfo& hit) {
    TurnToHit(*this, hit);
    const uint32_t mask = m_combat.GetAttackMask();
    if ((mask & 3u) == 1u) m_combat.SetAttackMask(2);
    else if ((mask & 3u) == 2u) m_combat.SetAttackMask(1);
    if (hit.playerIndex >= 0) {
        m_combat.SetAttackPlayerIndex(hit.playerIndex);
        auto* env = static_cast<tqEnv*>(m_env);
        uint32_t defence = 0, attack = 0;
        if (env->m_mode == 4 && env->GetPlayerTeamMasks(hit.playerIndex, defence, attack)) {
            // Takes out bit 1 and the team's defence mask, then adds its attack mask: mask 1 with
            // defence 2 and attack 4 becomes 4.
            m_combat.SetAttackMask((m_combat.GetAttackMask() & ~(defence | 1u)) | attack);
        }
    }
    m_stateMachine.RequestState(kStateLob);
    // The blow has just used up the ball's health; it needs some again to go on as a lob.
    m_combat.m_health = 1.0f;
}

void FireBall::OnKilled(HitInfo& hit) {
    if (hit.desc.attackKind == kAttackSendBack) Reflect(hit);
    else m_stateMachine.RequestState(kStateBursting);
}

void FireBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            MagicBall::OnStateEnter();
            if (m_kind == kKindEnemy) m_combat.SetAttack(kWizardFire);
            MirrorAttackForFlight(*this);
            break;
        case kStateBursting:
            EnterExplosion();
            break;
        case kStateLob:
            EnterLob(*this, kLobMask, true, kTeamEnemies, kWizardFire);
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void FireBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateBursting: UpdateExplosion(); break;
        case kStateLob: UpdateLob(*this); break;
        default: MagicBall::OnStateUpdate(); break;
    }
}

// --- DarkBall

DarkBall::DarkBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : StrikingMagicBall(env, position, velocity, kind) {
    Init(kBank, false, kBallHalf);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kDarkDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (kind == kKindInstantA || kind == kKindVersus) {
        m_combat.SetAttack(kind == kKindInstantA ? kRelicDark : kFighterDark);
        m_combat.SetAttackMask(2);
        m_combat.m_pHitSource = this;
    }
}

uint32_t DarkBall::GetHitResponse(const HitInfo& hit) { return PassesSameWayBall(hit) ? 0 : BaseResponse(hit); }

void DarkBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            MagicBall::OnStateEnter();
            if (m_kind == kKindEnemy) {
                m_combat.SetAttack(kWizardDark);
                // Has to follow the base entry, so that bits 4 and 8 are off whatever mask that
                // entry leaves.
                m_combat.RemoveAttackMask(4u | 8u);
            }
            MirrorAttackForFlight(*this);
            if (m_direction.x < 0.0f) FaceLeft();
            else FaceRight();
            break;
        case kStateBursting:
            EnterExplosion();
            break;
        case kStateLob:
            EnterLob(*this, kLobMask, true, 2, kWizardDark);
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void DarkBall::OnStateUpdate() {
    // Advances in every state, so the palette keeps cycling through lob and burst; after 2.5 s the
    // row is 0.4 * 2.5 = 1.
    m_paletteTime += m_stateMachine.m_lastDt;
    m_pAnim->m_sprite.m_paletteRow = kPaletteSpeed * m_paletteTime;
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            // A lifetime that starts at zero or below sets no limit.
            if (m_kind == kKindVersus && m_lifetime > 0.0f) {
                m_lifetime -= m_stateMachine.m_lastDt;
                if (m_lifetime <= 0.0f) m_stateMachine.RequestState(kStateBursting);
            }
            // A wizard's ball flies through walls; one that missed goes once well out of view.
            if (m_kind == kKindEnemy && m_env->m_camera &&
                !m_env->m_camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin)) {
                Kill();
            }
            break;
        case kStateBursting: UpdateExplosion(); break;
        case kStateLob: UpdateLob(*this); break;
        default: MagicBall::OnStateUpdate(); break;
    }
}

// --- IceBall

IceBall::IceBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind, float dropTimer)
    : MagicBall(env, position, velocity, kind), m_dropTimer(dropTimer) {
    Init(kBank, false, kBallHalf);
    if (kind == kKindSilent) m_stateMachine.RequestState(kStateActive);
    m_baseDepth = m_pAnim->m_localOffset.z;
}

// Kinds 6, 2, 18 and 31 are tested before the state and so strike a charging or lobbed ball too.
// Unlike in BaseResponse, a contact needs no flag to hurt.
uint32_t IceBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28) return 0;
    if (kind == 6 || kind == 2 || kind == 18 || kind == 31) return kHitDamage;
    const int32_t state = m_stateMachine.GetState();
    if (state == kStateCharging || state == StrikingMagicBall::kStateLob || kind == kAttackThrust) return 0;
    return kind == kAttackSendBack ? 0x101u : kHitDamage;
}

// A send-back blow saves only a wizard's ball that is not yet lobbed; a second one during the lob,
// or one on another kind, bursts it.
void IceBall::OnKilled(HitInfo& hit) {
    if (hit.desc.attackKind == kAttackSendBack && m_stateMachine.GetState() != StrikingMagicBall::kStateLob) {
        StrikingMagicBall::TurnToHit(*this, hit);
        if (m_kind == kKindEnemy) {
            m_stateMachine.RequestState(StrikingMagicBall::kStateLob);
            m_combat.m_health = 1.0f;
            return;
        }
    }
    m_stateMachine.RequestState(kStateBursting);
}

void IceBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            MagicBall::OnStateEnter();
            if (m_bPlayerSide) {
                qzVec3 offset = m_pAnim->m_localOffset;
                // Swaps the base depth for the player-side one: an offset still at a base depth
                // of, say, -0.5 becomes -0.5 + 0.5 + 0.95 = 0.95.
                offset.z = offset.z - m_baseDepth + kPlayerSideLift;
                m_pAnim->StoreOffset(offset);
                m_combat.SetAttackMask(30);
            } else {
                m_combat.SetAttackMask(9);
            }
            if (m_kind == kKindEnemy) {
                m_combat.SetAttack(kWizardIce);
            } else {
                m_pAnim->Play("snowflake", -1, 1.0f, false);
                m_combat.SetAttack(kSnowflake);
                m_combat.SetDefenseMask(m_bPlayerSide ? 1 : 4);
            }
            if (m_bPlayerSide) {
                // Must come after SetAttack above, since it lowers that attack's damage from 2 to
                // 1.
                m_combat.GetAttackHitInfo().desc.damage = 1.0f;
                m_combat.GetAttackHitInfo().desc.flags |= 0x2000u;
            }
            StrikingMagicBall::MirrorAttackForFlight(*this);
            break;
        case StrikingMagicBall::kStateLob:
            StrikingMagicBall::EnterLob(*this, StrikingMagicBall::kIceLobMask, false, kTeamEnemies, kWizardIce);
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void IceBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            m_dropTimer -= m_stateMachine.m_lastDt;
            // Flakes are of the silent kind and fail this test, so they drop none of their own.
            // The timer restarts at 5/12 s without carrying over any overshoot.
            if (m_dropTimer <= 0.0f && m_kind == kKindEnemy) {
                auto* flake = new IceBall(static_cast<tqEnv*>(m_env), GetPosition(), qzVec3(0.0f, kSnowflakeFall, 0.0f),
                                          kKindSilent, kSnowflakeDropTimer);
                qzEntity::AddChild(m_env->GetRootEntity(), flake);
                m_dropTimer = kDropInterval;
            }
            MagicBall::OnStateUpdate();
            break;
        case StrikingMagicBall::kStateLob:
            StrikingMagicBall::UpdateLob(*this);
            break;
        default:
            MagicBall::OnStateUpdate();
            break;
    }
}
