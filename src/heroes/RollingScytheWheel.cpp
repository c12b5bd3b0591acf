/*
 * Carries a thrown wheel from flight through a short grip into the roll and the burst. The
 * constructor sets up sprite, body and attack; the state callbacks then steer it, while Update
 * feeds the scythes and watches for deadly ground. Gravity doubles as memory: its direction names
 * the surface the wheel clings to, and the rolling rules read it to choose the way round a corner,
 * so gravity and velocity must change together. Comparing this step's contact flags with the last
 * step's tells a new surface from a lost one.
 */
#include "heroes/RollingScytheWheel.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/HitSpark.h"
#include "enemies/OrbitProjectile.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

namespace {
constexpr float kWheelDepth = 0.7f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kSparkOffset = 0.5f;
constexpr float kRightWallPush = 10.0f;

float SignOf(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }
qzVec3 Normalised(const qzVec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : qzVec3();
}
// Acts in two places: the constructor doubles the throw velocity, and the grip is cut from 0.25 s
// to 0.1 s.
bool FastCode() { return SessionManager::IsNameCodeOn(RollingScytheWheel::kNameCodeFast); }
}  // namespace

// Damage 1.0, force 70 up and forward, attack kind 2, re-hit after 0.36666667 s.
const HitDesc RollingScytheWheel::kWheelHit = HitRow(1.0f, 70.0f, 0.25f, 0.75f, 0, 2, 0.0f, 0.36666667f, 0x882);
int32_t RollingScytheWheel::s_rolling = 0;

RollingScytheWheel::RollingScytheWheel(tqEnv* env, const qzVec3& position, const qzVec3& fallback,
                                       const qzVec3& velocity, bool upgraded, int32_t playerIndex)
    : qzEntity(env, nullptr), m_upgraded(upgraded ? 1 : 0), m_playerIndex(playerIndex) {
    m_stateMachine.RequestState(kStateFlying);
    qzVec3 start = position;
    qzBox box;
    box.Set(position, 0.6f, 0.6f, 1.0f);
    // Only x falls back; y and z stay those of position.
    if (env->m_physicsWorld->TestAABB(box, kSpawnTestMask)) start.x = fallback.x;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (m_upgraded) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(kUpgradedPalette, true);
        }
    }
    m_pAnim->Play("spin", -1, 1.0f, true);
    m_pAnim->SetFrame(4);
    m_pAnim->m_localOffset.z = kWheelDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    qzVec3 half;
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", start, env->m_physicsWorld, &half,
                                                 0.0f, 0);
    m_pBody->SetFilter(0, kBodyMask);
    m_pBody->SetAcceleration(qzVec3());

    m_combat.Init(env, m_pAnim, 0.0f, 0, 6);
    m_combat.m_bSyncFacing = false;
    m_combat.m_pHitSource = this;
    HitDesc hit = kWheelHit;
    if (m_upgraded) hit.flags |= kUpgradedHitFlag;
    m_combat.SetAttack(hit);
    m_combat.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_combat, false);

    m_cullMode = 4;
    m_transform.m_position = start;
    AttachPhysics(m_pBody);
    SetPosition(start);

    qzVec3 v = velocity;
    if (FastCode()) v = v * 2.0f;
    // Taken after the doubling, so the roll is faster too: a throw at x = -15 becomes -30, m_speed
    // is 30 and the wheel faces left.
    m_speed = std::fabs(v.x);
    m_pBody->SetVelocity(v.x, v.y, v.z);
    if (v.x < 0.0f) FaceLeft();
    AttachLightningSilhouette(this);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
}

// The scythes hang on the root entity, not on the wheel, so they are killed here. The last counted
// wheel stops both sounds, because plain and upgraded wheels share one counter. The three
// components are members and die before the base class does, so they are taken off the entity
// first.
RollingScytheWheel::~RollingScytheWheel() {
    for (qzEntityRef& slot : m_scythes) {
        if (qzEntity* scythe = slot.Get()) scythe->Kill();
    }
    if (m_counted && s_rolling > 0 && --s_rolling == 0) {
        if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) {
            scene->Stop(kSoundRoll);
            scene->Stop(kSoundRollUpgraded);
        }
    }
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

void RollingScytheWheel::DisableCollision() { m_pBody->SetFilter(0, 0); }

void RollingScytheWheel::SetVelocity(float x, float y) {
    SetBodyVelocity(x, y);
    m_turned = 1;
}

void RollingScytheWheel::SetBodyVelocity(float x, float y) {
    const qzVec3 v = m_pBody->GetVelocity();
    m_pBody->SetVelocity(x, y, v.z);
}

