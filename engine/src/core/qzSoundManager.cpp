/*
 * Keeps the initialised and paused flags and counts releases and event system updates.
 */
#include "qzSoundManager.h"

qzSoundManager& qzSoundManager::Get() {
    // The parentheses matter: they zero the members, which have no initialisers of their own.
    static qzSoundManager* s_manager = new qzSoundManager();
    return *s_manager;
}

void qzSoundManager::Init() { m_initialised = 1; }

void qzSoundManager::Release() {
    ++m_releaseCount;
    m_initialised = 0;
}

void qzSoundManager::SetPausedAll(bool paused) {
    const uint8_t value = paused ? 1 : 0;
    if (value == m_pausedAll) return;
    m_pausedAll = value;
}

void qzSoundManager::UpdateEventSystem() { ++m_eventSystemUpdateCount; }
