#include "towns/DumbrilKing.h"

#include "media/DialogueManager.h"

DumbrilKing* DumbrilKing::s_instance = nullptr;

DumbrilKing::DumbrilKing(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("DumbrilKing", env, spawnPoint, position) {
    s_instance = this;
}

DumbrilKing::~DumbrilKing() {
    if (s_instance == this) s_instance = nullptr;
}

bool DumbrilKing::IsReady() const {
    return DialogueManager::Get().IsFinished() && m_state == kStateDancing;
}
