/*
 * Tests packs at two levels: loaded from a temporary folder and read through qzFileReader, and
 * relocated directly in memory. A loaded pack is registered for the process, so the readers find
 * its entries by path alone, and each test that loads one unloads it again before it ends. The
 * relocation tests copy pack bytes, often damaged on purpose, into a PakBuffer and check the
 * verdict, the error text and the buffer afterwards. The death tests cover the failures from which
 * Load does not return.
 */
#include "qzFilePak.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/qzPakWriter.h"
#include "qzFileReader.h"
#include "support/qzTempFolder.h"

namespace qz_file_pak_test {

namespace {
using fixture::Bytes;
using fixture::PakEntry;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The end address counts as inside too, since zero-length data at the very end of a pack would lie
// there.
bool Inside(const void* pointer, const qzFilePak* pack) {
    auto* p = static_cast<const uint8_t*>(pointer);
    return p >= pack->GetData() && p <= pack->GetData() + pack->GetSize();
}

std::string Contents(const void* data, uint32_t size) { return std::string(static_cast<const char*>(data), size); }

// Relocation works on a 4-byte-aligned buffer, as Load gives it.
struct PakBuffer {
    // data is declared before size, so allocating it in the initialiser list would read size
    // before it is set. The body runs once size holds its value.
    explicit PakBuffer(const Bytes& bytes) : size(uint32_t(bytes.size())) {
        data = qzFileReader::AllocBuffer(size);
        // An empty vector may answer a null data(), which memcpy must not get even for zero bytes.
        // The truncation test starts at length 0 and gets here.
        if (size) memcpy(data, bytes.data(), size);
    }
    ~PakBuffer() { qzFileReader::FreeBuffer(data); }
    uint8_t* data;
    uint32_t size;
};

// Copies bytes instead of casting the address, so the offset need not be aligned. The caller keeps
// the whole value inside the vector, as only the first byte goes through operator[].
void PutU32(Bytes& bytes, size_t at, uint32_t value) { memcpy(&bytes[at], &value, sizeof(value)); }
void PutU64(Bytes& bytes, size_t at, uint64_t value) { memcpy(&bytes[at], &value, sizeof(value)); }
uint64_t GetU64(const Bytes& bytes, size_t at) {
    uint64_t value;
    memcpy(&value, &bytes[at], sizeof(value));
    return value;
}
}  // namespace

TEST(qzFilePakTest, PackServesEntryBeforeDisk) {
    qzTempFolder folder;
    folder.Write("menus/menus.stb", Text("from the disk"));
    folder.Write("test.pak", fixture::WritePak({{"menus/menus.stb", Text("from the pack"), 0, 0, 0}}));
    qzFilePak* pack = qzFilePak::Load("test.pak");
    ASSERT_NE(pack, nullptr);

    qzFileReader reader;
    // The reader is told nothing about the pack; having been loaded is enough for it to answer the
    // path ahead of the file of the same name.
    void* data = reader.ReadAll("menus/menus.stb");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Contents(data, reader.GetSize()), "from the pack");
    EXPECT_TRUE(Inside(data, pack)) << "an entry without the copy flag is served in place";
    reader.FreeReadAll();

    qzFilePak::Unload(pack);
    void* disk = reader.ReadAll("menus/menus.stb");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(Contents(disk, reader.GetSize()), "from the disk") << "after unloading, the disk serves the path again";
    reader.FreeReadAll();
}

