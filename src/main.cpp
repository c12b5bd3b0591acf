// The game's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "cinema/CinemaEventTheEnd.h"
#include "game/Game.h"
#include "media/DialogueManager.h"
#include "save/SaveData.h"
#include "save/SaveSetAside.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "objects/Chest.h"
#include "objects/GemCheckpoint.h"
#include "objects/LightningArea.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "player/Player.h"
#include "tables/ObjectType.h"
#include "qzCommandLine.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderObjectCapture.h"
#include "qzSplineComponent.h"
#include "qzSystem.h"
#include "qzWorldManager.h"

namespace {
// The crash reporter starts in its own file's static initialisation, before main; nothing else of that file is
// called here, so naming one of its functions keeps it in the program's link.
[[gnu::used]] bool (*const kKeepCrashReporter)() = &Game::IsCrashReporterAvailable;

// Without a display nobody can close the window: stop after two seconds of frames.
constexpr uint32_t kHeadlessFrames = 120;
// Then the first stage is shown, reached as the developer menu reaches a state, within this many frames.
constexpr uint32_t kStageFrames = 600;
constexpr int32_t kStageOutTransition = 0;
constexpr int32_t kStageInTransition = 4;
constexpr int32_t kFirstStage = GAMESTATE_PLAINS;
constexpr const char* kSplashFile = "splash.png";
constexpr const char* kSaveFile = "saveData.bin";
// After the stage, the epilogue's flyby of the stranded ship, reached as the stage is; its picture is taken a
// second into the settled pan (the demo's pan lasts 4 s and began under the opening transition).
constexpr int32_t kEpilogueStage = GAMESTATE_CINEMA_ENDING_FLYBY_END;
constexpr uint32_t kMidPanFrames = 60;
constexpr const char* kEpilogueFile = "epilogue.png";
// Where the play of the first stage ends: past the dug dirt blocks, at the ghost wall in the storm.
constexpr const char* kStageEndFile = "stageEnd.png";
// The lit checkpoint the play passes in the first room.
constexpr const char* kCheckpointFile = "checkpoint.png";

Player* FirstHero() {
    tqWorld* world = tqWorld::GetIfExists();
    return world && world->m_pEnv ? world->m_pEnv->m_pPlayer[0] : nullptr;
}

// The plains' platform and the end of its path it rests at (waiting after a backward leg: the near end).
const qzSplineComponent* PlatformPath(float* x) {
    tqWorld* world = tqWorld::GetIfExists();
    if (!world || !world->m_pEnv) return nullptr;
    qzEntity* platform = world->m_pEnv->FindEntityByType(OBJECTTYPE_MOVING_PLATFORM);
    if (!platform) return nullptr;
    *x = platform->GetPosition().x;
    return static_cast<MovingPlatform*>(platform)->GetPathMotion()->m_follower;
}
bool PlatformRestsAt(bool nearEnd) {
    float x = 0.0f;
    const qzSplineComponent* path = PlatformPath(&x);
    return path && path->GetState() == qzSplineComponent::kState_Waiting &&
           path->m_stateMachine.GetPreviousState() ==
               (nearEnd ? qzSplineComponent::kState_Backward : qzSplineComponent::kState_Forward);
}
bool HeroPast(float x) {
    const Player* hero = FirstHero();
    return hero && hero->GetPosition().x >= x;
}

// The plains' sleeping frog past the gem: where the hero stands to strike it, and whether it is gone.
constexpr float kFrogX = 56.0f;
constexpr float kStrikeReach = 2.4f;
const qzEntity* Frog() {
    tqWorld* world = tqWorld::GetIfExists();
    return world && world->m_pEnv ? world->m_pEnv->FindEntityByType(OBJECTTYPE_AMPHIBIAN_ENEMY) : nullptr;
}
bool FrogGone() {
    const qzEntity* frog = Frog();
    return !frog || frog->IsDead();
}
bool InStrikeReach() {
    const qzEntity* frog = Frog();
    return FrogGone() || (FirstHero() && frog->GetPosition().x - FirstHero()->GetPosition().x <= kStrikeReach);
}

// The small dirt block on the far floor, the second of the two in the hero's way there.
constexpr float kSmallDirtBlockX = 142.4f;

// The checkpoint before the idle bomb: the hero stops a few steps past it, and once its flame burns steadily the
// screenshot shows it lit.
constexpr float kCheckpointX = 29.0f;
constexpr float kPastCheckpoint = 4.0f;
bool CheckpointBurns() {
    tqWorld* world = tqWorld::GetIfExists();
    qzEntity* entity = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(OBJECTTYPE_CHECKPOINT) : nullptr;
    if (!entity) return true;
    const GemCheckpoint* checkpoint = static_cast<const GemCheckpoint*>(entity);
    return checkpoint->m_activated && !checkpoint->m_anim->IsSequence(GemCheckpoint::IgniteSequence(checkpoint->m_gemKind));
}

// The money chest in the storm: the hero stops where its slash reaches it, strikes it open, walks into it, and
// once the payout is over walks back over the gems fountained to its left (those to its right lie on its way on).
constexpr float kChestX = 100.0f;
constexpr float kChestStrikeAt = kChestX - 3.6f;  // running, the hero slides on about 1.2 after letting go
constexpr float kChestGemsLeft = kChestX - 10.0f;
const Chest* PlainsChest() {
    tqWorld* world = tqWorld::GetIfExists();
    qzEntity* chest = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(OBJECTTYPE_CHEST) : nullptr;
    return static_cast<const Chest*>(chest);
}
bool ChestInState(int32_t state) {
    const Chest* chest = PlainsChest();
    return !chest || chest->GetState() == state;
}
bool HeroOpensChest() {
    const Player* hero = FirstHero();
    return !PlainsChest() || (hero && hero->GetState() == Player::kStateOpenChest);
}
// A lit flicker of the storm that lasts past the next frame, whose picture shows the stage in its colours.
bool StormLit() {
    tqWorld* world = tqWorld::GetIfExists();
    qzEntity* entity = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(OBJECTTYPE_LIGHTNING_AREA) : nullptr;
    if (!entity) return true;
    const LightningArea* storm = static_cast<const LightningArea*>(entity);
    return storm->GetState() == LightningArea::kLightningStrike && !storm->m_bDark && storm->m_fFlickerTimer > 0.04f &&
           storm->m_stateMachine.GetStateTime() + 2.0f / 60.0f < storm->m_fStrikeLength;
}

// The headless run's play: frames with the hero's forced inputs held (a direction, jump, attack), ended early
// when the step's condition holds. The plains' landmarks: the pit from x 120, the platform resting over its near
// part, the far floor from 136 with the dirt blocks from 138.4, the ghost wall at 148, the storm over the second
// room.
enum Walk : uint8_t { kStand, kRight, kLeft };
struct DrivenStep {
    uint32_t frames;
    Walk walk;
    bool jump, attack;
    bool (*until)();
    const char* picture = nullptr;  // taken under this name when the step ends
};
constexpr DrivenStep kDrivenPlay[] = {
    {150, kStand, false, false, nullptr},  // the intro, and the lit bomb beside the start burns out
    {75, kRight, false, false, nullptr},    // run to the idle bomb
    {1, kStand, false, true, nullptr},     // a dig slash lights it
    {30, kStand, false, false, nullptr},
    {20, kRight, true, false, nullptr},     // jump over it
    {24, kRight, false, false, nullptr},
    {600, kRight, false, false, [] { return HeroPast(kCheckpointX + kPastCheckpoint); }},  // past the checkpoint
    {30, kStand, false, false, CheckpointBurns, kCheckpointFile},  // which it lit
    {600, kRight, false, false, [] { return HeroPast(kFrogX - 6.0f); }},  // through the gem, up to the sleeping frog
    {120, kRight, false, false, InStrikeReach}, {1, kStand, false, true, nullptr}, {30, kStand, false, false, FrogGone},
    {120, kRight, false, false, InStrikeReach}, {1, kStand, false, true, nullptr}, {30, kStand, false, false, FrogGone},
    {120, kRight, false, false, InStrikeReach}, {1, kStand, false, true, nullptr}, {30, kStand, false, false, FrogGone},
    {120, kRight, false, false, InStrikeReach}, {1, kStand, false, true, nullptr}, {30, kStand, false, false, FrogGone},
    {60, kRight, false, false, nullptr},  // through the frog's gems
    {900, kRight, false, false, [] { return HeroPast(kChestStrikeAt); }},  // into the second room, up to the chest
    {20, kStand, false, false, nullptr},
    {1, kStand, false, true, nullptr},  // a slash strikes it open
    {60, kStand, false, false, [] { return ChestInState(Chest::kStateOpened); }},
    {60, kRight, false, false, HeroOpensChest},  // into it: the 200 gem in hand, the rest fountained
    {600, kStand, false, false, [] { return ChestInState(Chest::kStateEmptied); }},
    {600, kStand, false, false, StormLit, qzRenderObjectCapture::kScreenshotFile},  // the open chest: the screenshot
    {120, kLeft, false, false, [] { return !HeroPast(kChestGemsLeft); }},  // over the gems to its left
    {900, kRight, false, false, [] { return HeroPast(114.0f); }},  // and back over the rest, up to the pit
    {60, kStand, false, false, nullptr},
    {600, kStand, false, false, [] { return PlatformRestsAt(true); }},
    {60, kRight, false, false, [] {
         float x = 0.0f;
         return PlatformPath(&x) && HeroPast(x);
     }},  // onto the platform
    {600, kStand, false, false, [] { return PlatformRestsAt(false); }},  // ride it over the pit
    {45, kRight, true, false, nullptr},   // jump to the far floor, up against the dirt blocks
    {40, kStand, false, false, nullptr},  // landed against the big dirt block
    {1, kStand, false, true, nullptr},   // a dig slash breaks it
    {30, kStand, false, false, nullptr},
    {120, kRight, false, false, [] { return HeroPast(kSmallDirtBlockX - 2.5f); }},  // up to the small one
    {1, kStand, false, true, nullptr},  // and through it
    {30, kStand, false, false, nullptr},
    {120, kRight, false, false, nullptr},  // and walk under the bomb block into the ghost wall, in the storm
    {60, kStand, false, false, nullptr},
};

void RequestState(int32_t state) {
    qzWorldManager::RequestState(kStageOutTransition, state, kStageInTransition, -1.0f, -1.0f, 0.0f);
}

void RequestStage() { RequestState(kFirstStage); }

bool IsSettledIn(int32_t state) {
    return qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning();
}

// The screenshot, as the console command "capture" takes it, with the answer to a typed console line in the log.
void TakeScreenshot(qzApp& app) {
    if (qzApp::IsQuitRequested() || !qzRenderObjectCapture::RequestCapture()) return;
    qzConsole::Execute("vsyncStatus");
    app.RunFrame();
    qzLog("Screenshot: %s/%s\n", qzFileReader::GetSaveFolder(), qzRenderObjectCapture::kScreenshotFile);
}

void KeepPicture(qzApp& app, const char* name, const char* what);

// Goes to the first stage, unless it is already asked for, and plays it by the hero's forced inputs; false when
// the stage was not reached.
bool PlayFirstStage(qzApp& app) {
    if (qzWorldManager::s_pendingState != kFirstStage && qzWorldManager::s_currentState != kFirstStage) RequestStage();
    bool reached = false;
    for (uint32_t frame = 0; frame < kStageFrames && !qzApp::IsQuitRequested() && !reached; ++frame) {
        app.RunFrame();
        reached = IsSettledIn(kFirstStage);
    }
    if (!reached) return false;
    for (const DrivenStep& step : kDrivenPlay) {
        for (uint32_t frame = 0; frame < step.frames && !qzApp::IsQuitRequested() && !(step.until && step.until()); ++frame) {
            if (Player* hero = FirstHero()) {
                hero->m_forcedInput[Player::kForcedRight] = step.walk == kRight;
                hero->m_forcedInput[Player::kForcedLeft] = step.walk == kLeft;
                hero->m_forcedInput[Player::kForcedButtonA] = step.jump;
                hero->m_forcedInput[Player::kForcedButtonBPressed] = step.attack;
            }
            app.RunFrame();
        }
        if (!step.picture) continue;
        if (std::strcmp(step.picture, qzRenderObjectCapture::kScreenshotFile) == 0) TakeScreenshot(app);
        else KeepPicture(app, step.picture, "Picture of the first stage");
    }
    if (Player* hero = FirstHero()) hero->ClearForcedInput();
    return true;
}

// Goes to the flyby and runs into its pan; false when the state was not reached.
bool ShowEpilogue(qzApp& app) {
    RequestState(kEpilogueStage);
    bool reached = false;
    for (uint32_t frame = 0; frame < kStageFrames && !qzApp::IsQuitRequested() && !reached; ++frame) {
        app.RunFrame();
        reached = IsSettledIn(kEpilogueStage);
    }
    for (uint32_t frame = 0; reached && frame < kMidPanFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    return reached;
}

// Takes a picture as the console command "capture" does and keeps it under the name; a screenshot taken before
// stays as it was.
void KeepPicture(qzApp& app, const char* name, const char* what) {
    if (qzApp::IsQuitRequested()) return;
    const std::string folder = qzFileReader::GetSaveFolder();
    const std::string shot = folder + "/" + qzRenderObjectCapture::kScreenshotFile;
    const std::string kept = shot + ".kept";
    const bool hadShot = std::rename(shot.c_str(), kept.c_str()) == 0;
    if (qzRenderObjectCapture::RequestCapture()) {
        app.RunFrame();
        if (std::rename(shot.c_str(), (folder + "/" + name).c_str()) == 0) qzLog("%s: %s/%s\n", what, folder.c_str(), name);
    }
    if (hadShot) std::rename(kept.c_str(), shot.c_str());
}

// The front end and the ending of the headless run: the title the splash screen hands over to, the storybook,
// and the credits roll held on buttonA, each kept as a picture.
constexpr const char* kTitleFile = "title.png";
constexpr const char* kCreditsFile = "credits.png";
constexpr const char* kStorybookFile = "storybook.png";
constexpr const char* kTheEndFile = "theend.png";
constexpr int32_t kTitleOutType = 5, kTitleInType = 6;
// The title's notice opens under a second, and its menu shows once it is confirmed; the roll held on buttonA
// runs into its scroll.
constexpr uint32_t kTitleNoticeFrames = 150;  // opened, and past the time a key first closes it
constexpr uint32_t kTitleSettleFrames = 60;
constexpr uint32_t kCreditsHoldFrames = 60;
// The storybook's first page has faded in and shows its text (its intro lasts 1.5 s).
constexpr uint32_t kStorybookPageFrames = 120;
// Frames between the two start presses of a skip, and a cutscene's own start before its skip line answers.
constexpr uint32_t kSkipPressGap = 5;
constexpr uint32_t kSceneSettleFrames = 40;
// The rest of the sped-up roll and its long cover out to the scene after the credits.
constexpr uint32_t kCreditsEndFrames = 1200;
// The camp fire before the credits ends by itself once its lines are read; the one after waits for the companion's
// walk and the camera's rise before its sign takes a press.
constexpr uint32_t kBonfireFrames = 60 * 60;
constexpr uint32_t kTheEndFrames = 60 * 60;
constexpr uint32_t kDialoguePressGap = 10;

bool RunUntilSettledIn(qzApp& app, int32_t state, uint32_t budget = kStageFrames) {
    for (uint32_t frame = 0; frame < budget && !qzApp::IsQuitRequested(); ++frame) {
        app.RunFrame();
        if (IsSettledIn(state)) return true;
    }
    return false;
}

// Holds or releases the keyboard key bound to the action on channel 0.
void HoldAction(const char* action, bool down) {
    if (!qzInput::Exists()) return;
    // A keyboard binding is a key number of the keyboard's table.
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    if (key >= 0 && key < qzKeyboard::kNumKeys) qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
}

void ShowTitle(qzApp& app) {
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_TITLE)) {
        qzLog("The title screen was not reached\n");
        return;
    }
    for (uint32_t frame = 0; frame < kTitleNoticeFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    HoldAction("buttonA", true);
    app.RunFrame();
    HoldAction("buttonA", false);
    for (uint32_t frame = 0; frame < kTitleSettleFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    KeepPicture(app, kTitleFile, "Title screen");
}

// Start pressed twice, a few frames apart: a cutscene's skip line shows, then the skip.
void SkipWithStart(qzApp& app) {
    for (int press = 0; press < 2 && !qzApp::IsQuitRequested(); ++press) {
        HoldAction("start", true);
        app.RunFrame();
        HoldAction("start", false);
        for (uint32_t frame = 0; frame < kSkipPressGap && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    }
}

// The sound test as the title's item reaches it, with the armoured hero's campaign cleared in memory: the first
// song of its one list chosen and paused, kept as a picture, then back to the title.
constexpr const char* kSoundTestFile = "soundtest.png";
constexpr uint32_t kSoundTestPressFrames = 20;

void MarkFirstCampaignCleared() { SaveData::GetGlobalBlock().uCampaignsCleared |= 1u; }

void PressAction(qzApp& app, const char* action) {
    HoldAction(action, true);
    app.RunFrame();
    HoldAction(action, false);
    for (uint32_t frame = 0; frame < kSoundTestPressFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
}

void ShowSoundTest(qzApp& app) {
    qzWorldManager::RequestState(kTitleOutType, GAMESTATE_MENU_SOUNDTEST, kTitleInType, -1.0f, -1.0f, 0.0f);
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_SOUNDTEST)) {
        qzLog("The sound test was not reached\n");
        return;
    }
    PressAction(app, "buttonA");
    PressAction(app, "buttonA");
    KeepPicture(app, kSoundTestFile, "Sound test");
    PressAction(app, "buttonB");
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_TITLE)) qzLog("The title screen was not reached from the sound test\n");
}

