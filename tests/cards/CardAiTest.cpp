// The card AI on hand-built tables and hand-built trees: no move, the pass count, the slot named, the choice
// among candidates, push generation, the wins and losses of lines, the threshold, the win test, the pool and
// the pruning widths, and threads with their own generators.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cards/CardAi.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "qzCardBenchFixture.h"
#include "qzRandom.h"

namespace card_ai_test {
using card_bench::BuildTable;
using card_bench::SetHand;
using Rows = std::vector<std::string>;

// Checks the card AI from two sides: whole moves chosen on tables drawn as text, and single search
// steps on trees built by hand. A picture is turned into a match, the match into a board snapshot,
// and the snapshot goes either to ChooseMove or to a CardAiSearch. In a search the pool has to
// hold a tree before Pick is called, filled by Grow or node by node through AddChild. Random draws
// come from generators seeded per call, which makes results repeatable; only the last test touches
// the global one.
class CardAiTest : public card_bench::CardBench {};

// The snapshot of a picture with side 0 (the 'L' cards) to move.
CardAiBoard Board(const Rows& rows, const std::string& hand0, const std::string& hand1 = "...") {
    // The match ends with this function while the tests go on using the board, so the snapshot has
    // to stand on its own.
    CardGameManager match;
    BuildTable(match, rows);
    SetHand(match, 0, hand0);
    SetHand(match, 1, hand1);
    // Set before the snapshot is taken, because the board carries the side to move.
    match.m_currPlayer = 0;
    return match.BuildAiBoard();
}

// Each string is a row of five cells with three characters a cell: the side's letter, the arrows
// as a hex digit, and '*' for a gem. Cards start in the inner three by three; the outer ring is
// empty.
const Rows kOpen = {"... ... ... ... ...", "... L1. ..* ... ...", "... ... R4. ... ...", "... L8* ... R2. ...",
                    "... ... ... ... ..."};

CardAiMove Choose(const CardAiBoard& board, const CardAiParams& params, uint32_t seed) {
    // A new generator for each call, so equal seeds draw equal numbers whatever ran before.
    qzRandom generator(seed);
    CardAiMove move;
    CardAi::ChooseMove(board, move, params, &generator, false);
    return move;
}

bool Same(const CardAiMove& a, const CardAiMove& b) {
    return a.slot == b.slot && a.x == b.x && a.y == b.y && a.code == b.code && a.wins == b.wins;
}

TEST_F(CardAiTest, NoMoveIsCodeFiveWithZeros) {
    CardAiParams noPasses = CardAiParams::Default();
    noPasses.SetI(1, 0);
    // In the second table the one free inner cell holds the gem, and even three f cards find no
    // move there. The params are kept as pointers, so noPasses has to outlive the loop.
    struct Case {
        const char* what;
        CardAiBoard board;
        const CardAiParams* params;
    } cases[] = {
        {"an empty hand", Board(kOpen, "..."), &CardAiParams::Default()},
        {"no playable cell",
         Board({"... ... ... ... ...", "... Lf. Rf. Lf. ...", "... Rf. ..* Rf. ...", "... Lf. Rf. Lf. ...",
                "... ... ... ... ..."},
               "fff"),
         &CardAiParams::Default()},
        {"no passes", Board(kOpen, "18f"), &noPasses},
    };
    for (const Case& c : cases) {
        const CardAiMove move = Choose(c.board, *c.params, 5);
        // Slot 0 at cell 0, 0 could pass for a real move, so a caller has to look at code 5 to
        // know that there is none.
        EXPECT_TRUE(Same(move, CardAiMove{0, 0, 0, 5, 0})) << c.what << ": " << move.slot << " " << move.x << " "
                                                           << move.y << " " << move.code << " " << move.wins;
    }
}

TEST_F(CardAiTest, PassesAboveSixCountAsSix) {
    const CardAiBoard board = Board(kOpen, "18f", "2c5");
    // The pool's peak stands in for the size of the tree, which shows the effect of the pass count
    // directly where the chosen move might hide it.
    auto peak = [&board](int32_t passes) {
        CardAiParams params = CardAiParams::Default();
        params.SetI(1, passes);
        CardAiSearch search(board, params);
        search.Grow();
        return search.GetPool().GetPeak();
    };
    EXPECT_EQ(peak(9), peak(6));
    // Shows that passes do matter below the limit; without this the equality above would also hold
    // if the parameter were ignored.
    EXPECT_GT(peak(6), peak(3));
    CardAiParams nine = CardAiParams::Default();
    nine.SetI(1, 9);
    for (uint32_t seed = 1; seed < 6; ++seed) {
        EXPECT_TRUE(Same(Choose(board, nine, seed), Choose(board, CardAiParams::Default(), seed)));
    }
}

TEST_F(CardAiTest, EqualArrowsNameTheLowerSlot) {
    const CardAiBoard same = Board(kOpen, "888", "2c5");
    // Slots 1 and 2 are the twins here, so slot 2 may never be named, while 0 and 1 are both fair
    // answers depending on the draw.
    const CardAiBoard twins = Board(kOpen, "188", "2c5");
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        EXPECT_EQ(Choose(same, CardAiParams::Default(), seed).slot, 0) << seed;
        EXPECT_NE(Choose(twins, CardAiParams::Default(), seed).slot, 2) << seed;
    }
}

