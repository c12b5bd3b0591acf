#pragma once
// An animation bank (.anb): named sequences of timed frames, each frame showing one image cut from a texture
// as rectangular pieces; frames, sequences, images and the bank carry named properties. The file is read
// whole, fixed up in place once and then read directly. Banks are shared through the bank cache.
#include <cstdint>

#include "qzFileReader.h"
#include "qzResource.h"
#include "qzSceneFormat.h"

class qzAnbBank;
using qzAnbBankRef = qzResourceRef<qzAnbBank>;

// The node layouts of a bank; every node starts with the common node head.
struct qzAnbHeaderNode {
    qzSceneNode m_node;  // children: the sequences, the images, the bank's property list
    uint32_t m_sequencesCount;
    uint32_t m_imageCount;
    uint32_t m_singleTexture;  // every image is cut from image 0's texture
    int32_t m_paletteIndex;    // negative: none
    qzSceneSlot m_sequenceHashes;  // block: one name hash per sequence
};

struct qzAnbSequenceNode {
    qzSceneNode m_node;  // children: the frames, then the property list
    uint32_t m_nameHash;
    uint32_t m_frameCount;
};

struct qzAnbFrameNode {
    qzSceneNode m_node;  // child 0: the property list
    uint32_t m_imageIndex;
    float m_duration;  // seconds
};

struct qzAnbImageNode {
    qzSceneNode m_node;  // children: texture, pieces, property list
    float m_left, m_right, m_top, m_bottom;  // pixels, y down
};

struct qzAnbTextureNode {
    qzSceneNode m_node;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_unused;
    uint32_t m_padding;
    qzSceneSlot m_pixels;  // block: one wfLZ block of width x height RGBA pixels
};

struct qzAnbPiece {
    float m_x, m_y;  // top-left corner from the sprite's origin, pixels
    uint16_t m_sourceX, m_sourceY, m_width, m_height;
};

struct qzAnbPieceNode {
    qzSceneNode m_node;
    uint32_t m_count;
    uint32_t m_padding;
    qzSceneSlot m_pieces;  // block: m_count piece records
};

struct qzAnbPropertyList {
    qzSceneNode m_node;     // children: the properties
    qzSceneSlot m_hashes;  // block: one name hash per child
};

// A property; which fields exist depends on the type (string 2, bool 4, point 5, point and value 6,
// rectangle 7). A string keeps its byte length (not read) at 0x10 and a pointer to its characters, NUL
// included, at 0x18.
struct qzAnbProperty {
    qzSceneNode m_node;
    float m_x, m_y;
    uint32_t m_unused0;
    float m_value;  // point and value: the value; rectangle: the width
    float m_height;
    uint32_t m_unused1;
    float m_angle;

    uint32_t GetType() const { return m_node.m_type; }
    bool GetBool() const { return m_node.GetU32(0x10) != 0; }
};

constexpr uint32_t kAnbStringSlot = 0x18;

class qzAnbBank : public qzResource {
public:
    enum PropertyType : uint32_t {
        kProperty_String = 2,
        kProperty_Bool = 4,
        kProperty_Point = 5,
        kProperty_PointValue = 6,
        kProperty_Rect = qzSceneFormat::kNodePropertyRect,
    };
    // The prefix in front of every referenced block.
    static constexpr uint32_t kBlockPrefix = 8;
    // One draw of a whole sprite set indexes at most this many quads of the shared quad index buffer.
    static constexpr uint32_t kMaxPieces = 65532 / 6;
    // Larger textures are refused as damaged.
    static constexpr uint32_t kMaxTextureSide = 4096;

    // The cached bank of the path, or a new one read whole. A missing or damaged file is fatal.
    static qzAnbBankRef Acquire(const char* path);
    static qzAnbBank* Find(const char* path);
    // Buckets in use, for tests and leak checks.
    static uint32_t GetCachedCount();

    // Fixes up a whole-file buffer (once) and checks everything the bank reads against it. Answers the bank
    // header node, or null with a message naming the file's first fault.
    static qzAnbHeaderNode* Open(void* file, uint32_t size, const char* name, const char** error);

    explicit qzAnbBank(const char* path);
    ~qzAnbBank() override;

    qzAnbHeaderNode* GetHeader() const { return m_anbHeader; }
    uint32_t GetSequenceCount() const { return m_anbHeader ? m_anbHeader->m_sequencesCount : 0; }
    uint32_t GetImageCount() const { return m_anbHeader ? m_anbHeader->m_imageCount : 0; }
    int32_t GetPaletteIndex() const { return m_anbHeader ? m_anbHeader->m_paletteIndex : -1; }
    bool IsSingleTexture() const { return m_anbHeader && m_anbHeader->m_singleTexture != 0; }
    int32_t GetRefCount() const { return m_refCount; }
    // Bytes of the file from p to its end; 0 for a pointer outside it.
    uint32_t GetBytesAfter(const void* p) const;

    // The first sequence with the hash (the lowest index), or null.
    qzAnbSequenceNode* FindSequence(uint32_t nameHash) const;
    qzAnbSequenceNode* FindSequenceByName(const char* name) const;
    // -1 when no sequence has the hash.
    int32_t GetSequenceIndex(uint32_t nameHash) const;
    // The sequence number of a named image (what qzAnimInstanced::DrawInstance takes), or -1.
    int32_t FindImageIndex(const char* name) const;
    // Asserts "index < m_header->m_sequencesCount".
    qzAnbSequenceNode* GetSequence(uint32_t index) const;
    qzAnbImageNode* GetImage(uint32_t index) const;

    static qzAnbFrameNode* GetFrame(const qzAnbSequenceNode* sequence, uint32_t index);
    static qzAnbTextureNode* GetTextureNode(const qzAnbImageNode* image);
    static qzAnbPieceNode* GetPieceNode(const qzAnbImageNode* image);
    static const qzAnbPiece* GetPieces(const qzAnbPieceNode* pieces);

    // Property lists; null where the owner has none (searches treat that as empty).
    static qzAnbPropertyList* GetFrameProperties(const qzAnbFrameNode* frame);
    static qzAnbPropertyList* GetSequenceProperties(const qzAnbSequenceNode* sequence);
    static qzAnbPropertyList* GetImageProperties(const qzAnbImageNode* image);
    qzAnbPropertyList* GetBankProperties() const;
    // The first property of the list with the hash, or null.
    static qzAnbProperty* FindProperty(const qzAnbPropertyList* list, uint32_t nameHash);
    // The characters of a string property; null for no property or one of another type.
    static const char* GetPropertyString(const qzAnbProperty* property);

private:
    qzFileReader m_file;
    qzSceneHeader* m_header = nullptr;
    uint32_t m_size = 0;
    qzAnbHeaderNode* m_anbHeader = nullptr;
};
