/*
 * Strikes toggles that share a numbered on/off channel kept by the switch manager. A hit takes a
 * toggle into its hit state on the next frame and freezes the stage for a moment; afterwards the
 * toggle shows the channel's new state, or vanishes first if it has a deactivation time. A channel
 * changed by something else reaches the toggle without the hit state, which is why most tests go
 * through StepPastHit and one presses the channel directly.
 */
#include "objects/SwitchToggle.h"

#include <gtest/gtest.h>

#include "fixture/qzLayerWriter.h"
#include "objects/SwitchStageFixture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"

namespace switch_toggle_test {

class SwitchToggleTest : public SwitchStageFixture {
protected:
    // Toggles of channel 1 at x 4, 10, 16..., each with the keys given.
    std::vector<SwitchToggle*> BuildToggles(std::vector<std::vector<fixture::LevelPropertyDesc>> keys,
                                            const fixture::LayerFileDesc* layers = nullptr) {
        std::vector<fixture::LevelNodeDesc> nodes;
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].push_back({"ID", "1"});
            nodes.push_back(WorldNode(OBJECTTYPE_SWITCH_TOGGLE, 4.0f + 6.0f * float(i), 10.0f, keys[i]));
        }
        BuildSwitchStage(nodes, qzVec3(10.0f, 10.0f, 0.0f), layers);
        return Objects<SwitchToggle>(OBJECTTYPE_SWITCH_TOGGLE);
    }
    static uint32_t Hit(SwitchToggle* toggle, int32_t kind = 1, uint32_t flags = 0) {
        HitInfo hit = Strike(kind, flags);
        return toggle->m_combat.ReceiveHit(0, hit);
    }
    static int32_t State(const SwitchToggle* toggle) { return toggle->m_stateMachine.GetState(); }
    // Steps until the toggle has entered and left its hit state (at most two seconds).
    void StepPastHit(SwitchToggle* toggle) {
        // The hit state is entered only in the frame after the hit, so without this step the loop
        // would see the old state and end at once. If the 120 further steps run out the helper
        // returns without failing; the caller's state check has to catch it.
        Step();
        for (int i = 0; i < 120 && (State(toggle) == SwitchToggle::kStateHit || m_env->m_freezeTime > 0.0f); ++i) Step();
    }
};

TEST_F(SwitchToggleTest, TwoTogglesHitInOneFrameFlipTheChannelOnceAndBothShowIt) {
    const auto toggles = BuildToggles({{}, {}});
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_EQ(Hit(toggles[0]), 1u);
    EXPECT_EQ(Hit(toggles[1]), 1u);
    Step();
    EXPECT_EQ(State(toggles[0]), SwitchToggle::kStateHit);
    EXPECT_EQ(State(toggles[1]), SwitchToggle::kStateHit);
    EXPECT_FLOAT_EQ(m_env->m_freezeTime, SwitchToggle::kFreezeTime) << "the second hit keeps the running freeze";
    StepPastHit(toggles[0]);
    StepPastHit(toggles[1]);
    // Two flips would have brought the channel back to off, so on proves that the pair counted as
    // one.
    EXPECT_TRUE(Switches().IsOn(1));
    for (SwitchToggle* toggle : toggles) {
        EXPECT_EQ(State(toggle), SwitchToggle::kStateOn);
        EXPECT_TRUE(toggle->m_pAnim->IsSequence("on"));
    }
}

TEST_F(SwitchToggleTest, AChannelChangedElsewhereShowsWithoutTheHitAnimationOrTheLayer) {
    const fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
    const auto toggles = BuildToggles({{{"ART_LAYER", "hills"}}}, &layers);
    ASSERT_EQ(toggles.size(), 1u);
    SwitchToggle* toggle = toggles[0];
    // A layer that isn't found leaves -1 here, which must not be used as a layer index below.
    ASSERT_GE(toggle->m_artLayer, 0);
    EXPECT_FALSE(m_layers->IsLayerVisible(toggle->m_artLayer)) << "the layer starts with the channel, off";
    Hit(toggle);
    StepPastHit(toggle);
    EXPECT_EQ(State(toggle), SwitchToggle::kStateOn);
    EXPECT_TRUE(m_layers->IsLayerVisible(toggle->m_artLayer)) << "a hit shows the channel on the layer";

    m_sounds->Clear();
    Switches().Press(1);  // a button turns the channel off again
    // No hit state has to pass, so a few frames are enough. From here on the channel is off while
    // the layer still shows.
    Step(3);
    EXPECT_EQ(State(toggle), SwitchToggle::kStateOff);
    EXPECT_TRUE(toggle->m_pAnim->IsSequence("off"));
    EXPECT_EQ(Plays(SwitchToggle::kSoundChange), 0);
    EXPECT_TRUE(m_layers->IsLayerVisible(toggle->m_artLayer)) << "only a hit changes the layer";
}

TEST_F(SwitchToggleTest, AnUnknownArtLayerIsSkipped) {
    const auto toggles = BuildToggles({{{"ART_LAYER", "nowhere"}}});
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0]->m_artLayer, -1);
    // The toggle still works as a switch without its layer: the hit turns the channel on.
    Hit(toggles[0]);
    StepPastHit(toggles[0]);
    EXPECT_EQ(State(toggles[0]), SwitchToggle::kStateOn);
}

