#pragma once
// The drawn scenery of a stage: tile layers cut from images, with palettes and palette swaps, mode
// filters, and one tile render object per batch. Static layers are uploaded once; dynamic layers keep their
// rooms of tile codes and are turned into quads around the camera when the view has moved far enough.
#include <cstdint>
#include <vector>

#include "qzVec3.h"

class qzGameCamera;
class qzLayerData;
class qzRenderObjectTiles;
class qzTexture;
class qzVertexBuffer;

// A layer's header as the file stores it (124 bytes); the manager keeps a changeable copy.
struct qzLayerHeader {
    char m_name[32];
    uint32_t m_nameHash;
    float m_z;
    float m_drawScale;
    float m_parallaxX, m_parallaxY;  // 0 moves with the world, 1 is fixed to the camera
    float m_shakeX, m_shakeY;
    float m_paletteCycleSpeed;
    float m_paletteStart;
    uint32_t m_fixed;
    uint32_t m_batchCount;  // 0, 1 or 2
    uint32_t m_batchStartIndex;
    uint32_t m_static;
    uint32_t m_tileCount;
    uint32_t m_roomsAcross, m_roomsDown;
    uint32_t m_firstRoom;  // index of the layer's first room-table entry
    float m_originX, m_originY;  // centre of the top-left tile of room (0, 0), world units
    uint8_t m_unused[16];
};
static_assert(sizeof(qzLayerHeader) == 124, "layer header is 124 bytes in the file");

struct qzLayerImageRecord {
    static constexpr uint32_t kPaletteSwaps = 12;
    uint32_t m_unused0;
    uint32_t m_compressed;
    uint32_t m_width, m_height;
    float m_paletteEntryCount;  // > 0: the image is a palette
    uint32_t m_unused14;
    int32_t m_paletteImageIndex;  // < 0: RGBA; else 1-byte indices through that image
    int32_t m_paletteSwaps[kPaletteSwaps];  // swap k at [k - 1]
};
static_assert(sizeof(qzLayerImageRecord) == 76, "image record is 76 bytes in the file");

struct qzLayerBatchRecord {
    uint32_t m_blendMode;  // 0 blended, 1 opaque pass, 2 opaque pass and opaque flag
    uint32_t m_imageIndex;
    uint32_t m_vertexCount;
    uint32_t m_firstVertex;
    uint32_t m_uvBase;
};
static_assert(sizeof(qzLayerBatchRecord) == 20, "batch record is 20 bytes in the file");

struct qzLayerUV {
    float u, v;
};

struct qzLayerRecord {
    uint32_t m_visible = 1;
    qzVec3 m_offset;
    qzVec3 m_scale{1.0f, 1.0f, 1.0f};
    qzVec3 m_position;
    qzVec3 m_positionAtRebuild;
    uint32_t m_addColour = 0xff000000u;  // RGBA bytes: opaque black
    uint32_t m_tint = 0xffffffffu;
    uint32_t m_cameraIndex = 0;
    uint32_t m_mode = 1;
    float m_clipMinY = 0.0f, m_clipMaxY = 0.0f;  // 0 = no clip
    uint32_t m_paletteSwap = 0;
};

// Runs the layer file's checks over bytes in memory: false, with the reason, for a file Setup would refuse.
bool qzLayerDataCheck(const uint8_t* bytes, uint32_t size, const char** reason);

class qzLayerManager {
public:
    static constexpr uint32_t kMaxLayers = 256;
    static constexpr uint32_t kMaxModeFilters = 10;
    static constexpr uint32_t kModeNameSize = 32;
    static constexpr uint32_t kVertBufferCount = 2;
    static constexpr uint32_t kMaxVerts[kVertBufferCount] = {30720, 14336};

    qzLayerManager();
    ~qzLayerManager();
    qzLayerManager(const qzLayerManager&) = delete;
    qzLayerManager& operator=(const qzLayerManager&) = delete;

    // Reads the layer file and builds textures, render objects and static buffers. A damaged file is logged
    // with its name and leaves a set-up manager without layers (false).
    bool Setup(const char* path);
    // The same from a file's bytes the caller holds, which are used only during the call; name is for the log.
    bool SetupFromBytes(const uint8_t* bytes, uint32_t size, const char* name);
    void Release();
    void Update(float dt);

    // Before Setup: the filters and the current mode name.
    void AddModeFilter(const char* name);
    void SetCurrentMode(const char* name);
    int32_t GetCurrentModeIndex() const { return m_currentModeIndex; }
    void SetCamera(qzGameCamera* camera) { m_camera = camera; }

