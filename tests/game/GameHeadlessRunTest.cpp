// The whole program in process, as a headless run does it: boot on the demo data, reach the splash screen,
// let its opening transition finish, take the screenshot, shut down.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzInterfaceManifest.h"
#include "frontend/CalibrationEnv.h"
#include "frontend/FileSelectEnv.h"
#include "frontend/HallOfHonorEnv.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/ProfileDisplay.h"
#include "frontend/TitleMenuEnv.h"
#include "game/Game.h"
#include "hud/CalibrationMenu.h"
#include "hud/CornerCursor.h"
#include "hud/MessagePrompt.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "support/qzDemoData.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"
#include "tables/GameState.h"
#include "qzBox.h"
#include "qzControllerActRecorder.h"
#include "qzFileReader.h"
#include "qzFileSettings.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzMenuManager.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"
#include "qzWorld.h"
#include "qzWorldManager.h"

namespace game_headless_run_test {

QZ_OWN_PROCESS_SUITE(GameHeadlessRun);

namespace {
constexpr uint32_t kRed = 0xff0000ffu;  // 0xAABBGGRR

uint32_t s_now = 0;
uint32_t FakeTicks() { return s_now += 16; }
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}

bool IsRed(const unsigned char* rgb) { return rgb[0] > 200 && rgb[1] < 50 && rgb[2] < 50; }

template <typename Screen>
Screen* CurrentScreen() {
    qzWorld* world = qzWorldManager::s_worlds.GetFirst();
    return world ? dynamic_cast<Screen*>(world->m_envs.GetFirst()) : nullptr;
}

// One frame with the key down, then one with it up.
void TapKey(qzApp& app, SDL_Keycode code) {
    const int key = qzKeyboard::FindKey(code);
    qzKeyboard::s_rawState[key] = 1.0f;
    app.RunFrame();
    qzKeyboard::s_rawState[key] = 0.0f;
    app.RunFrame();
}

// The title as play meets it (the splash hands over), its notices closed; then the item's press, the cursor
// moved down to it first.
bool ChooseTitleItem(qzDemoGame& game, int32_t item) {
    if (!game.RunUntilSettled(GAMESTATE_MENU_TITLE)) return false;
    const TitleMenuEnv* title = CurrentScreen<TitleMenuEnv>();
    if (!title) {
        ADD_FAILURE() << "no title screen";
        return false;
    }
    for (int i = 0; i < 600 && title->GetPromptStep() != TitleMenuEnv::kPromptStepDone; ++i) {
        if (title->GetPrompt()) game.Press("buttonA");
        else game.m_app.RunFrame();
    }
    for (int frame = 0; frame < 60; ++frame) game.m_app.RunFrame();
    for (int step = 0; step < 12; ++step) {
        const qzMenuItem* selected = title->GetMenu() ? title->GetMenu()->GetSelectedItem() : nullptr;
        if (selected && selected->m_key == item) {
            game.Press("buttonA");
            return true;
        }
        game.Press("down");
    }
    ADD_FAILURE() << "the title's cursor never reached item " << item;
    return false;
}
}  // namespace

