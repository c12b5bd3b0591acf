/*
 * Keeps the index of an overriding palette, 0 meaning none; GetPalette returns null either way.
 */
#include "framework/PaletteManager.h"

void PaletteManager::SetSepiaOverride() {
    ClearOverride();
    m_overrideIndex = kSepiaPalette;
    m_overrideSuspend = 0;
}

void PaletteManager::ClearOverride() {
    m_overrideIndex = 0;
    m_overrideSuspend = 0;
}

qzTexture* PaletteManager::GetPalette(int32_t, bool) { return nullptr; }
