// The developer screens in process on the demo data, each started as the developer menu starts a state: the
// boot menu's debug slot and settings file, the text viewer's jump command, the survey of the demo's levels and
// the statistics screen over a few global statistics of the Steam stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cards/CartEnv.h"
#include "cards/CartWorld.h"
#include "cards/MineCart.h"
#include "cinema/CreditsStatsEnv.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "frontend/DevBootEnv.h"
#include "frontend/MoneyTotalEnv.h"
#include "frontend/TextViewEnv.h"
#include "save/SaveManager.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzOwnProcess.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzEnv.h"
#include "qzFileSettings.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzTextComponent.h"
#include "qzWorld.h"
#include "qzWorldManager.h"

namespace developer_screens_demo_test {

class DeveloperScreensDemo : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({}, true); }

    // The screen of the current state's world.
    template <typename T>
    static T* Screen() {
        const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead();
        if (!world || !world->owner->m_envs.GetHead()) return nullptr;
        return dynamic_cast<T*>(world->owner->m_envs.GetHead()->owner);
    }
    void PressKey(SDL_Keycode code) {
        const int key = qzKeyboard::FindKey(code);
        qzKeyboard::s_rawState[key] = 1.0f;
        m_game.m_app.RunFrame();
        qzKeyboard::s_rawState[key] = 0.0f;
        m_game.m_app.RunFrame();
    }
    void PressAction(const char* action) {
        const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
        ASSERT_GE(key, 0) << action;
        qzKeyboard::s_rawState[key] = 1.0f;
        m_game.m_app.RunFrame();
        qzKeyboard::s_rawState[key] = 0.0f;
        m_game.m_app.RunFrame();
    }
    static bool JumpListed() {
        for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
            if (strcmp(c->m_name, TextViewEnv::kJumpCommand) == 0) return true;
        }
        return false;
    }
};

TEST_F(DeveloperScreensDemo, TheBootMenuReachesTheDebugSlotAndWritesItsSettingOnLeaving) {
    // Leaving sets up two players' input, which the suite does not put back.
    QZ_OWN_PROCESS();
    SaveManager::Get()->SetActiveSlot(0);
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_DEVINIT));
    DevBootEnv* menu = Screen<DevBootEnv>();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetSlotText()->m_renderObject.GetText(), "Slot: 1\n");
    PressKey(SDLK_LEFTBRACKET);
    EXPECT_STREQ(menu->GetSlotText()->m_renderObject.GetText(), "Slot: 21\n");
    EXPECT_STREQ(menu->GetSlotNameText()->m_renderObject.GetText(), "-Debug-");
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MENU_SPLASH));
    qzFileSettings document;
    document.Load(qzDevMenu::kFile, kFileMode_SaveRead);
    EXPECT_EQ(document.GetInt(DevBootEnv::kMultiplayerKey, -1), 1);
}

TEST_F(DeveloperScreensDemo, TheTextViewerJumpsThroughTheConsoleAndTakesItsCommandAlong) {
    const int32_t savedFile = TextViewEnv::GetFileIndex();
    TextViewEnv::SetFileIndex(2);
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TEXT_DISPLAY));
    TextViewEnv* viewer = Screen<TextViewEnv>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->GetTable(2).IsBound());
    qzConsole::Execute("jump 3");
    m_game.m_app.RunFrame();
    EXPECT_EQ(TextViewEnv::GetLineIndex(2), 3);
    const std::string info = viewer->GetInfoText()->m_renderObject.GetText();
    EXPECT_EQ(info.find("File: menus/menus.stb\nLine: 3 - "), info.find("File:")) << info;
    EXPECT_TRUE(JumpListed());
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MENU_SPLASH));
    EXPECT_FALSE(JumpListed());
    TextViewEnv::SetFileIndex(savedFile);
}

