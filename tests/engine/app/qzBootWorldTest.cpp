/*
 * Takes the boot world from its search for a data folder to its final state. Every test lays out a
 * qzBootFolder first, because the search changes the current directory to the folder it finds and
 * a boot without one ends the process. Hooks placed on qzApp before the world is constructed
 * record what the boot asks for, and fixed steps of Update move its state machine on.
 */
#include "qzBootWorld.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "qzConsole.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "support/qzBootFolder.h"
#include "support/qzOwnProcess.h"

QZ_OWN_PROCESS_SUITE(qzBootWorld);

namespace {
constexpr float kDt = 1.0f / 60.0f;

// Records every boot step call; phase 2 answers false until the set call, phase 5 likewise.
std::vector<int32_t> s_phases;
int s_phase2DoneAt = 1;
int s_phase2Calls = 0;
bool RecordBootStep(int32_t phase) {
    s_phases.push_back(phase);
    // With s_phase2DoneAt at 4, the first three calls answer false and the fourth true. The other
    // phases answer true on their first call.
    if (phase == 2) return ++s_phase2Calls >= s_phase2DoneAt;
    return true;
}
}  // namespace

TEST(qzBootWorld, DataDirectorySearchFallsBackToTheParentFolder) {
    qzBootFolder boot({"../data"});
    qzBootWorld world;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(boot.m_folder.Join("data")));
}

TEST(qzBootWorld, FirstExistingDataFolderWins) {
    qzBootFolder boot({"data", "../data", "PC/data"});
    ASSERT_TRUE(qzBootWorld::EnterDataDirectory(boot.m_bin.c_str()));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(boot.m_bin + "/data"));

    // With the two earlier candidates absent, the search has to go on to the last one.
    qzBootFolder onlyPc({"PC/data"});
    ASSERT_TRUE(qzBootWorld::EnterDataDirectory(onlyPc.m_bin.c_str()));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(onlyPc.m_bin + "/PC/data"));
}

TEST(qzBootWorldDeathTest, MissingDataDirectoryStopsTheBoot) {
    qzBootFolder boot({});
    // The statement runs in a child process, so the test itself goes on. The escaped pattern
    // matches the literal text if(!(ok)) in the child's error output.
    EXPECT_DEATH(qzBootWorld world, "if\\(!\\(ok\\)\\)");
}

TEST(qzBootWorld, ConstructorBringsUpTheProcessServices) {
    qzBootFolder boot({"data"});
    static int s_earlyInits = 0;
    // Starts as true so that a hook that never ran would also fail the check below. Both variables
    // are static because the lambda captures nothing.
    static bool s_deviceExistedAtEarlyInit = true;
    qzApp::Get().m_callbacks.m_earlyInit = [] {
        ++s_earlyInits;
        s_deviceExistedAtEarlyInit = qzRenderDevice::Exists();
    };
    qzBootWorld world;
    EXPECT_EQ(s_earlyInits, 1);
    EXPECT_FALSE(s_deviceExistedAtEarlyInit) << "the edition hook runs before the render device exists";
    ASSERT_TRUE(qzRenderDevice::Exists());
    EXPECT_TRUE(qzRenderDevice::Get()->IsInitialised());
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // SDL_QUERY reads the setting without changing it.
    EXPECT_EQ(SDL_GameControllerEventState(SDL_QUERY), SDL_IGNORE) << "controllers are polled";
    SDL_EventFilter filter = nullptr;
    void* filterData = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&filter, &filterData), SDL_TRUE);
    EXPECT_TRUE(filter == qzApp::OnSdlEvent);
    // No Update has run yet, so the first state is requested but not entered.
    EXPECT_EQ(world.m_stateMachine.m_requestedState, qzBootWorld::kState_GlobalServices);
    const qzRenderPass* clearPass = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    EXPECT_EQ(clearPass->m_clearColourFlag, 1);
    EXPECT_EQ(clearPass->GetClearColour(), 0xff000000u);
    delete qzRenderDevice::Get();
}

TEST(qzBootWorld, WithoutABootHookStateSixIsReachedInTheFirstUpdateAndSevenInTheSecond) {
    qzBootFolder boot({"data"});
    qzBootWorld world;
    world.Update(kDt);
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Phase6);
    EXPECT_TRUE(qzConsole::IsInitialised());
    EXPECT_TRUE(qzInput::Exists());
    world.Update(kDt);
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Done);
    world.Update(kDt);
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Done) << "the boot world waits in state 7";
    delete qzInput::Get();
    delete qzRenderDevice::Get();
}

TEST(qzBootWorld, PhasesRunInOrderAndPhaseTwoRepeatsUntilDone) {
    qzBootFolder boot({"data"});
    qzApp::Get().m_callbacks.m_bootStep = RecordBootStep;
    // Set before the first Update, which already asks for phase 2 twice.
    s_phase2DoneAt = 4;
    qzBootWorld world;

    world.Update(kDt);
    EXPECT_EQ(qzJoinPhases(s_phases), "1 2 2 ") << "phase 2 runs on enter and again on the first update";
    world.Update(kDt);
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Phase2);
    world.Update(kDt);
    // The fourth call, an update, finishes phase 2: state 4 is entered at once, state 5 updates next frame.
    EXPECT_EQ(qzJoinPhases(s_phases), "1 2 2 2 2 4 ");
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Phase5);
    // The first of these updates starts with phase 5. The boot takes five updates here against two
    // without a hook, since phase 2 holds it back.
    world.Update(kDt);
    world.Update(kDt);
    EXPECT_EQ(qzJoinPhases(s_phases), "1 2 2 2 2 4 5 6 ") << "phase 3 is never asked for by the boot world";
    EXPECT_EQ(world.m_stateMachine.GetState(), qzBootWorld::kState_Done);
    EXPECT_FLOAT_EQ(world.m_lastDt, kDt);
    delete qzInput::Get();
    delete qzRenderDevice::Get();
}

TEST(qzBootWorld, GlobalPacksAreTakenOnEnterAndReleasedWithTheWorld) {
    qzBootFolder boot({"data"});
    static std::vector<std::string> s_held;
    qzApp& app = qzApp::Get();
    // The handle is a heap copy of the path, so release can find the name in s_held and then free
    // the copy. The erase needs a name that is still held.
    app.m_pakHooks.m_acquire = [](const char* path) -> void* {
        s_held.push_back(path);
        return new std::string(path);
    };
    app.m_pakHooks.m_release = [](void* handle) {
        auto* name = static_cast<std::string*>(handle);
        s_held.erase(std::find(s_held.begin(), s_held.end(), *name));
        delete name;
    };
    // Created on the heap so that the test can destroy the world and then look at what is still
    // held.
    auto* world = new qzBootWorld();
    world->Update(kDt);
    EXPECT_EQ(s_held, (std::vector<std::string>{"global.pak", "global_vram.pak", "global_free.pak"}));
    delete world;
    EXPECT_EQ(s_held, (std::vector<std::string>{"global.pak"})) << "the application keeps the global pack";
    delete qzInput::Get();
    delete qzRenderDevice::Get();
}
