// A match's flow on the interface rig with the demo's card data: the turn's states, the computer's moves on
// "select", the tutorial's lines and forced moves, the cell choice's keys and pointer, the push slide, the result
// and the reward, the deal's length and the "battle" command.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "cards/CardMatchScene.h"
#include "cards/CardRewardMenu.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/InterfaceRig.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzTransitionEffect.h"
#include "qzCardBenchFixture.h"
#include "qzConsole.h"
#include "qzWorldManager.h"
#include "save/CardCollection.h"
#include "save/SessionManager.h"

namespace card_match_flow_test {
using Plays = std::vector<qzSoundRecorder::Play>;
using State = CardGameManager::FlowState;

// Plays matches frame by frame on loaded card data and compares states, sounds, cards and scene
// pieces with what is expected. Start builds a match, Frame and Press feed it buttons, and RunTo
// or Wait lets it run on. Many tests then put a known table or hand in place and jump to the state
// they want. The global random generator is seeded before each test and put back afterwards, so
// that runs repeat.
class CardMatchFlowTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
        ASSERT_TRUE(CardDataManager::Load());
        m_savedRandom = g_random;
        // A fixed seed gives the same random choices each time; TearDown restores the generator
        // that was saved just before.
        g_random.Seed(77);
    }
    void TearDown() override {
        // The match goes before the card data is released, because its cards are built on that
        // data.
        m_match.reset();
        g_random = m_savedRandom;
        CardDataManager::Release();
        PaletteInterfaceRig::TearDown();
    }
    // A battle of -1 is a gym match. The one level goes to both sides: at 0 the keys play them,
    // above 0 the computer does, and -1 goes with a battle record.
    void Start(int32_t battle, int32_t level, uint32_t gems = 3) {
        m_match = std::make_unique<CardGameManager>(battle, level, level, gems, false, false, nullptr);
        // The list of states belongs to one match, so a test that starts several never mixes them.
        m_states.clear();
    }
    // One frame; the states entered are listed as they change.
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_match->Update(kStep);
        const int32_t state = m_match->GetState();
        // Repeated states are folded into one entry. The state is read once per frame, so one that
        // is entered and left within a single update does not show in the list.
        if (m_states.empty() || m_states.back() != state) m_states.push_back(state);
    }
    // The empty frame afterwards lets the button go. Timers therefore lose one more step after the
    // frame that saw the press.
    void Press(int button) {
        Frame({button});
        Frame({});
    }
    // Frames until the state is reached (false after the limit).
    bool RunTo(int32_t state, float limit = 30.0f, int button = -1) {
        for (float t = 0.0f; t < limit; t += kStep) {
            // Tested before the frame, so a state already reached costs no time and no button
            // press.
            if (m_match->GetState() == state) return true;
            // The button goes down on alternate frames, so a menu sees separate presses and not
            // one held button.
            if (button >= 0 && int(t / kStep) % 2 == 0) Frame({button});
            else Frame({});
        }
        // Catches a state that was reached by the very last frame.
        return m_match->GetState() == state;
    }
    void Wait(float seconds) {
        for (float t = 0.0f; t < seconds; t += kStep) Frame({});
    }
    // From the turn's choice of a card: "select" asks the computer, then frames until the turn has passed.
    void ComputerTurn() {
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_TRUE(RunTo(State::kState_ChooseCard));
        Press(kSelect);
        for (int i = 0; i < 2000; ++i) {
            const int32_t s = m_match->GetState();
            // The turn is over when the next one starts or when the match has ended. The
            // comparison relies on the states from the match end on having the higher numbers.
            if (s == State::kState_TurnStart || s >= State::kState_MatchEnd) return;
            Frame({});
        }
        FAIL() << "the computer's turn never ended";
    }
    // Counts the plays of one sound since the recorder was last cleared.
    int32_t Count(int32_t scene, int32_t sound) const {
        const Plays plays = m_sounds->Plays();
        return int32_t(std::count(plays.begin(), plays.end(), qzSoundRecorder::Play{scene, sound}));
    }

    std::unique_ptr<CardGameManager> m_match;
    std::vector<int32_t> m_states;
    qzRandom m_savedRandom;
};

TEST_F(CardMatchFlowTest, AComputerSideMovesOnlyOnSelectAndATurnRunsThroughItsStates) {
    Start(-1, 1);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    Wait(3.0f);
    EXPECT_EQ(m_match->GetState(), State::kState_ChooseCard) << "nothing moves without select";
    EXPECT_FALSE(m_match->m_pending);
    // Kept before the turn, to compare with the side that moves after it.
    const int32_t side = m_match->m_currPlayer;
    // Cleared so that the list holds this turn alone.
    m_states.clear();
    ComputerTurn();
    // 10 (the push slide) only for a push.
    std::vector<int32_t> turn = m_states;
    // Whether the computer pushes or plays onto an empty cell depends on the deal, so the push
    // state is taken out before the comparison.
    turn.erase(std::remove(turn.begin(), turn.end(), int32_t(State::kState_PushSlide)), turn.end());
    // The list ends with 2, the turn start at which ComputerTurn stops.
    EXPECT_EQ(turn, (std::vector<int32_t>{6, 8, 4, 5, 2})) << "turn states";
    // Sides are 0 and 1, so 1 - side is the other one.
    EXPECT_EQ(m_match->m_currPlayer, 1 - side);
    EXPECT_EQ(m_match->m_turnCounter, 1);
}

