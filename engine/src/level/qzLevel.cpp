/*
 * Turns a level file into a running level. The bytes are checked once in full when the file data
 * object is built, and the loaders then read the tables by plain offsets without bounds checks, so
 * a new table needs its test in Check first. SetupFrom empties the level, then loads strings and
 * properties, nodes, content, collision layers and paths; the nodes copy entries that the strings
 * step has made. Content, collision bodies and rooms depend on the campaign, physics world and
 * camera held by the level at that moment. What is loaded is copied out, so the file data can be
 * released afterwards, and Clear frees the copies.
 */
#include "qzLevel.h"

#include "qzLevelData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzResource.h"
#include "qzSplineFormat.h"
#include "qzUnaligned.h"

namespace {
// The file measures in pixels with y growing downwards; the loaders multiply by this and negate y,
// so pixel (100, 50) becomes (10, -5).
constexpr float kPixelsToUnits = 0.1f;
// A node's position places bodies in the physics world, which stops the process on one that is not a number or
// too far to hold a body; a damaged node keeps its place in the table (links index it). Scales and the extra value
// are sizes and counts to some objects, which bound them themselves.
constexpr float kMaxNodeCoordinate = 1.0e8f;  // pixels
// The flag is only ever raised here, never lowered, so one flag can gather the result of both
// coordinates of a node. NaN and infinity fail the first test, and exactly 1.0e8 pixels still
// passes.
float NodeCoordinate(float value, bool* damaged) {
    if (std::isfinite(value) && std::fabs(value) <= kMaxNodeCoordinate) return value;
    *damaged = true;
    return 0.0f;
}
constexpr uint32_t kNodesPerPage = 64;

// Header of the level file; references are 8-byte offsets from the file's start.
constexpr size_t kLevelHeaderSize = 112;
// The names ending in Word are places of 32-bit values, those ending in Slot are places of 8-byte
// references to a table.
constexpr size_t kLevelFixedUpWord = 0x00;
constexpr size_t kContentCountWord = 0x04, kContentSlot = 0x08;
constexpr size_t kSpawnCountWord = 0x10, kNamedCountWord = 0x14, kNodesSlot = 0x18;
constexpr size_t kCollisionLayerCountWord = 0x24, kCollisionLayersSlot = 0x28, kRectsSlot = 0x38;
constexpr size_t kPropertyCountWord = 0x40, kPropertiesSlot = 0x48;
constexpr size_t kPathCountWord = 0x54, kPathsSlot = 0x58;
constexpr size_t kStringSizeWord = 0x64, kStringsSlot = 0x68;
// Strides of the tables. Check and the loaders must use the same ones, because Check's bounds hold
// only for these sizes.
constexpr size_t kContentSize = 8, kNodeSize = 48, kLayerSize = 20, kRectSize = 24, kPropertySize = 8;
constexpr size_t kSplineHeaderSize = 0x50;

// Takes an entry whatever the campaign, even when no campaign is set.
constexpr uint32_t kContentAlways = 0x2;
constexpr uint32_t kContentCampaignShift = 2;  // 0x4 campaign 1 .. 0x20 campaign 4
constexpr uint32_t kNodeCampaignShift = 2;     // node flags 0x4 .. 0x20
constexpr uint32_t kLayerCampaignShift = 4;    // layer flags 0x10 .. 0x80
constexpr uint32_t kCampaignBits = 0xf;

enum : uint32_t {
    kLayer_CharacterBoxes = 0x1,
    kLayer_Bodies = 0x2,
    kLayer_Rooms = 0x4,
    kLayer_NoCategory = 0x8,  // bodies get category 0; rooms start disabled
};
// A body category with this bit is built as a character box instead of a plain body, whether the
// bit came from the layer's flag or from its stored category.
constexpr uint32_t kCharacterCategory = 0x1000;
constexpr uint32_t kDefaultBoxCategory = 0x10001;

// Expects the campaign bits already shifted down to bit 0. No bits means the item belongs to every
// campaign; with bits set, campaign 0 is always excluded. Node flags 0x14 shift to 5, meaning
// campaigns 1 and 3: campaign 2 tests 5 & 2 = 0 and is excluded, campaign 3 tests 5 & 4 and stays.
bool ExcludedByCampaign(uint32_t campaignBits, uint8_t campaign) {
    campaignBits &= kCampaignBits;
    if (campaignBits == 0) return false;
    return campaign == 0 || (campaignBits & (1u << (campaign - 1))) == 0;
}

// The rectangle's x and y are its top-left corner in pixels, while a box wants its centre and half
// sizes. For x 100, y 50, 400 by 240 the half extents are (20, 12) and the centre is (30, -17):
// half the height is subtracted because y has been flipped.
qzBox RectToBox(int32_t x, int32_t y, int32_t width, int32_t height) {
    const qzVec3 half(static_cast<float>(width) * kPixelsToUnits * 0.5f,
                      static_cast<float>(height) * kPixelsToUnits * 0.5f, 0.0f);
    const qzVec3 centre(static_cast<float>(x) * kPixelsToUnits + half.x,
                        -static_cast<float>(y) * kPixelsToUnits - half.y, 0.0f);
    qzBox box;
    box.m_centre = centre;
    box.m_halfExtents = half;
    return box;
}
}  // namespace

