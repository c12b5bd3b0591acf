/*
 * Drives a large enemy through a chain of states: it waits above its spawn point, falls briefly,
 * brakes, falls to the ground, then repeats hop, drop and land until killed. OnStateEnter sets up
 * gravity, filter, animation speed and sound for a state, while OnStateUpdate steers the body's
 * velocity and asks for the next one. Hop, drop and land share m_moveDirection, which CheckWall
 * turns round at walls. m_hard, fixed in the constructor, changes the braking, the hop and the
 * number of bombs.
 */
#include "enemies/FlyingStomper.h"

#include <algorithm>

#include "combat/Bomb.h"
#include "combat/DeathDrop.h"
#include "combat/ParticleSpawn.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSweatOffsetLeft = 1.2f;
constexpr float kSweatDepth = 0.0001f;
constexpr float kEntrySpeed = -2.0f;
constexpr float kBrakeEase = 0.75f, kBrakeFade = 1.25f;
constexpr float kBrakeAccel = 85.0f, kBrakeSpeed = 6.8f;
constexpr float kHardBrakeAccel = 225.0f, kHardBrakeSpeed = 1.5f;
constexpr float kHopSpeed = 6.5f, kHopRamp = 1.0f, kHopRise = 4.0f, kHardLevelTime = 1.1f;
constexpr float kDropSpeed = 4.0f;
constexpr float kShake = 6.0f, kShakeTime = 0.533334f;
constexpr float kBombX = 2.2f, kBombY = 0.2f, kBombVX = 10.0f, kBombVY = 24.0f, kFarBombVY = 42.0f;
constexpr float kHardBombX = 4.4f, kHardBombY = 1.2f, kHardBombVY = 32.0f;
constexpr const char* kSweatPoints[3] = {"sweatEmitter", "sweatEmitter2", "sweatEmitter3"};
}  // namespace

FlyingStomper::FlyingStomper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("FlyingStomper", env, spawnPoint, position, scale) {
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalfWidth, kHalfHeight, 1.0f), position, this,
                                        kGravityScale, 0, false);
    // With an empty filter the body passes through the stage on its way in. kStateBrake gives it
    // kEnemyBodyMask, so it can land only after that.
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, -kHalfHeight, 2.0f);
    m_pAnim->m_sprite.m_stencilMask = 1;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_palette = kPaletteIndex;
    m_combat.Init(env, m_pAnim, 16.0f, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    // EnterDying and the dying update bring their own drop, flash and sounds, so the base class's
    // are flagged off.
    m_enemyFlags |= kFlagNoLoot | kFlagNoDeathEffect | kFlagNoDeathSound | kFlagNoCrushState | kFlagIgnoreDeathAreas |
                    kFlagFixedDamage | kFlagNoHitShake;
    CreateCharacter();
    m_cullMode = 2;
    const uint32_t campaign = PlayerSave::ActiveSlot().uPlayerType;
    if (campaign == PLAYERTYPE_VOROZER || campaign == PLAYERTYPE_KING) {
        m_hard = true;
        m_combat.m_defenseBoxCount = 2;
    }
    m_stateMachine.RequestState(kStateWaitAbove);

    if (scale.x < 0.0f) {
        FaceLeft();
        m_moveDirection = -1.0f;
        SetPosition(GetPosition() - qzVec3(kHalfWidth * 0.5f, 0.0f, 0.0f));
    } else {
        FaceRight();
        m_moveDirection = 1.0f;
    }
    // The facing must be settled before this loop, because the offset asks IsFacingLeft(). The
    // -kHalfHeight repeats the sprite's own offset. An emitter that could not be made stays null
    // in m_sweat, and SetSweat skips it.
    for (int i = 0; i < 3; ++i) {
        qzParticleEffectComponent* sweat = ParticleSpawn::Sweat(env, 1.0f, -1.5f);
        m_sweat[i] = sweat;
        if (!sweat) continue;
        sweat->StopEmission();
        const qzVec3 point = m_pAnim->GetPropertyPoint(kSweatPoints[i]);
        sweat->StoreOffset(point + qzVec3(IsFacingLeft() ? kSweatOffsetLeft : 0.0f, -kHalfHeight, kSweatDepth));
        sweat->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                           qzRenderComponent::kSync_Scale);
        AddComponent(sweat, true);
    }
}

