/*
 * Moves a platform that riders can stand on, and breaks it up when it is wrecked. The constructor
 * builds the sprite first, then a body from the sprite, then reads the node's keys and sets up the
 * path. Each update handles culling, the rose gag and the reaction to a rider before the current
 * state moves the skiff through Move. Flying follows the behaviour from the node, sinking
 * integrates its own velocity, and the flyby state waits hidden before moving. A set m_wrecked
 * flag leads to the wrecked state, whose entry makes the effects and whose first update kills the
 * skiff.
 */
#include "objects/FlyingSkiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "objects/PathMotionComponent.h"
#include "player/SweatEmitters.h"
#include "save/BodySwap.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kFlyingSkiffSpriteDepth = 3.0f;
constexpr float kPoofStepX = 2.4f, kPoofStepY = 1.6f, kPoofJitter = 0.5f;
// Both drip from near the crew's bow: the first to the right, the second to the left.
const qzVec3 kSweatRight(1.7f, 1.0f, 0.0f), kSweatLeft(1.3f, 1.0f, 0.0f);
const qzVec3 kRoseFrom(0.5f, 1.0f, 0.0f);
const qzVec3 kRoseLaunch(19.0f, 28.0f, 0.0f);  // x away from the skiff's facing
}  // namespace

FlyingSkiff::FlyingSkiff(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("FlyingSkiff", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_FLYING_SKIFF;
    SetCullModeFromSpawn();
    const bool flyby = qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_FM;
    m_reacts = !flyby;
    // Only the sign of y is used: a scale of (2, -3, 1) becomes (1, -1, 1).
    if (scale.y < 0.0f) m_transform.m_scale = qzVec3(1.0f, -1.0f, 1.0f);

    const char* bank = spawnPoint ? spawnPoint->GetProperty("ANIM") : nullptr;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(bank ? bank : kBank);
    const char* sequence = spawnPoint ? spawnPoint->GetProperty("SEQUENCE") : nullptr;
    m_anim->Play(sequence ? sequence : "idle", -1, 1.0f);
    if (spawnPoint && spawnPoint->GetProperty("rooster")) m_roosterTimer = kRoosterDelay;
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kFlyingSkiffSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Every skiff stays behind the HUD, whatever its node says.
    m_anim->m_sprite.m_stencilMask = 1;
    AddComponent(m_anim, true);

    // The body is made from the sprite's world_collision rectangle, so the bank and sequence must
    // be set before this.
    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position, env->m_physicsWorld,
                                                nullptr, 0.0f, 0);
    m_body->m_carrier = 1;  // riders move with it
    // Rising under a rider leaves it a hair inside the deck: an overlapping rider is still carried.
    m_body->m_behaviourFlags |= kPhysicsFlag_CarryAlways;
    m_body->SetMass(kMass);
    m_body->SetFilter(m_anim->HasProperty("ice") ? kIcyCategory : kCategory, 0);
    AttachPhysics(m_body);

    m_combat.Init(env, m_anim, 1.0f, 5, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    // Has to run before the path offsets are worked out, because the HALFTILE key changes
    // m_halfTileShift.
    ReadKeys(spawnPoint);

    PathMotionDefaults path;
    path.type = PathMotionComponent::kType_Loop;
    // The two shifts cancel out: with m_halfTileShift set, a sprite that has half_x gets 0 and one
    // without it gets half a tile.
    path.offset.x = (m_halfTileShift ? kHalfTile : 0.0f) - (m_anim->HasProperty("half_x") ? kHalfTile : 0.0f);
    path.offset.y = m_offsetDown ? -kHalfTile : 0.0f;
    m_pathMotion = new PathMotionComponent(this, path);
    AddComponent(m_pathMotion, true);

    m_silhouette.m_pAnim = m_anim;
    m_silhouette.m_pEntity = this;
    AddComponent(&m_silhouette, false);
    if (spawnPoint && spawnPoint->GetProperty("IGNORELIGHTNING")) m_silhouette.Suspend();
    // Patrols swing round the place the skiff holds at this point, not round a corner of their
    // range.
    m_patrolCentre = GetPosition();

    SweatEmitters::Create(this, m_sweat, kSweatRight);
    // Create was given one point for the pair; this sets the two emitters apart.
    SweatEmitters::Place(m_sweat, kSweatRight, kSweatLeft);
    m_stateMachine.RequestState(kState_Flying);

    // Comes last because it replaces what was set above, including the flying request, the sprite
    // depth and the cull mode.
    if (flyby) SetUpFlyby(spawnPoint);
}

void FlyingSkiff::SetUpFlyby(qzSpawnPoint* spawnPoint) {
    // The mere presence of the key holds the skiff, whatever its value; the time in m_wait starts
    // to count only once m_heldForCue is cleared.
    m_heldForCue = spawnPoint && spawnPoint->GetProperty("WAIT") != nullptr;
    m_wait = spawnPoint ? spawnPoint->GetPropertyFloat("WAIT") : 0.0f;
    m_stateMachine.RequestState(kState_FlybyWait);
    if (spawnPoint && spawnPoint->GetProperty("BACK")) {
        m_anim->m_localOffset.z = kBackDepth;
        m_anim->m_sprite.m_drawFactor = kBackDraw + qzRandomFloat(kBackDrawSpread);
    } else {
        m_anim->m_sprite.m_drawFactor = qzRandomFloat(kFrontDrawSpread);
    }
    m_cullMode = 0;
    m_airshipMode = false;
}

FlyingSkiff::~FlyingSkiff() {
    m_sound.StopAll();
    // These four are members added without ownership, so they must leave the component list before
    // their storage ends.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void FlyingSkiff::ReadKeys(qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return;
    // The key turns the half-tile shift off, not on.
    if (spawnPoint->GetProperty("HALFTILE")) m_halfTileShift = false;
    if (const char* behaviour = spawnPoint->GetProperty("BEHAVIOR")) {
        if (std::strcmp(behaviour, "PATROL") == 0) {
            m_behaviour = kBehaviour_Patrol;
        } else if (std::strcmp(behaviour, "MOVE") == 0) {
            m_behaviour = kBehaviour_Move;
            m_velocity.x = kMoveSpeed;
        }
    }
    // Node values are in tiles and the fields in world units. The default is divided by kTile so
    // that the multiplication restores it.
    m_patrolWidth = NodeFloat(spawnPoint, "PATROL_X", kDefaultPatrol / kTile) * kTile;
    m_patrolHeight = NodeFloat(spawnPoint, "PATROL_Y", kDefaultPatrol / kTile) * kTile;
    m_periodX = NodeFloat(spawnPoint, "TIME_X", kDefaultPeriod);
    m_periodY = NodeFloat(spawnPoint, "TIME_Y", kDefaultPeriod);
    m_phase = spawnPoint->GetPropertyFloat("TIME_OFFSET");
    // Must follow the behaviour block: for MOVE the default here is the kMoveSpeed just stored,
    // and VEL_X replaces it only if the node has one.
    m_velocity.x = NodeFloat(spawnPoint, "VEL_X", m_velocity.x);
    m_velocity.y = NodeFloat(spawnPoint, "VEL_Y", m_velocity.y);
}

float FlyingSkiff::ViewTop() const {
    const qzGameCamera* camera = m_env->m_camera;
    // Without a camera the top is infinitely high, so both callers treat the skiff as being below
    // it.
    if (!camera) return INFINITY;
    const qzBox view = camera->GetViewRect();
    return view.m_centre.y + view.m_halfExtents.y;
}

uint32_t FlyingSkiff::GetHitResponse(const HitInfo& hit) {
    if (m_noHit) return 0;
    // A skiff that is still above the view, or less than kHitBelowViewTop under its top, cannot be
    // hit.
    if (!(GetPosition().y + kHitBelowViewTop < ViewTop())) return 0;
    const qzEntity* source = hit.desc.source;
    if ((hit.desc.flags & kSpecialHitFlag) != 0 || (source && source->m_objectType == OBJECTTYPE_CANNONBALL)) return 1;
    return 0;
}

// Gives the middle of the body's upper face, with z set to 0. Without a body it is the skiff's own
// position.
qzVec3 FlyingSkiff::GetRiderPosition() const {
    const float halfHeight = m_body ? m_body->GetHalfExtents().y : 0.0f;
    const qzVec3 at = m_body ? m_body->GetPosition() : GetPosition();
    return qzVec3(at.x, at.y + halfHeight, 0.0f);
}

// With equal periods the path is an ellipse that starts at its left end. For a width of 8, a
// height of 4 and periods of 4, the offset is (-4, 0) at t = 0, (0, 2) at t = 1 and (4, 0) at t =
// 2.
qzVec3 FlyingSkiff::PatrolTarget(float t) const {
    // A period of 0 would divide by zero: that axis does not patrol.
    const float dx = m_periodX != 0.0f ? -std::cos(2.0f * kPi * t / m_periodX) * m_patrolWidth / 2.0f : 0.0f;
    const float dy = m_periodY != 0.0f ? std::sin(2.0f * kPi * t / m_periodY) * m_patrolHeight / 2.0f : 0.0f;
    return m_patrolCentre + qzVec3(dx, dy, 0.0f);
}

void FlyingSkiff::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Sinking:
            m_body->SetAcceleration(qzVec3());
            // The category stays 0 until UpdateSinking finds the skiff low enough in the view and
            // gives it back.
            m_body->SetFilter(0, kSinkMask);
            break;
        case kState_Wrecked: EnterWrecked(); break;
        case kState_FlybyWait:
            m_body->SetAcceleration(qzVec3());
            m_body->SetFilter(0, 0);
            m_anim->SetVisible(false);
            break;
        default: break;
    }
}

