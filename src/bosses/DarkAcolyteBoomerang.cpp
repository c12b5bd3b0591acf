/*
 * Two entities work together here: a thrown boomerang run by a state machine, and the projectiles
 * it sends along the level's surfaces. In dig mode the boomerang flies, digs in, runs to a wall,
 * climbs it, returns towards its owner and vanishes. In the other mode it sticks where it lands,
 * pulses out pairs of projectiles and vanishes. States set the body's velocity and read its
 * contacts from the last physics step, so the order in which components are added matters. Facing,
 * set from the throw direction, steers the run, the clods and the sparks.
 */
#include "bosses/DarkAcolyteBoomerang.h"

#include <algorithm>
#include <cmath>

#include "combat/Debris.h"
#include "combat/DirtProjectile.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace dark_acolyte_boomerang {
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kHeavyMass = 10000.0f;
constexpr float kProjectileDepth = -5.0f, kBoomerangDepth = 0.7f, kReturnDepth = 2.1f;
const qzVec3 kProjectileHalf(WallProjectile::kHalfExtent, WallProjectile::kHalfExtent, 1.0f);
const qzVec3 kBoomerangHalf(1.4f, 1.4f, 0.0f);
constexpr float kBoomerangDrop = 2.1f;
const HitDesc kProjectileHit = HitRow(1.0f, 0.0f, 0.0f, 0.0f, 0, 2, 0.0f, 1.0f, 0x1000);
const HitDesc kBoomerangHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0x1400);
constexpr uint32_t kLevelMask = 1, kBoomerangMask = 5;
constexpr float kAimedSpeed = 38.0f, kDigThrowX = 9.0f, kDigThrowY = 42.0f;
constexpr float kDigShake = 7.0f, kDigShakeTime = 0.4f, kPulseShake = 5.0f, kPulseShakeTime = 0.3f;
constexpr float kClodFirst = 1.0f / 15.0f, kClodOdd = 0.1f, kClodEven = 0.16666667f;
constexpr float kDigRunTween = 0.41666666f, kDigRunSpeed = 32.0f, kClimbSpeed = 32.0f, kClimbTime = 0.3f;
constexpr float kSpriteShake = 5.0f, kSpriteShakeTime = 2.25f;
constexpr float kSparkInterval = 1.0f / 15.0f, kSparkMinVy = 14.0f, kSparkMaxVy = 22.0f, kSparkSpread = 1.2f;
constexpr float kReturnGravity = -16.0f, kReturnGravityScale = 2.0f, kReturnSettle = 0.2f;
constexpr float kProjectileSpeed = 18.0f;
constexpr int32_t kSoundDig = 675, kSoundDigBite = 368, kSoundDigRun = 241, kSoundPulse = 136, kSoundReturn = 198;
constexpr float kDigBiteAt = 0.23333333f;
}  // namespace dark_acolyte_boomerang
using namespace dark_acolyte_boomerang;

WallProjectile::WallProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_combat(this), m_velocity(velocity) {
    m_transform.m_position = position;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(DarkAcolyteBoomerang::kBank);
    m_pAnim->Play("wallProjectile", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kProjectileDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Travel along a floor turns the sprite a quarter either way. Upward travel flips it instead,
    // and downward travel keeps it as drawn.
    if (velocity.x < 0.0f) m_pAnim->m_rotation = -kHalfPi;
    else if (velocity.x > 0.0f) m_pAnim->m_rotation = kHalfPi;
    if (velocity.y > 0.0f) FlipVertical();
    AddComponent(m_pAnim, true);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kProjectileHalf, this, 1.0f, 5, true);
    m_pBody->SetMass(kHeavyMass);
    m_pBody->SetFilter(0, kLevelMask);
    // Gravity is off because FollowSurface and Update decide the velocity, also on walls.
    m_pBody->m_gravity = qzVec3();
    m_pBody->m_velocity = velocity;
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    m_combat.SetAttack(kProjectileHit);
    m_combat.SetAttackActive(true);
    AddComponent(&m_combat, false);
}

