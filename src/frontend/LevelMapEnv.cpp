/*
 * Runs the level map screen, from building it out of the map file and the save record to leaving
 * for a stage or battle. The constructor makes the hero markers, turns the level's named points
 * into menu nodes, links them along the paths, then places the cloud and the encounters, each step
 * resting on the one before. A new arrival is played through one reveal queue, whose entries
 * belong to the nodes, paths, markers and cloud themselves. After that the states run from reveals
 * to encounters to saving to idle, where the menu's callbacks start walks, bumps and departures.
 * Walking into an encounter marker leads to its battle, and the session fields tell the next visit
 * how that ended.
 */
#include "frontend/LevelMapEnv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/CoopPrompt.h"
#include "frontend/MapBattleNotice.h"
#include "frontend/MapEncounterMarker.h"
#include "frontend/MapMarker.h"
#include "frontend/MapNodeItem.h"
#include "frontend/MapPathReveal.h"
#include "hud/HealthHUD.h"
#include "hud/MessagePrompt.h"
#include "hud/PauseMenu.h"
#include "objects/CollectionCounter.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "player/PlayerUtil.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzTextComponent.h"
#include "media/PaletteManager.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "towns/SongScroll.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzSoundEmitter.h"
#include "qzWorldManager.h"
#include "qzSplineFormat.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "tables/AnimBankTable.h"
#include "tables/LevelMapStageTable.h"

namespace {
constexpr int32_t kLevelMapState = 189;
// Opens the nodes of kind 5. When it is the one new bit of a visit, the constructor does not queue
// the heroes' own sequence.
constexpr uint32_t kHomeTownOpenBit = 0x800000;
constexpr uint32_t kFinalTowerBit = 0x200;  // once set, the black ostrel's saved markers stay away
constexpr uint32_t kWonFourthDuelBit = 0x400;
// The camera's pan stops this far to the left of the cloud's new place.
constexpr float kCloudPanOffset = 9.6f;
constexpr float kHeroSpriteZ = -0.2f;
// Until then the node of state 23 counts as occupied, which keeps new encounters off it: 840
// seconds are the first 14 minutes.
constexpr float kVillageOccupiedUntil = 840.0f;  // seconds of play
constexpr double kEncounterHour = 3600.0;
// Least value of rStats[1] for the records with bit 0x4 and bit 0x8, in that order.
constexpr uint32_t kBonusGold[2] = {20000, 40000};
constexpr int32_t kEffectsScene = 1;
constexpr int32_t kRefuseSound = 316;
constexpr int32_t kChooseSound = 75;
constexpr int32_t kNoCheckpointState = 271;
constexpr int32_t kOutTransition = 3, kInTransition = 4;
constexpr float kTransitionTime = 0.75f;
constexpr int32_t kFileSelectState = 188;
constexpr uint32_t kDuelsAchievement = 10;
constexpr int32_t kPanSound = 163;
constexpr int32_t kMarkerAppearSound = 198;
constexpr int32_t kWanderSound = 259;
constexpr int32_t kInfoSound = 72;
constexpr int32_t kCoopPromptStyle = 0;
constexpr uint32_t kAnimTileType = 46;
constexpr uint32_t kNeverSpawned = 13;
constexpr uint32_t kPanCurve = 18;
constexpr float kPanTime = 1.5f;
// The pans wait this long in their state before they move, so with the 1.5 second tween the way
// out takes about 1.75 seconds and the way back about 2.5.
constexpr float kPanOutStart = 0.25f;
constexpr float kPanBackStart = 1.0f;
constexpr float kEncounterAppear = 0.4f;
constexpr float kEncounterWander = 0.8f;
constexpr float kSaveHold = 0.5f;
constexpr float kRevealPause = 0.1f;
constexpr float kTouchedLeave = 1.0f;
constexpr float kRetreatTime = 1.0f;
constexpr float kCoopInputDelay = 1.0f;
constexpr float kHealthX = -14.0f, kHealthY = -9.0f;
constexpr uint8_t kVisitorHealth = 14;
constexpr uint32_t kHudSprites = 25;
const qzVec3 kInfoBoxAt(14.4f, -6.4f, 0.0f);
const qzVec3 kHeroPortraitAt(-17.6f, -9.6f, 0.0f);
const qzVec3 kBossPortraitAt(17.6f, -9.6f, 0.0f);
const qzVec3 kBattleNoticeOffset(0.0f, 2.9f, -10.0f);
const qzVec3 kCoinTextAt(-13.3f, -10.0f, 1.0f);
const qzVec3 kCoinIconAt(-13.7f, -10.3f, 0.0f);
constexpr const char* kCoinSequence = "plagueProfileCoin";
constexpr const char* kStageLabelItem = "levelName";
constexpr const char* kBossLabelItem = "bossName";
constexpr uint32_t kStageLabelAlignment = 10;
constexpr uint32_t kBossLabelAlignment = 82;
constexpr uint32_t kMoneyAlignment = 9;
constexpr float kBossLabelWidth = 19.2f;
constexpr float kBossLabelLift = 0.5f;
constexpr float kAlchemistMoneyShift = 0.6f;
constexpr uint8_t kFullHealth = 20;
// The six lowest ticket bits; tickets above them do not bring up the meal reminder.
constexpr uint32_t kFirstMealTickets = 0x3F;
// Progress bit that lets player type 0 see the info box in a first game; other types and later
// games have it from the start.
constexpr uint32_t kInformedBit = 0x800;

// Gives kCloudSteps, one past the last index, for a name that is no cloud step, so callers must
// compare before they index m_cloudSteps.
uint32_t CloudStepOf(uint32_t nameHash) {
    for (uint32_t i = 0; i < LevelMapEnv::kCloudSteps; ++i)
        if (LevelMapEnv::s_coverTable[i].m_nameHash == nameHash) return i;
    return LevelMapEnv::kCloudSteps;
}

// Key of a node that goes by its count, such as the hash of "node_7". The save record keeps node
// keys, so a change in how BuildNodes counts would make old saves point at other nodes.
int32_t NodeKey(uint32_t counter) {
    char name[24];
    snprintf(name, sizeof(name), "node_%u", counter);
    return static_cast<int32_t>(qzHashString(name));
}

// Picks a node's look from the kind of its row. Kinds 1 to 4 go by the flags as they were before
// the milestone grants, kind 5 by the flags after them. lockOpened is written only for a finished
// lock, so the caller has to set it to false first.
int32_t NodeState(const LevelMapStageRow& row, uint32_t snapshot, uint32_t newBits, uint32_t progress, bool visitor,
                  uint32_t playerType, bool* lockOpened) {
    const bool done = (snapshot & row.m_progressBit) != 0;
    switch (row.m_kind) {
        case 1:
            if (visitor && playerType == 3 && row.m_gameState == 11) return MapNodeItem::kPlain;
            return done ? MapNodeItem::kStageCleared : MapNodeItem::kStageOpen;
        case 2: return done ? MapNodeItem::kEventDone : MapNodeItem::kEventOpen;
        case 3: return done ? MapNodeItem::kPlain : MapNodeItem::kClosedUntilDone;
        case 4:
            if (!done) return MapNodeItem::kLockClosed;
            // The stage just finished opened it: it opens in the reveal.
            *lockOpened = newBits == row.m_progressBit;
            // A lock opened just now is still built closed, so that its reveal has something to
            // open. The test wants the new bits to equal the row's bit: with bit 0x10 and new bits
            // 0x30 the lock is plain at once and no reveal is queued.
            return *lockOpened ? MapNodeItem::kLockClosed : MapNodeItem::kPlain;
        case 5:
            if (visitor && playerType != 3) return MapNodeItem::kPlain;
            return (progress & kHomeTownOpenBit) ? MapNodeItem::kEventOpen : MapNodeItem::kClosedUntilDone;
        default: return MapNodeItem::kPlain;
    }
}

float PixelUnitOfTarget() {
    const qzRenderTarget* target = qzRenderTarget::Get(0);
    return CloudCoverController::PixelUnit(target ? target->m_width : 0);
}
}  // namespace

