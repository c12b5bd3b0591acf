#include "frontend/LevelMapEnv.h"

#include <cmath>
#include <cstdio>

#include "frontend/MapEncounterMarker.h"
#include "frontend/MapMarker.h"
#include "frontend/MapNodeItem.h"
#include "frontend/MapPathReveal.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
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
constexpr uint32_t kHomeTownOpenBit = 0x800000;
constexpr uint32_t kFinalTowerBit = 0x200;  // once set, the black ostrel's saved markers stay away
constexpr uint32_t kWonFourthDuelBit = 0x400;
constexpr float kCloudPanOffset = 9.6f;
constexpr float kHeroSpriteZ = -0.2f;
constexpr float kVillageOccupiedUntil = 840.0f;  // seconds of play
constexpr double kEncounterHour = 3600.0;
constexpr uint32_t kBonusGold[2] = {20000, 40000};
constexpr int32_t kEffectsScene = 1;
constexpr int32_t kRefuseSound = 316;
constexpr int32_t kChooseSound = 75;
constexpr int32_t kNoCheckpointState = 271;
constexpr int32_t kOutTransition = 3, kInTransition = 4;
constexpr float kTransitionTime = 0.75f;

uint32_t CloudStepOf(uint32_t nameHash) {
    for (uint32_t i = 0; i < LevelMapEnv::kCloudSteps; ++i)
        if (LevelMapEnv::s_coverTable[i].m_nameHash == nameHash) return i;
    return LevelMapEnv::kCloudSteps;
}

int32_t NodeKey(uint32_t counter) {
    char name[24];
    snprintf(name, sizeof(name), "node_%u", counter);
    return static_cast<int32_t>(qzHashString(name));
}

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

LevelMapEnv::LevelMapEnv()
    : m_cloud(nullptr, -1, PixelUnitOfTarget()), m_emitter(new qzSoundEmitter()), m_menu(new qzMenuManager(this)) {
    AddComponent(m_emitter, true);
    AddComponent(m_menu, true);
    SessionManager& session = *SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    m_playerCount = static_cast<uint32_t>(std::min(std::max(session.m_playerCount, 1), int32_t(kMaxPlayers)));
    m_playerType = slot.uPlayerType <= 3 ? slot.uPlayerType : 0;
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) m_records[i] = MapEncounterTable::kRecordsTable[i];

    m_progressSnapshot = slot.uProgressFlags;
    m_newProgressBits = SessionFields::NewProgressBits(session);
    m_previousNodeKey = slot.uPreviousMapNode;
    slot.uProgressFlags = MilestoneTable::ApplyGrants(m_progressSnapshot);

    m_enteredEncounter = SessionFields::MapEncounterIndex(session);
    if (SessionFields::MapReturnAction(session) == 1 && m_enteredEncounter >= 0 &&
        m_enteredEncounter < int32_t(MapEncounterTable::kRecords))
        slot.uMapEncounterFlags |= m_records[m_enteredEncounter].m_bit;
    if (m_playerType == 1) MapEncounterTable::ApplyAlchemistChange(m_records);
    m_lastState = SessionFields::LastState(session);
    SessionFields::MapReturnAction(session) = 0;
    SessionFields::MapEncounterIndex(session) = 0;
    SessionFields::NewProgressBits(session) = 0;

    m_layerManager = new qzLayerManager();
    m_layerManager->Setup(kLayerPath);
    const int32_t paths = m_layerManager->FindLayer(kPathsLayer);
    QZ_ASSERT(paths >= 0, "layer \"%s\" missing in \"%s\"", kPathsLayer, kLayerPath);
    if (paths >= 0) m_pathLayerDepth = m_layerManager->GetLayerDepth(paths);
    for (uint32_t i = 0; i < m_playerCount; ++i) CreateHeroMarker(i);
    const int32_t special = m_layerManager->FindLayer(kSpecialPathsLayer);
    if (special >= 0) m_layerManager->SetLayerVisible(special, false);
    m_cloudLayer = m_layerManager->FindLayer(kCloudLayer);
    m_cloud.m_layers = m_layerManager;
    m_cloud.m_layerIndex = m_cloudLayer;
    if (m_cloudLayer >= 0 && IsNameCodeActive(kNameCode_NoCloud)) m_layerManager->SetLayerVisible(m_cloudLayer, false);

    m_level->Setup(kLevelPath, nullptr);
    BuildNodes();
    BuildPaths();
    if (m_newProgressBits != 0 && m_newProgressBits != kHomeTownOpenBit && m_heroMarkers[0])
        m_revealQueue.PushBack(&m_heroMarkers[0]->m_sequenceEntry.m_node);
    PlaceCloud();
    SpawnEncounters();
    if (!m_revealQueue.IsEmpty()) MapSequence::SortQueue(m_revealQueue);

    SessionFields::LastState(session) = kLevelMapState;
    slot.uPreviousMapNode = m_previousNodeKey;
}

