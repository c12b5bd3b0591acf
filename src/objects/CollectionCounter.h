#pragma once
// The world map's tally of what the selected stage holds: up to five song-scroll icons, coloured for songs
// collected or turned in and dimmed for those still missing, and in the alchemist's campaign a plague-coin icon
// with its "found/total" count. The map owns it; it is built hidden.
#include <cstdint>

#include "qzAnimComponent.h"
#include "qzObject.h"
#include "qzTextComponent.h"

class qzRenderPass;

// The five song-scroll sprites of the counter.
class SongScrollRow : public qzComponent, public qzObject {
public:
    static constexpr uint32_t kSlots = 5;
    enum SlotState : uint8_t { kSlot_Shown = 1, kSlot_Hidden = 2 };

    explicit SongScrollRow(qzRenderPass* pass);
    ~SongScrollRow() override;
    void Update(float dt) override { UpdateComponents(dt); }

    qzAnimComponent* m_sprites[kSlots] = {};
    uint8_t m_slotStates[kSlots] = {kSlot_Hidden, kSlot_Hidden, kSlot_Hidden, kSlot_Hidden, kSlot_Hidden};
};

class CollectionCounter : public qzComponent, public qzObject {
public:
    static constexpr uint32_t kSongs = 46;
    static constexpr int32_t kPaletteFound = 151, kPaletteMissing = 153;
    static constexpr const char* kScrollBank = "objects/songScroll.anb";
    static constexpr const char* kCoinBank = "objects/plagueCoin.anb";
    static constexpr const char* kSequence = "idle";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    // The game state in which each song's scroll lies, by song number - 1 (0: none); the alchemist's campaign
    // differs only in song 12.
    static constexpr int32_t kSongStates[kSongs] = {
        0,  0,  0,  0,  0,  23, 23, 25, 25, 26, 23, 23, 0,  27, 27, 44, 45, 43, 20, 11, 11, 21, 12,
        12, 13, 13, 15, 15, 14, 14, 16, 16, 17, 17, 17, 18, 18, 19, 19, 20, 21, 22, 22, 22, 22, 22,
    };
    static constexpr uint32_t kAlchemistSong = 12;
    static constexpr int32_t kAlchemistSongState = 27;

    // Reads the campaign from the active save record: the coin icon and count exist for the alchemist only.
    CollectionCounter();
    ~CollectionCounter() override;
    void Update(float dt) override { UpdateComponents(dt); }

    // The state holding the song's scroll in the active campaign; 0 for a song number outside 1 to 46.
    static int32_t SongState(uint32_t song, bool alchemist);
    // Prepares the icons and the count for the selected stage's game state and leaves everything hidden.
    void Refresh(int32_t gameState);
    // Shows or hides the prepared parts.
    void SetVisible(bool show);

    SongScrollRow* m_songRow = nullptr;
    uint8_t m_hasCoinCounter = 0;
    uint8_t m_counterActive = 0;
    qzAnimComponent* m_coinIcon = nullptr;
    qzTextComponent* m_countText = nullptr;
};
