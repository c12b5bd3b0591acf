/*
 * Drives a skeleton that rises when a player comes near and crumbles again when left alone, and a
 * door that opens after his first talk. The pose runs through the state machine: lying, rumbling,
 * rising, standing, collapsing and back to lying. The door runs beside it in Update, on a tween
 * and a flag in the save, so neither waits for the other. Each pose group needs its own animation
 * bank, which must be swapped in before its sequences are played.
 */
#include "towns/NPCBehaviorImVorozer.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"

namespace {
SaveSlotRecord& SkeletonSlot() { return SaveManager::Get()->GetActiveRecord(); }
constexpr float kOpeningTime = 0.5f;
constexpr float kJitterIntensity = 20.0f, kJitterTime = 0.5f, kJitterScale = 0.04f;
constexpr uint32_t kJitterFrames = 6;
constexpr uint32_t kCollapseHitFrame = 3;
constexpr float kRiseStepAt = 0.2f;
}  // namespace

uint32_t NPCBehaviorImVorozer::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorImVorozer::NPCBehaviorImVorozer(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env)
    : m_npc(npc), m_talk(talk), m_anim(anim), m_env(env), m_stateMachine(this) {
    SwapBank(false);
    m_stateMachine.RequestState(kState_Lying);
    m_doorCollision = StageLayer::FindCollision(env, kDoorCollision, npc ? npc->m_spawnPoint : nullptr);
    m_doorLayer = StageLayer::Find(env, kDoorLayer, npc ? npc->m_spawnPoint : nullptr);
    if (qzLayerManager* layers = env ? env->GetLayerManager() : nullptr; layers && m_doorLayer >= 0) {
        // Start and target begin equal, so placing the door on every update leaves it where the
        // level put it until an opening changes the target.
        m_doorStart = m_doorTarget = layers->GetLayerPosition(m_doorLayer);
    }
    if (DoorOpen()) {
        // A door already opened in this save has both ends at the open height, so it lands there
        // whatever the tween holds.
        m_doorStart.y = m_doorTarget.y = kDoorOpenY;
        PlaceDoor();
        LetThroughDoor();
    }
    m_doorTween.Init(qzTween::kLinear, 1.0f);
    // Marks the tween as finished, so nothing moves until a talk's end starts it again.
    m_doorTween.m_t = 1.0f;
    m_doorTween.m_value = 1.0f;
}

bool NPCBehaviorImVorozer::DoorOpen() const { return (SkeletonSlot().uDialogueFlags & kDoorOpenBit) != 0; }

void NPCBehaviorImVorozer::SwapBank(bool standing) {
    if (!m_anim) return;
    qzTexture* palette = PaletteManager::Exists() ? PaletteManager::Get()->GetPalette(kPalette, false) : nullptr;
    m_anim->SetAnb(standing ? kStandingBank : kCrumbledBank, palette);
}

void NPCBehaviorImVorozer::LetThroughDoor() const { StageLayer::SetCollisionFilter(m_env, m_doorCollision, 0, 0); }

void NPCBehaviorImVorozer::PlaceDoor() const {
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    if (!layers || m_doorLayer < 0) return;
    const float t = m_doorTween.m_value;
    // Straight blend between the two ends: from y 2 to y 10, a tween value of 0.25 gives 4.
    layers->SetLayerPosition(m_doorLayer, m_doorStart + (m_doorTarget - m_doorStart) * t);
}

void NPCBehaviorImVorozer::Shake(float intensity, float duration) const {
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

bool NPCBehaviorImVorozer::HeroNear() const {
    const Player* hero = PlayerUtil::GetNearestActivePlayer(m_npc->GetPosition());
    // Only the horizontal distance counts, so a player far above or below still wakes him. With no
    // active player the answer is false.
    return hero && std::fabs(hero->GetPosition().x - m_npc->GetPosition().x) < kWakeReach;
}

void NPCBehaviorImVorozer::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Collapsing:
        if (m_anim) {
            m_anim->Play("crumbleIntro", 1, 1.0f, true);
            // The jitter in OnStateUpdate is added to this saved offset, which is put back once
            // the shaking frames are over.
            m_savedOffset = m_anim->m_localOffset;
            m_lastFrame = m_anim->GetFrameIndex();
        }
        m_jitter.SetIntensity(kJitterIntensity);
        m_jitter.SetDuration(kJitterTime);
        m_sound.Play(0, kSoundCollapse);
        break;
    case kState_Lying:
        if (m_anim) m_anim->Play("crumbleIdle", -1, 1.0f);
        m_awayTimer = kAwayTime;
        break;
    case kState_Rumbling:
        if (m_anim) m_anim->Play("crumbleRumble", -1, 1.0f);
        m_sound.Play(0, kSoundRumble);
        // The ground shakes only while the door is still shut; later risings keep the sound alone.
        if (!DoorOpen()) Shake(kRumbleShakeIntensity, kRumbleShakeTime);
        break;
    case kState_Rising:
        if (m_anim) m_anim->Play("crumbleOutro", 1, 1.0f, true);
        m_sound.Play(0, kSoundRise);
        break;
    case kState_Standing:
        SwapBank(true);
        if (m_anim) m_anim->Play("idle", -1, 1.0f);
        m_awayTimer = kAwayTime;
        break;
    default: break;
    }
    if (m_anim) m_anim->Update(0.0f);
}

