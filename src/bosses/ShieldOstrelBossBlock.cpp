/*
 * Runs one stone block of the ceiling as a small state machine driving a physics body, a sprite
 * and a combat core. A push lowers it at constant speed to its next place, where it trembles and
 * rests again. A fall arms it and gives it gravity until a contact, a kill or a landed attack
 * bursts it, and it then removes itself. Outside code steers it through Request, while the contact
 * and combat callbacks only act on a block that is falling.
 */
#include "bosses/ShieldOstrelBossBlock.h"

#include "bosses/BossDeathFlash.h"
#include "combat/AnimEffect.h"
#include "objects/ItemPickup.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace shield_ostrel_block {
// The body is 1.28 wide, less than the 1.6 cell of the boss's grid, so neighbours in a row keep a
// gap of 0.32.
const qzVec3 kHalf(0.64f, 0.64f, 0.0f);
const qzVec3 kAnimOffset(-0.8f, -0.8f, 0.0f);
constexpr float kMass = 1000.0f;
constexpr uint32_t kStaticBody = 0, kDynamicBody = 2;
constexpr float kPushSpeed = -3.2f;
constexpr uint32_t kCategory = 0x10004;
constexpr int32_t kJarOdds = 12;
constexpr int32_t kSoundShake = NamedSoundEvents::Id("EFFECT_CAULDRON_SHAKE");
constexpr int32_t kSoundFall = NamedSoundEvents::Id("EFFECT_SHIELDOSTREL_BLOCK");
static_assert(kSoundShake > 0 && kSoundFall > 0, "the block's sounds are named events");
}  // namespace shield_ostrel_block
namespace sob = shield_ostrel_block;

const HitDesc ShieldOstrelBossBlock::kHit = HitRow(1.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 1.0f, 0);

ShieldOstrelBossBlock::ShieldOstrelBossBlock(qzEnv* env, const qzVec3& position)
    : qzEntity(env, nullptr), m_combat(this), m_stateMachine(this) {
    m_cullMode = 0;
    m_transform.m_position = position;
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, sob::kHalf, position - qzVec3(0.0f, sob::kHalf.y, 0.0f), this,
                                        0.0f, 0, false);
    m_pBody->SetMass(sob::kMass);
    // No gravity while it hangs, so a push moves it at a steady speed. Entering the fall turns
    // gravity on.
    m_pBody->SetGravityScale(0.0f);
    m_pBody->SetFilter(sob::kCategory, 0);
    m_pBody->m_pContactListener = this;
    AddComponent(&m_stateMachine, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) {
        m_pAnim->SetAnb(kBank);
        m_pAnim->Play("Default", -1, 1.0f);
    }
    m_pAnim->StoreOffset(sob::kAnimOffset);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    AttachPhysics(m_pBody);
    SetPosition(position);
    AddComponent(&m_sound, false);
    m_shaker.SetIntensity(1.0f);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kHit);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_stateMachine.RequestState(kStateResting);
}