// The order of the steps matters throughout: session fields are read before they are cleared, the
// layer depth is known before markers and nodes take it, and nodes exist before the paths and
// encounters that search for them.
LevelMapEnv::LevelMapEnv()
    : m_cloud(nullptr, -1, PixelUnitOfTarget()), m_emitter(new qzSoundEmitter()), m_menu(new qzMenuManager(this)) {
    // The machine is a member and not a heap object, so it is added with false, and the destructor
    // takes it out of the component list again.
    AddComponent(&m_stateMachine, false);
    AddComponent(m_emitter, true);
    SessionManager& session = *SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // At least one hero and at most kMaxPlayers, which bounds the loops over m_heroMarkers and
    // keeps the unsigned m_playerCount - 1 in HeroOffset from wrapping.
    m_playerCount = static_cast<uint32_t>(std::min(std::max(session.m_playerCount, 1), int32_t(kMaxPlayers)));
    m_playerType = slot.uPlayerType <= 3 ? slot.uPlayerType : 0;
    // A copy of its own, because ApplyAlchemistChange alters the records for player type 1 and the
    // shared table must stay as it is.
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) m_records[i] = MapEncounterTable::kRecordsTable[i];

    // The snapshot is taken before the grants are added. Nodes, milestones and the cloud are
    // judged by it during the whole visit, while the save record already holds the granted flags.
    m_progressSnapshot = slot.uProgressFlags;
    m_newProgressBits = SessionFields::NewProgressBits(session);
    m_previousNodeKey = slot.uPreviousMapNode;
    slot.uProgressFlags = MilestoneTable::ApplyGrants(m_progressSnapshot);

    // A file loaded after an unfinished encounter puts the heroes back where they came from.
    if (slot.uMapActionState == 1 && qzWorldManager::s_previousState == kFileSelectState && m_previousNodeKey != 0) {
        // The two keys change places: with current 5 and previous 3 the heroes start at 3 and 5
        // becomes the previous node, which CanSelect lets them walk to again even from a node that
        // blocks the way.
        const uint32_t current = slot.uCurrentMapNode;
        slot.uCurrentMapNode = m_previousNodeKey;
        m_previousNodeKey = current;
    }
    // Set to 1 only when the touched state leaves for a battle. Clearing it here makes the swap
    // above happen once for each unfinished encounter.
    slot.uMapActionState = 0;
    m_queueSnapshot = 0;

    m_enteredEncounter = SessionFields::MapEncounterIndex(session);
    m_lastState = SessionFields::LastState(session);
    // Needs the encounter index and last state read just above and the session's return action, so
    // it has to run before the three fields are cleared below.
    StartFirstState();
    if (m_playerType == 1) MapEncounterTable::ApplyAlchemistChange(m_records);
    // Left standing, these would make the next visit replay the same win, retreat or reveals.
    SessionFields::MapReturnAction(session) = 0;
    SessionFields::MapEncounterIndex(session) = 0;
    SessionFields::NewProgressBits(session) = 0;
    session.ClearPlayerRecords();

    m_camera = new qzGameCamera();
    qzRenderPass::SetGameCameraAll(m_camera);
    m_menu->m_variant = static_cast<int32_t>(m_playerType) + 1;
    m_menu->m_inputMode = 1;
    m_menu->m_ignoreStart = true;
    m_menu->m_channelCount = static_cast<int32_t>(m_playerCount);
    if (qzFileReader::IsInData(kLayout)) {
        m_menu->Load(kLayout);
        m_menu->Build(kLayoutGroup);
    }
    AddComponent(m_menu, true);
    // No node is selected yet, so the texts come from the initial row; RefreshSelectionInfo puts
    // in the right ones at the end of the constructor.
    BuildLabels();
    BuildInterface();

    const bool visitor = IsNameCodeActive(kNameCode_Visitor);
    AssetManager* assets = AssetManager::GetIfExists();
    // The map's files may also lie loose in the data folder.
    for (const char* pak : {kPak, visitor ? kVisitorPak : nullptr}) {
        if (assets && pak && qzFileReader::Exists(pak)) assets->LoadPak(pak, AssetManager::kPakGroup_Stage);
    }
    const char* layerPath = visitor ? kVisitorLayerPath : kLayerPath;
    m_layerManager = new qzLayerManager();
    m_layerManager->Setup(layerPath);
    // Every layer operation below takes an index: without "PATHS" the map cannot be drawn at all.
    const int32_t paths = m_layerManager->FindLayer(kPathsLayer);
    QZ_ASSERT(paths >= 0, "layer \"%s\" missing in \"%s\"", kPathsLayer, layerPath);
    // Hero markers, nodes and encounter markers are all given this depth when they are made, so it
    // must be known before the first of them.
    if (paths >= 0) m_pathLayerDepth = m_layerManager->GetLayerDepth(paths);
    m_layerManager->SetCamera(m_camera);
    // Made before BuildNodes, whose closing selection sets the heroes down on the chosen node.
    for (uint32_t i = 0; i < m_playerCount; ++i) CreateHeroMarker(i);
    const int32_t special = m_layerManager->FindLayer(kSpecialPathsLayer);
    if (special >= 0) m_layerManager->SetLayerVisible(special, false);
    m_cloudLayer = m_layerManager->FindLayer(kCloudLayer);
    m_cloud.m_layers = m_layerManager;
    m_cloud.m_layerIndex = m_cloudLayer;
    if (m_cloudLayer >= 0 && IsNameCodeActive(kNameCode_NoCloud)) m_layerManager->SetLayerVisible(m_cloudLayer, false);

    m_level->Setup(visitor ? kVisitorLevelPath : kLevelPath, nullptr);
    // Of the level's objects only the animated tiles live on the map.
    qzSpawnManager* spawns = new qzSpawnManager(this);
    AddComponent(spawns, true);
    spawns->Setup(m_level);
    spawns->GetPoints().ForEach([](qzSpawnPoint* point) {
        // The other spawn points stay in the list, but with a kind that keeps them from being
        // spawned on the map.
        if (point->m_objectType != kAnimTileType) point->m_record.m_kind = kNeverSpawned;
    });
    if (assets) assets->LoadStageContent(this, m_level, kPak);
    // Nodes come first: the paths look for the nodes nearest to their ends, and the cloud takes
    // its places from points that BuildNodes collects.
    BuildNodes();
    BuildPaths();
    // The first hero already stands on the chosen node here, so the bounds around him are the view
    // in which the animated tiles get triggered.
    if (m_heroMarkers[0]) {
        const qzBox view = m_camera->GetBoundsAt(m_heroMarkers[0]->GetPosition(), true);
        m_camera->SetOverrideBounds(view);
        spawns->TriggerInRects(view, view);
    }
    m_camera->SetTarget(HeroesCentre());
    // Only the first hero is queued; his sequence starts the others through m_startOthers. When
    // the home town bit is all that is new, the heroes have no part in the reveal.
    if (m_newProgressBits != 0 && m_newProgressBits != kHomeTownOpenBit && m_heroMarkers[0])
        m_revealQueue.PushBack(&m_heroMarkers[0]->m_sequenceEntry.m_node);
    PlaceCloud();
    SpawnEncounters();
    // The beaten encounter's flag is already set, yet its marker is on the map, because
    // SpawnEncounters restores saved markers without looking at the flags. It is kept in m_touched
    // so that the won state can make it vanish. If no marker matches, m_touched stays null and
    // that state goes on without one.
    if (m_stateMachine.m_requestedState == kState_EncounterWon) {
        m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
            if (static_cast<int32_t>(marker->m_record) == m_enteredEncounter) m_touched = marker;
        });
    } else if (!m_revealQueue.IsEmpty()) {
        // Entries were queued in the order they were built, so they are sorted before the first
        // one plays. The request takes the place of the one from StartFirstState; the reveals lead
        // to the encounters by themselves once the queue is empty.
        MapSequence::SortQueue(m_revealQueue);
        Request(kState_RevealPause);
    }

    m_pauseMenu = new PauseMenu(PauseMenu::kMode_Map, false);
    // Closed to input until the idle state is entered, and again whenever that state is left.
    m_pauseMenu->m_enabled = false;
    AddComponent(m_pauseMenu, true);
    m_pauseMenu->Update(0.0f);
    m_language = static_cast<int32_t>(qzPlatform::Get().GetLanguage());
    // The prompt is not a component: UpdateCoopPrompt or the early exits of Update drive it by
    // hand, and the destructor deletes it.
    if (m_playerType == 0 && !IsNameCodeActive(kNameCode_Visitor)) {
        m_coopPrompt = new CoopPrompt(&m_menu->m_strings, kCoopPromptStyle);
        m_coopPrompt->Hide();
    }

    SessionFields::LastState(session) = kLevelMapState;
    RefreshSelectionInfo();
    // Written last, since the swap for an unfinished encounter may have changed the member after
    // it was read from the record.
    slot.uPreviousMapNode = m_previousNodeKey;
}

// Chooses the first state from the session's return action. The touched state writes 2 before the
// battle begins, so a battle that leaves the value alone brings the heroes back in retreat, 1
// means a win, and anything else is an ordinary arrival.
void LevelMapEnv::StartFirstState() {
    SessionManager& session = *SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    switch (SessionFields::MapReturnAction(session)) {
    case 2: Request(kState_Retreat); return;
    case 1: {
        // A saved index is checked before it picks a record.
        if (m_enteredEncounter >= 0 && m_enteredEncounter < int32_t(MapEncounterTable::kRecords))
            slot.uMapEncounterFlags |= m_records[m_enteredEncounter].m_bit;
        // Four bits, 0x100 to 0x800, and all of them have to be set: 0x700 is not enough, but
        // winning the one with 0x800 makes it 0xF00. The last state must also be one of the four
        // below, so a win elsewhere does not unlock it.
        constexpr uint32_t kDuelBits = 0xF00;
        const bool fromDuel = m_lastState == 48 || m_lastState == 50 || m_lastState == 25 || m_lastState == 47;
        if ((slot.uMapEncounterFlags & kDuelBits) == kDuelBits && fromDuel) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists())
                queue->UnlockAchievement(kDuelsAchievement, 0.0f);
        }
        Request(kState_EncounterWon);
        return;
    }
    default: Request(kState_Encounters); return;
    }
}

// Voices and music are stopped first, then the lists are emptied while the objects whose nodes
// they hold still exist, and only then do the items, camera and layers go.
LevelMapEnv::~LevelMapEnv() {
    delete m_coopPrompt;
    if (qzSoundScene* effects = qzSoundManager::Get().GetScene(kEffectsScene)) effects->Stop(kWanderSound);
    DialogueManager::Get().StopVoice();
    DialogueManager::Get().ClearLines();
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    // The queue's entries belong to objects deleted with the environment; let go of them first.
    while (qzListNode<MapSequenceEntry>* node = m_revealQueue.GetHead()) node->Unlink();
    while (qzListNode<MapEncounterMarker>* node = m_liveMarkers.GetHead()) node->Unlink();
    m_menu->DeleteItems();
    delete m_camera;
    m_camera = nullptr;
    if (m_layerManager) m_layerManager->Release();
    delete m_layerManager;
    m_layerManager = nullptr;
    BodySwap::SyncMasks();
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
    qzRenderPass::SetGameCameraAll(nullptr);
    // The health bar draws from the instanced animation: it goes first.
    if (m_health) {
        // Taken out of the component list before it is deleted, so that the list keeps no pointer
        // to it.
        RemoveComponent(m_health);
        delete m_health;
    }
    // Not a component, so nothing else here deletes it; it is null when the HUD bank was not in
    // the data.
    delete m_hudAnim;
    RemoveComponent(&m_stateMachine);
}

