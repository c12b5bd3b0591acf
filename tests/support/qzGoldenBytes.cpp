#include "support/qzGoldenBytes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace golden {
namespace {
std::string DataPath(const std::string& name) { return std::string(QZ_TEST_SOURCE_DIR) + "/data/" + name; }

std::string ByteAt(const fixture::Bytes& bytes, size_t offset) {
    if (offset >= bytes.size()) return "end of data";
    char text[8];
    snprintf(text, sizeof(text), "0x%02X", bytes[offset]);
    return text;
}
}  // namespace

::testing::AssertionResult SameBytes(const fixture::Bytes& expected, const fixture::Bytes& actual) {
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

fixture::Bytes ReadDataFile(const std::string& name) {
    std::ifstream file(DataPath(name), std::ios::binary);
    if (!file) return {};
    return fixture::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

::testing::AssertionResult MatchesGoldenFile(const std::string& name, const fixture::Bytes& actual) {
    const char* update = getenv("QZ_UPDATE_GOLDEN");
    if (update && update[0] == '1' && !fixture::WriteFile(DataPath(name), actual)) {
        return ::testing::AssertionFailure() << "cannot rewrite golden file " << DataPath(name);
    }
    const fixture::Bytes expected = ReadDataFile(name);
    if (expected.empty() && !actual.empty()) {
        return ::testing::AssertionFailure() << "golden file " << DataPath(name) << " is missing or empty";
    }
    ::testing::AssertionResult same = SameBytes(expected, actual);
    if (!same) return ::testing::AssertionFailure() << name << ": " << same.message();
    return same;
}

}  // namespace golden
