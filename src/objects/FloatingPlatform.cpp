/*
 * Keeps a platform at the surface of water, lets it fall when there is none, and swings it
 * sideways along a sine when a patrol is set. OnStateUpdate picks between falling and
 * UpdateInWater, then lets contact with the ground override both. Any update that is not spent
 * patrolling at the surface moves the patrol's centre to the current x, so the swing resumes from
 * where the platform is.
 */
#include "objects/FloatingPlatform.h"

#include <algorithm>
#include <cmath>

#include "objects/StandingBody.h"
#include "objects/WaterDetector.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kTileSize = 1.6f;
constexpr float kBodyOffsetX = -0.8f;  // the body stands left of its node
constexpr float kFloatingPlatformSpriteDepth = 3.0f;
const qzVec3 kDetectorHalf(0.1f, 0.1f, 0.5f);
const qzVec3 kWaterProbeHalf(1.0f, 1.0f, 1.0f);
}  // namespace

FloatingPlatform::FloatingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("FloatingPlatform", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_FLOATING_PLATFORM;
    m_anim = AddStandingSprite(this, kBank, "float", kFloatingPlatformSpriteDepth);
    m_body = AttachStandingBody(this, m_anim, position + qzVec3(kBodyOffsetX, 0.0f, 0.0f), kCategory, kGroundMask);

    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    m_waterDetector = new WaterDetector(m_body, env, false, this, kDetectorHalf, false);
    AddComponent(m_waterDetector, true);
    AddComponent(&m_sound, false);

    // PATROL_X counts tiles and gives the whole width: 3 becomes 4.8 units, 2.4 to either side.
    m_patrolWidth = NodeFloat(spawnPoint, "PATROL_X", 0.0f) * kTileSize;
    m_patrolPeriod = NodeFloat(spawnPoint, "PATROL_TIME", kDefaultPatrolPeriod);
    if (m_patrolWidth != 0.0f && m_patrolPeriod == 0.0f) {
        // A sine over no time has no period: the platform keeps still instead.
        LogLevelNode(spawnPoint, "floating platform patrol time %g: it does not patrol", double(m_patrolPeriod));
        m_patrolWidth = 0.0f;
    }
    // Taken from the body, which stands 0.8 left of the node, so the patrol is centred there.
    m_startPosition = m_body->GetPosition();
    m_patrolBase = m_startPosition.x;
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(0);
}

// All three are members, so they are taken off the component list before they are destroyed.
FloatingPlatform::~FloatingPlatform() {
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// Centre and time must be reset together: at time 0 the sine is 0, so the next target equals x and
// the platform does not jump.
void FloatingPlatform::StopPatrol(float x) {
    m_patrolBase = x;
    m_patrolTime = 0.0f;
}

void FloatingPlatform::OnStateUpdate() {
    const float dt = m_frameDt;
    if (!m_waterDetector->IsInWater()) {
        m_anim->Play("Default", -1, 1.0f);
        StopPatrol(GetPosition().x);
        m_body->m_gravity.y = kFallAcceleration;
        return;
    }
    UpdateInWater(dt);
    m_anim->Play("float", -1, 1.0f);
    // Comes after UpdateInWater on purpose, since it replaces the gravity, vertical speed and
    // sequence set just before.
    if (m_body->IsGrounded()) {  // resting on the bottom
        m_anim->Play("Default", -1, 1.0f);
        m_body->m_gravity.y = kFallAcceleration;
        m_body->m_velocity.y = 0.0f;
    }
}

void FloatingPlatform::UpdateInWater(float dt) {
    const qzVec3 at = GetPosition();
    qzBox probe;
    probe.Set(at, kWaterProbeHalf.x, kWaterProbeHalf.y, kWaterProbeHalf.z);
    qzAabbQueryResult found;
    m_env->m_physicsWorld->QueryAABB(probe, kWaterCategory, found, false);
    // With no water in the probe, gravity and speed stay as they were. A dt of 0 must stop here
    // because the moves below divide by it.
    if (!found.m_hit || !found.m_pLastFound || dt == 0.0f) return;
    const float surface = found.m_pLastFound->GetPosition().y + found.m_pLastFound->GetHalfExtents().y;
    const float top = at.y + kTopAbove;
    if (top >= surface - kFloatBelow && top <= surface + kFloatAbove) {
        m_body->m_gravity.y = 0.0f;
        m_body->m_velocity.y = 0.0f;
        // The speed that closes the gap in a single step: 0.1 units with a dt of 0.02 gives 5
        // units per second.
        Move(qzVec3(0.0f, (surface - top) / dt, 0.0f));
        // Sideways speed already on the body takes precedence over the patrol, which starts over
        // around the new place.
        if (m_patrolWidth == 0.0f || m_body->m_velocity.x != 0.0f) {
            StopPatrol(at.x);
            return;
        }
        m_patrolTime += dt;
        // With a width of 4.8 and a period of 4, one second gives a sine of 1 and a target 2.4
        // right of the centre; after three seconds it is 2.4 left.
        const float target = m_patrolBase + 0.5f * m_patrolWidth * std::sin(2.0f * kPi * m_patrolTime / m_patrolPeriod);
        Move(qzVec3((target - at.x) / dt, 0.0f, 0.0f));
        return;
    }
    StopPatrol(at.x);
    m_body->m_gravity.y = kRiseAcceleration;
    // Limits both directions, so a platform that drops in fast is slowed at once.
    m_body->m_velocity.y = std::clamp(m_body->m_velocity.y, -kWaterSpeedLimit, kWaterSpeedLimit);
}
