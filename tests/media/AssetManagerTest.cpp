/*
 * Checks how packs and the animation banks in them are loaded, shared and released, using small
 * files in a scratch directory and comparing record tables and reference counts. The first three
 * tests use the pack cache alone; the others go through an AssetManager that Assets() builds on
 * its first call, so whatever the constructor should find must be written before that. Stage tests
 * set the world manager's static states by hand and then call LoadStageContent or
 * UnloadStageContent, which keep or drop content according to those states. Most of these tests
 * compare against the count of resident records taken before the stage is entered.
 */
#include "media/AssetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzPakWriter.h"
#include "game/Game.h"
#include "tables/ObjectType.h"
#include "tables/GameState.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzFilePak.h"
#include "qzFileReader.h"
#include "qzEnv.h"
#include "qzHashString.h"
#include "qzLayerManager.h"
#include "qzTexture.h"
#include "qzWorldManager.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"
#include "qzFont.h"

namespace {
// The bytes carry no terminating zero, so tests that read them back build their string from the
// reader's size.
fixture::Bytes Text(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }
}  // namespace

TEST(AssetCacheTest, SamePackIsLoadedOnceAndUnloadedWithTheLastReference) {
    qzTempFolder folder;
    folder.Write("stage.pak", fixture::WritePak({{"levels/stage.lvb", Text("level"), 0, 0, 0}}));
    // The same path exists in the pack and on disk with different text, so a read shows which of
    // the two served it.
    folder.Write("levels/stage.lvb", Text("disk level"));

    AssetRef first = AssetManager::GetAsset("stage.pak");
    AssetRef second = AssetManager::GetAsset("stage.pak");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u);

    // The count falls from 2 to 1, so the pack stays loaded and the read below must still find
    // "level" in it.
    AssetHandle::Release(first);
    EXPECT_FALSE(first) << "a released handle is emptied";
    {
        qzFileReader reader;
        void* data = reader.ReadAll("levels/stage.lvb");
        EXPECT_EQ(std::string(static_cast<char*>(data), reader.GetSize()), "level");
    }
    // This drops the count to 0: the pack leaves the cache, and the same path now resolves to the
    // file on disk.
    AssetHandle::Release(second);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    qzFileReader reader;
    void* data = reader.ReadAll("levels/stage.lvb");
    EXPECT_EQ(std::string(static_cast<char*>(data), reader.GetSize()), "disk level");
    reader.FreeReadAll();
}

TEST(AssetCacheTest, AssignTakesTheNewReferenceBeforeDroppingTheOld) {
    qzTempFolder folder;
    folder.Write("a.pak", fixture::WritePak({{"a.txt", Text("a"), 0, 0, 0}}));
    folder.Write("b.pak", fixture::WritePak({{"b.txt", Text("b"), 0, 0, 0}}));
    AssetRef a = AssetManager::GetAsset("a.pak");
    AssetRef b = AssetManager::GetAsset("b.pak");
    // Dropping the old reference first would take the count from 1 to 0 and unload the pack before
    // it could be taken again.
    AssetHandle::Assign(a, a);
    EXPECT_EQ(a->m_refCount, 1) << "assigning a reference to itself keeps the pack";
    // b.pak goes from 1 to 2 references while a.pak goes from 1 to 0, which leaves one pack
    // cached.
    AssetHandle::Assign(a, b);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(b->m_refCount, 2);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "a.pak went with its last reference";
}

// The asset manager drops a temporary pack once the banks it preloaded are acquired; a bank served in place
// keeps reading its bytes.
TEST(AssetCacheTest, TemporaryPackReleasedWhileABankReadsInPlace) {
    qzTempFolder folder;
    // The 3 in the entry is its preload kind, read back below through entry index 0.
    folder.Write("temp.pak", fixture::WritePak({{"enemies/bigFish.anb", Text("fish bank"), 0, 3, 0}}));
    AssetRef temporary = AssetManager::GetAsset("temp.pak");
    qzFileReader bank;
    void* data = bank.ReadAll("enemies/bigFish.anb");
    EXPECT_EQ(temporary->GetPak()->GetEntryPreloadKind(0), 3);
    temporary.Reset();
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    // The pointer was obtained before the pack was released. The pack has left the cache, but its
    // bytes must last as long as the reader that uses them.
    EXPECT_EQ(std::string(static_cast<char*>(data), bank.GetSize()), "fish bank");
}

namespace {
// A minimal bank: one 2 by 2 image of a single colour and one sequence that uses image 0. Most
// tests care just about which banks are held, so they share this content.
fixture::Bytes Bank(uint32_t colour = 0xff00ff00u) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(2, 2, colour)};
    recipe.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
    return fixture::WriteAnb(recipe);
}

