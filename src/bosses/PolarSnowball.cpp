/*
 * Moves a snowball that can be struck, scooped up, thrown and burst. Update integrates the motion,
 * the flying state then handles bounces and the bounds, and hits arrive through the combat
 * callbacks, which change the velocity or request a state. m_floorHeight decides the behaviour
 * throughout: zero means a kicked ball that rolls and turns at the sides, anything else an arcing
 * ball that falls and bursts. Being scooped turns the first kind into the second. Burst is the
 * last state and ends in the entity's removal once the explosion has played.
 */
#include "bosses/PolarSnowball.h"

#include <cmath>

#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarPillar.h"
#include "combat/HitSpark.h"
#include "enemies/HalfStepMotion.h"
#include "player/PlayerSave.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace polar_snowball {
constexpr float kDepth = -0.75f, kBurstDepth = -2.0f;
constexpr float kHalf = 1.6f, kRoomMargin = 3.0f, kViewHalf = 3.0f, kBurstDrop = 1.6f;
constexpr float kCarry = 4.4f;
constexpr float kStrikeGrace = 0.1f;
constexpr int32_t kSoundBounce = NamedSoundEvents::Id("EFFECT_POLAROSTREL_SNOWBALL_BOUNCE");
constexpr int32_t kSoundBreak = NamedSoundEvents::Id("EFFECT_POLAROSTREL_SNOWBALL_BREAK");
static_assert(kSoundBounce > 0 && kSoundBreak > 0, "the snowball's sounds are named events");

// Tests x and y only, so depth does not matter; boxes that merely touch do not count.
bool Overlaps(const qzBox& a, const qzBox& b) {
    return std::fabs(a.m_centre.x - b.m_centre.x) < a.m_halfExtents.x + b.m_halfExtents.x &&
           std::fabs(a.m_centre.y - b.m_centre.y) < a.m_halfExtents.y + b.m_halfExtents.y;
}
}  // namespace polar_snowball

namespace psb = polar_snowball;

const HitDesc PolarSnowball::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.0f, 0);

PolarSnowball::PolarSnowball(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float floorHeight)
    : qzEntity(env, nullptr), m_floorHeight(floorHeight), m_stateMachine(this), m_core(this), m_velocity(velocity) {
    m_objectType = kObjectType;
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateFlying);
    m_home = position;
    // Exactly zero marks a kicked ball, which keeps zero acceleration. An arcing ball therefore
    // needs a floor height other than zero.
    if (floorHeight != 0.0f) {
        m_home.y = floorHeight;
        m_acceleration = qzVec3(0.0f, kGravity, 0.0f);
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) {
        m_pAnim->SetAnb(kBank);
        m_pAnim->Play("roll", -1, 1.0f);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, psb::kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    SetPosition(position);
    m_core.Init(env, m_pAnim, 1.0f, 0, 0);
    // Both masks stay empty until the flying state is entered and arms them.
    m_core.SetAttackMask(0);
    m_core.SetDefenseMask(0);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_core, false);
    AddComponent(&m_sound, false);
}

// The components are members, so they are detached before they are destroyed.
PolarSnowball::~PolarSnowball() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
    RemoveComponent(&m_stateMachine);
    qzEntityRef::Set(&m_owner, nullptr);
}

void PolarSnowball::Request(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

void PolarSnowball::Update(float dt) {
    // Bounce needs this frame's step later, so it is stored before anything else runs.
    m_dt = dt;
    m_grace = std::fmax(0.0f, m_grace - dt);
    StepHalfSteps(this, m_velocity, m_acceleration, dt);
    m_bounceTimer -= dt;
    // A floor height of 10 bursts the ball below 8.4. A scooped ball is exempt while it is
    // carried.
    if (GetState() == kStateFlying && m_floorHeight != 0.0f && GetPosition().y < m_floorHeight - psb::kBurstDrop) {
        Request(kStateBurst);
    }
    qzEntity::Update(dt);
}

// A ball that is already bursting answers 0 to every hit. Attack kinds 19 and 20 get the special
// answer only from player type 1.
uint32_t PolarSnowball::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateBurst) return 0;
    const int32_t kind = hit.desc.attackKind;
    if (kind == 4) return 6;
    if ((kind == 19 || kind == 20) && PlayerSave::ActiveSlot().uPlayerType == 1) return 6;
    return 1;
}

