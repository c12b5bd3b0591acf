/*
 * Runs the anchor as a cycle of states: rest, fall, landing in or out of view, rise and rest
 * again. OnStateEnter sets what holds for a whole state, namely the body's velocity, the attack
 * mask and the sound, while the update functions watch for the condition that ends it. The
 * constructor fixes m_restPos and m_chainTop once; the rise ends at the first and the chain is
 * measured from the second. Update lays out the chain after the base update, so it works from the
 * position and sprite offset that update left behind.
 */
#include "objects/AnchorPlatform.h"

#include <algorithm>
#include <cmath>

#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kRestOffset(-0.8f, 4.4f, 0.0f);  // from the spawn position
constexpr float kAnchorPlatformSpriteDepth = 0.75f;
constexpr float kLinkInFront = 0.1f;
constexpr float kChainAboveRoom = 1.6f;  // the chain's top without a ceiling
constexpr float kMinHang = 0.1f;
constexpr uint32_t kStrikes = 7;
// The ground test: a thin box under the anchor's foot.
constexpr float kFootHalfX = 0.5f, kFootTop = 2.9f, kFootBottom = 3.1f;
constexpr float kBelowMargin = 3.0f;
constexpr float kLandedTime = 0.5f, kLandedOutOfViewTime = 1.0f;
constexpr float kShakeIntensity = 5.0f, kShakeTime = 0.5f;
constexpr float kOwnShakeIntensity = 20.0f, kOwnShakeScale = 0.04f;
constexpr float kTreasureRise = 1.0f;
constexpr float kDropVolume = 0.6f, kLandVolume = 1.0f, kLandOutOfViewVolume = 0.7f, kRiseVolume = 0.5f;
const HitDesc kAnchorHit = HazardHit(2.0f);
}  // namespace

AnchorPlatform::AnchorPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("AnchorPlatform", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_ANCHOR_PLATFORM;
    // A fall can end below the view and the way back starts there, so the object must not be
    // culled when it leaves the screen.
    m_cullMode = 2;
    m_restPos = position + kRestOffset;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kAnchorPlatformSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // The body is made from the sprite's rectangle, so the sprite gets its bank and sequence
    // first. The anchor lives at m_restPos, not at the spawn position: a spawn at (10, 2) hangs at
    // (9.2, 6.4).
    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", m_restPos, env->m_physicsWorld,
                                                nullptr, 0.0f, 0);
    m_body->m_carrier = 1;  // heroes standing on it ride along
    m_body->SetFilter(kCategory, 0);
    AttachPhysics(m_body);
    SetPosition(m_restPos);
    // The out-of-view shake swings around this offset and returns to it.
    m_spriteOffset = m_anim->m_localOffset;

    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetAttack(kAnchorHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    ReadKeys(spawnPoint);

    for (qzAnimComponent*& link : m_chainLinks) {
        link = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        link->SetAnb(kBank);
        link->Play("chain", -1, 1.0f);
        link->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        link->SetVisible(false);
        AddComponent(link, true);
    }
    // The search starts at the current position, so SetPosition has to come first. UpdateChain
    // writes to all kMaxLinks sprites, so they must exist by now.
    FindChainTop();
    UpdateChain();
    m_stateMachine.RequestState(kState_Resting);
}

// The combat core and the state machine are members, not heap objects, so they leave the component
// list before they are destroyed along with the anchor.
AnchorPlatform::~AnchorPlatform() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// The range and both speeds pass their present values as fallbacks. Speeds are used with their
// sign, so VEL_FALL has to be negative for the anchor to go down. The two flags only test that
// their key exists, whatever its value.
void AnchorPlatform::ReadKeys(qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return;
    m_triggerRangeX = NodeFloat(spawnPoint, "TRIGGER_RANGE_X", m_triggerRangeX);
    m_velRise = NodeFloat(spawnPoint, "VEL_RISE", m_velRise);
    m_velFall = NodeFloat(spawnPoint, "VEL_FALL", m_velFall);
    // Read into both: a timed anchor drops at once, then after every period of rest.
    m_fallWait = spawnPoint->GetPropertyFloat("TIME_FALL_WAIT");
    m_fallWaitDone = m_fallWait;
    m_cooldown = spawnPoint->GetPropertyFloat("COOLDOWN");
    m_spawnTreasure = spawnPoint->GetProperty("SPAWN_TREASURE") != nullptr;
    m_checkHeight = spawnPoint->GetProperty("DISTANCE_Y") != nullptr;
}

