#pragma once
// Lookups in a string table (".stb"): a grid of texts, one row per key and one column per language or
// attribute, found through hash buckets of row and column names. The file keeps its 64-bit offsets: they are
// checked once and resolved against the contents on each access.
#include <cstdint>

class qzStringTableFormat {
public:
    static constexpr int32_t kInvalidIndex = -1;
    static constexpr const char* kErrNoRow = "ERR1: No string";
    static constexpr const char* kErrNoColumn = "ERR2: No string";
    static constexpr const char* kErrEmptyCell = "ERR3: No string";

    // Checks every count, offset and text of the contents against size and sets the relocated word. A damaged
    // table is logged with its name and answers false; the lookups then answer as for an empty table.
    bool Relocate(void* contents, uint32_t size, const char* name);

    // Row or column of a name in the given buckets, or kInvalidIndex; a null name or a hash of 0 is never
    // found. buckets is GetRowBuckets() or GetColumnBuckets().
    int32_t FindIndex(const char* name, const uint8_t* buckets, uint32_t bucketCount) const;
    int32_t FindRowByHash(uint32_t hash) const;

    // The cell's text; the error texts for a row or column out of range, and for an empty cell of a strict
    // table (a lax one answers null).
    const char* Get(int32_t row, int32_t column) const;
    const char* GetByName(int32_t column, const char* rowName) const;
    const char* GetByRowHash(int32_t column, uint32_t rowHash) const;
    const char* GetByColumnName(int32_t row, const char* columnName) const;

    // 1, 2 or 3 for the three error texts, else 0.
    static uint32_t GetErrorKind(const char* text);

    uint32_t GetRowCount() const { return m_rowCount; }
    uint32_t GetColumnCount() const { return m_columnCount; }
    const uint8_t* GetRowBuckets() const { return m_pRowBuckets; }
    uint32_t GetRowBucketCount() const { return m_rowBucketCount; }
    const uint8_t* GetColumnBuckets() const { return m_pColumnBuckets; }
    uint32_t GetColumnBucketCount() const { return m_columnBucketCount; }
    bool IsStrict() const { return m_strict; }
    void SetStrict(bool strict) { m_strict = strict; }

protected:
    void Reset();
    const char* CellText(int32_t row, int32_t column) const;
    int32_t FindInBuckets(uint32_t hash, const uint8_t* buckets, uint32_t bucketCount) const;

    const uint8_t* m_pData = nullptr;  // the contents; null for a table that failed its check
    const uint8_t* m_pCells = nullptr;
    const uint8_t* m_pRowBuckets = nullptr;
    const uint8_t* m_pColumnBuckets = nullptr;
    uint32_t m_rowCount = 0;
    uint32_t m_columnCount = 0;
    uint32_t m_rowBucketCount = 0;
    uint32_t m_columnBucketCount = 0;
    bool m_strict = false;
};
