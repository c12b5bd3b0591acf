#include "qzHashString.h"

#include <gtest/gtest.h>

TEST(qzHashString, EmptyStringIsTheSeededFinalValue) { EXPECT_EQ(qzHashString("", 0), 0xe6098c04u); }

TEST(qzHashString, CaseSensitive) { EXPECT_NE(qzHashString("abc"), qzHashString("ABC")); }
