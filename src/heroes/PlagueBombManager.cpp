#include "heroes/PlagueBombManager.h"

uint32_t PlagueBombManager::CountOwnedParts() { return 0; }
