/*
 * Decides which packs and animations stay in memory, and changes that set at state switches. Packs
 * are shared through a cache keyed by name hash, with the manager, its pack table and temporary
 * loads each holding counted references. The constructor loads the resident animations; after that
 * UnloadStageContent drops what the pending state does not need and LoadStageContent fills the
 * table again. Both skip their work by comparing the state with m_contentState, unless the
 * body-swap look changed or m_forceReload is set. Animation records are used like a stack, with
 * resident ones at the bottom, then ending, then stage.
 */
#include "media/AssetManager.h"

#include <cstring>

#include "save/BodySwap.h"
#include "media/DialogueManager.h"
#include "tables/Installation.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/LevelMapStageTable.h"
#include "qzEnv.h"
#include "qzFilePak.h"
#include "qzFont.h"
#include "qzHashString.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPlatform.h"
#include "qzWorldManager.h"

namespace {
// Lives outside the manager so that GetAsset works without one. A lookup compares name hashes, so
// two names with the same hash would share one pack.
qzList<qzResource> s_pakCache[kResourceBuckets];
constexpr const char* kGlobalPakName = "global.pak";
constexpr uint32_t kNameCode_NoSepia = 234;
// The position is the index given to LoadSharedPak, and the enum below names some of those
// positions: kShared_Tower is 3, "tower_objects.pak". A new name belongs at the end, with
// kSharedPakCount raised, or the enum values shift off their packs.
const char* const kSharedPakNames[AssetManager::kSharedPakCount] = {
    "zavodudov_objects.pak",       "village_of_death_objects.pak",    "strandedShip_objects.pak",
    "tower_objects.pak",           "alchemy_lab_objects.pak",         "clockwork_tower_objects.pak",
    "flying_machine_objects.pak",  "iron_whale_objects.pak",          "lost_city_objects.pak",
    "plainsOfPassage_objects.pak", "village_of_death_objects_v2.pak", "flying_machine_objects_v2.pak",
    "iron_whale_objects_v2.pak",
};
enum : int32_t {
    kShared_VillageOfDeath = 1,
    kShared_Tower = 3,
    kShared_ClockworkTower = 5,
    kShared_FlyingMachine = 6,
    kShared_LostCity = 8,
    kShared_VillageOfDeathV2 = 10,
    kShared_FlyingMachineV2 = 11,
};
// The position is the slot given to GetStringTable. Five of the kStringTables slots are filled;
// slots 5 to 11 stay empty.
const char* const kStringTablePaths[] = {"dialogue/dialogue.stb", "dialogue/speakers.stb", "dialogue/passerby.stb",
                                         "menus/credits.stb", "menus/menus.stb"};
const char* const kResidentFonts[] = {"fonts/pressStart_8.fnt", "fonts/04b_03_10.fnt", "fonts/pixelCyr_7.fnt"};
const char* const kTowerEatingPaths[AssetManager::kTowerEatingVariants] = {
    "enemies/kingOstrelEating.anb",     "enemies/moleOstrelEating.anb",      "enemies/treasureOstrelEating.anb",
    "enemies/plagueOstrelEating.anb",   "enemies/tinkerOstrelEating.anb",    "enemies/propellerOstrelEating.anb",
    "enemies/polarOstrelEating.anb",    "enemies/superSkeletonEating.anb",
};
// Progress bits of the stages whose boss can be seen eating at the tower hub, in candidate order.
constexpr struct {
    // Tested against the save's uProgressFlags, and compared whole with the bit of the stage just
    // played.
    uint32_t bit;
    // Index into kTowerEatingPaths.
    int32_t variant;
} kTowerEatingCandidates[] = {{0x2, 0}, {0x8, 1}, {0x10, 2}, {0x20, 3}, {0x40, 4}, {0x4, 5}, {0x100, 6}, {0x80, 7}};
// The layers whose palettes the preload kinds 3 and 4 take.
constexpr int32_t kLayer7 = 7;
constexpr int32_t kLayer6 = 6;
// The body-swap characters of the heroes that have one.
constexpr int32_t kCharacterOfPlayerType[] = {0, 3, 6, 5};

// Read from the active save record at each call, so content follows a change of save slot without
// any copy kept here.
int32_t CurrentPlayerType() { return int32_t(SaveManager::Get()->GetActiveRecord().uPlayerType); }

// The cinematic states that do without the ending group: LoadStageContent does not load it for
// them, and UnloadStageContent drops it on the way into them.
bool IsFinaleState(int32_t state) {
    return state == GAMESTATE_SEPIA_POST || state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST ||
           state == GAMESTATE_CINEMA_ENDING_LOCKET;
}

// Gives -1 when there is no world, which matches neither the cinematic nor the challenge mode, so
// LoadStageContent then loads neither kind of extra content.
int32_t WorldMode() {
    const tqWorld* world = tqWorld::GetIfExists();
    return world ? world->GetMode() : -1;
}
}  // namespace

