#pragma once
// A growable array that never moves its items: it grows by whole pages of a size fixed per instance,
// and growth copies only the page table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qzAssert.h"

template <typename T>
class qzPagedVector {
public:
    // heap is the tag of the heap the vector belongs to; pages come from the process allocator.
    explicit qzPagedVector(uint32_t pageSize, const void* heap = nullptr) : m_heap(heap), m_pageSize(pageSize) {
        QZ_ASSERT(pageSize > 0);
    }
    ~qzPagedVector() {
        for (uint32_t i = 0; i < m_numItems; ++i) Slot(i)->~T();
        for (uint32_t page = 0; page < m_pageCount; ++page) free(m_pages[page]);
        free(m_pages);
    }
    qzPagedVector(const qzPagedVector&) = delete;
    qzPagedVector& operator=(const qzPagedVector&) = delete;

    void PushBack(const T& item) {
        if (static_cast<uint64_t>(m_numItems) + 1 > static_cast<uint64_t>(m_pageSize) * m_pageCount) AddPage();
        new (Slot(m_numItems)) T(item);
        ++m_numItems;
    }

    T& operator[](uint32_t index) {
        QZ_ASSERT(index < m_numItems);
        return *Slot(index);
    }
    const T& operator[](uint32_t index) const {
        QZ_ASSERT(index < m_numItems);
        return *const_cast<qzPagedVector*>(this)->Slot(index);
    }

    // Destroys the items and keeps the pages for the next ones.
    void Clear() {
        for (uint32_t i = 0; i < m_numItems; ++i) Slot(i)->~T();
        m_numItems = 0;
    }

    uint32_t GetSize() const { return m_numItems; }
    uint32_t GetPageSize() const { return m_pageSize; }
    uint32_t GetPageCount() const { return m_pageCount; }
    const void* GetHeap() const { return m_heap; }

private:
    T* Slot(uint32_t index) { return m_pages[index / m_pageSize] + index % m_pageSize; }

    void AddPage() {
        T** pages = static_cast<T**>(malloc(sizeof(T*) * (m_pageCount + 1)));
        T* page = static_cast<T*>(malloc(sizeof(T) * m_pageSize));
        QZ_ASSERT(pages && page, "paged vector out of memory");
        if (m_pageCount) memcpy(pages, m_pages, sizeof(T*) * m_pageCount);
        free(m_pages);
        pages[m_pageCount] = page;
        m_pages = pages;
        ++m_pageCount;
    }

    const void* m_heap;
    uint32_t m_pageSize;
    uint32_t m_numItems = 0;
    uint32_t m_pageCount = 0;
    T** m_pages = nullptr;
};
