/*
 * Drives a timed scene in four phases around the tinker, whose position decides where the pillars
 * go. Until the tinker is found Update does nothing but advance the clock. After that each frame
 * first moves the tinker by the stored velocity and then runs the phase, so a velocity set by the
 * hop or by Run takes effect in the next frame. The pillars are reused throughout: they crash
 * down, serve as walking goals and finally carry the riders up.
 */
#include "cinema/CinemaEventTippingSpin.h"

#include "objects/TransitionPillar.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr float kSpinGravity = -64.0f;
constexpr float kRowLeftMargin = 2.4f, kRowAboveTop = 3.2f, kPillarGap = 8.0f;
constexpr float kWalkSpeed = 8.0f;

qzAnimComponent* SpinnerAnim(const qzEntity* entity) {
    return entity ? entity->FindComponent<qzAnimComponent>() : nullptr;
}

// Does nothing for a null entity or one without an animation, so Update can call it for actors
// that were never found.
void PlayLoop(const qzEntity* entity, const char* sequence, float speed = 1.0f) {
    if (qzAnimComponent* anim = SpinnerAnim(entity)) anim->Play(sequence, -1, speed);
}
}  // namespace

void CinemaEventTippingSpin::Shake(float intensity, float duration) {
    if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(intensity, duration);
}

// Must run once, before any phase uses m_pillars. With the fallback half view of 20 by 12 the row
// starts 22.4 left of the tinker and steps by 8 to 17.6 right of it, 15.2 above it.
void CinemaEventTippingSpin::CreatePillars() {
    const qzVec3 at = m_tinker->GetPosition();
    m_home = m_tinker->m_spawnPoint ? m_tinker->m_spawnPoint->GetSpawnPosition() : at;
    qzVec3 half(20.0f, 12.0f, 0.0f);
    if (m_pEnv->m_camera) half = m_pEnv->m_camera->GetViewRect().m_halfExtents;
    for (int32_t i = 0; i < kPillarCount; ++i) {
        auto* pillar = new TransitionPillar(m_pEnv);
        pillar->SetPosition(qzVec3(at.x - (half.x + kRowLeftMargin) + kPillarGap * float(i),
                                   at.y + half.y + kRowAboveTop, 0.0f));
        m_pillarDrop[i] = kPillarDrop[i];
        pillar->StartTip(kQuadOut, 0.1f, m_pillarDrop[i]);
        pillar->m_cullMode = 0;
        qzEntity::AddChild(m_pEnv->GetRootEntity(), pillar);
        m_pillars[i] = pillar;
    }
}

// Adds half of the acceleration's step before the move and half after it, so the arc hardly
// depends on the frame rate. The landing test needs a downward speed; otherwise the hop would end
// on its first frame, while the tinker is still at ground height.
void CinemaEventTippingSpin::JumpStep(float dt) {
    const qzVec3 half = m_accel * (dt * 0.5f);
    m_velocity = m_velocity + half;
    m_tinker->SetPosition(m_tinker->GetPosition() + m_velocity * dt);
    const qzVec3 at = m_tinker->GetPosition();
    // With no fall left (while it runs, say) it never lands again and keeps its height.
    if (m_velocity.y < 0.0f && at.y <= m_home.y) {
        m_tinker->SetPosition(qzVec3(at.x, m_home.y, at.z));
        m_accel = m_velocity = qzVec3();
        PlayLoop(m_tinker, "move");
    }
    m_velocity = m_velocity + half;
}

// The sign of the speed also picks the side to test, so an actor that is already past the pillar
// goes idle without turning back. It is not snapped to the pillar and may overshoot by less than
// one frame's step.
void CinemaEventTippingSpin::WalkTo(qzEntity* actor, int32_t pillar, float speed, float dt) {
    if (!actor) return;
    const float x = actor->GetPosition().x, target = m_pillars[pillar]->GetPosition().x;
    if (speed < 0.0f ? x > target : x < target) actor->SetPosition(actor->GetPosition() + qzVec3(speed * dt, 0.0f, 0.0f));
    else PlayLoop(actor, "idle");
}

