#include "hud/InputIcon.h"

int32_t InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;