void NPCBehaviorImVorozer::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (m_stateMachine.GetState()) {
    case kState_Collapsing:
        if (!m_anim) {
            m_stateMachine.RequestState(kState_Lying);
            break;
        }
        // Frames 0 to 5 shake. The jitter is scaled down, so an offset of 10 moves the sprite by
        // 0.4.
        if (m_anim->GetFrameIndex() < kJitterFrames) {
            m_jitter.Update(dt);
            const qzVec3& j = m_jitter.GetOffset();
            m_anim->m_localOffset = qzVec3(m_savedOffset.x + kJitterScale * j.x, m_savedOffset.y + kJitterScale * j.y,
                                           m_savedOffset.z);
        } else {
            m_anim->m_localOffset = m_savedOffset;
        }
        // The bones hit the ground as the third frame comes up.
        if (m_anim->IsPlaying() && m_anim->GetFrameIndex() == kCollapseHitFrame && m_lastFrame != kCollapseHitFrame) {
            m_sound.Play(0, kSoundCollapseHit);
        }
        // Stored after the test above, which fires only on the change to the hit frame; a frame
        // lasting several updates therefore sounds once.
        m_lastFrame = m_anim->GetFrameIndex();
        if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Lying);
        break;
    case kState_Lying:
        if (HeroNear()) {
            SwapBank(false);
            m_stateMachine.RequestState(kState_Rumbling);
        }
        break;
    case kState_Rumbling:
        if (m_stateMachine.GetStateTime() > kRumbleTime) m_stateMachine.RequestState(kState_Rising);
        break;
    case kState_Rising:
        // Tests for the moment 0.2 seconds is passed, so the step sounds once in each rise.
        if (m_stateMachine.HasStateTimeCrossed(kRiseStepAt)) m_sound.Play(0, kSoundRiseStep);
        if (!m_anim || !m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Standing);
        break;
    case kState_Standing:
        if (HeroNear()) {
            // Any return within reach restarts the full wait, so he crumbles only after an
            // unbroken absence of kAwayTime.
            m_awayTimer = kAwayTime;
        } else {
            m_awayTimer -= dt;
            if (m_awayTimer <= 0.0f) {
                SwapBank(false);
                m_stateMachine.RequestState(kState_Collapsing);
            }
        }
        break;
    default: break;
    }
}

void NPCBehaviorImVorozer::Update(float dt) {
    // A talk's end opens the door, once per save.
    if (m_talk && m_talk->m_talking) {
        m_wasTalking = 1;
    } else if (m_wasTalking) {
        // Must be checked before the bit is set below, or the opening would never play.
        if (!DoorOpen()) {
            Shake(kDoorShakeIntensity, kDoorShakeTime);
            m_sound.Play(0, kSoundDoorOpen);
            m_doorTween.Init(qzTween::kLinear, kOpeningTime);
            m_doorOpening = 1;
            // The way is clear as soon as the door starts to move, not when it lands.
            LetThroughDoor();
            m_doorTarget.y = kDoorOpenY;
        }
        // Saved at the start of the half-second opening, so leaving midway still finds the door
        // open next time.
        SkeletonSlot().uDialogueFlags |= kDoorOpenBit;
        m_wasTalking = 0;
    }
    m_doorTween.Advance(dt);
    PlaceDoor();
    // The tween also counts as done when idle, so m_doorOpening is what limits the landing shake
    // and sound to one real opening.
    if (m_doorOpening && m_doorTween.IsDone()) {
        Shake(kDoorShakeIntensity, kDoorLandShakeTime);
        m_sound.Play(0, kSoundDoorLand);
        m_doorOpening = 0;
    }
    // Repeated on each update while the door is open, which covers both a door opened just now and
    // one opened in an earlier visit.
    if (DoorOpen() && m_talk) m_talk->SetOverrideKey(kOutroLine, 1);
    m_stateMachine.Update(dt);
    m_sound.Update(dt);
}
