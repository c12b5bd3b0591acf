#pragma once
// The passer-by rows of "dialogue/passerby.stb": a header row 0, then one row per walker, its columns found by
// name. Made on first use by a passer-by or a spawner, freed by the env that made them.
#include <cstdint>
#include <string>
#include <vector>

#include "qzStringTable.h"

class qzTexture;

class PasserbyTable {
public:
    static constexpr const char* kPath = "dialogue/passerby.stb";
    // The speaker of the special row (the last row with this speaker hash); a group draws it rarely.
    static constexpr uint32_t kSpecialSpeakerHash = 0xB72E1D05u;

    struct Row {
        std::string id;             // the first letter groups rows
        uint32_t speakerHash = 0;   // 0 for a missing cell
        std::string text;           // the dialogue key; an error text for a missing cell
        float speed = 0.0f;         // world units a second
        float animSpeed = 0.0f;
        qzTexture* basePalette = nullptr;
        qzTexture* palette = nullptr;  // the sprite's alternate palette, or none
    };

    // Asserts there is none yet; loads at once.
    static PasserbyTable* Create();
    static PasserbyTable* Get() { return s_instance; }
    static PasserbyTable* GetOrCreate() { return s_instance ? s_instance : Create(); }
    static void Destroy();

    void Load();
    int32_t GetRowCount() const { return int32_t(m_rows.size()); }
    // Null out of range and for the header row.
    const Row* GetRow(int32_t index) const {
        return index > 0 && index < GetRowCount() ? &m_rows[size_t(index)] : nullptr;
    }
    int32_t GetSpecialRow() const { return m_specialRow; }
    // The row of an id, or -1.
    int32_t FindRow(const char* id) const;
    // The rows from startId's to the last following row whose id begins with the same letter: first and end
    // (one past the last); answers their count, 0 (first = end = -1) when the id is not a row.
    int32_t FindGroup(const char* startId, int32_t& first, int32_t& end) const;

private:
    PasserbyTable() = default;
    static PasserbyTable* s_instance;

    std::vector<Row> m_rows;
    bool m_loaded = false;
    int32_t m_specialRow = -1;
    qzStringTableRef m_table;
};
