#pragma once
// Numbered sound events of combat objects, played only while the sound manager has its scenes (a scene index
// past the loaded ones is fatal there).
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzSoundManager.h"

inline void PlayCombatSound(qzSoundEmitter* emitter, int32_t eventId) {
    if (eventId < 0) return;
    qzSoundManager& manager = qzSoundManager::Get();
    if (manager.GetSceneCount() <= 0) return;
    if (emitter) emitter->Play(0, eventId);
    else if (qzSoundScene* scene = manager.GetScene(0)) manager.Play(scene, eventId);
}
