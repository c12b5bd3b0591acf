/*
 * Drives a thrown coin through two states: spin, where it rolls and strikes, and poof, where its
 * attack is off and one animation plays until it is killed. The constructor joins body, combat
 * core, animation and state machine and picks the first state. Combat callbacks change the
 * direction, the vertical speed and the fast counter, or ask for poof; the spin update turns
 * direction and counter into horizontal velocity on its next run.
 */
#include "combat/MidasCoin.h"

#include "combat/CombatSound.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "hud/RelicUsage.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
constexpr uint8_t kSideContacts = kTouching_Left | kTouching_Right;

// The coin's own strike: a relic hit of the thrower's team.
HitDesc CoinHit() {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 20.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 2;
    d.stunTime = 0.1f;
    d.rehitTime = 0.5f;
    return d;
}
}  // namespace

const HitDesc MidasCoin::kCoinHit = CoinHit();

MidasCoin::MidasCoin(tqEnv* env, const qzVec3& position, float facing, uint32_t ownerMask, int32_t playerIndex)
    : LevelObject("MidasCoin", env, nullptr, position) {
    m_movingRight = facing > 0.0f ? 1 : 0;
    m_cullMode = 4;
    m_objectType = kObjectType;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play(IsJapaneseText() ? "spinJPN" : "spin", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, -kHalfSize, 3.0f));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    // Body, transform and start test share this point, half a size below the given one: a position
    // at y 10 puts them at 9.4.
    const qzVec3 at = position - qzVec3(0.0f, kHalfSize, 0.0f);
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                                 kGravityScale, 0, false);
    m_pPhysics->SetFilter(0, kCollisionMask);
    m_transform.m_position = at;
    AttachPhysics(m_pPhysics);

    m_combat.Init(env, m_pAnim, 1.0f, 4, ownerMask | 6);
    // The coin never turns its transform: its direction of travel sets the attack's direction.
    m_combat.m_bSyncFacing = false;
    m_combat.SetAttack(kCoinHit);
    m_combat.m_pHitSource = this;
    m_combat.SetAttackPlayerIndex(playerIndex);
    // Members are added with false because the coin itself destroys them; components made with new
    // pass true.
    AddComponent(&m_combat, false);

    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);

    qzBox box;
    box.Set(at, kHalfSize, kHalfSize, 1.0f);
    const bool blocked = env->m_physicsWorld->TestAABB(box, kStartTestMask);
    // The first state is written directly, before the machine becomes a component. A coin whose
    // box overlaps something in kStartTestMask begins in poof and never rolls.
    m_stateMachine.m_state = blocked ? kStatePoof : kStateSpin;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
}

MidasCoin::~MidasCoin() = default;

void MidasCoin::SetVelocityY(float y) {
    const qzVec3 v = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(v.x, y, v.z);
}

void MidasCoin::Poof() {
    if (GetState() != kStatePoof) m_stateMachine.RequestState(kStatePoof);
}

uint32_t MidasCoin::GetHitResponse(const HitInfo& hit) {
    // The two responses differ in bit 0x100, which is set for a kind-5 hit and for any hit on a
    // grounded coin.
    if (hit.desc.attackKind == 5 || m_pPhysics->IsGrounded()) return kResponseBounced;
    return kResponseStruck;
}

void MidasCoin::OnDamaged(HitInfo& hit) {
    if (hit.desc.attackKind == 6) {
        Poof();
        return;
    }
    if (hit.desc.attackKind != 5) return;
    // Equality unlocks at the fifth bounce and stays quiet at the sixth.
    if (++m_bounces == kBouncesForAchievement) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(kAchievementBounces, 0.0f);
        }
    }
    PlayCombatSound(&m_sound, kSoundBounce);
    if (hit.desc.direction.x < 0.0f) m_movingRight = 0;
    else if (hit.desc.direction.x > 0.0f) m_movingRight = 1;
    SetVelocityY(kBounceSpeed);
}

void MidasCoin::OnAttackLanded(CombatCore*, uint32_t flags) {
    if (flags & kHitLethal) MarkRelicUsed(kRelic);
    // An unblocked kill leaves the coin's course alone, so it rolls on; other landings turn it
    // round and throw it up.
    if ((flags & kHitLethal) && !(flags & kHitBlocked)) return;
    PlayCombatSound(&m_sound, kSoundLanded);
    m_movingRight = m_movingRight ? 0 : 1;
    SetVelocityY(kBounceSpeed);
    ++m_fast;
}

void MidasCoin::OnStateEnter() {
    if (GetState() == kStateSpin) {
        m_pAnim->Play(IsJapaneseText() ? "spinJPN" : "spin", -1, 1.0f);
        if (!m_movingRight) {
            float& x = m_combat.GetAttackHitInfo().desc.direction.x;
            x = -x;
        }
        return;
    }
    m_pAnim->Play("poof", 1, 1.0f, true);
    m_pAnim->m_localOffset.z = -1.0f;
    PlayCombatSound(&m_sound, kSoundPoof);
    // Attack and collision filter are both cleared in this state, so the puff neither strikes nor
    // collides while it plays.
    m_combat.SetAttackMask(0);
    m_combat.SetAttackActive(false);
    m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pPhysics->m_push = qzVec3();
    m_pPhysics->ClearExtraVelocity();
    m_pPhysics->SetFilter(0, 0);
}

void MidasCoin::OnStateUpdate() {
    if (GetState() == kStateSpin) {
        const float speed = m_fast ? kFastRollSpeed : kRollSpeed;
        const qzVec3 v = m_pPhysics->GetVelocity();
        // Keeping v.y lets gravity and the bounce speed act. The speed is written again each
        // update, so a changed m_movingRight takes effect here.
        m_pPhysics->SetVelocity(m_movingRight ? speed : -speed, v.y, v.z);
        // Side contacts in the first 0.1 s are ignored, so a coin thrown beside a wall is not lost
        // at once.
        if ((m_pPhysics->m_touchingFlags & kSideContacts) && m_stateMachine.GetStateTime() > kWallGrace) Poof();
        return;
    }
    if (!m_pAnim->IsPlaying()) Kill();
}
