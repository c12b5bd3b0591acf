#pragma once
// Built by the object factory for BREAK_BLOCK (165): one tile lifted out of a tile layer that stands in its
// place as an object, so that a boss can tear it loose and throw it (Launch) or smash it (Shatter). It draws
// the tile itself, following the layer's offset, visibility and tint, and may carry a solid box.
#include <cstdint>

#include "objects/TileQuad.h"
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzPhysicsComponent;

class BreakBlock : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_Resting = 0, kState_Thrown = 1, kState_Gone = 2 };
    static constexpr float kTileHalf = 0.8f;
    static constexpr float kTallHalfHeight = 1.04f;  // "COLLISION_Y": the box reaches 0.24 lower
    static constexpr float kTallDrop = 0.24f;
    static constexpr float kThrownGravity = -64.0f;
    static constexpr float kViewMargin = 3.0f;  // half size of the box that must leave the view
    static constexpr float kMass = 1000.0f;
    static constexpr uint32_t kCategory = 0x1;
    static constexpr uint32_t kNoClimbCategory = 0x10000;
    static constexpr int32_t kShatterEffect = 3;
    static constexpr uint32_t kMaxThrown = 42;
    static constexpr int32_t kThrownCullMode = 5;
    static constexpr float kSmashSpeedX = 20.0f, kSmashSpeedYMin = 10.0f, kSmashSpeedYMax = 40.0f;
    static constexpr float kSmashShake = 10.0f, kSmashShakeTime = 0.6f;

    BreakBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    // Throws the block on a gravity arc.
    void Launch(float vx, float vy, float vz);
    // A poof, then removal.
    void Shatter();
    // A boss's smash of the stage's blocks: the first kMaxThrown under the root are thrown at random speeds,
    // the camera shakes and the named collision layer stops colliding (also when no block was found).
    static void SmashAll(tqEnv* env, const char* collisionLayer);

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    const TileQuad& GetQuad() const { return m_quad; }
    qzPhysicsComponent* GetBody() const { return m_body; }

    int32_t m_layer = -1;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    qzVec3 m_drawOffset;
    bool m_visible = true;

private:
    qzStateMachine m_stateMachine;
    TileQuad m_quad;
    qzPhysicsComponent* m_body = nullptr;
};