LevelMapEnv::~LevelMapEnv() {
    // The queue's entries belong to objects deleted with the environment; let go of them first.
    while (qzListNode<MapSequenceEntry>* node = m_revealQueue.GetHead()) node->Unlink();
    while (qzListNode<MapEncounterMarker>* node = m_liveMarkers.GetHead()) node->Unlink();
    m_menu->DeleteItems();
    delete m_layerManager;
    m_layerManager = nullptr;
}

bool LevelMapEnv::IsNameCodeActive(uint32_t code) const { return SessionManager::Get()->IsNameCodeActive(code); }

qzRenderPass* LevelMapEnv::Pass() const { return qzRenderPass::Get(qzRenderPass::kPass_World); }

int32_t LevelMapEnv::GetCloudStep(uint32_t progressFlags) {
    for (int32_t step = kCloudSteps - 1; step > 0; --step) {
        const uint32_t mask = static_cast<uint32_t>(s_coverTable[step].m_value);
        if ((progressFlags & mask) == mask) return step;
    }
    return 0;
}

qzMenuItem* LevelMapEnv::FindNearestNode(const qzMenuManager& menu, const qzVec3& position, float maxDistance) {
    qzMenuItem* nearest = nullptr;
    float nearestDistance = maxDistance;
    menu.GetItems().ForEach([&](qzMenuItem* item) {
        const qzTransformComponent* transform = nullptr;
        for (qzListNode<qzComponent>* node = item->GetComponents().GetHead(); node && !transform; node = node->next)
            transform = dynamic_cast<const qzTransformComponent*>(node->owner);
        if (!transform) return;
        const float dx = transform->m_position.x - position.x, dy = transform->m_position.y - position.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < nearestDistance) {
            nearest = item;
            nearestDistance = distance;
        }
    });
    return nearest;
}

bool LevelMapEnv::IsHorizontalLink(float directionX) { return std::fabs(directionX) > 0.5f; }

int32_t LevelMapEnv::GetMilestoneState(uint32_t key) const { return MilestoneTable::Query(key, m_progressSnapshot); }

MapNodeItem* LevelMapEnv::FindNodeByKey(uint32_t key) const {
    return dynamic_cast<MapNodeItem*>(m_menu->FindItem(static_cast<int32_t>(key)));
}

MapNodeItem* LevelMapEnv::FindNodeItem(const char* name) const { return FindNodeByKey(qzHashString(name)); }

void LevelMapEnv::BuildNodes() {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const bool visitor = IsNameCodeActive(kNameCode_Visitor);
    const bool townReturn = !(m_playerType == 1 && (m_newProgressBits != 0 || m_enteredEncounter != 0));
    const uint32_t first = m_level->GetSpawnNodeCount();
    MapNodeItem* chosen = nullptr;
    MapNodeItem* swapped[2] = {};
    uint32_t counter = 0;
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
        const bool freeMove = (visitor && row.m_gameState != 23) ||
                              (m_playerType == 0 && row.m_gameState == 19 && !(m_progressSnapshot & row.m_progressBit));
        const int32_t key = (row.m_kind == 4 || point->m_nameHash == 0) ? NodeKey(counter)
                                                                          : static_cast<int32_t>(point->m_nameHash);
        bool lockOpened = false;
        const int32_t state = NodeState(row, m_progressSnapshot, m_newProgressBits, slot.uProgressFlags, visitor,
                                        m_playerType, &lockOpened);
        MapNodeItem* node = new MapNodeItem(GetRootEntity(), m_menu, state, key, rowIndex, row.m_nodeSequence,
                                            row.m_lockIndex, position, milestone == 1, Pass(), m_pathLayerDepth,
                                            m_playerType);
        m_menu->AddItem(node);
        node->m_freeMove = freeMove;
        if (milestone == 1 || lockOpened) m_revealQueue.PushBack(&node->m_sequenceEntry.m_node);

        if (!visitor && point->m_nameHash == qzHashStringConst("Lhaughtfen")) swapped[0] = node;
        if (!visitor && point->m_nameHash == qzHashStringConst("Lvillageofdeath")) swapped[1] = node;
        if (static_cast<uint32_t>(key) == slot.uCurrentMapNode || (rowIndex == 1 && !chosen)) chosen = node;
        static constexpr struct {
            uint32_t name;
            int32_t state;
        } kTowns[] = {{qzHashStringConst("village"), 23}, {qzHashStringConst("armorer"), 25},
                      {qzHashStringConst("catapult"), 31}};
        for (const auto& town : kTowns) {
            if (townReturn && point->m_nameHash == town.name && m_lastState == town.state) {
                chosen = node;
                slot.uCurrentMapNode = static_cast<uint32_t>(key);
            }
        }
        if (visitor) {
            const uint32_t start = IsNameCodeActive(kNameCode_VisitorStart) ? qzHashStringConst("demo_start")
                                   : m_playerType == 1                      ? qzHashStringConst("zavodudov")
                                                                            : qzHashStringConst("plains");
            if (point->m_nameHash == start) chosen = node;
        }
        if (row.m_gameState == 20 || (row.m_gameState == 23 && slot.fPlayTime <= kVillageOccupiedUntil))
            node->m_occupied = 1;
    }
    if (m_playerType == 1 && swapped[0] && swapped[1]) {
        qzTransformComponent* a = swapped[0]->GetTransform();
        qzTransformComponent* b = swapped[1]->GetTransform();
        std::swap(a->m_position, b->m_position);
    }
    if (chosen) m_menu->Select(chosen->m_key, true, false);
}