namespace {
qzList<qzResource> s_levelCache[kResourceBuckets];
}  // namespace

// Returns a reference the caller must drop. The hash picks the bucket by its low bits, which needs
// a power-of-two bucket count, and the path is compared as well since two paths may share a hash.
// A file that fails its check is linked into the cache like a good one, so callers have to ask
// IsValid.
qzLevelData* qzLevelData::Acquire(const char* path) {
    const uint32_t hash = qzHashString(path);
    qzList<qzResource>& bucket = s_levelCache[hash & (kResourceBuckets - 1)];
    for (qzListNode<qzResource>* node = bucket.GetHead(); node; node = node->next) {
        qzLevelData* data = static_cast<qzLevelData*>(node->owner);
        if (data->m_nameHash == hash && data->m_path == path) {
            data->AddReference();
            return data;
        }
    }
    qzLevelData* data = new qzLevelData(path);
    data->LinkInto(s_levelCache);
    data->AddReference();
    return data;
}

// The handle is filled before the plain reference from the other Acquire is dropped, so the data
// is held throughout.
void qzLevelData::Acquire(const char* path, qzLevelDataRef& out) {
    qzLevelData* data = Acquire(path);
    out = qzLevelDataRef(data);
    data->DropReference();
}

// Counts the spawn nodes only; the named points that follow them in the same table are left out. A
// refused file gives 0, which keeps callers from reading its tables.
uint32_t qzLevelData::GetPlacementCount() const { return IsValid() ? Word(kSpawnCountWord) : 0; }

// Does not test the index or the file's validity: the index must be below GetPlacementCount. The
// result points into the file's bytes and lasts only as long as this data.
const uint8_t* qzLevelData::GetPlacement(uint32_t index) const {
    return At(Slot(kNodesSlot) + size_t{index} * kNodeSize);
}

uint32_t qzLevelData::GetPropertyHash(uint32_t index) const {
    return Word(Slot(kPropertiesSlot) + size_t{index} * kPropertySize);
}

// The second word of a property is its value's offset in the string block. Check has proved that
// offset to be inside the block and the block to end in a zero, so the result is a terminated
// string.
const char* qzLevelData::GetPropertyValue(uint32_t index) const {
    return reinterpret_cast<const char*>(At(Slot(kStringsSlot) + Word(Slot(kPropertiesSlot) + size_t{index} * kPropertySize + 4)));
}

// A null reason stands for a file that passed. An unreadable file gets size 0 and its own reason,
// and Check is not run on it.
qzLevelData::qzLevelData(const char* path) : qzResource(qzHashString(path)), m_path(path) {
    m_bytes = static_cast<const uint8_t*>(m_file.ReadAll(path));
    m_size = m_bytes ? m_file.GetSize() : 0;
    m_reason = m_bytes ? Check() : "could not be read";
}

