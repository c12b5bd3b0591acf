/*
 * Runs a scripted boss fight as a state machine: wait hidden, rise, keep pace with the
 * auto-scroller while spitting small fish, then cycle through hovering, flicking and charging
 * until death. In most states the position is m_anchor plus m_bobOffset, while the rise and the
 * return tween the position directly and rebuild the anchor on arrival. Both kinds of movement
 * share m_tweenFrom and m_tweenTo, so they must be reset when one hands over to the other. A value
 * left in the spawn point makes a later construction take a dormant path, which is settled in the
 * update instead of being fought.
 */
#include "enemies/AnglerFish.h"

#include <algorithm>

#include "combat/DeathDrop.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/MiniAngler.h"
#include "media/PaletteManager.h"
#include "objects/CamAutoScroller.h"
#include "objects/Chest.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kAnglerFlags = 0xC01C;
constexpr float kDepth = 2.0f;
constexpr float kPoofDepth = -1.0f;
constexpr float kHiddenDrop = 16.0f;
constexpr qzVec3 kRiseFrom(0.2f, -9.0f, 0.0f);
constexpr float kRiseTime = 3.0f;
constexpr float kRiseShake = 8.0f, kRiseShakeOwn = 20.0f;
constexpr float kRoomExtendAt = 2.0f;
constexpr float kChestGoneAt = 0.01f;
constexpr float kRiseGuard = 0.5f;
constexpr float kFollowTime = 1.5f;
constexpr float kScrollStopped = 0.002f;
constexpr float kHoverTime = 0.7f;
constexpr uint8_t kFlicksPerCharge = 3;
constexpr float kFlickSpeed = 1.25f;
constexpr float kWindUpSpeed = 5.0f, kWindUpTime = 2.0f, kWindUpDrop = -2.0f;
constexpr float kDashSpeed = 6.0f, kDashStart = 5.0f, kDashAccel = 70.0f, kDashMax = 200.0f;
constexpr float kDashViewMargin = 20.0f;
constexpr float kReturnTime = 2.0f;
constexpr float kBobRange = 4.0f;
constexpr float kChestHalf = 1.6f;
constexpr float kPaletteCycle = 0.2f, kFlashParamOwn = 7.0f, kFlashParamHurt = 1.0f;
constexpr float kDeathShake = 8.0f, kDeathFlash = 2.5f;
constexpr float kDropLower = 2.0f;
constexpr float kChestLower = 1.28f;
constexpr float kChestGravity = 0.5f;
constexpr float kChestTargetRaise = 0.8f;
constexpr float kWorldGravity = -32.0f;
constexpr uint32_t kLeftWall = 4;
constexpr float kWallThickness = 500.0f;
constexpr uint32_t kWallFilter = 0x10001;
constexpr uint32_t kQuadIn = 0, kQuadInOut = 2;
constexpr int32_t kSoundRiseA = 436, kSoundRiseB = 421, kSoundRisen = 435, kSoundScrollStopped = 196;
constexpr int32_t kSoundSpit = 88, kSoundSpitB = 424, kSoundWindUp = 225, kSoundDash = 90, kSoundHurt = 89;
constexpr int32_t kSoundDeath = 91, kSoundChest = 142;
constexpr float kWindUpPitch = -0.05f;

// A tween of value 0 to 1 from its start.
void StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

qzVec3 Lerp(const qzVec3& from, const qzVec3& to, float t) { return from + (to - from) * t; }
}  // namespace

