/*
 * Looks its speaker up by name on each update, plays the speech once when the state time reaches
 * the cue, and loops the idle whenever the speaker's current animation has run out.
 */
#include "cinema/CinemaEventProclamation.h"

#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"

CinemaEventProclamation::CinemaEventProclamation(CameraController* owner, tqEnv* env) : CinemaEventStateDriven(owner, env) {
    m_stateMachine.RequestState(0);
}

void CinemaEventProclamation::OnStateUpdate() {
    m_speaker = VignetteCast::Keep(VignetteCast::FindNamed(m_pEnv, "kq"));
    if (!m_speaker) return;
    if (m_stateMachine.HasStateTimeCrossed(kProclaimAt)) VignetteCast::PlayOnce(m_speaker, "proclamationIntro");
    if (VignetteCast::Sprite(m_speaker) && VignetteCast::Finished(m_speaker)) {
        VignetteCast::PlayLoop(m_speaker, "proclamationIdle");
    }
}
