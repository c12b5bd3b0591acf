#include "qzDevMenu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qzFileReader.h"
#include "qzKeyboard.h"
#include "qzWorldManager.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Five listed states in two categories, then one category for the rest.
qzDevMenu::StateInfo FakeStates(uint32_t state) {
    static const char* const kNames[] = {"Gym A", "Gym B", "Title", "Map", "Credits"};
    if (state < 2) return {kNames[state], "Gyms"};
    if (state < 5) return {kNames[state], "Menus"};
    return {"Other state", "Rest"};
}

std::map<std::string, bool> s_pressed;
std::map<std::string, bool> s_devMenuHeld;

bool ReadAction(const char* action, bool* pressed, bool* held) {
    *pressed = s_pressed[action];
    *held = s_devMenuHeld[action];
    return true;
}

class qzDevMenuTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont(qzDevMenuItem::kFont);
        qzDevMenu::s_stateInfo = FakeStates;
        qzDevMenu::s_readAction = ReadAction;
        qzDevMenu::ResetRememberedId();
        qzWorldManager::Init();
        qzWorldManager::s_previousState = qzWorldManager::kNoState;
        s_pressed.clear();
        s_devMenuHeld.clear();
    }
    void TearDown() override {
        m_menu.reset();
        qzWorldManager::Shutdown();  // deletes the effects an auto-boot requested
        qzWorldManager::Init();
        qzRenderTestEnv::TearDown();
    }
    void Press(const char* action) {
        s_pressed[action] = true;
        m_menu->Update(1.0f / 60);
        s_pressed[action] = false;
    }
    std::string Selected() {
        qzVec3 position;
        const qzDevMenuItem* item = m_menu->GetRoot()->GetSelectedPosition(qzVec3{0, 0, 0}, true, &position);
        return item->m_label;
    }
    void Pin(uint32_t state) {
        m_menu = std::make_unique<qzDevMenu>();
        m_menu->SetAutoBootState(state);
        m_menu.reset();
        qzDevMenu::ResetRememberedId();
    }

    std::unique_ptr<qzDevMenu> m_menu;
};

TEST_F(qzDevMenuTest, AutoBootsThePinnedStateOnlyOnTheFirstScreenAfterItsDelay) {
    Pin(3);
    m_menu = std::make_unique<qzDevMenu>();
    EXPECT_EQ(m_menu->uAutoBootGameState, 3u);
    EXPECT_STREQ(m_menu->GetPinnedText(), "Map");
    EXPECT_EQ(Selected(), "Map");  // the pinned state's line is selected
    for (int i = 0; i < 29; ++i) m_menu->Update(1.0f / 60);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    m_menu->Update(1.0f / 60);
    m_menu->Update(1.0f / 60);
    ASSERT_TRUE(qzWorldManager::IsStatePending());
    EXPECT_EQ(qzWorldManager::s_pendingState, 3);
}

TEST_F(qzDevMenuTest, NoAutoBootWhenComingBackOrWhenUnpinnedFirst) {
    Pin(3);
    qzWorldManager::s_previousState = 3;  // the menu is shown again later
    m_menu = std::make_unique<qzDevMenu>();
    for (int i = 0; i < 60; ++i) m_menu->Update(1.0f / 60);
    EXPECT_FALSE(qzWorldManager::IsStatePending());

    qzWorldManager::s_previousState = qzWorldManager::kNoState;
    m_menu = std::make_unique<qzDevMenu>();
    qzKeyboard keyboard;
    qzKeyboard::s_rawState[qzDevMenu::kKeyUnpin] = 1.0f;
    keyboard.Update(1.0f / 60);
    for (int i = 0; i < 60; ++i) m_menu->Update(1.0f / 60);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    EXPECT_EQ(m_menu->uAutoBootGameState, qzDevMenu::kNoState);
    EXPECT_STREQ(m_menu->GetPinnedText(), "None");
    m_menu.reset();
    qzDevMenu again;
    EXPECT_EQ(again.uAutoBootGameState, qzDevMenu::kNoState);
}

TEST_F(qzDevMenuTest, WalksTheTreeWrapsAndLeavesCategories) {
    m_menu = std::make_unique<qzDevMenu>();
    EXPECT_EQ(m_menu->GetRoot()->m_childCount, 3u);
    EXPECT_EQ(Selected(), "DevMenu");
    Press("down");
    EXPECT_EQ(Selected(), "Gyms");
    Press("up");
    EXPECT_EQ(Selected(), "Rest");  // the root wraps
    Press("down");
    EXPECT_EQ(Selected(), "Gyms");
    Press("selectMenu");
    Press("down");
    EXPECT_EQ(Selected(), "Gym A");
    Press("down");
    Press("down");
    EXPECT_EQ(Selected(), "Menus");  // past the last entry: the next category's header
    Press("up");
    Press("up");
    Press("up");
    EXPECT_EQ(Selected(), "Gyms");  // up on the first entry: its own header
    Press("down");
    Press("buttonB");
    EXPECT_FALSE(m_menu->GetRoot()->m_firstChild->IsOpen());
    EXPECT_EQ(Selected(), "Gyms");
    // The same command twice in one update reaches the menu once.
    s_pressed["down"] = s_pressed["downMenu"] = true;
    m_menu->Update(1.0f / 60);
    s_pressed.clear();
    EXPECT_EQ(Selected(), "Menus");
}