WallProjectile::~WallProjectile() { RemoveComponent(&m_combat); }

// Turns the path at each surface and keeps the speed. A shot sent down a wall at (0, -18) reaches
// the floor and runs at 18 towards the view's centre, climbs the wall it meets at (0, 18) and
// stops at the ceiling. The branches look at the direction of travel first, so the floor a shot
// runs along does not turn it.
void WallProjectile::FollowSurface() {
    if (m_velocity.y > 0.0f) {
        if (m_pBody->IsTouchingY(1.0f)) {
            // A zero velocity matches none of the branches, so the timer is reset once and the
            // blink can then run its course.
            m_velocity = qzVec3();
            m_lifeTimer = 0.0f;
        }
    } else if (m_velocity.y < 0.0f) {
        if (m_pBody->IsGrounded()) {
            // Facing is settled before ApplyFacing gives the speed its sign. Without a camera the
            // shot keeps the facing it has.
            if (m_env->m_camera) FaceTowardX(m_env->m_camera->GetViewRect().m_centre.x);
            const float speed = std::fabs(m_velocity.y);
            m_velocity = qzVec3(ApplyFacing(speed), 0.0f, m_velocity.z);
            m_pAnim->m_rotation = IsFacingRight() ? kHalfPi : -kHalfPi;
        }
    } else if (m_velocity.x != 0.0f && m_pBody->IsTouchingX(m_velocity.x)) {
        m_velocity.y = std::fabs(m_velocity.x);
        m_velocity.x = 0.0f;
        m_pAnim->m_rotation = 0.0f;
        if (m_velocity.y > 0.0f) FlipVertical();
    }
}

void WallProjectile::Update(float dt) {
    m_lifeTimer -= dt;
    float speedFactor = 1.0f;
    if (m_lifeTimer <= 0.0f) {
        // The timer goes on below zero: from 0 down to -kBlinkTime the shot is harmless, flickers
        // on every update and moves at half speed, and after that it is removed.
        if (m_lifeTimer <= -kBlinkTime) {
            Kill();
        } else {
            m_combat.SetAttackActive(false);
            m_pAnim->SetVisible(!m_pAnim->m_visible);
            speedFactor = 0.5f;
        }
    }
    FollowSurface();
    // The factor goes to the body alone. Stored in m_velocity, it would halve the speed again on
    // every blinking update. The body gets its velocity before the entity's own update runs.
    m_pBody->m_velocity = m_velocity * speedFactor;
    qzEntity::Update(dt);
}

