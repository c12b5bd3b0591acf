/*
 * Plays the ceremony on the inherited state machine: OnStateEnter sets up what a state needs once,
 * and OnStateUpdate moves it along and requests the next state. The order is Gather, Kneel, Sink,
 * Stand, Raise, which is not the numeric order of the enum. Gather fills the cast pointers that
 * the later states use, and most steps go on without a figure that was not found. Raise is the end
 * and requests nothing further.
 */
#include "cinema/CinemaEventCoronation.h"

#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "media/PaletteManager.h"
#include "objects/LightningArea.h"
#include "objects/SilhouetteComponent.h"
#include "save/SaveManager.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
constexpr float kKneelAt = 12.0f;
constexpr float kKneelSpread = 0.5f;
constexpr float kKneelTime = 1.0f;
constexpr float kSinkTime = 1.2f;
constexpr float kSinkStay = 2.0f;
constexpr float kSinkKneel = 0.95f;
const qzVec3 kSink(0.0f, -1.6f, 0.0f);
constexpr float kStandSpeed = 0.5f;
constexpr float kStandStay = 1.0f;
constexpr float kFlickerFrom = 0.5f;
constexpr float kFlickerTo = 1.5f;
constexpr char kCoronationName[] = "Coronation scene";
}  // namespace

CinemaEventCoronation::CinemaEventCoronation(CameraController* owner, tqEnv* env)
    : CinemaEventStateDriven(owner, env), m_kneelTween(FinishedCinemaTween()) {
    m_stateMachine.RequestState(kState_Gather);
}

// Asking for the state that is already current is ignored, so it is not entered a second time.
void CinemaEventCoronation::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

void CinemaEventCoronation::Gather() {
    NPC* npcs[VignetteCast::kMaxNpcs] = {};
    const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
    for (uint32_t i = 0; i < count; ++i) {
        NPC* npc = npcs[i];
        if (npc->IsNamed("towerOstreling")) {
            // Figures beyond the twelfth do not kneel, but they still get their silhouette below.
            if (m_kneelerCount < kMaxKneelers) m_kneelers[m_kneelerCount++] = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("enchantress")) {
            m_enchantress = VignetteCast::Keep(npc);
        } else if (npc->IsNamed("vorozer")) {
            m_vorozer = VignetteCast::Keep(npc);
            PaletteManager* palettes = PaletteManager::GetIfExists();
            if (npc->m_sprite && palettes) {
                SaveManager* saves = SaveManager::GetIfExists();
                // The reaper wears the armour of the active save record, or armour 1 when there is
                // no save manager; if no palette comes back, the sprite keeps its own.
                const uint32_t armour = saves ? saves->GetActiveRecord().uPlayerArmor : 1;
                const int32_t row = PlayerUtil::GetPlayerPaletteId(true, 0, PLAYERTYPE_VOROZER, armour);
                if (qzTexture* palette = palettes->GetPalette(row, true)) npc->m_sprite->m_sprite.m_palette = palette;
            }
        }
        // The search repeats until a figure turns up: a second silhouette on the same NPC would only fight the
        // first over its tint, so each gets one.
        if (npc->FindComponent<SilhouetteComponent>()) continue;
        auto* silhouette = new SilhouetteComponent();
        silhouette->m_pEntity = npc;
        silhouette->m_pAnim = npc->m_sprite;
        npc->AddComponent(silhouette, true);
    }
}

void CinemaEventCoronation::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Kneel:
        // Each kneeler draws its own delay of up to 0.5 s, well inside the 1 s the state lasts, so
        // all are down before the reaper sinks.
        for (int32_t i = 0; i < m_kneelerCount; ++i) m_kneelDelays[i] = qzRandomRange(0.0f, kKneelSpread);
        break;
    case kState_Sink:
        VignetteCast::InitUnit(m_kneelTween, qzTween::kQuad * 4 + qzTween::kInOut, kSinkTime);
        // The start is stored once because the sink is worked out from it, not added up frame by
        // frame.
        if (m_vorozer) m_vorozerStart = m_vorozer->GetPosition();
        break;
    case kState_Stand:
        if (m_enchantress && m_enchantress->m_sprite) m_enchantress->m_sprite->Play("stand", 1, kStandSpeed);
        break;
    case kState_Raise: VignetteCast::PlayOnce(m_enchantress, "armsRaise"); break;
    default: break;
    }
}