void RollingScytheWheel::SetGravity(float x, float y) {
    const qzVec3 g = m_pBody->m_gravity;
    m_pBody->SetAcceleration(qzVec3(x, y, g.z));
}

qzVec3 RollingScytheWheel::GetGravity() const { return m_pBody->m_gravity; }
qzVec3 RollingScytheWheel::GetVelocity() const { return m_pBody->GetVelocity(); }

bool RollingScytheWheel::OffScreen() const {
    const qzGameCamera* camera = m_env->m_camera;
    return camera && !camera->IsRectInView(GetPosition(), kViewHalf, kViewHalf);
}

void RollingScytheWheel::Update(float dt) {
    if (m_upgraded) {
        const qzVec3 centre = GetPosition();
        for (qzEntityRef& slot : m_scythes) {
            auto* scythe = static_cast<OrbitProjectile*>(slot.Get());
            if (!scythe) continue;
            scythe->m_orbitCentre = qzVec3(centre.x, centre.y, 0.0f);
            scythe->m_pAnim->m_sprite.m_drawFactor = m_pAnim->m_sprite.m_drawFactor;
        }
    }
    // A deadly body or a marked one ends the roll unless the wheel no longer takes hits.
    if (!m_combat.GetStateFlag()) {
        qzBox box;
        box.Set(GetPosition(), 0.6f, 0.6f, 1.0f);
        if (m_env->m_physicsWorld->TestAABB(box, kEndingCategories)) RequestBurst();
    }
    qzEntity::Update(dt);
}

// Saves the velocity before stopping the body, so a caller must set the rolling velocity first;
// the gripping state gives it back when its time is up.
void RollingScytheWheel::Grip() {
    m_savedVelocity = m_pBody->GetVelocity();
    m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    m_stateMachine.RequestState(kStateGripping);
}

void RollingScytheWheel::OnStateEnter() {
    switch (GetState()) {
        case kStateGripping: {
            m_pAnim->m_speed = 1.5f;
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_lastPosition = GetPosition();
            m_combat.AddAttackMask(0x10);
            // Gravity was set before this state was requested, so its sign points at the surface:
            // (1000, 0) on a right wall puts the spark at (0.5, 0) from the centre.
            const qzVec3 g = GetGravity();
            const qzVec3 offset(kSparkOffset * SignOf(g.x), kSparkOffset * SignOf(g.y), 0.0f);
            const int32_t sound = m_upgraded ? kSoundRollUpgraded : kSoundRoll;
            qzSoundScene* scene = qzSoundManager::Get().GetScene(0);
            if (!(scene && scene->IsPlaying(sound))) PlayCombatSound(&m_sound, sound);
            if (!m_counted) {
                m_counted = 1;
                ++s_rolling;
            }
            const float facing = IsFacingLeft() ? -1.0f : 1.0f;
            if (!m_upgraded) {
                auto* spark = new HitSpark(m_env, GetPosition() + offset, facing, 1, 0.0f);
                if (g.x < 0.0f) spark->m_pAnim->m_rotation = -kQuarterTurn;
                else if (g.x > 0.0f) spark->m_pAnim->m_rotation = kQuarterTurn;
                qzEntity::AddChild(m_env->GetRootEntity(), spark);
                break;
            }
            m_pAnim->Play("burst", 1, 0.0f, true);
            for (int i = 0; i < 3; ++i) {
                if (m_scythes[i].Get()) continue;
                auto* scythe =
                    new OrbitProjectile(static_cast<tqEnv*>(m_env), GetPosition(), OrbitProjectile::kKindScytheWheel);
                qzEntityRef::Set(&m_scythes[i], scythe);
                scythe->m_angularSpeed = 0.0f;
                // Angles of 0, 135 and 270 degrees, negative when facing left. The turning speed
                // starts at 0 and is raised during the grip.
                scythe->m_orbitAngle = float(i) * kScytheSpacing * facing;
                HitDesc hit = kWheelHit;
                hit.flags |= kUpgradedHitFlag;
                scythe->m_combat.SetAttack(hit);
                scythe->m_combat.SetAttackPlayerIndex(m_playerIndex);
                scythe->m_combat.AddAttackMask(0x14);
                scythe->m_combat.GetAttackHitInfo().attackId = m_combat.GetAttackHitInfo().attackId;
                scythe->m_pAnim->m_sprite.m_drawFactor = m_pAnim->m_sprite.m_drawFactor;
                if (IsFacingLeft()) scythe->FaceLeft();
                qzEntity::AddChild(m_env->GetRootEntity(), scythe);
            }
            break;
        }
        case kStateRolling:
            m_lastPush = m_pBody->m_push;
            m_lastPushDir = Normalised(m_lastPush);
            break;
        case kStateBursting:
            m_pAnim->Play("burst", 1, 1.0f, true);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3());
            PlayCombatSound(&m_sound, kSoundBurst);
            for (qzEntityRef& slot : m_scythes) {
                auto* scythe = static_cast<OrbitProjectile*>(slot.Get());
                // The scythes repeat their burst until the wheel's destructor kills them; the
                // wheel's own plays once, and its end kills the wheel.
                if (scythe && !scythe->m_pAnim->IsSequence("burst")) scythe->m_pAnim->Play("burst", -1, 1.0f, true);
            }
            break;
        default: break;
    }
}