AnglerFish::AnglerFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("AnglerFish", env, spawnPoint, position, scale) {
    // A finished tween makes the first UpdateBob draw fresh targets straight away.
    for (qzTween* tween : {&m_moveTween, &m_bobTweenX, &m_bobTweenY}) tween->m_t = 1.0f;
    m_dropsChest = !IsLateHero();
    m_homePos = GetPosition();
    m_chestName = spawnPoint ? spawnPoint->GetProperty("CHEST") : nullptr;
    // A value of 1 is what FinishDying leaves behind. A dormant fish gets no sprites, combat or
    // scroller, which is why both state handlers test m_dormant first.
    if (spawnPoint && spawnPoint->m_objectValues[0] == 1.0f) {
        m_dormant = true;
        return;
    }
    if (spawnPoint) SetCullModeFromSpawn();
    m_cullMode = 0;
    m_palette = kPaletteIndex;

    const uint32_t sync = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, sync);
    AddComponent(m_pAnim, true);
    m_pChestAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pChestAnim->SetAnb(kBank);
    m_pChestAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pChestAnim->SetParent(&m_transform, sync);
    AddComponent(m_pChestAnim, true);
    m_pRevealPoof = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pRevealPoof->SetAnb(kPoofBank);
    m_pRevealPoof->m_localOffset = qzVec3(0.0f, 0.0f, kPoofDepth);
    m_pRevealPoof->SetVisible(false);
    m_pRevealPoof->Play("idle", -1, 1.0f);
    // Bound by scale only: its offset is the world point where the fish breaks the surface.
    m_pRevealPoof->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
    AddComponent(m_pRevealPoof, true);

    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    if (m_combat.m_pAttackShape) {
        m_combat.SetAttack(kEnemyTouchHit);
        m_combat.SyncAttackToOwner();
    }
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags = kAnglerFlags;
    CreateCharacter();
    if (scale.x < 0.0f) FaceLeft();
    m_homePos = GetPosition();
    m_stateMachine.RequestState(kStateHidden);

    m_pScroller = new CamAutoScroller(env, spawnPoint);
    m_pScroller->m_edgesMayOpen = false;
    // The scroll speed is saved before the scroller is stopped: the rise restores it and a bite
    // scales it.
    m_scrollVelocity = m_pScroller->m_effectiveVelocity;
    m_pScroller->m_velocity = qzVec3();
    qzEntity::AddChild(env->GetRootEntity(), m_pScroller);
    m_pScroller->m_cullMode = 0;
    m_pScroller->m_safeSide = 1.0f;
    m_flickCount = 0;
}

AnglerFish::~AnglerFish() {
    // Only the beaten state puts up this wall, so only then is it taken down.
    if (m_env && GetState() == kStateBeaten) static_cast<tqEnv*>(m_env)->ClearScreenEdgeWalls(kLeftWall);
}

// These two player types get no chest from the fight, suffer a longer and deeper bite slowdown,
// and have a different death drop.
bool AnglerFish::IsLateHero() const {
    const uint32_t type = PlayerSave::ActiveSlot().uPlayerType;
    return type == PLAYERTYPE_VOROZER || type == PLAYERTYPE_KING;
}

qzVec3 AnglerFish::CameraCentre() const { return m_env->m_camera ? m_env->m_camera->GetTarget() : qzVec3(); }

void AnglerFish::SetOverride(const qzBox& box) {
    if (!m_env->m_camera) return;
    m_env->m_camera->SetOverrideBounds(box);
    m_env->m_camera->SetOverrideActive(true);
}

// The position is rebuilt from the anchor and the bob, so lasting movement has to go into
// m_anchor; a change to the position alone is lost at the next call.
void AnglerFish::Place() { SetPosition(m_anchor + m_bobOffset); }

void AnglerFish::ShowIdle(bool chestOpen) {
    m_pAnim->Play("idle", -1, 1.0f);
    m_pChestAnim->Play(chestOpen ? "idleChest" : "idleChestClosed", -1, 1.0f);
}

void AnglerFish::Follow() {
    // Taking the scroller's own velocity keeps the fish in step with the view, slowdown included:
    // 6 a second over 0.02 s shifts the anchor by 0.12.
    if (m_pScroller) m_velocity = m_pScroller->m_effectiveVelocity;
    m_anchor = m_anchor + m_velocity * m_frameDt;
    Place();
}

void AnglerFish::SpawnCheck(bool bothSounds) {
    // One small fish per entry of the spitting frame, however many updates the frame lasts.
    if (!m_pAnim->IsPlaying() || !m_pAnim->IsNewFrame()) return;
    const qzVec3 point = m_pAnim->GetPropertyPoint("spawnPoint");
    // An exact zero is taken to mean that this frame has no spawn point.
    if (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f) return;
    auto* mini = new MiniAngler(static_cast<tqEnv*>(m_env), GetPosition() + point, m_transform.m_scale);
    qzEntity::AddChild(m_env->GetRootEntity(), mini);
    m_sound.Play(0, kSoundSpit);
    if (bothSounds) m_sound.Play(0, kSoundSpitB);
}

