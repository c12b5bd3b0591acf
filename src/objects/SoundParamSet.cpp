/*
 * Sends one music parameter to the world, once, either at the first chance or when the camera
 * target has passed the node. Update keeps asking IsDue until Fire succeeds and sets m_done. In
 * the village, with one player type, the same value also dims the controller light.
 */
#include "objects/SoundParamSet.h"

#include <algorithm>
#include <cstdlib>

#include "media/ControllerLight.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzEntityBody.h"
#include "qzGameCamera.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

SoundParamSet::SoundParamSet(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("SoundParamSet", env, spawnPoint, position) {
    m_cullMode = 2;
    if (!spawnPoint) return;
    if (const char* index = spawnPoint->GetProperty("INDEX")) m_index = std::atoi(index);
    if (const char* value = spawnPoint->GetProperty("VALUE")) m_value = float(std::atof(value));
    // Only the presence of the position keys counts; their values are not read.
    m_useY = spawnPoint->GetProperty("POS_Y") != nullptr;
    m_useX = spawnPoint->GetProperty("POS_X") != nullptr;
}

uint32_t SoundParamSet::DimmedColour(uint32_t colour, float value) {
    const int32_t k = int32_t(value * kDimPerUnit);
    uint32_t out = 0xff000000u;
    for (uint32_t i = 0; i < 3; ++i) {
        // Each of the three low bytes loses k and stops at 0: with k = 40, 200 becomes 160 and 30
        // becomes 0. The top byte is always 0xff.
        const int32_t channel = std::clamp(int32_t((colour >> (8 * i)) & 0xffu) - k, 0, 255);
        out |= uint32_t(channel) << (8 * i);
    }
    return out;
}

// With both keys the camera passing in x decides: a node given both would otherwise never fire.
bool SoundParamSet::IsDue() const {
    if (!m_useX && !m_useY) return true;
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return false;
    const qzVec3 at = m_physics ? m_physics->GetPosition() : GetPosition();
    // The test is strict, so a camera target exactly level with the node does not fire it yet.
    if (m_useX) return at.x < camera->GetTarget().x;
    return at.y < camera->GetTarget().y;
}

void SoundParamSet::Fire() {
    tqWorld* world = tqWorld::GetIfExists();
    if (!world || !world->HasMusic()) return;  // tried again next update
    world->SetMusicParameter(m_index, m_value);
    // Set only after the parameter is sent, so a world without music leaves the node waiting.
    m_done = true;
    if (qzWorldManager::s_currentState == GAMESTATE_VILLAGE &&
        SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_TOLVIN) {
        ControllerLight::SetAll(DimmedColour(ControllerLight::GetDefault(), m_value));
    }
}

void SoundParamSet::Update(float dt) {
    if (!m_done && IsDue()) Fire();
    qzEntity::Update(dt);
}