void RollingScytheWheel::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateFlying: {
            if (OffScreen()) {
                Kill();
                return;
            }
            const uint8_t contact = m_pBody->m_touchingFlags;
            const float facing = IsFacingLeft() ? -1.0f : 1.0f;
            // One surface is taken, walls before ceiling before floor, so a wheel landing in a
            // floor corner climbs the wall. Velocity is set before Grip, which saves it: with
            // m_speed 20, a right wall gives gravity (1000, 0) and a climb of (0, 20) after the
            // grip.
            if (contact & kTouching_Right) {
                SetGravity(kCling, 0.0f);
                SetVelocity(0.0f, m_speed);
                Grip();
            } else if (contact & kTouching_Left) {
                SetGravity(-kCling, 0.0f);
                SetVelocity(0.0f, m_speed);
                Grip();
            } else if (contact & kTouching_Up) {
                SetGravity(0.0f, -kCling);
                Grip();
            } else if (contact & kTouching_Down) {
                SetGravity(0.0f, -kCling);
                SetVelocity(m_speed * facing, 0.0f);
                Grip();
            }
            // The grip does not restart m_localTime, so the roll's 2.7 s limit counts the flight
            // too: 2 s of flight and 0.25 s of grip leave 0.45 s of rolling.
            if (m_localTime >= kFlightLife) RequestBurst();
            break;
        }
        case kStateGripping: {
            if (m_upgraded) {
                const float ramp = m_stateMachine.GetStateProgress(0.25f);
                const float turn = (IsFacingLeft() ? -kScytheTurn : kScytheTurn) * ramp;
                for (qzEntityRef& slot : m_scythes) {
                    // Nothing in this class sets the speed after the grip, so the scythes keep the
                    // last value given here.
                    if (auto* scythe = static_cast<OrbitProjectile*>(slot.Get())) scythe->m_angularSpeed = turn;
                }
            }
            // The cling gravity stays on during the grip and would build up speed, so the velocity
            // is cleared every step.
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            if (m_stateMachine.GetStateTime() >= (FastCode() ? kQuickGripTime : kGripTime)) {
                m_pBody->SetVelocity(m_savedVelocity.x, m_savedVelocity.y, m_savedVelocity.z);
                m_stateMachine.RequestState(kStateRolling);
            }
            break;
        }
        case kStateRolling: UpdateRolling(dt); break;
        case kStateBursting:
            if (!m_pAnim->IsPlaying()) Kill();
            break;
        default: break;
    }
}

