/*
 * Scripts an actor that hovers, dashes back and forth with strikes, and then summons. Update finds
 * the actor on one update, arms it through Start on another, and from then on picks hover or Dash
 * by m_time. Dash has no state variable of its own: the sprite's current sequence says what comes
 * next, and m_dashCount says how often it has struck. The ball and the crowd are cued by time,
 * once each.
 */
#include "cinema/CinemaEventMonaJazzHands.h"

#include <cmath>

#include "cinema/VignetteCast.h"
#include "combat/CombatCore.h"
#include "objects/BallToy.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"

namespace {
constexpr float kDashLength = 19.2f;
constexpr float kFirstDash = 0.9f;
constexpr float kNextDash = 0.9333333f;
constexpr float kBallTime = 8.2f;
// Six whole hover periods of 1.5 s, so the sine is back near zero when the first dash takes over.
constexpr float kHoverEnd = 9.0f;
constexpr float kHoverHeight = 0.8f;
constexpr float kHoverRate = 4.0f * 3.14159265f / 3.0f;  // a period of 1.5 s
constexpr float kCrowdTime = 13.5f;
constexpr uint8_t kStrikes = 3;
constexpr uint32_t kAttackKind = 2;

void InitDash(qzTween& tween, float duration) { VignetteCast::InitUnit(tween, qzTween::kCubic * 4 + qzTween::kIn, duration); }
}  // namespace

void CinemaEventMonaJazzHands::Start() {
    m_started = true;
    m_actor->m_cullMode = 0;
    m_pCombat = VignetteCast::ArmActor(m_actor, m_pEnv, kAttackKind, 5);
    m_pCombat->GetAttackHitInfo().desc.rehitTime = 0.4f;
    InitDash(m_dash, kFirstDash);
    m_from = m_actor->GetPosition();
    // The end point of the first dash, and its y also serves as the resting height of the hover.
    m_to = m_from - qzVec3(kDashLength, 0.0f, 0.0f);
}

// Follows the chain attack, attackMove, attack and so on, then summonIntro and summonClosed after
// the third strike. The tween advances only when none of the sequences tested first is playing.
void CinemaEventMonaJazzHands::Dash(float dt) {
    qzAnimComponent* sprite = m_actor->m_sprite;
    if (sprite && sprite->IsSequence("summonClosed")) return;
    if (sprite && sprite->IsSequence("summonIntro")) {
        if (sprite->GetLoopsLeft() == 0) sprite->Play("summonClosed", -1, 1.0f);
        return;
    }
    if (sprite && sprite->IsSequence("attack")) {
        if (sprite->GetLoopsLeft() != 0) return;
        if (m_dashCount >= kStrikes) {
            sprite->Play("summonIntro", 4, 1.0f);
            return;
        }
        sprite->Play("attackMove", -1, 1.0f);
        m_from = m_actor->GetPosition();
        const qzVec3 step(kDashLength, 0.0f, 0.0f);
        // The count has already gone up here: after one dash it is odd and the next goes right,
        // after two it goes left. From x 0 the stops are -19.2, 0 and -19.2.
        m_to = (m_dashCount & 1) ? m_from + step : m_from - step;
        InitDash(m_dash, kNextDash);
        return;
    }
    if (m_dashCount >= kStrikes) return;  // a sprite-less actor has no strike to finish: it rests after three
    m_dash.Advance(dt);
    m_actor->SetPosition(m_from + (m_to - m_from) * m_dash.m_value);
    if (!m_dash.IsDone()) return;
    ++m_dashCount;
    // Switched off as the third dash ends, so the strike that follows plays without an active
    // attack.
    if (m_dashCount == kStrikes) m_pCombat->SetAttackActive(false);
    if (sprite) sprite->Play("attack", 1, 1.0f);
    m_actor->FlipFacing();
    if (!sprite && m_dashCount < kStrikes) {
        m_from = m_actor->GetPosition();
        const qzVec3 step(kDashLength, 0.0f, 0.0f);
        m_to = (m_dashCount & 1) ? m_from + step : m_from - step;
        InitDash(m_dash, kNextDash);
    }
}

void CinemaEventMonaJazzHands::Update(float dt) {
    m_time += dt;
    if (!m_actor) {
        NPC* npcs[VignetteCast::kMaxNpcs] = {};
        const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
        for (uint32_t i = 0; i < count; ++i) {
            if (npcs[i]->IsNamed("tq")) m_actor = npcs[i];
        }
        return;
    }
    if (!m_started) {
        Start();
        return;
    }
    if (m_time > kBallTime && !m_ballThrown) {
        m_ballThrown = true;
        // Placed 17.6 to the left, inside the 19.2 the first dash covers, and 0.8 s before the
        // hover ends.
        auto* ball = new BallToy(m_pEnv, qzVec3(m_from.x - 17.6f, m_from.y - 1.5f, m_from.z));
        ball->m_cullMode = 0;
        ball->m_velocity = qzVec3(2.5f, 18.0f, 0.0f);
        qzEntity::AddChild(m_pEnv->GetRootEntity(), ball);
        return;
    }
    if (m_time <= kHoverEnd) {
        const qzVec3 at = m_actor->GetPosition();
        // The height is built on m_to.y, which the hover leaves alone; m_from is rewritten on each
        // update, and building on it would add up the offsets.
        m_actor->SetPosition(qzVec3(at.x, m_to.y + kHoverHeight * std::sin(m_time * kHoverRate), at.z));
        m_from = m_actor->GetPosition();
    } else {
        Dash(dt);
    }
    if (m_time > kCrowdTime && !m_crowdCued) {
        m_crowdCued = true;
        NPC* npcs[VignetteCast::kMaxNpcs] = {};
        const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
        for (uint32_t i = 0; i < count; ++i) {
            if (npcs[i]->IsNamed("mona")) VignetteCast::PlayLoop(npcs[i], "write");
            else if (npcs[i]->IsNamed("ss")) VignetteCast::PlayLoop(npcs[i], "laugh");
            else if (npcs[i]->IsNamed("gs")) VignetteCast::PlayLoop(npcs[i], "jazzHands");
        }
    }
}