void AnchorPlatform::FindChainTop() {
    const qzVec3 from = GetPosition();
    float top = from.y + kChainAboveRoom;
    if (const qzGameCamera* camera = m_env->m_camera) {
        // The room, not an override box a scene may have set for the view.
        const qzBox room = camera->GetBoundsAt(from, true);
        top = room.m_centre.y + room.m_halfExtents.y;
    }
    const qzVec3 to(from.x, top, from.z);
    qzRayCastResult hit;
    m_env->m_physicsWorld->RayCast(hit, from, to, kGroundMask, 0);
    m_chainTop = hit.m_hit ? from + (to - from) * hit.m_closestFraction : qzVec3(from.x, top + kChainAboveRoom, from.z);
}

void AnchorPlatform::UpdateChain() {
    const float hang = std::max(m_chainTop.y - GetPosition().y, kMinHang);
    // The cast rounds down: a hang of 4.0 gives 4.1 / 1.6, so 2 links, and a hang of 10.0 gives 6.
    // The lower limit on the hang keeps the value positive for the unsigned cast.
    const uint32_t wanted = uint32_t((kMinHang + hang) / kLinkSpacing);
    if (wanted > kMaxLinks && !m_linksCapped) {
        m_linksCapped = true;
        LogLevelNode(m_spawnPoint, "anchor chain of %u links: %u are drawn", wanted, kMaxLinks);
    }
    m_linkCount = std::min(wanted, kMaxLinks);
    for (uint32_t i = 0; i < kMaxLinks; ++i) {
        // Offsets build on the sprite's current offset, so the chain shakes together with the
        // anchor.
        m_chainLinks[i]->m_localOffset = m_anim->m_localOffset + qzVec3(0.0f, kLinkSpacing * float(i), -kLinkInFront);
        m_chainLinks[i]->SetVisible(i < m_linkCount);
    }
}

void AnchorPlatform::Update(float dt) {
    LevelObject::Update(dt);
    UpdateChain();
}

void AnchorPlatform::PlaySound(int32_t eventId, float volume) {
    if (qzSoundManager::Get().GetSceneCount() <= 0) return;
    if (qzSoundEventHandle handle = m_sound.Play(0, eventId)) handle->SetVolume(volume);
}

void AnchorPlatform::UpdateResting() {
    // A timed anchor ignores heroes. With a period of 3, m_fallWaitDone starts at 3 and the first
    // drop waits for 0 seconds; it is then cleared, so later rests last the full 3.
    if (m_fallWait > 0.0f) {
        if (m_stateMachine.GetStateTime() > m_fallWait - m_fallWaitDone) {
            m_fallWaitDone = 0.0f;
            m_stateMachine.RequestState(kState_Falling);
        }
        return;
    }
    const qzVec3 at = GetPosition();
    const Player* player = PlayerUtil::GetNearestActivePlayerX(at.x);
    if (!player) return;
    const qzVec3 hero = player->GetPosition();
    if (m_checkHeight && !(hero.y < at.y - kDistanceY)) return;
    if (std::fabs(at.x - hero.x) > m_triggerRangeX) return;
    // The cooldown counts from the start of the current rest and does not hold back the very first
    // drop.
    if (!m_firstTrigger && m_cooldown > 0.0f && m_stateMachine.GetStateTime() < m_cooldown) return;
    m_firstTrigger = false;
    m_stateMachine.RequestState(kState_Falling);
}

// In view, the fall ends on whatever the foot box meets; out of view, only once the anchor is
// kBelowMargin below the view. While it is out of view in another direction, or there is no
// camera, it keeps falling.
void AnchorPlatform::UpdateFalling() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzVec3 at = GetPosition();
    if (camera->IsPointInView(at, 0.0f)) {
        qzBox foot;
        const float halfY = (kFootBottom - kFootTop) / 2.0f;
        // The box is centred 3.0 below the anchor and is 0.2 tall: at y 10 it covers 6.9 to 7.1.
        foot.Set(at - qzVec3(0.0f, kFootTop + halfY, 0.0f), kFootHalfX, halfY, 1.0f);
        // The query meets the anchor's own box too, grown by its fall: only something else is ground.
        qzAabbQueryResult found;
        m_env->m_physicsWorld->QueryAABB(foot, kGroundMask, found, true);
        for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound); ++i) {
            if (found.m_found[i] != m_body) {
                m_stateMachine.RequestState(kState_Landed);
                break;
            }
        }
    } else if (camera->IsBelowView(at, kBelowMargin, 1.0f)) {
        m_stateMachine.RequestState(kState_LandedOutOfView);
    }
}

