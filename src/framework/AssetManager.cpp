#include "framework/AssetManager.h"

#include "qzFilePak.h"
#include "qzHashString.h"

namespace {
qzList<qzResource> s_pakCache[kResourceBuckets];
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
