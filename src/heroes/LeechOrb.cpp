/*
 * Steers a pickup through a state machine whose callbacks set its position or velocity, while
 * Update integrates whatever velocity they left. The constructor picks the artwork by kind, aims
 * at the first player under the root and asks for Burst, which eases the orb to a random nearby
 * point and hands over to Fly. Fly turns a heading step by step until a reach test catches the
 * player, the player is found dead or the lifetime runs out. The burst direction drawn at
 * construction also seeds that heading, so Fly can be entered without Burst.
 */
#include "heroes/LeechOrb.h"

#include <algorithm>
#include <cmath>

#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"

namespace {
constexpr float kOrbPi = 3.14159265f;
constexpr int32_t kSparkleKind = 7;
const char kHealthBank[] = "effects/leechOrb.anb";
const char kDarknessBank[] = "objects/darknessOrb.anb";

// Sounds of the orb go through the game's sound scene (none in tools and bare tests).
void PlayOrbSound(int32_t eventId, float volume) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() == 0) return;
    qzSoundEvent* event = sound.Play(sound.GetScene(0), eventId);
    if (event && volume < 1.0f) event->SetVolume(volume);
}

// Searches direct children of the root. The test on found keeps the first match while ForEach goes
// on; a null root or no player gives null.
qzEntity* FirstPlayerUnder(qzEntity* root) {
    qzEntity* found = nullptr;
    if (root) {
        root->GetChildren().ForEach([&](qzEntity* child) {
            if (!found && child->m_objectType == OBJECTTYPE_PLAYER) found = child;
        });
    }
    return found;
}
}  // namespace

LeechOrb::LeechOrb(tqEnv* env, const qzVec3& position, int32_t kind)
    : LevelObject("LeechOrb", env, nullptr, position), m_kind(kind), m_stateMachine(this) {
    m_objectType = kObjectType;
    // The state machine is a member, so the destructor has to take it off the component list
    // before it goes away.
    AddComponent(&m_stateMachine, false);
    SetTarget(FirstPlayerUnder(env ? env->GetRootEntity() : nullptr));
    m_cullMode = 2;
    const bool darkness = kind == kModeDarkness || kind == kModeDarknessLarge;
    const char* bank = darkness ? kDarknessBank : kHealthBank;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Without its bank the orb flies unseen rather than stopping the stage.
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) m_pAnim->SetAnb(bank);
    else qzLogOnce("LeechOrb", bank, "LeechOrb: no bank \"%s\" in the data; the orb is unseen\n", bank);
    m_pAnim->Play("Default", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    if (banked) {
        // The trail is built from the same bank, so without the bank m_pTrail stays null.
        m_pTrail = new AfterImage(m_pAnim, bank, "trail");
        if (darkness) {
            m_pTrail->SetPlaybackRate(1.0f);
            m_pTrail->m_applyPose = false;  // the copies keep playing their own "trail"
        } else if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pTrail->SetPalette(palettes->GetPalette(kTrailPalette, false));
        }
        m_pTrail->Enable(true);
        AddComponent(m_pTrail, true);
    }
    if (darkness) m_cullMode = 0;
    SetPosition(position);
    m_restPosition = position;
    m_burstDir = qzRandomUnitVector2D();
    RequestState(kStateBurst);
}

LeechOrb::~LeechOrb() { RemoveComponent(&m_stateMachine); }

void LeechOrb::Update(float dt) {
    // The motion runs first, in every state.
    m_velocity += m_acceleration * (dt * 0.5f);
    const qzVec3 step = m_velocity * dt;
    SetPosition(GetPosition() + step);
    m_velocity += m_acceleration * (dt * 0.5f);
    LevelObject::Update(dt);
}

void LeechOrb::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateBurst:
            // The tween runs from 0 to 1 and serves as the fraction of the way from m_burstFrom to
            // m_burstTo, 1 to 3 units apart.
            m_tween.Init(qzTween::kSine * 4 + qzTween::kOut, kBurstTime);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            m_burstFrom = GetPosition();
            m_burstTo = m_burstFrom + m_burstDir * qzRandomRange(1.0f, 3.0f);
            break;
        case kStateFly:
            // Leaves in the direction of the burst, then UpdateHoming bends the path. The tween
            // set here is advanced by the two darkness kinds alone.
            m_heading = std::atan2(m_burstDir.y, m_burstDir.x);
            m_turnRate = kTurnRate;
            m_speed = kSpeed;
            m_retuneTimer = kRetuneTime;
            m_tween.Init(qzTween::kSine * 4 + qzTween::kIn, kRampTime);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            break;
        case kStateFade:
            // Update keeps integrating in this state too, so both vectors must be cleared for the
            // orb to stand still.
            m_velocity = m_acceleration = qzVec3();
            m_restPosition = GetPosition();
            break;
        case kStateFloat:
        case kStateRegrown:
            m_velocity = m_acceleration = qzVec3();
            // Regrown flips visibility on each update and may end hidden, so entering Float has to
            // show the orb again.
            m_pAnim->SetVisible(true);
            m_pAnim->m_localOffset.z = kFloatDepth;
            // A random phase keeps orbs parked together from swaying in step.
            if (m_stateMachine.GetState() == kStateFloat) m_wobblePhase = qzRandomRange(0.0f, 10.0f);
            break;
        default: break;
    }
}

