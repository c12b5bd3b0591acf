// The stage side of the gameplay environment: level set-up, the state a restart carries over, the players'
// lists and the ways a stage ends.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cards/ChallengeRunner.h"
#include "media/AssetManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "battle/BattleManager.h"
#include "stage/tqWorld.h"
#include "hud/HUD.h"
#include "hud/CaptionText.h"
#include "objects/Checkpoint.h"
#include "objects/FlyingGem.h"
#include "player/Player.h"
#include "qzAssert.h"
#include "qzEntity.h"
#include "qzEntityBody.h"
#include "qzPhysicsCharacter.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzLevelProperty.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kNameCode_RemoveCheckpoints = 70;
constexpr int32_t kNameCode_NoHintOnFinish = 152;
constexpr int32_t kNameCode_Demo = 232;
constexpr int32_t kNameCode_DebugChallenge = 249;
constexpr float kProfileClockLimit = 180.0f;  // seconds of the global countdown
constexpr int32_t kNameCode_TowerStart = 394;

constexpr int32_t kState_Village = 23;
constexpr int32_t kState_TowerHub = 24;
constexpr int32_t kState_Tally = 28;
constexpr int32_t kState_DemoEnd = 191;
constexpr int32_t kState_HighScores = 192;
constexpr int32_t kState_Map = 189;
constexpr int32_t kState_StageTally = 202;
constexpr int32_t kState_Ending = 205;

// Respawns are placed this far along x from the named point or checkpoint, so one at x 10 gives x
// 9.4.
constexpr float kRespawnOffsetX = -0.6f;
// Bit 19 of the save's second flag word, tested by SetupLevel for the arrival point and by
// GetStageColour for the village colour.
constexpr uint32_t kAlchemistInterludeBit = 1u << 19;
constexpr uint32_t kHintChance = 8;  // one draw in eight starts a hint
constexpr int32_t kStageEndHint = 1;

bool IsCodeActive(int32_t code) { return SessionManager::Get()->IsNameCodeActive(static_cast<uint32_t>(code)); }
// Returns the active record itself, so what callers write through it changes the save data
// directly.
SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
int32_t CurrentHero() { return static_cast<int32_t>(Slot().uPlayerType); }

// Types that RestoreStageState takes out of the level when their saved flag is 0. Song scrolls
// belong to them except for PLAYERTYPE_PLAGUE, whose scrolls stay.
bool IsTakenType(uint32_t type, int32_t playerType) {
    switch (type) {
        case OBJECTTYPE_DIAMOND_SMALL:
        case OBJECTTYPE_DIAMOND_LARGE:
        case OBJECTTYPE_DIG_PILE:
        case OBJECTTYPE_DIG_CLOD:
        case OBJECTTYPE_TREASURE_PICKUP: return true;
        case OBJECTTYPE_SONG_SCROLL: return playerType != PLAYERTYPE_PLAGUE;
        default: return false;
    }
}

// The campaign's collectable: object type and the name fishing points use for it.
struct Collectable {
    uint32_t type;
    const char* name;
};
// The rows are indexed by distance from PLAYERTYPE_PLAGUE, so their order has to follow the player
// type values up to PLAYERTYPE_KING. Other types get null, which turns off the collectable part of
// FilterSpawnPoints.
const Collectable* FindCollectable(int32_t playerType) {
    static constexpr Collectable kCollectables[] = {
        {OBJECTTYPE_PLAGUE_COIN_PICKUP, "plagueCoin"},
        {OBJECTTYPE_VOROZER_SKULL_PICKUP, "vorozerSkull"},
        {OBJECTTYPE_CROWN_COIN_PICKUP, "crownCoin"},
    };
    if (playerType < PLAYERTYPE_PLAGUE || playerType > PLAYERTYPE_KING) return nullptr;
    return &kCollectables[playerType - PLAYERTYPE_PLAGUE];
}

// Gives the position of the lowest set bit: 8 gives 3. Zero has to be caught first, because the
// loop ends on finding a bit; the -1 tells FilterSpawnPoints that the state has no stage bit.
int32_t BitIndex(uint32_t bit) {
    if (bit == 0) return -1;
    int32_t index = 0;
    while (!(bit & 1u)) {
        bit >>= 1;
        ++index;
    }
    return index;
}

// The cast rests on the object type alone, so entities marked OBJECTTYPE_MONEY_BAG must be
// FlyingGem objects.
void ForEachBag(qzEntity* root, void (*visit)(FlyingGem*, void*), void* context) {
    root->GetChildren().ForEach([&](qzEntity* entity) {
        if (entity->m_objectType == OBJECTTYPE_MONEY_BAG) visit(static_cast<FlyingGem*>(entity), context);
    });
}

// Both effects are allocated here and handed over to qzWorldManager; callers keep no pointer to
// them. The incoming effect has no hold time.
void Transition(int32_t outType, float outDuration, float outHold, int32_t inType, float inDuration, int32_t state) {
    qzWorldManager::SetTransition(new qzTransitionEffect(outType, outDuration, outHold),
                                  new qzTransitionEffect(inType, inDuration, 0.0f), state);
}

// The hub a finished stage leads to, for the heroes that have one and for a multiplayer session.
int32_t HubState() {
    SaveSlotRecord& slot = Slot();
    // A multiplayer session goes to the stage tally whichever hero the save slot holds.
    if (SessionManager::Get()->m_multiplayer) return kState_StageTally;
    const int32_t type = CurrentHero();
    if (type == PLAYERTYPE_VOROZER) {
        // From another stage this hero goes to the tower hub. From the hub itself it goes to an
        // owed sepia state if there is one, and otherwise to the hub again.
        if (qzWorldManager::s_currentState != kState_TowerHub) return kState_TowerHub;
        const int32_t sepia = SaveSlotFields::OwedSepiaState(slot);
        return sepia >= 0 ? sepia : kState_TowerHub;
    }
    if (type == PLAYERTYPE_KING) {
        const uint32_t route = SaveSlotFields::CrownRouteValue(slot);
        return route == 1 ? 25 : route == 2 ? 26 : kState_Village;
    }
    return kState_Map;
}

// Builds a record with facing 1, shifted along x by kRespawnOffsetX. The order is the checkpoint's
// ORDER value, or 0 for points that are not checkpoints.
RespawnRecord MakeRespawn(const qzVec3& position, int32_t order) {
    RespawnRecord record = RespawnRecord::Here(position + qzVec3(kRespawnOffsetX, 0.0f, 0.0f));
    record.m_facing = 1;
    record.m_order = order;
    return record;
}

// If the level lacks the named point, the session's respawn point is left as it was and false is
// returned.
bool RespawnAtNamedPoint(const qzSpawnManager* spawns, const char* name) {
    qzVec3 position;
    if (!spawns->GetNamedPointPosition(name, position)) return false;
    SessionManager::Get()->SetRespawnPoint(MakeRespawn(position, 0));
    return true;
}
}  // namespace

// ---- Level set-up and stage state ----