std::string Name(int i) { return "p" + std::to_string(i) + ".pak"; }

// The manager over a scratch data directory holding what its construction keeps resident, with a render
// device for the fonts and sprite sets. Game states are set as the world manager would have them.
class AssetManagerTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        Game::SetEdition(kEdition_First);
        m_activeRecord = SaveManager::Get()->GetActiveRecord();
    }
    // The suite shares a process: the manager goes with its fonts (the glyph pools emptied, the alternates it
    // registered dropped) before the device, the active save record (hero, progress) is put back, and the world
    // manager's states return to their start-up values.
    void TearDown() override {
        m_assets.reset();
        SaveManager::Get()->GetActiveRecord() = m_activeRecord;
        qzFont::DestroyAll();
        qzFont::ResetPoolsForTests();
        qzWorldManager::Init();
        qzRenderTestEnv::TearDown();
    }
    void Write(const std::string& name, const fixture::Bytes& bytes) { m_folder->Write(name, bytes); }
    // Construction waits for the first call, so a test can first write the packs that the
    // constructor looks for. EXPECT_TRUE is used because the ASSERT macros need a function that
    // returns void.
    AssetManager& Assets() {
        if (!m_assets) {
            EXPECT_TRUE(fixture::WriteResidentData(m_root));
            m_assets = std::make_unique<AssetManager>();
        }
        return *m_assets;
    }
    // Packs p0.pak .. p<count-1>.pak, one entry each.
    void WritePacks(int count) {
        // Each entry is named after its pack, such as "p0.pak.txt", so no two packs hold the same
        // path.
        for (int i = 0; i < count; ++i) Write(Name(i), fixture::WritePak({{Name(i) + ".txt", Text(Name(i)), 0, 0, 0}}));
    }
    // Gives the pack table as text in record order. The name is recovered by comparing the
    // record's hash with those of "global.pak" and p0 to p19; anything else shows as "?". Each
    // name is followed by a space, so expected strings end in one.
    std::string Order() {
        std::string order;
        for (int32_t i = 0; i < Assets().GetLoadedPakCount(); ++i) {
            const uint32_t hash = Assets().GetPakRecord(i).m_nameHash;
            std::string name = hash == qzHashString("global.pak") ? "global" : "?";
            for (int p = 0; p < 20; ++p) {
                if (hash == qzHashString(Name(p).c_str())) name = Name(p);
            }
            order += name + " ";
        }
        return order;
    }
    // The paths of the used anim records of a group, in record order.
    std::vector<std::string> Preloaded(int32_t group) {
        std::vector<std::string> paths;
        for (int32_t i = 0; i < AssetManager::kPreloadedAnims; ++i) {
            const AssetManager::AnimRecord& record = Assets().GetAnimRecord(i);
            // The loop covers the whole table, not just the loaded records, so the group must be
            // checked before m_bank is followed.
            if (record.m_group != group) continue;
            // Only paths noted in m_bankPaths can be reported; a bank written through plain Write
            // is left out. Two records of the same bank give its path twice, which the
            // forced-reload check relies on.
            for (const std::string& path : m_bankPaths) {
                if (record.m_bank->m_nameHash == qzHashString(path.c_str())) paths.push_back(path);
            }
        }
        return paths;
    }
    // A pack of banks with the given preload kinds.
    void WriteBankPak(const std::string& name, const std::vector<std::pair<std::string, int32_t>>& banks) {
        std::vector<fixture::PakEntry> entries;
        for (const auto& bank : banks) {
            entries.push_back({bank.first, Bank(), 0, bank.second, 0});
            // Every path is noted, even one whose kind forbids preloading, so that a bank held by
            // mistake shows up in Preloaded.
            m_bankPaths.push_back(bank.first);
        }
        Write(name, fixture::WritePak(entries));
    }
    void WriteLooseBanks(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            Write(path, Bank());
            m_bankPaths.push_back(path);
        }
    }
    // Sets the three static states that decide whether content is kept. A load is usually given no
    // pending state, and an unload the state being entered.
    static void SetStates(int32_t current, int32_t pending, int32_t previous = GAMESTATE_MENU_LEVELMAP) {
        qzWorldManager::s_currentState = current;
        qzWorldManager::s_pendingState = pending;
        qzWorldManager::s_previousState = previous;
    }

    std::unique_ptr<AssetManager> m_assets;
    std::vector<std::string> m_bankPaths;
    SaveSlotRecord m_activeRecord;
};
}  // namespace

