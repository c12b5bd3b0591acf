/*
 * Drives a flying enemy round a loop of bobbing and darting, with Enemy handling the states not
 * treated here. The bob places the rat directly along a sine, while the dart sets a velocity once
 * and lets the body coast, which works because gravity is off outside the throw and the fall. A
 * thrown rat joins the loop at the dart. On a kill, OnKilled gives the knock-back and the dying
 * state turns gravity on and releases the propeller.
 */
#include "enemies/FlyingRat.h"

#include <cmath>

#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyBody.h"
#include "enemies/FlyingRatPropeller.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kDegrees = 0.0174533f;
constexpr float kThrowGravityScale = 2.0f;
constexpr float kDepth = -0.5f;
constexpr int32_t kKindHook = 35;
const qzVec3 kBodyHalf(0.8f, 0.4f, 1.0f);
}  // namespace

FlyingRat::FlyingRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("FlyingRat", env, spawnPoint, position), m_homeY(position.y) {
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalf, position, this, 1.0f, 0, false);
    AttachPhysics(m_pBody);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(0, 0);
    m_pBody->SetGravityScale(0.0f);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, -0.4f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    // The dying state goes on using m_pBody for the fall, so the body has to outlast the kill.
    m_enemyFlags |= kFlagNoDeathEffect | kFlagNoDeathSound | kFlagKeepBodyWhenDying | kFlagNoCrushState |
                    kFlagIgnoreDeathAreas;
    FaceNearestPlayer(0.0f);
    CreateCharacter();
    m_stateMachine.RequestState(kStateBob);
}

FlyingRat::~FlyingRat() { ReleaseSpawner(); }

// Runs at the kill and again in the destructor, so releasing an already released link must do no
// harm.
void FlyingRat::ReleaseSpawner() { m_spawner.Release(); }

void FlyingRat::SetSpawner(FlyingRat* rat, EndlessSpawner* spawner) {
    rat->m_spawnPoint = nullptr;
    rat->m_spawner.Set(spawner);
}

// The facing is set before the speed because ApplyFacing turns the speed by it. Draws of 0.5 give
// 17.5 sideways and 19 upward; the ranges are 15 to 20 and 18 to 20.
void FlyingRat::Throw(FlyingRat* rat, bool faceRight) {
    rat->RequestState(kStateThrown);
    if (faceRight) rat->FaceRight();
    else rat->FaceLeft();
    const float u = qzRandomFloat(1.0f);
    rat->m_pBody->SetVelocityX(rat->ApplyFacing(15.0f + 5.0f * u));
    const float v = qzRandomFloat(1.0f);
    rat->m_pBody->SetVelocityY(18.0f + 2.0f * v);
    rat->m_pBody->SetGravityScale(kThrowGravityScale);
}

void FlyingRat::OnStateEnter() {
    switch (GetState()) {
        case kStateBob:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3());
            // Taking the height where the dart ended lets the bob start there without a jump, as
            // its sine is zero at time zero.
            m_homeY = GetPosition().y;
            break;
        case kStateDart: {
            qzVec3 d;
            DirectionToNearestPlayer(d);
            // Turns the aim by up to 45 degrees either way: a player straight to the right and a
            // draw of 45 give a velocity of about (3.54, 3.54). A zero direction skips the scaling
            // and leaves the rat still.
            const float angle = qzRandomRange(-kDartSpread, kDartSpread) * kDegrees;
            const float c = std::cos(angle), s = std::sin(angle);
            d = qzVec3(c * d.x - s * d.y, s * d.x + c * d.y, 0.0f);
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            if (length > 0.0f) d = d * (1.0f / length);
            const float vx = kDartSpeed * d.x;
            m_pBody->SetVelocity(qzVec3(vx, kDartSpeed * d.y, 0.0f));
            if (vx < 0.0f) FaceLeft();
            else if (vx > 0.0f) FaceRight();
            break;
        }
        // Throw sets the motion itself, so nothing here may overwrite it.
        case kStateThrown: break;
        case kStateDying: {
            Enemy::OnStateEnter();
            if (m_deathCause & kCauseKind10) {
                m_flags |= kEntityFlag_Dead;
            } else {
                m_pAnim->SetVisible(true);
                m_pAnim->Play("deathRat", -1, 1.0f);
                m_pBody->SetGravityScale(1.0f);
            }
            // The propeller goes against the rat's motion; a rat with no sideways speed sends it
            // left. It is released even when the rat itself is removed at once.
            const bool flyLeft = m_pBody->GetLinearVelocity().x >= 0.0f;
            qzEntity::AddChild(m_env->GetRootEntity(), new FlyingRatPropeller(m_env, GetPosition(), flyLeft));
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void FlyingRat::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateBob:
            // The rat is 0.25 up after a quarter period and back at m_homeY after the full one,
            // where the dart begins.
            SetPosition(qzVec3(m_pBody->GetPosition().x, m_homeY + kBobHeight * std::sin(2.0f * kPi * t / kBobPeriod), 0.0f));
            if (t >= kBobPeriod) RequestState(kStateDart);
            break;
        case kStateDart:
            if (t >= kDartTime) RequestState(kStateBob);
            break;
        case kStateThrown:
            if (t > kThrownTime) {
                m_pAnim->m_localOffset.z = kDepth;
                m_pBody->SetVelocity(qzVec3());
                // Must be cleared before the dart, which sets a velocity but not the gravity and
                // would otherwise sag.
                m_pBody->SetGravityScale(0.0f);
                FlipFacing();
                m_pAnim->Play("idle", -1, 1.0f);
                RequestState(kStateDart);
            }
            break;
        case kStateDying:
            if (t >= kFallTime) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t FlyingRat::GetHitResponse(const HitInfo& hit) {
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    const int32_t kind = hit.desc.attackKind;
    return kind == kAttackKindFire || kind == kKindHook ? 0x41u : 0x01u;
}

// The spawner link ends at the kill, not when the falling body goes up to 3 s later. The knock
// follows the blow, or the rat's facing if the blow has no sideways push: facing left gives (-3,
// 5).
void FlyingRat::OnKilled(HitInfo& hit) {
    Enemy::OnKilled(hit);
    m_sound.Play(0, kSoundKilled);
    ReleaseSpawner();
    const float dirX = hit.desc.direction.x;
    const bool left = dirX < 0.0f || (dirX == 0.0f && IsFacingLeft());
    m_pBody->SetVelocity(qzVec3(left ? -kKnockX : kKnockX, kKnockY, 0.0f));
}