DarkAcolyteBoomerang::DarkAcolyteBoomerang(qzEnv* env, qzEntity* owner, const qzVec3& position,
                                           const qzVec3& direction, int32_t mode)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_direction(direction), m_mode(mode) {
    m_objectType = kObjectType;
    // Held through a reference that can come back empty, so the states test GetOwner() before they
    // use it.
    qzEntityRef::Set(&m_owner, owner);
    const qzVec3 at = position - qzVec3(0.0f, kBoomerangDrop, 0.0f);
    m_transform.m_position = at;
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBoomerangHalf, at, this, 1.0f, 0, false);
    m_pBody->SetMass(kHeavyMass);
    m_pBody->SetFilter(0, kBoomerangMask);
    m_pBody->SetGravityScale(0.0f);
    // The request comes before the sprite exists, and the state's entry plays a sequence on that
    // sprite. This works because the entry runs later, when the state machine updates, so the
    // sprite has to be in place by then.
    m_stateMachine.RequestState(kStateFly);
    AddComponent(&m_stateMachine, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("boomerangSpin", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kBoomerangDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    // After the state machine: the body clears its contact sides in its own update, so the states read the
    // sides of the last physics step.
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 0, 13);
    m_combat.SetAttack(kBoomerangHit);
    m_combat.SetAttackActive(true);
    // A throw straight up or down, with x at 0, counts as facing right.
    if (direction.x < 0.0f) FaceLeft();
    else FaceRight();
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

// The three components are members, added with false, and have to leave the entity before they are
// destroyed.
DarkAcolyteBoomerang::~DarkAcolyteBoomerang() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void DarkAcolyteBoomerang::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

void DarkAcolyteBoomerang::SetVelocity(const qzVec3& velocity) { m_pBody->SetVelocity(velocity); }
qzVec3 DarkAcolyteBoomerang::Velocity() const { return m_pBody->GetLinearVelocity(); }

void DarkAcolyteBoomerang::OnStateEnter() {
    const qzVec3 pos = GetPosition();
    switch (GetState()) {
        case kStateFly: m_pAnim->Play("boomerangSpin", -1, 1.0f); break;
        case kStateDig:
            m_pAnim->Play("boomerangSpin", -1, 1.0f);
            SetVelocity(qzVec3());
            Shake(kDigShake, kDigShakeTime);
            m_digTimer = kClodFirst;
            m_digCount = kClodCount;
            // Set up here but first advanced when the run begins at kDigRunFrom, so the speed
            // builds up from the start of the run, not of the dig.
            m_tween.Init(16, kDigRunTween);
            m_spriteShake.SetIntensity(kSpriteShake);
            m_spriteShake.SetDuration(kSpriteShakeTime);
            m_sound.Play(0, kSoundDig);
            break;
        // Moves the sprite alone 0.8 towards the wall being climbed; the body stays where it is.
        case kStateClimb: m_pAnim->m_localOffset.x = ApplyFacing(0.8f); break;
        case kStatePulseFloor:
        case kStatePulseWall:
            m_pAnim->Play("boomerangPulse", -1, 1.0f, true);
            if (GetState() == kStatePulseFloor) {
                m_pAnim->SetFrame(3);
                m_pAnim->m_rotation = IsFacingLeft() ? -kHalfPi : kHalfPi;
            }
            Shake(kPulseShake, kPulseShakeTime);
            SetVelocity(qzVec3());
            // The dig's counter is used again to count pulses. Starting at the odd value 1 makes
            // the first marked frame fire.
            m_digCount = 1;
            m_sound.Play(0, kSoundPulse);
            break;
        case kStateReturn: {
            m_pAnim->Play("boomerangSpin", -1, 3.0f);
            m_tween.Init(40, 1.0f);
            m_returnStart = pos;
            const qzEntity* owner = GetOwner();
            // The owner's place is taken once, so the return heads for where the owner stood and
            // does not follow it. With no owner the target is the boomerang's own position.
            m_returnTarget = owner ? owner->GetPosition() : pos;
            m_pAnim->m_localOffset.z = kReturnDepth;
            const qzVec3 launch = qzPhysicsUtils::ComputeLaunchToTarget(m_returnStart, m_returnTarget, kReturnGravity);
            // Only the sideways speed comes from the computed launch. The vertical speed is
            // carried over from the climb, and the gravity scale set next bends that rise into a
            // fall.
            SetVelocity(qzVec3(launch.x, Velocity().y, 0.0f));
            m_pBody->SetGravityScale(kReturnGravityScale);
            m_sound.Play(0, kSoundReturn);
            break;
        }
        case kStateVanish:
            // An empty collision mask and an inactive attack leave just the flickering sprite
            // until the kill.
            m_pBody->SetFilter(0, 0);
            m_combat.SetAttackActive(false);
            break;
        default: break;
    }
}

// Draws the boomerang partly in the ground without moving its body: the offset is half the half
// height, -0.7 for a half height of 1.4. The shake is added on top while it lasts.
void DarkAcolyteBoomerang::SinkSprite() {
    const float sink = -0.5f * m_pBody->GetHalfExtents().y;
    qzVec3& offset = m_pAnim->m_localOffset;
    if (m_spriteShake.GetTimeLeft() > 0.0f) {
        m_spriteShake.Update(m_frameDt);
        offset = qzVec3(m_spriteShake.GetOffset().x, m_spriteShake.GetOffset().y + sink, offset.z);
    } else {
        offset = qzVec3(0.0f, sink, offset.z);
    }
}

// step is the time taken off the spark timer, which need not be the full frame time: the dig
// passes a share that grows over its first second, so its sparks start sparse and thicken, while
// the climb passes the whole frame.
void DarkAcolyteBoomerang::Sparks(float step, bool climbing) {
    m_sparkTimer -= step;
    if (m_sparkTimer > 0.0f) return;
    m_sparkTimer = kSparkInterval;
    const int count = qzRandomRangeInt(1, 3);
    qzVec3 offset;
    float factor = 0.0f;
    if (climbing) {
        const float y = qzRandomRange(-kSparkSpread, kSparkSpread);
        offset = qzVec3(ApplyFacing(kSparkSpread), y, 0.0f);
        // The factor points away from the wall: -1 when facing right, since the wall is then on
        // the right.
        factor = IsFacingRight() ? -1.0f : 1.0f;
    } else {
        const float x = qzRandomRange(-kSparkSpread, kSparkSpread);
        offset = qzVec3(x, -2.0f, 0.0f);
    }
    Debris::SpawnFan(m_env, GetPosition() + offset, uint8_t(count), factor, kSparkMinVy, kSparkMaxVy);
}

// Throws one clod each time the timer runs out, until the count is used up. The gap to the next
// follows the count before it drops: 0.1 s when odd, about 0.167 s when even.
void DarkAcolyteBoomerang::ThrowClods(float dt) {
    m_digTimer -= dt;
    if (m_digTimer > 0.0f || m_digCount <= 0) return;
    m_digTimer = (m_digCount & 1) ? kClodOdd : kClodEven;
    const int32_t c = --m_digCount;
    // The remainders vary the throws without random numbers, so each dig gives the same pattern.
    // With c at 5 the clod starts 0.5 ahead and leaves at 5 + 3 + 3 = 11 sideways and 10 + 30 = 40
    // up.
    const float ahead = 0.4f + float(c % 4) * 0.1f;
    auto* clod = new DirtProjectile(m_env, GetPosition() + qzVec3(ApplyFacing(ahead), -1.2f, 0.0f), false,
                                    DirtProjectile::kKindBoomerang, -1.0f);
    const float vx = float(c % 4) * 5.0f + float(c % 3) * 1.5f + 3.0f;
    clod->SetVelocity(ApplyFacing(vx), float(c % 3) * 5.0f + 30.0f, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), clod);
}

