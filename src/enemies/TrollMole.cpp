/*
 * Builds the mole's sprite, body and combat parts, then drives two states: a hop that lasts until
 * the body touches ground, and a run that reverses at walls. Both take their direction from the
 * facing, and hits are refused until the run begins. Any other state is left to the base class.
 */
#include "enemies/TrollMole.h"

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace {
const qzVec3 kTrollMoleHalf(1.2f, 0.8f, 1.0f);
// Lowers the sprite by the body's half height, so its origin lies on the bottom edge of the box.
const qzVec3 kTrollMoleSpriteOffset(0.0f, -0.8f, 2.0f);
constexpr float kTrollMoleGravityScale = 2.0f;
}  // namespace

TrollMole::TrollMole(tqEnv* env, const qzVec3& position, float facing) : Enemy("TrollMole", env, nullptr, position) {
    m_stateMachine.RequestState(kStatePopOut);
    // Any pile may let one out, so a stage without its bank gets a mole without a look rather than a stop.
    AddWorldAnimIfBanked(kBank, kTrollMoleSpriteOffset.z);
    m_pAnim->m_localOffset = kTrollMoleSpriteOffset;
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kTrollMoleHalf, this,
                                                               kTrollMoleGravityScale, 0, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 0);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    if (facing > 0.0f) FaceLeft();
    CreateCharacter();
}

// The silhouette is a member of this class and is destroyed before the base destructor runs, so it
// has to leave the component list here.
TrollMole::~TrollMole() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* TrollMole::Character() const { return m_pBody->AsCharacter(); }

void TrollMole::OnStateEnter() {
    switch (GetState()) {
        case kStatePopOut:
            m_pAnim->Play("getHit", -1, 1.0f);
            // Facing left gives an x speed of +10 and facing right -10, so the hop goes backwards
            // from the way it will run.
            Character()->SetVelocity(IsFacingLeft() ? kHopBack : -kHopBack, kHopUp, 0.0f);
            break;
        case kStateRun:
            PlayCombatSound(&m_sound, kRunSound);
            m_combat.SetAttackMask(kEnemyAttackTeam);
            m_pAnim->Play("run", -1, 1.0f);
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void TrollMole::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStatePopOut:
            if (body->IsGrounded()) RequestState(kStateRun);
            break;
        case kStateRun: {
            const bool left = IsFacingLeft();
            body->m_velocity.x = left ? -kRunSpeed : kRunSpeed;
            // The delay counts from entering the run, not from the last turn. Just the side it
            // faces is tested, so the wall it has turned from cannot flip it back.
            if (m_stateMachine.GetStateTime() > kTurnDelay && body->IsTouchingSide(left)) FlipFacing();
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t TrollMole::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStatePopOut) return 0;
    return Enemy::GetHitResponse(hit);
}
