// The stage tally on the interface rig, with the kit's tally, hero and herald banks and the session's stage
// records of two players: the counting and its sounds, the pedestals, the result of each category, the
// winner, the skips and the way out.
#include "frontend/TallyMenuEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bosses/KingTrumpeters.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzHeroBankWriter.h"
#include "hud/InterfaceRig.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzSoundEvent.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "sound/qzEventSystem.h"
#include "support/qzStateRequest.h"

namespace tally_menu_env_test {

// The tallies of one player in the order the screen counts them, so {2, 3, 100} means two enemies,
// three deaths and 100 gold. Points follow from the cases below: 600 for an enemy, minus 1200 for
// a death, 3 for each gold.
struct Counts {
    int32_t enemies;
    int32_t deaths;
    int32_t gold;
};

class TallyMenuEnvTest : public PaletteInterfaceRig {
protected:
    // Strings and banks are written here, before any test calls Open, because the screen is built
    // from them. The session's records, the name code and the current state are shared by the
    // whole process, so their values are saved before anything changes them.
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        for (const auto& [key, text] : fixture::TallyStrings()) {
            strings.rows.push_back(key);
            strings.cells.push_back({text});
        }
        // The table is written whole to kMenuStrings, so the interface's own strings have to stand
        // in it beside the tally rows.
        fixture::AddInterfaceStrings(strings);
        m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
        m_folder->Write(fixture::kTallyBank, fixture::WriteAnb(fixture::TallyBankRecipe()));
        m_folder->Write(fixture::kMenuTrumpetBank, fixture::WriteAnb(fixture::TrumpetBankRecipe()));
        m_folder->Write(fixture::kDemoHeroBank, fixture::WriteAnb(fixture::HeroBankRecipe()));
        SessionManager* session = SessionManager::Get();
        for (int p = 0; p < 2; ++p) m_savedRecords[p] = session->m_stageRecords[p];
        m_savedCode = session->IsNameCodeActive(TallyMenuEnv::kDemoEndNameCode);
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = GAMESTATE_MENU_STAGE_TALLY;  // the heralds' bank follows the state
        DropStateRequest();
    }
    void TearDown() override {
        // The screen goes first, while the rig it was built on still stands. Left to the member's
        // destructor it would outlive the rig's TearDown.
        m_screen.reset();
        DropStateRequest();
        SessionManager* session = SessionManager::Get();
        for (int p = 0; p < 2; ++p) session->m_stageRecords[p] = m_savedRecords[p];
        // The name code test ends with the code switched on, so without this line later tests
        // would inherit it.
        session->SetNameCode(TallyMenuEnv::kDemoEndNameCode, m_savedCode);
        qzWorldManager::s_currentState = m_savedState;
        PaletteInterfaceRig::TearDown();
    }
    // Fills both records before building the screen, because the score scale can already be read
    // when Open returns. A repeated Open constructs the new screen before the assignment destroys
    // the old one. References from the earlier call end there, and a test that needs the old
    // screen gone first resets m_screen itself.
    TallyMenuEnv& Open(Counts p1, Counts p2) {
        SessionManager* session = SessionManager::Get();
        const Counts counts[2] = {p1, p2};
        for (int p = 0; p < 2; ++p) {
            StageRecord& record = session->m_stageRecords[p];
            // A fresh record clears whatever an earlier case or test left, so only the three
            // counts differ from the defaults.
            record = StageRecord();
            record.m_defeats = counts[p].enemies;
            record.m_deaths = counts[p].deaths;
            record.m_money = counts[p].gold;
        }
        m_screen = std::make_unique<TallyMenuEnv>();
        return *m_screen;
    }
    // The buttons are fed again on each frame, so they count as held for the whole run. A call
    // without buttons releases them.
    void Frames(int count, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < count; ++i) {
            Input(buttons);
            m_screen->Update(kStep);
        }
    }
    // Steps without input until the screen enters the state; answers the frames it took.
    int RunTo(int32_t state, int limit = 60 * 20) {
        int frames = 0;
        // Returns 0 at once when the screen is already in the state, so waiting for a second visit
        // means leaving the state first. The default limit of 1200 frames is 20 s. Passing it
        // records a failure, but the test goes on.
        while (m_screen->GetState() != state && frames < limit) {
            Frames(1);
            ++frames;
        }
        EXPECT_EQ(m_screen->GetState(), state) << "not reached in " << limit << " frames";
        return frames;
    }
    // Runs through the result of the category the screen is counting, into the next count or the winner.
    void FinishCategory() {
        // Read before any frame runs, so the choice of the next state rests on the category being
        // counted at the call. Categories 0 and 1 lead to another count, category 2 to the winner.
        const int32_t category = m_screen->m_currentCategory;
        RunTo(TallyMenuEnv::kState_Result);
        RunTo(category < 2 ? TallyMenuEnv::kState_Count : TallyMenuEnv::kState_Winner);
    }
    // One press of confirm, then the button up again.
    void Press(int button = kA) {
        // The second frame releases the button, so that the next Press is a new press and not a
        // held one. A Press therefore costs two frames, which matters wherever a test adds up
        // state time.
        Frames(1, {button});
        Frames(1);
    }
    std::string Shown(const qzTextComponent* text) const { return text->m_renderObject.GetText(); }

    std::unique_ptr<TallyMenuEnv> m_screen;
    StageRecord m_savedRecords[2];
    bool m_savedCode = false;
    int32_t m_savedState = 0;
};

