/*
 * Drives a toy ball through three states: it hangs still while appearing, moves freely under its
 * own gravity, and leaves shards when it breaks. Hits arrive through GetHitResponse and OnDamaged,
 * which throw the ball by setting its body's velocity or, for a bonus ball, replace it with
 * fragments. Contacts are read from the body in OnStateUpdate, and m_hitThisFrame joins the two
 * sides: a hit excuses the ball from one contact test. Whichever way a ball ends, LeaveHost tells
 * its host once.
 */
#include "objects/BallToy.h"

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/BallGameHost.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSpriteDepth = 0.7f;
constexpr uint32_t kPriority = 5;
constexpr float kMass = 10000.0f;
constexpr uint32_t kBodyMask = 5;
constexpr uint32_t kStrikeResponse = 0x101, kBatResponse = 0x21;
constexpr int32_t kKindBat = 4;
constexpr float kPaletteCycleRate = 0.5f;  // of the palette per second
constexpr int32_t kAppearEffect = 3;
constexpr float kAppearEffectSpeed = -1.5f;
constexpr float kAppearAnimSpeed = 2.0f, kStruckAnimSpeed = 4.0f;
const qzVec3 kRestingKnock{4.0f, 13.3f, 0.0f};
const qzVec3 kBatKnock{0.0f, -32.0f, 0.0f};
const qzVec3 kStrikeKnock{33.0f, 22.0f, 0.0f};
constexpr float kShardOffset = 0.1f;

struct Fragment {
    float dx, dy;
    qzVec3 velocity;
};
constexpr Fragment kFragments[BallToy::kFragmentCount] = {
    {0.0f, 0.0f, {-15.0f, 48.0f, 0.0f}}, {0.0f, 0.4f, {0.0f, 48.0f, 0.0f}},   {0.0f, 0.0f, {15.0f, 48.0f, 0.0f}},
    {0.4f, 0.0f, {-32.0f, 22.0f, 0.0f}}, {-0.4f, 0.0f, {32.0f, 22.0f, 0.0f}},
};
}  // namespace

// m_resting is settled here from the owner and stays as it is when LeaveHost clears m_owner, so a
// dropped ball keeps its lighter gravity and its fall limit to the end.
BallToy::BallToy(qzEnv* env, const qzVec3& position, BallGameHost* owner, bool bonus)
    : LevelObject("BallToy", static_cast<tqEnv*>(env), nullptr, position),
      m_owner(owner),
      m_stateMachine(this),
      m_bonus(bonus),
      m_resting(owner == nullptr) {
    m_objectType = OBJECTTYPE_BALL_TOY;
    m_cullMode = 2;
    SetPosition(position);
    // m_anim and m_body are still null here and OnStateEnter uses both, so this relies on the
    // request being carried out later, not inside the call.
    m_stateMachine.RequestState(kState_Free);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("Default", -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (bonus) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_anim->GetSprite().m_palette = palettes->GetPalette(kBonusPalette, true);
        }
    }
    AddComponent(m_anim, true);
    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                             1.0f, kPriority, true);
    m_body->m_carriable = 1;
    m_body->SetMass(kMass);
    m_body->SetFilter(0, kBodyMask);
    AttachPhysics(m_body);
    AddComponent(&m_stateMachine, false);
    if (owner) m_stateMachine.RequestState(kState_Appearing);
    // The gravity of the first state already, in case the physics steps before the ball's first update.
    m_body->SetAcceleration(qzVec3(0.0f, owner ? 0.0f : kRestingGravity, 0.0f));
}

