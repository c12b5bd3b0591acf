/*
 * Blows a box-shaped column of wind out of a solid block and keeps the wind source, the particles
 * and the sprite in agreement about its direction and length. The constructor turns the node's
 * rotation into one of four directions, reads the node's properties and ends by aiming everything
 * through SetDirection. Each Update then runs in a fixed order: follow the platform, cast rays to
 * find the free length, re-aim if that length changed, apply the on/off schedule, and hand the
 * fresh box to the wind source. m_length and m_direction are the shared state from which
 * GetWindBox derives the column.
 */
#include "objects/PropellerBattery.h"

#include <cmath>

#include "combat/ParticleSpawn.h"
#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzMath.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kPropellerBatterySpriteDepth = 3.0f;
constexpr float kParticleDepth = 0.0001f;
constexpr float kRaySpread = 0.25f;
constexpr float kPlatformShift = 0.8f;
constexpr float kPathShift = 0.8f;
constexpr int32_t kQuickSteps = 20;
constexpr float kQuickStep = 1.0f / 60.0f;

// What one node rotation implies: the direction, the sprite's angle and x shift, the anchor used
// for riding a platform, and the entity's offset from its body.
struct Orientation {
    int32_t direction;
    float spriteRotation;
    qzVec3 anchor;
    qzVec3 entityOffset;
    float spriteX;
};

// Up needs a rotation of exactly 0; the sideways cases accept a band around a quarter turn, so
// 1.5708 gives kLeft and -1.5708 gives kRight. Any other angle, even a small one such as 0.1,
// falls through to kDown.
Orientation OrientationOf(float r) {
    if (r == 0.0f) return {PropellerBattery::kUp, 0.0f, qzVec3(-0.8f, -0.35f, 0.0f), qzVec3(0.0f, -0.8f, 0.0f), 0.0f};
    if (r > -1.6f && r < -1.4f) {
        return {PropellerBattery::kRight, -kHalfPi, qzVec3(0.3f, -0.1f, 0.0f), qzVec3(0.4f, -0.85f, 0.0f), 0.0f};
    }
    if (r > 1.4f && r < 1.6f) {
        return {PropellerBattery::kLeft, kHalfPi, qzVec3(-0.3f, -1.7f, 0.0f), qzVec3(-0.4f, -2.45f, 0.0f), 1.0f};
    }
    return {PropellerBattery::kDown, kPi, qzVec3(0.8f, -0.2f, 0.0f), qzVec3(), 0.0f};
}

qzVec3 VectorOf(int32_t direction) {
    switch (direction) {
    case PropellerBattery::kRight: return qzVec3(1.0f, 0.0f, 0.0f);
    case PropellerBattery::kDown: return qzVec3(0.0f, -1.0f, 0.0f);
    case PropellerBattery::kLeft: return qzVec3(-1.0f, 0.0f, 0.0f);
    default: return qzVec3(0.0f, 1.0f, 0.0f);
    }
}

// Must give the same angles as OrientationOf: the constructor sets the sprite from that table
// first, and SetDirection then overwrites it from this one.
float SpriteRotationOf(int32_t direction) {
    switch (direction) {
    case PropellerBattery::kRight: return -kHalfPi;
    case PropellerBattery::kDown: return kPi;
    case PropellerBattery::kLeft: return kHalfPi;
    default: return 0.0f;
    }
}
}  // namespace

