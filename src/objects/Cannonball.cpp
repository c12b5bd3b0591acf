/*
 * Drives one ball through three states. The constructor picks size, direction and mouth offset,
 * and requests Flying. Fly then rewrites the velocity on each update and gives the body its
 * collision mask once the ball is clear. Contacts and hits do no damage to the ball directly: they
 * request Breaking or Cut, and OnStateEnter starts the effects. Breaking is removed on its next
 * update, while Cut plays its drift and blink in UpdateCut first. Leaving the view also removes a
 * ball, with separate tests for fired and dropped ones.
 */
#include "objects/Cannonball.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "objects/SecretPfDirt.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
// A secret block that a cannonball's strike opens lets the ball through: the strike, not the body, reaches it.
bool PassesCannonDirt(qzPhysicsComponent*, qzPhysicsComponent* other) {
    const qzEntity* owner = other ? other->m_pOwnerEntity : nullptr;
    // Returning true lets the contact stand. Bodies without an owner count as ordinary obstacles,
    // and the type test must come before the cast below.
    if (!owner || owner->m_objectType != OBJECTTYPE_SECRET_PF_DIRT) return true;
    return (static_cast<const SecretPfDirt*>(owner)->m_hitFlags & SecretPfDirt::kHit_Cannon) == 0;
}

constexpr float kBigMouth = 3.8f, kSmallMouth = 3.0f;
constexpr float kSmallSpriteDrop = 0.075f;
constexpr float kSmallSideLift = 0.05f;
constexpr float kSpriteDepth = 3.0f, kFlashDepth = -1.5f;
constexpr float kHearMargin = 3.2f;
constexpr float kViewBoxHalf = 3.0f;
constexpr float kDropBelowView = 5.0f;
constexpr float kCutSpeed = 3.0f;
constexpr uint32_t kHeroAttackMask = 1, kStruckByHeroesMask = 4;
constexpr int32_t kKindSlash = 26, kKindSlashAlt = 27;
const HitDesc kBallHit = [] {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 10.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 2;
    d.stunTime = 0.0f;
    d.rehitTime = 0.5f;
    d.flags = 0x402;
    return d;
}();
qzBox BoxAt(const qzVec3& centre, const qzVec3& half) {
    qzBox box;
    box.Set(centre, half.x, half.y, half.z);
    return box;
}
float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}  // namespace

