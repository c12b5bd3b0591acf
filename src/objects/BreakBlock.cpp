/*
 * Turns one tile of a layer into an entity that rests in place until it is thrown or shattered.
 * The constructor sets up the optional box and the tile's quad, then requests the resting state.
 * Launch and Shatter request the next state; OnStateUpdate does the moving and drawing, and
 * entering the gone state kills the block. SmashAll runs the same Launch path over blocks under
 * the root.
 */
#include "objects/BreakBlock.h"

#include <string_view>

#include "combat/AnimEffect.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

BreakBlock::BreakBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BreakBlock", env, spawnPoint, position), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    SetCullModeFromSpawn();
    const qzVec3 at = position + qzVec3(0.0f, kTileHalf, 0.0f);
    SetPosition(at);
    m_objectType = OBJECTTYPE_BREAK_BLOCK;

    const char* physics = spawnPoint ? spawnPoint->GetProperty("PHYSICS") : nullptr;
    if (physics) {
        const bool tall = spawnPoint->GetProperty("COLLISION_Y") != nullptr;
        const float halfHeight = tall ? kTallHalfHeight : kTileHalf;
        if (tall) m_drawOffset.y = kTallDrop;
        // With COLLISION_Y the top edge stays 0.8 above the tile's centre (-0.24 + 1.04) and the
        // bottom goes down to 1.28 below it. The entity then sits at the lowered centre, so
        // m_drawOffset lifts the picture back by 0.24.
        const qzVec3 centre = at - qzVec3(0.0f, tall ? kTallDrop : 0.0f, 0.0f);
        m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kTileHalf, halfHeight, 0.0f), centre, this, 0.0f,
                                           kCategory, true);
        m_body->SetMass(kMass);
        m_body->SetFilter(kCategory | (std::string_view(physics) == "noclimb" ? kNoClimbCategory : 0u), 0);
        AttachPhysics(m_body);
        SetPosition(centre);
    }

    // A block must name its layer: without one it has no tile to stand for.
    m_layer = StageLayer::FindRequired(env, spawnPoint);
    if (!m_quad.Take(env, m_layer, at, spawnPoint, kTileHalf)) {
        // Dead from the start: no state is requested, yet the caller still receives the object.
        Kill();
        return;
    }
    m_quad.SetShown(true);
    m_stateMachine.RequestState(kState_Resting);
}

void BreakBlock::Launch(float vx, float vy, float vz) {
    m_velocity = qzVec3(vx, vy, vz);
    m_acceleration.y = kThrownGravity;
    m_stateMachine.RequestState(kState_Thrown);
}

void BreakBlock::Shatter() {
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kShatterEffect));
    m_stateMachine.RequestState(kState_Gone);
}

void BreakBlock::SmashAll(tqEnv* env, const char* collisionLayer) {
    uint32_t thrown = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Blocks already in flight count towards the limit too and are launched again. The type
        // check is what makes the cast below valid.
        if (thrown >= kMaxThrown || child->IsDead() || child->m_objectType != OBJECTTYPE_BREAK_BLOCK) return;
        ++thrown;
        child->m_cullMode = kThrownCullMode;
        static_cast<BreakBlock*>(child)->Launch(qzRandomRange(-kSmashSpeedX, kSmashSpeedX),
                                                qzRandomRange(kSmashSpeedYMin, kSmashSpeedYMax), 0.0f);
    });
    if (env->m_camera) env->m_camera->AddShake(kSmashShake, kSmashShakeTime);
    StageLayer::SetCollisionFilter(env, StageLayer::FindCollision(env, collisionLayer, nullptr), 0, 0);
}

void BreakBlock::OnStateEnter() {
    if (GetState() == kState_Gone) Kill();
}

void BreakBlock::OnStateUpdate() {
    const qzLayerManager* layers = StageLayer::TileLayers(m_env, m_layer);
    // The layer's offset goes into the drawing only; the entity's own position leaves it out.
    const qzVec3 layerOffset = layers ? layers->GetLayerOffset(m_layer) : qzVec3();
    m_quad.Place(GetPosition() + layerOffset + m_drawOffset);
    if (m_visible && layers) {
        m_quad.SetShown(layers->IsLayerVisible(m_layer));
        m_quad.SetTint(layers->GetLayerTint(m_layer));
    }
    if (GetState() != kState_Thrown) return;
    const float dt = m_frameDt;
    // Half the acceleration goes in before the move and half after, so the step is exact for
    // constant gravity: 10 up with dt 0.1 becomes 6.8, moves 0.68 and ends at 3.6.
    m_velocity += m_acceleration * (dt * 0.5f);
    SetPosition(GetPosition() + m_velocity * dt);
    m_velocity += m_acceleration * (dt * 0.5f);
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    if (camera && !camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin)) m_stateMachine.RequestState(kState_Gone);
}
