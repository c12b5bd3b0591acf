/*
 * Runs a rideable missile from its launcher to its explosion through a state machine. SetWaitTime
 * starts it, either shaking first or flying at once; flight ends in a short hit shake or, when
 * shot down, directly in the explosion, which spawns two blasts and kills the entity. OnStateEnter
 * does the one-time work of each state and OnStateUpdate the work of each frame. The missile
 * sprite's rotation is the heading used for launch, top speed and blast placement, while shaking
 * moves only that sprite's offset.
 */
#include "objects/Torpedo.h"

#include <cmath>

#include "combat/Explosion.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kMissileDepth = 3.2f, kExhaustDepth = 3.3f;
constexpr float kBodyDrop = 1.6f;
constexpr float kWaterHalf = 0.5f;
constexpr float kFeelerSpread = 0.25f;
constexpr float kShakeJitter = 0.1f;
constexpr float kShakeLaunch = 20.0f, kShakeHit = 30.0f;
constexpr float kViewMargin = 0.3f;
constexpr float kChallengeVolume = 0.4f;
constexpr float kBlastReach = 1.55f;
constexpr float kBlastDamage = 2.0f;
const HitDesc kTorpedoTouch = [] {
    HitDesc d;
    d.rehitTime = 1.0f;
    d.flags = kAttackContactOnly;
    return d;
}();

// Only position and scale are synced from the owner, so the angle is set on the sprite itself.
// GetDirection later reads it back from the missile.
qzAnimComponent* TorpedoSprite(qzEntity* owner, const char* sequence, float angle, float depth) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    sprite->SetAnb(Torpedo::kBank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->m_rotation = angle;
    sprite->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    sprite->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(sprite, true);
    return sprite;
}
}  // namespace

Torpedo::Torpedo(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float angle)
    : LevelObject("Torpedo", env, nullptr, position, scale, angle), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_MISSILE_RIDE;
    m_pMissile = TorpedoSprite(this, "missile", angle, kMissileDepth);
    m_pExhaust = TorpedoSprite(this, "fireExhaust", angle, kExhaustDepth);
    m_pExhaust->SetVisible(false);

    const float c = std::cos(angle), s = std::sin(angle);
    const float drop = -kBodyDrop * scale.y;
    // Turns the vector (0, drop) by the angle. At scale 1, angle 0 shifts the body by (0, -1.6),
    // and a quarter turn shifts it by (1.6, 0).
    const qzVec3 at = position + qzVec3(-drop * s, drop * c, 0.0f);
    m_transform.m_scale = scale;
    // The body's box comes from the missile's animation, so the sprite must exist and be playing
    // before this call.
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pMissile, this, "world_collision", at, env->m_physicsWorld, nullptr,
                                                 0.0f, 0);
    m_pBody->SetFilter(4, 0);
    AttachPhysics(m_pBody);
    m_pBody->SetPosition(at);
    SetPosition(at);
    // Adds to the missile's offset instead of replacing it: with the missile at depth 3.2, the
    // exhaust lies at 6.5.
    m_pExhaust->m_localOffset = m_pMissile->m_localOffset + qzVec3(0.0f, 0.0f, kExhaustDepth);

    m_combat.Init(env, m_pMissile, 1.0f, 2, 1);
    m_combat.SetAttack(kTorpedoTouch);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    // The attack stays off while the missile waits; Launch turns it on.
    m_combat.SetAttackActive(false);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    if (spawnPoint && spawnPoint->GetProperty("MAXVEL")) m_maxVel = spawnPoint->GetPropertyFloat("MAXVEL");
    if (env->m_physicsWorld) {
        qzBox box;
        box.Set(position, kWaterHalf, kWaterHalf, 0.0f);
        // Sampled once, at the spawn position and not at the lowered body. Launch uses it to
        // choose the exhaust.
        m_inWater = env->m_physicsWorld->TestAABB(box, kCategoryWater);
    }
    // The rest offset for Jitter, which adds each shake to this value so that shakes do not
    // accumulate.
    m_baseOffset = m_pMissile->m_localOffset;
}

Torpedo::~Torpedo() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// A call during the shake changes only the limit, which is compared with the time already spent
// shaking: after 1 second, a new wait of 0.5 ends the shake on the next update.
void Torpedo::SetWaitTime(float t) {
    m_waitTime = t;
    const int32_t state = t > 0.0f ? kState_Shaking : kState_Flying;
    if (GetState() != state) m_stateMachine.RequestState(state);
}

qzVec3 Torpedo::GetDirection() const {
    // A negative scale y turns the heading a whole turn further, which changes nothing.
    float h = m_pMissile->m_rotation;
    // Negative scale x adds half a turn: rotation 0 then gives (-1, 0) instead of (1, 0).
    if (m_transform.m_scale.x < 0.0f) h += float(M_PI);
    return qzVec3(std::cos(h), std::sin(h), 0.0f);
}

bool Torpedo::InView() const { return m_env->m_camera && m_env->m_camera->IsPointInView(GetPosition(), kViewMargin); }

// OnDamaged forwards here too, so a single damaging hit is enough. It counts only after
// kShotDownDelay of flight, and goes straight to the explosion without the hit shake.
void Torpedo::OnKilled(HitInfo&) {
    if (GetState() == kState_Flying && GetStateTime() > kShotDownDelay && GetState() != kState_Exploding) {
        m_stateMachine.RequestState(kState_Exploding);
    }
}