Cannonball::Cannonball(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                       float rotation, int32_t smallFlag)
    : LevelObject("Cannonball", env, spawnPoint, position, scale, rotation), m_smallFlag(smallFlag), m_stateMachine(this) {
    // Size is settled first because the sprite offset, mouth offset and body below are all derived
    // from m_halfExtents.
    const bool small = smallFlag != 0;
    m_objectType = small ? OBJECTTYPE_CANNONBALL_SMALL : OBJECTTYPE_CANNONBALL;
    m_halfExtents = small ? qzVec3(kSmallHalf, kSmallHalf, kSmallHalfZ) : qzVec3(kBigHalf, kBigHalf, kBigHalf);
    const float baseHalfY = m_halfExtents.y;
    if (spawnPoint && spawnPoint->GetProperty("SCALE_COLLISION")) m_halfExtents = m_halfExtents * spawnPoint->GetPropertyFloat("SCALE_COLLISION");
    // The mask is only stored here, 3 + 0x8000 = 0x8003; Fly applies it when the ball turns solid.
    if (spawnPoint && spawnPoint->GetProperty("BLOCK_COLLIDE")) m_bodyMask += kBlockCollideMask;

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    // The terms add up to minus the final half height, less the small ball's fixed drop, so the
    // sprite's origin follows the bottom of the box. A big ball scaled by 1.5 has half height
    // 2.385 and offset -1.59 - 0.795 = -2.385.
    m_anim->m_localOffset = qzVec3(0.0f, -(baseHalfY + (small ? kSmallSpriteDrop : 0.0f)) - (m_halfExtents.y - baseHalfY), kSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // Mouth offset from the rotation and the facing.
    const bool left = scale.x < 0.0f;
    const float h = (small ? kSmallMouth : kBigMouth) * (left ? -1.0f : 1.0f);
    const float halfY = m_halfExtents.y;
    qzVec3 offset;
    // The two windows bracket a quarter turn up or down, about 1.571 radians. Every other angle
    // flies level, so a rotation of 0.8 still gives a horizontal shot, and m_dirVec always lies on
    // one axis, which OnContactBegin relies on.
    if (rotation > 1.4f && rotation < 1.6f) {
        m_dirVec = qzVec3(0.0f, 1.0f, 0.0f);
        offset = small ? qzVec3(-0.8f, halfY - 2.8f, 0.0f) : qzVec3(h - 5.4f, halfY - 2.4f, 0.0f);
    } else if (rotation > -1.6f && rotation < -1.4f) {
        m_dirVec = qzVec3(0.0f, -1.0f, 0.0f);
        offset = qzVec3(h - 2.2f, small ? halfY + 1.1f : halfY - 0.8f, 0.0f);
    } else {
        m_dirVec = qzVec3(left ? -1.0f : 1.0f, 0.0f, 0.0f);
        const float y = halfY + (small ? kSmallSideLift : 0.0f);
        // The offsets are not mirror images: a big ball starts 3.8 to the left of the cannon when
        // facing left, but 3.8 - 1.6 = 2.2 to the right when facing right.
        offset = left ? qzVec3(h, y, 0.0f) : qzVec3(small ? 0.0f : h - 1.6f, y, 0.0f);
    }
    const qzVec3 at = position + offset;
    SetPosition(at);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, m_halfExtents, at, this, 0.0f, 0, false);
    // An empty mask keeps the new ball from colliding while it is still inside the cannon. Fly
    // also reads a zero mask as the sign that the ball is not solid yet.
    m_body->SetFilter(0, 0);
    m_body->m_contactFilter = &PassesCannonDirt;
    m_body->m_pContactListener = this;
    AttachPhysics(m_body);
    SetPosition(at);

    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetAttack(kBallHit);
    m_combat.SyncAttackToOwner();
    m_combat.SetAttackMask(kHeroAttackMask);
    m_combat.SetDefenseMask(kStruckByHeroesMask);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 2;

    auto* flash = new AnimEffect(env, at, kBank, small ? "muzzleFlashSmall" : "muzzleFlashBig", nullptr);
    if (flash->m_pAnim) flash->m_pAnim->m_localOffset.z = kFlashDepth;
    flash->m_transform.m_rotation = rotation;
    if (left) flash->FaceLeft();
    // The flash hangs on the root and not on the ball, so it stays at the mouth while the ball
    // flies away.
    qzEntity::AddChild(env->GetRootEntity(), flash);
    m_stateMachine.RequestState(kState_Flying);
}

Cannonball::~Cannonball() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
}

// Replaces the direction taken from the rotation but leaves the position alone, so the mouth
// offset from the constructor still applies. Fly reads direction and speed on each update, so the
// change needs no new state.
void Cannonball::SetDropMode(float speed) {
    m_cullMode = 2;
    m_dropMode = true;
    m_dirVec = qzVec3(0.0f, -1.0f, 0.0f);
    m_speed = speed;
}

uint32_t Cannonball::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // Tested ahead of the switch, which also lists kind 4: with a stun time of 0.5 the answer is
    // 0x8042, with 0 it is 0x4b.
    if (kind == 4 && hit.desc.stunTime > 0.0f) return 0x8042u;
    switch (kind) {
        case 1: case 2: case 4: case 5: case 10: return 0x4bu;
        case kKindSlash:
        case kKindSlashAlt:
            if (m_smallFlag) {
                // A small ball has no cut state and simply breaks. The state tests here and below
                // keep a repeated slash from requesting the same state again.
                if (GetState() != kState_Breaking) m_stateMachine.RequestState(kState_Breaking);
            } else if (GetState() != kState_Cut) {
                const qzVec3& d = hit.desc.direction;
                // A blow along (1, 0) is level, (-1, -1) has matching signs, and (1, -1) has
                // opposite ones. A purely vertical (0, 1) also counts as opposite, since Sign
                // gives 0 for x and 1 for y.
                m_cutKind = d.y == 0.0f ? kCut_Level : (Sign(d.x) == Sign(d.y) ? kCut_SameSign : kCut_OppositeSign);
                m_stateMachine.RequestState(kState_Cut);
            }
            return 0x40001u;
        case 28: return 0x40001u;
        case 19: case 34: return 2u;
        default: return 0u;
    }
}

