#pragma once
// The input map "controls_default.imb": named actions, each with six alternative chords (slots) of up to three
// bindings. Little-endian: a 12-byte header, then `count` action records of 180 bytes at the stored offset.
#include <cstddef>
#include <cstdint>

enum qzBindingType : uint32_t {
    kBinding_None = 0,
    kBinding_Pad = 1,  // pad button 0..31
    kBinding_Key = 2,  // key number 0..131
};

struct qzInputBinding {
    uint32_t m_type;
    uint32_t m_code;
};

struct qzInputAction {  // 180 bytes
    static constexpr int kSlots = 6;
    static constexpr int kSlotBindings = 3;
    static constexpr int kNameSize = 32;

    char m_name[kNameSize];  // NUL-terminated
    uint32_t m_hash;         // qzHashString of the name without its NUL
    qzInputBinding m_slots[kSlots][kSlotBindings];
};
static_assert(sizeof(qzInputAction) == 180, "the file's action record");

struct qzInputMap {
    static constexpr const char* kFileName = "controls_default.imb";
    static constexpr uint32_t kHeaderSize = 12;

    uint32_t m_fixedUp;  // 0 in the file, 1 once checked in memory
    int32_t m_count;
    uint32_t m_offset;  // of the action array from the start of the image; a 4-byte slot, so resolved on access

    qzInputAction* GetActions() { return reinterpret_cast<qzInputAction*>(reinterpret_cast<uint8_t*>(this) + m_offset); }
    const qzInputAction* GetActions() const {
        return reinterpret_cast<const qzInputAction*>(reinterpret_cast<const uint8_t*>(this) + m_offset);
    }

    // Null when the image is sound, else what is wrong with it. The image must be 4-byte aligned.
    static const char* Check(const void* image, size_t size);
    // Checks the image, aligns its action array and marks it fixed up; a damaged image is fatal, naming the file.
    static qzInputMap* FixUp(void* image, size_t size, const char* path);
};
