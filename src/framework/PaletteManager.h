#pragma once
// The palettes every sprite draws through and the global override that tints them (sepia scenes).
// (The palette table, its textures and the engine hooks come with the palette work.)
#include <cstdint>

#include "qzSingleton.h"

class qzTexture;

class PaletteManager : public qzSingleton<PaletteManager> {
public:
    static constexpr int32_t kSepiaPalette = 451;

    // The override is in force while an override palette is set and nothing suspends it.
    bool IsOverrideActive() const { return m_overrideIndex != 0 && m_overrideSuspend <= 0; }
    void SetSepiaOverride();
    void ClearOverride();

    int32_t m_overrideIndex = 0;  // 0: no override
    int32_t m_overrideSuspend = 0;

    // The palette texture of a row (the remapped copy while the override is in force and applyOverride is
    // set). Null until the palette table is loaded.
    qzTexture* GetPalette(int32_t index, bool applyOverride);
};
