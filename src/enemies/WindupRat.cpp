/*
 * Runs a rat that patrols, lunges at a hero in front of it, winds down, and winds up again to run.
 * The level clock picks just the first state; after that the cycle advances by finished
 * animations, the off time and hits. Horizontal gravity serves as the lunge's brake and can carry
 * over into the wound-down state, where a knocked rat drops it and flies freely until it lands. A
 * hit on a rat that is not dying leads to that same wound-down state.
 */
#include "enemies/WindupRat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kRatHalf(0.7f, 0.75f, 1.0f);
const qzVec3 kRatSpriteOffset(0.0f, -0.75f, 2.0f);
constexpr float kRatGravityScale = 1.5f;
constexpr uint32_t kRatPriority = 5, kRatCategory = 0x10;
constexpr uint32_t kRatFlags = Enemy::kFlagSparkOnHit | Enemy::kFlagNoHitShake;
constexpr float kRatProbeDepth = 0.3f;
constexpr int32_t kRatKindFlip = 5;
constexpr uint32_t kRatResponseFlip = 0x101, kRatResponseLethal = 0x1, kRatResponseHurt = 0x41;
}  // namespace

WindupRat::WindupRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("WindupRat", env, spawnPoint, position) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("move", -1, 1.0f);
    m_pAnim->m_localOffset = kRatSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_palette = kPaletteIndex;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    }
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kRatHalf, this,
                                                               kRatGravityScale, kRatPriority, false);
    body->SetFilter(kRatCategory, kEnemyBodyMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.m_bMinimumDamage = true;
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags |= kRatFlags;
    if (scale.x < 0.0f) FaceLeft();
    if (spawnPoint) {
        const auto number = [spawnPoint](const char* key, float& out) {
            if (const char* text = spawnPoint->GetProperty(key)) out = float(std::atof(text));
        };
        number("TIMEON", m_timeOn);
        number("TIMEOFF", m_timeOff);
        number("TIMEOFFSET", m_offExtra);
        number("VEL_X", m_runSpeed);
    }
    m_objectType = OBJECTTYPE_WINDUP_RAT;
    CreateCharacter();
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    // Rats share the level clock: one whose place in the cycle falls in the off part starts wound down and
    // waits out the rest of it.
    const float period = m_timeOff + m_timeOn;
    // With TIMEON 3, TIMEOFF 2 and no offset, a level time of 12 gives 2 and a running start,
    // while 14 gives 4, past the on part, and a wound-down one. The guard avoids fmod by 0, which
    // yields no number; with both times 0 the rat starts running.
    const float m = period > 0.0f ? std::fmod(env->m_totalTime + m_offExtra, period) : 0.0f;
    if (m > m_timeOn) {
        m_offExtra = m - m_timeOn;
        m_stateMachine.RequestState(kStateWoundDown);
    } else {
        m_stateMachine.RequestState(kStateRun);
    }
    m_boost = 0.0f;
    m_knocked = false;
    m_stallTime = 0.0f;
    // The spawn point counts as the last turning place, so a rat that starts against an obstacle
    // pauses before its first turn.
    m_turnX = GetPosition().x;
}

qzPhysicsCharacter* WindupRat::Character() const { return m_pBody->AsCharacter(); }

void WindupRat::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateRun:
            m_boost = 0.0f;
            m_pAnim->Play("move", -1, 1.0f);
            break;
        case kStateLunge:
            // Plays the wind-up animation backwards once; its end, not the end of the braking,
            // closes the lunge.
            m_pAnim->Play("revive", 1, -1.0f, true);
            body->m_velocity.x = m_runSpeed * kLungeFactor * FacingSign();
            body->m_gravity.x = -kBraking * FacingSign();
            PlayCombatSound(&m_sound, kLungeSound);
            break;
        case kStateWindUp:
            PlayCombatSound(&m_sound, kWindUpSound);
            m_pAnim->Play("revive", 1, 1.0f, true);
            // Clears any leftover braking, which would otherwise keep acting on the speed during
            // the run.
            body->m_gravity.x = 0.0f;
            break;
        case kStateWoundDown: m_pAnim->Play("dead", -1, 1.0f, true); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void WindupRat::UpdateBraking() {
    qzPhysicsCharacter* body = Character();
    // The braking pushes against the motion: done once the velocity is 0 or has turned its way.
    if (body->m_velocity.x * body->m_gravity.x >= 0.0f) {
        // Zeroing both makes the stop final: a lunge to the right has positive speed and negative
        // gravity, and left in place that gravity would start pulling the rat backwards. Later
        // calls find a product of 0 and change nothing.
        body->m_velocity.x = 0.0f;
        body->m_gravity.x = 0.0f;
    }
}