TEST_F(SwitchToggleTest, ADeactivationTimeHidesTheToggleAfterAHitAndBringsItBackInTheNewState) {
    const auto toggles = BuildToggles({{{"DEACTIVATE_TIME", "2"}}});
    ASSERT_EQ(toggles.size(), 1u);
    SwitchToggle* toggle = toggles[0];
    Hit(toggle);
    StepPastHit(toggle);
    ASSERT_EQ(State(toggle), SwitchToggle::kStateDeactivated);
    EXPECT_EQ(toggle->m_pAnim->m_visible, 0);
    // This refused hit must not flip the channel either, or the toggle would come back off instead
    // of on below.
    EXPECT_EQ(Hit(toggle), 0u) << "a vanished toggle cannot be hit";
    // Back after 2 - 0.11666 s: 1.88334 s, between frames 113 and 114.
    int frames = 0;
    // The count begins on the frame where StepPastHit returned, so a change to when that helper
    // stops shifts the 114. The limit of 200 keeps a toggle that never returns from hanging the
    // test.
    while (State(toggle) == SwitchToggle::kStateDeactivated && frames < 200) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 114);
    EXPECT_EQ(State(toggle), SwitchToggle::kStateOn);
    EXPECT_NE(toggle->m_pAnim->m_visible, 0);
}

TEST_F(SwitchToggleTest, InAVersusStageEveryHitFreezesAndTheToggleVanishesForFourSeconds) {
    // Set before the stage is built, because the toggle already holds its versus time when the
    // build returns. The node has no DEACTIVATE_TIME key, so the time comes from the mode alone.
    m_stageMode = kGameStateMode_Battle;
    const auto toggles = BuildToggles({{}});
    ASSERT_EQ(toggles.size(), 1u);
    SwitchToggle* toggle = toggles[0];
    EXPECT_FLOAT_EQ(toggle->m_deactivateTime, SwitchToggle::kVersusDeactivateTime);
    Hit(toggle);
    Step();
    EXPECT_FLOAT_EQ(m_env->m_freezeTime, SwitchToggle::kVersusFreezeTime);
    StepPastHit(toggle);
    EXPECT_EQ(State(toggle), SwitchToggle::kStateDeactivated);
}

TEST_F(SwitchToggleTest, HitResponsesFollowTheCooldownsAndNoTarget) {
    // The checks rely on the toggles coming back in the order of their nodes, the one with the key
    // first.
    const auto toggles = BuildToggles({{{"NO_TARGET", "1"}}, {}});
    ASSERT_EQ(toggles.size(), 2u);
    SwitchToggle* noTarget = toggles[0];
    EXPECT_EQ(noTarget->GetHitResponse(Strike(28)), 0u);
    EXPECT_EQ(noTarget->GetHitResponse(Strike(27)), 0x40001u);
    EXPECT_EQ(noTarget->GetHitResponse(Strike(5)), 1u);
    EXPECT_EQ(toggles[1]->GetHitResponse(Strike(28)), 1u) << "without NO_TARGET kind 28 strikes";

    // A hit with the repeat flag starts the cooldown. While it runs, kind 26 and other flagged
    // hits get 0, but a plain hit of kind 1 still strikes.
    Hit(toggles[1], 1, SwitchToggle::kHitFlagRepeat);
    EXPECT_EQ(toggles[1]->GetHitResponse(Strike(26)), 0u) << "kind 26 within 0.25 s of a flagged hit";
    EXPECT_EQ(toggles[1]->GetHitResponse(Strike(1, SwitchToggle::kHitFlagRepeat)), 0u);
    EXPECT_EQ(toggles[1]->GetHitResponse(Strike(1)), 1u);
    // Kind 26 strikes again only if the hit state and freeze passed here last longer than the 0.25
    // s cooldown, 15 frames.
    StepPastHit(toggles[1]);
    EXPECT_EQ(toggles[1]->GetHitResponse(Strike(26)), 1u);
}

TEST_F(SwitchToggleTest, AToggleSitsOnTheEntityItsPlatformKeyNames) {
    fixture::LevelNodeDesc lift = WorldNode(OBJECTTYPE_VALVE, 20.0f, 10.0f);
    lift.name = "lift";
    BuildSwitchStage({lift, WorldNode(OBJECTTYPE_SWITCH_TOGGLE, 4.0f, 10.0f, {{"PLATFORM", "lift"}})});
    const auto toggles = Objects<SwitchToggle>(OBJECTTYPE_SWITCH_TOGGLE);
    const auto lifts = Objects<qzEntity>(OBJECTTYPE_VALVE);
    ASSERT_EQ(toggles.size(), 1u);
    ASSERT_EQ(lifts.size(), 1u);
    // The nodes lie 16 units apart in x, yet after one frame the toggle must stand at the lift's
    // own position: it takes that position over and keeps no offset from where it was placed.
    lifts[0]->SetPosition(lifts[0]->GetPosition() + qzVec3(3.0f, 1.0f, 0.0f));
    Step();
    EXPECT_NEAR(toggles[0]->GetPosition().x, lifts[0]->GetPosition().x, 1e-4f);
    EXPECT_NEAR(toggles[0]->GetPosition().y, lifts[0]->GetPosition().y, 1e-4f);
}

}  // namespace switch_toggle_test
