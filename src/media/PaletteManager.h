#pragma once
// The palettes every sprite draws through: one fixed table of rows, each a small store texture loaded once at
// start-up, and the global override (the sepia scenes) that hands out copies remapped through another palette.
// Callers hold row numbers, so the rows are part of the interface.
#include <cstdint>

#include "tables/PalettePaths.h"
#include "qzAnbSpriteSet.h"
#include "qzSingleton.h"

class qzTexture;

struct PaletteEntry {
    const char* path = nullptr;
    uint32_t pathHash = 0;
    uint32_t idHash = 0;  // hash of the name the versus string tables use for the palette
    qzTexture* texture = nullptr;
    float colourCount = 0.0f;    // colours of the palette proper; 0 stands for the width
    float appendedCount = 0.0f;  // joined rows: colours of the appended palette
};

class PaletteManager : public qzSingleton<PaletteManager> {
public:
    static constexpr int32_t kPaletteCount = ::kPaletteCount;
    static constexpr int32_t kOverrideSourcePalette = 450;
    static constexpr int32_t kSepiaPalette = 451;
    // Opaque pure green (RGBA bytes 0, 255, 0, 255) ends the colours of a palette image.
    static constexpr uint32_t kPaletteEndColour = 0xff00ff00u;
    // Joined palettes are built in a list of this many colours.
    static constexpr uint32_t kJoinedCapacity = 128;
    // Sprite images index palettes with one byte.
    static constexpr uint32_t kMaxRemapColours = 256;

    // Installs the engine's palette hooks and loads every row in ascending order (joined rows need 0, 60 and
    // 236 first). A row whose image is missing stays empty; the count of such rows is logged once.
    PaletteManager();
    ~PaletteManager();

    // The row's texture; with applyOverride and the override in force, its remapped copy (built on first use).
    qzTexture* GetPalette(int32_t index, bool applyOverride) const;
    qzTexture* GetPaletteByPath(const char* path) const;
    int32_t FindIndexByName(const char* name) const;
    const PaletteEntry& GetEntry(int32_t index) const;

    // A new palette of first's colours followed by second's; the caller owns it. A count above 0 replaces
    // that palette's own count.
    static qzTexture* JoinPalettes(const qzTexture* first, const qzTexture* second, float firstCount, float secondCount);
    // Rewrites target as a copy of source with colour at index, uploads it and gives it a new stamp. Nothing
    // is written beyond target's stored pixels.
    static void SetFrameColour(qzTexture* target, const qzTexture* source, int32_t index, uint32_t colour);
    // Through the device's deferred deletion (deleted at once without a device); the pointer is cleared.
    static void ReleaseTexture(qzTexture*& texture);
    // The colour count a texture carries (0 stands for its width).
    static uint32_t GetColourCount(const qzTexture* palette);

    // Colour entry of the row (override applied); 0 past its pixels.
    uint32_t GetColourAt(int32_t index, uint32_t entry) const;
    uint32_t GetColour4(int32_t index) const;
    uint32_t MapFromSourcePalette(int32_t index, uint32_t colour) const;
    uint32_t GetRandomOverrideColour() const;
    // A new palette of own's colours, each found in palette 450 taking the colour at its place in the target
    // row (others, colour 0 and those past the count keep theirs); the caller owns it. Null without colours.
    qzTexture* BuildMapped(const qzTexture* own, float colourCount, int32_t targetRow) const;

    // The override is in force while an override palette is set and nothing suspends it.
    bool IsOverrideActive() const { return m_overrideIndex != 0 && m_overrideSuspend <= 0; }
    void SetSepiaOverride();
    void ClearOverride();

    // Engine hooks (qzAnbSpriteSet::s_paletteHooks).
    static qzTexture* PaletteTextureCallback(int32_t index);
    static qzTexture* AnimPaletteCallback(qzAnbSpriteSetRef set, int32_t paletteIndex, qzTexture* bankPalette,
                                          bool* useAsBase);

    int32_t m_overrideIndex = 0;  // 0: no override
    // The pause menu, the inventory and "palWorld" tiles raise it while they take palettes of their own.
    int32_t m_overrideSuspend = 0;

private:
    void LoadEntry(int32_t row);
    // The row with its image loaded: the boot only marks the rows to load, each loads at its first use.
    const PaletteEntry& Loaded(int32_t row) const;
    qzTexture* BuildRemapped(int32_t index) const;

    PaletteEntry m_entries[kPaletteCount];
    // Rows whose image the boot found and has not loaded yet.
    bool m_pending[kPaletteCount] = {};
    mutable PaletteEntry m_remapped[kPaletteCount];
};

// Keeps the palette override off the palettes fetched while it lives (a menu building or running over a stage).
class PaletteOverrideSuspension {
public:
    PaletteOverrideSuspension() : m_palettes(PaletteManager::GetIfExists()) {
        if (m_palettes) ++m_palettes->m_overrideSuspend;
    }
    ~PaletteOverrideSuspension() {
        if (m_palettes) --m_palettes->m_overrideSuspend;
    }
    PaletteOverrideSuspension(const PaletteOverrideSuspension&) = delete;
    PaletteOverrideSuspension& operator=(const PaletteOverrideSuspension&) = delete;

private:
    PaletteManager* m_palettes;
};