TEST_F(CardAiTest, NoSpreadAlwaysTakesTheFirstCandidate) {
    const CardAiBoard board = Board(kOpen, "18f", "2c5");
    CardAiParams flat = CardAiParams::Default();
    // Float parameter 38 is the spread of the draw among the candidates; 0 leaves nothing to
    // chance.
    flat.SetF(38, 0.0f);
    int32_t others = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        // The cast gives both list elements the type const CardAiParams*; with differing pointer
        // types the loop's list could not be deduced.
        for (const CardAiParams* params : {static_cast<const CardAiParams*>(&flat), &CardAiParams::Default()}) {
            CardAiSearch search(board, *params);
            search.Grow();
            qzRandom generator(seed);
            CardAiCandidates candidates;
            const CardAiMove move = search.Pick(&generator, &candidates);
            // With a single candidate the first would be taken anyway and the test would prove
            // nothing.
            ASSERT_GE(candidates.m_count, 2u);
            const CardAiNode& first = search.GetPool()[candidates.m_nodes[0]];
            // A position packs the cell as y * 8 + x, so 19 is column 3 of row 2. The code shares
            // the flags with other bits and has to be masked out.
            const bool isFirst = move.x == first.position % 8 && move.y == first.position / 8 &&
                                 move.code == (first.flags & CardAiNode::kCodeMask);
            // The flat run has to take the first candidate for every seed. A default run may also
            // land on it, so those are only tallied and judged after the loop.
            if (params == &flat) EXPECT_TRUE(isFirst) << seed;
            else others += isFirst ? 0 : 1;
        }
    }
    // With the default spread the draw does move the choice.
    EXPECT_GT(others, 0);
}

TEST_F(CardAiTest, APushIsGeneratedIntoAnEmptyRingCellOnly) {
    CardAiParams onePass = CardAiParams::Default();
    onePass.SetI(1, 1);
    for (bool occupied : {false, true}) {
        const Rows rows = {"... ... ... ... ...", "... ... ... ... ...",
                           occupied ? "... ... ... L0. R0." : "... ... ... L0. ...", "... ... ... ... ...",
                           "... ... ... ... ..."};
        const CardAiBoard board = Board(rows, "8..");
        CardAiSearch search(board, onePass);
        search.Grow();
        bool found = false;
        for (uint16_t n = search.GetPool()[CardAiSearch::kRoot].firstChild; n != CardAiNode::kNone;
             n = search.GetPool()[n].nextSibling) {
            const CardAiNode& node = search.GetPool()[n];
            // Position 2 * 8 + 3 is the cell where L0 already lies, so a move there has to push
            // that card on to column 4. With R0 in that ring cell there is no room and the move
            // must be missing.
            found = found || (node.position == 2 * 8 + 3 && (node.flags & CardAiNode::kCodeMask) == 4);
        }
        EXPECT_EQ(found, !occupied) << (occupied ? "occupied ring cell" : "empty ring cell");
    }
}

