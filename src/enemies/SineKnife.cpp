/*
 * Flies an enemy along a sine wave that is fixed to the world's x axis, until a killing blow
 * breaks it. The body moves sideways at constant speed, and each flight update turns the distance
 * covered into a phase and the phase into a height. Once it is dying the height is no longer set,
 * so the velocity and gravity given on entry carry the broken knife away until its time is up.
 */
#include "enemies/SineKnife.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kKnifeHalf(0.8f, 0.4f, 1.0f);
constexpr float kKnifeDepth = -4.7f;
constexpr float kKnifePeriod = 8.0f * kPi;  // sin(phase / 4) repeats every 8 pi
constexpr float kThrustersOnAbove = 4.0f * kPi;
constexpr float kBrokenDrift = 4.0f, kBrokenLift = 16.0f;
constexpr uint32_t kKnifeFlags = Enemy::kFlagNoDeathEffect | Enemy::kFlagNoDeathSound | Enemy::kFlagNoCrushState |
                                 Enemy::kFlagIgnoreDeathAreas;
constexpr uint32_t kKnifeResponsePound = 0x41, kKnifeResponseOther = 0x101;
constexpr int32_t kKnifeKindPound = 4;
}  // namespace

SineKnife::SineKnife(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("SineKnife", env, spawnPoint, position, scale) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kKnifeDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kKnifeHalf, position, this, 0.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    // The empty filter and zero gravity leave the path to Fly alone, with no wall or fall to
    // disturb it.
    m_pBody->SetFilter(0, 0);
    m_pBody->SetGravityScale(0.0f);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_enemyFlags |= kKnifeFlags;
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    // Must precede the flight request, since entering flight takes the direction of its velocity
    // from the facing.
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = OBJECTTYPE_SINE_KNIFE;
    CreateCharacter();
    m_stateMachine.RequestState(kStateFlight);
}

// Wraps x into 0 up to 8 pi (about 25.13). fmod keeps the sign of its argument, so x = -5 gives -5
// and is moved up to about 20.13.
float SineKnife::WavePhase(float x) {
    const float phase = std::fmod(x, kKnifePeriod);
    return phase < 0.0f ? phase + kKnifePeriod : phase;
}

void SineKnife::Fly() {
    const float x = m_pBody->GetPosition().x;
    // Starting from the wrapped x and adding each step keeps the phase equal to the wrapped
    // position, so knives with the same start height follow the same curve wherever they start.
    m_wavePhase = WavePhase(m_wavePhase + (x - m_lastX));
    m_lastX = x;
    SetPosition(qzVec3(x, m_startPosition.y + kWaveHeight * std::sin(m_wavePhase / kPhaseDivisor), 0.0f));
    // The thrusters fire on the wave's lower half.
    const char* look = m_wavePhase > kThrustersOnAbove ? "idle" : "idleThrustersOff";
    if (!m_pAnim->IsSequence(look)) m_pAnim->Play(look, -1, 1.0f);
}

void SineKnife::OnStateEnter() {
    switch (GetState()) {
        case kStateFlight:
            m_startPosition = GetPosition();
            m_wavePhase = WavePhase(m_startPosition.x);
            m_lastX = m_startPosition.x;
            m_pAnim->Play("idle", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3(ApplyFacing(kSpeed), 0.0f, 0.0f));
            break;
        case kStateDying:
            Enemy::OnStateEnter();
            PlayCombatSound(&m_sound, kBreakSound);
            // This cause removes the knife at once, without the broken fall.
            if (m_deathCause & kCauseKind10) {
                m_flags |= kEntityFlag_Dead;
                break;
            }
            // Broken, it falls away backwards from the blow it turned to face.
            m_pAnim->SetVisible(true);
            m_pAnim->Play("broken", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3(IsFacingLeft() ? kBrokenDrift : -kBrokenDrift, kBrokenLift, 0.0f));
            m_pBody->SetGravityScale(1.0f);
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void SineKnife::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlight: Fly(); break;
        case kStateDying:
            // The base update is not called in this state, so this timer is what removes the
            // broken knife.
            if (m_stateMachine.GetStateTime() > kBrokenLife) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// The base class can refuse a hit outright; otherwise the kind only selects which response is
// returned.
uint32_t SineKnife::GetHitResponse(const HitInfo& hit) {
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    return hit.desc.attackKind == kKnifeKindPound ? kKnifeResponsePound : kKnifeResponseOther;
}

void SineKnife::OnKilled(HitInfo& hit) {
    Enemy::OnKilled(hit);
    // A blow travelling right turns the knife left, and the dying entry then drifts it right at 4,
    // along with the blow. A purely vertical blow keeps the facing it had.
    if (hit.desc.direction.x > 0.0f) FaceLeft();
    else if (hit.desc.direction.x < 0.0f) FaceRight();
}