// The file select over the demo's save: the first slot ("DEMO", its introduction seen) chosen and started, which
// leads to the world map. There the heroes stand on the plains (the file names no node): the map is kept as a
// picture once it is idle; a step right goes toward the closed lock (a bump while the plains are uncleared, a
// walk onto it once they are), a step left comes back, and the plains are chosen.
constexpr const char* kFileSelectFile = "fileselect.png";
constexpr const char* kMapFile = "map.png";
// The map's encounters and its save before it listens (0.5 s), and its screen's hold, with room to spare; a walk
// between two nodes with its return to the idle state.
constexpr uint32_t kMapIdleFrames = 90;
constexpr uint32_t kMapWalkFrames = 40;

void RunFrames(qzApp& app, uint32_t frames) {
    for (uint32_t frame = 0; frame < frames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
}

void ShowMap(qzApp& app) {
    RunFrames(app, kMapIdleFrames);
    KeepPicture(app, kMapFile, "World map");
    PressAction(app, "right");
    RunFrames(app, kMapWalkFrames);
    PressAction(app, "left");
    RunFrames(app, kMapWalkFrames);
    PressAction(app, "buttonA");
    if (!RunUntilSettledIn(app, kFirstStage)) qzLog("The first stage was not reached from the world map\n");
}

void ShowFileSelect(qzApp& app) {
    qzWorldManager::RequestState(kTitleOutType, GAMESTATE_MENU_FILE_SELECT, kTitleInType, -1.0f, -1.0f, 0.0f);
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_FILE_SELECT)) {
        qzLog("The file select was not reached\n");
        return;
    }
    KeepPicture(app, kFileSelectFile, "File select");
    PressAction(app, "buttonA");
    PressAction(app, "buttonA");
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_LEVELMAP)) {
        qzLog("The world map was not reached from the file select\n");
        return;
    }
    ShowMap(app);
}

