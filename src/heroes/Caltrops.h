#pragma once
// The reaper's caltrops, in their least form: a handful of spikes tossed in an arc that land and lie in wait,
// hurting what walks over them until they wear off. An upgraded throw (count flag) lies longer.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class Caltrops : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "playerVorozer/caltrops.anb";
    static constexpr float kHalfSize = 0.4f;
    static constexpr uint32_t kWorldMask = 0x82c7, kSpawnTestMask = 0x82a5;
    static constexpr float kLifetime = 4.0f, kUpgradedLifetime = 8.0f;
    static constexpr float kGravityScale = 2.0f;

    // Starts at ownerPosition's x when its box at position overlaps a wall.
    Caltrops(tqEnv* env, const qzVec3& position, const qzVec3& ownerPosition, const qzVec3& velocity, bool more);
    ~Caltrops() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    CombatCore m_combat{this};
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    float m_lifetime;
};
