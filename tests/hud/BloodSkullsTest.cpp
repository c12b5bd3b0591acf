// Blood skulls count bits 0 to 29 of every stage word; the two top bits are not skulls.
#include <gtest/gtest.h>

#include "hud/BloodSkulls.h"
#include "save/SaveData.h"

namespace blood_skulls_test {

TEST(BloodSkullsTest, CountsThirtyBitsOfEachOfTheThirtyTwoStageWords) {
    SaveSlotRecord record;
    EXPECT_EQ(CountBloodSkulls(record), 0u);
    for (uint32_t& word : record.rStageCollectables) word = 0xFFFFFFFFu;
    EXPECT_EQ(CountBloodSkulls(record), 960u) << "32 x 30, not 1024";
    for (uint32_t& word : record.rStageCollectables) word = 0xC0000000u;
    record.rStageCollectables[31] = 0x5u;
    EXPECT_EQ(CountBloodSkulls(record), 2u);
}

}  // namespace blood_skulls_test
