/*
 * Relocates arbitrary bytes as a string table and, if they are accepted, reads texts by name, by
 * index and by hash. The lengths are summed into a volatile so the reads really happen. Last, the
 * buffer that has already been relocated is given to a second table, which must accept it too.
 */
#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzPlatform.h"
#include "qzStringTableFormat.h"

namespace {
// Rows and columns read per input.
constexpr int32_t kMaxReads = 64;

// Reading every text whole lets the address checker see a text that runs past the buffer.
volatile size_t s_sink;

size_t Touch(const char* text) { return text ? strlen(text) : 0; }
}  // namespace

int qzFuzzStringTable(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    std::vector<uint32_t> words((size + 3) / 4);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(words.data());
    if (size) memcpy(buffer, data, size);

    qzStringTableFormat table;
    if (!table.Relocate(buffer, static_cast<uint32_t>(size), "fuzz.stb")) return 0;
    table.SetStrict(true);
    size_t total = 0;
    for (uint32_t language = 0; language < kLanguage_Count; ++language) {
        const char* name = qzPlatform::GetLanguageName(language);
        // The column goes on unchecked, so GetByName must cope with the answer for a missing name.
        const int32_t column = table.FindIndex(name, table.GetColumnBuckets(), table.GetColumnBucketCount());
        total += Touch(table.GetByName(column, "menu_start")) + Touch(table.GetByColumnName(0, name));
    }
    // Compared while still unsigned: a count of 3000000000 cast first would turn negative and slip
    // under the limit.
    const int32_t rows = static_cast<int32_t>(table.GetRowCount() < uint32_t(kMaxReads) ? table.GetRowCount() : kMaxReads);
    const int32_t columns =
        static_cast<int32_t>(table.GetColumnCount() < uint32_t(kMaxReads) ? table.GetColumnCount() : kMaxReads);
    // Runs from -1 up to the count itself, so a table of three rows is also asked for rows -1 and
    // 3.
    for (int32_t row = -1; row <= rows; ++row) {
        for (int32_t column = -1; column <= columns; ++column) total += Touch(table.Get(row, column));
    }
    // The product wraps in 32 bits; the odd multiplier keeps the 63 hashes distinct.
    for (uint32_t hash = 1; hash < 64; ++hash) total += Touch(table.GetByRowHash(0, hash * 0x9E3779B9u));

    qzStringTableFormat again;
    if (!again.Relocate(buffer, static_cast<uint32_t>(size), "fuzz.stb")) {
        qzFuzzFail("StringTable", "a table accepted once is refused the second time");
    }
    s_sink = total;
    return 0;
}
