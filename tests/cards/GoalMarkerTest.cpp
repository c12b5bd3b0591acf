/*
 * Checks how a goal brazier is reached and what follows from it: the fires, the sound, the cleared
 * challenge and the hero's loss of input. Marker tests get stage, heroes and marker from Build,
 * then move a hero, strike the marker or set a button's m_pressed, and read the result, mostly
 * after one update. The mode chosen in SetUp and the player count given to Build decide which
 * rules apply. The buttons' facing and release delay are tested without a marker.
 */
#include "cards/GoalMarker.h"

#include <gtest/gtest.h>

#include "cards/ChallengeRunner.h"
#include "cards/GoalMarkerSwitch.h"
#include "combat/CombatShape.h"
#include "combat/HitInfo.h"
#include "fixture/qzDemoEventWriter.h"
#include "objects/HeroStageFixture.h"
#include "objects/SwitchButton.h"
#include "qzAnimComponent.h"

namespace goal_marker_test {

class GoalMarkerTest : public HeroStageFixture {
protected:
    // The banks are written before any marker or button is built. Both marker banks get the same
    // recipe. Challenge mode is the default here; a test that wants another sets m_stageMode
    // before it calls Build.
    void SetUp() override {
        HeroStageFixture::SetUp();
        const fixture::AnbRecipe brazier = fixture::GoalBankRecipe({"base", "fireIdle", "fireIgnite"}, 0xffffffffu);
        WriteBank(GoalMarker::kBank, brazier);
        WriteBank(GoalMarker::kCoopBank, brazier);
        WriteBank(GoalMarkerSwitch::kBank, fixture::GoalBankRecipe({"up", "down"}, 0xffffffffu));
        m_stageMode = kGameStateMode_Challenge;
    }
    // The flag sits in a singleton that outlives the test, so a two-player run must not leave it
    // on for the next one.
    void TearDown() override {
        SessionManager::Get()->m_multiplayer = 0;
        HeroStageFixture::TearDown();
    }
    // May be called again within one test, since it drops the old heroes and builds a new stage.
    // The player flag is set after BuildStage and before the marker is created; either other order
    // could give the marker the wrong kind of play.
    GoalMarker* Build(int players) {
        m_heroes.clear();  // the heroes go before their stage
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        m_env->AttachComponents();  // the switch manager, as the world adds it
        // A definition without "multiplayer" makes the play single.
        SessionManager::Get()->m_multiplayer = players > 1;
        // Heroes start 20 units to the right of the marker (x 30 against 10), so none reaches it
        // before a test moves him.
        for (int i = 0; i < players; ++i) AddHero(kOutside, i);
        auto* marker = new GoalMarker(m_env.get(), nullptr, kAt);
        qzEntity::AddChild(m_env->GetRootEntity(), marker);
        return marker;
    }
    ChallengeRunner* Runner() const { return tqEnv::FindChallengeRunner(m_env.get()); }

    static constexpr qzVec3 kAt{10.0f, 0.0f, 0.0f};
    static constexpr qzVec3 kOutside{30.0f, 0.0f, 0.0f};
};

TEST_F(GoalMarkerTest, ALonePlayerReachesItInTheColumnAboveIt) {
    GoalMarker* marker = Build(1);
    player_test::TestPlayer* hero = m_heroes[0].get();
    EXPECT_EQ(marker->GetSwitch(0), nullptr);
    // Only x differs between the two tries: at height 5.9 an offset of 1.6 misses and 0.7 reaches.
    hero->SetPosition(kAt + qzVec3(1.6f, 5.9f, 0.0f));
    marker->Update(kStep);
    EXPECT_EQ(marker->m_reached[0], 0) << "right of the column";
    EXPECT_FALSE(marker->IsFireLit(0));
    hero->SetPosition(kAt + qzVec3(0.7f, 5.9f, 0.0f));
    marker->Update(kStep);
    EXPECT_EQ(marker->m_reached[0], 1);
    EXPECT_TRUE(marker->IsFireLit(0));
    EXPECT_TRUE(marker->m_done);
    EXPECT_TRUE(Runner()->IsCleared());
    EXPECT_FALSE(hero->InputOn());
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, GoalMarker::kReachedState);
    EXPECT_EQ(Plays(GoalMarker::kSoundReached), 1);
}

// Its body meets nothing, not even the floor: the brazier must stay where it was placed while the stage runs, or
// it falls out of reach (and out of the stage) before anyone walks into it.
TEST_F(GoalMarkerTest, ItStaysWhereItWasPlacedWhileTheStageRuns) {
    GoalMarker* marker = Build(1);
    // The stage is stepped here instead of calling marker->Update, because only a running stage
    // could make the body fall.
    Step();
    const qzVec3 placed = marker->GetPosition();
    Step(60);
    ASSERT_TRUE(IsListed(marker));
    EXPECT_NEAR(marker->GetPosition().y, placed.y, 1e-3f);
    m_heroes[0]->SetPosition(placed + qzVec3(0.7f, 1.0f, 0.0f));
    Step();
    EXPECT_EQ(marker->m_reached[0], 1);
}