TEST_F(TallyMenuEnvTest, EachCategoryBanksItsPointsAndDeathsStopTheScoreAtZero) {
    // The stop at zero applies after each category, not to the sum. The first player ends with
    // 300, although 1200 - 3600 + 300 would be negative.
    TallyMenuEnv& screen = Open({2, 3, 100}, {1, 0, 0});
    struct Banked {
        int32_t p1, p2;
    };
    // 2 x 600 = 1200, then 1200 - 3 x 1200 stops at 0, then 100 x 3 = 300; the second player 600 throughout.
    const Banked expected[3] = {{1200, 600}, {0, 600}, {300, 600}};
    for (int c = 0; c < 3; ++c) {
        RunTo(TallyMenuEnv::kState_Result);
        EXPECT_EQ(screen.m_bankedScore[0], expected[c].p1) << "category " << c;
        EXPECT_EQ(screen.m_bankedScore[1], expected[c].p2) << "category " << c;
        Frames(1);
        RunTo(c < 2 ? TallyMenuEnv::kState_Count : TallyMenuEnv::kState_Winner);
    }
    EXPECT_EQ(screen.m_totalScore[0], 300);
    EXPECT_EQ(screen.m_totalScore[1], 600);
    // The winner is a player index from 0, so 1 is the second player.
    EXPECT_EQ(screen.m_winner, 1);
}

