/*
 * Passes the player straight on to kMapState. The constructor blackens the screen and requests
 * state 0; in that state, the first update with no world state pending starts the transition. The
 * destructor stops the music scene and sets the black clear colour again.
 */
#include "frontend/ScanSaveEnv.h"

#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
void ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}
}  // namespace

ScanSaveEnv::ScanSaveEnv() {
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(0);
    ClearToBlack();
}

ScanSaveEnv::~ScanSaveEnv() {
    qzSoundManager& sound = qzSoundManager::Get();
    // Index 2 exists only when there are at least three scenes.
    if (sound.GetSceneCount() > kMusicScene) sound.GetScene(kMusicScene)->StopAll(true);
    ClearToBlack();
    // The state machine is a member, so it must leave the component list before it is destroyed
    // along with this object.
    RemoveComponent(&m_stateMachine);
}

void ScanSaveEnv::Update(float dt) {
    qzEnv::Update(dt);
    m_time += dt;
}

void ScanSaveEnv::OnStateUpdate() {
    if (m_stateMachine.GetState() != 0 || qzWorldManager::IsStatePending()) return;
    // The in effect left over from the switch into this screen must not run after the new one.
    delete qzWorldManager::s_effects[qzWorldManager::kEffect_In];
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = nullptr;
    qzWorldManager::SetTransition(new qzTransitionEffect(5, 0.75f, 0.0f), new qzTransitionEffect(6, 0.75f, 0.0f), kMapState);
}
