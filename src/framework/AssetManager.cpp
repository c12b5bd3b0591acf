#include "framework/AssetManager.h"

#include "qzFilePak.h"
#include "qzHashString.h"

namespace {
qzList<qzResource> s_pakCache[kResourceBuckets];
constexpr const char* kGlobalPakName = "global.pak";
}  // namespace

AssetHandle::~AssetHandle() { qzFilePak::Unload(m_pak); }

AssetRef AssetManager::GetAsset(const char* path) {
    const uint32_t hash = qzHashString(path);
    if (qzResource* cached = qzResource::Find(s_pakCache, hash)) return AssetRef(static_cast<AssetHandle*>(cached));
    auto* handle = new AssetHandle(hash);
    handle->m_pak = qzFilePak::Load(path);
    handle->LinkInto(s_pakCache);
    return AssetRef(handle);
}

uint32_t AssetManager::GetCachedPakCount() {
    uint32_t count = 0;
    for (const qzList<qzResource>& bucket : s_pakCache) count += bucket.GetSize();
    return count;
}

AssetManager::AssetManager() { LoadPak(kGlobalPakName, kPakGroup_Global); }

AssetManager::~AssetManager() {
    for (int32_t index = kMaxPaks - 1; index >= 0; --index) AssetHandle::Release(m_paks[index].m_pak);
}

void AssetManager::LoadPak(const char* name, int32_t group) {
    const uint32_t hash = qzHashString(name);
    if (FindPak(hash)) return;
    PakRecord& record = m_paks[m_loadedPakCount];
    record.m_nameHash = hash;
    record.m_group = group;
    record.m_pak = GetAsset(name);
    ++m_loadedPakCount;
    QZ_ASSERT(m_loadedPakCount < kMaxPaks);
}

void AssetManager::UnloadPak(const char* name) {
    const uint32_t hash = qzHashString(name);
    for (int32_t index = 0; index < m_loadedPakCount; ++index) {
        if (m_paks[index].m_nameHash == hash) {
            RemovePakAt(index);
            return;
        }
    }
}

AssetManager::PakRecord* AssetManager::FindPak(uint32_t nameHash) {
    for (int32_t index = 0; index < m_loadedPakCount; ++index) {
        if (m_paks[index].m_nameHash == nameHash) return &m_paks[index];
    }
    return nullptr;
}

void AssetManager::UnloadStagePaks() {
    for (int32_t index = 0; index < m_loadedPakCount;) {
        if (m_paks[index].m_group == kPakGroup_Stage) RemovePakAt(index);  // the last record now sits here
        else ++index;
    }
}

void AssetManager::RemovePakAt(int32_t index) {
    PakRecord& last = m_paks[m_loadedPakCount - 1];
    if (index != m_loadedPakCount - 1) {
        PakRecord& gap = m_paks[index];
        gap.m_nameHash = last.m_nameHash;
        gap.m_group = last.m_group;
        AssetHandle::Assign(gap.m_pak, last.m_pak);
    }
    last.m_nameHash = 0;
    last.m_group = 0;
    AssetHandle::Release(last.m_pak);
    --m_loadedPakCount;
}
