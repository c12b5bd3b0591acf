// The hero carousel and the character select screen: which heroes each edition offers and how moving wraps
// past the rest, the input gate, choosing, and what the screen writes and where it goes once a hero is chosen.
#include "frontend/CharacterSelectPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "hud/InterfaceRig.h"
#include "media/ControllerLight.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/Installation.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace character_select_test {

// The edition, session and save slot are process-wide and outlive a test, so the fixture starts
// each test from a cleared session and an empty slot and puts the edition back at the end.
class CharacterSelectTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        m_edition = Installation::GetEdition();
    }
    // The edition goes back to the value SetUp stored, but the crowned story flag is simply turned
    // off. The name codes are zeroed by hand as well as resetting the session, so that 232 or 394
    // set by one test cannot change which heroes the next one is offered.
    void TearDown() override {
        DropStateRequest();
        Installation::SetEdition(m_edition);
        Installation::SetCrownedStory(false);
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
        SessionManager::Get()->Reset();
        InterfaceRig::TearDown();
    }
    // The buttons go in before the update, so the prompt sees them in the same step.
    void Frame(CharacterSelectPrompt& prompt, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        prompt.Update(kStep);
    }
    // The same buttons stay down for the whole run: with a button given, the first frame is the
    // press and the others hold it. An empty list releases whatever was down.
    void Frames(CharacterSelectPrompt& prompt, int count, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < count; ++i) Frame(prompt, buttons);
    }
    // Past the input gate and any slide.
    void Settle(CharacterSelectPrompt& prompt) { Frames(prompt, 30); }
    int32_t m_edition = 0;
};

// Each row builds a prompt from an edition, a story flag and a wished-for hero, then makes one
// move. For example, left from hero 0 in edition 0 would reach 3; without the story 3 is shut, so
// the move goes on to 2.
TEST_F(CharacterSelectTest, EachEditionOffersItsHeroesAndMovesWrapPastTheOthers) {
    struct Case {
        const char* name;
        int32_t edition;
        bool crownedStory;
        int32_t initial;
        // The hero the prompt really opens on: an initial value that is shut or out of range gives
        // way to an available one, as 9 becomes 0 and, in edition 3, 0 becomes 2.
        int32_t first;
        int pad;  // kLeft or kRight
        int32_t after;
    };
    const Case cases[] = {
        {"edition 2 right keeps the alchemist", 2, false, 0, 1, kRight, 1},
        {"edition 2 left keeps the alchemist", 2, false, 1, 1, kLeft, 1},
        {"edition 0 right from the reaper wraps", 0, false, 2, 2, kRight, 0},
        {"edition 0 left from the armoured hero skips the crowned hero", 0, false, 0, 0, kLeft, 2},
        {"edition 0 with his story, left from the armoured hero is the crowned hero", 0, true, 0, 0, kLeft, 3},
        {"edition 0 with his story, right from the reaper is the crowned hero", 0, true, 2, 2, kRight, 3},
        {"edition 0 with his story, initial 3", 0, true, 3, 3, kRight, 0},
        {"edition 0 initial 3", 0, false, 3, 0, kRight, 1},
        {"edition 0 initial 8 or more", 0, false, 9, 0, kRight, 1},
        {"edition 3 only the reaper", 3, false, 0, 2, kLeft, 2},
        {"edition 4 only the crowned hero", 4, true, 0, 3, kRight, 3},
    };
    for (const Case& c : cases) {
        // The edition and story flag must be set before the prompt is built, because it settles
        // its heroes at construction.
        Installation::SetEdition(c.edition);
        Installation::SetCrownedStory(c.crownedStory);
        CharacterSelectPrompt prompt(c.initial);
        EXPECT_EQ(prompt.GetCurrent(), c.first) << c.name;
        Settle(prompt);
        Frame(prompt, {c.pad});
        EXPECT_TRUE(prompt.IsSliding()) << c.name << ": the carousel slides even onto the same hero";
        // The new hero is current from the frame of the press, while the slide is still running.
        EXPECT_EQ(prompt.GetCurrent(), c.after) << c.name;
    }
}

TEST_F(CharacterSelectTest, EachPromptKeepsItsOwnAvailability) {
    Installation::SetEdition(kEdition_Alchemist);
    CharacterSelectPrompt first(0);
    // The edition changes while the first prompt is alive. Its heroes must stay those of its
    // construction, or right would take it from hero 1 to another one.
    Installation::SetEdition(kEdition_All);
    CharacterSelectPrompt second(0);
    EXPECT_FALSE(first.IsAvailable(0));
    EXPECT_TRUE(second.IsAvailable(0));
    Settle(first);
    Frame(first, {kRight});
    EXPECT_EQ(first.GetCurrent(), 1) << "a later prompt does not open the first one's heroes";
}

TEST_F(CharacterSelectTest, TheLightFollowsTheHeroAfterTheSlide) {
    CharacterSelectPrompt prompt(0);
    EXPECT_EQ(ControllerLight::GetChannelColour(0), 0xFFFCC038u);
    Settle(prompt);
    Frame(prompt, {kRight});
    // Half a second for the slide to end; the light is expected to show the new hero's colour only
    // then.
    Frames(prompt, 30);
    EXPECT_EQ(prompt.GetCurrent(), 1);
    EXPECT_EQ(ControllerLight::GetChannelColour(0), 0xFF00B800u);
}

