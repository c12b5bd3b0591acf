/*
 * Runs a scene with a single state in which nothing leads to an end: cues fire once as the state
 * time passes them, while three timers keep making props. Each update first looks for cast members
 * still missing, then checks the cues, then advances the streams. The props go under the root
 * entity, and the limit on live ones is counted from there, so all three streams share it.
 */
#include "cinema/CinemaEventTinkerMachines.h"

#include "cinema/EndingTransformEffect.h"
#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzSpawnManager.h"

namespace {
constexpr const char* kTinkerVignette = "Tinker machines scene";
constexpr float kSwordAt = 1.0f, kAssemblerAt = 4.0f, kRatchetAt = 0.6f;
constexpr float kShake = 3.0f, kShakeTime = 1.0f;
constexpr float kWizardEvery = 2.0f, kRatEvery = 3.0f, kKnifeEvery = 1.1f;
}  // namespace

CinemaEventTinkerMachines::CinemaEventTinkerMachines(CameraController* owner, tqEnv* env)
    : CinemaEventStateDriven(owner, env) {
    m_stateMachine.RequestState(0);
}

qzAnimComponent* CinemaEventTinkerMachines::FindTile(const char* sequence) const {
    return EndingTransformEffect::FindTile(m_pEnv, {sequence}, kMaxTiles);
}

// Runs every update, but each member is looked up only until it is found. A machine starts idling
// when it is found, which also changes the sequence it shows, so its pointer has to be kept: the
// same search would not find it again.
void CinemaEventTinkerMachines::FindCast() {
    if (!m_tinker) {
        m_tinker = VignetteCast::Keep(VignetteCast::FindNamed(m_pEnv, "tinker"));
        if (!m_tinker) VignetteCast::LogMissing(m_loggedTinker, kTinkerVignette, "NPC \"tinker\"");
    }
    // The machines are told by what they show when the stage starts; they idle until their cue.
    if (!m_swordMachine && (m_swordMachine = FindTile("swordMachineOpen"))) m_swordMachine->Play("swordMachineIdle", -1, 1.0f);
    if (!m_tipAssembler && (m_tipAssembler = FindTile("tipAssemblerPress"))) m_tipAssembler->Play("tipAssemblerIdle", -1, 1.0f);
}

// Counts by type among the root's direct children and leaves out the dead ones, so a prop frees
// its place as soon as it dies, even if it is still in the list.
uint32_t CinemaEventTinkerMachines::LiveProps() const {
    uint32_t live = 0;
    m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!child->IsDead() && dynamic_cast<EndingTransformEffect*>(child)) ++live;
    });
    return live;
}

bool CinemaEventTinkerMachines::Stream(float& timer, float every, int32_t kind, const char* point) {
    if (timer <= 0.0f) return false;
    timer -= m_stateMachine.m_lastDt;
    if (timer > 0.0f) return false;
    // Re-armed before the limit is checked, so a skipped prop costs a whole interval instead of
    // being tried again next frame. Knives start at 1.8 s and repeat every 1.1 s, so they come at
    // about 1.8, 2.9 and 4.0 s.
    timer = every;
    if (LiveProps() >= kMaxLiveProps) {
        if (!m_loggedCap) qzLog("%s: %u props live; new ones are skipped until some leave\n", kTinkerVignette,
                                kMaxLiveProps);
        m_loggedCap = true;
        return false;
    }
    qzVec3 at;
    if (m_pEnv->m_pSpawnManager) m_pEnv->m_pSpawnManager->GetNamedPointPosition(point, at);
    auto* prop = new EndingTransformEffect(m_pEnv, at, kind);
    // Raised only when a wizard is really made, so the wizards are numbered 0, 1, 2 without gaps
    // even when the limit skips some.
    if (kind == EndingTransformEffect::kKind_Wizard) prop->m_index = m_vexlinCount++;
    qzEntity::AddChild(m_pEnv->GetRootEntity(), prop);
    return true;
}

void CinemaEventTinkerMachines::OnStateUpdate() {
    if (m_stateMachine.GetState() != 0) return;
    // Has to come before the cues: each is crossed only once, and a member found in this very
    // frame can still take it.
    FindCast();
    const auto crossed = [this](float t) { return m_stateMachine.HasStateTimeCrossed(t); };
    if (crossed(kSwordAt) && m_swordMachine) m_swordMachine->Play("swordMachineOpen", -1, 1.0f);
    if (crossed(kAssemblerAt) && m_tipAssembler) m_tipAssembler->Play("tipAssemblerPress", -1, 1.0f);
    if (crossed(kRatchetAt)) {
        VignetteCast::PlayLoop(m_tinker, "ratchetBack");
        if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(kShake, kShakeTime);
    }
    Stream(m_vexlinTimer, kWizardEvery, EndingTransformEffect::kKind_Wizard, "vexlin_start");
    Stream(m_ratTimer, kRatEvery, EndingTransformEffect::kKind_Rat, "rat_start");
    Stream(m_knifeTimer, kKnifeEvery, EndingTransformEffect::kKind_Knife, "knife_start");
}