// Each axis eases between random targets with its own random duration, so the two drift out of
// step. When a tween ends, its target becomes the next start, which keeps the offset continuous: a
// run from 0 to 3 hands over at 3. Targets lie within 4 to either side and from 0 to 4 upward, so
// hovering does not aim below the anchor.
void AnglerFish::UpdateBob() {
    m_bobTweenX.Advance(m_frameDt);
    m_bobTweenY.Advance(m_frameDt);
    m_bobOffset.x = m_tweenFrom.x + (m_tweenTo.x - m_tweenFrom.x) * m_bobTweenX.m_value;
    m_bobOffset.y = m_tweenFrom.y + (m_tweenTo.y - m_tweenFrom.y) * m_bobTweenY.m_value;
    m_bobRangeX = m_bobRangeY = kBobRange;
    if (m_bobTweenX.m_t == 1.0f) {
        StartTween(m_bobTweenX, kQuadInOut, qzRandomRange(1.5f, 2.5f));
        m_tweenFrom.x = m_tweenTo.x;
        m_tweenTo.x = qzRandomRange(-m_bobRangeX, m_bobRangeX);
    }
    if (m_bobTweenY.m_t == 1.0f) {
        StartTween(m_bobTweenY, kQuadInOut, qzRandomRange(1.5f, 2.5f));
        m_tweenFrom.y = m_tweenTo.y;
        m_tweenTo.y = qzRandomRange(0.0f, m_bobRangeY);
    }
}

void AnglerFish::UpdateBiteSlowdown() {
    if (!(m_biteTimer > 0.0f)) return;
    const bool late = IsLateHero();
    const float floor = late ? 0.1f : 0.25f, ramp = late ? 2.25f : 1.25f;
    float g = floor;
    if (m_biteTimer > ramp) g += (1.0f - floor) * std::clamp((m_biteTimer - ramp) * 4.0f, 0.0f, 1.0f);
    else if (m_biteTimer < 0.25f) g += (1.0f - floor) * (1.0f - std::clamp(m_biteTimer * 4.0f, 0.0f, 1.0f));
    if (m_pScroller) m_pScroller->m_velocity = m_scrollVelocity * g;
    m_biteTimer = std::max(0.0f, m_biteTimer - m_frameDt);
}

uint32_t AnglerFish::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kStateRising && m_stateMachine.GetStateTime() < kRiseGuard) return 0;
    // During the charge and the return, hits are answered with 0 whenever the chest point lies
    // outside the view.
    if ((state == kStateDash || state == kStateReturn) && m_env->m_camera) {
        const qzVec3 chest = m_pAnim->GetPropertyPoint("chest_point") + GetPosition();
        if (!m_env->m_camera->IsRectInView(chest, kChestHalf, kChestHalf)) return 0;
    }
    uint32_t r = Enemy::GetHitResponse(hit);
    // Applies until the first hover clears m_guarded, and is tested before the attack kind, so
    // neither special case below counts earlier. It trades bit 0x1 for 0x2: 0x41 becomes 0x42.
    if (m_guarded) return (r & ~0x1u) | 0x2u;
    if (hit.desc.attackKind == kAttackKindBreaker) {
        // True when the hit travels the way the fish faces, as a blow from behind does. With scale
        // 1 a direction of 1 returns 0x2, while -1 or 0 returns 0x41.
        const bool along = (m_transform.m_scale.x < 0.0f && hit.desc.direction.x < 0.0f) ||
                           (m_transform.m_scale.x > 0.0f && hit.desc.direction.x > 0.0f);
        return along ? 0x2u : kResponseTurned;
    }
    if (hit.desc.attackKind == 4) r = (r & ~0x1u) | 0x2u;
    return r;
}

