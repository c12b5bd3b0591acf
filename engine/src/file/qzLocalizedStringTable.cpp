/*
 * Looks texts up by key in one column of a shared string table; SelectLanguage picks that column
 * from the platform's language, so Get needs only the key.
 */
#include "qzLocalizedStringTable.h"

#include <cstring>

#include "qzPlatform.h"

void qzLocalizedStringTable::Bind(const char* path) {
    qzStringTable::Acquire(path, m_table);
    m_table->SetStrict(true);
    // Needs the table acquired above: without one it returns early and leaves the column at
    // kInvalidIndex.
    SelectLanguage();
    m_bound = true;
}

void qzLocalizedStringTable::SelectLanguage() {
    m_language = static_cast<int32_t>(qzPlatform::Get().GetLanguage());
    m_column = qzStringTableFormat::kInvalidIndex;
    if (!m_table) return;
    m_column = m_table->FindIndex(qzPlatform::GetLanguageName(static_cast<uint32_t>(m_language)),
                                  m_table->GetColumnBuckets(), m_table->GetColumnBucketCount());
}

bool qzLocalizedStringTable::IsLanguageCurrent() const {
    return m_language == static_cast<int32_t>(qzPlatform::Get().GetLanguage());
}

const char* qzLocalizedStringTable::Get(const char* key) const {
    // Tested before m_bound, so the blank key is answered even by an unbound table.
    if (key && strcmp(key, " ") == 0) return key;
    if (!m_bound) return nullptr;
    return m_table->GetByName(m_column, key);
}

const char* qzLocalizedStringTable::GetOrBlank(const char* key) const {
    const char* text = Get(key);
    return text ? text : " ";
}

const char* qzLocalizedStringTable::GetRow(int32_t row) const {
    if (!m_bound) return nullptr;
    return m_table->Get(row, 0);
}
