#pragma once
// The base of every cached file kind: named by the hash of its path, reference counted, linked into its
// kind's cache of 32 buckets (hash & 31). The last release unlinks and deletes it.
#include <cstdint>

#include "qzAssert.h"
#include "qzList.h"

constexpr uint32_t kResourceBuckets = 32;

class qzResource {
public:
    explicit qzResource(uint32_t nameHash) : m_nameHash(nameHash) {}
    virtual ~qzResource() = default;
    qzResource(const qzResource&) = delete;
    qzResource& operator=(const qzResource&) = delete;

    void AddReference() { ++m_refCount; }
    // The release that reaches 0 unlinks the resource and deletes it.
    void DropReference() {
        QZ_ASSERT(m_refCount > 0);
        if (--m_refCount == 0) {
            m_node.Unlink();
            delete this;
        }
    }

    // First resource of the hash in its cache, or null. Records compare by hash only.
    static qzResource* Find(qzList<qzResource> (&cache)[kResourceBuckets], uint32_t hash) {
        for (qzListNode<qzResource>* node = cache[hash & (kResourceBuckets - 1)].GetHead(); node; node = node->next) {
            if (node->owner->m_nameHash == hash) return node->owner;
        }
        return nullptr;
    }
    void LinkInto(qzList<qzResource> (&cache)[kResourceBuckets]) {
        cache[m_nameHash & (kResourceBuckets - 1)].PushBack(&m_node);
    }
    // The cached resource of the hash, or a new T(path) linked at the tail of its bucket; one reference more.
    template <typename T>
    static T* AcquireIn(qzList<qzResource> (&cache)[kResourceBuckets], uint32_t hash, const char* path) {
        T* resource = static_cast<T*>(Find(cache, hash));
        if (!resource) {
            resource = new T(path);
            resource->LinkInto(cache);
        }
        resource->AddReference();
        return resource;
    }

    uint32_t m_nameHash;
    int32_t m_refCount = 0;
    qzListNode<qzResource> m_node{this};
};

// A counted handle: taking a reference adds one, dropping subtracts one. Assignment takes the new reference
// before dropping the old, so assigning a handle to itself is safe.
template <typename T>
class qzResourceRef {
public:
    qzResourceRef() = default;
    explicit qzResourceRef(T* resource) : m_resource(resource) {
        if (m_resource) m_resource->AddReference();
    }
    qzResourceRef(const qzResourceRef& other) : qzResourceRef(other.m_resource) {}
    // Hands the reference over: the source is left empty and the count is unchanged.
    qzResourceRef(qzResourceRef&& other) noexcept : m_resource(other.m_resource) { other.m_resource = nullptr; }
    qzResourceRef& operator=(const qzResourceRef& other) {
        if (other.m_resource) other.m_resource->AddReference();
        T* old = m_resource;
        m_resource = other.m_resource;
        if (old) old->DropReference();
        return *this;
    }
    qzResourceRef& operator=(qzResourceRef&& other) noexcept {
        if (this != &other) {
            T* old = m_resource;
            m_resource = other.m_resource;
            other.m_resource = nullptr;
            if (old) old->DropReference();
        }
        return *this;
    }
    ~qzResourceRef() { Reset(); }

    // Drops the reference and forgets the resource.
    void Reset() {
        T* old = m_resource;
        m_resource = nullptr;
        if (old) old->DropReference();
    }

    T* Get() const { return m_resource; }
    T* operator->() const { return m_resource; }
    explicit operator bool() const { return m_resource != nullptr; }

private:
    T* m_resource = nullptr;
};
