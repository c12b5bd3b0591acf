#pragma once
// A level file read whole and checked once; cached by path and shared by every reader while they hold it.
// The file is never written: references are resolved as base + offset on each access.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qzFileReader.h"
#include "qzResource.h"
#include "qzUnaligned.h"

class qzLevelData;
using qzLevelDataRef = qzResourceRef<qzLevelData>;

class qzLevelData : public qzResource {
public:
    // Offsets within a placement record (48 bytes).
    static constexpr size_t kPlacementSize = 48;
    static constexpr size_t kPlacementType = 0x1C, kPlacementFlags = 0x23;
    static constexpr size_t kPlacementPropertyCount = 0x24, kPlacementFirstProperty = 0x28;

    // The cached data of the path, or new data read whole; one reference more. Two paths whose hashes
    // collide are two resources.
    static qzLevelData* Acquire(const char* path);
    static void Acquire(const char* path, qzLevelDataRef& out);

    explicit qzLevelData(const char* path);
    // Bytes already in memory, 8-byte aligned, kept by the caller while the data lives; not cached.
    qzLevelData(const uint8_t* bytes, uint32_t size) : qzResource(0), m_bytes(bytes), m_size(size), m_ownsFile(false) {
        m_reason = Check();
    }
    ~qzLevelData() override {
        if (m_ownsFile) m_file.FreeReadAll();
    }

    bool IsValid() const { return m_reason == nullptr; }
    const char* GetReason() const { return m_reason; }
    const std::string& GetPath() const { return m_path; }
    // The document: the file's bytes as read, for readers that walk it directly.
    const uint8_t* GetDocument() const { return m_bytes; }
    const uint8_t* At(size_t offset) const { return m_bytes + offset; }
    uint32_t Word(size_t at) const { return qzReadU32(m_bytes + at); }
    uint64_t Slot(size_t at) const { return qzReadU64(m_bytes + at); }
    uint32_t GetSize() const { return m_size; }

    // The object placements (spawn nodes) of a valid document; counts and offsets were checked on load.
    uint32_t GetPlacementCount() const;
    const uint8_t* GetPlacement(uint32_t index) const;
    uint16_t GetPlacementType(uint32_t index) const { return qzReadU16(GetPlacement(index) + kPlacementType); }
    uint8_t GetPlacementFlags(uint32_t index) const { return GetPlacement(index)[kPlacementFlags]; }
    // The property pairs of the document: name hash and value text.
    uint32_t GetPropertyHash(uint32_t index) const;
    const char* GetPropertyValue(uint32_t index) const;

private:
    const char* Check() const;
    bool Holds(uint64_t offset, uint64_t count, uint64_t recordSize) const {
        return offset <= m_size && count * recordSize <= m_size - offset;
    }

    qzFileReader m_file;
    std::string m_path;
    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
    bool m_ownsFile = true;
    const char* m_reason = nullptr;
};