TEST_F(CharacterSelectTest, InputInTheFirstFifthOfASecondIsIgnored) {
    CharacterSelectPrompt prompt(0);
    // Ten steps of 1/60 s are 0.167 s, so a right held from the start is still ignored.
    Frames(prompt, 10, {kRight});
    EXPECT_FALSE(prompt.IsSliding());
    EXPECT_EQ(prompt.GetCurrent(), 0);
    Frame(prompt, {kA});  // 11 steps: just short of 0.2 s
    // A negative timer means that no choice is running; choosing sets it to 0 and it counts up
    // from there.
    EXPECT_LT(prompt.m_chooseTimer, 0.0f);
    // The frame with A let go of right, so this is a new press. It runs from step 12 to 14, across
    // the 0.2 s mark, and the single sound shows that holding right moves once.
    Frames(prompt, 3, {kRight});
    EXPECT_TRUE(prompt.IsSliding());
    EXPECT_EQ(m_sounds->Count(CharacterSelectPrompt::kSound_Move), 1);
}

TEST_F(CharacterSelectTest, ChoosingRaisesTheDoneFlagAfterThreeSeconds) {
    CharacterSelectPrompt prompt(0);
    Settle(prompt);
    Frame(prompt, {kRight});
    Frames(prompt, 30);
    Frame(prompt, {kA});
    // The timer still reads exactly 0 on the frame of the press, so the three seconds are counted
    // from the next frame.
    EXPECT_EQ(prompt.m_chooseTimer, 0.0f);
    EXPECT_EQ(prompt.m_chosenValue, 1);
    EXPECT_EQ(m_sounds->Count(CharacterSelectPrompt::kSound_Choose), 1);
    Frames(prompt, 180);  // exactly 3 s of choosing
    // After 180 steps the timer is at the limit but not past it, and the flag must still be down.
    // The two further frames leave room for rounding in the summed steps.
    EXPECT_FALSE(prompt.m_done);
    Frames(prompt, 2);
    EXPECT_TRUE(prompt.m_done);
}

TEST_F(CharacterSelectTest, WithNoHeroAvailableNothingCanBeChosen) {
    // This edition together with name code 232 leaves the count of available heroes at 0, the
    // state in which A must do nothing.
    Installation::SetEdition(kEdition_Battle);
    SessionManager::Get()->SetNameCode(232, true);
    CharacterSelectPrompt prompt(0);
    EXPECT_EQ(prompt.m_availableCount, 0);
    Settle(prompt);
    Frame(prompt, {kA});
    // 200 frames are 3.3 s, longer than a real choice needs to raise the flag.
    Frames(prompt, 200);
    EXPECT_LT(prompt.m_chooseTimer, 0.0f);
    EXPECT_FALSE(prompt.m_done);
}

TEST_F(CharacterSelectTest, TheScreenWritesTheHeroAndRequestsItsFirstState) {
    struct Case {
        const char* name;
        bool code394;
        int pad;  // 0: none
        uint32_t type;
        int32_t state;
        int32_t players;
    };
    // Under code 394 the carousel opens on the reaper, so the row without a press expects type 2.
    // Right from there wraps to hero 0, which also makes it a game for two.
    const Case cases[] = {
        {"armoured hero", false, 0, 0, 189, 1},
        {"alchemist", false, kRight, 1, 189, 1},
        {"reaper under 394", true, 0, 2, 24, 1},
        {"armoured hero under 394", true, kRight, 0, 189, 2},
    };
    for (const Case& c : cases) {
        SessionManager::Get()->Reset();
        SessionManager::Get()->SetNameCode(394, c.code394);
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        // No row expects type 3, so a match later on proves that the screen wrote the slot.
        SaveManager::Get()->GetActiveRecord().uPlayerType = 3;
        CharacterSelectEnv screen;
        CharacterSelectPrompt& prompt = *screen.GetPrompt();
        for (int i = 0; i < 30; ++i) Input({}), screen.Update(kStep);
        if (c.pad) {
            Input({c.pad});
            screen.Update(kStep);
            for (int i = 0; i < 30; ++i) Input({}), screen.Update(kStep);
        }
        Input({kA});
        screen.Update(kStep);
        // Stops at the done flag, or after 200 frames so that a flag that is never raised fails
        // the checks below instead of hanging the test.
        for (int i = 0; i < 200 && !prompt.m_done; ++i) Input({}), screen.Update(kStep);
        Input({});
        screen.Update(kStep);
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, c.type) << c.name;
        EXPECT_EQ(qzWorldManager::s_pendingState, c.state) << c.name;
        EXPECT_EQ(SessionManager::Get()->m_playerCount, c.players) << c.name;
        // The request made in this case leaves its transition effects behind; they go before the
        // next case makes its own.
        DeleteTransitionEffects();
    }
}

}  // namespace character_select_test
