/*
 * Starts the program in two stages: the constructor does the work that cannot wait for a frame,
 * and a state machine spreads the rest over updates. The constructor settles the working directory
 * first, then brings up SDL, the platform layer and the render device in that order. The states
 * call the game's step hook through RunBootStep and ask for their successor through RequestOnce.
 * Phases 2, 5 and 6 hold the sequence for as long as their step returns false, while the results
 * of phases 1 and 4 are ignored. The packs taken in EnterGlobalServices stay with this object
 * until its destructor.
 */
#include "qzBootWorld.h"

#include <SDL.h>

#include "qzAssert.h"
#include "qzBackgroundTask.h"
#include "qzConsole.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSystem.h"

namespace {
const char* const kDataFolders[] = {"data", "../data", "PC/data/"};
constexpr const char* kGlobalVideoPakName = "global_vram.pak";
constexpr const char* kGlobalFreePakName = "global_free.pak";

void* AcquirePak(const char* name) {
    const qzAppPakHooks& hooks = qzApp::Get().m_pakHooks;
    return hooks.m_acquire ? hooks.m_acquire(name) : nullptr;
}

void ReleasePak(void*& pak) {
    const qzAppPakHooks& hooks = qzApp::Get().m_pakHooks;
    if (pak && hooks.m_release) hooks.m_release(pak);
    // The caller's pointer is cleared even when no release hook is set, so a second call on the
    // same member does nothing.
    pak = nullptr;
}
}  // namespace

qzBootWorld::qzBootWorld() {
    m_stateMachine.RequestState(kState_GlobalServices);
    qzApp& app = qzApp::Get();
    app.InitSteam();

    // SDL allocates this string, so it must go back through SDL_free. With a base folder set it
    // stays null, which SDL_free accepts, and s_baseFolder itself is never freed here.
    char* executableFolder = s_baseFolder ? nullptr : SDL_GetBasePath();
    const bool ok = EnterDataDirectory(s_baseFolder ? s_baseFolder : executableFolder);
    SDL_free(executableFolder);
    QZ_ASSERT(ok, "no \"data\", \"../data\" or \"PC/data/\" beside the executable\n");

    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int videoResult = SDL_Init(SDL_INIT_VIDEO);
    SDL_SetEventFilter(qzApp::OnSdlEvent, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    QZ_ASSERT_TEXT(videoResult == 0, "NULL", "Error Booting SDL: %s", SDL_GetError());
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        QZ_WARNING("Error Booting SDL Controller - Game pads will not work!! - %s", SDL_GetError());
    }
    // Controllers are polled, not evented.
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);

    qzPlatform::Get().Init();
    // The game's edition hook runs before the window exists: it chooses the window's title.
    app.CallEarlyInit();
    (new qzRenderDevice())->Init();
    qzBackgroundTask::Get();
    // Box2D 2.4.1 allocates through its own b2Alloc_Default; its allocations are not routed here.
    qzRenderPass* clearPass = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clearPass->m_clearColourFlag = 1;
    clearPass->SetClearColour(kOpaqueBlack);
}

qzBootWorld::~qzBootWorld() {
    ReleasePak(m_globalFreePak);
    ReleasePak(m_globalVideoPak);
}

bool qzBootWorld::EnterDataDirectory(const char* folder) {
    // The result is not checked: if the change fails, the candidates are tried from the current
    // directory, as they are for a null folder.
    if (folder) qzSystemSetCurrentDirectory(folder);
    for (const char* candidate : kDataFolders) {
        if (qzSystemSetCurrentDirectory(candidate)) return true;
    }
    return false;
}

void qzBootWorld::Update(float dt) {
    m_lastDt = dt;
    m_stateMachine.Update(dt);
    qzWorld::Update(dt);
}

void qzBootWorld::RequestOnce(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

bool qzBootWorld::RunBootStep(int32_t phase) {
    bool (*bootStep)(int32_t) = qzApp::Get().m_callbacks.m_bootStep;
    // Without a hook each phase counts as done, so the states still run through to kState_Done.
    return !bootStep || bootStep(phase);
}

void qzBootWorld::EnterGlobalServices() {
    qzApp& app = qzApp::Get();
    app.LoadGlobalPak();
    m_globalVideoPak = AcquirePak(kGlobalVideoPakName);
    m_globalFreePak = AcquirePak(kGlobalFreePakName);
    qzConsole::Init();
    new qzInput();
    for (int slot = 0; slot < qzApp::kRecorderSlots; ++slot) {
        app.m_recorders[slot] = nullptr;
        app.m_recorderActive[slot] = 0;
        app.m_recorderActiveLastFrame[slot] = 0;
    }
}

void qzBootWorld::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_GlobalServices:
        EnterGlobalServices();
        RequestOnce(kState_Phase1);
        break;
    case kState_Phase1:
        RunBootStep(1);
        RequestOnce(kState_Phase2);
        break;
    case kState_Phase2:
        // The step is tried once on entry. If it returns false, no state is requested and
        // OnStateUpdate tries it again, so the game's phase 2 step must accept repeated calls.
        if (RunBootStep(2)) RequestOnce(kState_Phase4);
        break;
    case kState_Phase3:
        RunBootStep(3);
        RequestOnce(kState_Phase4);
        break;
    case kState_Phase4:
        RunBootStep(4);
        RequestOnce(kState_Phase5);
        break;
    default:
        break;
    }
}

void qzBootWorld::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
    case kState_Phase2:
        if (RunBootStep(2)) RequestOnce(kState_Phase4);
        break;
    case kState_Phase5:
        // Phase 5, like phase 6, has no case in OnStateEnter, so its step first runs from an
        // update.
        if (RunBootStep(5)) RequestOnce(kState_Phase6);
        break;
    case kState_Phase6:
        if (RunBootStep(6)) RequestOnce(kState_Done);
        break;
    default:
        break;
    }
}