TEST_F(TallyMenuEnvTest, AZeroCountIsDoneOnTheFirstCountingFrameWithoutTheRunningSound) {
    TallyMenuEnv& screen = Open({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(screen.m_scoreScale, TallyMenuEnv::kMinScoreScale);
    RunTo(TallyMenuEnv::kState_Count);
    m_sounds->Clear();
    float before = 0.0f;
    // The loop keeps the state time from before the frame that played the sound. The two checks
    // after it thus bracket the start of counting: that frame began before 0.4 s and ended at or
    // after it. The 1 s bound ends the loop if the sound never comes.
    while (m_sounds->Count(TallyMenuEnv::kDoneSound) == 0 && screen.m_stateMachine.GetStateTime() < 1.0f) {
        before = screen.m_stateMachine.GetStateTime();
        Frames(1);
    }
    // Nothing happens before 0.4 s; the first counting frame finishes both players.
    EXPECT_LT(before, 0.4f);
    // The state time is a sum of float steps, and 24 steps of 1/60 s may land a hair under 0.4.
    EXPECT_GE(screen.m_stateMachine.GetStateTime(), 0.4f - 1e-5f);
    EXPECT_EQ(m_sounds->Count(TallyMenuEnv::kDoneSound), 2);
    RunTo(TallyMenuEnv::kState_Result);
    // Still two on reaching the result, so neither player's sound is repeated in later frames.
    EXPECT_EQ(m_sounds->Count(TallyMenuEnv::kDoneSound), 2);
    EXPECT_EQ(m_sounds->Count(TallyMenuEnv::kRunSound), 0);
}

TEST_F(TallyMenuEnvTest, AnUnfinishedCountRunsItsSoundOnceAndTicksEnemiesAtMostEvery70Ms) {
    Open({300, 0, 0}, {0, 0, 0});
    RunTo(TallyMenuEnv::kState_Count);
    m_sounds->Clear();
    // Starting at -100 makes the first tick's gap at least 101 frames, so it cannot become the
    // smallest one.
    int frame = 0, lastTick = -100, closest = 100;
    while (m_screen->GetState() == TallyMenuEnv::kState_Count) {
        const int before = m_sounds->Count(TallyMenuEnv::kEnemyTick);
        Frames(1);
        ++frame;
        // The recorder's total shows whether this frame ticked. Only then are the live events of
        // scene 0 searched for the tick, to read its pitch.
        if (m_sounds->Count(TallyMenuEnv::kEnemyTick) == before) continue;
        int ticks = 0;
        qzSoundManager::Get().GetScene(0)->GetEvents().ForEach([&](qzSoundEvent* event) {
            if (event->m_eventId != TallyMenuEnv::kEnemyTick || !event->GetInstance()) return;
            ++ticks;
            EXPECT_FLOAT_EQ(event->GetInstance()->GetPitch(), -0.1f) << "frame " << frame;
        });
        EXPECT_GE(ticks, 1) << "frame " << frame;
        closest = std::min(closest, frame - lastTick);
        lastTick = frame;
    }
    // The second player has nothing to count and goes straight to the done sound, so only the
    // first player starts the running sound.
    EXPECT_EQ(m_sounds->Count(TallyMenuEnv::kRunSound), 1) << "the first player, once";
    EXPECT_EQ(m_sounds->Count(TallyMenuEnv::kDoneSound), 2);
    // 300 enemies counted in 3 s change the score every frame until it reaches 99999 (1.67 s); the 0.07 s gap
    // lets a tick through every 5th frame.
    EXPECT_EQ(closest, 5);
    // 1.67 s is about 100 frames, and a tick every 5th frame gives 20. The bounds leave two on
    // either side.
    EXPECT_GE(m_sounds->Count(TallyMenuEnv::kEnemyTick), 18);
    EXPECT_LE(m_sounds->Count(TallyMenuEnv::kEnemyTick), 22);
}

TEST_F(TallyMenuEnvTest, WhileDeathsCountTheShownScoreGoesBelowZeroAndThePedestalStaysAtTheBottom) {
    TallyMenuEnv& screen = Open({0, 3, 0}, {0, 0, 0});
    // No enemies were defeated, so the first category passes at zero and the loop below watches
    // the deaths being counted.
    FinishCategory();
    int32_t lowest = 0;
    while (screen.GetState() == TallyMenuEnv::kState_Count) {
        Frames(1);
        lowest = std::min(lowest, screen.m_shownScore[0]);
        EXPECT_EQ(screen.m_pedestalHeight[0], 0.0f);
        // At height 0 the pedestal is at -10.6 and the figure 1.8 above it. Height 1 raises both
        // by 8.2, to -2.4 and -0.6.
        EXPECT_NEAR(screen.m_pedestals[0]->m_position.y, -10.6f, 1e-4f);
        EXPECT_NEAR(screen.m_players[0]->m_position.y, -8.8f, 1e-4f);
    }
    // 3 deaths x 1200, taken from zero. The shown score may go below zero while counting, but the
    // banked one may not.
    EXPECT_EQ(lowest, -3600);
    EXPECT_EQ(screen.m_bankedScore[0], 0);
}

TEST_F(TallyMenuEnvTest, TheLargerFinalScoreFillsAPedestalWithinItsLimits) {
    struct Case {
        Counts p1, p2;
        int32_t scale;
    };
    // The scale is the larger final score, held between 5000 and 99999. The highest score on the
    // way does not count: the third case has 6000 after its enemies but ends at 0, so it gets the
    // minimum.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 5000},
        {{10, 0, 0}, {0, 0, 0}, 6000},
        {{10, 5, 0}, {0, 0, 0}, 5000},  // 6000 - 6000
        {{0, 0, 40000}, {1, 0, 0}, 99999},
        {{0, 0, 1000000000}, {0, 0, 0}, 99999},  // 3e9 points pass 32 bits
    };
    for (const Case& c : cases) {
        TallyMenuEnv& screen = Open(c.p1, c.p2);
        EXPECT_EQ(screen.m_scoreScale, c.scale) << c.p1.enemies << " " << c.p1.deaths << " " << c.p1.gold;
    }
    // 120000 points stand at the top: h = 1 puts the pedestal at -2.4 and the figure at -0.6.
    TallyMenuEnv& screen = Open({0, 0, 40000}, {0, 0, 0});
    // Three categories bring the screen to the winner state, with the last score banked and the
    // pedestal at its final height.
    for (int i = 0; i < 3; ++i) FinishCategory();
    EXPECT_EQ(screen.m_bankedScore[0], TallyMenuEnv::kMaxScore);
    EXPECT_FLOAT_EQ(screen.m_pedestalHeight[0], 1.0f);
    EXPECT_NEAR(screen.m_pedestals[0]->m_position.y, -2.4f, 1e-4f);
    EXPECT_NEAR(screen.m_players[0]->m_position.y, -0.6f, 1e-4f);
}

TEST_F(TallyMenuEnvTest, ATieCelebratesBothNamesBothAndSinksNoPedestal) {
    TallyMenuEnv& screen = Open({1, 0, 0}, {1, 0, 0});
    RunTo(TallyMenuEnv::kState_Winner);
    EXPECT_EQ(Shown(screen.m_infoText), "Winner\nP1 P2");
    EXPECT_EQ(screen.m_infoText->m_renderObject.m_colour, 0xFFFCC038u);
    const float pedestals[2] = {screen.m_pedestals[0]->m_position.y, screen.m_pedestals[1]->m_position.y};
    // Five seconds, well past the first second after which a loser's pedestal starts to sink, so a
    // wrong sink would show.
    Frames(60 * 5);
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(screen.m_players[p]->IsSequence("celebrate")) << p;
        EXPECT_FLOAT_EQ(screen.m_pedestals[p]->m_position.y, pedestals[p]) << p;
    }
}