void AnchorPlatform::UpdateLandedOutOfView() {
    if (m_shake.GetTimeLeft() > 0.0f) {
        m_shake.Update(m_frameDt);
        m_anim->m_localOffset = m_spriteOffset + m_shake.GetOffset() * kOwnShakeScale;
    } else if (m_spawnTreasure) {
        m_anim->m_localOffset = m_spriteOffset;
        // Cleared before the gem is made, so there is one attempt for the anchor's whole life,
        // even if nothing can be created.
        m_spawnTreasure = false;
        const qzVec3 at = GetPosition() + qzVec3(0.0f, kTreasureRise, 0.0f);
        qzEntity* gem = qzSpawnManager::s_createObject
                            ? qzSpawnManager::s_createObject(m_env, nullptr, OBJECTTYPE_DIAMOND_LARGE, at,
                                                             kUnitScale, 0.0f, 0, 0)
                            : nullptr;
        if (gem) {
            gem->m_cullMode = 2;
            qzEntity::AddChild(m_env->GetRootEntity(), gem);
        }
    }
    if (m_stateMachine.GetStateTime() >= kLandedOutOfViewTime) {
        m_anim->m_localOffset = m_spriteOffset;
        SetPosition(m_landPos);
        m_stateMachine.RequestState(kState_Rising);
    }
}

// Lets the body rise until the next step would reach the rest height, then covers exactly the
// remaining distance. At 0.05 below rest with a step of 1/60, a speed of 4 would overshoot by
// about 0.017, so the last move uses 0.05 * 60 = 3 instead.
void AnchorPlatform::UpdateRising() {
    const qzVec3 at = GetPosition();
    const float step = m_frameDt;
    if (at.y + m_velRise * step < m_restPos.y) return;
    m_body->SetVelocity(0.0f, 0.0f, 0.0f);
    // A zero step cannot be turned into a speed, so the position is set directly.
    if (step == 0.0f) SetPosition(m_restPos);
    else Move((m_restPos - at) * (1.0f / step));
    m_stateMachine.RequestState(kState_Resting);
}

void AnchorPlatform::OnStateUpdate() {
    switch (GetState()) {
        case kState_Resting: UpdateResting(); break;
        case kState_Falling: UpdateFalling(); break;
        case kState_Landed:
            if (m_stateMachine.GetStateTime() >= kLandedTime) m_stateMachine.RequestState(kState_Rising);
            break;
        case kState_LandedOutOfView: UpdateLandedOutOfView(); break;
        case kState_Rising: UpdateRising(); break;
        default: break;
    }
}

// The attack mask is non-zero only while falling; each other state clears it, so a resting or
// rising anchor does not strike the heroes riding on it.
void AnchorPlatform::OnStateEnter() {
    switch (GetState()) {
        case kState_Resting:
            m_body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_combat.SetAttackMask(0);
            break;
        case kState_Falling:
            m_body->SetVelocity(0.0f, m_velFall, 0.0f);
            m_combat.SetAttackMask(kStrikes);
            PlaySound(kSoundDrop, kDropVolume);
            break;
        case kState_Landed:
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kShakeIntensity, kShakeTime);
            m_body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_combat.SetAttackMask(0);
            PlaySound(kSoundLand, kLandVolume);
            break;
        case kState_LandedOutOfView:
            m_body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_combat.SetAttackMask(0);
            m_landPos = GetPosition();
            m_shake.SetIntensity(kOwnShakeIntensity);
            m_shake.SetDuration(kShakeTime);
            PlaySound(kSoundLand, kLandOutOfViewVolume);
            break;
        case kState_Rising:
            m_body->SetVelocity(0.0f, m_velRise, 0.0f);
            m_combat.SetAttackMask(0);
            PlaySound(kSoundRise, kRiseVolume);
            break;
        default: break;
    }
}