bool LevelMapEnv::IsNameCodeActive(uint32_t code) const { return SessionManager::Get()->IsNameCodeActive(code); }

qzRenderPass* LevelMapEnv::Pass() const { return qzRenderPass::Get(qzRenderPass::kPass_World); }

// Gives the highest step whose bits are all set. The search runs downwards, so a later step wins
// even if bits of an earlier one are missing. With flags 0x3 a step that asks for 0x7 is passed
// over; step 0 asks for nothing and is the fallback.
int32_t LevelMapEnv::GetCloudStep(uint32_t progressFlags) {
    for (int32_t step = kCloudSteps - 1; step > 0; --step) {
        const uint32_t mask = static_cast<uint32_t>(s_coverTable[step].m_value);
        if ((progressFlags & mask) == mask) return step;
    }
    return 0;
}

// Searches the menu's items for the one closest to a point and gives null if none lies within
// maxDistance. Items without a transform are passed over, so what comes back has one, but it need
// not be a MapNodeItem.
qzMenuItem* LevelMapEnv::FindNearestNode(const qzMenuManager& menu, const qzVec3& position, float maxDistance) {
    qzMenuItem* nearest = nullptr;
    float nearestDistance = maxDistance;
    menu.GetItems().ForEach([&](qzMenuItem* item) {
        // The layout's labels and icons stand in the interface, not on the map.
        if (item->m_groupHash != 0) return;
        const qzTransformComponent* transform = nullptr;
        for (qzListNode<qzComponent>* node = item->GetComponents().GetHead(); node && !transform; node = node->next)
            transform = dynamic_cast<const qzTransformComponent*>(node->owner);
        if (!transform) return;
        // Distance in the plane of the map only; depths differ between nodes, markers and paths
        // and must not count.
        const float dx = transform->m_position.x - position.x, dy = transform->m_position.y - position.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // Strictly less: an item exactly at maxDistance is not taken, and of two equally near
        // items the first in the list stays.
        if (distance < nearestDistance) {
            nearest = item;
            nearestDistance = distance;
        }
    });
    return nearest;
}

// Expects the x of a unit vector, so every direction within 60 degrees of the horizontal counts. A
// step of (3, 4) has x 0.6 and is horizontal, a step of (1, 2) has x 0.45 and is vertical.
bool LevelMapEnv::IsHorizontalLink(float directionX) { return std::fabs(directionX) > 0.5f; }

// The builders treat 2 as "leave it off the map" and 1 as "bring it in through a reveal"; other
// results are shown at once.
int32_t LevelMapEnv::GetMilestoneState(uint32_t key) const { return MilestoneTable::Query(key, m_progressSnapshot); }

// Null for an unknown key and also for items of the layout, such as the labels, which share the
// menu with the nodes but are no MapNodeItem.
MapNodeItem* LevelMapEnv::FindNodeByKey(uint32_t key) const {
    return dynamic_cast<MapNodeItem*>(m_menu->FindItem(static_cast<int32_t>(key)));
}

MapNodeItem* LevelMapEnv::FindNodeItem(const char* name) const { return FindNodeByKey(qzHashString(name)); }

// Turns each named point of the level into a cloud step, a node or nothing, and picks the node on
// which the heroes start. It also fills m_revealQueue with the nodes that appear or unlock during
// this visit.
void LevelMapEnv::BuildNodes() {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const bool visitor = IsNameCodeActive(kNameCode_Visitor);
    // Player type 1 coming back with new progress or from an encounter is not set down at the town
    // he left.
    const bool townReturn = !(m_playerType == 1 && (m_newProgressBits != 0 || m_enteredEncounter != 0));
    // The level keeps its named points behind the spawn nodes in one array.
    const uint32_t first = m_level->GetSpawnNodeCount();
    MapNodeItem* chosen = nullptr;
    MapNodeItem* swapped[2] = {};
    uint32_t counter = 0;
    // The counter moves on for skipped points too, so numbered keys do not depend on progress. If
    // index 1 is a cloud step, index 0 has count 0, the step has count 1 and index 2 has count 3,
    // giving "node_3".
    for (uint32_t i = 0; i < m_level->GetNamedPointCount(); ++i, ++counter) {
        const qzLevelNode* point = m_level->GetNode(first + i);
        const qzVec3 position(point->m_x, point->m_y, -1.0f);
        const uint32_t step = CloudStepOf(point->m_nameHash);
        if (step < kCloudSteps) {
            // A cloud step only places the cloud; it takes one more count than other points.
            m_cloudSteps[step] = position;
            ++counter;
            continue;
        }
        const int32_t milestone = GetMilestoneState(point->m_milestoneKey);
        if (milestone == 2) continue;
        const uint32_t rowIndex = LevelMapStageTable::FindRowByNodeKey(point->m_nameHash);
        const LevelMapStageRow& row = LevelMapStageTable::GetRow(rowIndex);
        if (row.m_gameState == 29 || (row.m_gameState >= 33 && row.m_gameState <= 35)) continue;
        // CanSelect lets the heroes leave such a node in any linked direction, even when it would
        // otherwise block the way.
        const bool freeMove = (visitor && row.m_gameState != 23) ||
                              (m_playerType == 0 && row.m_gameState == 19 && !(m_progressSnapshot & row.m_progressBit));
        // Locks and unnamed points go by their count. The rest use the hash of their name, which
        // is what FindNodeItem looks up for the encounters.
        const int32_t key = (row.m_kind == 4 || point->m_nameHash == 0) ? NodeKey(counter)
                                                                          : static_cast<int32_t>(point->m_nameHash);
        bool lockOpened = false;
        const int32_t state = NodeState(row, m_progressSnapshot, m_newProgressBits, slot.uProgressFlags, visitor,
                                        m_playerType, &lockOpened);
        MapNodeItem* node = new MapNodeItem(GetRootEntity(), m_menu, state, key, rowIndex, row.m_nodeSequence,
                                            row.m_lockIndex, position, milestone == 1, Pass(), m_pathLayerDepth,
                                            m_playerType, row.m_nodeBank);
        m_menu->AddItem(node);
        node->m_freeMove = freeMove;
        // A node brought in by its milestone and a lock that just opened both wait in the queue
        // for their sequence.
        if (milestone == 1 || lockOpened) m_revealQueue.PushBack(&node->m_sequenceEntry.m_node);

        if (!visitor && point->m_nameHash == qzHashStringConst("Lhaughtfen")) swapped[0] = node;
        if (!visitor && point->m_nameHash == qzHashStringConst("Lvillageofdeath")) swapped[1] = node;
        // The saved node wins wherever it stands in the list; the node of row 1 is taken only
        // while nothing else has been chosen.
        if (static_cast<uint32_t>(key) == slot.uCurrentMapNode || (rowIndex == 1 && !chosen)) chosen = node;
        static constexpr struct {
            uint32_t name;
            int32_t state;
        } kTowns[] = {{qzHashStringConst("village"), 23}, {qzHashStringConst("armorer"), 25},
                      {qzHashStringConst("catapult"), 31}};
        for (const auto& town : kTowns) {
            if (townReturn && point->m_nameHash == town.name && m_lastState == town.state) {
                chosen = node;
                // Changing the saved key as well keeps a later point that matches the old key from
                // taking the choice back.
                slot.uCurrentMapNode = static_cast<uint32_t>(key);
            }
        }
        if (visitor) {
            const uint32_t start = IsNameCodeActive(kNameCode_VisitorStart) ? qzHashStringConst("demo_start")
                                   : m_playerType == 1                      ? qzHashStringConst("zavodudov")
                                                                            : qzHashStringConst("plains");
            if (point->m_nameHash == start) chosen = node;
        }
        // An occupied node is passed over when SpawnEncounters looks for room, unless the
        // encounter has a node to share.
        if (row.m_gameState == 20 || (row.m_gameState == 23 && slot.fPlayTime <= kVillageOccupiedUntil))
            node->m_occupied = 1;
    }
    // For player type 1 these two nodes trade places. It has to happen before the selection sets
    // the heroes down and before BuildPaths, which finds nodes by position, so the links follow
    // the new places.
    if (m_playerType == 1 && swapped[0] && swapped[1]) {
        qzTransformComponent* a = swapped[0]->GetTransform();
        qzTransformComponent* b = swapped[1]->GetTransform();
        std::swap(a->m_position, b->m_position);
    }
    // The machine has no state yet, so OnSelectionChanged puts the heroes on the node instead of
    // making them walk there.
    if (chosen) m_menu->Select(chosen->m_key, true, false);
}

