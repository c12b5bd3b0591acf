#include "qzStringTableFormat.h"

#include <cinttypes>
#include <cstring>

#include "qzAssert.h"
#include "qzHashString.h"
#include "qzUnaligned.h"

namespace {
// File layout, little-endian; offsets count from the file start unless noted.
constexpr uint32_t kRelocatedOffset = 0x00;
constexpr uint32_t kRowCountOffset = 0x08;
constexpr uint32_t kColumnCountOffset = 0x0C;
constexpr uint32_t kCellsOffset = 0x18;
constexpr uint32_t kRowBucketCountOffset = 0x24;
constexpr uint32_t kRowBucketsOffset = 0x28;
constexpr uint32_t kColumnBucketCountOffset = 0x34;
constexpr uint32_t kColumnBucketsOffset = 0x38;
constexpr uint32_t kHeaderSize = 0x40;
// Bucket record: u32 entry count, 4 bytes, u64 offset of the entries counted from the record itself.
constexpr uint32_t kBucketEntriesOffset = 0x08;
constexpr uint32_t kBucketRecordSize = 0x10;
// Entry: u32 index, u32 name hash.
constexpr uint32_t kBucketEntrySize = 8;
constexpr uint32_t kSlotSize = 8;

// The checks of Relocate; the first failure is kept to be reported.
class TableChecker {
public:
    TableChecker(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {
        // Every text must end inside the buffer: one that starts at or before the last NUL does.
        m_textLimit = 0;
        for (uint64_t i = size; i > 0; --i) {
            if (data[i - 1] == 0) {
                m_textLimit = i;
                break;
            }
        }
    }

    const char* error = nullptr;
    uint64_t errorOffset = 0;

    bool Fail(const char* what, uint64_t offset) {
        error = what;
        errorOffset = offset;
        return false;
    }

    // A run of count items of itemSize bytes at offset lies inside the buffer.
    bool Fits(uint64_t offset, uint64_t count, uint64_t itemSize) const {
        return offset <= m_size && count <= (m_size - offset) / itemSize;
    }

    bool CheckCells(uint64_t cells, uint32_t rows, uint32_t columns) {
        const uint64_t count = uint64_t(rows) * columns;
        // The offset is checked for an empty table too: Relocate forms the cells pointer from it either way.
        if (!Fits(cells, count, kSlotSize)) return Fail("cell table past the end", kCellsOffset);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t text = qzReadU64(m_data + cells + i * kSlotSize);
            if (text != 0 && text >= m_textLimit) return Fail("text not ending inside the file", cells + i * kSlotSize);
        }
        return true;
    }

    bool CheckBuckets(uint32_t countAt, uint32_t tableAt) {
        const uint32_t count = qzReadU32(m_data + countAt);
        const uint64_t table = qzReadU64(m_data + tableAt);
        if (count == 0) return Fail("no buckets", countAt);
        if (!Fits(table, count, kSlotSize)) return Fail("bucket table past the end", tableAt);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t record = qzReadU64(m_data + table + uint64_t(i) * kSlotSize);
            if (!Fits(record, 1, kBucketRecordSize)) return Fail("bucket record past the end", table + i * kSlotSize);
            const uint32_t entries = qzReadU32(m_data + record);
            const uint64_t relative = qzReadU64(m_data + record + kBucketEntriesOffset);
            if (relative > m_size || !Fits(record + relative, entries, kBucketEntrySize)) {
                return Fail("bucket entries past the end", record);
            }
        }
        return true;
    }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_textLimit;
};
}  // namespace

