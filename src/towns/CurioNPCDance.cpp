// The curio keeper's dance with his bride, clocked by the dance music: beats on each half second, phases by the
// music's position, a skull rain and six skeleton dancers.
#include <algorithm>
#include <cmath>

#include "combat/Debris.h"
#include "media/ControllerLight.h"
#include "stage/tqWorld.h"
#include "towns/CurioNPC.h"
#include "towns/DanceMoves.h"
#include "towns/SkeletonDancer.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEvent.h"

namespace {
// Runs the dance of the keeper and his bride on the music's position rather than on the state
// clock. UpdateDance reads the position from m_music and hands it to StepDance, which finds the
// beats, looks up the phase in kDanceWindows and, on a beat, swaps phases through EnterDancePhase
// and ExitDancePhase. MoveDancePhase then moves the pair on every step by m_beats, which
// EnterDancePhase sets back to 0 for the phases that count. Phases 9 to 12 also drive
// UpdateDanceShow, whose timers run on from one phase to the next.
constexpr float kDanceEndAfter = 95.0f;
constexpr float kDancersLeaveAfter = 65.0f, kLastDancersLeaveAfter = 67.5f;
constexpr float kSwayLimit = 5.0f, kSwayRate = 6.0f;

// A phase holds while the position is below until. DancePhaseAt takes the first match, so the rows
// must stay in rising order: at 12 s the rows for 3.8 and 11.25 fail and 19.25 gives phase 6.
struct DanceWindow {
    float until;
    int32_t phase;
};
// The phase by music position; from 80 s on no phase moves anyone.
constexpr DanceWindow kDanceWindows[] = {{3.8f, 1},   {11.25f, 3}, {19.25f, 6}, {27.25f, 4},
                                         {35.0f, 7},  {35.5f, 0},  {39.0f, 9},  {52.25f, 10},
                                         {57.0f, 11}, {68.0f, 12}, {80.0f, 13}};

int32_t DancePhaseAt(float p) {
    for (const DanceWindow& window : kDanceWindows) {
        if (p < window.until) return window.phase;
    }
    return 0;
}

float DanceFrac(float x) { return x - std::floor(x); }

// Turns toward the other dancer.
void DanceFaceToward(qzEntity* who, const qzEntity* other) {
    if (who && other) who->FaceTowardX(other->GetPosition().x);
}

void CurioStopWorldMusic() {
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
}
}  // namespace

// The references in m_dancers are kept: UpdateDanceShow counts a dancer that is still alive
// instead of creating a second one in its slot.
void CurioNPC::ResetDanceShow() {
    m_dancersCome = 0;
    m_dancerTimer = 0.5f;
    m_skullRowsFallen = 0;
    m_rainTimer = 0.0f;
}

// When the handle no longer yields a sound there is no clock left, so the dance goes straight to
// its outro.
void CurioNPC::UpdateDance(float dt) {
    qzSoundEvent* music = m_music.Get();
    if (!music) {
        CurioStopWorldMusic();
        RequestState(kState_DanceOutro);
        return;
    }
    StepDance(music->GetPositionSeconds(), dt);
}

