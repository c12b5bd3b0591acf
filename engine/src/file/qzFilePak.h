#pragma once
// Packs: many resource files in one file, read whole, fixed up once, then served by qzFileReader::ReadAll
// ahead of the disk. Little-endian, offsets from the first byte, no magic.
//
//   header (24 bytes): u32 relocated flag (0 in the file), u32 entry count N,
//                      u64 offset of the entry table, u64 offset of the path table
//   entry table:       N u64 offsets of entry records
//   path table:        N u64 offsets of zero-terminated paths
//   entry record:      u32 size, 12 unread bytes, u32 path hash, u32 flags, s32 preload kind,
//                      4 unread bytes, then size bytes of data
#include <atomic>
#include <cstdint>

constexpr uint32_t kPakRelocatedOffset = 0x00;
constexpr uint32_t kPakCountOffset = 0x04;
constexpr uint32_t kPakEntryTableOffset = 0x08;
constexpr uint32_t kPakPathTableOffset = 0x10;
constexpr uint32_t kPakHeaderSize = 0x18;
constexpr uint32_t kPakSlotSize = 8;

constexpr uint32_t kPakEntrySizeOffset = 0x00;
constexpr uint32_t kPakEntryHashOffset = 0x10;
constexpr uint32_t kPakEntryFlagsOffset = 0x14;
constexpr uint32_t kPakEntryKindOffset = 0x18;
constexpr uint32_t kPakEntryHeadSize = 0x20;
// Set: every read gets a private copy; clear: reads get the data in place.
constexpr uint32_t kPakEntryFlagCopy = 1u << 0;

class qzFilePak {
public:
    // Reads the pack whole, checks and relocates it and registers every entry as an in-memory file.
    // A missing or damaged pack is fatal and names the file; should the assertion return, answers null.
    static qzFilePak* Load(const char* path);
    // The same from bytes already read: takes over data (from qzFileReader::AllocBuffer) and frees it when
    // the pack is damaged, answering null with a reason.
    static qzFilePak* Create(uint8_t* data, uint32_t size, const char** error);
    // Unregisters the entries. The buffer goes when the last reader serving an entry in place lets go.
    static void Unload(qzFilePak* pack);

    // The one-time fix-up of a pack buffer of size bytes: checks every count, offset and size against the
    // buffer, then turns the 8-byte offsets of both tables (and the header's two) into pointers in place.
    // A buffer whose relocated flag is already set is left alone. On damage answers false with a reason and
    // changes nothing.
    static bool Relocate(uint8_t* data, uint32_t size, const char** error);

    uint32_t GetEntryCount() const { return m_entryCount; }
    // The entry's record (head and data), after relocation.
    const uint8_t* GetEntry(uint32_t index) const;
    const char* GetEntryPath(uint32_t index) const;
    // 0 and -1 mean never preloaded.
    int32_t GetEntryPreloadKind(uint32_t index) const;
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }

    // Readers serving an entry in place hold the pack.
    void AddHold();
    void DropHold();

    // Record fields, read without assuming alignment.
    static uint32_t EntrySize(const uint8_t* entry);
    static uint32_t EntryHash(const uint8_t* entry);
    static uint32_t EntryFlags(const uint8_t* entry);
    static const uint8_t* EntryData(const uint8_t* entry) { return entry + kPakEntryHeadSize; }

private:
    qzFilePak() = default;
    ~qzFilePak();

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_entryCount = 0;
    std::atomic<int32_t> m_holds{0};
};
