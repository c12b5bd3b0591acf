/*
 * Loads the walkers' string table into plain rows once and answers lookups by id or by group. Load
 * finds each column by name, turns cells into numbers, hashes and palettes, and keeps row indices
 * equal to the table's own. FindRow asks the table's hash buckets, and FindGroup builds on it by
 * walking the loaded rows.
 */
#include "towns/PasserbyTable.h"

#include <cstdlib>

#include "media/PaletteManager.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"

PasserbyTable* PasserbyTable::s_instance = nullptr;

PasserbyTable* PasserbyTable::Create() {
    QZ_ASSERT(!s_instance);
    s_instance = new PasserbyTable();
    s_instance->Load();
    return s_instance;
}

// Row pointers handed out earlier die here. Clearing the instance lets GetOrCreate build a new
// table.
void PasserbyTable::Destroy() {
    delete s_instance;
    s_instance = nullptr;
}

namespace {
// Error texts count as missing too, since the table can answer with one in place of a cell.
bool IsMissing(const char* text) { return !text || !*text || qzStringTableFormat::GetErrorKind(text) != 0; }

qzTexture* PaletteByName(const char* text) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    // The palette manager must exist before the table loads; otherwise the rows keep null
    // palettes, as Load runs only once.
    if (IsMissing(text) || !palettes) return nullptr;
    const int32_t index = palettes->FindIndexByName(text);
    return index >= 0 ? palettes->GetPalette(index, true) : nullptr;
}
}  // namespace

void PasserbyTable::Load() {
    if (m_loaded) return;
    // Data without the table has no walkers: every street then sends nobody.
    if (!qzFileReader::IsInData(kPath)) {
        qzLogOnce("PasserbyTable", "missing", "PasserbyTable: no \"%s\" in the data; no walkers\n", kPath);
        m_loaded = true;
        return;
    }
    qzStringTable::Acquire(kPath, m_table);
    const qzStringTable& table = *m_table.Get();
    enum { kId, kSpeaker, kText, kSpeed, kAnimSpeed, kPaletteBase, kPalette, kColumns };
    static constexpr const char* kNames[kColumns] = {"ID", "Speaker", "Text", "Speed", "AnimSpeed", "PaletteBase",
                                                     "Palette"};
    int32_t columns[kColumns];
    for (int32_t c = 0; c < kColumns; ++c) {
        columns[c] = table.FindIndex(kNames[c], table.GetColumnBuckets(), table.GetColumnBucketCount());
    }
    // A lax table answers null for an empty cell: the error text it stands for.
    auto text = [&](int32_t row, int32_t column) -> const char* {
        const char* cell = table.Get(row, columns[column]);
        return cell ? cell : qzStringTableFormat::kErrEmptyCell;
    };
    // Row 0 stays empty for the header, so an index means the same here and in the table.
    m_rows.assign(table.GetRowCount(), Row());
    for (int32_t r = 1; r < int32_t(table.GetRowCount()); ++r) {
        Row& row = m_rows[size_t(r)];
        row.id = text(r, kId);
        const char* speaker = text(r, kSpeaker);
        row.speakerHash = IsMissing(speaker) ? 0u : qzHashString(speaker);
        row.text = text(r, kText);
        // Text that isn't a number gives 0.
        row.speed = float(std::atof(text(r, kSpeed)));
        row.animSpeed = float(std::atof(text(r, kAnimSpeed)));
        row.basePalette = PaletteByName(text(r, kPaletteBase));
        row.palette = PaletteByName(text(r, kPalette));
        if (row.speakerHash == kSpecialSpeakerHash) m_specialRow = r;
    }
    m_loaded = true;
}

int32_t PasserbyTable::FindRow(const char* id) const {
    const qzStringTable* table = m_table.Get();
    if (!table || !id) return -1;
    const int32_t row = table->FindIndex(id, table->GetRowBuckets(), table->GetRowBucketCount());
    // Row 0 is refused, so a column heading can't pass for a walker's id.
    return row > 0 && row < GetRowCount() ? row : -1;
}

int32_t PasserbyTable::FindGroup(const char* startId, int32_t& first, int32_t& end) const {
    first = end = -1;
    const int32_t start = FindRow(startId);
    if (start < 0) return 0;
    const char letter = m_rows[size_t(start)].id.empty() ? '\0' : m_rows[size_t(start)].id[0];
    int32_t last = start;
    // Walks forward only. With ids A1, A2, A3, B1 in rows 1 to 4, starting at A2 gives first 2,
    // end 4 and a count of 2; A1 is left out.
    while (last + 1 < GetRowCount() && !m_rows[size_t(last + 1)].id.empty() && m_rows[size_t(last + 1)].id[0] == letter) {
        ++last;
    }
    first = start;
    end = last + 1;
    return end - first;
}
