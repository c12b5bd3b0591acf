/*
 * Loads string tables and shares them through a cache of 32 hash buckets. Acquire finds or builds
 * a table and hands it to a counted handle; when the last handle lets go, the table deletes itself
 * and its destructor leaves the cache.
 */
#include "qzStringTable.h"

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
qzList<qzStringTable> s_cache[qzStringTable::kNumCacheBuckets];

// The mask keeps the low five bits, so hash 71 lands in bucket 7; the bucket count must stay a
// power of two.
qzList<qzStringTable>& BucketOf(uint32_t pathHash) { return s_cache[pathHash & (qzStringTable::kNumCacheBuckets - 1)]; }
}  // namespace

qzStringTable* qzStringTable::Find(const char* path) {
    const uint32_t hash = qzHashString(path);
    for (qzListNode<qzStringTable>* node = BucketOf(hash).GetHead(); node; node = node->next) {
        // The hash alone identifies a table; path texts are not compared.
        if (node->owner->m_pathHash == hash) return node->owner;
    }
    return nullptr;
}

void qzStringTable::Acquire(const char* path, qzStringTableRef& handle) {
    qzStringTable* table = Find(path);
    if (!table) {
        table = new qzStringTable(path);
        BucketOf(table->m_pathHash).PushBack(&table->m_cacheNode);
    }
    // A new table starts at count 0; this assignment makes it 1.
    handle = table;
}

qzStringTable::qzStringTable(const char* path) : m_pathHash(qzHashString(path)) {
    void* contents = m_file.ReadAll(path);
    QZ_ASSERT(contents != nullptr, "String table \"%s\" could not be read\n", path);
    const bool ok = contents && Relocate(contents, m_file.GetSize(), path);
    QZ_ASSERT(ok, "String table \"%s\" is damaged\n", path);
}

qzStringTable::~qzStringTable() {
    m_cacheNode.Unlink();
    m_file.FreeReadAll();
}

void qzStringTable::Release() {
    QZ_ASSERT(m_refCount > 0);
    if (--m_refCount == 0) delete this;
}

qzStringTableRef& qzStringTableRef::operator=(qzStringTable* table) {
    if (table) table->AddRef();
    qzStringTable* old = m_pTable;
    m_pTable = table;
    if (old) old->Release();
    return *this;
}
