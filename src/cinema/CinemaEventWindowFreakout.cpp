/*
 * Runs a timed panic scene on two clocks. Update advances the event's own time, which cues the
 * palette steps, the rumbles and the enchantress, while the state machine's time cues the windows
 * and the "windowFreak" crowd. State 0 gathers the townsfolk into fixed slots and state 1 plays
 * the breakout. OnStateUpdate moves both crowds before it changes any phase, so a new phase shows
 * in the next update. The actors are held through entity references, which are checked before each
 * use.
 */
#include "cinema/CinemaEventWindowFreakout.h"

#include <cmath>

#include "bosses/EnchantressActor.h"
#include "cinema/VignetteCast.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"

namespace {
constexpr const char* kTownLayers[] = {"PF", "PF_BGClose", "CLOSE HOUSES", "MG1 CLOSETREES", "MG2", "MG3", "BG"};
constexpr int32_t kPaletteSteps = 5;
// The five swaps fall at 8.25, 8.65, 9.05, 9.45 and 9.85 seconds.
constexpr float kFirstSwap = 8.25f;
constexpr float kSwapStep = 0.4f;
constexpr float kShotAt = 8.0f;
constexpr float kLaughAt = 12.0f;
constexpr int32_t kShotState = 3;
constexpr int32_t kLaughState = 7;
constexpr float kRumbles[] = {7.0f, 9.0f, 11.5f};
constexpr float kFlailSpeed = 8.0f;
constexpr float kFlailRange = 5.6f;
constexpr float kFreakFleeSpeed = 20.0f;
constexpr float kPaceSpeed = 5.0f;
constexpr float kPaceRange = 8.8f;
constexpr float kPanicFleeSpeed = 15.0f;
constexpr float kNoticeTime = 1.0f;
constexpr float kStartAt = 0.75f;
// These three count from the start of state 1, not from the start of the scene, so the flailing
// lasts 1.05 seconds.
constexpr float kFlailAt = 0.25f;
constexpr float kBreakAt = 1.0f;
constexpr float kFleeAt = 1.3f;

void Walk(NPC* npc, float speed) {
    if (npc->m_sprite) npc->m_sprite->Play("walk", -1, speed);
}

void Move(NPC* npc, float dx) { npc->SetPosition(npc->GetPosition() + qzVec3(dx, 0.0f, 0.0f)); }

// A layer the level lacks is skipped without a log line: the town layers are optional.
int32_t LayerIndex(const tqEnv* env, const char* name) {
    const qzLayerManager* layers = env->GetLayerManager();
    return layers && layers->m_setup ? layers->FindLayer(name) : StageLayer::kNoLayer;
}

void FaceRight(NPC* npc) {
    if (npc->IsFacingLeft()) npc->FlipFacing();
}
}  // namespace

CinemaEventWindowFreakout::CinemaEventWindowFreakout(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {
    m_stateMachine.RequestState(0);
    qzVec3 spawn;
    // Without a spawn manager or the named point she stands at the origin; the vector is reset in
    // case the failed lookup wrote to it.
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition("enchantress_spawn", spawn)) spawn = qzVec3();
    auto* enchantress = new EnchantressActor(env, spawn);
    qzEntityRef::Set(&m_enchantressRef, enchantress);
    enchantress->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), enchantress);
}

// The references unlink themselves from whatever they still track.
CinemaEventWindowFreakout::~CinemaEventWindowFreakout() = default;

void CinemaEventWindowFreakout::Update(float dt) {
    // The old time is kept beside the new one so that a cue can be matched to the one frame that
    // passes it.
    m_prevTime = m_time;
    m_time += dt;
}

// Rebuilds both lists from slot 0, so it can be called again while no "windowFreak" has been
// found. The positions taken here become the homes that limit how far each NPC strays.
void CinemaEventWindowFreakout::Gather() {
    m_windowFreakoutCount = 0;
    m_panicCount = 0;
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    bool overflow = false;
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        // A crowd beyond the slots is left standing rather than ending the game.
        if (npc->IsNamed("windowFreak")) {
            // Each name has its own 24 slots, so a full "windowFreak" list does not keep "panic"
            // NPCs out.
            if (m_windowFreakoutCount >= kMaxNPC) {
                overflow = true;
                continue;
            }
            const int32_t slot = m_windowFreakoutCount++;
            qzEntityRef::Set(&m_windowFreaks[slot], VignetteCast::Keep(npc));
            m_freakHomes[slot] = npc->GetPosition();
        } else if (npc->IsNamed("panic")) {
            if (m_panicCount >= kMaxNPC) {
                overflow = true;
                continue;
            }
            const int32_t slot = m_panicCount++;
            qzEntityRef::Set(&m_panics[slot], VignetteCast::Keep(npc));
            m_panicHomes[slot] = npc->GetPosition();
            // A zero timer runs out in the first update, so the NPC turns round at once and only
            // then draws a random interval.
            m_panicTimers[slot] = 0.0f;
            m_panicInView[slot] = 0.0f;
            m_panicModes[slot] = kPanic_Pace;
        }
    }
    if (overflow && !m_loggedCrowd) {
        m_loggedCrowd = true;
        qzLog("Window freakout scene: more than %d \"windowFreak\" or \"panic\" NPCs; the first %d of each run\n",
              kMaxNPC, kMaxNPC);
    }
}