TEST(GameHeadlessRun, SplashScreenshotIsUprightAndSettingsAreWrittenAtShutdown) {
    // No video settings before the run: the shutdown writes them.
    qzDemoGame game({}, qzDemoGame::Window::kFirstRun);
    ASSERT_TRUE(game.RunToSplash());

    // A red overlay over the top-left quarter of the screen marks which way up the picture is.
    {
        qzShapeDraw marker(qzRenderPass::Get(qzRenderPass::kPass_Overlay), 2, 0);
        qzBox box;
        box.Set(qzVec3(-10.0f, 6.0f, 0.0f), 10.0f, 6.0f, 0.0f);
        marker.DrawBox(box, kRed, true);
        marker.Update(0.0f);
        ASSERT_TRUE(game.RunCaptureFrame());
    }

    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const qzRenderDevice* device = qzRenderDevice::Get();
    EXPECT_EQ(int(width), device->GetBackBufferWidth());
    EXPECT_EQ(int(height), device->GetBackBufferHeight());
    // Rows a quarter of the picture above and below the middle: the picture fills at least the middle half.
    const unsigned column = width / 4;
    const unsigned upper = height / 2 - height / 8, lower = height / 2 + height / 8;
    EXPECT_TRUE(IsRed(&rgb[(size_t(upper) * width + column) * 3])) << "pixel " << column << ", " << upper;
    EXPECT_FALSE(IsRed(&rgb[(size_t(lower) * width + column) * 3])) << "pixel " << column << ", " << lower;
    // Right of the middle, just above it: the band of the splash layout's logo (3.75 units right of the middle).
    const unsigned char* band = &rgb[(size_t(height / 2 - height / 40) * width + width / 2 + width * 3 / 32) * 3];
    EXPECT_GT(band[2], 80) << "the splash logo is not drawn";

    const std::string saveFolder = qzFileReader::GetSaveFolder();
    game.m_app.Shutdown();
    EXPECT_TRUE(std::filesystem::exists(saveFolder + "/render.bin"));
}

// A recording in one of the application's recorder slots drives channel 0 as the player would.
TEST(GameHeadlessRun, ARecordingInARecorderSlotDrivesTheController) {
    qzBootFolder boot{{}};
    ASSERT_TRUE(qzWriteDemoData(boot.m_bin + "/data"));
    qzApp& app = qzApp::Get();
    app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    Game::InstallHooks();
    app.Boot();
    app.BeginRun();
    while (!qzInput::Exists()) app.RunFrame();
    qzController* pad = qzInput::Get()->GetController(0);
    ASSERT_EQ(pad->GetActionCount(), 20) << "the demo's input map";
    const int32_t start = pad->GetActionIndex("start");
    ASSERT_GE(start, 0);

    const std::string recording = std::string(qzFileReader::GetSaveFolder()) + "/sptest1.bin";
    ASSERT_TRUE(fixture::WriteFile(recording, fixture::WriteRecording(fixture::DemoRecordingRecipe(20, uint16_t(start)))));
    qzControllerActRecorder recorder;
    recorder.Attach(pad);
    ASSERT_TRUE(recorder.LoadFile("sptest1.bin"));
    recorder.SetReplay(true, true);
    app.m_recorders[0] = &recorder;
    app.m_recorderActive[0] = 1;

    // Each record shows on the first frame whose replay clock (steps of 1/60 s summed in single precision)
    // has reached its time: the press at 0.5 s for one frame, the release at 0.75 s.
    auto frameOf = [](float time) {
        float clock = 0.0f;
        int frame = 0;
        for (; clock < time; ++frame) clock += 1.0f / 60.0f;
        return frame;
    };
    std::vector<int> pressed, released;
    for (int frame = 0; frame < 60; ++frame) {
        app.RunFrame();
        if (pad->GetActionValue(start) != 0.0f) pressed.push_back(frame);
        if (pad->WasActionReleased(start) != 0.0f) released.push_back(frame);
    }
    EXPECT_EQ(pressed, std::vector<int>{frameOf(0.5f)});
    EXPECT_EQ(released, std::vector<int>{frameOf(0.75f)});
    EXPECT_TRUE(recorder.IsReplayFinished());
    app.m_recorders[0] = nullptr;
    app.Shutdown();
}

