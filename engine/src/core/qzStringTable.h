#pragma once
// The loaded string table: shared, reference-counted, cached by path hash. Its contents live in its file
// reader (or in the loaded pack that serves them in place, which the reader holds).
#include <cstdint>

#include "qzFileReader.h"
#include "qzList.h"
#include "qzStringTableFormat.h"

class qzStringTableRef;

class qzStringTable : public qzStringTableFormat {
public:
    static constexpr uint32_t kNumCacheBuckets = 32;

    // The cached table of the path, or a new one read whole; the handle takes a reference to it.
    // A missing file is fatal (the file reader's assertion), and so is a damaged one.
    static void Acquire(const char* path, qzStringTableRef& handle);
    // The cached table of the path, or null.
    static qzStringTable* Find(const char* path);

    explicit qzStringTable(const char* path);
    virtual ~qzStringTable();
    qzStringTable(const qzStringTable&) = delete;
    qzStringTable& operator=(const qzStringTable&) = delete;

    void AddRef() { ++m_refCount; }
    // The last release unlinks the table from the cache and destroys it.
    void Release();
    uint32_t GetRefCount() const { return m_refCount; }
    uint32_t GetPathHash() const { return m_pathHash; }

private:
    uint32_t m_pathHash;
    uint32_t m_refCount = 0;
    qzListNode<qzStringTable> m_cacheNode{this};
    qzFileReader m_file;
};

// A counted handle: assignment takes a reference to the new table before dropping the old one, so
// assigning a table to the handle that holds it is safe.
class qzStringTableRef {
public:
    qzStringTableRef() = default;
    ~qzStringTableRef() { Release(); }
    qzStringTableRef(const qzStringTableRef& other) { *this = other.m_pTable; }
    qzStringTableRef& operator=(const qzStringTableRef& other) { return *this = other.m_pTable; }
    qzStringTableRef& operator=(qzStringTable* table);

    void Release() { *this = nullptr; }
    qzStringTable* Get() const { return m_pTable; }
    qzStringTable* operator->() const { return m_pTable; }
    explicit operator bool() const { return m_pTable != nullptr; }

private:
    qzStringTable* m_pTable = nullptr;
};
