// Two computer sides play a whole match on the demo's card data through the rules core: set-up, the deal, the
// snapshot, the search, the placement and the refills, to a winner; the same seeds give the same match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/CardAi.h"
#include "cards/CardDataManager.h"
#include "cards/CardGameManager.h"
#include "qzCardBenchFixture.h"

namespace card_match_test {

class CardMatchTest : public card_bench::CardBench {};

// Moves are kept as text so that two runs compare with one == and a mismatch prints readably.
struct Played {
    std::vector<std::string> moves;
    int32_t winner = -1;
    bool centreFull = false, gemsLocked = false, noMoves = false;
};

// Failures here use EXPECT and break rather than a return, so each path reaches the end, where the
// shared generator is restored.
Played PlayMatch(int32_t battle, uint32_t seed) {
    Played played;
    // Seeding changes the global generator, so its state is copied first and put back at the end;
    // other tests then see their own sequence undisturbed.
    const qzRandom saved = g_random;
    g_random.Seed(seed);
    CardGameManager match;
    CardGameManager::Setup setup;
    setup.battleIndex = battle;
    setup.seed = seed;
    match.SetupTable(setup);
    match.DealHands();
    const CardAiParams& params = CardDataManager::GetAiParams(CardDataManager::GetBattle(uint32_t(battle)));
    // The cap of 64 turns stops a match that never finishes from hanging the test; the m_matchOver
    // check after the loop then fails.
    for (int32_t turn = 0; turn < 64; ++turn) {
        const CardAiBoard board = match.BuildAiBoard();
        CardAiMove move;
        CardAi::ChooseMove(board, move, params, &match.GetRandom(), true);
        EXPECT_NE(move.code, 5) << "turn " << turn;
        if (move.code == 5) break;
        match.SetPendingMove(move);
        const int32_t code = match.PlayPendingMove();
        EXPECT_EQ(code, 0) << "turn " << turn << ": " << move.slot << " " << move.x << "," << move.y << " "
                           << move.code;
        if (code != 0) break;
        // Recorded before PassTurn; player 1 placing slot 2 at 3,0 with code 0 gives "1:2@3,0/0".
        played.moves.push_back(std::to_string(match.m_currPlayer) + ":" + std::to_string(move.slot) + "@" +
                               std::to_string(move.x) + "," + std::to_string(move.y) + "/" + std::to_string(move.code));
        // On a 5 by 5 board numbered row by row, these are the corners (4 * 5 + 4 = 24), which
        // must stay empty after every placement.
        for (int32_t corner : {0, 4, 20, 24}) EXPECT_EQ(match.m_cells[corner], nullptr) << "turn " << turn;
        if (match.m_matchOver) break;
        match.PassTurn();
    }
    EXPECT_TRUE(match.m_matchOver);
    played.winner = match.GetWinner();
    played.centreFull = match.m_centerFull;
    played.gemsLocked = match.m_gemsLocked;
    played.noMoves = match.m_noMoves;
    g_random = saved;
    return played;
}

// Both runs start from the same seed, so any state leaking from the first match into the second
// shows up as differing moves.
TEST_F(CardMatchTest, TwoComputerSidesPlayTheDemoBattleToItsWinnerTheSameWayTwice) {
    for (int32_t battle : {0, 2, 5}) {
        const Played first = PlayMatch(battle, 1234);
        const Played second = PlayMatch(battle, 1234);
        EXPECT_GE(first.moves.size(), 2u) << battle;
        EXPECT_TRUE(first.winner >= 0 && first.winner <= 2) << battle;
        EXPECT_TRUE(first.centreFull || first.gemsLocked || first.noMoves) << battle;
        EXPECT_EQ(first.moves, second.moves) << battle;
        EXPECT_EQ(first.winner, second.winner) << battle;
    }
    // Another seed plays another match.
    EXPECT_NE(PlayMatch(0, 1234).moves, PlayMatch(0, 99).moves);
}

}  // namespace card_match_test
