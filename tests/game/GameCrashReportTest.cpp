/*
 * Drives the game's crash-report start-up and exit against a fake library whose entry points log
 * each call and copy what they are given. Attaching resolves the entry points by name through
 * FakeLookup, the two start-up steps then initialise the library, and the exit step polls until it
 * is ready. When no library is attached, an exception handler is installed as a fallback, and the
 * tests probe it by raising codes. The reporter keeps its state in statics, so the fixture
 * detaches the fake and restores the sleep function after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "game/Game.h"
#include "qzExceptionHandler.h"

namespace {
// A stand-in crash-report library: records every call it receives.
struct FakeLibrary {
    std::vector<std::string> calls;
    std::vector<std::string> missing;  // entry points it does not export
    int versionResult = 1;
    int initResult = 1;
    // How many times IsReadyToExit answers "not ready" before it answers "ready".
    int notReadyPolls = 0;
    CrashReportAppRecord lastApp = {};
    bool lastHadSettings = false;
    CrashReportHandlerSettings lastSettings = {};
    int lastFlags = 0;
};
// The entry points get no context argument, so they find the current fake through this pointer. It
// must be set before any of them is called.
FakeLibrary* g_fake = nullptr;

int FakeInit(CrashReportAppRecord* app, CrashReportHandlerSettings* settings, int flags) {
    g_fake->calls.push_back(settings ? "InitCrashRpt(settings)" : "InitCrashRpt(none)");
    // Copied by value, so a test can read the record after the caller's own has gone.
    g_fake->lastApp = *app;
    g_fake->lastHadSettings = settings != nullptr;
    if (settings) g_fake->lastSettings = *settings;
    g_fake->lastFlags = flags;
    return g_fake->initResult;
}
int FakeReady() {
    g_fake->calls.push_back("IsReadyToExit");
    // With notReadyPolls at 2 the answers are 0, 0, 1. The count then goes below zero and the
    // answer stays 1.
    return g_fake->notReadyPolls-- > 0 ? 0 : 1;
}
int FakeVersion(CrashReportAppRecord* app) {
    g_fake->calls.push_back("GetVersionFromApp");
    // Fills in a version only on success, so a test can tell the executable's version from the
    // default one.
    if (g_fake->versionResult) app->m_version[0] = 7;
    return g_fake->versionResult;
}
void FakeUnused() { g_fake->calls.push_back("unused entry"); }

void* FakeLookup(void* context, const char* name) {
    FakeLibrary* fake = static_cast<FakeLibrary*>(context);
    // Checked first, so a name listed as missing is not found even if the fake implements it.
    for (const std::string& m : fake->missing)
        if (m == name) return nullptr;
    if (std::strcmp(name, "InitCrashRpt") == 0) return reinterpret_cast<void*>(FakeInit);
    if (std::strcmp(name, "IsReadyToExit") == 0) return reinterpret_cast<void*>(FakeReady);
    if (std::strcmp(name, "GetVersionFromApp") == 0) return reinterpret_cast<void*>(FakeVersion);
    // Any other name still resolves, because one missing entry point makes the whole library count
    // as absent. A call to one of these would show up in the log as "unused entry".
    return reinterpret_cast<void*>(FakeUnused);
}

std::string Join(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : ", ") + c;
    return out;
}

// Runs the start-up sequence against the fake, as the static initialiser runs it against the library.
void StartWith(FakeLibrary& fake) {
    g_fake = &fake;
    // The first step is skipped when attaching fails, but CrashReporterStart runs either way and
    // must cope with having no library.
    if (Game::CrashReporterAttach(FakeLookup, &fake)) Game::CrashReporterInitFromApp();
    Game::CrashReporterStart();
}

// The waits between polls, counted instead of slept.
int g_sleeps = 0;
float g_slept = 0.0f;
void CountSleep(float seconds) {
    ++g_sleeps;
    g_slept += seconds;
}

class GameCrashReport : public ::testing::Test {
protected:
    void SetUp() override {
        // These counters are globals and would otherwise carry over from the test before.
        g_sleeps = 0;
        g_slept = 0.0f;
        Game::SetCrashReporterSleep(CountSleep);
    }
    // Back to "no library" so the exit-time wait of the static start never calls a fake.
    void TearDown() override {
        // The fake is a local of the test body and is gone by now, so nothing may call into it any
        // more.
        Game::CrashReporterAttach(nullptr, nullptr);
        Game::SetCrashReporterSleep(nullptr);
    }
};
}  // namespace

TEST_F(GameCrashReport, AbsentLibraryInstallsOnlyTheFallbackHandler) {
    EXPECT_FALSE(Game::CrashReporterInit());
    EXPECT_FALSE(Game::IsCrashReporterAvailable());
    EXPECT_FALSE(Game::IsCrashReporterInitialised());
    EXPECT_TRUE(Game::IsCrashReporterHandlerInstalled());
    EXPECT_FALSE(Game::CrashReporterInitFromApp());
    Game::CrashReporterStart();
    EXPECT_FALSE(Game::IsCrashReporterInitialised());

    // The fallback answers this one code and lets execution continue. The access violation code on
    // the next line is passed on to other handlers.
    EXPECT_EQ(qzExceptionRaise(0xCCE17000u), kExceptionContinueExecution);
    EXPECT_EQ(qzExceptionRaise(0xC0000005u), kExceptionContinueSearch);
    // With no library there is nothing to wait for, but this call also removes the fallback
    // handler.
    Game::CrashReporterWaitReady();
    EXPECT_FALSE(Game::IsCrashReporterHandlerInstalled());
    EXPECT_EQ(qzExceptionRaise(0xCCE17000u), kExceptionContinueSearch) << "handler still answers after exit";
}

TEST_F(GameCrashReport, RestartKeepsOneFallbackHandler) {
    Game::CrashReporterInit();
    Game::CrashReporterInit();
    // Removes one handler. If the second Init had added another, it would still answer the code
    // raised below.
    Game::CrashReporterWaitReady();
    EXPECT_EQ(qzExceptionRaise(0xCCE17000u), kExceptionContinueSearch) << "a second handler was left installed";
}

TEST_F(GameCrashReport, LibraryIsCalledInStartUpOrderThenAtExit) {
    FakeLibrary fake;
    fake.notReadyPolls = 2;
    StartWith(fake);
    EXPECT_TRUE(Game::IsCrashReporterAvailable());
    EXPECT_FALSE(Game::IsCrashReporterHandlerInstalled());
    EXPECT_TRUE(Game::IsCrashReporterInitialised());
    Game::CrashReporterWaitReady();
    // The first step asks for the version and initialises with settings, and the second
    // initialises again without them. Two "not ready" answers make three polls with two sleeps
    // between them.
    EXPECT_EQ(Join(fake.calls),
              "GetVersionFromApp, InitCrashRpt(settings), InitCrashRpt(none), IsReadyToExit, IsReadyToExit, IsReadyToExit");
    EXPECT_EQ(g_sleeps, 2) << "one wait after each answer of not ready";
}

TEST_F(GameCrashReport, RecordsCarryTheProductAndVersion) {
    FakeLibrary fake;
    // Set by hand because StartWith would run both steps at once, and the record has to be read
    // between them.
    g_fake = &fake;
    ASSERT_TRUE(Game::CrashReporterAttach(FakeLookup, &fake));

    ASSERT_TRUE(Game::CrashReporterInitFromApp());
    const CrashReportAppRecord& app = fake.lastApp;
    EXPECT_EQ(app.m_size, sizeof(CrashReportAppRecord));
    ASSERT_NE(app.m_appId, nullptr);
    EXPECT_EQ(std::strlen(app.m_appId), 36u);
    EXPECT_EQ(app.m_prefix, nullptr);
    EXPECT_EQ(std::wcscmp(app.m_appName, L"Tolvin Ostrel"), 0);
    EXPECT_EQ(std::wcscmp(app.m_company, L"Fennick Lane Games"), 0);
    EXPECT_EQ(app.m_version[0], 7) << "version from the executable";
    // The OR is 0 only if all three parts are 0.
    EXPECT_EQ(app.m_version[1] | app.m_version[2] | app.m_version[3], 0);
    EXPECT_EQ(app.m_further[0] | app.m_further[1], 0u);
    EXPECT_EQ(fake.lastFlags, 1);
    ASSERT_TRUE(fake.lastHadSettings);
    static_assert(sizeof(CrashReportHandlerSettings) == 44);
    uint8_t bytes[44];
    // Compared byte by byte, so fields without a check of their own are covered too. The array's
    // unlisted bytes are zero: only byte 0, the size of 44, and byte 8 are set.
    std::memcpy(bytes, &fake.lastSettings, sizeof(bytes));
    uint8_t expected[44] = {44, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 44; ++i) EXPECT_EQ(bytes[i], expected[i]) << "handler settings byte " << i;

    fake.versionResult = 0;
    Game::CrashReporterInitFromApp();
    EXPECT_EQ(fake.lastApp.m_version[0], 1) << "version when the executable gives none";

    // The second step sends a fixed version of its own, not the executable's, and passes no
    // settings.
    Game::CrashReporterStart();
    EXPECT_EQ(fake.lastApp.m_version[0], 25271);
    EXPECT_FALSE(fake.lastHadSettings);
}

TEST_F(GameCrashReport, FailedInitialisationIsRemembered) {
    FakeLibrary fake;
    fake.initResult = 0;
    StartWith(fake);
    // Available and initialised are separate answers: the library was found and called, but it
    // reported failure.
    EXPECT_TRUE(Game::IsCrashReporterAvailable());
    EXPECT_FALSE(Game::IsCrashReporterInitialised());
}

TEST_F(GameCrashReport, LibraryMissingAnEntryPointIsNeverCalled) {
    // Takes away one entry point at a time, including SendReport and GetVersionFromFile, which the
    // start-up does not call. Each gap alone must keep the whole library unused, so the log stays
    // empty.
    for (const char* name : {"InitCrashRpt", "SendReport", "GetVersionFromFile", "IsReadyToExit"}) {
        SCOPED_TRACE(name);
        FakeLibrary fake;
        fake.missing = {name};
        StartWith(fake);
        Game::CrashReporterWaitReady();
        EXPECT_FALSE(Game::IsCrashReporterAvailable());
        EXPECT_FALSE(Game::IsCrashReporterInitialised());
        EXPECT_EQ(Join(fake.calls), "");
    }
}

TEST_F(GameCrashReport, ExitDoesNotWaitForeverOnTheLibrary) {
    FakeLibrary fake;
    // Far more than the wait will ask for, so only the reporter's own limit can end the loop.
    fake.notReadyPolls = 1000000;
    StartWith(fake);
    // Drops the start-up calls so that the size below counts polls alone.
    fake.calls.clear();
    Game::CrashReporterWaitReady();
    EXPECT_EQ(fake.calls.size(), 50u) << "IsReadyToExit is asked every 100 ms for 5 s";
    EXPECT_EQ(g_sleeps, 50);
    // 50 sleeps of 0.1 s make 5 s. The tolerance allows for rounding over fifty float additions.
    EXPECT_NEAR(g_slept, 5.0f, 1e-4f);
}