TEST(qzFilePakTest, CopyFlaggedEntryGetsAlignedPrivateCopy) {
    qzTempFolder folder;
    // Lead padding puts both records' data 2 bytes off a 4-byte boundary inside the pack.
    folder.Write("test.pak", fixture::WritePak({
                                 {"inplace.bin", Text("abcde"), 0, 0, 2},
                                 {"copied.bin", Text("fghij"), kPakEntryFlagCopy, 0, 2},
                             }));
    qzFilePak* pack = qzFilePak::Load("test.pak");
    ASSERT_NE(pack, nullptr);

    qzFileReader inPlace;
    void* inPlaceData = inPlace.ReadAll("inplace.bin");
    EXPECT_TRUE(Inside(inPlaceData, pack));
    // The pack's buffer is 4-byte aligned and the data sits 2 bytes past such a boundary, so the
    // address leaves a remainder of 2.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inPlaceData) % 4, 2u) << "in place means exactly where the pack put it";

    qzFileReader copied;
    void* copiedData = copied.ReadAll("copied.bin");
    ASSERT_NE(copiedData, nullptr);
    EXPECT_FALSE(Inside(copiedData, pack));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copiedData) % 4, 0u) << "a private copy is 4-byte aligned";
    EXPECT_EQ(Contents(copiedData, copied.GetSize()), "fghij");
    // A private copy ends in the same state as contents read from the disk, and FreeReadAll
    // releases both.
    EXPECT_EQ(copied.GetState(), qzFileReader::kState_Held);

    inPlace.FreeReadAll();
    copied.FreeReadAll();
    qzFilePak::Unload(pack);
}

TEST(qzFilePakTest, InPlaceReadOutlivesUnloadOfItsPack) {
    qzTempFolder folder;
    folder.Write("temporary.pak", fixture::WritePak({{"enemies/bank.anb", Text("bank bytes"), 0, 0, 0}}));
    qzFilePak* pack = qzFilePak::Load("temporary.pak");
    ASSERT_NE(pack, nullptr);
    qzFileReader bank;
    void* data = bank.ReadAll("enemies/bank.anb");
    // Unloading comes before the read is freed on purpose: data points into the pack, so its
    // memory has to last until FreeReadAll.
    qzFilePak::Unload(pack);
    // The reader still holds the pack; under ASan a freed buffer would fail here.
    EXPECT_EQ(Contents(data, bank.GetSize()), "bank bytes");
    bank.FreeReadAll();
}

TEST(qzFilePakTest, FirstRegisteredPackWinsUntilUnloaded) {
    qzTempFolder folder;
    folder.Write("first.pak", fixture::WritePak({{"shared.txt", Text("first"), 0, 0, 0}}));
    folder.Write("second.pak", fixture::WritePak({{"shared.txt", Text("second"), 0, 0, 0}}));
    // Both packs hold the same path, so the order of these two calls decides which one answers.
    qzFilePak* first = qzFilePak::Load("first.pak");
    qzFilePak* second = qzFilePak::Load("second.pak");
    {
        qzFileReader reader;
        void* data = reader.ReadAll("shared.txt");
        EXPECT_EQ(Contents(data, reader.GetSize()), "first");
    }
    // The second pack was registered all along; its entry was only hidden by the first one's.
    qzFilePak::Unload(first);
    {
        qzFileReader reader;
        void* data = reader.ReadAll("shared.txt");
        EXPECT_EQ(Contents(data, reader.GetSize()), "second");
    }
    qzFilePak::Unload(second);
}

TEST(qzFilePakTest, EmptyPackAndEmptyEntry) {
    qzTempFolder folder;
    folder.Write("none.pak", fixture::WritePak({}));
    qzFilePak* none = qzFilePak::Load("none.pak");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetEntryCount(), 0u);
    qzFilePak::Unload(none);

    folder.Write("empty.pak", fixture::WritePak({{"empty.bin", {}, 0, 0, 0}, {"emptycopy.bin", {}, 1, 0, 0}}));
    qzFilePak* pack = qzFilePak::Load("empty.pak");
    ASSERT_NE(pack, nullptr);
    for (const char* path : {"empty.bin", "emptycopy.bin"}) {
        qzFileReader reader;
        // A non-null pointer at size 0 lets a caller tell an empty entry from one that gave
        // nothing. It holds both for the entry served in place and for the one with its flags
        // field set to 1.
        EXPECT_NE(reader.ReadAll(path), nullptr) << path;
        EXPECT_TRUE(reader.IsValid()) << path;
        EXPECT_EQ(reader.GetSize(), 0u) << path;
        reader.FreeReadAll();
    }
    qzFilePak::Unload(pack);
}

