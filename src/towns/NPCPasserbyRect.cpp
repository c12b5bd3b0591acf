/*
 * Sends passers-by into a street on a timer and remembers the ones still walking. The constructor
 * reads the spawn point's properties, then finds the table group, and only then scatters the first
 * crowd, since a draw needs the group's row range. From there Update prunes the tracked walkers,
 * counts the timer down and lets SpawnFromSide pick a side and a row. CanSpawn judges the row,
 * SpawnOne builds the walker, and Introduce tracks it and gives it its first update. Walkers
 * become children of the world root, so this class holds references and drops the entries that
 * read null.
 */
#include "towns/NPCPasserbyRect.h"

#include <cmath>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/ConsoleCommand.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCPasserby.h"
#include "towns/PasserbyTable.h"
#include "qzAssert.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

// An id missing here passes the filter unchecked. S_ID30 asks for three cleared stages and no
// particular bit; S_ID29 asks for neither but gets through about three draws in ten.
const NPCPasserbyRect::FilterRow NPCPasserbyRect::kFilter[19] = {
    {"S_ID1", 0, 0.0f, 0x2},   {"S_ID2", 0, 0.0f, 0x100},  {"S_ID3", 0, 0.0f, 0x8},   {"S_ID4", 0, 0.0f, 0x8},
    {"S_ID5", 0, 0.0f, 0x20},  {"S_ID6", 0, 0.0f, 0x10},   {"S_ID7", 0, 0.0f, 0x10},  {"S_ID8", 0, 0.0f, 0x80},
    {"S_ID9", 0, 0.0f, 0x4},   {"S_ID10", 0, 0.0f, 0x4},   {"S_ID11", 0, 0.0f, 0x80}, {"S_ID12", 0, 0.0f, 0x40},
    {"S_ID13", 0, 0.0f, 0x40}, {"S_ID15", 0, 0.0f, 0x4},   {"S_ID16", 0, 0.0f, 0x80}, {"S_ID17", 0, 0.0f, 0x100},
    {"S_ID18", 0, 0.0f, 0x20}, {"S_ID29", 0, 0.3f, 0},     {"S_ID30", 3, 0.0f, 0},
};

namespace {
constexpr int32_t kEndingFlybyState = 205;
constexpr uint32_t kOldVillageMovedBit = 0x80000;
constexpr uint32_t kTakenSpawnKind = 13;
constexpr int32_t kMaxCrowd = 5;
constexpr float kStageStep = 0.125f;

uint32_t ProgressFlags() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? saves->GetActiveRecord().uProgressFlags : 0u;
}

void RunCommand(void* context, const qzConsoleArgs& args) {
    static_cast<NPCPasserbyRect*>(context)->SpawnByCommand(args.argc > 1 ? std::atoi(args.argv[1]) : -1);
}
}  // namespace

bool NPCPasserbyRect::EmptiedOldVillage(const qzSpawnPoint* point) {
    if (qzWorldManager::s_currentState != GAMESTATE_VILLAGE || !point || !point->GetProperty("OLDVILLAGE")) {
        return false;
    }
    SaveManager* saves = SaveManager::GetIfExists();
    const SessionManager* session = SessionManager::GetIfExists();
    if (!saves || !session || session->m_arrivalValue != 0) return false;
    const SaveSlotRecord& slot = saves->GetActiveRecord();
    return slot.uPlayerType == PLAYERTYPE_PLAGUE && (slot.uDialogueFlags & kOldVillageMovedBit) != 0;
}

// The mask drops bit 0 and everything above bit 8, so flags of 0x7 count as 2, not 3.
int32_t NPCPasserbyRect::ClearedStages(uint32_t progressFlags) { return __builtin_popcount(progressFlags & 0x1FEu); }

