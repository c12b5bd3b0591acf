#include "qzSoundManager.h"

#include "qzAssert.h"
#include "qzSoundScene.h"

qzSoundManager& qzSoundManager::Get() {
    static qzSoundManager* s_manager = new qzSoundManager();
    return *s_manager;
}

void qzSoundManager::Init() { m_initialised = 1; }

void qzSoundManager::Init(const char*, int32_t sceneCount, int32_t) {
    QZ_ASSERT(sceneCount >= 0);
    delete[] m_scenes;
    m_sceneCount = sceneCount;
    m_scenes = new qzSoundScene[sceneCount];
    m_initialised = 1;
}

qzSoundScene* qzSoundManager::GetScene(int32_t scene) {
    QZ_ASSERT(scene < m_sceneCount);
    return &m_scenes[scene];
}

void qzSoundManager::LoadGroup(const char*) {}

bool qzSoundManager::IsGroupLoaded(const char*) const { return true; }

void qzSoundManager::Release() {
    ++m_releaseCount;
    m_initialised = 0;
    m_sceneCount = 0;
    delete[] m_scenes;
    m_scenes = nullptr;
}

void qzSoundManager::SetPausedAll(bool paused) {
    const uint8_t value = paused ? 1 : 0;
    if (value == m_pausedAll) return;
    m_pausedAll = value;
}

void qzSoundManager::UpdateEventSystem() { ++m_eventSystemUpdateCount; }
