#pragma once
// What stays in memory: the pack cache (every ".pak" is opened through AssetManager::GetAsset, and the same
// pack requested twice is loaded once), the table of resident packs, and the preloaded animations (a bank and
// its sprite set, held so that objects created during play find them cached). Everything is loaded at state
// switches: what every screen needs at construction, a stage's whole content in one pass when it is set up.
#include <cstdint>
#include <initializer_list>

#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzResource.h"
#include "qzSingleton.h"
#include "qzStringTable.h"

class qzEnv;
class qzFilePak;
class qzLevel;
class qzTexture;

// A cached pack. Its last release unloads the pack; a reader still serving one of its entries in place keeps
// the pack's bytes until that reader lets go.
class AssetHandle : public qzResource {
public:
    explicit AssetHandle(uint32_t nameHash) : qzResource(nameHash) {}
    ~AssetHandle() override;

    qzFilePak* GetPak() const { return m_pak; }

    // Drops one reference; the holder's handle becomes empty.
    static void Release(qzResourceRef<AssetHandle>& reference) { reference.Reset(); }
    // Takes a reference to the source's record first, then drops the target's old one.
    static void Assign(qzResourceRef<AssetHandle>& target, const qzResourceRef<AssetHandle>& source) { target = source; }

    qzFilePak* m_pak = nullptr;
};

using AssetRef = qzResourceRef<AssetHandle>;

// One entry of a pack as the preloading sees it.
struct PakEntryInfo {
    uint32_t m_index;
    const char* m_path;
    uint32_t m_pathHash;
    int32_t m_preloadKind;  // 0 and -1: never preloaded
};

class AssetManager : public qzSingleton<AssetManager> {
public:
    static constexpr int32_t kMaxPaks = 16;
    static constexpr int32_t kPreloadedAnims = 512;
    static constexpr int32_t kSharedPakCount = 13;
    static constexpr int32_t kStringTables = 12;
    static constexpr int32_t kTowerEatingVariants = 8;
    // Pak-table groups: the global pack stays for the whole run; screen and stage packs go together.
    enum : int32_t { kPakGroup_Global = 0, kPakGroup_Stage = 1 };
    // Anim-record groups; a record of group 0 is free.
    enum : int32_t { kAnimGroup_Free = 0, kAnimGroup_Resident = 1, kAnimGroup_Stage = 2, kAnimGroup_Ending = 3 };
    // Preload kinds of pack entries.
    enum : int32_t {
        kPreload_None = 0,
        kPreload_Never = -1,
        kPreload_BodySwap = -2,          // only a variant some player shows
        kPreload_BodySwapDeferred = -3,  // the same, with deferred textures while those are asked for
        kPreload_Layer7Palette = 3,
        kPreload_Layer6Palette = 4,
    };

    struct PakRecord {
        uint32_t m_nameHash = 0;
        int32_t m_group = 0;
        AssetRef m_pak;
    };
    struct AnimRecord {
        qzAnbBankRef m_bank;
        qzAnbSpriteSetRef m_AnimRef;
        int32_t m_group = kAnimGroup_Free;
    };
    // The look a player's content was loaded for.
    struct BodySwapRecord {
        int32_t m_playerType = 0;
        int32_t m_character = 0;
        int32_t m_variant = 0;
        uint8_t m_figureChallenge = 0;
    };

    AssetManager();
    ~AssetManager();

    // A new reference to the pack of that path: cached, or loaded now (a missing or damaged pack is fatal).
    // Usable before and after the manager exists.
    static AssetRef GetAsset(const char* path);
    // Packs in the cache, for tests and the console.
    static uint32_t GetCachedPakCount();
    // Visits every entry of a pack in entry order.
    template <typename Visit>
    static void ForEachPakEntry(const qzFilePak* pack, Visit visit);

    // A resident name keeps its record and group; no second reference is taken.
    void LoadPak(const char* name, int32_t group);
    // The last record moves into the gap.
    void UnloadPak(const char* name);
    PakRecord* FindPak(uint32_t nameHash);
    void UnloadStagePaks();
    // Holds a stage's shared object pack (0 to 12) until the content pass ends; a held slot stays as it is.
    void LoadSharedPak(int32_t index);
    const AssetRef& GetSharedPak(int32_t index) const { return m_sharedPaks[index]; }

