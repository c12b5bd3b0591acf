/*
 * Runs the scene as a machine of phases 0 to 6. Each phase waits on the clock, a tween or an
 * animation, then sets up the end points, tweens and sequence of the next one. Update advances
 * both tweens first, and Glide turns their values into a point between m_from and m_to. NextPhase
 * restarts the clock, so the times compared in a phase count from its start.
 */
#include "cinema/CinemaEventChestSearch.h"

#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "objects/Chest.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"

namespace {
constexpr float kSwoopAt = 7.0f;
constexpr float kBackOffX = 1.2f;

using VignetteCast::InitUnit;
}  // namespace

// Both tweens start out finished because Update advances them from the first frame, before phase 0
// gives them a glide.
CinemaEventChestSearch::CinemaEventChestSearch(CameraController* owner, tqEnv* env)
    : CinemaEvent(owner, env), m_moveX(FinishedCinemaTween()), m_moveY(FinishedCinemaTween()) {}

qzAnimComponent* CinemaEventChestSearch::Sprite() const {
    return m_vorozer ? m_vorozer->FindComponent<qzAnimComponent>() : nullptr;
}

void CinemaEventChestSearch::Play(const char* sequence, int32_t loops) {
    if (qzAnimComponent* sprite = Sprite()) sprite->Play(sequence, loops, 1.0f);
}

void CinemaEventChestSearch::Place(const qzVec3& at) {
    if (m_vorozer) m_vorozer->SetPosition(at);
}

// Each axis has its own tween, so different easings or durations bend the path; z is forced to 0.
void CinemaEventChestSearch::Glide() {
    Place(qzVec3(m_from.x + (m_to.x - m_from.x) * m_moveX.m_value, m_from.y + (m_to.y - m_from.y) * m_moveY.m_value,
                 0.0f));
}

void CinemaEventChestSearch::NextPhase() {
    ++m_phase;
    m_time = 0.0f;
}

// The type is checked before the cast, as the entity was found by name alone.
void CinemaEventChestSearch::RequestChest(int32_t state) {
    if (m_chest->m_objectType != Chest::kObjectType) return;
    auto* chest = static_cast<Chest*>(m_chest);
    if (chest->GetState() != state) chest->RequestState(state);
}

void CinemaEventChestSearch::Update(float dt) {
    m_time += dt;
    m_moveX.Advance(dt);
    m_moveY.Advance(dt);
    if (!m_chest) {
        m_chest = m_pEnv->FindEntityByName("chest");
        if (m_chest) {
            m_chest->m_cullMode = 0;
            RequestChest(Chest::kStateOpened);
        }
    }
    if (!m_vorozer) {
        m_vorozer = m_pEnv->FindEntityByName("vorozer");
        if (m_vorozer) m_vorozer->m_cullMode = 0;
    }
    // Each missing one is looked up again next frame; the script waits for both.
    if (!m_chest || !m_vorozer) return;
    qzAnimComponent* sprite = Sprite();
    // Read before the switch, so it describes the sequence running as the update began, not one
    // started below. With no sprite it is true, which keeps phase 2 from waiting forever.
    const bool played = !sprite || sprite->GetLoopsLeft() == 0;
    switch (m_phase) {
        case 0:
            // The clock also runs while the lookups fail: a pair found at 9 s swoops at once.
            if (m_time <= kSwoopAt) break;
            NextPhase();
            InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kIn, 1.25f);
            InitUnit(m_moveY, qzTween::kCubic * 4 + qzTween::kIn, 1.25f);
            m_from = m_vorozer->GetPosition();
            m_to = m_chest->GetPosition() + qzVec3(0.0f, -0.4f, 0.0f);
            Play("attackMove", -1);
            if (sprite) sprite->m_localOffset.z = kSwoopDepth;
            break;
        case 1:
            Glide();
            if (!m_moveX.IsDone()) break;
            NextPhase();
            Play("searchChest", 1);
            m_from = m_vorozer->GetPosition();
            m_to = m_from + qzVec3(-4.0f, -0.4f, 0.0f);
            // This glide is set up but the reaper is never moved along it: it stays on the chest.
            InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kIn, 1.5f);
            InitUnit(m_moveY, qzTween::kQuad * 4 + qzTween::kIn, 1.5f);
            break;
        case 2:
            if (sprite && sprite->GetFrameIndex() == kShakeFrame && m_pEnv->m_camera) {
                m_pEnv->m_camera->AddShake(2.0f, 0.2f);
            }
            if (!played) break;
            Play("flyBackwardChestLift", -1);
            NextPhase();
            m_from = m_vorozer->GetPosition() + qzVec3(kBackOffX, 0.0f, 0.0f);
            Place(m_from);
            // Measured after Place has moved the reaper 1.2 to the right: from x = 10 the glide
            // runs from 11.2 to 19.2.
            m_to = m_vorozer->GetPosition() + qzVec3(8.0f, 0.8f, 0.0f);
            InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kInOut, 1.5f);
            InitUnit(m_moveY, qzTween::kQuad * 4 + qzTween::kInOut, 1.5f);
            RequestChest(Chest::kStateLifted);
            break;
        case 3:
            Glide();
            // The glide takes 1.5 s, so the reaper hangs at its end for about half a second before
            // striking.
            if (m_time <= 2.0f) break;
            Play("attack", 1);
            NextPhase();
            Place(m_to);
            break;
        case 4:
            if (m_time <= 0.75f) break;
            Play("summonIntro", 1);
            NextPhase();
            Place(m_to);
            break;
        case 5:
            if (played) Play("summonClosed", -1);
            if (m_time <= 2.0f) break;
            m_phase = kLastPhase;
            m_from = m_vorozer->GetPosition();
            m_to = m_chest->GetPosition() + qzVec3(-20.8f, 10.0f, 0.0f);
            // Height settles 0.2 s before the sideways move does.
            InitUnit(m_moveX, qzTween::kQuad * 4 + qzTween::kIn, 1.0f);
            InitUnit(m_moveY, qzTween::kQuad * 4 + qzTween::kIn, 0.8f);
            Play("attackMove", -1);
            break;
        default: Glide(); break;
    }
}