// The demo's save in the save folder: after the splash and the title's start the file select opens on its first
// slot, "DEMO"; a
// recording in the app's recorder slot accepts the slot and confirms the start, which goes to the world map
// (its introduction is seen) with that slot active; there a second recording chooses the plains.
TEST(GameHeadlessRun, TheFileSelectStartsTheDemoFileOnItsWayToTheStage) {
    qzDemoGame game;
    qzApp& app = game.m_app;
    app.Boot();
    std::filesystem::copy_file(game.m_boot.m_bin + "/data/" + fixture::kDemoSaveFile,
                               std::string(qzFileReader::GetSaveFolder()) + "/" + fixture::kDemoSaveFile);
    app.BeginRun();
    std::vector<int32_t> states;
    auto logState = [&states] {
        const int32_t state = qzWorldManager::s_currentState;
        if (state != qzWorldManager::kNoState && (states.empty() || states.back() != state)) states.push_back(state);
    };
    auto runUntil = [&](int32_t state) {
        for (int frame = 0; frame < 1200; ++frame) {
            app.RunFrame();
            logState();
            if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
        }
        return false;
    };
    ASSERT_TRUE(runUntil(GAMESTATE_MENU_SPLASH));
    // The title as a player meets it: its notice that Steam is not running closed by a key, then start.
    ASSERT_TRUE(runUntil(GAMESTATE_MENU_TITLE));
    for (int frame = 0; frame < 150; ++frame) app.RunFrame();
    TapKey(app, SDLK_z);
    for (int frame = 0; frame < 60; ++frame) app.RunFrame();
    TapKey(app, SDLK_z);
    ASSERT_TRUE(runUntil(GAMESTATE_MENU_FILE_SELECT));

    qzWorld* world = qzWorldManager::s_worlds.GetFirst();
    ASSERT_NE(world, nullptr);
    FileSelectEnv* screen = dynamic_cast<FileSelectEnv*>(world->m_envs.GetFirst());
    ASSERT_NE(screen, nullptr);
    const qzMenuItem* selected = screen->GetMenu()->GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->m_key, FileSelectEnv::kKey_FirstSlot);
    EXPECT_STREQ(screen->ItemText(FileSelectEnv::kKey_FirstSlot), "1");
    const qzVec3 slot = selected->GetTransform()->m_position;
    const CornerCursor* cursor = screen->GetCursor();
    EXPECT_TRUE(cursor->IsShown());
    EXPECT_LE(cursor->GetMin().y, slot.y);
    EXPECT_GE(cursor->GetMax().y, slot.y);
    ASSERT_NE(screen->GetCard()->GetNameText(), nullptr);
    EXPECT_STREQ(screen->GetCard()->GetNameText()->m_renderObject.GetText(), "DEMO");

    qzController* pad = qzInput::Get()->GetController(0);
    const int32_t confirm = pad->GetActionIndex("buttonA");
    ASSERT_GE(confirm, 0);
    const std::string recording = std::string(qzFileReader::GetSaveFolder()) + "/fileselect.bin";
    const uint16_t actions = uint16_t(pad->GetActionCount());
    const uint16_t button = uint16_t(confirm);
    ASSERT_TRUE(fixture::WriteFile(recording, fixture::WriteRecording({{0.0f, actions, 3},
                                                                       {0.2f, button, 0},
                                                                       {0.3f, button, 1},
                                                                       {0.6f, button, 0},
                                                                       {0.7f, button, 1}})));
    qzControllerActRecorder recorder;
    recorder.Attach(pad);
    ASSERT_TRUE(recorder.LoadFile("fileselect.bin"));
    recorder.SetReplay(true, true);
    app.m_recorders[0] = &recorder;
    app.m_recorderActive[0] = 1;
    qzSoundRecorder sounds;
    for (int frame = 0; frame < 300 && !qzWorldManager::IsStatePending(); ++frame) {
        app.RunFrame();
        logState();
    }
    // Read at the start itself: the world map's stand-in screen (the title's) resets the active record.
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_LEVELMAP);
    EXPECT_EQ(sounds.Count(FileSelectEnv::kSound_Start), 1);
    EXPECT_EQ(SaveManager::Get()->GetActiveSlotIndex(), 0);
    EXPECT_STREQ(SaveManager::Get()->GetActiveRecord().m_rPlayerName, "DEMO");
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerMoney, 500u);
    ASSERT_TRUE(runUntil(GAMESTATE_MENU_LEVELMAP));

    // The map: no saved node puts the heroes on the plains; once the map listens, confirm chooses them.
    qzWorld* mapWorld = qzWorldManager::s_worlds.GetFirst();
    ASSERT_NE(mapWorld, nullptr);
    LevelMapEnv* map = dynamic_cast<LevelMapEnv*>(mapWorld->m_envs.GetFirst());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uCurrentMapNode, qzHashString("plains"));
    ASSERT_TRUE(fixture::WriteFile(recording, fixture::WriteRecording({{0.0f, actions, 3},
                                                                       {1.5f, button, 0},
                                                                       {1.6f, button, 1}})));
    ASSERT_TRUE(recorder.LoadFile("fileselect.bin"));
    recorder.SetReplay(true, true);
    for (int frame = 0; frame < 300 && !qzWorldManager::IsStatePending(); ++frame) {
        app.RunFrame();
        logState();
    }
    EXPECT_EQ(map->m_stateMachine.m_requestedState, LevelMapEnv::kState_Leaving);
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_PLAINS);
    EXPECT_EQ(sounds.Count(75), 1);
    app.m_recorders[0] = nullptr;
    recorder.Attach(nullptr);  // while its controller still exists
    ASSERT_TRUE(runUntil(GAMESTATE_PLAINS));
    EXPECT_EQ(states, (std::vector<int32_t>{GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE, GAMESTATE_MENU_FILE_SELECT,
                                            GAMESTATE_MENU_LEVELMAP, GAMESTATE_PLAINS}));
    app.Shutdown();
}