// Without a camera nothing counts as in view, and the "panic" NPCs then pace on without fleeing.
bool CinemaEventWindowFreakout::InView(const qzVec3& point) const {
    const qzGameCamera* camera = m_pEnv->m_camera;
    if (!camera) return false;
    qzBox view;
    view.m_centre = camera->GetTarget();
    // Half the zoomed view reaches to each side of the camera's target: a width of 40 at zoom 1
    // gives 20. In depth a point may lie just 1 unit away.
    view.m_halfExtents = qzVec3(camera->GetViewWidth() * camera->GetZoom() * 0.5f,
                                camera->GetViewHeight() * camera->GetZoom() * 0.5f, 1.0f);
    return view.ContainsPoint(point);
}

void CinemaEventWindowFreakout::UpdateFreaks(float dt) {
    if (m_freakPhase == kFreak_Still) return;
    for (int32_t i = 0; i < m_windowFreakoutCount; ++i) {
        // The cast relies on Gather, which fills these slots with NPCs alone.
        auto* npc = static_cast<NPC*>(m_windowFreaks[i].Get());
        if (!npc) continue;
        Walk(npc, 2.0f);
        if (m_freakPhase == kFreak_Flee) {
            FaceRight(npc);
            Move(npc, kFreakFleeSpeed * dt);
            continue;
        }
        Move(npc, npc->ApplyFacing(kFlailSpeed * dt));
        m_freakTimers[i] -= dt;
        // Whichever comes first turns the NPC: straying more than 5.6 from home or the timer. A
        // new timer of 0.05 to 0.2 seconds allows runs of roughly 0.4 to 1.6 units at speed 8.
        if (std::fabs(npc->GetPosition().x - m_freakHomes[i].x) > kFlailRange || m_freakTimers[i] <= 0.0f) {
            npc->FlipFacing();
            m_freakTimers[i] = 0.05f + qzRandomFloat(1.0f) * 0.15f;
        }
    }
}

// Unlike the other crowd, these NPCs move as soon as they are gathered, and each one decides for
// itself when to flee.
void CinemaEventWindowFreakout::UpdatePanics(float dt) {
    for (int32_t i = 0; i < m_panicCount; ++i) {
        auto* npc = static_cast<NPC*>(m_panics[i].Get());
        if (!npc) continue;
        if (m_panicModes[i] == kPanic_Flee) {
            Walk(npc, 3.0f);
            FaceRight(npc);
            Move(npc, kPanicFleeSpeed * dt);
            continue;
        }
        Walk(npc, 2.0f);
        Move(npc, npc->ApplyFacing(kPaceSpeed * dt));
        m_panicTimers[i] -= dt;
        if (std::fabs(npc->GetPosition().x - m_panicHomes[i].x) > kPaceRange || m_panicTimers[i] <= 0.0f) {
            npc->FlipFacing();
            m_panicTimers[i] = 0.05f + qzRandomFloat(1.0f) * 0.75f;
        }
        if (InView(npc->GetPosition())) {
            // Time in view adds up and is not cleared on leaving the screen: 0.6 seconds, a gap
            // and another 0.4 are enough. Fleeing is final, since that branch skips the pacing and
            // the view test.
            m_panicInView[i] += dt;
            if (m_panicInView[i] >= kNoticeTime) m_panicModes[i] = kPanic_Flee;
        }
    }
}

void CinemaEventWindowFreakout::OnStateEnter() {
    if (m_stateMachine.GetState() == 1 && m_pEnv->m_camera) m_pEnv->m_camera->AddShake(2.0f, 3.0f);
}

void CinemaEventWindowFreakout::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    for (int32_t i = 0; i < kPaletteSteps; ++i) {
        // The loop runs upwards, so if one long frame passes several cues the latest palette is
        // the one left on the layers.
        if (!HasTimeCrossed(kFirstSwap + kSwapStep * float(i))) continue;
        for (const char* name : kTownLayers) {
            const int32_t layer = LayerIndex(m_pEnv, name);
            if (layer != StageLayer::kNoLayer) StageLayer::SetPaletteSwap(m_pEnv, layer, uint32_t(i));
        }
    }
    if (auto* enchantress = static_cast<EnchantressActor*>(m_enchantressRef.Get())) {
        if (HasTimeCrossed(kShotAt)) enchantress->RequestState(kShotState);
        if (HasTimeCrossed(kLaughAt)) enchantress->RequestState(kLaughState);
    }
    UpdateFreaks(dt);
    UpdatePanics(dt);
    for (float at : kRumbles) {
        if (HasTimeCrossed(at) && m_pEnv->m_camera) m_pEnv->m_camera->AddShake(12.0f, 0.5f);
    }

    if (m_stateMachine.GetState() == 0) {
        // Gathering stops with state 0. It comes after the two crowd updates, so newly found NPCs
        // first move in the next update.
        if (m_windowFreakoutCount == 0) Gather();
        if (m_stateMachine.HasStateTimeCrossed(kStartAt)) m_stateMachine.RequestState(1);
        // The cues below belong to state 1; returning here keeps state 0's clock from setting them
        // off.
        return;
    }
    if (m_stateMachine.HasStateTimeCrossed(kFlailAt)) m_freakPhase = kFreak_Flail;
    if (m_stateMachine.HasStateTimeCrossed(kBreakAt)) {
        if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(12.0f, 1.0f);
        const int32_t windows = LayerIndex(m_pEnv, "windows");
        if (windows != StageLayer::kNoLayer) StageLayer::SetVisible(m_pEnv, windows, false);
    }
    if (m_stateMachine.HasStateTimeCrossed(kFleeAt)) m_freakPhase = kFreak_Flee;
}