TEST(qzFilePakTest, EntryWalkGivesPathsAndPreloadKinds) {
    qzTempFolder folder;
    folder.Write("small.pak", fixture::WritePak(fixture::SmallPakEntries()));
    qzFilePak* pack = qzFilePak::Load("small.pak");
    ASSERT_NE(pack, nullptr);
    const std::vector<PakEntry> expected = fixture::SmallPakEntries();
    // Has to stop the test on a mismatch, because the loop indexes expected with the pack's own
    // count.
    ASSERT_EQ(pack->GetEntryCount(), expected.size());
    for (uint32_t i = 0; i < pack->GetEntryCount(); ++i) {
        EXPECT_STREQ(pack->GetEntryPath(i), expected[i].path.c_str()) << "entry " << i;
        EXPECT_EQ(pack->GetEntryPreloadKind(i), expected[i].preloadKind) << "entry " << i;
        EXPECT_EQ(qzFilePak::EntrySize(pack->GetEntry(i)), expected[i].data.size()) << "entry " << i;
    }
    qzFilePak::Unload(pack);
}

TEST(qzFilePakTest, RelocatingTwiceChangesNothing) {
    PakBuffer buffer(fixture::WritePak(fixture::SmallPakEntries()));
    const char* error = nullptr;
    ASSERT_TRUE(qzFilePak::Relocate(buffer.data, buffer.size, &error)) << error;
    // The snapshot is taken after the first call, as that one may rewrite offsets in place. Only
    // the second call has to leave the bytes alone.
    const Bytes once(buffer.data, buffer.data + buffer.size);
    ASSERT_TRUE(qzFilePak::Relocate(buffer.data, buffer.size, &error)) << error;
    for (uint32_t i = 0; i < buffer.size; ++i) ASSERT_EQ(buffer.data[i], once[i]) << "byte " << i << " changed";
}

TEST(qzFilePakTest, EveryTruncationIsRejected) {
    const Bytes whole = fixture::WritePak(fixture::SmallPakEntries());
    // Stops one short of the whole size, so the last round lacks a single byte; the complete pack
    // would be accepted.
    for (size_t length = 0; length < whole.size(); ++length) {
        PakBuffer buffer(Bytes(whole.begin(), whole.begin() + length));
        const char* error = nullptr;
        EXPECT_FALSE(qzFilePak::Relocate(buffer.data, buffer.size, &error)) << "accepted at length " << length;
        EXPECT_NE(error, nullptr);
    }
}

