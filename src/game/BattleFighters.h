#pragma once
// The versus fighters' classes by character: the one place that knows every fighter class. Install hands the
// builder to the battle (BattleManager::s_fighterBuilder); the game installs it at start-up.
#include <cstdint>

#include "battle/BattleFighterBuilder.h"

class BattleFighters {
public:
    static void Install();
    // The fighter class of characterId, or null for one that fights as the generic fighter.
    static Player* Create(int32_t characterId, tqEnv* env, qzSpawnPoint* point, const char* bank,
                          const BattleFighterDesc& desc, int32_t slot, const qzVec3& position, const qzVec3& size,
                          int32_t paletteId);
};
