/*
 * Hits reach the head through the combat callbacks: the response sorts them by attack kind, knocks
 * lose their damage and start a spin, and a killing hit leads to Destroyed. While spinning, each
 * state update reads the body's velocity, corrects it for walls, floor and ceiling, and keeps the
 * result for the next update. The second landing puts the head into Lying, from which a knock can
 * start it again. The statue's spawn record is shared with the statue and decides whether gems are
 * paid.
 */
#include "objects/StatueIronOstrelHead.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "objects/GemSpawn.h"
#include "objects/MoneyValue.h"
#include "objects/ObjectAttackKinds.h"
#include "objects/StatueIronOstrel.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHalfSize = 0.6f;
constexpr float kGravityScale = 2.0f;
constexpr uint32_t kPriority = 5;
constexpr uint32_t kMask = 0x82c7;
constexpr float kStatueIronOstrelHeadSpriteDepth = 3.8f;
constexpr float kSpinDepth = 0.7f;
constexpr float kLandedSpeed = 0.75f;  // the spin slows once it has landed
constexpr float kSmokeStep = 1.0f / 60.0f;
constexpr int32_t kSmokeKind = 0;
// Attack kinds by how the head answers them.
enum : int32_t {
    kAttackSpin = 5,
    kAttackKind7 = 7,
    kAttackKind19 = 19,
    kAttackKind20 = 20,
    kAttackKind26 = 26,
    kAttackKind27 = 27,
    kAttackKind31 = 31,
    kAttackKind34 = 34,
};
}  // namespace

StatueIronOstrelHead::StatueIronOstrelHead(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                           const qzVec3& scale)
    : LevelObject("StatueIronOstrelHead", env, nullptr, position), m_stateMachine(this), m_statuePoint(spawnPoint) {
    // OnStateEnter uses m_body and m_anim, both still null here, so this entry has to run after
    // they have been made below.
    m_stateMachine.RequestState(kState_OnStatue);
    AddComponent(&m_stateMachine, false);

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                             kGravityScale, kPriority, false);
    m_body->SetFilter(0, kMask);
    m_body->m_gravity = qzVec3();  // it hangs on the statue
    AttachPhysics(m_body);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(StatueIronOstrel::kBank);
    m_anim->Play("headSpin", -1, 0.0f);
    // The sprite hangs half a body height, 0.6, below the centre, which puts its origin on the
    // bottom edge of the box.
    m_anim->StoreOffset(qzVec3(0.0f, -kHalfSize, kStatueIronOstrelHeadSpriteDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    StatueIronOstrel::ApplyLook(m_anim, spawnPoint);

    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    if (scale.x < 0.0f) FaceLeft();
    // The base class was given no spawn point, so the type is copied by hand; Destroy needs it to
    // look up the money value.
    if (spawnPoint) m_objectType = spawnPoint->m_objectType;
    // The record is the statue's: only its kind is read here, for the cull mode.
    m_spawnPoint = spawnPoint;
    SetCullModeFromSpawn();
    m_spawnPoint = nullptr;
}

StatueIronOstrelHead::~StatueIronOstrelHead() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

uint32_t StatueIronOstrelHead::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // Tested before the source, so kind 27 gets its answer even when it comes from a dirt object,
    // whose other attacks are ignored.
    if (kind == kAttackKind27) return 0x40001;
    if (hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_SECRET_PF_DIRT) return 0;
    switch (kind) {
        case kAttackSpin:
        case kAttackKind26:
        case kAttackKind34: return 0x121;
        case kAttackKind7:
        case kAttackKind19:
        case kAttackKind20:
        case kAttackKind31: return kHitDamage;
        case kAttackKind4:
        // These two kinds find nothing to act on while the head is still on the statue; they work
        // once it is lying or spinning.
        case kAttackHook: return GetState() != kState_OnStatue ? 0x41 : 0;
        default: return 0;
    }
}

// Knocks do no damage; the breaking kinds keep theirs, enough for the head's one point of health.
void StatueIronOstrelHead::AdjustDamage(HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kAttackSpin:
        case kAttackKind26:
        case kAttackKind27:
        case kAttackHook:
        case kAttackKind34: hit.desc.damage = 0.0f; break;
        default: break;
    }
}