AssetHandle::~AssetHandle() { qzFilePak::Unload(m_pak); }

AssetRef AssetManager::GetAsset(const char* path) {
    const uint32_t hash = qzHashString(path);
    // The cached record gains a reference through the returned handle, so the pack stays until the
    // last holder lets go.
    if (qzResource* cached = qzResource::Find(s_pakCache, hash)) return AssetRef(static_cast<AssetHandle*>(cached));
    auto* handle = new AssetHandle(hash);
    handle->m_pak = qzFilePak::Load(path);
    // Linked only once m_pak is set, so a lookup cannot return a handle that has no pack yet.
    handle->LinkInto(s_pakCache);
    return AssetRef(handle);
}

uint32_t AssetManager::GetCachedPakCount() {
    uint32_t count = 0;
    for (const qzList<qzResource>& bucket : s_pakCache) count += bucket.GetSize();
    return count;
}

AssetManager::AssetManager() {
    // Loaded first, so it takes record 0. RemovePakAt moves only the last record, so this one
    // keeps its place, and the destructor, going backwards, releases it last.
    LoadPak(kGlobalPakName, kPakGroup_Global);
    // The pointer is not kept: the object is reached through its singleton access, and the
    // destructor deletes it through GetIfExists.
    new PaletteManager();
    for (size_t slot = 0; slot < sizeof(kStringTablePaths) / sizeof(kStringTablePaths[0]); ++slot) {
        qzStringTable::Acquire(kStringTablePaths[slot], m_stringTables[slot]);
    }
    // The alternates are registered before the fonts themselves are requested a few lines below.
    LoadFonts();
    PreloadAllOf(kAnimGroup_Resident, "global_vram.pak");
    for (const char* font : kResidentFonts) qzFont::Get(font);
    m_deferredTextures = 0;
    DialogueManager::Get();
    PreloadAllOf(kAnimGroup_Resident, "global_free.pak");

    // With the filter off, every body-swap variant in the player packs is loaded, whatever the
    // players show now. These records are resident, so a later change of look finds its variant
    // already held. The filter goes back on below for stage content.
    m_bodySwapFilter = 0;
    PreloadAllOf(kAnimGroup_Resident, "tolvinPlayer.pak");
    if (Installation::HasReaperCampaign()) {
        PreloadAllOf(kAnimGroup_Resident, "vorozerPlayer.pak");
        PreloadAllOf(kAnimGroup_Resident, "vorozerPlayerCampaign.pak");
    }
    if (Installation::HasAlchemistCampaign()) {
        PreloadAllOf(kAnimGroup_Resident, "plaguePlayer.pak");
        PreloadAllOf(kAnimGroup_Resident, "plaguePlayerCampaign.pak");
    }
    if (Installation::HasReaperCampaign()) PreloadAllOf(kAnimGroup_Resident, "kingVorozerCampaign.pak");
    m_bodySwapFilter = 1;
    // No state's content is held yet, so the first LoadStageContent for a stage cannot take the
    // early exit.
    m_contentState = -1;
}

AssetManager::~AssetManager() {
    // Walks the whole table, free records included; resetting an empty reference does nothing.
    // Animations go first, then the dialogue and palettes, then string tables, and the packs last.
    for (AnimRecord& record : m_loadedAnims) {
        record.m_bank.Reset();
        record.m_AnimRef.Reset();
    }
    DialogueManager::Get().Close();
    delete PaletteManager::GetIfExists();
    for (qzStringTableRef& table : m_stringTables) table.Reset();
    for (AssetRef& shared : m_sharedPaks) AssetHandle::Release(shared);
    for (int32_t index = kMaxPaks - 1; index >= 0; --index) AssetHandle::Release(m_paks[index].m_pak);
}

void AssetManager::LoadFonts() {
    const qzPlatform& platform = qzPlatform::Get();
    if (platform.IsLanguageOffered(kLanguage_JapaneseKanji)) {
        qzFont::AddAlternate("fonts/pressStart_8.fnt", "fonts/kanji_12.fnt", kLanguage_JapaneseKanji);
    }
    if (platform.IsLanguageOffered(kLanguage_Russian)) {
        qzFont::AddAlternate("fonts/04b_03_10.fnt", "fonts/pixelCyr_7.fnt", kLanguage_Russian);
    }
}