TEST_F(CardMatchFlowTest, AGymMatchPlayedOnSelectEndsInTheLeaveStateWithoutAReward) {
    Start(-1, 1);
    // The limit of 40 turns keeps a match that never ends from running on.
    for (int turn = 0; turn < 40 && m_match->GetState() < State::kState_MatchEnd; ++turn) ComputerTurn();
    ASSERT_GE(m_match->GetState(), State::kState_MatchEnd);
    // From here the list shows only the way out of the match.
    m_states.clear();
    ASSERT_TRUE(RunTo(State::kState_ResultInfo, 10.0f));
    EXPECT_FALSE(m_match->MessageText().empty()) << "the end reason shows";
    ASSERT_TRUE(RunTo(State::kState_Leave, 5.0f, kA));
    // The first entry is compared with itself here and tested on the next line. What follows is
    // fixed: after 12 and 13 comes 17, the leave state, with no reward between them.
    EXPECT_EQ(m_states, (std::vector<int32_t>{m_states.front(), 12, 13, 17}));
    EXPECT_TRUE(m_states.front() == 11 || m_states.front() == 4);
    // Who wins depends on the deal, so both outcomes are covered. A win by side 0 has one sound; a
    // win by side 1 or an even match has two others.
    if (m_match->m_winner == CardGameManager::kWinner_Side0) {
        EXPECT_EQ(Count(2, 70), 1);
    } else {
        EXPECT_EQ(Count(2, 301), 1);
        EXPECT_EQ(Count(2, 719), 1);
    }
}

// The end of a match by its table: the winner's sounds and whether the reward opens.
TEST_F(CardMatchFlowTest, TheResultPicksItsSoundsAndOnlyAStoryWinnerGetsTheReward) {
    // A table has five rows of five cells. L5* is a card of side 0 with arrow mask 5 lying on a
    // gem, R is side 1, the mask is one hexadecimal digit, and three dots are an empty cell.
    struct Case {
        const char* what;
        int32_t battle;
        std::vector<std::string> table;
        int32_t winner;
        Plays sounds;
        int32_t after;
    };
    // One gem for side 0 and none for side 1 decides the match. In the even table each side holds
    // one.
    const std::vector<std::string> leftWins = {"... ... ... ... ...", "... L5* ... ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."};
    const std::vector<std::string> rightWins = {"... ... ... ... ...", "... R5* ... ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."};
    const std::vector<std::string> even = {"... ... ... ... ...", "... L5* R5* ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."};
    const Case cases[] = {
        {"side 0 wins a story battle", 2, leftWins, 0, {{2, 70}}, State::kState_Reward},
        {"side 1 wins a story battle", 2, rightWins, 1, {{2, 301}, {2, 719}}, State::kState_Reward},
        {"an even story battle", 2, even, 2, {{2, 301}, {2, 719}}, State::kState_Leave},
        {"side 0 wins battle 0", 0, leftWins, 0, {{2, 70}}, State::kState_Leave},
        {"side 0 wins a gym match", -1, leftWins, 0, {{2, 70}}, State::kState_Leave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.battle, 1);
        // The deal has to be over before the table is replaced, or it could still be placing its
        // own cards.
        ASSERT_TRUE(RunTo(State::kState_ChooseCard));
        card_bench::BuildTable(*m_match, c.table);
        // Cleared after the deal, so its sounds do not mix with those of the result.
        m_sounds->Clear();
        m_match->RequestState(State::kState_MatchEnd);
        // One frame enters the end state, which picks the winner and plays the sounds at once.
        Frame({});
        EXPECT_EQ(m_match->m_winner, c.winner);
        Plays scene2;
        for (const auto& play : m_sounds->Plays()) {
            // Sounds of other scenes may fall into the same frame, so the comparison keeps scene 2
            // alone.
            if (play.scene == 2) scene2.push_back(play);
        }
        EXPECT_EQ(scene2, c.sounds);
        ASSERT_TRUE(RunTo(State::kState_ResultInfo, 10.0f));
        ASSERT_TRUE(RunTo(c.after, 5.0f, kA));
        const bool rewarded = std::count(m_states.begin(), m_states.end(), int32_t(State::kState_Reward)) > 0;
        // Either side's win in story battle 2 opens the reward. An even result, battle 0 and a gym
        // match go straight to the leave state.
        EXPECT_EQ(rewarded, c.after == State::kState_Reward);
        // Gives the reward state a moment to put up its menu before the pointer is checked.
        Wait(0.1f);
        EXPECT_EQ(m_match->m_rewardMenu != nullptr, c.after == State::kState_Reward);
    }
}

TEST_F(CardMatchFlowTest, ACardTakenFromTheRewardJoinsTheCollection) {
    SessionManager* session = SessionManager::Get();
    // The collection belongs to the session and not to this match, so the test compares copies
    // before and after instead of expecting a fixed number.
    CardCollection& collection = session->GetCardCollection();
    Start(2, 1);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... L5* ... ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // Side 0 holds the one gem on the table, so this ends story battle 2 with a win and leads to
    // the reward.
    m_match->RequestState(State::kState_MatchEnd);
    ASSERT_TRUE(RunTo(State::kState_ResultInfo, 10.0f));
    ASSERT_TRUE(RunTo(State::kState_Reward, 5.0f, kA));
    // Waits for the menu to finish opening before any key is pressed, for 300 frames at most.
    for (int i = 0; i < 300 && m_match->m_rewardMenu->GetState() == CardRewardMenu::kState_Opening; ++i) Frame({});
    ASSERT_GT(m_match->m_rewardMenu->GetItemCount(), 1);
    // The first item is where the choice stands when the menu has opened, so the presses below
    // take this card.
    const int32_t card = m_match->m_rewardMenu->GetItemCard(0);
    ASSERT_GE(card, 1);
    const int32_t entry = collection.FindEntry(card);
    // A negative entry means that the card is not in the collection yet, which counts as no
    // copies.
    const int32_t before = entry >= 0 ? collection.m_library[entry].copies : 0;
    // Two presses are needed to get from the list to a card taken.
    Press(kA);
    Press(kA);
    ASSERT_TRUE(RunTo(State::kState_Leave, 5.0f));
    EXPECT_EQ(m_match->m_cardWon, card);
    // Looked up again, because a card that was new to the collection had no entry before.
    const int32_t after = collection.FindEntry(card);
    ASSERT_GE(after, 0);
    EXPECT_EQ(collection.m_library[after].copies, before + 1);
}