void AnglerFish::OnDamaged(HitInfo& hit) {
    m_sound.Play(0, kSoundHurt);
    Enemy::OnDamaged(hit);
}

void AnglerFish::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    Enemy::OnAttackLanded(victim, flags);
    // Each landed bite restarts the full time; UpdateBiteSlowdown spends it while the fish follows
    // the scroll.
    m_biteTimer = IsLateHero() ? kBiteTimeLate : kBiteTime;
}

void AnglerFish::OnStateEnter() {
    if (m_dormant) return;
    switch (GetState()) {
        case kStateHidden:
            ShowIdle(false);
            m_tweenFrom = m_homePos + qzVec3(0.0f, -kHiddenDrop, 0.0f);
            m_tweenTo = m_homePos;
            SetPosition(m_tweenFrom);
            static_cast<tqEnv*>(m_env)->m_roomFollow = 0;
            break;
        case kStateRising: {
            ShowIdle(false);
            if (m_env->m_camera) m_env->m_camera->AddShake(kRiseShake, kRiseTime);
            StartTween(m_moveTween, kQuadIn, kRiseTime);
            // The rise begins 9 below home, not at the hidden depth of 16, so the first rising
            // update lifts the fish by about 7 at once.
            m_tweenFrom = m_homePos + kRiseFrom;
            m_tweenTo = m_homePos;
            m_riseShake.SetIntensity(kRiseShakeOwn);
            m_riseShake.SetDuration(kRiseTime);
            m_pRevealPoof->m_localOffset = qzVec3(m_tweenTo.x, m_tweenTo.y - 6.0f, -2.0f);
            m_pRevealPoof->SetVisible(true);
            m_sound.Play(0, kSoundRiseA);
            m_sound.Play(0, kSoundRiseB);
            break;
        }
        case kStateFollowing:
            ShowIdle(false);
            // Kept for the return from a charge, which aims at the same offset mirrored to the
            // other side of the view. Every entry takes it anew, so the last one before the scroll
            // stops is the one used.
            m_cameraOffset = m_anchor - CameraCentre();
            break;
        case kStateSpawnFlick:
            m_pAnim->Play("tongueFlick", 1, 1.0f, true);
            m_pChestAnim->Play("idleChestClosed", -1, 1.0f, true);
            break;
        case kStateNormal:
            ShowIdle(true);
            m_pAnim->m_speed = 1.0f;
            // No state sets this back, so the guarded answer to hits ends for good at the first
            // hover.
            m_guarded = false;
            break;
        case kStateTongueFlick:
            m_pAnim->Play("tongueFlick", 1, kFlickSpeed, true);
            m_pChestAnim->Play("idleChest", -1, 1.0f, true);
            ++m_flickCount;
            break;
        case kStateWindUp: {
            ShowIdle(true);
            m_pAnim->m_speed = kWindUpSpeed;
            // The bob tweens are borrowed to glide from the present offset to 2 below the anchor
            // in 2 seconds. Starting from m_bobOffset avoids a jump, and the anchor is untouched.
            StartTween(m_bobTweenX, kQuadInOut, kWindUpTime);
            StartTween(m_bobTweenY, kQuadInOut, kWindUpTime);
            m_tweenFrom.x = m_bobOffset.x;
            m_tweenFrom.y = m_bobOffset.y;
            m_tweenTo.x = 0.0f;
            m_tweenTo.y = kWindUpDrop;
            qzSoundEventHandle sound = m_sound.Play(0, kSoundWindUp);
            if (sound) sound->SetPitch(kWindUpPitch);
            break;
        }
        case kStateDash:
            m_pAnim->m_speed = kDashSpeed;
            m_velocity = qzVec3(ApplyFacing(kDashStart), 0.0f, 0.0f);
            m_dashAccel = qzVec3(ApplyFacing(kDashAccel), 0.0f, 0.0f);
            m_sound.Play(0, kSoundDash);
            break;
        case kStateReturn:
            ShowIdle(true);
            m_pAnim->m_speed = 1.0f;
            // The tween's start is read from the position, which still includes the old bob, so
            // clearing the offset causes no jump. The anchor is stale here and is rebuilt when the
            // tween ends.
            m_bobOffset = qzVec3();
            FlipFacing();
            StartTween(m_moveTween, kQuadInOut, kReturnTime);
            m_tweenFrom = GetPosition();
            // The flip has to come first, because ApplyFacing then mirrors the offset. The target
            // is worked out once, so it relies on the view standing still until arrival.
            m_tweenTo = CameraCentre() + qzVec3(ApplyFacing(m_cameraOffset.x), m_cameraOffset.y, m_cameraOffset.z);
            break;
        case kStateDying: EnterDying(); break;
        case kStateBeaten:
            static_cast<tqEnv*>(m_env)->SetScreenEdgeWalls(0.0f, 0.0f, 0.0f, kWallThickness, kLeftWall, kWallFilter);
            break;
        default: break;
    }
}

