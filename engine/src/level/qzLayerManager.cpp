/*
 * Loads a file of tile layers, checks it, and draws the layers around the camera. Setup and
 * SetupFromBytes wrap the bytes in a qzLayerData, whose checks must pass before SetupFrom copies
 * the tables and creates textures, render objects and buffers. Each Update places the layers from
 * the camera and, once the view or a layer has moved far enough, rebuilds the tile quads through
 * WriteLayers and BuildLayerTiles. Dynamic layers share two vertex buffers, one per batch slot,
 * filled in the order of m_layerVertexOrderIndex. Layer setters change the manager's records,
 * headers or render objects, not the file.
 */
#include "qzLayerManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectTiles.h"
#include "qzRenderPass.h"
#include "qzResource.h"
#include "qzString.h"
#include "qzTexture.h"
#include "qzUnaligned.h"
#include "qzVertexBuffer.h"
#include "qzWfLZ.h"

namespace {
// Header of the layer file; references are 8-byte offsets from the file's start.
constexpr size_t kHeaderSize = 144;
// Names ending in Word are 32-bit values read with Word(), and names ending in Slot are 64-bit
// offsets read with Slot(). The last slot, at 0x88, ends at byte 144, which is the header size.
constexpr size_t kFixedUpWord = 0x00, kTileSizeWord = 0x08, kRoomWidthWord = 0x0c, kRoomHeightWord = 0x10;
constexpr size_t kLayerCountWord = 0x14, kLayersSlot = 0x18;
constexpr size_t kBatchCountWord = 0x24, kBatchesSlot = 0x28;
constexpr size_t kImageCountWord = 0x34, kImagesSlot = 0x38;
constexpr size_t kRoomCountWord = 0x44, kRoomsSlot = 0x48;
constexpr size_t kTileCountWord = 0x54, kTilesSlot = 0x58;
constexpr size_t kUVCountWord = 0x64, kUVSlot = 0x68;
constexpr size_t kStaticVertsSlot = 0x78;
constexpr size_t kImageDataCountWord = 0x84, kImageDataSlot = 0x88;
// Five floats: x, y, z, u, v. BuildLayerTiles writes the same layout, so the two have to change
// together.
constexpr size_t kVertexSize = 20;
// These limits keep sizes small enough for 32-bit arithmetic: 8192 by 8192 RGBA texels take
// 268435456 bytes.
constexpr uint32_t kMaxImageSide = 8192;
constexpr uint32_t kMaxRoomSide = 4096;

// A stored tile code is one more than the value these masks apply to, so that 0 can mean no tile.
// Code 0x2006 becomes 0x2005: tile number 5, mirrored in x, in the layer's first batch.
constexpr uint32_t kTile_Number = 0x0fff, kTile_Batch = 0x1000, kTile_MirrorX = 0x2000, kTile_MirrorY = 0x4000,
                   kTile_Opaque = 0x8000;
// Each quad is a thousandth larger than its tile, so neighbours overlap slightly instead of just
// meeting.
constexpr float kQuadGrow = 1.001f;

// SetupFrom sends blended batches to the see-through pass and the other two modes to the world
// pass; the last one also marks the render object opaque from the start.
enum : uint32_t { kBlend_Blended = 0, kBlend_Opaque = 1, kBlend_OpaqueFlag = 2 };

// A negative palette index means the image holds its own RGBA colours; otherwise each texel is a
// one-byte index into another image.
uint32_t PixelBytes(const qzLayerImageRecord& image) { return image.m_paletteImageIndex < 0 ? 4 : 1; }

// Both ends are inclusive, so a single texel has x0 equal to x1 and y0 equal to y1.
struct TexelRect {
    uint32_t x0, x1, y0, y1;
};

// The texels a quad of this UV pair samples (nearest, the quad grown by kQuadGrow); false outside the image.
bool SampledTexels(uint32_t width, uint32_t height, const qzLayerUV& a, const qzLayerUV& b, TexelRect* rect) {
    // The two entries may come in either order on each axis, so they are sorted first. The negated
    // test below also turns away NaN coordinates, which would fail any comparison.
    const float u0 = std::min(a.u, b.u), u1 = std::max(a.u, b.u), v0 = std::min(a.v, b.v), v1 = std::max(a.v, b.v);
    if (!(u0 >= 0.0f && u1 <= 1.0f && v0 >= 0.0f && v1 <= 1.0f) || !width || !height) return false;
    // A margin of a twentieth of a texel: a rectangle edge on a texel edge takes in the neighbour too.
    auto first = [](float t, uint32_t size) { return uint32_t(std::max(std::floor(t * float(size) - 0.05f), 0.0f)); };
    // For a width of 256, u from 0.0625 to 0.125 is texels 16 to 32 and yields 15 to 32. A
    // coordinate of 1 would give 256 and is held to 255, the last texel.
    auto last = [](float t, uint32_t size) { return std::min(uint32_t(std::floor(t * float(size) + 0.05f)), size - 1); };
    *rect = {first(u0, width), last(u1, width), first(v0, height), last(v1, height)};
    return true;
}

// Whether the texels a quad of this UV pair samples all hold one value.
bool UniformRect(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytes, const qzLayerUV& a,
                 const qzLayerUV& b) {
    // Compares each texel with the rectangle's top left one. The pixels are read without a length,
    // so the caller must hold the whole image; a rectangle outside the image counts as not
    // uniform.
    TexelRect r;
    if (!SampledTexels(width, height, a, b, &r)) return false;
    const uint8_t* reference = pixels + (size_t(r.y0) * width + r.x0) * bytes;
    for (uint32_t y = r.y0; y <= r.y1; ++y) {
        for (uint32_t x = r.x0; x <= r.x1; ++x) {
            if (memcmp(pixels + (size_t(y) * width + x) * bytes, reference, bytes) != 0) return false;
        }
    }
    return true;
}

// Whether every RGBA texel a quad of this UV pair samples has alpha 255.
bool OpaqueRect(const uint8_t* pixels, uint32_t width, uint32_t height, const qzLayerUV& a, const qzLayerUV& b) {
    // Needs four bytes per texel, so SetupFrom calls it only for images without a palette.
    TexelRect r;
    if (!SampledTexels(width, height, a, b, &r)) return false;
    for (uint32_t y = r.y0; y <= r.y1; ++y) {
        for (uint32_t x = r.x0; x <= r.x1; ++x) {
            if (pixels[(size_t(y) * width + x) * 4 + 3] != 0xff) return false;
        }
    }
    return true;
}

// UV entry index of a stored tile code in a batch whose UV base is given.
uint32_t TileUVIndex(uint32_t uvBase, uint32_t code) { return (uvBase + 2 * ((code - 1) & kTile_Number)) & 0xffff; }

// Clamps a float before it becomes an integer, so that far-away cameras loop over nothing.
int32_t TruncClamped(float value) {
    // Written as a negation so that NaN lands here as well. Converting NaN or a value beyond the
    // integer's range would be undefined. The final cast cuts towards zero, so -0.5 becomes 0.
    if (!(value > -1.0e6f)) return -1000000;
    if (value > 1.0e6f) return 1000000;
    return static_cast<int32_t>(value);
}

void AddRenderObject(uint32_t pass, qzRenderObjectTiles* object) {
    if (qzRenderPass* renderPass = qzRenderPass::Get(pass)) qzRenderPass::AddRenderObject(renderPass, object);
}
}  // namespace

// A layer file read whole and checked once; cached by path hash and shared while Setup runs. The file is
// never written: references are resolved as base + offset.
class qzLayerData : public qzResource {
public:
    static qzLayerData* Acquire(const char* path);

    explicit qzLayerData(const char* path);
    // Checks bytes another owner holds; nothing is read from disk.
    qzLayerData(const uint8_t* bytes, uint32_t size);
    // Bytes passed in by another owner are left alone; only what the path constructor read is
    // freed.
    ~qzLayerData() override {
        if (m_ownsFile) m_file.FreeReadAll();
    }