bool qzStringTableFormat::Relocate(void* contents, uint32_t size, const char* name) {
    Reset();
    uint8_t* data = static_cast<uint8_t*>(contents);
    // The word is set before the check: a damaged file may lay a bucket record over it, and the check must
    // see the bytes the lookups will read. The offsets stay offsets, so the word only says the contents were
    // seen; contents served again from a loaded pack are checked again all the same.
    const uint32_t relocated = 1;
    uint32_t previous = 0;
    if (size >= sizeof(relocated)) {
        previous = qzReadU32(data + kRelocatedOffset);
        qzWriteU32(data + kRelocatedOffset, relocated);
    }
    TableChecker checker(data, size);
    bool ok = size >= kHeaderSize || checker.Fail("file too short", size);
    ok = ok && checker.CheckCells(qzReadU64(data + kCellsOffset), qzReadU32(data + kRowCountOffset),
                                  qzReadU32(data + kColumnCountOffset));
    ok = ok && checker.CheckBuckets(kRowBucketCountOffset, kRowBucketsOffset);
    ok = ok && checker.CheckBuckets(kColumnBucketCountOffset, kColumnBucketsOffset);
    if (!ok) {
        if (size >= sizeof(previous)) qzWriteU32(data + kRelocatedOffset, previous);
        qzLog("qzStringTable: \"%s\" is damaged: %s at offset 0x%" PRIX64 "\n", name, checker.error,
              checker.errorOffset);
        return false;
    }
    m_pData = data;
    m_rowCount = qzReadU32(data + kRowCountOffset);
    m_columnCount = qzReadU32(data + kColumnCountOffset);
    m_pCells = data + qzReadU64(data + kCellsOffset);
    m_rowBucketCount = qzReadU32(data + kRowBucketCountOffset);
    m_pRowBuckets = data + qzReadU64(data + kRowBucketsOffset);
    m_columnBucketCount = qzReadU32(data + kColumnBucketCountOffset);
    m_pColumnBuckets = data + qzReadU64(data + kColumnBucketsOffset);
    return true;
}

void qzStringTableFormat::Reset() {
    m_pData = m_pCells = m_pRowBuckets = m_pColumnBuckets = nullptr;
    m_rowCount = m_columnCount = m_rowBucketCount = m_columnBucketCount = 0;
}

int32_t qzStringTableFormat::FindInBuckets(uint32_t hash, const uint8_t* buckets, uint32_t bucketCount) const {
    if (hash == 0 || !m_pData || !buckets || bucketCount == 0) return kInvalidIndex;
    const uint8_t* record = m_pData + qzReadU64(buckets + uint64_t(hash % bucketCount) * kSlotSize);
    const uint32_t count = qzReadU32(record);
    const uint8_t* entries = record + qzReadU64(record + kBucketEntriesOffset);
    for (uint32_t i = 0; i < count; ++i) {
        if (qzReadU32(entries + i * kBucketEntrySize + 4) == hash) {
            return static_cast<int32_t>(qzReadU32(entries + i * kBucketEntrySize));
        }
    }
    return kInvalidIndex;
}

int32_t qzStringTableFormat::FindIndex(const char* name, const uint8_t* buckets, uint32_t bucketCount) const {
    if (!name) return kInvalidIndex;
    return FindInBuckets(qzHashString(name), buckets, bucketCount);
}

int32_t qzStringTableFormat::FindRowByHash(uint32_t hash) const {
    return FindInBuckets(hash, m_pRowBuckets, m_rowBucketCount);
}

const char* qzStringTableFormat::CellText(int32_t row, int32_t column) const {
    // Unsigned comparisons: an index the file gives above 2^31 is as far out of range as -1.
    if (static_cast<uint32_t>(row) >= m_rowCount) return kErrNoRow;
    if (static_cast<uint32_t>(column) >= m_columnCount) return kErrNoColumn;
    const uint64_t offset =
        qzReadU64(m_pCells + (uint64_t(static_cast<uint32_t>(row)) * m_columnCount + static_cast<uint32_t>(column)) *
                               kSlotSize);
    if (offset == 0) return m_strict ? kErrEmptyCell : nullptr;
    return reinterpret_cast<const char*>(m_pData + offset);
}

const char* qzStringTableFormat::Get(int32_t row, int32_t column) const { return CellText(row, column); }

const char* qzStringTableFormat::GetByName(int32_t column, const char* rowName) const {
    return CellText(FindIndex(rowName, m_pRowBuckets, m_rowBucketCount), column);
}

const char* qzStringTableFormat::GetByRowHash(int32_t column, uint32_t rowHash) const {
    return CellText(FindRowByHash(rowHash), column);
}

const char* qzStringTableFormat::GetByColumnName(int32_t row, const char* columnName) const {
    return CellText(row, FindIndex(columnName, m_pColumnBuckets, m_columnBucketCount));
}

uint32_t qzStringTableFormat::GetErrorKind(const char* text) {
    if (!text) return 0;
    if (strcmp(text, kErrNoRow) == 0) return 1;
    if (strcmp(text, kErrNoColumn) == 0) return 2;
    if (strcmp(text, kErrEmptyCell) == 0) return 3;
    return 0;
}
