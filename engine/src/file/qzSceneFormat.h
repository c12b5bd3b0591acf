#pragma once
// The relocatable node-tree format of animation banks and other resources. A file is read whole into a
// 4-byte-aligned buffer; its 64-bit file offsets become 64-bit pointers once, in place, and the header's
// fixed-up word records it, so bytes served twice from a loaded pack are fixed up once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qzUnaligned.h"

// An 8-byte reference: an offset from the file start on disk, a pointer after the fix-up. Two words, so
// that it needs only the buffer's 4-byte alignment. Null only when all 8 bytes are 0.
struct qzSceneSlot {
    uint32_t m_words[2];

    bool IsNull() const { return m_words[0] == 0 && m_words[1] == 0; }
    uint64_t GetValue() const { return qzReadU64(m_words); }
    void SetValue(uint64_t value) { qzWriteU64(m_words, value); }
    template <typename T>
    T* Get() const {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(GetValue()));
    }
};

// Every node starts with this head; the fields of its type follow at 0x10.
struct qzSceneNode {
    uint32_t m_type;
    uint32_t m_childCount;
    qzSceneSlot m_children;  // child count slots, each leading to a child node

    uint32_t GetSize() const { return m_childCount; }
    // Asserts "index < GetSize()".
    qzSceneNode* GetChild(uint32_t index) const;

    // A field at a byte offset from the node's start.
    const uint8_t* GetFieldBytes(uint32_t offset) const { return reinterpret_cast<const uint8_t*>(this) + offset; }
    uint32_t GetU32(uint32_t offset) const { return qzReadU32(GetFieldBytes(offset)); }
    const qzSceneSlot& GetSlot(uint32_t offset) const {
        return *reinterpret_cast<const qzSceneSlot*>(GetFieldBytes(offset));
    }
};

struct qzSceneHeader {
    uint32_t m_unused0;
    uint32_t m_fixedUp;  // 0 in the file, 1 once the offsets are pointers
    uint32_t m_unused1[2];
    uint32_t m_toolData;  // 0 in a shipped file
    uint32_t m_unused2;
    qzSceneNode m_root;
};

class qzSceneFormat {
public:
    // Which fields of a node type are pointers, offset arrays (count in the u32 before the field) and
    // 4-byte values; the last list is what a big-endian reader would swap and is not applied here.
    struct NodeDesc {
        static constexpr uint32_t kMaxPtrOffsets = 16;
        static constexpr uint32_t kMaxPtrOffsetArrays = 4;
        static constexpr uint32_t kMaxSwaps4 = 16;

        uint32_t numPtrOffsets;
        uint32_t ptrOffsets[kMaxPtrOffsets];
        uint32_t numPtrOffsetArrays;
        uint32_t ptrOffsetArrays[kMaxPtrOffsetArrays];
        uint32_t num4Swaps;
        uint32_t swaps4[kMaxSwaps4];

        void AddPtrOffset(uint32_t offset);
        void AddPtrOffsetArray(uint32_t offset);
        void Add4Swap(uint32_t offset);
        // The bytes a node of this type spans: its head and every listed field.
        uint32_t GetNodeSize() const;
    };

    static constexpr uint32_t kNumNodeTypes = 14;
    static constexpr uint32_t kNodePropertyRect = 7;
    static constexpr uint32_t kNodeBankHeader = 13;
    static constexpr uint32_t kNodeHeadSize = 0x10;
    static constexpr uint32_t kChildrenOffset = 0x08;
    static constexpr uint32_t kRootOffset = 0x18;
    // Deeper trees are refused as damaged: the fix-up recurses once per level.
    static constexpr uint32_t kMaxDepth = 64;

    // Fills the table; run by a static initialiser before main.
    static void InitNodeDescs();
    static void DescribeBaseNode(NodeDesc& desc);
    static const NodeDesc& GetNodeDesc(uint32_t type);

    // Fixes one node and its subtree, depth first, children in table order after the node's own fields.
    // Trusts the tree: FixupFile checks it first.
    static void FixupNode(qzSceneNode* node, uint8_t* base);

    // The loading step of a file's owner: asserts "m_header.m_toolData == NULL", checks every node, slot and
    // table against size (as offsets when the fixed-up word is 0, else as pointers into the buffer), then
    // fixes up a file not fixed up yet. A damaged file is logged with its name, left as it was, and answers
    // null.
    static qzSceneHeader* FixupFile(void* file, uint32_t size, const char* name);
};
