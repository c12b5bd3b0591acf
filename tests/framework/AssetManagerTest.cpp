/*
 * Checks two layers of pack handling against real pack files in a scratch folder. The lower one is
 * a shared cache that hands out counted references and unloads a pack with the last of them; the
 * upper one is each manager's table of resident packs, which holds one reference per record. File
 * reads show from outside whether a pack is mounted, and the cache count shows whether a reference
 * was kept or lost. The last test is separate and covers which game states turn the sepia palette
 * on.
 */
#include "framework/AssetManager.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/qzPakWriter.h"
#include "framework/GameState.h"
#include "framework/PaletteManager.h"
#include "framework/SessionManager.h"
#include "qzFilePak.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzWorldManager.h"
#include "support/qzTempFolder.h"

namespace {
// The bytes carry no terminating zero, so the tests rebuild strings from the pointer and the
// reader's size.
fixture::Bytes Text(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }
}  // namespace

TEST(AssetManagerTest, SamePackIsLoadedOnceAndUnloadedWithTheLastReference) {
    qzTempFolder folder;
    folder.Write("stage.pak", fixture::WritePak({{"levels/stage.lvb", Text("level"), 0, 0, 0}}));
    // The same path exists in the pack and on disk with different text, so the text read back
    // tells which of the two served it.
    folder.Write("levels/stage.lvb", Text("disk level"));

    AssetRef first = AssetManager::GetAsset("stage.pak");
    AssetRef second = AssetManager::GetAsset("stage.pak");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u);

    // One reference of two is left, so the pack must still answer the read below.
    AssetHandle::Release(first);
    EXPECT_FALSE(first) << "a released handle is emptied";
    {
        // The inner scope ends this reader before the last reference is dropped.
        qzFileReader reader;
        void* data = reader.ReadAll("levels/stage.lvb");
        EXPECT_EQ(std::string(static_cast<char*>(data), reader.GetSize()), "level");
    }
    AssetHandle::Release(second);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    // With the pack gone, the same path falls through to the file on disk.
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
    // The count is 1 here, so dropping the old reference first would bring it to zero and unload
    // the pack before it could be taken again.
    AssetHandle::Assign(a, a);
    EXPECT_EQ(a->m_refCount, 1) << "assigning a reference to itself keeps the pack";
    // Both handles now share b.pak, which raises its count to 2 and takes the only reference from
    // a.pak.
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
    // The 3 in the entry written above comes back as its preload kind.
    EXPECT_EQ(temporary->GetPak()->GetEntryPreloadKind(0), 3);
    // This was the only handle, so the pack leaves the cache while data still points at its bytes;
    // those have to stay valid for as long as the reader uses them.
    temporary.Reset();
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    EXPECT_EQ(std::string(static_cast<char*>(data), bank.GetSize()), "fish bank");
}

namespace {
// A scratch folder holding "global.pak" and the packs p0.pak .. p<count-1>.pak, one entry each.
struct PakTable {
    // A table must be declared before the AssetManager of a test, because the manager's
    // constructor already loads global.pak from this folder.
    qzTempFolder folder;
    explicit PakTable(int count) {
        folder.Write("global.pak", fixture::WritePak({{"global.txt", Text("global"), 0, 0, 0}}));
        for (int i = 0; i < count; ++i) {
            const std::string name = "p" + std::to_string(i);
            folder.Write(name + ".pak", fixture::WritePak({{name + ".txt", Text(name), 0, 0, 0}}));
        }
    }
    static std::string Name(int i) { return "p" + std::to_string(i) + ".pak"; }
    // The pack names in table order.
    static std::string Order(const AssetManager& assets) {
        std::string order;
        // Each name is followed by a space, so the expected strings end in one as well.
        for (int32_t i = 0; i < assets.GetLoadedPakCount(); ++i) order += NameOf(assets.GetPakRecord(i).m_nameHash) + " ";
        return order;
    }
    // A record keeps only the hash of its name, so the name is found by hashing the candidates
    // global.pak and p0.pak to p15.pak; anything else shows as a question mark.
    static std::string NameOf(uint32_t hash) {
        if (hash == qzHashString("global.pak")) return "global";
        for (int p = 0; p < 16; ++p) {
            if (hash == qzHashString(Name(p).c_str())) return Name(p);
        }
        return "?";
    }
};
}  // namespace

TEST(AssetManagerTest, ConstructionMakesTheGlobalPackResidentForGood) {
    PakTable table(1);
    AssetManager assets;
    ASSERT_EQ(assets.GetLoadedPakCount(), 1);
    EXPECT_EQ(assets.GetPakRecord(0).m_group, AssetManager::kPakGroup_Global);
    assets.LoadPak(PakTable::Name(0).c_str(), AssetManager::kPakGroup_Stage);
    // Only packs of the stage group go; the global pack loaded by the constructor stays.
    assets.UnloadStagePaks();
    EXPECT_EQ(PakTable::Order(assets), "global ");
}

TEST(AssetManagerTest, FifteenPacksFitAndTheSixteenthIsFatal) {
    PakTable table(15);
    AssetManager assets;  // "global.pak" is the first of the fifteen
    for (int i = 0; i < 14; ++i) assets.LoadPak(PakTable::Name(i).c_str(), AssetManager::kPakGroup_Stage);
    EXPECT_EQ(assets.GetLoadedPakCount(), 15);
    // The file p14.pak does exist, so the full table is the only reason to stop, and the pattern
    // matches the text of the failed condition. A death test runs the call in a child process,
    // which leaves this manager untouched.
    EXPECT_DEATH(assets.LoadPak(PakTable::Name(14).c_str(), AssetManager::kPakGroup_Stage),
                 "if\\(!\\(m_loadedPakCount < kMaxPaks\\)\\)");
}

