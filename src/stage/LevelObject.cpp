/*
 * Sets up level-placed entities and gives them two helpers that accept a missing spawn point: one
 * logs without the node's details, the other falls back to the platform's current position.
 */
#include "stage/LevelObject.h"

#include <cstdarg>
#include <cstdio>

#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzSpawnPoint.h"

void LogLevelNode(const qzSpawnPoint* node, const char* format, ...) {
    // Longer messages are cut to 255 characters and still terminated by vsnprintf.
    char message[256];
    va_list args;
    va_start(args, format);
    // The caller's arguments are formatted first, so the finished text can follow the node's
    // details as one %s.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (node) {
        qzLog("Level node %08x (type %u at %.2f, %.2f): %s\n", node->m_nameHash, node->m_objectType,
              node->m_record.m_x, node->m_record.m_y, message);
    } else {
        qzLog("Level object without a node: %s\n", message);
    }
}

LevelObject::LevelObject(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                         const qzVec3& scale, float rotation, int32_t layerIndex)
    : qzEntity(env, spawnPoint), m_className(className), m_layerIndex(layerIndex) {
    m_transform.m_position = position;
    m_transform.m_scale = scale;  // the sign of x is the facing
    m_transform.m_rotation = rotation;
}

qzVec3 PlatformSpawnPosition(const qzEntity* platform) {
    const qzSpawnPoint* point = platform->m_spawnPoint;
    return point ? point->GetSpawnPosition() : platform->GetPosition();
}
