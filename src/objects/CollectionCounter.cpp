/*
 * Builds the collection tally for a selected stage and keeps what applies apart from what is
 * visible. The constructor creates the sprites hidden and decides once, from the active save
 * record, whether the coin parts exist. Refresh works out which scroll slots are used and whether
 * the count applies to a game state, and records that in m_slotStates and m_counterActive.
 * SetVisible only consults those marks, so it has to follow a Refresh to show anything.
 */
#include "objects/CollectionCounter.h"

#include "hud/BloodSkulls.h"
#include "media/PaletteManager.h"
#include "objects/LevelCollectables.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzFileReader.h"
#include "qzMenuManager.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"

namespace {
constexpr float kRowRight = 13.6f, kRowStep = 1.8f, kRowY = -11.3f, kDepth = 1.0f;
constexpr float kCountX = 0.8f, kCountY = -9.9f, kCountYKanji = -9.7f;
constexpr float kCoinLeftOfCount = 0.8f, kCoinY = -10.7f;
constexpr uint32_t kKanji = 5;
constexpr uint32_t kLastStageBit = 0x1000000;
constexpr uint32_t kAlchemist = 1;

qzRenderPass* Pass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }

// Halves the bit until 1 is left, counting the steps: 0x8 gives 3 and kLastStageBit gives 24. A
// larger value gives -1. Zero would give 0, the same as bit 1, so Refresh turns it away before
// calling.
int32_t BitIndex(uint32_t bit) {
    if (bit > kLastStageBit) return -1;
    int32_t index = 0;
    while (bit > 1) {
        bit >>= 1;
        ++index;
    }
    return index;
}

// The bound comes first because shifting a 64-bit value by 64 or more is undefined.
bool HasBit(uint64_t mask, uint32_t bit) { return bit < 64 && ((mask >> bit) & 1u) != 0; }
}  // namespace

SongScrollRow::SongScrollRow(qzRenderPass* pass) {
    const bool bank = qzFileReader::IsInData(CollectionCounter::kScrollBank);
    for (uint32_t i = 0; i < kSlots; ++i) {
        qzAnimComponent* sprite = new qzAnimComponent(pass);
        if (bank) {
            sprite->SetAnb(CollectionCounter::kScrollBank);
            sprite->Play(CollectionCounter::kSequence);
        }
        // Slot 0 is the rightmost and later slots run left: x is 13.6, 11.8, 10.0, 8.2 and 6.4.
        sprite->m_position = qzVec3(kRowRight - kRowStep * float(i), kRowY, kDepth);
        sprite->SetVisible(false);
        AddComponent(sprite, true);
        m_sprites[i] = sprite;
    }
}

SongScrollRow::~SongScrollRow() { DestroyComponents(); }

CollectionCounter::CollectionCounter() {
    m_songRow = new SongScrollRow(Pass());
    AddComponent(m_songRow, true);
    m_hasCoinCounter = SaveManager::Get()->GetActiveRecord().uPlayerType == kAlchemist;
    // Without the coin counter m_countText and m_coinIcon stay null, which is why Refresh and
    // SetVisible test the same flag before touching them.
    if (!m_hasCoinCounter) return;
    const bool kanji = qzPlatform::Get().GetLanguage() == kKanji;
    m_countText = new qzTextComponent();
    if (qzFileReader::IsInData(kFont))
        m_countText->Setup(Pass(), kFont, "0/25", 0xffffffff, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    m_countText->m_position = qzVec3(kCountX, kanji ? kCountYKanji : kCountY, kDepth);
    m_countText->SetVisible(false);
    AddComponent(m_countText, true);
    m_coinIcon = new qzAnimComponent(Pass());
    if (qzFileReader::IsInData(kCoinBank)) {
        m_coinIcon->SetAnb(kCoinBank);
        m_coinIcon->Play(kSequence, -1, 0.0f);
        m_coinIcon->SetFrame(0);
    }
    m_coinIcon->m_position = qzVec3(kCountX - kCoinLeftOfCount, kCoinY, kDepth);
    m_coinIcon->SetVisible(false);
    AddComponent(m_coinIcon, true);
}

CollectionCounter::~CollectionCounter() { DestroyComponents(); }

int32_t CollectionCounter::SongState(uint32_t song, bool alchemist) {
    if (song < 1 || song > kSongs) return 0;
    if (alchemist && song == kAlchemistSong) return kAlchemistSongState;
    return kSongStates[song - 1];
}

void CollectionCounter::Refresh(int32_t gameState) {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    for (uint32_t i = 0; i < SongScrollRow::kSlots; ++i) {
        m_songRow->m_slotStates[i] = SongScrollRow::kSlot_Hidden;
        m_songRow->m_sprites[i]->SetVisible(false);
    }
    uint32_t slotIndex = 0;
    // Songs fill the slots in ascending order and stop at five. State 27 yields songs 14 and 15,
    // with song 12 before them in the alchemist's campaign.
    for (uint32_t song = 1; song <= kSongs && slotIndex < SongScrollRow::kSlots; ++song) {
        if (SongState(song, slot.uPlayerType == kAlchemist) != gameState) continue;
        const bool found = HasBit(slot.uSongScrollsCollected, song) || HasBit(slot.uSongScrollsTurnedIn, song);
        qzAnimComponent* sprite = m_songRow->m_sprites[slotIndex];
        m_songRow->m_slotStates[slotIndex++] = SongScrollRow::kSlot_Shown;
        // With no palette manager or no such palette the sprite keeps the palette it had.
        if (qzTexture* palette = palettes ? palettes->GetPalette(found ? kPaletteFound : kPaletteMissing, true) : nullptr)
            sprite->m_sprite.m_palette = palette;
    }
    // Cleared before the early returns, so a stage without coins cannot keep the previous stage's
    // count on show.
    m_counterActive = 0;
    if (!m_hasCoinCounter) return;
    m_countText->SetVisible(false);
    m_coinIcon->SetVisible(false);
    const uint32_t bit = tqEnv::GetStageBit(gameState), total = CoinTotalForLevel(gameState);
    if (bit == 0 || total == 0) return;
    m_counterActive = 1;
    const uint8_t found = static_cast<uint8_t>(CountStageBloodSkulls(BitIndex(bit), slot));
    m_countText->SetTextf("%i/%i", int32_t(found), int32_t(total));
}

void CollectionCounter::SetVisible(bool show) {
    for (uint32_t i = 0; i < SongScrollRow::kSlots; ++i) {
        if (m_songRow->m_slotStates[i] != SongScrollRow::kSlot_Hidden) m_songRow->m_sprites[i]->SetVisible(show);
    }
    if (!m_hasCoinCounter) return;
    m_countText->SetVisible(show && m_counterActive);
    m_coinIcon->SetVisible(show && m_counterActive);
}
