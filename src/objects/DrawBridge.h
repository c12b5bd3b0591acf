#pragma once
// Built by the object factory for DRAW_BRIDGE (118): a row of square tiles that slides out of its base along
// one axis and back in. The head leads; the tiles behind it come out one after the other. On a timer the bridge
// cycles extend, stay out, retract, stay in; with valves named by "VALVEXT" it extends while they turn, holds for
// "VALVEONTIME", then runs back. Each tile is a heavy kinematic character box that the bridge steers by a
// one-step velocity towards its target, so a moving bridge shoves characters out of its way.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class PathMotionComponent;
class qzAnimComponent;
class qzPhysicsCharacter;
class qzPhysicsComponent;

struct DrawBridgeTile {
    qzTransformComponent transform;  // driven by the tile's body in per-tile mode
    qzAnimComponent* anim = nullptr;  // owned by the entity's component list
    qzPhysicsCharacter* body = nullptr;  // per-tile mode; tile 0 holds the single body in single-body mode
};

class DrawBridge : public LevelObject {
public:
    enum BodyMode : int32_t { kBody_PerTile = 0, kBody_One = 1, kBody_Two = 2, kBody_Three = 3, kBody_None = 4 };
    static constexpr const char* kBank = "objects/drawBridge.anb";
    static constexpr uint32_t kMaxTiles = 20;
    static constexpr uint32_t kMaxValves = 4;
    static constexpr uint32_t kDefaultTiles = 5;
    static constexpr float kTileSize = 1.6f;
    static constexpr float kHalfTile = 0.8f;
    static constexpr float kHoldStep = 0.00001f;  // a step at or below this holds or retracts
    static constexpr float kMass = 10000.0f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kCrushCategory = 0x1000;  // added for the reaper and the crowned hero
    static constexpr int32_t kSoundNearEnd = 170;
    static constexpr int32_t kSoundFarEnd = 168;

    // scale: the node's scale; a negative x mirrors the bridge entity.
    DrawBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~DrawBridge() override;

    void Update(float dt) override;

    // The carry filter of every bridge body: false keeps a bridge body from pushing the character.
    static bool ContactFilter(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3& normal,
                              const qzVec3& carrierMove);
    // Where tile i heads for extension fraction f.
    qzVec3 TileTarget(uint32_t i, float f) const;
    float GetFraction() const { return m_lastFraction; }
    uint32_t GetTileCount() const { return m_tileCount; }
    const DrawBridgeTile& GetTile(uint32_t i) const { return m_tiles[i]; }
    qzEntity* GetValve(uint32_t i) const { return m_valves[i].Get(); }

    qzVec3 m_direction{1.0f, 0.0f, 0.0f};
    qzVec3 m_base;           // the head leaves from here; parked tiles wait on it
    qzVec3 m_spawnPosition;  // where the bodies are first made
    int32_t m_bodyMode = kBody_PerTile;
    bool m_atFarEnd = false;
    bool m_atNearEnd = false;
    qzSoundEmitter m_sound;
    DrawBridgeTile m_tiles[kMaxTiles];
    qzVec3 m_tileOffsets[kMaxTiles];  // each sprite's (0, 0, depth)
    uint32_t m_tileCount = kDefaultTiles;
    uint32_t m_collisionCategory = kCategory;
    qzEntityRef m_valves[kMaxValves];  // a valve may leave before the bridge
    const char* m_valveNames[kMaxValves] = {};
    qzVec3 m_lastPosition;
    float m_phaseTime = 0.0f;  // seconds into the current phase
    float m_valveOnTime = 0.0f;
    float m_valveOnTimer = 0.0f;  // hold countdown once the valves stop
    float m_timeOn = 2.0f;
    float m_timeOff = 0.2f;
    float m_timeGrow = 0.5f;
    float m_timeShrink = 1.5f;
    float m_timeOffset = 0.0f;
    bool m_roomClock = false;  // "ROOMTIME"
    bool m_reversed = false;  // "LEFT" and "DOWN" run the head's animation backwards
    float m_lastFraction = 0.0f;
    float m_boostTimer = 0.0f;  // a valve hit speeds the bridge up while above 0
    bool m_retracting = true;
    bool m_startsExtended = false;
    float m_extentLimit = 1.0f;  // "TILESEXT" / "TILES"
    PathMotionComponent* m_pathMotion = nullptr;

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    float StartPhase();
    void BuildTile(uint32_t i, const char* variant, float f0);
    void LookUpValves();
    // The step this frame: dt on a timer, scaled by how fast the valves turn; the head's speed factor out.
    float ValveStep(float dt, float& animFactor);
    // Advances the phase by step and answers the new fraction before its limits.
    float Advance(float step, float dt, float animFactor, float& headSpeed);
    void MoveTiles(float f, float dt, bool nearArrival, bool farArrival);
    void PlaceSingleBodyTiles(float f, float dt);
};
