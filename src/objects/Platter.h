#pragma once
// Built by the object factory for PLATTER (14), or put down by a cook, a shop or a boss: a covered serving
// platter that one hit breaks, throwing up the food under its cover as item pickups, or a bomb. "LOOTDROP" or the
// creator chooses what lies under it. A special platter has its own palette, slides in and breaks into its own
// debris.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;

class Platter : public LevelObject, public CombatListener {
public:
    enum Loot : int32_t {
        kLoot_Apple = 0,
        kLoot_Carrot = 1,
        kLoot_Chicken = 2,
        kLoot_Bomb = 3,
        kLoot_ChickenMagic = 4,
        kLoot_ChickenPotion = 5,
        kLoot_Random = 6,
        kLoot_HealthUpgrade = 7,
        kLootKinds = 8,
    };
    // One thrown item: its item-pickup kind and horizontal launch speed (every throw goes up at 16).
    struct Throw {
        int32_t item;
        float vx;
    };
    // A loot kind: its "LOOTDROP" name, what a plain platter throws and what a doubled one throws.
    struct LootRow {
        const char* name;
        int32_t count;
        Throw plain[2];
        int32_t doubledCount;
        Throw doubled[4];
    };
    static constexpr int32_t kItemBomb = -1;
    static constexpr LootRow kLoot[kLootKinds] = {
        {"APPLE", 1, {{1, 0.0f}}, 1, {{1, 0.0f}}},
        {"CARROT", 1, {{2, 0.0f}}, 1, {{2, 0.0f}}},
        {"CHICKEN", 1, {{3, 0.0f}}, 2, {{3, 6.0f}, {3, -6.0f}}},
        {"BOMB", 1, {{kItemBomb, 0.0f}}, 1, {{kItemBomb, 0.0f}}},
        {"CHICKENMAGIC", 2, {{3, 4.0f}, {5, -4.0f}}, 4, {{3, 4.0f}, {5, -4.0f}, {3, -12.0f}, {5, 12.0f}}},
        {"CHICKENPOTION", 2, {{3, 4.0f}, {62, -4.0f}}, 4, {{3, 4.0f}, {62, -4.0f}, {3, -12.0f}, {62, 12.0f}}},
        {"RANDOM", 0, {}, 0, {}},
        {"HEALTHUPGRADE", 1, {{8, 0.0f}}, 1, {{8, 0.0f}}},
    };
    // "CHICKENPOTION" outside the alchemist's campaign: a chicken, doubled at 4 and -4.
    static constexpr LootRow kChickenPotionElsewhere = {"CHICKENPOTION", 1, {{3, 0.0f}}, 2, {{3, 4.0f}, {3, -4.0f}}};
    static constexpr float kThrowSpeed = 16.0f;
    static constexpr float kThrowLift = 0.01f;
    static constexpr const char* kBank = "objects/platter.anb";
    static constexpr int32_t kSpecialPalette = 118;
    static constexpr float kSpecialSlideSpeed = 10.0f, kSlideSlowing = 24.0f;
    static constexpr int32_t kSoundBreak = 283;
    static constexpr uint32_t kCodeApplesOnly = 249;  // challenge modifier byte 31, bit 1

    Platter(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t lootKind, bool special);
    ~Platter() override;

    void Update(float dt) override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // Throws what lies under the cover, drawing a random kind first.
    void DropLoot();

    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore{this};
    int32_t m_lootKind;
    qzSoundEmitter m_sound;
    SilhouetteComponent m_silhouette;
    bool m_special;
    bool m_double = false;
    bool m_hit = false;
    bool m_strongHit = false;
    float m_slideSpeed = 0.0f;
    int32_t m_attackerIndex = -1;

private:
    bool IsBattle() const;
    bool IsFlashing() const { return m_combatCore.m_stunTime > 0.0f; }
};
