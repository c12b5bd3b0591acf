// The level-data cache: one resource per path, shared while held, its bytes never written, served from a pack
// in place; and the physics-free copy of its nodes and properties.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture/qzLevelWriter.h"
#include "fixture/qzPakWriter.h"
#include "qzFilePak.h"
#include "qzHashString.h"
#include "qzLevel.h"
#include "qzLevelData.h"
#include "support/qzTempFolder.h"

namespace level_data_test {

// The gem has one property and the chest two, and both use TREASUREID with different values, so a
// copy that mixed up the nodes' property ranges would show in the values read back.
fixture::Bytes TwoPlacements() {
    fixture::LevelDesc desc;
    fixture::LevelNodeDesc gem;
    gem.name = "gem";
    gem.objectType = 11;
    gem.flags = 0x8;
    gem.properties = {{"TREASUREID", "4"}};
    fixture::LevelNodeDesc chest;
    chest.name = "chest";
    chest.objectType = 20;
    chest.properties = {{"SONG", "12"}, {"TREASUREID", "6"}};
    desc.spawnNodes = {gem, chest};
    return fixture::WriteLevel(desc);
}

TEST(qzLevelDataTest, OneResourcePerPathWithItsBytesUnchanged) {
    qzTempFolder folder;
    const fixture::Bytes bytes = TwoPlacements();
    folder.Write("levels/a.lvb", bytes);
    // The same bytes go under both names, so two separate resources can only come from the path,
    // not from the content.
    folder.Write("levels/b.lvb", bytes);
    qzLevelDataRef first, second, other;
    qzLevelData::Acquire("levels/a.lvb", first);
    qzLevelData::Acquire("levels/a.lvb", second);
    qzLevelData::Acquire("levels/b.lvb", other);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_NE(first.Get(), other.Get());
    // Only first and second count here; other holds a resource of its own.
    EXPECT_EQ(first->m_refCount, 2);
    ASSERT_TRUE(first->IsValid());
    ASSERT_EQ(first->GetSize(), bytes.size());
    EXPECT_EQ(memcmp(first->GetDocument(), bytes.data(), bytes.size()), 0) << "the file is read, never relocated";
    // The document's placements, read in place.
    ASSERT_EQ(first->GetPlacementCount(), 2u);
    EXPECT_EQ(first->GetPlacementType(0), 11);
    EXPECT_EQ(first->GetPlacementFlags(0), 0x8);
    EXPECT_EQ(first->GetPlacementType(1), 20);
    // Dropping one share leaves the resource alive for first, so only the count changes.
    second.Reset();
    EXPECT_EQ(first->m_refCount, 1);
}

TEST(qzLevelDataTest, PathsWhoseHashesCollideAreTwoResources) {
    // Two names of one 32-bit hash, found by search.
    constexpr const char* kFirst = "levels/c79338.lvb";
    constexpr const char* kSecond = "levels/c81594.lvb";
    // This guards the premise: if qzHashString changed, the names might stop colliding and the
    // test would pass without testing a collision.
    ASSERT_EQ(qzHashString(kFirst), qzHashString(kSecond));
    qzTempFolder folder;
    folder.Write(kFirst, TwoPlacements());
    // An empty level against one with two placements lets the counts 2 and 0 tell which file each
    // reference reached.
    fixture::LevelDesc empty;
    folder.Write(kSecond, fixture::WriteLevel(empty));
    qzLevelDataRef first, second;
    qzLevelData::Acquire(kFirst, first);
    qzLevelData::Acquire(kSecond, second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->GetPlacementCount(), 2u);
    EXPECT_EQ(second->GetPlacementCount(), 0u);
    EXPECT_EQ(second->GetPath(), kSecond);
}

TEST(qzLevelDataTest, ADocumentInsideAPackIsServedInPlace) {
    qzTempFolder folder;
    const fixture::Bytes bytes = TwoPlacements();
    // The document exists only as a pack entry, with no loose file beside it, so a valid resource
    // must have come from the pack.
    folder.Write("levels.pak", fixture::WritePak({{"levels/packed.lvb", bytes, 0, 0, 0}}));
    qzFilePak* pack = qzFilePak::Load("levels.pak");
    ASSERT_NE(pack, nullptr);
    {
        // The inner block ends the reference and the level before the pack is unloaded, because
        // the document lies in the pack's own memory.
        qzLevelDataRef data;
        qzLevelData::Acquire("levels/packed.lvb", data);
        ASSERT_TRUE(data->IsValid());
        EXPECT_EQ(memcmp(data->GetDocument(), bytes.data(), bytes.size()), 0);
        qzLevel level;
        ASSERT_TRUE(level.CopyProperties(*data.Get()));
        ASSERT_EQ(level.GetSpawnNodeCount(), 2u);
        const qzLevelNode* chest = level.GetNode(1);
        ASSERT_EQ(chest->m_propertyCount, 2u);
        // The property name survives as a hash, the value as text.
        EXPECT_EQ(chest->m_properties[0].m_nameHash, qzHashString("SONG"));
        EXPECT_STREQ(chest->m_properties[0].m_value, "12");
        EXPECT_STREQ(chest->m_properties[1].m_value, "6");
        EXPECT_EQ(level.m_pPhysicsWorld, nullptr);
    }
    qzFilePak::Unload(pack);
}

}  // namespace level_data_test