void PolarSnowball::OnAttackLanded(CombatCore* victim, uint32_t) {
    // For player type 1 the ball rolls on through whatever it hits, except the boss; with no boss
    // present, landing a hit does not burst it at all.
    if (PlayerSave::ActiveSlot().uPlayerType == 1) {
        const PolarOstrelBoss* boss = PolarOstrelBoss::s_instance;
        if (!boss || victim != &boss->m_combat) return;
    }
    Request(kStateBurst);
}

void PolarSnowball::OnKilled(HitInfo& hit) {
    // The ball has one point of health and OnDamaged forwards here too, so each hit ends in this
    // method. Health is restored first because the ball may survive and must be able to take the
    // next hit.
    m_core.m_health = 1.0f;
    const int32_t kind = hit.desc.attackKind;
    // A strike within the first 0.1 seconds of a state is not turned into a deflection; it falls
    // through to the tests below.
    if ((kind == 5 || kind == 33) && GetState() != kStateBurst && m_stateMachine.GetStateTime() > psb::kStrikeGrace) {
        auto* spark = new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
        // The strike sets the direction and keeps the speed: a ball at -12 struck with direction x
        // 0.5 leaves at +12. A direction of exactly zero counts as rightward.
        m_velocity.x = hit.desc.direction.x >= 0.0f ? std::fabs(m_velocity.x) : -std::fabs(m_velocity.x);
        // Calls the state machine directly because Request drops a request for the current state,
        // and the ball is usually flying already. Entering flight again rearms its attack.
        m_stateMachine.RequestState(kStateFlying);
        return;
    }
    if ((hit.desc.flags & 0x400) || kind == 26 || kind == 27 || kind == 34) {
        Request(kStateBurst);
        return;
    }
    PolarOstrelBoss* boss = PolarOstrelBoss::s_instance;
    // From here on only the boss's own hits matter, and only on a kicked ball whose first 0.5
    // seconds have passed. An arcing ball ignores them, so one he has thrown is not caught again.
    if (m_grace > 0.0f || !boss || hit.desc.source != boss || m_floorHeight != 0.0f) return;
    // In flight the ball faces the way it moves, so facing the boss means rolling toward him.
    const bool facesBoss = IsFacingX(boss->GetPosition().x);
    if (facesBoss && boss->GetState() == PolarOstrelBoss::kStateCharge) {
        // The owner must be set before the scooped state runs, which bursts a ball without one.
        // The new floor height also makes the ball an arcing one: an arena bottom of 10 gives
        // 14.8, so it later bursts below 13.2.
        qzEntityRef::Set(&m_owner, boss);
        m_floorHeight = boss->ArenaBottom() + 4.8f;
        Request(kStateScooped);
    } else if (facesBoss && boss->GetState() == PolarOstrelBoss::kStateDigSlash) {
        // Sends the ball back ten percent faster; 20 becomes -22.
        m_velocity.x = -1.1f * m_velocity.x;
        m_stateMachine.RequestState(kStateFlying);
    } else {
        Request(kStateBurst);
    }
}

void PolarSnowball::Bounce() {
    m_velocity.x = -m_velocity.x;
    // Moves the ball one frame along its new heading, so it backs out of what it hit. With x speed
    // turned from -12 to 12 and a step of 0.05, x grows by 0.6.
    SetPosition(GetPosition() + m_velocity * m_dt);
    m_sound.Play(0, psb::kSoundBounce);
}

