/*
 * Checks that a player's cards survive the trip between CardCollection and a save slot, and that
 * damaged slot data is cut to legal values on the way in. A collection goes out through WriteTo
 * into a SaveSlotRecord and comes back through ReadFrom, with a settings document between them in
 * the first test. The slot stores a card as its id plus one, so that 0 can mean an empty place,
 * while the collection uses the plain id and kNone. Other tests cover seeding from a card table,
 * winning cards, the copy the session keeps, and the demo save. The session test works on shared
 * singletons, so it puts the active record back and resets the session when it ends.
 */
#include "save/CardCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/CardDataFormat.h"
#include "fixture/qzCardDataWriter.h"
#include "fixture/qzSaveWriter.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzFileSettings.h"

namespace {
// Reads the first m_libraryCount entries and no further, so whatever lies in the unused tail of
// m_library can't affect a comparison. The order is the library's own, which the tests rely on.
std::vector<int32_t> LibraryIds(const CardCollection& cards) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < cards.m_libraryCount; ++i) ids.push_back(cards.m_library[i].id);
    return ids;
}
std::vector<int32_t> LibraryCopies(const CardCollection& cards) {
    std::vector<int32_t> copies;
    for (int32_t i = 0; i < cards.m_libraryCount; ++i) copies.push_back(cards.m_library[i].copies);
    return copies;
}

// A card table of 'count' cards whose only deck is 'deck'.
struct CardTable {
    // The header points at this object's own deck member, so a copied CardTable would still refer
    // to the original's deck. Build it in place and keep it alive while the header is in use.
    CardDeck deck;
    CardDataHeader header{};
    CardTable(uint32_t count, const std::vector<int32_t>& cards) {
        // Places past the end of the list are filled with -1, and a list longer than
        // CARD_MAX_COUNT is cut. The size is cast to int32_t so that the comparison with k stays
        // signed.
        for (int32_t k = 0; k < CARD_MAX_COUNT; ++k) deck.m_cards[k] = k < int32_t(cards.size()) ? cards[size_t(k)] : -1;
        header.m_cardCount = count;
        header.m_decks = &deck;
        header.m_deckCount = 1;
    }
};
}  // namespace