// Makes the menu links between nodes: each path is matched to the nodes nearest to its two ends
// and then linked in both directions.
void LevelMapEnv::BuildPaths() {
    for (uint32_t i = 0; i < m_level->GetPathCount(); ++i) {
        const qzSplineFormat* spline = m_level->GetPath(i);
        const int32_t milestone = GetMilestoneState(spline->m_milestoneKey);
        if (milestone == 2) continue;
        qzMenuItem* startItem = FindNearestNode(*m_menu, spline->Evaluate(0.0f), kPathNodeRange);
        qzMenuItem* endItem = FindNearestNode(*m_menu, spline->Evaluate(1.0f), kPathNodeRange);
        // An end without a node in range belongs to a node that was left off the map, and a path
        // whose ends find the same node leads nowhere; neither gets links.
        if (!startItem || !endItem || startItem == endItem) continue;
        qzMenuAction* startAction = startItem->FindComponent<qzMenuAction>();
        qzMenuAction* endAction = endItem->FindComponent<qzMenuAction>();
        if (!startAction || !endAction) continue;
        const qzVec3 from = startItem->GetTransform()->m_position, to = endItem->GetTransform()->m_position;
        // Points from the end towards the start; the sign does not matter, because
        // IsHorizontalLink takes the absolute value.
        const float directionX = qzVec3Normalize(qzVec3(from.x - to.x, from.y - to.y, 0.0f)).x;
        const MapNodeItem* startNode = dynamic_cast<const MapNodeItem*>(startItem);
        const MapNodeItem* endNode = dynamic_cast<const MapNodeItem*>(endItem);
        // A path also waits for the reveal when a node at either end is still hidden, or it would
        // lead to an empty spot.
        const bool reveal = milestone == 1 || (startNode && !startNode->m_anim->m_visible) ||
                            (endNode && !endNode->m_anim->m_visible);
        // Only paths that touch this node get a MapPathReveal of their own; for the others just
        // the links are made.
        const int32_t tower = static_cast<int32_t>(qzHashStringConst("tower4"));
        if (startItem->m_key == tower || endItem->m_key == tower) {
            MapPathReveal* row =
                new MapPathReveal(from, to, reveal ? MapPathReveal::kRevealing : MapPathReveal::kShown, Pass());
            AddComponent(row, true);
            if (reveal) m_revealQueue.PushBack(&row->m_sequenceEntry.m_node);
        }
        // With the start at x 10 and the end at x 2, Left on the start leads to the end and Right
        // on the end leads back.
        if (IsHorizontalLink(directionX)) {
            const bool startRight = from.x > to.x;
            startAction->SetLink(startRight ? kMenuInput_Left : kMenuInput_Right, endItem->m_key);
            endAction->SetLink(startRight ? kMenuInput_Right : kMenuInput_Left, startItem->m_key);
        } else {
            // Y grows upwards, so Down on the higher node leads to the lower one.
            const bool startHigher = from.y > to.y;
            startAction->SetLink(startHigher ? kMenuInput_Down : kMenuInput_Up, endItem->m_key);
            endAction->SetLink(startHigher ? kMenuInput_Up : kMenuInput_Down, startItem->m_key);
        }
    }
}

// Compares the cloud's step with the new progress bits and without them. If both agree the cloud
// is simply put there; if not, it starts at the old step and is queued to move to the new one.
void LevelMapEnv::PlaceCloud() {
    m_cloud.m_bobSign = -1.0f;
    m_cloud.Place(qzVec3(m_cloudSteps[0].x, 0.0f, CloudCoverController::kZ));
    // Under kNameCode_Visitor both stay 1, so the cloud is placed once and no pan follows.
    int32_t now = 1, before = 1;
    if (!IsNameCodeActive(kNameCode_Visitor)) {
        now = GetCloudStep(m_progressSnapshot);
        // Taking the new bits out gives the step of the last visit: flags 0x7 with 0x4 new are
        // compared against 0x3.
        before = GetCloudStep(m_progressSnapshot & ~m_newProgressBits);
    }
    if (now == before) {
        m_cloud.Place(qzVec3(m_cloudSteps[now].x, 0.0f, CloudCoverController::kZ));
        return;
    }
    // This is where the camera goes, not the cloud. UpdatePan uses only its x.
    m_panTarget = qzVec3(m_cloudSteps[now].x - kCloudPanOffset, m_cloudSteps[now].y, -1.0f);
    m_cloud.Place(qzVec3(m_cloudSteps[before].x, 0.0f, CloudCoverController::kZ));
    m_cloud.m_target = qzVec3(m_cloudSteps[now].x, 0.0f, CloudCoverController::kZ);
    m_revealQueue.PushBack(&m_cloud.m_sequenceEntry.m_node);
}

bool LevelMapEnv::HasLiveMarker(uint32_t record) const {
    bool found = false;
    m_liveMarkers.ForEach([&](MapEncounterMarker* marker) { found = found || marker->m_record == record; });
    return found;
}

// Makes a marker, hangs it under the root entity and enters it in the live list through its own
// node. The record must be below kRecords, as it is used as an index unchecked.
MapEncounterMarker* LevelMapEnv::CreateEncounterMarker(uint32_t record, const qzVec3& at) {
    const MapEncounterRecord& entry = m_records[record];
    MapEncounterMarker* marker = new MapEncounterMarker(this, m_menu, entry.m_bank, entry.m_sequence, record,
                                                        entry.m_staysPut, Pass(), m_pathLayerDepth);
    marker->SetPosition(at);
    qzEntity::AddChild(GetRootEntity(), marker);
    m_liveMarkers.PushBack(&marker->m_liveNode);
    return marker;
}

// Finds the node where a record's marker belongs, or null to leave the marker out. For player type
// 1 the records with bits 0x40 and 0x80 move with his progress, and a second node may be given to
// which a marker already standing there can be moved.
MapNodeItem* LevelMapEnv::EncounterNode(const MapEncounterRecord& record, MapNodeItem** shared) const {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const char* name = record.m_nodeName;
    const char* sharedName = nullptr;
    if ((record.m_bit == 0x40 || record.m_bit == 0x80) && m_playerType == 1) {
        static constexpr struct {
            uint32_t bit;
            const char* node;
            const char* shares;
        } kChoices[] = {{0x40, "node_bq", "node_bolt"},
                        {0x4, "node_propeller_next", "node_bq"},
                        {0x100, "node_bolt", "node_bq"}};
        int applying = 0;
        for (const auto& choice : kChoices) {
            if (!(slot.uProgressFlags & choice.bit)) continue;
            ++applying;
            name = choice.node;
            sharedName = choice.shares;
        }
        // Exactly one choice has to apply. With flags 0x44, for example, both 0x40 and 0x4 match,
        // so no marker is made.
        if (applying != 1) return nullptr;
    }
    MapNodeItem* node = FindNodeItem(name);
    if (!node) {
        // The map file decides which nodes exist: a record naming one it lacks shows no marker.
        qzLogOnce("map-encounter-node", name, "Level map: no encounter node %s; its marker skipped\n", name);
        return nullptr;
    }
    // Stays null if the map lacks that node too; the caller then treats an occupied node as full.
    if (sharedName) *shared = FindNodeItem(sharedName);
    return node;
}

// Works in two passes: saved markers come back where they stood, then records whose conditions are
// now met get a new marker that stays hidden until its reveal. Nodes must exist already, since
// both passes look for them.
void LevelMapEnv::SpawnEncounters() {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const bool noEncounters = IsNameCodeActive(kNameCode_NoEncounters);
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) {
        if (m_liveMarkers.GetSize() >= kMaxLiveMarkers) return;
        // Record 0 marks an empty slot, which is why the second pass starts at 1.
        const uint32_t record = slot.rEncounterIndex[i];
        if (record == 0 || noEncounters) continue;
        if (record >= MapEncounterTable::kRecords) {
            qzLog("Level map: saved encounter %u names no record; skipped\n", record);
            continue;
        }
        const uint32_t bit = m_records[record].m_bit;
        if ((slot.uProgressFlags & kFinalTowerBit) && (bit == 0x40 || bit == 0x80)) continue;
        const qzVec3 saved(slot.rEncounterPosX[i], slot.rEncounterPosY[i], 0.0f);
        // The saved position is matched to the nearest node and the marker then takes that node's
        // position, including its depth. A marker with no node in range is dropped.
        MapNodeItem* node = dynamic_cast<MapNodeItem*>(FindNearestNode(*m_menu, saved, kSavedMarkerRange));
        if (!node) continue;
        const qzVec3 at = node->GetPosition();
        CreateEncounterMarker(record, qzVec3(at.x + kHeroOffsetX, at.y, at.z));
        node->m_occupied = 1;
    }
    if (m_liveMarkers.GetSize() >= kMaxLiveMarkers) return;
    for (uint32_t record = 1; record < MapEncounterTable::kRecords; ++record) {
        const MapEncounterRecord& entry = m_records[record];
        // A set flag means the encounter has been won, so it does not come up again.
        if (slot.uMapEncounterFlags & entry.m_bit) continue;
        if (!MapEncounterTable::IsRequirementMet(entry, slot.uProgressFlags)) continue;
        if (HasLiveMarker(record)) continue;
        if (entry.m_bit == 0x4 && slot.rStats[1] < kBonusGold[0]) continue;
        if (entry.m_bit == 0x8 && slot.rStats[1] < kBonusGold[1]) continue;
        // The records with bits 0x40 and 0x80 exclude each other: while either one has a marker,
        // the other gets none.
        if (entry.m_bit == 0x40 || entry.m_bit == 0x80) {
            bool rival = false;
            m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
                const uint32_t other = m_records[marker->m_record].m_bit;
                rival = rival || other == 0x40 || other == 0x80;
            });
            if (rival) continue;
        }
        // Comes up only directly after state 25.
        if (entry.m_bit == 0x100 && m_lastState != 25) continue;
        // Waits for an hour of play, 3600 seconds, unless the flag 0x400 is already set.
        if (entry.m_needsAnHour && !(slot.uMapEncounterFlags & kWonFourthDuelBit) && slot.fPlayTime < kEncounterHour)
            continue;
        if (noEncounters) continue;
        MapNodeItem* shared = nullptr;
        MapNodeItem* node = EncounterNode(entry, &shared);
        if (!node) continue;
        // An occupied node can still be used if there is a shared one: whatever marker stands here
        // moves over to it and the new marker takes this place.
        if (node->m_occupied) {
            if (!shared) continue;
            const qzVec3 to = shared->GetPosition();
            m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
                if (FindNearestNode(*m_menu, marker->GetPosition(), kSavedMarkerRange) != node) return;
                marker->SetPosition(qzVec3(to.x + kHeroOffsetX, to.y, marker->GetPosition().z));
            });
            shared->m_occupied = 1;
        }
        node->m_occupied = 1;
        const qzVec3 at = node->GetPosition();
        MapEncounterMarker* marker = CreateEncounterMarker(record, qzVec3(at.x + kHeroOffsetX, at.y, at.z));
        // Hidden from the start, or it would be seen before its turn in the queue.
        marker->RequestState(MapMarker::kHidden);
        m_revealQueue.PushBack(&marker->m_sequenceEntry.m_node);
    }
}

