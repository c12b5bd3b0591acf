#pragma once
// A fish: what a fishing point can give (the catch kinds, by the names fishing points use in their keys), and the
// fish left by an underwater death drop: kinds 0 to 2, facing at random, rising to a height. (Its swimming and
// collection come with the stage objects.)
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzEntity.h"

class qzPhysicsComponent;
class qzSpawnPoint;

// One row of the catch table: the name fishing points use in their keys, the sequence in "objects/fish.anb",
// the bite delay and bite window ranges (seconds) of the fishing line, and the item id of an item pickup (0 none).
struct CatchRow {
    const char* name;
    const char* sequence;
    float biteDelayMin, biteDelayMax;
    float biteWindowMin, biteWindowMax;
    int32_t itemId;
};

class Fish : public LevelObject {
public:
    static constexpr int32_t kCatchKinds = 16;
    static constexpr int32_t kCatch_Small = 0;
    static constexpr int32_t kCatch_Medium = 1;
    static constexpr int32_t kCatch_Large = 2;
    static constexpr int32_t kCatch_Golden = 3;
    static constexpr int32_t kCatch_Diamond = 7;
    static constexpr int32_t kCatch_SongScroll = 8;
    static constexpr int32_t kCatch_Trash = 9;
    static constexpr int32_t kCatch_Lava = 12;
    static constexpr int32_t kCatch_PlagueCoin = 14;
    static constexpr int32_t kCatch_HealthPotion = 15;
    static constexpr int32_t kCatch_None = 16;

    static constexpr const char* kFishBank = "objects/fish.anb";
    static const CatchRow kCatchTable[kCatchKinds];

    // The catch name of a kind below kCatchKinds.
    static const char* GetCatchName(int32_t kind);
    // The row of a kind; a kind outside the table (kCatch_None, a point naming no catch) reads row 0.
    static const CatchRow& GetCatchRow(int32_t kind);
    // "SONG" gives the song scroll; in the alchemist's campaign "PLQ_FISH" names a catch first; then "FISH"
    // (the health potion is the golden fish outside that campaign); kCatch_None when nothing matches.
    static int32_t ParseCatchKind(const qzSpawnPoint* spawnPoint);

    Fish(tqEnv* env, int32_t kind, const qzVec3& position) : LevelObject("Fish", env, nullptr, position), m_kind(kind) {}

    // Creates what a fishing line or point brings up at the position and adds it to the level root; with a hook
    // body it hangs on the hook's entity. Until the catches' own classes come every catch is a Fish of that kind
    // (the kind is kept unchanged, kCatch_None included).
    static Fish* SpawnCatch(tqEnv* env, qzSpawnPoint* spot, const qzVec3& position, const qzVec3& launch,
                            float facing, qzPhysicsComponent* hook, int32_t kind, int32_t playerIndex);

    // The pickup rise: up at speed until the height.
    void StartRise(float speed, float height) {
        m_riseSpeed = speed;
        m_riseHeight = height;
    }

    int32_t m_kind;
    float m_riseSpeed = 0.0f;
    float m_riseHeight = 0.0f;
    int32_t m_playerIndex = -1;
    qzEntityRef m_hookOwner;  // the entity whose hook it hangs on
};