TEST_F(CardMatchFlowTest, TheTutorSpeaksAtItsTurnsAndTheScriptRefusesOtherChoices) {
    // Battle 1 is the tutorial. It brings its own settings, so no level is given.
    Start(1, -1);
    ASSERT_TRUE(m_match->IsTutorial());
    std::vector<std::pair<int32_t, std::string>> lines;
    // One frame without buttons that also notes a tutor line when it differs from the last one
    // noted. Press and ComputerTurn do not go through here, so a line that came and went within
    // them would be missed.
    auto frame = [&] {
        Frame({});
        if (!m_match->m_tutorLine.empty() && (lines.empty() || lines.back().second != m_match->m_tutorLine)) {
            lines.push_back({m_match->m_turnCounter, m_match->m_tutorLine});
        }
    };
    // The cursor put on the scripted move, as the keys would.
    auto aim = [&] {
        const CardAiMove* scripted = m_match->ScriptedMove();
        ASSERT_NE(scripted, nullptr);
        // The offsets are in the order of the direction codes 1 to 4: up, left, down, right.
        static const int32_t dx[4] = {0, -1, 0, 1}, dy[4] = {-1, 0, 1, 0};
        m_match->m_targetX = scripted->x;
        m_match->m_targetY = scripted->y;
        // The new card comes from the side opposite to its push. Code 4 pushes right, so dx is 1
        // and the source is -1, the left side. Code 0 is a move onto an empty cell and has no
        // offset.
        m_match->m_sourceDx = scripted->code >= 1 ? -dx[scripted->code - 1] : 0;
        m_match->m_sourceDy = scripted->code >= 1 ? -dy[scripted->code - 1] : 0;
    };
    for (int turn = 0; turn < 6 && m_match->GetState() < State::kState_MatchEnd; ++turn) {
        for (int i = 0; i < 600 && m_match->GetState() != State::kState_ChooseCard; ++i) frame();
        ASSERT_EQ(m_match->GetState(), State::kState_ChooseCard) << "turn " << turn;
        // Side 1 is the computer's, which moves on select and needs no scripted choice from the
        // test.
        if (m_match->m_currPlayer == 1) {
            ComputerTurn();
            continue;
        }
        // Fetched anew each turn, because the script moves on with the match.
        const CardAiMove* scripted = m_match->ScriptedMove();
        ASSERT_NE(scripted, nullptr) << "turn " << turn;
        if (turn == 0) {
            // Another slot than the script's: refused with a shake.
            if (scripted->slot == m_match->m_selectedSlot) Press(kDown);
            m_sounds->Clear();
            Press(kA);
            EXPECT_EQ(m_match->GetState(), State::kState_ChooseCard);
            // The refusal is the only sound; nothing is played for a choice.
            EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 316}}));
            // The press starts the timer at 0.3 and the release frame of Press takes one step off.
            EXPECT_NEAR(m_match->m_shakeTimer, 0.3f - kStep, 1e-3f);
        }
        // A hand has three slots, so three steps down are enough to reach the scripted one.
        for (int i = 0; i < 3 && m_match->m_selectedSlot != scripted->slot; ++i) Press(kDown);
        Press(kA);
        ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell) << "turn " << turn;
        aim();
        frame();
        // A hint can interrupt the cell choice. The aim is set again after it, so the test does
        // not depend on where the cursor stands when the choice resumes.
        if (m_match->GetState() == State::kState_TutorialHint) {
            for (int i = 0; i < 120 && m_match->GetState() != State::kState_ChooseCell; ++i) frame();
            aim();
        }
        Press(kA);
        // Runs until the move has been played out, so the next round begins with a new turn or
        // with the end.
        for (int i = 0; i < 300 && m_match->GetState() != State::kState_TurnStart &&
                        m_match->GetState() < State::kState_MatchEnd; ++i) {
            frame();
        }
    }
    // Goes on to the next choice of a card, so that a line shown at the last turn change is noted
    // as well.
    for (int i = 0; i < 120 && m_match->GetState() != State::kState_ChooseCard; ++i) frame();
    // Each pair is the turn and the line. Turn 4 has two lines, while turns 1 and 3 have none.
    EXPECT_EQ(lines, (std::vector<std::pair<int32_t, std::string>>{{0, "cardtutor_tutorial_01"},
                                                                   {2, "cardtutor_tutorial_02"},
                                                                   {4, "cardtutor_tutorial_03"},
                                                                   {4, "cardtutor_tutorial_04"},
                                                                   {5, "cardtutor_tutorial_06"}}));
}