void DarkAcolyteBoomerang::PulseProjectiles() {
    // The new-frame test keeps a marked frame that lasts several updates from counting more than
    // once.
    if (!m_pAnim->IsNewFrame() || !m_pAnim->GetPropertyBool("projectile")) return;
    // Every second marked frame fires: counts 1 and 3 shoot, 2 passes.
    if (m_digCount & 1) {
        m_sound.Play(0, kSoundPulseShot);
        const bool floor = GetState() == kStatePulseFloor;
        // A floor pulse sends its pair left and right from the lower corners; a wall pulse sends
        // one up and one down. The starting velocity then picks the branch each shot takes in
        // FollowSurface.
        const qzVec3 offsets[2] = {floor ? qzVec3(1.2f, -1.2f, 0.0f) : qzVec3(),
                                   floor ? qzVec3(-1.2f, -1.2f, 0.0f) : qzVec3(0.0f, -1.2f, 0.0f)};
        const qzVec3 velocities[2] = {floor ? qzVec3(kProjectileSpeed, 0.0f, 0.0f) : qzVec3(0.0f, kProjectileSpeed, 0.0f),
                                      floor ? qzVec3(-kProjectileSpeed, 0.0f, 0.0f)
                                            : qzVec3(0.0f, -kProjectileSpeed, 0.0f)};
        for (int i = 0; i < 2; ++i) {
            qzEntity::AddChild(m_env->GetRootEntity(),
                               new WallProjectile(m_env, GetPosition() + offsets[i], velocities[i]));
        }
    }
    ++m_digCount;
}

