#pragma once
// Builds the level object of an ObjectType: the class of the type, constructed with the caller's data and the
// type's constants. The hero comes through PLAYER, which picks the hero class by PlayerType and, in two-player
// play, also builds the second hero. Holds no state.
#include <cstdint>

#include "qzVec3.h"

class qzEntity;
class qzEnv;
class Player;
class qzSpawnPoint;
class tqEnv;

class ObjectFactory {
public:
    // managed: 1 when an endless spawner builds one of its own objects. The spawn point may be null for callers
    // other than spawn points. Null for types that build nothing, for types outside 1 to 321 and when memory
    // runs out; the caller links the result into the entity tree.
    static qzEntity* Create(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType, const qzVec3& position,
                            const qzVec3& scale, float rotation, int32_t layerIndex, int32_t managed);
    // The spawn manager's hook: its environments are gameplay environments.
    // Whether a level node of the type builds an object (outside the table or a type made only by its owner:
    // no), and for a spawner the type it makes (0 for other types). Asks the same switch as Create without
    // constructing anything, so it needs no environment.
    static bool BuildsObject(int32_t objectType, int32_t* spawnedType = nullptr);
    static qzEntity* CreateForSpawn(qzEnv* env, qzSpawnPoint* spawnPoint, uint32_t objectType,
                                    const qzVec3& position, const qzVec3& scale, float rotation,
                                    int32_t layerIndex, int32_t managed);

private:
    static qzEntity* CreateHero(tqEnv* env, qzSpawnPoint* spawnPoint, qzVec3 position, const qzVec3& scale);
    static qzEntity* CreateOfType(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType,
                                  const qzVec3& position, const qzVec3& scale, float rotation,
                                  int32_t layerIndex);
};

// The hero class of a PlayerType; any value other than 1 to 3 builds the armoured hero.
Player* CreatePlayer(int32_t playerType, int32_t playerIndex, tqEnv* env, qzSpawnPoint* spawnPoint,
                     const qzVec3& position, const qzVec3& scale);