// Returns null for a good file, else the first reason found. The order matters: the header size
// comes first because the later tests read header words, and each table is proved to lie in the
// file before its entries are read.
const char* qzLevelData::Check() const {
    if (m_size < kLevelHeaderSize) return "shorter than its header";
    if (Word(kLevelFixedUpWord) > 1) return "bad fixed-up word";
    if (!Holds(Slot(kContentSlot), Word(kContentCountWord), kContentSize)) return "content entries outside the file";
    // Widened to 64 bits so that two large 32-bit counts cannot wrap to a small sum and pass.
    const uint64_t spawnCount = Word(kSpawnCountWord);
    const uint64_t nodeCount = spawnCount + Word(kNamedCountWord);
    if (!Holds(Slot(kNodesSlot), nodeCount, kNodeSize)) return "nodes outside the file";
    if (!Holds(Slot(kPropertiesSlot), Word(kPropertyCountWord), kPropertySize)) return "properties outside the file";
    const uint64_t stringSize = Word(kStringSizeWord);
    if (!Holds(Slot(kStringsSlot), stringSize, 1)) return "string block outside the file";
    if (stringSize && *At(Slot(kStringsSlot) + stringSize - 1) != 0) return "string block without its terminator";
    // With an empty string block every offset is refused, so a file with properties must have
    // strings and LoadStrings never adds an offset to a null block.
    for (uint64_t i = 0; i < Word(kPropertyCountWord); ++i) {
        if (Word(Slot(kPropertiesSlot) + i * kPropertySize + 4) >= stringSize) return "property value outside the strings";
    }
    for (uint64_t i = 0; i < nodeCount; ++i) {
        const size_t node = Slot(kNodesSlot) + i * kNodeSize;
        // Comparing the count with what remains after first avoids an addition. With 10
        // properties, first 8 and count 3 are refused because 3 > 2. A count of 0 leaves first
        // unchecked, so it must not be used then.
        const uint64_t count = Word(node + 0x24), first = Word(node + 0x28);
        if (count && (first > Word(kPropertyCountWord) || count > Word(kPropertyCountWord) - first))
            return "node properties outside the property table";
        // A link equal to the spawn node count passes, so the accepted range is 0 up to and
        // including the count.
        if (i < spawnCount && qzReadU16(At(node + 0x20)) > spawnCount) return "node link past the spawn nodes";
    }
    const uint64_t layers = Word(kCollisionLayerCountWord);
    if (!Holds(Slot(kCollisionLayersSlot), layers, kLayerSize)) return "collision layers outside the file";
    const uint64_t rectSlot = Slot(kRectsSlot);
    // The header is not asked for a rectangle count, so the limit is how many whole records fit
    // between the table's start and the file's end: 100 bytes left over hold 4.
    const uint64_t rectCapacity = rectSlot <= m_size ? (m_size - rectSlot) / kRectSize : 0;
    uint32_t slots = 0;
    for (uint64_t i = 0; i < layers; ++i) {
        const size_t layer = Slot(kCollisionLayersSlot) + i * kLayerSize;
        const uint64_t count = Word(layer + 12), first = Word(layer + 16);
        if (count && (first > rectCapacity || count > rectCapacity - first)) return "rectangles outside the file";
        // Must count by the same condition as takesSlot in LoadCollisionLayers, campaign-excluded
        // layers included; otherwise the fixed slot arrays could be overrun there.
        if (count && (Word(layer + 8) & kLayer_Bodies)) ++slots;
    }
    if (slots > kCollisionTypeCount) return "more collision layers than the level holds";
    const uint64_t pathEntries = Word(kPathCountWord);
    // The table has one entry more than there are documents, so a single entry means no paths at
    // all.
    if (pathEntries > 1) {
        const uint64_t table = Slot(kPathsSlot);
        if (!Holds(table, pathEntries, 8)) return "path table outside the file";
        // Documents lie back to back after the table; entry n - 1 is the end of the last one.
        uint64_t previous = (table + pathEntries * 8 + 7) & ~uint64_t{7};
        for (uint64_t i = 0; i < pathEntries; ++i) {
            const uint64_t at = Slot(table + i * 8);
            if (at < previous || at > m_size) return "path documents out of order or outside the file";
            if (i > 0 && at - previous < kSplineHeaderSize) return "path document shorter than its header";
            // Alignment is measured from the table, not from the file's start, and the last entry
            // is exempt as it only marks the end. LoadPaths relies on this to keep each copied
            // document on an 8-byte boundary.
            if (i + 1 < pathEntries && (at - table) % 8 != 0) return "path document not 8-byte aligned";
            previous = at;
        }
    }
    return nullptr;
}

