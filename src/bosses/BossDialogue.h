#pragma once
// A boss's lines: whether one is on screen, and starting one; both do nothing before the dialogue manager is set up.
#include "media/DialogueManager.h"

namespace BossDialogue {
inline bool IsRunning() {
    const DialogueManager& dialogue = DialogueManager::Get();
    return dialogue.IsInitialised() && !dialogue.IsFinished();
}
inline void Start(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) dialogue.Start(key, false);
}
}  // namespace BossDialogue
