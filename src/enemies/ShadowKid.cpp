/*
 * Drives a small runner through idle, run, jump, fall and launched states. Entering a state sets
 * its animation and mostly its velocity, while the per-frame update watches ground, walls,
 * distance and view to choose the next one. The body's collision mask is shared between the
 * states: a jump out of a run clears it, and a fall restores it only for a kid with a target. That
 * difference lets one kid land and run on toward its target while another drops through the level
 * until it is below the view.
 */
#include "enemies/ShadowKid.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "media/PaletteAnimComponent.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"

ShadowKid::ShadowKid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing)
    : Enemy("ShadowKid", env, spawnPoint, position) {
    m_objectType = OBJECTTYPE_SHADOW_KID;
    RequestState(kStateIdle);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBodyCharacter = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                          nullptr, 1.0f, 0);
    m_pBodyCharacter->SetFilter(0, kBodyMask);
    m_sepia = spawnPoint && spawnPoint->GetProperty("SEPIA") ? 1 : 0;
    // A floating kid starts without gravity; the run state gives it back to a sepia one when it
    // flees.
    const bool floating = spawnPoint && spawnPoint->GetProperty("FLOAT");
    m_pBodyCharacter->SetAcceleration(qzVec3(0.0f, floating ? 0.0f : kGravity, 0.0f));
    m_pBody = m_pBodyCharacter;
    AttachPhysics(m_pBodyCharacter);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 0);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    if (!m_sepia) {
        m_palette = new PaletteAnimComponent(m_pAnim, kPalette, kPaletteColours, kPalette);
        m_palette->m_replacedEntry = kPaletteEntry;
        // Starts from the component's own description, so fields not overwritten here keep their
        // defaults.
        PaletteEffectDesc shimmer = m_palette->m_desc;
        const PaletteEffectRow& row = PaletteAnimComponent::GetEffectRow(kPaletteEffect);
        shimmer.colours = row.colours;
        shimmer.frameCount = row.frameCount;
        shimmer.hold = row.hold;
        shimmer.priority = row.priority;
        shimmer.effectId = kPaletteEffect;
        shimmer.duration = kPaletteTime;
        m_palette->Start(shimmer, false, -1.0f);
        AddComponent(m_palette, true);
    }
    if (facing.x > 0.0f) FaceLeft();
    CreateCharacter();
}

// The velocity set here lasts because entering the launched state changes only the animation. With
// a scale of 1.5 the upward speed is 12 to 18, while the sideways speed stays between 0 and 8.
void ShadowKid::Launch(float scale) {
    RequestState(kStateLaunched);
    const float up = qzRandomRange(8.0f, 12.0f) * scale;
    float side = qzRandomRange(0.0f, 8.0f);
    if (IsFacingLeft()) side = -side;
    m_pBodyCharacter->SetVelocity(side, up, 0.0f);
}

// Stays squared to spare a root, so the limits it is compared with are squared too: 6.4 means
// about 2.5 units and 25.6 about 5.1. It means something only when HasTarget is true.
float ShadowKid::TargetDistanceSq() const {
    const qzVec3 d = m_target - GetPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Sets whatever mask it is given: 0 turns collision off, kBodyMask turns it back on.
void ShadowKid::StopColliding(uint32_t mask) { m_pBodyCharacter->SetFilter(0, mask); }

void ShadowKid::Vanish() {
    // The sparkle hangs from the root entity, not from the kid, so it can play on after the kid is
    // removed.
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kSparkleEffect));
    m_flags |= kEntityFlag_Dead;
}

