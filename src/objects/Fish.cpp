#include "objects/Fish.h"

#include <cstring>

#include "framework/ObjectType.h"
#include "framework/SaveManager.h"
#include "qzAssert.h"
#include "qzSpawnPoint.h"

namespace {
constexpr const char* kCatchNames[Fish::kCatchKinds] = {
    "small",       "medium",     "large",      "golden", "ichorHealthMagic", "ichorInvincibility",
    "ichorCelerity", "diamond",  "songScroll", "trash",  "magicSmall",       "magicLarge",
    "lava",        "health",     "plagueCoin", "healthPotion",
};

int32_t FindCatch(const char* name) {
    if (!name) return Fish::kCatch_None;
    for (int32_t kind = 0; kind < Fish::kCatchKinds; ++kind) {
        if (strcmp(kCatchNames[kind], name) == 0) return kind;
    }
    return Fish::kCatch_None;
}
}  // namespace

const char* Fish::GetCatchName(int32_t kind) {
    QZ_ASSERT(kind >= 0 && kind < kCatchKinds);
    return kCatchNames[kind];
}

int32_t Fish::ParseCatchKind(const qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return kCatch_None;
    if (spawnPoint->GetProperty("SONG")) return kCatch_SongScroll;
    const bool alchemist = SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_PLAGUE;
    if (alchemist) {
        const int32_t kind = FindCatch(spawnPoint->GetProperty("PLQ_FISH"));
        if (kind != kCatch_None) return kind;
    }
    const int32_t kind = FindCatch(spawnPoint->GetProperty("FISH"));
    if (kind == kCatch_HealthPotion && !alchemist) return kCatch_Golden;
    return kind;
}
