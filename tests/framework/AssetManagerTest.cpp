#include "framework/AssetManager.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/qzPakWriter.h"
#include "qzFilePak.h"
#include "qzFileReader.h"
#include "support/qzTempFolder.h"

namespace {
fixture::Bytes Text(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }
}  // namespace

TEST(AssetManagerTest, SamePackIsLoadedOnceAndUnloadedWithTheLastReference) {
    qzTempFolder folder;
    folder.Write("stage.pak", fixture::WritePak({{"levels/stage.lvb", Text("level"), 0, 0, 0}}));
    folder.Write("levels/stage.lvb", Text("disk level"));

    AssetRef first = AssetManager::GetAsset("stage.pak");
    AssetRef second = AssetManager::GetAsset("stage.pak");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u);

    AssetHandle::Release(first);
    EXPECT_FALSE(first) << "a released handle is emptied";
    {
        qzFileReader reader;
        void* data = reader.ReadAll("levels/stage.lvb");
        EXPECT_EQ(std::string(static_cast<char*>(data), reader.GetSize()), "level");
    }
    AssetHandle::Release(second);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    qzFileReader reader;
    void* data = reader.ReadAll("levels/stage.lvb");
    EXPECT_EQ(std::string(static_cast<char*>(data), reader.GetSize()), "disk level");
    reader.FreeReadAll();
}

TEST(AssetManagerTest, AssignTakesTheNewReferenceBeforeDroppingTheOld) {
    qzTempFolder folder;
    folder.Write("a.pak", fixture::WritePak({{"a.txt", Text("a"), 0, 0, 0}}));
    folder.Write("b.pak", fixture::WritePak({{"b.txt", Text("b"), 0, 0, 0}}));
    AssetRef a = AssetManager::GetAsset("a.pak");
    AssetRef b = AssetManager::GetAsset("b.pak");
    AssetHandle::Assign(a, a);
    EXPECT_EQ(a->m_refCount, 1) << "assigning a reference to itself keeps the pack";
    AssetHandle::Assign(a, b);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(b->m_refCount, 2);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "a.pak went with its last reference";
}

// The asset manager drops a temporary pack once the banks it preloaded are acquired; a bank served in place
// keeps reading its bytes.
TEST(AssetManagerTest, TemporaryPackReleasedWhileABankReadsInPlace) {
    qzTempFolder folder;
    folder.Write("temp.pak", fixture::WritePak({{"enemies/bigFish.anb", Text("fish bank"), 0, 3, 0}}));
    AssetRef temporary = AssetManager::GetAsset("temp.pak");
    qzFileReader bank;
    void* data = bank.ReadAll("enemies/bigFish.anb");
    EXPECT_EQ(temporary->GetPak()->GetEntryPreloadKind(0), 3);
    temporary.Reset();
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    EXPECT_EQ(std::string(static_cast<char*>(data), bank.GetSize()), "fish bank");
}