    // A null reason means the checks passed. The readers below test no bounds themselves, so apart
    // from Check's own use they are for data that is valid.
    bool IsValid() const { return m_reason == nullptr; }
    const char* GetReason() const { return m_reason; }
    uint32_t Word(size_t at) const { return qzReadU32(m_bytes + at); }
    uint64_t Slot(size_t at) const { return qzReadU64(m_bytes + at); }
    const uint8_t* At(uint64_t offset) const { return m_bytes + offset; }
    // Image i's data and the bytes from it to the file's end.
    const uint8_t* ImageData(uint32_t i, uint32_t* available) const {
        // Two steps: the header slot leads to a table of 8-byte offsets, and entry i of that table
        // leads to the pixels. The subtraction cannot wrap, because CheckImages has refused
        // offsets past the end.
        const uint64_t at = Slot(Slot(kImageDataSlot) + uint64_t(i) * 8);
        *available = static_cast<uint32_t>(m_size - at);
        return At(at);
    }
    // Copies records by bytes, so the file need not align them. A count of 0 touches no pointer,
    // which lets empty tables pass through; otherwise the range must have passed Holds.
    template <typename T>
    void Copy(T* out, size_t slot, uint64_t index, uint64_t count) const {
        if (count) memcpy(out, At(Slot(slot) + index * sizeof(T)), count * sizeof(T));
    }

private:
    const char* Check() const;
    const char* CheckImages() const;
    const char* CheckLayers() const;
    // Subtracting the offset from the size, after testing it, avoids a sum that could wrap. In a
    // 1000-byte file at offset 900, ten 8-byte records need 80 of the 100 bytes left and fit,
    // while thirteen need 104 and do not.
    bool Holds(uint64_t offset, uint64_t count, uint64_t recordSize) const {
        return offset <= m_size && count * recordSize <= m_size - offset;
    }

    qzFileReader m_file;
    bool m_ownsFile = false;
    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
    const char* m_reason = nullptr;
};

namespace {
qzList<qzResource> s_layerCache[kResourceBuckets];
}  // namespace

qzLayerData* qzLayerData::Acquire(const char* path) {
    return qzResource::AcquireIn<qzLayerData>(s_layerCache, qzHashString(path), path);
}

// A file that could not be read never reaches Check, whose header reads need real bytes.
qzLayerData::qzLayerData(const char* path) : qzResource(qzHashString(path)) {
    m_bytes = static_cast<const uint8_t*>(m_file.ReadAll(path));
    m_ownsFile = m_bytes != nullptr;
    m_size = m_bytes ? m_file.GetSize() : 0;
    m_reason = m_bytes ? Check() : "could not be read";
}

// Keeps just the pointer, so the caller's bytes must stay alive as long as this object.
qzLayerData::qzLayerData(const uint8_t* bytes, uint32_t size) : qzResource(0), m_bytes(bytes), m_size(size) {
    m_reason = Check();
}

// The order matters: the size test comes before any header word is read, and the table ranges are
// proved before CheckImages and CheckLayers walk the records inside them. The first failure is the
// one reported.
const char* qzLayerData::Check() const {
    if (m_size < kHeaderSize) return "shorter than its header";
    if (Word(kFixedUpWord) > 1) return "bad fixed-up word";
    if (Word(kLayerCountWord) > qzLayerManager::kMaxLayers) return "more layers than the manager holds";
    if (!Holds(Slot(kLayersSlot), Word(kLayerCountWord), sizeof(qzLayerHeader))) return "layer headers outside the file";
    if (!Holds(Slot(kBatchesSlot), Word(kBatchCountWord), sizeof(qzLayerBatchRecord)))
        return "batch records outside the file";
    if (!Holds(Slot(kImagesSlot), Word(kImageCountWord), sizeof(qzLayerImageRecord)))
        return "image records outside the file";
    if (!Holds(Slot(kRoomsSlot), Word(kRoomCountWord), 4)) return "room table outside the file";
    if (!Holds(Slot(kTilesSlot), Word(kTileCountWord), 2)) return "tile array outside the file";
    if (!Holds(Slot(kUVSlot), Word(kUVCountWord), sizeof(qzLayerUV))) return "UV entries outside the file";
    if (Word(kImageDataCountWord) < Word(kImageCountWord)) return "fewer image data entries than images";
    if (!Holds(Slot(kImageDataSlot), Word(kImageDataCountWord), 8)) return "image data table outside the file";
    if (const char* reason = CheckImages()) return reason;
    return CheckLayers();
}

const char* qzLayerData::CheckImages() const {
    const uint32_t images = Word(kImageCountWord);
    for (uint32_t i = 0; i < images; ++i) {
        qzLayerImageRecord image;
        Copy(&image, kImagesSlot, i, 1);
        if (image.m_width > kMaxImageSide || image.m_height > kMaxImageSide) return "image larger than 8192 pixels";
        if (image.m_paletteImageIndex >= int32_t(images)) return "palette image index past the images";
        // Only the upper end is tested, because a negative index means the image has no such swap.
        for (int32_t swap : image.m_paletteSwaps) {
            if (swap >= int32_t(images)) return "palette swap index past the images";
        }
        const uint64_t bytes = uint64_t(image.m_width) * image.m_height * PixelBytes(image);
        const uint64_t at = Slot(Slot(kImageDataSlot) + uint64_t(i) * 8);
        if (image.m_compressed) {
            // The start must lie in the file before the decompressor is asked for a size, since it
            // reads from that address.
            if (at > m_size) return "image data outside the file";
            // Exactly the image's size: a larger claim would have the loader allocate whatever it names.
            if (qzWfLZ::GetDecompressedSize(At(at), uint32_t(m_size - at)) != bytes)
                return "compressed image not of its size";
        } else if (!Holds(at, bytes, 1)) {
            return "image data outside the file";
        }
    }
    return nullptr;
}

const char* qzLayerData::CheckLayers() const {
    const uint32_t layers = Word(kLayerCountWord), batches = Word(kBatchCountWord);
    const uint32_t rooms = Word(kRoomCountWord), tiles = Word(kTileCountWord), uvCount = Word(kUVCountWord);
    const uint32_t roomWidth = Word(kRoomWidthWord), roomHeight = Word(kRoomHeightWord);
    const uint64_t roomTiles = uint64_t(roomWidth) * roomHeight;
    // Counts the whole vertices between the slot and the file's end: 100 bytes left hold 5. A slot
    // past the end counts as none, so only empty static batches pass.
    const uint64_t staticVerts = Slot(kStaticVertsSlot) <= m_size ? (m_size - Slot(kStaticVertsSlot)) / kVertexSize : 0;
    std::vector<qzLayerBatchRecord> batch(batches);
    Copy(batch.data(), kBatchesSlot, 0, batches);
    // Blend modes and image indices are tested here for the whole table, so SetupFrom can use them
    // as array indices without testing again.
    for (const qzLayerBatchRecord& b : batch) {
        if (b.m_blendMode > kBlend_OpaqueFlag) return "unknown blend mode";
        if (b.m_imageIndex >= Word(kImageCountWord)) return "batch image past the images";
    }
    // Batches must follow each other without gaps or sharing: layers with 2, 0 and 1 batches must
    // start at 0, 2 and 2. RebuildDynamicVerticesFrom depends on this when it finds a layer's
    // first batch by adding up the counts.
    uint32_t running = 0;
    for (uint32_t i = 0; i < layers; ++i) {
        qzLayerHeader header;
        Copy(&header, kLayersSlot, i, 1);
        if (header.m_batchCount > qzLayerManager::kVertBufferCount) return "layer with more than two batches";
        if (header.m_batchStartIndex != running) return "layer batches out of order";
        running += header.m_batchCount;
        if (running > batches) return "layer batches past the batch records";
        // A static layer draws ready-made vertices, so its vertex ranges are checked and its rooms
        // and tiles are not looked at.
        if (header.m_static) {
            for (uint32_t j = 0; j < header.m_batchCount; ++j) {
                const qzLayerBatchRecord& b = batch[header.m_batchStartIndex + j];
                if (b.m_firstVertex > staticVerts || b.m_vertexCount > staticVerts - b.m_firstVertex)
                    return "static vertices outside the file";
            }
            continue;
        }
        if (!header.m_tileCount) continue;
        if (roomWidth == 0 || roomHeight == 0 || roomWidth > kMaxRoomSide || roomHeight > kMaxRoomSide)
            return "bad room size";
        // Widened to 64 bits before multiplying, so a large room grid cannot wrap round to a small
        // count and pass.
        const uint64_t layerRooms = uint64_t(header.m_roomsAcross) * header.m_roomsDown;
        if (header.m_firstRoom > rooms || layerRooms > rooms - header.m_firstRoom) return "layer rooms past the room table";
        for (uint64_t r = 0; r < layerRooms; ++r) {
            // A room entry is the index of its first tile, and 0 marks an empty room. A room that
            // has tiles must fit in the tile array as a whole, width times height entries.
            const uint32_t start = qzReadU32(At(Slot(kRoomsSlot) + (header.m_firstRoom + r) * 4));
            if (start == 0) continue;
            if (start > tiles || roomTiles > tiles - start) return "room tiles past the tile array";
            for (uint64_t t = 0; t < roomTiles; ++t) {
                const uint16_t code = qzReadU16(At(Slot(kTilesSlot) + (start + t) * 2));
                if (code == 0) continue;
                const uint32_t j = ((code - 1) & kTile_Batch) ? 1 : 0;
                if (j >= header.m_batchCount) return "tile of a batch the layer does not have";
                // The quad reads the entry at the index and the one after it.
                if (TileUVIndex(batch[header.m_batchStartIndex + j].m_uvBase, code) + 1 >= uvCount)
                    return "tile past the UV entries";
            }
        }
    }
    return nullptr;
}

