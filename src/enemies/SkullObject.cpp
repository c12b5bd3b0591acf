#include "enemies/SkullObject.h"

#include <cstring>

#include "qzSpawnPoint.h"

SkullObject::SkullObject(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t facingLeft,
                         int32_t palette, int32_t kind)
    : LevelObject("SkullObject", env, spawnPoint, position), m_facingLeft(facingLeft), m_palette(palette), m_kind(kind) {
    if (!spawnPoint) return;
    m_palette = kNodePalette;
    if (const char* type = spawnPoint->GetProperty("TYPE")) {
        if (std::strcmp(type, "HEAVY") == 0) m_kind = kKindHeavy;
        else if (std::strcmp(type, "UNBREAKABLE") == 0) m_kind = kKindUnbreakable;
    }
}
