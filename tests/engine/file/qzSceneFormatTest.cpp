/*
 * Checks that a scene file is either fixed up in place, its offsets replaced by pointers, or
 * refused with its bytes unchanged. A fixture writes a small tree to bytes, a buffer passes them
 * to FixupFile, and the tests then walk the returned nodes or compare the bytes before and after.
 * Many offsets below are plain numbers taken from SmallTree's layout, so a change to that tree
 * moves them. Tool data in the file and calls past a limit are expected to end the process
 * instead.
 */
#include "qzSceneFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixture/qzSceneWriter.h"
#include "support/qzFileBuffer.h"
#include "support/qzGoldenBytes.h"

namespace qz_scene_format_test {

namespace {
using fixture::Bytes;
using fixture::SceneFields;
using fixture::SceneNode;

// The header that Fixup returns lies inside this buffer, as do the nodes and texts reached from
// it, so the buffer must outlive them.
struct SceneBuffer : qzFileBuffer {
    using qzFileBuffer::qzFileBuffer;
    qzSceneHeader* Fixup() { return qzSceneFormat::FixupFile(data, size, "test.scene"); }
};

// Works only on a slot that has been fixed up, since before that it holds a file offset and not an
// address.
std::string Text(const qzSceneSlot& slot) { return slot.IsNull() ? "(null)" : slot.Get<const char>(); }

// Root 0 with one child of type 2 (pointer at 0x18 to "two") that has a child of type 9 (pointer at 0x10,
// null) and a child of type 8 (pointer at 0x18 to "eight"). Offsets in the file:
//   0x18 root, 0x28 root's table, 0x30 node 2, 0x50 "two", 0x58 its table, 0x68 node 9, 0x80 node 8, 0xA0 text.
SceneNode SmallTree() {
    SceneNode nine{9, {}, {{0x10, {}}}, {}};
    // Fields fill the words from 0x10 on, after the type, child count and table offset that start
    // a node. This node has one word, the 8 that the fixup test reads back at 0x10.
    SceneNode eight{8, SceneFields({8}), {{0x18, Bytes{'e', 'i', 'g', 'h', 't', 0}}}, {}};
    SceneNode two{2, SceneFields({2, 2}), {{0x18, Bytes{'t', 'w', 'o', 0}}}, {nine, eight}};
    return SceneNode{0, {}, {}, {two}};
}
}  // namespace

TEST(qzSceneFormat, NodeDescsFollowTheFormatTable) {
    const qzSceneFormat::NodeDesc& bank = qzSceneFormat::GetNodeDesc(qzSceneFormat::kNodeBankHeader);
    ASSERT_EQ(bank.num4Swaps, 6u);
    // Entries are compared by position, so the order counts too: 0x14 stands before 0x10. Offset
    // 0x08 is absent because it holds the child table's offset, which is listed below as a pointer
    // array.
    const uint32_t swaps[] = {0x00, 0x04, 0x14, 0x10, 0x18, 0x1C};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(bank.swaps4[i], swaps[i]) << "swap " << i;
    ASSERT_EQ(bank.numPtrOffsets, 1u);
    EXPECT_EQ(bank.ptrOffsets[0], 0x20u);
    ASSERT_EQ(bank.numPtrOffsetArrays, 1u);
    EXPECT_EQ(bank.ptrOffsetArrays[0], 0x08u);

    // Indexed by type number. These sizes fix the offsets in SmallTree: node 2 takes 0x20 bytes,
    // so it runs from 0x30 to 0x50, where its text begins.
    const uint32_t sizes[qzSceneFormat::kNumNodeTypes] = {0x10, 0x28, 0x20, 0x10, 0x14, 0x1C, 0x20,
                                                          0x2C, 0x20, 0x18, 0x20, 0x18, 0x18, 0x28};
    for (uint32_t type = 0; type < qzSceneFormat::kNumNodeTypes; ++type) {
        EXPECT_EQ(qzSceneFormat::GetNodeDesc(type).GetNodeSize(), sizes[type]) << "type " << type;
        EXPECT_EQ(qzSceneFormat::GetNodeDesc(type).ptrOffsetArrays[0], 0x08u) << "type " << type;
    }
    EXPECT_EQ(qzSceneFormat::GetNodeDesc(qzSceneFormat::kNodePropertyRect).num4Swaps, 9u);
}

TEST(qzSceneFormatDeathTest, DescriptorPastItsLimitDies) {
    qzSceneFormat::NodeDesc desc{};
    // Fills the descriptor exactly to its limit, which must still pass. Only the call after the
    // loop may die, in the child process of EXPECT_DEATH.
    for (uint32_t i = 0; i < qzSceneFormat::NodeDesc::kMaxPtrOffsetArrays; ++i) desc.AddPtrOffsetArray(8);
    EXPECT_DEATH(desc.AddPtrOffsetArray(8), "desc.numPtrOffsetArrays < NodeDesc::kMaxPtrOffsetArrays");
}

TEST(qzSceneFormat, FixupTurnsOffsetsIntoPointersOnce) {
    SceneBuffer file(fixture::WriteScene(SmallTree()));
    qzSceneHeader* header = file.Fixup();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_fixedUp, 1u);