// With the flag set the stored y becomes z and the height is 0. It is the converted value that
// moves, so a pixel y of 50 ends up as z -5.
qzVec3 qzLevelNode::GetPosition() const {
    return (m_flags & kFlag_YIsDepth) ? qzVec3(m_x, 0.0f, m_y) : qzVec3(m_x, m_y, 0.0f);
}

bool qzLevelNode::IsExcludedFrom(uint8_t campaign) const {
    return ExcludedByCampaign(m_flags >> kNodeCampaignShift, campaign);
}

qzLevel::qzLevel() : m_nodes(kNodesPerPage) {}

// Clear covers what was loaded from a file; bodies made through AddBoxBody are in the component
// list instead and go with the second call.
qzLevel::~qzLevel() {
    Clear();
    DestroyComponents();
}

bool qzLevel::Setup(const char* levelPath, qzPhysicsWorld* physicsWorld) {
    return SetupFrom(qzLevelData::Acquire(levelPath), levelPath, physicsWorld);
}

// Builds data outside the cache and takes one reference, which SetupFrom drops.
bool qzLevel::SetupFromBytes(const uint8_t* bytes, uint32_t size, const char* name, qzPhysicsWorld* physicsWorld) {
    qzLevelData* data = new qzLevelData(bytes, size);
    data->AddReference();
    return SetupFrom(data, name, physicsWorld);
}

// Takes over the caller's reference to the data and drops it on both outcomes. The old level is
// cleared before validity is looked at, so a damaged file leaves an empty level, not the previous
// one. Campaign and camera must be set beforehand, as the loaders read them.
bool qzLevel::SetupFrom(qzLevelData* data, const char* levelPath, qzPhysicsWorld* physicsWorld) {
    Clear();
    m_pPhysicsWorld = physicsWorld;
    const bool valid = data->IsValid();
    if (!valid) {
        qzLog("Damaged level \"%s\": %s\n", levelPath, data->GetReason());
    } else {
        // Has to run before LoadNodes, which copies from the property table made here.
        LoadStrings(*data);
        LoadNodes(*data);
        LoadContent(*data);
        LoadCollisionLayers(*data);
        LoadPaths(*data);
    }
    data->DropReference();
    return valid;
}

// Loads strings, properties and nodes only: no content, bodies, rooms or paths. The physics world
// is set to null, and the data's reference stays with the caller.
bool qzLevel::CopyProperties(const qzLevelData& data) {
    Clear();
    m_pPhysicsWorld = nullptr;
    if (!data.IsValid()) {
        qzLog("Damaged level \"%s\": %s\n", data.GetPath().c_str(), data.GetReason());
        return false;
    }
    LoadStrings(data);
    LoadNodes(data);
    return true;
}

void qzLevel::LoadStrings(const qzLevelData& data) {
    m_stringSize = data.Word(kStringSizeWord);
    if (m_stringSize) {
        m_strings = static_cast<char*>(malloc(m_stringSize));
        memcpy(m_strings, data.At(data.Slot(kStringsSlot)), m_stringSize);
    }
    m_propertyCount = data.Word(kPropertyCountWord);
    if (!m_propertyCount) return;
    m_properties = new qzLevelProperty[m_propertyCount];
    for (uint32_t i = 0; i < m_propertyCount; ++i) {
        const size_t entry = data.Slot(kPropertiesSlot) + size_t{i} * kPropertySize;
        m_properties[i].m_nameHash = data.Word(entry);
        // Values point into the level's own copy of the strings, not into the file's bytes, so
        // they stay good after the file data is released and until Clear.
        m_properties[i].m_value = m_strings + data.Word(entry + 4);
    }
}

