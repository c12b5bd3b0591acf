#include "objects/CrushingLayer.h"

#include "battle/BattleManager.h"
#include "objects/CrushState.h"
#include "objects/EntityTreeActive.h"
#include "objects/PathMotionComponent.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzSplineFormat.h"

namespace {

bool Left(const CrushSideSensor* sensor) { return sensor && sensor->m_left; }
bool Right(const CrushSideSensor* sensor) { return sensor && sensor->m_right; }
bool Either(const CrushSideSensor* sensor) { return Left(sensor) || Right(sensor); }

uint32_t MetOnAllSides(const qzPhysicsComponent& body) {
    return body.m_touchedCategoriesLeft | body.m_touchedCategoriesRight | body.m_touchedCategoriesUp |
           body.m_touchedCategoriesDown;
}


}  // namespace

CrushingLayer::CrushingLayer(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("CrushingLayer", env, spawnPoint, qzVec3()) {
    m_cullMode = 2;
    m_layers.Read(this, "CRUSH", true);

    PathMotionDefaults defaults;
    defaults.useOffset = true;
    defaults.type = PathMotionComponent::kType_Reverse;
    defaults.shakeStart = NodeFloat(spawnPoint, "SHAKE_START", 0.0f);
    defaults.shakeEnd = NodeFloat(spawnPoint, "SHAKE_END", kDefaultShakeEnd);
    m_suddenDeath = spawnPoint && spawnPoint->GetProperty("SUDDEN_DEATH");
    m_pathMotion = new PathMotionComponent(this, defaults);
    AddComponent(m_pathMotion, true);

    // Without a path nothing moves: the start is where the object stands and the offsets stay 0.
    const qzSplineComponent* follower = m_pathMotion->m_follower;
    m_pathStart = follower ? follower->m_params.m_spline->Evaluate(0.0f) : GetPosition();
    m_offset = m_prevOffset = GetPosition() - m_pathStart;
    m_layers.PlaceTiles(this, m_offset);
    m_layers.Adopt(this, m_offset);

    if (env->m_mode == kGameStateMode_Battle) SetEntityTreeActive(this, false);
}

CrushingLayer::~CrushingLayer() { m_layers.Release(this, m_offset); }

void CrushingLayer::Update(float dt) {
    if (m_suddenDeath) {
        const BattleManager* battle = BattleManager::GetIfExists();
        if (!battle || !battle->m_suddenDeath) return;
    }
    const qzVec3 n = GetPosition() - m_pathStart;
    // The tiles are drawn where the boxes were swept to in the last physics step.
    m_layers.PlaceTiles(this, m_offset);
    m_layers.Drive(this, n - m_offset, dt);
    LevelObject::Update(dt);
    m_prevOffset = m_offset;
    m_offset = n;
}

bool CrushingLayer::IsCrushed(const CrushState* state) {
    if (!state || !state->m_enabled || !state->m_character) return false;
    const qzPhysicsComponent& body = *state->m_character;
    const CrushSideSensor* s0 = state->m_sensor0;
    const CrushSideSensor* s1 = state->m_sensor1;
    const CrushSideSensor* s2 = state->m_sensor2;
    // 2. Something crushing is met, or a sensor is pushed or blocked.
    if (!(MetOnAllSides(body) & kCrushingCategory) && !Either(s0) && !Either(s2)) return false;
    // 3.
    const bool touchingLeft = (body.m_touchingFlags & kTouching_Left) != 0;
    const bool touchingRight = (body.m_touchingFlags & kTouching_Right) != 0;
    const bool left = touchingLeft || Left(s0) || Left(s2) || Left(s1);
    const bool right = touchingRight || Right(s2) || Right(s0) || Right(s1);
    // 4. Floor and ceiling, unless one of them is soft.
    const bool up = (body.m_touchingFlags & kTouching_Up) && !(body.m_touchedCategoriesUp & kSoftCategory);
    const bool down = (body.m_touchingFlags & kTouching_Down) && !(body.m_touchedCategoriesDown & kSoftCategory);
    if (up && down) return true;
    // 5. Sideways only between two sides.
    if (!(left && right)) return false;
    if (!Either(s0)) return true;
    // Only a character controller is pushed by the auto-scroller's view edges.
    if (!qzPhysicsCharacter::IsInstance(&body)) return true;
    // 6, 7. A push with open space on its own side squeezes only while the body moves along with it.
    const float ownVelocityX = static_cast<const qzPhysicsCharacter&>(body).GetVelocity().x;
    if (!touchingLeft && s0->m_left && s0->m_pushSpeed < 0.0f) return ownVelocityX < 0.0f;
    if (!touchingRight && s0->m_right && s0->m_pushSpeed > 0.0f) return ownVelocityX > 0.0f;
    return true;
}

bool CrushingLayer::IsSqueezedSideways(const CrushState* state) {
    if (!state || !state->m_enabled || !state->m_character) return false;
    const qzPhysicsComponent& body = *state->m_character;
    const CrushSideSensor* s0 = state->m_sensor0;
    const CrushSideSensor* s1 = state->m_sensor1;
    const bool left = (body.m_touchingFlags & kTouching_Left) || Left(s0) || Left(s1);
    const bool right = (body.m_touchingFlags & kTouching_Right) || Right(s0) || Right(s1);
    // All sides together: unlike the per-side bits, it keeps a crusher that is not moving toward the body.
    const bool crushing = (body.m_touchedCategories & kCrushingCategory) || Either(s0);
    return crushing && left && right;
}