void LeechOrb::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStateBurst: {
            m_tween.Advance(dt);
            const float v = m_tween.m_value;
            SetPosition(m_burstFrom + (m_burstTo - m_burstFrom) * v);
            // The tween is done after about 0.23 s, but the orb rests until 0.35 s. The comparison
            // is exact, so it needs the tween to finish on 1 itself.
            if (m_tween.m_t == 1.0f && t >= kRestUntil) RequestState(kStateFly);
            break;
        }
        case kStateFly:
            UpdateHoming(dt);
            if (t > kLifetime) m_flags |= kEntityFlag_Dead;
            break;
        case kStateFade:
            // Flips once per update, so the blink rate follows the frame rate.
            m_pAnim->SetVisible(!m_pAnim->m_visible);
            if (t > kFadeTime) m_flags |= kEntityFlag_Dead;
            break;
        case kStateFloat: {
            const float p = m_wobblePhase + t;
            // Sets velocity, not position: integrated, the sines sway the orb over about 0.16
            // units across (2 * 0.4 / 5) and 0.09 up and down (2 * 0.4 / 8.5), without drifting
            // off.
            m_velocity = qzVec3(std::sin(5.0f * p) * 0.4f, std::sin(8.5f * p) * 0.4f, 0.0f);
            break;
        }
        case kStateRegrown:
            m_pAnim->SetVisible(!m_pAnim->m_visible);
            if (t > kRegrowTime) RequestState(kStateFloat);
            break;
        default: break;
    }
}

void LeechOrb::OnStateExit() {
    // Undoes the depth that entering Float has set.
    if (m_stateMachine.GetPreviousState() == kStateFloat) m_pAnim->m_localOffset.z = kDepth;
}

// Works on the angle from the target to the orb, the reverse of the way to fly, so the error is
// near pi in size when the orb is well aimed and near 0 when it flies straight away. With the orb
// at (0, 0), the target at (10, 0) and a heading of 0.5, the error is 0.5 - 3.14 = -2.64, clamped
// to -0.15, and the heading drops to 0.35, nearer the target.
void LeechOrb::UpdateHoming(float dt) {
    qzEntity* target = m_target.Get();
    const qzVec3 at = GetPosition();
    float error = std::atan2(m_velocity.y, m_velocity.x);
    if (target) {
        const qzVec3 there = target->GetPosition();
        error -= std::atan2(at.y - there.y, at.x - there.x);
    }
    // Both angles lie within pi of zero, so their difference is within 2 pi and one correction is
    // enough.
    if (error > kOrbPi) error -= 2.0f * kOrbPi;
    else if (error < -kOrbPi) error += 2.0f * kOrbPi;
    // The first new draw comes 3 s into the flight, later ones a second apart.
    m_retuneTimer -= dt;
    if (m_retuneTimer <= 0.0f) {
        m_retuneTimer = 1.0f;
        m_turnRate = qzRandomRange(0.15f, 0.2f);
        m_speed = qzRandomRange(22.0f, 24.0f);
    }
    // A step per update, not per second.
    m_heading += std::clamp(error, -m_turnRate, m_turnRate);
    // From 0.75 s on this overrides the speed drawn above, rising from 22 to 32 over half a
    // second; a tween value of 0.5 gives 27.
    if (m_kind != kModeHealth && m_stateMachine.GetStateTime() >= kRampStart) {
        m_tween.Advance(dt);
        m_speed = kSpeed + (kDarknessTopSpeed - kSpeed) * m_tween.m_value;
    }
    m_velocity = qzVec3(std::cos(m_heading) * m_speed, std::sin(m_heading) * m_speed, 0.0f);
    // SetTarget accepts other entities, but the cast below and the catch are valid for a player
    // alone.
    if (!target || target->m_objectType != OBJECTTYPE_PLAYER) return;
    auto* player = static_cast<Player*>(target);
    if (player->IsDead()) {
        RequestState(kStateFade);
        return;
    }
    const qzVec3 there = target->GetPosition();
    // A square reach, not a round one: 1.5 off on both axes is a catch although the distance is
    // 2.1.
    if (std::fabs(at.x - there.x) < kCatchReach && std::fabs(at.y - there.y) < kCatchReach) Catch(player);
}

void LeechOrb::Catch(Player* player) {
    // Kinds other than the two darkness ones fall to the default and give health.
    switch (m_kind) {
        case kModeDarkness:
        case kModeDarknessLarge:
            PlayOrbSound(kSoundDarkness, 0.7f);
            player->AddMagic(m_kind == kModeDarkness ? kMagicSmall : kMagicLarge);
            break;
        default:
            player->AddHealth(1);
            PlayOrbSound(kSoundHealth, 1.0f);
            break;
    }
    if (tqEnv* env = static_cast<tqEnv*>(m_env)) {
        if (qzEntity* root = env->GetRootEntity()) {
            AnimEffect* sparkle = AnimEffect::AnimEffectOfKind(env, GetPosition(), kSparkleKind);
            if (sparkle && sparkle->m_pAnim) sparkle->m_pAnim->m_localOffset.z = qzRandomRange(-4.0f, -1.0f);
            if (sparkle) qzEntity::AddChild(root, sparkle);
        }
    }
    m_flags |= kEntityFlag_Dead;
}