// Spawn nodes come first and named points after them in one list, in file order. No node is
// skipped, not even a damaged one, so that positions in the list match the file.
void qzLevel::LoadNodes(const qzLevelData& data) {
    m_spawnNodeCount = data.Word(kSpawnCountWord);
    m_namedPointCount = data.Word(kNamedCountWord);
    const uint32_t count = m_spawnNodeCount + m_namedPointCount;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = data.At(data.Slot(kNodesSlot) + size_t{i} * kNodeSize);
        qzLevelNode* node = new qzLevelNode();
        node->m_nameHash = qzReadU32(record);
        node->m_milestoneKey = qzReadU32(record + 0x04);
        bool damaged = false;
        node->m_x = NodeCoordinate(qzReadF32(record + 0x08), &damaged) * kPixelsToUnits;
        node->m_y = NodeCoordinate(qzReadF32(record + 0x0C), &damaged) * -kPixelsToUnits;
        node->m_scaleX = qzReadF32(record + 0x10);
        node->m_scaleY = qzReadF32(record + 0x14);
        node->m_extra = qzReadF32(record + 0x18);
        if (damaged) {
            qzLog("Level \"%s\": node %u has a position out of range: the origin taken instead\n",
                  data.GetPath().c_str(), i);
        }
        node->m_objectType = qzReadU16(record + 0x1C);
        node->m_spawnKind = qzReadU16(record + 0x1E);
        node->m_link = qzReadU16(record + 0x20);
        node->m_layer = record[0x22];
        node->m_flags = record[0x23];
        node->m_propertyCount = qzReadU32(record + 0x24);
        node->m_properties = nullptr;
        if (node->m_propertyCount) {
            const uint32_t first = qzReadU32(record + 0x28);
            // Each node owns its array of entries, but the value pointers copied with them still
            // lead into the level's shared strings. Clear deletes the array and must not free the
            // values one by one.
            node->m_properties = new qzLevelProperty[node->m_propertyCount];
            memcpy(node->m_properties, m_properties + first, sizeof(qzLevelProperty) * node->m_propertyCount);
        }
        m_nodes.PushBack(node);
    }
}

// Allocates for every entry in the file and fills only the front with those that apply, so
// m_contentCount may be smaller than the array.
void qzLevel::LoadContent(const qzLevelData& data) {
    const uint32_t entries = data.Word(kContentCountWord);
    if (!entries) return;
    m_content = new uint32_t[entries];
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t entry = data.Slot(kContentSlot) + size_t{i} * kContentSize;
        const uint32_t flags = data.Word(entry + 4);
        // The range test keeps the shift within the four campaign bits. Campaign 3 tests 1 << (2 +
        // 3 - 1) = 0x10.
        const bool forCampaign = m_campaign >= 1 && m_campaign <= 4 &&
                                 (flags & (1u << (kContentCampaignShift + m_campaign - 1))) != 0;
        if ((flags & kContentAlways) || forCampaign) m_content[m_contentCount++] = data.Word(entry);
    }
}