void tqEnv::SetupLevel(const char* levelPath, const char* stagePakName) {
    // The steps below depend on their order. The level is read first, the spawn manager then takes
    // its points from it, a challenge parses its definition, a restart puts back saved point
    // state, and FilterSpawnPoints has the last word before battles and captions start.
    QZ_ASSERT(m_pSpawnManager);
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = Slot();
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t previous = qzWorldManager::s_previousState;
    const int32_t type = CurrentHero();

    // The character table has four rows: any other player type reads the first.
    const uint8_t campaign = static_cast<uint8_t>(HeroInfoTable::Get(type > 4 ? 0 : type).m_levelCampaign);
    m_level->m_campaign = campaign;
    m_pSpawnManager->m_campaign = campaign;
    m_level->m_pCamera = m_camera;
    // A damaged level cannot be played: it stops the program as a level file that cannot be read does, with
    // the message box naming the file (the log has the reason), never an empty stage.
    const bool loaded = m_level->Setup(levelPath, m_physicsWorld);
    QZ_ASSERT_TEXT(loaded, "m_level->Setup", "The level \"%s\" is damaged and cannot be played; the log gives the reason\n",
                   levelPath);
    m_pSpawnManager->Setup(m_level);
    // Null outside challenge mode, which also switches off the challenge caption at the end.
    ChallengeRunner* runner = m_mode == kGameStateMode_Challenge ? FindChallengeRunner(this) : nullptr;
    if (runner) runner->ParseDefinition(m_level, m_pSpawnManager);
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->LoadStageContent(this, m_level, stagePakName);

    // Exit kind 2 is the value that OnPlayerDied and RestartStage store in the session, and both
    // save the stage state as well. Encounters and events restore whatever the kind.
    if (m_prevExitKind == 2 || m_mode == kGameStateMode_Encounter || m_mode == kGameStateMode_Event) {
        RestoreStageState();
    }
    // Runs after the restore so that collectable numbers and taken marks come from the save slot
    // and overwrite the values just put back.
    FilterSpawnPoints();

    if (const char* group =
            qzFindLevelProperty(m_level->GetProperties(), m_level->GetPropertyCount(), "TreasureGroup")) {
        // The group indexes the save's treasure words: one outside them is refused, and the stage keeps its
        // default group.
        const long value = std::strtol(group, nullptr, 10);
        // strtol saturates on overflow, so a number too large for long still ends up outside the
        // range and is refused.
        if (value >= 0 && value < long{SaveData::kTreasureGroup_Count}) {
            m_treasureGroup = static_cast<int32_t>(value);
        } else {
            qzLog("Level \"%s\": TreasureGroup \"%s\" is outside 0 to %u: group %d is kept\n", levelPath, group,
                  SaveData::kTreasureGroup_Count - 1, m_treasureGroup);
        }
    }

    if (type == PLAYERTYPE_PLAGUE && state == kState_Village) {
        // Coming from the village into the village, the rooms are toggled when the respawn point
        // lies below the alt_cam point, so that the camera's rooms fit the part the player returns
        // to.
        if (previous == kState_Village) {
            RespawnRecord respawn;
            session->GetRespawnPoint(respawn);
            qzVec3 alt;
            if (m_pSpawnManager->GetNamedPointPosition("alt_cam", alt) && alt.y > respawn.m_y && m_camera) {
                m_camera->ToggleRooms();
            }
        } else if ((SaveSlotFields::SecondFlagWord(slot) & kAlchemistInterludeBit) && session->m_arrivalValue != 5) {
            if (m_camera) m_camera->ToggleRooms();
            RespawnAtNamedPoint(m_pSpawnManager, "interlude_start");
        }
    } else if (type == PLAYERTYPE_VOROZER) {
        if (state == 11) SaveSlotFields::ReaperFormValue(slot) = 4;
        // The session keeps no direct-start flag yet: only the village and name code 394 keep the point.
        if (state == kState_TowerHub && previous != kState_Village &&
            !IsCodeActive(kNameCode_TowerStart)) {
            // Replaces the respawn point before the player is added; PlaceArrivingPlayer reads it
            // later.
            RespawnAtNamedPoint(m_pSpawnManager, "locket_start");
        }
    } else if (type == PLAYERTYPE_KING && state == kState_Village && (SaveSlotFields::StoryFlags(slot) & (1u << 23))) {
        qzVec3 board;
        if (m_pSpawnManager->GetNamedPointPosition("card_board", board)) {
            // Kept by the session: the environment is gone before the card game reads it.
            RespawnRecord& cardReturn = SessionManager::Get()->m_cardReturn;
            cardReturn = MakeRespawn(board, 0);
            // Added after MakeRespawn because this record is stored directly and does not go
            // through SetRespawnPoint.
            cardReturn.m_y += SessionManager::kRespawnLift;
        }
    }

    // Started once the points are restored and filtered, so the battle manager sees their final
    // state.
    if (m_pBattleManager) m_pBattleManager->StartSession(m_pSpawnManager, this);
    // Each bout starts its clock afresh: the first player's post-update runs it down to the bout's banner.
    if (m_mode == kGameStateMode_Battleground) m_arenaTime = ReadBoutTime(*m_pSpawnManager);

    // The challenge caption is made here because AddPlayer's caption test leaves challenge mode
    // out. It is skipped after exit kind 1, which ExitToState sets when the player is to come back
    // to the same spot.
    if (runner && !m_pIntroCaption && m_prevExitKind != 1) {
        m_pIntroCaption = new CaptionText(runner->ShowIntro(), true);
        AddComponent(m_pIntroCaption, true);
    }
}

// A level without an arena point or a boutTime property gets the default silently; a value that is
// there but unusable is also logged.
float tqEnv::ReadBoutTime(const qzSpawnManager& spawns) {
    const qzNamedPoint* point = spawns.FindNamedPoint("arena");
    const char* text = point ? point->GetProperty("boutTime") : nullptr;
    if (!text) return kBoutTime;
    char* end = nullptr;
    // strtof leaves end at the first character it did not read. "90s" is therefore refused because
    // of the s, and text without a number because end still equals text.
    const float seconds = std::strtof(text, &end);
    // NaN fails both comparisons.
    if (end != text && *end == '\0' && seconds > 0.0f && seconds <= kBoutTimeMax) return seconds;
    qzLog("The arena's boutTime \"%s\" is outside (0, %.0f]: a bout lasts %.0f s\n", text, double(kBoutTimeMax),
          double(kBoutTime));
    return kBoutTime;
}