// The whole table is usable: the check comes before the record is written.
void AssetManager::LoadPak(const char* name, int32_t group) {
    // Only the hash is stored, so FindPak and UnloadPak hash the name again to find the record.
    const uint32_t hash = qzHashString(name);
    if (FindPak(hash)) return;
    QZ_ASSERT(m_loadedPakCount < kMaxPaks);
    PakRecord& record = m_paks[m_loadedPakCount];
    record.m_nameHash = hash;
    record.m_group = group;
    record.m_pak = GetAsset(name);
    ++m_loadedPakCount;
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

// Removal fills the gap with the last record, so the index advances only when nothing was removed.
// With groups 0, 1, 1 the record at 1 goes, the former record 2 moves to 1 and is tested there,
// and one record is left.
void AssetManager::UnloadStagePaks() {
    for (int32_t index = 0; index < m_loadedPakCount;) {
        if (m_paks[index].m_group == kPakGroup_Stage) RemovePakAt(index);  // the last record now sits here
        else ++index;
    }
}

void AssetManager::LoadSharedPak(int32_t index) {
    QZ_ASSERT(index >= 0 && index < kSharedPakCount);
    // A slot already held is left alone, so several rows can ask for the same pack in one pass.
    // GetAsset treats a pack that is absent as fatal, unlike PreloadFromPak and PreloadAllOf,
    // which log and go on.
    if (!m_sharedPaks[index]) m_sharedPaks[index] = GetAsset(kSharedPakNames[index]);
}

// Keeps the used records packed in 0 to m_loadedPakCount - 1, which FindPak relies on, but does
// not keep their order. Removing index 1 of 4 copies record 3 into 1, empties record 3 and leaves
// a count of 3. A pointer from FindPak may therefore name another pack after a removal.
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

// The whole table is usable: the check comes before the record is written.
void AssetManager::PreloadAnim(int32_t group, const char* path, qzTexture* palette, int32_t kind) {
    // Only kinds -2 and -3 are subject to the filter. PreloadPath passes kPreload_None, so paths
    // named in code are loaded unconditionally.
    const bool bodySwapKind = kind == kPreload_BodySwap || kind == kPreload_BodySwapDeferred;
    if (bodySwapKind && m_bodySwapFilter) {
        bool shown = false;
        for (uint32_t player = 0; player < 2 && !shown; ++player) {
            // The path is wanted when remapping it for a player gives the same path back, which
            // means that player's current look uses exactly this variant. One match is enough, so
            // the loop stops there; a null result counts as no match.
            const char* variant = BodySwap::RemapAnyVariantPath(path, player);
            shown = variant && strcmp(variant, path) == 0;
        }
        if (!shown) return;  // a variant that no player shows
    }
    QZ_ASSERT(m_loadedAnimCount < kPreloadedAnims);
    // m_loadedAnimCount is also the index of the next free record. A group released from the
    // middle of the table would leave it pointing at a record in use, and this check would stop
    // the program.
    QZ_ASSERT_TEXT(!m_loadedAnims[m_loadedAnimCount].m_AnimRef, "m_loadedAnims[m_loadedAnimCount].m_AnimRef == NULL");
    AnimRecord& record = m_loadedAnims[m_loadedAnimCount];
    record.m_group = group;
    // Textures are deferred only for kind -3, and only while m_deferredTextures is set.
    const qzAnbSpriteSet::PaletteRequest request{palette, kind == kPreload_BodySwapDeferred && m_deferredTextures};
    record.m_bank = qzAnbBank::Acquire(path);
    record.m_AnimRef = qzAnbSpriteSet::Acquire(path, &request);
    // Each call takes a record, even for a path already held: two object types that name the same
    // animation use two of the 512.
    ++m_loadedAnimCount;
}

qzTexture* AssetManager::LayerPalette(const qzEnv* environment, int32_t layer) {
    // The layer manager must exist and be set up before a pack with kind 3 or 4 entries is
    // preloaded with an environment.
    const qzLayerManager* layers = environment->GetLayerManager();
    QZ_ASSERT(layers);
    QZ_ASSERT(layers->m_setup);
    return const_cast<qzTexture*>(layers->GetLayerPalette(layer));
}

void AssetManager::PreloadPakAnims(const qzFilePak* pack, int32_t group, const qzEnv* environment) {
    ForEachPakEntry(pack, [&](const PakEntryInfo& entry) {
        // Without an environment, kinds 3 and 4 fall through to the last branch and load with a
        // null palette; that is how PreloadAllOf treats them. The last test lets through 1 and up
        // and -2 and down, so 0 and -1 load nothing.
        if (entry.m_preloadKind == kPreload_Layer6Palette && environment) {
            PreloadAnim(group, entry.m_path, LayerPalette(environment, kLayer6), entry.m_preloadKind);
        } else if (entry.m_preloadKind == kPreload_Layer7Palette && environment) {
            PreloadAnim(group, entry.m_path, LayerPalette(environment, kLayer7), entry.m_preloadKind);
        } else if (entry.m_preloadKind >= 1 || entry.m_preloadKind <= kPreload_BodySwap) {
            PreloadAnim(group, entry.m_path, nullptr, entry.m_preloadKind);
        }
    });
}

void AssetManager::ReleaseAnimGroup(int32_t group) {
    for (AnimRecord& record : m_loadedAnims) {
        // The used records have no holes, so the first free one ends the walk. With 3 resident and
        // 2 stage records, releasing the stage group clears records 3 and 4 and leaves a count of
        // 3, the next free index.
        if (record.m_group == kAnimGroup_Free) break;
        if (record.m_group != group) continue;
        record.m_bank.Reset();
        record.m_AnimRef.Reset();
        record.m_group = kAnimGroup_Free;
        --m_loadedAnimCount;
    }
}

void AssetManager::PreloadFromPak(int32_t group, const char* pakName, std::initializer_list<const char*> paths) {
    // As in PreloadAllOf: the paths are the pack's, and opening a pack the data lacks stops the program.
    if (!qzFileReader::IsInData(pakName)) {
        qzLog("No pack \"%s\" in the data\n", pakName);
        return;
    }
    // Keeps the pack open while its paths are looked up and preloaded. The reference ends with
    // this method; the animations stay through their own records.
    AssetRef pack = GetAsset(pakName);
    for (const char* path : paths) {
        if (qzFileReader::IsInData(path)) PreloadPath(group, path);
        else qzLog("No \"%s\" in the pack \"%s\"\n", path, pakName);
    }
}

void AssetManager::PreloadAllOf(int32_t group, const char* pakName) {
    // Opening a pack the data lacks stops the program: it is skipped, and said.
    if (!qzFileReader::IsInData(pakName)) {
        qzLog("No pack \"%s\" in the data\n", pakName);
        return;
    }
    AssetRef pack = GetAsset(pakName);
    PreloadPakAnims(pack->GetPak(), group, nullptr);
}

// Works out each player's current look and compares it with the last committed one. The remembered
// player type starts at -1, which no computed value equals, so a change is reported until the
// first CommitBodySwapState. The character is left out of the comparison because it follows from
// the player type.
bool AssetManager::UpdateBodySwapState() {
    const int32_t playerType = CurrentPlayerType();
    // The range guards the index into kCharacterOfPlayerType, which has four entries. A hero added
    // beyond PLAYERTYPE_KING needs an entry there and a wider range here; until then it is treated
    // as type 0, character 0.
    const bool hasCharacter = playerType >= PLAYERTYPE_PLAGUE && playerType <= PLAYERTYPE_KING;
    const int32_t state = qzWorldManager::s_currentState;
    // Relies on the figure challenges being consecutive in the state enum.
    const uint8_t figure = state >= GAMESTATE_CHALLENGE_FIGURE_1 && state <= GAMESTATE_CHALLENGE_FIGURE_COOP_5;
    bool changed = false;
    for (uint32_t player = 0; player < 2; ++player) {
        BodySwapRecord& current = m_currentBodySwap[player];
        current.m_playerType = hasCharacter ? playerType : 0;
        current.m_character = hasCharacter ? kCharacterOfPlayerType[playerType] : 0;
        current.m_variant = BodySwap::GetVariant(player, uint32_t(current.m_character));
        current.m_figureChallenge = figure;
        const BodySwapRecord& remembered = m_rememberedBodySwap[player];
        changed = changed || current.m_playerType != remembered.m_playerType ||
                  current.m_variant != remembered.m_variant || current.m_figureChallenge != remembered.m_figureChallenge;
    }
    m_bodySwapChanged = changed ? 1 : 0;
    return changed;
}

// Takes the current look as the one the content was loaded for. It copies what UpdateBodySwapState
// last computed, so that must run first, as ResetStageList does.
void AssetManager::CommitBodySwapState() {
    m_rememberedBodySwap[0] = m_currentBodySwap[0];
    m_rememberedBodySwap[1] = m_currentBodySwap[1];
    m_bodySwapChanged = 0;
}

void AssetManager::LoadStageContent(const qzEnv* environment, const qzLevel* level, const char* stagePakName) {
    const int32_t state = qzWorldManager::s_currentState;
    // The flag is tested first, so a change found earlier, for instance by UnloadStageContent,
    // still forces a full pass without being computed again.
    const bool changed = m_bodySwapChanged || UpdateBodySwapState();
    if (!changed && !m_forceReload && (state == GAMESTATE_MENU_DEATHTALLY || state == m_contentState)) {
        // The kept animations already cover this stage, so its pack is dropped without being
        // preloaded.
        if (stagePakName) UnloadPak(stagePakName);
        m_contentState = state;
        m_forceReload = 0;
        return;
    }

    const int32_t mode = WorldMode();
    // The ending group is loaded once and kept from one cinematic state to the next. It is loaded
    // before any stage content so that its records lie below the stage's, the order the release in
    // UnloadStageContent needs.
    if (mode == kGameStateMode_Cinematic) {
        if (IsFinaleState(state)) {
            m_endingContentLoaded = 0;
        } else if (!m_endingContentLoaded) {
            LoadEndingContent();
            m_endingContentLoaded = 1;
        }
    } else {
        m_endingContentLoaded = 0;
    }
    if (mode == kGameStateMode_Challenge) PreloadAllOf(kAnimGroup_Stage, "challenge_global.pak");
    if (stagePakName && *stagePakName) {
        // The stage pack is preloaded only if LoadPak put it in the table earlier; otherwise this
        // step is passed over. It runs before UnloadPak, which drops the table's reference to the
        // pack.
        if (const PakRecord* stage = FindPak(qzHashString(stagePakName))) {
            PreloadPakAnims(stage->m_pak->GetPak(), kAnimGroup_Stage, environment);
        }
        UnloadPak(stagePakName);
    }
    // Cleared before the rows run, because a row that sets it leaves it set for the rest of the
    // pass: a boss round table in the level also affects the state's rows.
    m_deferredTextures = 0;
    if (level) {
        for (uint32_t i = 0; i < level->GetContentCount(); ++i) {
            LoadObjectTypeContent(int32_t(level->GetContent()[i]), kAnimGroup_Stage);
        }
    }
    LoadStateContent(state);
    // The rows above preload by path while their shared pack is held, so the packs are let go only
    // after the last row, including those taken by LoadEndingContent.
    for (AssetRef& shared : m_sharedPaks) AssetHandle::Release(shared);
    m_contentState = state;
    m_forceReload = 0;
}

void AssetManager::UnloadStageContent() {
    const bool changed = m_bodySwapChanged || UpdateBodySwapState();
    const int32_t pending = qzWorldManager::s_pendingState;
    // Must agree with the early exit in LoadStageContent: what is kept here is what that method
    // then expects to find.
    if (!changed && !m_forceReload && (pending == GAMESTATE_MENU_DEATHTALLY || pending == m_contentState)) return;

    PaletteManager* palettes = PaletteManager::GetIfExists();
    // Alternate images are destroyed on every held sprite set, not just the stage's, because
    // resident and ending records can outlive this switch. The null test skips free records.
    if ((palettes && palettes->IsOverrideActive()) || qzWorldManager::s_currentState == GAMESTATE_TOWER_HUB) {
        if (palettes) palettes->ClearOverride();
        for (AnimRecord& record : m_loadedAnims) {
            if (record.m_AnimRef) record.m_AnimRef->DestroyAltImages();
        }
    }
    // The stage group goes before the ending group because it lies above it. In the other order
    // the freed ending records would leave a hole, and the walk for the stage group would stop
    // there with its records still held.
    ReleaseAnimGroup(kAnimGroup_Stage);
    if (m_endingContentLoaded) {
        // The pending state may lie outside the table, so it is checked before the lookup; an
        // invalid one gets mode -1 and the ending group is released.
        const bool pendingValid = pending >= 0 && pending < kGameStateCount;
        const int32_t pendingMode = pendingValid ? GameStateInfo::Get(pending).m_mode : -1;
        if (pendingMode != kGameStateMode_Cinematic || IsFinaleState(pending)) {
            ReleaseAnimGroup(kAnimGroup_Ending);
            m_endingContentLoaded = 0;
        }
    }
    UnloadStagePaks();
    m_contentState = -1;
}

// The hero decides the set. Everything goes into the ending group, so it outlasts the stage group
// while one cinematic state follows another.
void AssetManager::LoadEndingContent() {
    constexpr int32_t g = kAnimGroup_Ending;
    switch (CurrentPlayerType()) {
    case PLAYERTYPE_VOROZER:
        PreloadFromPak(g, "village_of_death_objects.pak", {"enemies/superSkeleton.anb"});
        PreloadFromPak(g, "village_of_death_objects_v2.pak", {"enemies/zombie.anb"});
        break;
    case PLAYERTYPE_PLAGUE:
        PreloadAllOf(g, "ending.pak");
        PreloadAllOf(g, "plagueNPC.pak");
        PreloadFromPak(g, "village_plague.pak",
                       {"objects/storeSign.anb", "levels/tilesets/only_village/animatedTiles/monaWall.anb",
                        "levels/tilesets/only_village/animatedTiles/transitionPillar.anb",
                        "levels/tilesets/only_village/animatedTiles/potionarium.anb",
                        "levels/tilesets/only_village/animatedTiles/bossEssenceAbsorption.anb",
                        "levels/tilesets/only_village/animatedTiles/bossEssenceExpel.anb", "NPCs/hedgePupil.anb",
                        "NPCs/oolong.anb", "levels/tilesets/only_village/animatedTiles/fountainJPN.anb",
                        "NPCs/plagueZubaz.anb"});
        PreloadAllOf(g, "ending_plague.pak");
        PreloadFromPak(g, "npcs_armorer.pak", {"NPCs/toader.anb"});
        PreloadFromPak(g, "npcs.pak", {"NPCs/pippin.anb", "NPCs/mushroom.anb", "NPCs/genericOstrel.anb", "NPCs/maiden.anb"});
        PreloadFromPak(g, "npcs_village.pak",
                       {"NPCs/bardOstrel.anb", "NPCs/caprimage.anb", "NPCs/healthGuy.anb", "NPCs/hedgeFarmer.anb",
                        "NPCs/punGuy.anb", "NPCs/tim.anb", "NPCs/dumbrilGuy.anb", "NPCs/waterGal.anb", "NPCs/molly.anb"});
        break;
    default:
        PreloadAllOf(g, "ending.pak");
        LoadSharedPak(kShared_Tower);
        PreloadPath(g, "enemies/liquidSamurai.anb");
        PreloadAllOf(g, "npcs_village.pak");
        PreloadAllOf(g, "npcs.pak");
        PreloadAllOf(g, "npcs_armorer.pak");
        LoadSharedPak(kShared_LostCity);
        PreloadPath(g, "enemies/bigBeetle.anb");
        // This row honours the group it is given, so its records are released with the ending and
        // not with the stage.
        LoadObjectTypeContent(OBJECTTYPE_MOLE_MINION, g);
        break;
    }
}

// Rows for the states whose content is known; a state in no row loads nothing.
void AssetManager::LoadStateContent(int32_t state) {
    constexpr int32_t g = kAnimGroup_Stage;
    switch (state) {
    case GAMESTATE_DEATH_VILLAGE:
    case GAMESTATE_CHALLENGE_VOROZERTQ:
    case GAMESTATE_CHALLENGE_VOROZERPQ:
        LoadSharedPak(kShared_VillageOfDeath);
        LoadSharedPak(kShared_VillageOfDeathV2);
        PreloadPath(g, "levels/tilesets/death_village/animatedTiles/evilWater.anb");
        PreloadPath(g, "levels/tilesets/death_village/animatedTiles/torches.anb");
        PreloadPath(g, "levels/tilesets/death_village/animatedTiles/vultures.anb");
        break;
    // Reuses the village row for content only; m_contentState still records the challenge itself.
    case GAMESTATE_CHALLENGE_FIGURE_COOP_5: LoadStateContent(GAMESTATE_DEATH_VILLAGE); break;
    case GAMESTATE_IRON_WHALE:
    case GAMESTATE_BONUS_2:
        PreloadFromPak(g, "iron_whale.pak",
                       {"enemies/manta.anb", "enemies/miniAngler.anb", "enemies/anglerFish.anb", "objects/anchor.anb",
                        "effects/revealPoof.anb"});
        PreloadFromPak(g, "iron_whale_objects_v2.pak",
                       {"levels/tilesets_v2/iron_whale/animatedTiles/waterEdge.anb",
                        "levels/tilesets_v2/iron_whale/animatedTiles/waterEnd.anb", "objects/floatingWaterPlatform.anb",
                        "enemies/bigFish.anb", "enemies/treasureOstrelCoinShot.anb"});
        break;
    case GAMESTATE_HALL_OF_CHAMPS:
    case GAMESTATE_CHALLENGE_GHOSTTQ:
        PreloadAllOf(g, "npcs.pak");
        PreloadPath(g, "levels/tilesets/hall_of_champs/torch.anb");
        PreloadPath(g, "levels/tilesets/hall_of_champs/statue.anb");
        break;
    case GAMESTATE_CINEMA_ENDING_FLYBY_LC:
        // Set before the rows that follow, so that kind -3 entries they preload from packs get
        // deferred textures.
        m_deferredTextures = 1;
        LoadObjectTypeContent(OBJECTTYPE_MOLE_OSTREL_BOSS, g);
        if (CurrentPlayerType() == PLAYERTYPE_PLAGUE) {
            PreloadPath(g, "levels/tilesets/lost_city/animatedTiles/slimeCauldron.anb");
            LoadObjectTypeContent(OBJECTTYPE_GOO_BALL, g);
        }
        break;
    case GAMESTATE_CINEMA_ENDING_FLYBY_FM: m_deferredTextures = 1; break;
    case GAMESTATE_CINEMA_ENDING_FLYBY_CT:
        m_deferredTextures = 1;
        LoadObjectTypeContent(OBJECTTYPE_TINKER_OSTREL_BOSS, g);
        LoadSharedPak(kShared_ClockworkTower);
        LoadObjectTypeContent(OBJECTTYPE_BOOMER_RANGER, g);
        PreloadPath(g, "objects/gearBall.anb");
        // The flyby also needs the tower's animated tiles. The shared pack is already held by
        // then, so the second request does nothing.
        [[fallthrough]];
    case GAMESTATE_CLOCKWORK_TOWER:
        LoadSharedPak(kShared_ClockworkTower);
        for (const char* path : {"levels/tilesets/clockwork_tower/animatedTiles/gearSets.anb",
                                 "levels/tilesets/clockwork_tower/animatedTiles/gearTiles.anb",
                                 "levels/tilesets/clockwork_tower/animatedTiles/PFGears.anb",
                                 "levels/tilesets/clockwork_tower/animatedTiles/pistons.anb",
                                 "levels/tilesets/clockwork_tower/animatedTiles/singleGears.anb",
                                 "levels/tilesets/clockwork_tower/animatedTiles/underGears.anb"}) {
            PreloadPath(g, path);
        }
        LoadObjectTypeContent(OBJECTTYPE_SINE_KNIFE, g);
        break;
    case GAMESTATE_CINEMA_ENDING_LOCKET: PreloadAllOf(g, "credits_roll_spq.pak"); break;
    case GAMESTATE_TOWER_HUB:
        PickTowerEatingVariant();
        // The variant is -1 when no candidate's progress bit is set, and then no eating animation
        // is loaded.
        if (m_towerEatingVariant >= 0) PreloadFromPak(g, "towerEating.pak", {kTowerEatingPaths[m_towerEatingVariant]});
        PreloadAllOf(g, "vorozerNPC.pak");
        PreloadAllOf(g, "towerNPC.pak");
        break;
    default: break;
    }
}

// Rows for the object types whose content is known; a type in no row loads nothing. Nested types load
// into the stage group.
void AssetManager::LoadObjectTypeContent(int32_t objectType, int32_t group) {
    constexpr int32_t stage = kAnimGroup_Stage;
    const int32_t playerType = CurrentPlayerType();
    const int32_t state = qzWorldManager::s_currentState;
    switch (objectType) {
    case OBJECTTYPE_LAUNCH_ROCK:
        LoadSharedPak(kShared_VillageOfDeath);
        PreloadPath(group, "objects/bounceBush.anb");
        break;
    case OBJECTTYPE_CANNONBALL_SPAWNER:
    case OBJECTTYPE_CANNONBALL_SMALL_SPAWNER:
    case OBJECTTYPE_CANNONBALL:
    case OBJECTTYPE_CANNONBALL_SMALL:
        LoadSharedPak(kShared_FlyingMachine);
        PreloadPath(group, "objects/cannonBall.anb");
        break;
    case OBJECTTYPE_LAVA_FISH:
        LoadSharedPak(kShared_LostCity);
        PreloadPath(group, "enemies/lavaFish.anb");
        PreloadPath(group, "enemies/lavaFishHead.anb");
        break;
    case OBJECTTYPE_MOLE_MINION:
        LoadSharedPak(kShared_LostCity);
        PreloadPath(group, "enemies/moleMinion.anb");
        PreloadPath(group, "enemies/gryphonBall.anb");
        PreloadPath(group, "objects/muzzleFlash.anb");
        break;
    case OBJECTTYPE_KING_OSTREL_BOSS: PreloadAllOf(group, "kingostrel.pak"); break;
    case OBJECTTYPE_TREASURE_OSTREL_BOSS:
        PreloadAllOf(group, "treasureostrel.pak");
        PreloadAllOf(group, "iron_whale_objects_v2.pak");
        break;
    case OBJECTTYPE_PLAGUE_OSTREL_BOSS:
        // For the hero of type PLAYERTYPE_PLAGUE this boss is loaded only in the two named states;
        // for the others, wherever the type is listed.
        if (playerType != PLAYERTYPE_PLAGUE || state == GAMESTATE_TOWER_OF_END_4 || state == GAMESTATE_CHALLENGE_GIGAPQ) {
            PreloadAllOf(group, "plagueostrel.pak");
        }
        break;
    case OBJECTTYPE_ENCHANTRESS_BOSS:
        PreloadAllOf(group, "enchantress.pak");
        if (playerType == PLAYERTYPE_TOLVIN || state == GAMESTATE_CHALLENGE_GIGATQ) PreloadAllOf(group, "enchantress_giga.pak");
        break;
    case OBJECTTYPE_BOSS_ROUND_TABLE:
        // Set before the bosses are loaded, so it applies to all of their packs.
        m_deferredTextures = 1;
        for (int32_t boss : {OBJECTTYPE_KING_OSTREL_BOSS, OBJECTTYPE_PROPELLER_OSTREL_BOSS, OBJECTTYPE_PLAGUE_OSTREL_BOSS,
                             OBJECTTYPE_MOLE_OSTREL_BOSS, OBJECTTYPE_TINKER_OSTREL_BOSS, OBJECTTYPE_POLAR_OSTREL_BOSS,
                             OBJECTTYPE_VOROZER_OSTREL_BOSS, OBJECTTYPE_TREASURE_OSTREL_BOSS}) {
            LoadObjectTypeContent(boss, stage);
        }
        if (playerType == PLAYERTYPE_PLAGUE) LoadObjectTypeContent(OBJECTTYPE_TOLVIN_OSTREL_BOSS, stage);
        break;
    case OBJECTTYPE_CAMP_FIRE:
        for (int32_t type : {OBJECTTYPE_SPEAR_VIKING, OBJECTTYPE_PROPELLER_MINION, OBJECTTYPE_DIRE_WOLF}) {
            LoadObjectTypeContent(type, stage);
        }
        break;
    case OBJECTTYPE_FRY_FALL:
        LoadSharedPak(kShared_FlyingMachineV2);
        PreloadPath(stage, "enemies/facePod.anb");
        break;
    default: break;
    }
}

const char* AssetManager::GetTowerEatingPath(int32_t variant) {
    QZ_ASSERT(variant >= 0 && variant < kTowerEatingVariants);
    return kTowerEatingPaths[variant];
}

void AssetManager::PickTowerEatingVariant() {
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    struct Candidate {
        uint32_t bit;
        int32_t variant;
    } candidates[kTowerEatingVariants];
    int32_t count = 0;
    for (const auto& candidate : kTowerEatingCandidates) {
        // Keeps table order, so the same progress and seed give the same pick. Flags 0x1a hold
        // bits 0x2, 0x8 and 0x10, which gives variants 0, 1 and 2 and a count of 3.
        if (record.uProgressFlags & candidate.bit) candidates[count++] = {candidate.bit, candidate.variant};
    }
    if (count == 0) {
        m_towerEatingVariant = -1;
        return;
    }
    const tqWorld* world = tqWorld::GetIfExists();
    const int32_t seed = world && world->m_pEnv ? world->m_pEnv->m_seed : 0;
    // The mask clears the sign bit, so a negative seed cannot give a negative index. With those
    // three candidates, seed 7 gives 7 % 3 = 1, so variant 1. Without a world the seed is 0 and
    // the first candidate is taken.
    m_towerEatingVariant = candidates[(seed & 0x7fffffff) % count].variant;

    // The stage just played decides, when it is one of the candidates. The save keeps the map node by key.
    uint32_t wanted = 0;
    const int32_t previous = qzWorldManager::s_previousState;
    if (previous == GAMESTATE_SEPIA_INTRO || previous == GAMESTATE_SEPIA_SHIELD || previous == GAMESTATE_SEPIA_DEATH) {
        const LevelMapStageRow* row = LevelMapStageTable::FindByNodeKey(record.uPreviousMapNode);
        // A node key with no row gives 0, which leaves the seeded pick in place.
        wanted = row ? row->m_progressBit : 0;
    } else {
        wanted = SessionFields::NewProgressBits(*SessionManager::Get());
    }
    // A forced reload keeps the seeded pick, even when the stage just played is a candidate.
    if (wanted == 0 || m_forceReload) return;
    for (int32_t i = 0; i < count; ++i) {
        // The whole value must equal one candidate's bit. With wanted 0x10 the pick becomes
        // variant 2; two new bits at once, such as 0x18, match nothing and the seeded pick stays.
        if (candidates[i].bit == wanted) m_towerEatingVariant = candidates[i].variant;
    }
}

// Only ever turns the tint on. UnloadStageContent clears it, at a switch that does not keep the
// content.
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
    case GAMESTATE_MENU_DEATHTALLY: {
        const int32_t previous = qzWorldManager::s_previousState;
        // The tally has no look of its own and takes that of the state before it. The range relies
        // on the sepia states being consecutive in the enum.
        sepia = (previous >= GAMESTATE_SEPIA_INTRO && previous <= GAMESTATE_SEPIA_POST) ||
                previous == GAMESTATE_CHALLENGE_37;
        break;
    }
    default:
        break;
    }
    if (sepia && !SessionManager::Get()->IsNameCodeActive(kNameCode_NoSepia)) PaletteManager::Get()->SetSepiaOverride();
}