    // Acquires the bank and sprite set of the path into the next anim record (palette null: the bank's own).
    void PreloadAnim(int32_t group, const char* path, qzTexture* palette, int32_t kind);
    // Preloads every entry of the pack whose kind asks for it; kinds 3 and 4 take the palette of layer 7 or 6
    // of the environment's layer manager.
    void PreloadPakAnims(const qzFilePak* pack, int32_t group, const qzEnv* environment);
    // Drops the records of the group; they must be the last used ones.
    void ReleaseAnimGroup(int32_t group);

    // The stage's content, called by the gameplay environment's level set-up (and the level map); the stage
    // pack is removed from the table once its animations are held.
    void LoadStageContent(const qzEnv* environment, const qzLevel* level, const char* stagePakName);
    // During a state switch: keeps everything for the death tally and for the same stage again.
    void UnloadStageContent();
    void LoadStateContent(int32_t state);
    void LoadObjectTypeContent(int32_t objectType, int32_t group);
    // The tower hub's eating variant from the campaign's progress: 0 to 7, or -1 for none.
    void PickTowerEatingVariant();
    bool UpdateBodySwapState();
    void CommitBodySwapState();

    // The sepia tint of the sepia-tower stages, and of the death tally after them.
    static void ApplyStagePaletteOverride(int32_t state);
    // The menu world's name for taking the current body-swap state as the one content is loaded for.
    // Without a manager (nothing booted) no content is loaded, so there is nothing to commit.
    static void ResetStageList() {
        if (AssetManager* assets = GetIfExists()) {
            assets->UpdateBodySwapState();
            assets->CommitBodySwapState();
        }
    }

    int32_t GetLoadedPakCount() const { return m_loadedPakCount; }
    const PakRecord& GetPakRecord(int32_t index) const { return m_paks[index]; }
    int32_t GetLoadedAnimCount() const { return m_loadedAnimCount; }
    const AnimRecord& GetAnimRecord(int32_t index) const { return m_loadedAnims[index]; }
    int32_t GetContentState() const { return m_contentState; }
    int32_t GetTowerEatingVariant() const { return m_towerEatingVariant; }
    static const char* GetTowerEatingPath(int32_t variant);
    const qzStringTableRef& GetStringTable(int32_t slot) const { return m_stringTables[slot]; }

    uint8_t m_deferredTextures = 0;
    uint8_t m_endingContentLoaded = 0;
    uint8_t m_bodySwapChanged = 0;
    // Set by an NPC behaviour: the next stage content pass is a full one even for the same stage.
    uint8_t m_forceReload = 0;
    // When 0, preloads of kinds -2 and -3 skip the body-swap test.
    uint8_t m_bodySwapFilter = 1;
    BodySwapRecord m_rememberedBodySwap[2] = {{-1, 0, 0, 0}, {-1, 0, 0, 0}};
    BodySwapRecord m_currentBodySwap[2];

private:
    void LoadFonts();
    void RemovePakAt(int32_t index);
    void PreloadPath(int32_t group, const char* path) { PreloadAnim(group, path, nullptr, kPreload_None); }
    // A temporary pack: held while the paths are preloaded, dropped at once.
    void PreloadFromPak(int32_t group, const char* pakName, std::initializer_list<const char*> paths);
    void PreloadAllOf(int32_t group, const char* pakName);
    void LoadEndingContent();
    // The palette of the layer's first batch.
    static qzTexture* LayerPalette(const qzEnv* environment, int32_t layer);

    qzStringTableRef m_stringTables[kStringTables];
    PakRecord m_paks[kMaxPaks];
    AnimRecord m_loadedAnims[kPreloadedAnims];
    AssetRef m_sharedPaks[kSharedPakCount];
    int32_t m_loadedPakCount = 0;
    int32_t m_loadedAnimCount = 0;
    int32_t m_contentState = -1;
    int32_t m_towerEatingVariant = -1;
};

#include "qzFilePak.h"

template <typename Visit>
void AssetManager::ForEachPakEntry(const qzFilePak* pack, Visit visit) {
    for (uint32_t i = 0; i < pack->GetEntryCount(); ++i) {
        visit(PakEntryInfo{i, pack->GetEntryPath(i), qzFilePak::EntryHash(pack->GetEntry(i)), pack->GetEntryPreloadKind(i)});
    }
}
