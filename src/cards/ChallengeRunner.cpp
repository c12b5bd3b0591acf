#include "cards/ChallengeRunner.h"

uint32_t ChallengeRunner::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