TEST_F(GoalMarkerTest, AStrikeReachesItAloneButNotInTwoPlayerPlay) {
    for (const int players : {1, 2}) {
        SCOPED_TRACE(players);
        GoalMarker* marker = Build(players);
        player_test::TestPlayer* hero = m_heroes[0].get();
        ASSERT_NE(hero->m_combat.m_pAttackShape, nullptr);
        HitInfo hit;
        hit.sourceShape = hero->m_combat.m_pAttackShape;
        // The response depends on the attack kind, not on the player count: kind 3 gets 0 in both
        // runs. With two players it is OnDamaged that ignores the strike and leaves m_reached at
        // 0.
        hit.desc.attackKind = 3;
        EXPECT_EQ(marker->GetHitResponse(hit), 0u);
        hit.desc.attackKind = GoalMarker::kStrikeKind;
        EXPECT_EQ(marker->GetHitResponse(hit), GoalMarker::kStrikeResponse);
        marker->OnDamaged(hit);
        EXPECT_EQ(marker->m_reached[0], players == 1 ? 1 : 0);
    }
}

TEST_F(GoalMarkerTest, TwoPlayersLightTheirFiresOnTheirButtonsAndClearTogether) {
    GoalMarker* marker = Build(2);
    ASSERT_NE(marker->GetSwitch(0), nullptr);
    ASSERT_NE(marker->GetSwitch(1), nullptr);
    EXPECT_FLOAT_EQ(marker->GetSwitch(1)->GetPosition().x, kAt.x + 3.2f);
    EXPECT_FLOAT_EQ(marker->GetSwitch(1)->GetPosition().y, kAt.y - 2.4f);
    // Setting m_pressed by hand spares the test from standing heroes on the buttons. Until both
    // are down a fire follows its button, so the release below also clears m_reached[0].
    marker->GetSwitch(0)->m_pressed = 1;
    marker->Update(kStep);
    EXPECT_TRUE(marker->IsFireLit(0));
    EXPECT_FALSE(marker->IsFireLit(1));
    marker->GetSwitch(0)->m_pressed = 0;
    marker->Update(kStep);
    EXPECT_FALSE(marker->IsFireLit(0)) << "off the button before the other stood on his";
    EXPECT_EQ(marker->m_reached[0], 0);
    EXPECT_FALSE(Runner()->IsCleared());

    marker->GetSwitch(0)->m_pressed = 1;
    marker->GetSwitch(1)->m_pressed = 1;
    marker->Update(kStep);
    EXPECT_TRUE(marker->m_done);
    EXPECT_TRUE(Runner()->IsCleared());
    // One sound came from the first press and two from the joint press that lights both fires: 1 +
    // 2 = 3.
    EXPECT_EQ(Plays(GoalMarker::kSoundReached), 3);
    marker->GetSwitch(0)->m_pressed = 0;
    marker->Update(kStep);
    EXPECT_EQ(marker->m_reached[0], 1) << "done is final";
    EXPECT_EQ(Plays(GoalMarker::kSoundReached), 3);
}

TEST_F(GoalMarkerTest, OutsideAChallengeItOnlyRecordsAndTakesTheInput) {
    // Replaces the mode from SetUp before the stage is built. The hero is reached just as in a
    // challenge, so the differences below come from the mode.
    m_stageMode = kGameStateMode_Stage;
    GoalMarker* marker = Build(1);
    player_test::TestPlayer* hero = m_heroes[0].get();
    hero->SetPosition(kAt + qzVec3(0.7f, 1.0f, 0.0f));
    marker->Update(kStep);
    EXPECT_EQ(marker->m_reached[0], 1);
    EXPECT_FALSE(hero->InputOn());
    EXPECT_FALSE(marker->IsFireLit(0));
    EXPECT_FALSE(marker->m_done);
    EXPECT_EQ(Plays(GoalMarker::kSoundReached), 0);
}

TEST_F(GoalMarkerTest, AButtonFacesByItsAngleAndLetsGoAfterItsDelay) {
    // Angles close to 0, 1.5 and -1.5 give 0, 2 and 1. An angle of 1.0 is close to none of these
    // and gives 3, as 3.14 does.
    const struct {
        float angle;
        int32_t direction;
    } rows[] = {{0.0f, 0}, {0.005f, 0}, {1.5f, 2}, {-1.5f, 1}, {3.14f, 3}, {1.0f, 3}};
    for (const auto& row : rows) EXPECT_EQ(SwitchButton::DirectionOf(row.angle), row.direction) << row.angle;

    BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
    m_env->AttachComponents();
    for (const float angle : {0.0f, 3.14159f}) {
        SCOPED_TRACE(angle);
        auto* button = new GoalMarkerSwitch(m_env.get(), qzVec3(10.0f, 20.0f, 0.0f), angle);
        qzEntity::AddChild(m_env->GetRootEntity(), button);
        // No hero is added in this test, so nobody holds the button down once it has entered the
        // requested state.
        button->m_stateMachine.RequestState(GoalMarkerSwitch::kStateDown);
        Step();
        ASSERT_EQ(button->m_pressed, 1);
        Step(4);
        // A floor button lets go after 1/60 s unpressed, a ceiling button rides out 0.15 s.
        EXPECT_EQ(button->m_pressed, angle == 0.0f ? 0 : 1);
        // Twelve steps in all outlast the ceiling button's longer delay too.
        Step(8);
        EXPECT_EQ(button->m_pressed, 0);
        button->Kill();
    }
}

}  // namespace goal_marker_test
