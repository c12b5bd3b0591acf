#pragma once
// The common start of every object a level places: an entity of the gameplay environment, standing at the
// position it was built for. Classes whose own behaviour has not come yet are this and nothing more; the class
// name tells them apart without RTTI.
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class tqEnv;

// Logs a fault of a level node's data, naming the node (name hash, object type, position) before the message.
void LogLevelNode(const qzSpawnPoint* node, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where a ridden platform's level node put it, or where it stands when it has no node: riders measure the place
// the level gave them from it, wherever the platform's path has taken it since.
qzVec3 PlatformSpawnPosition(const qzEntity* platform);

class LevelObject : public qzEntity {
public:
    static constexpr qzVec3 kUnitScale{1.0f, 1.0f, 1.0f};

    LevelObject(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                const qzVec3& scale = kUnitScale, float rotation = 0.0f, int32_t layerIndex = 0);

    const char* GetClassName() const { return m_className; }

    const char* m_className;
    int32_t m_layerIndex;  // of the level node; objects riding a moving layer follow it
};