BallToy::~BallToy() {
    LeaveHost();
    m_sound.StopAll();
    // These three are members, destroyed before the base class's destructor runs, so they leave
    // the component list while they still exist.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

uint32_t BallToy::GetHitResponse(const HitInfo& hit) {
    // Fragments are built as bonus balls, so a hit that reached OnDamaged would burst each into
    // five more; the 0 given here keeps that chain from starting.
    if (GetState() == kState_Breaking || m_fragment) return 0;
    switch (hit.desc.attackKind) {
        case 5:
        case 19:
        case 20: return kStrikeResponse;
        case kKindBat: return kBatResponse;
        default: return 0;
    }
}

void BallToy::LeaveHost() {
    if (!m_owner) return;
    BallGameHost* owner = m_owner;
    // Cleared before the call, so a second LeaveHost, such as the destructor's after Burst or
    // Breaking, returns early.
    m_owner = nullptr;
    owner->OnBallGone(this);
}

void BallToy::OnDamaged(HitInfo& hit) {
    m_hitThisFrame = true;
    if (m_bonus) {
        Burst();
        return;
    }
    m_sound.Play(0, kHitSound);
    m_stateMachine.RequestState(kState_Free);
    Bounce(hit);
}

// The knock replaces the old velocity instead of adding to it. A resting ball ignores the kind of
// attack and hops away from the hit's origin: at x 5, hit from x 3, it gets (4, 13.3), and from x
// 8 (-4, 13.3). Strikes on other balls follow the attack's direction, where an x of 0 counts as
// right.
void BallToy::Bounce(const HitInfo& hit) {
    const qzVec3 at = GetPosition();
    qzVec3 v;
    if (m_resting) {
        v = qzVec3(at.x >= hit.origin.x ? kRestingKnock.x : -kRestingKnock.x, kRestingKnock.y, 0.0f);
    } else if (hit.desc.attackKind == kKindBat) {
        v = kBatKnock;
    } else {
        v = qzVec3(hit.desc.direction.x < 0.0f ? -kStrikeKnock.x : kStrikeKnock.x, kStrikeKnock.y, 0.0f);
        m_body->SetAcceleration(qzVec3());
        m_anim->m_speed = kStruckAnimSpeed;
    }
    m_body->SetVelocity(v.x, v.y, v.z);
}

void BallToy::Burst() {
    m_sound.Play(0, kBurstSound);
    LeaveHost();
    m_flags |= kEntityFlag_Dead;
    const qzVec3 at = GetPosition();
    for (const Fragment& piece : kFragments) {
        auto* fragment = new BallToy(m_env, at, nullptr, true);
        fragment->m_fragment = true;
        fragment->SetPosition(at + qzVec3(piece.dx, piece.dy, 0.0f));
        // Given to the body directly: m_velocity stays zero, so entering Free does not overwrite
        // it.
        fragment->GetBody()->SetVelocity(piece.velocity.x, piece.velocity.y, piece.velocity.z);
        qzEntity::AddChild(m_env->GetRootEntity(), fragment);
    }
}

void BallToy::OnStateEnter() {
    switch (GetState()) {
        case kState_Free:
            m_anim->m_speed = 1.0f;
            m_body->SetAcceleration(qzVec3(0.0f, m_resting ? kRestingGravity : kGravity, 0.0f));
            // A scene's throw, given before the first update.
            if (!m_launched && m_velocity != qzVec3()) m_body->SetVelocity(m_velocity.x, m_velocity.y, m_velocity.z);
            // Later entries into Free, as after a hit, must not repeat the throw and wipe out the
            // knock.
            m_launched = true;
            break;
        case kState_Appearing: {
            m_body->SetGravityScale(0.0f);
            m_body->SetAcceleration(qzVec3());
            m_anim->m_speed = kAppearAnimSpeed;
            if (m_bonus) m_sound.Play(0, kBonusAppearSound);
            AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kAppearEffect);
            effect->m_riseSpeed = kAppearEffectSpeed;
            qzEntity::AddChild(m_env->GetRootEntity(), effect);
            break;
        }
        case kState_Breaking: {
            LeaveHost();
            const qzVec3 at = GetPosition();
            Debris::SpawnShardBurst(m_env, at.x - kShardOffset, at.y, at.z);
            m_flags |= kEntityFlag_Dead;
            break;
        }
        default: break;
    }
}

void BallToy::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    if (m_bonus) m_anim->GetSprite().m_paletteRow += kPaletteCycleRate * dt;
    switch (GetState()) {
        case kState_Free: {
            const qzVec3 v = m_body->GetVelocity();
            // A dropped ball starts falling at the limit, so it keeps an even speed: 0.1 s at -9
            // would make -7 into -7.9, which is put back to -7.
            if (!m_resting && v.y < -kMaxFallSpeed) m_body->SetVelocity(v.x, -kMaxFallSpeed, v.z);
            // A ball just struck may still be touching something, and the flag spares it; clearing
            // the flag after the test limits that to one Free update.
            if (m_body->m_touchingFlags != 0 && !m_hitThisFrame) m_stateMachine.RequestState(kState_Breaking);
            m_hitThisFrame = false;
            break;
        }
        case kState_Appearing:
            if (m_stateMachine.HasStateTimeCrossed(kAppearTime)) {
                m_stateMachine.RequestState(kState_Free);
                m_body->SetVelocity(m_body->GetVelocity().x, -kMaxFallSpeed, 0.0f);
            }
            break;
        default: break;
    }
}