void LevelMapEnv::BuildPaths() {
    for (uint32_t i = 0; i < m_level->GetPathCount(); ++i) {
        const qzSplineFormat* spline = m_level->GetPath(i);
        const int32_t milestone = GetMilestoneState(spline->m_milestoneKey);
        if (milestone == 2) continue;
        qzMenuItem* startItem = FindNearestNode(*m_menu, spline->Evaluate(0.0f), kPathNodeRange);
        qzMenuItem* endItem = FindNearestNode(*m_menu, spline->Evaluate(1.0f), kPathNodeRange);
        if (!startItem || !endItem || startItem == endItem) continue;
        qzMenuAction* startAction = startItem->FindComponent<qzMenuAction>();
        qzMenuAction* endAction = endItem->FindComponent<qzMenuAction>();
        if (!startAction || !endAction) continue;
        const qzVec3 from = startItem->GetTransform()->m_position, to = endItem->GetTransform()->m_position;
        const float directionX = qzVec3Normalize(qzVec3(from.x - to.x, from.y - to.y, 0.0f)).x;
        const MapNodeItem* startNode = dynamic_cast<const MapNodeItem*>(startItem);
        const MapNodeItem* endNode = dynamic_cast<const MapNodeItem*>(endItem);
        const bool reveal = milestone == 1 || (startNode && !startNode->m_anim->m_visible) ||
                            (endNode && !endNode->m_anim->m_visible);
        const int32_t tower = static_cast<int32_t>(qzHashStringConst("tower4"));
        if (startItem->m_key == tower || endItem->m_key == tower) {
            MapPathReveal* row =
                new MapPathReveal(from, to, reveal ? MapPathReveal::kRevealing : MapPathReveal::kShown, Pass());
            AddComponent(row, true);
            if (reveal) m_revealQueue.PushBack(&row->m_sequenceEntry.m_node);
        }
        if (IsHorizontalLink(directionX)) {
            const bool startRight = from.x > to.x;
            startAction->SetLink(startRight ? kMenuInput_Left : kMenuInput_Right, endItem->m_key);
            endAction->SetLink(startRight ? kMenuInput_Right : kMenuInput_Left, startItem->m_key);
        } else {
            const bool startHigher = from.y > to.y;
            startAction->SetLink(startHigher ? kMenuInput_Down : kMenuInput_Up, endItem->m_key);
            endAction->SetLink(startHigher ? kMenuInput_Up : kMenuInput_Down, startItem->m_key);
        }
    }
}

