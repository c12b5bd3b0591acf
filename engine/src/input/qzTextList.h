#pragma once
// A list of heap strings split from a text at any of three separator characters.
#include <cstdint>

#include "qzPagedVector.h"

class qzTextList {
public:
    struct Item {
        char* m_text;  // NUL-terminated copy
        uint32_t m_length;
    };

    qzTextList(char separator0, char separator1, char separator2, uint32_t pageSize);
    ~qzTextList();
    qzTextList(const qzTextList&) = delete;
    qzTextList& operator=(const qzTextList&) = delete;

    // Appends each run of one or more non-separator bytes; a final run without a separator counts too.
    void Parse(const char* data, uint32_t length);
    void Clear();
    uint32_t GetCount() const { return m_items ? m_items->GetSize() : 0; }
    const Item& operator[](uint32_t index) const { return (*m_items)[index]; }

private:
    bool IsSeparator(char c) const;

    char m_separators[3];
    uint32_t m_pageSize;
    qzPagedVector<Item>* m_items = nullptr;
};