// One pass over the spawn points after the level is loaded: it removes points, changes spawn
// modes, and numbers the campaign's collectables so that each finds its bit in the save.
void tqEnv::FilterSpawnPoints() {
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = Slot();
    const int32_t type = CurrentHero();
    // The stage's bit, turned into an index, selects the word of collected bits. States without a
    // stage bit give -1, and then no collectables are marked.
    const int32_t stageIndex = BitIndex(GetStageBit(qzWorldManager::s_currentState));
    const Collectable* collectable = stageIndex >= 0 ? FindCollectable(type) : nullptr;
    const bool removeCheckpoints = IsCodeActive(kNameCode_RemoveCheckpoints);
    const bool gamePlus = SaveSlotFields::CycleWord(slot) != 0;
    // Numbers the collectables in list order, and the number is also the bit in the save word.
    // Adding or reordering collectables in a level therefore changes which of them an existing
    // save counts as taken.
    uint32_t running = 0;

    m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
        qzSpawnRecord& record = point->m_record;
        switch (point->m_objectType) {
            case OBJECTTYPE_CONVEYOR_BELT:
            case OBJECTTYPE_ROLLER_PLATFORM:
            case OBJECTTYPE_WEIGHTED_PLATFORM: record.m_kind = kSpawnMode_AtOnce; break;
            case OBJECTTYPE_CHECKPOINT: {
                const char* plus = point->GetProperty("GAMEPLUS");
                // With a nonzero cycle word, a checkpoint whose GAMEPLUS property is anything but
                // "TRUE" is removed; one without the property stays. The name code removes them
                // regardless.
                if (removeCheckpoints || (gamePlus && plus && std::strcmp(plus, "TRUE") != 0)) {
                    record.m_kind = kSpawnMode_Removed;
                }
                break;
            }
            case OBJECTTYPE_GHOST_HUNT_ROOM:
                if (session->m_museumValue != 1 && type == PLAYERTYPE_PLAGUE) SaveSlotFields::GhostHuntValue(slot) = 0;
                break;
            case OBJECTTYPE_GUARD_ENEMY:
            case OBJECTTYPE_GUARD_ENEMY_2:
            case OBJECTTYPE_GUARD_ENEMY_3:
                // Clears the second object value of these guards unless m_museumValue is 1, where
                // the level's value is kept.
                if (session->m_museumValue != 1) point->m_objectValues[1] = 0.0f;
                break;
            default: break;
        }
        if (collectable) {
            const bool coin = point->m_objectType == collectable->type;
            const char* fish = point->m_objectType == OBJECTTYPE_FISHING_POINT ? point->GetProperty("FISH") : nullptr;
            // Fishing points count as collectables when their FISH property names this campaign's
            // item, so coins and fishing points share one numbering.
            if (coin || (fish && std::strcmp(fish, collectable->name) == 0)) {
                const uint32_t word = SaveSlotFields::StageCollected(slot, static_cast<uint32_t>(stageIndex));
                // For the third collectable running is 2: a word of 5 gives (5 >> 2) & 1 = 1,
                // taken, while a word of 3 gives 0. Testing the limit first keeps the shift within
                // the word, and collectables past it count as not taken.
                const bool taken = running < kMaxCollectableBits && (word >> running) & 1u;
                point->m_objectValues[0] = static_cast<float>(running);
                // A fishing point gets its taken mark written either way. A coin that is not taken
                // keeps the second value it already had.
                if (!coin) point->m_objectValues[1] = taken ? 1.0f : 0.0f;
                else if (taken) point->m_objectValues[1] = 1.0f;
                // Counted whether taken or not, so that later collectables keep their bits.
                ++running;
            }
        }
        // An entity pointer is kept only for points in the spawned state.
        if (point->m_entity && record.m_state != kSpawnState_Spawned) point->m_entity = nullptr;
    });
}

// Writes what RestoreStageState reads back: one record per spawn point in list order, the money
// bags, and, when m_bSaveCheckpoints is set, the checkpoint records. Earlier saved points and bags
// are replaced, not added to.
void tqEnv::SaveStageState() {
    SessionManager* session = SessionManager::Get();
    session->m_savedSpawnPoints.clear();
    uint16_t index = 0;
    m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
        SavedSpawnRecord record;
        record.m_index = index++;
        record.m_valueA = point->m_objectValues[0];
        record.m_valueB = point->m_objectValues[1];
        record.m_present = point->m_gameFlag;
        session->m_savedSpawnPoints.push_back(record);
    });
    // Remembers which state the bags belong to; RestoreStageState puts them back only when the
    // same state is entered again.
    SessionFields::CheckpointState(*session) = qzWorldManager::s_currentState;

    // Loose bags first (those a spawn point makes again are left to it), then the bag points not yet taken.
    std::vector<SavedMoneyBag> bags;
    // Counts bag entities of both sorts, so bags that belong to a spawn point use up the limit
    // although they are not recorded here.
    uint32_t bagEntities = 0;
    m_rootEntity->GetChildren().ForEach([&](qzEntity* entity) {
        if (entity->m_objectType != OBJECTTYPE_MONEY_BAG || bagEntities >= kMaxSavedMoneyBags) return;
        ++bagEntities;
        if (entity->m_spawnPoint) return;
        const auto* bag = static_cast<const FlyingGem*>(entity);
        // The body's position is preferred, with the entity's own position for a bag that has no
        // body.
        const qzVec3 position = entity->m_physics ? entity->m_physics->GetPosition() : entity->GetPosition();
        SavedMoneyBag record;
        record.m_amount = bag->m_amount;
        record.m_owner = bag->m_ownerIndex;
        record.m_kind = bag->m_bagKind;
        record.m_position[0] = position.x;
        record.m_position[1] = position.y;
        record.m_position[2] = position.z;
        record.m_placed = bag->m_spawnMode == kSpawnMode_Normal ? 1 : 0;
        bags.push_back(record);
    });
    // Only multiplayer also records bags that still exist as spawn points. Points in normal mode,
    // removed points and those already killed or gone are left out.
    if (session->m_multiplayer) {
        qzSpawnPoint* points[kMaxSavedMoneyBags];
        const uint32_t count = m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_MONEY_BAG, kMaxSavedMoneyBags, points);
        for (uint32_t i = 0; i < count; ++i) {
            const qzSpawnPoint* point = points[i];
            const uint32_t mode = point->m_record.m_kind;
            const bool collected =
                point->m_record.m_state == kSpawnState_Killed || point->m_record.m_state == kSpawnState_Gone;
            if (mode == kSpawnMode_Normal || mode == kSpawnMode_Removed || collected) continue;
            const qzVec3 position = point->GetSpawnPosition();
            SavedMoneyBag record;
            // For bag points the first object value is the kind and the second the owner, stored
            // as floats; RestoreStageState fills its new points in the same layout.
            record.m_owner = static_cast<int32_t>(std::floor(point->m_objectValues[1]));
            record.m_kind = static_cast<uint16_t>(std::floor(point->m_objectValues[0]));
            record.m_position[0] = position.x;
            record.m_position[1] = position.y;
            record.m_position[2] = position.z;
            record.m_placed = 1;
            bags.push_back(record);
        }
    }
    session->m_savedMoneyBags = std::move(bags);

    if (m_bSaveCheckpoints) {
        // Cleared first, so records beyond the number of checkpoints found hold zeros and nothing
        // from an earlier stage.
        std::memset(session->m_checkpoints, 0, sizeof(session->m_checkpoints));
        int32_t count = 0;
        m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
            // Removed checkpoints are skipped before counting, so they take up none of the
            // session's records.
            if (point->m_objectType != OBJECTTYPE_CHECKPOINT || point->m_record.m_kind == kSpawnMode_Removed) return;
            // The session keeps ten: a level with more keeps its first ten live checkpoints.
            if (count >= static_cast<int32_t>(SessionManager::kCheckpointRecords)) {
                LogLevelNode(point, "more than %u checkpoints: no tally record", SessionManager::kCheckpointRecords);
                return;
            }
            Checkpoint::RecordNodeInfo(*point, session->m_checkpoints[count]);
            ++count;
        });
        session->m_checkpointValue = count;
    }
}