namespace {
// A screen of the harness: the demo's framed panel menu under the corner cursor, and the welcome line of the
// dialogue tables, which it updates.
class DialogueHarnessEnv : public qzEnv {
public:
    DialogueHarnessEnv() {
        qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
        m_cursor = new CornerCursor(pass);
        m_cursor->m_moveSound = CornerCursor::kMenuMoveSound;
        m_menu = new qzMenuManager(nullptr);
        m_menu->m_listener = m_cursor;
        m_menu->Load(fixture::kDemoPanelMenu);
        m_menu->Build(nullptr);
        AddComponent(m_menu, true);
        AddComponent(m_cursor, true);
        DialogueManager& dialogue = DialogueManager::Get();
        dialogue.Init();
        m_dialogue = dialogue.HasLine(fixture::kDemoDialogueLine) && dialogue.Start(fixture::kDemoDialogueLine, false);
    }
    ~DialogueHarnessEnv() override { DialogueManager::Get().Close(); }
    void Update(float dt) override {
        qzEnv::Update(dt);
        if (m_dialogue) DialogueManager::Get().Update(dt);
    }

private:
    qzMenuManager* m_menu = nullptr;
    CornerCursor* m_cursor = nullptr;
    bool m_dialogue = false;
};
}  // namespace

// On a state whose screen shows nothing, the harness screen opens the demo's panel menu and the welcome page
// with the speaker's portrait: each shows in the picture.
TEST(GameHeadlessRun, AMenuPanelAndADialoguePageWithAPortraitShowOnTheDemoData) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunToState(GAMESTATE_VIBRATION));
    qzWorld* world = qzWorldManager::s_worlds.GetFirst();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->m_envs.GetSize(), 0u) << "the state's screen shows nothing";
    world->AddEnv(new DialogueHarnessEnv());
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_EQ(dialogue.GetPageCount(), 1u);
    // Frames of a real window can be short: wait for the reveal by its end, not by a frame count.
    for (int frame = 0; frame < 6000 && !dialogue.IsPageRevealed(); ++frame) game.m_app.RunFrame();
    EXPECT_TRUE(dialogue.IsPageRevealed());
    ASSERT_TRUE(game.RunCaptureFrame());

    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    auto near = [](const unsigned char* p, uint32_t colour) {
        for (int c = 0; c < 3; ++c) {
            const int want = int((colour >> (8 * c)) & 0xff);
            if (p[c] < want - 24 || p[c] > want + 24) return false;
        }
        return true;
    };
    // Pixels of a colour within a part of the picture (fractions of its width and height, from the top left).
    auto count = [&](uint32_t colour, float x0, float x1, float y0, float y1) {
        int found = 0;
        for (unsigned y = unsigned(y0 * height); y < unsigned(y1 * height); ++y) {
            for (unsigned x = unsigned(x0 * width); x < unsigned(x1 * width); ++x) {
                found += near(&rgb[(size_t(y) * width + x) * 3], colour) ? 1 : 0;
            }
        }
        return found;
    };
    constexpr uint32_t kFrameInside = fixture::kInterfaceTileFill;
    const int portrait = count(fixture::kDemoPortraitColour, 0.0f, 0.2f, 0.0f, 0.4f);
    EXPECT_GT(portrait, int(width * height / 400)) << "the portrait in the top left";
    EXPECT_EQ(count(fixture::kDemoPortraitColour, 0.2f, 1.0f, 0.0f, 1.0f), 0) << "and nowhere else";
    EXPECT_GT(count(kFrameInside, 0.2f, 1.0f, 0.0f, 0.4f), int(width * height / 40)) << "the text box across the top";
    EXPECT_GT(count(kFrameInside, 0.0f, 0.5f, 0.6f, 1.0f), int(width * height / 100)) << "the menu's panel";
    EXPECT_EQ(count(kFrameInside, 0.5f, 1.0f, 0.6f, 1.0f), 0) << "nothing at the lower right";
    EXPECT_GT(count(fixture::kInterfaceTileEdge, 0.0f, 0.5f, 0.6f, 1.0f), int(width * height / 400)) << "the panel's edge tiles";
    // The corner cursor's sprites draw through the cursor palette: the only red pixels within the panel, at
    // the selected (first) entry in its upper third.
    auto reds = [&](float x0, float x1, float y0, float y1) {
        int found = 0;
        for (unsigned y = unsigned(y0 * height); y < unsigned(y1 * height); ++y) {
            for (unsigned x = unsigned(x0 * width); x < unsigned(x1 * width); ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                found += p[0] > p[1] + 20 && p[0] > p[2] + 20 ? 1 : 0;
            }
        }
        return found;
    };
    // The panel's rows, found by its fill: the window's shape (4:3 off screen, 16:9 in a desktop window) moves
    // it. The selected entry is the first of three, so the corners lie in the panel's upper half.
    float panelTop = 1.0f, panelBottom = 0.0f;
    for (unsigned y = height / 2; y < height; ++y) {
        for (unsigned x = 0; x < width / 2; ++x) {
            if (!near(&rgb[(size_t(y) * width + x) * 3], kFrameInside)) continue;
            panelTop = std::min(panelTop, float(y) / height);
            panelBottom = std::max(panelBottom, float(y + 1) / height);
            break;
        }
    }
    ASSERT_LT(panelTop, panelBottom) << "the menu's panel in the lower half";
    const float panelMiddle = (panelTop + panelBottom) / 2.0f;
    EXPECT_GT(reds(0.0f, 0.4f, panelTop, panelMiddle), 4 * 16) << "four corners around the selected entry";
    EXPECT_EQ(reds(0.0f, 0.4f, panelMiddle, 1.0f), 0) << "none at the other entries";
    game.m_app.Shutdown();
}

