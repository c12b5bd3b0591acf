/*
 * Loads a menu layout, checks it once and decodes records from the raw buffer on request. Acquire
 * looks in a cache keyed by the path's hash, and a new layout enters it only after Check has
 * accepted the bytes. The getters follow the offsets again on each call and rely on that check, so
 * their menu and item indices must lie below the counts.
 */
#include "qzMenuLayout.h"

#include <cstring>

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
qzList<qzResource> s_cache[kResourceBuckets];

// Copying the bytes allows a value at an unaligned offset, where reading through a cast pointer
// would be undefined. The value is taken in the machine's own byte order, which must therefore be
// little-endian like the file.
uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}
int32_t ReadS32(const uint8_t* at) { return static_cast<int32_t>(ReadU32(at)); }
float ReadF32(const uint8_t* at) {
    float value;
    memcpy(&value, at, sizeof(value));
    return value;
}
template <size_t N>
void ReadText(const uint8_t* at, char (&out)[N]) {
    // A field that fills all its bytes has no terminator in the file, so the output array is one
    // longer: a 32-byte name goes into 33.
    memcpy(out, at, N - 1);
    out[N - 1] = 0;
}
}  // namespace

const char* qzMenuLayout::Check(const void* image, size_t size) {
    if (!image || size < kHeaderSize) return "shorter than its header";
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    // 1 is accepted beside 0 because Acquire writes it into a buffer it has checked.
    if (ReadU32(bytes) > 1) return "bad relocated flag";
    // Counts are widened to 64 bits so that products cannot wrap: 0x20000000 menus times 8 would
    // be 0 in 32 bits.
    const uint64_t menus = ReadU32(bytes + 4);
    const uint64_t table = ReadU32(bytes + 8);
    if (table < kHeaderSize || table > size) return "menu table offset past the end";
    // The offset was held to the size just before, so this subtraction cannot go below zero.
    if (menus * 8 > size - table) return "menu count past the end";
    for (uint64_t m = 0; m < menus; ++m) {
        const uint64_t menu = ReadU32(bytes + table + m * 8);
        if (menu < kHeaderSize || menu > size || size - menu < kMenuSize) return "menu offset past the end";
        const uint64_t items = ReadU32(bytes + menu + 32);
        const uint64_t first = menu + ReadU32(bytes + menu + 40);
        if (first > size) return "item array offset past the end";
        if (items * qzMenuLayoutItem::kSize > size - first) return "item count past the end";
    }
    return nullptr;
}

qzResourceRef<qzMenuLayout> qzMenuLayout::Acquire(const char* path) {
    const uint32_t hash = qzHashString(path);
    if (qzResource* found = qzResource::Find(s_cache, hash)) {
        return qzResourceRef<qzMenuLayout>(static_cast<qzMenuLayout*>(found));
    }
    // The layout's own reader keeps a pack that served the file in place alive for as long as it lives.
    qzMenuLayout* layout = new qzMenuLayout(hash);
    void* buffer = layout->m_reader.ReadAll(path);
    // Set before the check, so that deleting a rejected layout also frees its buffer.
    layout->m_read = buffer != nullptr;
    const size_t size = buffer ? layout->m_reader.GetSize() : 0;
    const char* fault = buffer ? Check(buffer, size) : "not read";
    if (fault) {
        QZ_ASSERT_TEXT(false, "qzMenuLayout::Check", "\"%s\" is damaged: %s\n", path, fault);
        delete layout;
        // If the assertion returns, the caller gets an empty reference, which Build tests for.
        return qzResourceRef<qzMenuLayout>();
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (ReadU32(bytes) == 0) {
        const uint32_t relocated = 1;
        memcpy(bytes, &relocated, sizeof(relocated));
    }
    layout->m_image = bytes;
    layout->m_size = size;
    layout->LinkInto(s_cache);
    return qzResourceRef<qzMenuLayout>(layout);
}

qzMenuLayout::qzMenuLayout(uint32_t nameHash) : qzResource(nameHash) {}

qzMenuLayout::qzMenuLayout(const uint8_t* checkedImage, size_t size)
    : qzResource(0), m_image(checkedImage), m_size(size) {}

qzMenuLayout::~qzMenuLayout() {
    // An image passed in by a caller leaves m_read false and is not freed.
    if (m_read) m_reader.FreeReadAll();
}

uint32_t qzMenuLayout::GetMenuCount() const { return ReadU32(m_image + 4); }

uint64_t qzMenuLayout::MenuOffset(uint32_t menu) const {
    QZ_ASSERT(menu < GetMenuCount());
    // Slots are 8 bytes apart and only the low half is read: with the table at 16, menu 2 is read
    // at 32.
    return ReadU32(m_image + ReadU32(m_image + 8) + uint64_t(menu) * 8);
}

uint64_t qzMenuLayout::ItemsOffset(uint32_t menu) const {
    const uint64_t record = MenuOffset(menu);
    // The item offset counts from the menu record: a record at 64 holding 48 puts its items at
    // 112.
    return record + ReadU32(m_image + record + 40);
}

void qzMenuLayout::GetMenuName(uint32_t menu, char (&name)[kNameSize + 1]) const {
    ReadText(m_image + MenuOffset(menu), name);
}

uint32_t qzMenuLayout::GetItemCount(uint32_t menu) const { return ReadU32(m_image + MenuOffset(menu) + 32); }

void qzMenuLayout::GetItem(uint32_t menu, uint32_t item, qzMenuLayoutItem* out) const {
    QZ_ASSERT(item < GetItemCount(menu));
    const uint8_t* at = m_image + ItemsOffset(menu) + uint64_t(item) * qzMenuLayoutItem::kSize;
    ReadText(at, out->name);
    ReadText(at + 32, out->text);
    ReadText(at + 96, out->anim);
    ReadText(at + 160, out->sequence);
    ReadText(at + 192, out->colour);
    for (int i = 0; i < 4; ++i) out->links[i] = ReadS32(at + 200 + 4 * i);
    out->key = ReadS32(at + 216);
    out->x = ReadF32(at + 220);
    out->y = ReadF32(at + 224);
    out->z = ReadF32(at + 228);
    // Bytes 232 to 239 of the record are not decoded.
    out->width = ReadF32(at + 240);
    out->height = ReadF32(at + 244);
    out->depth = ReadF32(at + 248);
    out->frameStyle = ReadS32(at + 252);
    out->flags = ReadU32(at + 256);
    out->onlyWhenZero = ReadS32(at + 260);
    out->onlyWhenZeroOrOne = ReadS32(at + 264);
    out->frameFlag = ReadS32(at + 268);
    out->variant = ReadS32(at + 272);
}
