#pragma once
// The loaded string table: a resource shared through counted handles and cached by path hash. Its contents
// live in its file reader (or in the loaded pack that serves them in place, which the reader holds).
#include <cstdint>

#include "qzFileReader.h"
#include "qzResource.h"
#include "qzStringTableFormat.h"

class qzStringTable;
using qzStringTableRef = qzResourceRef<qzStringTable>;

class qzStringTable : public qzResource, public qzStringTableFormat {
public:
    // The cached table of the path, or a new one read whole; the handle takes a reference to it.
    // A missing file is fatal (the file reader's assertion), and so is a damaged one.
    static void Acquire(const char* path, qzStringTableRef& handle);
    // The cached table of the path, or null.
    static qzStringTable* Find(const char* path);

    explicit qzStringTable(const char* path);
    ~qzStringTable() override;

    uint32_t GetRefCount() const { return static_cast<uint32_t>(m_refCount); }

private:
    qzFileReader m_file;
};