// The demo's save from the data into the save folder.
void CopySaveFromData() {
    if (!qzFileReader::Exists(kSaveFile)) return;
    qzFileReader data;
    const void* bytes = data.ReadAll(kSaveFile);
    if (!bytes) return;
    qzFileReader copy;
    if (!copy.Open(kSaveFile, kFileMode_SaveWrite, false)) return;
    const bool written = copy.Write(bytes, data.GetSize());
    if (!copy.Close() || !written) qzLog("The demo's save could not be copied into the save folder\n");
}

// An empty save folder gets the demo's save from the data, so that the file select has a file to start; a save
// already there is kept.
void SeedSaveFromData() {
    qzFileReader existing;
    if (existing.Open(kSaveFile, kFileMode_SaveRead, false)) return;
    CopySaveFromData();
}

// The storybook of a new save file, reached as the file select reaches it, on its first page; then skipped, so
// that it asks for the first stage itself.
void ShowStorybook(qzApp& app) {
    RequestState(GAMESTATE_MENU_STORYBOOK);
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_STORYBOOK)) {
        qzLog("The storybook was not reached\n");
        return;
    }
    for (uint32_t frame = 0; frame < kStorybookPageFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    KeepPicture(app, kStorybookFile, "Storybook");
    SkipWithStart(app);
}