void LevelMapEnv::PlaceCloud() {
    m_cloud.m_bobSign = -1.0f;
    m_cloud.Place(qzVec3(m_cloudSteps[0].x, 0.0f, CloudCoverController::kZ));
    int32_t now = 1, before = 1;
    if (!IsNameCodeActive(kNameCode_Visitor)) {
        now = GetCloudStep(m_progressSnapshot);
        before = GetCloudStep(m_progressSnapshot & ~m_newProgressBits);
    }
    if (now == before) {
        m_cloud.Place(qzVec3(m_cloudSteps[now].x, 0.0f, CloudCoverController::kZ));
        return;
    }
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

MapEncounterMarker* LevelMapEnv::CreateEncounterMarker(uint32_t record, const qzVec3& at) {
    const MapEncounterRecord& entry = m_records[record];
    MapEncounterMarker* marker = new MapEncounterMarker(this, m_menu, entry.m_bank, entry.m_sequence, record,
                                                        entry.m_staysPut, Pass(), m_pathLayerDepth);
    marker->SetPosition(at);
    qzEntity::AddChild(GetRootEntity(), marker);
    m_liveMarkers.PushBack(&marker->m_liveNode);
    return marker;
}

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
        if (applying != 1) return nullptr;
    }
    MapNodeItem* node = FindNodeItem(name);
    QZ_ASSERT(node, "Map Encounter node not found: %s", name);
    if (node && sharedName) *shared = FindNodeItem(sharedName);
    return node;
}

void LevelMapEnv::SpawnEncounters() {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const bool noEncounters = IsNameCodeActive(kNameCode_NoEncounters);
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) {
        if (m_liveMarkers.GetSize() >= kMaxLiveMarkers) return;
        const uint32_t record = slot.rEncounterIndex[i];
        if (record == 0 || noEncounters) continue;
        if (record >= MapEncounterTable::kRecords) {
            qzLog("Level map: saved encounter %u names no record; skipped\n", record);
            continue;
        }
        const uint32_t bit = m_records[record].m_bit;
        if ((slot.uProgressFlags & kFinalTowerBit) && (bit == 0x40 || bit == 0x80)) continue;
        const qzVec3 saved(slot.rEncounterPosX[i], slot.rEncounterPosY[i], 0.0f);
        MapNodeItem* node = dynamic_cast<MapNodeItem*>(FindNearestNode(*m_menu, saved, kSavedMarkerRange));
        if (!node) continue;
        const qzVec3 at = node->GetPosition();
        CreateEncounterMarker(record, qzVec3(at.x + kHeroOffsetX, at.y, at.z));
        node->m_occupied = 1;
    }
    if (m_liveMarkers.GetSize() >= kMaxLiveMarkers) return;
    for (uint32_t record = 1; record < MapEncounterTable::kRecords; ++record) {
        const MapEncounterRecord& entry = m_records[record];
        if (slot.uMapEncounterFlags & entry.m_bit) continue;
        if (!MapEncounterTable::IsRequirementMet(entry, slot.uProgressFlags)) continue;
        if (HasLiveMarker(record)) continue;
        if (entry.m_bit == 0x4 && slot.rStats[1] < kBonusGold[0]) continue;
        if (entry.m_bit == 0x8 && slot.rStats[1] < kBonusGold[1]) continue;
        if (entry.m_bit == 0x40 || entry.m_bit == 0x80) {
            bool rival = false;
            m_liveMarkers.ForEach([&](MapEncounterMarker* marker) {
                const uint32_t other = m_records[marker->m_record].m_bit;
                rival = rival || other == 0x40 || other == 0x80;
            });
            if (rival) continue;
        }
        if (entry.m_bit == 0x100 && m_lastState != 25) continue;
        if (entry.m_needsAnHour && !(slot.uMapEncounterFlags & kWonFourthDuelBit) && slot.fPlayTime < kEncounterHour)
            continue;
        if (noEncounters) continue;
        MapNodeItem* shared = nullptr;
        MapNodeItem* node = EncounterNode(entry, &shared);
        if (!node) continue;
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
        marker->RequestState(MapMarker::kHidden);
        m_revealQueue.PushBack(&marker->m_sequenceEntry.m_node);
    }
}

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
    const char* bank = kHeroMarkerBanks[type >= 0 && type < 4 ? type : 0];
    MapMarker* marker = new MapMarker(this, bank, kHeroMarkerSequence, nullptr, Pass(), m_pathLayerDepth);
    marker->m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kHeroSpriteZ);
    marker->m_startOthers = [](void* screen) { static_cast<LevelMapEnv*>(screen)->StartOtherHeroMarkers(); };
    marker->m_startOthersContext = this;
    marker->RequestState(MapMarker::kStanding);
    qzEntity::AddChild(GetRootEntity(), marker);
    m_heroMarkers[index] = marker;
}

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

void LevelMapEnv::StartOtherHeroMarkers() {
    for (uint32_t i = 1; i < m_playerCount; ++i)
        if (m_heroMarkers[i]) m_heroMarkers[i]->Start();
}