TEST(AssetManagerTest, LoadingANameTwiceKeepsOneRecordWithTheFirstGroup) {
    PakTable table(1);
    AssetManager assets;
    assets.LoadPak(PakTable::Name(0).c_str(), AssetManager::kPakGroup_Stage);
    // The repeated load asks for another group on purpose: the existing record must keep its own
    // group and take no further reference, so that one UnloadPak is enough to remove it.
    assets.LoadPak(PakTable::Name(0).c_str(), AssetManager::kPakGroup_Global);
    AssetManager::PakRecord* record = assets.FindPak(qzHashString(PakTable::Name(0).c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_group, AssetManager::kPakGroup_Stage);
    EXPECT_EQ(record->m_pak->m_refCount, 1) << "no second reference";
    assets.UnloadPak(PakTable::Name(0).c_str());
    EXPECT_EQ(assets.FindPak(qzHashString(PakTable::Name(0).c_str())), nullptr);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "only the global pack is still loaded";
    assets.UnloadPak(PakTable::Name(0).c_str());  // not resident: nothing happens
    EXPECT_EQ(assets.GetLoadedPakCount(), 1);
}

TEST(AssetManagerTest, RemovalMovesTheLastRecordIntoTheGap) {
    PakTable table(4);
    AssetManager assets;
    for (int i = 0; i < 4; ++i) assets.LoadPak(PakTable::Name(i).c_str(), AssetManager::kPakGroup_Stage);
    assets.UnloadPak(PakTable::Name(1).c_str());
    // Before the removal the order was global, p0, p1, p2, p3. The last record, p3, fills the slot
    // of p1, so code must not rely on load order or keep an index across an unload.
    EXPECT_EQ(PakTable::Order(assets), "global p0.pak p3.pak p2.pak ");
    // Moving the record must neither add a reference nor lose the one it holds.
    EXPECT_EQ(assets.FindPak(qzHashString(PakTable::Name(3).c_str()))->m_pak->m_refCount, 1);
}

TEST(AssetManagerTest, StagePacksGoTogetherAndGlobalGroupPacksStay) {
    PakTable table(5);
    AssetManager assets;
    // 1 is the stage group and 0 the global group, so p1 and p4 must survive.
    const int32_t groups[] = {1, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) assets.LoadPak(PakTable::Name(i).c_str(), groups[i]);
    assets.UnloadStagePaks();
    // p4 ends up in the slot of p0. Removal refills a slot at once, so a forward walk that did not
    // look at it again would miss p3, which drops into the place of p2.
    EXPECT_EQ(PakTable::Order(assets), "global p4.pak p1.pak ");
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 3u);
}

TEST(AssetManagerTest, SharedPackSlotIsFilledOnceAndHeldUntilTheManagerGoes) {
    PakTable table(0);
    // Slot 8 stands for this file name, so the test has to write it for LoadSharedPak to find.
    table.folder.Write("lost_city_objects.pak", fixture::WritePak({{"enemies/lavaFish.anb", Text("fish"), 0, 0, 0}}));
    {
        AssetManager assets;
        assets.LoadSharedPak(8);
        assets.LoadSharedPak(8);
        ASSERT_TRUE(assets.GetSharedPak(8));
        EXPECT_EQ(assets.GetSharedPak(8)->m_refCount, 1) << "a held slot is left as it is";
        // The two packs are the global one and the shared one.
        EXPECT_EQ(AssetManager::GetCachedPakCount(), 2u);
    }
    // Destroying the manager must release the shared slot along with the resident table.
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
}

TEST(AssetManagerTest, SepiaOverrideFollowsTheStageAndTheStateBeforeTheDeathTally) {
    PakTable table(0);
    AssetManager assets;
    PaletteManager* palettes = PaletteManager::Get();
    // Most states decide by themselves, but the death tally takes its look from the state before
    // it. The last case is the exception to watch: the SHIELDSPQ challenge is sepia while played,
    // yet its death tally is not.
    const struct {
        int32_t state, previous;
        bool sepia;
    } cases[] = {
        {GAMESTATE_SEPIA_INTRO, GAMESTATE_MENU_LEVELMAP, true},
        {GAMESTATE_CHALLENGE_37, GAMESTATE_MENU_CHALLENGE, true},
        {GAMESTATE_CHALLENGE_SHIELDSPQ, GAMESTATE_MENU_CHALLENGE, true},
        {GAMESTATE_PLAINS, GAMESTATE_MENU_LEVELMAP, false},
        {GAMESTATE_MENU_DEATHTALLY, GAMESTATE_SEPIA_POST, true},
        {GAMESTATE_MENU_DEATHTALLY, GAMESTATE_CHALLENGE_37, true},
        {GAMESTATE_MENU_DEATHTALLY, GAMESTATE_CHALLENGE_SHIELDSPQ, false},
    };
    for (const auto& c : cases) {
        // The palette manager is shared, so an override left by one case would otherwise make the
        // next one look active.
        palettes->ClearOverride();
        // Set directly, because only the remembered state matters here and no real switch is
        // needed.
        qzWorldManager::s_previousState = c.previous;
        AssetManager::ApplyStagePaletteOverride(c.state);
        EXPECT_EQ(palettes->IsOverrideActive(), c.sepia) << "state " << c.state << " after " << c.previous;
    }
    palettes->ClearOverride();
    SessionManager::Get()->SetNameCode(234, true);
    // This state turned sepia in the first case above, so the name code alone accounts for the
    // different result.
    AssetManager::ApplyStagePaletteOverride(GAMESTATE_SEPIA_INTRO);
    EXPECT_FALSE(palettes->IsOverrideActive()) << "name code 234 keeps every state in colour";
}
