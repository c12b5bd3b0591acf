/*
 * Each update drops a blast when one is due, then steers the body by what it touches: along the
 * floor at m_speed, or straight down in the air. Time on the ground is rationed by m_groundTimer,
 * which falling and TestLedge refill, so the surface has to keep calling TestLedge for the run to
 * go on. Landing after a fall can spawn a second bit that runs the opposite way.
 */
#include "combat/SplitBit.h"

#include <cmath>

#include "combat/Explosion.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

// Only the x part of direction sets the speed: -1 gives -15, a run to the left.
SplitBit::SplitBit(qzEnv* env, const qzVec3& position, const qzVec3& direction)
    : qzEntity(env, nullptr), m_direction(direction), m_speed(kSpeed * direction.x), m_lastPosition(position) {
    m_objectType = kObjectType;
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position,
                                                 qzVec3(kHalfExtent, kHalfExtent, kHalfExtent), nullptr, 0.0f, 0,
                                                 false);
    m_pPhysics->SetFilter(0, kSolidMask);
    m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
    m_pPhysics->m_pOwnerEntity = this;
    m_cullMode = kCullMode;
    SetPosition(position);
    AttachPhysics(m_pPhysics);
    m_pPhysics->SetVelocity(m_speed, 0.0f, 0.0f);
}

bool SplitBit::IsGroundAt(const qzVec3& centre, float hx, float hy, float hz) const {
    qzBox box;
    box.Set(centre, hx, hy, hz);
    qzAabbQueryResult found;
    m_env->m_physicsWorld->QueryAABB(box, kGroundMask, found, false);
    return found.m_hit != 0;
}

void SplitBit::Update(float dt) {
    const bool grounded = m_pPhysics->IsGrounded();
    const bool wasGrounded = (m_pPhysics->m_prevTouchingFlags & kTouching_Down) != 0;

    m_blastTimer -= dt;
    if (m_blastTimer <= 0.0f) {
        // The ground blast needs floor contact in this step and the one before; the step of
        // landing or leaving still gets the air blast.
        DropExplosion(grounded && wasGrounded);
        m_blastTimer = kBlastInterval;
    }
    if (m_pPhysics->m_touchingFlags & (kTouching_Left | kTouching_Right)) Kill();

    if (grounded) {
        UpdateGround(!wasGrounded, dt);
    } else if (m_bDieInAir) {
        Kill();
    } else {
        // Off an edge it drops straight down.
        m_groundTimer = kGroundTime;
        // The fall is as fast as the run, 15 for a direction of 1 or -1; m_speed keeps its sign
        // for the landing.
        m_pPhysics->SetVelocity(0.0f, -std::fabs(m_speed), 0.0f);
    }
    if (m_cullMode > 1 && m_cullMode != 5 && IsOutOfView()) Kill();

    qzEntity::Update(dt);
    const qzVec3 position = GetPosition();
    // Compares with the position at the end of the previous update; exact equality counts as
    // standing still.
    if (position == m_lastPosition) {
        m_stuckTime += m_frameDt;
        if (m_stuckTime >= kStuckTime) Kill();
    }
    m_lastPosition = position;
}

void SplitBit::UpdateGround(bool justLanded, float dt) {
    // m_bLanded is set further down, so the first landing does not spread, only later ones after a
    // drop.
    if (justLanded && m_bLanded) SpreadBack();
    // With steps of 1/60 s the first grounded update uses the timer up and the next one kills the
    // bit, unless TestLedge has refilled it in between.
    if (m_groundTimer > 0.0f) m_groundTimer -= dt;
    else if (m_bDieWhenStopped) Kill();
    m_bLanded = true;
    const qzVec3 v = m_pPhysics->GetVelocity();
    // Sets the run speed anew because falling zeroed x; y and z stay as the physics left them.
    m_pPhysics->SetVelocity(m_speed, v.y, v.z);
}

void SplitBit::SpreadBack() {
    const float back = m_speed >= 0.0f ? -1.0f : 1.0f;
    const qzVec3 p = GetPosition();
    const float x = p.x + kSpreadOffset * back;
    // This box spans 0.2 below to 0.6 above the bit's centre, clear of the floor under its 0.6
    // half height. The next one reaches 0.8 below, far enough to find that floor.
    const bool clear = !IsGroundAt(qzVec3(x, p.y + 0.2f, p.z), 0.6f, 0.4f, 0.6f);
    const bool floor = IsGroundAt(qzVec3(x, p.y - 0.2f, p.z), 0.6f, 0.6f, 0.6f);
    if (!clear || !floor) return;
    qzEntity::AddChild(m_env->GetRootEntity(), new SplitBit(m_env, qzVec3(x, p.y, p.z), qzVec3(back, 0.0f, 0.0f)));
}

void SplitBit::TestLedge(int32_t d) {
    const bool ahead = (d > 0 && m_speed > 0.0f) || (d < 0 && m_speed < 0.0f);
    if (ahead) {
        // From here on, leaving the floor kills the bit instead of letting it drop.
        m_bDieInAir = true;
        const qzVec3 p = GetPosition();
        // For d = 1 the box covers 1.0 to 2.2 ahead, from 1.0 below the centre to 0.2 above it.
        if (!IsGroundAt(qzVec3(p.x + kLedgeReach * float(d), p.y - 0.4f, p.z), 0.6f, 0.6f, 0.4f)) Kill();
    }
    // Refilled for an edge on either side, which keeps the bit alive on the ground.
    m_groundTimer = kGroundTime;
}

bool SplitBit::IsOutOfView() const {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return false;
    const qzVec3 p = GetPosition();
    if (camera->HasLowerLimit() && p.y < camera->GetLowerLimit()) return true;
    // Only the side it runs toward counts, so a bit that starts outside the view may still run
    // into it.
    if (m_speed > 0.0f && camera->IsRightOfView(p, 0.0f, 1.0f)) return true;
    return m_speed < 0.0f && camera->IsLeftOfView(p, 0.0f, 1.0f);
}

void SplitBit::DropExplosion(bool grounded) {
    const int32_t kind = grounded ? kBlastGround : kBlastAir;
    const qzVec3 at = GetPosition() - qzVec3(0.0f, kBlastDrop, 0.0f);
    Explosion* blast = new Explosion(m_env, at, kind, true, 0.0f, false, -1);
    // A reference into the blast's own combat core, so the edits below change this explosion
    // alone, before it joins the scene.
    HitInfo& attack = blast->m_combat.GetAttackHitInfo();
    // One id for the whole chain: a target is hurt once per damage timeout.
    if (m_attackId != 0) attack.attackId = m_attackId;
    else m_attackId = attack.attackId;
    attack.desc.flags |= kBlastFlags;
    attack.desc.damage = 1.0f;
    attack.desc.rehitTime = kBlastRehitTime;
    attack.rehitTime = kBlastRehitTime;
    blast->m_combat.SetAttackMask(1);
    blast->m_pAnim->m_localOffset.z = grounded ? kBlastGroundDepth : kBlastAirDepth;
    blast->m_objectType = Explosion::kObjectType;
    qzEntity::AddChild(m_env->GetRootEntity(), blast);
}
