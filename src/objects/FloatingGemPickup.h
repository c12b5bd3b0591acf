#pragma once
// A glass bubble of the versus arenas with loot inside (an apple, a carrot, a bomb or a large gem). It bobs,
// drifts with the wind, flies off when struck, turns back at walls and at the edges of the view, cracks with
// each hit and bursts on the third, releasing its contents. At a versus battle's end every bubble bursts, gem
// bubbles without their gems. Built by the object factory for FLOATING_GEM_PICKUP (304).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class FloatingGemPickup : public LevelObject, public CombatListener {
public:
    enum Loot : int32_t { kLoot_Apple, kLoot_Carrot, kLoot_Bomb, kLoot_Gem, kLootCount };
    struct LootRow {
        const char* bank;
        const char* sequence;
        uint32_t frame;
        qzVec3 offset;  // from the holder
    };
    static const LootRow kLootRows[kLootCount];
    static constexpr const char* kHolderBank = "objects/flyingGemHolder.anb";
    static constexpr float kHealth = 3.0f;
    static constexpr uint32_t kCooldownFlag = 1u << 25;  // hits with it are ignored while the cooldown runs
    static constexpr float kCooldown = 1.0f;
    static constexpr float kKnockSpeed = 20.0f;
    static constexpr float kMinBounceSpeed = 5.0f;
    static constexpr float kLootLaunchSpeed = 16.0f;
    static constexpr uint16_t kGemValue = 50;
    static constexpr int32_t kHitSound = 149, kBurstSound = 151;

    FloatingGemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FloatingGemPickup() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 1.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // The "LOOTDROP" text as a loot kind; "RANDOM" draws one of the first three.
    static int32_t ParseLoot(const char* text);
    void DropLoot();
    // 0 unhurt, 1 after one hit, 2 after two.
    int32_t CrackFrame() const;
    // A versus battle whose end phase has come.
    bool IsBattleOver() const;

    qzPhysicsCharacter* GetBody() const { return m_body; }
    CombatCore& GetCombat() { return m_combat; }

    float m_hitCooldown = 0.0f;
    qzAnimComponent* m_holder = nullptr;
    qzAnimComponent* m_loot = nullptr;
    qzAnimComponent* m_crack = nullptr;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    int32_t m_lootType = kLoot_Gem;
    int32_t m_striker = -1;
    qzVec3 m_velocity;
    qzVec3 m_decay{8.0f, 8.0f, 0.0f};  // units per second per second back toward rest
    WindListener m_wind;

private:
    void Drift(float dt);
    void TurnAtEdges();
    void Burst();

    qzPhysicsCharacter* m_body = nullptr;
};
