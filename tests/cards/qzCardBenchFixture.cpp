/*
 * Writes the demo card data into a temp folder and loads it, then turns pictures into match state
 * and back again. BuildTable and SetHand make real cards owned by a side, and DrawTable reads the
 * table back in the same tokens, so a test can compare rows directly. The card data has to be
 * loaded before a builder makes cards.
 */
#include "qzCardBenchFixture.h"

#include <sstream>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "fixture/qzCardDataWriter.h"

namespace card_bench {

void CardBench::SetUp() {
    m_folder = std::make_unique<qzTempFolder>();
    m_folder->Write(CardDataManager::kPath, fixture::WriteCardData(fixture::DemoCardDataRecipe()));
    // A fatal failure here keeps the test body from running on card data that did not load.
    ASSERT_TRUE(CardDataManager::Load());
}

void CardBench::TearDown() {
    CardDataManager::Release();
    m_folder.reset();
}

namespace {
// Takes lower-case digits; anything else, '.' included, gives -1, which SetHand turns into an
// empty slot.
int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

void BuildTable(CardGameManager& match, const std::vector<std::string>& rows) {
    const int32_t size = int32_t(rows.size());
    match.SetBounds(size, size);
    // Clears a full 5 x 5 whatever the picture's size, so no card stays outside a smaller table; i
    // = 7 is cell (2, 1).
    for (int32_t i = 0; i < 25; ++i) match.PutCard(i % 5, i / 5, nullptr);
    std::vector<CardGameManager::Gem> gems;
    for (int32_t y = 0; y < size; ++y) {
        std::istringstream in(rows[size_t(y)]);
        std::string token;
        for (int32_t x = 0; x < size && in >> token; ++x) {
            if (token.size() != 3) ADD_FAILURE() << "bad token \"" << token << "\"";
            // Comes before the empty-cell test, so "..*" still counts as a gem.
            if (token[2] == '*') gems.push_back({x, y});
            if (token[0] == '.') continue;
            const int32_t side = token[0] == 'R' ? 1 : 0;
            match.PutCard(x, y, CardGameCard::Create(&match, HexDigit(token[1]), side, -1));
        }
    }
    match.SetGems(gems.data(), int32_t(gems.size()));
}

void SetHand(CardGameManager& match, int32_t side, const std::string& masks) {
    for (int32_t slot = 0; slot < CardGameManager::kHandSize; ++slot) {
        // Slots past the end of the string are emptied too.
        const int32_t mask = slot < int32_t(masks.size()) ? HexDigit(masks[size_t(slot)]) : -1;
        match.PutHandCard(side, slot, mask >= 0 ? CardGameCard::Create(&match, mask, side, slot) : nullptr);
    }
}

std::vector<std::string> DrawTable(const CardGameManager& match) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < match.m_maxY; ++y) {
        std::string row;
        for (int32_t x = 0; x < match.m_maxX; ++x) {
            const CardGameCard* card = match.GetCell(x, y);
            if (x) row += ' ';
            row += card ? (card->m_side == 0 ? 'L' : 'R') : '.';
            row += card ? "0123456789abcdef"[card->ArrowMask()] : '.';
            row += match.IsGemCell(x, y) ? '*' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += "\n  " + row;
    return text;
}

}  // namespace card_bench
