/*
 * Delays a spawn behind a visible build-up, driven by the portal's state machine. Entering BuildUp
 * starts the sound and debris; the update requests Spawned once 1.8 s have passed, and entering
 * that state asks the spawner for the object. From then on the portal only watches that object.
 */
#include "objects/EndlessSpawnPortal.h"

#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/EndlessSpawner.h"
#include "stage/tqEnv.h"

namespace {
constexpr float kDebrisRadius = 9.6f, kDebrisSpin = 0.4f;
// Gives 1.62 s, so the burst's lifetime ends before the 1.8 s build-up does.
constexpr float kDebrisLife = 0.9f * EndlessSpawnPortal::kBuildUpTime;
}  // namespace

EndlessSpawnPortal::EndlessSpawnPortal(tqEnv* env, EndlessSpawner* spawner, const qzVec3& position)
    : LevelObject("EndlessSpawnPortal", env, nullptr, position), m_stateMachine(this) {
    m_cullMode = 2;
    qzEntityRef::Set(&m_spawner, spawner);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kState_BuildUp);
}

EndlessSpawnPortal::~EndlessSpawnPortal() { m_sound.StopAll(); }

void EndlessSpawnPortal::OnStateEnter() {
    const qzVec3 effect = GetPosition() + qzVec3(0.0f, kEffectLift, 0.0f);
    if (m_stateMachine.GetState() == kState_BuildUp) {
        m_sound.Play(0, kSound);
        Debris::SpawnTypeBurst(m_env, effect, kDebrisType, nullptr, kDebrisRadius, kDebrisSpin, kDebrisLife);
        return;
    }
    if (m_stateMachine.GetState() != kState_Spawned) return;
    // If the spawner is gone, m_spawned stays empty and the next update kills the portal.
    if (auto* spawner = static_cast<EndlessSpawner*>(m_spawner.Get())) {
        // The last false matters: under a manager, true would make another portal instead of the
        // object.
        qzEntityRef::Set(&m_spawned, spawner->Spawn(qzVec3(), false, false));
    }
}

void EndlessSpawnPortal::OnStateUpdate() {
    if (m_stateMachine.GetState() < kState_BuildUp) return;
    if (m_stateMachine.GetState() == kState_BuildUp) {
        if (m_stateMachine.GetStateTime() <= kBuildUpTime) return;
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        Debris::SpawnSparkleCross(m_env, GetPosition() + qzVec3(0.0f, kEffectLift, 0.0f), 0.0f, 0.0f,
                                  palettes ? palettes->GetPalette(kSparklePalette, true) : nullptr, true);
        m_stateMachine.RequestState(kState_Spawned);
        return;
    }
    if (!m_spawned.Get()) Kill();
}