TEST_F(qzDevMenuTest, HeldDirectionsRepeatAfterTheFirstDelayThenEveryTwentiethOfASecond) {
    m_menu = std::make_unique<qzDevMenu>();
    // Steps of 0.02 s; every move changes the selection (the root's three categories wrap). The frames on
    // which the selection moves, for a list of (pressed, held) frames of the given actions:
    auto movesOn = [&](const std::vector<const char*>& actions, const std::vector<std::pair<bool, bool>>& frames) {
        std::vector<int> moves;
        for (size_t f = 0; f < frames.size(); ++f) {
            for (const char* action : actions) {
                s_pressed[action] = frames[f].first;
                s_devMenuHeld[action] = frames[f].second;
            }
            const std::string before = Selected();
            m_menu->Update(0.02f);
            if (Selected() != before) moves.push_back(int(f));
        }
        s_pressed.clear();
        s_devMenuHeld.clear();
        return moves;
    };
    auto pressThenHold = [](int heldFrames) {
        std::vector<std::pair<bool, bool>> frames{{true, false}};
        frames.insert(frames.end(), size_t(heldFrames), {false, true});
        return frames;
    };
    // 0.31666 - 0.02 on the press, then 0.02 a frame: the timer runs out on the 15th held frame (0.3 s
    // later); from then on 0.05 lasts three frames.
    EXPECT_EQ(movesOn({"down"}, pressThenHold(24)), (std::vector<int>{0, 15, 18, 21, 24}));
    // Released for a frame, the first delay starts again.
    std::vector<std::pair<bool, bool>> again = pressThenHold(10);
    again.push_back({false, false});
    const std::vector<std::pair<bool, bool>> second = pressThenHold(16);
    again.insert(again.end(), second.begin(), second.end());
    EXPECT_EQ(movesOn({"up"}, again), (std::vector<int>{0, 12, 27}));
    // Two held actions of one slot count its timer down twice per update and still move once per update.
    EXPECT_EQ(movesOn({"down", "downMenu"}, pressThenHold(24)),
              (std::vector<int>{0, 7, 9, 10, 12, 13, 15, 16, 18, 19, 21, 22, 24}));
}

TEST_F(qzDevMenuTest, PinOnAnEntrySavesAtOnceAndOnACategoryDoesNothing) {
    m_menu = std::make_unique<qzDevMenu>();
    qzKeyboard keyboard;
    auto pressPin = [&]() {
        qzKeyboard::s_rawState[qzDevMenu::kKeyPin] = 1.0f;
        keyboard.Update(1.0f / 60);
        m_menu->Update(1.0f / 60);
        qzKeyboard::s_rawState[qzDevMenu::kKeyPin] = 0.0f;
        keyboard.Update(1.0f / 60);
    };
    Press("down");
    pressPin();
    EXPECT_EQ(m_menu->uAutoBootGameState, qzDevMenu::kNoState);
    Press("selectMenu");
    Press("down");
    Press("down");
    EXPECT_EQ(Selected(), "Gym B");
    pressPin();
    EXPECT_EQ(m_menu->uAutoBootGameState, 1u);
    EXPECT_STREQ(m_menu->GetPinnedText(), "Gym B");
    qzFileSettings saved;
    ASSERT_EQ(saved.Load(qzDevMenu::kFile, kFileMode_SaveRead), qzFileSettings::kLoad_Ok);
    EXPECT_EQ(saved.GetInt("uAutoBootGameState", -1), 1);
    // The remembered line survives into the next menu.
    m_menu = std::make_unique<qzDevMenu>();
    EXPECT_EQ(Selected(), "Gym B");
}

TEST_F(qzDevMenuTest, AStoredStateBeyondTheListIsNone) {
    qzFileSettings document;
    document.SetInt("uAutoBootGameState", 272);
    document.Save(qzDevMenu::kFile, kFileMode_SaveWrite, true);
    m_menu = std::make_unique<qzDevMenu>();
    EXPECT_EQ(m_menu->uAutoBootGameState, qzDevMenu::kNoState);
    EXPECT_STREQ(m_menu->GetPinnedText(), "None");
}
}  // namespace
