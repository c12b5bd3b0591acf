#pragma once
// The player's cards: the library (card ids with the copies not in use), the 12-card deck and the crown's two
// rows of card slots with their lengths. The session keeps one; a save slot keeps it under its own keys.
#include <cstdint>

struct CardDataHeader;
struct SaveSlotRecord;

class CardCollection {
public:
    static constexpr int32_t kLibraryMax = 64;
    static constexpr int32_t kDeckSize = 12;
    static constexpr int32_t kCrownRows = 2;
    static constexpr int32_t kCrownColumns = 4;
    static constexpr int32_t kMaxCopies = 99;
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kAbilityCategories = 7;

    struct Entry {
        int32_t id = kNone;
        int32_t copies = 0;  // copies free to take; 0 while every copy is in the deck or the crown
    };

    void Clear();
    // A new file's cards: the card data's first deck, every copy of it in use, and one empty slot per crown row.
    void Seed(const CardDataHeader* data);
    // False, changing nothing, when the slot never held a collection. Ids below 0, repeated library ids and
    // lengths past the rows are dropped or clamped: a save file is never trusted.
    bool ReadFrom(const SaveSlotRecord& slot);
    void WriteTo(SaveSlotRecord& slot) const;

    int32_t FindEntry(int32_t id) const;
    // One more free copy of the card: a new library entry for a card not yet owned; a full library refuses.
    bool AddCard(int32_t id);
    int32_t CountDeckCards() const;
    // The crowned hero's card-ability levels a crown gives: per category, the sum of the modifiers of the cards in
    // its slots (a slot past its row's length does not count). Unclamped: the crown menu shows the true sum and a
    // card's removal from it; the hero caps what he reads. Cards missing from the card data add nothing.
    static void SumCrown(const CardDataHeader* data, const int32_t crown[kCrownRows][kCrownColumns],
                         const int32_t lengths[kCrownRows], int32_t levels[kAbilityCategories]);
    void SumCrown(const CardDataHeader* data, int32_t levels[kAbilityCategories]) const {
        SumCrown(data, m_crown, m_crownLengths, levels);
    }

    Entry m_library[kLibraryMax];
    int32_t m_libraryCount = 0;
    int32_t m_deck[kDeckSize] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    int32_t m_crown[kCrownRows][kCrownColumns] = {{kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone}};
    int32_t m_crownLengths[kCrownRows] = {};
};
