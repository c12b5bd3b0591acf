/*
 * Checks that the object type name table has one non-empty name per value and that sampled values
 * land on their own names.
 */
#include "tables/ObjectType.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ObjectType, NamesFollowTheValues) {
    // 324 names cover the values 0 to 323, the last being ABSORB_ORB.
    EXPECT_EQ(sizeof(kObjectTypeNames) / sizeof(kObjectTypeNames[0]), 324u);
    struct Row {
        int32_t type;
        const char* name;
    };
    // Samples spread from the start to the end reveal where a missing or extra name begins to
    // shift the rest.
    const Row rows[] = {{OBJECTTYPE_BASE, "BASE"},
                        {OBJECTTYPE_PLAYER, "PLAYER"},
                        {OBJECTTYPE_AUTO_SCROLL, "AUTO_SCROLL"},
                        {124, "VOROZER_OSTREL_BOSS"},
                        {OBJECTTYPE_SECRET_PF_PAINTING, "SECRET_PF_PAINTING"},
                        {301, "ENDLESS_SPAWNER_MANAGED"},
                        {321, "MIMIC_BALL"},
                        {323, "ABSORB_ORB"}};
    for (const Row& row : rows) EXPECT_STREQ(kObjectTypeNames[row.type], row.name) << row.type;
    for (const char* name : kObjectTypeNames) EXPECT_GT(strlen(name), 0u);
}