    const qzSceneNode& root = header->m_root;
    ASSERT_EQ(root.GetSize(), 1u);
    const qzSceneNode* two = root.GetChild(0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(two), file.data + 0x30);
    EXPECT_EQ(two->m_type, 2u);
    EXPECT_EQ(Text(two->GetSlot(0x18)), "two");
    ASSERT_EQ(two->GetSize(), 2u);
    EXPECT_TRUE(two->GetChild(0)->GetSlot(0x10).IsNull()) << "a null pointer stays null";
    EXPECT_EQ(Text(two->GetChild(1)->GetSlot(0x18)), "eight");
    EXPECT_EQ(two->GetChild(1)->GetU32(0x10), 8u);

    // Served again from the same bytes (as a pack does), nothing changes.
    const Bytes once = file.Copy();
    // The first call set m_fixedUp, so this one must leave the pointers alone: adding the base
    // address twice would send them out of the buffer.
    ASSERT_EQ(file.Fixup(), header);
    EXPECT_TRUE(golden::SameBytes(once, file.Copy()));
}

TEST(qzSceneFormat, ChildlessNodeKeepsItsTableSlotWithoutRecursing) {
    // A child count of 0 with a table offset: the slot is fixed up, nothing below it is read.
    Bytes bytes = fixture::WriteScene(SceneNode{0, {}, {}, {}});
    // 0x20 is the root's table offset and the value leads back to the root at 0x18. Read as a
    // table, its first entry would be the root's type and count, both 0, which is a null child and
    // would get the file refused.
    PutU64(bytes, 0x20, 0x18);
    SceneBuffer file(bytes);
    qzSceneHeader* header = file.Fixup();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_root.m_children.Get<uint8_t>(), file.data + 0x18);
}

TEST(qzSceneFormat, DamagedFilesAreRefusedAndLeftAlone) {
    const Bytes good = fixture::WriteScene(SmallTree());
    // Each poke gives a fault, an offset, a value and its width in bytes. Count 3 at 0x34 takes a
    // third entry from 0x68, where node 9 starts. Offset 0x70 falls inside node 9, which runs from
    // 0x68 to 0x80. A table at size - 4 has room for only half of an 8-byte entry.
    const qzBytePoke cases[] = {
        {"unknown node type", 0x30, 14, 4},
        {"child count past the table", 0x34, 3, 4},
        {"child offset past the end", 0x28, 0x100000, 8},
        {"child that is the root again", 0x28, 0x18, 8},
        {"two children sharing a node", 0x60, 0x68, 8},
        {"child overlapping its sibling", 0x60, 0x70, 8},
        {"child off a 4-byte boundary", 0x28, 0x32, 8},
        {"null child", 0x58, 0, 8},
        {"table past the end", 0x20, good.size() - 4, 8},
        {"table missing for its count", 0x20, 0, 8},
        {"pointer past the end", 0x48, good.size(), 8},
        {"non-zero high word is no null", 0x78, uint64_t(1) << 32, 8},
        {"already fixed up but holding offsets", 0x04, 1, 4},
    };
    for (const qzBytePoke& c : cases) {
        const Bytes bytes = Poked(good, c);
        SceneBuffer file(bytes);
        EXPECT_EQ(file.Fixup(), nullptr) << c.fault;
        EXPECT_TRUE(golden::SameBytes(bytes, file.Copy())) << c.fault << ": the refused file was changed";
    }
}