// A save file that cannot be read (empty): the boot shows the load error with its retry and cancel lines; cancel (the
// back button) accepts the defaults and the splash screen follows.
TEST(GameHeadlessRun, AnUnreadableSaveShowsTheLoadErrorAndBackAcceptsTheDefaults) {
    qzDemoGame game;
    qzApp& app = game.m_app;
    app.Boot();
    ASSERT_TRUE(fixture::WriteFile(std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin", {}));
    app.BeginRun();
    MessagePrompt* prompt = nullptr;
    for (int frame = 0; frame < 600; ++frame) {
        app.RunFrame();
        prompt = Game::GetJobPrompt();
        if (prompt && prompt->m_state == MessagePrompt::kState_Shown) break;
    }
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetMessageId(), 39);
    ASSERT_EQ(prompt->m_state, MessagePrompt::kState_Shown);
    ASSERT_NE(prompt->GetButtonLine(1), nullptr);
    EXPECT_TRUE(prompt->GetButtonLine(0)->IsVisible()) << "retry";
    EXPECT_TRUE(prompt->GetButtonLine(1)->IsVisible()) << "cancel";
    EXPECT_NE(qzWorldManager::s_currentState, GAMESTATE_MENU_SPLASH);

    // The back button of the demo's input map: X on the keyboard, for one frame.
    const int back = qzKeyboard::FindKey(SDLK_x);
    qzKeyboard::s_rawState[back] = 1.0f;
    app.RunFrame();
    qzKeyboard::s_rawState[back] = 0.0f;
    EXPECT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_SPLASH));
    EXPECT_EQ(Game::GetJobPrompt(), nullptr);
    EXPECT_EQ(SaveManager::Get()->GetLoadStatus(), 0);
    EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.5f) << "the default options";
    app.Shutdown();
}

