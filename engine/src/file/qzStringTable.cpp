/*
 * Shares one loaded table per path hash: Acquire looks in s_cache first, and only a miss
 * constructs a table, which reads and relocates its contents.
 */
#include "qzStringTable.h"

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
qzList<qzResource> s_cache[kResourceBuckets];
}  // namespace

qzStringTable* qzStringTable::Find(const char* path) {
    return static_cast<qzStringTable*>(qzResource::Find(s_cache, qzHashString(path)));
}

void qzStringTable::Acquire(const char* path, qzStringTableRef& handle) {
    qzStringTable* table = Find(path);
    if (!table) {
        table = new qzStringTable(path);
        table->LinkInto(s_cache);
    }
    // A new table has count 0 until this temporary handle adds one; the move then passes that
    // reference on and drops the handle's old one.
    handle = qzStringTableRef(table);
}

qzStringTable::qzStringTable(const char* path) : qzResource(qzHashString(path)) {
    void* contents = m_file.ReadAll(path);
    QZ_ASSERT(contents != nullptr, "String table \"%s\" could not be read\n", path);
    const bool ok = contents && Relocate(contents, m_file.GetSize(), path);
    QZ_ASSERT(ok, "String table \"%s\" is damaged\n", path);
}

qzStringTable::~qzStringTable() { m_file.FreeReadAll(); }
