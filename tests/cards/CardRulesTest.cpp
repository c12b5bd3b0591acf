// The card match's rules core on bench tables: legality codes and the pushed table, the end tests and the
// winner, cell placement, the table set-up's gems, decks and first player, and the rules beside the search's
// own board operations over many random tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cards/CardAi.h"
#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "fixture/qzCardDataWriter.h"
#include "qzCardBenchFixture.h"
#include "support/qzLogCapture.h"

namespace card_rules_test {
using card_bench::BuildTable;
using card_bench::DrawTable;
using card_bench::Joined;
using card_bench::SetHand;
using Rows = std::vector<std::string>;

// Adds nothing to the bench; it gives these tests their own suite name.
class CardRulesTest : public card_bench::CardBench {};

// Bits of the demo's card ids: the arrows.
constexpr char kUp = '1', kRight = '8', kNone = '0';

// One placement and what the rules must say about it. A cell is three characters: owner L or R, a
// hex digit of arrow bits, and * for a gem; dots mean none. The bits are 1 up, 2 left, 4 down and
// 8 right, so R4* is side 1's card with a down arrow on a gem cell. Rows run from top to bottom
// and x counts from the left.
struct PlacementCase {
    const char* what;
    Rows table;
    char card;  // side 0's slot-0 card
    // The source offset points from the target cell back to where the push comes from: -1,0 is a
    // push from the left that moves the line right, 0,1 one from below that moves it up. 0,0 is a
    // plain placement with no push.
    int32_t x, y, sourceDx, sourceDy;
    // 0 means legal; any other value is the refusal that CheckPlacement and PlayPendingMove must
    // both return.
    int32_t code;
    int32_t blockX, blockY;  // the marked blocker, -1 none
    Rows after;              // the table after a legal move
};

TEST_F(CardRulesTest, PlacementsAndPushesAreJudgedAndPushedLinesShift) {
    // Not quite bare: a gem at 2,2 and a card at 1,3 let the plain placements be refused for a gem
    // and for a card on the same table.
    const Rows empty = {"... ... ... ... ...", "... ... ... ... ...", "... ... ..* ... ...", "... L0. ... ... ...",
                        "... ... ... ... ..."};
    // A push needs the arrow in its own direction, a free cell somewhere along the line, and no
    // card in that line with an arrow facing it. Pushing right at 1,2 into "L1. R4*" gives "L8.
    // L1* R4.": both cards move one cell, while the gem stays with its cell. In "L0. R2. ..."
    // there is room, but R2's left arrow meets the push, so the code is 4 and the blocker 2,2.
    const PlacementCase cases[] = {
        {"plain onto the ring", empty, kNone, 0, 2, 0, 0, 7, -1, -1, {}},
        {"plain onto a gem", empty, kNone, 2, 2, 0, 0, 2, -1, -1, {}},
        {"plain onto a card", empty, kNone, 1, 3, 0, 0, 1, -1, -1, {}},
        {"plain onto an empty centre cell", empty, kNone, 3, 1, 0, 0, 0, -1, -1,
         {"... ... ... ... ...", "... ... ... L0. ...", "... ... ..* ... ...", "... L0. ... ... ...",
          "... ... ... ... ..."}},
        {"push right onto an empty cell with the arrow", empty, kRight, 1, 1, -1, 0, 0, -1, -1,
         {"... ... ... ... ...", "... L8. ... ... ...", "... ... ..* ... ...", "... L0. ... ... ...",
          "... ... ... ... ..."}},
        {"push right without the arrow", empty, kUp, 1, 1, -1, 0, 3, -1, -1, {}},
        {"push onto a ring cell", empty, kRight, 0, 1, -1, 0, 7, -1, -1, {}},
        {"a full row to the right edge",
         {"... ... ... ... ...", "... ... ... ... ...", "... L0. R0. L1. R0.", "... ... ... ... ...",
          "... ... ... ... ..."},
         kRight, 1, 2, -1, 0, 5, -1, -1, {}},
        {"a full column to the top edge",
         {"... ... L0. ... ...", "... ... R0. ... ...", "... ... L0. ... ...", "... ... L8. ... ...",
          "... ... ... ... ..."},
         kUp, 2, 3, 0, 1, 6, -1, -1, {}},
        {"one card arrowed against the push, with room",
         {"... ... ... ... ...", "... ... ... ... ...", "... L0. R2. ... ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         kRight, 1, 2, -1, 0, 4, 2, 2, {}},
        {"two blockers: the farther is marked",
         {"... ... ... ... ...", "... ... ... ... ...", "... R2. L2. ... ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         kRight, 1, 2, -1, 0, 4, 2, 2, {}},
        {"a push shifts the line into the first empty cell",
         {"... ... ... ... ...", "... ... ... ... ...", "... L1. R4* ... ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         kRight, 1, 2, -1, 0, 0, -1, -1,
         {"... ... ... ... ...", "... ... ... ... ...", "... L8. L1* R4. ...", "... ... ... ... ...",
          "... ... ... ... ..."}},
        {"a push carries the last card onto the ring",
         {"... ... ... ... ...", "... ... ... ... ...", "... L1. R4. L0. ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         kRight, 1, 2, -1, 0, 0, -1, -1,
         {"... ... ... ... ...", "... ... ... ... ...", "... L8. L1. R4. L0.", "... ... ... ... ...",
          "... ... ... ... ..."}},
        {"a push down from above",
         {"... ... ... ... ...", "... ... R8. ... ...", "... ... ... ... ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         '4', 2, 1, 0, -1, 0, -1, -1,
         {"... ... ... ... ...", "... ... L4. ... ...", "... ... R8. ... ...", "... ... ... ... ...",
          "... ... ... ... ..."}},
    };
    for (const PlacementCase& c : cases) {
        CardGameManager match;
        BuildTable(match, c.table);
        // The hand is a single character, so only slot 0 holds a card, and that is the slot the
        // pending move names.
        SetHand(match, 0, std::string(1, c.card));
        // The card is taken from the current player's hand, so this must match the side whose hand
        // was just set.
        match.m_currPlayer = 0;
        match.SetPendingMove(0, c.x, c.y, c.sourceDx, c.sourceDy);
        EXPECT_EQ(match.CheckPlacement(), c.code) << c.what;
        // Checked for each case, so a move that isn't blocked by an arrow must leave both marks at
        // -1.
        EXPECT_EQ(match.m_blockX, c.blockX) << c.what;
        EXPECT_EQ(match.m_blockY, c.blockY) << c.what;
        if (c.code != 0) {
            // A refused move must return the same code from the play as from the check, and must
            // leave the table exactly as it was.
            EXPECT_EQ(match.PlayPendingMove(), c.code) << c.what;
            EXPECT_EQ(DrawTable(match), c.table) << c.what << Joined(DrawTable(match));
            continue;
        }
        EXPECT_EQ(match.PlayPendingMove(), 0) << c.what;
        EXPECT_EQ(DrawTable(match), c.after) << c.what << Joined(DrawTable(match));
        // A legal play takes the card out of the hand; the empty slot is what RefillSlot later
        // fills.
        EXPECT_EQ(match.m_hands[0][0], nullptr) << c.what;
    }
    CardGameManager match;
    BuildTable(match, empty);
    // A push with no direction is no push at all and gets 7, the code that ring cells get as well.
    EXPECT_EQ(match.CheckPush(2, 1, 0, 0), 7);
}

TEST_F(CardRulesTest, RefusalsShowTheirKeysWithThePushDirectionWord) {
    // Stands for the text table. It compares contents and not pointers, and gives "?" for an
    // unknown key, so asking for the wrong word shows up in the result.
    auto lookup = [](const char* key) -> const char* {
        const std::string k = key;
        if (k == "card_illegal_blocking_arrow") return "Blocked when pushing %s";
        if (k == "card_illegal_occupied") return "Occupied %s";
        if (k == "card_right") return "right";
        if (k == "card_left") return "left";
        return "?";
    };
    // The second argument picks the direction word: 4 gives "right", while 2 and 0 both give
    // "left".
    EXPECT_EQ(CardGameManager::RefusalText(4, 4, lookup), "Blocked when pushing right");
    EXPECT_EQ(CardGameManager::RefusalText(4, 2, lookup), "Blocked when pushing left");
    EXPECT_EQ(CardGameManager::RefusalText(4, 0, lookup), "Blocked when pushing left");
    // Codes 1, 2 and 7 show their text as it stands.
    EXPECT_EQ(CardGameManager::RefusalText(1, 4, lookup), "Occupied %s");
    // Code 0 is a legal move, so there is nothing to say and the text is empty.
    EXPECT_EQ(CardGameManager::RefusalText(0, 4, lookup), "");
}

// One table with the answers of the three end tests, each written in its positive sense, and the
// winner: 0 or 1 for a side, 2 for an even score.
struct EndCase {
    const char* what;
    Rows table;
    std::string hand1;  // side 1's hand, who moves next
    bool full, gemsOpen, canMove;
    int32_t winner;
};

TEST_F(CardRulesTest, TheEndTestsAndTheWinner) {
    // The winner is counted on gem cells, not on cards: in the fourth case side 0 has eight cards
    // round an empty gem and the score is still even, 2. Two of three gems under Rf* cards are
    // locked, since arrows on all sides stop any push, while L0* and R0* can still be pushed away
    // and leave the gems open.
    const EndCase cases[] = {
        {"open play, even score",
         {"... ... ... ... ...", "... L0* ... ... ...", "... ... ... ... ...", "... ... ... R0* ...",
          "... ... ... ... ..."},
         "123", false, true, true, 2},
        {"a locked majority with empty cells left",
         {"... ... ... ... ...", "... Rf* ... ... ...", "... ... ..* ... ...", "... ... ... Rf* ...",
          "... ... ... ... ..."},
         "123", false, false, true, 1},
        {"a full centre with gems still open",
         {"... ... ... ... ...", "... L0* R0. L0. ...", "... R0. L0* R0. ...", "... L0. R0. L0. ...",
          "... ... ... ... ..."},
         "123", true, true, true, 0},
        {"no move: only pushes against arrows and an empty gem, which no card can reach",
         {"... ... ... ... ...", "... Lf. Lf. Lf. ...", "... Lf. ..* Lf. ...", "... Lf. Lf. Lf. ...",
          "... ... ... ... ..."},
         "fff", false, false, false, 2},
        {"no move: an empty hand",
         {"... ... ... ... ...", "... L0* ... ... ...", "... ... ... ... ...", "... ... ... ... ...",
          "... ... ... ... ..."},
         "...", false, true, false, 0},
    };
    for (const EndCase& c : cases) {
        CardGameManager match;
        BuildTable(match, c.table);
        // Side 1 gets the hand because the placement below is made as side 0, and the move test
        // then asks about the side that comes next.
        SetHand(match, 1, c.hand1);
        EXPECT_EQ(match.IsCenterFull(), c.full) << c.what;
        EXPECT_EQ(match.AreGemsOpen(), c.gemsOpen) << c.what;
        EXPECT_EQ(match.HasAnyMove(1), c.canMove) << c.what;
        EXPECT_EQ(match.GetWinner(), c.winner) << c.what;
        // PlaceCard runs all three and sets every flag; the match goes on only with all three clear.
        match.m_currPlayer = 0;
        // The null card is aimed at the corner 0,0, which is empty in these tables. It is meant to
        // leave the table as built, so the flags can be held to the same answers as the three
        // direct calls above.
        match.SetPendingMove(0, 0, 0, 0, 0);
        match.m_targetX = match.m_targetY = 0;
        const bool goesOn = match.PlaceCard(nullptr);
        EXPECT_EQ(goesOn, !c.full && c.gemsOpen && c.canMove) << c.what;
        EXPECT_EQ(match.m_centerFull, c.full) << c.what;
        // This flag and m_noMoves store the opposite of their tests, unlike m_centerFull. That is
        // why the expectations are negated here.
        EXPECT_EQ(match.m_gemsLocked, !c.gemsOpen) << c.what;
        EXPECT_EQ(match.m_noMoves, !c.canMove) << c.what;
    }
}

TEST_F(CardRulesTest, CellsSitOnTheTableAndTheSmallLayoutShrinksTheBounds) {
    CardGameManager match;
    // Cell 2,2 is the middle of the table and lands on the origin, apart from a height of 0.1.
    const qzVec3 middle = match.CellToWorld(2, 2, 1);
    EXPECT_FLOAT_EQ(middle.x, 0.0f);
    EXPECT_FLOAT_EQ(middle.y, 0.1f);
    EXPECT_FLOAT_EQ(middle.z, 0.0f);
    // Two columns left is -9 and two rows down is -8.9 with the same 0.1 added, so a cell is 4.5
    // wide and high. Rows count downwards while world y grows upwards.
    const qzVec3 corner = match.CellToWorld(0, 4, -1);
    EXPECT_FLOAT_EQ(corner.x, -9.0f);
    EXPECT_FLOAT_EQ(corner.y, -8.9f);
    EXPECT_FLOAT_EQ(corner.z, 1.0f);

    CardGameManager::Setup setup;
    setup.battleIndex = 5;
    match.SetupTable(setup);
    EXPECT_EQ(match.m_maxX, 4);
    EXPECT_EQ(match.m_maxY, 4);
    // The same match is set up again with a large battle, so the bounds must return to 5 and not
    // stay at the small layout's 4.
    setup.battleIndex = 0;
    match.SetupTable(setup);
    EXPECT_EQ(match.m_maxX, 5);
}

TEST_F(CardRulesTest, SetUpPlacesGemsShufflesDecksAndDrawsTheFirstPlayer) {
    // The record's cells.
    CardGameManager match;
    CardGameManager::Setup setup;
    setup.battleIndex = 2;
    match.SetupTable(setup);
    ASSERT_EQ(match.m_gemCount, 2);
    EXPECT_TRUE(match.IsGemCell(1, 1));
    EXPECT_TRUE(match.IsGemCell(3, 3));

    // Random gems: distinct centre cells from the match's generator; then bit 7 picks the first player.
    const qzRandom saved = g_random;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        CardGameManager::Setup free;
        // Runs through 1 to 8: seed 7 asks for 8 gems, seed 8 for 1 again.
        free.gemCount = 1 + seed % 8;
        free.seed = seed;
        // A copy of the global generator before the set-up, to be run forward by hand below and
        // compared with the real one.
        const qzRandom before = g_random;
        match.SetupTable(free);
        std::set<int32_t> cells;
        for (int32_t i = 0; i < match.m_gemCount; ++i) {
            EXPECT_TRUE(match.IsCentre(match.m_gems[i].x, match.m_gems[i].y)) << seed;
            // y * 5 + x gives each cell its own number, and a set drops repeats. A set as large as
            // the gem count therefore proves that no two gems share a cell.
            cells.insert(match.m_gems[i].y * 5 + match.m_gems[i].x);
        }
        EXPECT_EQ(match.m_gemCount, int32_t(free.gemCount)) << seed;
        EXPECT_EQ(cells.size(), free.gemCount) << seed;
        // Replays the match's own generator: one draw per gem and then the one whose bit 7 is the
        // first player. With seed 2 there are 3 gems, so the fourth draw decides. A set-up that
        // redrew for a cell already taken would break this count.
        qzRandom expected(seed);
        for (uint32_t i = 0; i < free.gemCount; ++i) expected.Next();
        EXPECT_EQ(match.m_currPlayer, int32_t((expected.Next() >> 7) & 1)) << seed;
        // Each side's shuffle: 6 rounds of 4 swaps, two draws of the global generator each.
        qzRandom global = before;
        // 6 rounds of 4 swaps at 2 draws each make 48 draws a side, 96 for both decks.
        for (int32_t i = 0; i < 2 * 48; ++i) global.Next();
        // Next() changes the generator, so a copy is asked. Equal next values mean that the set-up
        // drew exactly as often as expected.
        qzRandom after = g_random;
        EXPECT_EQ(after.Next(), global.Next()) << seed;
    }
    // The generator is shared by the whole program, so later tests get it back as it was before
    // the loop.
    g_random = saved;

    // The tutorial: its first player replaces the draw; its decks keep their fixed order.
    setup.battleIndex = 1;
    for (uint32_t seed = 1; seed < 8; ++seed) {
        // The seed changes on each pass while the first player must stay 0, which a draw from the
        // generator would not give.
        setup.seed = seed;
        match.SetupTable(setup);
        EXPECT_EQ(match.m_currPlayer, 0);
    }
    const fixture::CardDataRecipe demo = fixture::DemoCardDataRecipe();
    for (int32_t i = 0; i < CARD_MAX_COUNT; ++i) {
        // The deck is the recipe's list turned round: index 0 holds entry 11 and index 11 holds
        // entry 0. Side 1 plays from the recipe's deck 2, not deck 1.
        EXPECT_EQ(match.m_deck[0][i], demo.decks[0][size_t(11 - i)]);
        EXPECT_EQ(match.m_deck[1][i], demo.decks[2][size_t(11 - i)]);
    }
}

TEST_F(CardRulesTest, GemsPastTheFreeCentreCellsAreClampedAndLogged) {
    fixture::CardDataRecipe recipe = fixture::DemoCardDataRecipe();
    // With -1 as its first start position the battle has no fixed gem cells, so its gems are drawn
    // at random. Battle 5 is the small layout, whose centre is 2 by 2, so 6 gems can't fit into 4
    // cells.
    recipe.battles[5].gemStartPos[0] = -1;
    recipe.battles[5].gemCount = 6;
    // The data loaded by the fixture has to go before the changed file is written and loaded, or
    // the set-up would still read the old battle.
    CardDataManager::Release();
    m_folder->Write(CardDataManager::kPath, fixture::WriteCardData(recipe));
    ASSERT_TRUE(CardDataManager::Load());
    CardGameManager match;
    CardGameManager::Setup setup;
    setup.battleIndex = 5;
    qzLogCapture::Start();
    match.SetupTable(setup);
    EXPECT_NE(qzLogCapture::Stop().find("6 gems asked for, 4 centre cells"), std::string::npos);
    EXPECT_EQ(match.m_gemCount, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(match.IsCentre(match.m_gems[i].x, match.m_gems[i].y));

    CardGameManager::Setup many;
    // The other limit: the 3 by 3 centre has 9 cells, yet a request for 12 stops at 8.
    many.gemCount = 12;
    qzLogCapture::Start();
    match.SetupTable(many);
    EXPECT_NE(qzLogCapture::Stop().find("at most 8"), std::string::npos);
    EXPECT_EQ(match.m_gemCount, 8);
}

TEST_F(CardRulesTest, NoDrawPastTheDeck) {
    CardGameManager match;
    CardGameManager::Setup setup;
    setup.battleIndex = 0;
    setup.seed = 3;
    match.SetupTable(setup);
    match.DealHands();
    // Dealing fills three slots, so the deck index stands at 3 and nine cards are left.
    EXPECT_EQ(match.m_handCardDeckIndex[0], 3);
    int32_t drawn = 0;
    for (int32_t i = 0; i < 12; ++i) {
        // Empties the slot first, so that each refill has a place to fill. After nine refills the
        // deck is spent, the last three tries return false, and the slot stays empty.
        match.PutHandCard(0, 1, nullptr);
        drawn += match.RefillSlot(0, 1) ? 1 : 0;
    }
    EXPECT_EQ(drawn, 9);
    EXPECT_EQ(match.m_handCardDeckIndex[0], CARD_MAX_COUNT);
    EXPECT_EQ(match.m_hands[0][1], nullptr);
}

// Random tables in the match's rules and in the search's own board: pushes agree, the pushed tables agree,
// and no corner cell ever fills.
TEST_F(CardRulesTest, TheRulesAndTheSearchAgreeOnRandomTables) {
    // A fixed seed builds the same tables on each run, so a failing board number can be found
    // again.
    qzRandom random(20261216);
    // Gives 0 to n - 1, so n must be above 0. It holds the generator by reference and each call
    // moves it on; adding or dropping a call changes all the tables after it.
    auto below = [&random](uint32_t n) { return int32_t(random.Next() % n); };
    int32_t pushesCompared = 0, legalPushes = 0;
    for (int32_t board = 0; board < 1000; ++board) {
        // Boards 4, 9, 14 and so on use the small 4 by 4 layout, a fifth of them all.
        const bool small = board % 5 == 4;
        const int32_t size = small ? 4 : 5;
        Rows rows;
        for (int32_t y = 0; y < size; ++y) {
            std::string row;
            for (int32_t x = 0; x < size; ++x) {
                const bool corner = (x == 0 || x == size - 1) && (y == 0 || y == size - 1);
                const bool centre = x > 0 && x < size - 1 && y > 0 && y < size - 1;
                // Two in three centre cells get a card, and two in five ring cells: four fifths
                // times one half. Corners stay empty, which the corner check at the end of the
                // loop relies on.
                const bool filled = !corner && below(centre ? 3 : 5) != 0 && (centre || below(2) == 0);
                if (x) row += ' ';
                row += filled ? (below(2) ? 'R' : 'L') : '.';
                row += filled ? "0123456789abcdef"[below(16)] : '.';
                row += centre && below(4) == 0 ? '*' : '.';
            }
            rows.push_back(row);
        }
        CardGameManager match;
        BuildTable(match, rows);
        std::string hand;
        for (int32_t slot = 0; slot < 3; ++slot) hand += "0123456789abcdef"[below(16)];
        match.m_currPlayer = below(2);
        SetHand(match, match.m_currPlayer, hand);
        // Taken after the current player and the hand are set, because the snapshot puts the hand
        // of the side to move at index 0.
        const CardAiBoard snapshot = match.BuildAiBoard();

        struct Push {
            int32_t slot, x, y, d;
        };
        std::vector<Push> legal;
        for (int32_t y = 1; y < size - 1; ++y) {
            for (int32_t x = 1; x < size - 1; ++x) {
                // Only occupied cells are tried, since the comparison is about pushing cards that
                // already lie there.
                if (!match.GetCell(x, y)) continue;
                for (int32_t slot = 0; slot < 3; ++slot) {
                    for (int32_t d = 0; d < 4; ++d) {
                        // Directions run 0 up, 1 left, 2 down and 3 right, the same order as the
                        // arrow bits: 1 << 3 is 8, the right arrow.
                        const int32_t dx = d == 1 ? -1 : d == 3 ? 1 : 0, dy = d == 0 ? -1 : d == 2 ? 1 : 0;
                        const bool rules = match.IsPushLegal(x, y, match.m_hands[match.m_currPlayer][slot], dx, dy);
                        // IsPushLegal looks at the card's own arrow as well, while CanPush is
                        // given only the grid. The arrow bit is therefore tested here, so that
                        // both sides answer the same question.
                        const bool search = (snapshot.hands[0][slot] & (1 << d)) &&
                                            CardAiSearch::CanPush(snapshot.grid, x, y, d);
                        EXPECT_EQ(rules, search) << "board " << board << " cell " << x << "," << y << " slot " << slot
                                                 << " direction " << d << Joined(rows);
                        ++pushesCompared;
                        if (rules) legal.push_back({slot, x, y, d});
                    }
                }
            }
        }
        // A board with no legal push still took part in the comparison above, but there is no move
        // to play on it.
        if (legal.empty()) continue;
        ++legalPushes;
        const Push push = legal[size_t(below(uint32_t(legal.size())))];
        // Works on a copy of the grid taken before the match plays, so the two results come from
        // the same start.
        CardAiGrid expected = snapshot.grid;
        // The search packs a cell as y * 8 + x, so 3,2 becomes 19, and counts its directions from
        // 1. The grid itself has five cells to a row, as the corner indexes below show.
        CardAiSearch::ApplyMove(expected, snapshot.hands[0][push.slot], uint8_t(push.y * 8 + push.x),
                                uint8_t(push.d + 1));
        CardAiMove move;
        move.slot = push.slot;
        move.x = push.x;
        move.y = push.y;
        move.code = push.d + 1;
        match.SetPendingMove(move);
        // If the play is refused, the cells below have nothing to be compared with, so the test
        // stops here.
        ASSERT_EQ(match.PlayPendingMove(), 0) << "board " << board << Joined(rows);
        const CardAiBoard played = match.BuildAiBoard();
        // All 25 cells are compared on small tables too, so a card written outside the 4 by 4 area
        // would be noticed.
        for (int32_t i = 0; i < 25; ++i) {
            EXPECT_EQ(played.grid.cells[i], expected.cells[i]) << "board " << board << " cell " << i << Joined(rows)
                                                                << "\nafter:" << Joined(DrawTable(match));
        }
        // The indexes are 0, 4, 20 and 24 on the large table, 0, 3, 15 and 18 on the small one, as
        // a row takes five cells in both.
        for (int32_t corner : {0, size - 1, (size - 1) * 5, (size - 1) * 5 + size - 1}) {
            EXPECT_EQ(played.grid.cells[corner], 0) << "board " << board;
        }
    }
    // The floors keep the test from passing on tables that hardly offer a push. legalPushes counts
    // boards with at least one legal push, not the pushes.
    EXPECT_GT(pushesCompared, 10000);
    EXPECT_GT(legalPushes, 500);
}

}  // namespace card_rules_test