NPCPasserbyRect::NPCPasserbyRect(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("NPCPasserbyRect", env, spawnPoint, position, scale) {
    // Step 1: the ending's fly-by keeps its street empty, and so does the alchemist's old village once its
    // people have moved on.
    if (qzWorldManager::s_currentState == kEndingFlybyState || EmptiedOldVillage(spawnPoint)) {
        if (spawnPoint) spawnPoint->m_record.m_kind = kTakenSpawnKind;
        m_flags |= kEntityFlag_Dead;
        return;
    }
    // Step 2.
    m_cullMode = 2;
    m_centre = qzVec3(position.x, position.y, 0.0f);
    if (spawnPoint) m_halfExtents = qzVec3(spawnPoint->m_record.m_halfX, spawnPoint->m_record.m_halfY, 0.0f);
    auto has = [&](const char* name) { return spawnPoint && spawnPoint->GetProperty(name); };
    auto number = [&](const char* name, float fallback) {
        const char* text = spawnPoint ? spawnPoint->GetProperty(name) : nullptr;
        return text ? float(std::atof(text)) : fallback;
    };
    m_spawnCounter = int32_t(qzRandomInt() & 1u);
    if (has("COLLISION_LEFT")) m_leftOpen = 0;
    if (has("VOROZER")) m_progressFilter = 1;
    if (has("COLLISION_RIGHT")) m_rightOpen = 0;
    m_timeMin = number("TIME_MIN", kDefaultTimeMin);
    m_timeMax = number("TIME_MAX", kDefaultTimeMax);
    // Step 3.
    const bool stageSpawner = has("VOROZER_STAGE");
    if (stageSpawner) {
        // With four stages cleared the progress is 0.5 and the longest wait grows by 2, from the
        // default 9 to 11. Spawners without the property keep progress 0 and their plain wait.
        m_stageProgress = std::fmin(1.0f, kStageStep * float(ClearedStages(ProgressFlags())));
        m_timeMax += (1.0f - m_stageProgress) * kStageIntervalGrowth;
    }
    // Step 4.
    if (has("AVOID_PLAYER")) m_spawnFlags |= kFlag_AvoidPlayer;
    if (has("BLAST_AWAY")) m_spawnFlags |= kFlag_BlastAway;
    // Step 5.
    if (has("LEFT") && env && env->m_pSpawnManager) {
        if (const qzNamedPoint* marker = env->m_pSpawnManager->FindNamedPoint(kDepthPoint)) {
            const char* depth = marker->GetProperty("d");
            m_depthMarker = qzVec3(marker->m_position.x, marker->m_position.y, depth ? float(std::atof(depth)) : 0.0f);
        }
    }
    // Step 6.
    if (has("STARTOFF")) m_enabled = 0;
    // Step 7. Without a group there is nothing to draw from (a draw modulo 0): the spawner sends nobody.
    PasserbyTable* table = PasserbyTable::GetOrCreate();
    const char* start = spawnPoint ? spawnPoint->GetProperty("START") : nullptr;
    if (table->FindGroup(start, m_firstRow, m_endRow) == 0) {
        qzLogOnce("NPCPasserbyRect", "no-group", "NPCPasserbyRect: START \"%s\" names no passer-by row; it sends nobody\n",
                  start ? start : "");
    }
    // Step 8.
    m_timer = qzRandomRange(m_timeMin, m_timeMax);
    m_specialRow = table->GetSpecialRow();
    // Step 9.
    int32_t least = int32_t(qzRandomInt() & 1u);
    if (m_progressFilter && !stageSpawner) least = 2;
    int32_t count = int32_t(float(kMaxCrowd) * m_stageProgress);
    count = count < least ? least : count > kMaxCrowd ? kMaxCrowd : count;
    if (m_enabled && HasGroup()) SpawnCrowd(count);
    // Step 10.
    ConsoleCommand::Register(kCommand, this, RunCommand);
    m_registered = 1;
}

NPCPasserbyRect::~NPCPasserbyRect() {
    if (m_registered) ConsoleCommand::RemoveOwned(kCommand, this);
}

NPCPasserby* NPCPasserbyRect::GetTracked(int32_t index) const {
    return index >= 0 && index < m_trackedCount ? static_cast<NPCPasserby*>(m_tracked[index].Get()) : nullptr;
}

// A group holding only the special row would draw for ever: one pass over the group, then none (-1).
int32_t NPCPasserbyRect::DrawRow() const {
    // The span must be above 0, or the modulo below divides by zero; callers check HasGroup first.
    // Rows 10 to 12 give a span of 3 and up to four draws before the method gives up with -1.
    const int32_t span = m_endRow - m_firstRow;
    for (int32_t tries = 0; tries <= span; ++tries) {
        const int32_t row = m_firstRow + int32_t(qzRandomInt() % uint32_t(span));
        if (row != m_specialRow) return row;
    }
    qzLogOnce("NPCPasserbyRect", "special-only", "NPCPasserbyRect: its group holds only the special row\n");
    return -1;
}

// Walkers enter over the open side when just one is open: left closed and right open gives false,
// so they come from the right. The caller's choice counts only when both are open.
bool NPCPasserbyRect::FromLeft(bool bothOpenChoice) const {
    if (m_leftOpen && m_rightOpen) return bothOpenChoice;
    return !(!m_leftOpen && m_rightOpen);
}

void NPCPasserbyRect::Introduce(NPCPasserby* passerby, bool track) {
    if (track) Track(passerby);
    passerby->m_depthMarker = m_depthMarker;
    passerby->Update(0.0f);
}

void NPCPasserbyRect::SpawnCrowd(int32_t count) {
    std::vector<NPCPasserby*> crowd;
    // The rectangle's width is cut into count equal slices, one per walker: with four, the second
    // is placed between 0.25 and 0.5 of the width. A refused row leaves its slice empty, and the
    // retry hint is ignored here.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = DrawRow();
        if (row < 0) return;
        const bool fromLeft = FromLeft((qzRandomInt() & 1u) != 0);
        bool retry = false;
        if (!CanSpawn(row, retry)) continue;
        NPCPasserby* walker = SpawnOne(row, fromLeft, true, m_spawnFlags, float(i) / float(count),
                                       float(i + 1) / float(count));
        Introduce(walker, true);
        ++m_spawnCounter;
        // Walkers going the same way keep their distance.
        qzVec3 at = walker->GetPosition();
        const float back = fromLeft ? -1.0f : 1.0f;
        // A shift can bring the walker close to one already compared, so the scan restarts after
        // each move. The loop ends because the shifts go one way, against the walking direction,
        // by 1.6 plus a random part of 3.2.
        for (bool moved = true; moved;) {
            moved = false;
            for (const NPCPasserby* other : crowd) {
                const bool sameWay = (other->m_velocity.x < 0.0f) == (walker->m_velocity.x < 0.0f);
                if (sameWay && std::fabs(other->GetPosition().x - at.x) < kCrowdSpacing) {
                    at.x += back * (kCrowdStepBack + kCrowdSpacing * qzRandomFloat(1.0f));
                    moved = true;
                    break;
                }
            }
        }
        walker->SetPosition(at);
        walker->m_startPosition = at;
        crowd.push_back(walker);
    }
}

