/*
 * Tosses a small animated object that bounces off walls and ground until its landings are used up.
 * The constructor picks a look by kind, gives the body its launch velocity and requests either the
 * flying or the delayed state. Both states share UpdateLandings, which works from the velocity
 * saved at the end of the previous update, so each must store it last. After the final landing a
 * delayed coin dies at once, a blinking coin flickers and then dies, and the other kinds lie
 * still.
 */
#include "objects/CoinSack.h"

#include "combat/AnimEffect.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
struct Look {
    const char* bank;
    const char* sequence;
    float offsetY;
};
// Indexed by the kind value, so the row order must match the kind numbering.
constexpr Look kLooks[] = {
    {"effects/coinFlip.anb", "coinFlip", 0.0f},
    {"playerPlague/fishingBomb.anb", "idle", 0.25f},
    {"enemies/treasureOstrelEndingVorozer.anb", "sack", 0.0f},
    {"effects/coinFlip.anb", "coinFlip", 0.0f},
    {"effects/coinFlip.anb", "coinFlip", -0.3f},
};
constexpr int32_t kKinds = int32_t(sizeof(kLooks) / sizeof(kLooks[0]));
constexpr float kBombDepth = 0.4f, kCoinSackDepth = -0.6f;
const qzVec3 kHalfExtents(0.4f, 0.4f, 0.0f);
constexpr uint32_t kMask = 0x82c7;
constexpr float kSackGravity = -32.0f;
constexpr float kCooldown = 0.1f;
// Divisors of the fall speed, so a larger one gives a lower bounce: a fall at 10 returns at about
// 6.7 with kRebound and at 8 with kDelayedRebound.
constexpr float kRebound = 1.5f, kDelayedRebound = 1.25f;
constexpr float kSackKeepX = 0.5f, kSackKeepY = 0.65f;
constexpr float kHitStopFrom = 0.25f, kHitStopTo = 5.0f, kHitStopRate = 3.0f, kHitStopVy = 0.125f;
constexpr float kBlinkOffsetY = -0.4f, kBlinkTime = 0.2f;

// A kind below zero or past the table falls back to the first row.
const Look& LookOf(int32_t kind) { return kLooks[kind >= 0 && kind < kKinds ? kind : 0]; }
}  // namespace

CoinSack::CoinSack(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : LevelObject("CoinSack", env, nullptr, position), m_stateMachine(this), m_velocity(velocity),
      m_prevVelocity(velocity), m_kind(kind) {
    const Look& look = LookOf(kind);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(look.bank);
    m_anim->Play(look.sequence, -1, 1.0f, true);
    m_anim->m_localOffset = qzVec3(0.0f, look.offsetY, kind == kKind_Bomb ? kBombDepth : kCoinSackDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, 1.0f, 0, false);
    m_body->SetFilter(0, kMask);
    if (kind == kKind_Sack) m_body->SetAcceleration(qzVec3(0.0f, kSackGravity, 0.0f));
    m_body->SetVelocity(velocity.x, velocity.y, velocity.z);
    AttachPhysics(m_body);

    AddComponent(&m_stateMachine, false);
    // Requested last, since the state handlers use m_anim and m_body.
    m_stateMachine.RequestState(kind == kKind_DelayedCoin ? kState_DelayedToss : kState_Flying);
}

// The state machine is a member and is destroyed before the base class, so it leaves the component
// list while it still exists.
CoinSack::~CoinSack() { RemoveComponent(&m_stateMachine); }

const char* CoinSack::GetBank() const { return LookOf(m_kind).bank; }

void CoinSack::OnStateEnter() {
    switch (GetState()) {
        case kState_Resting:
            m_anim->Play(LookOf(m_kind).sequence, -1, 0.0f, true);
            m_anim->SetFrame(0);
            break;
        case kState_BlinkingOut:
            // Replaces the offset of the look instead of adding to it.
            m_anim->m_localOffset.y = kBlinkOffsetY;
            m_anim->Play(LookOf(m_kind).sequence, -1, 0.0f, true);
            m_anim->SetFrame(0);
            break;
        default: break;
    }
}

void CoinSack::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kState_Flying: UpdateFlying(dt); break;
        case kState_Resting: Hold(); break;
        case kState_BlinkingOut:
            // Visibility flips on every update, so the flicker rate follows the update rate while
            // its length stays kBlinkTime.
            m_anim->SetVisible(!m_anim->m_visible);
            if (m_stateMachine.GetStateTime() >= kBlinkTime) m_flags |= kEntityFlag_Dead;
            break;
        case kState_DelayedToss: UpdateDelayedToss(dt); break;
        default: break;
    }
}