TEST_F(CardMatchFlowTest, TheCellKeysWalkOverCardsAndRefuseTheEdgeAndBackReturnsTheCard) {
    Start(-1, 0);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... ... ... ... ...", "... ... Lf. ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    const int32_t side = m_match->m_currPlayer;
    // Kept from the hand before it is chosen, to show later that back returns this same card.
    CardGameCard* card = m_match->m_hands[side][0];
    ASSERT_NE(card, nullptr);
    Press(kA);
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell);
    // The key, then the target cell and source offset expected after it, then the one sound it
    // should make.
    struct Step {
        int key;
        int32_t x, y, dx, dy;
        int32_t sound;
    };
    // The centre holds a card: up walks from below it, over it, to above it, then to the next cell; the top
    // row refuses.
    const Step steps[] = {
        {kUp, 2, 2, 0, 0, 72},  {kUp, 2, 2, 0, -1, 72},  {kUp, 2, 1, 0, 0, 72},  {kUp, 2, 1, 0, 0, 316},
        {kDown, 2, 2, 0, -1, 72}, {kDown, 2, 2, 0, 0, 72}, {kDown, 2, 2, 0, 1, 72}, {kDown, 2, 3, 0, 0, 72},
        {kRight, 3, 3, 0, 0, 72},
    };
    m_match->m_sourceDy = 1;  // from below the centre card
    // Each step starts where the last one ended, so their order matters. Down retraces the way up:
    // above the card, over it, below it, then on to row 3. Row 1 is the top row that takes a card,
    // so the fourth up changes nothing.
    for (const Step& s : steps) {
        m_sounds->Clear();
        Press(s.key);
        EXPECT_EQ(m_match->m_targetX, s.x) << s.key;
        EXPECT_EQ(m_match->m_targetY, s.y) << s.key;
        EXPECT_EQ(m_match->m_sourceDx, s.dx) << s.key;
        EXPECT_EQ(m_match->m_sourceDy, s.dy) << s.key;
        // The two counts together must be one, so a key never makes both sounds and never stays
        // silent.
        EXPECT_EQ(Count(0, 72) + Count(0, 316), 1) << s.key;
        EXPECT_EQ(Count(0, s.sound), 1) << s.key;
    }
    // Moved far away first, so that its place in the hand afterwards can only come from the back
    // key.
    card->SetPosition(qzVec3(5.0f, 5.0f, 5.0f));
    m_sounds->Clear();
    Press(kB);
    EXPECT_EQ(m_match->GetState(), State::kState_ChooseCard);
    EXPECT_EQ(m_match->m_hands[side][0], card);
    const qzVec3 hand = CardGameManager::HandPosition(side, 0);
    EXPECT_NEAR(card->GetPosition().x, hand.x, 1e-4f);
    EXPECT_NEAR(card->GetPosition().y, hand.y, 1e-4f);
    EXPECT_EQ(Count(0, 77), 1);
}

TEST_F(CardMatchFlowTest, ThePointerTakesTheNearestCandidateWithinReach) {
    Start(-1, 0);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    // A single card in the centre, so the pointer has both a card's sides and empty cells to
    // choose between.
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... ... ... ... ...", "... ... Lf. ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // Near the centre card's right side: the card from the right.
    const qzVec3 right = m_match->CellToWorld(2, 2, 2) * 0.75f + m_match->CellToWorld(3, 2, 2) * 0.25f;
    // The point is a quarter of the way from the centre to the cell on its right, and 0.1 further.
    // A hit shows that the nearest candidate is taken, without an exact match.
    EXPECT_TRUE(m_match->PointAt(right + qzVec3(0.1f, 0.0f, 0.0f)));
    EXPECT_EQ(m_match->m_targetX, 2);
    // An offset of 1 means that the new card comes from the right.
    EXPECT_EQ(m_match->m_sourceDx, 1);
    EXPECT_EQ(m_match->m_sourceDy, 0);
    // On an empty cell: that cell, no offset.
    EXPECT_TRUE(m_match->PointAt(m_match->CellToWorld(1, 3, 2)));
    EXPECT_EQ(m_match->m_targetX, 1);
    EXPECT_EQ(m_match->m_targetY, 3);
    EXPECT_EQ(m_match->m_sourceDx, 0);
    // Far away: nothing moves.
    EXPECT_FALSE(m_match->PointAt(qzVec3(500.0f, 0.0f, 0.0f)));
    // A miss returns false and leaves the earlier target as it was.
    EXPECT_EQ(m_match->m_targetX, 1);
}

TEST_F(CardMatchFlowTest, ThePushSlidesTheLineCellByCellWithAStepSoundEach) {
    Start(-1, 0);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    // Cards with only a right arrow: nothing blocks a push to the right.
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... L8. L8. ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // The hand is replaced as well, so that slot 0 is known to hold a card with a right arrow.
    card_bench::SetHand(*m_match, m_match->m_currPlayer, "888");
    Press(kA);
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell);
    // Onto (1, 1) from the left: the push runs right over two cards.
    m_match->SetPendingMove(0, 1, 1, -1, 0);
    // Cleared before the confirm, so the step sounds counted below are those of this push alone.
    m_sounds->Clear();
    // Both pointers are taken before the push, because cell (1, 1) holds the new card afterwards.
    CardGameCard* first = m_match->GetCell(1, 1);
    CardGameCard* second = m_match->GetCell(2, 1);
    // The places of the three cells along the push, for comparison with where the cards stand.
    const float cell[3] = {m_match->CellToWorld(1, 1, 1).x, m_match->CellToWorld(2, 1, 1).x,
                           m_match->CellToWorld(3, 1, 1).x};
    ASSERT_TRUE(m_match->ConfirmCell());
    // Step 0: the first card is on its way, a quarter of a cell at least; the second waits.
    ASSERT_TRUE(RunTo(State::kState_PushSlide, 0.5f));
    // At least a quarter of the way is covered when the state is first seen, so the slide does not
    // start from rest on the old cell.
    EXPECT_GE(first->GetPosition().x, cell[0] + 0.25f * (cell[1] - cell[0]) - 1e-4f);
    EXPECT_LT(first->GetPosition().x, cell[1]);
    // The cards do not move as one block: the second stands still until the first has reached its
    // cell.
    EXPECT_NEAR(second->GetPosition().x, cell[1], 1e-4f);
    // Step 1: the first card has arrived and the second is moving.
    for (int i = 0; i < 100 && m_match->m_slideStep < 1; ++i) Frame({});
    ASSERT_EQ(m_match->GetState(), State::kState_PushSlide);
    EXPECT_NEAR(first->GetPosition().x, cell[1], 1e-4f);
    // During step 1 the second card lies between its old cell and the next one.
    EXPECT_GT(second->GetPosition().x, cell[1]);
    EXPECT_LT(second->GetPosition().x, cell[2]);
    ASSERT_TRUE(RunTo(State::kState_Resolve, 2.0f));
    EXPECT_EQ(Count(0, 246), 3) << "steps 0, 1 and the empty cell at 2";
    // The push leaves the new card on (1, 1) and the card pushed furthest on (3, 1), one cell on
    // from where it stood.
    EXPECT_NE(m_match->GetCell(1, 1), nullptr);
    EXPECT_NE(m_match->GetCell(3, 1), nullptr);
    EXPECT_NEAR(second->GetPosition().x, cell[2], 1e-4f) << "the line stands on its new cells";
    EXPECT_NEAR(m_match->GetCell(1, 1)->GetPosition().x, cell[0], 1e-4f);
}