void FlyingStomper::SetSweat(bool on) {
    for (qzParticleEffectComponent* sweat : m_sweat) {
        if (!sweat) continue;
        if (on) sweat->ResumeEmission();
        else sweat->StopEmission();
    }
}

// Only contact on the side it is heading for counts. After a turn that wall lies behind, so
// calling this every tick, even while standing in kStateLand, does not flip the direction back.
void FlyingStomper::CheckWall() {
    // The sprite keeps its facing.
    if (m_pBody->IsTouchingX(m_moveDirection)) m_moveDirection = -m_moveDirection;
}

void FlyingStomper::ThrowBomb(const qzVec3& at, float vx, float vy) {
    auto* bomb = new Bomb(static_cast<tqEnv*>(m_env), nullptr, at, true, -1);
    bomb->SetLaunchVelocity(vx, vy, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
}

void FlyingStomper::Land() {
    m_sound.Play(0, kSoundLand);
    m_sound.Play(0, kSoundLand2);
    m_pAnim->m_speed = 0.5f;
    m_pBody->SetVelocity(qzVec3());
    if (m_env->m_camera) m_env->m_camera->AddShake(kShake, kShakeTime);
    PlayerUtil::ClearAllPlayersHitFlags();
    const qzVec3 at = GetPosition();
    // Without a camera the distance to the centre is 0, so no bomb is redirected.
    const float centreX = m_env->m_camera ? m_env->m_camera->GetTarget().x : at.x;
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? 1.0f : -1.0f;
        float vx = side * kBombVX, vy = kBombVY;
        // Far from the centre, a bomb thrown outward comes back over the stomper instead.
        const bool away = (at.x - centreX > kBombFar && vx > 0.0f) || (centreX - at.x > kBombFar && vx < 0.0f);
        // Landing 10 units right of the centre, 10 > 9.6 holds: the right bomb's vx goes from 10
        // to -20 and its vy from 24 to 42, while the left one keeps -10 and 24. Both then fly
        // left.
        if (away) {
            vx = -2.0f * vx;
            vy = kFarBombVY;
        }
        ThrowBomb(at + qzVec3(side * kBombX, kBombY, 0.0f), vx, vy);
    }
    // The two extra bombs of hard mode start wider and higher and are not redirected near the
    // edges.
    if (!m_hard) return;
    ThrowBomb(at + qzVec3(-kHardBombX, kHardBombY, 0.0f), -kBombVX, kHardBombVY);
    ThrowBomb(at + qzVec3(kHardBombX, kHardBombY, 0.0f), kBombVX, kHardBombVY);
}

// Clearing the attack mask stops the dying body from hurting anyone, and with no speed or gravity
// it hangs where it was killed. The same 1.8 s goes to the flash and the drop; OnStateUpdate
// removes the stomper once m_hurtTimer has run out.
void FlyingStomper::EnterDying() {
    m_pAnim->m_speed = 4.0f;
    m_combat.SetAttackMask(0);
    StartHurtFlash(-1, kDeathFlash);
    m_pBody->SetVelocity(qzVec3());
    m_pBody->SetGravityScale(0.0f);
    CountDefeatForKiller();
    auto* drop = new DeathDrop(1, m_env, GetPosition(), kDeathFlash, uint16_t(TakeSpawnTreasureValue()), qzVec3(),
                               5.5f, 4.5f, 0.0f, m_lastAttacker, 5.0f, 1.0f);
    AddDeathDrop(drop);
    // Only the right wall opens; the left one set up at the fall stays.
    static_cast<tqEnv*>(m_env)->ClearScreenEdgeWalls(tqEnv::kWall_Right);
}