// A layer can yield bodies, camera rooms or both. Only one with rectangles and the bodies flag
// takes a slot, so slot numbers can differ from the layer's place in the file.
void qzLevel::LoadCollisionLayers(const qzLevelData& data) {
    m_collisionLayerCount = 0;
    const uint32_t layers = data.Word(kCollisionLayerCountWord);
    for (uint32_t i = 0; i < layers; ++i) {
        const size_t record = data.Slot(kCollisionLayersSlot) + size_t{i} * kLayerSize;
        const uint32_t hash = data.Word(record);
        const uint32_t category = data.Word(record + 4);
        const uint32_t flags = data.Word(record + 8);
        const uint32_t rects = data.Word(record + 12);
        const size_t firstRect = data.Slot(kRectsSlot) + size_t{data.Word(record + 16)} * kRectSize;
        const bool excluded = ExcludedByCampaign(flags >> kLayerCampaignShift, m_campaign);
        const bool takesSlot = rects != 0 && (flags & kLayer_Bodies);
        if (takesSlot) {
            // Excluded layers take a slot too, so their name is still found.
            QZ_ASSERT(m_collisionLayerCount < kCollisionTypeCount);
            QZ_ASSERT(m_pCollisionBodies[m_collisionLayerCount] == NULL);
            m_collisionLayerHash[m_collisionLayerCount] = hash;
            // The trailing parentheses fill the array with nulls. Without a physics world, or for
            // an excluded layer, no body is made and the slot's body count stays 0.
            m_pCollisionBodies[m_collisionLayerCount] = new qzPhysicsComponent*[rects]();
        }
        if (excluded) {
            if (takesSlot) ++m_collisionLayerCount;
            continue;
        }
        const uint32_t characterFlag = (flags & kLayer_CharacterBoxes) ? kCharacterCategory : 0;
        for (uint32_t r = 0; r < rects; ++r) {
            const uint8_t* rect = data.At(firstRect + size_t{r} * kRectSize);
            if (takesSlot && m_pPhysicsWorld) {
                // The no-category flag wins over the character flag: the category is then 0, so
                // the layer gets plain bodies.
                const uint32_t bodyCategory = (flags & kLayer_NoCategory) ? 0 : (category | characterFlag);
                CreateCollisionBody(bodyCategory, static_cast<int32_t>(qzReadU32(rect)),
                                    static_cast<int32_t>(qzReadU32(rect + 4)), static_cast<int32_t>(qzReadU32(rect + 8)),
                                    static_cast<int32_t>(qzReadU32(rect + 12)), qzReadU32(rect + 16));
                m_pCollisionBodies[m_collisionLayerCount][r] = m_pLastBody;
                ++m_collisionBodyCount[m_collisionLayerCount];
            }
        }
        // Raised only now because the index names the current slot throughout the rectangle loop.
        // The rooms below do not need it.
        if (takesSlot) ++m_collisionLayerCount;
        // Rooms are made without regard to the physics world. They take their id from the word at
        // 20, while bodies take surface flags from the word at 16.
        if (flags & kLayer_Rooms) {
            for (uint32_t r = 0; r < rects; ++r) {
                const uint8_t* rect = data.At(firstRect + size_t{r} * kRectSize);
                AddCameraRoom(static_cast<int32_t>(qzReadU32(rect)), static_cast<int32_t>(qzReadU32(rect + 4)),
                              static_cast<int32_t>(qzReadU32(rect + 8)), static_cast<int32_t>(qzReadU32(rect + 12)),
                              qzReadU32(rect + 20), (flags & kLayer_NoCategory) != 0);
            }
        }
    }
}

