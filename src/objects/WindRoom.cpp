/*
 * Plays a looped timetable of winds in one room. The constructor reads the entries from the spawn
 * point and starts the first at full strength; Update then counts m_timeLeft down, fades between
 * entries and moves the wind box, the leaf emitter and the kill line along with the camera.
 * Timetable changes go through SetDirection, which sets the source's vector and the leaves' spread
 * before ApplyWind reads them to set speed, sound and emitter edge. m_emitterOffset carries that
 * edge from ApplyWind to Update.
 */
#include "objects/WindRoom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "combat/CombatSound.h"
#include "combat/ParticleSpawn.h"
#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleEmitter.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kLeavesDepth = -1.1f;
constexpr float kLeavesSpread = 20.0f;
constexpr float kEmitterDrop = 3.2f;
constexpr float kEdgeMargin = 0.1f;
constexpr float kKillReach = 22.0f;
constexpr float kLeavesTurnaround = 42.0f;
constexpr float kSidewaysLeavesFactor = 4.0f;

qzVec3 VectorOf(int32_t direction) {
    switch (direction) {
    case WindRoom::kRight: return qzVec3(1.0f, 0.0f, 0.0f);
    case WindRoom::kDown: return qzVec3(0.0f, -1.0f, 0.0f);
    case WindRoom::kLeft: return qzVec3(-1.0f, 0.0f, 0.0f);
    default: return qzVec3(0.0f, 1.0f, 0.0f);
    }
}

bool IsSideways(int32_t direction) { return direction == WindRoom::kRight || direction == WindRoom::kLeft; }

// The comparison is exact: any other text, "Left" among them, blows up.
int32_t DirectionOf(const char* text) {
    if (std::strcmp(text, "LEFT") == 0) return WindRoom::kLeft;
    if (std::strcmp(text, "RIGHT") == 0) return WindRoom::kRight;
    if (std::strcmp(text, "DOWN") == 0) return WindRoom::kDown;
    return WindRoom::kUp;
}
}  // namespace

WindRoom::WindRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("WindRoom", env, spawnPoint, position) {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "WindRoom");
    SetPosition(position);
    m_source.m_strength = kStrength;
    m_source.m_maxSpeed = kPresetMaxSpeed;
    m_source.m_direction = VectorOf(kRight);
    AddComponent(&m_source, false);
    m_cullMode = 2;
    m_soundDirection = -1;

    m_pLeaves = ParticleSpawn::WindLeaves(env, 0.0f, 10.0f);
    if (m_pLeaves) {
        m_pLeaves->StoreOffset(qzVec3(0.0f, 0.0f, kLeavesDepth));
        m_pLeaves->StopEmission();
        AddComponent(m_pLeaves, true);
    }
    AddComponent(&m_sound, false);

    m_fadeTime = 0.0f;
    m_windDirection = kLeft;
    m_speed = kDefaultSpeed;
    m_source.m_direction = VectorOf(kLeft);
    if (m_pLeaves) ParticleSpawn::SetSpawnExtents(m_pLeaves, 0.0f, kLeavesSpread, 0.0f);
    ApplyWind(kLeft, kDefaultSpeed);

    if (spawnPoint->GetProperty("FADE")) m_fade = spawnPoint->GetPropertyFloat("FADE");
    m_current = m_count = 0;
    ReadTimetable(spawnPoint);
    m_timeLeft = m_entries[0].time;
    SetDirection(m_entries[0].direction, m_entries[0].speed);
    // Starting past the fade length keeps Update's fade-in from running for the first entry, which
    // therefore blows at full speed from the start.
    m_fadeTime = m_fade + 0.1f;
    if (m_pLeaves) m_pKillLine = m_pLeaves->FindEmitter(kParticleNode_KillPlane);
}

WindRoom::~WindRoom() {
    if (m_pLeaves) m_pLeaves->StopEmission();
    m_sound.StopAll();
    // Members are destroyed before the base class destructor runs, so the source and the sound
    // must leave the component list here, while they still exist.
    m_source.Unregister();
    RemoveComponent(&m_source);
    RemoveComponent(&m_sound);
}

void WindRoom::ReadTimetable(const qzSpawnPoint* node) {
    char key[16];
    // A gap in the numbering ends the timetable: with DIR1, DIR2 and DIR4 set, two entries are
    // read.
    for (uint32_t i = 1; i <= kMaxEntries; ++i) {
        std::snprintf(key, sizeof(key), "DIR%u", i);
        const char* direction = node->GetProperty(key);
        if (!direction) break;
        std::snprintf(key, sizeof(key), "SPEED%u", i);
        // m_speed and m_timeLeft carry over, so an entry without its own SPEED or TIME takes the
        // one before it. For SPEED1 the fallback is kDefaultSpeed.
        if (node->GetProperty(key)) m_speed = node->GetPropertyFloat(key);
        std::snprintf(key, sizeof(key), "TIME%u", i);
        if (node->GetProperty(key)) m_timeLeft = node->GetPropertyFloat(key);
        Entry& entry = m_entries[m_count++];
        entry.direction = DirectionOf(direction);
        // Half the level's number is stored: SPEED 12 gives a top speed of 6.
        entry.speed = m_speed * 0.5f;
        entry.time = m_timeLeft;
    }
    // Without a first direction or a first time there is no timetable: one upward entry of 5 for a second.
    if (m_count == 0 || !node->GetProperty("TIME1")) {
        m_count = 1;
        m_entries[0] = Entry{kUp, kDefaultSpeed, 1.0f};
    }
}