void AnglerFish::UpdateDormant() {
    if (m_dropsChest) {
        qzEntity* named = m_chestName ? m_env->FindEntityByName(m_chestName) : nullptr;
        // The named chest's point may not have spawned yet: look again next frame.
        if (!named) return;
        named->m_flags |= kEntityFlag_Dead;
        auto* chest = new Chest(static_cast<tqEnv*>(m_env), m_spawnPoint,
                                named->GetPosition() - qzVec3(0.0f, kChestLower, 0.0f), kUnitScale, false);
        qzEntity::AddChild(m_env->GetRootEntity(), chest);
        chest->m_cullMode = 0;
        chest->FaceLeft();
        chest->Release();
        if (chest->m_body) {
            chest->m_body->SetGravityScale(kChestGravity);
            chest->m_body->SetVelocity(qzVec3());
        }
        m_flags |= kEntityFlag_Dead;
        return;
    }
    m_stateMachine.RequestState(kStateBeaten);
    if (qzEntity* fake = m_env->FindEntityByName("fakechest")) fake->m_flags |= kEntityFlag_Dead;
    // OnStateEnter ignores every state while this is set, so the beaten state's wall depends on
    // clearing it.
    m_dormant = false;
}

void AnglerFish::UpdateRising() {
    const float t = m_stateMachine.GetStateTime();
    if (t > kRoomExtendAt && !m_roomExtended) {
        m_roomExtended = true;
        qzGameCamera* camera = m_env->m_camera;
        // A point one view width to the right finds the neighbouring room, whose maximum corner
        // becomes the current room's, so the view can scroll from one into the other.
        const qzBox* right = camera ? camera->FindRoomAt(GetPosition() + qzVec3(camera->GetViewWidth(), 0.0f, 0.0f)) : nullptr;
        m_pRoom = camera ? camera->FindRoomAt(GetPosition()) : nullptr;
        // Without both rooms the bounds stay as they are; the scroll starts all the same.
        if (m_pRoom && right) {
            // The room itself is changed, not a copy, so its old corner must be saved first for
            // FinishDying to put back.
            m_savedRoomMax = m_pRoom->GetMax();
            m_pRoom->SetMax(right->GetMax());
            SetOverride(*m_pRoom);
        } else {
            m_pRoom = nullptr;
        }
        if (m_pScroller) {
            m_pScroller->m_velocity = m_scrollVelocity;
            m_pScroller->Update(0.0f);
        }
    }
    m_riseShake.Update(m_frameDt);
    if (qzEntity* chest = m_chestEntity.Get(); chest && t > kChestGoneAt) {
        // Killed as culling does, keeping its spawn point; a hero rummaging in the lure lets go of it.
        chest->OnKill();
        chest->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&m_chestEntity, nullptr);
    }
    m_moveTween.Advance(m_frameDt);
    SetPosition(Lerp(m_tweenFrom, m_tweenTo, m_moveTween.m_value) + qzVec3(m_riseShake.GetOffset().x, 0.0f, 0.0f));
    if (!m_moveTween.IsDone()) return;
    m_pRevealPoof->SetVisible(false);
    // The bob reads these as offsets from the anchor. Left as they were, home coordinates would be
    // added to the anchor and throw the fish far off.
    m_tweenFrom = m_tweenTo = qzVec3();
    m_anchor = GetPosition();
    m_sound.StopAll();
    m_sound.Play(0, kSoundRisen);
    RequestState(kStateFollowing);
}

