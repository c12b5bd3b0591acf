#pragma once
// Byte comparisons that name the first differing offset, and golden files under tests/data/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzFixtureKit.h"

namespace golden {

// Success when equal; otherwise says at which offset the bytes first differ and what each side holds there.
::testing::AssertionResult SameBytes(const fixture::Bytes& expected, const fixture::Bytes& actual);

// Compares with tests/data/<name>. With QZ_UPDATE_GOLDEN=1 in the environment the file is rewritten from
// actual first (and the comparison then passes): review the diff before committing it.
::testing::AssertionResult MatchesGoldenFile(const std::string& name, const fixture::Bytes& actual);

// Compares an RGB picture with the PNG tests/data/<name>: equal sizes, and at most maxOffPixels pixels of which
// a channel differs by more than channelTolerance. On failure a diff picture (differing pixels red over the
// expected one, dimmed) is written to the test build folder and named in the message. QZ_UPDATE_GOLDEN=1
// rewrites the reference as above.
::testing::AssertionResult MatchesGoldenImage(const std::string& name, const std::vector<unsigned char>& rgb,
                                              unsigned width, unsigned height, int channelTolerance,
                                              size_t maxOffPixels);

// The bytes of tests/data/<name>; empty when it cannot be read.
fixture::Bytes ReadDataFile(const std::string& name);

// The text of a file of the checkout by its path there ("README.md", ".ci/run"); empty when it cannot be read.
std::string ReadCheckoutFile(const std::string& path);

}  // namespace golden
