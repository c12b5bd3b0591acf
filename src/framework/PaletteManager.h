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

    // Used by the dialogue and the menu widgets; the palette table fills them in.
    static constexpr int32_t kPaletteCount = 601;
    // The first palette whose name hash matches, or -1.
    int32_t FindPalette(uint32_t /*nameHash*/) const { return -1; }
    // Palette N's texture (the override's copy with applyOverride while one is in force); null when none.
    qzTexture* GetPalette(int32_t /*index*/, bool /*applyOverride*/) { return nullptr; }
    // The override palette's colour at the position colour has in the source palette; unchanged when absent.
    void MapFromSourcePalette(uint32_t& out, int32_t /*overridePalette*/, uint32_t colour) const { out = colour; }

    int32_t m_overrideIndex = 0;  // 0: no override
    int32_t m_overrideSuspend = 0;
};