// At most one of rules 4 to 8 turns the wheel in a step: SetVelocity raises m_turned and the later
// ones stand aside, while SetBodyVelocity leaves it alone. So a wheel coming down a left wall
// passes rule 5 unturned, as gravity y is 0, and rule 6 then sends it right along the floor.
void RollingScytheWheel::UpdateRolling(float dt) {
    // 1.
    if (OffScreen()) {
        Kill();
        return;
    }
    const qzVec3 v0 = m_pBody->GetVelocity();
    // 2. (the body is the sensor here: it moves with the wheel.)
    // 3.
    m_turned = 0;
    const uint8_t contact = m_pBody->m_touchingFlags, before = m_pBody->m_prevTouchingFlags;
    const float speed = m_speed;
    // 4. Off a ledge: down its face.
    if (!(contact & kTouching_Down) && (before & kTouching_Down) && GetGravity().y < 0.0f) {
        SetGravity(v0.x >= 0.0f ? -kCling : kCling, 0.0f);
        SetVelocity(0.0f, -speed);
    }
    // 5. A wall on the left.
    if ((contact & kTouching_Left) && !m_turned && GetVelocity().x <= 0.0f) {
        const float gy = GetGravity().y;
        if (gy > 0.0f) SetVelocity(0.0f, -speed);
        else if (gy < 0.0f) SetVelocity(0.0f, speed);
        SetBodyVelocity(0.0f, GetVelocity().y);
        SetGravity(-kCling, 0.0f);
    }
    // 6. A floor.
    if ((contact & kTouching_Down) && !m_turned && GetVelocity().y <= 0.0f) {
        const float gx = GetGravity().x;
        if (gx < 0.0f) SetVelocity(speed, 0.0f);
        else if (gx > 0.0f) SetVelocity(-speed, 0.0f);
        SetBodyVelocity(GetVelocity().x, 0.0f);
        SetGravity(0.0f, -kFloorGravity);
    }
    // 7. A wall on the right.
    if ((contact & kTouching_Right) && !m_turned && GetVelocity().x >= 0.0f) {
        const float gy = GetGravity().y;
        if (gy > 0.0f) SetVelocity(0.0f, -speed);
        else if (gy < 0.0f) SetVelocity(0.0f, speed);
        // Unlike on the left wall, x keeps a velocity of 10 into the wall.
        SetBodyVelocity(kRightWallPush, GetVelocity().y);
        SetGravity(kCling, 0.0f);
    }
    // 8. A ceiling.
    if ((contact & kTouching_Up) && !m_turned && GetVelocity().y >= 0.0f) {
        const float gx = GetGravity().x;
        if (gx < 0.0f) SetVelocity(speed, 0.0f);
        else if (gx > 0.0f) SetVelocity(-speed, 0.0f);
        SetBodyVelocity(GetVelocity().x, 0.0f);
        SetGravity(0.0f, kCling);
    }
    // 9. Touching nothing: over a corner.
    if (contact == 0) {
        qzVec3 g = GetGravity();
        // Each axis is held to 92 either way while nothing is touched: the ledge rule's (-1000, 0)
        // becomes (-92, 0) within the same step.
        SetGravity(std::fmax(-kFreeGravityCap, std::fmin(g.x, kFreeGravityCap)),
                   std::fmax(-kFreeGravityCap, std::fmin(g.y, kFreeGravityCap)));
        const qzVec3 m = m_lastPush;
        // Applies only while the wheel moves at exactly its rolling speed against the last push;
        // dt is tested because it divides below.
        if (dt != 0.0f && (m.x != 0.0f || m.y != 0.0f) &&
            ((v0.x == speed && m.x < 0.0f) || (v0.x == -speed && m.x > 0.0f) || (v0.y == speed && m.y < 0.0f) ||
             (v0.y == -speed && m.y > 0.0f))) {
            Move(m * (10.0f / dt));
        }
        m_freeTime += dt;
        if (m_freeTime >= kFreeTime) RequestBurst();
        g = GetGravity();
        // Climbing at 20 past the top of a left wall gives gravity (0, -1000) and velocity (-20,
        // -20), over the corner and down onto the top; leaving by the bottom gives (0, 1000) and
        // (-20, 20), up against the underside.
        if ((before & kTouching_Left) && g.x < 0.0f) {
            const float gy = GetVelocity().y > 0.0f ? -kCling : kCling;
            SetGravity(0.0f, gy);
            SetVelocity(-speed, (gy >= 0.0f ? 1.0f : -1.0f) * speed);
        } else if ((before & kTouching_Right) && g.x > 0.0f) {
            const float gy = GetVelocity().y > 0.0f ? -kCling : kCling;
            SetGravity(0.0f, gy);
            SetVelocity(speed, (gy >= 0.0f ? 1.0f : -1.0f) * speed);
        } else if ((before & kTouching_Up) && g.y > 0.0f) {
            const float gx = GetVelocity().x >= 0.0f ? -kCling : kCling;
            SetGravity(gx, 0.0f);
            // Gravity y was just set to 0, so the second sign is +1: rolling right past a
            // ceiling's end, the wheel goes up and left round the edge.
            SetVelocity((gx >= 0.0f ? 1.0f : -1.0f) * speed, (GetGravity().y >= 0.0f ? 1.0f : -1.0f) * speed);
        }
    } else {
        m_freeTime = 0.0f;
    }
    // 10.
    if (m_localTime >= kRollLife) RequestBurst();
    // 11.
    const qzVec3 here = GetPosition();
    if (here.x == m_lastPosition.x && here.y == m_lastPosition.y && here.z == m_lastPosition.z) {
        m_stuckTime += dt;
        if (m_stuckTime > kStuckTime) RequestBurst();
    }
    // 12.
    m_lastPosition = here;
    // Stored last, because rule 9 needs the push of the step before, when the wheel still touched
    // its surface.
    m_lastPush = m_pBody->m_push;
    m_lastPushDir = Normalised(m_lastPush);
}

// A blocked hit ends the wheel only when the victim's defense mask has bit 2; other blocks, or a
// report without a victim, let it roll on.
void RollingScytheWheel::OnAttackLanded(CombatCore* victim, uint32_t response) {
    if ((response & kHitBlocked) && victim && (victim->GetDefenseMask() & 2)) RequestBurst();
}