void Cannonball::OnContactBegin(const qzContactInfo& info) {
    if (GetState() != kState_Flying) return;
    const qzEntity* other = info.m_pOther ? info.m_pOther->m_pOwnerEntity : nullptr;
    // Falling blocks never break the ball. A contact without an owner goes on to the test below
    // and can.
    if (other && other->m_objectType == OBJECTTYPE_FALLING_BLOCK) return;
    // Only a head-on contact breaks it; a graze along its travel does not.
    const float along = m_dirVec.x != 0.0f ? info.m_normal.x : info.m_normal.y;
    // Both signs are tested, so it does not matter which way the normal points. For a ball flying
    // right, a wall's normal (-1, 0) gives -1 and breaks it, while a hero standing on top gives 0.
    if (along > kHeadOn || along < -kHeadOn) m_stateMachine.RequestState(kState_Breaking);
}

void Cannonball::OnStateEnter() {
    switch (GetState()) {
        case kState_Flying: {
            m_anim->Play(m_smallFlag ? "cannonballSmall" : "cannonballBig", -1, 1.0f);
            const qzGameCamera* camera = m_env->m_camera;
            if (!camera) break;
            const qzVec3 at = GetPosition();
            // With a hearing range set, only the horizontal distance to the view's centre counts;
            // otherwise the ball must be in view, give or take the margin. This is checked once,
            // on entering the state, so a later change of m_hearRange cannot affect the shot.
            const bool heard = m_hearRange > 0.0f
                                   ? std::fabs(camera->GetViewRect().m_centre.x - at.x) < m_hearRange
                                   : camera->IsRectInView(BoxAt(at, m_halfExtents), kHearMargin);
            if (heard) m_sound.Play(0, kFireSound);
            break;
        }
        case kState_Breaking: Break(); break;
        case kState_Cut: {
            // UpdateCut moves the halves with the same signs of x whichever way the ball was
            // flying, so the facing is fixed first.
            FaceRight();
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kCutShakeIntensity, kCutShakeTime);
            // Fly no longer runs in this state, so nothing restores the mask or the velocity, and
            // UpdateCut alone moves the pieces.
            m_body->SetFilter(0, 0);
            m_body->SetVelocity(qzVec3());
            static const char* const kCutSequences[] = {"cut02", "cut01", "cut03"};
            // The table is indexed by the Cut values; the clamp protects it because m_cutKind is a
            // public field.
            const char* sequence = kCutSequences[std::clamp(m_cutKind, 0, 2)];
            m_cutHalf = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            m_cutHalf->SetAnb(kBank);
            // Both halves start at the same offset. Their later difference is the gap that Break
            // uses to place the second burst.
            m_cutHalf->m_localOffset = m_anim->m_localOffset;
            m_cutHalf->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            AddComponent(m_cutHalf, true);
            m_anim->Play(sequence, -1, 0.0f);
            // Each sprite holds one frame of the same sequence, frame 0 for one half and frame 1
            // for the other.
            m_anim->SetFrame(0);
            m_cutHalf->Play(sequence, -1, 0.0f);
            m_cutHalf->SetFrame(1);
            for (int32_t sound : kCutSounds) m_sound.Play(0, sound);
            break;
        }
        default: break;
    }
}

void Cannonball::OnStateUpdate() {
    const qzGameCamera* camera = m_env->m_camera;
    if (m_dropMode && camera) {
        const qzBox view = camera->GetViewRect();
        // Runs in every state, so a dropped ball that was cut is removed here too. With the view
        // centred at y 10 and a half height of 8, the limit is 10 - 13 = -3. Being above the view
        // is allowed, since drops may start there.
        if (GetPosition().y < view.m_centre.y - (view.m_halfExtents.y + kDropBelowView)) {
            Kill();
            return;
        }
    }
    switch (GetState()) {
        case kState_Flying: Fly(); break;
        case kState_Breaking: Kill(); break;
        case kState_Cut: UpdateCut(); break;
        default: break;
    }
}