void Torpedo::OnStateEnter() {
    switch (GetState()) {
        case kState_Shaking: m_shake.SetIntensity(kShakeLaunch); break;
        case kState_Flying: Launch(); break;
        case kState_Hit:
        case kState_Exploding:
            m_combat.SetAttackActive(true);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            // Acceleration must be cleared along with velocity, or the body would pick up speed
            // again.
            m_pBody->SetAcceleration(qzVec3());
            if (GetState() == kState_Hit) {
                m_shake.SetIntensity(kShakeHit);
            } else if (InView()) {
                m_sound.Play(0, kSoundExplode);
            }
            break;
        default: break;
    }
}

void Torpedo::OnStateUpdate() {
    switch (GetState()) {
        case kState_Shaking:
            Jitter();
            if (GetStateTime() > m_waitTime) {
                // The last jitter is undone before leaving the state, so the sprite lines up with
                // the body again.
                m_pMissile->m_localOffset = m_baseOffset;
                m_stateMachine.RequestState(kState_Flying);
            }
            break;
        case kState_Flying: Fly(); break;
        case kState_Hit:
            Jitter();
            if (GetStateTime() > kHitTime) {
                m_pMissile->m_localOffset = m_baseOffset;
                m_stateMachine.RequestState(kState_Exploding);
            }
            break;
        case kState_Exploding: Explode(); break;
        default: break;
    }
}

// Moves the sprite and leaves the body alone, so riders are not shaken. The depth is kept.
void Torpedo::Jitter() {
    m_shake.Update(m_frameDt);
    const qzVec3 jitter = m_shake.GetOffset() * kShakeJitter;
    m_pMissile->m_localOffset = qzVec3(m_baseOffset.x + jitter.x, m_baseOffset.y + jitter.y, m_baseOffset.z);
}

void Torpedo::Launch() {
    const qzVec3 d = GetDirection();
    m_combat.SetAttackActive(true);
    // The direction has length 1, so flight starts at speed 1 and gains 20 a second: the default
    // top speed of 25 is reached after about 1.2 seconds.
    m_pBody->SetVelocity(d.x, d.y, 0.0f);
    m_pBody->SetAcceleration(d * kAcceleration);
    m_pExhaust->SetVisible(true);
    if (m_inWater) m_pExhaust->Play("bubbleExhaust", -1, 1.0f);
    if (InView()) {
        qzSoundEventHandle sound = m_sound.Play(0, kSoundLaunch);
        if (sound && qzWorldManager::s_currentState == GAMESTATE_CHALLENGE_27) sound->SetVolume(kChallengeVolume);
    }
    const qzVec3 at = GetPosition();
    const qzVec3 reach = d * kFeelerLength;
    bool touched = false;
    // Two rays, 0.25 above and below the centre, look ahead along the heading. A missile launched
    // against an obstacle goes to the hit state at once instead of waiting for kContactDelay.
    for (float lift : {kFeelerSpread, -kFeelerSpread}) {
        const qzVec3 from = at + qzVec3(0.0f, lift, 0.0f);
        touched = m_env->m_physicsWorld->RayCastAny(from, from + reach, kFeelerCategories) || touched;
    }
    if (touched && GetState() != kState_Hit) m_stateMachine.RequestState(kState_Hit);
}

void Torpedo::Fly() {
    const qzVec3 v = m_pBody->GetVelocity();
    if (GetStateTime() > kContactDelay) {
        uint32_t ahead;
        // The larger velocity component picks the side whose contacts count, with ties going to x:
        // (20, -5) checks the right side only, so touching a floor or ceiling along the way does
        // not set it off.
        if (std::fabs(v.x) >= std::fabs(v.y)) {
            ahead = v.x >= 0.0f ? m_pBody->m_touchedCategoriesRight : m_pBody->m_touchedCategoriesLeft;
        } else {
            ahead = v.y >= 0.0f ? m_pBody->m_touchedCategoriesUp : m_pBody->m_touchedCategoriesDown;
        }
        if (m_combat.m_bAttackLanded || (ahead & kContactCategories) != 0) m_stateMachine.RequestState(kState_Hit);
        // Applied only after the delay, so the body keeps its earlier filter while it leaves the
        // launcher.
        m_pBody->SetFilter(kFlightCategory, kFlightMask);
    }
    // Squared speeds are compared, 625 for the default. From there the velocity is set to exactly
    // m_maxVel along the heading, and acceleration stops.
    if (v.x * v.x + v.y * v.y >= m_maxVel * m_maxVel) {
        const qzVec3 top = GetDirection() * m_maxVel;
        m_pBody->SetVelocity(top.x, top.y, 0.0f);
        m_pBody->SetAcceleration(qzVec3());
    }
}

void Torpedo::Explode() {
    const float r = m_pMissile->m_rotation;
    // The half turn of GetDirection is not needed here, since a blast goes to both ends and
    // turning round would only swap them. At rotation 0 and scale 1 they stand 1.55 either side of
    // the centre.
    const qzVec3 e(std::cos(r) * kBlastReach * m_transform.m_scale.x, std::sin(r) * kBlastReach * m_transform.m_scale.y, 0.0f);
    const qzVec3 at = GetPosition();
    qzEntity* root = m_env->GetRootEntity();
    for (const qzVec3& where : {at + e, at - e}) {
        auto* blast = new Explosion(m_env, where, 1, true, 0.0f, false, -1);
        blast->m_combat.GetAttackHitInfo().desc.damage = kBlastDamage;
        // The blasts hang under the root and not under the torpedo, which is killed right after.
        qzEntity::AddChild(root, blast);
    }
    Kill();
}
