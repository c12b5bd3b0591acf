/*
 * Drives a blob whose state decides its speed, its attack and how it ends. Strikes come in through
 * OnDamaged, landed attacks through OnAttackLanded and body contacts through OnContactBegin; these
 * request states, while OnStateUpdate moves the blob and requests the timed changes. Resting and
 * rolling share the ground handling in UpdateOnGround. The two ending states switch off the body's
 * collisions, and the entity is flagged dead from OnStateUpdate once their time or animation is
 * over.
 */
#include "objects/GooBall.h"

#include "combat/CombatSound.h"
#include "combat/CombatShape.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kHalfExtents(0.79f, 0.69f, 0.0f);
constexpr uint32_t kGooPriority = 5;
// The defence holds kGooFlag (0x400) beside bit 4; OnDamaged looks for that flag to recognise
// another blob.
constexpr uint32_t kDefence = 0x404, kAttack = 2;

HitDesc BlobHit() {
    HitDesc d;
    d.force = 50.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 8;
    d.rehitTime = 0.25f;
    return d;
}
}  // namespace

GooBall::GooBall(tqEnv* env, const qzVec3& position) : LevelObject("GooBall", env, nullptr, position),
                                                          m_stateMachine(this) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    // Lowers the sprite by the body's half height, so that its origin sits at the body's foot.
    m_anim->m_localOffset = qzVec3(0.0f, -0.69f, 0.75f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_physics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, 1.0f, kGooPriority,
                                                false);
    // The mask includes the blobs' own category 0x200, so they can press against each other, as
    // well as the 0x20 and 0x400 that OnContactBegin tests for.
    m_physics->SetFilter(kCategory, kMask);
    m_physics->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    m_physics->m_pContactListener = this;
    m_physics->m_behaviourFlags = kBodyFlags;
    AttachPhysics(m_physics);

    m_wind.m_pPhysics = m_physics;
    m_wind.m_halfExtents = kHalfExtents;
    AddComponent(&m_wind, false);
    AddComponent(&m_stateMachine, false);
    m_combat.Init(env, m_anim, 1.0f, kDefence, kAttack);
    m_combat.SetAttack(BlobHit());
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    // A new blob rests unless its maker asks for another state, as the spout does with
    // kStateDripped.
    m_stateMachine.RequestState(kState_Resting);
}

// These components are members and are destroyed before the base class destructor runs, so they
// are removed from the entity first.
GooBall::~GooBall() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_wind);
    RemoveComponent(&m_sound);
}

// Vanishing needs no test here, because entering it clears the defence mask.
uint32_t GooBall::GetHitResponse(const HitInfo& hit) {
    const qzEntity* source = hit.desc.source;
    if (source && source->m_objectType == OBJECTTYPE_PUYO_BLOCK_SMALL) return 0;
    const int32_t state = GetState();
    if (state == kState_Dripping || state == kState_Dissolving) return 0;
    switch (hit.desc.attackKind) {
        case 4:
        case 28:
        case 30: return 0;
        case 5: return 0x121;
        case 7: return 1;
        case 27: return 0x40001;
        default: return 0x21;
    }
}

// The guard keeps repeated contacts or hits from starting the dissolve animation again, which
// would put off the blob's removal.
void GooBall::Dissolve() {
    if (GetState() != kState_Dissolving) m_stateMachine.RequestState(kState_Dissolving);
}

// Keeps the vertical speed, so a push or a stop in mid-air does not interrupt the fall.
void GooBall::SetSpeedX(float vx) {
    const qzVec3 v = m_physics->GetVelocity();
    m_physics->SetVelocity(vx, v.y, v.z);
}

void GooBall::OnDamaged(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 4 || kind == 7) {
        Dissolve();
        return;
    }
    // Another blob's push does not set this one rolling.
    const CombatCore* sourceCore = hit.sourceShape ? hit.sourceShape->m_pOwner : nullptr;
    if (sourceCore && (sourceCore->GetDefenseMask() & kGooFlag)) return;
    // The facing set here is the direction of the roll, since UpdateRolling takes its sign from
    // it. A hit with no sideways direction keeps the old facing.
    if (hit.desc.direction.x > 0.0f) FaceRight();
    else if (hit.desc.direction.x < 0.0f) FaceLeft();
    const int32_t state = GetState();
    if (state == kState_Resting || state == kState_Rolling) {
        PlayCombatSound(&m_sound, kSound);
        m_stateMachine.RequestState(kState_Rolling);  // a rolling blob starts its roll again
    }
}

void GooBall::OnAttackLanded(CombatCore*, uint32_t flags) {
    // Needs bit 0 together with bit 5 or 6: 0x21 and 0x41 dissolve the blob, 0x01 or 0x60 alone do
    // not.
    if ((flags & 1) && (flags & 0x60)) Dissolve();
}

