/*
 * Keeps the player's cards in fixed arrays and moves them to and from a save slot. Seed or
 * ReadFrom fills the collection, AddCard adds to the library and WriteTo stores the whole of it.
 * Library entries fill the array from the front without gaps and have distinct ids, which
 * FindEntry relies on when it stops at m_libraryCount. SumCrown works on arrays passed in, so it
 * can also total a crown that is not stored here.
 */
#include "save/CardCollection.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "cards/CardDataFormat.h"
#include "qzAssert.h"
#include "save/SaveData.h"

namespace {
// The slot keeps a card as id + 1, so that 0 is an empty place.
uint32_t Stored(int32_t id) { return id >= 0 ? uint32_t(id) + 1u : 0u; }
// Undoes Stored: 0 becomes kNone, 1 becomes id 0. Values above INT32_MAX are refused, since they
// would not fit a signed id.
int32_t Loaded(uint32_t value) {
    return value == 0 || value > uint32_t(INT32_MAX) ? CardCollection::kNone : int32_t(value - 1u);
}
}  // namespace

void CardCollection::Clear() { *this = CardCollection(); }

int32_t CardCollection::FindEntry(int32_t id) const {
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        if (m_library[i].id == id) return i;
    }
    return kNone;
}

bool CardCollection::AddCard(int32_t id) {
    if (id < 0) return false;
    const int32_t at = FindEntry(id);
    if (at != kNone) {
        // At 99 free copies the count stays put and the call still answers true; false is left for
        // a bad id or a full library.
        m_library[at].copies = std::min(m_library[at].copies + 1, kMaxCopies);
        return true;
    }
    if (m_libraryCount >= kLibraryMax) {
        qzLog("CardCollection: the library is full; card %d is not added\n", id);
        return false;
    }
    m_library[m_libraryCount++] = Entry{id, 1};
    return true;
}

int32_t CardCollection::CountDeckCards() const {
    return int32_t(std::count_if(std::begin(m_deck), std::end(m_deck), [](int32_t id) { return id != kNone; }));
}

void CardCollection::SumCrown(const CardDataHeader* data, const int32_t crown[kCrownRows][kCrownColumns],
                              const int32_t lengths[kCrownRows], int32_t levels[kAbilityCategories]) {
    // Zeroing comes before the data check, so the caller gets valid sums even without card data.
    std::fill(levels, levels + kAbilityCategories, 0);
    if (!data || !data->m_cards) return;
    for (int32_t r = 0; r < kCrownRows; ++r) {
        const int32_t length = std::clamp(lengths[r], 0, kCrownColumns);
        for (int32_t c = 0; c < length; ++c) {
            const int32_t id = crown[r][c];
            if (id < 0 || uint32_t(id) >= data->m_cardCount) continue;
            for (int32_t k = 0; k < kAbilityCategories; ++k) levels[k] += data->m_cards[id].m_abilities[k];
        }
    }
}

void CardCollection::Seed(const CardDataHeader* data) {
    Clear();
    // Set before the data check, so each crown row has its one slot even when there is no deck to
    // seed from.
    for (int32_t& length : m_crownLengths) length = 1;
    if (!data || data->m_deckCount == 0 || !data->m_decks) return;
    const CardDeck& deck = data->m_decks[0];
    int32_t placed = 0;
    for (int32_t id : deck.m_cards) {
        if (id < 0 || uint32_t(id) >= data->m_cardCount) continue;
        // Each card of the deck is owned, its copy in use: listed with nothing free.
        if (FindEntry(id) == kNone && m_libraryCount < kLibraryMax) m_library[m_libraryCount++] = Entry{id, 0};
        // A card that is in the deck three times takes three places here but one library entry.
        // Ids unknown to the data are skipped without leaving a hole.
        m_deck[placed++] = id;
    }
}

bool CardCollection::ReadFrom(const SaveSlotRecord& slot) {
    if (slot.uCardCollection == 0) return false;
    Clear();
    for (int32_t i = 0; i < kLibraryMax; ++i) {
        const int32_t id = Loaded(slot.rCardLibrary[i]);
        if (id == kNone || FindEntry(id) != kNone) continue;
        // The minimum is taken while the value is unsigned, so a huge stored count becomes 99 and
        // not a negative number.
        m_library[m_libraryCount++] = Entry{id, int32_t(std::min<uint32_t>(slot.rCardCopies[i], kMaxCopies))};
    }
    for (int32_t k = 0; k < kDeckSize; ++k) m_deck[k] = Loaded(slot.rCardDeck[k]);
    for (int32_t r = 0; r < kCrownRows; ++r) {
        m_crownLengths[r] = int32_t(std::min<uint32_t>(slot.rCardCrownLengths[r], kCrownColumns));
        for (int32_t c = 0; c < kCrownColumns; ++c) {
            m_crown[r][c] = c < m_crownLengths[r] ? Loaded(slot.rCardCrown[r * kCrownColumns + c]) : kNone;
        }
    }
    return true;
}

void CardCollection::WriteTo(SaveSlotRecord& slot) const {
    // Marks the slot as holding a collection, even an empty one; ReadFrom refuses a slot where
    // this is 0.
    slot.uCardCollection = 1;
    for (int32_t i = 0; i < kLibraryMax; ++i) {
        const bool used = i < m_libraryCount;
        // Places past the count are overwritten with 0, or cards from an earlier save would come
        // back on the next read.
        slot.rCardLibrary[i] = used ? Stored(m_library[i].id) : 0u;
        slot.rCardCopies[i] = used ? uint32_t(std::max(m_library[i].copies, 0)) : 0u;
    }
    for (int32_t k = 0; k < kDeckSize; ++k) slot.rCardDeck[k] = Stored(m_deck[k]);
    for (int32_t r = 0; r < kCrownRows; ++r) {
        slot.rCardCrownLengths[r] = uint32_t(m_crownLengths[r]);
        for (int32_t c = 0; c < kCrownColumns; ++c) slot.rCardCrown[r * kCrownColumns + c] = Stored(m_crown[r][c]);
    }
}