TEST_F(TallyMenuEnvTest, TheLoserFallsAndItsPedestalSinksWhileTheWinnerCelebrates) {
    TallyMenuEnv& screen = Open({0, 0, 0}, {5, 0, 0});
    RunTo(TallyMenuEnv::kState_Winner);
    EXPECT_EQ(Shown(screen.m_infoText), "Winner P2");
    EXPECT_EQ(screen.m_infoText->m_renderObject.m_colour, PlayerUtil::GetPlayerColour(1));
    EXPECT_TRUE(screen.m_players[1]->IsSequence("celebrate"));
    EXPECT_TRUE(screen.m_players[0]->IsSequence("death"));
    const float figureX = screen.m_players[0]->m_position.x;
    // The falling figure stands 0.8 to the right of its pedestal, whose own x stays at -6.4 as
    // checked below.
    EXPECT_NEAR(figureX, -6.4f + 0.8f, 1e-4f);
    // The sink takes seconds 1 to 5 of this state, so after 6 s the pedestal has come to rest and
    // exact positions can be compared.
    Frames(60 * 6);
    // 4 s after the first second the pedestal is 16.4 units below h = 0: y -10.6 - 16.4; the figure rides on it.
    EXPECT_NEAR(screen.m_pedestals[0]->m_position.y, -27.0f, 1e-3f);
    EXPECT_NEAR(screen.m_pedestals[0]->m_position.x, -6.4f, 1e-4f);
    EXPECT_NEAR(screen.m_players[0]->m_position.y, -0.15f - 8.8f - 16.4f, 1e-3f);
    EXPECT_EQ(screen.m_pedestalHeight[0], 0.0f) << "the sink is not stored";
}

TEST_F(TallyMenuEnvTest, EachPressSkipsOneStepOnlyAfterAQuarterSecond) {
    TallyMenuEnv& screen = Open({3, 1, 50}, {2, 2, 10});
    Frames(10, {kA});  // held from the start: a press made before 0.25 s is not remembered
    Frames(20, {kA});
    EXPECT_EQ(screen.GetState(), TallyMenuEnv::kState_Curtains) << "a held button does not skip";
    // One frame with the button up, so that the following Press is a new one.
    Frames(1);
    Press();
    EXPECT_EQ(screen.GetState(), TallyMenuEnv::kState_Count);
    // In each later state: a press before 0.25 s does nothing, one after it ends the state.
    const int32_t order[] = {TallyMenuEnv::kState_Count,  TallyMenuEnv::kState_Result, TallyMenuEnv::kState_Count,
                             TallyMenuEnv::kState_Result, TallyMenuEnv::kState_Count,  TallyMenuEnv::kState_Result};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(screen.GetState(), order[i]) << i;
        Press(kStart);
        EXPECT_EQ(screen.GetState(), order[i]) << i << ": too early";
        // Together with the two frames of the early press this makes at least 17 frames, or 0.28
        // s, which is past the quarter second.
        Frames(15);
        Press(kStart);
        EXPECT_NE(screen.GetState(), order[i]) << i;
    }
    EXPECT_EQ(screen.GetState(), TallyMenuEnv::kState_Winner);
    // Skipping a count still banks all of its points: 1800 - 1200 + 150 = 750.
    EXPECT_EQ(screen.m_bankedScore[0], 3 * 600 - 1200 + 150);
    // 40 frames are 0.67 s, past the quarter second of the other states but short of the full
    // second the winner state asks for. The early Press and 20 more frames then pass it.
    Frames(40);
    Press();
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "before 1 s in the winner state";
    Frames(20);
    Press();
    EXPECT_EQ(qzWorldManager::s_pendingState, TallyMenuEnv::kLevelMapState);
    ASSERT_NE(qzWorldManager::s_effects[0], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[0]->GetType(), 5);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetDuration(), 0.75f);
    ASSERT_NE(qzWorldManager::s_effects[1], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[1]->GetType(), 6);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[1]->GetDuration(), 0.75f);
}

