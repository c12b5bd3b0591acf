/*
 * Drives a mirror that spins when hit or slid past and, if kept fast long enough, turns its front
 * for good. Hits come in through m_combat to OnDamaged, slides through Update; both feed one store
 * of energy and time that sets the spin's speed. The states run from Back to Spinning, then either
 * back again or on through Turning to Front, the only one where talking is enabled.
 */
#include "towns/NPCBehaviorGrandmaMirror.h"

#include <algorithm>
#include <cmath>

#include "combat/HitInfo.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kProbeKindTarget = 28, kProbeKindLanding = 29;
constexpr float kNearReach = 4.8f, kNearMax = 0.5f;
constexpr float kSlideReachX = 1.6f, kSlideReachY = 3.2f;
constexpr float kTurnLevel = 1.5f;
constexpr int32_t kSoundSpin = 166, kSoundBack = 170, kSoundRise = 212, kSoundFast = 211;
}  // namespace

NPCBehaviorGrandmaMirror::NPCBehaviorGrandmaMirror(NPC* npc, NPCTalkComponent* talk)
    : NPCStateBehavior(npc, talk), m_combat(this) {
    m_combat.Init(npc->GetEnv(), npc->m_sprite, 1.0f, 4, 0);
    // m_combat is a member of this behaviour but registered with the NPC, so the destructor has to
    // take it off before it goes.
    m_npc->AddComponent(&m_combat, false);
    if (m_talk) {
        m_talk->m_interactHalfWidth = 4.5f;
        m_talk->m_nearMargin = m_talk->m_farMargin = 0.8f;
    }
    const bool turned = m_npc->m_spawnPoint && m_npc->m_spawnPoint->m_objectValues[0] >= 1.0f;
    m_stateMachine.RequestState(turned ? kState_Front : kState_Back);
}

NPCBehaviorGrandmaMirror::~NPCBehaviorGrandmaMirror() {
    if (m_npc) m_npc->RemoveComponent(&m_combat);
}

// Only Back and Spinning answer hits, and the two probe kinds get 0 even then. Once Turning has
// begun, hits can no longer feed the spin.
uint32_t NPCBehaviorGrandmaMirror::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    return (state == kState_Back || state == kState_Spinning) && kind != kProbeKindTarget && kind != kProbeKindLanding
               ? 1u
               : 0u;
}

void NPCBehaviorGrandmaMirror::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

// The spin's time is taken before the cap: a hit at full energy still spins a little longer.
void NPCBehaviorGrandmaMirror::Feed() {
    m_energy += m_energyGain;
    // Energy 2 gives 2 seconds of spin; each feed restarts the full time.
    m_timer = m_duration = m_energy * 0.5f + 1.0f;
    m_energy = std::min(m_energy, kMaxEnergy);
}

void NPCBehaviorGrandmaMirror::OnDamaged(HitInfo&) {
    RequestState(kState_Spinning);
    Feed();
    m_sound.Play(0, kSoundSpin);
}

// Energy holds steady while the time runs and drops to zero with it. Speed fades with the share of
// time left: energy 1 at half time gives 0.5 * 1 * 4 = 2, and it never falls below 0.5.
void NPCBehaviorGrandmaMirror::SpinSpeedStep() {
    if (m_timer > 0.0f) m_timer -= m_dt;
    if (!(m_timer > 0.0f)) m_energy = m_timer = 0.0f;
    m_energy = std::min(m_energy, kMaxEnergy);
    if (qzAnimComponent* sprite = m_npc->m_sprite) {
        sprite->m_speed = std::max(0.5f, m_duration > 0.0f ? m_timer / m_duration * m_energy * 4.0f : 0.0f);
    }
}

void NPCBehaviorGrandmaMirror::Update(float dt) {
    // Kept in a member because OnStateUpdate takes no argument.
    m_dt = dt;
    const bool talking = m_talk && m_talk->m_talking;
    m_wasTalking = talking ? 1 : 0;
    const qzVec3 at = m_npc->GetPosition();
    const qzVec3 offset = PlayerUtil::GetOffsetToNearestPlayer(at);
    const bool near = std::fabs(offset.x) < kNearReach && std::fabs(offset.y) < kNearReach &&
                      std::fabs(offset.z) < kNearReach;
    // Counts up while a player is near and down otherwise, so a full change takes half a second
    // either way.
    m_nearness = std::clamp(m_nearness + (near ? dt : -dt), 0.0f, kNearMax);
    // The reaper sliding past feeds the spin every frame it is in reach.
    const Player* first = PlayerUtil::GetPlayer(0);
    const bool sliding = first && first->GetState() == kSlideState &&
                         std::fabs(first->GetPosition().x - at.x) < kSlideReachX &&
                         std::fabs(first->GetPosition().y - at.y) < kSlideReachY;
    if (sliding) {
        m_slide += dt;
        // Sound and state change belong to the first frame of a slide; after that m_slide above
        // zero makes the Spinning state feed itself.
        if (GetState() == kState_Back) {
            m_sound.Play(0, kSoundSpin);
            RequestState(kState_Spinning);
        }
    } else {
        m_slide = 0.0f;
    }
    m_stateMachine.Update(dt);
    m_sound.Update(dt);
}