// Builds one block: first an array of pointers, then a copy of all documents. The copy is needed
// because FixUp works on the document in place, and the file data may be shared through the cache.
void qzLevel::LoadPaths(const qzLevelData& data) {
    const uint32_t entries = data.Word(kPathCountWord);
    if (entries < 2) return;
    const size_t table = data.Slot(kPathsSlot);
    const size_t arrayBytes = (size_t{entries} * 8 + 7) & ~size_t{7};
    const size_t firstDocument = data.Slot(table);
    const size_t end = data.Slot(table + size_t{entries - 1} * 8);
    const size_t documentBytes = end - firstDocument;
    // The size is rounded up to a multiple of 16, as aligned_alloc wants a size that fits its
    // alignment.
    uint8_t* block = static_cast<uint8_t*>(aligned_alloc(16, (arrayBytes + documentBytes + 15) & ~size_t{15}));
    memcpy(block + arrayBytes, data.At(firstDocument), documentBytes);
    m_pathBlock = block;
    const qzSplineFormat** documents = reinterpret_cast<const qzSplineFormat**>(block);
    for (uint32_t i = 0; i + 1 < entries; ++i) {
        const size_t start = data.Slot(table + size_t{i} * 8);
        const size_t next = data.Slot(table + size_t{i + 1} * 8);
        // Keeps each document's distance from the first one, so the gaps and the alignment Check
        // has tested carry over to the copy.
        uint8_t* document = block + arrayBytes + (start - firstDocument);
        const char* reason = nullptr;
        if (!qzSplineFormat::FixUp(document, next - start, &reason)) {
            qzLog("Level \"%s\": path %u is damaged (%s): left out\n", data.GetPath().c_str(), i, reason);
            continue;
        }
        // Damaged documents leave no hole in the pointer array: if path 1 of 0 to 2 fails, file
        // path 2 becomes GetPath(1). Its bytes merely stay unused in the block.
        documents[m_pathCount++] = reinterpret_cast<const qzSplineFormat*>(document);
    }
}

// One screen is 400 by 240 pixels, or half extents 20 by 12. Widths 392 to 408 and heights 232 to
// 248 snap to that, each axis by itself, while the centre stays that of the real rectangle.
// Without a camera the room is dropped.
void qzLevel::AddCameraRoom(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t roomId, bool disabled) {
    qzBox box = RectToBox(x, y, width, height);
    // Rooms within 8 pixels of one screen take exactly one screen's extent.
    // In 64 bits: a file's extreme size must not overflow the difference.
    if (std::llabs(int64_t{width} - 400) <= 8) box.m_halfExtents.x = 20.0f;
    if (std::llabs(int64_t{height} - 240) <= 8) box.m_halfExtents.y = 12.0f;
    if (m_pCamera) m_pCamera->AddRoom(box, roomId, disabled);
}

// Opens a body that the caller gives its shapes and then closes with EndBody; the assert forbids
// opening a second one in between. With ownedByLevel false the caller must keep the pointer and
// see to its deletion, or it is lost.
qzPhysicsComponent* qzLevel::BeginBody(const qzVec3& centre, bool ownedByLevel) {
    QZ_ASSERT(m_pCurrentBody == NULL);
    QZ_ASSERT(m_pPhysicsWorld != NULL);
    qzPhysicsComponent* component = new qzPhysicsComponent(m_pPhysicsWorld);
    qzBodyDef def;
    def.type = 0;
    def.position = centre;
    def.userData = component;
    component->CreateBody(def);
    if (ownedByLevel) AddComponent(component, true);
    m_pCurrentBody = component;
    return component;
}

// The update with no time passed comes after the shapes have been added. The finished body is left
// in m_pLastBody, where LoadCollisionLayers picks it up.
void qzLevel::EndBody() {
    QZ_ASSERT(m_pCurrentBody != NULL);
    m_pCurrentBody->Update(0.0f);
    m_pLastBody = m_pCurrentBody;
    m_pCurrentBody = nullptr;
}

// Hands its result back through m_pLastBody and m_lastBodyIsCharacter. Neither kind is added to
// the component list here: the caller stores it in its layer's slot, and Clear deletes it from
// there.
void qzLevel::CreateCollisionBody(uint32_t category, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t surfaceFlags) {
    const qzBox box = RectToBox(x, y, width, height);
    if (category & kCharacterCategory) {
        // A platform box the engine moves itself, never the character manager.
        qzPhysicsCharacter* character =
            qzPhysicsUtils::CreateCharacter(m_pPhysicsWorld, box.m_centre, box.m_halfExtents, nullptr, 0.0f, 0, false);
        character->m_carrier = 1;
        QZ_ASSERT_TEXT(character && character->m_managerNode.list, "character && character->m_managerNode.m_list");
        character->RemoveFromManager();
        uint32_t categoryBits, maskBits;
        character->GetFilter(categoryBits, maskBits);
        if (categoryBits != category || maskBits != 0) character->SetFilter(category, 0);
        character->Update(0.0f);
        m_pLastBody = character;
        m_lastBodyIsCharacter = 1;
        return;
    }
    qzPhysicsComponent* body = BeginBody(box.m_centre, false);
    body->AddBox(box.m_halfExtents, 0, nullptr, 1.0f, 0.0f, category, 0);
    // Rectangle flags 0x2, 0x4, 0x8, 0x10 become the body's surface bits 0x800 .. 0x4000.
    body->m_behaviourFlags |= (surfaceFlags & 0x1e) << 10;
    EndBody();
    m_lastBodyIsCharacter = 0;
}

