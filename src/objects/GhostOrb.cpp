/*
 * Moves a bouncing orb by rewriting its body's velocity on each live update, and turns a strike
 * into a burst of four projectiles. Update deals with walls and room edges first, then with ground
 * or ceiling, then with the burst and the pause after it. m_savedVel carries the last free
 * velocity from one update to the next, because contacts and the pause wipe the body's own.
 * OnDamaged launches the orb again and arms the burst by clearing m_waveSpent, and EmitLightWave
 * credits the projectiles to the player index stored there.
 */
#include "objects/GhostOrb.h"

#include "combat/CombatSound.h"
#include "combat/Projectile.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kHalfExtents(0.8f, 0.8f, 1.0f);
constexpr uint32_t kPriority = 5;
constexpr float kMass = 10000.0f;
constexpr uint32_t kMask = 0x82c7;
constexpr float kGravity = -64.0f;
constexpr float kNoBodyHalfWidth = 0.4f;
constexpr float kLandingSpeedX = 4.0f;
constexpr float kQuarterTurn = 1.5707964f;

ProjectileDesc MakeWaveDesc() {
    ProjectileDesc d;
    d.anbPath = GhostOrb::kWaveBank;
    d.sequenceName = "Default";
    d.attackMask = GhostOrb::kStruckBy;
    d.size = qzVec3(0.2f, 0.2f, 0.0f);
    d.lifetime = GhostOrb::kWaveLifetime;
    d.flags = 12;
    d.hit.damage = 2.0f;
    d.hit.force = 25.0f;
    d.hit.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.hit.attackKind = 2;
    d.hit.rehitTime = 1.0f;
    d.hit.flags = 0x8000;
    return d;
}
}  // namespace

// Built on the first call and shared by the waves from then on.
const ProjectileDesc& GhostOrb::WaveDesc() {
    static const ProjectileDesc desc = MakeWaveDesc();
    return desc;
}

GhostOrb::GhostOrb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("GhostOrb", env, spawnPoint, position, scale) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("Default", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, 0.7f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_physics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, 1.0f, kPriority,
                                                false);
    m_physics->SetMass(kMass);
    m_physics->SetFilter(0, kMask);
    m_physics->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    // Without a node the orb is thrown: scale.x gives the side, so -1 starts it at (-2, 18).
    // m_waveSpent starts true, so this first arc peaks without a burst.
    if (!spawnPoint) m_physics->SetVelocity(2.0f * scale.x, 18.0f, 0.0f);
    AttachPhysics(m_physics);

    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetDefenseMask(kStruckBy);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

// m_combat and m_sound are members and die before the base class destructor runs, so they are
// taken off the entity first.
GhostOrb::~GhostOrb() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

uint32_t GhostOrb::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 5:
        case 19:
        case 20:
        case 26:
        case 27: return 0x101;
        case 4: return 0x41;
        default: return 0;
    }
}

// The bounce count set here decides the landing: 0 leaves two ground bounces, 1 leaves one.
// Clearing the freeze lets a strike during the pause take effect, where Update would go on holding
// the body at zero.
void GhostOrb::OnDamaged(HitInfo& hit) {
    m_freezeTimer = 0.0f;
    PlayCombatSound(&m_sound, kSoundStruck);
    m_waveSpent = false;
    qzVec3 knock(8.0f, 28.0f, 0.0f);
    if (hit.desc.attackKind == 4) {
        if (m_physics->IsGrounded() || m_bounceCount > 0) {
            m_bounceCount = 1;
            knock = qzVec3(4.0f, 14.0f, 0.0f);
        } else {
            // Driven down before its first bounce: no wave.
            m_waveSpent = true;
            m_bounceCount = 0;
            knock = qzVec3(4.0f, -14.0f, 0.0f);
        }
        // Kind 4 pushes away from the hit's origin, other kinds along the hit's direction; a
        // direction of 0 knocks to the right.
        if (GetPosition().x < hit.origin.x) knock.x = -4.0f;
    } else {
        m_bounceCount = 0;
        if (hit.desc.direction.x < 0.0f) knock.x = -8.0f;
    }
    m_physics->SetVelocity(knock.x, knock.y, 0.0f);
    // Stored at once so that the next Update probes the edge and picks the landing side by the new
    // flight.
    m_savedVel = knock;
    m_lastHitPlayer = hit.playerIndex;
}