TEST_F(AssetManagerTest, ConstructionKeepsTheGlobalPackAndTheResidentContent) {
    // The packs are written before Assets() because the constructor preloads from them. Kind 0
    // marks the bank that must be left out.
    WriteBankPak("global_vram.pak", {{"vram/a.anb", 1}, {"vram/never.anb", 0}});
    WriteBankPak("global_free.pak", {{"free/b.anb", 2}});
    WriteBankPak("tolvinPlayer.pak", {{"player/TolvinOstrel.anb", -2}, {"player/TolvinOstrelBSwap.anb", -2}});
    WriteBankPak("vorozerPlayer.pak", {{"player/reaper.anb", 1}});
    AssetManager& assets = Assets();
    EXPECT_EQ(Order(), "global ");
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "the temporary packs went once their banks were held";
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Resident),
              (std::vector<std::string>{"vram/a.anb", "free/b.anb", "player/TolvinOstrel.anb", "player/TolvinOstrelBSwap.anb"}))
        << "every body-swap variant of the player packs; the reaper's pack only with the reaper's campaign";
    // The first five slots must be filled and the rest empty, so this also catches a table loaded
    // into the wrong slot.
    for (int32_t slot = 0; slot < AssetManager::kStringTables; ++slot) {
        EXPECT_EQ(bool(assets.GetStringTable(slot)), slot < 5) << "string table slot " << slot;
    }
    EXPECT_EQ(assets.GetContentState(), -1);
    EXPECT_EQ(assets.m_bodySwapFilter, 1);
    // The manager is destroyed here rather than in TearDown, so that the effect of its destructor
    // on both caches can be checked.
    m_assets.reset();
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u);
    EXPECT_EQ(qzAnbBank::GetCachedCount(), 0u) << "the destructor drops every preloaded bank";
}

TEST_F(AssetManagerTest, PreloadKindsDecideWhatIsHeld) {
    WriteBankPak("kinds.pak", {{"k/zero.anb", 0},
                               {"k/never.anb", -1},
                               {"k/one.anb", 1},
                               {"k/layer7.anb", 3},
                               {"k/layer6.anb", 4},
                               {"player/TolvinOstrel.anb", -2},
                               {"player/TolvinOstrelBSwap.anb", -2},
                               {"player/toadCombat.anb", -3}});
    AssetManager& assets = Assets();
    AssetRef pack = AssetManager::GetAsset("kinds.pak");
    // New records are appended, so this count is also the index of the first one: before is
    // k/one.anb and before + 4 is player/toadCombat.anb.
    const int32_t before = assets.GetLoadedAnimCount();
    assets.m_deferredTextures = 1;
    assets.PreloadPakAnims(pack->GetPak(), AssetManager::kAnimGroup_Stage, nullptr);
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Stage),
              (std::vector<std::string>{"k/one.anb", "k/layer7.anb", "k/layer6.anb", "player/TolvinOstrel.anb",
                                        "player/toadCombat.anb"}))
        << "kinds 0 and -1 never; 3 and 4 without an environment as any other; a variant no player shows is skipped";
    EXPECT_EQ(assets.GetLoadedAnimCount(), before + 5) << "a skipped variant takes no record";
    EXPECT_TRUE(assets.GetAnimRecord(before + 4).m_AnimRef->IsDeferred()) << "kind -3 while deferred textures are asked";
    EXPECT_FALSE(assets.GetAnimRecord(before).m_AnimRef->IsDeferred());

    // Releasing the group returns the count to its start, so the second pass below is measured
    // from an empty group.
    assets.ReleaseAnimGroup(AssetManager::kAnimGroup_Stage);
    EXPECT_EQ(assets.GetLoadedAnimCount(), before);
    EXPECT_TRUE(Preloaded(AssetManager::kAnimGroup_Stage).empty());
    assets.m_bodySwapFilter = 0;
    assets.PreloadPakAnims(pack->GetPak(), AssetManager::kAnimGroup_Stage, nullptr);
    // The five banks of the first pass plus TolvinOstrelBSwap make six. Kinds 0 and -1 stay out
    // whatever the filter says.
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Stage).size(), 6u) << "without the filter every variant is held";
}

