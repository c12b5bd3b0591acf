/*
 * Splits text into separately allocated strings held in a paged vector, which Parse appends to and
 * Clear frees and replaces.
 */
#include "qzTextList.h"

#include <cstdlib>
#include <cstring>

qzTextList::qzTextList(char separator0, char separator1, char separator2, uint32_t pageSize)
    : m_separators{separator0, separator1, separator2}, m_pageSize(pageSize) {
    Clear();
}

qzTextList::~qzTextList() {
    Clear();
    // Clear has just put a fresh, empty vector in place, and it has to go too.
    delete m_items;
}

bool qzTextList::IsSeparator(char c) const {
    return c == m_separators[0] || c == m_separators[1] || c == m_separators[2];
}

void qzTextList::Parse(const char* data, uint32_t length) {
    uint32_t start = 0;
    // The loop runs one step past the last byte so that the end closes a final run: "a,,b" split
    // at commas gives "a" and "b".
    for (uint32_t at = 0; at <= length; ++at) {
        if (at < length && !IsSeparator(data[at])) continue;
        const uint32_t run = at - start;
        if (run > 0) {
            char* text = static_cast<char*>(malloc(run + 1));
            QZ_ASSERT(text, "text list out of memory");
            memcpy(text, data + start, run);
            text[run] = '\0';
            m_items->PushBack(Item{text, run});
        }
        start = at + 1;
    }
}

void qzTextList::Clear() {
    if (m_items) {
        for (uint32_t i = 0; i < m_items->GetSize(); ++i) free((*m_items)[i].m_text);
        delete m_items;
    }
    // A paged vector has no way to empty itself: a fresh one takes its place.
    m_items = new qzPagedVector<Item>(m_pageSize);
}
