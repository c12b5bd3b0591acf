/*
 * Turns the file offsets of a loaded node tree into pointers, in place. FixupFile drives it: it
 * tests the buffer's alignment, lets SceneChecker walk the whole tree, and only then runs
 * FixupNode and sets the header's fixed-up word. Both walks take the position of each slot and
 * table from s_nodeDescs, which a static initialiser fills, so a field listed there is both
 * checked and relocated. The check has to come first, because FixupNode follows counts and offsets
 * without bounds tests of its own.
 */
#include "qzSceneFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "qzAssert.h"

// These structs are laid directly over the file's bytes, so padding or a changed member would
// shift each field behind it.
static_assert(sizeof(qzSceneSlot) == 8 && alignof(qzSceneSlot) == 4, "slots keep the file's 8-byte width");
static_assert(sizeof(qzSceneNode) == qzSceneFormat::kNodeHeadSize, "node head");
static_assert(offsetof(qzSceneNode, m_children) == qzSceneFormat::kChildrenOffset, "children slot");
static_assert(offsetof(qzSceneHeader, m_toolData) == 0x10, "tool data word");
static_assert(offsetof(qzSceneHeader, m_root) == qzSceneFormat::kRootOffset, "root node");

namespace {
qzSceneFormat::NodeDesc s_nodeDescs[qzSceneFormat::kNumNodeTypes];

struct NodeDescInitialiser {
    NodeDescInitialiser() { qzSceneFormat::InitNodeDescs(); }
} s_nodeDescInitialiser;

// Checks a tree before anything is written: every structural word (header, node heads, pointer slots,
// offset tables) must lie in the buffer and belong to one owner only, so the fix-up touches each slot once
// and never reads a word it has already changed. That also makes the nodes a tree.
class SceneChecker {
public:
    // One bit stands for each whole 4-byte word of the buffer, rounded up to full 32-bit elements:
    // 100 bytes are 25 words, and (25 + 31) / 32 gives 1 element.
    SceneChecker(const uint8_t* base, uint32_t size, uint64_t bias)
        : m_base(base), m_size(size), m_bias(bias), m_claimed((size / 4 + 31) / 32, 0) {}

    const char* GetError() const { return m_error; }
    uint64_t GetErrorOffset() const { return m_errorOffset; }

    bool CheckFile() {
        if (m_size < qzSceneFormat::kRootOffset + qzSceneFormat::kNodeHeadSize) return Fail("file too short", m_size);
        // The map is still empty, so this cannot fail; it keeps nodes, slots and tables from being
        // placed over the header.
        Claim(0, qzSceneFormat::kRootOffset);
        return CheckNode(qzSceneFormat::kRootOffset, 0);
    }

private:
    bool Fail(const char* error, uint64_t offset) {
        m_error = error;
        m_errorOffset = offset;
        return false;
    }

    uint32_t ReadU32(uint64_t offset) const { return qzReadU32(m_base + offset); }

    const qzSceneSlot& SlotAt(uint64_t offset) const { return *reinterpret_cast<const qzSceneSlot*>(m_base + offset); }

    // A non-null slot's target as an offset from the file start; false when it leads outside the buffer.
    bool Resolve(const qzSceneSlot& slot, uint64_t& offset) const {
        // For offsets the bias is 0. For pointers, one below the buffer wraps to a huge value, so
        // the single comparison refuses both sides: base 0x1000 and pointer 0x0FF0 give
        // 0xFFFFFFFFFFFFFFF0.
        offset = slot.GetValue() - m_bias;
        return offset < m_size;
    }

    // Takes 4-byte words [offset, offset + bytes) for one owner; false when one is already taken.
    bool Claim(uint64_t offset, uint64_t bytes) {
        // Offset 0x18 with 16 bytes takes words 6 to 9. A failed claim leaves the bits it had
        // already set, which does no harm because the check ends at the first failure. Zero bytes
        // claim nothing and succeed.
        for (uint64_t word = offset / 4; word < (offset + bytes) / 4; ++word) {
            uint32_t& bits = m_claimed[word / 32];
            const uint32_t bit = 1u << (word % 32);
            if (bits & bit) return false;
            bits |= bit;
        }
        return true;
    }

