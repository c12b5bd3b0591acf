#pragma once
// What stays in memory: the pack cache (every ".pak" is opened through AssetManager::GetAsset, and the same
// pack requested twice is loaded once) and the table of resident packs.
#include "qzResource.h"
#include "qzSingleton.h"

class qzFilePak;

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

class AssetManager : public qzSingleton<AssetManager> {
public:
    // One slot is never usable: adding the sixteenth pack is fatal.
    static constexpr int32_t kMaxPaks = 16;
    static constexpr int32_t kSharedPakCount = 13;
    // Pak-table groups: the global pack stays for the whole run; screen and stage packs go together.
    enum : int32_t { kPakGroup_Global = 0, kPakGroup_Stage = 1 };

    struct PakRecord {
        uint32_t m_nameHash = 0;
        int32_t m_group = 0;
        AssetRef m_pak;
    };

    AssetManager();
    ~AssetManager();

    // A new reference to the pack of that path: cached, or loaded now (a missing or damaged pack is fatal).
    // Usable before and after the manager exists.
    static AssetRef GetAsset(const char* path);
    // Packs in the cache, for tests and the console.
    static uint32_t GetCachedPakCount();

    // A resident name keeps its record and group; no second reference is taken.
    void LoadPak(const char* name, int32_t group);
    // The last record moves into the gap.
    void UnloadPak(const char* name);
    PakRecord* FindPak(uint32_t nameHash);
    void UnloadStagePaks();
    // Holds a stage's shared object pack (0 to 12) until the manager goes; a held slot stays as it is.
    void LoadSharedPak(int32_t index);
    const AssetRef& GetSharedPak(int32_t index) const { return m_sharedPaks[index]; }

    // The sepia tint of the sepia-tower stages, and of the death tally after them.
    static void ApplyStagePaletteOverride(int32_t state);
    // Forgets the stage content list, so the next stage loads its content anew.
    static void ResetStageList() { s_stageListChanged = 0; }
    static uint8_t s_stageListChanged;
    int32_t GetLoadedPakCount() const { return m_loadedPakCount; }
    const PakRecord& GetPakRecord(int32_t index) const { return m_paks[index]; }

private:
    void RemovePakAt(int32_t index);

    PakRecord m_paks[kMaxPaks];
    AssetRef m_sharedPaks[kSharedPakCount];
    int32_t m_loadedPakCount = 0;
};
