/*
 * Keeps packs in memory through counted references over one process-wide cache. A request hashes
 * the path and takes the cached handle, or loads the pack and links a new handle in. The manager
 * adds holds of its own: a table whose used records stay together at the front, and a set of
 * shared slots. The global pack is loaded before the palette manager is created, and the palette
 * manager is deleted before those holds are dropped.
 */
#include "framework/AssetManager.h"

#include "framework/GameState.h"
#include "framework/PaletteManager.h"
#include "framework/SessionManager.h"
#include "qzFilePak.h"
#include "qzHashString.h"
#include "qzWorldManager.h"

namespace {
qzList<qzResource> s_pakCache[kResourceBuckets];
constexpr const char* kGlobalPakName = "global.pak";
constexpr uint32_t kNameCode_NoSepia = 234;
const char* const kSharedPakNames[AssetManager::kSharedPakCount] = {
    "zavodudov_objects.pak",       "village_of_death_objects.pak",    "strandedShip_objects.pak",
    "tower_objects.pak",           "alchemy_lab_objects.pak",         "clockwork_tower_objects.pak",
    "flying_machine_objects.pak",  "iron_whale_objects.pak",          "lost_city_objects.pak",
    "plainsOfPassage_objects.pak", "village_of_death_objects_v2.pak", "flying_machine_objects_v2.pak",
    "iron_whale_objects_v2.pak",
};
}  // namespace

AssetHandle::~AssetHandle() { qzFilePak::Unload(m_pak); }

AssetRef AssetManager::GetAsset(const char* path) {
    const uint32_t hash = qzHashString(path);
    if (qzResource* cached = qzResource::Find(s_pakCache, hash)) return AssetRef(static_cast<AssetHandle*>(cached));
    auto* handle = new AssetHandle(hash);
    handle->m_pak = qzFilePak::Load(path);
    // Linked once m_pak is set, so a handle found in the cache already carries its pack.
    handle->LinkInto(s_pakCache);
    return AssetRef(handle);
}

uint32_t AssetManager::GetCachedPakCount() {
    uint32_t count = 0;
    for (const qzList<qzResource>& bucket : s_pakCache) count += bucket.GetSize();
    return count;
}

AssetManager::AssetManager() {
    LoadPak(kGlobalPakName, kPakGroup_Global);
    new PaletteManager();
}

AssetManager::~AssetManager() {
    delete PaletteManager::GetIfExists();
    for (AssetRef& shared : m_sharedPaks) AssetHandle::Release(shared);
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

// The pointer aims into m_paks, so it is good only until a removal, which may move another record
// into that place.
AssetManager::PakRecord* AssetManager::FindPak(uint32_t nameHash) {
    for (int32_t index = 0; index < m_loadedPakCount; ++index) {
        if (m_paks[index].m_nameHash == nameHash) return &m_paks[index];
    }
    return nullptr;
}

void AssetManager::UnloadStagePaks() {
    // A removal leaves index where it is, so the record moved in is tested too. With groups 0, 1,
    // 1 the loop removes at index 1 twice and ends with a count of 1.
    for (int32_t index = 0; index < m_loadedPakCount;) {
        if (m_paks[index].m_group == kPakGroup_Stage) RemovePakAt(index);  // the last record now sits here
        else ++index;
    }
}

void AssetManager::LoadSharedPak(int32_t index) {
    QZ_ASSERT(index >= 0 && index < kSharedPakCount);
    if (!m_sharedPaks[index]) m_sharedPaks[index] = GetAsset(kSharedPakNames[index]);
}

uint8_t AssetManager::s_stageListChanged = 0;

void AssetManager::ApplyStagePaletteOverride(int32_t state) {
    bool sepia = false;
    switch (state) {
    case GAMESTATE_SEPIA_INTRO:
    case GAMESTATE_SEPIA_SHIELD:
    case GAMESTATE_SEPIA_DEATH:
    case GAMESTATE_SEPIA_POST:
    case GAMESTATE_CHALLENGE_37:
    case GAMESTATE_CHALLENGE_SHIELDSPQ:
        sepia = true;
        break;
    // The tally goes by the state before it. The range test relies on the sepia states lying
    // between INTRO and POST in the enum.
    case GAMESTATE_MENU_DEATHTALLY: {
        const int32_t previous = qzWorldManager::s_previousState;
        sepia = (previous >= GAMESTATE_SEPIA_INTRO && previous <= GAMESTATE_SEPIA_POST) ||
                previous == GAMESTATE_CHALLENGE_37;
        break;
    }
    default:
        break;
    }
    // The override is only switched on here; for other states it is left as it was.
    if (sepia && !SessionManager::Get()->IsNameCodeActive(kNameCode_NoSepia)) PaletteManager::Get()->SetSepiaOverride();
}

void AssetManager::RemovePakAt(int32_t index) {
    PakRecord& last = m_paks[m_loadedPakCount - 1];
    // When the removed record is itself the last, there is nothing to move and clearing it is
    // enough.
    if (index != m_loadedPakCount - 1) {
        PakRecord& gap = m_paks[index];
        gap.m_nameHash = last.m_nameHash;
        gap.m_group = last.m_group;
        AssetHandle::Assign(gap.m_pak, last.m_pak);
    }
    last.m_nameHash = 0;
    last.m_group = 0;
    // After a move the gap holds its own reference, so this release does not unload the moved
    // pack.
    AssetHandle::Release(last.m_pak);
    --m_loadedPakCount;
}
