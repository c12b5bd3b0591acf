#pragma once
// A glowing orb the big ghost throws in pairs. It flies, falls, bounces off walls, the camera room's edges and
// the ground, and lies still after two ground bounces. A hero's strike knocks it up; at the top of that flight
// it stops for a moment and bursts into four light waves that strike enemies as the striking hero's hits.
// Built by the object factory for GHOST_ORB (175), and by the big ghost without a node.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;
struct ProjectileDesc;

class GhostOrb : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "objects/ghostOrb.anb";
    static constexpr const char* kWaveBank = "effects/lightWave.anb";
    static constexpr uint32_t kObjectType = OBJECTTYPE_GHOST_ORB;
    static constexpr int32_t kSoundStruck = 374, kSoundWave = 450;
    static constexpr uint32_t kStruckBy = 2;  // the waves strike what the orb itself is struck by: enemies
    static constexpr float kFreezeTime = 0.2f;
    static constexpr float kWaveSpeed = 27.0f, kWaveStart = 0.6f, kWaveLifetime = 0.2f;
    static constexpr float kShake = 3.5f, kShakeTime = 0.4f;
    static constexpr uint32_t kRestingBounces = 2;

    GhostOrb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~GhostOrb() override;

    void Update(float dt) override;
    bool IsRoomEdgeAhead(float vx) const;
    void EmitLightWave();
    static const ProjectileDesc& WaveDesc();

    // CombatListener: damage is always dropped, so combat never removes it.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    qzPhysicsCharacter* GetBody() const { return m_physics; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_physics = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    bool m_waveSpent = true;
    uint8_t m_bounceCount = 0;
    qzVec3 m_savedVel;
    float m_freezeTimer = 0.0f;
    int32_t m_lastHitPlayer = -1;
};
