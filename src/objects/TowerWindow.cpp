/*
 * Chooses the window's look at construction from the save flags, then runs it through a
 * three-state machine. Shatter requests the breaking state; entering it swaps the tile to its
 * broken picture, plays a one-shot overlay, throws shards and plays two sounds. The update watches
 * the overlay and moves on to the broken state when it ends. Nothing here writes the save flags.
 */
#include "objects/TowerWindow.h"

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace {
constexpr float kMirrorReach = 20.0f;
constexpr float kMirrorShift = 3.2f;
constexpr float kOverlayDepth = -20.0f;
constexpr float kShardsAhead = 0.8f, kShardsUp = 6.4f;
}  // namespace

TowerWindow::TowerWindow(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
    : AnimTile(env, spawnPoint, position, layerIndex, "TowerWindow"), m_stateMachine(this) {
    // A level without the mirror's point leaves every window unmirrored.
    qzVec3 mirror;
    const bool found = env->m_pSpawnManager && env->m_pSpawnManager->GetNamedPointPosition("magic_mirror", mirror);
    // The test has no lower limit: for a window at x 100, a mirror point at 120 or anywhere to the
    // left of that passes.
    if (found && mirror.x <= position.x + kMirrorReach) {
        m_isMirror = 1;
        FlipFacing();
        m_offset.x += kMirrorShift;
        SetPosition(m_offset);
    }

    const uint32_t flags = SaveSlotFields::SecondFlagWord(SaveManager::Get()->GetActiveRecord());
    // The mirrored window has a flag of its own and also starts broken while the world is in
    // kMirrorBrokenState, even if that flag is not set yet.
    const bool broken = m_isMirror ? ((flags & kMirrorBrokenFlag) != 0 ||
                                      qzWorldManager::s_currentState == kMirrorBrokenState)
                                   : (flags & kOtherBrokenFlag) != 0;
    m_stateMachine.RequestState(broken ? kStateBroken : kStateWhole);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_pOverlay = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pOverlay->SetAnb(kOverlayBank);
    m_pOverlay->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                            qzRenderComponent::kSync_Scale);
    m_pOverlay->GetSprite().m_stencilMask = 1;
    m_pOverlay->SetVisible(false);
    AddComponent(m_pOverlay, true);
    m_useTint = true;
}

TowerWindow::~TowerWindow() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void TowerWindow::Shatter() {
    // A second call during the shatter is ignored, so the overlay, shards and sounds do not start
    // again.
    if (m_stateMachine.GetState() == kStateShattering) return;
    m_stateMachine.RequestState(kStateShattering);
    // The zero-length update makes the state machine take the request now instead of at its next
    // regular update.
    m_stateMachine.Update(0.0f);
}

void TowerWindow::OnStateEnter() {
    m_overlayActive = false;
    switch (m_stateMachine.GetState()) {
        case kStateWhole:
        case kStateBroken:
            if (m_pAnim) m_pAnim->Play(m_stateMachine.GetState() == kStateWhole ? "unbroken" : "broken", -1, 1.0f);
            m_pOverlay->SetVisible(false);
            break;
        case kStateShattering: {
            if (m_pAnim) m_pAnim->Play("broken", -1, 1.0f);
            m_pOverlay->StoreOffset(qzVec3(0.0f, 0.0f, kOverlayDepth));
            m_overlayActive = true;
            // A world standing still plays the shatter at its own speed.
            const float timeScale = static_cast<tqEnv*>(m_env)->m_timeScale;
            // Dividing by the time scale cancels slow motion: at 0.5 the overlay runs at speed 2.
            // A scale of 0 would divide by zero, so it uses 1.
            m_pOverlay->Play("shatter", 1, timeScale > 0.0f ? 1.0f / timeScale : 1.0f, true);
            m_pOverlay->SetVisible(IsOnVisibleLayer());
            // The direction mirrors the shards with the window: they start 0.8 to its right
            // normally and 0.8 to its left when mirrored.
            const float d = m_isMirror ? -1.0f : 1.0f;
            const qzVec3 at = GetPosition();
            Debris::SpawnWindowShards(m_env, qzVec3(at.x + kShardsAhead * d, at.y + kShardsUp, 0.0f), d);
            PlayCombatSound(&m_sound, kSoundShatter);
            PlayCombatSound(&m_sound, kSoundGlass);
            break;
        }
        default: break;
    }
}

void TowerWindow::OnStateUpdate() {
    if (m_overlayActive) m_pOverlay->SetVisible(IsOnVisibleLayer());
    // Entering kStateBroken hides the finished overlay and clears m_overlayActive, which stops the
    // visibility refresh above.
    if (m_stateMachine.GetState() == kStateShattering && !m_pOverlay->IsPlaying()) {
        m_stateMachine.RequestState(kStateBroken);
    }
}
