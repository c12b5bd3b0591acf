#include "stage/LevelObject.h"

#include "stage/tqEnv.h"

LevelObject::LevelObject(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                         const qzVec3& scale, float rotation, int32_t layerIndex)
    : qzEntity(env, spawnPoint), m_className(className), m_layerIndex(layerIndex) {
    m_transform.m_position = position;
    m_transform.m_scale = scale;  // the sign of x is the facing
    m_transform.m_rotation = rotation;
}