// Kinds 3 and 4 take the palettes of the environment's layers 7 and 6.
TEST_F(AssetManagerTest, LayerPaletteKindsTakeTheirLayersPalette) {
    fixture::LayerFileDesc file;
    fixture::LayerImageDesc indexed;
    indexed.width = indexed.height = 2;
    indexed.paletteImage = 1;
    // The four pixels are palette indices 0 to 3, which fit the palette's four entries. At four
    // bytes each, those entries make up the 16 bytes assigned below.
    indexed.pixels = {0, 1, 2, 3};
    fixture::LayerImageDesc palette;
    palette.width = 4;
    palette.height = 1;
    palette.paletteEntryCount = 4.0f;
    palette.pixels.assign(16, 0xff);
    file.images = {indexed, palette, palette};
    file.uvs = {0, 0, 1, 1};
    // Eight layers are needed so that indices 6 and 7 both exist.
    for (int i = 0; i < 8; ++i) {
        fixture::LayerDesc layer;
        layer.name = "layer" + std::to_string(i);
        layer.batches = {fixture::LayerBatchDesc{}};
        file.layers.push_back(layer);
    }
    Write("stage.ltb", fixture::WriteLayerFile(file));
    qzLayerManager layers;
    ASSERT_TRUE(layers.Setup("stage.ltb"));
    // Layer 7 keeps texture 1, which its image names as palette, and layer 6 is moved to texture
    // 2. If both shared one palette, swapping kinds 3 and 4 would go unnoticed.
    layers.SetLayerPalette(6, layers.GetTexture(2));
    qzEnv env;
    env.m_layerManager = &layers;
    WriteBankPak("palettes.pak", {{"p/layer7.anb", 3}, {"p/layer6.anb", 4}, {"p/own.anb", 1}});
    AssetManager& assets = Assets();
    AssetRef pack = AssetManager::GetAsset("palettes.pak");
    const int32_t first = assets.GetLoadedAnimCount();
    assets.PreloadPakAnims(pack->GetPak(), AssetManager::kAnimGroup_Stage, &env);
    ASSERT_EQ(assets.GetLoadedAnimCount(), first + 3);
    EXPECT_EQ(assets.GetAnimRecord(first).m_AnimRef->GetImage(0)->m_palette, layers.GetTexture(1));
    EXPECT_EQ(assets.GetAnimRecord(first + 1).m_AnimRef->GetImage(0)->m_palette, layers.GetTexture(2));
    EXPECT_EQ(assets.GetAnimRecord(first + 2).m_AnimRef->GetImage(0)->m_palette, nullptr) << "the bank's own";
    // The banks' images point at textures owned by the layers, so the banks are released first.
    // The environment's pointer to the layer manager is then cleared before the layers go.
    assets.ReleaseAnimGroup(AssetManager::kAnimGroup_Stage);
    env.m_layerManager = nullptr;
    layers.Release();
}

