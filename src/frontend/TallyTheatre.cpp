/*
 * Stateless helpers that the tally screens call for sound, tweens, the black clear and their
 * texts. Every sound request goes through Scene, so without a scene 0 Play does nothing and
 * IsPlaying answers false. AddText hands the new text to the owner's components and returns it for
 * later changes.
 */
#include "frontend/TallyTheatre.h"

#include "qzAnimComponent.h"
#include "qzObject.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzTween.h"

namespace {
constexpr uint32_t kTheatreBlack = 0xFF000000u;
}

qzSoundScene* TallyTheatre::Scene(int32_t index) {
    qzSoundManager& sound = qzSoundManager::Get();
    return index < sound.GetSceneCount() ? sound.GetScene(index) : nullptr;
}

void TallyTheatre::Play(int32_t eventId) {
    if (qzSoundScene* scene = Scene(0)) scene->Play(eventId);
}

bool TallyTheatre::IsPlaying(int32_t eventId) {
    qzSoundScene* scene = Scene(0);
    return scene && scene->IsPlaying(eventId);
}

void TallyTheatre::StartLinear(qzTween& tween, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(qzTween::kLinear, duration);
}

void TallyTheatre::ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(kTheatreBlack);
    clear->m_clearColourFlag = 1;
}

qzTextComponent* TallyTheatre::AddText(qzObject& owner, const char* text, uint32_t colour, uint32_t alignment,
                                       const qzVec3& position, bool visible) {
    auto* line = new qzTextComponent();
    // A null text is shown as an empty string.
    line->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kFont, text ? text : "", colour, alignment,
                qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox());
    line->m_position = position;
    line->SetVisible(visible);
    owner.AddComponent(line, true);
    return line;
}

void TallyTheatre::FollowDown(qzAnimComponent* figure, bool downHeld) {
    if (!figure) return;
    // Each branch tests the running sequence first, so the figure changes once per press or
    // release instead of restarting on each call, and a figure in some other sequence is left
    // alone.
    if (downHeld && figure->IsSequence("idle")) {
        figure->Play("idleDown", -1, 1.0f);
    } else if (!downHeld && figure->IsSequence("idleDown")) {
        figure->Play("idle", -1, 1.0f);
    }
}