// Writes the live markers into the save record from slot 0 on. All slots are cleared first, so
// those beyond the last marker hold record 0 and read as empty. Slot numbers have nothing to do
// with record numbers.
void LevelMapEnv::StoreEncounterMarkers() {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) {
        slot.rEncounterIndex[i] = 0;
        slot.rEncounterPosX[i] = slot.rEncounterPosY[i] = 0.0f;
    }
    uint32_t i = 0;
    m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
        if (i >= MapEncounterTable::kRecords) return;
        const qzVec3 at = marker->GetPosition();
        slot.rEncounterIndex[i] = marker->m_record;
        slot.rEncounterPosX[i] = at.x;
        slot.rEncounterPosY[i] = at.y;
        ++i;
    });
}

void LevelMapEnv::CreateHeroMarker(uint32_t index) {
    const int32_t type = SessionManager::Get()->m_playerTypes[index];
    const uint32_t armour = SaveManager::Get()->GetActiveRecord().uPlayerArmor;
    const MapMarker::HeroLook look = MapMarker::GetHeroLook(index, type, armour);
    MapMarker* marker = new MapMarker(this, look.bank, kHeroMarkerSequence, look.basePalette, Pass(), m_pathLayerDepth);
    if (look.palette) marker->m_anim->GetSprite().m_palette = look.palette;
    marker->m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kHeroSpriteZ);
    // The last marker made sets the colour that stays.
    ControllerLight::SetAll(look.lightColour);
    // Only the first hero's sequence is in the reveal queue; through this call it starts the rest
    // at the right moment. The context handed back is the environment itself.
    marker->m_startOthers = [](void* screen) { static_cast<LevelMapEnv*>(screen)->StartOtherHeroMarkers(); };
    marker->m_startOthersContext = this;
    marker->RequestState(MapMarker::kStanding);
    qzEntity::AddChild(GetRootEntity(), marker);
    m_heroMarkers[index] = marker;
}

// Spreads the heroes evenly around the node's spot: one hero gets 0, two get minus and plus half a
// spacing, three get minus one, 0 and plus one spacing.
float LevelMapEnv::HeroOffset(uint32_t index) const {
    return index * kHeroSpacing - (m_playerCount - 1) * kHeroSpacing * 0.5f;
}

void LevelMapEnv::PlaceHeroMarkers(float x, float y, float z) {
    for (uint32_t i = 0; i < m_playerCount; ++i)
        if (m_heroMarkers[i]) m_heroMarkers[i]->SetPosition(qzVec3(x + HeroOffset(i), y, z));
}

void LevelMapEnv::WalkHeroMarkers(float x, float y, float z) {
    for (uint32_t i = 0; i < m_playerCount; ++i)
        if (m_heroMarkers[i]) m_heroMarkers[i]->SetWalkTarget(x + HeroOffset(i), y, z);
}

// Begins at 1, because the first hero is the one whose sequence makes this call.
void LevelMapEnv::StartOtherHeroMarkers() {
    for (uint32_t i = 1; i < m_playerCount; ++i)
        if (m_heroMarkers[i]) m_heroMarkers[i]->Start();
}

// Answers the menu's change of selection: moves the heroes, marks the nodes as occupied or free
// and records the current and previous node. The labels are not filled here but when the heroes
// have arrived.
void LevelMapEnv::OnSelectionChanged(int32_t key) {
    const int32_t state = GetState();
    // Accepted while idle, in retreat, before the first state, or when a change of state is
    // already asked for. In any other state the selection does not move the heroes.
    if (state != kState_Idle && state != kState_Retreat && state != -1 && !m_stateMachine.m_requestPending) return;
    MapNodeItem* node = FindNodeByKey(static_cast<uint32_t>(key));
    if (!node) return;
    m_selectedNodeState = node->m_nodeState;
    node->m_occupied = 1;
    const qzVec3 at = node->GetPosition();
    if (state == -1) {
        PlaceHeroMarkers(at.x + kHeroOffsetX, at.y, at.z);
    } else {
        WalkHeroMarkers(at.x + kHeroOffsetX, at.y, at.z);
        // Avoids asking twice for the walk. In retreat no walk is asked for at all, since that
        // state waits for the heroes itself.
        const bool walkDue = m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kState_Walking;
        if (state == kState_Idle && !walkDue) Request(kState_Walking);
    }
    m_selectedRow = node->m_row;
    SaveManager::Get()->GetActiveRecord().uCurrentMapNode = static_cast<uint32_t>(key);
    // Without an item selected before (the screen's first selection) the saved previous node stays.
    if (const qzMenuAction* previous = m_menu->m_pPreviousSelection) {
        m_previousNodeKey = static_cast<uint32_t>(previous->m_key);
        SaveManager::Get()->GetActiveRecord().uPreviousMapNode = m_previousNodeKey;
        // Frees the node just left, the counterpart of marking the new one above.
        if (MapNodeItem* left = FindNodeByKey(m_previousNodeKey)) left->m_occupied = 0;
    }
    // Blanks the texts for the length of the walk, so the old node's name does not travel along.
    // Before the first state this is skipped, as the constructor fills the labels itself.
    if (state != -1 && m_selectedRow < LevelMapStageTable::kRows) {
        SetLabel(m_stageLabel, "");
        SetLabel(m_bossLabel, "");
        if (m_infoBox) m_infoBox->SetShown(false);
        if (m_bossPortrait) m_bossPortrait->SetVisible(false);
        m_counter->SetVisible(false);
    }
}

bool LevelMapEnv::HeroesWalking() const { return m_heroMarkers[0] && m_heroMarkers[0]->IsWalking(); }

// With unlessBumping set, a hero in the middle of a bump is left alone, so a repeated call does
// not start the movement over.
void LevelMapEnv::BumpHeroes(const qzVec3& direction, bool unlessBumping) {
    for (uint32_t i = 0; i < m_playerCount; ++i) {
        MapMarker* marker = m_heroMarkers[i];
        if (!marker || (unlessBumping && marker->GetState() == MapMarker::kBump)) continue;
        marker->Bump(direction);
    }
}

// Decides whether the menu may move from one node to the next, and bumps the heroes in that
// direction when it may not.
bool LevelMapEnv::CanSelect(int32_t fromKey, int32_t toKey) {
    if (HeroesWalking()) return false;
    const MapNodeItem* from = FindNodeByKey(static_cast<uint32_t>(fromKey));
    const MapNodeItem* to = FindNodeByKey(static_cast<uint32_t>(toKey));
    // A key that is no map node is not subject to the map's rules.
    if (!from || !to) return true;
    if (IsNameCodeActive(kNameCode_Visitor)) {
        // With both name codes active no branch returns true, so the heroes cannot walk from one
        // node to another.
        if (!IsNameCodeActive(kNameCode_VisitorStart)) return true;
    } else if (from->m_freeMove || from->CanMoveOn() || static_cast<uint32_t>(toKey) == m_previousNodeKey) {
        // The way back to the previous node is open even from a node that blocks the way, so the
        // heroes are not stuck there.
        return true;
    }
    // Only a fresh press bumps: a held direction repeats silently.
    if (m_menu->m_held) return false;
    const qzVec3 a = from->GetPosition(), b = to->GetPosition();
    qzVec3 direction = qzVec3Normalize(qzVec3(b.x - a.x, b.y - a.y, 0.0f));
    // A slanting link bumps sideways only: (0.6, 0.8) becomes (0.6, 0).
    if (direction.x != 0.0f && direction.y != 0.0f) direction.y = 0.0f;
    BumpHeroes(direction, false);
    return false;
}

void LevelMapEnv::OnUnlinkedDirection(int32_t dir) {
    if (HeroesWalking()) return;
    BumpHeroes(qzMenuManager::GetDirectionVector(dir), true);
}

// Enters the selected node's stage, if its row has one and no change of state is under way.
void LevelMapEnv::OnAccept(int32_t key) {
    if (HeroesWalking()) return;
    const MapNodeItem* node = FindNodeByKey(static_cast<uint32_t>(key));
    if (!node || node->m_row < 1 || node->m_row >= LevelMapStageTable::kRows) return;
    const LevelMapStageRow& row = LevelMapStageTable::GetRow(node->m_row);
    if (row.m_gameState == kLevelMapState || qzWorldManager::IsStatePending()) return;
    if (IsNameCodeActive(kNameCode_Visitor) && node->m_nodeState == MapNodeItem::kPlain) return;
    // Finished nodes other than stages refuse to open again, with a sound. The exception is player
    // type 1, who may go back to the states 43 to 45.
    if ((m_progressSnapshot & row.m_progressBit) && row.m_kind != 1) {
        const bool relicReplay = m_playerType == 1 && row.m_gameState >= 43 && row.m_gameState <= 45;
        if (!relicReplay) {
            m_emitter->Play(kEffectsScene, kRefuseSound);
            return;
        }
    }
    m_emitter->Play(kEffectsScene, kChooseSound);
    SessionManager& session = *SessionManager::Get();
    // Otherwise coming back from the stage could be read as the end of an encounter.
    SessionFields::MapReturnAction(session) = 0;
    SessionFields::CheckpointState(session) = kNoCheckpointState;
    if (m_infoBox) m_infoBox->SetShown(false);
    GoToState(row.m_gameState);
    Request(kState_Leaving);
}