// Pack entries as a caller outside the manager walks them.
TEST_F(AssetManagerTest, PackEntryWalkGivesPathHashAndKind) {
    // The walk reports kinds as stored and filters nothing, so 7 and -3 must both come through
    // unchanged.
    WriteBankPak("walk.pak", {{"w/a.anb", 7}, {"w/b.anb", -3}});
    AssetRef pack = AssetManager::GetAsset("walk.pak");
    std::vector<std::string> seen;
    AssetManager::ForEachPakEntry(pack->GetPak(), [&](const PakEntryInfo& entry) {
        EXPECT_EQ(entry.m_pathHash, qzHashString(entry.m_path));
        seen.push_back(std::to_string(entry.m_index) + " " + entry.m_path + " " + std::to_string(entry.m_preloadKind));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0 w/a.anb 7", "1 w/b.anb -3"}));
}

TEST_F(AssetManagerTest, EveryAnimRecordIsUsableAndOneMoreIsFatal) {
    WriteLooseBanks({"same.anb"});
    AssetManager& assets = Assets();
    // The table is filled with one path over and over: each call takes a record of its own even
    // though the bank is already held.
    while (assets.GetLoadedAnimCount() < AssetManager::kPreloadedAnims) {
        assets.PreloadAnim(AssetManager::kAnimGroup_Stage, "same.anb", nullptr, 0);
    }
    // The sum works only because the scratch data leaves no resident banks: every record is one of
    // these, and releasing the stage group brings the count to 0.
    EXPECT_EQ(qzAnbBank::Find("same.anb")->GetRefCount(), AssetManager::kPreloadedAnims + 1)
        << "each record holds the bank, and the one sprite set they share holds it once more";
    // The death check runs in a child process, so the table here stays full but intact for the
    // release below. The pattern is the text of the assertion and must follow any renaming of the
    // field or constant.
    EXPECT_DEATH(assets.PreloadAnim(AssetManager::kAnimGroup_Stage, "same.anb", nullptr, 0),
                 "m_loadedAnimCount < kPreloadedAnims");
    assets.ReleaseAnimGroup(AssetManager::kAnimGroup_Stage);
    EXPECT_EQ(assets.GetLoadedAnimCount(), 0);
    EXPECT_EQ(qzAnbBank::Find("same.anb"), nullptr);
}

TEST_F(AssetManagerTest, SixteenPacksFitAndTheSeventeenthIsFatal) {
    WritePacks(16);
    AssetManager& assets = Assets();  // "global.pak" is the first of the sixteen
    // Fifteen stage packs, p0 to p14, join the global pack to make sixteen, so p15 is the one that
    // must not fit.
    for (int i = 0; i < 15; ++i) assets.LoadPak(Name(i).c_str(), AssetManager::kPakGroup_Stage);
    EXPECT_EQ(assets.GetLoadedPakCount(), 16);
    EXPECT_DEATH(assets.LoadPak(Name(15).c_str(), AssetManager::kPakGroup_Stage), "m_loadedPakCount < kMaxPaks");
}

TEST_F(AssetManagerTest, LoadingANameTwiceKeepsOneRecordWithTheFirstGroup) {
    WritePacks(1);
    AssetManager& assets = Assets();
    assets.LoadPak(Name(0).c_str(), AssetManager::kPakGroup_Stage);
    // The second call names another group on purpose: the existing record must keep both its group
    // and its single reference.
    assets.LoadPak(Name(0).c_str(), AssetManager::kPakGroup_Global);
    AssetManager::PakRecord* record = assets.FindPak(qzHashString(Name(0).c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_group, AssetManager::kPakGroup_Stage);
    EXPECT_EQ(record->m_pak->m_refCount, 1) << "no second reference";
    assets.UnloadPak(Name(0).c_str());
    EXPECT_EQ(assets.FindPak(qzHashString(Name(0).c_str())), nullptr);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "only the global pack is still loaded";
    assets.UnloadPak(Name(0).c_str());  // not resident: nothing happens
    EXPECT_EQ(assets.GetLoadedPakCount(), 1);
}

TEST_F(AssetManagerTest, RemovalMovesTheLastRecordIntoTheGapAndStagePacksGoTogether) {
    WritePacks(5);
    AssetManager& assets = Assets();
    for (int i = 0; i < 4; ++i) assets.LoadPak(Name(i).c_str(), AssetManager::kPakGroup_Stage);
    assets.UnloadPak(Name(1).c_str());
    // Removing p1 at index 2 moves the last record, p3, into its place, so the order of loading is
    // not preserved. The moved record must still own exactly one reference.
    EXPECT_EQ(Order(), "global p0.pak p3.pak p2.pak ");
    EXPECT_EQ(assets.FindPak(qzHashString(Name(3).c_str()))->m_pak->m_refCount, 1);
    assets.LoadPak(Name(4).c_str(), AssetManager::kPakGroup_Global);
    // The table is now global, p0, p3, p2, p4. A forward walk that stepped on after each removal
    // would miss p2, because it moves into the slot just freed by p3.
    assets.UnloadStagePaks();
    EXPECT_EQ(Order(), "global p4.pak ");
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 2u);
}

TEST_F(AssetManagerTest, SharedPackSlotIsFilledOnceAndDroppedAtTheEndOfAContentPass) {
    Write("lost_city_objects.pak", fixture::WritePak({{"enemies/lavaFish.anb", Bank(), 0, 0, 0}}));
    AssetManager& assets = Assets();
    assets.LoadSharedPak(8);
    assets.LoadSharedPak(8);
    ASSERT_TRUE(assets.GetSharedPak(8));
    EXPECT_EQ(assets.GetSharedPak(8)->m_refCount, 1) << "a held slot is left as it is";
    SetStates(GAMESTATE_PLAINS, qzWorldManager::kNoState);
    // No environment or stage pack is passed, yet the pass still has to empty the shared slot at
    // its end. Just the global pack remains cached.
    assets.LoadStageContent(nullptr, nullptr, nullptr);
    EXPECT_FALSE(assets.GetSharedPak(8));
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u);
}

TEST_F(AssetManagerTest, StageContentIsKeptForTheDeathTallyAndTheSameStageAndReleasedOtherwise) {
    WriteBankPak("stage.pak", {{"stage/torch.anb", 1}, {"stage/skip.anb", 0}});
    WriteBankPak("other.pak", {{"other/fish.anb", 1}});
    AssetManager& assets = Assets();
    const int32_t resident = assets.GetLoadedAnimCount();
    // As the gameplay world does: the body-swap state is committed before the level is set up.
    auto enterStage = [&](int32_t state, const char* pack) {
        // The same sequence serves a first entry, a return and a forced reload. Whether the banks
        // are loaded again depends on the manager's remembered content state, not on the call.
        SetStates(state, qzWorldManager::kNoState);
        assets.UpdateBodySwapState();
        assets.CommitBodySwapState();
        assets.LoadPak(pack, AssetManager::kPakGroup_Stage);
        assets.LoadStageContent(nullptr, nullptr, pack);
        EXPECT_EQ(assets.FindPak(qzHashString(pack)), nullptr) << "the stage pack leaves the table";
    };
    enterStage(GAMESTATE_PLAINS, "stage.pak");
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Stage), std::vector<std::string>{"stage/torch.anb"});
    EXPECT_EQ(assets.GetContentState(), GAMESTATE_PLAINS);

    // Dying: off to the death tally, then back into the same stage.
    SetStates(GAMESTATE_PLAINS, GAMESTATE_MENU_DEATHTALLY);
    // With the death tally pending, the stage's one bank stays held, so the return below finds it
    // and loads nothing.
    assets.UnloadStageContent();
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + 1);
    enterStage(GAMESTATE_PLAINS, "stage.pak");
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + 1) << "nothing preloaded twice";
    SetStates(GAMESTATE_PLAINS, GAMESTATE_PLAINS);
    assets.UnloadStageContent();
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + 1) << "a restart of the same stage keeps it";

    // A body-swap change since the last commit makes even the same stage a full pass.
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_PLAGUE;
    // These are the states of the restart just checked, which kept the content. The hero is the
    // sole difference, and it must force the release.
    SetStates(GAMESTATE_PLAINS, GAMESTATE_PLAINS);
    assets.UnloadStageContent();
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident);
    EXPECT_EQ(assets.GetContentState(), -1);

    enterStage(GAMESTATE_ZAVODUDOV, "other.pak");
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Stage), std::vector<std::string>{"other/fish.anb"});
    assets.m_forceReload = 1;
    // Nothing is unloaded in between, so the full pass adds a second record for the same bank: 1 +
    // 1 = 2. The flag must then clear itself, or later entries would reload as well.
    enterStage(GAMESTATE_ZAVODUDOV, "other.pak");
    EXPECT_EQ(Preloaded(AssetManager::kAnimGroup_Stage).size(), 2u) << "force reload: a full pass for the same stage";
    EXPECT_EQ(assets.m_forceReload, 0);
    SetStates(GAMESTATE_ZAVODUDOV, GAMESTATE_MENU_LEVELMAP);
    // Leaving for the level map releases both records of the bank and brings the count back to the
    // resident ones.
    assets.UnloadStageContent();
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident);
    EXPECT_EQ(Order(), "global ");
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u);
}