void FlyingSkiff::OnStateUpdate() {
    if (m_airshipMode) UpdateAirshipCull();
    UpdateRooster();
    if (m_reacts) UpdateReaction();
    switch (m_stateMachine.GetState()) {
        case kState_Flying: UpdateFlying(); break;
        case kState_Sinking: UpdateSinking(); break;
        // Entering the state has already made the wreck effects, so the skiff can go on its first
        // update.
        case kState_Wrecked: Kill(); break;
        case kState_FlybyWait: UpdateFlybyWait(); break;
        default: break;
    }
    // The flag stays set, and the request is repeated on each update, until the wrecked state is
    // really reached. Clearing it on the request alone could lose the wreck if another state
    // request got in between.
    if (m_wrecked) {
        if (m_stateMachine.GetState() == kState_Wrecked) m_wrecked = false;
        else m_stateMachine.RequestState(kState_Wrecked);
    }
}

// UpdateReaction switches the pair together, so the first emitter answers for both.
bool FlyingSkiff::IsSweating() const { return SweatEmitters::IsRunning(m_sweat[0]); }

void FlyingSkiff::UpdateAirshipCull() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    // Once set, m_seen stays set, so a skiff that needs to be seen first may leave the view again
    // and still pass the next test.
    if (camera->IsPointInView(GetPosition(), 0.0f)) m_seen = true;
    if (m_needsView && !m_seen) return;
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    if (!boss || !boss->GetShip() || !boss->m_skiffPhase) return;
    // The mode changes only in the lower half of the view, so a skiff coming in from above keeps
    // its old mode on the way down.
    if (GetPosition().y < camera->GetViewRect().m_centre.y) m_cullMode = 3;
}