bool qzLayerDataCheck(const uint8_t* bytes, uint32_t size, const char** reason) {
    // Reference counted, so it is made on the heap and let go by dropping its one reference.
    qzLayerData* data = new qzLayerData(bytes, size);
    data->AddReference();
    const bool valid = data->IsValid();
    // The reason points to a string literal, so it stays valid after the data is gone.
    if (reason) *reason = data->GetReason();
    data->DropReference();
    return valid;
}

qzLayerManager::qzLayerManager() { Init(); }

qzLayerManager::~qzLayerManager() { Release(); }

// Resets counts and flags without freeing anything, so it must run after FreeTables, which needs
// the old batch count to delete the render objects. Mode filters and the current mode are left as
// they are and carry over into the next Setup.
void qzLayerManager::Init() {
    m_setup = 0;
    m_shakeDamping = 1;
    m_layers = m_images = m_batches = 0;
    m_fixedScale = 0;
    m_rebuildRequested = 0;
    m_tileSize = 0.0f;
    m_roomWidth = m_roomHeight = 0;
    m_uvVerticesCount = 0;
    m_roomCount = m_tileCount = 0;
    // A centre this far off makes the next Update see a large camera move and build the tiles.
    m_lastRebuild[0] = m_lastRebuild[1] = -10000.0f;
}

// Filters are read while SetupFrom runs, so they have to be added before it to count for that
// file. A name longer than the slot is cut short by snprintf.
void qzLayerManager::AddModeFilter(const char* name) {
    QZ_ASSERT(m_modeFilterCount < kMaxModeFilters);
    snprintf(m_modeFilters[m_modeFilterCount++], kModeNameSize, "%s", name);
}

// Null becomes the empty name, which switches filtering off.
void qzLayerManager::SetCurrentMode(const char* name) { snprintf(m_currentMode, kModeNameSize, "%s", name ? name : ""); }

void qzLayerManager::DropLayerData() {
    if (m_layerData) m_layerData->DropReference();
    m_layerData = nullptr;
}

bool qzLayerManager::Setup(const char* path) {
    // Setup runs once per manager; a second call starts from scratch rather than leaking the first.
    if (m_setup) Release();
    Init();
    return SetupFrom(qzLayerData::Acquire(path), path);
}

// The reference is added by hand because SetupFrom takes one over and drops it, whether the data
// is good or refused.
bool qzLayerManager::SetupFromBytes(const uint8_t* bytes, uint32_t size, const char* name) {
    if (m_setup) Release();
    Init();
    qzLayerData* data = new qzLayerData(bytes, size);
    data->AddReference();
    return SetupFrom(data, name);
}