void ShadowKid::OnStateEnter() {
    qzPhysicsCharacter* body = m_pBodyCharacter;
    switch (GetState()) {
    case kStateJump: {
        m_pAnim->Play("jumpRise", -1, 1.0f);
        if (HasTarget()) {
            qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_target, body->m_gravity.y, 0.0f, true);
            // Limiting the sideways speed can make a jump to a distant target fall short. The kid
            // then lands, runs and jumps again.
            v.x = std::clamp(v.x, -kMaxLaunchX, kMaxLaunchX);
            body->SetVelocity(v.x, v.y, 0.0f);
        } else {
            // Without a target the running speed carries over, so the kid leaves the ledge the way
            // it was heading.
            body->SetVelocity(body->m_velocity.x, qzRandomRange(8.0f, 18.0f) * m_speedScale, 0.0f);
        }
        break;
    }
    case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
    case kStateIdle:
        m_pAnim->Play("idle", -1, 1.0f);
        if (m_sepia) {
            // A random frame time and speed keep neighbouring sepia kids from moving in step.
            m_pAnim->SetFrameTimeLeft(qzRandomRange(0.0f, 0.2333f));
            m_pAnim->m_speed = qzRandomRange(0.5f, 1.25f);
        }
        body->SetVelocity(0.0f, body->m_velocity.y, 0.0f);
        break;
    case kStateRun: {
        if (HasTarget()) FaceTowardX(m_target.x);
        // From its first run on, its touch hurts players.
        if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_teamMask = 1;
        float speed = qzRandomRange(8.0f, 12.0f);
        static const char* const kRuns[] = {"run1", "run2", "run3", "run4"};
        // The chosen animation also sets the pace: "run3" halves the 8 to 12 range to 4 to 6,
        // "run4" raises it to 9.6 to 14.4, and m_speedScale applies on top.
        const uint32_t run = qzRandomInt() % 4;
        if (run == 2) speed *= 0.5f;
        else if (run == 3) speed *= 1.2f;
        m_pAnim->Play(kRuns[run], -1, 1.0f);
        speed *= m_speedScale;
        body->SetVelocity(IsFacingLeft() ? -speed : speed, body->m_velocity.y, 0.0f);
        break;
    }
    case kStateLaunched: m_pAnim->Play("jumpRise", -1, 1.0f); break;
    default: Enemy::OnStateEnter(); break;
    }
}

void ShadowKid::OnStateUpdate() {
    qzPhysicsCharacter* body = m_pBodyCharacter;
    switch (GetState()) {
    case kStateJump:
    case kStateLaunched:
        if (body->m_velocity.y < 0.0f) RequestState(kStateFall);
        break;
    case kStateFall:
        // A thrown kid still has its collision, so it lands and starts running, with or without a
        // target. After a jump the previous state is kStateJump and this test fails.
        if (m_stateMachine.GetPreviousState() == kStateLaunched && body->IsGrounded()) {
            RequestState(kStateRun);
        } else if (HasTarget()) {
            // The jump turned collision off; without this the kid could not land short of its
            // target.
            StopColliding(kBodyMask);
            if (body->IsGrounded()) RequestState(kStateRun);
            else if (TargetDistanceSq() < kFallReachSq) Vanish();
        } else if (const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr; camera && camera->IsBelowView(GetPosition(), kBelowViewMargin, 1.0f)) {
            m_flags |= kEntityFlag_Dead;
        }
        break;
    case kStateIdle: {
        // Other kids wait here until their creator launches them or requests a state.
        if (!m_sepia) break;
        FaceNearestPlayer(kTurnDeadZone);
        Player* player = GetNearestPlayer();
        if (!player) break;
        qzVec3 toPlayer;
        VectorToNearestPlayer(toPlayer);  // from the player to the kid
        // The vector points from the player to the kid, so -y is how far the player is above it. A
        // player 3 above gives 3 and passes, one 5 above fails, and one below passes at any depth.
        if (std::fabs(toPlayer.x) <= kFleeRangeX && -toPlayer.y <= kFleeRangeY) {
            FaceToward(this, player);
            // Facing the player and then flipping makes the kid run away, since the run takes its
            // direction from the facing.
            FlipFacing();
            RequestState(kStateRun);
        }
        break;
    }
    case kStateRun: {
        // A floating kid drops: its first frame is also in the air, so it loses its collision below.
        if (m_sepia && body->m_gravity.y == 0.0f) {
            RequestState(kStateJump);
            body->m_gravity.y = kGravity;
        }
        if (HasTarget()) {
            if (m_stateMachine.GetStateTime() > kRunJumpAfter) {
                RequestState(kStateJump);
                StopColliding(0);
            }
            if (TargetDistanceSq() < kRunReachSq) {
                Vanish();
                // Leaves at once, so the ledge and wall test below cannot request a jump for a kid
                // that has just vanished.
                break;
            }
        }
        const bool walled = (body->m_touchingFlags & (kTouching_Left | kTouching_Right)) != 0;
        if (!body->IsGrounded() || walled) {
            RequestState(kStateJump);
            // With the mask cleared the jump passes through the wall or floor instead of being
            // stopped by it.
            StopColliding(0);
        }
        break;
    }
    default: Enemy::OnStateUpdate(); break;
    }
}
