#include "player/Player.h"

bool Player::EnterSceneState(int32_t) { return false; }
bool Player::UpdateSceneState(int32_t, float) { return false; }
bool Player::ExitSceneState(int32_t, int32_t) { return false; }