// Every departure asks for a save first, except under kNameCode_Visitor, so whatever belongs in
// the record must be written before this call.
void LevelMapEnv::GoToState(int32_t state) {
    if (!IsNameCodeActive(kNameCode_Visitor)) SaveManager::Get()->RequestSave(true);
    qzWorldManager::RequestState(kOutTransition, state, kInTransition, kTransitionTime, kTransitionTime, 0.0f);
}

// --- interface ----------------------------------------------------------------------------------------------------

const char* LevelMapEnv::Text(const char* key) const {
    // The tables use a single blank for "no text", so it is passed on without a lookup. A key that
    // has no string is shown as it is.
    if (!key || strcmp(key, " ") == 0) return " ";
    const char* text = m_menu->m_strings.Get(key);
    return text ? text : key;
}

void LevelMapEnv::SetLabel(qzTextComponent* label, const char* text) {
    if (label) label->SetText(text);
}

void LevelMapEnv::BuildLabels() {
    qzMenuItem* stage = m_menu->FindItemByName(kStageLabelItem);
    m_bossLabelItem = m_menu->FindItemByName(kBossLabelItem);
    m_stageLabel = stage ? stage->FindComponent<qzTextComponent>() : nullptr;
    m_bossLabel = m_bossLabelItem ? m_bossLabelItem->FindComponent<qzTextComponent>() : nullptr;
    const LevelMapStageRow& row = LevelMapStageTable::GetRow(m_selectedRow);
    char text[256];
    if (m_stageLabel) {
        snprintf(text, sizeof(text), "%s: %s", Text("map_stage"),
                 Text(LevelMapStageTable::GetStageDisplayKey(static_cast<int32_t>(m_selectedRow), m_playerType)));
        m_stageLabel->SetText(text);
        m_stageLabel->m_renderObject.m_alignment = kStageLabelAlignment;
    }
    // Remembered so that RefreshSelectionInfo can shift the label from a fixed place each time and
    // the shifts do not add up.
    if (stage && stage->GetTransform()) m_stageLabelHome = stage->GetTransform()->m_position;
    if (m_bossLabel) {
        snprintf(text, sizeof(text), "%s: %s", Text("map_boss"), BodySwap::ApplyTextSwaps(Text(row.m_bossKey)));
        m_bossLabel->SetText(text);
        m_bossLabel->m_renderObject.m_alignment = kBossLabelAlignment;
        m_bossLabel->SetBox(1, kBossLabelWidth, 0.0f, 0.0f);
    }
    if (m_bossLabelItem && m_bossLabelItem->GetTransform()) m_bossLabelItem->GetTransform()->m_position.y += kBossLabelLift;
}

void LevelMapEnv::BuildInterface() {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    m_counter = new CollectionCounter();
    AddComponent(m_counter, true);
    m_infoBox = new MessagePrompt(pass, kInfoBoxAt.x, kInfoBoxAt.y, kInfoBoxAt.z, kInfoMessage);
    m_infoBox->SetShown(false);
    AddComponent(m_infoBox, true);

    m_heroPortrait = new qzAnimComponent(pass);
    m_heroPortrait->m_position = kHeroPortraitAt;
    const CharacterInfo& hero = PlayerUtil::GetCharacterInfo(static_cast<int32_t>(m_playerType));
    const char* portrait = nullptr;
    if (const DialogueManager::Speaker* speaker =
            DialogueManager::Get().GetSpeakerRecord(static_cast<uint32_t>(hero.m_dialoguePrefixIndex))) {
        const bool crowned = m_playerType == 3 && !speaker->crownedPortrait.empty();
        portrait = crowned ? speaker->crownedPortrait.c_str() : speaker->portrait.c_str();
        // An empty path means no portrait, and null skips the steps below.
        if (!*portrait) portrait = nullptr;
    }
    if (portrait && IsJapaneseText()) portrait = DialogueManager::GetLocalizedPortraitPath(portrait);
    // The language's portrait is chosen before the body swap, and the data check comes after both,
    // so it tests the path that is really loaded.
    if (portrait) portrait = BodySwap::RemapAnimBankPath(0, portrait);
    if (portrait && qzFileReader::IsInData(portrait)) {
        m_heroPortrait->SetAnb(portrait, HeroPalette());
        m_heroPortrait->Play("Default");
    }
    AddComponent(m_heroPortrait, true);
    m_bossPortrait = new qzAnimComponent(pass);
    m_bossPortrait->m_position = kBossPortraitAt;
    m_bossPortrait->SetVisible(false);
    AddComponent(m_bossPortrait, true);

    if (qzFileReader::IsInData(kHudBank)) {
        m_hudAnim = new qzAnimInstanced(kHudBank, kHudSprites, pass);
        const int32_t style = SessionManager::Get()->m_multiplayer ? HealthHUD::kStyle_Coop : HealthHUD::kStyle_Player;
        m_health = new HealthHUD(style, m_hudAnim, kHealthX, kHealthY, 0.0f, kFullHealth, nullptr, true);
        m_health->SetPipsVisible(true);
        if (IsNameCodeActive(kNameCode_Visitor)) {
            m_health->SetMaxHealth(kVisitorHealth);
        } else {
            m_health->SetMaxHealth(std::min<uint8_t>(PlayerUtil::GetHealthMeterSize(), kFullHealth));
            // The meter counts these in half points, so a saved 3 becomes 6.
            if (m_playerType == 1) m_health->m_specialHalfPoints = static_cast<uint8_t>(slot.uPlayerHealthSpecial * 2);
        }
        AddComponent(m_health, true);
    }

    m_mealReminder = m_menu->FindItem(kKey_MealReminder);
    m_songReminder = m_menu->FindItem(kKey_SongReminder);
    // Tickets collected but not handed in, among the first six: collected 0x47 and handed in 0x03
    // leave 0x44, and the mask keeps 0x04, so the reminder shows.
    const uint32_t unredeemed = slot.uMealTicketCollected & ~slot.uMealTicketTurnedIn & kFirstMealTickets;
    if (m_mealReminder) m_mealReminder->SetVisible(m_playerType == 0 && unredeemed != 0, true);
    if (m_songReminder && SongScroll::CountUnplayed(slot) == 0) m_songReminder->SetVisible(false, true);
    if (qzMenuItem* money = m_menu->FindItem(kKey_Money)) {
        if (qzTextComponent* text = money->FindComponent<qzTextComponent>()) {
            text->SetTextf("%u", slot.uPlayerMoney);
            text->m_renderObject.m_alignment = kMoneyAlignment;
        }
    }
    // What follows is for player type 1 alone: the money moves to the left and a coin count with
    // its icon is added.
    if (m_playerType != 1) return;
    for (int32_t key : {static_cast<int32_t>(kKey_Money), static_cast<int32_t>(kKey_CoinIcon)}) {
        qzMenuItem* item = m_menu->FindItem(key);
        if (item && item->GetTransform()) item->GetTransform()->m_position.x -= kAlchemistMoneyShift;
    }
    if (qzFileReader::IsInData(qzMenuManager::kFontPath)) {
        qzTextComponent* coins = new qzTextComponent();
        coins->Setup(pass, qzMenuManager::kFontPath, "", 0xffffffff, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                     qzTextBox{});
        coins->SetTextf("%u", slot.uCoinCollectables);
        coins->m_position = kCoinTextAt;
        coins->SetVisible(true);
        AddComponent(coins, true);
    }
    // The instanced animation exists only if the HUD bank was found, so it also answers whether
    // the coin's bank can be loaded.
    if (m_hudAnim) {
        qzAnimComponent* coin = new qzAnimComponent(pass);
        coin->SetAnb(kHudBank);
        coin->Play(kCoinSequence);
        coin->m_position = kCoinIconAt;
        AddComponent(coin, true);
    }
}

qzTexture* LevelMapEnv::HeroPalette() const {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return nullptr;
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    return palettes->GetPalette(PlayerUtil::GetPlayerPaletteId(true, 0, m_playerType, slot.uPlayerArmor), true);
}

