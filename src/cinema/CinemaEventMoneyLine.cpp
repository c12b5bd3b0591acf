/*
 * Stages a queue that shuffles forward, a sack throw, and a walk-off. The states run gather, then
 * prepare and walk three times over, prepare once more, throw, and leave. PrepareWalks fills
 * parallel arrays of start, end, delay and tween, indexed like m_line, and Walk plays them back
 * each update, both for the shuffles and for the leaving. m_front is also an entry of the queue,
 * so its walk-off uses the same arrays with its own entry overwritten.
 */
#include "cinema/CinemaEventMoneyLine.h"

#include <algorithm>
#include <cmath>

#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "combat/SparkleComponent.h"
#include "objects/CoinSack.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace {
constexpr const char* kName = "Money line scene";
const qzVec3 kStep(2.4f, 0.0f, 0.0f);
constexpr float kPrepareStay = 0.5f;
constexpr float kThrowAt = 0.05f;
constexpr float kCatchDistance = 1.05f;
const qzVec3 kSackVelocity(-8.0f, 8.5f, 0.0f);
constexpr int32_t kSackKind = 2;
constexpr uint32_t kDonatedShadowKid = 0x40;
constexpr float kKidShift = 1.6f;
constexpr float kLeaveShift = -32.0f;
constexpr float kLeaveDelay = 0.25f;
constexpr float kLeaveTime = 5.0f;
constexpr float kFollowStart = 1.0f;
}  // namespace

CinemaEventMoneyLine::CinemaEventMoneyLine(CameraController* owner, tqEnv* env) : CinemaEventStateDriven(owner, env) {
    for (qzTween& tween : m_walkTweens) tween = FinishedCinemaTween();
    m_stateMachine.RequestState(kState_Gather);
}

void CinemaEventMoneyLine::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

// The last delay is read before the loop because the loop overwrites it. Delays of 0.1, 0.3 and
// 0.4 become shares of 0.25, 0.75 and 1, so 0.55, 1.65 and 2.2 s; a delay above the last one is
// clamped to 2.2 as well.
void CinemaEventMoneyLine::NormaliseDelays(float* delays, int32_t count) {
    if (count <= 0) return;
    const float last = delays[count - 1];
    for (int32_t i = 0; i < count; ++i) {
        const float ratio = last == 0.0f ? 1.0f : std::clamp(delays[i] / last, 0.0f, 1.0f);
        delays[i] = ratio * kSpread;
    }
}

void CinemaEventMoneyLine::Gather() {
    // Reset because the gather state calls this again on each update until somebody is in the
    // queue.
    m_lineCount = 0;
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    SaveManager* saves = SaveManager::GetIfExists();
    const bool donated = saves && (saves->GetActiveRecord().uDonation & kDonatedShadowKid) != 0;
    auto append = [this](NPC* npc) {
        // NPCs beyond kMaxLine are left out of the queue. The order is the one FindNpcs returns,
        // and it decides whose delay counts as the last.
        if (m_lineCount < kMaxLine) m_line[m_lineCount++] = VignetteCast::Keep(npc);
    };
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        if (npc->IsNamed("moneyLine")) {
            append(npc);
        } else if (npc->IsNamed("manny")) {
            append(npc);
            // Without a save manager the donation counts as not made, so the sprite is swapped
            // then too.
            if (!donated && npc->m_sprite) {
                npc->m_sprite->SetAnb("NPCs/shadowKid.anb");
                npc->m_sprite->Play("idle", -1, 1.0f);
            }
        } else if (npc->IsNamed("mannyKid")) {
            append(npc);
            npc->SetPosition(npc->GetPosition() + qzVec3(qzRandomRange(-kKidShift, kKidShift), 0.0f, 0.0f));
        } else if (npc->IsNamed("treasure")) {
            m_treasure = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("moneyFront")) {
            m_front = npc;
            append(npc);
        }
    }
}

void CinemaEventMoneyLine::PrepareWalks(float s) {
    for (int32_t i = 0; i < m_lineCount; ++i) {
        m_walkFrom[i] = m_line[i]->GetPosition();
        m_walkTo[i] = m_walkFrom[i] + kStep;
        // Each step adds between -0.1 and 0.3 s, about 0.1 on average, so an NPC can now and then
        // start before the one ahead of it in the array.
        s += qzRandomFloat(1.0f) * 0.4f - 0.1f;
        m_walkDelays[i] = s;
        VignetteCast::InitUnit(m_walkTweens[i], qzTween::kQuad * 4 + qzTween::kInOut, qzRandomFloat(1.0f) * 0.5f + 0.5f);
    }
}