// The vignette of the current stage's camera controller, when it is of that class.
template <typename T>
T* CurrentVignette() {
    tqWorld* world = tqWorld::GetIfExists();
    qzEntity* controller = world && world->m_pEnv ? world->m_pEnv->FindEntityByType(OBJECTTYPE_CAMERA_CONTROLLER) : nullptr;
    T* found = nullptr;
    if (controller) {
        controller->GetComponents().ForEach([&](qzComponent* component) {
            if (!found) found = dynamic_cast<T*>(component);
        });
    }
    return found;
}

// The camp fire before the credits: its lines are read out with buttonA and nothing else is pressed; the scene
// itself leaves for the credits.
bool ReadBonfireToCredits(qzApp& app) {
    for (uint32_t frame = 0; frame < kBonfireFrames && !qzApp::IsQuitRequested(); ++frame) {
        if (qzWorldManager::s_pendingState == GAMESTATE_MENU_CREDITS) return RunUntilSettledIn(app, GAMESTATE_MENU_CREDITS);
        if (!DialogueManager::Get().IsFinished() && frame % kDialoguePressGap == 0) {
            HoldAction("buttonA", true);
            app.RunFrame();
            HoldAction("buttonA", false);
        }
        app.RunFrame();
    }
    return false;
}

// The camp fire after the credits: the run waits for the sign to take a press, keeps its picture and presses once.
bool ShowTheEnd(qzApp& app) {
    bool ready = false;
    for (uint32_t frame = 0; frame < kTheEndFrames && !qzApp::IsQuitRequested() && !ready; ++frame) {
        app.RunFrame();
        const CinemaEventTheEnd* end = CurrentVignette<CinemaEventTheEnd>();
        ready = end && end->TakesPress();
    }
    if (!ready) return false;
    KeepPicture(app, kTheEndFile, "The end");
    HoldAction("buttonA", true);
    app.RunFrame();
    HoldAction("buttonA", false);
    return true;
}

