/*
 * Brings up the optional crash-report library during static initialisation and waits for it at
 * exit. The library is loaded and its entry points resolved by name; either all of them are kept
 * in s_crash or none, and in the second case a fallback exception handler is installed. Later
 * steps call through Entry, whose null answer makes them do nothing. The wait registered with
 * atexit gives the library a bounded time to finish, then removes the handler.
 */
#include <cstdlib>
#include <cstring>

#include "game/Game.h"
#include "qzExceptionHandler.h"
#include "qzLibrary.h"
#include "qzThread.h"

namespace {
const char* const kCrashReportLibrary = "libcrashrpt.so";
const char* const kCrashReportAppId = "5f0c9e3a-7b21-4d86-a3c4-1e9b2f6d8a57";
const wchar_t* const kCrashReportAppName = L"Tolvin Ostrel";
const wchar_t* const kCrashReportCompany = L"Fennick Lane Games";
constexpr uint16_t kCrashReportFixedVersion = 25271;
// Must equal the size of CrashReportHandlerSettings: 3 * 4 + 32 = 44.
constexpr uint32_t kCrashReportHandlerSettingsSize = 44;
// The library marks exceptions it raises itself with this code; execution continues past them.
constexpr uint32_t kCrashReportOwnException = 0xCCE17000u;
// IsReadyToExit is asked every 100 ms, at most this often, so a stuck library cannot hold the exit.
constexpr int kReadyToExitPolls = 50;
// Fifty polls with 0.1 seconds of sleep each add up to at most about five seconds of sleeping at
// exit.
constexpr float kReadyToExitPollSeconds = 0.1f;

// Same order as CrashReportEntry, which indexes both this table and s_crash.entries.
const char* const kEntryNames[kCrashReport_EntryCount] = {
    "InitCrashRpt",   "SendReport",           "IsReadyToExit",        "SetCustomInfo",     "AddUserInfoToReport",
    "RemoveUserInfoFromReport", "AddFileToReport", "RemoveFileFromReport", "GetVersionFromApp", "GetVersionFromFile",
};

struct CrashReportState {
    bool available;
    bool initialised;
    void* handler;  // the installed fallback handler, or null
    void* library;
    void* entries[kCrashReport_EntryCount];
};
CrashReportState s_crash;
Game::SleepFn s_crashSleep = &qzThread::Sleep;

template <typename Fn>
Fn Entry(CrashReportEntry entry) {
    // Fn has to match the real signature of the entry, as nothing checks the cast.
    return reinterpret_cast<Fn>(s_crash.entries[entry]);
}

void FillAppRecord(CrashReportAppRecord& app) {
    // Zeroing first leaves the prefix null and all four version parts 0 for the caller to fill.
    std::memset(&app, 0, sizeof(app));
    app.m_size = sizeof(app);
    app.m_appId = kCrashReportAppId;
    app.m_appName = kCrashReportAppName;
    app.m_company = kCrashReportCompany;
}

void* FindInLibrary(void* library, const char* name) { return qzLibraryFind(library, name); }

void ForgetLibrary() {
    qzLibraryFree(s_crash.library);
    s_crash.library = nullptr;
}

// A static initialiser, so the crash reporter is up before the game's entry runs.
const bool s_crashReporterStarted = (Game::CrashReporterStaticInit(), true);
}  // namespace

bool Game::CrashReporterInit() {
    // The former library goes first; s_crash.library is set again only after every entry point was
    // found.
    ForgetLibrary();
    void* library = qzLibraryLoad(kCrashReportLibrary);
    // With no library the lookup is null, which takes CrashReporterAttach down its fallback path.
    const bool available = CrashReporterAttach(library ? FindInLibrary : nullptr, library);
    if (available)
        s_crash.library = library;
    else
        qzLibraryFree(library);
    return available;
}

bool Game::CrashReporterAttach(EntryLookup lookup, void* context) {
    // A handler left from an earlier start would otherwise stay registered with nobody to remove it.
    if (s_crash.handler) qzExceptionRemoveHandler(s_crash.handler);
    void* library = s_crash.library;
    std::memset(&s_crash, 0, sizeof(s_crash));
    // Kept across the clearing, since loading and freeing belong to CrashReporterInit and
    // ForgetLibrary, not to this method.
    s_crash.library = library;

    bool all = lookup != nullptr;
    for (int i = 0; lookup && i < kCrashReport_EntryCount; ++i) {
        s_crash.entries[i] = lookup(context, kEntryNames[i]);
        all = all && s_crash.entries[i];
    }
    // A library missing any entry point is not called at all.
    if (!all) std::memset(s_crash.entries, 0, sizeof(s_crash.entries));
    s_crash.available = all;
    if (!all) s_crash.handler = qzExceptionAddHandler(true, CrashReporterHandler);
    return all;
}

bool Game::CrashReporterInitFromApp() {
    auto getVersion = Entry<CrashReportVersionFn>(kCrashReport_GetVersionFromApp);
    auto init = Entry<CrashReportInitFn>(kCrashReport_InitCrashRpt);
    if (!getVersion || !init) return false;
    CrashReportAppRecord app;
    FillAppRecord(app);
    // A zero answer counts as no version read; the first part is then set to 1.
    if (!getVersion(&app)) app.m_version[0] = 1;
    CrashReportHandlerSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.m_size = kCrashReportHandlerSettingsSize;
    settings.m_mode = 1;
    s_crash.initialised = init(&app, &settings, 1) != 0;
    return s_crash.initialised;
}

void Game::CrashReporterStart() {
    CrashReportAppRecord app;
    FillAppRecord(app);
    app.m_version[0] = kCrashReportFixedVersion;
    auto init = Entry<CrashReportInitFn>(kCrashReport_InitCrashRpt);
    if (init) s_crash.initialised = init(&app, nullptr, 1) != 0;
}

long Game::CrashReporterHandler(const qzExceptionInfo* info) {
    // A null info is passed on to the next handler, like a foreign code.
    return info && info->m_code == kCrashReportOwnException ? kExceptionContinueExecution : kExceptionContinueSearch;
}

void Game::CrashReporterWaitReady() {
    auto ready = Entry<CrashReportReadyFn>(kCrashReport_IsReadyToExit);
    // Without the library, ready is null and the loop ends at once, with no delay at exit.
    for (int poll = 0; ready && poll < kReadyToExitPolls && !ready(); ++poll) s_crashSleep(kReadyToExitPollSeconds);
    if (s_crash.handler) {
        qzExceptionRemoveHandler(s_crash.handler);
        s_crash.handler = nullptr;
    }
}

void Game::SetCrashReporterSleep(SleepFn sleep) { s_crashSleep = sleep ? sleep : &qzThread::Sleep; }

void Game::CrashReporterStaticInit() {
    if (CrashReporterInit()) CrashReporterInitFromApp();
    // Registered whether or not the library loaded, because the fallback handler needs removing as
    // well.
    std::atexit(CrashReporterWaitReady);
    CrashReporterStart();
}

bool Game::IsCrashReporterAvailable() { return s_crash.available; }
bool Game::IsCrashReporterInitialised() { return s_crash.initialised; }
bool Game::IsCrashReporterHandlerInstalled() { return s_crash.handler != nullptr; }
