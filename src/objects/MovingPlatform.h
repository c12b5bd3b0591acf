#pragma once
// Built by the object factory for MOVING_PLATFORM (29), a solid platform sprite riding a level path, and
// GHOST_PLATFORM (298), an invisible wall or platform of ghost tiles that shows itself with a jolt when a hero
// first touches it and may ride a path too. Both are kinematic character boxes moved by velocity, so they sweep,
// collide and carry what stands on them; up to two spike boxes of the sprite travel with them.
#include <cstdint>

#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzObject.h"
#include "qzPhysicsComponent.h"

class PathMotionComponent;
class TiledSpriteBox;
class qzAnimComponent;
class qzPhysicsCharacter;

class MovingPlatform : public LevelObject, public PhysicsContactListener {
public:
    enum Kind : int32_t { kKind_Moving = 0, kKind_Ghost = 1 };
    static constexpr uint32_t kExtraColCount = 2;
    static constexpr const char* kBank = "objects/movingPlatform.anb";
    static constexpr const char* kSepiaBank = "objects/movingPlatformSepia.anb";
    static constexpr const char* kGhostBank = "objects/ghostWall.anb";
    static constexpr float kHalfTile = 0.8f;
    static constexpr float kSpriteDepth = 3.0f;
    static constexpr float kRevealTime = 0.2f;   // seconds of jolt and blink
    static constexpr float kJoltTime = 0.18f;
    static constexpr float kJoltDistance = 0.7f;
    static constexpr int32_t kRevealSound = 211;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kIceCategory = 0x804;
    static constexpr uint32_t kSpikeCategory = 0x80;

    // width and height: the node's size in pixels; rotation in radians.
    MovingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float width, float height,
                   float rotation, int32_t kind);
    ~MovingPlatform() override;

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;

    qzPhysicsCharacter* GetBody() const { return m_physics; }
    qzPhysicsCharacter* GetSpikeBox(uint32_t i) const { return m_extraCol[i]; }
    PathMotionComponent* GetPathMotion() const { return m_pathMotion; }
    qzAnimComponent* GetSprite() const { return m_anim; }
    TiledSpriteBox* GetBox() const { return m_box; }
    // The offset from the node at which the path carries the body (before the path's own points).
    const qzVec3& GetPathOffset() const { return m_pathOffset; }

    bool m_dropHalfTile = true;   // the path runs half a tile lower
    bool m_shiftHalfTile = true;  // and half a tile further right, unless "HALFTILE"
    qzPhysicsCharacter* m_physics = nullptr;
    qzPhysicsCharacter* m_extraCol[kExtraColCount] = {};
    PathMotionComponent* m_pathMotion = nullptr;
    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_anim = nullptr;  // null for a ghost box
    float m_revealTimer = 0.0f;  // 0 never touched, > 0 revealing, -1 revealed
    qzVec3 m_extraColOffset[kExtraColCount];
    int32_t m_kind;
    TiledSpriteBox* m_box = nullptr;  // ghost boxes only
    float m_rotation;
    qzVec3 m_visualBase;
    qzVec3 m_knockDir{0.0f, 1.0f, 0.0f};

private:
    void BuildSprite(const char* bank, const char* sequence);
    void BuildGhostBox(float hw, float hh, bool& facingRight);
    void SetPassableSides(bool facingRight);
    void BuildSpikeBoxes(float width, const qzVec3& bodyPos);
    void UpdateReveal(float dt);
    void SetVisualOffset(const qzVec3& offset);
    void SetShown(bool shown);

    qzVec3 m_pathOffset;
};

// A player's rider component of the moving platforms: carries the player while active. (The riding itself
// comes with the platforms.)
class MovingPlatformRider : public qzComponent {
public:
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
    // Hides the rider's sprite.
    void Hide() { m_hidden = 1; }

    uint8_t m_active = 1;
    uint8_t m_hidden = 0;
};
