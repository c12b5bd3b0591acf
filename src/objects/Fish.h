#pragma once
// The catch side of fishing: the catch kinds (by the names fishing points use in their keys), the spawning of
// what a line or a fishing bomb brings up (an item pickup, a gem, a lava fish or a fish, and the pond king's
// haul), the spot's bookkeeping, and the fish itself: a pickup that flops on land, swims in water, hangs on a
// hook, and gives health or money when collected; trash and the chalice-filling ichors are never collected
// by touch.
#include <cstdint>

#include "objects/Pickup.h"

class WaterDetector;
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

class Fish : public Pickup {
public:
    static constexpr int32_t kCatchKinds = 16;
    static constexpr int32_t kCatch_Small = 0;
    static constexpr int32_t kCatch_Medium = 1;
    static constexpr int32_t kCatch_Large = 2;
    static constexpr int32_t kCatch_Golden = 3;
    static constexpr int32_t kCatch_IchorHealthMagic = 4;
    static constexpr int32_t kCatch_IchorInvincibility = 5;
    static constexpr int32_t kCatch_IchorCelerity = 6;
    static constexpr int32_t kCatch_Diamond = 7;
    static constexpr int32_t kCatch_SongScroll = 8;
    static constexpr int32_t kCatch_Trash = 9;
    static constexpr int32_t kCatch_MagicSmall = 10;
    static constexpr int32_t kCatch_MagicLarge = 11;
    static constexpr int32_t kCatch_Lava = 12;
    static constexpr int32_t kCatch_Health = 13;
    static constexpr int32_t kCatch_PlagueCoin = 14;
    static constexpr int32_t kCatch_HealthPotion = 15;
    static constexpr int32_t kCatch_None = 16;

    enum : int32_t { kStateLeaping = 23, kStateSwimming = 24 };

    static constexpr const char* kFishBank = "objects/fish.anb";
    static const CatchRow kCatchTable[kCatchKinds];
    static constexpr int32_t kAchievementFishing = 2;
    static constexpr uint32_t kMaxSpotsFished = 255;
    static constexpr uint32_t kSpotsForAchievement = 5;
    static constexpr int32_t kPondSong = 10;
    static constexpr uint32_t kPondSongBit = 10;  // of uSongScrollsCollected: the pond's song is taken
    static constexpr int32_t kPondApples = 18;
    static constexpr int32_t kItemSongScroll = 29;
    static constexpr int32_t kItemApple = 1;
    static constexpr int32_t kItemPlagueCoin = 58;
    static constexpr int32_t kItemHealthPotion = 62;
    static constexpr int32_t kItemIchorFirst = 47;
    static constexpr int32_t kGemKindLargest = 5;

    // The catch name of a kind below kCatchKinds.
    static const char* GetCatchName(int32_t kind);
    // The row of a kind; a kind outside the table (kCatch_None, a point naming no catch) reads row 0.
    static const CatchRow& GetCatchRow(int32_t kind);
    // "SONG" gives the song scroll; in the alchemist's campaign "PLQ_FISH" names a catch first; then "FISH"
    // (the health potion is the golden fish outside that campaign); kCatch_None when nothing matches.
    static int32_t ParseCatchKind(const qzSpawnPoint* spawnPoint);

    // A fish of the kind that swims off the spot (or null: a death drop's) facing the sign of facingX.
    Fish(tqEnv* env, int32_t kind, const qzVec3& position, qzSpawnPoint* spot = nullptr, float facingX = 1.0f);
    ~Fish() override;

    // Creates what a fishing line or bomb brings up at the position under the level root: with a hook body it
    // hangs on the hook, otherwise it rises to the target's height. Then the spot is marked fished out and a
    // first catch at a spot counts towards the fishing achievement. Answers the catch (the pond's first).
    static qzEntity* SpawnCatch(tqEnv* env, qzSpawnPoint* spot, const qzVec3& position, const qzVec3& target,
                                float facing, qzPhysicsComponent* hook, int32_t kind, int32_t playerIndex);

    // The rise of a death drop's fish: straight up at speed to the height.
    void StartRise(float speed, float height) { Rise(qzVec3(0.0f, speed, 0.0f), height, 0.0f); }

    bool OnCollected(Player* player) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool IsTrash() const { return m_kind == kCatch_Trash; }
    bool IsIchor() const { return m_kind >= kCatch_IchorHealthMagic && m_kind <= kCatch_IchorCelerity; }

    qzSpawnPoint* m_spot;
    qzVec3 m_homePosition;
    int32_t m_kind;
    bool m_talkStarted = false;
    bool m_fillChalice = false;
    WaterDetector* m_waterDetector = nullptr;
    bool m_inWater = false;
    float m_turnTimer = 0.0f;
    int32_t m_playerIndex = -1;

private:
    void UpdateWater();
    void UpdateResting(float t);
    void UpdateLaunched(float t);
    void UpdateReleased();
    void UpdateSwimming(float t);
    void StartChaliceTalk();
    void FinishChaliceTalk();
    void Blink();
    float m_blinkTime = 0.0f;
};
