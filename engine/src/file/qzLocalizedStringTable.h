#pragma once
// A string table bound to the player's language: the column is chosen by the language's name.
#include <cstdint>

#include "qzStringTable.h"

class qzLocalizedStringTable {
public:
    // Acquires the table (dropping any held one), makes it strict and selects the current language.
    void Bind(const char* path);
    // Takes the platform's current language and finds its column (-1 when the table has none).
    void SelectLanguage();
    // False after the player changed the language: call SelectLanguage again.
    bool IsLanguageCurrent() const;

    // The text of a key in the language's column; the key " " comes back as it is; null when not bound.
    const char* Get(const char* key) const;
    // As Get, but a key the table lacks (or an unbound table) shows as a blank rather than nothing.
    const char* GetOrBlank(const char* key) const;
    // The text of a row in the first column, whatever the language; null when not bound.
    const char* GetRow(int32_t row) const;

    bool IsBound() const { return m_bound; }
    int32_t GetLanguage() const { return m_language; }
    int32_t GetColumn() const { return m_column; }
    qzStringTable* GetTable() const { return m_table.Get(); }

private:
    int32_t m_language = 0;
    int32_t m_column = qzStringTableFormat::kInvalidIndex;
    bool m_bound = false;
    qzStringTableRef m_table;
};