TEST_F(CardMatchFlowTest, TheDealEndsEarlierWithFewerGems) {
    // Each gem that is missing saves a quarter of a second: 4.1 s for three gems, then 3.85, 3.6
    // and 3.35 s for none.
    for (uint32_t gems : {3u, 2u, 1u, 0u}) {
        Start(-1, 1, gems);
        float t = 0.0f;
        // The second condition ends the loop if the deal never gives way to the intro.
        while (m_match->GetState() != State::kState_Intro && t < 10.0f) {
            Frame({});
            t += kStep;
        }
        // The time is counted in whole frames, so two and a half of them are allowed as error.
        EXPECT_NEAR(t, 4.1f - float(3 - gems) * 0.25f, 2.5f * kStep) << gems << " gems";
        // The last slot of side 1's hand is filled, so a shorter deal still hands out the cards.
        EXPECT_NE(m_match->m_hands[1][2], nullptr);
    }
}

// A gym match has no seed of its own: it takes the application's clock, so a run on a counted clock deals the
// same table again however much real time has passed.
TEST_F(CardMatchFlowTest, AGymMatchSeedsFromTheApplicationClock) {
    // The clock hook is shared by the whole program, so it is kept and put back.
    const auto saved = qzWorldManager::s_appHooks.m_getTicks;
    // A clock that stands still at one value, so two matches built one after the other read the
    // same time.
    qzWorldManager::s_appHooks.m_getTicks = [] { return 4321u; };
    Start(-1, 1);
    const uint32_t first = m_match->GetRandom().Next();
    // Real time moves on by 20 ms. A match that took its seed from the real clock would now get
    // another one.
    SDL_Delay(20);
    // The global generator is not seeded again between the two matches, so the equal numbers do
    // not come from it.
    Start(-1, 1);
    const uint32_t second = m_match->GetRandom().Next();
    // Put back before the check, so a failure cannot leave the fixed clock behind.
    qzWorldManager::s_appHooks.m_getTicks = saved;
    EXPECT_EQ(first, second);
}

TEST_F(CardMatchFlowTest, TheBattleCommandLivesWithTheMatchAndNamesAnUnknownBattle) {
    // Runs one command line and returns the last line the console shows afterwards. The update
    // comes before the reading, so that the command's output is there.
    auto run = [](const char* line) {
        qzConsole::Execute(line);
        qzConsole::Update(1.0f / 60.0f);
        return std::string(qzConsole::GetLine(qzConsole::GetLineCount() - 1));
    };
    Start(-1, 1);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    EXPECT_EQ(run("battle no_such_battle"), "Can't find Battle no_such_battle");
    run("battle card_battle_tutorial");
    // The command turns the running match into the tutorial; m_match is still the same object.
    EXPECT_TRUE(m_match->IsTutorial());
    EXPECT_EQ(m_match->m_battleIndex, 1);
    Frame({});
    // The new battle starts over with a deal on the next frame.
    EXPECT_EQ(m_match->GetState(), State::kState_Deal);
    // The command goes away with the match, so the same line is refused from here on.
    m_match.reset();
    EXPECT_NE(run("battle card_battle_tutorial").find("not supported"), std::string::npos);
}

// ---- what the match shows around its cards ----

TEST_F(CardMatchFlowTest, TheDealShowsEachGemThenItsFrameAndTheIconsCountTheGemsHeld) {
    Start(-1, 1, 3);
    // The scene belongs to the match, so this pointer is good until the match is replaced.
    CardMatchScene* scene = m_match->GetScene();
    // At 0.3 s the first gem is out and the second is not yet due.
    Wait(0.3f);
    EXPECT_TRUE(scene->m_gems[0]->m_visible);
    EXPECT_FALSE(scene->m_gems[1]->m_visible) << "the second gem shows at 0.5 s";
    EXPECT_FALSE(scene->m_gemFrames[0]->m_visible);
    // 1.3 s have passed in all, just beyond the 1.2 s at which the first gem settles.
    Wait(1.0f);
    EXPECT_TRUE(scene->m_gemFrames[0]->m_visible) << "the first gem settles at 1.2 s";
    ASSERT_TRUE(RunTo(State::kState_Intro));
    // Goes through the full number of gem places, so those beyond the three in play are shown to
    // stay hidden.
    for (int32_t i = 0; i < CardMatchScene::kMaxGems; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bool(scene->m_gems[i]->m_visible), i < 3);
        EXPECT_EQ(bool(scene->m_gemIcons[0][i]->m_visible), i < 3);
        EXPECT_EQ(bool(scene->m_gemIcons[1][i]->m_visible), i < 3);
        if (i < 3) {
            const CardGameManager::Gem gem = m_match->m_gems[i];
            // A gem lies on the cell that the match chose for it, on layer -1, while the cards on
            // the table use layer 1.
            EXPECT_NEAR(scene->m_gems[i]->m_position.x, m_match->CellToWorld(gem.x, gem.y, -1).x, 1e-4f);
            EXPECT_TRUE(scene->m_gems[i]->IsSequence("tableGem"));
            // Both sides start with three empty icons, one for each gem on the table.
            EXPECT_TRUE(scene->m_gemIcons[0][i]->IsSequence("hudGemEmpty"));
        }
    }
    // Side 0 takes one gem: its first icon lights at the resolve.
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... L5* ... ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    m_match->RequestState(State::kState_Resolve);
    // One frame in the resolve state is enough for the icons to follow the new holders.
    Frame({});
    EXPECT_TRUE(scene->m_gemIcons[0][0]->IsSequence("hudGem"));
    // The other side's icon stays empty, so the count is kept for each side on its own.
    EXPECT_TRUE(scene->m_gemIcons[1][0]->IsSequence("hudGemEmpty"));
}

