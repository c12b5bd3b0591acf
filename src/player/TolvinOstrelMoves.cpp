#include "player/TolvinOstrel.h"

bool TolvinOstrel::EnterMoveState(int32_t) { return false; }
bool TolvinOstrel::UpdateMoveState(int32_t, float) { return false; }
bool TolvinOstrel::ExitMoveState(int32_t, int32_t) { return false; }