// An NPC first counts down its delay, then follows its tween. The result is true only on an update
// in which no delay was pending and every tween was done.
bool CinemaEventMoneyLine::Walk(bool animateFront) {
    const float dt = m_stateMachine.m_lastDt;
    bool arrived = true;
    for (int32_t i = 0; i < m_lineCount; ++i) {
        NPC* npc = m_line[i];
        if (m_walkDelays[i] > 0.0f) {
            m_walkDelays[i] -= dt;
            arrived = false;
            continue;
        }
        qzTween& tween = m_walkTweens[i];
        tween.Advance(dt);
        // While leaving, the front keeps its "walkCoins" animation instead of being given a gait
        // or an idle.
        const bool animate = animateFront || npc != m_front;
        if (!tween.IsDone()) {
            arrived = false;
            if (animate) {
                const char* gait = "walk";
                // The first of these the sprite has is used; "walk" is for those with none.
                for (const char* run : {"run", "shootUpRun", "run1"}) {
                    if (npc->m_sprite && npc->m_sprite->HasSequence(run)) {
                        gait = run;
                        break;
                    }
                }
                VignetteCast::PlayLoop(npc, gait);
            }
        } else if (animate) {
            VignetteCast::PlayLoop(npc, "idle");
        }
        // Set from the stored end points rather than moved by a step, so nothing accumulates over
        // the walk.
        npc->SetPosition(m_walkFrom[i] + (m_walkTo[i] - m_walkFrom[i]) * tween.m_value);
    }
    return arrived;
}

void CinemaEventMoneyLine::UpdateTreasure() {
    if (VignetteCast::Sprite(m_treasure) && VignetteCast::Finished(m_treasure)) VignetteCast::PlayLoop(m_treasure, "typing");
}

void CinemaEventMoneyLine::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Prepare:
        PrepareWalks(0.0f);
        // Only the shuffles are normalised; the leaving queue keeps its raw delays.
        NormaliseDelays(m_walkDelays, m_lineCount);
        break;
    case kState_Throw: VignetteCast::PlayLoop(m_front, "handOut"); break;
    case kState_Leave: {
        if (qzEntity* sack = m_sack.Get()) sack->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&m_sack, nullptr);
        // Must come before the front's own values below, since it writes every entry, the front's
        // included. The running sum starts at 1 s, so the followers set off after the front's 0.25
        // s.
        PrepareWalks(kFollowStart);
        if (!m_front) break;
        const qzVec3 at = m_front->GetPosition();
        m_front->AddComponent(new SparkleComponent(10, m_pEnv, at.x, at.y, at.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
        VignetteCast::PlayLoop(m_front, "walkCoins");
        for (int32_t i = 0; i < m_lineCount; ++i) {
            if (m_line[i] != m_front) continue;
            // Added to the ordinary step: 2.4 - 32 = -29.6 units in 5 s, at an even speed.
            m_walkTo[i].x += kLeaveShift;
            m_walkDelays[i] = kLeaveDelay;
            VignetteCast::InitUnit(m_walkTweens[i], qzTween::kLinear, kLeaveTime);
        }
        m_front->FlipFacing();
        break;
    }
    default: break;
    }
}

void CinemaEventMoneyLine::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_Gather:
        Gather();
        if (m_lineCount > 0) Request(kState_Prepare);
        break;
    case kState_Prepare:
        // After the last shuffle the front holds out its hand during the pause, before the throw
        // state begins.
        if (m_shuffleCount == kShuffles) VignetteCast::PlayLoop(m_front, "handOut");
        if (t > kPrepareStay) {
            // The hand-out needs the front NPC and the thrower; without them the queue just stands.
            const bool cast = m_front && m_treasure;
            if (!cast) VignetteCast::LogMissing(m_loggedFront, kName, "NPC \"moneyFront\" or \"treasure\"");
            if (m_shuffleCount < kShuffles) Request(kState_Walk);
            else if (cast) Request(kState_Throw);
        }
        break;
    case kState_Walk:
        if (Walk(true)) {
            Request(kState_Prepare);
            // Counts finished walks; at three, the next prepare state leads to the throw instead
            // of another walk.
            ++m_shuffleCount;
        }
        break;
    case kState_Throw: {
        if (m_stateMachine.HasStateTimeCrossed(kThrowAt)) VignetteCast::PlayOnce(m_treasure, "throw");
        qzAnimComponent* sprite = m_treasure->m_sprite;
        const qzVec3 p = sprite ? sprite->GetPropertyPoint("throw") : qzVec3();
        qzEntity* sack = m_sack.Get();
        // Tested before a new sack is made, so a sack can be caught from the next update at the
        // earliest. Only the distance along x counts.
        if (sack && std::abs(sack->GetPosition().x - m_front->GetPosition().x) < kCatchDistance) Request(kState_Leave);
        // A zero point means there is no throw point to use, and a missing sprite gives zero as
        // well, which keeps the sprite from being used when null.
        if (!(p == qzVec3()) && sprite->IsPlaying()) {
            auto* made = new CoinSack(m_pEnv, m_treasure->GetPosition() + p, kSackVelocity, kSackKind);
            made->m_cullMode = 0;
            qzEntity::AddChild(m_pEnv->GetRootEntity(), made);
            qzEntityRef::Set(&m_sack, made);
        }
        UpdateTreasure();
        break;
    }
    case kState_Leave:
        UpdateTreasure();
        Walk(false);
        break;
    default: break;
    }
}