void PolarSnowball::UpdateFlying() {
    FaceDirection(m_velocity.x);
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    const bool kicked = m_floorHeight == 0.0f;
    PolarOstrelBoss* boss = PolarOstrelBoss::s_instance;
    if (boss && boss->m_hardVariant) {
        qzBox me;
        me.m_centre = at;
        me.m_halfExtents = qzVec3(psb::kHalf, psb::kHalf, 0.0f);
        for (int32_t slot = 0; slot < PolarOstrelBoss::kPillarSlots; ++slot) {
            const PolarPillar* pillar = boss->Pillar(slot);
            // Pillars turn arcing balls as well as kicked ones. The loop stops at the first
            // overlap, so two pillars touched at once do not flip the ball twice.
            if (!pillar || pillar->GetState() == PolarPillar::kStateBroken || !psb::Overlaps(me, pillar->GetBox())) continue;
            // A second pillar within the guard time bursts it, though it still turns.
            if (m_bounceTimer > 0.0f) Request(kStateBurst);
            Bounce();
            m_bounceTimer = kBounceGuard;
            break;
        }
        if (!camera) return;
        const qzBox room = camera->GetBoundsAt(at, false);
        const float left = room.m_centre.x - room.m_halfExtents.x, right = room.m_centre.x + room.m_halfExtents.x;
        // The velocity test lets the ball turn only while heading outward. One still past the edge
        // but already moving inward is left alone and does not jitter against the side.
        if (kicked && ((m_velocity.x < 0.0f && at.x - psb::kHalf < left) || (m_velocity.x > 0.0f && at.x + psb::kHalf > right))) {
            Bounce();
        }
        // The centre may go 3 past the room before the ball bursts: in a room from 0 to 40, below
        // -3 or above 43. The position is read again because a bounce may have moved it.
        qzBox grown = room;
        grown.m_halfExtents = grown.m_halfExtents + qzVec3(psb::kRoomMargin, psb::kRoomMargin, 0.0f);
        const qzVec3 p = GetPosition();
        if (std::fabs(p.x - grown.m_centre.x) > grown.m_halfExtents.x || std::fabs(p.y - grown.m_centre.y) > grown.m_halfExtents.y) {
            Request(kStateBurst);
        }
        return;
    }
    if (!camera) return;
    if (kicked && ((m_velocity.x < 0.0f && camera->IsLeftOfView(at, -psb::kHalf, 1.0f)) ||
                   (m_velocity.x > 0.0f && camera->IsRightOfView(at, -psb::kHalf, 1.0f)))) {
        Bounce();
    }
    // An arcing ball does not turn at the sides, so leaving the view is one of the ways it ends.
    if (!camera->IsRectInView(GetPosition(), psb::kViewHalf, psb::kViewHalf)) Request(kStateBurst);
}

void PolarSnowball::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_core.SetAttackMask(1);
            m_core.SetDefenseMask(4);
            m_core.SetAttack(kHit);
            m_core.SyncAttackToOwner();
            // Clears the landed mark so that a deflected or thrown ball can hit again.
            m_core.m_bAttackLanded = 0;
            break;
        case kStateBurst:
            if (m_pAnim->GetBank()) m_pAnim->Play("explode", 1, 1.0f);
            // Update keeps integrating after the burst, so velocity and acceleration must both be
            // zero for the explosion to stay where it began.
            m_velocity.x = m_velocity.y = 0.0f;
            m_acceleration = qzVec3();
            m_sound.Play(0, psb::kSoundBreak);
            m_pAnim->m_sprite.m_depthBias = psb::kBurstDepth;
            m_core.SetAttackMask(0);
            m_core.SetDefenseMask(0);
            break;
        // The scooped state has no entry code, so a carried ball keeps the masks that flight gave
        // it.
        default: break;
    }
}

void PolarSnowball::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying: UpdateFlying(); break;
        case kStateScooped: {
            const auto* owner = static_cast<PolarOstrelBoss*>(m_owner.Get());
            if (!owner) {
                Request(kStateBurst);
                break;
            }
            const qzVec3 at = GetPosition();
            // Keeps the ball 4.4 in front of the boss and leaves its height alone: with him at 20
            // facing right, it sits at 24.4.
            const float x = owner->GetPosition().x + owner->ApplyFacing(psb::kCarry);
            FaceDirection(x - at.x);
            SetPosition(qzVec3(x, at.y, at.z));
            if (owner->m_swingLaunched) {
                m_home.y = m_floorHeight;
                m_acceleration = qzVec3(0.0f, kGravity, 0.0f);
                const float r1 = qzRandomRange(20.0f, 40.0f), r2 = qzRandomRange(30.0f, 40.0f);
                // The throw goes opposite to the boss's facing. A rise of 32 against gravity of
                // -64 peaks after half a second, 8 higher.
                m_velocity = qzVec3(owner->IsFacingRight() ? -r1 : r1, r2, 0.0f);
                Request(kStateFlying);
            }
            break;
        }
        case kStateBurst:
            // Without a bank there is no explosion to wait for, so the ball is removed at once.
            if (!m_pAnim->GetBank() || !m_pAnim->IsPlaying()) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}
