/*
 * Shared helpers for staged scenes with NPCs: finding actors, playing their sprites, and setting
 * up sounds, tweens, strikes and lightning. A search may return null, and that result can go
 * straight into the sprite helpers, which then do nothing or give a fixed answer. ArmActor is the
 * exception and needs a real NPC.
 */
#include "cinema/VignetteCast.h"

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/CombatSound.h"
#include "objects/LightningArea.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzAssert.h"
#include "qzSoundEvent.h"

namespace VignetteCast {

namespace {
// The actors' strikes take the listener's plain answers.
CombatListener s_listener;
}  // namespace

// The caller's array must hold kMaxNpcs entries; those past the returned count are left untouched.
uint32_t FindNpcs(const qzEnv* env, NPC** out) {
    if (!env) return 0;
    qzEntity* found[kMaxNpcs] = {};
    const uint32_t count = env->GetEntitiesByType(OBJECTTYPE_NPC, found, kMaxNpcs);
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<NPC*>(found[i]);
    return count;
}

NPC* FindNamed(const qzEnv* env, const char* name) {
    NPC* npcs[kMaxNpcs] = {};
    const uint32_t count = FindNpcs(env, npcs);
    // With several NPCs of the same name, the last one found wins.
    NPC* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (npcs[i]->IsNamed(name)) last = npcs[i];
    }
    return last;
}

NPC* Keep(NPC* npc) {
    if (npc) npc->m_cullMode = 0;
    return npc;
}

qzAnimComponent* Sprite(NPC* npc) { return npc ? npc->m_sprite : nullptr; }

void PlayLoop(NPC* npc, const char* sequence) {
    if (qzAnimComponent* sprite = Sprite(npc)) sprite->Play(sequence, -1, 1.0f);
}

void PlayOnce(NPC* npc, const char* sequence) {
    if (qzAnimComponent* sprite = Sprite(npc)) sprite->Play(sequence, 1, 1.0f);
}

// A missing actor or sprite counts as finished, so a step that waits on it moves on instead of
// hanging.
bool Finished(NPC* npc) {
    const qzAnimComponent* sprite = Sprite(npc);
    return !sprite || sprite->GetLoopsLeft() == 0;
}

bool IsSequence(NPC* npc, const char* sequence) {
    const qzAnimComponent* sprite = Sprite(npc);
    return sprite && sprite->IsSequence(sequence);
}

bool InView(const tqEnv* env, const qzVec3& point) {
    return env && env->m_camera && env->m_camera->IsRectInView(point, 0.0f, 0.0f);
}

void PlaySound(int32_t eventId, float volume) {
    qzSoundManager& manager = qzSoundManager::Get();
    if (manager.GetSceneCount() <= 0) return;
    qzSoundEvent* event = manager.Play(manager.GetScene(0), eventId);
    // A negative volume keeps the event's own; zero is applied.
    if (event && volume >= 0.0f) event->SetVolume(volume);
}

void InitUnit(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

CombatCore* ArmActor(NPC* npc, qzEnv* env, uint32_t kind, int32_t hitType) {
    auto* combat = new CombatCore(&s_listener);
    // The NPC owns the component, so the returned pointer is good only as long as the NPC keeps
    // it.
    npc->AddComponent(combat, true);
    combat->Init(env, npc->m_sprite, 1.0f, 0, 0);
    combat->m_pAttackShape->m_teamMask = kind;
    HitInfo& hit = combat->GetAttackHitInfo();
    hit.desc.hitType = hitType;
    hit.desc.damage = 1.0f;
    return combat;
}

void SetFirstFlash() {
    constexpr float kFlashLength = 0.5f, kFlashTime = 1.0f;
    if (!LightningArea::HasRegistry()) return;
    if (LightningArea* first = LightningArea::GetSingleton().GetFirst()) {
        // Equal minimum and maximum leave no spread in the strike.
        first->m_fStrikeMin = first->m_fStrikeMax = kFlashLength;
        first->m_fStrikeLength = kFlashTime;
    }
}

// The flag belongs to the caller and limits the message to one for each flag, even when called on
// every update.
void LogMissing(bool& logged, const char* vignette, const char* what) {
    if (logged) return;
    logged = true;
    qzLog("%s: the stage has no %s; its steps are skipped\n", vignette, what);
}

}  // namespace VignetteCast