void Cannonball::Fly() {
    const qzGameCamera* camera = m_env->m_camera;
    // A dropped ball turns solid on passing below the middle of the view; a fired one goes by time
    // in the state.
    const bool due = m_dropMode ? (camera && GetPosition().y < camera->GetViewRect().m_centre.y)
                                : m_stateMachine.GetStateTime() >= kSolidAfter;
    if (due && m_body->GetMaskBits() == 0) m_body->SetFilter(0, m_bodyMask);
    m_body->SetVelocity(m_dirVec * m_speed);
    if (m_dropMode || !camera) return;
    // The test box is a fixed 3 units each way, not the ball's own size, so the ball is removed
    // only when its centre is well outside the view.
    if (!camera->GetViewRect().Overlaps(BoxAt(GetPosition(), qzVec3(kViewBoxHalf, kViewBoxHalf, kViewBoxHalf)))) Kill();
}

void Cannonball::UpdateCut() {
    const float t = m_stateMachine.GetStateTime();
    float ramp = std::clamp(t / kCutPartTime, 0.0f, 1.0f);
    // The speed rises for 0.8 s and then falls at the same rate. At 0.4 s the ramp is 0.5, or 1.5
    // units a second; at 1.0 s, when the cut ends, it has only come down to 0.75.
    if (t > kCutPartTime) ramp = std::clamp(1.0f - (t - kCutPartTime) / kCutPartTime, 0.0f, 1.0f);
    const float d = ramp * kCutSpeed * m_frameDt;
    m_cutDrift = m_cutKind == kCut_Level ? qzVec3(d, 0.0f, 0.0f)
                 : m_cutKind == kCut_SameSign ? qzVec3(d, d, 0.0f)
                                              : qzVec3(d, -d, 0.0f);
    SetPosition(GetPosition() + m_cutDrift);
    // The half hangs on the transform that has just moved by the drift, so twice the drift is
    // taken off to send it the other way: +0.02 for the ball and -0.04 on the offset leave the
    // half at -0.02.
    m_cutHalf->m_localOffset = m_cutHalf->m_localOffset - m_cutDrift * 2.0f;
    if (t >= kCutBlinkFrom) {
        m_blinkTimer += m_frameDt;
        if (m_blinkTimer >= kCutBlinkStep) {
            // Subtracting the step keeps the remainder, so the blink does not slow down with
            // uneven frames.
            m_blinkTimer -= kCutBlinkStep;
            const bool shown = !m_anim->m_visible;
            m_anim->SetVisible(shown);
            m_cutHalf->SetVisible(shown);
        }
    }
    if (t > kCutEnd) {
        // Must run while the state is still Cut, because Break chooses the two-piece burst by it.
        Break();
        Kill();
    }
}

void Cannonball::Break() {
    const qzVec3 at = GetPosition();
    qzEntity* root = m_env->GetRootEntity();
    if (m_smallFlag) {
        qzEntity::AddChild(root, AnimEffect::AnimEffectOfKind(m_env, at, 0));
        return;
    }
    if (GetState() == kState_Cut && m_cutHalf) {
        const qzVec3 up(0.0f, 1.0f, 0.0f);
        // The offsets began equal, so their difference is the gap between the pieces: after a
        // total drift D the half lies 2D behind the ball's position.
        const qzVec3 half = at + (m_cutHalf->m_localOffset - m_anim->m_localOffset);
        qzEntity::AddChild(root, AnimEffect::AnimEffectOfKind(m_env, at + up, 0));
        qzEntity::AddChild(root, AnimEffect::AnimEffectOfKind(m_env, half + up, 0));
        return;
    }
    const float mirror = IsFacingLeft() ? -1.0f : 1.0f;
    for (const qzVec3& corner : {qzVec3(-1, -1, 0), qzVec3(-1, 1, 0), qzVec3(1, -1, 0), qzVec3(1, 1, 0)}) {
        qzEntity::AddChild(root, AnimEffect::AnimEffectOfKind(m_env, at + qzVec3(corner.x * mirror, corner.y, 0.0f), 0));
    }
}