void CoinSack::Spark(int32_t effectKind) {
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), effectKind));
}

// Stops x and y but keeps z. Resting repeats it on every update so that the sack's downward
// acceleration cannot build up speed.
void CoinSack::Hold() {
    const qzVec3 v = m_body->GetVelocity();
    m_body->SetVelocity(0.0f, 0.0f, v.z);
}

bool CoinSack::UpdateLandings(float dt, float rebound) {
    m_bounceCooldown -= dt;
    if (m_bounceCooldown < 0.0f) m_bounceCooldown = 0.0f;
    qzVec3 v = m_body->GetVelocity();
    if (m_body->IsTouchingSide(true) || m_body->IsTouchingSide(false)) v.x = -v.x;
    // The cooldown keeps one ground contact that spans several updates from counting as several
    // landings. The exact comparison works because the timer is clamped to zero above.
    const bool landed = m_body->IsGrounded() && m_bounceCooldown == 0.0f;
    if (landed) {
        // The rebound comes from the saved velocity, not the current one: a saved y of -9 with a
        // rebound of 1.5 gives 6.
        v.y = -m_prevVelocity.y / rebound;
        v.x *= 0.5f;
        ++m_bounceCount;
        m_bounceCooldown = kCooldown;
    }
    m_body->SetVelocity(v.x, v.y, v.z);
    return landed;
}

void CoinSack::UpdateFlying(float dt) {
    if (m_kind == kKind_BlinkingCoin) {
        const float t = m_stateMachine.GetStateTime();
        const bool held = tqEnv::IsHitStopActive(static_cast<tqEnv*>(m_env)) && t >= kHitStopFrom && t <= kHitStopTo;
        m_anim->m_speed = held ? kHitStopRate : 1.0f;
        if (held) {
            const qzVec3 v = m_body->GetVelocity();
            m_body->SetVelocity(v.x, kHitStopVy, v.z);
        }
    }
    if (UpdateLandings(dt, kRebound)) {
        if (m_kind != kKind_BlinkingCoin) Spark(kLandingEffect);
        if (m_kind == kKind_Sack) {
            // Applied on top of the landing's own loss: x 4 is halved to 2 and then to 1, and a
            // rebound of 6 drops to 3.9.
            const qzVec3 v = m_body->GetVelocity();
            m_body->SetVelocity(v.x * kSackKeepX, v.y * kSackKeepY, v.z);
        }
        if (m_bounceCount >= kLandings) {
            // Cancels the rebound that UpdateLandings has just set.
            Hold();
            m_stateMachine.RequestState(m_kind == kKind_BlinkingCoin ? kState_BlinkingOut : kState_Resting);
        }
    }
    m_prevVelocity = m_body->GetVelocity();
}

void CoinSack::UpdateDelayedToss(float dt) {
    if (m_hideTime > 0.0f) {
        m_hideTime -= dt;
        if (m_hideTime > 0.0f) {
            m_anim->SetVisible(false);
            Hold();
            return;
        }
        m_hideTime = 0.0f;
        m_anim->SetVisible(true);
        // Hold wiped the constructor's launch speed while the coin was hidden, so it is set again
        // here. The landing check then runs in the same update.
        m_body->SetVelocity(m_velocity.x, m_velocity.y, m_velocity.z);
    }
    if (UpdateLandings(dt, kDelayedRebound)) {
        if (m_bounceCount == 1) Spark(kFirstDelayedLandingEffect);
        if (m_bounceCount >= kLandings) {
            Hold();
            m_flags |= kEntityFlag_Dead;
        }
    }
    m_prevVelocity = m_body->GetVelocity();
}