void FlyingStomper::OnStateEnter() {
    switch (GetState()) {
        case kStateWaitAbove:
            // The lift is relative to the current position, so entering this state a second time
            // would raise it another 24 units.
            SetPosition(GetPosition() + qzVec3(0.0f, kWaitAboveHeight, 0.0f));
            m_pBody->SetGravityScale(0.0f);
            break;
        case kStateFall:
            m_pBody->SetGravityScale(kGravityScale);
            m_pBody->SetVelocityY(kEntrySpeed);
            m_pAnim->Play("idle", -1, 1.0f, true);
            static_cast<tqEnv*>(m_env)->SetScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            m_sound.Play(0, kSoundFall);
            break;
        case kStateBrake:
            m_pAnim->m_speed = 2.0f;
            // Gravity is off here and in kStateHop because OnStateUpdate sets the vertical speed
            // itself.
            m_pBody->SetGravityScale(0.0f);
            m_pBody->SetFilter(0, kEnemyBodyMask);
            m_sound.Play(0, kSoundBrake);
            break;
        case kStateHop:
            m_pAnim->m_speed = 2.0f;
            m_pBody->SetGravityScale(0.0f);
            SetSweat(true);
            m_sound.Play(0, kSoundHop);
            break;
        case kStateDrop:
            m_pAnim->m_speed = 0.5f;
            m_pBody->SetGravityScale(kGravityScale);
            break;
        case kStateLand: Land(); break;
        case kStateDying: EnterDying(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void FlyingStomper::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateWaitAbove:
            if (t >= kWaitAboveTime) RequestState(kStateFall);
            break;
        case kStateFall:
            // The previous state tells the two falls apart. The first is timed, since the body has
            // no filter yet and cannot feel the ground; the one after the brake lasts until it
            // touches down.
            if (m_stateMachine.GetPreviousState() == kStateWaitAbove) {
                if (t > kEntryFallTime) RequestState(kStateBrake);
            } else if (m_pBody->IsTouchingY(-1.0f)) {
                RequestState(kStateLand);
            }
            break;
        case kStateBrake: {
            const float a = m_hard ? kHardBrakeAccel : kBrakeAccel;
            const float v = m_hard ? kHardBrakeSpeed : kBrakeSpeed;
            // The upward pull stops at v: from a fall at 10, normal mode needs 16.8 / 85, about
            // 0.2 s, to reach 6.8. The speed then fades evenly, 6.8 at 0.75 s, 3.4 at 1.375 s and
            // 0 at 2 s. kBrakeEase + kBrakeFade must equal kBrakeTime, or it leaves the state
            // still rising or already sinking.
            if (t <= kBrakeEase) {
                m_pBody->SetVelocityY(std::min(m_pBody->GetLinearVelocity().y + a * m_frameDt, v));
            } else {
                SetSweat(true);
                m_pBody->SetVelocityY((1.0f - (t - kBrakeEase) / kBrakeFade) * v);
            }
            if (t >= kBrakeTime) RequestState(kStateFall);
            break;
        }
        case kStateHop:
            CheckWall();
            m_pBody->SetVelocityX(m_moveDirection * kHopSpeed * std::min(t / kHopRamp, 1.0f));
            // A normal hop climbs for all of its 1.8 s, about 7.2 units. In hard mode the climb
            // ends at 1.1 s, about 4.4 units up, and the rest is level flight.
            m_pBody->SetVelocityY(m_hard && t >= kHardLevelTime ? 0.0f : kHopRise);
            if (t > kHopTime) RequestState(kStateDrop);
            break;
        case kStateDrop:
            CheckWall();
            m_pBody->SetVelocityX(m_moveDirection * kDropSpeed);
            if (m_pBody->IsTouchingY(-1.0f)) RequestState(kStateLand);
            break;
        case kStateLand:
            CheckWall();
            if (t >= kLandTime) RequestState(kStateHop);
            break;
        case kStateDying:
            for (float mark : {0.2f, 0.5f, 0.8f}) {
                if (m_stateMachine.HasStateTimeCrossed(mark)) m_sound.Play(0, kSoundDeath);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.8f)) m_sound.Play(0, kSoundDeathEnd);
            if (m_hurtTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void FlyingStomper::OnStateExit() {
    // When this runs, the state being left already counts as the previous one.
    const int32_t leaving = m_stateMachine.GetPreviousState();
    if (leaving == kStateBrake || leaving == kStateHop) SetSweat(false);
    Enemy::OnStateExit();
}

uint32_t FlyingStomper::GetHitResponse(const HitInfo& hit) {
    // On defence boxes after the first, kAttackKindBreaker is the one kind that gets a response;
    // hits on the first box follow the base class.
    if (m_combat.m_hitByBoxIndex > 0) return hit.desc.attackKind == kAttackKindBreaker ? 0x42u : 0u;
    return Enemy::GetHitResponse(hit);
}

void FlyingStomper::OnKilled(HitInfo&) {
    // Entering the state again would count the defeat twice and add a second drop.
    if (GetState() != kStateDying) RequestState(kStateDying);
}