// The counterpart of SaveStageState, run from SetupLevel after the spawn manager has built its
// points and before FilterSpawnPoints.
void tqEnv::RestoreStageState() {
    SessionManager* session = SessionManager::Get();
    const int32_t type = CurrentHero();
    const std::vector<SavedSpawnRecord>& records = session->m_savedSpawnPoints;
    size_t next = 0;
    m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
        if (next >= records.size()) return;  // points past the saved set keep their level values
        // Records are matched by their place in the list, not by m_index, so the points must come
        // in the same order as when they were saved.
        const SavedSpawnRecord& record = records[next++];
        point->m_gameFlag = record.m_present;
        point->m_objectValues[0] = record.m_valueA;
        point->m_objectValues[1] = record.m_valueB;
        // A cleared flag on one of these types means that the object is not to come back: the
        // point is set to removed and lets go of its entity.
        if (record.m_present == 0 && IsTakenType(point->m_objectType, type)) {
            point->m_record.m_kind = kSpawnMode_Removed;
            point->m_entity = nullptr;
        }
    });

    // Bag positions make sense in one stage only. In another state the bags are not placed, and
    // the clear at the end drops them in either case, so they cannot turn up twice.
    if (SessionFields::CheckpointState(*session) == qzWorldManager::s_currentState) {
        for (const SavedMoneyBag& bag : session->m_savedMoneyBags) {
            const qzVec3 position(bag.m_position[0], bag.m_position[1], bag.m_position[2]);
            // A point at a bag's centre: the point stores the spot its object appears at, 0.8 higher.
            qzSpawnPoint* point = qzSpawnManager::AllocSpawnPoint(this, position, qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                                                  OBJECTTYPE_MONEY_BAG, 0, kSavedBagKind, nullptr, 0, 0);
            point->m_objectValues[0] = static_cast<float>(bag.m_kind);
            point->m_objectValues[1] = static_cast<float>(bag.m_owner);
            // Added at the end, after the loop over the saved records, so that the level's own
            // points keep the order that loop relies on.
            m_pSpawnManager->m_points.PushBack(&point->m_node);
        }
    }
    session->m_savedMoneyBags.clear();
}

// A playerIndex of -1 recalls the bags of every owner. Loose bags are asked to enter the sent-away
// state; with freePoints the spawn points that could still produce such bags are freed as well.
void tqEnv::RecallMoneyBags(int32_t playerIndex, bool freePoints) {
    struct Context { int32_t player; } context{playerIndex};
    ForEachBag(
        m_rootEntity,
        [](FlyingGem* bag, void* data) {
            const int32_t player = static_cast<Context*>(data)->player;
            if (player != -1 && bag->m_ownerIndex != player) return;
            // Skips bags that are collected, already on their way back, or about to become
            // collected, so a bag that has paid is not sent away afterwards.
            if (bag->GetState() == FlyingGem::kStateCollected || bag->GetState() == FlyingGem::kStateSentAway ||
                bag->IsStateRequested(FlyingGem::kStateCollected)) {
                return;
            }
            bag->RequestState(FlyingGem::kStateSentAway);
        },
        &context);
    if (!freePoints) return;
    // The points are copied into a local array first, so freeing them does not disturb a walk over
    // the manager's list.
    qzSpawnPoint* points[kMaxRecalledMoneyBags];
    const uint32_t count = m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_MONEY_BAG, kMaxRecalledMoneyBags, points);
    for (uint32_t i = 0; i < count; ++i) {
        qzSpawnPoint* point = points[i];
        // The owner is stored as a float in the second object value; player indices are small
        // enough for the comparison to be exact.
        const bool owned = playerIndex == -1 || point->m_objectValues[1] == static_cast<float>(playerIndex);
        if (owned && point->m_record.m_kind != kSpawnMode_Normal) qzSpawnManager::FreeSpawnPoint(point);
    }
}

// Offers the stage's bags to one player. A bag that accepts is asked to enter the collected state,
// and either that state or the pending request keeps a later call from paying it out again.
void tqEnv::CollectMoneyBags(Player* player) {
    ForEachBag(
        m_rootEntity,
        [](FlyingGem* bag, void* data) {
            // Asked only while it has not paid yet: asking pays.
            if (bag->GetState() != FlyingGem::kStateCollected && !bag->IsStateRequested(FlyingGem::kStateCollected) &&
                bag->OnCollected(static_cast<Player*>(data))) {
                bag->RequestState(FlyingGem::kStateCollected);
            }
        },
        player);
}

// ---- Players ----