// The side follows the counter's parity when both are open, so sides alternate with each walker
// sent; a refused row leaves the counter alone and the same side is tried again.
void NPCPasserbyRect::SpawnFromSide() {
    const bool fromLeft = FromLeft(m_spawnCounter % 2 == 0);
    int32_t row = m_firstRow + int32_t(qzRandomInt() % uint32_t(m_endRow - m_firstRow));
    if (row == m_specialRow) {
        // Four in five draws of the special row are replaced by an ordinary row. The fifth keeps
        // the row, and if the spawner has lived longer than 600 and had no special period yet, it
        // also starts one from this side.
        if (qzRandomInt() % 5u != 0u) {
            row = DrawRow();
            if (row < 0) return;
        } else if (m_localTime > kSpecialAfter && !m_specialPending) {
            m_specialTimer = kSpecialPeriod;
            m_specialFromLeft = fromLeft ? 1 : 0;
            m_specialPending = 1;
        }
    }
    bool retry = false;
    if (CanSpawn(row, retry)) {
        Introduce(SpawnOne(row, fromLeft, false, m_spawnFlags, 0.0f, 1.0f), true);
        ++m_spawnCounter;
    } else if (retry) {
        // A passing refusal shortens the wait to 0.01, which replaces the full interval Update has
        // just drawn; a lasting one waits out that interval.
        m_timer = kRetryDelay;
    }
}

