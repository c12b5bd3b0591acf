/*
 * Flies a small physics body in an arc, lets it rebound from walls and floor, and lays it to rest.
 * The constructor builds the picture and the body and requests the bounce state; in that state
 * OnStateUpdate calls Fly, until the fourth floor bounce requests rest. Fly reads the body's
 * velocity, changes it and writes it back, and keeps the result in m_prevVelocity for the next
 * frame's tests.
 */
#include "bosses/ShineSparkle.h"

#include <cmath>

#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
namespace shine_sparkle {
constexpr float kGravity = -80.0f, kGravityScale = 2.5f;
constexpr uint32_t kMask = 0x82c7;
constexpr float kDepth = 0.75f;
constexpr float kSpinEvery = 0.3f, kBounceEvery = 0.1f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr qzVec3 kFallbackHalf(0.4f, 0.3f, 0.0f);
}  // namespace shine_sparkle
}  // namespace

namespace ss = shine_sparkle;

ShineSparkle::ShineSparkle(tqEnv* env, const qzVec3& position, const qzVec3& velocity)
    : LevelObject("ShineSparkle", env, nullptr, position),
      m_velocity(velocity),
      m_prevVelocity(velocity),
      m_stateMachine(this) {
    m_cullMode = 0;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (qzFileReader::IsInData(bank)) m_pAnim->SetAnb(bank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, ss::kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        m_pCharacter = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                          env->m_physicsWorld, nullptr, ss::kGravityScale, 0);
    } else {
        m_pCharacter = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, ss::kFallbackHalf, this,
                                                       ss::kGravityScale, 0, true);
    }
    m_pCharacter->SetFilter(0, ss::kMask);
    m_pCharacter->SetAcceleration(qzVec3(0.0f, ss::kGravity, 0.0f));
    m_pCharacter->SetVelocity(velocity.x, velocity.y, velocity.z);
    AddComponent(&m_stateMachine, false);
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    SetPosition(position);
    m_stateMachine.RequestState(kStateBounce);
}

// The state machine is a member and is destroyed before the base class's destructor runs, so it is
// taken off the component list first.
ShineSparkle::~ShineSparkle() { RemoveComponent(&m_stateMachine); }

void ShineSparkle::OnStateEnter() {
    switch (GetState()) {
        case kStateBounce:
            if (m_pAnim->GetBank()) m_pAnim->Play("idle", -1, 1.0f);
            break;
        case kStateRest: m_pAnim->m_rotation = 0.0f; break;
        default: break;
    }
}

void ShineSparkle::OnStateUpdate() {
    if (GetState() == kStateBounce) {
        Fly(m_frameDt);
    } else {
        // Resting zeroes x and y in each update, since the acceleration set in the constructor
        // still pulls on the body.
        const qzVec3 v = m_pCharacter->GetVelocity();
        m_pCharacter->SetVelocity(0.0f, 0.0f, v.z);
    }
}

void ShineSparkle::Fly(float dt) {
    m_bounceCooldown = m_bounceCooldown > 0.0f ? m_bounceCooldown - dt : 0.0f;
    qzVec3 v = m_pCharacter->GetVelocity();
    if (m_spinTimer > 0.0f) {
        m_spinTimer -= dt;
    } else {
        m_pAnim->m_rotation += v.x > 0.0f ? -ss::kQuarterTurn : ss::kQuarterTurn;
        m_spinTimer = ss::kSpinEvery;
    }
    // Only the first arc's top shines: later bounces never do.
    if (!m_shining && m_prevVelocity.y >= 0.0f && v.y <= 0.0f) {
        // A launch with y at 0 can shine in the first update; one aimed downward waits for the top
        // after its first floor bounce, since m_prevVelocity.y has to be 0 or more.
        m_shining = true;
        if (m_pAnim->GetBank()) m_pAnim->Play("shine", 1, 1.0f);
    } else if (m_shining && m_pAnim->IsSequence("shine") && !m_pAnim->IsPlaying()) {
        m_pAnim->Play("idle", -1, 1.0f);
    }
    const uint32_t touching = m_pCharacter->m_touchingFlags;
    if (touching & (kTouching_Left | kTouching_Right)) v.x = -v.x;
    if ((touching & kTouching_Down) && m_bounceCooldown <= 0.0f) {
        // The rebound is taken from the velocity written last frame, before the step that met the
        // floor: falling at -20 and drifting at 6 gives 10 and 3. The cooldown keeps a contact
        // that lasts several frames from counting as several bounces, which would soon reach
        // kRestingBounces.
        v.y = -0.5f * m_prevVelocity.y;
        v.x *= 0.5f;
        ++m_bounceCount;
        m_bounceCooldown = ss::kBounceEvery;
    }
    if (m_bounceCount >= kRestingBounces) {
        v.x = v.y = 0.0f;
        m_stateMachine.RequestState(kStateRest);
    }
    m_pCharacter->SetVelocity(v.x, v.y, v.z);
    m_prevVelocity = v;
}
