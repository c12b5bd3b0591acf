/*
 * Defines a static running flag and point count, initially false and zero.
 */
#include "cards/BallGameState.h"

bool BallGameState::s_running = false;
uint32_t BallGameState::s_points = 0;