void CurioNPC::StepDance(float musicSeconds, float dt) {
    m_previousPosition = m_musicPosition;
    m_musicPosition = musicSeconds + m_startOffset;
    bool beat = false;
    if (m_musicPosition != m_previousPosition) {
        // A beat is the step in which the fraction of a second passes 0.5, so there is one per
        // second: 3.48 to 3.52 is a beat, while 3.98 to 4.02 is not, because the fraction drops
        // from 0.98 to 0.02.
        const float a = DanceFrac(m_previousPosition + m_beatOffset);
        const float b = DanceFrac(m_musicPosition + m_beatOffset);
        beat = a < b && a <= 0.5f && 0.5f <= b;
        if (beat) ++m_beats;
    }
    m_beatOffset = 0.0f;
    const float p = m_musicPosition;
    const int32_t phase = DancePhaseAt(p - m_startOffset);
    NPC* bride = GetBride();

    if (p > kDancersLeaveAfter && beat) {
        for (int32_t i = 0; i < kDancerCount; ++i) {
            if (SkeletonDancer* dancer = GetDancer(i)) dancer->RequestState(SkeletonDancer::kState_DanceOff);
        }
        // The bride stops first, on the beat at 65.5 s. Her idle also brings the keeper's sway to
        // 0 in MoveDancePhase, so he dances on the spot until 67.5 s.
        if (phase == 12 && bride) {
            BridePlay("idle", -1, true);
            bride->FaceLeft();
        }
    }
    if (p > kLastDancersLeaveAfter) {
        for (int32_t i = 3; i < kDancerCount; ++i) {
            if (SkeletonDancer* dancer = GetDancer(i)) dancer->RequestState(SkeletonDancer::kState_DanceOff);
        }
        if (phase == 12) {
            PlayOnce("idle");
            FaceRight();
        }
    }
    // Phases change on beats, so a window's start is rounded up to the next half second: phase 3
    // begins at 4.5 s, not 3.8. The new phase is entered before the old one is left, so an exit
    // must not touch what the new phase has set; from 3 to 6 the bride starts, then the keeper
    // stops.
    if (beat && phase != m_dancePhase) {
        EnterDancePhase(phase);
        ExitDancePhase(m_dancePhase);
        m_dancePhase = phase;
    }
    MoveDancePhase(m_dancePhase, beat, dt);

    // The light climbs in sixtieths through each second and then drops back. At 2.5 s f is 0.5,
    // which gives 14 and 60 for the last two values.
    const float f = float(int32_t(p * 60.0f) % 60) / 60.0f;
    ControllerLight::SetAll(DanceMoves::LightColour(0x04u, uint32_t(4.0f + 20.0f * f), uint32_t(10.0f + 100.0f * f)));

    // The end waits for a beat too, so it comes at 95.5 s.
    if (beat && p > kDanceEndAfter) {
        CurioStopWorldMusic();
        RequestState(kState_DanceOutro);
    }
}

void CurioNPC::EnterDancePhase(int32_t phase) {
    NPC* bride = GetBride();
    switch (phase) {
        case 1:
            Play("bow", 1);
            FaceRight();
            BridePlay("walk", 3);
            break;
        case 3:
            Play("dance1");
            SetDepth(0.8f);
            m_beats = 0;
            m_tween = qzTween();
            m_tween.Init(17, 1.5f);
            break;
        case 4:
            Play("dance4");
            SetDepth(0.8f);
            m_beats = 0;
            FlipFacing();
            break;
        case 6:
            BridePlay("dance1");
            BrideDepth(0.8f);
            m_beats = 0;
            break;
        case 7:
            BridePlay("dance2b");
            BrideDepth(0.8f);
            m_beats = 0;
            if (bride) bride->FlipFacing();
            break;
        case 9:
            Play("raisePose", 1);
            BridePlay("raisePose", 1);
            break;
        case 10:
        case 12:
            Play("dance3");
            SetDepth(kDepthBack);
            BridePlay("dance3");
            BrideDepth(0.8f);
            m_beats = 0;
            // Phase 12 starts with a sway of 2, so the pair moves apart at once; phase 10 starts
            // from rest.
            m_sway = phase == 12 ? 2.0f : 0.0f;
            m_swayDirection = 1.0f;
            break;
        case 11:
            Play("idle");
            BridePlay("idle");
            m_beats = 0;
            // A slot is null when its skeleton has not come yet or has been culled.
            for (int32_t i = 0; i < kDancerCount; ++i) {
                if (SkeletonDancer* dancer = GetDancer(i)) dancer->RequestState(SkeletonDancer::kState_Rise);
            }
            break;
        case 13: m_beats = 0; break;
        default: break;
    }
}

void CurioNPC::ExitDancePhase(int32_t phase) {
    NPC* bride = GetBride();
    switch (phase) {
        case 3:
        case 4:
            Play("idle");
            SetDepth(kDepthBack);
            SetSpeedX(0.0f);
            if (phase == 3 && bride) FaceTowardX(bride->GetPosition().x);
            break;
        case 6:
        case 7:
            BridePlay("idle");
            if (phase == 6) BrideDepth(kDepthBack);
            BrideVelocity(0.0f, 0.0f, true);
            if (phase == 6) DanceFaceToward(bride, this);
            break;
        case 10:
        case 12:
            SetSpeedX(0.0f);
            BrideVelocity(0.0f, 0.0f, true);
            break;
        case 11:
            SetSpeedX(0.0f);
            BrideVelocity(0.0f, 0.0f, true);
            break;
        default: break;
    }
}

