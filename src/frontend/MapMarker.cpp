/*
 * Gives a map marker its sprite, its sounds and the state machine that moves it. Start,
 * SetWalkTarget, Bump and NotifyTouched only request a state; the enter, update and exit handlers
 * then do the work, and timed states request kStanding when they end. Walking changes the entity's
 * position, while hops, bumps and shakes change only the sprite's local offset, so they leave the
 * place where the marker stands untouched. As a request can still be pending, several queries look
 * at the requested state as well as the current one.
 */
#include "frontend/MapMarker.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzSoundEmitter.h"
#include "qzEnv.h"

namespace {
constexpr int32_t kMapMarkerSoundScene = 0;
// Units per second, each scaled by the matching component of the walk direction.
constexpr float kWalkSpeedX = 29.0f, kWalkSpeedY = 28.0f;
constexpr float kBurstTime = 0.06f;
constexpr float kStartOthersTime = 0.25f;
constexpr float kShakeCameraTime = 1.0f;
constexpr float kArrivalEnd = 1.5f;
constexpr float kCameraShake = 6.0f;
constexpr float kCameraShakeTime = 0.4f;
constexpr qzVec3 kMapMarkerBurstOffset{0.0f, 1.1f, 0.0f};
constexpr float kSpriteZ = -0.5f;
}  // namespace

MapMarker::MapMarker(qzEnv* env, const char* bank, const char* sequence, qzTexture* palette, qzRenderPass* pass,
                     float depth)
    : qzEntity(env, nullptr), m_stateMachine(this) {
    m_anim = new qzAnimComponent(pass);
    m_anim->SetAnb(bank, palette);
    m_anim->Play(sequence);
    m_anim->GetSprite().m_sortValue = depth;
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteZ);
    AddComponent(m_anim, true);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_emitter = new qzSoundEmitter();
    AddComponent(m_emitter, true);
    AddComponent(&m_stateMachine, false);
    m_sequenceEntry.m_sortKey = kHeroKey;
}

// The first palette comes from the hero's table entry, the second from the player's index, type
// and armour. Without a palette manager both are null, while the bank path and colour are still
// filled in.
MapMarker::HeroLook MapMarker::GetHeroLook(uint32_t index, int32_t type, uint32_t armour) {
    const CharacterInfo& info = HeroInfoTable::Get(type);
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, int32_t(index), uint32_t(type), armour);
    return {BodySwap::RemapAnimBankPath(index, info.m_mapMarkerAnim),
            palettes ? palettes->GetPalette(info.m_paletteId, true) : nullptr,
            palettes ? palettes->GetPalette(palette, true) : nullptr, info.m_colour};
}

// The state machine is a member and is gone before the base destructor runs, so it has to leave
// the component list first.
MapMarker::~MapMarker() { RemoveComponent(&m_stateMachine); }

void MapMarker::Update(float dt) { qzEntity::Update(dt); }

void MapMarker::RequestState(int32_t state) {
    // A pending request outranks the current state: a standing marker with an arrival pending
    // accepts a request for kStanding, which a test of the current state alone would drop. Asking
    // again for the state already due does nothing.
    const int32_t due = m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : GetState();
    if (due != state) m_stateMachine.RequestState(state);
}

void MapMarker::SetWalkTarget(float x, float y, float z) {
    // Each step reads the target afresh, so a call during a walk redirects the marker from its
    // next step.
    m_walkTarget = qzVec3(x, y, z);
    m_stateMachine.RequestState(kWalking);
}

void MapMarker::Bump(const qzVec3& direction) {
    // A bump under way keeps its direction, since changing it would make the sprite jump sideways.
    // If the first bump is still only requested, the later direction replaces it.
    if (GetState() == kBump) return;
    m_bumpDirection = direction;
    m_stateMachine.RequestState(kBump);
}

void MapMarker::NotifyTouched() { m_stateMachine.RequestState(kSurprised); }

// Counts a requested walk too, so the answer is already true straight after SetWalkTarget.
bool MapMarker::IsWalking() const {
    return m_stateMachine.GetState() == kWalking ||
           (m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kWalking);
}

void MapMarker::Start() {
    // A marker that is hidden, or about to be, blinks into view; one already visible plays the
    // hopping arrival instead.
    const bool hidden =
        GetState() == kHidden || (m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kHidden);
    RequestState(hidden ? kAppearing : kArrival);
}

bool MapMarker::IsBusy() {
    const int32_t state = GetState();
    if (state == kArrival || state == kHidden || state == kAppearing) return true;
    // Makes a visible marker busy as soon as Start is called, before the machine has entered the
    // arrival.
    return m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kArrival;
}

void MapMarker::SetSpriteOffset(float x, float y) { m_anim->m_localOffset = qzVec3(x, y, m_anim->m_localOffset.z); }

// Only the positive half of the sine lifts the marker; through the negative half it rests on the
// ground, so hops and pauses last equally long.
float MapMarker::HopHeight(float t) { return std::max(0.0f, std::sin(t * kHopRate * kPi) * kHopHeight); }

