/*
 * Checks a pack buffer, turns its offsets into pointers in place and offers its entries to the
 * file reader. Load reads the bytes and hands them to Create, which runs Relocate, and Relocate
 * writes nothing until Check has passed the whole buffer. The entries are then registered by
 * address, so the buffer has to stay where it is while they are in use. A hold count shared with
 * the readers decides when the pack and its buffer are freed: Create takes the first hold and
 * Unload gives it up.
 */
#include "qzFilePak.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzUnaligned.h"

namespace {
const uint8_t* ReadPointer(const uint8_t* at) {
    const uint8_t* value;
    memcpy(&value, at, sizeof(value));
    return value;
}

void WritePointer(uint8_t* at, const uint8_t* value) { memcpy(at, &value, sizeof(value)); }

// Half-open byte ranges of the buffer.
struct Range {
    uint64_t begin;
    uint64_t end;
    // Ranges that only touch do not overlap: for [0, 24) and [24, 40) the second test is 24 < 24.
    // An empty range strictly inside another does count as overlapping.
    bool Overlaps(const Range& other) const { return begin < other.end && other.begin < end; }
};

// Everything Relocate rewrites: the header's slots and both tables. Entry records and paths must stay clear
// of them, or relocation would change a size or a path under the reader.
struct Rewritten {
    Range header;
    Range entryTable;
    Range pathTable;
    bool Overlaps(const Range& range) const {
        return range.Overlaps(header) || range.Overlaps(entryTable) || range.Overlaps(pathTable);
    }
};

const char* Check(const uint8_t* data, uint32_t size) {
    if (size < kPakHeaderSize) return "shorter than its header";
    const uint64_t count = qzReadU32(data + kPakCountOffset);
    // Both factors are widened to 64 bits, so even the largest 32-bit count cannot wrap here.
    const uint64_t tableBytes = count * kPakSlotSize;
    const Rewritten rewritten = {
        {0, kPakHeaderSize},
        {qzReadU64(data + kPakEntryTableOffset), qzReadU64(data + kPakEntryTableOffset) + tableBytes},
        {qzReadU64(data + kPakPathTableOffset), qzReadU64(data + kPakPathTableOffset) + tableBytes},
    };
    // Offsets near 2^64 would wrap: compare against the size before adding.
    if (rewritten.entryTable.begin > size || tableBytes > size - rewritten.entryTable.begin)
        return "entry table outside the file";
    if (rewritten.pathTable.begin > size || tableBytes > size - rewritten.pathTable.begin)
        return "path table outside the file";
    // With no entries the tables are empty and their offsets may point anywhere in the file, even
    // into the header.
    if (count > 0 && (rewritten.entryTable.Overlaps(rewritten.header) || rewritten.pathTable.Overlaps(rewritten.header) ||
                      rewritten.entryTable.Overlaps(rewritten.pathTable)))
        return "tables overlap";

    // Every entry needs a record head of its own: this also bounds the memory the overlap check takes.
    if (count > size / kPakEntryHeadSize) return "more entries than the file can hold";
    std::vector<Range> records;
    std::vector<Range> paths;
    records.reserve(count);
    paths.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = qzReadU64(data + rewritten.entryTable.begin + i * kPakSlotSize);
        // The first test must come first: with entry beyond size, size - entry would wrap to a
        // huge number and pass the second.
        if (entry > size || size - entry < kPakEntryHeadSize) return "entry record outside the file";
        const uint64_t dataBytes = qzReadU32(data + entry + kPakEntrySizeOffset);
        if (dataBytes > size - entry - kPakEntryHeadSize) return "entry data outside the file";
        records.push_back({entry, entry + kPakEntryHeadSize + dataBytes});
        if (rewritten.Overlaps(records.back())) return "entry record overlaps a table";

        const uint64_t path = qzReadU64(data + rewritten.pathTable.begin + i * kPakSlotSize);
        // At least one byte has to remain for the terminator search, which stops at the end of the
        // buffer.
        if (path >= size) return "path outside the file";
        const void* terminator = memchr(data + path, 0, size - path);
        if (!terminator) return "path without terminator";
        paths.push_back({path, uint64_t(static_cast<const uint8_t*>(terminator) - data) + 1});
        if (rewritten.Overlaps(paths.back())) return "path overlaps a table";
    }

    // Entries served in place are fixed up in place by their own loaders, so no entry may share bytes with
    // another entry's record (its size and hash) or with a path (its terminator).
    std::sort(records.begin(), records.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    // Sorted by start, any overlap shows up between neighbours, so one pass is enough. Two table
    // slots naming the same record fail here as well.
    for (size_t i = 1; i < records.size(); ++i) {
        if (records[i - 1].Overlaps(records[i])) return "entry records overlap";
    }
    // Disjoint and sorted by start, the records are sorted by end as well.
    for (const Range& path : paths) {
        // Finds the first record ending after the path begins; those before it end too early to
        // overlap, and if this one starts past the path, so do the rest. With records [100, 150)
        // and [200, 260), a path at [150, 160) skips the first and ends before the second, so it
        // passes.
        auto after = std::upper_bound(records.begin(), records.end(), path.begin,
                                      [](uint64_t at, const Range& record) { return at < record.end; });
        if (after != records.end() && after->Overlaps(path)) return "path overlaps an entry record";
    }
    return nullptr;
}
}  // namespace

