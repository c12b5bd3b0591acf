/*
 * Puppeteers a scripted boss through the alchemist's version of the scene; in other campaigns no
 * boss is made and Update only counts time. The phases share one clock that is never reset, so
 * every threshold is a time since the start. Movement is steered by writing a target point into
 * the boss through Aim, Target and Stop, while Request switches its state.
 */
#include "cinema/CinemaEventKestrin.h"

#include "bosses/TolvinOstrelBoss.h"
#include "cinema/CameraController.h"
#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

CinemaEventKestrin::CinemaEventKestrin(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {
    if (CameraController::GetCampaign() != PLAYERTYPE_PLAGUE || !env) return;
    m_boss = new TolvinOstrelBoss(env, nullptr, qzVec3(-64.0f, 0.0f, 0.0f));
    m_boss->m_cullMode = 0;  // it waits far off the view; the vignette holds it to the end
    // Scripting, the hidden sprite and the hidden state are all set before the boss joins the root
    // entity.
    m_boss->m_bScripted = true;
    m_boss->HideSprite();
    Request(kHiddenState);
    qzEntity::AddChild(env->GetRootEntity(), m_boss);
}

// Clears the speed as well as the target, so no earlier sideways motion carries on.
void CinemaEventKestrin::Stop() {
    m_boss->SetVelocityX(0.0f);
    Aim(qzVec3());
}

void CinemaEventKestrin::Aim(const qzVec3& target) {
    m_target = target;
    m_boss->m_scriptTarget = target;
}

void CinemaEventKestrin::Request(int32_t state) {
    m_requested = state;
    m_boss->RequestState(state);
}

void CinemaEventKestrin::Target(const qzEntity* entity, float offset) {
    if (!entity) {
        VignetteCast::LogMissing(m_loggedEntity, "CinemaEventKestrin", "entity \"first\", \"third\" or \"kestrin\"");
        return;
    }
    // The offset goes on all three axes: -3.2 from an entity at (10, 2, 0) gives (6.8, -1.2,
    // -3.2). A missing entity leaves the previous target in place.
    Aim(entity->GetPosition() + qzVec3(offset, offset, offset));
}

void CinemaEventKestrin::Update(float dt) {
    m_time += dt;
    if (!m_boss) return;
    switch (m_phase) {
        case 0:
            if (m_time <= 2.0f) break;
            m_phase = 1;
            m_first = m_pEnv->FindEntityByName("first");
            m_second = m_pEnv->FindEntityByName("second");
            m_third = m_pEnv->FindEntityByName("third");
            m_kestrin = m_pEnv->FindEntityByName("kestrin");
            if (m_first) m_boss->SetPosition(m_first->GetPosition() + qzVec3(1.6f, 27.2f, 0.0f));
            break;
        case 1:
            // The latest time is tested first, so the steps read from the bottom up: towards
            // "first" until 2.7 s, a halt, a 0.05 s pull towards "third" from 2.9 s, then a halt
            // until 4 s.
            if (m_time > 4.0f) {
                m_phase = 2;
                Stop();
            } else if (m_time > 2.95f) {
                Stop();
            } else if (m_time > 2.9f) {
                Target(m_third, 2.976f);
            } else if (m_time > 2.7f) {
                Stop();
            } else {
                Target(m_first, 2.4f);
            }
            break;
        case 2:
            // Aimed anew on each update, so a moving "kestrin" is followed; the later phases aim
            // at it just once.
            Target(m_kestrin, -3.2f);
            if (m_time > 4.9f) {
                m_phase = 3;
                Stop();
            }
            break;
        case 3:
            if (m_time <= 6.0f) break;
            m_phase = 4;
            m_boss->FaceLeft();
            Request(kStrikeState);
            Aim(m_boss->GetPosition() - qzVec3(9.6f, 0.0f, 0.0f));
            break;
        case 4:
            if (m_time <= 6.8f) break;
            m_phase = 5;
            Target(m_kestrin, -3.2f);
            break;
        case 5:
            if (m_time <= 9.8f) break;
            Stop();
            Request(kStrikeState);
            m_phase = 6;
            break;
        case 6:
            if (m_time <= 10.2f) break;
            Target(m_kestrin, -3.2f);
            Request(kShotState);
            m_phase = kLastPhase;
            break;
        default:
            if (m_time <= 11.2f) break;
            m_boss->SetVelocityX(0.0f);
            if (m_boss->m_pAnim) m_boss->m_pAnim->Play("celebrate", -1, 1.0f);
            break;
    }
}