// A hand-built tree: each root child with its line of first children below it.
struct Line {
    const char* label;
    float value;
    bool wins;
    std::vector<bool> replies;  // the wins flag of each first child below, level 1 first (values 0)
};

uint16_t AddChild(CardAiNodePool& pool, uint16_t parent, float value, bool wins) {
    // The new node's own links are not set here, so this relies on Take handing out nodes whose
    // links are kNone.
    const uint16_t index = pool.Take();
    CardAiNode& node = pool[index];
    node.value = value;
    node.flags = wins ? CardAiNode::kWins : 0;
    // The arrows 8 match a card in the hands of both boards that use these trees, so the node
    // stands for a card the side could hold.
    node.card = CardAiByte::kOccupied | 8;
    // Gives columns 1 to 3 of row 1, an inner cell: index 4 becomes 4 % 3 + 1 + 8 = 10, column 2.
    // Nodes taken one after another get different columns.
    node.position = uint8_t(index % 3 + 1 + 8);
    node.parent = parent;
    // Follows the links to the one that holds kNone and writes the index there, so the first child
    // needs no special case and siblings keep the order in which they were added. The candidate
    // lists below depend on that order.
    uint16_t* link = &pool[parent].firstChild;
    while (*link != CardAiNode::kNone) link = &pool[*link].nextSibling;
    *link = index;
    return index;
}

TEST_F(CardAiTest, WinsEmptyTheListAndLossesArePassedOverWhileASafeLineExists) {
    struct Case {
        const char* what;
        float p39;
        std::vector<Line> children;
        std::vector<std::string> candidates;
        std::string chosen;
    };
    // Traced for the first case: X enters with 3.0, W wins at once and empties the list before
    // joining it, and Y then enters behind W. W is chosen although X is worth more. In the last
    // case both lines are lost, Z2 at the first reply and Z4 only at the third level, so Z4 is
    // preferred despite its lower value.
    const Case cases[] = {
        {"an immediate win empties the list when its bonus is negative; later safe lines still enter", -1.0f,
         {{"X", 3.0f, false, {}}, {"W", 1.0f, true, {}}, {"Y", 0.5f, false, {}}},
         {"W", "Y"}, "W"},
        {"with a bonus the win only joins the list", 1.0f,
         {{"X", 3.0f, false, {}}, {"W", 1.0f, true, {}}, {"Y", 0.5f, false, {}}},
         {"X", "W", "Y"}, "X"},
        {"a line lost at the reply is passed over for a safe one", -1.0f,
         {{"Z", 5.0f, false, {true}}, {"X", 1.0f, false, {false}}}, {"X"}, "X"},
        {"a safe line after it still takes over", -1.0f,
         {{"X", 1.0f, false, {false}}, {"Z", 5.0f, false, {true}}}, {"X"}, "X"},
        {"among lost lines the later loss wins", -1.0f,
         {{"Z2", 5.0f, false, {true}}, {"Z4", 1.0f, false, {false, false, true}}}, {"Z4"}, "Z4"},
    };
    const CardAiBoard board = Board(kOpen, "888");
    for (const Case& c : cases) {
        CardAiParams params = CardAiParams::Default();
        // Without spread the first candidate is the one chosen, so the table can name a single
        // expected line.
        params.SetF(38, 0.0f);
        params.SetF(39, c.p39);
        CardAiSearch search(board, params);
        CardAiNodePool& pool = search.GetPool();
        pool.Init();
        // The first node taken after Init serves as the root from which Pick starts, so it has to
        // be taken before the children.
        const uint16_t root = pool.Take();
        std::vector<std::pair<uint16_t, std::string>> labels;
        for (const Line& line : c.children) {
            uint16_t node = AddChild(pool, root, line.value, line.wins);
            labels.push_back({node, line.label});
            // Each reply hangs below the one before it, forming a chain and not a row of siblings.
            // The label was stored beforehand, so it stays with the root's child.
            for (bool wins : line.replies) node = AddChild(pool, node, 0.0f, wins);
        }
        auto label = [&labels](uint16_t node) {
            for (const auto& entry : labels) {
                if (entry.first == node) return entry.second;
            }
            return std::string("?");
        };
        qzRandom generator(1);
        CardAiCandidates candidates;
        const CardAiMove move = search.Pick(&generator, &candidates);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < candidates.m_count; ++i) listed.push_back(label(candidates.m_nodes[i]));
        EXPECT_EQ(listed, c.candidates) << c.what;
        const CardAiNode& first = pool[candidates.m_nodes[0]];
        EXPECT_EQ(label(candidates.m_nodes[0]), c.chosen) << c.what;
        EXPECT_EQ(move.x, first.position % 8) << c.what;
        EXPECT_EQ(move.wins, (first.flags & CardAiNode::kWins) ? 1 : 0) << c.what;
    }
}