TEST_F(AssetManagerTest, StateRowsAndTheirSharedRow) {
    Write("village_of_death_objects.pak", fixture::WritePak({{"v/unused.txt", Text("v"), 0, 0, 0}}));
    Write("village_of_death_objects_v2.pak", fixture::WritePak({{"v2/unused.txt", Text("v2"), 0, 0, 0}}));
    WriteLooseBanks({"levels/tilesets/death_village/animatedTiles/evilWater.anb",
                     "levels/tilesets/death_village/animatedTiles/torches.anb",
                     "levels/tilesets/death_village/animatedTiles/vultures.anb"});
    AssetManager& assets = Assets();
    std::vector<std::string> byState[2];
    // The two states should draw on the same content, so the lists they preload are compared with
    // each other as well as by size.
    const int32_t states[2] = {GAMESTATE_DEATH_VILLAGE, GAMESTATE_CHALLENGE_FIGURE_COOP_5};
    for (int i = 0; i < 2; ++i) {
        SetStates(states[i], qzWorldManager::kNoState);
        assets.LoadStageContent(nullptr, nullptr, nullptr);
        byState[i] = Preloaded(AssetManager::kAnimGroup_Stage);
        // Going to the level map releases the first state's banks; otherwise they would also
        // appear in the second list.
        SetStates(states[i], GAMESTATE_MENU_LEVELMAP);
        assets.UnloadStageContent();
    }
    EXPECT_EQ(byState[0].size(), 3u);
    EXPECT_EQ(byState[1], byState[0]);
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 1u) << "the shared object packs went with the pass";
}