    int32_t GetLayerCount() const;
    int32_t FindLayer(const char* name) const;
    qzLayerHeader* GetLayerHeader(int32_t index) const;
    const qzLayerRecord& GetLayerRecord(int32_t index) const;
    void SetLayerVisible(int32_t index, bool visible);
    bool IsLayerVisible(int32_t index) const;
    void SetLayerMode(uint32_t word, int32_t index);
    bool IsLayerMode(int32_t index) const;
    void UseSecondCamera(int32_t index);
    void SetLayerTint(int32_t index, uint32_t colour);
    void SetLayerAddColor(int32_t index, uint32_t colour);
    uint32_t GetLayerTint(int32_t index) const;
    uint32_t GetLayerAddColor(int32_t index) const;
    void SetLayerPosition(int32_t index, float x, float y, float z);
    void SetLayerPosition(int32_t index, const qzVec3& position) { SetLayerPosition(index, position.x, position.y, position.z); }
    qzVec3 GetLayerPosition(int32_t index) const;
    qzVec3 GetLayerOffset(int32_t index) const;
    void SetLayerDepth(int32_t index, float z);
    float GetLayerDepth(int32_t index) const;
    void SetLayerDrawScale(int32_t index, float value);
    float GetLayerDrawScale(int32_t index) const;
    qzVec3 GetLayerScroll(int32_t index) const;
    void SetLayerScrollY(int32_t index, float factor);
    // How fast the layer's animated tiles step through their frames: the header's palette cycle speed.
    void SetLayerAnimRate(int32_t index, float rate);
    float GetLayerAnimRate(int32_t index) const;
    // Null restores the layer's default palette.
    void SetLayerPalette(int32_t index, const qzTexture* texture);
    const qzTexture* GetLayerPalette(int32_t index) const;
    const qzTexture* GetLayerDefaultPalette(int32_t index) const;
    // The render object of the layer's first batch; the layer must have one.
    qzRenderObjectTiles* GetLayerBatch(int32_t index) const;
    // The texture the layer's first batch draws.
    const qzTexture* GetLayerTexture(int32_t index) const;
    // Whether the layer owns at least one batch.
    bool HasBatches(int32_t index) const;
    void SetPaletteSwap(int32_t index, uint32_t swap);
    uint32_t GetPaletteSwap(int32_t index) const;
    void SetLayerClip(int32_t index, float minY, float maxY);
    // Makes the next Update rebuild the dynamic tiles.
    void SetLayerDirty(int32_t index);

    // Per-frame placement and dynamic geometry.
    void UpdateLayerOffset(int32_t layer);
    void BuildDynamicVertices();
    void RebuildDynamicVerticesFrom(uint32_t position);
    int32_t MoveLayerOrder(int32_t layer, int32_t position);
    // The UV entry of the tile at the world point, or null (outside every room, or no tile).
    const qzLayerUV* GetTile(int32_t index, float x, float y, uint16_t* outCode, const qzTexture** outTexture) const;
    // The previous code, 0 outside every room; always asks for a rebuild.
    uint16_t SetTile(int32_t index, float x, float y, uint16_t code);

    qzVertexBuffer* GetDynamicBuffer(uint32_t j) const;
    qzVertexBuffer* GetStaticBuffer(uint32_t batch) const;
    qzRenderObjectTiles* GetRenderObject(uint32_t batch) const { return m_renderObjects[batch]; }
    qzTexture* GetTexture(uint32_t image) const;
    float GetTileSize() const { return m_tileSize; }
    uint32_t GetRoomCount() const { return m_roomCount; }
    float GetLastRebuildX() const { return m_lastRebuild[0]; }
    float GetLastRebuildY() const { return m_lastRebuild[1]; }

    uint8_t m_shakeDamping = 1;
    uint8_t m_setup = 0;
    uint32_t m_layers = 0;
    uint32_t m_images = 0;
    uint32_t m_batches = 0;
    uint32_t m_fixedScale = 0;
    uint8_t m_rebuildRequested = 0;

private:
    // The render objects of a layer's own consecutive batches.
    struct BatchRange {
        qzRenderObjectTiles** first;
        qzRenderObjectTiles** last;
        qzRenderObjectTiles** begin() const { return first; }
        qzRenderObjectTiles** end() const { return last; }
    };
    BatchRange Batches(uint32_t index) const;
    struct TileSpot {
        uint32_t tile;  // index in the tile array
    };
    void Init();
    // Takes over the caller's reference to the data.
    bool SetupFrom(qzLayerData* data, const char* path);
    void FreeTables();
    void DropLayerData();
    void CheckIndex(int32_t index) const;
    qzVec3 CameraCentre() const;
    bool IsDynamic(uint32_t layer) const;
    bool FindTile(uint32_t layer, float x, float y, TileSpot* spot) const;
    // opaqueLead: the vertices of the tiles before the first see-through one.
    void BuildLayerTiles(uint32_t layer, bool clipped, uint32_t counts[kVertBufferCount], uint8_t opaque[kVertBufferCount],
                         uint32_t opaqueLead[kVertBufferCount]);
    void WriteLayers(uint32_t from, uint32_t counts[kVertBufferCount]);

    qzLayerData* m_layerData = nullptr;
    char m_currentMode[kModeNameSize] = {};
    int32_t m_currentModeIndex = -1;
    char m_modeFilters[kMaxModeFilters][kModeNameSize] = {};
    uint32_t m_modeFilterCount = 0;
    qzGameCamera* m_camera = nullptr;
    float m_tileSize = 0.0f;
    uint32_t m_roomWidth = 0, m_roomHeight = 0;
    const qzTexture** m_paletteTable = nullptr;
    qzTexture* m_textures = nullptr;
    qzLayerUV* m_uvEntries = nullptr;
    uint32_t m_uvVerticesCount = 0;
    // Per image and UV pair: 1 where the pair's rectangle holds one texel value, so that a row of that tile
    // draws as one quad.
    std::vector<uint8_t> m_uniformTiles;
    // Per image and UV pair: 1 where every texel the pair's quad samples is opaque (RGBA, alpha 255).
    std::vector<uint8_t> m_opaqueTiles;
    qzVertexBuffer* m_staticBuffers = nullptr;
    qzVertexBuffer* m_dynamicBuffers = nullptr;
    qzRenderObjectTiles** m_renderObjects = nullptr;
    uint32_t* m_uvBase = nullptr;
    float m_lastRebuild[2] = {-10000.0f, -10000.0f};
    uint32_t* m_layerVertexOrderIndex = nullptr;
    uint32_t m_roomCount = 0;
    uint32_t m_tileCount = 0;
    uint32_t* m_roomTable = nullptr;
    uint16_t* m_tiles = nullptr;
    qzLayerImageRecord* m_imageRecords = nullptr;
    qzLayerHeader* m_layerHeaders = nullptr;
    qzLayerRecord* m_layerRecords = nullptr;
};