void WindupRat::UpdateRun(float dt) {
    qzPhysicsCharacter* body = Character();
    body->m_velocity.x = m_runSpeed * FacingSign();
    // Near a hero's height the speed climbs from once to twice the run speed over kBoostTime;
    // halfway there it is 1.5 times. Since the speed is set afresh each frame, the factor does not
    // compound. Away from heroes the speed falls back at once, but the stored boost drains
    // gradually, so a quick return resumes from what is left.
    if (PlayerUtil::FindPlayerWithinY(GetPosition(), kLevelBand)) {
        m_boost = std::min(m_boost + dt, kBoostTime);
        body->m_velocity.x *= 1.0f + m_boost / kBoostTime;
    } else {
        m_boost = std::max(m_boost - dt, 0.0f);
    }
    m_stallTime += dt;
    const bool left = IsFacingLeft();
    // Turning needs ground underfoot, so a rat in the air keeps its facing whatever the probe
    // reports.
    if ((ProbeTerrainAhead(kRatProbeDepth, 0.0f) || body->IsTouchingSide(left)) && body->IsGrounded()) {
        // Caught between two close obstacles it pauses rather than turning every frame.
        if (std::fabs(GetPosition().x - m_turnX) < kTurnSpot && m_stallTime < kStallTime) {
            body->m_velocity.x = 0.0f;
            // Time since the last turn is counted a second time while it waits, so the pause runs
            // down twice as fast.
            m_stallTime += dt;
        } else {
            FlipFacing();
            m_turnX = GetPosition().x;
            m_stallTime = 0.0f;
        }
    }
    if (m_stateMachine.GetStateTime() > kLungeAfter && GetNearestPlayer() && IsFacingNearestPlayer() &&
        IsNearestPlayerInRangeX(kLungeReach, false) && IsNearestPlayerWithinY(kLevelBand)) {
        // Drops any leftover start offset, so the rest after a lunge lasts for TIMEOFF alone.
        m_offExtra = 0.0f;
        RequestState(kStateLunge);
    }
}

void WindupRat::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    const float dt = m_frameDt;
    switch (GetState()) {
        case kStateRun: UpdateRun(dt); break;
        case kStateLunge:
            UpdateBraking();
            if (!m_pAnim->IsPlaying()) RequestState(kStateWoundDown);
            break;
        case kStateWindUp:
            body->m_velocity.x = 0.0f;
            if (!m_pAnim->IsPlaying()) RequestState(kStateRun);
            break;
        case kStateWoundDown:
            if (m_knocked) {
                body->m_gravity.x = 0.0f;
                // Just after the knock the body may still count as grounded while it is moving up;
                // without the check on y the throw would lose its sideways speed at once.
                if (body->IsGrounded() && body->m_velocity.y <= 0.0f) body->m_velocity.x = 0.0f;
            } else {
                UpdateBraking();
            }
            // Both the time and the landing are required, so a rat still in the air when its rest
            // runs out winds up once it touches ground.
            if (m_stateMachine.GetStateTime() > m_timeOff + m_offExtra && body->IsGrounded()) {
                m_offExtra = 0.0f;
                m_knocked = false;
                RequestState(kStateWindUp);
            }
            break;
        case kStateLand:
            if (body->IsGrounded()) RequestState(kStateRun);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
    // Tested after the state's own update, so a fall out of the room ends any state; the first
    // check keeps a dying rat from asking again each frame.
    if (GetState() != kStateDying && IsBelowRoomBounds()) RequestState(kStateDying);
}

uint32_t WindupRat::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateDying) return Enemy::GetHitResponse(hit);
    if (hit.desc.attackKind != kRatKindFlip) return kRatResponseHurt;
    // Against a health of 2, a kind-5 hit of 2 is lethal and gets 0x1, while one of 1, or one of 2
    // that carries the cannot-kill flag, gets 0x101.
    const bool lethal = hit.desc.damage > 0.0f && hit.desc.damage >= m_combat.m_health &&
                        (hit.desc.flags & kHitFlagCannotKill) == 0;
    return lethal ? kRatResponseLethal : kRatResponseFlip;
}

void WindupRat::OnDamaged(HitInfo& hit) {
    if (GetState() != kStateDying) {
        RequestState(kStateWoundDown);
        m_knocked = true;
        // Throws the rat away from the hit's origin; an origin at exactly its own x counts as left
        // and sends it right.
        const bool fromRight = hit.origin.x > GetPosition().x;
        const float up = hit.desc.attackKind == kRatKindFlip ? kKnockYFlip : kKnockY;
        Character()->SetVelocity(fromRight ? -kKnockX : kKnockX, up, 0.0f);
    }
    Enemy::OnDamaged(hit);
}