// Switches on a change of contact only, so that a gag or a node's own sequence is not cut off every frame.
void FlyingSkiff::UpdateReaction() {
    const bool stoodOn = m_body && m_body->IsTouchingY(1.0f);
    if (stoodOn == m_stoodOn) return;
    m_stoodOn = stoodOn;
    m_anim->Play(stoodOn ? "react" : "idle", -1, 1.0f);
    SweatEmitters::SetRunning(m_sweat, stoodOn);
}

// Chains two countdowns: the first starts the look and the toss timer, the second brakes the skiff
// and then throws the rose. The checks for a timer above 0 make each end fire once, and a timer of
// 0 means the gag is off.
void FlyingSkiff::UpdateRooster() {
    const float dt = m_frameDt;
    if (m_roosterTimer > 0.0f) {
        m_roosterTimer -= dt;
        if (m_roosterTimer <= 0.0f) {
            m_tossTimer = kTossTime;
            m_anim->Play("look", -1, 1.0f);
        }
    }
    if (m_tossTimer > 0.0f) {
        m_tossTimer -= dt;
        m_velocity.x -= kTossBrake * dt;
        if (m_tossTimer <= 0.0f) TossRose();
    }
    if (m_rose) UpdateRose();
}

void FlyingSkiff::TossRose() {
    m_anim->Play("toss", 1, 1.0f);
    // The rose is not added as a component, so its position, scale and updates are handled by hand
    // here and in UpdateRose.
    m_rose.reset(new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World)));
    m_rose->SetAnb(BodySwap::GetAnimBankPath(0, kRoseBankRow));
    m_rose->Play("deathRose", -1, 1.0f);
    m_rose->m_localOffset = qzVec3(0.0f, 0.0f, kRoseDepth);
    m_rose->m_position = GetPosition() + kRoseFrom + m_rose->m_localOffset;
    const qzVec3 scale = m_transform.m_scale;
    m_rose->m_scale = qzVec3(-scale.x, scale.y, scale.z);
    // The rose flies backwards: a skiff facing left throws it with an x speed of 19, one facing
    // right with -19.
    m_roseVelocity = qzVec3(IsFacingLeft() ? kRoseLaunch.x : -kRoseLaunch.x, kRoseLaunch.y, 0.0f);
    m_rose->Update(0.0f);
}