TEST_F(CardMatchFlowTest, TheCoinFlipsToTheMovingSideAndTheBarsFrameTheBanners) {
    Start(-1, 1);
    CardMatchScene* scene = m_match->GetScene();
    ASSERT_TRUE(RunTo(State::kState_Intro));
    // Gives the bars time to slide in from the sides before their places are checked.
    Wait(0.6f);
    for (int32_t side = 0; side < 2; ++side) {
        qzAnimComponent* bar = scene->m_bars[side];
        EXPECT_TRUE(bar->m_visible);
        EXPECT_NEAR(bar->m_position.x, side == 0 ? -20.0f : 20.0f, 1e-3f) << "slid in";
        EXPECT_TRUE(bar->IsSequence("textBarIntro"));
        // The sequence waits during most of the slide, so a speed of 1 shows that its start has
        // been passed.
        EXPECT_EQ(bar->GetSpeed(), 1.0f) << "playing once past 90 % of the slide";
    }
    EXPECT_EQ(scene->m_bars[0]->m_scale.x, -1.0f) << "side 0's bar mirrored";
    ASSERT_TRUE(RunTo(State::kState_TurnStart));
    Frame({});
    // Who moves first is decided by the match, so the expectations below depend on the side.
    const int32_t side = m_match->m_currPlayer;
    EXPECT_TRUE(scene->m_coin->IsSequence("coinFlip"));
    // The coin is mirrored for side 1 and lands on tails there, on heads for side 0.
    EXPECT_EQ(scene->m_coin->m_scale.x, side == 0 ? 1.0f : -1.0f);
    // The bars belong to the banners and are gone once the turn begins.
    EXPECT_FALSE(scene->m_bars[0]->m_visible);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    Frame({});
    EXPECT_TRUE(scene->m_coin->IsSequence(side == 0 ? "coinHeadsLand" : "coinTailsLand"));
    EXPECT_NEAR(scene->m_coin->m_position.x, side == 0 ? -12.5f : 12.5f, 1e-4f);
    // The border drops the coin by 1.5, from 9.5 to 8. The test takes the mode as it finds it.
    EXPECT_NEAR(scene->m_coin->m_position.y, m_device->IsBorderMode() ? 8.0f : 9.5f, 1e-4f);
    // Side 0 wins: both bars take its palette and flash.
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... L5* ... ... ...", "... ... ... ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // A single gem held by side 0 decides the match, so its palette is the one to expect on both
    // bars.
    m_match->RequestState(State::kState_MatchEnd);
    ASSERT_TRUE(RunTo(State::kState_ResultHold, 2.0f));
    Wait(0.4f);
    // Compared by address below, so the bars must use this very texture and not a copy of it.
    const qzTexture* palette = PaletteManager::GetIfExists()->GetPalette(CardMatchScene::kPalettes[0], true);
    ASSERT_NE(palette, nullptr);
    for (qzAnimComponent* bar : scene->m_bars) {
        EXPECT_TRUE(bar->m_visible);
        EXPECT_TRUE(bar->IsSequence("textBarFlash"));
        EXPECT_EQ(bar->m_sprite.m_palette, palette);
    }
}

TEST_F(CardMatchFlowTest, BorderModeLowersTheTablesFixedPieces) {
    // Each piece's height with the border off, then on: the border drops every one by 1.5.
    std::vector<float> heights[2];
    // The device keeps the mode beyond this test, so the old one is put back before the checks.
    const bool wasBorder = m_device->IsBorderMode();
    for (bool border : {false, true}) {
        m_device->SetBorderMode(border);
        // A new match for each mode, started after the mode is set, because the pieces are placed
        // while the scene is built.
        Start(-1, 1);
        CardMatchScene* scene = m_match->GetScene();
        for (int32_t side = 0; side < 2; ++side) {
            // The heights are added in the same order for both modes, seven in all, so equal
            // positions in the two lists are the same piece.
            heights[border].push_back(scene->m_portraits[side]->m_position.y);
            heights[border].push_back(scene->m_decks[side]->m_position.y);
            heights[border].push_back(scene->m_gemIcons[side][2]->m_position.y);
        }
        heights[border].push_back(scene->m_coin->m_position.y);
    }
    m_device->SetBorderMode(wasBorder);
    // One height is checked as a number. The others are only compared between the modes.
    EXPECT_FLOAT_EQ(heights[0][0], 9.6f);
    // Checked before the loop, which uses one list's size to read the other.
    ASSERT_EQ(heights[0].size(), heights[1].size());
    for (size_t i = 0; i < heights[0].size(); ++i) EXPECT_FLOAT_EQ(heights[1][i], heights[0][i] - 1.5f) << i;
}