qzVec3 WindRoom::CameraTarget() const { return m_env->m_camera ? m_env->m_camera->GetTarget() : GetPosition(); }

void WindRoom::SetDirection(int32_t direction, float speed) {
    m_windDirection = direction;
    if (direction >= kUp && direction <= kLeft) {
        m_source.m_direction = VectorOf(direction);
        if (m_pLeaves) {
            const bool sideways = IsSideways(direction);
            // The leaves are spread across the wind: sideways wind spawns them over a height,
            // upright wind over a width.
            ParticleSpawn::SetSpawnExtents(m_pLeaves, sideways ? 0.0f : kLeavesSpread, sideways ? kLeavesSpread : 0.0f, 0.0f);
        }
    }
    ApplyWind(direction, speed);
}

void WindRoom::ApplyWind(int32_t direction, float speed) {
    // Fades call this on each step, so without the test the sound would restart throughout the
    // fade.
    if (direction != m_soundDirection) {
        PlayCombatSound(&m_sound, IsSideways(direction) ? kSoundSideways : kSoundUpright);
        m_soundDirection = direction;
    }
    if (!m_source.m_registered) m_source.Register();
    m_source.m_strength = kStrength;
    m_source.m_maxSpeed = speed;
    if (!m_pLeaves) return;
    m_pLeaves->ResumeEmission();
    // Sideways wind drives the leaves at four times its speed: 5 becomes 20 along x.
    const qzVec3 along = m_source.m_direction * (speed * (IsSideways(direction) ? kSidewaysLeavesFactor : 1.0f));
    const qzVec3 target = CameraTarget();
    const float s = direction == kLeft || direction == kDown ? -1.0f : 1.0f;
    ParticleSpawn::SetEmissionDirection(m_pLeaves, along.x, along.y, along.z, uint32_t(direction),
                                        target.x + kLeavesTurnaround * s);
    qzVec3 at(target.x, target.y - kEmitterDrop, target.z);
    if (m_env->m_camera) {
        const qzBox view = m_env->m_camera->GetViewRect();
        switch (direction) {
        case kUp: at.y = view.GetMin().y - kEdgeMargin; break;
        case kRight: at.x = view.GetMin().x - kEdgeMargin; break;
        case kDown: at.y = view.GetMax().y + kEdgeMargin; break;
        case kLeft: at.x = view.GetMax().x + kEdgeMargin; break;
        default: break;
        }
    }
    // Kept relative to the camera target, so Update can carry the emitter along between wind
    // changes.
    m_emitterOffset = at - target;
    if (qzParticleEffect* effect = m_pLeaves->GetEffect()) effect->SpreadParticles();
}

void WindRoom::Update(float dt) {
    LevelObject::Update(dt);
    const float f = m_frameDt;
    const Entry* entry = &m_entries[m_current];
    // An entry with a time of zero or less does not count down and stays in force.
    if (m_timeLeft > 0.0f) {
        m_timeLeft -= f;
        if (m_fade > 0.0f && m_timeLeft < m_fade) {
            if (m_pLeaves) m_pLeaves->StopEmission();
            const float r = std::min(std::max(m_timeLeft / m_fade, 0.0f), 1.0f);
            // r falls from 1 to 0 over the last m_fade seconds: with a fade of 0.25, an entry
            // speed of 5 and 0.125 s left, r is 0.5 and the speed 1.25.
            SetDirection(entry->direction, entry->speed * r * 0.5f);
        }
        if (m_timeLeft <= 0.0f) {
            m_current = m_current + 1 >= m_count ? 0 : m_current + 1;
            entry = &m_entries[m_current];
            m_timeLeft = entry->time;
            // Restarts the fade-in, which runs further down in this same step with r at 0, so the
            // direction flips while the speed is zero.
            m_fadeTime = 0.0f;
            // Without a fade the next entry blows at once.
            if (m_fade <= 0.0f) SetDirection(entry->direction, entry->speed);
        }
    }
    // With a fade of zero the test fails, so nothing is divided by zero.
    if (m_fadeTime < m_fade) {
        const float r = std::min(std::max(m_fadeTime / m_fade, 0.0f), 1.0f);
        SetDirection(entry->direction, entry->speed * r);
    }
    m_fadeTime += f;

    const qzVec3 target = CameraTarget();
    qzBox box;
    box.m_centre = target;
    box.m_halfExtents = qzVec3(kBoxHalfWidth, kBoxHalfHeight, 0.0f);
    m_source.m_box = box;
    LevelObject::Update(dt);
    if (m_pLeaves) m_pLeaves->m_position = target + m_emitterOffset + qzVec3(0.0f, 0.0f, kLeavesDepth);
    // The line lies 22 units downwind of the camera target: for leftward wind and a target at x
    // 100 it is at 78.
    if (m_pKillLine) {
        switch (m_windDirection) {
        case kUp: m_pKillLine->m_threshold = target.y + kKillReach; break;
        case kRight: m_pKillLine->m_threshold = target.x + kKillReach; break;
        case kDown: m_pKillLine->m_threshold = target.y - kKillReach; break;
        default: m_pKillLine->m_threshold = target.x - kKillReach; break;
        }
    }
}
