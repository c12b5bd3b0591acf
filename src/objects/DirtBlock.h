#pragma once
// Built by the object factory for DIRT_BLOCK (3), DIRT_BLOCK_SMALL (4), BOMB_BLOCK (50), BOMB_BLOCK_SMALL (51),
// DIRT_BLOCK_DOUBLE (66), DIRT_BLOCK_DOUBLE_SMALL (67), OBSIDIAN_BLOCK (68), OBSIDIAN_BLOCK_SMALL (69), PUYO_BLOCK
// (70), PUYO_BLOCK_SMALL (71), SAND_BLOCK (73), SAND_BLOCK_SMALL (74), BUBBLE_BLOCK (77), BUBBLE_BLOCK_SMALL (78),
// ONEWAY_BLOCK (229), DIRT_BLOCK_DOUBLE_TARGETABLE (255), GOO_BLOCK (263), GOO_BLOCK_SMALL (264).
#include <cstdint>

#include "stage/LevelObject.h"

class DirtBlock : public LevelObject {
public:
    DirtBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t blockKind, int32_t smallFlag,
              int32_t reserved0)
        : LevelObject("DirtBlock", env, spawnPoint, position),
          m_blockKind(blockKind),
          m_smallFlag(smallFlag),
          m_reserved0(reserved0) {}

    int32_t m_blockKind;
    int32_t m_smallFlag;
    int32_t m_reserved0;
};
