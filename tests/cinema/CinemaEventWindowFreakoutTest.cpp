// The reaper's armory flyby: the palette steps on the town layers, the window layer breaking, the flailing and
// fleeing window crowd, the pacing crowd that flees once it has been seen, and a crowd larger than the slots.
#include "cinema/CinemaEventWindowFreakout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "bosses/EnchantressActor.h"
#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "qzLayerManager.h"

namespace cinema_event_window_freakout_test {

// Plays the window-freakout vignette on a stage whose cast and layers each test chooses, and
// follows it through the scene's own clock, phases, slots and home positions. Two crowds are
// watched: the windowFreak actors share one phase, while each panic actor has its own mode and its
// own time in view. The layer manager shows the palette steps and the windows layer being hidden.
// Later checks in a test count on the time its earlier Run calls have spent.
class CinemaEventWindowFreakoutTest : public VignetteFixture {
protected:
    // The stage is the stock freakout stage with its cast and layers replaced. Without layer names
    // it gets an empty layer description, so only tests that pass names can look layers up.
    CinemaEventWindowFreakout* Build(const std::vector<Actor>& actors, const std::vector<std::string>& layers = {}) {
        fixture::VignetteStage stage = fixture::WindowFreakoutStage();
        stage.cast = actors;
        stage.layers = layers.empty() ? fixture::LayerFileDesc() : fixture::VignetteLayers(layers);
        BuildFlyby(PLAYERTYPE_VOROZER, stage);
        return Vignette<CinemaEventWindowFreakout>();
    }
    qzLayerManager* Layers() const { return m_env->GetLayerManager(); }
};

}  // namespace cinema_event_window_freakout_test

using namespace cinema_event_window_freakout_test;

TEST_F(CinemaEventWindowFreakoutTest, TheTownLayersStepThroughFivePalettesOnTheScriptClock) {
    CinemaEventWindowFreakout* scene = Build({{"windowFreak", 0.0f, 0.0f}}, {"PF", "other", "MG2", "windows"});
    ASSERT_NE(scene, nullptr);
    const int32_t pf = Layers()->FindLayer("PF"), mg2 = Layers()->FindLayer("MG2"), other = Layers()->FindLayer("other");
    Layers()->SetPaletteSwap(pf, 9);  // so the first step, to swap 0, shows
    std::vector<float> stepAt(5, -1.0f);
    for (int frame = 0; frame < 60 * 11; ++frame) {
        Frame();
        const uint32_t swap = Layers()->GetPaletteSwap(pf);
        // Keeps the scene clock at the first frame each swap value shows. The -1 marks a step not
        // yet seen, and the starting value 9 is passed over by the < 5 test.
        if (swap < 5 && stepAt[swap] < 0.0f) stepAt[swap] = scene->m_time;
        // MG2 was not set to 9, so it stands at 0 until PF takes its first step; from then on the
        // two must agree on each frame.
        EXPECT_EQ(Layers()->GetPaletteSwap(mg2), swap == 9 ? 0u : swap);
    }
    // The steps are 0.4 seconds apart from 8.25, the fifth at 8.25 + 4 * 0.4 = 9.85, which the 11
    // seconds of frames above cover.
    const float expected[] = {8.25f, 8.65f, 9.05f, 9.45f, 9.85f};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The step runs in the update after the clock passed its mark.
        EXPECT_GT(stepAt[i], expected[i]);
        EXPECT_LE(stepAt[i], expected[i] + 2.0f * kStep);
    }
    EXPECT_EQ(Layers()->GetPaletteSwap(other), 0u);
    EXPECT_FALSE(Layers()->IsLayerVisible(Layers()->FindLayer("windows")));
}

