#pragma once
// Built by the object factory for MIMIC_CHEST (257): a fox hiding in a treasure chest. A strike opens the chest
// (no damage), its lock flies off, the halves burst apart and the fox hops after the heroes, biting on contact.
// Each hit that does not kill it spills a quarter of its money; killed, it drops the rest and its item. Placed
// "SLEEPING" it has no chest and wakes when a hero stays near. Its spawn point keeps the money left (value A,
// negative once it died) and the opened mark (value B), so a fox met again in the level carries only the rest.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"

class qzPhysicsCharacter;

class MimicChest : public Enemy {
public:
    enum : int32_t { kStateHop = 15, kStateKnocked = 16, kStateInChest = 17, kStateOpening = 18, kStateAsleep = 19 };
    enum : int32_t { kFoxJumpRise, kFoxJumpFall, kFoxJumpLand, kFoxIdle, kFoxHiding, kFoxAnimCount };
    enum : int32_t { kBack = 0, kFront = 1 };
    static constexpr const char* kBank = "enemies/mimicChest.anb";
    static constexpr const char* kFoxAnims[kFoxAnimCount] = {"foxJumpRise", "foxJumpFall", "foxJumpLand", "foxIdle",
                                                             "foxHiding"};
    static constexpr int32_t kLootSongScroll = 29, kLootMealTicket = 30;
    static constexpr int32_t kNoResponseKind = 28;
    static constexpr float kTile = 1.6f;
    static constexpr float kPitStep = 1.6f;

    MimicChest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction);
    ~MimicChest() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The item kind a "LOOTDROP" value names; `current` for a value the table lacks.
    static int32_t LootKindOf(const char* name, int32_t current);
    // Re-aims the hop just started so that it clears a pit ahead (or turns from a wall at the landing).
    void AimJump();

    float m_idleWait = 0.0f;
    qzAnimComponent* m_chestParts[2] = {nullptr, nullptr};
    qzVec3 m_partVelocity[2];
    qzCameraShake m_partShake[2];
    qzVec3 m_partOffset[2];
    bool m_partsFlying = false;
    bool m_avoidPits = true;
    SilhouetteComponent m_silhouette;  // the fox and both halves
    int32_t m_lootKind = 0;
    int32_t m_songId = 0;
    uint32_t m_moneyValue = 0;
    int32_t m_treasureId = -1;
    float m_wakeDelay = 0.5f;
    float m_wakeRangeX = 0.0f;
    float m_wakeRangeY = 0.0f;
    float m_knockDir = 0.0f;

private:
    qzPhysicsCharacter* Body() const;
    void PlayFoxAnim(int32_t index, int32_t loops);
    bool IsFoxAnim(int32_t index) const;
    void ReadLoot(qzSpawnPoint* spawnPoint);
    // The ground under a point `distance` ahead: the hit of a ray from 9.6 above the fox 25 down; zero on a miss.
    qzVec3 ProbeGround(float distance) const;
    void StartHop();
    void UpdateHop();
    void EnterOpening();
    void UpdateOpening();
    void UpdateFlyingParts(float dt);
    void ShowParts(bool visible);
    qzAnimComponent* m_partList[2] = {nullptr, nullptr};
    bool m_partVisible[2] = {true, true};
    bool m_fallSoundPlayed = false;
};
