#include "player/TolvinOstrel.h"

bool TolvinOstrel::EnterRelicState(int32_t) { return false; }
bool TolvinOstrel::UpdateRelicState(int32_t, float) { return false; }
bool TolvinOstrel::ExitRelicState(int32_t, int32_t) { return false; }
