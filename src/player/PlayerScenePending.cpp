// Least bodies of the scripted actions the scene states call, until their own work lands.
#include "player/Player.h"

void Player::SetPosition(float x, float y, float z, bool) { PlaceAt(qzVec3(x, y, z)); }
void Player::StartWarpTransition(const qzVec3&, const qzVec3&, int32_t, float) {}
void Player::PlayFanfare() {}
void Player::ApplyPendingMoney() {}
void Player::SetAfterImageOn(bool) {}
bool Player::IsAfterImageOn() const { return false; }
void Player::ShowCompanion() {}