void tqEnv::AddPlayer(Player* player, bool force) {
    // Outside the two battle modes the stage takes a single player, and further ones are turned
    // away unless force is set.
    const bool takesEveryPlayer = m_mode == kGameStateMode_Battle || m_mode == kGameStateMode_Battleground;
    if (m_pPlayer[0] && !takesEveryPlayer && !force) {
        // A challenge takes it while its runner counts no player.
        if (m_mode != kGameStateMode_Challenge) return;
        const ChallengeRunner* runner = FindChallengeRunner(this);
        if (runner && runner->GetPlayerCount() > 0) return;
    }
    if (static_cast<qzEntity*>(player)->IsDead()) return;  // the entity's dead mark
    const int32_t index = player->m_playerIndex;
    if (index < 0 || index >= kMaxPlayers) return;
    // Both lists are indexed by player index here, whereas AddBattlePlayer fills the active list
    // from the front.
    m_pPlayer[index] = player;
    m_pActivePlayer[index] = player;
    ++m_playerCount;
    ++m_activePlayerCount;

    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = Slot();
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t type = CurrentHero();
    // State 11 with bit 0 of the story flags still clear. It suppresses the caption for
    // PLAYERTYPE_PLAGUE and the HUD's pause flag for every hero.
    const bool firstStageUnseen = state == 11 && !(SaveSlotFields::StoryFlags(slot) & 1u);
    const bool showCaption = !(m_mode >= kGameStateMode_Event && m_mode <= kGameStateMode_Challenge) &&
                             m_mode != kGameStateMode_Battleground && m_prevExitKind != 1 &&
                             !(firstStageUnseen && type == PLAYERTYPE_PLAGUE);
    const bool debugChallenge = IsCodeActive(kNameCode_DebugChallenge);
    // Sets the respawn point to the second checkpoint, counting from 0, without restarting. It has
    // to come before PlaceArrivingPlayer, which reads that point.
    if (debugChallenge) WarpToCheckpoint(1, false, false);

    PlaceArrivingPlayer(player);

    // Indices above 3 share the last of the four HUD slots, and the first player to reach a slot
    // gets its HUD.
    const int32_t hudIndex = index > 3 ? 3 : index;
    if (!m_pHud[hudIndex]) {
        const bool reaperHidden = type == PLAYERTYPE_VOROZER && (state == kState_TowerHub || (state >= 37 && state <= 40));
        const bool hubState = state == 23 || state == 25 || state == 26 || state == 28 || state == 29 || state == 31;
        const bool pauseFlag = !(hubState || m_mode == kGameStateMode_Encounter || reaperHidden || firstStageUnseen ||
                                 debugChallenge);
        const int32_t hudMode = m_mode == kGameStateMode_Battleground ? kHudModeArena
                                : session->m_multiplayer                ? kHudModeCoop
                                                                        : kHudModeTolvin;
        HUD* hud = new HUD(player, hudMode, pauseFlag, index);
        m_pHud[hudIndex] = hud;
        hud->UpdatePlayerHealth();
        // The first player's HUD carries the challenge clock, and the runner keeps a pointer to
        // that HUD.
        if (index == 0 && m_mode == kGameStateMode_Challenge) {
            ChallengeRunner* runner = FindChallengeRunner(this);
            hud->CreateTimeClock(runner);
            if (runner) runner->m_pHud = hud;
        }
        if (index == 0 && debugChallenge) {
            // The countdown goes on from the stage before, and starts afresh from the file select.
            const float elapsed = session->m_clockTime;
            // The session's clock time is read before the clock is created and written back after
            // it, so the carried time holds whatever the creation does to it.
            hud->CreateProfileClock(kProfileClockLimit);
            session->m_clockTime = qzWorldManager::s_previousState == GAMESTATE_MENU_FILE_SELECT ? 0.0f : elapsed;
        }
    }

    // One caption serves the whole stage: with several players the first to arrive creates it, and
    // SetupLevel may already have made the one of a challenge.
    if (showCaption && !m_pIntroCaption) {
        m_pIntroCaption = CaptionText::CreateStageIntro();
        AddComponent(m_pIntroCaption, true);
    }
    if (index == 0) GrantNameCodeGifts(player);
    if (m_mode == kGameStateMode_Challenge) {
        if (ChallengeRunner* runner = FindChallengeRunner(this)) {
            // The count raised after this is what makes a later AddPlayer call refuse a second
            // player in challenge mode unless it is forced.
            runner->ApplyToPlayer(player);
            ++runner->m_playerCount;
        }
    }
    // Placed after PlaceArrivingPlayer, which may have moved the player, so the room is looked up
    // at the final position.
    SnapCameraTo(player->GetPosition());
    // The exit kind has done its work for this arrival; clearing it keeps a later state change
    // from being taken for the same return.
    session->m_stageExitKind = 0;
}

// Chooses between three arrivals: back to the exact spot after ExitToState, at the session's
// respawn point, or at the level's own start. In multiplayer the last two are skipped and the
// player stays where it was created.
void tqEnv::PlaceArrivingPlayer(Player* player) {
    SessionManager* session = SessionManager::Get();
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t index = player->m_playerIndex;
    // ExitToState stored the positions by player index. Returning here also leaves m_arrivalValue
    // untouched.
    if (m_prevExitKind == 1) {
        const StageRecord& record = session->m_stageRecords[index];
        if (record.m_hasPosition) {
            player->PlaceAt(qzVec3(record.m_position[0], record.m_position[1], record.m_position[2]));
        }
        return;
    }
    RespawnRecord respawn;
    session->GetRespawnPoint(respawn);
    // The respawn point counts only if it was set for this very state; one left over from another
    // stage is ignored.
    if (!session->m_multiplayer && respawn.m_set && respawn.m_state == state) {
        // The record holds where the feet stand: a body taller than the lift would start inside the floor and
        // fall through it.
        const float half = player->GetBody() ? player->GetBody()->GetHalfExtents().y : 0.0f;
        const float lift = std::max(kRespawnBodyLift, half + kRespawnClearance);
        player->PlaceAt(qzVec3(respawn.m_x, respawn.m_y + lift, respawn.m_z));
    } else if (!session->m_multiplayer && player->GetBody()) {
        // A fresh arrival appears at its spawn point as a teleport into the stage does: in the spawn state,
        // which restores gravity and starts the level music. The teleport lifts its point by the sprite's
        // offset, so the point given is lowered by it.
        RespawnRecord start;
        // The offset is taken off all three axes: at (10, 5, 0) with a sprite offset of 0.5 in y
        // the point handed on is (9.5, 4.5, -0.5).
        const qzVec3 at = player->GetPosition() - qzVec3(1.0f, 1.0f, 1.0f) * player->GetSpriteOffset().y;
        start.m_x = at.x;
        start.m_y = at.y;
        start.m_z = at.z;
        start.m_facing = -1;  // keep the facing of the level's node
        player->TeleportTo(start);
    }
    // States 23, 25 and 31 keep the arrival value; reaching another state uses it up.
    if (state != kState_Village && state != 25 && state != 31) session->m_arrivalValue = 0;
}

// Applies the active name codes to the first player. Weapon and armour are written both to the
// save slot and to the player, so the two agree from the start.
void tqEnv::GrantNameCodeGifts(Player* player) {
    SaveSlotRecord& slot = Slot();
    if (IsCodeActive(99)) {
        const int32_t id = qzRandomRangeInt(1, 10);
        slot.uPlayerSubWeaponCurrent = static_cast<uint32_t>(id);
        // Assigned, not added: the collected set becomes this one weapon. Weapon 3 gives 1 << 3 =
        // 8.
        slot.uSubWeaponCollected = 1u << id;
        player->SetSubWeapon(id, false, false, true);
    }
    if (IsCodeActive(100)) {
        const int32_t id = qzRandomRangeInt(0, 7);
        slot.uPlayerArmor = static_cast<uint32_t>(id);
        // Armour n owns bit n - 1; the plain armour 0 owns none.
        slot.uArmorCollected = id > 0 ? 1u << (id - 1) : 0u;
        player->SetArmour(static_cast<uint8_t>(id));
    }
    // Ordered from the smallest purse up. The loop stops at the first active code, so with 88 and
    // 90 both active the player gets 500.
    static constexpr struct { int32_t code; uint32_t money; } kPurses[] = {
        {87, 100}, {88, 500}, {89, 1000}, {90, 2000}, {91, 10000}};
    for (const auto& purse : kPurses) {
        if (!IsCodeActive(purse.code)) continue;
        // The purse is capped by what the player can hold: code 91 with a maximum of 5000 gives
        // 5000. Money is only ever raised, so a richer player loses nothing.
        const uint32_t wanted = purse.money < player->m_maxMoney ? purse.money : player->m_maxMoney;
        if (player->m_money < wanted) player->m_money = wanted;
        break;
    }
}

