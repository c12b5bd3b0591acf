/*
 * Runs a launcher through a loop of Loaded, Fire, Empty and Reload and carries its torpedo along.
 * The constructor works out from the level's times where in the loop to start, and makes a torpedo
 * unless it starts empty. Each frame the state code writes the torpedo's present and wanted
 * positions, and Update then turns the gap into a velocity, so the base update has to come first.
 * Wanted positions are stored relative to m_startPosition and shifted by the launcher's travel
 * since.
 */
#include "objects/MissileRide.h"

#include <cmath>

#include "objects/PathMotionComponent.h"
#include "objects/Torpedo.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpriteDepth = 3.1f;
constexpr float kBodyOffset = 1.6f;
constexpr float kViewMargin = 0.3f;
constexpr uint32_t kPlatformCategory = 4;
constexpr uint32_t kStruckByHeroes = 4, kStrikesHeroes = 1;
constexpr int32_t kKindIgnoredA = 28, kKindIgnoredB = 29;
const HitDesc kLauncherHit = HazardHit(4.0f);
// A missing key or spawn point reads as 0, which for TIMEON and TIMEOFF switches that timer off.
float KeyFloat(const qzSpawnPoint* point, const char* name) {
    return point && point->GetProperty(name) ? point->GetPropertyFloat(name) : 0.0f;
}
}  // namespace

MissileRide::MissileRide(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                         float rotation)
    : LevelObject("MissileRide", env, spawnPoint, position, scale, rotation), m_stateMachine(this) {
    m_pSprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pSprite->SetAnb(Torpedo::kBank);
    m_pSprite->Play("launcherIdle");
    m_pSprite->m_rotation = rotation;
    m_pSprite->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_pSprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pSprite, true);

    const float c = std::cos(rotation), s = std::sin(rotation);
    // The body's offset turns with the launcher: at scale 1 and no rotation it is (-1.6, -1.6), at
    // a quarter turn (1.6, -1.6).
    const float ox = -kBodyOffset * scale.x, oy = -kBodyOffset * scale.y;
    const qzVec3 at = position + qzVec3(ox * c - oy * s, ox * s + oy * c, 0.0f);
    m_transform.m_scale = scale;
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pSprite, this, "world_collision", at, env->m_physicsWorld, nullptr,
                                                 0.0f, 0);
    m_pBody->SetFilter(kPlatformCategory, 0);
    AttachPhysics(m_pBody);
    m_pBody->SetPosition(at);
    SetPosition(at);

    m_combat.Init(env, m_pSprite, 1.0f, kStruckByHeroes, 0);
    m_combat.SetAttack(kLauncherHit);
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    m_combat.SetAttackMask(kStrikesHeroes);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);

    m_timeOff = KeyFloat(spawnPoint, "TIMEOFF");
    m_timeOn = KeyFloat(spawnPoint, "TIMEON");
    m_timeOffset = KeyFloat(spawnPoint, "TIMEOFFSET");
    m_shakeTime = KeyFloat(spawnPoint, "SHAKE_TIME");
    // The key's mere presence, whatever its value, stops hits from firing the launcher.
    m_hittable = !(spawnPoint && spawnPoint->GetProperty("HITTABLE"));

    m_stateMachine.RequestState(kState_Loaded);
    bool startEmpty = false;
    // Times that add up to no period have no phase to take (the remainder of a division by 0).
    if (m_timeOff != 0.0f && m_timeOn != 0.0f && m_timeOn + m_timeOff != 0.0f) {
        // From here m_timeOffset is time credited to the first state, and the first timed change
        // clears it. With TIMEOFF 3 and TIMEON 2 the period is 5: a sum of 9 leaves 4, so the
        // launcher starts Empty and reloads on its first check; a sum of 6 leaves 1, so it stays
        // Loaded with offset -2 and fires after 4 s.
        const float p = std::fmod(env->m_totalTime + m_timeOffset, m_timeOn + m_timeOff);
        if (p > m_timeOff) {
            m_timeOffset = p;
            m_stateMachine.RequestState(kState_Empty);
            startEmpty = true;
        } else {
            m_timeOffset = p - m_timeOff;
        }
    }
    Torpedo* torpedo = startEmpty ? nullptr : MakeTorpedo(position, rotation);

    // Attaching the path component can move the launcher, so the torpedo is shifted by the same
    // amount. Then both rest positions are recorded, as Update measures travel from them.
    m_startPosition = GetPosition();
    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Reverse;
    defaults.offset = qzVec3(0.8f, 0.8f, 0.0f);
    AddComponent(new PathMotionComponent(this, defaults), true);
    AddComponent(&m_sound, false);
    if (torpedo) {
        torpedo->SetPosition(torpedo->GetPosition() + (GetPosition() - m_startPosition));
        m_loadedPosition = torpedo->GetPosition();
        m_loadedRecorded = true;
    }
    m_startPosition = GetPosition();
}

MissileRide::~MissileRide() {
    // Just a torpedo still held is killed; a fired one was let go in Fire and flies on.
    if (qzEntity* torpedo = m_torpedo.Get()) torpedo->Kill();
    qzEntityRef::Set(&m_torpedo, nullptr);
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

Torpedo* MissileRide::GetTorpedo() const { return static_cast<Torpedo*>(m_torpedo.Get()); }

Torpedo* MissileRide::MakeTorpedo(const qzVec3& position, float angle) {
    auto* torpedo = new Torpedo(static_cast<tqEnv*>(m_env), m_spawnPoint, position, m_transform.m_scale, angle);
    torpedo->m_cullMode = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), torpedo);
    qzEntityRef::Set(&m_torpedo, torpedo);
    return torpedo;
}

