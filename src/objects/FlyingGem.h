#pragma once
// The money bag: a pickup carrying an amount that goes to the player who touches or strikes it. Built by the
// object factory for MONEY_BAG (89) nodes and by SpawnForValue for money thrown out at run time (a dying hero's
// purse, an enemy's loot, the armoured boss's throws). In the versus battle it shows as a flying gem.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/Pickup.h"
#include "qzTween.h"

class FlyingGem : public Pickup, public CombatListener {
public:
    enum : int32_t {
        kStateFlying = 6,
        kStateRiseIntoView = 23,
        kStateBurst = 24,
    };
    // The names the stage state uses.
    static constexpr int32_t kStateCollected = kStateCollect;
    static constexpr int32_t kStateSentAway = kStateBurst;

    static constexpr int32_t kCollectSound = 287;
    static constexpr float kSingleCollectDelay = 5.0f;  // a single-player bag made at run time
    static constexpr float kHalfSize = 0.6f;
    static constexpr float kSpriteDepth = -4.75f;
    static constexpr int32_t kSinglePalette = 143;
    static constexpr const char* kBanks[3] = {"objects/dBags.anb", "objects/dBagsPlague.anb",
                                              "objects/dBagsVorozer.anb"};
    static constexpr const char* kSequences[3] = {"SMAir", "MDAir", "LGAir"};
    static constexpr const char* kGemBank = "objects/flyingGem.anb";
    static constexpr const char* kGemSequence = "idle";

    // With a spawn record the record's value A is the amount and value B the owner, and the bag hovers.
    // A style outside 0 to 2 takes the current hero's death-bag bank.
    FlyingGem(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, uint32_t amount, int32_t hovering,
              int32_t style, int32_t owner);
    ~FlyingGem() override;

    // Splits the amount into one to three bags (two of equal value in co-op) under the environment's root and
    // launches them; nothing for an amount of 0.
    static void SpawnForValue(tqEnv* env, const qzVec3& position, uint32_t amount, float directionX,
                              bool highLaunch, bool noAutoReturn, int32_t style, int32_t owner);
    // One hovering bag (a gem in the battle environment) of the value under the environment's root.
    static FlyingGem* Spawn(tqEnv* env, const qzVec3& position, uint32_t value, int32_t style, int32_t owner);
    // 0 up to 100, 1 up to 500, 2 above.
    static int32_t SizeClassOf(uint32_t amount) { return amount > 500 ? 2 : (amount > 100 ? 1 : 0); }

    bool OnCollected(Player* player) override;
    void SetOwner(int32_t owner);
    void OnKill() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    CombatCore m_combat{this};
    int32_t m_amount = 0;
    int32_t m_sizeClass = 0;
    int32_t m_hovering = 0;
    int32_t m_ownerIndex = -1;
    uint8_t m_roaming = 0;
    uint8_t m_noAutoReturn = 0;
    // What a spawn point made again from the saved stage takes as its value A: the amount, as far as it fits.
    uint16_t m_bagKind = 0;
    uint32_t m_spawnMode = 0;  // 1 when the bag came from a spawn point
    qzTween m_tween;
    qzVec3 m_riseFrom;
    qzVec3 m_riseTo;

private:
    bool InBattle() const;
    void AutoReturn();
    void Roam(float t);
    void UpdateFlying(float t);
};