// From the flyby: skipped to the camp fire's dream, whose rival lays the hero down, speaks and leaves for the
// credits; the roll, sped up by a held face button, runs out into the dream after the credits, whose sign takes
// one press back to the splash screen.
void ShowEnding(qzApp& app) {
    SkipWithStart(app);
    if (!RunUntilSettledIn(app, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE)) {
        qzLog("The camp fire was not reached\n");
        return;
    }
    if (!ReadBonfireToCredits(app)) {
        qzLog("The credits were not reached from the camp fire\n");
        return;
    }
    HoldAction("buttonA", true);
    for (uint32_t frame = 0; frame < kCreditsHoldFrames && !qzApp::IsQuitRequested(); ++frame) app.RunFrame();
    KeepPicture(app, kCreditsFile, "Credits");
    const bool after = RunUntilSettledIn(app, GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, kCreditsEndFrames);
    HoldAction("buttonA", false);
    if (!after) {
        qzLog("The scene after the credits was not reached\n");
        return;
    }
    if (!ShowTheEnd(app)) {
        qzLog("The sign after the credits was not shown\n");
        return;
    }
    if (!RunUntilSettledIn(app, GAMESTATE_MENU_SPLASH)) qzLog("The splash screen was not reached again\n");
}

// With a display: the splash screen, the title, the file select and the world map, played on keyboard or
// controller until the window closes; a death's tally returns to the stage by itself.
void RunWindowed(qzApp& app) {
    app.BeginRun();
    while (!app.RunFrame()) {
    }
}
}  // namespace

