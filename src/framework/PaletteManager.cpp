#include "framework/PaletteManager.h"

#include "framework/DialogueManager.h"

void PaletteManager::SetSepiaOverride() {
    ClearOverride();
    m_overrideIndex = kSepiaPalette;
    m_overrideSuspend = 0;
    DialogueManager::Get().ApplyPaletteOverride();
}

void PaletteManager::ClearOverride() {
    m_overrideIndex = 0;
    m_overrideSuspend = 0;
    DialogueManager::Get().ApplyPaletteOverride();
}
