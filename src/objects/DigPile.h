#pragma once
// A mound of dirt (or a grave mound) a hero digs away with repeated dig attacks. Each dig step shrinks it,
// throws dirt and drops a few gems; the last pays the rest (the pile pays 150 in all) or launches the item
// it holds, or lets out a troll mole. The spawn point keeps its health (value A) and the money paid (value B),
// so a pile rebuilt on return shows the same stage and pays the same total.
// Built by the object factory for DIG_PILE (13) and TROLL_MOLE (56).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class BubbleEmitter;
class qzAnimComponent;

class DigPile : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "objects/dirtPile.anb";
    static constexpr const char* kGraveBank = "objects/grave.anb";
    static constexpr float kMaxHealth = 5.0f;
    static constexpr float kDepth = 3.0f;
    static constexpr float kNoTreasureDepth = 1.7f;
    static constexpr int32_t kDigSound = 314;
    static constexpr int32_t kDugOutSound = 115;
    static constexpr float kDugOut = -1.0f;  // value A of a pile dug away
    // Money: a drop is 5 to 11; the last pays 110 plus what is missing to 40, so a plain pile pays 150.
    static constexpr int32_t kDropBase = 5;
    static constexpr uint32_t kDropSpread = 7;
    static constexpr int32_t kChallengeDrop = 10;
    static constexpr int32_t kLastDropBase = 10;
    static constexpr int32_t kFinalBase = 110;
    static constexpr int32_t kPaidTarget = 40;
    static constexpr int32_t kFixedDrop = 15;
    // Item kinds a pile may hold.
    static constexpr int32_t kLootCarrot = 2;
    static constexpr int32_t kLootTonic = 62;
    static constexpr int32_t kLootCardPotion = 167;
    static constexpr int32_t kLootCardTonic = 170;
    static constexpr int32_t kLootRelicFirst = 146, kLootRelicLast = 156;
    static constexpr float kLaunchX = 8.5f, kLaunchY = 28.0f;
    static constexpr float kShineTime = 4.0f;
    static constexpr uint8_t kDigBubbles = 2, kDugOutBubbles = 4;
    // Challenge modifiers, as name codes: piles under water; fixed gem drops of 10.
    static constexpr uint32_t kCodeUnderWater = 8 * 3 + 2;
    static constexpr uint32_t kCodeFixedDrops = 8 * 4 + 1;

    DigPile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool troll);
    ~DigPile() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // What the final payout adds to reach 40: 0 when the paid money lies outside [0, 100]. Signed, so money
    // already past 40 gives nothing rather than a wrapped sum.
    static int32_t MissingToTarget(uint32_t paid);
    // The dig stage shown: the health lost, at most one below the maximum.
    int32_t Stage() const;
    // Whether the dug-out pile launches its item rather than paying.
    bool LaunchesLoot() const;

    qzAnimComponent* m_anim = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    SilhouetteComponent m_silhouette;
    BubbleEmitter* m_bubbles = nullptr;  // only for a pile found in water
    bool m_isTroll;
    bool m_isGrave = false;
    bool m_underWater = false;
    bool m_checkWater = false;
    bool m_digAll = false;
    bool m_payFixed = false;
    bool m_payAll = false;
    uint8_t m_dropCount = 1;
    float m_digDir = 0.0f;
    float m_trollDir = 0.0f;
    uint32_t m_moneyPaid = 0;
    int32_t m_loot = 0;
    // What the pile's farmer reacts to: [0] a result he celebrates, [1] one he keeps watching. Only a new pile
    // clears them.
    uint8_t m_results[2] = {0, 0};
    float m_shineTimer = 0.0f;

private:
    void ReadKeys();
    void OnHit(const HitInfo& hit);
    void DigStep();
    void DigOut();
    void DropGems();
    void PayFixed();
    void Pay(int32_t amount);
    void UpdateFrame();
    void UpdateShine(float dt);
    bool HasReward() const;
    bool IsInWater() const;
};
