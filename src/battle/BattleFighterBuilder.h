#pragma once
// The fighter class of a versus character: the wiring on top, which knows every fighter class, installs the
// builder (BattleManager::s_fighterBuilder); a character it has no class for fights as the generic fighter.
#include <cstdint>

#include "qzVec3.h"

class Player;
class qzSpawnPoint;
class tqEnv;
struct BattleFighterDesc;

// The fighter of characterId at position, or null for a character without a class of its own.
using BattleFighterBuilder = Player* (*)(int32_t characterId, tqEnv* env, qzSpawnPoint* point, const char* bank,
                                         const BattleFighterDesc& desc, int32_t slot, const qzVec3& position,
                                         const qzVec3& size, int32_t paletteId);
