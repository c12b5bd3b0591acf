/*
 * Checks that qzPagedVector grows by whole pages and leaves stored items where they are, so their
 * addresses stay valid. The constructor takes the number of items in a page.
 */
#include "qzPagedVector.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
struct Record {
    float time;
    uint16_t index;
    uint16_t type;
};
}  // namespace

TEST(qzPagedVector, The257thItemOpensASecondPageAndKeepsTheFirstInPlace) {
    qzPagedVector<Record> records(256);
    const Record* addresses[256];
    for (uint32_t i = 0; i < 256; ++i) {
        records.PushBack(Record{static_cast<float>(i), static_cast<uint16_t>(i), 0});
        addresses[i] = &records[i];
    }
    EXPECT_EQ(records.GetPageCount(), 1u);

    records.PushBack(Record{256.0f, 256, 1});
    EXPECT_EQ(records.GetPageCount(), 2u);
    ASSERT_EQ(records.GetSize(), 257u);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(&records[i], addresses[i]) << "item " << i << " moved when the second page was added";
        ASSERT_EQ(records[i].index, i) << "item " << i;
    }
    EXPECT_EQ(records[256].index, 256u);
    EXPECT_EQ(records[256].type, 1u);
}

TEST(qzPagedVector, GrowsByExactlyOnePageEachTimeItFills) {
    qzPagedVector<uint64_t> nodes(64);
    for (uint64_t i = 0; i < 64 * 5 + 1; ++i) {
        nodes.PushBack(i * 3);
        // Item 63 still fits the first page, 63 / 64 + 1 = 1, and item 64 opens the second. The
        // loop adds 321 items and ends with six pages.
        ASSERT_EQ(nodes.GetPageCount(), i / 64 + 1) << "after " << i + 1 << " items";
    }
    for (uint32_t i = 0; i < nodes.GetSize(); ++i) ASSERT_EQ(nodes[i], i * 3u) << "item " << i;
}

TEST(qzPagedVectorDeathTest, ReadingPastTheLastItemFails) {
    qzPagedVector<uint64_t> nodes(64);
    nodes.PushBack(1);
    // Index 1 lies within the page of 64 but past the one stored item, so the check goes by item
    // count, not capacity.
    EXPECT_DEATH(nodes[1], "index < m_numItems");
}