void DarkAcolyteBoomerang::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateFly:
            if (m_mode == kModeDig) {
                if (m_pBody->IsTouchingY(m_direction.y)) RequestState(kStateDig);
                // Set anew on each update, so the flight is a straight line: a direction of (1,
                // -1) gives (9, -42). This also runs on the update that asks for the dig, whose
                // entry then stops the body.
                SetVelocity(qzVec3(kDigThrowX * m_direction.x, kDigThrowY * m_direction.y, 0.0f));
            } else {
                // The wall is tested first, so a boomerang landing in a corner pulses as on a
                // wall.
                if (m_pBody->IsTouchingX(m_direction.x)) RequestState(kStatePulseWall);
                else if (m_pBody->IsTouchingY(m_direction.y)) RequestState(kStatePulseFloor);
                SetVelocity(m_direction * kAimedSpeed);
            }
            break;
        case kStateDig: {
            // Rises from 0 to 1 over the first second and drives both spin and sparks: at 0.5 s
            // the sprite plays at 0.25 + 1.125 = 1.375.
            const float p = std::min(std::max(t / 1.0f, 0.0f), 1.0f);
            m_pAnim->m_speed = 0.25f + 2.25f * p;
            Sparks(p * dt, false);
            if (m_stateMachine.HasStateTimeCrossed(kDigBiteAt)) m_sound.Play(0, kSoundDigBite);
            if (m_stateMachine.HasStateTimeCrossed(kDigRunFrom)) m_sound.Play(0, kSoundDigRun);
            SinkSprite();
            // Clods fly before the run and stop once it starts. The run speeds up to 32 and lasts
            // until the body touches the wall ahead.
            if (t >= kDigRunFrom) {
                m_tween.Advance(dt);
                const qzVec3 v = Velocity();
                SetVelocity(qzVec3(ApplyFacing(kDigRunSpeed * m_tween.m_value), v.y, 0.0f));
                if (m_pBody->IsTouchingX(ApplyFacing(1.0f))) RequestState(kStateClimb);
            } else {
                ThrowClods(dt);
            }
            // Ends a run that meets no wall in time, which would otherwise never leave this state.
            if (t > kStuckTime) RequestState(kStateVanish);
            break;
        }
        case kStateClimb: {
            Sparks(dt, true);
            const qzVec3 v = Velocity();
            SetVelocity(qzVec3(v.x, kClimbSpeed, 0.0f));
            // 0.3 s at 32 lifts the boomerang about 9.6 before it turns back.
            if (t >= kClimbTime) RequestState(kStateReturn);
            break;
        }
        case kStatePulseFloor:
        case kStatePulseWall:
            PulseProjectiles();
            if (t >= kPulseTime) RequestState(kStateVanish);
            break;
        case kStateReturn: {
            // The owner can go away during the return, which then ends at once.
            if (!GetOwner()) {
                RequestState(kStateVanish);
                break;
            }
            if (t > kReturnSettle) {
                qzVec3 pos = GetPosition();
                // At or below the owner's height the boomerang is held at that height; above it, x
                // is held once the target is passed. The sign of way tells which side counts as
                // past: from 10 to 4 it is -6, so x stays at 4 as soon as it is 4 or less. The
                // first 0.2 s are left alone so that the rise can begin.
                if (pos.y <= m_returnTarget.y) {
                    pos.y = m_returnTarget.y;
                } else {
                    const float way = m_returnTarget.x - m_returnStart.x;
                    if ((way >= 0.0f && pos.x >= m_returnTarget.x) || (way < 0.0f && pos.x <= m_returnTarget.x)) {
                        pos.x = m_returnTarget.x;
                    }
                }
                m_tween.Advance(dt);
                SetPosition(pos);
            }
            if (m_stateMachine.GetPreviousState() == kStatePulseWall && m_tween.IsDone()) RequestState(kStateVanish);
            if (t >= kReturnTime) RequestState(kStateVanish);
            break;
        }
        case kStateVanish:
            // Flickers by switching visibility on each update until the time is up.
            m_pAnim->SetVisible(!m_pAnim->m_visible);
            if (t >= kVanishTime) Kill();
            break;
        default: break;
    }
}
