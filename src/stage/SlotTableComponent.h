#pragma once
// Five slot entries that players and enemies carry as a component; nothing reads them yet beyond their
// initial values.
#include <cstdint>

#include "qzObject.h"

class SlotTableComponent : public qzComponent {
public:
    struct Entry {
        uint32_t m_flags = 0x600;
        float m_value = -1.0f;
        int32_t m_count = 0;
        int32_t m_index = -1;
    };
    static constexpr uint32_t kEntryCount = 5;

    void Update(float) override {}
    // Every entry back to {0x600, -1.0, 0, -1}.
    void Init() {
        for (Entry& entry : m_entries) entry = Entry();
    }

    Entry m_entries[kEntryCount];
};
