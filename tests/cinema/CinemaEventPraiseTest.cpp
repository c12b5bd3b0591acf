// The reaper's flying-machine flyby on the scene fixture: the rise to its exact end, the hover's bounds, and the
// skiffs held until the hover begins.
#include <gtest/gtest.h>

#include "cinema/CinemaEventPraise.h"
#include "cinema/EndingVignetteFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzTrapBanks.h"
#include "objects/FlyingSkiff.h"
#include "qzAnimComponent.h"

namespace praise_test {
// Sets up a flying actor, a second character and two waiting skiffs, then follows the scene from
// its rise into its hover. Small banks of still sequences stand in for the art, so timing comes
// from the scene and the frame step. The rise fixes a target point, the hover swings about it, and
// the start of the hover also frees the skiffs.
constexpr const char* kBank = "test/praise.anb";

class CinemaEventPraiseTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        fixture::AnbRecipe bank =
            fixture::StillsBank({"idle", "attackLaugh", "flyingIdle", "summonLoop", "praiseIdle"});
        // The intro gets a length of its own, so that a test can catch it playing before the idle
        // takes over.
        bank.sequences.push_back(fixture::StillAnbSequence("praiseIntro", 3));
        WriteBank(kBank, bank);
        WriteBank(fixture::kFlyingSkiffBank, fixture::FlyingSkiffRecipe());
        WriteBank("effects/sweat.anb", fixture::DemoSweatBank());  // the crews' sweat
        std::vector<fixture::LevelNodeDesc> nodes = CharacterNodes({{"prQ", 2, 1}, {"edge", 4, 0}});
        // The skiffs are told to wait in their level properties; the scene has to release them.
        nodes.push_back(Node(OBJECTTYPE_FLYING_SKIFF, 60.0f, -40.0f, {{"WAIT", "1"}}));
        nodes.push_back(Node(OBJECTTYPE_FLYING_SKIFF, 80.0f, -40.0f, {{"WAIT", "1"}}));
        m_controller = BuildVignetteScene(GAMESTATE_CINEMA_ENDING_FLYBY_FM, PLAYERTYPE_VOROZER, std::move(nodes));
        SpawnCharacters(kBank);
        m_vignette = FindVignette<CinemaEventPraise>(m_controller);
        // A fatal failure in the set-up keeps gtest from running the test body, which uses this
        // pointer unchecked.
        ASSERT_NE(m_vignette, nullptr);
    }
    int32_t State() const { return m_vignette->m_stateMachine.GetState(); }

    CameraController* m_controller = nullptr;
    CinemaEventPraise* m_vignette = nullptr;
};

TEST_F(CinemaEventPraiseTest, TheRiseEndsExactlyAtItsTargetAndTheHoverStaysWithinItsSwing) {
    Frame();
    ASSERT_NE(m_vignette->m_actor, nullptr);
    // Taken before the rise moves the actor, since the target is measured from here.
    const qzVec3 start = m_vignette->m_actor->GetPosition();
    std::vector<FlyingSkiff*> skiffs = Objects<FlyingSkiff>(OBJECTTYPE_FLYING_SKIFF);
    ASSERT_EQ(skiffs.size(), 2u);
    int frames = 0;
    for (; frames < 600 && State() != CinemaEventPraise::kState_Hover; ++frames) {
        for (const FlyingSkiff* skiff : skiffs) EXPECT_TRUE(skiff->m_heldForCue) << "held until the hover";
        Frame();
    }
    // 1 s of waiting and 1.8 s of rising make 2.8 s, about 168 frames, with four frames of slack
    // for the state changes.
    EXPECT_NEAR(frames * kStep, 1.0f + 1.8f, 4 * kStep);
    EXPECT_FLOAT_EQ(m_vignette->m_target.x, start.x + 1.6f);
    EXPECT_FLOAT_EQ(m_vignette->m_target.y, start.y + 6.4f);
    EXPECT_NEAR(m_vignette->m_actor->GetPosition().y, m_vignette->m_target.y, 0.01f) << "the rise's last frame";
    // The state changed at the end of the last step; this frame is the first that runs as a hover,
    // and it frees the skiffs.
    Frame();
    EXPECT_FLOAT_EQ(m_vignette->m_actor->GetPosition().x, m_vignette->m_target.x) << "the hover's centre";
    for (const FlyingSkiff* skiff : skiffs) EXPECT_FALSE(skiff->m_heldForCue);

    // The seeds lie far outside the swing, so the first sample replaces both.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 5 * 60; ++i) {
        Frame();
        const float dy = m_vignette->m_actor->GetPosition().y - m_vignette->m_target.y;
        low = std::min(low, dy);
        high = std::max(high, dy);
    }
    // The small slack is for float rounding at the ends of the 0.8 swing.
    EXPECT_GE(low, -0.8f - 1e-4f);
    EXPECT_LE(high, 0.8f + 1e-4f);
    EXPECT_LT(low, -0.7f) << "it swings the whole way";
    EXPECT_GT(high, 0.7f);
}

TEST_F(CinemaEventPraiseTest, TheHoverStartsFromItsMiddleGoingUpAndEdgePraisesAtElevenSeconds) {
    while (State() != CinemaEventPraise::kState_Hover) Frame();
    Frame();
    // One hover frame in, the swing has barely left its middle; a value below zero would mean it
    // set off downwards.
    EXPECT_NEAR(m_vignette->m_bob, 0.0f, 0.1f);
    EXPECT_GT(m_vignette->m_bob, 0.0f) << "going up";
    Frames(int(10.8f * 60));
    EXPECT_FALSE(m_vignette->m_edge->m_sprite->IsSequence("praiseIntro"));
    // 1 + 648 + 15 frames is 664, or about 11.07 s of hover, just past the cue.
    Frames(15);
    EXPECT_TRUE(m_vignette->m_edge->m_sprite->IsSequence("praiseIntro"));
    Frames(60);
    EXPECT_TRUE(m_vignette->m_edge->m_sprite->IsSequence("praiseIdle"));
}

}  // namespace praise_test