ShieldOstrelBossBlock::~ShieldOstrelBossBlock() {
    // These components are members, so they leave the entity's list before they are destroyed.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

int32_t ShieldOstrelBossBlock::GetState() const {
    // A pending request counts as the current state, so two requests for the same state in one
    // frame lead to a single change. The callbacks and state handlers ask the state machine
    // itself, since they need the state that is running.
    return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
}

void ShieldOstrelBossBlock::Request(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

// States numbered below kStateBurst are the visible ones, so the order of the enum matters here.
void ShieldOstrelBossBlock::Update(float dt) {
    // The defeat flash blanks the scene but the blocks keep falling under it.
    m_pAnim->SetVisible(!BossDeathFlash::s_active && m_stateMachine.GetState() < kStateBurst);
    qzEntity::Update(dt);
}

void ShieldOstrelBossBlock::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateResting:
        case kStateTrembling:
            m_pBody->SetBodyType(sob::kStaticBody);
            if (m_stateMachine.GetState() == kStateTrembling) {
                m_shaker.SetIntensity(1.0f);
                m_shaker.SetDuration(kTrembleTime);
                m_sound.Play(0, sob::kSoundShake);
            }
            break;
        case kStatePushed:
            // A static body does not move by its velocity, so the body turns dynamic for the push
            // and static again when it trembles.
            m_pBody->SetBodyType(sob::kDynamicBody);
            // The start of the push is kept so that its end can be computed exactly.
            m_restPos = GetPosition();
            m_pBody->SetVelocity(qzVec3(0.0f, sob::kPushSpeed, 0.0f));
            break;
        case kStateFalling:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            m_combat.SetAttackActive(true);
            m_pBody->SetFilter(0, 1);
            m_pBody->SetBodyType(sob::kDynamicBody);
            m_pBody->SetGravityScale(1.0f);
            m_pBody->SetVelocity(qzVec3(0.0f, -1.0f, 0.0f));
            if (!m_bQuiet) m_sound.Play(0, sob::kSoundFall);
            break;
        case kStateBurst: {
            // Update chose the visibility before this state was entered, so without this the block
            // would show for one more frame.
            m_pAnim->SetVisible(false);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            m_pBody->SetFilter(0, 0);
            const qzVec3 at = GetPosition();
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, at, 0)) qzEntity::AddChild(m_env->GetRootEntity(), poof);
            // One loud burst in twelve throws up a jar. Quiet blocks, such as those that went
            // through the waiting state, give neither a jar nor a fall sound, but still leave the
            // puff.
            if (!m_bQuiet && qzRandomInt() % uint32_t(sob::kJarOdds) == 0u) {
                auto* jar = new ItemPickup(static_cast<tqEnv*>(m_env), nullptr, at - qzVec3(0.0f, 0.8f, 0.0f), kJarItem);
                jar->Launch(qzVec3(0.0f, 12.0f, 0.0f), false);
                qzEntity::AddChild(m_env->GetRootEntity(), jar);
            }
            Request(kStateGone);
            break;
        }
        case kStateGone: Kill(); break;
        default: break;
    }
}

void ShieldOstrelBossBlock::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStatePushed:
            if (t > kPushTime) {
                // Snaps to exactly one row below the start. The distance covered by speed depends
                // on frame lengths, and the error would otherwise add up over several pushes.
                SetPosition(m_restPos - qzVec3(0.0f, kRow, 0.0f));
                m_pBody->SetVelocity(qzVec3());
                Request(kStateTrembling);
            }
            break;
        case kStateTrembling:
            // Only the sprite's offset shakes; the body stays in place. The time left is tested
            // again below, so the shake can end in the same frame that uses it up.
            if (m_shaker.GetTimeLeft() > 0.0f) {
                m_shaker.Update(m_frameDt);
                m_pAnim->StoreOffset(sob::kAnimOffset + m_shaker.GetOffset());
            }
            if (m_shaker.GetTimeLeft() <= 0.0f) {
                // Restores the plain offset so that the last shake does not leave the sprite
                // askew.
                m_pAnim->StoreOffset(sob::kAnimOffset);
                Request(kStateResting);
            }
            break;
        case kStateWaiting:
            // Set before the fall is requested, because entering the fall reads it to decide on
            // the sound.
            m_bQuiet = true;
            if (t > m_fallDelay) Request(kStateFalling);
            break;
        default: break;
    }
}

void ShieldOstrelBossBlock::EndFallAfterGrace() {
    // Contacts and kills early in the fall are ignored, so something touching the block as it lets
    // go does not burst it on the spot.
    if (m_stateMachine.GetState() == kStateFalling && m_stateMachine.GetStateTime() > kFallGrace) Request(kStateBurst);
}

void ShieldOstrelBossBlock::OnContactBegin(const qzContactInfo&) { EndFallAfterGrace(); }

void ShieldOstrelBossBlock::OnKilled(HitInfo&) { EndFallAfterGrace(); }

void ShieldOstrelBossBlock::OnAttackLanded(CombatCore*, uint32_t) {
    // A landed attack bursts the block at once, with no grace time. If a contact asked for the
    // burst in the same frame, Request drops the second call.
    if (m_stateMachine.GetState() == kStateFalling) Request(kStateBurst);
}
