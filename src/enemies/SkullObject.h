#pragma once
// Built by the object factory for SKULL_OBJECT (132): a loose skeleton head. Its kind (1 heavy, 2 unbreakable,
// set by the node's "TYPE") is what the weighted platform reads. (Its flight and hits come with its own issue.)
#include <cstdint>

#include "stage/LevelObject.h"

class SkullObject : public LevelObject {
public:
    enum : int32_t { kKindPlain = 0, kKindHeavy = 1, kKindUnbreakable = 2 };
    static constexpr int32_t kNodePalette = 48;

    // With a spawn node the palette is 48 and "TYPE" may set the kind.
    SkullObject(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t facingLeft, int32_t palette,
                int32_t kind);

    int32_t m_facingLeft;
    int32_t m_palette;
    int32_t m_kind;
};