TEST(qzSceneFormat, FileOffAFourByteBoundaryIsRefused) {
    // A pack serves an entry in place wherever its record puts it.
    const Bytes good = fixture::WriteScene(SmallTree());
    // The offsets count from the file's own start, so they stay right when it moves by two bytes;
    // only its address is at fault.
    Bytes shifted(good.size() + 2, 0);
    std::copy(good.begin(), good.end(), shifted.begin() + 2);
    SceneBuffer file(shifted);
    EXPECT_EQ(qzSceneFormat::FixupFile(file.data + 2, uint32_t(good.size()), "shifted.scene"), nullptr);
    EXPECT_TRUE(golden::SameBytes(shifted, file.Copy())) << "the refused file was changed";
}

TEST(qzSceneFormat, EveryTruncationOfTheTreeIsRefused) {
    // Up to the last text: what a pointer leads to has no size in the format, its reader bounds it.
    const Bytes good = fixture::WriteScene(SmallTree());
    const size_t lastText = 0xA0;
    // Guards the number above: if the writer laid the tree out differently, the loop would stop at
    // the wrong byte.
    ASSERT_EQ(good[lastText], 'e');
    // The last cut, to 0xA0 bytes, keeps every node whole, but the pointer in node 8 then equals
    // the size, which already counts as past the end.
    for (size_t size = 0; size <= lastText; ++size) {
        SceneBuffer file(Bytes(good.begin(), good.begin() + size));
        EXPECT_EQ(file.Fixup(), nullptr) << "cut to " << size << " bytes";
    }
}

TEST(qzSceneFormat, TreeDeeperThanTheLimitIsRefused) {
    auto chain = [](uint32_t depth) {
        SceneNode node{3, {}, {}, {}};
        // Wraps the chain so far in a new parent each round, so the depth counts the root as well
        // as the leaf.
        for (uint32_t i = 1; i < depth; ++i) node = SceneNode{3, {}, {}, {node}};
        return node;
    };
    SceneBuffer deepest(fixture::WriteScene(chain(qzSceneFormat::kMaxDepth)));
    EXPECT_NE(deepest.Fixup(), nullptr);
    SceneBuffer tooDeep(fixture::WriteScene(chain(qzSceneFormat::kMaxDepth + 1)));
    EXPECT_EQ(tooDeep.Fixup(), nullptr);
}

TEST(qzSceneFormatDeathTest, ToolDataInAShippedFileDies) {
    SceneBuffer file(fixture::WriteScene(SmallTree(), 5));
    // The pattern ends in the name that SceneBuffer passes, so the message has to tell which file
    // was at fault.
    EXPECT_DEATH(file.Fixup(), "m_header.m_toolData == NULL\\)\\): test.scene");
}

TEST(qzSceneFormatDeathTest, ChildIndexPastTheCountDies) {
    SceneBuffer file(fixture::WriteScene(SmallTree()));
    qzSceneHeader* header = file.Fixup();
    ASSERT_NE(header, nullptr);
    EXPECT_DEATH(header->m_root.GetChild(1), "index < GetSize\\(\\)");
}

TEST(qzSceneFormat, KitFileMatchesGoldenBytesAndLoads) {
    const Bytes kit = fixture::WriteScene(fixture::GoldenSceneRecipe());
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/bank.scene", kit));

    // Loads the stored file and not the bytes just written, so the checks below test the golden
    // data even if the comparison above failed.
    SceneBuffer file(golden::ReadDataFile("golden/bank.scene"));
    qzSceneHeader* header = file.Fixup();
    ASSERT_NE(header, nullptr);
    const qzSceneNode& bank = header->m_root;
    EXPECT_EQ(bank.m_type, qzSceneFormat::kNodeBankHeader);
    EXPECT_EQ(bank.GetU32(0x10), 2u);
    const uint8_t* hashes = bank.GetSlot(0x20).Get<uint8_t>() + 8;
    EXPECT_EQ(qzReadU32(hashes + 4), 0x22222222u);
    ASSERT_EQ(bank.GetSize(), 2u);
    EXPECT_EQ(Text(bank.GetChild(0)->GetSlot(0x10)), "walk");
    EXPECT_EQ(Text(bank.GetChild(1)->GetSlot(0x10)), "idle");
    const qzSceneNode* rect = bank.GetChild(0)->GetChild(0);
    EXPECT_EQ(rect->m_type, qzSceneFormat::kNodePropertyRect);
    EXPECT_EQ(rect->GetU32(0x28), 7u);
}

}  // namespace qz_scene_format_test
