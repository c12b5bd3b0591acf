/*
 * Runs a short staged scene as a state machine: cast pointers are gathered by NPC name, "plague"
 * plays its release animation, then it settles into an idle loop. Each update first moves the
 * runners and the floater, in whatever state the scene is, and only then looks at the state, so
 * movement does not depend on how far the script has got. Cast members that were not found stay
 * null and their part is skipped.
 */
#include "cinema/CinemaEventMiniGame.h"

#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"

namespace {
constexpr float kReleaseAt = 9.5f;

struct Runner {
    const char* name;
    float speed;
};
constexpr Runner kRunnerCast[CinemaEventMiniGame::kRunners] = {{"book", 6.0f}, {"fat", 4.0f}, {"girl", 8.0f}, {"standard", 3.0f}};
}  // namespace

CinemaEventMiniGame::CinemaEventMiniGame(CameraController* owner, tqEnv* env) : CinemaEventStateDriven(owner, env) {
    m_stateMachine.RequestState(kState_Gather);
}

// Fills the cast by name. The update repeats it until "plague" turns up, and a repeat just
// overwrites the slots; if two NPCs share a name, the later one wins.
void CinemaEventMiniGame::Gather() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        if (npc->IsNamed("plague")) {
            m_plague = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("miniGameOstrel")) {
            m_floater = VignetteCast::Keep(npc);
            // Drawn only where the stencil is clear, so the lab's masks hide it.
            if (npc->m_sprite) npc->m_sprite->m_sprite.m_stencilMask = 1;
        }
        for (int32_t r = 0; r < kRunners; ++r) {
            if (!npc->IsNamed(kRunnerCast[r].name)) continue;
            m_runners[r] = VignetteCast::Keep(npc);
            m_runnerSpeeds[r] = kRunnerCast[r].speed;
        }
    }
}

void CinemaEventMiniGame::UpdateRunners(float dt) {
    // With no camera the turning lines stand about world x 0.
    const float targetX = m_pEnv->m_camera ? m_pEnv->m_camera->GetTarget().x : 0.0f;
    for (int32_t r = 0; r < kRunners; ++r) {
        NPC* runner = m_runners[r];
        if (!runner) continue;
        const qzVec3 at = runner->GetPosition();
        runner->SetPosition(qzVec3(at.x + runner->ApplyFacing(m_runnerSpeeds[r] * dt), at.y, kRunnerZ));
        const float x = runner->GetPosition().x;
        // The line tested depends on the facing, so a runner that has just turned is not flipped
        // again while still beyond the line. With the target at x 100, runners turn at 74.4 and
        // 111.2.
        if (runner->IsFacingLeft() ? x < targetX + kLeftLine : x > targetX + kRightLine) runner->FlipFacing();
    }
}

void CinemaEventMiniGame::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Release: VignetteCast::PlayOnce(m_plague, "release"); break;
    case kState_Awkward: VignetteCast::PlayLoop(m_plague, "awkwardIdle"); break;
    default: break;
    }
}

void CinemaEventMiniGame::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    UpdateRunners(dt);
    // The base clock runs from the first update whatever the state.
    m_prevTime = m_time;
    m_time += dt;
    // Measured on the scene clock, not the state time, so the rise starts after 6.5 s even if the
    // release has not begun.
    if (m_time > kRiseAfter && m_floater) m_floater->SetPosition(m_floater->GetPosition() + qzVec3(0.0f, kRiseSpeed * dt, 0.0f));

    switch (m_stateMachine.GetState()) {
    case kState_Gather:
        if (!m_plague) Gather();
        if (m_stateMachine.HasStateTimeCrossed(kReleaseAt)) m_stateMachine.RequestState(kState_Release);
        break;
    case kState_Release:
        // Without "plague" there is nothing to wait for.
        if (VignetteCast::Finished(m_plague)) m_stateMachine.RequestState(kState_Awkward);
        break;
    default: break;
    }
}