// Aims the torpedo at its wanted position plus the launcher's travel and divides the gap by the
// frame time. With no extra velocity, a travel of 2 and a target at x 10 give a goal of 12; from
// 11.9 in a 0.02 s frame that is 5 units per second. A frame time of 0 is skipped, as it would
// divide by zero.
void MissileRide::Update(float dt) {
    qzEntity::Update(dt);
    Torpedo* torpedo = GetTorpedo();
    const float f = m_frameDt;
    if (!torpedo || f == 0.0f) return;
    const qzVec3& extra = m_pBody->m_extraVelocity;
    const qzVec3 goal = m_pBody->GetPosition() + extra * f + m_torpedoTarget - m_startPosition;
    torpedo->Move((goal - m_torpedoPos) * (1.0f / f));
}

uint32_t MissileRide::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    return kind == kKindIgnoredA || kind == kKindIgnoredB ? 0u : kHitDamage;
}

// AdjustDamage zeroes the damage, so a hit is just a trigger, and it counts in Loaded alone.
void MissileRide::OnDamaged(HitInfo&) {
    if (GetState() == kState_Loaded && m_hittable) m_stateMachine.RequestState(kState_Fire);
}

void MissileRide::OnStateEnter() {
    switch (GetState()) {
        case kState_Loaded: m_pSprite->Play("launcherIdle", -1, 1.0f); break;
        case kState_Fire:
            m_pSprite->Play("launcherGo", 1, 1.0f, true);
            if (Torpedo* torpedo = GetTorpedo()) {
                torpedo->SetWaitTime(m_shakeTime);
                torpedo->m_cullMode = m_cullMode;
            }
            // Letting go here hands the torpedo over: Update no longer steers it and the
            // destructor no longer kills it.
            qzEntityRef::Set(&m_torpedo, nullptr);
            break;
        case kState_Empty:
            m_pSprite->Play("launcherGo", 1, 1.0f, true);
            m_pSprite->SetFrame(1);
            break;
        case kState_Reload: StartReload(); break;
        default: break;
    }
}

void MissileRide::OnStateUpdate() {
    m_torpedoPos = qzVec3();
    m_torpedoTarget = qzVec3();
    if (Torpedo* torpedo = GetTorpedo()) {
        m_torpedoPos = torpedo->GetPosition();
        m_torpedoTarget = m_loadedPosition;
    }
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Loaded:
            if (m_timeOn != 0.0f && t + m_timeOffset > m_timeOn) {
                m_timeOffset = 0.0f;
                m_stateMachine.RequestState(kState_Fire);
            }
            break;
        case kState_Fire:
            if (!m_pSprite->IsPlaying()) m_stateMachine.RequestState(kState_Empty);
            break;
        case kState_Empty:
            if (m_timeOff != 0.0f && t + m_timeOffset > m_timeOff) {
                m_timeOffset = 0.0f;
                m_stateMachine.RequestState(kState_Reload);
            }
            break;
        case kState_Reload: UpdateReload(); break;
        default: break;
    }
}

void MissileRide::StartReload() {
    m_pSprite->Play("launcherGo", 1, -1.0f, true);
    Torpedo* made = nullptr;
    if (!GetTorpedo()) {
        const qzVec3 spawnAt = m_spawnPoint ? m_spawnPoint->GetSpawnPosition() : m_startPosition;
        made = MakeTorpedo(spawnAt, m_pSprite->m_rotation);
        if (!m_loadedRecorded) {
            m_loadedPosition = made->GetPosition();
            m_loadedRecorded = true;
        }
    }
    m_reloadEnd = m_loadedPosition;
    // The slide starts 3 units behind the rest position along the heading, which a negative x
    // scale turns round. A rest at x 10 with no rotation gives a start at 7, or at 13 when
    // mirrored.
    float h = m_pSprite->m_rotation;
    if (m_transform.m_scale.x < 0.0f) h += float(M_PI);
    m_reloadStart = m_reloadEnd - qzVec3(std::cos(h), std::sin(h), 0.0f) * kReloadDistance;
    if (Torpedo* torpedo = GetTorpedo()) torpedo->SetPosition(GetPosition() + m_reloadStart - m_startPosition);
    m_reloadTween = qzTween();
    m_reloadTween.m_start = 0.0f;
    m_reloadTween.m_change = 1.0f;
    m_reloadTween.Init(qzTween::kLinear, kReloadTime);
    if (made) {
        // OnStateUpdate leaves both positions at zero while no torpedo is held, so they are set
        // here for an Update that comes before its next run.
        m_torpedoPos = made->GetPosition();
        m_torpedoTarget = m_reloadStart;
    }
}

void MissileRide::UpdateReload() {
    if (m_stateMachine.HasStateTimeCrossed(kReloadSoundAt) && m_timeOn == 0.0f && m_env->m_camera &&
        m_env->m_camera->IsPointInView(GetPosition(), kViewMargin)) {
        m_sound.Play(0, kSoundReload);
    }
    m_reloadTween.Advance(m_frameDt);
    m_torpedoTarget = m_reloadStart + (m_reloadEnd - m_reloadStart) * m_reloadTween.m_value;
    // Both the reversed animation and the slide must end, or the launcher could count as Loaded
    // with the torpedo short of its place.
    if (!m_pSprite->IsPlaying() && m_reloadTween.IsDone()) m_stateMachine.RequestState(kState_Loaded);
}