// The keeper's or the bride's sequence by the beats of a swaying phase.
void CurioNPC::DanceByBeats(bool keeper) {
    // Below three beats the sequence set on entry keeps running. Beats 3 to 6 give dance2, 7 to 12
    // dance1, and from 13 on dance3.
    const char* sequence = m_beats >= 13 ? "dance3" : m_beats >= 7 ? "dance1" : m_beats >= 3 ? "dance2" : nullptr;
    if (!sequence) return;
    if (keeper) {
        Play(sequence);
        if (m_beats >= 3 && m_beats <= 6) SetDepth(0.8f);
    } else {
        BridePlay(sequence, -1, true);
    }
}

void CurioNPC::MoveDancePhase(int32_t phase, bool beat, float dt) {
    NPC* bride = GetBride();
    const float forward = IsFacingLeft() ? -1.0f : 1.0f;
    const float brideForward = bride && bride->IsFacingLeft() ? -1.0f : 1.0f;
    switch (phase) {
        case 1:
            if (Ended()) Play("idle");
            if (bride && BrideEnded()) BridePlay("idle");
            break;
        case 3:
            if (Playing("idle")) break;
            // m_beats is 0 on entry at 4.5 s and reaches 4 at 8.5 s: four seconds forward, then
            // three seconds back until the phase ends at 11.5 s.
            if (m_beats <= 3) {
                SetSpeedX(forward);
            } else {
                m_tween.Advance(dt);
                SetSpeedX(-forward);
            }
            break;
        case 4:
            if (Playing("idle")) break;
            // This test comes before the beat tests, so a dance5 that ends on the fourth beat is
            // back in dance4 in time to start its second round.
            if (Playing("dance5") && Ended()) Play("dance4");
            if (beat && m_beats == 1 && Playing("dance4")) Play("dance5", 3);
            if (beat && m_beats == 4 && Playing("dance4")) Play("dance5", 2);
            SetSpeedX(m_beats <= 2 ? 0.75f * forward : -0.5f * forward);
            break;
        case 6:
            if (!bride || BridePlaying("idle")) break;
            // She goes left for four seconds and right for four at 2.5 a second, 10 units each
            // way, and so ends about where she began.
            if (m_beats < 4) {
                BrideVelocity(-2.5f, 0.0f, true);
            } else {
                bride->FaceRight();
                BrideDepth(1.9f);
                BrideVelocity(2.5f, 0.0f, true);
            }
            break;
        case 7:
            if (!bride || BridePlaying("idle")) break;
            if (m_beats < 3) {
                BrideVelocity(-1.5f * brideForward, 0.0f, true);
            } else {
                if (BridePlaying("dance2b")) BridePlay("dance2");
                BrideVelocity(0.75f * brideForward, 0.0f, true);
            }
            break;
        case 9: UpdateDanceShow(dt); break;
        case 10:
        case 12: {
            UpdateDanceShow(dt);
            // The step that enters the phase carries a beat with m_beats at 0, so the keeper turns
            // on entry as well as on beats 6 and 12.
            if (beat && m_beats % 6 == 0) FlipFacing();
            float rate = kSwayRate;
            if (phase == 12 && BridePlaying("idle")) {
                rate = 0.0f;
                m_sway = 0.0f;
            }
            m_sway += m_swayDirection * rate * dt;
            // The sway turns on a beat once it is at its limit. From 0 it reaches 5 in about 0.83
            // s and turns on beat 1; the way down to -5 takes about 1.67 s, so it turns again on
            // beat 3, and on every second beat after that.
            if (beat && (m_sway >= kSwayLimit || m_sway <= -kSwayLimit)) m_swayDirection = -m_swayDirection;
            m_sway = std::clamp(m_sway, -kSwayLimit, kSwayLimit);
            if (!Playing("idle")) {
                DanceByBeats(true);
                SetSpeedX(m_sway);
                // The two move in opposite directions at the sway's speed, and they swap draw
                // depths when it changes sign.
                SetDepth(m_sway <= 0.0f ? kDepthBack : 0.8f);
                BrideDepth(m_sway <= 0.0f ? 0.8f : kDepthBack);
            }
            if (bride && !BridePlaying("idle")) {
                DanceByBeats(false);
                BrideVelocity(-m_sway, 0.0f, true);
            } else {
                BrideVelocity(0.0f, 0.0f, true);
            }
            break;
        }
        case 11:
            UpdateDanceShow(dt);
            if (beat && m_beats == 2) {
                Play("bow", 1);
                BridePlay("danceBow", 1);
                FlipFacing();
                if (bride) bride->FlipFacing();
            } else if (beat && m_beats == 13) {
                Play("idle");
                FaceLeft();
                BridePlay("idle");
                if (bride) bride->FaceRight();
                SetSpeedX(0.0f);
                BrideVelocity(0.0f, 0.0f, true);
            } else {
                if (!Playing("idle") && Ended()) Play("idle");
                if (bride && !BridePlaying("idle") && BrideEnded()) BridePlay("idle");
            }
            break;
        case 13:
            if (beat && m_beats == 2) {
                DanceFaceToward(this, bride);
                DanceFaceToward(bride, this);
            } else if (beat && m_beats == 3) {
                Play("danceBow", 1);
                BridePlay("danceBow", 1);
            }
            if (!Playing("idle") && Ended()) Play("idle");
            if (bride && !BridePlaying("idle") && BrideEnded()) BridePlay("idle");
            break;
        default: break;
    }
}

