#include "hud/InputIcon.h"

int32_t InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;

uint32_t InputIcon::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
