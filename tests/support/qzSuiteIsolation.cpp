// Suites that share a process (the shard entries of tests/qzTestEntries.cmake) must each find the process as a
// process of their own would show it. Each suite therefore ends by putting back the process-wide values it found
// when it started: the platform's language and Steam flags, the world manager's states, the active save record,
// the save file's global block, the session's name codes, values and card-ability levels, the installed edition, the achievement queue's switches and hooks and the
// console's commands (fonts go with the render device of the test that loaded them, support/qzRenderTestEnv.cpp;
// the glyph pools a game's shutdown leaves come back below).
// Messages logged once per process log again in each test.
// A suite that needs more than these keeps its own process (tests/support/qzOwnProcess.h).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "qzAssert.h"
#include "qzConsole.h"
#include "qzFont.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzWorldManager.h"
#include "battle/BattleManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/Installation.h"

namespace {
class qzSuiteIsolation : public ::testing::EmptyTestEventListener {
    // A test that checks a message is logged once sees it logged whatever ran before it.
    void OnTestStart(const ::testing::TestInfo& /*test*/) override { qzForgetLoggedOnce(); }
    // A game's shutdown destroys every font but leaves the glyph pools marked as released and the alternates
    // registered, so the next boot of the process would stop at its first glyph: a process whose fonts are all
    // gone gets its pools back, after a test (a test that boots and shuts down a game) and after a suite (whose
    // game shuts down in its TearDownTestSuite).
    void OnTestEnd(const ::testing::TestInfo& /*test*/) override { ReclaimFontPools(); }
    static void ReclaimFontPools() {
        if (qzFont::s_deletedGlyphs && qzFont::GetFonts().IsEmpty()) qzFont::ResetPoolsForTests();
    }
    void OnTestSuiteStart(const ::testing::TestSuite& /*suite*/) override {
        m_platform.emplace(qzPlatform::Get());
        m_currentState = qzWorldManager::s_currentState;
        m_pendingState = qzWorldManager::s_pendingState;
        m_previousState = qzWorldManager::s_previousState;
        m_globalBlock = SaveData::GetGlobalBlock();
        m_edition = Installation::GetEdition();
        m_crownedStory = Installation::HasCrownedStory();
        m_activeRecord.reset();
        if (SaveManager* save = SaveManager::GetIfExists()) m_activeRecord = save->GetActiveRecord();
        m_session.reset();
        if (SessionManager* session = SessionManager::GetIfExists()) {
            m_session = Session{};
            std::memcpy(m_session->nameCodes, session->m_nameCodes, sizeof(m_session->nameCodes));
            std::memcpy(m_session->values, session->m_sessionValues, sizeof(m_session->values));
            std::memcpy(m_session->abilityLevels, session->m_cardAbilityLevels, sizeof(m_session->abilityLevels));
            m_session->active = session->m_nameCodesActive;
        }
        m_consoleWasUp = qzConsole::IsInitialised();
        m_queue = qzNotificationQueue::GetIfExists();
        if (m_queue) m_queueHooks = Hooks{m_queue->m_enabled, m_queue->m_reportToSteam, m_queue->m_gate,
                                         m_queue->m_isUnlocked, m_queue->m_drained, m_queue->m_notify};
    }
    void OnTestSuiteEnd(const ::testing::TestSuite& /*suite*/) override {
        ReclaimFontPools();
        qzPlatform::Get() = *m_platform;
        qzWorldManager::s_currentState = m_currentState;
        qzWorldManager::s_pendingState = m_pendingState;
        qzWorldManager::s_previousState = m_previousState;
        SaveData::GetGlobalBlock() = m_globalBlock;
        Installation::SetEdition(m_edition);
        Installation::SetCrownedStory(m_crownedStory);
        SaveManager* save = SaveManager::GetIfExists();
        if (save && m_activeRecord) save->GetActiveRecord() = *m_activeRecord;
        SessionManager* session = SessionManager::GetIfExists();
        if (session && m_session) {
            std::memcpy(session->m_nameCodes, m_session->nameCodes, sizeof(m_session->nameCodes));
            std::memcpy(session->m_sessionValues, m_session->values, sizeof(m_session->values));
            std::memcpy(session->m_cardAbilityLevels, m_session->abilityLevels, sizeof(m_session->abilityLevels));
            session->m_nameCodesActive = m_session->active;
        }
        // The versus session outlives every stage: a suite that entered a battle leaves it as a fresh process has it.
        BattleManager::ResetSession();
        for (uint8_t& flag : BattleManager::s_session.bPlayerRandomInput) flag = 0;
        // Commands registered without the console up stay on its list until a shutdown.
        if (!m_consoleWasUp) qzConsole::Shutdown();
        if (m_queue && m_queue == qzNotificationQueue::GetIfExists()) {
            m_queue->m_enabled = m_queueHooks.enabled;
            m_queue->m_reportToSteam = m_queueHooks.reportToSteam;
            m_queue->m_gate = m_queueHooks.gate;
            m_queue->m_isUnlocked = m_queueHooks.isUnlocked;
            m_queue->m_drained = m_queueHooks.drained;
            m_queue->m_notify = m_queueHooks.notify;
        }
    }

    struct Hooks {
        uint8_t enabled = 1;
        uint8_t reportToSteam = 1;
        qzNotificationQueue::GateFn gate = nullptr;
        qzNotificationQueue::UnlockedFn isUnlocked = nullptr;
        qzNotificationQueue::DrainedFn drained = nullptr;
        qzNotificationQueue::NotifyFn notify = nullptr;
    };

    std::optional<qzPlatform> m_platform;
    int32_t m_currentState = 0;
    int32_t m_pendingState = 0;
    int32_t m_previousState = 0;
    SaveGlobalBlock m_globalBlock;
    int32_t m_edition = 0;
    bool m_crownedStory = false;
    std::optional<SaveSlotRecord> m_activeRecord;
    struct Session {
        uint8_t nameCodes[SessionManager::kNameCodeBytes] = {};
        int32_t values[3] = {};
        int32_t abilityLevels[SessionManager::kCard_Abilities_Count] = {};
        uint8_t active = 1;
    };
    std::optional<Session> m_session;
    bool m_consoleWasUp = false;
    qzNotificationQueue* m_queue = nullptr;
    Hooks m_queueHooks;
};

// Before main: gtest_main runs the tests, and listeners must be in place before the first suite starts.
const bool s_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new qzSuiteIsolation);
    return true;
}();
}  // namespace