// Card 0 is included on purpose: stored without the plus one it would read back as an empty place.
// The two adds of card 7 make one entry with 2 copies, so the library keeps the order 7, 0. Card
// 15 sits in the deck without a library entry and still comes back, so ReadFrom doesn't check the
// deck against the library.
TEST(CardCollectionTest, KeepsLibraryDeckAndCrownThroughTheSaveDocument) {
    CardCollection cards;
    cards.AddCard(7);
    cards.AddCard(0);
    cards.AddCard(7);
    cards.m_library[1].copies = 0;
    cards.m_deck[0] = 0;
    cards.m_deck[11] = 15;
    cards.m_crownLengths[0] = 3;
    cards.m_crownLengths[1] = 1;
    cards.m_crown[0][2] = 7;
    cards.m_crown[1][0] = 0;

    auto record = std::make_unique<SaveSlotRecord>();
    cards.WriteTo(*record);
    qzFileSettings document;
    // The slot number becomes part of the key names, so the write and the read must use the same
    // number, here 4.
    SaveData::WriteSlot(document, *record, 4);
    auto reread = std::make_unique<SaveSlotRecord>();
    SaveData::ReadSlot(*reread, document, 4);

    CardCollection loaded;
    ASSERT_TRUE(loaded.ReadFrom(*reread));
    EXPECT_EQ(LibraryIds(loaded), (std::vector<int32_t>{7, 0}));
    EXPECT_EQ(LibraryCopies(loaded), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(loaded.m_deck[0], 0);
    EXPECT_EQ(loaded.m_deck[1], CardCollection::kNone);
    EXPECT_EQ(loaded.m_deck[11], 15);
    EXPECT_EQ(loaded.CountDeckCards(), 2);
    EXPECT_EQ(loaded.m_crownLengths[0], 3);
    EXPECT_EQ(loaded.m_crownLengths[1], 1);
    EXPECT_EQ(loaded.m_crown[0][2], 7);
    // The crown row has length 3 with just column 2 filled. The holes before it stay holes; unlike
    // library gaps, they don't close up.
    EXPECT_EQ(loaded.m_crown[0][0], CardCollection::kNone);
    EXPECT_EQ(loaded.m_crown[1][0], 0);
}

TEST(CardCollectionTest, ASlotIsNeverTrusted) {
    // One edit to a common starting slot and what ReadFrom must make of it. The edit is a plain
    // function pointer, so its lambda can't capture anything.
    struct Case {
        const char* name;
        void (*edit)(SaveSlotRecord&);
        std::vector<int32_t> ids, copies;
        int32_t crownLength0;
        int32_t crown03;  // the crown's row 0, column 3
    };
    // Stored ids are one higher than card ids: the starting slot's 5 and 10 give cards 4 and 9. In
    // the repeated id case, entry 5 names card 4 again with 0 copies, and the first entry's single
    // copy is the one kept.
    const Case cases[] = {
        {"plain", [](SaveSlotRecord&) {}, {4, 9}, {1, 0}, 2, CardCollection::kNone},
        {"a repeated id keeps its first entry", [](SaveSlotRecord& s) { s.rCardLibrary[5] = 5; }, {4, 9}, {1, 0}, 2,
         CardCollection::kNone},
        {"gaps close up", [](SaveSlotRecord& s) { s.rCardLibrary[0] = 0; }, {9}, {0}, 2, CardCollection::kNone},
        {"copies are held to 99", [](SaveSlotRecord& s) { s.rCardCopies[0] = 0xFFFFFFFFu; }, {4, 9}, {99, 0}, 2,
         CardCollection::kNone},
        {"an id past int32 is no card", [](SaveSlotRecord& s) { s.rCardLibrary[1] = 0xFFFFFFFFu; }, {4}, {1}, 2,
         CardCollection::kNone},
        {"a row never runs past four slots",
         [](SaveSlotRecord& s) {
             // The length 1000 is held to 4, which brings column 3 inside the row, so the stored 3
             // reads as card 2. The last case stores the same card but leaves the length at 2, and
             // there it is dropped.
             s.rCardCrownLengths[0] = 1000;
             s.rCardCrown[3] = 3;
         },
         {4, 9}, {1, 0}, 4, 2},
        {"a card past the row's length is dropped", [](SaveSlotRecord& s) { s.rCardCrown[3] = 3; }, {4, 9}, {1, 0}, 2,
         CardCollection::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slot = std::make_unique<SaveSlotRecord>();
        slot->uCardCollection = 1;
        slot->rCardLibrary[0] = 5;
        slot->rCardCopies[0] = 1;
        slot->rCardLibrary[1] = 10;
        slot->rCardCrownLengths[0] = 2;
        c.edit(*slot);
        CardCollection cards;
        ASSERT_TRUE(cards.ReadFrom(*slot));
        EXPECT_EQ(LibraryIds(cards), c.ids);
        EXPECT_EQ(LibraryCopies(cards), c.copies);
        EXPECT_EQ(cards.m_crownLengths[0], c.crownLength0);
        EXPECT_EQ(cards.m_crown[0][3], c.crown03);
    }

    // A slot that never held cards reads nothing and leaves the collection as it was.
    CardCollection kept;
    // One card is added first, so that a collection left alone can be told from one that was
    // emptied.
    kept.AddCard(3);
    auto empty = std::make_unique<SaveSlotRecord>();
    EXPECT_FALSE(kept.ReadFrom(*empty));
    EXPECT_EQ(LibraryIds(kept), (std::vector<int32_t>{3}));
}

TEST(CardCollectionTest, ANewCollectionHoldsTheFirstDeckWithEveryCopyInUse) {
    const CardTable table(16, {1, 2, 4, 2, 40, -1, 8});
    CardCollection cards;
    cards.AddCard(9);
    // Seed replaces what was there, so card 9 goes. Of the deck 1, 2, 4, 2, 40, -1, 8 the 40 is
    // dropped because the table has 16 cards, and the -1 is skipped, so 8 moves up to the fifth
    // place. Card 2 stands twice in the deck but once in the library, and its free copies are
    // still 0.
    cards.Seed(&table.header);
    EXPECT_EQ(LibraryIds(cards), (std::vector<int32_t>{1, 2, 4, 8}));
    EXPECT_EQ(LibraryCopies(cards), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(cards.m_deck, cards.m_deck + 6), (std::vector<int32_t>{1, 2, 4, 2, 8, -1}));
    EXPECT_EQ(cards.m_crownLengths[0], 1);
    EXPECT_EQ(cards.m_crownLengths[1], 1);

    cards.Seed(nullptr);
    EXPECT_EQ(cards.m_libraryCount, 0);
    EXPECT_EQ(cards.CountDeckCards(), 0);
}

TEST(CardCollectionTest, AWonCardIsOneMoreFreeCopy) {
    CardCollection cards;
    EXPECT_FALSE(cards.AddCard(-1));
    // Ids are added in rising order from 0, so an entry's index equals its id; that is why
    // m_library[5] below is card 5.
    for (int32_t id = 0; id < CardCollection::kLibraryMax; ++id) ASSERT_TRUE(cards.AddCard(id));
    EXPECT_FALSE(cards.AddCard(CardCollection::kLibraryMax)) << "a full library takes no new card";
    EXPECT_TRUE(cards.AddCard(5)) << "but more copies of one it lists";
    EXPECT_EQ(cards.m_library[5].copies, 2);
    EXPECT_EQ(cards.m_libraryCount, CardCollection::kLibraryMax);
}

// The session reads the active file's cards once, again after a reset, and writes them back for the next save.
TEST(CardCollectionTest, TheSessionKeepsTheActiveFilesCards) {
    SessionManager& session = *SessionManager::Get();
    SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
    // The active record is shared with other tests, so its contents are copied before it is
    // overwritten. The checks in this test are EXPECTs, which carry on after a failure and let the
    // restore at the end run.
    const auto saved = std::make_unique<SaveSlotRecord>(active);
    active = SaveSlotRecord();
    active.uCardCollection = 1;
    active.rCardLibrary[0] = 3;
    active.rCardCopies[0] = 2;
    session.Reset();

    CardCollection& cards = session.GetCardCollection();
    EXPECT_EQ(LibraryIds(cards), (std::vector<int32_t>{2}));
    cards.AddCard(6);
    // The slot still lists just card 2 at this point, so a count of 2 shows that the second call
    // did not read the slot again.
    EXPECT_EQ(session.GetCardCollection().m_libraryCount, 2) << "the edit stays with the session";
    session.StoreCardCollection();
    EXPECT_EQ(active.rCardLibrary[1], 7u);
    // Erasing the stored card makes slot and session differ, so the check after the reset shows
    // which of the two was used.
    active.rCardLibrary[1] = 0;
    session.Reset();
    EXPECT_EQ(LibraryIds(session.GetCardCollection()), (std::vector<int32_t>{2})) << "a reset reads the slot again";

    active = *saved;
    // Without this second reset the session would go on holding the test's cards after the record
    // is restored.
    session.Reset();
}

// The crowned hero's demo file opens the deck editor on cards of the demo card table, its deck full.
TEST(CardCollectionTest, TheCrownedHerosDemoFileHoldsAFullDeckOfTheDemoCards) {
    qzFileSettings document;
    const fixture::Bytes bytes = fixture::WriteSettings(fixture::DemoSaveEntries());
    document.Parse(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
    auto data = std::make_unique<SaveFileData>();
    SaveData::ReadSave(document, *data);
    const int32_t cardCount = int32_t(fixture::DemoCardDataRecipe().cards.size());
    for (uint32_t slot = 0; slot < kSaveSlot_Count; ++slot) {
        CardCollection cards;
        if (!cards.ReadFrom(data->slots[slot])) continue;
        SCOPED_TRACE(slot);
        EXPECT_EQ(data->slots[slot].uPlayerType, 3u) << "only the crowned hero's file holds cards";
        // A full deck has to be checked before the ids: an empty place is -1 and would pass the
        // EXPECT_LT below.
        EXPECT_EQ(cards.CountDeckCards(), CardCollection::kDeckSize);
        for (int32_t id : cards.m_deck) {
            EXPECT_LT(id, cardCount);
            EXPECT_NE(cards.FindEntry(id), CardCollection::kNone) << "a deck card is listed in the library";
        }
        for (int32_t i = 0; i < cards.m_libraryCount; ++i) EXPECT_LT(cards.m_library[i].id, cardCount);
        EXPECT_GT(cards.m_crownLengths[0], 0);
        // The test ends at the first slot that holds cards. Leaving the loop without finding one
        // is a failure, so a demo save without cards can't pass unnoticed.
        return;
    }
    ADD_FAILURE() << "no demo file holds cards";
}
