// The demo end and upsell screens: the logo each edition shows, the input gate and the time limit, and the
// music that carries from the upsell into the demo end.
#include "frontend/DemoEndEnv.h"

#include <gtest/gtest.h>

#include "fixture/qzHudManifest.h"
#include "hud/InterfaceRig.h"
#include "tables/Installation.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace demo_end_env_test {

// Runs the demo end screens on the interface rig, with the two sprite banks they are given written
// to the rig's folder first. The tests take qzWorldManager::s_pendingState as their result, so a
// leftover request is dropped on both sides of each test.
class DemoEndEnvTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        DropStateRequest();  // the tests read the request the screen makes, not one an earlier suite left
        m_folder->Write("levels/tilesets/dream_sequence/animatedTiles/stars.anb",
                        fixture::WriteAnb(fixture::StripBank({{"credits", 2}, {"sparkle", 1}})));
        m_folder->Write("effects/creditsBubbles.anb", fixture::WriteAnb(fixture::StripBank({{"Default", 2}})));
    }
    void TearDown() override {
        DropStateRequest();
        InterfaceRig::TearDown();
    }
    // Passes the same buttons again before each update, so they stay held for all count frames;
    // with the default list no button is down.
    void Frames(DemoEndEnv& screen, int count, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < count; ++i) {
            Input(buttons);
            screen.Update(kStep);
        }
    }
    // Asks the sound manager rather than a screen, so it also works after the screen has been
    // destroyed.
    bool MusicPlaying() { return qzSoundManager::Get().GetScene(DemoEndEnv::kMusicScene)->IsPlaying(DemoEndEnv::kMusic); }
};

TEST(DemoEndTitle, TheLogoFollowsTheLastCampaignAndTheEdition) {
    struct Case {
        uint32_t campaign;
        int32_t edition;
        const char* sequence;  // null: the layout's own
    };
    // Edition 0 follows the campaign: 0 gives title_tolvin, 1 title_plague, 2 title_vorozer. Other
    // editions can fall back to null, as edition 2 does for campaign 2 though it has a logo for
    // campaign 1.
    const Case cases[] = {{1, 2, "title_plague"},  {1, 0, "title_plague"}, {1, 1, "title_tolvin"}, {1, 3, nullptr},
                          {2, 3, "title_vorozer"}, {2, 0, "title_vorozer"}, {2, 2, nullptr},     {0, 1, "title_tolvin"},
                          {0, 0, "title_tolvin"},  {3, 4, nullptr},        {0, 5, nullptr}};
    for (const Case& c : cases) {
        const char* got = DemoEndEnv::TitleSequence(c.campaign, c.edition);
        if (!c.sequence) {
            EXPECT_EQ(got, nullptr) << c.campaign << " " << c.edition;
        } else {
            EXPECT_STREQ(got, c.sequence) << c.campaign << " " << c.edition;
        }
    }
}

TEST_F(DemoEndEnvTest, PressesInTheFirstSecondAndAHalfDoNothingAndItLeavesAfter25Seconds) {
    {
        DemoEndEnv screen(0);
        Frames(screen, 90, {kA});  // the first 1.5 s
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
        // Passes whether the gate opens in frame 91 or 92, so rounding in the summed steps does
        // not matter.
        Frames(screen, 2, {kA});
        EXPECT_EQ(qzWorldManager::s_pendingState, DemoEndEnv::kSplashState);
    }
    // Without this the splash request of the first screen would still be pending and the kNoState
    // check below would fail.
    DropStateRequest();
    DemoEndEnv screen(0);
    // 25 * 60 = 1500 frames without a button, so only the time limit can make the request that
    // follows.
    Frames(screen, 25 * 60);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    Frames(screen, 2);
    EXPECT_EQ(qzWorldManager::s_pendingState, DemoEndEnv::kSplashState);
}

TEST_F(DemoEndEnvTest, TheUpsellsMusicPlaysOnIntoTheDemoEndWithoutARestart) {
    auto upsell = std::make_unique<DemoEndEnv>(1);
    EXPECT_EQ(m_sounds->Count(DemoEndEnv::kMusic), 1);
    Frames(*upsell, 100);
    Frames(*upsell, 1, {kStart});
    EXPECT_EQ(qzWorldManager::s_pendingState, DemoEndEnv::kDemoEndState);
    // The upsell is destroyed while its request for the demo end is still pending; the request is
    // dropped only after the music has been checked.
    upsell.reset();
    EXPECT_TRUE(MusicPlaying());
    DropStateRequest();
    auto demoEnd = std::make_unique<DemoEndEnv>(0);
    EXPECT_EQ(m_sounds->Count(DemoEndEnv::kMusic), 1) << "not restarted";
    // This time no request is pending when the screen goes, and the music stops with it.
    demoEnd.reset();
    EXPECT_FALSE(MusicPlaying());
}

}  // namespace demo_end_env_test
