#include "objects/Fish.h"

#include <cstring>

#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzPhysicsComponent.h"
#include "qzAssert.h"
#include "qzSpawnPoint.h"

const CatchRow Fish::kCatchTable[kCatchKinds] = {
    {"small", "small", 0.8f, 5.0f, 0.8f, 1.25f, 0},
    {"medium", "medium", 3.0f, 6.0f, 0.75f, 1.0f, 0},
    {"large", "large", 5.0f, 7.5f, 0.7f, 0.9f, 0},
    {"golden", "golden", 1.0f, 7.5f, 0.8f, 1.0f, 0},
    {"ichorHealthMagic", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"ichorInvincibility", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"ichorCelerity", "dumbril", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"diamond", "small", 1.0f, 7.5f, 0.8f, 1.0f, 0},
    {"songScroll", "small", 1.5f, 6.5f, 0.8f, 1.0f, 29},
    {"trash", "trash", 0.8f, 8.0f, 1.25f, 1.5f, 0},
    {"magicSmall", "small", 1.0f, 2.0f, 1.25f, 1.5f, 4},
    {"magicLarge", "small", 2.0f, 3.0f, 1.25f, 1.5f, 5},
    {"lava", "small", 0.8f, 5.0f, 0.8f, 1.25f, 0},
    {"health", "health", 2.0f, 5.0f, 0.8f, 1.1f, 0},
    {"plagueCoin", "idle", 2.0f, 5.0f, 0.8f, 1.1f, 58},
    {"healthPotion", "idle", 2.0f, 5.0f, 0.8f, 1.1f, 62},
};

namespace {
int32_t FindCatch(const char* name) {
    if (!name) return Fish::kCatch_None;
    for (int32_t kind = 0; kind < Fish::kCatchKinds; ++kind) {
        if (strcmp(Fish::kCatchTable[kind].name, name) == 0) return kind;
    }
    return Fish::kCatch_None;
}
}  // namespace

const char* Fish::GetCatchName(int32_t kind) {
    QZ_ASSERT(kind >= 0 && kind < kCatchKinds);
    return kCatchTable[kind].name;
}

const CatchRow& Fish::GetCatchRow(int32_t kind) {
    if (kind < 0 || kind >= kCatchKinds) return kCatchTable[0];
    return kCatchTable[kind];
}

Fish* Fish::SpawnCatch(tqEnv* env, qzSpawnPoint*, const qzVec3& position, const qzVec3&, float facing,
                       qzPhysicsComponent* hook, int32_t kind, int32_t playerIndex) {
    Fish* fish = new Fish(env, kind, position);
    fish->m_playerIndex = playerIndex;
    if (facing < 0.0f) fish->FaceLeft();
    if (hook && hook->GetOwner()) qzEntityRef::Set(&fish->m_hookOwner, static_cast<qzEntity*>(hook->GetOwner()));
    qzEntity::AddChild(env->GetRootEntity(), fish);
    return fish;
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