bool qzFilePak::Relocate(uint8_t* data, uint32_t size, const char** error) {
    *error = nullptr;
    if (size >= kPakHeaderSize && qzReadU32(data + kPakRelocatedOffset) != 0) return true;
    *error = Check(data, size);
    if (*error) return false;

    // 8-byte slots become 64-bit pointers where they lie.
    const uint32_t count = qzReadU32(data + kPakCountOffset);
    for (uint32_t table : {kPakEntryTableOffset, kPakPathTableOffset}) {
        // The file offset has to be read before the next line overwrites it with the pointer.
        uint8_t* slots = data + qzReadU64(data + table);
        WritePointer(data + table, slots);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* slot = slots + uint64_t(i) * kPakSlotSize;
            // Correct just once per slot, since a second pass would add the base address to a
            // pointer. The relocated flag set below prevents that.
            WritePointer(slot, data + qzReadU64(slot));
        }
    }
    const uint32_t relocated = 1;
    memcpy(data + kPakRelocatedOffset, &relocated, sizeof(relocated));
    return true;
}

qzFilePak* qzFilePak::Load(const char* path) {
    qzFileReader reader;
    if (!reader.Open(path, kFileMode_DataRead, true)) return nullptr;
    const uint32_t size = reader.GetSize();
    uint8_t* data = qzFileReader::AllocBuffer(size);
    QZ_ASSERT(data, "qzFilePak::Load(ERROR) Out of memory for \"%s\"\n", path);
    const bool read = data && reader.Read(data, size);
    reader.Close();

    const char* error = "could not be read whole";
    // On failure Create frees data itself, so it is released here only when the read failed, and
    // FreeBuffer accepts the null of a failed allocation.
    qzFilePak* pack = read ? Create(data, size, &error) : (qzFileReader::FreeBuffer(data), nullptr);
    QZ_ASSERT(pack != NULL, "qzFilePak::Load(ERROR) Damaged pack \"%s\": %s\n", path, error);
    return pack;
}

qzFilePak* qzFilePak::Create(uint8_t* data, uint32_t size, const char** error) {
    *error = nullptr;
    // Relocate would accept a set flag without any check and the file's own bytes would then be
    // used as pointers, so a freshly read pack must have it clear.
    if (size >= kPakHeaderSize && qzReadU32(data + kPakRelocatedOffset) != 0) *error = "relocated flag set in the file";
    else Relocate(data, size, error);
    if (*error) {
        qzFileReader::FreeBuffer(data);
        return nullptr;
    }
    qzFilePak* pack = new qzFilePak();
    pack->m_data = data;
    pack->m_size = size;
    pack->m_entryCount = qzReadU32(data + kPakCountOffset);
    // The pack's own hold, given up by Unload.
    pack->m_holds = 1;
    for (uint32_t i = 0; i < pack->m_entryCount; ++i) qzFileReader::RegisterMemoryFile(pack, pack->GetEntry(i));
    return pack;
}

void qzFilePak::Unload(qzFilePak* pack) {
    if (!pack) return;
    // Unregistering comes before the hold is dropped: it reads each entry's hash from the buffer,
    // and afterwards no new reader can find the entries.
    for (uint32_t i = 0; i < pack->m_entryCount; ++i) qzFileReader::UnregisterMemoryFile(pack->GetEntry(i));
    pack->DropHold();
}

qzFilePak::~qzFilePak() { qzFileReader::FreeBuffer(m_data); }

const uint8_t* qzFilePak::GetEntry(uint32_t index) const {
    QZ_ASSERT(index < m_entryCount);
    // Two steps: the header slot points to the table, and the table slot points to the record.
    return ReadPointer(ReadPointer(m_data + kPakEntryTableOffset) + uint64_t(index) * kPakSlotSize);
}

const char* qzFilePak::GetEntryPath(uint32_t index) const {
    QZ_ASSERT(index < m_entryCount);
    return reinterpret_cast<const char*>(
        ReadPointer(ReadPointer(m_data + kPakPathTableOffset) + uint64_t(index) * kPakSlotSize));
}

int32_t qzFilePak::GetEntryPreloadKind(uint32_t index) const {
    return static_cast<int32_t>(qzReadU32(GetEntry(index) + kPakEntryKindOffset));
}

void qzFilePak::AddHold() { m_holds.fetch_add(1); }

void qzFilePak::DropHold() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last hold. With
    // one reader still in place, Unload takes 2 to 1 and the reader's release takes 1 to 0 and
    // deletes the pack.
    if (m_holds.fetch_sub(1) == 1) delete this;
}

uint32_t qzFilePak::EntrySize(const uint8_t* entry) { return qzReadU32(entry + kPakEntrySizeOffset); }
uint32_t qzFilePak::EntryHash(const uint8_t* entry) { return qzReadU32(entry + kPakEntryHashOffset); }
uint32_t qzFilePak::EntryFlags(const uint8_t* entry) { return qzReadU32(entry + kPakEntryFlagsOffset); }