// Only the first registered area is driven. Forcing is on strictly between 0.5 s and 1.5 s of the
// Raise state; in every other update of that state both the flash and the forcing are cleared, so
// the area is not left flickering.
void CinemaEventCoronation::UpdateFlicker(float t) {
    LightningArea* area = LightningArea::HasRegistry() ? LightningArea::GetSingleton().GetFirst() : nullptr;
    if (!area) return;
    if (t > kFlickerFrom && t < kFlickerTo) {
        area->m_bForceFlicker = true;
        return;
    }
    area->SetFlash(false);
    area->m_bForceFlicker = false;
}

void CinemaEventCoronation::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_stateMachine.m_lastDt;
    switch (m_stateMachine.GetState()) {
    case kState_Gather:
        // The search stops with the first pass that finds a kneeler, so the other two must be
        // present by then. With no kneelers it repeats until the state ends.
        if (m_kneelerCount == 0) Gather();
        if (m_stateMachine.HasStateTimeCrossed(kKneelAt)) {
            if (!m_enchantress) VignetteCast::LogMissing(m_loggedEnchantress, kCoronationName, "NPC \"enchantress\"");
            if (!m_vorozer) VignetteCast::LogMissing(m_loggedVorozer, kCoronationName, "NPC \"vorozer\"");
            Request(kState_Kneel);
        }
        break;
    case kState_Kneel:
        for (int32_t i = 0; i < m_kneelerCount; ++i) {
            m_kneelDelays[i] -= dt;
            if (m_kneelDelays[i] <= 0.0f) VignetteCast::PlayLoop(m_kneelers[i], "idleBackKneel");
        }
        if (t > kKneelTime) Request(kState_Sink);
        break;
    case kState_Sink:
        m_kneelTween.Advance(dt);
        if (m_vorozer) {
            m_vorozer->SetPosition(m_vorozerStart + kSink * m_kneelTween.m_value);
            // On the quadratic in-out curve 0.95 is reached after about 1 s of the 1.2 s, so the
            // pose changes just before the figure comes to rest 1.6 lower.
            if (m_kneelTween.m_value > kSinkKneel) VignetteCast::PlayLoop(m_vorozer, "idleBackKneel");
        }
        // The tween ends at 1.2 s, which leaves about 0.8 s of stillness before the enchantress
        // stands.
        if (m_stateMachine.HasStateTimeCrossed(kSinkStay)) Request(kState_Stand);
        break;
    case kState_Stand:
        // The idle pose follows only once "stand" has played out; the move to Raise goes by time
        // and does not wait for it.
        if (m_enchantress && VignetteCast::Finished(m_enchantress)) VignetteCast::PlayLoop(m_enchantress, "idleFront");
        if (m_stateMachine.HasStateTimeCrossed(kStandStay)) Request(kState_Raise);
        break;
    case kState_Raise:
        if (m_enchantress && VignetteCast::Finished(m_enchantress)) VignetteCast::PlayLoop(m_enchantress, "armsRaiseHold");
        // The crossing test fires once, so the two shakes, a strong one and a weaker, longer one,
        // are added a single time, just as the flicker begins.
        if (m_stateMachine.HasStateTimeCrossed(kFlickerFrom) && m_pEnv->m_camera) {
            m_pEnv->m_camera->AddShake(10.0f, 0.8f);
            m_pEnv->m_camera->AddShake(4.0f, 1.2f);
        }
        UpdateFlicker(t);
        break;
    default: break;
    }
}
