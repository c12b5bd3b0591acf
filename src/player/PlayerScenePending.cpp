// Least bodies of the after-image and companion services the scene states call, until their own work lands.
#include "player/Player.h"

void Player::SetAfterImageOn(bool) {}
bool Player::IsAfterImageOn() const { return false; }
void Player::ShowCompanion() {}