TEST(qzFilePakTest, DamagedPacksAreRejectedUnchanged) {
    const Bytes good = fixture::WritePak(fixture::SmallPakEntries());
    // The header takes 24 bytes: a flag word at 0, the entry count at 4, the entry table's offset
    // at 8 and the path table's offset at 16. Three 8-byte entry slots follow, which puts the path
    // table at 24 + 24 = 48. These numbers, and the fixed offset 120 in the cases below, hold only
    // for what SmallPakEntries gives.
    const uint64_t entryTable = 24;
    const uint64_t pathTable = entryTable + 3 * 8;
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures. The cases can still name
        // entryTable and pathTable because both are integer constants known at compile time.
        void (*damage)(Bytes&);
    };
    // In the wrapping case the table offset is 2^64 - 8. Adding the table's 24 bytes gives 16
    // after the overflow, which looks well inside the file, so a check of the sum alone would let
    // it pass. An entry table at size - 8 has room for one of its three slots, and one at 8 starts
    // inside the 24-byte header.
    const Case cases[] = {
        {"count beyond the file", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFFFu); }},
        {"entry table beyond the file", [](Bytes& b) { PutU64(b, 8, b.size() - 8); }},
        {"entry table offset wraps", [](Bytes& b) { PutU64(b, 8, ~uint64_t(0) - 7); }},
        {"path table beyond the file", [](Bytes& b) { PutU64(b, 16, uint64_t(1) << 40); }},
        {"tables overlap the header", [](Bytes& b) { PutU64(b, 8, 8); }},
        {"entry record beyond the file", [](Bytes& b) { PutU64(b, entryTable, b.size() - 4); }},
        {"entry size beyond the file", [](Bytes& b) { PutU32(b, 120, 0x7FFFFFFFu); }},
        {"entry record on the entry table", [](Bytes& b) { PutU64(b, entryTable, entryTable); }},
        {"path beyond the file", [](Bytes& b) { PutU64(b, pathTable, b.size()); }},
        {"path without terminator", [](Bytes& b) { PutU64(b, pathTable, b.size() - 1), b.back() = 'x'; }},
        {"path on the path table", [](Bytes& b) { PutU64(b, pathTable, pathTable); }},
        // In-place fix-ups of one entry would rewrite the other record's size and hash, or the path's terminator.
        {"entry record inside another record", [](Bytes& b) { PutU64(b, entryTable + 8, GetU64(b, entryTable) + 4); }},
        {"two slots sharing one record", [](Bytes& b) { PutU64(b, entryTable + 8, GetU64(b, entryTable)); }},
        {"path inside an entry's data", [](Bytes& b) { PutU64(b, pathTable + 16, GetU64(b, entryTable) + 32); }},
    };
    for (const Case& c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        PakBuffer buffer(damaged);
        const char* error = nullptr;
        EXPECT_FALSE(qzFilePak::Relocate(buffer.data, buffer.size, &error)) << c.name;
        EXPECT_NE(error, nullptr) << c.name;
        // All checks have to be finished before the first fix-up is written; a check made halfway
        // through would leave some offsets already rewritten.
        EXPECT_EQ(memcmp(buffer.data, damaged.data(), damaged.size()), 0) << c.name << ": a rejected pack was changed";
    }
}

TEST(qzFilePakTest, CountAboveOneRecordHeadPerEntryIsRejectedFirst) {
    // Both tables fit, but eight entries cannot each have a 32-byte record in 152 bytes.
    const uint32_t count = 8;
    // 24 bytes of header and two tables of 8 * 8 = 64 bytes make 152, with nothing left over for
    // records. The second table starts at 88 and ends exactly at the file's end, so the table
    // bounds alone find no fault.
    Bytes bytes(24 + 2 * 8 * count, 0);
    PutU32(bytes, 4, count);
    PutU64(bytes, 8, 24);
    PutU64(bytes, 16, 24 + 8 * count);
    PakBuffer buffer(bytes);
    const char* error = nullptr;
    EXPECT_FALSE(qzFilePak::Relocate(buffer.data, buffer.size, &error));
    // The table slots are all zero and would be bad offsets as well, so the exact text is what
    // shows that the count was judged first.
    EXPECT_STREQ(error, "more entries than the file can hold");
}

TEST(qzFilePakDeathTest, DamagedPackIsFatalAndNamesTheFile) {
    qzTempFolder folder;
    Bytes pack = fixture::WritePak(fixture::SmallPakEntries());
    pack.resize(pack.size() - 1);
    folder.Write("broken.pak", pack);
    // EXPECT_DEATH runs the call in a child process and matches the pattern against its stderr, so
    // this process never registers the pack.
    EXPECT_DEATH(qzFilePak::Load("broken.pak"), "Damaged pack \"broken.pak\"");
}

TEST(qzFilePakDeathTest, PackWithRelocatedFlagInTheFileIsFatal) {
    qzTempFolder folder;
    Bytes pack = fixture::WritePak(fixture::SmallPakEntries());
    // Sets the flag word at offset 0. Relocate accepts a buffer it has already fixed up, so a file
    // that claims to be in that state has to be stopped in Load, while its words are still plain
    // offsets.
    PutU32(pack, 0, 1);
    folder.Write("flagged.pak", pack);
    EXPECT_DEATH(qzFilePak::Load("flagged.pak"), "relocated flag set in the file");
}

TEST(qzFilePakDeathTest, MissingPackIsFatal) {
    qzTempFolder folder;
    EXPECT_DEATH(qzFilePak::Load("missing.pak"), "Could not open file \"missing.pak\"");
}

}  // namespace qz_file_pak_test