TEST_F(AssetManagerTest, EndingContentLastsAcrossCinematicsAndGoesIntoTheFinale) {
    WriteBankPak("ending.pak", {{"ending/a.anb", 1}});
    WriteBankPak("npcs_village.pak", {{"npcs/v.anb", 1}});
    WriteBankPak("npcs.pak", {{"npcs/n.anb", 1}});
    WriteBankPak("npcs_armorer.pak", {{"npcs/arm.anb", 1}});
    // These banks have kind 0, so preloading by kind would skip them. They count towards the total
    // because the ending asks for them by path.
    Write("tower_objects.pak", fixture::WritePak({{"enemies/liquidSamurai.anb", Bank(), 0, 0, 0}}));
    Write("lost_city_objects.pak", fixture::WritePak({{"enemies/bigBeetle.anb", Bank(), 0, 0, 0},
                                                       {"enemies/moleMinion.anb", Bank(), 0, 0, 0},
                                                       {"enemies/gryphonBall.anb", Bank(), 0, 0, 0},
                                                       {"objects/muzzleFlash.anb", Bank(), 0, 0, 0}}));
    AssetManager& assets = Assets();
    const int32_t resident = assets.GetLoadedAnimCount();
    qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_FLYBY_FM;
    auto world = std::make_unique<tqWorld>(nullptr, kGameStateMode_Cinematic);
    // The sum is 9. The mole minion's three are its own bank, gryphonBall and muzzleFlash.
    const int32_t ending = 4 + 1 + 1 + 3;  // the four packs' banks, the samurai, the beetle, the mole minion's three

    assets.LoadStageContent(world->m_pEnv, nullptr, nullptr);
    EXPECT_EQ(assets.m_endingContentLoaded, 1);
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + ending);
    EXPECT_EQ(assets.m_deferredTextures, 1) << "the fly-by asks for deferred textures";
    // Both the state being left and the one pending are fly-bys, so the content survives the
    // unload and the load after it must not add records.
    SetStates(GAMESTATE_CINEMA_ENDING_FLYBY_FM, GAMESTATE_CINEMA_ENDING_FLYBY_LC);
    assets.UnloadStageContent();
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + ending) << "the next cinematic keeps the ending content";

    SetStates(GAMESTATE_CINEMA_ENDING_FLYBY_LC, qzWorldManager::kNoState);
    assets.LoadStageContent(world->m_pEnv, nullptr, nullptr);
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + ending) << "preloaded once";

    // The locket state is where the ending content stops being kept: the flag is cleared and all
    // nine records go.
    SetStates(GAMESTATE_CINEMA_ENDING_FLYBY_LC, GAMESTATE_CINEMA_ENDING_LOCKET);
    assets.UnloadStageContent();
    EXPECT_EQ(assets.m_endingContentLoaded, 0);
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident);
    world.reset();
}

// A challenge's stage preloads the challenges' common pack; one the data lacks is skipped, not fatal.
TEST_F(AssetManagerTest, AChallengePreloadsItsCommonPackAndGoesOnWithoutIt) {
    AssetManager& assets = Assets();
    const int32_t resident = assets.GetLoadedAnimCount();
    qzWorldManager::s_currentState = GAMESTATE_CHALLENGE_10;
    auto world = std::make_unique<tqWorld>(nullptr, kGameStateMode_Challenge);
    assets.LoadStageContent(world->m_pEnv, nullptr, nullptr);
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident);
    // Leaving the challenge matters here: loading again for a stage whose content is still held
    // would be skipped, and the new pack would go unseen.
    SetStates(GAMESTATE_CHALLENGE_10, GAMESTATE_MENU_CHALLENGE);
    assets.UnloadStageContent();

    // The pack appears after the manager was built, so it has to be looked up when the stage loads
    // and not remembered as absent.
    WriteBankPak("challenge_global.pak", {{"challenge/a.anb", 1}});
    SetStates(GAMESTATE_CHALLENGE_10, qzWorldManager::kNoState);
    assets.LoadStageContent(world->m_pEnv, nullptr, nullptr);
    EXPECT_EQ(assets.GetLoadedAnimCount(), resident + 1);
    world.reset();
}