    // The tests build on each other: the head must fit before the type is read, and the type must
    // be known before its description is fetched. A child leading back to an ancestor fails at the
    // head claim, so the recursion ends on a cycle too.
    bool CheckNode(uint64_t offset, uint32_t depth) {
        if (depth >= qzSceneFormat::kMaxDepth) return Fail("tree deeper than the limit", offset);
        if (offset % 4 != 0) return Fail("node not 4-byte aligned", offset);
        if (offset + qzSceneFormat::kNodeHeadSize > m_size) return Fail("node head past the end", offset);
        const uint32_t type = ReadU32(offset);
        if (type >= qzSceneFormat::kNumNodeTypes) return Fail("unknown node type", offset);
        const qzSceneFormat::NodeDesc& desc = qzSceneFormat::GetNodeDesc(type);
        if (offset + desc.GetNodeSize() > m_size) return Fail("node fields past the end", offset);
        // Takes the head alone. Pointer slots are claimed one by one below, and plain values are
        // only bounds-checked, since the fix-up neither reads nor writes them.
        if (!Claim(offset, qzSceneFormat::kNodeHeadSize)) return Fail("node shared or overlapping", offset);

        for (uint32_t i = 0; i < desc.numPtrOffsets; ++i) {
            const uint64_t at = offset + desc.ptrOffsets[i];
            if (!Claim(at, sizeof(qzSceneSlot))) return Fail("pointer slot overlaps another", at);
            uint64_t target;
            if (!SlotAt(at).IsNull() && !Resolve(SlotAt(at), target)) return Fail("pointer outside the file", at);
        }
        for (uint32_t i = 0; i < desc.numPtrOffsetArrays; ++i) {
            if (!CheckOffsetArray(offset, desc.ptrOffsetArrays[i], depth)) return false;
        }
        return true;
    }

    bool CheckOffsetArray(uint64_t node, uint32_t field, uint32_t depth) {
        const uint64_t at = node + field;
        const bool isChildren = field == qzSceneFormat::kChildrenOffset;
        // The children slot and its count lie in the node head, claimed with it.
        if (!isChildren && !Claim(at - 4, 4 + sizeof(qzSceneSlot))) return Fail("table slot overlaps another", at);
        const uint32_t count = ReadU32(at - 4);
        const qzSceneSlot& slot = SlotAt(at);
        // A null table is fine for count 0. With a count it must be refused: FixupNode skips the
        // null slot but still loops over m_childCount and would read children through it.
        if (slot.IsNull()) return count == 0 || Fail("table missing for its count", at);
        uint64_t table;
        if (!Resolve(slot, table)) return Fail("table outside the file", at);
        if (table % 4 != 0) return Fail("table not 4-byte aligned", table);
        // The 64-bit product cannot wrap, even for count 0xFFFFFFFF, and Resolve has proved table
        // < m_size, so the subtraction stays positive.
        if (uint64_t(count) * sizeof(qzSceneSlot) > m_size - table) return Fail("table past the end", table);
        if (!Claim(table, uint64_t(count) * sizeof(qzSceneSlot))) return Fail("table shared or overlapping", table);
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t elementAt = table + uint64_t(k) * sizeof(qzSceneSlot);
            const qzSceneSlot& element = SlotAt(elementAt);
            if (element.IsNull()) {
                // FixupNode dereferences each child, so a gap is an error here, while null
                // elements of other tables are skipped by both walks.
                if (isChildren) return Fail("null child", elementAt);
                continue;
            }
            uint64_t target;
            if (!Resolve(element, target)) return Fail("table element outside the file", elementAt);
            // The root has depth 0, so with kMaxDepth 64 the depths 0 to 63 pass.
            if (isChildren && !CheckNode(target, depth + 1)) return false;
        }
        return true;
    }

