#pragma once
// The one collectible class behind every item lying in a stage or dropped by something: food, magic jars,
// upgrades, armour, relics and curios, song scrolls, meal tickets, time clocks, chalices and ichors, alchemy
// parts, potions and bags, guest artifacts and the campaign collectibles (plague coins, blood skulls, crown
// coins and coin pieces). The kind is a row of ItemDefines: the row picks the look, the collect sound and the
// sparkle count; a rule per kind decides what collecting it does to the players and the save.
// Built by the object factory for MAGIC_SMALL (31), MAGIC_LARGE (32), SONG_SCROLL (72), TIME_CLOCK (102),
// PLAGUE_COIN_PICKUP (196), ARTIFACT_1 (207), VOROZER_SKULL_PICKUP (242), CARD_PICKUP (244), CARDPOTION_PICKUP (254),
// CROWN_COIN_PICKUP (270).
#include <cstdint>

#include "objects/Pickup.h"

class Player;
struct SaveSlotRecord;

class ItemPickup : public Pickup {
public:
    static constexpr float kSize = 0.8f;
    static constexpr int32_t kMaxHealthUpgrades = 6;
    static constexpr int32_t kMaxMagicUpgrades = 7;
    static constexpr int32_t kMaxDarknessUpgrades = 3;
    static constexpr int32_t kFinalSkullCount = 80;  // the skull that completes the stage set takes the final look
    static constexpr uint32_t kSongBits = 64;
    static constexpr float kPopupDelay = 1.0f;
    static constexpr int32_t kSoundRefused = 316;
    static constexpr int32_t kSoundCollectedBefore = 286;
    static constexpr const char* kDefaultBank = "HUD/items.anb";  // rows no table gives a pickup look

    ItemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t itemType);
    ~ItemPickup() override;

    void SetItemType(int32_t itemType);
    bool OnCollected(Player* player) override;
    void ShowCollectInfo(float delay) override { ShowInfo(delay); }
    void ShowInfo(float delay);
    void OnReturned(Player* player) override;
    void OnKill() override;
    static void CheckCollectAchievements();

    // A full bag refuses a single potion: 5 potions, 10 for the crowned hero or with the big bag.
    static uint32_t GetHealthBagCapacity(const SaveSlotRecord& save);
    // The stage index of a game state: the lowest set bit of its stage bit; -1 for none or a bit past 24.
    static int32_t StageIndexOf(int32_t gameState);
    // Whether a row has the look of a pickup in its own right (the others are shown with a default bank).
    static bool HasPickupColumns(int32_t itemType);

    // The states the player's scenes use: 20 held up over a player's head, 15 collected.
    static constexpr int32_t kStateCollected = kStateCollect;
    static constexpr int32_t kStatePresented = kStateHeld;
    void SetItemState(int32_t state) { RequestState(state); }
    // The alchemist hands its presented item a value of its own.
    void ReceiveArg(int32_t arg) { m_itemArg = arg; }
    // Run before a player collects it.
    virtual void PrepareCollect(Player* collector) { m_targetPlayer = collector; }
    // Whether this player may take it.
    virtual bool Accepts(const Player*) const { return GetState() != kStateCollect && !IsStateRequested(kStateCollect); }

    int32_t m_itemType;
    uint8_t m_fromLevel = 0;
    int32_t m_song = 0;
    int32_t m_cardValue = 0;
    int32_t m_value = 0;  // potions: 0 fills the bag, else value / 100 potions
    uint8_t m_finalSkull = 0;
    uint8_t m_countedSkull = 0;
    int32_t m_itemArg = 0;
    // What a shop stores in a good it hands over: the price paid and the presentation (5: handed straight to the
    // target player, which collecting sets too).
    static constexpr int32_t kPresentHanded = 5;
    int32_t m_price = 0;
    int32_t m_presentMode = 0;

    static int32_t s_liveSkullCount;
    static bool s_finalSkullShown;
    static bool s_stageHealthUpgrade;

private:
    void SetUpKind(qzSpawnPoint* spawnPoint);
    void SetUpPlagueCoin(qzSpawnPoint* spawnPoint);
    void AddRelicAura();
    static void ReloadStage();
    bool CollectCollectible(Player* player, bool& inventory);
    void StageBitOfRecord(bool set);
};

// The player-wide grants of collecting: every listed player, skipping empty slots.
void SetAllPlayersArmour(int32_t armour);
void GiveAllPlayersRelic(int32_t relic, bool save);
void AddAllPlayersUpgradeFlags(uint32_t mask, bool save);
