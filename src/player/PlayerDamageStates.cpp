#include "player/Player.h"

bool Player::EnterDamageState(int32_t) { return false; }
bool Player::UpdateDamageState(int32_t, float) { return false; }
bool Player::ExitDamageState(int32_t, int32_t) { return false; }