void AnglerFish::OnStateUpdate() {
    if (m_dormant) {
        UpdateDormant();
        return;
    }
    // A beaten fish was built without sprites: once it has left its dormant frame it only holds the left wall.
    if (!m_pAnim) return;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    const bool ownPalette = palettes && m_pAnim->m_sprite.m_palette == palettes->GetPalette(m_palette, true);
    m_pAnim->m_sprite.m_flashParam = m_pChestAnim->m_sprite.m_flashParam = ownPalette ? kFlashParamOwn : kFlashParamHurt;
    if (ownPalette) m_pAnim->m_sprite.m_flashAmount += m_frameDt * kPaletteCycle;

    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateHidden:
            if (!m_chestEntity.Get() && m_chestName) {
                qzEntityRef::Set(&m_chestEntity, m_env->FindEntityByName(m_chestName));
            }
            if (auto* chest = dynamic_cast<Chest*>(m_chestEntity.Get()); chest && chest->m_sprung) RequestState(kStateRising);
            break;
        case kStateRising: UpdateRising(); break;
        case kStateFollowing:
        case kStateSpawnFlick: {
            const bool flick = GetState() == kStateSpawnFlick;
            UpdateBiteSlowdown();
            UpdateBob();
            if (flick) SpawnCheck(true);
            Follow();
            // Tested after Follow has refreshed the velocity and before the timers, so a stopped
            // scroll ends this phase even in mid flick. The comparison is signed and expects a
            // scroll to the right. A bite leaves at least a tenth of the speed, 0.6 out of 6, well
            // above the limit.
            if (m_velocity.x <= kScrollStopped) {
                m_sound.Play(0, kSoundScrollStopped);
                RequestState(kStateNormal);
            } else if (!flick && t > kFollowTime) {
                RequestState(kStateSpawnFlick);
            } else if (flick && !m_pAnim->IsPlaying()) {
                RequestState(kStateFollowing);
            }
            break;
        }
        case kStateNormal:
            UpdateBob();
            Place();
            if (t > kHoverTime) {
                // Each flick returns to this state, so the cycle is hover and flick three times
                // over, then one more hover and the wind-up. The count goes up on entering the
                // flick and starts again from 0 here.
                if (m_flickCount < kFlicksPerCharge) {
                    RequestState(kStateTongueFlick);
                } else {
                    m_flickCount = 0;
                    RequestState(kStateWindUp);
                }
            }
            break;
        case kStateTongueFlick:
            UpdateBob();
            SpawnCheck(false);
            Follow();
            if (!m_pAnim->IsPlaying()) RequestState(kStateNormal);
            break;
        case kStateWindUp:
            m_bobTweenX.Advance(m_frameDt);
            m_bobTweenY.Advance(m_frameDt);
            m_bobOffset.x = m_tweenFrom.x + (m_tweenTo.x - m_tweenFrom.x) * m_bobTweenX.m_value;
            m_bobOffset.y = m_tweenFrom.y + (m_tweenTo.y - m_tweenFrom.y) * m_bobTweenY.m_value;
            Place();
            if (m_bobTweenY.IsDone()) RequestState(kStateDash);
            break;
        case kStateDash: {
            const float dt = m_frameDt;
            // Half the acceleration goes in before the move and half after, which is exact while
            // it is constant: from 5 at 0.02 s the speed is 5.7 for the move, giving 0.114, and
            // ends at 6.4.
            m_velocity = m_velocity + m_dashAccel * (dt * 0.5f);
            m_anchor = m_anchor + m_velocity * dt;
            m_velocity = m_velocity + m_dashAccel * (dt * 0.5f);
            m_velocity.x = std::clamp(m_velocity.x, -kDashMax, kDashMax);
            Place();
            if (m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), kDashViewMargin)) {
                RequestState(kStateReturn);
            }
            break;
        }
        case kStateReturn:
            m_moveTween.Advance(m_frameDt);
            SetPosition(Lerp(m_tweenFrom, m_tweenTo, m_moveTween.m_value));
            if (m_moveTween.IsDone()) {
                m_tweenFrom = m_tweenTo = qzVec3();
                m_anchor = GetPosition();
                RequestState(kStateNormal);
            }
            break;
        case kStateDying:
            // The flash started in EnterDying has to run out first, and the dead check keeps
            // FinishDying from running twice.
            if (!(m_hurtTimer > 0.0f) && !IsDead()) FinishDying();
            break;
        case kStateBeaten: break;
        default: Enemy::OnStateUpdate(); break;
    }
    m_pChestAnim->m_sprite.m_palette = m_pAnim->m_sprite.m_palette;
    m_pChestAnim->m_sprite.m_flashAmount = m_pAnim->m_sprite.m_flashAmount;
    m_pChestAnim->m_speed = m_pAnim->m_speed;
}

