#pragma once
// One property of a level node: the hash of its name and its value text.
#include <cstdint>

struct qzLevelProperty {
    uint32_t m_nameHash;
    const char* m_value;
};

// The value of the first property with the name's hash, or null.
const char* qzFindLevelProperty(const qzLevelProperty* properties, uint32_t count, const char* name);