// The battle version of AddPlayer: no spawn placement, captions or gifts. The player's slot must
// be free, which the second assert checks.
void tqEnv::AddBattlePlayer(Player* player) {
    if (static_cast<qzEntity*>(player)->IsDead()) return;
    const int32_t index = player->m_playerIndex;
    QZ_ASSERT(index >= 0 && index < kMaxPlayers && "uPlayerIndex < BattleManager::kPlayerMax");
    QZ_ASSERT(m_pPlayer[index] == nullptr && "m_pPlayer[uPlayerIndex] == NULL");
    m_pPlayer[index] = player;
    // Appends at the current count, which works because SetPlayerActive keeps the active entries
    // packed at the front.
    m_pActivePlayer[m_activePlayerCount] = player;
    ++m_playerCount;
    ++m_activePlayerCount;
    if (index == 0) SnapCameraTo(player->GetPosition());
    if (!m_pHud[index]) m_pHud[index] = new HUD(player, kHudModeTolvin, true, index);
    if (m_pBattleManager) m_pBattleManager->CreatePlayerHud(player);
}

// Frees the player's slot and deletes its HUD. The active list and its count are left alone and
// are handled by SetPlayerActive.
void tqEnv::RemoveBattlePlayer(Player* player) {
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        if (m_pPlayer[i] != player) continue;
        m_pPlayer[i] = nullptr;
        --m_playerCount;
        delete m_pHud[i];
        m_pHud[i] = nullptr;
        return;
    }
}

// Keeps m_pActivePlayer and its count in step. Adding a player that is already listed or removing
// one that is not changes nothing, and a full list takes no more.
void tqEnv::SetPlayerActive(Player* player, bool active) {
    int32_t index = -1;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        if (m_pActivePlayer[i] == player) index = i;
    }
    if (active) {
        if (index >= 0) return;
        for (Player*& entry : m_pActivePlayer) {
            if (!entry) {
                entry = player;
                ++m_activePlayerCount;
                return;
            }
        }
        return;
    }
    if (index < 0) return;
    const int32_t last = m_activePlayerCount - 1;
    // The last entry fills the gap so that the list stays packed: removing A from A, B, C leaves
    // C, B and an empty entry, with a count of 2. The order of the players can therefore change.
    if (m_activePlayerCount < 2 || index >= last) {
        m_pActivePlayer[index] = nullptr;
    } else {
        m_pActivePlayer[index] = m_pActivePlayer[last];
        m_pActivePlayer[last] = nullptr;
    }
    --m_activePlayerCount;
}

// Takes the player out of both lists, so that no pointer to it remains in either. The HUD is not
// deleted here, unlike in RemoveBattlePlayer.
void tqEnv::ForgetPlayer(Player* player) {
    SetPlayerActive(player, false);
    for (Player*& entry : m_pPlayer) {
        if (entry != player) continue;
        entry = nullptr;
        if (m_playerCount > 0) --m_playerCount;
    }
}

// On false both output masks are left as the caller had them.
bool tqEnv::GetPlayerTeamMasks(int32_t playerIndex, uint32_t& defenseMask, uint32_t& attackMask) const {
    if (playerIndex < 0 || playerIndex >= kMaxPlayers || !m_pPlayer[playerIndex]) return false;
    defenseMask = m_pPlayer[playerIndex]->m_defenseMask;
    attackMask = m_pPlayer[playerIndex]->m_attackHitMask;
    return true;
}

// ---- Stage ids ----

bool tqEnv::IsStageCleared(int32_t state) {
    SaveSlotRecord& slot = Slot();
    // Once the cycle word is nonzero, every stage counts as cleared whatever its own flag says.
    if (SaveSlotFields::CycleWord(slot) != 0) return true;
    const uint32_t bit = GetStageBit(state);
    // Comparing with the bit itself means that a state without a stage bit, where the mask is 0,
    // counts as cleared too.
    return (SaveSlotFields::StoryFlags(slot) & bit) == bit;
}

// stateIndex counts from state 11, so 9 means state 20, which is in class 9 and gives 0xff00b800.
// A state in no class returns false and leaves colour unchanged.
bool tqEnv::GetStageColour(uint32_t& colour, int32_t stateIndex) {
    // Colour class of every state from 11 to 221; 22 is "none".
    static constexpr uint8_t kNone = 22;
    struct ClassRow { uint8_t cls; int16_t states[16]; };
    // Unused places in a row are filled with 0, which the search skips. A row holds 16 states, and
    // class 4 already uses them all.
    static constexpr ClassRow kClasses[] = {
        {0, {11, 31, 41, 43, 52, 55, 76, 91}},
        {1, {12, 69, 74, 84, 104, 124, 140, 153}},
        {2, {13, 48, 53, 75, 87, 105, 125, 141, 154, 208, 218}},
        {3, {14, 58, 106, 126, 142, 155, 210}},
        {4, {15, 21, 22, 24, 42, 57, 80, 85, 107, 127, 143, 156, 205, 209, 219, 221}},
        {5, {16, 44, 60, 77, 89, 108, 128, 144, 157, 186, 211}},
        {6, {17, 59, 71, 83, 109, 129, 145, 158}},
        {7, {18, 45, 72, 78, 111, 131, 147, 160, 215}},
        {8, {19, 63, 79, 82, 110, 130, 146, 159, 213}},
        {9, {20, 37, 38, 39, 40, 54, 81, 90, 112, 132, 148, 152, 212}},
        {10, {23}}, {11, {25, 220}}, {12, {26, 207}}, {13, {27}}, {14, {28, 217}}, {15, {46}},
        {16, {47, 187, 206}}, {17, {50}}, {18, {51}}, {19, {190}}, {20, {214}}, {21, {216}},
    };
    // Indexed by class, so it needs one entry for each class from 0 to 21.
    static constexpr uint32_t kColours[] = {
        0xff003200, 0xff00b8fc, 0xff00188c, 0xff007800, 0xff3b1222, 0xff0038fc, 0xff325a00, 0xffffc432,
        0xff0078ff, 0xff00b800, 0xff003200, 0xff1860e4, 0xff2800ac, 0xff584000, 0xff401425, 0xff0010aa,
        0xff00b8fc, 0xff0080ac, 0xff0000a1, 0xff0010ac, 0xff232300, 0xff401425,
    };
    const int32_t state = stateIndex + 11;
    uint8_t cls = kNone;
    for (const ClassRow& row : kClasses) {
        for (int16_t s : row.states) {
            if (s == state && s != 0) cls = row.cls;
        }
    }
    if (cls == kNone) return false;
    const int32_t type = CurrentHero();
    uint32_t value = kColours[cls];
    // Some classes look different for certain heroes. These changes come after the table lookup
    // and replace its value.
    if (cls == 1 && (type == PLAYERTYPE_VOROZER || type == PLAYERTYPE_KING)) value = 0xff0080ac;
    if (cls == 10 && type == PLAYERTYPE_PLAGUE && SessionManager::Get()->m_arrivalValue == 0 &&
        (SaveSlotFields::SecondFlagWord(Slot()) & kAlchemistInterludeBit)) {
        value = 0xffc3003c;
    }
    if (cls == 21 && type == PLAYERTYPE_VOROZER) value = 0xff00188c;
    colour = value;
    return true;
}

