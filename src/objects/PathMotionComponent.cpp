/*
 * Turns the keys of the owner's spawn node into a configured spline follower and then hands it
 * time on each update. The constructor does the whole setup; if path or spline is missing, the
 * follower stays null and updates return at once. A named valve, once found, scales, stops or
 * reverses the time passed on. At the end of a leg the follower calls back for the sound and the
 * camera shake.
 */
#include "objects/PathMotionComponent.h"

#include <cstring>

#include "objects/Valve.h"
#include "stage/LevelObject.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzSplineFormat.h"

namespace {
bool IsText(const char* value, const char* text) { return value && strcmp(value, text) == 0; }
}  // namespace

uint32_t PathMotionComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

PathMotionComponent::PathMotionComponent(qzEntity* owner, const PathMotionDefaults& defaults)
    : m_shakeStart(defaults.shakeStart), m_shakeEnd(defaults.shakeEnd), m_owner(owner) {
    Setup(defaults);
}

void PathMotionComponent::Setup(const PathMotionDefaults& defaults) {
    const qzSpawnPoint* node = m_owner ? m_owner->m_spawnPoint : nullptr;
    const char* path = node ? node->GetProperty("PATH") : nullptr;
    if (!path) return;

    // The keys in the order the level format documents them.
    float offset = 0.0f;
    if (node->GetProperty("OFFSET")) offset = node->GetPropertyFloat("OFFSET");
    float wait = defaults.waitTime;
    if (node->GetProperty("WAITTIME")) wait = node->GetPropertyFloat("WAITTIME");
    if (node->GetProperty("TIME")) m_time = node->GetPropertyFloat("TIME");
    int32_t type = defaults.type;
    const char* typeText = node->GetProperty("TYPE");
    // A missing or unknown text leaves the type the owner asked for.
    if (IsText(typeText, "REVERSE")) {
        type = kType_Reverse;
    } else if (IsText(typeText, "STOP")) {
        type = kType_Stop;
    }
    if (IsText(typeText, "LOOP")) type = kType_Loop;
    m_valveName = node->GetProperty("VALVE");
    m_valveStop = node->GetProperty("VALVESTOP") != nullptr;
    // Read after "TYPE" so that it wins: a valve that winds the object back needs a path that
    // stops at its ends. The value is the time of the backward leg.
    if (node->GetProperty("VALVEREVERSE")) {
        m_valveReverseTime = node->GetPropertyFloat("VALVEREVERSE");
        type = kType_Stop;
    }
    if (node->GetProperty("SHAKESTART")) m_shakeStart = node->GetPropertyFloat("SHAKESTART");
    if (node->GetProperty("SHAKEEND")) m_shakeEnd = node->GetPropertyFloat("SHAKEEND");
    float easeIn = 0.0f, easeOut = 0.0f;
    // One key sets both eases and the next replaces one of them: "DECELTIME" 1 with "ACCELTIME"
    // 0.5 gives ease-out 1 and ease-in 0.5.
    if (node->GetProperty("DECELTIME")) easeIn = easeOut = node->GetPropertyFloat("DECELTIME");
    if (node->GetProperty("ACCELTIME")) easeIn = node->GetPropertyFloat("ACCELTIME");

    const qzLevel* level = m_owner->GetEnv() ? m_owner->GetEnv()->GetLevel() : nullptr;
    const qzSplineFormat* spline = level ? level->FindSpline(path) : nullptr;
    if (!spline) {
        // The follower needs a spline: the object stands still rather than stopping the game.
        LogLevelNode(node, "path motion: its PATH names no spline of the level");
        return;
    }

    qzSplineParams params;
    params.m_spline = spline;
    if (defaults.useOffset) {
        if (offset < 0.0f || offset > 1.0f) {
            LogLevelNode(node, "path motion: OFFSET outside 0..1 is held at the nearer end");
            offset = offset < 0.0f ? 0.0f : 1.0f;
        }
        params.m_startPosition = spline->Evaluate(offset);
    } else {
        params.m_startPosition = m_owner->GetPosition();
        if (m_owner->m_physics) params.m_startPosition.z = 0.0f;
    }
    // Waits come out of "TIME"; a leg shorter than a frame would divide by nothing.
    const float waits = wait > 0.0f ? 2.0f * wait : 0.0f;
    float travel = m_time;
    // "TIME" 6 with a wait of 1 leaves 4 s of travel. "TIME" 2 with the same wait leaves none, so
    // the total becomes 2 + 1/60.
    if (travel - waits < kMinLegTime) {
        LogLevelNode(node, "path motion: TIME leaves no leg between the waits; the leg lasts one frame");
        travel = waits + kMinLegTime;
    }
    params.m_travelTime = travel;
    params.m_easeOutTime = easeOut;
    params.m_easeInTime = easeIn;
    params.m_waitTime = wait;
    params.m_endMode = static_cast<uint32_t>(type);
    params.m_offset = defaults.offset;

    m_follower = new qzSplineComponent(m_owner);
    m_follower->Setup(params);
    m_follower->m_endCallback = &PathMotionComponent::OnPathEnd;
    m_follower->m_endUserData = this;
    m_owner->AddComponent(&m_sound, false);
}

PathMotionComponent::~PathMotionComponent() {
    delete m_follower;
    m_sound.StopAll();
    // The emitter is a member, so it must leave the owner's list before its memory goes. It has no
    // owner when the setup returned early.
    if (qzObject* owner = m_sound.GetOwner()) owner->RemoveComponent(&m_sound);
}

void PathMotionComponent::Update(float dt) {
    // An owner that took over its own motion detaches the follower, which then has nothing to move.
    if (!m_follower || m_paused || !m_follower->m_owner) return;
    // Repeated on each update until the valve turns up; until then the object follows its path at
    // normal speed.
    if (m_valveName && !m_valve.Get()) {
        if (qzEntity* valve = m_owner->GetEnv()->FindEntityByName(m_valveName)) {
            valve->m_cullMode = 2;  // the path reads it wherever the camera is
            qzEntityRef::Set(&m_valve, valve);
        }
    }
    qzEntity* valve = m_valve.Get();
    if (!valve) {
        m_follower->Update(dt);
        return;
    }
    m_follower->m_fixedStep = dt;
    UpdateWithValve(dt, static_cast<Valve*>(valve)->GetOpenAmount());
}

void PathMotionComponent::UpdateWithValve(float dt, float rate) {
    if (m_valveStop) {
        if (rate > kValveStopRate) {
            m_follower->m_paused = 1;
            m_follower->Update(dt);
        } else {
            m_follower->m_paused = 0;
            m_follower->Update(dt * (1.0f - rate));
        }
    } else if (m_valveReverseTime > 0.0f) {
        // At 60 frames a second the limit of 0.001 is reached at a rate of 0.06.
        if (rate * dt > kValveCreep) {
            m_follower->StartForward(LegTime());
            m_follower->Update(rate * dt);
        } else {
            m_follower->StartBackward(m_valveReverseTime);
            m_follower->Update(dt);
        }
    } else {
        m_follower->Update(rate * dt);
    }
}

void PathMotionComponent::OnPathEnd(bool reachedEnd, void* user) {
    auto* self = static_cast<PathMotionComponent*>(user);
    const float shake = reachedEnd ? self->m_shakeEnd : self->m_shakeStart;
    // A shake time of 0 silences the arrival sound as well.
    if (shake == 0.0f) return;
    self->m_sound.Play(0, kArrivalSound);
    if (qzGameCamera* camera = self->m_owner->GetEnv()->m_camera) camera->AddShake(kShakeIntensity, shake);
}
