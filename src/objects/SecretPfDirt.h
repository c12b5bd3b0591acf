#pragma once
// An invisible, solid, hittable block over one tile (SECRET_PF_DIRT, 162) or over a 2 x 2 tile painting
// (SECRET_PF_PAINTING, 219) that hides a passage: an accepted hit clears its tiles from one or two tile layers,
// puffs smoke, shakes the camera and plays a crumble loop, and its spawn point is used up for the visit. Its node
// keys say what may break it; others read them (a cannonball passes through one that only a cannonball's strike
// opens). A breaking block strikes its neighbours, so a group of "DIRT" blocks goes in a chain.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzPhysicsComponent;

class SecretPfDirt : public LevelObject, public CombatListener {
public:
    // kHit_Armed: a barrel that opens it has exploded.
    enum HitFlags : uint32_t { kHit_NoPlayer = 0x1, kHit_Dirt = 0x2, kHit_Barrel = 0x4, kHit_Armed = 0x8, kHit_Cannon = 0x10 };
    static constexpr uint32_t kAccept = 0xc1;
    static constexpr float kBreakTime = 0.2f;       // seconds from the break to removal
    static constexpr float kStrikeTime = 0.1f;      // left on the break timer when it starts striking neighbours
    static constexpr float kTileSize = 1.6f;
    static constexpr int32_t kSoundCrumbleLoop = 118;
    static constexpr int32_t kSoundCrumbleEnd = 119;
    static constexpr uint32_t kCategory = 0x1;      // solid like the level's own tiles
    static constexpr uint32_t kNoClimbCategory = 0x10000;
    static constexpr uint32_t kNeighbourMask = 4;   // what heroes strike: blocks of this kind among them

    // variant: SECRET_PF_PAINTING for a painting, anything else for dirt.
    SecretPfDirt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t variant);
    ~SecretPfDirt() override;

    void Update(float dt) override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    bool IsPainting() const;
    bool IsBreaking() const { return m_breakTimer > 0.0f; }
    const CombatCore& GetCombat() const { return m_combat; }
    qzPhysicsComponent* GetBody() const { return m_body; }
    // Blocks between their break and their removal; the crumble loop plays while any is.
    static uint32_t CrumblingCount() { return s_crumbling; }

    int32_t m_variant;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    int32_t m_layer = -1;
    int32_t m_layer2 = -1;
    qzPhysicsComponent* m_body = nullptr;
    int32_t m_id = -1;  // chain group; blocks above 0 take chain strikes only from their own group
    uint32_t m_hitFlags = 0;
    bool m_preBroken = false;
    float m_breakTimer = 0.0f;  // seconds

private:
    void ReadLayers(tqEnv* env, qzSpawnPoint* spawnPoint);
    void BuildShapes(bool withAttack);
    void Break(const qzEntity* source);
    // Clears the tile at a point from both layers and puffs smoke there.
    void ClearTile(const qzVec3& at);
    void UseUpSpawnPoint();

    qzVec3 m_centre;         // the block's tile centre (the painting's top-left tile)
    bool m_crumbling = false;  // counted in s_crumbling
    static uint32_t s_crumbling;
};