int main(int argc, char** argv) {
    qzCommandLine::Set(argc, argv);
    Game::InstallHooks();
    qzApp& app = qzApp::Get();
    app.Boot();
    const bool headless = qzSystemIsHeadless();
    if (!headless) {
        SeedSaveFromData();
        RunWindowed(app);
        app.Shutdown();
        return 0;
    }
    // The headless road presses its way through the demo's first slot, so it plays on the demo's save whatever
    // the folder holds: a save already there waits under another name and comes back after the run.
    SaveSetAside kept(qzFileReader::GetSaveFolder(), kSaveFile);
    const bool setAside = kept.SetAside();
    CopySaveFromData();
    app.m_frameLimit = kHeadlessFrames;
    app.Run();
    // A headless run walks a new game's road and leaves a picture of each screen, taken as the console command
    // "capture" takes them: the splash screen as "splash.png", the title, the sound test with its first song
    // paused (the armoured hero's campaign marked cleared in memory), the file select starting the demo's file,
    // the world map ("map.png") whose plains lead to the first stage, the storybook, the first stage played
    // by the hero's forced inputs ("checkpoint.png" at the lit checkpoint, "screenshot.png" at the open money
    // chest in the storm, with the answer to a typed console line in the log, and "stageEnd.png" at the ghost wall), the epilogue's flyby mid-pan and the credits; the
    // camp fire's dream before the credits ends by itself once its lines are read, the one after leaves
    // "theend.png" at its sign, and the run ends back on the splash screen.
    KeepPicture(app, kSplashFile, "Splash screen");
    MarkFirstCampaignCleared();
    ShowTitle(app);
    ShowSoundTest(app);
    ShowFileSelect(app);
    ShowStorybook(app);
    if (!qzApp::IsQuitRequested() && !PlayFirstStage(app)) qzLog("The first stage was not reached\n");
    KeepPicture(app, kStageEndFile, "End of the first stage's play");
    if (!qzApp::IsQuitRequested() && !ShowEpilogue(app)) qzLog("The epilogue was not reached\n");
    KeepPicture(app, kEpilogueFile, "Epilogue");
    if (!qzApp::IsQuitRequested() && IsSettledIn(kEpilogueStage)) ShowEnding(app);
    app.Shutdown();
    if (setAside) kept.PutBack();
    return 0;
}
