#include "framework/SaveManager.h"

#include "qzAssert.h"
#include "qzFileReader.h"
#include "framework/SaveTransfer.h"
#include "qzMain.h"

namespace {
// Both are built by static initialisation, before main.
SaveManager s_saveManager;
SaveTransfer s_saveTransfer;
}  // namespace

void SaveManager::Init() {
    qzLog("SaveManager::Init()\n");
    qzFileReader::InitSaveFolder();
    m_initialised = 1;
}

void SaveManager::RequestLoad(bool force) {
    if (!force && (m_loadRequested || m_loadFinished)) return;
    m_loadRequested = 1;
    m_loadFinished = 0;
    FinishLoad(0);
}

void SaveManager::FinishLoad(int32_t status) {
    // The status is set before the request clears, so whoever sees the load finished sees its status.
    m_loadStatus = status;
    m_loadRequested = 0;
    m_loadFinished = 1;
}

void SaveManager::CreateSavingIndicator() { m_indicator = 1; }

void SaveManager::TickSavingIndicator(float dt) {
    m_indicatorTimer -= dt;
    if (m_indicatorTimer < 0.0f) m_indicatorTimer = 0.0f;
    qzApp::Get().m_saveIdle = m_pendingJobs == 0 ? 1 : 0;
}

void SaveManager::DestroySavingIndicator() { m_indicator = 0; }
