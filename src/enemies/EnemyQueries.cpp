// The queries derived enemies decide by: the target player (one cached target, kept on a timer), the camera
// and the terrain ahead.
#include <cmath>

#include "enemies/Enemy.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace {

// Answers what derived enemies ask before they act. The player queries go through
// GetNearestPlayer, which passes m_targetIndex and m_retargetTimer to PickTargetPlayer;
// SetTargetPlayer writes the same pair, so changing the target changes all their answers.
// Positions on both sides come from PositionOf. The camera, room and ray queries use the
// environment directly and need it to be present.
constexpr float kScreenEdgeInset = 1.0f;
constexpr float kJustJumpedTime = 0.2f;
constexpr float kFallingStep = -0.013334f;
constexpr float kStillStep = 0.0001333f;
constexpr float kProbeInset = 0.2f;
constexpr float kProbeAhead = 1.0f;
constexpr float kNoBodyHalfWidth = 0.4f;
constexpr uint32_t kProbeSkippedCategory = 0x80;

// Prefers the physics body and flattens its depth to 0; an entity without a body keeps the depth
// of its transform.
qzVec3 PositionOf(const qzEntity* entity) {
    if (entity->m_physics) {
        const qzVec3 p = entity->m_physics->GetPosition();
        return qzVec3(p.x, p.y, 0.0f);
    }
    return entity->m_transform.m_position;
}

// Zero counts as positive, so the result is never 0.
float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

}  // namespace

qzVec3 Enemy::GetEnemyPosition() const { return PositionOf(this); }

qzGameCamera* Enemy::Camera() const { return m_env ? m_env->m_camera : nullptr; }

Player* Enemy::GetNearestPlayer() {
    return PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetEnemyPosition(), false);
}

// A null player means the nearest active one. If there is none, the index becomes -1 and the timer
// is set to kNoTargetRetry instead of kRetargetTime.
void Enemy::SetTargetPlayer(Player* player) {
    if (!player) player = PlayerUtil::GetNearestActivePlayer(GetEnemyPosition());
    if (player) {
        m_targetIndex = player->m_playerIndex;
        m_retargetTimer = kRetargetTime;
    } else {
        m_targetIndex = -1;
        m_retargetTimer = kNoTargetRetry;
    }
}

// The dead zone stops the enemy flipping back and forth when the player is almost in line with it:
// with 0.5, a player 0.3 to the side leaves the facing alone. Zero always turns.
void Enemy::FaceNearestPlayer(float deadZone) {
    const Player* player = GetNearestPlayer();
    if (!player) return;
    if (deadZone == 0.0f || std::fabs(GetEnemyPosition().x - PositionOf(player).x) >= deadZone) {
        qzEntity::FaceToward(this, player);
    }
}

bool Enemy::IsFacingNearestPlayer() {
    const Player* player = GetNearestPlayer();
    return player && IsFacingX(PositionOf(player).x);
}

void Enemy::GetCameraPosition(qzVec3& out) const { out = Camera()->GetTarget(); }

void Enemy::FaceAwayFromCameraCentre() {
    if (Camera()->GetTarget().x > GetEnemyPosition().x) FaceLeft();
    else FaceRight();
}