    const uint8_t* m_base;
    // Held in 64 bits so that sums such as offset + node size cannot wrap before they are
    // compared.
    uint64_t m_size;
    uint64_t m_bias;  // 0 for offsets, the buffer's address for pointers
    std::vector<uint32_t> m_claimed;
    const char* m_error = nullptr;
    uint64_t m_errorOffset = 0;
};
}  // namespace

void qzSceneFormat::NodeDesc::AddPtrOffset(uint32_t offset) {
    QZ_ASSERT_TEXT(numPtrOffsets < kMaxPtrOffsets, "desc.numPtrOffsets < NodeDesc::kMaxPtrOffsets");
    ptrOffsets[numPtrOffsets++] = offset;
}

void qzSceneFormat::NodeDesc::AddPtrOffsetArray(uint32_t offset) {
    QZ_ASSERT_TEXT(numPtrOffsetArrays < kMaxPtrOffsetArrays, "desc.numPtrOffsetArrays < NodeDesc::kMaxPtrOffsetArrays");
    ptrOffsetArrays[numPtrOffsetArrays++] = offset;
}

void qzSceneFormat::NodeDesc::Add4Swap(uint32_t offset) {
    QZ_ASSERT_TEXT(num4Swaps < kMaxSwaps4, "desc.num4Swaps < NodeDesc::kMaxSwaps4");
    swaps4[num4Swaps++] = offset;
}

// Takes the furthest end among the listed fields, whatever their order. Type 1 ends its last value
// at 0x18 + 4 and its pointer at 0x20 + 8, so it spans 0x28 bytes; a type without fields spans the
// head's 0x10.
uint32_t qzSceneFormat::NodeDesc::GetNodeSize() const {
    uint32_t size = kNodeHeadSize;
    for (uint32_t i = 0; i < numPtrOffsets; ++i) size = std::max<uint32_t>(size, ptrOffsets[i] + 8);
    for (uint32_t i = 0; i < numPtrOffsetArrays; ++i) size = std::max<uint32_t>(size, ptrOffsetArrays[i] + 8);
    for (uint32_t i = 0; i < num4Swaps; ++i) size = std::max<uint32_t>(size, swaps4[i] + 4);
    return size;
}

void qzSceneFormat::DescribeBaseNode(NodeDesc& desc) {
    // Empties the lists first, so describing a type again does not append its fields twice.
    desc = NodeDesc{};
    desc.Add4Swap(0x00);
    desc.Add4Swap(0x04);
    desc.AddPtrOffsetArray(kChildrenOffset);
}

void qzSceneFormat::InitNodeDescs() {
    struct TypeFields {
        uint32_t swaps[7];
        uint32_t numSwaps;
        // Offset 0 can mean none because that place holds the node's type.
        uint32_t pointer;  // 0: none
    };
    // Per type, the fields added to the base description, in order.
    static const TypeFields kTypes[kNumNodeTypes] = {
        {{}, 0, 0},
        {{0x10, 0x14, 0x18}, 3, 0x20},
        {{0x10, 0x14}, 2, 0x18},
        {{}, 0, 0},
        {{0x10}, 1, 0},
        {{0x10, 0x14, 0x18}, 3, 0},
        {{0x10, 0x14, 0x18, 0x1C}, 4, 0},
        {{0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28}, 7, 0},
        {{0x10}, 1, 0x18},
        {{}, 0, 0x10},
        {{0x10, 0x14, 0x1C, 0x18}, 4, 0},
        {{0x10, 0x14}, 2, 0},
        {{0x10, 0x14}, 2, 0},
        {{0x14, 0x10, 0x18, 0x1C}, 4, 0x20},
    };
    for (uint32_t type = 0; type < kNumNodeTypes; ++type) {
        NodeDesc& desc = s_nodeDescs[type];
        DescribeBaseNode(desc);
        for (uint32_t i = 0; i < kTypes[type].numSwaps; ++i) desc.Add4Swap(kTypes[type].swaps[i]);
        if (kTypes[type].pointer) desc.AddPtrOffset(kTypes[type].pointer);
    }
}