void NPCPasserbyRect::Update(float dt) {
    if (IsDead() || !m_enabled || !HasGroup()) {
        qzEntity::Update(dt);
        return;
    }
    // Step 2.
    for (int32_t i = 0; i < m_trackedCount;) {
        if (m_tracked[i].Get()) {
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays put, so the moved entry is examined next.
        // Reference and row move together, since CanSpawn pairs them by index.
        --m_trackedCount;
        qzEntityRef::Assign(&m_tracked[i], &m_tracked[m_trackedCount]);
        m_trackedRows[i] = m_trackedRows[m_trackedCount];
        qzEntityRef::Set(&m_tracked[m_trackedCount], nullptr);
    }
    // Step 3.
    m_timer -= dt;
    if (m_timer <= 0.0f) {
        m_timer = qzRandomRange(m_timeMin, m_timeMax);
        SpawnFromSide();
    }
    // Step 4: one special period per spawner (the pending byte stays set).
    if (m_specialTimer > 0.0f) {
        // The interval starts at 0, so the first special walker comes in the same update the
        // period begins, then one more after each 0.05 to 0.4 until 1.6 has run out. They skip
        // CanSpawn and are not tracked, so the same row can walk several times at once.
        m_specialTimer -= dt;
        m_specialInterval -= dt;
        if (m_specialInterval <= 0.0f) {
            m_specialInterval = qzRandomRange(kSpecialIntervalMin, kSpecialIntervalMax);
            Introduce(SpawnOne(m_specialRow, m_specialFromLeft != 0, false, 0, 0.0f, 1.0f), false);
        }
    }
    qzEntity::Update(dt);
}

NPCPasserby* NPCPasserbyRect::SpawnOne(int32_t row, bool fromLeft, bool inside, uint32_t flags, float t0, float t1) {
    const float left = LeftEdge(), right = RightEdge(), bottom = m_centre.y - m_halfExtents.y;
    float x;
    if (inside) {
        // With edges at 30 and 70 the span runs from 27 to 73, 46 wide; t0 0.25 and t1 0.5 then
        // give an x between 38.5 and 50.
        const float width = (right + kSideMargin) - (left - kSideMargin);
        x = (left - kSideMargin) + t0 * width + qzRandomFloat((t1 - t0) * width);
    } else {
        x = fromLeft ? left - kSideMargin : right + kSideMargin;
    }
    const float facing = fromLeft ? 1.0f : -1.0f;
    auto* walker = new NPCPasserby(static_cast<tqEnv*>(m_env), nullptr, qzVec3(x, bottom, 0.0f),
                                   qzVec3(facing, facing, facing), row, this);
    if (flags & kFlag_AvoidPlayer) walker->m_state = NPCPasserby::kState_Watch;
    if (flags & kFlag_BlastAway) walker->m_blastAway = 1;
    qzEntity::AddChild(m_env->GetRootEntity(), walker);
    return walker;
}

// A false result with retry set means the row may pass soon: its chance failed or it is already
// walking. Without retry, an unknown row or missing progress refuses it.
bool NPCPasserbyRect::CanSpawn(int32_t row, bool& retry) const {
    retry = false;
    const PasserbyTable::Row* record = PasserbyTable::GetOrCreate()->GetRow(row);
    if (!record) return false;
    if (m_progressFilter) {
        const uint32_t flags = ProgressFlags();
        for (const FilterRow& filter : kFilter) {
            if (record->id != filter.id) continue;
            if ((flags & filter.requiredBits) != filter.requiredBits) return false;
            if (ClearedStages(flags) < filter.minimumCleared) return false;
            if (filter.chance > 0.0f && qzRandomFloat(1.0f) > filter.chance) {
                retry = true;
                return false;
            }
        }
    }
    for (int32_t i = 0; i < m_trackedCount; ++i) {
        if (m_trackedRows[i] == row && m_tracked[i].Get()) {
            retry = true;
            return false;
        }
    }
    return true;
}

void NPCPasserbyRect::Track(NPCPasserby* passerby) {
    // At 64 entries a further walker still walks but goes unrecorded, so CanSpawn cannot see its
    // row.
    if (m_trackedCount >= kMaxTracked) return;
    qzEntityRef::Set(&m_tracked[m_trackedCount], passerby);
    m_trackedRows[m_trackedCount] = passerby->m_row;
    ++m_trackedCount;
}

void NPCPasserbyRect::SpawnByCommand(int32_t row) {
    if (!HasGroup()) return;
    if (row < 0) {
        row = DrawRow();
        if (row < 0) return;
        qzConsole::Printf("Randomly spawning PasserByNPC %i", row);
    } else if (row < m_firstRow || row >= m_endRow) {
        qzConsole::Printf("Invalid Index. Range is %i-%i", m_firstRow, m_endRow - 1);
        return;
    }
    // A commanded walker passes neither CanSpawn nor Track and leaves the side counter alone.
    Introduce(SpawnOne(row, true, false, m_spawnFlags, 0.0f, 1.0f), false);
}