bool qzLayerManager::SetupFrom(qzLayerData* data, const char* path) {
    DropLayerData();
    m_layerData = data;
    // A refused file still leaves the manager set up, with zero layers. GetLayerCount then answers
    // 0 and FindLayer -1 instead of failing their asserts.
    if (!data->IsValid()) {
        qzLog("Damaged layer data \"%s\": %s\n", path, data->GetReason());
        DropLayerData();
        m_setup = 1;
        return false;
    }

    m_layers = data->Word(kLayerCountWord);
    m_images = data->Word(kImageCountWord);
    m_batches = data->Word(kBatchCountWord);
    // The file stores tile sizes in tenths of a unit: a word of 160 gives 16.0.
    m_tileSize = float(data->Word(kTileSizeWord)) * 0.1f;
    m_roomWidth = data->Word(kRoomWidthWord);
    m_roomHeight = data->Word(kRoomHeightWord);
    m_tileCount = data->Word(kTileCountWord);
    const uint32_t fileRooms = data->Word(kRoomCountWord);
    m_roomCount = std::max(fileRooms, 1u);
    m_uvVerticesCount = data->Word(kUVCountWord);

    m_textures = new qzTexture[m_images];
    // The parentheses zero the table, so an image without a palette keeps a null entry.
    m_paletteTable = new const qzTexture*[m_images]();
    m_renderObjects = new qzRenderObjectTiles*[m_batches];
    for (uint32_t b = 0; b < m_batches; ++b) m_renderObjects[b] = new qzRenderObjectTiles();
    m_layerHeaders = new qzLayerHeader[m_layers];
    data->Copy(m_layerHeaders, kLayersSlot, 0, m_layers);
    // The name comes from the file and may fill its field; the forced terminator lets the mode
    // filter and the log treat it as a string.
    for (uint32_t i = 0; i < m_layers; ++i) m_layerHeaders[i].m_name[sizeof(m_layerHeaders[i].m_name) - 1] = 0;
    m_layerRecords = new qzLayerRecord[m_layers];
    m_imageRecords = new qzLayerImageRecord[m_images];
    data->Copy(m_imageRecords, kImagesSlot, 0, m_images);
    m_layerVertexOrderIndex = new uint32_t[m_layers];
    // Layers start in file order. MoveLayerOrder changes this table alone, so the layer indices
    // callers hold stay good.
    for (uint32_t i = 0; i < m_layers; ++i) m_layerVertexOrderIndex[i] = i;
    // A file without rooms still gets one entry: an empty room.
    m_roomTable = new uint32_t[m_roomCount]();
    data->Copy(m_roomTable, kRoomsSlot, 0, fileRooms);
    m_tiles = new uint16_t[m_tileCount];
    data->Copy(m_tiles, kTilesSlot, 0, m_tileCount);
    m_uvEntries = new qzLayerUV[m_uvVerticesCount];
    data->Copy(m_uvEntries, kUVSlot, 0, m_uvVerticesCount);

    for (uint32_t i = 0; i < m_images; ++i) {
        const qzLayerImageRecord& image = m_imageRecords[i];
        if (image.m_paletteEntryCount > 0.0f) m_textures[i].m_paletteEntryCount = image.m_paletteEntryCount;
        uint32_t available = 0;
        const uint8_t* pixels = data->ImageData(i, &available);
        // Declared inside the loop but outside the branch, because pixels may point into it until
        // the texture has been created.
        std::vector<uint8_t> unpacked;
        if (image.m_compressed) {
            unpacked.resize(qzWfLZ::GetDecompressedSize(pixels, available));
            if (!qzWfLZ::Decompress(pixels, available, unpacked.data(), uint32_t(unpacked.size()))) {
                // Refused as any other damage: the manager is left set up without layers.
                qzLog("Damaged layer data \"%s\": image %u does not decompress\n", path, i);
                // FreeTables has to come before Init, which would zero the counts it loops over.
                FreeTables();
                DropLayerData();
                Init();
                m_setup = 1;
                return false;
            }
            pixels = unpacked.data();
        }
        // One flag per image and UV entry, at image times entry count plus entry: with 200
        // entries, entry 10 of image 2 is at 410.
        if (m_uniformTiles.empty()) m_uniformTiles.assign(size_t(m_images) * m_uvVerticesCount, 0);
        if (m_opaqueTiles.empty()) m_opaqueTiles.assign(size_t(m_images) * m_uvVerticesCount, 0);
        const size_t held = image.m_compressed ? unpacked.size() : size_t(available);
        // The two tests read texels without a bound of their own, so an image with too few bytes
        // keeps its flags at 0, which just means no merging and no drawing ahead.
        const bool whole = held >= size_t(image.m_width) * image.m_height * PixelBytes(image);
        // Tests a pair starting at each entry, not each second one, because a batch's base can be
        // odd. It stops one short, as a pair needs the entry after it.
        for (uint32_t uv = 0; whole && uv + 1 < m_uvVerticesCount; ++uv) {
            m_uniformTiles[size_t(i) * m_uvVerticesCount + uv] =
                UniformRect(pixels, image.m_width, image.m_height, PixelBytes(image), m_uvEntries[uv], m_uvEntries[uv + 1]);
            if (image.m_paletteImageIndex < 0)
                m_opaqueTiles[size_t(i) * m_uvVerticesCount + uv] =
                    OpaqueRect(pixels, image.m_width, image.m_height, m_uvEntries[uv], m_uvEntries[uv + 1]);
        }
        if (image.m_paletteImageIndex < 0) {
            m_textures[i].Create(qzTexture::kFormat_RGBA, pixels, image.m_width, image.m_height);
        } else {
            m_textures[i].Create(qzTexture::kFormat_Luminance, pixels, image.m_width, image.m_height);
            // Only the address is stored, so the palette image may come later in the file than the
            // image that uses it.
            m_paletteTable[i] = &m_textures[image.m_paletteImageIndex];
        }
    }

    m_dynamicBuffers = new qzVertexBuffer[kVertBufferCount];
    for (uint32_t j = 0; j < kVertBufferCount; ++j) {
        m_dynamicBuffers[j].Create(GL_DYNAMIC_DRAW, kMaxVerts[j], kVertexLayout_PosTex);
        m_dynamicBuffers[j].m_vertexCount = 0;
    }
    m_staticBuffers = new qzVertexBuffer[m_batches];
    m_uvBase = new uint32_t[m_batches]();

    // A layer is switched off when its name contains the name of a mode other than the current
    // one. With filters EASY and HARD and the mode HARD, "trees_EASY" goes off while "trees" and
    // "trees_HARD" stay on. A mode that matches no filter changes nothing. This has to happen
    // before the batch loop, which builds static vertices only for layers that are on.
    if (m_currentMode[0]) {
        m_currentModeIndex = -1;
        for (uint32_t f = 0; f < m_modeFilterCount && m_currentModeIndex < 0; ++f) {
            if (strcmp(m_modeFilters[f], m_currentMode) == 0) m_currentModeIndex = int32_t(f);
        }
        if (m_currentModeIndex >= 0) {
            for (uint32_t i = 0; i < m_layers; ++i) {
                uint32_t word = 1;
                for (uint32_t f = 0; f < m_modeFilterCount; ++f) {
                    if (int32_t(f) != m_currentModeIndex && qzStrContains(m_layerHeaders[i].m_name, m_modeFilters[f]))
                        word = 0;
                }
                m_setup = 1;  // the per-layer setter checks it
                SetLayerMode(word, int32_t(i));
                m_setup = 0;
            }
        }
    }

    qzRenderDevice* device = qzRenderDevice::Get();
    for (uint32_t i = 0; i < m_layers; ++i) {
        const qzLayerHeader& header = m_layerHeaders[i];
        for (uint32_t j = 0; j < header.m_batchCount; ++j) {
            const uint32_t b = header.m_batchStartIndex + j;
            qzLayerBatchRecord batch;
            data->Copy(&batch, kBatchesSlot, b, 1);
            qzRenderObjectTiles* object = m_renderObjects[b];
            object->m_texture = &m_textures[batch.m_imageIndex];
            object->m_imageIndex = batch.m_imageIndex;
            QZ_ASSERT(j < kVertBufferCount);
            // Batch j of each layer starts out on shared buffer j; WriteLayers later gives dynamic
            // ones their own range in it.
            object->m_vertexBuffer = &m_dynamicBuffers[j];
            object->m_indexBuffer = device ? device->GetQuadIndexBuffer() : nullptr;
            if (m_imageRecords[batch.m_imageIndex].m_paletteImageIndex >= 0)
                object->m_paletteTexture = m_paletteTable[batch.m_imageIndex];
            m_uvBase[b] = batch.m_uvBase;
            object->SetTranslation(0.0f, 0.0f, header.m_z);
            // A blended batch of a dynamic layer gets a second render object in the world pass for
            // its leading opaque tiles. Static layers have none, since that lead is counted only
            // while tiles are being built.
            if (batch.m_blendMode == kBlend_Blended) {
                AddRenderObject(qzRenderPass::kPass_WorldSeeThrough, object);
                if (!header.m_static) {
                    object->m_opaquePart = new qzRenderObjectTiles(object);
                    AddRenderObject(qzRenderPass::kPass_World, object->m_opaquePart);
                }
            } else {
                AddRenderObject(qzRenderPass::kPass_World, object);
                if (batch.m_blendMode == kBlend_OpaqueFlag) object->m_opaque = 1;
            }
            // Static vertices get a buffer of their own, so the object's range starts at 0 even
            // though the file's m_firstVertex counts from the start of the shared vertex array.
            if (header.m_static && m_layerRecords[i].m_mode == 1) {
                qzVertexBuffer& buffer = m_staticBuffers[b];
                buffer.Create(GL_STATIC_DRAW, batch.m_vertexCount, kVertexLayout_PosTex);
                if (batch.m_vertexCount)
                    memcpy(buffer.GetBuffer(), data->At(data->Slot(kStaticVertsSlot) + uint64_t(batch.m_firstVertex) * kVertexSize),
                           size_t(batch.m_vertexCount) * kVertexSize);
                buffer.m_vertexCount = batch.m_vertexCount;
                buffer.Upload();
                object->m_vertexBuffer = &buffer;
                object->m_firstVertex = 0;
                object->m_vertexCount = batch.m_vertexCount;
            }
        }
    }
    m_lastRebuild[0] = m_lastRebuild[1] = -10000.0f;
    // The tables have been copied by now, so the file's bytes are no longer needed.
    DropLayerData();
    m_setup = 1;
    return true;
}

// Leaves the counts as they were, so the caller follows up with Init. The pointers are set to
// null, which makes a second call harmless and lets WriteLayers see that there are no buffers.
void qzLayerManager::FreeTables() {
    qzRenderDevice* device = qzRenderDevice::Get();
    // With a render device, an array of GPU objects is handed over for later deletion; without
    // one, or when it is empty, it is deleted here. The typed pointer is passed as well because
    // delete[] needs the array's real element type, not the base class.
    auto defer = [device](int kind, qzGpuObject* array, uint32_t count, auto* typed) {
        if (!array) return;
        if (device && count) {
            device->DeferDelete(kind, array);
        } else {
            delete[] typed;
        }
    };
    defer(qzGpuObject::kDefer_TextureArray, m_textures, m_images, m_textures);
    defer(qzGpuObject::kDefer_VertexBufferArray, m_staticBuffers, m_batches, m_staticBuffers);
    defer(qzGpuObject::kDefer_VertexBufferArray, m_dynamicBuffers, kVertBufferCount, m_dynamicBuffers);
    m_textures = nullptr;
    m_staticBuffers = m_dynamicBuffers = nullptr;
    // The opaque part belongs to its render object and is reached through it, so it goes first.
    if (m_renderObjects) {
        for (uint32_t b = 0; b < m_batches; ++b) {
            delete m_renderObjects[b]->m_opaquePart;
            delete m_renderObjects[b];
        }
    }
    delete[] m_renderObjects;
    m_renderObjects = nullptr;
    delete[] m_uvEntries;
    m_uniformTiles.clear();
    m_opaqueTiles.clear();
    delete[] m_paletteTable;
    delete[] m_roomTable;
    delete[] m_tiles;
    delete[] m_uvBase;
    delete[] m_layerVertexOrderIndex;
    delete[] m_imageRecords;
    delete[] m_layerHeaders;
    delete[] m_layerRecords;
    m_uvEntries = nullptr;
    m_paletteTable = nullptr;
    m_roomTable = nullptr;
    m_tiles = nullptr;
    m_uvBase = nullptr;
    m_layerVertexOrderIndex = nullptr;
    m_imageRecords = nullptr;
    m_layerHeaders = nullptr;
    m_layerRecords = nullptr;
}