// Unlike a file rectangle, where category 0 is kept as it is, a 0 here means the default category.
// The body belongs to the component list and so outlives Clear.
qzPhysicsComponent* qzLevel::AddBoxBody(uint32_t category, b2Fixture** outFixture, const qzBox& box) {
    qzPhysicsComponent* body = BeginBody(box.m_centre, true);
    body->AddBox(box.m_halfExtents, 0, outFixture, 1.0f, 0.0f, category ? category : kDefaultBoxCategory, 0);
    EndBody();
    m_lastBodyIsCharacter = 0;
    return body;
}

// Returns the slot, not the layer's index in the file, or -1. Only hashes are compared, and the
// first slot wins when names repeat. A found layer may have no bodies, if its campaign excluded
// it.
int32_t qzLevel::FindCollisionLayer(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (uint32_t i = 0; i < m_collisionLayerCount; ++i) {
        if (m_collisionLayerHash[i] == hash) return static_cast<int32_t>(i);
    }
    return -1;
}

// The index counts the paths that loaded, and the pointer is good until Clear.
const qzSplineFormat* qzLevel::GetPath(uint32_t index) const {
    QZ_ASSERT(index < m_pathCount);
    return static_cast<const qzSplineFormat* const*>(m_pathBlock)[index];
}

// Compares whole names, case included, and gives the first match. Before any path is loaded the
// count is 0, so the null block is not read.
const qzSplineFormat* qzLevel::FindSpline(const char* name) const {
    const qzSplineFormat* const* documents = static_cast<const qzSplineFormat* const*>(m_pathBlock);
    for (uint32_t i = 0; i < m_pathCount; ++i) {
        if (strcmp(documents[i]->m_name, name) == 0) return documents[i];
    }
    return nullptr;
}

// Can be called repeatedly or on a level that never loaded, since every pointer is nulled and
// every count reset. The world and camera pointers are kept.
void qzLevel::Clear() {
    free(m_strings);
    m_strings = nullptr;
    m_stringSize = 0;
    m_spawnNodeCount = 0;
    m_namedPointCount = 0;
    delete[] m_content;
    m_content = nullptr;
    m_contentCount = 0;
    // Goes over all slots, not just m_collisionLayerCount of them, and skips the empty ones. The
    // body count bounds the inner loop, as the array's own length is not stored.
    for (uint32_t slot = 0; slot < kCollisionTypeCount; ++slot) {
        if (!m_pCollisionBodies[slot]) continue;
        for (int32_t i = 0; i < m_collisionBodyCount[slot]; ++i) delete m_pCollisionBodies[slot][i];
        delete[] m_pCollisionBodies[slot];
        m_pCollisionBodies[slot] = nullptr;
        m_collisionBodyCount[slot] = 0;
        m_collisionLayerHash[slot] = 0;
    }
    m_collisionLayerCount = 0;
    // The body it named may just have been deleted above.
    m_pLastBody = nullptr;
    delete[] m_properties;
    m_properties = nullptr;
    m_propertyCount = 0;
    for (uint32_t i = 0; i < m_nodes.GetSize(); ++i) {
        // The node's own property array goes first, while the node that points to it still exists.
        delete[] m_nodes[i]->m_properties;
        delete m_nodes[i];
    }
    m_nodes.Clear();
    // Frees the pointer array and the documents together, since both live in this block.
    free(m_pathBlock);
    m_pathBlock = nullptr;
    m_pathCount = 0;
}