PropellerBattery::PropellerBattery(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
    : LevelObject("PropellerBattery", env, spawnPoint, position, kUnitScale, rotation) {
    m_cullMode = 2;
    const Orientation orientation = OrientationOf(rotation);
    qzVec3 start = position;
    // The shift goes into start, so the body and the platform anchor both carry it.
    if (spawnPoint && spawnPoint->GetProperty("PLATFORM")) start.x += kPlatformShift;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("spin", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(orientation.spriteX, 0.0f, kPropellerBatterySpriteDepth));
    m_pAnim->m_rotation = orientation.spriteRotation;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    qzVec3 half;
    // This switch is a static shared by all users of qzPhysicsUtils, so it is put back right after
    // the one call; left on, it would carry over to the next body created.
    qzPhysicsUtils::s_positiveRotatedOffset = true;
    m_pPhysics = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", start, env->m_physicsWorld, &half,
                                                    0.0f, 0);
    qzPhysicsUtils::s_positiveRotatedOffset = false;
    const bool sideways = orientation.direction == kRight || orientation.direction == kLeft;
    m_pPhysics->SetFilter(kCategory | (sideways ? kSidewaysCategory : 0u), 0);
    AttachPhysics(m_pPhysics);

    // From here on the spawn point is required: its properties are read without a null check.
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "PropellerBattery");
    float length = kDefaultLength;
    if (spawnPoint->GetProperty("LENGTH")) length = spawnPoint->GetPropertyFloat("LENGTH");
    // Later lines win: the cap starts at 20, becomes 30 when blowing down, and VELCAP replaces
    // either. It must be final before it is copied to the wind source below.
    if (orientation.direction == kDown) m_velocityCap = kDownVelocityCap;
    if (spawnPoint->GetProperty("VELCAP")) m_velocityCap = spawnPoint->GetPropertyFloat("VELCAP");
    if (spawnPoint->GetProperty("TIMEON")) m_timeOn = spawnPoint->GetPropertyFloat("TIMEON");
    if (spawnPoint->GetProperty("TIMEOFF")) m_timeOff = spawnPoint->GetPropertyFloat("TIMEOFF");
    if (spawnPoint->GetProperty("TIMEOFFSET")) m_timeOffset = spawnPoint->GetPropertyFloat("TIMEOFFSET");
    m_platformName = spawnPoint->GetProperty("PLATFORM");
    m_quick = spawnPoint->GetProperty("QUICK") != nullptr;
    if (m_quick) m_rayPullback = kQuickRayPullback;
    const bool halfTile = spawnPoint->GetProperty("HALFTILE") != nullptr;

    m_anchor = start + orientation.anchor;
    PathMotionDefaults defaults;
    // Half a tile (1.6 / 2) right and down; with HALFTILE the offset that PathMotionDefaults
    // starts with stays.
    if (!halfTile) defaults.offset = qzVec3(kPathShift, -kPathShift, 0.0f);
    m_pPath = new PathMotionComponent(this, defaults);
    AddComponent(m_pPath, true);
    SetPosition(m_pPhysics->GetPosition() + orientation.entityOffset);

    // Tiles to world units: the default 6 tiles give 9.6. m_maxLength keeps this full reach, while
    // m_length shrinks and grows with obstacles.
    m_length = m_maxLength = length * kTileSize;
    // The rectangle's half extents, scaled with the entity like the body.
    m_halfSize[0] = std::fabs(half.x);
    m_halfSize[1] = std::fabs(half.y);

    m_wind.m_maxSpeed = m_velocityCap;
    m_wind.m_strength = orientation.direction == kDown ? kDownStrength : kStrength;
    m_wind.Register();
    AddComponent(&m_wind, false);

    CreateParticles();
    // Comes last because it reads the position, half sizes, length and velocity cap, and aims the
    // particles if there are any.
    SetDirection(orientation.direction);
}

PropellerBattery::~PropellerBattery() {
    // m_wind is a member, so it leaves the registry and the component list here, while it still
    // exists.
    m_wind.Unregister();
    RemoveComponent(&m_wind);
}

void PropellerBattery::CreateParticles() {
    m_pParticles = ParticleSpawn::PickupSparkle(m_env, 1.0f, 1.0f);
    if (!m_pParticles) return;
    m_pParticles->StoreOffset(qzVec3(0.0f, 0.0f, kParticleDepth));
    m_pParticles->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pParticles->ResumeEmission();
    AddComponent(m_pParticles, true);
}

// The column includes the block itself: blowing up from y = 0 with a half height of 0.8 and a
// length of 9.6, it spans y from -0.8 to 10.4. Only the side in the wind's direction is extended.
qzBox PropellerBattery::GetWindBox() const {
    const qzVec3 p = GetPosition();
    const float w = m_halfSize[0], h = m_halfSize[1], l = m_length;
    qzVec3 low(p.x - w, p.y - h, 0.0f), high(p.x + w, p.y + h, 0.0f);
    switch (m_direction) {
    case kUp: high.y += l; break;
    case kRight: high.x += l; break;
    case kDown: low.y -= l; break;
    default: low.x -= l; break;
    }
    qzBox box;
    box.FromCorners(low, high);
    return box;
}

