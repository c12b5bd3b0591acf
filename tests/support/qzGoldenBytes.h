#pragma once
// Byte comparisons that name the first differing offset, and golden files under tests/data/.
#include <gtest/gtest.h>

#include <string>

#include "fixture/qzFixtureKit.h"

namespace golden {

// Success when equal; otherwise says at which offset the bytes first differ and what each side holds there.
::testing::AssertionResult SameBytes(const fixture::Bytes& expected, const fixture::Bytes& actual);

// Compares with tests/data/<name>. With QZ_UPDATE_GOLDEN=1 in the environment the file is rewritten from
// actual first (and the comparison then passes): review the diff before committing it.
::testing::AssertionResult MatchesGoldenFile(const std::string& name, const fixture::Bytes& actual);

// The bytes of tests/data/<name>; empty when it cannot be read.
fixture::Bytes ReadDataFile(const std::string& name);

}  // namespace golden
