/*
 * Compares bytes and pictures a test made with reference files in the data folder, and words the
 * failure so that the cause can be found from the message. The two Matches functions first rewrite
 * the reference when the environment asks for it, then read it back from disk and compare, so an
 * update run goes through the same check as a normal one. Byte files end in SameBytes, while
 * pictures are decoded and compared pixel by pixel with a tolerance.
 */
#include "support/qzGoldenBytes.h"

#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace golden {
namespace {
std::string DataPath(const std::string& name) { return std::string(QZ_TEST_SOURCE_DIR) + "/data/" + name; }

std::string ByteAt(const fixture::Bytes& bytes, size_t offset) {
    if (offset >= bytes.size()) return "end of data";
    // "0xFF" and its terminator take 5 of the 8 characters.
    char text[8];
    snprintf(text, sizeof(text), "0x%02X", bytes[offset]);
    return text;
}
}  // namespace

::testing::AssertionResult SameBytes(const fixture::Bytes& expected, const fixture::Bytes& actual) {
    // Only the shared length is walked, so a shorter side is never read past its end. For {1, 2,
    // 3} against {1, 2} the walk stops at offset 2, and the message gives 0x03 against "end of
    // data".
    const size_t common = std::min(expected.size(), actual.size());
    size_t offset = 0;
    while (offset < common && expected[offset] == actual[offset]) ++offset;
    if (offset == common && expected.size() == actual.size()) return ::testing::AssertionSuccess();
    char where[32];
    snprintf(where, sizeof(where), "0x%zX", offset);
    return ::testing::AssertionFailure() << "bytes differ first at offset " << where << ": expected "
                                         << ByteAt(expected, offset) << ", got " << ByteAt(actual, offset)
                                         << " (sizes " << expected.size() << " and " << actual.size() << ")";
}

std::string ReadCheckoutFile(const std::string& path) {
    std::ifstream file(std::string(QZ_TEST_SOURCE_DIR) + "/../" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

fixture::Bytes ReadDataFile(const std::string& name) {
    std::ifstream file(DataPath(name), std::ios::binary);
    if (!file) return {};
    return fixture::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

::testing::AssertionResult MatchesGoldenFile(const std::string& name, const fixture::Bytes& actual) {
    const char* update = getenv("QZ_UPDATE_GOLDEN");
    // The write stands last in the condition, so it runs only when the variable begins with '1'.
    if (update && update[0] == '1' && !fixture::WriteFile(DataPath(name), actual)) {
        return ::testing::AssertionFailure() << "cannot rewrite golden file " << DataPath(name);
    }
    const fixture::Bytes expected = ReadDataFile(name);
    // A missing file and an empty one both read as no bytes; this names that cause instead of a
    // difference at offset 0.
    if (expected.empty() && !actual.empty()) {
        return ::testing::AssertionFailure() << "golden file " << DataPath(name) << " is missing or empty";
    }
    ::testing::AssertionResult same = SameBytes(expected, actual);
    if (!same) return ::testing::AssertionFailure() << name << ": " << same.message();
    return same;
}

::testing::AssertionResult MatchesGoldenImage(const std::string& name, const std::vector<unsigned char>& rgb,
                                              unsigned width, unsigned height, int channelTolerance,
                                              size_t maxOffPixels) {
    const char* update = getenv("QZ_UPDATE_GOLDEN");
    if (update && update[0] == '1' && lodepng_encode24_file(DataPath(name).c_str(), rgb.data(), width, height) != 0) {
        return ::testing::AssertionFailure() << "cannot rewrite golden picture " << DataPath(name);
    }
    unsigned char* expected = nullptr;
    unsigned expectedWidth = 0, expectedHeight = 0;
    if (lodepng_decode24_file(&expected, &expectedWidth, &expectedHeight, DataPath(name).c_str()) != 0) {
        return ::testing::AssertionFailure() << "golden picture " << DataPath(name) << " cannot be read";
    }
    // The loop below indexes both pictures by width * height * 3, so all three sizes must agree
    // before it runs.
    if (expectedWidth != width || expectedHeight != height || rgb.size() != size_t(width) * height * 3) {
        free(expected);
        return ::testing::AssertionFailure() << name << ": " << width << " x " << height << ", expected "
                                             << expectedWidth << " x " << expectedHeight;
    }
    size_t off = 0;
    std::vector<unsigned char> diff(rgb.size());
    for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
        bool differs = false;
        // The difference must exceed the tolerance: with a tolerance of 2, 100 against 102 passes
        // and 100 against 103 marks the pixel. One such channel is enough, and the pixel still
        // counts once.
        for (size_t c = 0; c < 3; ++c) differs = differs || abs(int(rgb[pixel * 3 + c]) - int(expected[pixel * 3 + c])) > channelTolerance;
        off += differs ? 1 : 0;
        // A differing pixel becomes 255, 0, 0; the others keep a third of the expected value, so
        // 240 becomes 80.
        for (size_t c = 0; c < 3; ++c) diff[pixel * 3 + c] = differs ? (c == 0 ? 255 : 0) : expected[pixel * 3 + c] / 3;
    }
    // The decoder allocated this buffer with malloc, so each way out after a successful decode has
    // to free it.
    free(expected);
    if (off <= maxOffPixels) return ::testing::AssertionSuccess();
    // Only the last part of the name is kept, so the picture needs no subfolder; without a slash,
    // npos + 1 wraps to 0 and the whole name stays.
    const std::string diffPath = std::string(QZ_TEST_BINARY_DIR) + "/" + name.substr(name.rfind('/') + 1) + ".diff.png";
    lodepng_encode24_file(diffPath.c_str(), diff.data(), width, height);
    return ::testing::AssertionFailure() << name << ": " << off << " pixels differ by more than " << channelTolerance
                                         << " (at most " << maxOffPixels << " may); diff picture " << diffPath;
}

}  // namespace golden