// FreeTables needs the counts that Init clears, hence this order. Calling it on a manager that was
// never set up just resets it.
void qzLayerManager::Release() {
    if (m_setup) FreeTables();
    DropLayerData();
    Init();
}

void qzLayerManager::CheckIndex(int32_t index) const {
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers);
    QZ_ASSERT(m_setup);
}

int32_t qzLayerManager::GetLayerCount() const {
    QZ_ASSERT(m_setup);
    return int32_t(m_layers);
}

// Compares hashes only, not the names themselves, and returns the first layer that matches, or -1.
int32_t qzLayerManager::FindLayer(const char* name) const {
    QZ_ASSERT(m_setup);
    const uint32_t hash = qzHashString(name);
    for (uint32_t i = 0; i < m_layers; ++i) {
        if (m_layerHeaders[i].m_nameHash == hash) return int32_t(i);
    }
    return -1;
}

// Points into the manager's own copy, so a write takes effect without touching the file. The
// pointer is good until Release or another Setup frees the table.
qzLayerHeader* qzLayerManager::GetLayerHeader(int32_t index) const {
    CheckIndex(index);
    return &m_layerHeaders[index];
}

const qzLayerRecord& qzLayerManager::GetLayerRecord(int32_t index) const {
    CheckIndex(index);
    return m_layerRecords[index];
}

// A layer's batches lie side by side in m_renderObjects, so a pointer pair is enough; a layer
// without batches gives an empty range.
qzLayerManager::BatchRange qzLayerManager::Batches(uint32_t index) const {
    qzRenderObjectTiles** first = m_renderObjects + m_layerHeaders[index].m_batchStartIndex;
    return BatchRange{first, first + m_layerHeaders[index].m_batchCount};
}

// Like the other setters that write both, this keeps the render objects and the layer record in
// step: the objects carry the value for drawing, and the record answers the getters, even for a
// layer without batches.
void qzLayerManager::SetLayerVisible(int32_t index, bool visible) {
    CheckIndex(index);
    for (qzRenderObjectTiles* object : Batches(index)) object->m_visible = visible ? 1 : 0;
    m_layerRecords[index].m_visible = visible ? 1 : 0;
}

bool qzLayerManager::IsLayerVisible(int32_t index) const {
    CheckIndex(index);
    return m_layerRecords[index].m_visible == 1;
}

// The word also decides whether IsDynamic counts the layer, so one switched on gets its tiles at
// the next rebuild. No rebuild is requested here; SetLayerDirty does that.
void qzLayerManager::SetLayerMode(uint32_t word, int32_t index) {
    CheckIndex(index);
    for (qzRenderObjectTiles* object : Batches(index)) object->m_enabled = word;
    m_layerRecords[index].m_mode = word;
}

bool qzLayerManager::IsLayerMode(int32_t index) const {
    CheckIndex(index);
    return m_layerRecords[index].m_mode == 1;
}

void qzLayerManager::UseSecondCamera(int32_t index) {
    CheckIndex(index);
    for (qzRenderObjectTiles* object : Batches(index)) object->m_cameraIndex = 1;
    m_layerRecords[index].m_cameraIndex = 1;
}

void qzLayerManager::SetLayerTint(int32_t index, uint32_t colour) {
    CheckIndex(index);
    for (qzRenderObjectTiles* object : Batches(index)) object->m_tint = colour;
    m_layerRecords[index].m_tint = colour;
}

void qzLayerManager::SetLayerAddColor(int32_t index, uint32_t colour) {
    CheckIndex(index);
    for (qzRenderObjectTiles* object : Batches(index)) {
        // Takes the lowest byte first: 0x11223344 is stored as 0x44, 0x33, 0x22, 0x11.
        for (int k = 0; k < 4; ++k) object->m_addColour[k] = uint8_t(colour >> (8 * k));
    }
    m_layerRecords[index].m_addColour = colour;
}

uint32_t qzLayerManager::GetLayerTint(int32_t index) const { return GetLayerRecord(index).m_tint; }
uint32_t qzLayerManager::GetLayerAddColor(int32_t index) const { return GetLayerRecord(index).m_addColour; }

// Stores the position only; the next Update turns it into an offset and decides whether the move
// calls for new tiles.
void qzLayerManager::SetLayerPosition(int32_t index, float x, float y, float z) {
    CheckIndex(index);
    m_layerRecords[index].m_position = qzVec3(x, y, z);
}

qzVec3 qzLayerManager::GetLayerPosition(int32_t index) const { return GetLayerRecord(index).m_position; }
qzVec3 qzLayerManager::GetLayerOffset(int32_t index) const { return GetLayerRecord(index).m_offset; }

void qzLayerManager::SetLayerDepth(int32_t index, float z) { GetLayerHeader(index)->m_z = z; }
float qzLayerManager::GetLayerDepth(int32_t index) const { return GetLayerHeader(index)->m_z; }
void qzLayerManager::SetLayerDrawScale(int32_t index, float value) { GetLayerHeader(index)->m_drawScale = value; }

float qzLayerManager::GetLayerDrawScale(int32_t index) const {
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers);
    return m_layerHeaders[index].m_drawScale;
}

qzVec3 qzLayerManager::GetLayerScroll(int32_t index) const {
    const qzLayerHeader* header = GetLayerHeader(index);
    return qzVec3(header->m_parallaxX, header->m_parallaxY, 0.0f);
}

void qzLayerManager::SetLayerScrollY(int32_t index, float factor) { GetLayerHeader(index)->m_parallaxY = factor; }

void qzLayerManager::SetLayerAnimRate(int32_t index, float rate) { GetLayerHeader(index)->m_paletteCycleSpeed = rate; }
float qzLayerManager::GetLayerAnimRate(int32_t index) const { return GetLayerHeader(index)->m_paletteCycleSpeed; }

// Passing null puts back the default palette of the layer's first batch, and that one texture goes
// to each of its batches. SetPaletteSwap instead looks up a palette per batch.
void qzLayerManager::SetLayerPalette(int32_t index, const qzTexture* texture) {
    CheckIndex(index);
    if (!texture && HasBatches(index)) texture = GetLayerDefaultPalette(index);
    for (qzRenderObjectTiles* object : Batches(index)) object->m_paletteTexture = texture;
}

bool qzLayerManager::HasBatches(int32_t index) const {
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers);
    // A layer without batches of its own reports none, not the next layer's first batch.
    return m_layerHeaders[index].m_batchCount > 0 && m_layerHeaders[index].m_batchStartIndex < m_batches;
}

// Answers with the first batch, so the palette and texture getters built on it say nothing about a
// second one. The layer must have a batch; callers can ask HasBatches first.
qzRenderObjectTiles* qzLayerManager::GetLayerBatch(int32_t index) const {
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers && HasBatches(index));
    QZ_ASSERT(m_setup);
    return m_renderObjects[m_layerHeaders[index].m_batchStartIndex];
}

const qzTexture* qzLayerManager::GetLayerPalette(int32_t index) const { return GetLayerBatch(index)->m_paletteTexture; }

const qzTexture* qzLayerManager::GetLayerDefaultPalette(int32_t index) const {
    return m_paletteTable[GetLayerBatch(index)->m_imageIndex];
}

const qzTexture* qzLayerManager::GetLayerTexture(int32_t index) const { return GetLayerBatch(index)->m_texture; }