TEST_F(CardMatchFlowTest, TheCellChoiceMarksThePushPreviewsItAndMarksARefusal) {
    Start(-1, 0);
    CardMatchScene* scene = m_match->GetScene();
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... ... ... ... ...", "... ... Lf. ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // Cards with all four arrows can push in any direction, so a refusal here comes from the
    // table.
    card_bench::SetHand(*m_match, m_match->m_currPlayer, "fff");
    Press(kA);
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell);
    // A point on the centre card's right side, a quarter of the way to the next cell. It is used
    // for both tables.
    const qzVec3 fromRight = m_match->CellToWorld(2, 2, 2) * 0.75f + m_match->CellToWorld(3, 2, 2) * 0.25f;
    // The centre card's own right arrow blocks a push from the right: marked on it.
    ASSERT_TRUE(m_match->PointAt(fromRight));
    // Mask f includes the right arrow, which faces a push from the right. PointAt works out the
    // hint at once; the mark follows with the next frame.
    ASSERT_EQ(m_match->m_hintCode, int32_t(CardGameManager::kBlockingArrow));
    Frame({});
    EXPECT_TRUE(scene->m_blockMark->m_visible);
    EXPECT_TRUE(scene->m_blockMark->IsSequence("arrowBlock"));
    EXPECT_NEAR(scene->m_blockMark->m_position.x, m_match->CellToWorld(m_match->m_blockX, m_match->m_blockY, 2).x, 1e-4f);
    // With a left arrow only, the new card from the right pushes the centre card left.
    card_bench::BuildTable(*m_match, {"... ... ... ... ...", "... ... ... ... ...", "... ... L2. ... ...", "... ... ... ... ...", "... ... ... ... ..."});
    // Taken after the table was replaced, since the earlier centre card is no longer on it.
    CardGameCard* centre = m_match->GetCell(2, 2);
    const qzVec3 home = m_match->CellToWorld(2, 2, 1);
    // Pointed at again, because the hint was worked out for the old table. Mask 2 is a left arrow,
    // which does not face the push.
    ASSERT_TRUE(m_match->PointAt(fromRight));
    ASSERT_EQ(m_match->m_sourceDx, 1);
    ASSERT_EQ(m_match->m_hintCode, int32_t(CardGameManager::kLegal));
    // Half a second lets the preview move far enough to be measured.
    Wait(0.5f);
    EXPECT_FALSE(scene->m_blockMark->m_visible);
    EXPECT_TRUE(scene->m_pushArrow->m_visible);
    EXPECT_TRUE(scene->m_pushArrow->IsSequence("arrowActive"));
    EXPECT_NEAR(scene->m_pushArrow->m_rotation, 3.14159265f * 0.5f, 1e-4f) << "turned to the left";
    // The arrow stands to the right of the centre, on the side the new card comes from.
    EXPECT_GT(scene->m_pushArrow->m_position.x, m_match->CellToWorld(2, 2, 2).x);
    EXPECT_LT(centre->GetPosition().x, home.x - 1.0f) << "the line leans along the push";
    // An empty cell: no arrow, the card back on its cell.
    ASSERT_TRUE(m_match->PointAt(m_match->CellToWorld(1, 3, 2)));
    Frame({});
    EXPECT_FALSE(scene->m_pushArrow->m_visible);
    // The preview moves the sprite only, so choosing another cell puts it back without any move
    // played.
    EXPECT_NEAR(centre->GetPosition().x, home.x, 1e-4f);
    EXPECT_FALSE(scene->m_refusalMark->m_visible);
    // Off the top: refused, marked while the shake runs.
    for (int i = 0; i < 4; ++i) Press(kUp);
    // From (1, 3) two presses reach row 1 and the other two are refused, so the timer has just
    // been started again.
    EXPECT_GT(m_match->m_shakeTimer, 0.0f);
    EXPECT_TRUE(scene->m_refusalMark->m_visible);
    EXPECT_TRUE(scene->m_refusalMark->IsSequence("illegalMoveX"));
    EXPECT_NE(scene->ShakeOffset(m_match->m_shakeTimer).x, 0.0f);
    // A little longer than the 0.3 s of the shake, after which the mark must be gone.
    Wait(0.35f);
    EXPECT_FALSE(scene->m_refusalMark->m_visible);
    EXPECT_TRUE(scene->m_plate->m_visible) << "the message plate stands under the hint";
    EXPECT_FLOAT_EQ(scene->m_plate->m_scale.x, 1.0f);
    Press(kB);
    Frame({});
    EXPECT_TRUE(scene->m_plate->m_visible) << "shrinking away";
    // Leaving the choice does not hide the plate at once: it first shrinks and is still visible
    // while it does.
    EXPECT_LT(scene->m_plate->m_scale.x, 1.0f);
    // A full pop time covers the rest of the shrinking.
    Wait(CardMatchScene::kPopTime);
    EXPECT_FALSE(scene->m_plate->m_visible);
}

// Backing out of the cell choice while a refusal still shakes the board ends the shake at once.
TEST_F(CardMatchFlowTest, LeavingTheCellChoiceEndsARefusalsShake) {
    Start(-1, 0);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    card_bench::SetHand(*m_match, m_match->m_currPlayer, "fff");
    Press(kA);
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell);
    // The upward presses run into the top row, and the refusal there starts the shake.
    for (int i = 0; i < 4; ++i) Press(kUp);
    // Enough time is left that the two frames of the next press could not use it up, so a zero
    // afterwards means that leaving ended it.
    ASSERT_GT(m_match->m_shakeTimer, 0.1f);
    Press(kB);
    ASSERT_NE(m_match->GetState(), State::kState_ChooseCell);
    EXPECT_EQ(m_match->m_shakeTimer, 0.0f);
}

TEST_F(CardMatchFlowTest, APopGrowsInShrinksAwayAndTurnsBackFromItsSize) {
    // Tested on its own, without a match. Step takes whether the piece is wanted and the time
    // passed, and returns its size from 0 to 1.
    CardMatchScene::Pop pop;
    const float t = CardMatchScene::kPopTime;
    // A hidden pop that is not wanted stays at size 0, however much time passes.
    EXPECT_EQ(pop.Step(false, 0.1f), 0.0f);
    const float growing = pop.Step(true, t * 0.5f);
    // After half the time it is already more than half grown, as it starts fast and slows down.
    EXPECT_GT(growing, 0.5f) << "eases out";
    EXPECT_LT(growing, 1.0f);
    // Let go halfway: it shrinks from the size it had.
    EXPECT_NEAR(pop.Step(false, 0.0f), growing, 1e-4f);
    // A full pop time is enough to shrink away from any size.
    EXPECT_EQ(pop.Step(false, t), 0.0f);
    EXPECT_EQ(pop.m_phase, CardMatchScene::Pop::kHidden);
    // A step of no time starts the growth, so that the next one covers the whole of it.
    pop.Step(true, 0.0f);
    EXPECT_EQ(pop.Step(true, t), 1.0f);
    // Further time does not take the size beyond 1.
    EXPECT_EQ(pop.Step(true, 1.0f), 1.0f);
    EXPECT_EQ(pop.m_phase, CardMatchScene::Pop::kShown);
}