// Fills the labels, portrait and counter for the selected node and settles whether the info box
// may appear. It runs at the end of construction, when a walk or retreat is over and after a
// change of language. The special cases at the end overwrite the general texts, so they have to
// stay last.
void LevelMapEnv::RefreshSelectionInfo() {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    m_infoAvailable = m_infoToggled = false;
    if (m_infoBox) {
        m_infoBox->SetMessage(kInfoMessage);
        m_infoBox->SetShown(false);
    }
    const LevelMapStageRow& row = LevelMapStageTable::GetRow(m_selectedRow);
    if (m_selectedNodeState != MapNodeItem::kPlain) {
        const bool informed = slot.uGameCompleteCount != 0 || (m_progressSnapshot & kInformedBit) || m_playerType != 0;
        const int32_t state = m_selectedNodeState;
        // Towns that are still closed have an info box too, unlike other nodes in that state.
        const bool town = state == MapNodeItem::kClosedUntilDone &&
                          (row.m_gameState == 23 || row.m_gameState == 25 || row.m_gameState == 26 ||
                           row.m_gameState == 27 || (row.m_gameState >= 43 && row.m_gameState <= 45));
        m_infoAvailable = informed && (state == MapNodeItem::kStageOpen || state == MapNodeItem::kStageCleared ||
                                       state == MapNodeItem::kEventOpen || state == MapNodeItem::kLockClosed || town);
        // UpdateInfoBox hides this label while the box is toggled; a new selection starts with it
        // shown again.
        if (m_bossLabel) m_bossLabel->SetVisible(true);
        SetLabel(m_stageLabel, Text(LevelMapStageTable::GetStageDisplayKey(static_cast<int32_t>(m_selectedRow), m_playerType)));
        if (qzMenuItem* stage = m_menu->FindItemByName(kStageLabelItem); stage && stage->GetTransform()) {
            qzVec3 home = m_stageLabelHome;
            if (m_playerType == 1 && row.m_gameState == 25 && qzPlatform::Get().GetLanguage() == 1) home.x += 0.2f;
            stage->GetTransform()->m_position = home;
        }
        const bool cleared = state == MapNodeItem::kStageCleared || state == MapNodeItem::kEventDone ||
                             (row.m_gameState == 27 && slot.GhostHuntComplete());
        SetLabel(m_bossLabel, cleared ? Text("map_clear") : BodySwap::ApplyTextSwaps(Text(row.m_bossKey)));
        m_counter->Refresh(row.m_gameState);
    } else {
        SetLabel(m_stageLabel, " ");
        SetLabel(m_bossLabel, " ");
        if (m_bossLabel) m_bossLabel->SetVisible(true);
        m_counter->SetVisible(false);
    }
    if (m_bossPortrait) {
        // A single blank in the row stands for a stage without a portrait.
        const char* bank = strcmp(row.m_portraitBank, " ") != 0 ? BodySwap::RemapAnimBankPath(0, row.m_portraitBank) : nullptr;
        const bool show = bank && m_selectedNodeState != MapNodeItem::kStageCleared && qzFileReader::IsInData(bank);
        if (show) {
            m_bossPortrait->SetAnb(bank);
            m_bossPortrait->Play("Default", -1, 1.0f, true);
        }
        m_bossPortrait->SetVisible(show);
    }
    if (m_playerType == 1) {
        if (row.m_gameState == 14 && m_selectedNodeState == MapNodeItem::kStageOpen) {
            SetLabel(m_bossLabel, "");
            if (m_bossPortrait) m_bossPortrait->SetVisible(false);
        }
        if (m_selectedNodeState == MapNodeItem::kLockClosed && strcmp(row.m_nodeName, "Lalchemylab") == 0)
            SetLabel(m_bossLabel, Text("plq_map_plagueostrel_lockbeat"));
    }
    if (IsNameCodeActive(kNameCode_Visitor)) m_infoAvailable = false;
}

// --- states -------------------------------------------------------------------------------------------------------

bool LevelMapEnv::IsPauseMenuOpen() const {
    // A request still waiting in the menu's machine counts as open, so the map stops before the
    // menu has actually changed its state.
    return m_pauseMenu && (m_pauseMenu->GetState() != PauseMenu::kState_Closed || m_pauseMenu->m_stateMachine.m_requestPending);
}

// Works back from the first hero, who stands (count - 1) / 2 spacings to the left of the middle.
// With two heroes half a spacing is added. As it follows his marker, it is right during a walk as
// well.
qzVec3 LevelMapEnv::HeroesCentre() const {
    if (!m_heroMarkers[0]) return qzVec3(0.0f, 0.0f, 0.0f);
    const qzVec3 at = m_heroMarkers[0]->GetPosition();
    return qzVec3(at.x + (static_cast<float>(m_playerCount) - 1.0f) * kHeroSpacing * 0.5f, at.y, at.z);
}

void LevelMapEnv::OnStateEnter() {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    switch (GetState()) {
    case kState_Idle:
        if (m_pauseMenu) m_pauseMenu->m_enabled = true;
        m_infoTimer = 0.0f;
        // Starts the music once per visit, after the reveals and the save. Coming back to idle
        // from a walk leaves it playing.
        if (m_stateMachine.GetPreviousState() == kState_Save) {
            if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene))
                music->Play((m_progressSnapshot & kAllStagesCleared) == kAllStagesCleared ? kMusicAllCleared : kMusic);
        }
        break;
    case kState_Save:
        if (!IsNameCodeActive(kNameCode_Visitor)) SaveManager::Get()->RequestSave(true);
        break;
    case kState_Reveal:
        if (MapSequenceEntry* head = m_revealQueue.GetFirst()) {
            // The cloud's place may be out of view, so the camera goes there first and
            // kState_RevealAtTarget starts the cloud.
            if (head->m_sequence == &m_cloud) Request(kState_PanOut);
            else head->m_sequence->Start();
        }
        break;
    case kState_PanOut: StartPan(false); break;
    case kState_RevealAtTarget:
        if (MapSequenceEntry* head = m_revealQueue.GetFirst()) head->m_sequence->Start();
        break;
    case kState_PanBack: StartPan(true); break;
    case kState_Touched: {
        qzEntity::AddChild(GetRootEntity(), new MapBattleNotice(this, HeroesCentre() + kBattleNoticeOffset, Pass()));
        if (m_touched) m_touched->NotifyTouched();
        for (uint32_t i = 0; i < m_playerCount; ++i)
            if (m_heroMarkers[i]) m_heroMarkers[i]->RequestState(MapMarker::kSurprised);
        SessionManager& session = *SessionManager::Get();
        // Written before the battle: unless it is replaced there, the next visit begins with a
        // retreat.
        SessionFields::MapReturnAction(session) = 2;
        SessionFields::MapEncounterIndex(session) = m_touched ? static_cast<int32_t>(m_touched->m_record) : 0;
        break;
    }
    case kState_EncounterWon:
        if (m_touched) {
            m_touched->RequestState(MapMarker::kVanishing);
            m_revealQueue.PushBack(&m_touched->m_sequenceEntry.m_node);
            // Off the live list, so StoreEncounterMarkers no longer saves it and TouchTest no
            // longer finds it.
            m_touched->m_liveNode.Unlink();
        }
        // Counts the vanishing marker's entry as well. The update waits until the queue is shorter
        // than this before it goes on; 0 means there is nothing to wait for.
        m_queueSnapshot = m_revealQueue.GetSize();
        m_touched = nullptr;
        break;
    case kState_Retreat:
        for (uint32_t i = 0; i < m_playerCount; ++i)
            if (m_heroMarkers[i]) m_heroMarkers[i]->RequestState(MapMarker::kShaking);
        break;
    default: break;
    }
    (void)slot;
}

void LevelMapEnv::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
    case kState_Idle:
        UpdateInfoBox();
        CheckLanguage();
        break;
    case kState_Walking:
        if (HeroesWalking()) break;
        RefreshSelectionInfo();
        TouchTest();
        // TouchTest may just have asked for the battle, and that request must not be replaced by
        // idle.
        if (!m_stateMachine.m_requestPending) Request(kState_Idle);
        break;
    case kState_Encounters: {
        if (m_stateMachine.HasStateTimeCrossed(kEncounterAppear)) {
            // HasStateTimeCrossed holds for the one frame that passes the mark, so sounds and
            // requests are given once.
            m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
                m_emitter->Play(kEffectsScene, kMarkerAppearSound);
                if (!marker->m_staysPut) marker->RequestState(MapMarker::kHopping);
            });
        }
        if (m_stateMachine.HasStateTimeCrossed(kEncounterWander)) {
            m_emitter->Play(kEffectsScene, kWanderSound);
            m_liveMarkers.ForEach([](MapEncounterMarker* marker) { marker->StartWander(); });
        }
        // Without markers there is nothing to watch, and the state goes on at once.
        if (time < kEncounterWander && !m_liveMarkers.IsEmpty()) break;
        bool settled = true;
        m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
            // A marker with a request pending still reports its old state, so standing alone does
            // not prove that it has settled.
            settled = settled && marker->GetState() == MapMarker::kStanding && !marker->m_stateMachine.m_requestPending;
        });
        if (!settled) break;
        // The markers have come to rest here, so their final places go into the record before the
        // save state writes it.
        StoreEncounterMarkers();
        Request(kState_Save);
        break;
    }
    case kState_Save:
        // Keeps the heroes from moving for half a second after the encounters.
        if (m_stateMachine.GetPreviousState() == kState_Encounters && time < kSaveHold) break;
        Request(kState_Idle);
        break;
    case kState_RevealPause:
        if (time >= kRevealPause) Request(kState_Reveal);
        break;
    case kState_Reveal: {
        MapSequenceEntry* head = m_revealQueue.GetFirst();
        if (!head) {
            Request(kState_Encounters);
            break;
        }
        if (head->m_sequence->IsBusy()) break;
        // A finished entry leaves the queue before the next one starts. When it was the last, the
        // next update finds the queue empty and goes on to the encounters.
        head->m_node.Unlink();
        if (MapSequenceEntry* next = m_revealQueue.GetFirst()) {
            if (next->m_sequence == &m_cloud) Request(kState_PanOut);
            else next->m_sequence->Start();
        }
        break;
    }
    case kState_PanOut: UpdatePan(kPanOutStart, kState_RevealAtTarget); break;
    // Plays the cloud and everything sorted behind it while the camera stays there. The pan back
    // follows when the queue is empty, so kState_Reveal then finds nothing left and moves on.
    case kState_RevealAtTarget: {
        MapSequenceEntry* head = m_revealQueue.GetFirst();
        if (!head) {
            Request(kState_PanBack);
            break;
        }
        if (head->m_sequence->IsBusy()) break;
        head->m_node.Unlink();
        if (MapSequenceEntry* next = m_revealQueue.GetFirst()) next->m_sequence->Start();
        break;
    }
    case kState_PanBack: UpdatePan(kPanBackStart, kState_Reveal); break;
    case kState_Touched:
        if (m_stateMachine.HasStateTimeCrossed(kTouchedLeave)) {
            // Set before GoToState, which asks for the save. A file loaded after the battle was
            // broken off can then put the heroes back on the node they came from.
            SaveManager::Get()->GetActiveRecord().uMapActionState = 1;
            const uint32_t record = m_touched ? m_touched->m_record : 0;
            // With no touched marker, or a record out of range, the state of record 0 is used.
            GoToState(m_records[record < MapEncounterTable::kRecords ? record : 0].m_gameState);
        }
        break;
    case kState_EncounterWon:
        if (m_queueSnapshot != 0 && m_revealQueue.GetSize() >= m_queueSnapshot) break;
        if (m_revealQueue.IsEmpty()) {
            Request(kState_Encounters);
        } else {
            // Puts the entries that were queued during construction in order, now that the beaten
            // marker is gone.
            MapSequence::SortQueue(m_revealQueue);
            Request(kState_RevealPause);
        }
        break;
    case kState_Retreat:
        // After a second of shaking the previous node is selected, which makes the heroes walk, as
        // OnSelectionChanged answers in this state too. With no other node to go to they simply
        // stand still again.
        if (m_stateMachine.HasStateTimeCrossed(kRetreatTime)) {
            const uint32_t current = SaveManager::Get()->GetActiveRecord().uCurrentMapNode;
            if (m_previousNodeKey != 0 && m_previousNodeKey != current) {
                m_menu->Select(static_cast<int32_t>(m_previousNodeKey), true, false);
            } else {
                for (uint32_t i = 0; i < m_playerCount; ++i)
                    if (m_heroMarkers[i]) m_heroMarkers[i]->RequestState(MapMarker::kStanding);
            }
        }
        if (time > kRetreatTime && !HeroesWalking()) {
            RefreshSelectionInfo();
            Request(kState_Encounters);
        }
        break;
    default: break;
    }
}