void NPCBehaviorGrandmaMirror::OnStateEnter() {
    qzAnimComponent* sprite = m_npc->m_sprite;
    const int32_t prev = m_stateMachine.m_prevState;
    switch (GetState()) {
    case kState_Back:
        if (sprite) sprite->Play("idleBack", -1, 1.0f, true);
        if (m_talk) m_talk->m_interactionDisabled = 1;
        if (prev == kState_Spinning) m_sound.Play(0, kSoundBack);
        break;
    case kState_Spinning:
        if (sprite) {
            sprite->Play("spin", -1, 1.0f, true);
            sprite->SetFrame(9);
        }
        if (m_talk) m_talk->m_interactionDisabled = 1;
        m_spinLevel = 0.0f;
        break;
    case kState_Turning:
        if (sprite) sprite->SetSequence("spinGranny");
        break;
    case kState_Front:
        if (m_talk) m_talk->m_interactionDisabled = 0;
        // Arriving from a spin shows the full idle with a sound; a mirror that starts turned shows
        // idleFront silently.
        if (prev == kState_Turning) {
            if (sprite) sprite->Play("idle", -1, 1.0f, true);
            m_sound.Play(0, kSoundBack);
            // Above kNearMax on purpose of the clamp in Update, which brings it to 0.5 next frame,
            // so she starts fully turned even with nobody near.
            m_nearness = 1.0f;
        } else if (sprite) {
            sprite->Play("idleFront", -1, 1.0f, true);
        }
        m_turnSoundPlayed = 0;
        break;
    default: break;
    }
    if (sprite) sprite->Update(0.0f);
}

void NPCBehaviorGrandmaMirror::OnStateUpdate() {
    qzAnimComponent* sprite = m_npc->m_sprite;
    const float dt = m_dt;
    switch (GetState()) {
    case kState_Spinning: {
        if (m_slide > 0.0f) Feed();
        SpinSpeedStep();
        const float before = m_spinLevel;
        // The level gains 1 per second at energy 1 or more and loses 2 per second below it, so a
        // lapse of half a second costs a full second of fast spinning.
        if (m_energy >= 1.0f) m_spinLevel += dt;
        else if (m_spinLevel > 0.0f) m_spinLevel = std::max(0.0f, m_spinLevel - 2.0f * dt);
        // Comparing the level before and after plays each sound on the crossing only, not on every
        // frame above it.
        if (before <= 0.0f && m_spinLevel > 0.0f) m_sound.Play(0, kSoundRise);
        if (before <= kTurnLevel && m_spinLevel > kTurnLevel) m_sound.Play(0, kSoundFast);
        if (m_spinLevel > kTurnLevel) {
            if (sprite) sprite->SetSequence("spin");
            RequestState(kState_Turning);
            break;
        }
        if (m_spinLevel > 0.0f && sprite) {
            // Swaps the two sequences every 8/240 of a second of level: 0.01 gives 2, the granny;
            // 0.06 gives 14, the plain spin.
            const bool granny = (int32_t(m_spinLevel * 240.0f) % 16) < 8;
            const char* name = granny ? "spinGranny" : "spin";
            if (!sprite->IsSequence(name)) sprite->SetSequence(name);
        }
        // Waiting for frame 8 as well as the spent timer makes the spin stop at a fixed point of
        // its turn; a feed before that keeps it going.
        if (!(m_timer > 0.0f) && sprite && sprite->GetFrameIndex() == 8) RequestState(kState_Back);
        break;
    }
    case kState_Turning:
        SpinSpeedStep();
        // No energy is needed any more: the spin just runs down and ends in Front at frame 2.
        if (!(m_timer > 0.0f) && sprite && sprite->GetFrameIndex() == 2) RequestState(kState_Front);
        break;
    case kState_Front: {
        // The pose is held during a talk, though Update goes on counting the nearness.
        if (m_talk && m_talk->m_talking) {
            m_turnSoundPlayed = 0;
            break;
        }
        const int32_t k = int32_t(m_nearness * 240.0f) % 14;
        const char* name;
        if (m_nearness >= kNearMax) {
            name = "idle";
            m_turnSoundPlayed = 0;
        } else if (m_nearness <= 0.0f) {
            name = "idleFront";
            m_turnSoundPlayed = 0;
        } else {
            if (!m_turnSoundPlayed) m_sound.Play(0, kSoundFast);
            m_turnSoundPlayed = 1;
            // Between the two ends the poses flicker: nearness 0.02 gives k 4 and idle, 0.04 gives
            // 9 and idleFront.
            name = k < 7 ? "idle" : "idleFront";
        }
        if (sprite && !sprite->IsSequence(name)) sprite->SetSequence(name);
        break;
    }
    default: break;
    }
}