// Swap 0 means the image's own palette, and swaps from 1 up select entry swap - 1 of its swap
// list.
void qzLayerManager::SetPaletteSwap(int32_t index, uint32_t swap) {
    QZ_ASSERT(m_setup);
    CheckIndex(index);
    QZ_ASSERT(swap <= qzLayerImageRecord::kPaletteSwaps);
    m_layerRecords[index].m_paletteSwap = swap;
    for (qzRenderObjectTiles* object : Batches(index)) {
        if (swap != 0) {
            const int32_t paletteSwapIndex = m_imageRecords[object->m_imageIndex].m_paletteSwaps[swap - 1];
            QZ_ASSERT(paletteSwapIndex < int32_t(m_images));
            // An image without that swap keeps its own palette.
            object->m_paletteTexture =
                paletteSwapIndex >= 0 ? &m_textures[paletteSwapIndex] : m_paletteTable[object->m_imageIndex];
        } else {
            object->m_frameIndex = -1;
            object->m_paletteTexture = m_paletteTable[object->m_imageIndex];
        }
    }
}

uint32_t qzLayerManager::GetPaletteSwap(int32_t index) const { return GetLayerRecord(index).m_paletteSwap; }

// A limit of 0 means no limit on that side. The limits are compared with tile heights in the
// layer's own space, before its offset is added, and take effect when the tiles are next built.
void qzLayerManager::SetLayerClip(int32_t index, float minY, float maxY) {
    CheckIndex(index);
    m_layerRecords[index].m_clipMinY = minY;
    m_layerRecords[index].m_clipMaxY = maxY;
}

// The index is only checked: the layers share their buffers, so the next Update rebuilds them
// together.
void qzLayerManager::SetLayerDirty(int32_t index) {
    CheckIndex(index);
    m_rebuildRequested = 1;
}

// The shake is taken out so that it cannot count as camera movement and set off rebuilds.
// UpdateLayerOffset adds back a share of it per layer.
qzVec3 qzLayerManager::CameraCentre() const {
    if (!m_camera) return qzVec3();
    return m_camera->GetRecordedTarget() - m_camera->GetShakeOffset();
}

// Only such layers have their tiles built into the shared buffers: not static, with tiles, and
// switched on.
bool qzLayerManager::IsDynamic(uint32_t layer) const {
    const qzLayerHeader& header = m_layerHeaders[layer];
    return !header.m_static && header.m_tileCount != 0 && m_layerRecords[layer].m_mode == 1;
}

void qzLayerManager::UpdateLayerOffset(int32_t layer) {
    CheckIndex(layer);
    const qzLayerHeader& header = m_layerHeaders[layer];
    qzLayerRecord& record = m_layerRecords[layer];
    const qzVec3 centre = CameraCentre();
    const qzVec3 shake = m_camera ? m_camera->GetShakeOffset() : qzVec3();
    const float zoom = m_camera ? m_camera->GetZoom() : 1.0f;
    float px, py;
    if (m_shakeDamping) {
        // With damping on, a layer with parallax 0 takes 0.0005 of the shake and one with parallax
        // 1 takes none. Otherwise the file's own shake factors apply.
        const float k = (1.0f - header.m_parallaxX) * 0.0005f;
        px = centre.x + shake.x * k;
        py = centre.y + shake.y * k;
    } else {
        px = centre.x + shake.x * header.m_shakeX;
        py = centre.y + shake.y * header.m_shakeY;
    }
    if (m_fixedScale == 1) {
        record.m_scale = qzVec3(1.0f, 1.0f, 1.0f);
    } else {
        // Zoom acts in proportion to parallax: at zoom 1.5 a layer with parallax 0.5 is scaled by
        // 1.25, and one with parallax 0 stays at 1.
        record.m_scale = qzVec3((zoom - 1.0f) * header.m_parallaxX + 1.0f, (zoom - 1.0f) * header.m_parallaxY + 1.0f, 1.0f);
    }
    if (header.m_fixed) {
        // Not tied to the camera, its parallax or its position: drawn where the file puts it, at its depth.
        record.m_offset = qzVec3(0.0f, 0.0f, header.m_z);
        return;
    }
    // Scales about the camera centre. With the centre at 100, parallax 0.5, position 10 and scale
    // 1, the offset is 100 + (50 + 10 - 100) = 60; at scale 1.25 it is 50. At scale 1 this comes
    // to parallax times centre plus position, so parallax 1 follows the camera and 0 stays put in
    // the world.
    record.m_offset.x = px + (header.m_parallaxX * px + record.m_position.x - px) * record.m_scale.x;
    record.m_offset.y = py + (header.m_parallaxY * py + record.m_position.y - py) * record.m_scale.y;
    record.m_offset.z = header.m_z;
}

void qzLayerManager::Update(float dt) {
    if (!m_camera || !m_setup) return;
    for (uint32_t i = 0; i < m_layers; ++i) UpdateLayerOffset(int32_t(i));
    const float roomW = m_tileSize * float(m_roomWidth), roomH = m_tileSize * float(m_roomHeight);
    // How far the camera may drift before the tiles are rebuilt. Rooms of 40 by 22 tiles of size
    // 16 measure 640 by 352, which allows 480 across and 140.8 up or down.
    const float limitX = roomW * 0.75f, limitY = roomH * 0.4f;
    const qzVec3 centre = CameraCentre();
    const float dx = centre.x - m_lastRebuild[0], dy = centre.y - m_lastRebuild[1];
    if (m_rebuildRequested || std::fabs(dx) > limitX || std::fabs(dy) > limitY) {
        BuildDynamicVertices();
        m_rebuildRequested = 0;
    } else {
        for (uint32_t i = 0; i < m_layers; ++i) {
            if (!IsDynamic(i)) continue;
            const qzLayerRecord& record = m_layerRecords[i];
            // A layer that moves by itself is measured against the camera's movement. With a limit
            // of 480, a camera move of 300 and a layer move of -200 are each within it, but
            // together they are 500 apart and force a rebuild. One rebuild covers all the layers,
            // so the loop ends there.
            const float sx = record.m_position.x - record.m_positionAtRebuild.x;
            const float sy = record.m_position.y - record.m_positionAtRebuild.y;
            if ((sx != 0.0f || sy != 0.0f) && (std::fabs(sx - dx) > limitX || std::fabs(sy - dy) > limitY)) {
                BuildDynamicVertices();
                break;
            }
        }
    }
    for (uint32_t i = 0; i < m_layers; ++i) {
        const qzLayerHeader& header = m_layerHeaders[i];
        const qzLayerRecord& record = m_layerRecords[i];
        // Hands the frame's result to the render objects. The quads stay as last built; scale and
        // offset reach them through the world matrix, so small moves need no new vertices.
        for (qzRenderObjectTiles* object : Batches(i)) {
            object->m_scale = header.m_drawScale;
            object->m_paletteCyclePosition += dt * header.m_paletteCycleSpeed;
            object->m_paletteStart = header.m_paletteStart;
            object->m_world.m[0][0] = record.m_scale.x;
            object->m_world.m[1][1] = record.m_scale.y;
            object->SetTranslation(record.m_offset.x, record.m_offset.y, record.m_offset.z);
            if (object->m_opaquePart) object->m_opaquePart->m_world = object->m_world;  // the pass sorts by it
        }
    }
}

// Stores the centre before building, because BuildLayerTiles picks its rooms around m_lastRebuild
// rather than around the camera directly.
void qzLayerManager::BuildDynamicVertices() {
    QZ_ASSERT(m_setup);
    const qzVec3 centre = CameraCentre();
    m_lastRebuild[0] = centre.x;
    m_lastRebuild[1] = centre.y;
    uint32_t counts[kVertBufferCount] = {0, 0};
    WriteLayers(0, counts);
}

