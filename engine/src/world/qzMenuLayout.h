#pragma once
// Menu layout files (".mnb"), little-endian:
//   header (16 bytes): u32 relocated flag (0 in the file, 1 once checked), u32 menu count, u64 offset of the menu
//   offset table (low 32 bits used). The table: menu-count u64 offsets of menu records from the file start.
//   menu record (48 bytes): char[32] name, u32 item count, u32 reserved, u64 offset of the item array from the
//   record's start (low 32 bits used). Items: 276-byte records, contiguous (see qzMenuLayoutItem).
// The 8-byte slots stay offsets and are resolved against the buffer on access; the relocated flag is the
// "checked once" mark. Every count and offset is checked against the buffer before anything is read.
#include <cstddef>
#include <cstdint>

#include "qzFileReader.h"
#include "qzResource.h"

// One item record decoded from its 276 bytes; texts are always terminated.
struct qzMenuLayoutItem {
    static constexpr uint32_t kSize = 276;
    enum Flags : uint32_t { kFlag_CentreX = 1, kFlag_CentreY = 2, kFlag_Right = 4 };

    char name[33];
    char text[65];
    char anim[65];
    char sequence[33];
    char colour[9];
    int32_t links[4];  // up, down, left, right: keys of other items, 0 = none
    int32_t key;
    float x, y, z;     // pixels (y up), pixels, world units
    float width, height, depth;
    int32_t frameStyle;  // 0 none, -1 screen tint, else a tiled frame of that style
    uint32_t flags;
    int32_t onlyWhenZero;       // built only when 0
    int32_t onlyWhenZeroOrOne;  // built only when 0 or 1
    int32_t frameFlag;          // >= 1 sets the tiled frame's flag
    int32_t variant;            // 0 always, else only for the manager's variant
};

class qzMenuLayout : public qzResource {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMenuSize = 48;
    static constexpr uint32_t kNameSize = 32;

    // Null when the image is sound, else what is wrong with it.
    static const char* Check(const void* image, size_t size);
    // A counted reference to the layout of path: a loaded one, or a new one read whole and checked. A missing
    // or damaged file is fatal, naming the file.
    static qzResourceRef<qzMenuLayout> Acquire(const char* path);

    // Reads an image Check answered null for, in place; not cached and not owned.
    qzMenuLayout(const uint8_t* checkedImage, size_t size);
    ~qzMenuLayout() override;

    uint32_t GetMenuCount() const;
    // The menu's name, terminated.
    void GetMenuName(uint32_t menu, char (&name)[kNameSize + 1]) const;
    uint32_t GetItemCount(uint32_t menu) const;
    void GetItem(uint32_t menu, uint32_t item, qzMenuLayoutItem* out) const;

private:
    explicit qzMenuLayout(uint32_t nameHash);
    uint64_t MenuOffset(uint32_t menu) const;
    uint64_t ItemsOffset(uint32_t menu) const;

    const uint8_t* m_image = nullptr;  // checked before it is set
    size_t m_size = 0;
    qzFileReader m_reader;
    bool m_read = false;
};
