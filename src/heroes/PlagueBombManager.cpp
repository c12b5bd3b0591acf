#include "heroes/PlagueBombManager.h"

uint32_t PlagueBombManager::CountOwnedParts() { return 0; }

void PlagueBombManager::GrantPart(uint32_t partId, SaveSlotRecord& slot) {
    (void)partId;
    (void)slot;
}

void PlagueBombManager::GrantAllParts(SaveSlotRecord& slot) { (void)slot; }
