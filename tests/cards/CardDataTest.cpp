// The card data document: the demo's document as loaded, the move readers, the release sequence, the fatal
// battle lookups and the loader's refusals of damaged documents.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cards/CardDataManager.h"
#include "fixture/qzCardDataWriter.h"
#include "support/qzLogCapture.h"
#include "support/qzTempFolder.h"

namespace card_data_test {
using fixture::Bytes;

// Builds a card data document as bytes, sometimes damages it at chosen offsets, and runs it
// through Load, which returns the log of that load. The manager keeps its state in statics that
// outlive a fixture, so each test ends with a Release. Tests that look inside a document must
// first check that it loaded, because the fatal lookups need one.
class CardDataTest : public ::testing::Test {
protected:
    // Release does nothing when no document is loaded, so it also suits tests that released
    // already or whose load was refused.
    void TearDown() override { CardDataManager::Release(); }

    // Writes the document into the data folder and loads it; answers what was logged.
    std::string Load(const Bytes& bytes, bool* loaded) {
        // The file has to be in place before Load reads it. A second call in the same test
        // overwrites it, which lets the damage cases share one folder.
        m_folder.Write(CardDataManager::kPath, bytes);
        // The capture spans just the load, so an empty string means that the load itself logged
        // nothing.
        qzLogCapture::Start();
        *loaded = CardDataManager::Load();
        return qzLogCapture::Stop();
    }

    qzTempFolder m_folder;
};

// Lowest byte first: 60 is stored as 3C 00 00 00. The at() calls throw when the offset lies
// outside the document, so a wrong offset fails the test instead of writing past the buffer.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(value >> (8 * i));
}
void PutU64(Bytes& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.at(at + i) = uint8_t(value >> (8 * i));
}
// Reads back what PutU64 writes. Each byte is widened to 64 bits before the shift, because
// shifting a plain int by 32 or more is undefined.
uint64_t GetU64(const Bytes& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(bytes.at(at + i)) << (8 * i);
    return value;
}

TEST_F(CardDataTest, TheDemoDocumentLoadsWithItsBattlesCardsAndTutorialMoves) {
    bool loaded = false;
    EXPECT_EQ(Load(fixture::WriteCardData(fixture::DemoCardDataRecipe()), &loaded), "");
    // Stops here on failure, since the lines below read through pointers that need a loaded
    // document.
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(CardDataManager::IsLoaded());
    const CardDataHeader* header = CardDataManager::GetHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_cardBattleCount, 14u);
    EXPECT_EQ(header->m_cardCount, 16u);
    // Battle index 0 is a real record; battle 1 is the tutorial.
    EXPECT_STREQ(CardDataManager::GetBattleName(0), "card_battle_0");
    const CardBattleData* tutorial = CardDataManager::GetBattle(1);
    EXPECT_EQ(tutorial->m_id, fixture::carddata::kTutorialId);
    EXPECT_EQ(tutorial->m_gemStartPos[0], 12);
    // Card ids are the arrow masks: card 9 points up and right.
    const CardRecord* nine = CardDataManager::FindCard(9);
    ASSERT_NE(nine, nullptr);
    // 9 is 1 + 8, so bit 0 fills m_arrows[0] and bit 3 fills m_arrows[3], while bit 1 leaves
    // m_arrows[1] at 0.
    EXPECT_EQ(nine->m_arrows[0], 1);
    EXPECT_EQ(nine->m_arrows[1], 0);
    EXPECT_EQ(nine->m_arrows[3], 1);
    // The 16 cards have ids 0 to 15. An id outside them gives null here, whereas a battle index
    // outside its table is fatal.
    EXPECT_EQ(CardDataManager::FindCard(16), nullptr);
    EXPECT_EQ(CardDataManager::FindCard(-1), nullptr);
    const CardTableLayout* small = CardDataManager::GetLayout(CardDataManager::GetBattle(5));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(CardLayoutIsSmall(small->m_name));
    EXPECT_EQ(CardDataManager::GetAiParams(CardDataManager::GetBattle(0)).I(1), 6);
    EXPECT_FLOAT_EQ(CardDataManager::GetAiParams(CardDataManager::GetBattle(0)).F(40), 16.0f);

    const CardDataFormat* moves = CardDataManager::GetScriptedMoves(tutorial, 0);
    ASSERT_NE(moves, nullptr);
    // The tutorial has a move list for 0 and none for 1, so callers must be ready for null.
    EXPECT_EQ(CardDataManager::GetScriptedMoves(tutorial, 1), nullptr);
    // ReadNextMove advances the index before it reads, so a walk starts at -1: the first call
    // gives move 0, the second move 1.
    int32_t index = -1;
    CardAiMove move;
    moves->ReadNextMove(index, move);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(move.x, 1);
    EXPECT_EQ(move.y, 1);
    moves->ReadNextMove(index, move);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(move.x, 3);
    EXPECT_EQ(moves->GetMove(3).code, 3);
    EXPECT_EQ(moves->GetMove(3).wins, 1);
}