TEST_F(DeveloperScreensDemo, TheSurveysReadTheDemoPlainsAndTheStatisticsPageThroughAverages) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MONEY_TOTALS));
    MoneyTotalEnv* money = Screen<MoneyTotalEnv>();
    ASSERT_NE(money, nullptr);
    EXPECT_NE(money->FindText("Plains Intro"), nullptr);
    EXPECT_NE(money->FindText((std::to_string(fixture::plains::kSongScrollSong) + " ").c_str()), nullptr) << "the plains' song";

    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TREASURE_ID));
    MoneyTotalEnv* treasure = Screen<MoneyTotalEnv>();
    ASSERT_NE(treasure, nullptr);
    EXPECT_EQ(treasure->GetTreasureCount(fixture::plains::kGemTreasureId), 1);

    qzSteamUserStats* stats = SteamUserStats();
    ASSERT_NE(stats, nullptr);
    stats->SetStat("Started", 2);
    stats->SetStat("StageDeaths_0", 5);
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_STATS));
    CreditsStatsEnv* screen = Screen<CreditsStatsEnv>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->FindText("Totals!"), nullptr);
    EXPECT_NE(screen->FindText("Started game count 2"), nullptr);
    PressAction("buttonA");
    EXPECT_EQ(screen->GetPage(), CreditsStatsEnv::kPage_Averages);
    EXPECT_NE(screen->FindText("Average!"), nullptr);
    EXPECT_NE(screen->FindText("Started game count 1"), nullptr);
    stats->SetStat("Started", 0);
    stats->SetStat("StageDeaths_0", 0);
}

// The mine-cart ride as the developer menu starts it: confirm's key held for two seconds adds 26 to the speed going
// straight ahead, drawn from behind in front of its backdrop of sky, hills and ground.
TEST_F(DeveloperScreensDemo, TheCartRideWithConfirmHeldTwoSecondsRunsAt26SeenFromBehind) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CARTING));
    CartWorld* world = CartWorld::GetIfExists();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->GetEnv(), nullptr);
    MineCart* cart = world->GetEnv()->m_pCart;
    ASSERT_NE(cart, nullptr);
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding("buttonA", true, 0);
    ASSERT_GE(key, 0);
    qzKeyboard::s_rawState[key] = 1.0f;
    m_game.m_app.RunFrame();  // the ride's first frame steps a long time: the two seconds count from the next
    // Two seconds of the ride's own time.
    const float before = cart->m_speed, start = cart->m_stateMachine.GetStateTime();
    for (int frame = 0; frame < 600 && cart->m_stateMachine.GetStateTime() - start < 2.0f; ++frame) m_game.m_app.RunFrame();
    qzKeyboard::s_rawState[key] = 0.0f;
    const float held = cart->m_stateMachine.GetStateTime() - start;
    ASSERT_NEAR(held, 2.0f, 0.1f);
    EXPECT_NEAR(cart->m_speed - before, MineCart::kAcceleration * held, 0.01f) << "26 after exactly two seconds";
    ASSERT_NE(cart->m_pSprite, nullptr);
    EXPECT_TRUE(cart->m_pSprite->IsSequence("fwd"));

    // The picture: the sky over the upper half, the soil along the foot, the cart's tub below the middle.
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const auto share = [&](const unsigned char (&colour)[3], unsigned top, unsigned bottom) {
        size_t count = 0;
        for (unsigned y = top; y < bottom; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                if (std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]) <= 12) ++count;
            }
        }
        return float(count) / float(size_t(width) * (bottom - top));
    };
    const unsigned char sky[3] = {0x60, 0xb0, 0xe0}, soil[3] = {0x70, 0x40, 0x20}, tub[3] = {0xf0, 0xb0, 0x30};
    EXPECT_GT(share(sky, 0, height / 2), 0.5f) << "the sky";
    EXPECT_GT(share(soil, height * 7 / 8, height), 0.3f) << "the ground";
    EXPECT_GT(share(tub, height / 2, height), 0.002f) << "the cart";
}

}  // namespace developer_screens_demo_test