// Tests the point one half width ahead of the body: at x = 10, moving right with a half width of
// 0.8, that is 10.8. A speed of 0 looks right, and without a camera there is no edge.
bool GhostOrb::IsRoomEdgeAhead(float vx) const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return false;
    qzVec3 ahead = m_physics ? m_physics->GetPosition() : GetPosition();
    ahead.z = 0.0f;
    const float reach = m_physics ? m_physics->GetHalfExtents().x : kNoBodyHalfWidth;
    ahead.x += vx >= 0.0f ? reach : -reach;
    qzBox room = camera->GetBoundsAt(camera->GetTarget(), false);
    const qzVec3 lo = room.GetMin(), hi = room.GetMax();
    return ahead.x < lo.x || ahead.x > hi.x || ahead.y < lo.y || ahead.y > hi.y;
}

void GhostOrb::Update(float dt) {
    LevelObject::Update(dt);
    if (IsDead()) return;
    qzVec3 v = m_physics->GetVelocity();
    if (m_physics->IsTouchingSide(true) || m_physics->IsTouchingSide(false) || IsRoomEdgeAhead(m_savedVel.x)) {
        v.x = -v.x;
    }
    // The test on v.y keeps a fresh upward launch from counting as a landing while the body still
    // reports ground.
    if (m_physics->IsGrounded() && v.y <= 0.0f) {
        v.x = m_savedVel.x < 0.0f ? -kLandingSpeedX : kLandingSpeedX;
        if (m_bounceCount >= kRestingBounces) {
            v.x = 0.0f;
            v.y = 0.0f;
        } else {
            // Half of last update's falling speed, reversed: -20 becomes 10. The body's own speed
            // may already be gone on contact.
            v.y = -0.5f * m_savedVel.y;
            ++m_bounceCount;
        }
        m_physics->SetVelocity(v.x, v.y, v.z);
    } else {
        // A ceiling sends the orb down at the speed it rose with. An armed orb then bursts there,
        // since v.y is below 0 before the test that follows.
        if ((m_physics->m_touchingFlags & kTouching_Up) && v.y >= 0.0f) v.y = -m_savedVel.y;
        m_physics->SetVelocity(v.x, v.y, v.z);
        if (!m_waveSpent && v.y <= 0.0f) {
            m_waveSpent = true;
            m_freezeTimer = kFreezeTime;
            EmitLightWave();
        }
    }
    // m_savedVel is left alone during the pause, so the orb resumes with the velocity from before
    // the burst.
    if (m_freezeTimer > 0.0f) {
        m_freezeTimer -= dt;
        if (m_freezeTimer > 0.0f) m_physics->SetVelocity(0.0f, 0.0f, 0.0f);
        else m_physics->SetVelocity(m_savedVel.x, m_savedVel.y, m_savedVel.z);
    } else {
        m_savedVel = m_physics->GetVelocity();
    }
}

// Each wave starts 0.6 from the centre and covers about 27 * 0.2 = 5.4, so it ends some 6 units
// out.
void GhostOrb::EmitLightWave() {
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kShake, kShakeTime);
    PlayCombatSound(&m_sound, kSoundWave);
    struct Ray {
        float x, y, angle;
    };
    static constexpr Ray kRays[] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, kQuarterTurn},
                                    {0.0f, -1.0f, -kQuarterTurn}};
    qzVec3 centre = m_physics->GetPosition();
    centre.z = 0.0f;
    for (const Ray& ray : kRays) {
        const qzVec3 dir(ray.x, ray.y, 0.0f);
        auto* wave = new Projectile(m_env, centre + dir * kWaveStart, dir * kWaveSpeed, WaveDesc());
        wave->m_combat.SetAttackPlayerIndex(m_lastHitPlayer);
        if (ray.angle != 0.0f) wave->SetRotation(ray.angle);  // its boxes turn with the sprite
        qzEntity::AddChild(m_env->GetRootEntity(), wave);
    }
}