void AnglerFish::EnterDying() {
    if (m_env->m_camera) m_env->m_camera->AddShake(kDeathShake, kDeathFlash);
    if (m_pScroller) m_pScroller->m_hold = true;
    m_combat.ClearAttackMask();
    StartHurtFlash(-1, kDeathFlash);
    CountDefeatForKiller();
    auto* drop = new DeathDrop(IsLateHero() ? DeathDrop::kDropEightFish : DeathDrop::kDropNone, m_env,
                               GetPosition() - qzVec3(0.0f, kDropLower, 0.0f), kDeathFlash,
                               uint16_t(TakeSpawnTreasureValue()), qzVec3(0.0f, 3.0f, 0.0f), 6.0f, 4.0f, 0.0f,
                               m_lastAttacker, 25.0f, 0.3f);
    AddDeathDrop(drop);
    m_sound.Play(0, kSoundDeath);
    m_sound.Play(0, kSoundWindUp);
}

void AnglerFish::FinishDying() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (m_pScroller) m_pScroller->m_exit = true;
    env->m_roomFollow = 1;
    const qzVec3 c = m_pAnim->GetPropertyPoint("chest_point") + GetPosition();
    qzVec3 target;
    const bool hasTarget = env->m_pSpawnManager && env->m_pSpawnManager->GetNamedPointPosition("chesterFun", target);
    target.y += kChestTargetRaise;
    if (m_spawnPoint) {
        m_spawnPoint->m_gameFlag = 1;
        // Tells the constructor to take the dormant path the next time the fish is built from this
        // spawn point.
        m_spawnPoint->m_objectValues[0] = 1.0f;
    }
    if (m_dropsChest) {
        auto* chest = new Chest(env, m_spawnPoint, c, qzVec3(-m_transform.m_scale.x, 1.0f, 1.0f), false);
        qzEntity::AddChild(env->GetRootEntity(), chest);
        chest->m_cullMode = 0;
        // Read before FaceLeft changes the facing, so the one unit added to the target's x follows
        // the facing the chest was built with.
        const float s = chest->ApplyFacing(1.0f);
        // Without the named point the chest is thrown at its own starting spot, one unit to the
        // side; this also discards the raise added above.
        if (!hasTarget) target = c;
        // The launch is solved for a gravity of 0.5 times -32, or -16. The body gets the same 0.5
        // scale below; if the two differed, the chest would miss its target.
        const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(c, qzVec3(target.x + s, target.y, target.z),
                                                               kChestGravity * kWorldGravity, 0.0f, false);
        chest->FaceLeft();
        chest->Release();
        if (chest->m_body) chest->m_body->SetGravityScale(kChestGravity);
        chest->SetVelocity(qzVec3(v.x, v.y, 0.0f));
    }
    m_sound.Play(0, kSoundChest);
    if (m_pRoom && env->m_camera) {
        // Restored before the lookup, so that FindRoomAt sees the room at its old size; a room
        // found at the camera's centre then takes over the bounds. m_pRoom is null when the rise
        // changed no room.
        m_pRoom->SetMax(m_savedRoomMax);
        SetOverride(*m_pRoom);
        if (const qzBox* here = env->m_camera->FindRoomAt(CameraCentre())) SetOverride(*here);
    }
    m_flags |= kEntityFlag_Dead;
}
