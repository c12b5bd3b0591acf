/*
 * Scripts an actor that laughs, rises and then hovers with a bob while other vehicles are
 * released. Entering a state finds the cast, starts animations and sets up tweens; updating it
 * moves the actor and requests the next state once a time or a tween has run out. m_target links
 * the two motions: the rise ends there and the bob swings about it. Both go through Place.
 */
#include "cinema/CinemaTween.h"
#include "cinema/CinemaEventPraise.h"

#include "bosses/PropellerOstrelBoat.h"
#include "objects/FlyingSkiff.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntityBody.h"
#include "qzGameCamera.h"

namespace {
constexpr int32_t kMaxNpcs = 30;
constexpr int32_t kMaxSkiffs = 256;
constexpr float kLaughTime = 1.0f;
constexpr float kRiseTime = 1.8f;
const qzVec3 kRise(1.6f, 6.4f, 0.0f);
constexpr float kShakeAt = 0.4f;
constexpr float kShake = 3.0f;
constexpr float kShakeTime = 4.0f;
constexpr float kPraiseAt = 11.0f;
constexpr float kSampleStep = 1.0f / 60.0f;

void Play(NPC* npc, const char* sequence, int32_t loops) {
    if (npc && npc->m_sprite) npc->m_sprite->Play(sequence, loops, 1.0f);
}


// The tween restarted at the time its value first reaches the half.
void StartAtHalf(qzTween& tween) {
    // Uses the curve and duration already set, so Init has to come first.
    tween.m_t = tween.FindTimeForValue(0.5f, kSampleStep);
    tween.m_value = tween.m_previous = 0.5f;
}
}  // namespace

CinemaEventPraise::CinemaEventPraise(CameraController* owner, tqEnv* env)
    : CinemaEventStateDriven(owner, env), m_bobTween(FinishedCinemaTween()), m_moveX(FinishedCinemaTween()), m_moveY(FinishedCinemaTween()) {
    m_stateMachine.RequestState(kState_Find);
    InitBob();
}

void CinemaEventPraise::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

// Takes only x and y from the argument. An actor with physics is put at z 0, any other keeps its
// own z.
void CinemaEventPraise::Place(const qzVec3& at) {
    const qzVec3 own = m_actor->GetPosition();
    m_actor->SetPosition(qzVec3(at.x, at.y, m_actor->m_physics ? 0.0f : own.z));
}

void CinemaEventPraise::InitBob() {
    m_bobFalling = false;
    m_bob = 0.0f;
    m_bobTween.m_start = 0.0f;
    m_bobTween.m_change = 1.0f;
    m_bobTween.Init(qzTween::kSine * 4 + qzTween::kOut, kBobHalf);
    StartAtHalf(m_bobTween);
}

void CinemaEventPraise::UpdateBob() {
    m_bobTween.Advance(m_stateMachine.m_lastDt);
    if (m_bobTween.IsDone()) {
        // Later swings use a curve eased at both ends; only the first, which starts midway, uses
        // the ease-out from InitBob.
        m_bobTween.Init(qzTween::kSine * 4 + qzTween::kInOut, kBobHalf);
        m_bobFalling = !m_bobFalling;
    }
    const float v = m_bobTween.m_value;
    // Maps the tween from 0..1 to -0.8..0.8, upside down while falling. Rising, 0 gives -0.8, 0.5
    // gives 0 and 1 gives 0.8; the falling swing then starts at 0.8, so there is no jump at the
    // turn. kBobHalf is also the tween's duration, which makes a full cycle 1.6 s.
    m_bob = m_bobFalling ? kBobHalf - 2.0f * kBobHalf * v : 2.0f * kBobHalf * v - kBobHalf;
}

void CinemaEventPraise::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    // The search happens only on entry, and the update has no case for this state, so without
    // "prQ" the scene stays here.
    case kState_Find: {
        qzEntity* found[kMaxNpcs];
        const uint32_t count = m_pEnv->GetEntitiesByType(OBJECTTYPE_NPC, found, kMaxNpcs);
        for (uint32_t i = 0; i < count; ++i) {
            NPC* npc = static_cast<NPC*>(found[i]);
            if (npc->IsNamed("prQ")) {
                m_actor = npc;
                m_start = m_target = npc->GetPosition();
                // The loop goes on after the request, so "edge" is found wherever it stands in the
                // list.
                Request(kState_Laugh);
            } else if (npc->IsNamed("edge")) {
                m_edge = npc;
            }
        }
        if (!m_actor) qzLog("Praise scene: no NPC \"prQ\"; the scene stays still\n");
        if (!m_edge) qzLog("Praise scene: no NPC \"edge\"; its praise is skipped\n");
        break;
    }
    case kState_Laugh: Play(m_actor, "attackLaugh", -1); break;
    case kState_Rise:
        Play(m_actor, "flyingIdle", -1);
        m_moveX.Init(qzTween::kQuad * 4 + qzTween::kInOut, kRiseTime);
        m_moveY.Init(qzTween::kQuad * 4 + qzTween::kInOut, kRiseTime);
        m_start = m_actor->GetPosition();
        m_target = m_start + kRise;
        break;
    case kState_Hover: {
        Play(m_actor, "summonLoop", -1);
        // At the half the bob is 0, so the hover begins exactly at m_target, where the rise ended.
        StartAtHalf(m_bobTween);
        qzEntity* skiffs[kMaxSkiffs];
        const uint32_t count = m_pEnv->GetEntitiesByType(OBJECTTYPE_FLYING_SKIFF, skiffs, kMaxSkiffs);
        // Lets go of the skiffs that were waiting for this moment.
        for (uint32_t i = 0; i < count; ++i) static_cast<FlyingSkiff*>(skiffs[i])->m_heldForCue = false;
        PropellerOstrelBoat::ReleaseFlyby(m_pEnv);
        break;
    }
    default: break;
    }
}

void CinemaEventPraise::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_Laugh:
        if (t > kLaughTime) Request(kState_Rise);
        break;
    case kState_Rise:
        // Placed before the tweens advance, so the first update shows the start point; the final
        // point is set by the hover.
        Place(qzVec3(m_start.x + (m_target.x - m_start.x) * m_moveX.m_value,
                     m_start.y + (m_target.y - m_start.y) * m_moveY.m_value, 0.0f));
        m_moveX.Advance(m_stateMachine.m_lastDt);
        m_moveY.Advance(m_stateMachine.m_lastDt);
        // Both tweens have the same duration, so one stands for both.
        if (m_moveY.IsDone()) Request(kState_Hover);
        break;
    case kState_Hover:
        UpdateBob();
        Place(m_target + qzVec3(0.0f, m_bob, 0.0f));
        if (m_stateMachine.HasStateTimeCrossed(kShakeAt) && m_pEnv->m_camera) m_pEnv->m_camera->AddShake(kShake, kShakeTime);
        if (m_edge) {
            if (m_stateMachine.HasStateTimeCrossed(kPraiseAt)) Play(m_edge, "praiseIntro", 1);
            // The intro plays once, so running out of loops is the cue for the endless idle.
            if (m_edge->m_sprite && m_edge->m_sprite->GetLoopsLeft() == 0) Play(m_edge, "praiseIdle", -1);
        }
        break;
    default: break;
    }
}
