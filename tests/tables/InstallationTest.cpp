/*
 * Sets an edition and the crowned story flag, then checks which player types have a campaign. Each
 * combination is asked twice, by player type number and through the four named queries, and both
 * must agree with the same expected row. The settings are held statically and outlast a case, so
 * every case sets both before asking.
 */
#include "tables/Installation.h"

#include <gtest/gtest.h>

namespace {
// The crowned hero's campaign is played in his own edition, or in every campaign's when his story pack is in the
// data too.
TEST(InstallationTest, CampaignsByEditionAndPlayerType) {
    // Columns: player types 0 to 4.
    const struct {
        int32_t edition;
        bool crownedStory;
        bool playable[5];
    } cases[] = {
        {kEdition_All, false, {true, true, true, false, true}},
        {kEdition_All, true, {true, true, true, true, true}},
        {kEdition_First, false, {true, false, false, false, false}},
        {kEdition_First, true, {true, false, false, false, false}},
        {kEdition_Alchemist, false, {false, true, false, false, false}},
        {kEdition_Reaper, false, {false, false, true, false, false}},
        {kEdition_Crowned, true, {false, false, false, true, false}},
        {kEdition_Battle, false, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        Installation::SetEdition(c.edition);
        Installation::SetCrownedStory(c.crownedStory);
        for (int32_t type = 0; type < 5; ++type)
            EXPECT_EQ(Installation::HasCampaignForPlayerType(type), c.playable[type])
                << "edition " << c.edition << (c.crownedStory ? " with" : " without") << " the crowned story, player type "
                << type;
        // The named queries cover types 0 to 3. Type 4 has none and is checked only in the loop
        // above.
        EXPECT_EQ(Installation::HasFirstCampaign(), c.playable[0]) << "edition " << c.edition;
        EXPECT_EQ(Installation::HasAlchemistCampaign(), c.playable[1]) << "edition " << c.edition;
        EXPECT_EQ(Installation::HasReaperCampaign(), c.playable[2]) << "edition " << c.edition;
        EXPECT_EQ(Installation::HasCrownedCampaign(), c.playable[3]) << "edition " << c.edition;
    }
    // Clears the flag that the last cases may have changed, so that it does not carry over into
    // later tests in the same process.
    Installation::SetCrownedStory(false);
}
}  // namespace