void LevelMapEnv::OnSelectionChanged(int32_t key) {
    MapNodeItem* node = FindNodeByKey(static_cast<uint32_t>(key));
    if (!node) return;
    m_selectedNodeState = node->m_nodeState;
    node->m_occupied = 1;
    const qzVec3 at = node->GetPosition();
    if (m_state == -1) PlaceHeroMarkers(at.x + kHeroOffsetX, at.y, at.z);
    else WalkHeroMarkers(at.x + kHeroOffsetX, at.y, at.z);
    m_selectedRow = node->m_row;
    SaveManager::Get()->GetActiveRecord().uCurrentMapNode = static_cast<uint32_t>(key);
    // Without an item selected before (the screen's first selection) the saved previous node stays.
    if (const qzMenuAction* previous = m_menu->m_pPreviousSelection) {
        m_previousNodeKey = static_cast<uint32_t>(previous->m_key);
        SaveManager::Get()->GetActiveRecord().uPreviousMapNode = m_previousNodeKey;
        if (MapNodeItem* left = FindNodeByKey(m_previousNodeKey)) left->m_occupied = 0;
    }
}

bool LevelMapEnv::HeroesWalking() const { return m_heroMarkers[0] && m_heroMarkers[0]->IsWalking(); }

void LevelMapEnv::BumpHeroes(const qzVec3& direction, bool unlessBumping) {
    for (uint32_t i = 0; i < m_playerCount; ++i) {
        MapMarker* marker = m_heroMarkers[i];
        if (!marker || (unlessBumping && marker->GetState() == MapMarker::kBump)) continue;
        marker->Bump(direction);
    }
}

bool LevelMapEnv::CanSelect(int32_t fromKey, int32_t toKey) {
    if (HeroesWalking()) return false;
    const MapNodeItem* from = FindNodeByKey(static_cast<uint32_t>(fromKey));
    const MapNodeItem* to = FindNodeByKey(static_cast<uint32_t>(toKey));
    if (!from || !to) return true;
    if (IsNameCodeActive(kNameCode_Visitor)) {
        if (!IsNameCodeActive(kNameCode_VisitorStart)) return true;
    } else if (from->m_freeMove || from->CanMoveOn() || static_cast<uint32_t>(toKey) == m_previousNodeKey) {
        return true;
    }
    // Only a fresh press bumps: a held direction repeats silently.
    if (m_menu->m_held) return false;
    const qzVec3 a = from->GetPosition(), b = to->GetPosition();
    qzVec3 direction = qzVec3Normalize(qzVec3(b.x - a.x, b.y - a.y, 0.0f));
    if (direction.x != 0.0f && direction.y != 0.0f) direction.y = 0.0f;
    BumpHeroes(direction, false);
    return false;
}

void LevelMapEnv::OnUnlinkedDirection(int32_t dir) {
    if (HeroesWalking()) return;
    BumpHeroes(qzMenuManager::GetDirectionVector(dir), true);
}

void LevelMapEnv::OnAccept(int32_t key) {
    if (HeroesWalking()) return;
    const MapNodeItem* node = FindNodeByKey(static_cast<uint32_t>(key));
    if (!node || node->m_row < 1 || node->m_row >= LevelMapStageTable::kRows) return;
    const LevelMapStageRow& row = LevelMapStageTable::GetRow(node->m_row);
    if (row.m_gameState == kLevelMapState || qzWorldManager::IsStatePending()) return;
    if (IsNameCodeActive(kNameCode_Visitor) && node->m_nodeState == MapNodeItem::kPlain) return;
    if ((m_progressSnapshot & row.m_progressBit) && row.m_kind != 1) {
        const bool relicReplay = m_playerType == 1 && row.m_gameState >= 43 && row.m_gameState <= 45;
        if (!relicReplay) {
            m_emitter->Play(kEffectsScene, kRefuseSound);
            return;
        }
    }
    m_emitter->Play(kEffectsScene, kChooseSound);
    SessionManager& session = *SessionManager::Get();
    SessionFields::MapReturnAction(session) = 0;
    SessionFields::CheckpointState(session) = kNoCheckpointState;
    GoToState(row.m_gameState);
    m_state = 4;
}

void LevelMapEnv::GoToState(int32_t state) {
    if (!IsNameCodeActive(kNameCode_Visitor)) SaveManager::Get()->RequestSave(true);
    qzWorldManager::RequestState(kOutTransition, state, kInTransition, kTransitionTime, kTransitionTime, 0.0f);
}
