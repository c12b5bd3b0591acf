// The card game's developer screens: the shared generator, the deck generator, the rows and their limits, and
// the simulation's workers run, stopped and joined.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cards/CardDebugScreens.h"
#include "cards/CardSimWorker.h"
#include "hud/InterfaceRig.h"

namespace card_debug_screens_test {

// Steps the two forms of the random generator side by side: one works on a state shared by the
// whole program, the other on a state the caller holds. Both must give the same numbers from the
// same start. The deck test below draws on the shared state too, which is why both tests reset it
// first.
TEST(CardSimRandomTest, TheSharedStateStartsAt5323AndTheCallersFormStepsAlike) {
    CardSimRandom::Reset();
    // The recurrence worked by hand from 5323: the state times the multiplier plus one, then the three shifts.
    EXPECT_EQ(CardSimRandom::Next(), 2098881700u);
    EXPECT_EQ(CardSimRandom::Next(), 2568880528u);
    // The caller's state has to take two steps to catch up with the shared one, which has already
    // given two numbers. The third numbers then agree, which also shows that stepping one state
    // leaves the other alone.
    uint64_t state = CardSimRandom::kStart;
    CardSimRandom::Next(state);
    CardSimRandom::Next(state);
    EXPECT_EQ(CardSimRandom::Next(state), 1297909524u);
    EXPECT_EQ(CardSimRandom::Next(), 1297909524u);
    // Leaves the shared state at its start for whatever runs next.
    CardSimRandom::Reset();
}

// Checks limits rather than exact decks, since the decks are random. The minimum sets the number
// of cards, as each card holds at least one arrow, and the maximum limits the arrows in total.
TEST(CardDeckGeneratorTest, DecksKeepTheirCardCountArrowTotalsAndBalance) {
    struct Case {
        // For a minimum of 12 and a maximum of 36 the total is expected to stay at 35 or less, one
        // under the maximum. When both are 12 it is exactly 12.
        uint32_t min, max, balance;
        uint32_t cards, lowest, highest;  // total arrows lowest..highest
        bool balanced;
    };
    const Case cases[] = {
        {12, 36, 0, 12, 12, 35, false},
        {12, 36, 100, 12, 12, 35, true},
        {12, 12, 0, 12, 12, 12, false},
        {0, 5, 0, 1, 1, 3, false},     // no cards would divide by zero: one card at least
        {3, 36, 0, 3, 3, 9, false},    // three cards hold nine arrows at most
        {12, 90, 0, 12, 12, 35, false},  // the total stops at 36
    };
    // Starting from a known state makes the decks the same on each run, so a failure can be
    // repeated.
    CardSimRandom::Reset();
    for (const Case& c : cases) {
        // The forty runs go on from one random state, so they try different decks.
        for (int run = 0; run < 40; ++run) {
            // Left unset on purpose of the check below: the generator has to write all twelve
            // entries, including zeros after the last card.
            uint8_t deck[12];
            const uint32_t cards = GenerateRandomDeck(c.min, c.max, c.balance, deck);
            SCOPED_TRACE(std::to_string(c.min) + "/" + std::to_string(c.max) + "/" + std::to_string(c.balance));
            EXPECT_EQ(cards, c.cards);
            uint32_t total = 0, counts[4] = {};
            for (uint32_t i = 0; i < 12; ++i) {
                // The low four bits are the arrows, one per direction. 0x19 is a card with two of
                // them, bits 0 and 3.
                const uint32_t arrows = uint32_t(__builtin_popcount(deck[i] & 0x0F));
                if (i < cards) {
                    // Bit 0x10 marks an entry that holds a card, which sets it apart from an
                    // unused entry of 0.
                    EXPECT_EQ(deck[i] & 0x10, 0x10);
                    EXPECT_GE(arrows, 1u);
                    EXPECT_LE(arrows, 3u);
                } else {
                    EXPECT_EQ(deck[i], 0);
                }
                total += arrows;
                // Counts the cards that have each direction: 0x19 adds one to counts[0] and one to
                // counts[3].
                for (uint32_t d = 0; d < 4; ++d) counts[d] += (deck[i] >> d) & 1u;
            }
            EXPECT_GE(total, c.lowest);
            EXPECT_LE(total, c.highest);
            if (c.balanced) {
                // Within one, unless the most common arrow sits only on one-arrow cards (none can give it) or
                // the rarest is missing only from full cards (none can take it).
                const uint32_t high = uint32_t(std::max_element(counts, counts + 4) - counts);
                const uint32_t low = uint32_t(std::min_element(counts, counts + 4) - counts);
                bool canGive = false, canTake = false;
                for (uint32_t i = 0; i < cards; ++i) {
                    const int arrows = __builtin_popcount(deck[i] & 0x0F);
                    // A card that gives an arrow away must keep one, so it needs two or more to
                    // begin with.
                    canGive |= (deck[i] >> high & 1u) && arrows >= 2;
                    // A card that takes an arrow may not end with four, so it can have two at
                    // most.
                    canTake |= !(deck[i] >> low & 1u) && arrows <= 2;
                }
                // With a giver and a taker both present, counts such as 6, 5, 5, 4 could still be
                // evened out, so a spread of 2 is a failure.
                if (canGive && canTake) {
                    EXPECT_LE(counts[high] - counts[low], 1u);
                }
            }
        }
    }
}

TEST(CardAiSimRowsTest, TheMatchesRowStepsByDecadesAndNeverGoesBelowTen) {
    const std::pair<int32_t, int32_t> up[] = {{10, 20}, {90, 100}, {100, 200}, {900, 1000}, {1000, 2000}, {10000, 20000}};
    // The step is the size of the decade the value stands in: 10 below 100, then 100 below 1000,
    // so 900 goes to 1000 and 1000 goes to 2000.
    for (auto [from, to] : up) EXPECT_EQ(CardAiSimScreen::StepMatches(from, 1), to) << from;
    // Going down from a decade's first value uses the smaller step: 100 goes to 90, not to 0. At
    // 10 the value stays.
    const std::pair<int32_t, int32_t> down[] = {{10, 10}, {20, 10}, {100, 90}, {200, 100}, {1000, 900}, {2000, 1000}};
    for (auto [from, to] : down) EXPECT_EQ(CardAiSimScreen::StepMatches(from, -1), to) << from;
}

// Drives a row screen directly with button input, one update at a time, without a game environment
// around it.
class CardDebugScreensTest : public InterfaceRig {
protected:
    void Frame(CardDebugRows& screen, std::initializer_list<int> buttons) {
        Input(buttons);
        screen.Update(kStep);
    }
    // The second frame lets the button go, so pressing the same button again counts as a new
    // press.
    void Press(CardDebugRows& screen, int button) {
        Frame(screen, {button});
        Frame(screen, {});
    }
};

TEST_F(CardDebugScreensTest, TheSetUpRowsClampAndNameAPlayerSide) {
    CardMatchSetupScreen screen(nullptr);
    Frame(screen, {});
    // The cases run in order on one screen and build on each other. Row 0 first tries to go below
    // Player, and the single step right that follows reaches AI 1 only if the value had stopped
    // there.
    struct Case {
        int32_t row;
        int32_t step;
        int32_t presses;
        const char* text;
    };
    const Case cases[] = {
        {0, -1, 2, "Blue: Player"},        {0, 1, 1, "Blue AI: 1"},        {1, 1, 3, "Red AI: 3"},
        {2, 1, 9, "Gems: 8"},              {2, -1, 12, "Gems: 0"},         {3, 1, 1, "Auto AI: no"},
        {7, -1, 20, "Blue arrows min: 1"}, {8, 1, 5, "Blue arrows max: 36"}, {9, 1, 30, "Blue arrows balance: 100%"},
        {12, -1, 3, "Red arrows balance: 0%"},
    };
    for (const Case& c : cases) {
        while (screen.m_cursor < c.row) Press(screen, kDown);
        while (screen.m_cursor > c.row) Press(screen, kUp);
        // The press counts overshoot on purpose: nine steps right leave the gems at 8 and twelve
        // steps left leave them at 0.
        for (int i = 0; i < c.presses; ++i) Press(screen, c.step < 0 ? kLeft : kRight);
        EXPECT_EQ(screen.RowText(c.row), c.text);
        EXPECT_EQ(screen.RowColour(c.row), CardDebugRows::kCursorColour);
    }
    // The last row holds the cursor.
    Press(screen, kDown);
    // Down on row 12 neither moves the cursor on nor wraps it to the top.
    EXPECT_EQ(screen.m_cursor, 12);
    EXPECT_EQ(screen.RowColour(11), CardDebugRows::kRowColour);
}

TEST_F(CardDebugScreensTest, WorkersPlayEveryMatchAskedAndAreJoinedWhenStopped) {
    CardAiSimScreen screen;
    Frame(screen, {});
    EXPECT_EQ(screen.GetStatus(), "Select to run");
    // No worker: the run ends at once with five zeros.
    screen.m_threads = 0;
    Press(screen, kSelect);
    for (int i = 0; i < 5; ++i) Frame(screen, {});
    // The status gives the matches played and asked, then the wins of each side and the draws.
    EXPECT_EQ(screen.GetStatus(), "0/0 left:0 right:0 draws:0");
    EXPECT_EQ(screen.GetState(), CardAiSimScreen::kState_Setup);

    // Two workers of ten matches each.
    screen.m_threads = 2;
    screen.m_matches = 10;
    Press(screen, kSelect);
    // The workers are real threads, so the loop has to let real time pass; stepping the screen
    // alone would not help them. The limit turns a run that never ends into a failure instead of a
    // hang.
    for (int i = 0; i < 6000 && screen.GetState() == CardAiSimScreen::kState_Running; ++i) {
        Frame(screen, {});
        SDL_Delay(1);
    }
    ASSERT_EQ(screen.GetState(), CardAiSimScreen::kState_Setup);
    // Two workers of ten matches make 20. The space is part of the comparison, so a total of 200
    // would not pass.
    EXPECT_EQ(screen.GetStatus().substr(0, 6), "20/20 ");
    for (const CardSimWorker& worker : screen.m_workers) EXPECT_EQ(worker.thread, nullptr) << "joined";
    uint32_t sum = 0;
    for (int i = 0; i < 2; ++i) {
        // A match ends as a win for one side or as a draw, so the three counts add up to the
        // matches played. They are read after the join, when no worker can still be writing them.
        sum += screen.m_workers[i].wins[0] + screen.m_workers[i].wins[1] + screen.m_workers[i].draws;
    }
    EXPECT_EQ(sum, 20u);

    // Twenty asked, eight run; back stops and joins them.
    screen.m_threads = 20;
    // A run this long should still be going when the back button is pressed below.
    screen.m_matches = 100000;
    Press(screen, kSelect);
    EXPECT_EQ(screen.ActiveWorkers(), 8);
    int started = 0;
    for (const CardSimWorker& worker : screen.m_workers) started += worker.thread != nullptr;
    EXPECT_EQ(started, 8);
    // The join happens within this press, so the checks that follow need no waiting.
    Press(screen, kB);
    EXPECT_EQ(screen.GetState(), CardAiSimScreen::kState_Setup);
    for (const CardSimWorker& worker : screen.m_workers) {
        EXPECT_EQ(worker.thread, nullptr);
        // A worker that was stopped early also reports done.
        EXPECT_TRUE(worker.done.load());
    }
}

}  // namespace card_debug_screens_test
