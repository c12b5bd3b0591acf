/*
 * Acts out a fixed scene through a state machine. The constructor gives the NPC a character body
 * if it has none and requests the hidden state; after that Update only advances the machine, whose
 * enter callback starts the clip of a state and whose update callback watches the clock or the
 * clip's end to request the next. Sideways motion comes from Move calls, while the drop is left to
 * the body's gravity.
 */
#include "towns/NPCBehaviorBoltCredits.h"

#include "combat/AnimEffect.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace {
constexpr float kBoltFallAt = 0.7f, kBoltThrustAt = 1.25f, kBoltWalkAt = 1.1666666f;
constexpr float kBoltGravity = -96.0f;
constexpr uint32_t kBoltBodyMask = 0x82C7;
}  // namespace

uint32_t NPCBehaviorBoltCredits::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorBoltCredits::NPCBehaviorBoltCredits(NPC* npc, qzAnimComponent* anim) : m_npc(npc), m_anim(anim) {
    m_tween.m_t = 1.0f;
    qzEntityBody* own = npc->m_physics;
    // A body that is not a character leaves m_body null, and no second one is built because the
    // NPC already has physics. The later steps therefore test m_body.
    m_body = own ? static_cast<qzPhysicsComponent*>(own)->AsCharacter() : nullptr;
    if (!own && npc->GetEnv() && npc->GetEnv()->m_physicsWorld) {
        m_body = qzPhysicsUtils::CreateCharacter(npc->GetEnv()->m_physicsWorld, npc->GetPosition(),
                                                 qzVec3(1.0f, 1.0f, 1.0f), npc, 1.0f, 3, true);
        m_body->SetFilter(0, kBoltBodyMask);
        npc->AttachPhysics(m_body);
    }
    m_stateMachine.RequestState(kState_Hidden);
}

NPCBehaviorBoltCredits::~NPCBehaviorBoltCredits() = default;

void NPCBehaviorBoltCredits::Play(const char* name, int32_t loops, float speed, bool restart) {
    if (m_anim) m_anim->Play(name, loops, speed, restart);
}

bool NPCBehaviorBoltCredits::Ended() const { return !m_anim || m_anim->GetLoopsLeft() == 0; }

void NPCBehaviorBoltCredits::Update(float dt) { m_stateMachine.Update(dt); }

void NPCBehaviorBoltCredits::OnStateEnter() {
    switch (GetState()) {
        case kState_Hidden: m_npc->SetVisible(false); break;
        case kState_TeleportIn:
            Play("teleportInFlash", -1);
            // A zero-length update puts the sprite on the flash clip before the NPC is shown, so
            // no frame of the earlier clip appears.
            if (m_anim) m_anim->Update(0.0f);
            m_npc->SetVisible(true);
            break;
        case kState_Thrust: Play("thrust", 1, 1.0f, true); break;
        case kState_Stand: Play("idleCombat", -1); break;
        case kState_WalkOff: Play("walk", -1, -1.0f); break;
        default: break;
    }
}

void NPCBehaviorBoltCredits::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // The fall branch needs this to hold for a single update, since each pass through it spawns
    // another flash.
    auto at = [this](float t) { return m_stateMachine.HasStateTimeCrossed(t); };
    switch (GetState()) {
        case kState_Hidden:
            if (at(kAppearAt)) m_stateMachine.RequestState(kState_TeleportIn);
            break;
        case kState_TeleportIn:
            if (at(kBoltFallAt)) {
                qzEnv* env = m_npc->GetEnv();
                const qzVec3 offset = m_anim ? m_anim->m_localOffset : qzVec3();
                auto* flash = new AnimEffect(env, m_npc->GetPosition() + qzVec3(offset.x, offset.y, 0.0f), kEffectBank,
                                             "teleportExplosion", m_anim ? m_anim->m_basePalette : nullptr);
                qzEntity::AddChild(env->GetRootEntity(), flash);
                if (m_body) m_body->m_gravity.y = kBoltGravity;
                Play("fall", -1);
            }
            // The landing is polled, so a body already on the ground swaps the fall clip for the
            // stance at once. The thrust follows at 1.25 whether he has landed or not, 0.55 after
            // the fall began.
            if (m_body && m_body->IsGrounded() && m_stateMachine.GetStateTime() > kBoltFallAt) Play("idleCombat", -1);
            if (at(kBoltThrustAt)) m_stateMachine.RequestState(kState_Thrust);
            break;
        case kState_Thrust:
            // Only the frames that carry the lunge move him.
            if (m_anim && m_anim->GetPropertyBool("motion")) {
                m_npc->Move(qzVec3(kThrustSpeed * (1.0f - m_tween.m_value), 0.0f, 0.0f));
            }
            if (Ended()) {
                // The previous state serves as the thrust counter. The first thrust came from the
                // teleport, so it requests itself; the second sees a thrust before it and goes on
                // to the stand.
                if (m_stateMachine.GetPreviousState() == kState_Thrust) {
                    m_stateMachine.RequestState(kState_Stand);
                } else {
                    m_stateMachine.RequestState(kState_Thrust);  // the second thrust enters it again
                }
            }
            break;
        case kState_Stand:
            if (m_stateMachine.GetStateTime() > kBoltWalkAt) m_stateMachine.RequestState(kState_WalkOff);
            break;
        case kState_WalkOff: m_npc->Move(qzVec3(kWalkSpeed, 0.0f, 0.0f)); break;
        default: break;
    }
    (void)dt;
}
