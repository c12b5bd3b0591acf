#pragma once
// The card bench: tables built from ASCII pictures on the demo's card data, no boot and no render device.
// A picture is one string per row, one token per cell, tokens apart by a space: the owner ('L' side 0, 'R' side 1,
// '.' empty), the arrows as one hex digit (bit 0 up, 1 left, 2 down, 3 right; the demo's card id is that mask)
// and '*' for a gem cell, '.' otherwise. Four rows of four tokens give the 4 x 4 table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/CardGameManager.h"
#include "support/qzTempFolder.h"

namespace card_bench {

class CardBench : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<qzTempFolder> m_folder;
};

// Replaces the table's cards, bounds and gems with the picture's.
void BuildTable(CardGameManager& match, const std::vector<std::string>& rows);
// The hand of a side: one hex digit per slot, '.' an empty slot ("5f.").
void SetHand(CardGameManager& match, int32_t side, const std::string& masks);
// The table as a picture, in the bench's tokens.
std::vector<std::string> DrawTable(const CardGameManager& match);
// The picture as one block of lines, for failure messages.
std::string Joined(const std::vector<std::string>& rows);

}  // namespace card_bench