// The title's feats item opens the checklist screen, on the demo data that lacks its icons and texts.
TEST(GameHeadlessRun, AchievementsStateShowsTheChecklistAndLeavesThePassesAsFound) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(ChooseTitleItem(game, TitleMenuEnv::kItem_Achievements));
    ASSERT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_ACHIEVEMENTS));
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Screen)->m_enabled, 0);
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_SPLASH));
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Screen)->m_enabled, 1);
    game.m_app.Shutdown();
}

// The calibration state: its scale panel moves the render device's screen size, confirm writes "render.bin"
// with it, and the splash screen follows once three seconds have passed.
TEST(GameHeadlessRun, CalibrationStateAdjustsTheScreenSizeWritesTheSettingsAndLeadsToTheSplash) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_CALIBRATE));
    ASSERT_NE(CurrentScreen<CalibrationEnv>(), nullptr);
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    ASSERT_NE(device, nullptr);
    const float before = device->GetScreenSizeMultiplier();
    TapKey(game.m_app, SDLK_DOWN);
    const float lowered = device->GetScreenSizeMultiplier();
    EXPECT_NEAR(lowered, before - CalibrationMenu::kScaleStep, 1e-4f);

    TapKey(game.m_app, SDLK_z);
    ASSERT_TRUE(CurrentScreen<CalibrationEnv>()->GetPanel()->IsFinished());
    qzFileSettings written;
    ASSERT_EQ(written.Load("render.bin", 2), 0);
    EXPECT_NEAR(written.GetFloat("screenSizeMultiplier", 0.0f), lowered, 1e-4f);
    EXPECT_NEAR(written.GetFloat("gamma", -1.0f), device->GetGamma(), 1e-4f);
    EXPECT_EQ(qzWorldManager::s_currentState, GAMESTATE_MENU_CALIBRATE) << "three seconds have not passed";
    EXPECT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_SPLASH));
    game.m_app.Shutdown();
}

// The hall of honour opened from the title shows the ten default rows of "session.bin" and no line of the run.
TEST(GameHeadlessRun, HallOfHonourFromTheTitleShowsTheDefaultTable) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_TITLE)) << "the splash hands over";
    // Only the restricted (show-floor) title leads to the hall: it is asked for.
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_HIGHSCORE));
    HallOfHonorEnv* hall = CurrentScreen<HallOfHonorEnv>();
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->GetState(), HallOfHonorEnv::kState_Table);
    ASSERT_EQ(SessionManager::Get()->m_highScoreTable, 0) << "the plains";
    for (int32_t rank = 0; rank < HallOfHonorEnv::kRows; ++rank) {
        const qzTextComponent* row = hall->GetRowText(rank);
        ASSERT_NE(row, nullptr) << "rank " << rank;
        // The default plains rows: 10 down to 1, in 7 minutes plus 20 s a rank.
        const int32_t seconds = 420 + 20 * rank;
        char expected[64];
        std::snprintf(expected, sizeof(expected), "qzg ......  %5i   %02i:%02i", 10 - rank, seconds / 60, seconds % 60);
        EXPECT_STREQ(row->m_renderObject.GetText(), expected) << "rank " << rank;
    }
    EXPECT_EQ(hall->GetYourScore(), nullptr) << "opened from the title";
    game.m_app.Shutdown();
}

}  // namespace game_headless_run_test
