#include "tables/Installation.h"

#include <gtest/gtest.h>

namespace {
TEST(InstallationTest, CampaignsByEditionAndPlayerType) {
    // Columns: player types 0 to 4.
    const struct {
        int32_t edition;
        bool playable[5];
    } cases[] = {
        {kEdition_All, {true, true, true, false, true}},
        {kEdition_First, {true, false, false, false, false}},
        {kEdition_Alchemist, {false, true, false, false, false}},
        {kEdition_Reaper, {false, false, true, false, false}},
        {kEdition_Crowned, {false, false, false, false, false}},
        {kEdition_Battle, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        Installation::SetEdition(c.edition);
        for (int32_t type = 0; type < 5; ++type)
            EXPECT_EQ(Installation::HasCampaignForPlayerType(type), c.playable[type])
                << "edition " << c.edition << ", player type " << type;
        EXPECT_EQ(Installation::HasFirstCampaign(), c.playable[0]) << "edition " << c.edition;
        EXPECT_EQ(Installation::HasAlchemistCampaign(), c.playable[1]) << "edition " << c.edition;
        EXPECT_EQ(Installation::HasReaperCampaign(), c.playable[2]) << "edition " << c.edition;
    }
}
}  // namespace
