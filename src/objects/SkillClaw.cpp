/*
 * A claw watches the straight lane it faces for the nearest active player, blinks a warning and
 * fires a harpoon, which flies until it sticks or drops and then removes itself. Both are state
 * machines in which OnStateEnter sets a state up and OnStateUpdate asks for the next. The claw
 * derives its mode from its rotation and hands it to the harpoon, which turns it into a sprite
 * rotation and from that into a velocity. After the launch the harpoon lives under the root
 * entity, independent of the claw.
 */
#include "objects/SkillClaw.h"

#include <cmath>

#include "objects/PathMotionComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kClawDepth = 3.1f, kHarpoonDepth = 3.2f;
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kPlatformCategory = 4;
const HitDesc kHarpoonHit = [] {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.attackKind = 2;
    d.stunTime = 1.0f;
    return d;
}();

// Makes a looping sprite for either class. It follows the owner's position and scale but not its
// rotation, so the angle is written on the sprite itself. The owner entity owns the sprite; the
// returned pointer is only for access.
qzAnimComponent* Sprite(qzEntity* owner, const char* bank, const char* sequence, float rotation, float depth) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    sprite->SetAnb(bank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->m_rotation = rotation;
    sprite->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    sprite->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(sprite, true);
    return sprite;
}
}  // namespace

// Down needs an angle of exactly 0, while right and left accept a band around a quarter turn, so
// 1.5708 falls between 1.4 and 1.6. Any other angle counts as up, pi as well as a small one like
// 0.01.
int32_t SkillClaw::ModeOfAngle(float angle) {
    if (angle == 0.0f) return kMode_Down;
    if (angle > 1.4f && angle < 1.6f) return kMode_Right;
    if (angle > -1.6f && angle < -1.4f) return kMode_Left;
    return kMode_Up;
}

// dx and dy run from the claw to the player. The lane is kReach wide to each side of the firing
// axis and has no limit in length; a player exactly level with the claw along that axis is not in
// it.
bool SkillClaw::InLineOfFire(int32_t mode, float dx, float dy) {
    switch (mode) {
        case kMode_Down: return std::fabs(dx) <= kReach && dy < 0.0f;
        case kMode_Right: return std::fabs(dy) <= kReach && dx > 0.0f;
        case kMode_Left: return std::fabs(dy) <= kReach && dx < 0.0f;
        default: return std::fabs(dx) <= kReach && dy > 0.0f;
    }
}