const qzSceneFormat::NodeDesc& qzSceneFormat::GetNodeDesc(uint32_t type) {
    QZ_ASSERT_TEXT(type < kNumNodeTypes, "type < kNumNodeTypes", "node type %u", type);
    return s_nodeDescs[type];
}

// Valid only after the fix-up of the parent's table: before that, the slots hold file offsets, not
// addresses.
qzSceneNode* qzSceneNode::GetChild(uint32_t index) const {
    QZ_ASSERT_TEXT(index < GetSize(), "index < GetSize()");
    return m_children.Get<qzSceneSlot>()[index].Get<qzSceneNode>();
}

// Must run once per node, as each run adds the base address: with the buffer at 0x10000, offset
// 0x40 becomes 0x10040, and a second run would give 0x20040.
void qzSceneFormat::FixupNode(qzSceneNode* node, uint8_t* base) {
    const NodeDesc& desc = GetNodeDesc(node->m_type);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(node);
    const uint64_t address = reinterpret_cast<uintptr_t>(base);
    for (uint32_t i = 0; i < desc.numPtrOffsets; ++i) {
        qzSceneSlot* slot = reinterpret_cast<qzSceneSlot*>(bytes + desc.ptrOffsets[i]);
        // Null stays null; adding the base would turn it into a pointer to the header.
        if (!slot->IsNull()) slot->SetValue(address + slot->GetValue());
    }
    for (uint32_t i = 0; i < desc.numPtrOffsetArrays; ++i) {
        const uint32_t field = desc.ptrOffsetArrays[i];
        qzSceneSlot* slot = reinterpret_cast<qzSceneSlot*>(bytes + field);
        if (slot->IsNull()) continue;
        // The table's own slot is converted first because Get below uses its value as an address.
        slot->SetValue(address + slot->GetValue());
        const uint32_t count = qzReadU32(bytes + field - 4);
        qzSceneSlot* elements = slot->Get<qzSceneSlot>();
        for (uint32_t k = 0; k < count; ++k) {
            if (!elements[k].IsNull()) elements[k].SetValue(address + elements[k].GetValue());
        }
    }
    // Comes last, since GetChild needs both the children slot and its elements to be pointers
    // already.
    for (uint32_t i = 0; i < node->m_childCount; ++i) FixupNode(node->GetChild(i), base);
}

qzSceneHeader* qzSceneFormat::FixupFile(void* file, uint32_t size, const char* name) {
    uint8_t* base = static_cast<uint8_t*>(file);
    auto* header = static_cast<qzSceneHeader*>(file);
    // Node words are read in place: an entry that a pack serves off a 4-byte boundary cannot be used.
    if (reinterpret_cast<uintptr_t>(file) % alignof(qzSceneHeader) != 0) {
        qzLog("qzSceneFormat: \"%s\" is damaged: not 4-byte aligned in memory\n", name);
        return nullptr;
    }
    if (size >= kRootOffset) {
        QZ_ASSERT_TEXT(header->m_toolData == 0, "m_header.m_toolData == NULL", "%s", name);
    }
    // A buffer shorter than the header counts as not fixed up, so the word is not read past the
    // end; CheckFile then refuses it for its size.
    const bool fixedUp = size >= kRootOffset && header->m_fixedUp != 0;
    // Slots of a fixed-up file hold addresses, so the base is subtracted to check them as offsets.
    // This works only while the bytes stay where they were fixed up.
    SceneChecker checker(base, size, fixedUp ? reinterpret_cast<uintptr_t>(base) : 0);
    if (!checker.CheckFile()) {
        qzLog("qzSceneFormat: \"%s\" is damaged: %s at offset 0x%" PRIX64 "\n", name, checker.GetError(),
              checker.GetErrorOffset());
        return nullptr;
    }
    if (!fixedUp) {
        FixupNode(&header->m_root, base);
        // Set after the whole tree is converted; a later call on the same bytes then checks them
        // as pointers and skips the fix-up. The result points into the caller's buffer.
        header->m_fixedUp = 1;
    }
    return header;
}