void GooBall::OnContactBegin(const qzContactInfo& info) {
    const qzVec3 n = info.m_normal;
    const qzVec3 v = m_physics->GetVelocity();
    // The normal points from the other body towards the blob, so the speed is reversed when the
    // blob moves into the surface. Facing stays as it was, and a rolling blob gets its speed from
    // the facing again on its next update.
    if ((n.x < -0.1f && v.x > 0.0f) || (n.x > 0.1f && v.x < 0.0f)) SetSpeedX(-v.x);
    if (n.y > 0.0f && v.y == 0.0f && !m_physics->IsGrounded()) SetSpeedX(0.0f);
    const uint32_t category = info.m_pOther ? info.m_pOther->GetCategoryBits() : 0;
    // A normal pointing down means the hero is on top; the blob gives way only while it stands on
    // the ground.
    if ((category & kHeroCategory) && n.y <= -0.9f && m_physics->IsGrounded()) Dissolve();
    // Tested before goo, so a body carrying both categories makes the blob vanish. Without another
    // body the category is 0 and neither applies.
    if (category & kDeathCategory) {
        if (GetState() != kState_Vanishing) m_stateMachine.RequestState(kState_Vanishing);
    } else if (category & kGooCategory) {
        Dissolve();
    }
}

void GooBall::PlayGroundOrFall() { m_anim->Play(m_physics->IsGrounded() ? "ground" : "fall", -1, 1.0f); }

void GooBall::UpdateRolling(float t) {
    // Full speed, then a drop to 5.05 that slows by 10 each second.
    const float speed = t < kFastRollTime ? kRollSpeed : kSlowStart - kSlowing * t;
    SetSpeedX(IsFacingLeft() ? -speed : speed);
    const bool left = IsFacingLeft();
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    const bool outOfView = camera && (camera->IsRightOfView(at, kViewMargin, 1.0f) ||
                                      camera->IsLeftOfView(at, kViewMargin, 1.0f));
    // Contact counts on the side the blob faces. While it lasts the resting test below is skipped,
    // so a blob pushing another goes on past kRestTime.
    if (m_physics->IsTouchingSide(left) || outOfView) {
        const uint32_t side = left ? m_physics->m_touchedCategoriesLeft : m_physics->m_touchedCategoriesRight;
        if (side & kCategory) {
            // Pushing against another blob: never slower than a nudge.
            const float vx = m_physics->GetVelocity().x;
            if (left && vx >= 0.0f) SetSpeedX(-1.0f);
            else if (!left && vx <= 1.0f) SetSpeedX(1.0f);
        } else if (!(m_physics->m_touchedCategoriesDown & kCategory)) {
            // Reached at a wall or out of view, unless the blob stands on another blob.
            Dissolve();
        }
    } else if (m_physics->IsGrounded() && t >= kRestTime) {
        m_stateMachine.RequestState(kState_Resting);
    }
}

void GooBall::UpdateOnGround() {
    if (m_physics->IsGrounded()) {
        // m_landed stays set after the first landing, so later drops from ledges are silent here.
        if (!m_landed) PlayCombatSound(&m_sound, kSound);
        m_landed = true;
        m_anim->Play("ground", -1, 1.0f);
    } else {
        m_anim->Play("fall", -1, 1.0f);
    }
    const qzVec3 v = m_physics->GetVelocity();
    // Limits falling and leaves rising alone: -40 becomes -34, and the sideways speed is kept.
    if (v.y < -kMaxFallSpeed) m_physics->SetVelocity(v.x, -kMaxFallSpeed, v.z);
}

void GooBall::OnStateUpdate() {
    // Rebuilt on each update, so the airborne bit goes as soon as the body is grounded.
    m_physics->m_behaviourFlags = kBodyFlags | (m_physics->IsGrounded() ? 0u : kAirborneFlag);
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Rolling: UpdateRolling(t); break;
        case kState_Dripping:
            if (m_anim->IsPlaying()) {
                m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
            } else {
                // Entering the drip took gravity away to let the blob hang, so it has to be
                // restored before the blob drops. Entering the resting state clears the sideways
                // speed and keeps the -10 downward.
                m_physics->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
                m_physics->SetVelocity(0.0f, -10.0f, 0.0f);
                m_stateMachine.RequestState(kState_Resting);
            }
            break;
        case kState_Vanishing:
            if (t >= kVanishTime) m_flags |= kEntityFlag_Dead;
            break;
        case kState_Dissolving:
            if (!m_anim->IsPlaying()) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
    // Read after the switch, which may have requested another state; the ending states must not
    // have their animation replaced by ground or fall.
    const int32_t state = GetState();
    if (state == kState_Resting || state == kState_Rolling) UpdateOnGround();
}

void GooBall::OnStateEnter() {
    switch (GetState()) {
        case kState_Resting:
            SetSpeedX(0.0f);
            PlayGroundOrFall();
            m_combat.SetAttackActive(false);
            break;
        case kState_Rolling:
            PlayGroundOrFall();
            m_combat.SetAttackActive(true);
            break;
        case kState_Dripping:
            m_anim->Play("drip", 1, 1.0f, true);
            m_physics->SetAcceleration(qzVec3());
            m_combat.SetAttackActive(true);
            break;
        case kState_Vanishing:
            // Vanishing has no animation of its own: the blob stops striking, being struck and
            // colliding, and keeps its motion until kVanishTime is over.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            m_physics->SetFilter(0, 0);
            break;
        case kState_Dissolving:
            m_physics->SetFilter(0, 0);
            m_anim->Play("dissipate", 1, 1.0f, true);
            PlayCombatSound(&m_sound, kSound);
            // With its collisions off the blob would sink through the floor, so speed and gravity
            // are both cleared while it dissolves in place.
            m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
            m_physics->SetAcceleration(qzVec3());
            break;
        default: break;
    }
}
