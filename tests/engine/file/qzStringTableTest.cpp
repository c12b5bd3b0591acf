/*
 * Tests string tables at three levels: the format over raw bytes, shared tables opened by path,
 * and a view bound to the current language. The format tests write a recipe to bytes, call
 * Relocate, which checks the bytes and marks them as relocated, and then look texts up by index,
 * name or hash. Failed lookups answer with a text: ERR1 for the row, ERR2 for the column, ERR3 for
 * an empty cell of a strict table. Damage makes Relocate return false, but is fatal in Acquire.
 */
#include "qzStringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/qzStringTableWriter.h"
#include "qzHashString.h"
#include "qzLocalizedStringTable.h"
#include "qzPlatform.h"
#include "support/qzFileBuffer.h"
#include "support/qzGoldenBytes.h"
#include "support/qzTempFolder.h"

namespace qz_string_table_test {

namespace {
using fixture::Bytes;
using fixture::StringTableRecipe;

using TableBuffer = qzFileBuffer;

// Keeps null apart from an empty text, which are different answers here: an empty cell against a
// cell that holds "".
std::string Text(const char* text) { return text ? text : "(null)"; }

// Three rows by three columns, with no German cell for menu_quit. The golden file is compared with
// the same recipe, so changing it changes those bytes as well as the indices used below.
StringTableRecipe Menus() { return fixture::GoldenStringTableRecipe(); }
}  // namespace

TEST(qzStringTableFormat, LookupsAnswerTextsOrTheErrorTexts) {
    TableBuffer file(fixture::WriteStringTable(Menus()));
    qzStringTableFormat table;
    ASSERT_TRUE(table.Relocate(file.data, file.size, "menus.stb"));
    const int32_t french = table.FindIndex("French", table.GetColumnBuckets(), table.GetColumnBucketCount());
    ASSERT_EQ(french, 1);

    struct Case {
        const char* lookup;
        const char* answer;
        std::string expected;
    };
    // The lookups run while this array is built, so before SetStrict below. Name and hash lookups
    // take the column first, while Get and GetByColumnName take the row first: Get(2, 1) is row 2
    // in French. When both are bad the row's error wins, so -1 with "Russian" gives ERR1.
    const Case cases[] = {
        {"by name", table.GetByName(french, "menu_quit"), "Quitter"},
        {"by name, absent key", table.GetByName(french, "menu_none"), "ERR1: No string"},
        {"by name, column -1", table.GetByName(-1, "menu_quit"), "ERR2: No string"},
        {"by name, column past the end", table.GetByName(3, "menu_quit"), "ERR2: No string"},
        {"by row hash", table.GetByRowHash(2, qzHashString("menu_start")), "Starten"},
        {"by column name", table.GetByColumnName(0, "German"), "Starten"},
        {"by column name, absent column", table.GetByColumnName(0, "Russian"), "ERR2: No string"},
        {"by column name, bad row first", table.GetByColumnName(-1, "Russian"), "ERR1: No string"},
        {"by index", table.Get(2, 1), "Emplacement"},
        {"by index, row past the end", table.Get(3, 0), "ERR1: No string"},
        {"empty text is a text", table.Get(2, 2), ""},
        {"empty cell of a lax table", table.Get(1, 2), "(null)"},
        {"null name", table.GetByName(0, nullptr), "ERR1: No string"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.answer), c.expected) << c.lookup;

    table.SetStrict(true);
    EXPECT_EQ(Text(table.Get(1, 2)), "ERR3: No string");
}

TEST(qzStringTableFormat, ErrorKindsAreFoundByContent) {
    EXPECT_EQ(qzStringTableFormat::GetErrorKind("ERR1: No string"), 1u);
    // The copy lies at another address than the literal, so a comparison of pointers would fail
    // here.
    EXPECT_EQ(qzStringTableFormat::GetErrorKind(std::string("ERR2: No string").c_str()), 2u);
    EXPECT_EQ(qzStringTableFormat::GetErrorKind("ERR3: No string"), 3u);
    // One more letter at the end must give 0: the whole text has to match, not just its start.
    EXPECT_EQ(qzStringTableFormat::GetErrorKind("ERR3: No strings"), 0u);
    EXPECT_EQ(qzStringTableFormat::GetErrorKind(nullptr), 0u);
}

TEST(qzStringTableFormat, SharedBucketsAndAZeroHashAreHandled) {
    StringTableRecipe recipe;
    recipe.rows = {"a", "b", "c", "zero"};
    recipe.columns = {"English"};
    recipe.cells = {{"A"}, {"B"}, {"C"}, {"Z"}};
    // One bucket takes all four rows, so finding "c" means telling its entry from others in the
    // same bucket.
    recipe.rowBuckets = 1;
    // Gives the last row a hash of 0, so an entry with that hash really is in the table when the
    // lookup below finds nothing.
    recipe.rowHashes = {qzHashString("a"), qzHashString("b"), qzHashString("c"), 0};
    TableBuffer file(fixture::WriteStringTable(recipe));
    qzStringTableFormat table;
    ASSERT_TRUE(table.Relocate(file.data, file.size, "rows.stb"));
    EXPECT_EQ(Text(table.GetByName(0, "c")), "C");
    EXPECT_EQ(table.FindRowByHash(0), qzStringTableFormat::kInvalidIndex) << "a hash of 0 is never found";
}

TEST(qzStringTableFormat, RelocatingTwiceChangesNothing) {
    TableBuffer file(fixture::WriteStringTable(Menus()));
    qzStringTableFormat first, second;
    ASSERT_TRUE(first.Relocate(file.data, file.size, "menus.stb"));
    const Bytes once = file.Copy();
    EXPECT_EQ(once[0], 1) << "relocated word";
    // The relocated mark lives in the bytes and not in the table object, so a second object given
    // the same buffer must recognise it.
    ASSERT_TRUE(second.Relocate(file.data, file.size, "menus.stb"));
    EXPECT_TRUE(golden::SameBytes(once, file.Copy()));
    EXPECT_STREQ(second.GetByName(0, "menu_start"), "Start");
}

TEST(qzStringTableFormat, DamagedTablesAreRefused) {
    const Bytes good = fixture::WriteStringTable(Menus());
    const uint64_t rowTable = GetU64(good, 0x28);
    const uint64_t firstRecord = GetU64(good, rowTable);
    // The first cell is at 0x40, and a bucket record holds its entry count at 0 and its entries'
    // offset at 8. A cell table at size - 8 has room for one of nine cells, and a record there for
    // half of its 16 bytes. 0xFFFFFFFF rows by 3 columns make 0x2FFFFFFFD cells, more than 32 bits
    // can hold.
    const qzBytePoke cases[] = {
        {"no row buckets", 0x24, 0, 4},
        {"no column buckets", 0x34, 0, 4},
        {"row count past the cells", 0x08, 1000, 4},
        {"rows times columns overflowing", 0x08, 0xFFFFFFFF, 4},
        {"cell table past the end", 0x18, good.size() - 8, 8},
        {"text past the end", 0x40, good.size() + 5, 8},
        {"bucket table past the end", 0x28, good.size(), 8},
        {"bucket record past the end", rowTable, good.size() - 8, 8},
        {"bucket entries past the end", firstRecord, 1000, 4},
        {"bucket entries offset past the end", firstRecord + 8, uint64_t(1) << 40, 8},
    };
    for (const qzBytePoke& c : cases) {
        const Bytes bytes = Poked(good, c);
        TableBuffer file(bytes);
        qzStringTableFormat table;
        EXPECT_FALSE(table.Relocate(file.data, file.size, "bad.stb")) << c.fault;
        // A refused table can still be asked: it answers with the row error, as if it had no rows.
        EXPECT_EQ(Text(table.GetByName(0, "menu_start")), "ERR1: No string") << c.fault;
    }
}

TEST(qzStringTableFormat, EmptyTableWithItsCellsPastTheEndIsRefused) {
    // No cell is read, but the cells pointer is still formed from the offset.
    const Bytes good = fixture::WriteStringTable(Menus());
    // 0x08 is the row count and 0x0C the column count; either one at 0 leaves no cells.
    for (const uint32_t countAt : {0x08u, 0x0Cu}) {
        const Bytes empty = Poked(good, {"no rows or no columns", countAt, 0, 4});
        // The second value is 2^64 - 9. Added to a 64-bit address it wraps round to 9 bytes before
        // the buffer, so a check that only compares the sum with the end would let it pass.
        for (const uint64_t cells : {uint64_t(good.size()) + 1, ~uint64_t(0) - 8}) {
            TableBuffer file(Poked(empty, {"cells past the end", 0x18, cells, 8}));
            qzStringTableFormat table;
            EXPECT_FALSE(table.Relocate(file.data, file.size, "empty.stb")) << countAt << " " << cells;
        }
    }
}

TEST(qzStringTableFormat, CheckSeesTheRelocatedWordItWrites) {
    // The only bucket record lies at offset 0, its entry count in the relocated word: 0 in the file, 1 once
    // relocated, and one entry at 0x44 would end 4 bytes past the file.
    Bytes bytes(0x48, 0);
    PutU32(bytes, 0x08, 0x44);  // row count, and the low word of the record's entries offset
    PutU32(bytes, 0x24, 1);
    // Both bucket tables are the same 8 bytes at 0x40, whose 0 leads to the record at offset 0.
    // The column count at 0x0C has to stay 0, as it is also the high word of the entries offset.
    // An 8-byte entry at 0x44 ends at 0x4C, while the file ends at 0x48.
    PutU64(bytes, 0x28, 0x40);
    PutU32(bytes, 0x34, 1);
    PutU64(bytes, 0x38, 0x40);
    TableBuffer file(bytes);
    qzStringTableFormat table;
    EXPECT_FALSE(table.Relocate(file.data, file.size, "overlaid.stb"));
    EXPECT_TRUE(golden::SameBytes(bytes, file.Copy())) << "a refused table keeps its relocated word";
}

TEST(qzStringTableFormat, EveryTruncationIsRefused) {
    const Bytes good = fixture::WriteStringTable(Menus());
    // The last text ends with the last zero byte that is not padding.
    size_t end = good.size();
    while (good[end - 2] == 0) --end;
    // With 'k', 0, 0, 0 as the last bytes, end stops just after the first 0. The longest cut, end
    // - 1, then loses only that closing zero, and a text without one must be refused.
    for (size_t size = 0; size < end; ++size) {
        TableBuffer file(Bytes(good.begin(), good.begin() + size));
        qzStringTableFormat table;
        EXPECT_FALSE(table.Relocate(file.data, file.size, "cut.stb")) << "cut to " << size << " bytes";
    }
}

TEST(qzStringTableFormat, IndexAboveTwoToTheThirtyFirstIsOutOfRange) {
    StringTableRecipe recipe = Menus();
    Bytes bytes = fixture::WriteStringTable(recipe);
    // Point every row entry's index far out: the entries follow each record of the row bucket table.
    const uint64_t rowTable = GetU64(bytes, 0x28);
    for (uint32_t b = 0; b < recipe.rowBuckets; ++b) {
        const uint64_t record = GetU64(bytes, rowTable + b * 8);
        const uint32_t count = GetU32(bytes, record);
        // An entry is 8 bytes with its index first, and the rest is left alone so that the name
        // still finds it. As an int32_t this index is negative, so a signed test against the row
        // count alone would let it through. Relocate accepts such an index, which leaves the range
        // check to the lookup.
        for (uint32_t i = 0; i < count; ++i) PutU32(bytes, record + 16 + i * 8, 0x80000000u);
    }
    TableBuffer file(bytes);
    qzStringTableFormat table;
    ASSERT_TRUE(table.Relocate(file.data, file.size, "far.stb"));
    EXPECT_EQ(Text(table.GetByName(0, "menu_start")), "ERR1: No string");
}

TEST(qzStringTable, AcquireSharesOneTablePerPath) {
    qzTempFolder folder;
    folder.Write("menus/menus.stb", fixture::WriteStringTable(Menus()));
    {
        // Both handles end with this block, so the last Find below runs after the final release.
        qzStringTableRef first, second;
        qzStringTable::Acquire("menus/menus.stb", first);
        qzStringTable::Acquire("menus/menus.stb", second);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_EQ(first->GetRefCount(), 2u);
        EXPECT_STREQ(first->GetByName(1, "menu_start"), "Commencer");

        const qzStringTableRef& same = first;
        // Assigns the handle to itself through a reference, so the release of the old table and
        // the hold on the new one must cancel out.
        first = same;
        EXPECT_EQ(second->GetRefCount(), 2u) << "assigning the held table keeps the count";
        first.Reset();
        EXPECT_EQ(second->GetRefCount(), 1u);
        EXPECT_EQ(qzStringTable::Find("menus/menus.stb"), second.Get());
    }
    EXPECT_EQ(qzStringTable::Find("menus/menus.stb"), nullptr) << "the last release destroys the table";
}

TEST(qzStringTableDeathTest, DamagedFileIsFatalAndNamed) {
    qzTempFolder folder;
    Bytes bytes = fixture::WriteStringTable(Menus());
    // Sets the row bucket count to 0, a fault that Relocate answers with false. Acquire has to end
    // the process and name the path.
    PutU32(bytes, 0x24, 0);
    folder.Write("bad.stb", bytes);
    qzStringTableRef handle;
    EXPECT_DEATH(qzStringTable::Acquire("bad.stb", handle), "\"bad.stb\" is damaged");
}

TEST(qzLocalizedStringTable, BindsToTheLanguageColumn) {
    qzTempFolder folder;
    folder.Write("menus/menus.stb", fixture::WriteStringTable(Menus()));
    // Must come before Bind, which picks the column from the platform's language. The setting is
    // not put back at the end, so a test that depends on the language has to set its own.
    qzPlatform::Get().SetLanguage(kLanguage_German);

    qzLocalizedStringTable unbound;
    EXPECT_EQ(unbound.Get("menu_start"), nullptr);
    EXPECT_EQ(unbound.GetRow(0), nullptr);
    // A single space is answered with itself even without a table, while another key gives null.
    EXPECT_STREQ(unbound.Get(" "), " ");

    qzStringTableRef lax;
    qzStringTable::Acquire("menus/menus.stb", lax);
    EXPECT_EQ(lax->GetByName(2, "menu_quit"), nullptr) << "empty cell before any binding";

    qzLocalizedStringTable strings;
    // The cell that answered null through the plain handle above answers ERR3 once bound, since a
    // bound table is read as strict.
    strings.Bind("menus/menus.stb");
    EXPECT_EQ(strings.GetColumn(), 2);
    EXPECT_EQ(Text(strings.Get("menu_start")), "Starten");
    EXPECT_EQ(Text(strings.Get("menu_quit")), "ERR3: No string");
    EXPECT_EQ(Text(strings.Get("nothing")), "ERR1: No string");
    EXPECT_EQ(Text(strings.GetRow(1)), "Quit") << "rows read the first column";
    EXPECT_EQ(Text(strings.GetRow(3)), "ERR1: No string");

    qzPlatform::Get().SetLanguage(kLanguage_Russian);
    // A change of language does not move the binding by itself: the column stays until
    // SelectLanguage is called.
    EXPECT_FALSE(strings.IsLanguageCurrent());
    strings.SelectLanguage();
    EXPECT_TRUE(strings.IsLanguageCurrent());
    EXPECT_EQ(Text(strings.Get("menu_start")), "ERR2: No string") << "no Russian column";
    // There is no fallback to another column, and the column is tested before the cell: this key
    // gave ERR3 in German and now gives ERR2.
    EXPECT_EQ(Text(strings.Get("menu_quit")), "ERR2: No string");
}

TEST(qzStringTable, KitTableMatchesGoldenBytes) {
    const Bytes kit = fixture::WriteStringTable(Menus());
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/menus.stb", kit));

    TableBuffer file(golden::ReadDataFile("golden/menus.stb"));
    qzStringTableFormat table;
    ASSERT_TRUE(table.Relocate(file.data, file.size, "golden/menus.stb"));
    EXPECT_EQ(table.GetRowCount(), 3u);
    EXPECT_STREQ(table.GetByColumnName(2, "French"), "Emplacement");
}

}  // namespace qz_string_table_test