TEST_F(CardMatchFlowTest, TheTutorialArrowPointsAtTheScriptedSlotThenTheScriptedCell) {
    Start(1, -1);
    CardMatchScene* scene = m_match->GetScene();
    // Side 0 is the one that follows the script, so the loop waits for its first choice of a card.
    // No button is pressed, so the tutor's talk has to pass without one here.
    for (int i = 0; i < 1200 && !(m_match->GetState() == State::kState_ChooseCard && m_match->m_currPlayer == 0); ++i) {
        Frame({});
    }
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCard);
    const CardAiMove* scripted = m_match->ScriptedMove();
    ASSERT_NE(scripted, nullptr);
    Frame({});
    EXPECT_TRUE(scene->m_tutorArrow->m_visible);
    EXPECT_TRUE(scene->m_tutorFrame->IsSequence("tutorialArrowFrame"));
    // One frame after the choice opens, the arrow is visible but not yet at full size.
    EXPECT_LT(scene->m_tutorArrow->m_scale.x, 1.0f) << "growing in";
    Wait(CardMatchScene::kPopTime);
    EXPECT_FLOAT_EQ(scene->m_tutorArrow->m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(scene->m_tutorFrame->m_scale.y, 1.0f);
    // Above the spot: the same column, a little higher.
    auto above = [&](const qzVec3& spot) {
        // The position is read at each call, so the same test serves before and after the arrow
        // moves.
        const qzVec3 at = scene->m_tutorArrow->m_position;
        return std::abs(at.x - spot.x) < 1e-4f && at.y > spot.y && at.y < spot.y + 4.0f;
    };
    EXPECT_TRUE(above(CardGameManager::HandPosition(0, scripted->slot)));
    // Moves to the slot the script names, because the tutorial refuses a card from another one.
    for (int i = 0; i < 3 && m_match->m_selectedSlot != scripted->slot; ++i) Press(kDown);
    Press(kA);
    ASSERT_EQ(m_match->GetState(), State::kState_ChooseCell);
    Frame({});
    // Once a card is chosen the arrow leaves the hand and points at the cell of the same scripted
    // move.
    EXPECT_TRUE(above(m_match->CellToWorld(scripted->x, scripted->y, 2)));
    Press(kB);
    Frame({});
    // Back returns the choice to the hand, and the arrow goes back with it.
    EXPECT_TRUE(above(CardGameManager::HandPosition(0, scripted->slot)));
    // A gym match has no tutor.
    Start(-1, 1);
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    Frame({});
    // The scene is fetched again, because the one used above went with the tutorial match.
    EXPECT_FALSE(m_match->GetScene()->m_tutorArrow->m_visible);
}

TEST_F(CardMatchFlowTest, ARetryCoversTheScreenAndUncoversItOnTheNewDeal) {
    Start(-1, 1);
    CardMatchScene* scene = m_match->GetScene();
    ASSERT_TRUE(RunTo(State::kState_ChooseCard));
    // m_mode names the state that the transition leads to, here a new deal.
    m_match->m_mode = State::kState_Deal;
    m_match->RequestState(State::kState_Transition);
    Frame({});
    ASSERT_NE(scene->m_transitions[0], nullptr);
    ASSERT_NE(scene->m_transitions[1], nullptr);
    // Both effects are made together: the first covers the screen and the second uncovers it.
    EXPECT_EQ(scene->m_transitions[0]->GetType(), CardMatchScene::kTransitionOut);
    EXPECT_EQ(scene->m_transitions[1]->GetType(), CardMatchScene::kTransitionIn);
    EXPECT_EQ(scene->m_transitions[1]->GetTime(), 0.0f) << "the in effect waits for the out one";
    // Covered at half time: the table is dealt again while the in effect uncovers it.
    Wait(0.6f);
    EXPECT_EQ(m_match->GetState(), State::kState_Deal);
    ASSERT_NE(scene->m_transitions[0], nullptr);
    EXPECT_TRUE(scene->m_transitions[0]->IsDone());
    // The second effect starts to run only after the first has covered the screen.
    EXPECT_GT(scene->m_transitions[1]->GetTime(), 0.0f);
    Wait(0.5f);
    // 1.1 s after the wait began both halves have run, and the covering effect is let go.
    EXPECT_EQ(scene->m_transitions[0], nullptr) << "released once uncovered";
}

// Every piece the scene plays is in the kit's card bank, and a portrait shows only with a bank.
TEST_F(CardMatchFlowTest, TheKitsCardBankHoldsEveryPieceAndAPortraitNeedsItsBank) {
    Start(-1, 1);
    // Goes through the scene's own list of sequences, so a name added there has to be in the bank
    // as well.
    for (const char* sequence : CardMatchScene::kSequences) {
        // A new sprite for each name, so nothing set for one sequence carries over to the next.
        qzAnimComponent sprite(nullptr);
        sprite.SetAnb(CardDataManager::kCardBank);
        EXPECT_TRUE(sprite.HasSequence(sequence)) << sequence;
    }
    CardMatchScene* scene = m_match->GetScene();
    EXPECT_TRUE(scene->m_decks[0]->IsSequence("deckAndPortrait"));
    EXPECT_EQ(scene->m_decks[1]->m_scale.x, -1.0f);
    const std::string portraits[2] = {CardDataManager::kCardBank, "no/such/portrait.anb"};
    // Sets the table up again with chosen portraits: one bank that exists and one that does not.
    // The missing bank leaves its portrait hidden and the other one is not affected.
    scene->SetupTable(*m_match, portraits);
    EXPECT_TRUE(scene->m_portraits[0]->m_visible);
    EXPECT_NEAR(scene->m_portraits[0]->m_position.x, -17.6f, 1e-4f);
    EXPECT_FALSE(scene->m_portraits[1]->m_visible);
}

}  // namespace card_match_flow_test
