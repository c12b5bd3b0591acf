// Queries of the space around a player, its ladder and the camera's edges, and small services other objects
// call on a player.
#include "player/Player.h"

#include "qzBox.h"

bool Player::QueryGroundBelow() const { return false; }
bool Player::IsSpaceClear(float, float, bool) const { return true; }
bool Player::IsWellAboveLadderTop() const { return false; }
void Player::ClampVelocityToCamera() {}
bool Player::IsPastCameraEdge(float) const { return false; }
bool Player::IsPastCameraEdgeY(float) const { return false; }
void Player::ClearInvincibility() {
    m_hurtTimer = 0.0f;
    m_invincibleTimer = 0.0f;
}
void Player::SetProximitySource(Player*, qzEntity*) {}
void Player::ResetForBattleRound() {}
void Player::SetRespawnPositions(const qzVec3& point) {
    m_lastGroundPos = point;
    m_lastSafePos = point;
}
void Player::UpdateControllerLight() {}
uint32_t Player::GetPaletteColour(int32_t) const { return 0xffffffffu; }