// Moves one frame towards the target and returns true on arrival. With 3 to go in x and 4 in y,
// the direction is (0.6, 0.8); at speeds 29 and 28 and a dt of 0.1 the step is (1.74, 2.24). The
// next x step, about 1.69, exceeds the 1.26 left, so the walk ends there.
bool MapMarker::StepToward(float speedX, float speedY, float dt) {
    const qzVec3 position = GetPosition();
    const float dx = m_walkTarget.x - position.x, dy = m_walkTarget.y - position.y;
    const qzVec3 dir = qzVec3Normalize(qzVec3(dx, dy, 0.0f));
    const float stepX = dir.x * speedX * dt, stepY = dir.y * speedY * dt;
    // Reaching or passing the target on either axis ends the walk.
    const bool reachedX = dir.x != 0.0f && std::fabs(stepX) >= std::fabs(dx);
    // Without the test for zero, a purely horizontal walk would end at once, because its y step of
    // 0 equals the 0 left to go.
    const bool reachedY = dir.y != 0.0f && std::fabs(stepY) >= std::fabs(dy);
    if ((dir.x == 0.0f && dir.y == 0.0f) || reachedX || reachedY) {
        // Snapping removes the overshoot and any remainder on the other axis. It is also the only
        // point where the target's z is taken over.
        SetPosition(m_walkTarget);
        return true;
    }
    SetPosition(qzVec3(position.x + stepX, position.y + stepY, position.z));
    return false;
}

void MapMarker::OnStateEnter() {
    switch (GetState()) {
        case kWalking:
            m_emitter->Play(kMapMarkerSoundScene,
                            m_stateMachine.GetPreviousState() == kShaking ? kWalkAfterShakeSound : kWalkSound);
            break;
        case kBump: m_emitter->Play(kMapMarkerSoundScene, kBumpSound); break;
        case kHidden: m_anim->SetVisible(false); break;
        case kAppearing: m_anim->SetVisible(true); break;
        default: break;
    }
}

void MapMarker::OnStateUpdate() {
    const float t = StateTime();
    switch (GetState()) {
        case kWalking:
            if (StepToward(kWalkSpeedX, kWalkSpeedY, Dt())) m_stateMachine.RequestState(kStanding);
            break;
        case kBump: {
            const float progress = m_stateMachine.GetStateProgress(kBumpTime);
            // Half a sine wave carries the sprite out to kBumpSize at mid-time and back to its
            // place at the end.
            const float size = std::sin(progress * kPi) * kBumpSize;
            SetSpriteOffset(m_bumpDirection.x * size, m_bumpDirection.y * size);
            if (t >= kBumpTime) m_stateMachine.RequestState(kStanding);
            break;
        }
        case kArrival:
            // The cues of an arrival follow in order: the burst at 0.06 s, the other markers at
            // 0.25 s and the camera shake at 1.0 s, all before the state ends at 1.5 s.
            if (m_stateMachine.HasStateTimeCrossed(kBurstTime) && m_env) {
                AnimEffect* burst = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + kMapMarkerBurstOffset, 0);
                qzEntity::AddChild(m_env->GetRootEntity(), burst);
            }
            if (m_stateMachine.HasStateTimeCrossed(kStartOthersTime) && m_startOthers)
                m_startOthers(m_startOthersContext);
            if (m_stateMachine.HasStateTimeCrossed(kShakeCameraTime) && m_env && m_env->m_camera)
                m_env->m_camera->AddShake(kCameraShake, kCameraShakeTime);
            SetSpriteOffset(m_anim->m_localOffset.x, HopHeight(t));
            if (t >= kArrivalEnd) m_stateMachine.RequestState(kStanding);
            break;
        case kSurprised:
            FaceLeft();
            // Cut off at 0.25, the sine keeps the sprite between 0.25 and 0.9 to the right. This
            // state has no time limit and lasts until another is requested.
            SetSpriteOffset(std::max(0.25f, std::sin(t * kHopRate * kPi) * 0.5f + 0.4f), m_anim->m_localOffset.y);
            break;
        case kShaking: {
            const float x = qzRandomRange(-kShake, kShake);
            SetSpriteOffset(x, m_anim->m_localOffset.y);
            if (t >= kShakeTime) m_stateMachine.RequestState(kStanding);
            break;
        }
        case kAppearing:
            if (t <= kAppearTime) {
                // Visible in even blink intervals and hidden in odd ones: at 2.5 intervals the
                // quotient truncates to 2, so the sprite shows.
                const bool shown = static_cast<int32_t>(t / kAppearBlink) % 2 == 0;
                m_anim->SetVisible(shown);
            } else {
                // The blinking may stop in a hidden interval, so the sprite is switched on for
                // good.
                m_anim->SetVisible(true);
                m_stateMachine.RequestState(kStanding);
            }
            break;
        case kHopping: SetSpriteOffset(m_anim->m_localOffset.x, HopHeight(t)); break;
        default: break;
    }
}

void MapMarker::OnStateExit() {
    // The machine already holds the new state here; the one being left is the previous.
    const int32_t state = m_stateMachine.GetPreviousState();
    // A shake stops at whatever offset was drawn last, so the sprite must be centred again before
    // the next state builds on its offset.
    if (state == kBump || state == kShaking) SetSpriteOffset(0.0f, 0.0f);
}
