#pragma once
// What stays in memory. For now the pack cache: every ".pak" is opened through AssetManager::GetAsset, and
// the same pack requested twice is loaded once.
#include "qzResource.h"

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

class AssetManager {
public:
    // A new reference to the pack of that path: cached, or loaded now (a missing or damaged pack is fatal).
    // Usable before and after the manager exists.
    static AssetRef GetAsset(const char* path);
    // Packs in the cache, for tests and the console.
    static uint32_t GetCachedPakCount();
};