TEST_F(AssetManagerTest, LeavingTheTowerHubClearsThePaletteOverrideAndAlternateImages) {
    WriteBankPak("hub.pak", {{"hub/a.anb", 1}});
    Write("vorozerNPC.pak", fixture::WritePak({{"x.txt", Text("x"), 0, 0, 0}}));
    Write("towerNPC.pak", fixture::WritePak({{"y.txt", Text("y"), 0, 0, 0}}));
    AssetManager& assets = Assets();
    SetStates(GAMESTATE_TOWER_HUB, qzWorldManager::kNoState);
    assets.LoadPak("hub.pak", AssetManager::kPakGroup_Stage);
    assets.LoadStageContent(nullptr, nullptr, "hub.pak");
    // Takes the newest record, so the hub pack's bank must be the last one preloaded.
    const int32_t index = assets.GetLoadedAnimCount() - 1;
    qzAnbSpriteSet* set = assets.GetAnimRecord(index).m_AnimRef.Get();
    qzTexture palette;
    // Two pixels of four bytes each, matching the 2 by 1 size passed to Create.
    const uint8_t colours[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    palette.Create(qzTexture::kFormat_RGBA, colours, 2, 1);
    set->CreateAltImages(&palette);
    // This extra reference keeps the sprite set alive after the unload releases its record, so its
    // alternate images can still be checked.
    qzAnbSpriteSetRef held = assets.GetAnimRecord(index).m_AnimRef;
    PaletteManager::Get()->m_overrideIndex = 0;
    SetStates(GAMESTATE_TOWER_HUB, GAMESTATE_MENU_LEVELMAP);
    assets.UnloadStageContent();
    EXPECT_FALSE(held->HasAltImages()) << "no override was in force, and still the hub's alternate images go";
}

TEST_F(AssetManagerTest, TowerEatingVariantComesFromProgressAndThePreviousMapNodeByKey) {
    AssetManager& assets = Assets();
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // The fixture restores the save record but not the session's new progress bits, so this test
    // saves them and puts them back itself.
    const uint32_t newBitsBefore = SessionManager::Get()->m_newProgressBits;
    record.uProgressFlags = 0;
    assets.PickTowerEatingVariant();
    EXPECT_EQ(assets.GetTowerEatingVariant(), -1) << "no candidate";

    // Candidates in order: 0x2 -> 0, 0x10 -> 2, 0x100 -> 6. No world: the random value is 0.
    record.uProgressFlags = 0x2 | 0x10 | 0x100;
    // A wanted variant wins over the random pick, and which source names it depends on the
    // previous state. After a sepia state the map node's key decides: "ironwhale" gives 2. After
    // the level map the same node is ignored and new bit 0x100 gives 6. Without a match, the
    // random value 0 takes the first candidate, variant 0.
    const struct {
        int32_t previous;
        uint32_t node;
        uint32_t newBits;
        int32_t variant;
    } cases[] = {
        {GAMESTATE_SEPIA_INTRO, qzHashString("ironwhale"), 0, 2},
        {GAMESTATE_SEPIA_DEATH, qzHashString("Lstrandedship"), 0, 6},
        {GAMESTATE_SEPIA_SHIELD, 5, 0, 0},                         // a row index is no key: nothing wanted
        {GAMESTATE_SEPIA_INTRO, qzHashString("lostcity"), 0, 0},   // 0x8 is no candidate
        {GAMESTATE_MENU_LEVELMAP, qzHashString("ironwhale"), 0x100, 6},  // elsewhere the new progress bits
        {GAMESTATE_MENU_LEVELMAP, 0, 0, 0},
    };
    for (const auto& c : cases) {
        qzWorldManager::s_previousState = c.previous;
        record.uPreviousMapNode = c.node;
        SessionManager::Get()->m_newProgressBits = c.newBits;
        assets.PickTowerEatingVariant();
        EXPECT_EQ(assets.GetTowerEatingVariant(), c.variant) << "after state " << c.previous << ", node " << c.node;
    }
    assets.m_forceReload = 1;
    // The same state and node as the first row, which gave 2. The forced reload is the one thing
    // changed.
    qzWorldManager::s_previousState = GAMESTATE_SEPIA_INTRO;
    record.uPreviousMapNode = qzHashString("ironwhale");
    assets.PickTowerEatingVariant();
    EXPECT_EQ(assets.GetTowerEatingVariant(), 0) << "a forced reload keeps the random pick";
    SessionManager::Get()->m_newProgressBits = newBitsBefore;
}

TEST_F(AssetManagerTest, SepiaOverrideFollowsTheStageAndTheStateBeforeTheDeathTally) {
    // Called just to construct the manager; the function under test is static.
    Assets();
    PaletteManager* palettes = PaletteManager::Get();
    // For the death tally the previous state decides, so the tally keeps the look of the stage the
    // player died in for the first two such rows. The last row differs: CHALLENGE_SHIELDSPQ is
    // sepia as a stage but not in the tally after it.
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
        // Cleared for each row, so an override left by an earlier row cannot make a later one
        // pass.
        palettes->ClearOverride();
        qzWorldManager::s_previousState = c.previous;
        AssetManager::ApplyStagePaletteOverride(c.state);
        EXPECT_EQ(palettes->IsOverrideActive(), c.sepia) << "state " << c.state << " after " << c.previous;
    }
    palettes->ClearOverride();
    // SEPIA_INTRO turned the override on in the first row, so its absence here is due to the code.
    // The code is switched off again because the session outlives the test.
    SessionManager::Get()->SetNameCode(234, true);
    AssetManager::ApplyStagePaletteOverride(GAMESTATE_SEPIA_INTRO);
    EXPECT_FALSE(palettes->IsOverrideActive()) << "name code 234 keeps every state in colour";
    SessionManager::Get()->SetNameCode(234, false);
}