TEST_F(TallyMenuEnvTest, WithoutInputItLeavesTenSecondsIntoTheWinnerStateAndNameCode232EndsTheDemo) {
    for (const bool demoEnd : {false, true}) {
        SessionManager::Get()->SetNameCode(TallyMenuEnv::kDemoEndNameCode, demoEnd);
        Open({1, 0, 0}, {0, 0, 0});
        RunTo(TallyMenuEnv::kState_Winner);
        // 599 frames stop just short of 10 s. The two after them pass it, with a frame to spare
        // for rounding in the summed time.
        Frames(599);
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
        Frames(2);
        EXPECT_EQ(qzWorldManager::s_pendingState, demoEnd ? TallyMenuEnv::kDemoEndState : TallyMenuEnv::kLevelMapState);
        m_screen.reset();
        // The request of the first pass would otherwise still be pending when the second pass
        // checks for kNoState.
        DropStateRequest();
    }
}

TEST_F(TallyMenuEnvTest, DownCrouchesOnlyAnIdleFigure) {
    TallyMenuEnv& screen = Open({1, 0, 0}, {0, 0, 0});
    Frames(5, {kDown});
    EXPECT_TRUE(screen.m_players[0]->IsSequence("idleDown"));
    Frames(1);
    EXPECT_TRUE(screen.m_players[0]->IsSequence("idle"));
    RunTo(TallyMenuEnv::kState_Result);
    Frames(20);  // past 0.25 s the better player presents
    // An assert, because holding down proves nothing here unless the figure is already presenting.
    ASSERT_TRUE(screen.m_players[0]->IsSequence("presentItem"));
    Frames(5, {kDown});
    EXPECT_TRUE(screen.m_players[0]->IsSequence("presentItem"));
}

// The heralds of the last result, or of the winner state when that result was skipped before 1.25 s.
TEST_F(TallyMenuEnvTest, TheTrumpetersComeOnceAlsoWhenTheLastResultIsSkipped) {
    // Counts the children of the screen's root entity. It reads m_screen at each call, so it
    // serves both passes.
    auto heralds = [this]() { return int(m_screen->GetRootEntity()->GetChildren().GetSize()); };
    for (const bool skip : {false, true}) {
        TallyMenuEnv& screen = Open({1, 0, 0}, {0, 0, 0});
        for (int i = 0; i < 2; ++i) FinishCategory();
        RunTo(TallyMenuEnv::kState_Result);
        if (skip) {
            // 20 frames are 0.33 s: late enough for the press to skip, too early for the heralds,
            // so the winner state has to bring them.
            Frames(20);
            Press();
            EXPECT_EQ(screen.GetState(), TallyMenuEnv::kState_Winner);
        } else {
            // 74 frames are 1.23 s and 76 are 1.27 s, one on each side of the 1.25 s mark.
            Frames(74);
            EXPECT_EQ(heralds(), 0) << "not before 1.25 s";
            Frames(2);
            EXPECT_EQ(heralds(), 6);
            RunTo(TallyMenuEnv::kState_Winner);
        }
        Frames(2);
        // Six in both passes: in the waited one, the winner state must not add a second group to
        // the heralds that already came.
        EXPECT_EQ(heralds(), 6) << (skip ? "skipped" : "waited");
        m_screen.reset();
    }
}

}  // namespace tally_menu_env_test