SkillClaw::SkillClaw(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
    : LevelObject("SkillClaw", env, spawnPoint, position, kUnitScale, rotation), m_stateMachine(this) {
    m_pAnim = Sprite(this, kBank, "top", rotation, kClawDepth);
    // The body takes its size from a rectangle of the sprite's animation, so the sprite has to
    // exist and be playing first.
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    m_pBody->SetFilter(kPlatformCategory, 0);
    AttachPhysics(m_pBody);
    m_pBody->SetPosition(position);
    m_combatCore.Init(env, m_pAnim, 1.0f, 2, 0);
    AddComponent(&m_combatCore, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 2;
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint");
    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Reverse;
    m_pPath = new PathMotionComponent(this, defaults);
    AddComponent(m_pPath, true);
    m_mode = ModeOfAngle(rotation);
    m_stateMachine.RequestState(kState_Watching);
}

SkillClaw::~SkillClaw() {
    m_sound.StopAll();
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_stateMachine);
}

void SkillClaw::SetPathPaused(bool paused) {
    if (m_pPath) m_pPath->m_paused = paused;
}

void SkillClaw::OnStateEnter() {
    switch (GetState()) {
        case kState_Watching:
            m_pAnim->Play("top", -1, 1.0f);
            SetPathPaused(false);
            break;
        case kState_Warning:
            // A timer of 0 with m_blinkOn set makes the first update show the warning picture
            // without delay.
            m_blinkTimer = 0.0f;
            SetPathPaused(true);
            m_blinkOn = true;
            break;
        case kState_Firing: Fire(); break;
        default: break;
    }
}

void SkillClaw::OnStateUpdate() {
    switch (GetState()) {
        case kState_Watching: {
            // Fire sets this timer and the firing state only compares against it, so it is still
            // full on the return here and runs down now. The claw therefore moves along its path
            // for another kFiringTime after a shot before it looks for a player again.
            if (m_waitTimer > 0.0f) {
                m_waitTimer -= m_frameDt;
                break;
            }
            m_waitTimer = 0.0f;
            // With no active player there is no one to fire at.
            const qzVec3 at = GetPosition();
            const Player* player = PlayerUtil::GetNearestActivePlayer(at);
            if (!player) break;
            const qzVec3 p = player->GetPosition();
            if (InLineOfFire(m_mode, p.x - at.x, p.y - at.y)) m_stateMachine.RequestState(kState_Warning);
            break;
        }
        case kState_Warning:
            if (m_blinkTimer <= 0.0f) {
                m_pAnim->Play(m_blinkOn ? "topWarning" : "top", -1, 1.0f);
                m_blinkTimer = kBlinkStep;
                m_blinkOn = !m_blinkOn;
            } else {
                m_blinkTimer -= m_frameDt;
            }
            // The player's place is not checked again: once the warning has begun, the shot
            // follows even if the lane is empty.
            if (m_stateMachine.GetStateTime() > kWarningTime) m_stateMachine.RequestState(kState_Firing);
            break;
        case kState_Firing:
            if (m_stateMachine.GetStateTime() > m_waitTimer) m_stateMachine.RequestState(kState_Watching);
            break;
        default: break;
    }
}

void SkillClaw::Fire() {
    SetPathPaused(true);
    // Serves twice: as the length of the firing state and as the pause that the watching state
    // then counts down.
    m_waitTimer = kFiringTime;
    m_pAnim->Play("topWarning", -1, 1.0f);
    // The harpoon starts at the body's position, or at the entity's if there is no body. Its z is
    // cleared because the drawing depth comes from the sprite's own offset; sideways shots start
    // lower by kSideMuzzleDrop.
    qzVec3 muzzle = m_pBody ? m_pBody->GetPosition() : GetPosition();
    muzzle.z = 0.0f;
    if (m_mode == kMode_Right || m_mode == kMode_Left) muzzle.y -= kSideMuzzleDrop;
    auto* harpoon = new SkillClawHarpoon(static_cast<tqEnv*>(m_env), muzzle, m_mode);
    qzEntity::AddChild(m_env->GetRootEntity(), harpoon);
}

// These angles are not the claw's own: a claw facing down has rotation 0, but its harpoon needs
// -pi/2, since the flight direction is the cosine and sine of this angle.
float SkillClawHarpoon::RotationOfMode(int32_t mode) {
    switch (mode) {
        case SkillClaw::kMode_Down: return -kHalfPi;
        case SkillClaw::kMode_Right: return 0.0f;
        case SkillClaw::kMode_Left: return kPi;
        default: return kHalfPi;
    }
}

SkillClawHarpoon::SkillClawHarpoon(tqEnv* env, const qzVec3& position, int32_t mode)
    : LevelObject("SkillClawHarpoon", env, nullptr, position), m_stateMachine(this), m_mode(mode) {
    SetPosition(position);
    m_pAnim = Sprite(this, kBank, "idle", RotationOfMode(mode), kHarpoonDepth);
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    AttachPhysics(m_pBody);
    m_pBody->SetPosition(position);
    m_pBody->SetFilter(0, kFlightMask);
    m_combatCore.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combatCore.SetAttack(kHarpoonHit);
    m_combatCore.SyncAttackToOwner();
    // The angle is held by the sprite and not by the entity, so the combat shapes must turn with
    // the sprite to match the picture.
    m_combatCore.SetRotateWithAnim(true);
    AddComponent(&m_combatCore, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 2;
    m_stateMachine.RequestState(kState_Flying);
}

SkillClawHarpoon::~SkillClawHarpoon() {
    m_sound.StopAll();
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_stateMachine);
}

void SkillClawHarpoon::OnDamaged(HitInfo& hit) {
    // Only a harpoon in flight can be knocked down; a stuck, vanishing or already dropping one
    // ignores the strike.
    if (hit.desc.attackKind == kKnockDownKind && GetState() == kState_Flying) m_stateMachine.RequestState(kState_Dropping);
}

void SkillClawHarpoon::OnStateEnter() {
    switch (GetState()) {
        case kState_Flying: {
            // For kMode_Down the angle is -pi/2, which gives a velocity of (0, -kSpeed) apart from
            // rounding.
            const float r = m_pAnim->m_rotation;
            m_pBody->SetVelocity(kSpeed * std::cos(r), kSpeed * std::sin(r), 0.0f);
            break;
        }
        case kState_Stuck:
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            // From here the harpoon no longer looks for contacts itself but carries a category
            // that others can collide with, and clearing the attack mask stops it from hurting
            // anyone.
            m_pBody->SetFilter(kStuckCategory, 0);
            m_combatCore.ClearAttackMask();
            // Kept as the rest position: each jitter is added to this and not to the last offset,
            // so the shaking cannot make the sprite wander.
            m_baseOffset = m_pAnim->m_localOffset;
            m_shake.SetDuration(kJitterTime);
            m_shake.SetIntensity(kJitterIntensity);
            break;
        case kState_Vanishing: m_blinkTimer = 0.0f; break;
        case kState_Dropping: {
            // With category and mask both 0 the falling harpoon collides with nothing, so it
            // passes through the level until it is out of view.
            m_pBody->SetFilter(0, 0);
            m_pBody->SetAcceleration(qzVec3(0.0f, kDropGravity, 0.0f));
            const float vx = qzRandomRange(-kDropSpread, kDropSpread);
            m_pBody->SetVelocity(vx, kDropKick, 0.0f);
            m_pAnim->m_localOffset.z = kDropDepth;
            m_combatCore.ClearAttackMask();
            break;
        }
        default: break;
    }
}

void SkillClawHarpoon::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Flying:
            if (m_pBody->m_touchingFlags != 0) {
                // Only sideways shots stay in what they hit; one fired up or down falls away on
                // its first contact.
                const bool sideways = m_mode == SkillClaw::kMode_Right || m_mode == SkillClaw::kMode_Left;
                m_stateMachine.RequestState(sideways ? kState_Stuck : kState_Dropping);
            }
            break;
        case kState_Stuck:
            if (m_shake.GetTimeLeft() > 0.0f) {
                m_shake.Update(m_frameDt);
                const qzVec3& s = m_shake.GetOffset();
                m_pAnim->m_localOffset = m_baseOffset + qzVec3(s.x * kJitterScale, s.y * kJitterScale, 0.0f);
            } else {
                // Puts the sprite back exactly at rest once the shake has run out.
                m_pAnim->m_localOffset = m_baseOffset;
            }
            if (t > kStuckTime) m_stateMachine.RequestState(kState_Vanishing);
            break;
        case kState_Vanishing:
            // The timer was set to 0 on entry, so the sprite is toggled on the first update and
            // then again each time kBlinkStep has run down.
            if (m_blinkTimer <= 0.0f) {
                m_pAnim->SetVisible(!m_pAnim->m_visible);
                m_blinkTimer = kBlinkStep;
            } else {
                m_blinkTimer -= m_frameDt;
            }
            if (t > kVanishTime) Kill();
            break;
        case kState_Dropping: {
            const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
            // This is the way out of the dropping state, and it depends on the camera: without one
            // the harpoon is not removed here.
            if (camera && camera->IsBelowView(GetPosition(), kBelowView, 1.0f)) Kill();
            break;
        }
        default: break;
    }
}