void FlyingSkiff::UpdateRose() {
    const float dt = m_frameDt;
    m_rose->m_position = m_rose->m_position + m_roseVelocity * dt;
    float& draw = m_rose->m_sprite.m_drawFactor;
    draw = std::max(draw - kRoseDrawFall * dt, kRoseDrawFloor);
    m_roseVelocity.y -= kRoseGravity * dt;
    // At the top of the arc the rose turns a quarter circle, and it keeps that angle while it
    // falls.
    if (m_roseVelocity.y <= 0.0f) m_rose->m_rotation = IsFacingLeft() ? kPi / 2.0f : -kPi / 2.0f;
    const qzGameCamera* camera = m_env->m_camera;
    if (camera && !camera->IsPointInView(m_rose->m_position, kRoseViewMargin)) {
        // From here m_rose is null and draw refers to freed memory, so the function must return
        // before the update below. The skiff then speeds up and lifts away.
        m_rose.reset();
        m_velocity.x *= 2.0f;
        m_velocity.y = kAfterTossLift;
        m_anim->Play("idle", -1, 1.0f);
        return;
    }
    m_rose->Update(dt);
}

void FlyingSkiff::UpdateFlying() {
    if (m_behaviour == kBehaviour_Move) {
        // For this behaviour x is a forward speed: 5 becomes -5 when the skiff faces left.
        Move(qzVec3(IsFacingLeft() ? -m_velocity.x : m_velocity.x, m_velocity.y, 0.0f));
    } else if (m_behaviour == kBehaviour_Patrol) {
        const qzVec3 target = PatrolTarget(m_phase + m_stateMachine.GetStateTime());
        // Turns the remaining distance into the speed that covers it in one frame: 0.5 units at a
        // step of 1/60 s gives 30 units per second. A step of 0 cannot be divided by, so the
        // position is set directly.
        if (m_frameDt > 0.0f) Move((target - GetPosition()) * (1.0f / m_frameDt));
        else SetPosition(target);
    }
}

void FlyingSkiff::UpdateSinking() {
    if (!(GetPosition().y + 0.8f > ViewTop())) m_body->SetFilter(kCategory, kSinkMask);
    const float dt = m_frameDt;
    // Half of the acceleration goes in before the move and half after it, which is exact for a
    // constant acceleration. From rest with -10 and a step of 0.1, the move uses -0.5 and covers
    // -0.05, the same as half of a * t * t.
    m_velocity = m_velocity + m_acceleration * (dt / 2.0f);
    Move(m_velocity);
    m_velocity = m_velocity + m_acceleration * (dt / 2.0f);
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    const PropellerOstrelBoat* ship = boss ? boss->GetShip() : nullptr;
    if (ship && ship->GetState() == PropellerOstrelBoat::kStateLeaving) {
        // With the acceleration at 0 the speed set here is not changed by the half steps, so the
        // skiff goes down evenly.
        m_acceleration.y = 0.0f;
        m_velocity.y = kSinkBehindAirship;
    } else if (m_acceleration.y != 0.0f) {
        // Limits the speed gained from acceleration; without acceleration, only airship mode sets
        // the speed to this value.
        if (m_velocity.y < kSinkFloor) m_velocity.y = kSinkFloor;
    } else if (m_airshipMode) {
        m_velocity.y = kSinkFloor;
    }
}

void FlyingSkiff::UpdateFlybyWait() {
    if (m_heldForCue) return;
    if (m_wait > 0.0f) {
        m_wait -= m_frameDt;
        // The skiff shows in the frame the wait runs out but starts to move in the next one.
        if (m_wait <= 0.0f) m_anim->SetVisible(true);
        return;
    }
    m_anim->SetVisible(true);
    // Unlike in UpdateFlying, x is not turned round by the facing.
    Move(m_velocity);
}

void FlyingSkiff::EnterWrecked() {
    m_spawner.Release();
    // With category and mask at 0, and no speed or acceleration, the body neither collides nor
    // drifts until the skiff is killed.
    m_body->SetFilter(0, 0);
    m_body->SetVelocity(0.0f, 0.0f, 0.0f);
    m_body->SetAcceleration(qzVec3());
    const qzVec3 at = GetPosition();
    Debris::SpawnSkiffWreck(m_env, at);
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kWreckShakeIntensity, kWreckShakeTime);
    m_anim->SetVisible(false);
    if (qzSoundManager::Get().GetSceneCount() > 0) {
        m_sound.Play(0, kSoundWreck);
        m_sound.Play(0, kSoundWreckDebris);
    }
    for (int ix = -1; ix <= 1; ++ix) {
        for (int iy = -1; iy <= 1; ++iy) {
            const float jx = qzRandomRange(-kPoofJitter, kPoofJitter);
            const float jy = qzRandomRange(-kPoofJitter, kPoofJitter);
            // Nine puffs in a 3 by 3 grid, each moved by up to 0.5 on both axes. The one for ix =
            // 1, iy = 1 lands 1.9 to 2.9 to the right and 1.1 to 2.1 up.
            const qzVec3 poof = at + qzVec3(float(ix) * kPoofStepX + jx, float(iy) * kPoofStepY + jy, 0.0f);
            // The puffs hang from the root and not from the skiff, which is killed on the next
            // update.
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, poof, 0));
        }
    }
}