TEST_F(CinemaEventWindowFreakoutTest, TheWindowCrowdFlailsThenRunsRightAndTheEnchantressFiresAndLaughs) {
    CinemaEventWindowFreakout* scene = Build({{"windowFreak", 0.0f, 0.0f}, {"windowFreak", 2.0f, 0.0f, true}}, {"windows"});
    std::vector<EnchantressActor*> enchantresses = Made<EnchantressActor>();
    ASSERT_EQ(enchantresses.size(), 1u);
    EXPECT_NEAR(enchantresses[0]->GetPosition().x, 6.0f, 1e-4f);
    EXPECT_TRUE(enchantresses[0]->IsFacingLeft());
    const int32_t windows = Layers()->FindLayer("windows");
    Run(0.75f + 0.9f);
    EXPECT_EQ(scene->m_stateMachine.GetState(), 1);
    EXPECT_EQ(scene->m_freakPhase, CinemaEventWindowFreakout::kFreak_Flail);
    EXPECT_TRUE(Layers()->IsLayerVisible(windows));
    for (int32_t i = 0; i < 2; ++i) {
        // A freak may pass its 5.6 limit by one step's travel at 8 units a second before it turns,
        // hence the added term.
        EXPECT_LE(std::fabs(scene->m_windowFreaks[i].Get()->GetPosition().x - scene->m_freakHomes[i].x), 5.6f + 8.0f * kStep);
    }
    // This brings the stage to about 1.85 seconds, with the windows gone while the crowd still
    // flails; the next 0.3 takes it to 2.15, where the flight has begun.
    Run(0.2f);
    EXPECT_FALSE(Layers()->IsLayerVisible(windows));
    Run(0.3f);
    EXPECT_EQ(scene->m_freakPhase, CinemaEventWindowFreakout::kFreak_Flee);
    const float x = scene->m_windowFreaks[1].Get()->GetPosition().x;
    Run(1.0f);
    EXPECT_NEAR(scene->m_windowFreaks[1].Get()->GetPosition().x, x + 20.0f, 0.5f);
    EXPECT_FALSE(scene->m_windowFreaks[1].Get()->IsFacingLeft());
    EXPECT_TRUE(IsOn(static_cast<NPC*>(scene->m_windowFreaks[1].Get()), "walk"));
    // Her volley (3 on to 5, and back to 0) starts at the shot's time.
    bool volley = false;
    // Sampled on each step, because the volley leaves its states again and a single look
    // afterwards could miss it.
    for (float t = 0.0f; t < 6.0f; t += kStep) {
        Run(kStep);
        const int32_t state = enchantresses[0]->GetState();
        volley = volley || (state >= EnchantressActor::kStateShotIntro && state <= EnchantressActor::kStateShot);
    }
    EXPECT_TRUE(volley);
    // About 13.65 seconds have now been played: 1.65 + 0.2 + 0.3 + 1 + 6 + 4.5.
    Run(4.5f);
    EXPECT_EQ(enchantresses[0]->GetState(), 7);
}

TEST_F(CinemaEventWindowFreakoutTest, APanicNpcFleesAfterASecondInViewAndPacesForeverOutOfIt) {
    CinemaEventWindowFreakout* scene = Build({{"windowFreak", 0.0f, 0.0f}, {"panic", 1.0f, 0.0f}, {"panic", 60.0f, 0.0f}});
    Run(0.9f);
    ASSERT_EQ(scene->m_panicCount, 2);
    // The slot order is not assumed: the homes at x 1 and x 60 tell the two apart, with 30 as the
    // divide.
    const int near = scene->m_panicHomes[0].x < 30.0f ? 0 : 1, far = 1 - near;
    EXPECT_EQ(scene->m_panicModes[near], CinemaEventWindowFreakout::kPanic_Pace);
    Run(0.2f);
    EXPECT_EQ(scene->m_panicModes[near], CinemaEventWindowFreakout::kPanic_Flee);
    const float x = scene->m_panics[near].Get()->GetPosition().x;
    Run(1.0f);
    EXPECT_NEAR(scene->m_panics[near].Get()->GetPosition().x, x + 15.0f, 0.5f);
    for (int second = 0; second < 20; ++second) {
        Run(1.0f);
        EXPECT_EQ(scene->m_panicModes[far], CinemaEventWindowFreakout::kPanic_Pace);
        // Exactly zero: the far one must not gather even a fraction of a second in view, or it
        // would flee in the end.
        EXPECT_EQ(scene->m_panicInView[far], 0.0f);
        EXPECT_LE(std::fabs(scene->m_panics[far].Get()->GetPosition().x - 60.0f), 8.8f + 5.0f * kStep);
    }
}

TEST_F(CinemaEventWindowFreakoutTest, ACrowdBeyondTheSlotsKeepsTheFirstTwentyFour) {
    std::vector<Actor> crowd;
    for (int i = 0; i < 26; ++i) crowd.push_back({"windowFreak", float(i) * 0.5f, 0.0f});
    // The panics come after the two surplus freaks, so counting both shows that a full freak list
    // neither stops the scan nor takes their places.
    for (int i = 0; i < 2; ++i) crowd.push_back({"panic", -4.0f, 0.0f});
    CinemaEventWindowFreakout* scene = Build(crowd);
    Run(3.0f);
    EXPECT_EQ(scene->m_windowFreakoutCount, 24);
    EXPECT_EQ(scene->m_panicCount, 2);
    // A set drops repeats, so its size of 24 shows that no actor fills two slots.
    std::set<qzEntity*> tracked;
    for (int i = 0; i < 24; ++i) {
        auto* npc = static_cast<NPC*>(scene->m_windowFreaks[i].Get());
        ASSERT_NE(npc, nullptr);
        EXPECT_TRUE(npc->IsNamed("windowFreak"));
        tracked.insert(npc);
    }
    EXPECT_EQ(tracked.size(), 24u);
    EXPECT_EQ(scene->m_freakPhase, CinemaEventWindowFreakout::kFreak_Flee);
}