// Returns 0 without a player, the same as for one at the enemy's own position, so callers that
// care must check for a player first.
float Enemy::DistanceToNearestPlayer() {
    const Player* player = GetNearestPlayer();
    if (!player) return 0.0f;
    const qzVec3 d = GetEnemyPosition() - PositionOf(player);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Points from the player to the enemy, the opposite way to DirectionToNearestPlayer: with the
// enemy at x 2 and the player at 5, x is -3 here, while the direction there points to positive x.
void Enemy::VectorToNearestPlayer(qzVec3& out) {
    const Player* player = GetNearestPlayer();
    out = player ? GetEnemyPosition() - PositionOf(player) : qzVec3();
}

void Enemy::DirectionToNearestPlayer(qzVec3& out) {
    const Player* player = GetNearestPlayer();
    if (!player) {
        out = qzVec3();
        return;
    }
    const qzVec3 e = GetEnemyPosition(), p = PositionOf(player);
    const qzVec3 d(p.x - e.x, p.y - e.y, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Two equal positions have no direction; the zero vector is passed on rather than divided by
    // 0.
    out = length > 0.0f ? d * (1.0f / length) : d;
}

void Enemy::NearestPlayerPosition(qzVec3& out) {
    const Player* player = GetNearestPlayer();
    out = player ? PositionOf(player) : qzVec3();
}

bool Enemy::IsNearestPlayerFacingRight() {
    const Player* player = GetNearestPlayer();
    // With no player the answer is true, unlike the other yes-or-no player queries here.
    return !player || player->m_transform.m_scale.x > 0.0f;
}

// The margin raises the limit both here and in IsAboveNearestPlayer. A margin of 1 lets this
// accept an enemy up to 1 above the player, while the other demands at least 1 above. At equal
// heights with margin 0 both are true.
bool Enemy::IsBelowNearestPlayer(float margin) {
    const Player* player = GetNearestPlayer();
    return player && GetEnemyPosition().y <= PositionOf(player).y + margin;
}

bool Enemy::IsAboveNearestPlayer(float margin) {
    const Player* player = GetNearestPlayer();
    return player && GetEnemyPosition().y >= PositionOf(player).y + margin;
}

// Keeps the sign of the movement and gives 0 unless the player is closing in. With the enemy at 5,
// a player at 2 moving 0.1 returns 0.1, and a player at 8 moving -0.1 returns -0.1.
float Enemy::NearestPlayerApproachSpeed() {
    const Player* player = GetNearestPlayer();
    if (!player || !player->GetBody()) return 0.0f;
    const float vx = player->GetBody()->m_moved.x;
    return Sign(GetEnemyPosition().x - PositionOf(player).x) == Sign(vx) ? vx : 0.0f;
}

bool Enemy::IsNearestPlayerFalling() {
    const Player* player = GetNearestPlayer();
    return player && player->GetBody() && player->GetBody()->m_moved.y < kFallingStep;
}

bool Enemy::IsNearestPlayerMovingVertically() {
    const Player* player = GetNearestPlayer();
    if (!player || !player->GetBody()) return false;
    const float dy = player->GetBody()->m_moved.y;
    return dy > kStillStep || dy < -kStillStep;
}

bool Enemy::IsNearestPlayerGrounded() {
    const Player* player = GetNearestPlayer();
    return player && player->GetBody() && player->GetBody()->IsGrounded();
}

// One-sided means towards positive x, whichever way the enemy faces.
bool Enemy::IsNearestPlayerInRangeX(float range, bool oneSided) {
    const Player* player = GetNearestPlayer();
    if (!player) return false;
    const float dx = PositionOf(player).x - GetEnemyPosition().x;
    return oneSided ? dx >= 0.0f && dx <= range : std::fabs(dx) <= range;
}

// The cached target only decides whether to look at all; the player found in range may be a
// different one.
bool Enemy::IsAnyPlayerWithinRangeX(float range, bool oneSided) {
    if (!GetNearestPlayer()) return false;
    return PlayerUtil::FindPlayerWithinX(GetEnemyPosition(), range, oneSided) != nullptr;
}

bool Enemy::IsNearestPlayerNearSpawnX(float range) {
    const Player* player = GetNearestPlayer();
    if (!player || !m_spawnPoint) return false;
    return std::fabs(m_spawnPoint->GetSpawnPosition().x - PositionOf(player).x) <= range;
}

bool Enemy::IsNearestPlayerWithinY(float range) {
    const Player* player = GetNearestPlayer();
    return player && std::fabs(GetEnemyPosition().y - PositionOf(player).y) <= range;
}

bool Enemy::IsNearestPlayerWithinBox(float rx, float ry) {
    const Player* player = GetNearestPlayer();
    if (!player) return false;
    const qzVec3 d = GetEnemyPosition() - PositionOf(player);
    return std::fabs(d.x) <= rx && std::fabs(d.y) <= ry;
}

bool Enemy::DidNearestPlayerJustJump() {
    const Player* player = GetNearestPlayer();
    return player && player->GetState() == Player::kStateJump &&
           player->m_stateMachine.GetStateTime() < kJustJumpedTime;
}

bool Enemy::NearestPlayerSpecialStarting() {
    const Player* player = GetNearestPlayer();
    return player && player->IsInAttackStartWindow();
}

// The limit lies 1 inside the view edge and the margin brings it closer still: with a half width
// of 10 around x 0, a margin of 2 reports positions beyond 7 on the right. A direction of 0 is
// never past an edge.
bool Enemy::IsPastScreenEdgeX(float direction, float margin) const {
    const qzGameCamera* camera = Camera();
    const float halfWidth = 0.5f * camera->GetZoom() * camera->GetViewWidth();
    const float x = GetEnemyPosition().x, cx = camera->GetTarget().x;
    if (direction > 0.0f) return x + margin > cx + halfWidth - kScreenEdgeInset;
    if (direction < 0.0f) return x - margin < cx - halfWidth + kScreenEdgeInset;
    return false;
}

bool Enemy::IsPastScreenEdgeY(float direction) const {
    const qzGameCamera* camera = Camera();
    const float halfHeight = 0.5f * camera->GetZoom() * camera->GetViewHeight();
    const float y = GetEnemyPosition().y, cy = camera->GetTarget().y;
    if (direction > 0.0f) return y > cy + halfHeight - kScreenEdgeInset;
    if (direction < 0.0f) return y < cy - halfHeight + kScreenEdgeInset;
    return false;
}

// Has no inset, unlike the edge checks above: a positive margin moves the limit outside the view.
bool Enemy::IsAboveScreenTop(float margin) const {
    const qzGameCamera* camera = Camera();
    return GetEnemyPosition().y > camera->GetTarget().y + 0.5f * camera->GetZoom() * camera->GetViewHeight() + margin;
}

bool Enemy::IsBelowRoomBounds() const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const qzBox& room = env->m_currentBounds;
    // Negative half extents mark bounds that aren't valid, and nothing counts as below those.
    const bool valid = room.m_halfExtents.x >= 0.0f && room.m_halfExtents.y >= 0.0f;
    return valid && GetEnemyPosition().y < room.m_centre.y - room.m_halfExtents.y;
}

// Tests the body's leading side rather than its centre, and at the room's middle height, so being
// too high or low doesn't count as an edge. A direction of 0 looks right.
bool Enemy::IsRoomEdgeAhead(float direction) const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const qzBox& room = env->m_currentBounds;
    const float s = direction < 0.0f ? -1.0f : 1.0f;
    const qzVec3 at = GetEnemyPosition();
    const float w = m_pBody ? m_pBody->GetHalfExtents().x : kNoBodyHalfWidth;
    const float z = m_pBody ? 0.0f : m_transform.m_position.z;
    return !room.ContainsPoint(qzVec3(at.x + s * w, room.m_centre.y, z));
}