// True when the level has checkpoints and none of those still in play can be broken. Removed
// points and points with a negative first value are passed over, so a level with only such points
// also gives true.
bool tqEnv::AreCheckpointsUnbreakable() const {
    if (!m_pSpawnManager) return false;
    qzSpawnPoint* points[kMaxCheckpoints];
    const uint32_t count = m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_CHECKPOINT, kMaxCheckpoints, points);
    if (count == 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const qzSpawnPoint* point = points[i];
        if (point->m_objectValues[0] >= 0.0f && point->m_record.m_kind != kSpawnMode_Removed &&
            !point->GetPropertyBool("UNBREAKABLE")) {
            return false;
        }
    }
    return true;
}

// In the tally state there is no room to speak of, so the state before it serves as the key;
// elsewhere it is the room index. Deaths and hints are filed under this value.
int32_t tqEnv::GetStageRoomKey() const {
    return qzWorldManager::s_currentState == kState_Tally ? qzWorldManager::s_previousState : m_roomIndex;
}

// ---- Stage ends ----

void tqEnv::OnPlayerDied(bool fromPit) {
    SessionManager* session = SessionManager::Get();
    StageRecord& record = session->m_stageRecords[0];
    const int32_t key = GetStageRoomKey();
    // Counts deaths in a row under one key: two in room 7 and then one in room 8 give 1, 2, 1.
    // OnRoomChanged reads this count when the player moves on.
    if (record.m_deathRoomKey == key) {
        if (record.m_deathsAtRoom < kMaxDeathsAtRoom) ++record.m_deathsAtRoom;
    } else {
        record.m_deathRoomKey = key;
        record.m_deathsAtRoom = 1;
    }
    if (record.m_hintFlag) {
        // The number is drawn before the timer is looked at, so the shared random sequence
        // advances by the same amount whether or not a hint can start.
        const uint32_t draw = g_random.Next();
        if (draw % kHintChance == 0 && session->m_hintTimer <= 0.0f) session->RequestHint(2, key);
    }
    record.m_died = 1;
    session->m_stageExitKind = 2;
    // Saved before the state change is requested, while the spawn points and bags still exist.
    // Together with exit kind 2 this lets SetupLevel put the stage back.
    SaveStageState();

    const int32_t state = qzWorldManager::s_currentState;
    // Below 3 a death leads to another state, usually the death tally. In state 35 with return
    // action 1, the fourth death in one room goes to state 33 instead and starts the count again.
    if (session->m_museumValue < 3) {
        if (state == 35 && SessionFields::MapReturnAction(*session) == 1 && record.m_deathsAtRoom > 3) {
            record.m_deathsAtRoom = 0;
            qzWorldManager::RequestState(3, 33, 4, -1.0f, -1.0f, 0.0f);
        } else {
            qzWorldManager::RequestState(fromPit ? 2 : 12, GAMESTATE_MENU_DEATHTALLY, 2, -1.0f, -1.0f, 0.0f);
        }
        return;
    }
    // From 3 up there is no tally: the same state is entered again, unless another change is
    // already pending.
    session->m_museumValue = 8;
    if (!qzWorldManager::IsStatePending()) Transition(3, kSlowSwitch, 0.0f, 4, kSlowSwitch, state);
}

// Like a death but with exit kind 3 and without counting the room. A state change that is already
// pending is left to run.
void tqEnv::OnEncounterFailed() {
    SessionManager* session = SessionManager::Get();
    session->m_stageRecords[0].m_died = 1;
    session->m_stageExitKind = 3;
    SaveStageState();
    if (!qzWorldManager::IsStatePending()) Transition(12, kSlowSwitch, 0.0f, 2, 0.1f, GAMESTATE_MENU_DEATHTALLY);
}

// Enters the current state again with exit kind 2, so SetupLevel restores what is saved here. The
// saving happens even if another change is pending.
void tqEnv::RestartStage(bool quick) {
    SessionManager::Get()->m_stageExitKind = 2;
    if (!qzWorldManager::IsStatePending()) {
        if (quick) Transition(0, kQuickRestart, 0.0f, 1, kQuickRestart, qzWorldManager::s_currentState);
        else Transition(3, kSlowSwitch, 0.0f, 4, kSlowSwitch, qzWorldManager::s_currentState);
    }
    SaveStageState();
}

// Leaves the stage with the intention of coming back: positions go into the session's records, and
// exit kind 1 makes PlaceArrivingPlayer put the players there again.
void tqEnv::ExitToState(int32_t state, bool quick) {
    SessionManager* session = SessionManager::Get();
    for (Player* player : m_pActivePlayer) {
        if (!player) continue;
        // The record is chosen by player index, not by place in the active list, because
        // PlaceArrivingPlayer looks it up that way.
        const int32_t index = player->m_playerIndex;
        if (index < 0 || index >= kMaxPlayers) continue;
        StageRecord& record = session->m_stageRecords[index];
        const qzVec3 position = player->GetPosition();
        record.m_hasPosition = 1;
        record.m_position[0] = position.x;
        record.m_position[1] = position.y;
        record.m_position[2] = position.z;
    }
    session->m_stageExitKind = 1;
    // Positions and exit kind are already stored at this point, so they hold even when a change
    // requested earlier goes ahead instead.
    if (qzWorldManager::IsStatePending()) return;
    if (quick) Transition(0, kQuickExit, 0.0f, 1, kQuickExit, state);
    else Transition(3, kSlowSwitch, 0.0f, 4, kSlowSwitch, state);
}

// Builds its effects itself because they need a colour, which Transition has no parameter for.
void tqEnv::ExitToHub() {
    auto* out = new qzTransitionEffect(21, 3.0f, 1.0f);
    auto* in = new qzTransitionEffect(20, 2.0f, 0.0f);
    out->SetColour(kHubFadeColour);
    in->SetColour(kHubFadeColour);
    qzWorldManager::SetTransition(out, in, HubState());
}