void CinemaEventTippingSpin::Run(float dt) {
    m_runTimer -= dt;
    if (m_runTimer > 0.0f) return;
    qzAnimComponent* anim = SpinnerAnim(m_tinker);
    const float speed = 1.0f + qzRandomRange(0.0f, 1.0f);
    if (anim && !anim->IsSequence("run")) anim->Play("run", -1, speed);
    m_runTimer = 0.1f + 0.1f * qzRandomRange(0.0f, 1.0f);
    // Flipped before the velocity is chosen, so the tinker runs the way it now faces. A new turn
    // comes after 0.1 to 0.2 s, with a speed between 4 and 12.
    m_tinker->FlipFacing();
    const float vx = 4.0f + 8.0f * qzRandomRange(0.0f, 1.0f);
    m_velocity.x = m_tinker->IsFacingLeft() ? -vx : vx;
}

void CinemaEventTippingSpin::Update(float dt) {
    m_time += dt;
    if (!m_tinker) {
        m_tinker = m_pEnv->FindEntityByName("tinker");
        // The pillars are placed about the tinker: without it the scene waits.
        if (!m_tinker) return;
        m_tinker->m_cullMode = 0;
        CreatePillars();
    } else {
        JumpStep(dt);
    }
    if (!m_plague) m_plague = m_pEnv->FindEntityByName("plague");
    if (!m_mona) m_mona = m_pEnv->FindEntityByName("mona");
    switch (m_phase) {
        case 0:
            if (m_time <= kCrashAt) break;
            // Takes back each pillar's first small offset, so the two moves add up to -16.8 for
            // all of them: 1.0 then -17.8, or -3.0 then -13.8.
            for (int32_t i = 0; i < kPillarCount; ++i) m_pillars[i]->StartTip(kQuadOut, 1.5f, kCrashDrop - m_pillarDrop[i]);
            Shake(10.0f, 0.5f);
            Shake(2.0f, 1.25f);
            m_phase = 1;
            PlayLoop(m_tinker, "surpriseJumpBack");
            m_velocity.x = m_tinker->IsFacingLeft() ? 12.0f : -12.0f;
            // With gravity at -64 this hop rises about 1.3 and lasts about 0.4 s, so from ground
            // height the tinker has landed before the others start walking at 11.5 s.
            m_velocity.y = 13.0f;
            m_accel.y = kSpinGravity;
            break;
        case 1:
            if (m_time <= kWalkAt) break;
            m_phase = 2;
            PlayLoop(m_mona, "walk");
            PlayLoop(m_plague, "runLoop");
            break;
        case 2:
            WalkTo(m_plague, kPlaguePillar, -kWalkSpeed, dt);
            WalkTo(m_mona, kMonaPillar, kWalkSpeed, dt);
            // The walk gets 1.5 s at speed 8, about 12 units; the ride then starts wherever the
            // actors are.
            if (m_time <= kRideAt) break;
            m_phase = 3;
            m_pillars[kMonaPillar]->m_seqRider = m_mona;
            m_pillars[kMonaPillar]->m_seqRiderName = "laughTurn";
            m_pillars[kPlaguePillar]->m_seqRider = m_plague;
            m_pillars[kPlaguePillar]->m_seqRiderName = "tippingSpin";
            for (TransitionPillar* pillar : m_pillars) {
                pillar->m_riderOffsetY = 0.0f;
                // Each pillar draws its own duration between 1.5 and 2.5 s, so they don't rise in
                // step.
                pillar->StartTip(kQuadOut, 1.5f + qzRandomRange(0.0f, 1.0f), kRideRise);
            }
            Shake(10.0f, 0.5f);
            Shake(2.0f, 3.0f);
            m_running = true;
            break;
        default: break;
    }
    if (m_running) Run(dt);
}
