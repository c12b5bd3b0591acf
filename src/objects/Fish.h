#pragma once
// A fish: what a fishing point can give (the catch kinds, by the names fishing points use in their keys), and the
// fish left by an underwater death drop: kinds 0 to 2, facing at random, rising to a height. (Its swimming and
// collection come with the stage objects.)
#include <cstdint>

#include "framework/LevelObject.h"

class qzSpawnPoint;

class Fish : public LevelObject {
public:
    static constexpr int32_t kCatchKinds = 16;
    static constexpr int32_t kCatch_Golden = 3;
    static constexpr int32_t kCatch_Diamond = 7;
    static constexpr int32_t kCatch_SongScroll = 8;
    static constexpr int32_t kCatch_PlagueCoin = 14;
    static constexpr int32_t kCatch_HealthPotion = 15;
    static constexpr int32_t kCatch_None = 16;

    // The catch name of a kind below kCatchKinds.
    static const char* GetCatchName(int32_t kind);
    // "SONG" gives the song scroll; in the alchemist's campaign "PLQ_FISH" names a catch first; then "FISH"
    // (the health potion is the golden fish outside that campaign); kCatch_None when nothing matches.
    static int32_t ParseCatchKind(const qzSpawnPoint* spawnPoint);

    Fish(tqEnv* env, int32_t kind, const qzVec3& position) : LevelObject("Fish", env, nullptr, position), m_kind(kind) {}

    // The pickup rise: up at speed until the height.
    void StartRise(float speed, float height) {
        m_riseSpeed = speed;
        m_riseHeight = height;
    }

    int32_t m_kind;
    float m_riseSpeed = 0.0f;
    float m_riseHeight = 0.0f;
};