bool Enemy::IsWalkBlockedAhead(float depth) const {
    return ProbeTerrainAhead(depth, 0.0f) || IsRoomEdgeAhead(ApplyFacing(1.0f)) ||
           (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft()));
}

bool Enemy::IsOnScreen(float margin) const { return Camera()->IsRectInView(GetEnemyPosition(), margin, margin); }

// The ray starts at the body's centre, so the distance includes half the height: 3 with a half
// height of 1 checks 2 above the head. Needs a body for its mask.
bool Enemy::IsClearAbove(float distance) const {
    const qzVec3 from = GetEnemyPosition();
    return !m_env->m_physicsWorld->RayCastAny(from, from + qzVec3(0.0f, distance, 0.0f), m_pBody->GetMaskBits());
}

// True means the ray hit nothing, that is, a gap. Positive depth looks down from 0.2 above the
// feet, negative looks up from 0.2 below the top. With centre 5, half height 1 and depth 0.5 the
// ray runs from 4.2 to 3.7, only 0.3 below the feet.
bool Enemy::ProbeTerrain(float depth, float xOffset, bool facingLeft) const {
    const qzVec3 c = GetEnemyPosition();
    const float h = m_pBody->GetHalfExtents().y;
    // A nonzero offset is used with its own sign and facingLeft is ignored; zero means one unit
    // ahead.
    const float x = xOffset != 0.0f ? c.x + xOffset : c.x + (facingLeft ? -kProbeAhead : kProbeAhead);
    const float y0 = depth >= 0.0f ? c.y - h + kProbeInset : c.y + h - kProbeInset;
    uint32_t mask = m_pBody->GetMaskBits();
    // Leaves out category 0x80, so surfaces of that category alone count as a gap: a mask of
    // 0x82C7 becomes 0x8247.
    if (m_probeWithoutBit80) mask &= ~kProbeSkippedCategory;
    return !m_env->m_physicsWorld->RayCastAny(qzVec3(x, y0, 0.0f), qzVec3(x, y0 - depth, 0.0f), mask);
}