// Records the clear first and then leaves by the first route that fits: challenge, demo, debug
// challenge, ending, tally, or the plain return. The flag at the top makes later calls do nothing,
// so progress and transitions are not issued twice.
void tqEnv::CompleteStage() {
    if (m_bStageCompleted) return;
    m_bStageCompleted = true;
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = Slot();
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t type = CurrentHero();
    tqWorld* world = tqWorld::GetIfExists();
    bool tally = true, ending = false;

    // An encounter gets no tally. The return action set here is also what OnPlayerDied looks at in
    // state 35.
    if (m_mode == kGameStateMode_Encounter) {
        tally = false;
        SessionFields::MapReturnAction(*session) = 1;
    }
    if (m_mode == kGameStateMode_Stage) {
        const uint32_t bit = GetStageBit(state);
        if (state == 11 && type == PLAYERTYPE_PLAGUE) tally = false;
        if (state == 20) {
            SaveSlotFields::ThirdFlagWord(slot) |= 0xc0;
            tally = false;
            // Has to be read before the stage's bit is set further down, as afterwards a first
            // clear could no longer be told from a repeat.
            if (type == PLAYERTYPE_VOROZER && !(SaveSlotFields::StoryFlags(slot) & bit)) {
                SaveSlotFields::ReaperFormValue(slot) = 6;
            }
        }
        if (state == 21) tally = false;
        if (state == 22) {
            ending = true;
            tally = false;
        }
        // A first clear puts the bit in the first completion entry and keeps the tally. A repeat
        // skips the tally, and the second entry gets the bit in both cases.
        if (!(SaveSlotFields::StoryFlags(slot) & bit)) {
            session->m_stageCompletion[0] = static_cast<int32_t>(bit);
        } else {
            tally = false;
        }
        SaveSlotFields::StoryFlags(slot) |= bit;
        session->m_stageCompletion[1] = static_cast<int32_t>(bit);
    }
    // Comes after the stage block so that its tally = true overrides what was decided there.
    if (state == 46 && type == PLAYERTYPE_PLAGUE) {
        SaveSlotFields::ThirdFlagWord(slot) |= 0x80;
        tally = true;
    }
    if (m_mode == kGameStateMode_Challenge) {
        // The runner takes over from here; no state change is requested in this method for a
        // challenge.
        if (ChallengeRunner* runner = FindChallengeRunner(this)) runner->Clear();
        return;
    }
    if (IsCodeActive(kNameCode_Demo)) {
        int32_t next = type <= PLAYERTYPE_PLAGUE ? kState_HighScores : kState_DemoEnd;
        // Checked after the general choice, so it replaces the high scores for a multiplayer demo
        // of the tower start.
        if (IsCodeActive(kNameCode_TowerStart) && session->m_multiplayer && type == PLAYERTYPE_TOLVIN) {
            next = kState_StageTally;
        }
        qzWorldManager::RequestState(5, next, 6, -1.0f, -1.0f, 0.0f);
        return;
    }
    if (world) world->m_bPauseAnyKind = false;
    if (IsCodeActive(kNameCode_DebugChallenge)) {
        SaveStageState();
        if (world) world->m_bTransitionFreeze = false;
        SaveSlotFields::SlotPlayTime(slot) = 180.0;
        Transition(19, 1.0f, 0.0f, 18, 1.0f, GAMESTATE_MENU_DEATHTALLY);
        return;
    }
    if (ending) {
        const uint32_t campaignBit = HeroInfoTable::Get(type).m_campaignBit;
        // The completed campaigns are kept outside the slot record, as the accessor takes no slot.
        // The second set is extended only when the slot's cycle word is nonzero, and the save is
        // requested after both are up to date.
        SaveSlotFields::CampaignsCompleted() |= campaignBit;
        if (SaveSlotFields::CycleWord(slot) != 0) SaveSlotFields::GamePlusCampaignsCompleted() |= campaignBit;
        SaveManager::Get()->RequestSave(true);
        if (world) world->m_bTransitionFreeze = false;
        if (type == PLAYERTYPE_PLAGUE) Transition(5, 5.0f, 2.4f, 6, 2.0f, kState_Ending);
        else Transition(19, 4.0f, 2.4f, 18, 2.0f, kState_Ending);
        return;
    }
    if (tally) {
        if (world) world->m_bTransitionFreeze = false;
        // Used as it stands for heroes with no rule of their own below. For PLAYERTYPE_TOLVIN and
        // PLAYERTYPE_PLAGUE the next state is replaced, also in multiplayer.
        const int32_t hub = HubState();
        if (type == PLAYERTYPE_VOROZER || session->m_multiplayer) SaveManager::Get()->RequestSave(true);
        if (state == 38) {
            ExitToHub();
            return;
        }
        int32_t next = hub;
        if (type == PLAYERTYPE_TOLVIN) next = kState_Tally;
        // State 14 is the one stage after which this hero sees the tally; the others lead straight
        // to the village.
        if (type == PLAYERTYPE_PLAGUE) next = state == 14 ? kState_Tally : kState_Village;
        Transition(19, 3.0f, 1.0f, 18, 2.0f, next);
        return;
    }
    if (type == PLAYERTYPE_VOROZER) SaveManager::Get()->RequestSave(true);
    const bool skipTally = m_mode == kGameStateMode_Event || m_mode == kGameStateMode_Encounter;
    // Reached when no tally is due, for instance after clearing a stage again. The session decides
    // where to return to, and is told when the mode is an event or an encounter.
    Transition(19, 2.0f, 1.0f, 4, 0.75f, session->GetReturnGameState(skipTally));
}

// Pays rewards and records progress once; m_bStageFinished makes later calls return the state's
// low byte and nothing else. The parameter is not used.
uint8_t tqEnv::FinishStage(int32_t) {
    SessionManager* session = SessionManager::Get();
    const int32_t state = qzWorldManager::s_currentState;
    int32_t result = state;
    if (!m_bStageFinished) {
        m_bStageFinished = true;
        // A boss's reward not paid by its essence orb goes to the first active hero.
        if (m_activePlayerCount > 0 && m_pActivePlayer[0]) m_pActivePlayer[0]->ProcessPendingStageEvent();
        if (m_mode == kGameStateMode_Stage) {
            session->CompleteStage(this);
            if (IsCodeActive(kNameCode_NoHintOnFinish)) {
                // Replaces the low byte with 1, so the caller gets 1 instead of the state: 20
                // becomes (20 & ~0xff) | 1 = 1.
                result = (result & ~0xff) | 1;
                session->m_hintKind = 0;
            }
        } else if (state == 37 || state == 38) {
            // Outside stage mode these two states still count as progress, but without the full
            // completion that the stage mode runs.
            session->ApplyStageProgress();
        }
        if (m_mode != kGameStateMode_Challenge) session->RequestHint(kStageEndHint, GetStageRoomKey());
    }
    return static_cast<uint8_t>(result);
}

// n counts from 0 in the order in which the points are collected, not by the ORDER property, which
// is what is returned. A result of 0 can therefore mean no such checkpoint or one whose order is
// 0.
int32_t tqEnv::WarpToCheckpoint(uint32_t n, bool restart, bool quick) {
    qzSpawnPoint* points[kMaxCheckpoints];
    const uint32_t count = m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_CHECKPOINT, kMaxCheckpoints, points);
    // A number past the level's checkpoints warps nowhere (the debug challenge asks for the second one).
    if (n >= count) return 0;
    const qzSpawnPoint* point = points[n];
    const int32_t order = point->GetPropertyInt("ORDER");
    SessionManager::Get()->SetRespawnPoint(MakeRespawn(point->GetSpawnPosition(), order));
    // The respawn point has to be set before the restart, because the stage that starts again
    // reads it when the player arrives.
    if (restart) RestartStage(quick);
    return order;
}

void tqEnv::ClearOverlayHold() {
    // A frozen caption (the reaper's) runs out from here on.
    if (m_pIntroCaption) m_pIntroCaption->m_frozen = false;
}

// Taken out of the component list before it is deleted, so the environment does not go on using a
// dead caption. The null pointer afterwards allows a new caption to be created.
void tqEnv::DestroyOverlay() {
    if (!m_pIntroCaption) return;
    RemoveComponent(m_pIntroCaption);
    delete m_pIntroCaption;
    m_pIntroCaption = nullptr;
}