TEST_F(CardAiTest, AOneNodeListIsCutAtTheThreshold) {
    struct Case {
        int32_t depth;
        float value;
        // The limit itself is cut: at depth 2 a value of -0.1 goes and -0.09 stays, and at depth 1
        // the limit lies at -1.0.
        bool cut;
    } cases[] = {{2, -0.1f, true}, {2, -0.09f, false}, {3, -0.2f, true}, {4, 0.0f, false}, {1, -1.0f, true},
                 {1, -0.99f, false}};
    const CardAiBoard board = Board(kOpen, "18f", "2c5");
    for (const Case& c : cases) {
        CardAiSearch search(board, CardAiParams::Default());
        CardAiNodePool& pool = search.GetPool();
        pool.Init();
        uint16_t node = pool.Take();
        // One node per depth, so the node searched has no siblings. The ones above it keep 0.5 and
        // only the last gets the value under test.
        for (int32_t depth = 1; depth <= c.depth; ++depth) node = AddChild(pool, node, 0.5f, false);
        pool[node].value = c.value;
        // Side 0 moves at the root and the sides alternate, hence depth % 2 for the side.
        search.SearchPass(node, c.depth % 2, c.depth);
        EXPECT_EQ((pool[node].flags & CardAiNode::kCut) != 0, c.cut) << "depth " << c.depth << " value " << c.value;
        // The flag and the children have to agree: a node that is cut is not expanded, any other
        // one is.
        EXPECT_EQ(pool[node].firstChild != CardAiNode::kNone, !c.cut) << "depth " << c.depth << " value " << c.value;
    }
}

TEST_F(CardAiTest, AFullCentreWinsOnlyWithMoreCardsOnGems) {
    struct Case {
        const char* what;
        Rows rows;
        bool wins;
    } cases[] = {
        {"equal", {"... ... ... ... ...", "... L0* R0. L0. ...", "... R0. L0. R0. ...", "... L0. R0. R0* ...",
                   "... ... ... ... ..."}, false},
        {"one more own", {"... ... ... ... ...", "... L0* R0. L0. ...", "... R0. L0* R0. ...", "... L0. R0. R0* ...",
                          "... ... ... ... ..."}, true},
        {"one more opposing",
         {"... ... ... ... ...", "... L0* R0. L0. ...", "... R0. R0* R0. ...", "... L0. R0. R0* ...",
          "... ... ... ... ..."},
         false},
    };
    for (const Case& c : cases) {
        const CardAiBoard board = Board(c.rows, "888");
        // Starts as true so that the two false cases pass only if Evaluate clears it. The gem
        // counts are 1 to 1, 2 to 1 and 1 to 2.
        bool wins = true;
        uint8_t mobility = 10;
        CardAiSearch::Evaluate(0, board.grid, wins, mobility, board.gems, board.hands[1], CardAiParams::Default());
        EXPECT_EQ(wins, c.wins) << c.what;
    }
}