void CurioNPC::UpdateDanceShow(float dt) {
    qzEnv* env = GetEnv();
    const qzGameCamera* camera = env ? env->m_camera : nullptr;
    const qzVec3 target = camera ? camera->GetTarget() : GetPosition();
    m_rainTimer -= dt;
    // Rows come a third of a second apart, so 44 rows of five skulls fall over roughly 14 seconds.
    // The even rows are shifted 2.4 right and 4.8 up, which staggers the pattern.
    if (env && m_rainTimer <= 0.0f && m_skullRowsFallen < kSkullRows) {
        const bool even = (m_skullRowsFallen % 2) == 0;
        for (int32_t k = 0; k < 5; ++k) {
            qzVec3 at(target.x - 16.0f + 6.4f * k, target.y + 12.4f, 0.0f);
            if (even) at += qzVec3(2.4f, 4.8f, 0.0f);
            auto* skull = new Debris(env, qzVec3(0.0f, -10.0f, 0.0f), at, kDebrisSpinningSkull, nullptr);
            qzEntity::AddChild(env->GetRootEntity(), skull);
        }
        ++m_skullRowsFallen;
        m_rainTimer = 1.0f / 3.0f;
    }
    if (!env || m_dancersCome >= kDancerCount) return;
    m_dancerTimer -= dt;
    if (m_dancerTimer > 0.0f) return;
    const int32_t n = m_dancersCome;
    // The first skeleton comes after 0.5 s and the rest two seconds apart. Slots 0 to 2 stand at
    // -6.4, -4.4 and -2.4 from the camera's target; the extra 2.8 puts slots 3 to 5 at 2.4, 4.4
    // and 6.4, leaving the middle free.
    if (!m_dancers[n].Get()) {
        qzVec3 at(target.x - 6.4f + 2.0f * n, target.y + 14.4f, 0.0f);
        if (n >= 3) at.x += 2.8f;
        auto* dancer = new SkeletonDancer(env, at, qzVec3(0.0f, -10.0f, 0.0f), 8.0f);
        if (n % 2 == 0) dancer->FlipFacing();
        qzEntity::AddChild(env->GetRootEntity(), dancer);
        qzEntityRef::Set(&m_dancers[n], dancer);
    }
    ++m_dancersCome;
    m_dancerTimer = 2.0f;
}