// Rewrites the layers from this place in the order onwards and leaves the vertices of those before
// it alone. The stored rebuild centre is kept, so the new tiles are chosen around the same point
// as the old ones.
void qzLayerManager::RebuildDynamicVerticesFrom(uint32_t position) {
    QZ_ASSERT(m_setup);
    uint32_t counts[kVertBufferCount] = {0, 0};
    uint32_t runningBatch = 0;
    // Stays -1 for a layer that is not dynamic, whose vertex range says nothing about the shared
    // buffers.
    std::vector<int32_t> firstBatch(m_layers, -1);
    for (uint32_t i = 0; i < m_layers; ++i) {
        if (IsDynamic(i)) firstBatch[i] = int32_t(runningBatch);
        runningBatch += m_layerHeaders[i].m_batchCount;
    }
    for (uint32_t i = 0; i < position && i < m_layers; ++i) {
        const uint32_t layer = m_layerVertexOrderIndex[i];
        if (firstBatch[layer] < 0) continue;
        const uint32_t batchCount = m_layerHeaders[layer].m_batchCount;
        QZ_ASSERT(batchCount <= kVertBufferCount);
        for (uint32_t l = 0; l < batchCount; ++l) {
            const qzRenderObjectTiles* object = m_renderObjects[firstBatch[layer] + l];
            // Writing resumes after the furthest vertex in use: earlier layers at 0 with 400
            // vertices and at 400 with 120 give a start of 520.
            counts[l] = std::max(counts[l], object->m_firstVertex + object->m_vertexCount);
        }
    }
    WriteLayers(position, counts);
}

void qzLayerManager::WriteLayers(uint32_t from, uint32_t counts[kVertBufferCount]) {
    QZ_ASSERT(m_layers <= kMaxLayers);
    if (!m_dynamicBuffers) return;  // a refused file: nothing to build
    uint8_t opaque[kVertBufferCount] = {1, 1};
    for (uint32_t position = from; position < m_layers; ++position) {
        const uint32_t layer = m_layerVertexOrderIndex[position];
        qzLayerRecord& record = m_layerRecords[layer];
        if (!IsDynamic(layer) || m_layerHeaders[layer].m_batchCount == 0) {
            // A skipped layer still notes its position, so its later movement is measured from
            // this rebuild.
            record.m_positionAtRebuild = record.m_position;
            continue;
        }
        // Copied before the counts move on; the difference afterwards is the layer's vertex count.
        // A start of 520 and an end of 560 make 40 vertices, or 10 quads.
        uint32_t starts[kVertBufferCount] = {counts[0], counts[1]};
        uint32_t opaqueLead[kVertBufferCount] = {0, 0};
        BuildLayerTiles(layer, record.m_clipMinY != 0.0f || record.m_clipMaxY != 0.0f, counts, opaque, opaqueLead);
        const qzLayerHeader& header = m_layerHeaders[layer];
        for (uint32_t l = 0; l < header.m_batchCount; ++l) {
            qzRenderObjectTiles* object = m_renderObjects[header.m_batchStartIndex + l];
            object->m_firstVertex = starts[l];
            object->m_opaque = opaque[l];
            object->m_vertexCount = counts[l] - starts[l];
            object->m_opaqueVertexCount = object->m_opaquePart ? opaqueLead[l] : 0;
        }
    }
    // Uploaded once, after the last layer has been written, since the layers share these buffers.
    for (uint32_t v = 0; v < kVertBufferCount; ++v) {
        QZ_ASSERT(counts[v] <= kMaxVerts[v]);
        m_dynamicBuffers[v].m_vertexCount = counts[v];
        m_dynamicBuffers[v].Upload();
    }
}

// Appends one quad per tile, or per run of plain tiles, for the rooms near the rebuild centre. It
// moves counts forward, clears opaque for a slot that gets a tile without the opaque flag, and
// counts in opaqueLead the vertices that come before the first see-through tile.
void qzLayerManager::BuildLayerTiles(uint32_t layer, bool clipped, uint32_t counts[kVertBufferCount],
                                     uint8_t opaque[kVertBufferCount], uint32_t opaqueLead[kVertBufferCount]) {
    bool leading[kVertBufferCount] = {true, true};
    UpdateLayerOffset(int32_t(layer));
    const qzLayerHeader& header = m_layerHeaders[layer];
    qzLayerRecord& record = m_layerRecords[layer];
    record.m_positionAtRebuild = record.m_position;
    const float T = m_tileSize;
    const float W = T * float(m_roomWidth), H = T * float(m_roomHeight);
    if (!(W > 0.0f) || !(H > 0.0f)) return;
    // The rebuild centre relative to the layer's first room. Rows run downwards, so b is negative
    // below the origin and the row formulas negate it.
    const float a = m_lastRebuild[0] - header.m_originX - record.m_offset.x;
    const float b = m_lastRebuild[1] - header.m_originY - record.m_offset.y;
    const float viewW = m_camera ? m_camera->GetViewWidth() : 0.0f;
    const float viewH = m_camera ? m_camera->GetViewHeight() : 0.0f;
    // Takes the rooms within one view width or height of the centre on each side, kept inside the
    // layer's grid; the upper ends are exclusive. With a at 1000, a view 480 wide and rooms 640
    // wide, columns 0 to 2 are built if the layer has that many.
    const int32_t c0 = std::max(TruncClamped((a - viewW) / W), 0);
    const int32_t q0 = std::max(TruncClamped(-(b + viewH) / H), 0);
    const int32_t c1 = std::min(TruncClamped((a + viewW) / W) + 1, int32_t(header.m_roomsAcross));
    const int32_t q1 = std::min(1 - TruncClamped((b - viewH) / H), int32_t(header.m_roomsDown));
    bool full = false;
    for (int32_t q = q0; q < q1; ++q) {
        for (int32_t c = c0; c < c1; ++c) {
            const int32_t roomIndex = c + q * int32_t(header.m_roomsAcross);
            QZ_ASSERT(header.m_firstRoom + uint32_t(roomIndex) < m_roomCount);
            const uint32_t tileStart = m_roomTable[header.m_firstRoom + roomIndex];
            if (tileStart == 0) continue;
            QZ_ASSERT(tileStart < m_tileCount);
            const float rx = header.m_originX + float(c) * W, ry = header.m_originY - float(q) * H;
            for (uint32_t t = 0; t < m_roomHeight; ++t) {
                const float y = ry - float(t) * T;
                if (clipped) {
                    // Rows go down, so once one lies below the minimum the rest do too and the
                    // loop can end. A row above the maximum is only skipped, as lower ones may
                    // still be inside.
                    if (record.m_clipMinY != 0.0f && y < record.m_clipMinY) break;
                    if (record.m_clipMaxY != 0.0f && y > record.m_clipMaxY) continue;
                }
                for (uint32_t u = 0; u < m_roomWidth; ++u) {
                    const uint16_t s = m_tiles[tileStart + t * m_roomWidth + u];
                    if (s == 0) continue;
                    const uint32_t e = s - 1u;
                    const uint32_t j = (e & kTile_Batch) ? 1 : 0;
                    QZ_ASSERT(j < header.m_batchCount);
                    // With a base of 100, code 6 is tile number 5 and uses entries 110 and 111,
                    // the opposite corners of its rectangle.
                    const int32_t tileIndex = int32_t(TileUVIndex(m_uvBase[header.m_batchStartIndex + j], s));
                    // The quad reads this entry and the next.
                    QZ_ASSERT(tileIndex + 1 < (int32_t)m_uvVerticesCount);
                    // Four more vertices must fit. When they do not, the tile is left out and the
                    // loop goes on, since the other buffer may still have room; the message is
                    // logged once per layer build.
                    if (counts[j] + 4 > kMaxVerts[j]) {
                        if (!full) qzLog("Tile layer %s: buffer %u full, tiles left out\n", header.m_name, j);
                        full = true;
                        continue;
                    }
                    if (!(e & kTile_Opaque)) opaque[j] = 0;
                    // Half the grown tile side, as x and y are the tile's centre. A negative half
                    // side swaps the quad's corners while the UV order stays, which mirrors the
                    // picture.
                    float sx = T * 0.5f * kQuadGrow, sy = T * 0.5f * kQuadGrow;
                    if (e & kTile_MirrorX) sx = -sx;
                    if (e & kTile_MirrorY) sy = -sy;
                    const float x = rx + float(u) * T;
                    // A run of one tile of one texel value is one quad over the same pixels: its pixels are few
                    // beside what each quad's set-up costs a software rasteriser.
                    float xEnd = x;
                    // Mirrored tiles are not merged, because a negative half side would pull in
                    // the far edge of a run. Neither are objects with frame textures, since the
                    // uniform flags were worked out from the layer's own image.
                    const qzRenderObjectTiles* object = m_renderObjects[header.m_batchStartIndex + j];
                    if (!(e & (kTile_MirrorX | kTile_MirrorY)) && !object->m_frameTextures &&
                        m_uniformTiles[size_t(object->m_imageIndex) * m_uvVerticesCount + uint32_t(tileIndex)]) {
                        // Advancing u here makes the outer loop continue after the run, which ends
                        // at the room's edge. Five equal codes from u = 3 at tile size 16 leave u
                        // at 7 and put xEnd 64 past x. The codes must match in full, flags
                        // included.
                        for (; u + 1 < m_roomWidth && m_tiles[tileStart + t * m_roomWidth + u + 1] == s; ++u) xEnd += T;
                    }
                    const qzLayerUV& uvA = m_uvEntries[tileIndex];
                    const qzLayerUV& uvB = m_uvEntries[tileIndex + 1];
                    // Corners go top left, top right, bottom left, bottom right. z stays 0 because
                    // the layer's depth comes from the object's translation.
                    const float quad[20] = {x - sx, y + sy, 0.0f, uvA.u, uvA.v, xEnd + sx, y + sy, 0.0f, uvB.u, uvA.v,
                                            x - sx, y - sy, 0.0f, uvA.u, uvB.v, xEnd + sx, y - sy, 0.0f, uvB.u, uvB.v};
                    // The tiles before the first see-through one may draw ahead: the rest, drawn after them in the
                    // file's order at the same depth, cover them as they did.
                    leading[j] = leading[j] && m_opaqueTiles[size_t(object->m_imageIndex) * m_uvVerticesCount + uint32_t(tileIndex)];
                    if (leading[j]) opaqueLead[j] += 4;
                    memcpy(static_cast<float*>(m_dynamicBuffers[j].GetBuffer()) + size_t(counts[j]) * 5, quad, sizeof(quad));
                    counts[j] += 4;
                }
            }
        }
    }
}