// Besides turning the battery, this must run again whenever m_length changes, because the
// particles' reach is taken from the wind box. The reach is signed: positive for up and right,
// negative for down and left.
void PropellerBattery::SetDirection(int32_t direction) {
    m_direction = direction;
    const qzVec3 along = VectorOf(direction);
    m_wind.m_direction = along;
    const qzBox box = GetWindBox();
    const qzVec3 p = GetPosition();
    float reach = 0.0f;
    switch (direction) {
    case kUp: reach = box.GetMax().y - p.y; break;
    case kRight: reach = box.GetMax().x - p.x; break;
    case kDown: reach = box.GetMin().y - p.y; break;
    default: reach = box.GetMin().x - p.x; break;
    }
    if (m_pParticles) {
        // Particles move at the full cap in quick mode and at half of it otherwise: a cap of 20
        // gives 20 or 10.
        const float speed = m_velocityCap * (m_quick ? 1.0f : 0.5f);
        ParticleSpawn::SetEmissionDirection(m_pParticles, along.x * speed, along.y * speed, 0.0f, uint32_t(direction), reach);
    }
    m_pAnim->m_rotation = SpriteRotationOf(direction);
}

void PropellerBattery::UpdateActivity() {
    bool on = true;
    if (m_timeOff != 0.0f && m_timeOn != 0.0f) {
        // One cycle is the on time followed by the off time. With 3 on, 2 off and no offset, a
        // clock of 4 is off (4 > 3), while 5.5 wraps to 0.5 and is on again. If either time is
        // zero, the schedule is ignored.
        on = !(std::fmod(m_env->m_totalTime + m_timeOffset, m_timeOff + m_timeOn) > m_timeOn);
    }
    qzParticleEffect* effect = m_pParticles ? m_pParticles->GetEffect() : nullptr;
    if (!on) {
        m_pAnim->Play("idle", -1, 1.0f);
        if (m_pParticles) m_pParticles->StopEmission();
        m_wind.Unregister();
        return;
    }
    m_pAnim->Play("spin", -1, 1.0f);
    // Must be tested before the ResumeEmission further down, so that the stream is advanced only
    // on a restart: 20 steps of 1/60 add up to a third of a second.
    if (m_quick && effect && !effect->m_running) {
        // A full stream at once.
        m_pParticles->ResumeEmission();
        for (int32_t i = 0; i < kQuickSteps; ++i) qzParticleEffect::Update(effect, kQuickStep);
    }
    if (m_pParticles) m_pParticles->ResumeEmission();
    // This runs every frame, so the check keeps a source that is already on from being registered
    // again.
    if (!m_wind.m_registered) m_wind.Register();
}

void PropellerBattery::Update(float dt) {
    if (m_platformName) {
        qzEntity* platform = m_pPlatform.Get();
        if (!platform) {
            platform = m_env->FindEntityByName(m_platformName);
            if (platform) {
                const qzVec3 theirs = PlatformSpawnPosition(platform);
                // x and y are measured from where the platform spawned, so a platform that has
                // already moved still gets the intended spacing: anchor 10, spawn 8 and current x
                // 9 put the battery at 11. z uses the platform's current depth.
                m_platformOffset = qzVec3(m_anchor.x - theirs.x, m_anchor.y - theirs.y, m_anchor.z - platform->GetPosition().z);
                qzEntityRef::Set(&m_pPlatform, platform);
            }
        }
        if (platform) SetPosition(platform->GetPosition() + m_platformOffset);
    }

    const qzVec3 along = VectorOf(m_direction);
    const qzVec3 across(-along.y, along.x, 0.0f);
    const qzVec3 p = GetPosition();
    const qzVec3 end = p + along * m_maxLength;
    float length = m_maxLength;
    qzPhysicsWorld* world = static_cast<tqEnv*>(m_env)->m_physicsWorld;
    // Two parallel rays, 0.25 to either side of the centre line, catch obstacles that a single
    // central ray would slip past. The first ray to hit sets the length and the other is not
    // consulted.
    for (float side : {kRaySpread, -kRaySpread}) {
        qzRayCastResult hit;
        world->RayCast(hit, p + across * side, end + across * side, kRayMask, 0);
        if (hit.m_hit) {
            // The pullback is negative and shortens the column: a hit halfway along 9.6 gives 4.8
            // - 0.4 = 4.4, or 3.0 in quick mode.
            length = m_rayPullback + m_maxLength * hit.m_closestFraction;
            break;
        }
    }
    if (length != m_length) {
        m_length = length;
        SetDirection(m_direction);
    }
    UpdateActivity();
    // Refreshed every frame even when the length is unchanged, since a platform or path may have
    // moved the battery.
    m_wind.m_box = GetWindBox();
    LevelObject::Update(dt);
}