TEST_F(CardDataTest, TheReleaseSequenceActsOnlyWhenLoaded) {
    CardDataManager::Statics& s = CardDataManager::Get();
    // Not loaded: a count left as it was stays.
    s.m_preloadedAnimCount = 3;
    // The count of 3 survives because Release returns early when nothing is loaded.
    CardDataManager::Release();
    EXPECT_EQ(s.m_preloadedAnimCount, 3);
    // Cleared by hand, because Release has just shown that it will not do it and the static would
    // carry the 3 into the load below.
    s.m_preloadedAnimCount = 0;

    bool loaded = false;
    Load(fixture::WriteCardData(fixture::DemoCardDataRecipe()), &loaded);
    ASSERT_TRUE(loaded);
    s.m_preloadedAnimCount = 2;
    // Slot 5 lies beyond the count of 2, so this marker shows that release clears the whole array
    // and not just the counted entries.
    s.m_preloadedAnims[5].m_reserved = 7;
    CardDataManager::Release();
    EXPECT_FALSE(s.m_loaded);
    EXPECT_FALSE(s.m_cardData);
    EXPECT_EQ(s.m_preloadedAnimCount, 0);
    for (const CardDataManager::PreloadedAnim& anim : s.m_preloadedAnims) {
        EXPECT_FALSE(anim.m_bank);
        EXPECT_FALSE(anim.m_set);
        EXPECT_EQ(anim.m_reserved, 0);
    }
    // Without a document GetHeader answers null, while GetBattle is fatal.
    EXPECT_EQ(CardDataManager::GetHeader(), nullptr);
}

TEST_F(CardDataTest, ABattleOutsideTheTableIsFatal) {
    bool loaded = false;
    Load(fixture::WriteCardData(fixture::DemoCardDataRecipe()), &loaded);
    ASSERT_TRUE(loaded);
    // The death runs in a child process, so the document stays loaded here for the next check. As
    // an unsigned index -1 becomes 4294967295 and fails the same upper bound as 14 does.
    EXPECT_DEATH(CardDataManager::GetBattle(uint32_t(-1)), "index < m_cardData->m_pHeader->m_cardBattleCount");
    EXPECT_DEATH(CardDataManager::GetBattle(14), "index < m_cardData->m_pHeader->m_cardBattleCount");
    // The battle and its list are found; the fatal step is GetMove(4), one past the last move at
    // index 3. The brackets are escaped because the text is a regular expression.
    EXPECT_DEATH(CardDataManager::GetScriptedMoves(CardDataManager::GetBattle(1), 0)->GetMove(4),
                 "index < \\(s32\\)m_moveCount");
    CardDataManager::Release();
    // With no document the check on the document itself fires, before the index can be compared
    // with a count.
    EXPECT_DEATH(CardDataManager::GetBattle(0), "m_cardData");
}

TEST_F(CardDataTest, DamagedDocumentsAreRefusedNamingTheFile) {
    const Bytes good = fixture::WriteCardData(fixture::DemoCardDataRecipe());
    // Offsets 144 and 80 in the header hold the positions of the battle table and the move lists.
    // Reading them from the good document keeps the record patches right when the tables move, but
    // the header offsets themselves are fixed here.
    const uint64_t battles = GetU64(good, 144);
    const uint64_t moveLists = GetU64(good, 80);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    // Battle records are 156 bytes apart, so battles + 5 * 156 + 60 is a field of battle 5. A
    // count of 60 stays under the limit of 64 and therefore reaches the bounds check, while 65 is
    // stopped by the limit first.
    const Case cases[] = {
        {"battle count past the buffer", [](Bytes& b) { PutU32(b, 140, 60); }, "battle table runs past the end"},
        {"battle table offset past the buffer", [](Bytes& b) { PutU64(b, 144, b.size() - 8); },
         "battle table runs past the end"},
        {"more than 64 battles", [](Bytes& b) { PutU32(b, 140, 65); }, "battle table count 65 is too large"},
        {"card table past the buffer", [](Bytes& b) { PutU64(b, 8, b.size() - 40); }, "card table runs past the end"},
        {"move list past the buffer", [moveLists](Bytes& b) { PutU32(b, moveLists + 8, 100000); },
         "move list 0 count is out of range"},
        {"move records past the buffer", [moveLists](Bytes& b) { PutU64(b, moveLists, b.size() - 20); },
         "move list 0 runs past the end"},
        {"gem cell on the ring", [battles](Bytes& b) { PutU32(b, battles + 156 + 56, 2); },
         "battle 1 gem cell 2 is not a free centre cell"},
        {"gem cell off the small centre", [battles](Bytes& b) { PutU32(b, battles + 5 * 156 + 60, 13); },
         "battle 5 gem cell 13 is not a free centre cell"},
        {"a layout not in the table", [battles](Bytes& b) { PutU32(b, battles + 8, 2); }, "battle 0 names a layout"},
        {"a truncated header", [](Bytes& b) { b.resize(100); }, "header runs past the end"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage never adds up and each reason belongs to one
        // fault.
        Bytes bad = good;
        c.damage(bad);
        // Starts true so that a false can come only from the load.
        bool loaded = true;
        const std::string log = Load(bad, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_FALSE(CardDataManager::IsLoaded()) << c.what;
        EXPECT_NE(log.find("cards/cardData.cdb"), std::string::npos) << c.what << ": " << log;
        // Searched for as a part of the log, which also carries the file's name.
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
    }
}

}  // namespace card_data_test