void StatueIronOstrelHead::OnDamaged(HitInfo& hit) {
    // A knock during a spin does not enter the state again, so m_bounces is not reset: a head
    // knocked after its first landing stops at the next one.
    if (GetState() != kState_Spinning) m_stateMachine.RequestState(kState_Spinning);
    // The knock follows the sign of the hit's direction: -0.5 gives a velocity of (-8, 24), while
    // 0 or more gives (8, 24).
    const bool back = hit.desc.direction.x < 0.0f;
    m_body->SetVelocity(back ? -kKnockX : kKnockX, kKnockY, 0.0f);
    if (back) m_anim->Play("headSpinBack", -1, 1.0f, true);
    else m_anim->Play("headSpin", -1, 1.0f);
    PlayCombatSound(&m_sound, kSoundKnock);
}

void StatueIronOstrelHead::OnKilled(HitInfo&) { m_stateMachine.RequestState(kState_Destroyed); }

void StatueIronOstrelHead::OnStateEnter() {
    switch (GetState()) {
        case kState_OnStatue:
            m_anim->m_speed = 0.0f;
            m_body->m_gravity = qzVec3();
            break;
        case kState_Lying:
            m_anim->m_speed = 0.0f;
            // Gravity stays on here, unlike on the statue, so a lying head is still pulled down.
            m_body->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
            break;
        case kState_Spinning:
            // No state puts the old depth back, so the head keeps 0.7 after it comes to rest, on a
            // "tower" statue too.
            if (m_anim->m_localOffset.z != kSpinDepth) m_anim->m_localOffset.z = kSpinDepth;
            m_anim->m_speed = 1.0f;
            m_body->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
            m_bounces = 0;
            break;
        case kState_Destroyed: Destroy(); break;
        default: break;
    }
}

void StatueIronOstrelHead::Destroy() {
    m_body->m_gravity = qzVec3();
    AnimEffect* smoke = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kSmokeKind);
    // One step of 1/60 s is run by hand before the smoke joins the root entity, so it enters the
    // stage already started.
    smoke->Update(kSmokeStep);
    qzEntity::AddChild(m_env->GetRootEntity(), smoke);
    m_flags |= kEntityFlag_Dead;
    // The reward lives in the spawn record: the gems are paid once per record.
    if (m_statuePoint && m_statuePoint->m_gameFlag) {
        const int32_t value = MoneyValueOfObject(int32_t(m_objectType), m_statuePoint);
        if (value > 0) SpawnGemsForValue(uint16_t(value), 0, m_env, GetPosition(), ApplyFacing(1.0f), qzVec3());
        // Cleared even when the value is 0. The statue's constructor tests the same flag, so it
        // builds no new head from this record.
        m_statuePoint->m_gameFlag = 0;
    }
}

void StatueIronOstrelHead::OnStateUpdate() {
    if (GetState() == kState_Spinning) UpdateSpin();
}

void StatueIronOstrelHead::UpdateSpin() {
    qzVec3 v = m_body->GetVelocity();
    // 1. Walls, and the edges of the camera's room.
    const float d = v.x >= 0.0f ? 1.0f : -1.0f;
    const float halfWidth = m_body->GetHalfExtents().x;
    bool turn = m_body->IsTouchingSide(true) || m_body->IsTouchingSide(false);
    // Only the leading edge is tested: at x 10, moving right with a half width of 0.6, the point
    // is 10.6. Its height is taken from the room's centre, so a head above or below the room does
    // not turn for that.
    if (const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera) {
        const qzBox room = camera->GetBoundsAt(camera->GetTarget(), false);
        const qzVec3 at = GetPosition();
        turn = turn || !room.ContainsPoint(qzVec3(at.x + d * halfWidth, room.m_centre.y, at.z));
    }
    if (turn) v.x = -v.x;
    // 2. Landing; 3. the ceiling.
    if (m_body->IsGrounded() && v.y <= 0.0f) {
        // The contact may already have stopped the fall, so the landing speed comes from the
        // previous update: -24 rebounds at 8, and a sideways speed of 6 drops to 2. The v.y <= 0
        // test keeps a head just knocked up from the ground from counting as landed.
        v.y = -m_lastVel.y / kRebound;
        v.x = v.x / kRebound;
        m_anim->m_speed = kLandedSpeed;
        // The first landing rebounds; the second overrides the rebound just worked out and stops
        // the head.
        if (++m_bounces > 1) {
            v.x = v.y = 0.0f;
            PlayCombatSound(&m_sound, kSoundStop);
            m_stateMachine.RequestState(kState_Lying);
        }
    } else if ((m_body->m_touchingFlags & kTouching_Up) && v.y >= 0.0f) {
        // The ceiling turns the previous upward speed round in full: 12 becomes -12, with no
        // division by kRebound.
        v.y = -m_lastVel.y;
    }
    m_body->SetVelocity(v.x, v.y, v.z);
    // 4.
    m_lastVel = v;
}