// The tree of a dealt demo table: the pool never passes its size, and each ply keeps all, 4 or 2 replies.
TEST_F(CardAiTest, ThePoolAndThePruningWidthsHold) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        CardGameManager match;
        CardGameManager::Setup setup;
        setup.battleIndex = 0;
        setup.seed = seed;
        match.SetupTable(setup);
        match.DealHands();
        const CardAiBoard board = match.BuildAiBoard();
        CardAiSearch search(board, CardAiParams::Default());
        search.Grow();
        const CardAiNodePool& pool = search.GetPool();
        EXPECT_LE(pool.GetPeak(), uint32_t(CardAiNodePool::kSize)) << seed;
        EXPECT_LE(pool.GetLive(), pool.GetPeak()) << seed;
        int32_t deepest = 0;
        // An explicit stack of nodes with their depths walks the whole tree, so the width of every
        // ply is checked.
        std::vector<std::pair<uint16_t, int32_t>> open = {{CardAiSearch::kRoot, 0}};
        while (!open.empty()) {
            const auto [node, depth] = open.back();
            open.pop_back();
            int32_t children = 0;
            for (uint16_t c = pool[node].firstChild; c != CardAiNode::kNone; c = pool[c].nextSibling, ++children) {
                open.push_back({c, depth + 1});
            }
            // A leaf says nothing about pruning, and counting it would break the lower bound at
            // the root.
            if (!children) continue;
            deepest = std::max(deepest, depth + 1);
            if (depth == 0) EXPECT_GT(children, 4) << seed;
            else if (depth == 1) EXPECT_LE(children, 4) << seed;
            else EXPECT_LE(children, 2) << seed;
        }
        // Makes sure that some node at depth 2 had children, so the limit of 2 was really put to
        // use.
        EXPECT_GE(deepest, 3) << seed;
    }
}

TEST_F(CardAiTest, EightThreadsWithTheirOwnGeneratorsChooseAsOneThreadDoes) {
    std::vector<CardAiBoard> boards;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        CardGameManager match;
        CardGameManager::Setup setup;
        setup.battleIndex = int32_t(seed % 4);
        setup.seed = seed;
        match.SetupTable(setup);
        match.DealHands();
        boards.push_back(match.BuildAiBoard());
    }
    std::vector<CardAiMove> expected;
    for (size_t i = 0; i < boards.size(); ++i) {
        expected.push_back(Choose(boards[i], CardAiParams::Default(), uint32_t(100 + i)));
    }

    // The outer vector has its full size before a thread starts, so each thread grows only its own
    // inner one and no lock is needed.
    std::vector<std::vector<CardAiMove>> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop changes it; the boards and results are
        // references and stay alive until the joins.
        threads.emplace_back([&boards, &results, t] {
            for (size_t i = 0; i < boards.size(); ++i) {
                // Thread t starts at board t and wraps round: thread 3 handles board 1 with seed
                // 101 in its step 6. The comparison below applies the same shift.
                results[t].push_back(Choose(boards[(i + t) % boards.size()], CardAiParams::Default(),
                                            uint32_t(100 + (i + t) % boards.size())));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < results.size(); ++t) {
        for (size_t i = 0; i < boards.size(); ++i) {
            EXPECT_TRUE(Same(results[t][i], expected[(i + t) % boards.size()])) << "thread " << t << " board " << i;
        }
    }
}

TEST_F(CardAiTest, TheGlobalGeneratorIsOnlyDrawnOnTheMainThread) {
    const CardAiBoard board = Board(kOpen, "18f", "2c5");
    // The global generator is put back afterwards, so this test does not alter the numbers that
    // later tests draw.
    const qzRandom saved = g_random;
    CardAiMove move;
    CardAi::ChooseMove(board, move, CardAiParams::Default(), nullptr, true);
    EXPECT_NE(move.code, 5);
    g_random = saved;
    // The statement runs in a child process, so the failed check ends that process and not the
    // test run. The thread has to be started inside it.
    EXPECT_DEATH(
        {
            std::thread worker([&board] {
                CardAiMove off;
                CardAi::ChooseMove(board, off, CardAiParams::Default(), nullptr, false);
            });
            worker.join();
        },
        "the global generator off the main thread");
}

}  // namespace card_ai_test
