#pragma once
// What a fishing point can give: the catch kinds, by the names fishing points use in their keys.
#include <cstdint>

class qzSpawnPoint;

class Fish {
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
};