void LevelMapEnv::OnStateExit() {
    // The machine already holds the state entered next: the state being left is the previous one.
    switch (m_stateMachine.GetPreviousState()) {
    case kState_Idle:
        if (m_pauseMenu) m_pauseMenu->m_enabled = false;
        break;
    case kState_Encounters:
        if (qzSoundScene* effects = qzSoundManager::Get().GetScene(kEffectsScene)) effects->Stop(kWanderSound);
        break;
    default: break;
    }
}

// Sets up a tween from 0 to 1, used as the share of the way covered. Going back swaps the two
// ends, so the camera returns to where it was when the pan out began.
void LevelMapEnv::StartPan(bool back) {
    if (back) std::swap(m_panStart, m_panTarget);
    else if (m_camera) m_panStart = m_camera->GetTarget();
    m_pan = qzTween();
    m_pan.Init(kPanCurve, kPanTime);
    m_pan.m_start = 0.0f;
    m_pan.m_change = 1.0f;
}

void LevelMapEnv::UpdatePan(float start, int32_t next) {
    // For a very short way the pan is skipped, with its delay and its sound.
    if (std::fabs(m_panTarget.x - m_panStart.x) <= kPanSkip) {
        Request(next);
        return;
    }
    if (m_stateMachine.HasStateTimeCrossed(start)) m_emitter->Play(0, kPanSound);
    if (m_stateMachine.GetStateTime() < start) return;
    m_pan.Advance(m_stateMachine.m_lastDt);
    if (m_camera) {
        qzVec3 target = m_camera->GetTarget();
        // Moves x only: from 4 to 20 with the tween at 0.25 the camera is at 8.
        target.x = m_panStart.x + (m_panTarget.x - m_panStart.x) * m_pan.m_value;
        m_camera->SetTarget(target);
    }
    if (m_pan.IsDone()) Request(next);
}

// Tests the heroes' middle against each live marker once they have stopped, so passing by on the
// way starts nothing. If several are in range, the last in the list is the one fought.
void LevelMapEnv::TouchTest() {
    if (qzWorldManager::IsStatePending()) return;
    const qzVec3 centre = HeroesCentre();
    m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
        const qzVec3 at = marker->GetPosition();
        const float dx = at.x - centre.x, dy = at.y - centre.y;
        if (std::sqrt(dx * dx + dy * dy) > kTouchRange) return;
        m_touched = marker;
        Request(kState_Touched);
    });
}

void LevelMapEnv::UpdateInfoBox() {
    if (!m_infoAvailable || !m_infoBox) return;
    const qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? const_cast<qzInput*>(input)->GetPlayerController(0) : nullptr;
    if (controller && controller->GetActionValueByName("select") != 0.0f) {
        // Fills the timer, so a press shows the box at once and does not wait out the delay.
        m_infoTimer = kInfoDelay;
        m_emitter->Play(kEffectsScene, kInfoSound);
        m_infoToggled = !m_infoToggled;
        m_counter->SetVisible(m_infoToggled);
        m_infoBox->SetMessage(m_infoToggled ? kInfoToggledMessage : kInfoMessage);
        if (m_bossLabel) m_bossLabel->SetVisible(!m_infoToggled);
    }
    // Counts only while idle; entering that state, a pause and a press all set the timer anew.
    if (m_infoTimer < kInfoDelay) m_infoTimer += m_stateMachine.m_lastDt;
    if (m_infoTimer >= kInfoDelay) m_infoBox->SetShown(true);
}

void LevelMapEnv::CheckLanguage() {
    const int32_t language = static_cast<int32_t>(qzPlatform::Get().GetLanguage());
    if (language == m_language) return;
    m_menu->ReloadLanguage();
    if (m_infoBox) m_infoBox->ReloadLanguage();
    m_language = language;
    // The labels still hold strings of the old language, so they are filled again after the
    // reload.
    RefreshSelectionInfo();
}

void LevelMapEnv::UpdateReminders(float dt) {
    m_blinkClock += dt;
    // Counts in sixtieths of a second, so the palettes change every half second at any frame rate.
    // At 1.75 seconds the count is 105, the remainder 45, and the second palette is on.
    const int32_t frames = static_cast<int32_t>(std::floor(m_blinkClock * 60.0f));
    const bool firstHalf = frames % 60 < 30;
    m_reminderPalettes[0] = firstHalf ? kMealPaletteOn : kMealPaletteOff;
    m_reminderPalettes[1] = firstHalf ? kSongPaletteOn : kSongPaletteOff;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    qzMenuItem* items[2] = {m_mealReminder, m_songReminder};
    for (int i = 0; i < 2; ++i) {
        qzAnimComponent* anim = items[i] ? items[i]->FindComponent<qzAnimComponent>() : nullptr;
        if (qzTexture* palette = anim ? palettes->GetPalette(m_reminderPalettes[i], true) : nullptr)
            anim->GetSprite().m_palette = palette;
    }
}

void LevelMapEnv::UpdateCoopPrompt(float dt) {
    if (!m_coopPrompt) return;
    m_coopPrompt->m_enabled = !qzWorldManager::IsTransitioning() && !qzWorldManager::IsStatePending();
    const bool active = GetState() == kState_Idle && !IsPauseMenuOpen();
    // Prepared only as it becomes active, not in each frame.
    if (active && !m_coopPrompt->m_active) m_coopPrompt->Prepare();
    m_coopPrompt->m_active = active;
    m_coopPrompt->m_visible = active;
    // Input is held back for the first second of idle, so a button pressed during the arrival does
    // not reach the prompt.
    m_coopPrompt->m_enabled = m_coopPrompt->m_enabled && m_stateMachine.GetStateTime() > kCoopInputDelay;
    m_coopPrompt->Update(dt);
}

// An open pause menu or co-op menu ends the update early, so the map, the states and the camera
// stand still behind it.
void LevelMapEnv::Update(float dt) {
    m_lastDt = dt;
    if (IsPauseMenuOpen()) {
        if (m_coopPrompt) {
            m_coopPrompt->m_active = false;
            m_coopPrompt->Update(dt);
        }
        if (m_infoBox) m_infoBox->SetShown(false);
        m_infoTimer = 0.0f;
        // The flag makes the pause and the later resume act once each, not in every frame.
        if (!m_musicPaused) {
            if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->SetPaused(true);
            m_musicPaused = true;
        }
        m_pauseMenu->Update(dt);
        return;
    }
    if (m_coopPrompt && m_coopPrompt->GetMenu()) {
        m_coopPrompt->Update(dt);
        return;
    }
    if (m_musicPaused) {
        if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->SetPaused(false);
        m_musicPaused = false;
    }
    m_cloud.Update(dt);
    if (m_layerManager) m_layerManager->Update(dt);
    UpdateReminders(dt);
    // Runs the components, the state machine among them. The prompt and camera come afterwards and
    // see this frame's state and hero positions.
    qzEnv::Update(dt);
    UpdateCoopPrompt(m_lastDt);
    const int32_t state = GetState();
    if (m_camera) {
        // In these three states UpdatePan steers the camera, and following the heroes would pull
        // it back.
        if (state != kState_PanOut && state != kState_RevealAtTarget && state != kState_PanBack) {
            const qzVec3 centre = HeroesCentre();
            m_camera->SetTarget(qzVec3(centre.x, centre.y, 0.0f));
        }
        m_camera->Update(dt);
    }
}
