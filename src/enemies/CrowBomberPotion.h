#pragma once
// Built by the object factory for CROW_BOMBER_POTION (289), and by the crow it hangs under: a potion bomb that
// explodes when it lands, shatters on walls, ceilings and players, and can be batted back at enemies (attack
// kind 5 sends it up to burst on what it meets, kind 26 lights a 0.2 s fuse). One destroyed by a player spares
// players. The endless spawner releases it, the conveyor belt bursts it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/WindListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;
class qzSpawnPoint;

class CrowBomberPotion : public qzEntity, public CombatListener {
public:
    static constexpr float kFallAcceleration = -70.4f;
    static constexpr float kRollSpeed = 10.0f;
    static constexpr float kFuseTime = 0.2f;
    static constexpr float kBatSpeed = 34.0f;
    static constexpr float kFuseBatSpeed = 38.0f;
    static constexpr int32_t kKindBat = 5;
    static constexpr int32_t kKindFuseBat = 26;
    static constexpr int32_t kExplosionKind = 2;
    static constexpr int32_t kSoundExplode = 128;
    static constexpr int32_t kSoundSplit = 143;
    static constexpr int32_t kSoundAppear = 197;

    CrowBomberPotion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~CrowBomberPotion() override;

    void Update(float dt) override;

    void Release(float vx, float vy, float vz);
    // direction +1 or -1: the way the belt carries it.
    void Burst(float direction);
    void Explode(bool hurtsPlayers);
    void Shatter();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    WindListener m_wind;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pBody = nullptr;
    float m_rollTime = 0.0f;  // while above 0 it rolls along the ground, then explodes
    float m_fuse = 0.0f;      // while above 0 it counts down to an explosion
    uint8_t m_tag = 4;        // no reader in the potion or the crow

private:
    void SpawnExplosion(bool hurtsPlayers);
    void Disarm();
};
