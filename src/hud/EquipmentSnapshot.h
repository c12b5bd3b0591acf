#pragma once
// The alchemist's worn parts and tonic count as a page last showed them, so that the page redraws only when the
// save holds other ones.
#include <cstdint>
#include <cstring>

#include "save/SaveData.h"

struct EquipmentSnapshot {
    uint32_t equipment[10] = {};
    uint32_t potions = 0;

    void Take(const SaveSlotRecord& record) {
        static_assert(sizeof(equipment) == sizeof(record.rPlayerEquipment), "one word per worn part");
        std::memcpy(equipment, record.rPlayerEquipment, sizeof(equipment));
        potions = record.uPlayerPotion;
    }
    bool Differs(const SaveSlotRecord& record) const {
        return std::memcmp(equipment, record.rPlayerEquipment, sizeof(equipment)) != 0 ||
               potions != record.uPlayerPotion;
    }
};