// Swaps the two layers instead of shifting those between them: in the order 0, 1, 2, 3, moving
// layer 3 to position 1 gives 0, 3, 2, 1 and returns 3, its old place. A layer that is not found
// returns m_layers. The vertices follow at the next rebuild.
int32_t qzLayerManager::MoveLayerOrder(int32_t layer, int32_t position) {
    const int32_t indexOld = position;
    QZ_ASSERT(indexOld >= 0 && indexOld < (int32_t)m_layers && m_layerVertexOrderIndex);
    for (uint32_t i = 0; i < m_layers; ++i) {
        if (m_layerVertexOrderIndex[i] != uint32_t(layer)) continue;
        if (int32_t(i) != position) std::swap(m_layerVertexOrderIndex[i], m_layerVertexOrderIndex[position]);
        return int32_t(i);
    }
    return int32_t(m_layers);
}

bool qzLayerManager::FindTile(uint32_t layer, float x, float y, TileSpot* spot) const {
    const qzLayerHeader& header = m_layerHeaders[layer];
    const qzLayerRecord& record = m_layerRecords[layer];
    const float T = m_tileSize;
    const float W = T * float(m_roomWidth), H = T * float(m_roomHeight);
    if (!(W > 0.0f) || !(H > 0.0f)) return false;
    const float lx = (x - header.m_originX) - record.m_offset.x;
    const float ly = (y - header.m_originY) - record.m_offset.y;
    const float columnF = lx / W + 0.05f, rowF = 0.05f - ly / H;
    // Outside every room (including points too far out to be an integer) gives no tile.
    if (!(columnF > -1.0f && columnF < float(header.m_roomsAcross))) return false;
    if (!(rowF > -1.0f && rowF < float(header.m_roomsDown))) return false;
    const int32_t column = int32_t(columnF), row = int32_t(rowF);
    if (column < 0 || row < 0) return false;
    // An empty room has no entries in the tile array, so a point in one gives no tile, and SetTile
    // cannot put one there.
    const uint32_t tileStart = m_roomTable[header.m_firstRoom + uint32_t(row) * header.m_roomsAcross + uint32_t(column)];
    if (tileStart == 0) return false;
    QZ_ASSERT(tileStart < m_tileCount);
    // Tiles are centred on multiples of the tile size, so half a tile is added before cutting: at
    // size 16, an lx of 100 gives 6.75 and so tile 6, centred on 96. The remainder turns the
    // layer-wide number into one within the room.
    const int32_t u = TruncClamped(lx / T + 0.5f) % int32_t(m_roomWidth);
    const int32_t t = TruncClamped(-ly / T + 0.5f) % int32_t(m_roomHeight);
    // A point just left of or above a room's first tile (the column and row round by 0.05) stays on that tile.
    const uint32_t uu = uint32_t(std::max(u, 0));
    const uint32_t tt = uint32_t(std::max(t, 0));
    spot->tile = tileStart + tt * m_roomWidth + uu;
    return true;
}

// Returns the first of the tile's two UV entries, or null. The code is written as soon as a spot
// is found, so it can be set even when the result is null; outside the rooms neither output is
// touched.
const qzLayerUV* qzLayerManager::GetTile(int32_t index, float x, float y, uint16_t* outCode,
                                         const qzTexture** outTexture) const {
    QZ_ASSERT(index < (int32_t)m_layers && !GetLayerHeader(index)->m_static && GetLayerHeader(index)->m_tileCount != 0);
    TileSpot spot;
    if (!FindTile(uint32_t(index), x, y, &spot)) return nullptr;
    const uint16_t s = m_tiles[spot.tile];
    if (outCode) *outCode = s;
    const qzLayerHeader& header = m_layerHeaders[index];
    const uint32_t batch = header.m_batchStartIndex + ((s & kTile_Batch) ? 1 : 0);
    if (batch >= header.m_batchStartIndex + header.m_batchCount) return nullptr;
    if (outTexture) *outTexture = m_renderObjects[batch]->GetAnimFrame();
    if ((s & kTile_Number) == 0) return nullptr;
    const uint32_t uv = ((s & kTile_Number) * 2 - 2 + (m_uvBase[batch] & 0xffff)) & 0xffff;
    return uv < m_uvVerticesCount ? &m_uvEntries[uv] : nullptr;
}

// Changes the manager's copy of the tile and returns the code it held. A return of 0 means either
// an empty spot or no spot at all. The new code is not checked here, so it must name a batch and
// UV entries the layer has, as BuildLayerTiles asserts. The picture changes at the next Update,
// when the requested rebuild runs.
uint16_t qzLayerManager::SetTile(int32_t index, float x, float y, uint16_t code) {
    QZ_ASSERT(index < (int32_t)m_layers && !GetLayerHeader(index)->m_static && GetLayerHeader(index)->m_tileCount != 0);
    m_rebuildRequested = 1;
    TileSpot spot;
    if (!FindTile(uint32_t(index), x, y, &spot)) return 0;
    const uint16_t previous = m_tiles[spot.tile];
    m_tiles[spot.tile] = code;
    return previous;
}

// Null when the file was refused, as no buffers were made then.
qzVertexBuffer* qzLayerManager::GetDynamicBuffer(uint32_t j) const {
    QZ_ASSERT(j < kVertBufferCount);
    return m_dynamicBuffers ? &m_dynamicBuffers[j] : nullptr;
}

// Takes an index into the file-wide batch list, not a layer's own first or second batch. Only
// batches of static layers that were switched on during setup have vertices here.
qzVertexBuffer* qzLayerManager::GetStaticBuffer(uint32_t batch) const {
    QZ_ASSERT(batch < m_batches);
    return &m_staticBuffers[batch];
}

qzTexture* qzLayerManager::GetTexture(uint32_t image) const {
    QZ_ASSERT(image < m_images);
    return &m_textures[image];
}
