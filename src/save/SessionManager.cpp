/*
 * Holds what a run carries from stage to stage: high scores, stage records per player, the respawn
 * point, hints, cards, name codes and input recordings. LoadSessionFile lays the score file over
 * the defaults and then calls Reset, which leaves the scores alone. At a stage's end CompleteStage
 * first books the stage records into the active save record through ApplyStageProgress, then tests
 * the achievements. The hero type is read from SaveManager's active record whenever it is needed,
 * so score columns, return states and hints follow the slot that is active at that moment.
 */
#include "save/SessionManager.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "cards/CardDataManager.h"
#include "save/BodySwap.h"
#include "media/DialogueManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/ObjectType.h"
#include "save/NameCode.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "qzControllerActRecorder.h"
#include "qzAssert.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzSteamStats.h"
#include "qzWorldManager.h"

namespace {
SessionManager s_sessionManager;

constexpr char kDefaultName[4] = {'q', 'z', 'g', '\0'};
constexpr uint8_t kHealthAfterClear = 4;
constexpr uint32_t kNameCode_KeepCodes = 232;
constexpr uint32_t kNameCode_KeepCodesBundle = 391;
constexpr uint32_t kNameCode_JapaneseText = 208;
constexpr uint32_t kStatStageCompleted = 5;  // row of the statistics table, one per stage
constexpr uint32_t kReaperStageIndex = 12;
// Lies far above kLastStageBit, so ApplyStageProgress has to test for it before its range check.
constexpr uint32_t kReaperStageBit = 0x80000;
constexpr uint32_t kLastStageBit = 0x800;
// Bits 1 to 10; the mask below stops at bit 9.
constexpr uint32_t kCheckpointStagesAll = 0x7fe;
constexpr uint32_t kCheckpointStagesFirstNine = 0x3fe;

enum PlayerTypeId : uint32_t { kPlayer_Armoured = 0, kPlayer_Alchemist = 1, kPlayer_Reaper = 2, kPlayer_Crowned = 3 };

// Byte offset of an entry in the score block, with the column running fastest, then the row, then
// the table. Row 1, column 2 of table 0 is entry kHighScoreColumns + 2. Changing this order would
// misread files already written.
uint32_t EntryOffset(uint32_t table, uint32_t row, uint32_t column) {
    const uint32_t index =
        column + SessionManager::kHighScoreColumns * (row + SessionManager::kHighScoreRows * table);
    return index * SessionManager::kHighScoreEntrySize;
}

// Puts the value together byte by byte, lowest first, so the file reads the same whatever the
// machine's byte order or the address's alignment.
uint32_t ReadU32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

void WriteU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

float ReadF32(const uint8_t* at) {
    const uint32_t bits = ReadU32(at);
    float value;
    // Copying the bits keeps the float exact and avoids reading one type through a pointer to
    // another.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteF32(uint8_t* at, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    WriteU32(at, bits);
}

// Higher score first; at equal score the shorter time.
bool Beats(uint32_t score, float time, const SessionManager::HighScoreEntry& row) {
    // An exact tie does not beat the row, so the entry that was there first keeps its place: 500
    // points in 400 seconds beat 500 in 420, but not another 500 in 400.
    return row.m_score < score || (row.m_score == score && row.m_seconds > time);
}

uint32_t CurrentPlayerType() { return SaveManager::Get()->GetActiveRecord().uPlayerType; }

// Types 1, 2 and 3 have their own column; every other type shares column 0.
uint32_t HighScoreColumn() {
    const uint32_t type = CurrentPlayerType();
    return type >= 1 && type <= 3 ? type : 0;
}

void Unlock(uint32_t achievement) { qzNotificationQueue::Get()->UnlockAchievement(achievement, 0.0f); }
}  // namespace

SessionManager::SessionManager() = default;

SessionManager::~SessionManager() {
    DestroyRecorders();
    m_recordingFile.Close();
    m_sessionFile.Close();
    ReleaseSessionFile();
}

void SessionManager::LoadSessionFile() {
    qzStringTable::Acquire(kMenuStringsPath, m_menuStrings);
    // Has to come before the read, which overwrites only as many bytes as the file holds.
    WriteDefaultHighScores();
    if (m_sessionFile.Open(kSessionFileName, kFileMode_SaveRead, false)) {
        const uint32_t size = m_sessionFile.GetSize();
        // A short file keeps the defaults past what it holds; a long one gives only its tables.
        if (size < kHighScoreBlockSize) {
            qzLog("SessionManager: \"%s\" holds %u of %u bytes; the rest keeps the defaults\n", kSessionFileName,
                  size, kHighScoreBlockSize);
        }
        // The names keep their four stored bytes; a rewrite gives the file back what it held.
        m_sessionFile.Read(m_highScores.data(), std::min(size, kHighScoreBlockSize));
    } else {
        // With no file to read, the defaults are written out so that the next start finds one.
        WriteSessionFile();
    }
    m_sessionFile.Close();
    Reset();
}

void SessionManager::WriteSessionFile() {
    // A save folder that cannot be written loses only this write: the file written last stays, and the tables
    // stay in memory for this run.
    const bool written = m_sessionFile.Open(kSessionFileName, kFileMode_SaveWrite, false) &&
                         m_sessionFile.Write(m_highScores.data(), kHighScoreBlockSize);
    // Close stands first in the test so that it runs even when opening or writing failed; a failed
    // close counts as a failed write.
    if (!m_sessionFile.Close() || !written) {
        qzLog("SessionManager: cannot write \"%s\" in the save folder; the high scores are kept for this run only\n",
              kSessionFileName);
    }
}

// Fills every column alike. Table 0 starts at 10 points and falls by one per row, the others start
// at 1000 and fall by 50, while the time grows from 420 seconds by 20 per row. With more than 11
// rows, 10 - row would wrap around as an unsigned value.
void SessionManager::WriteDefaultHighScores() {
    for (uint32_t table = 0; table < kHighScoreTables; ++table) {
        for (uint32_t row = 0; row < kHighScoreRows; ++row) {
            const uint32_t score = table == 0 ? 10 - row : 1000 - 50 * row;
            const float seconds = 420.0f + 20.0f * static_cast<float>(row);
            for (uint32_t column = 0; column < kHighScoreColumns; ++column) {
                uint8_t* out = m_highScores.data() + EntryOffset(table, row, column);
                memcpy(out, kDefaultName, 4);
                WriteU32(out + 4, score);
                WriteF32(out + 8, seconds);
            }
        }
    }
}

SessionManager::HighScoreEntry SessionManager::GetHighScoreEntry(uint32_t table, uint32_t row,
                                                                 uint32_t column) const {
    QZ_ASSERT(table < kHighScoreTables && row < kHighScoreRows && column < kHighScoreColumns);
    HighScoreEntry entry{};
    // Indices out of range give a zeroed entry instead of a read beyond the block.
    if (table >= kHighScoreTables || row >= kHighScoreRows || column >= kHighScoreColumns) return entry;
    const uint8_t* in = m_highScores.data() + EntryOffset(table, row, column);
    memcpy(entry.m_name, in, 4);
    entry.m_score = ReadU32(in + 4);
    entry.m_seconds = ReadF32(in + 8);
    return entry;
}

// Compares only with the active hero's column, the same one InsertHighScore writes to, so both
// agree as long as the slot does not change in between.
bool SessionManager::IsHighScore(uint32_t table, uint32_t score, float time) const {
    if (table >= kHighScoreTables) return false;
    const uint32_t column = HighScoreColumn();
    for (uint32_t row = 0; row < kHighScoreRows; ++row) {
        if (Beats(score, time, GetHighScoreEntry(table, row, column))) return true;
    }
    return false;
}

// Walks down the table carrying one entry: where the candidate beats a row the two swap, and the
// displaced row is carried on. With 1000, 950 and 900, a score of 960 takes the second row, 950
// the third, and 900 moves on; whatever is still carried after the last row is dropped. The rows
// must be sorted best first for this to work.
void SessionManager::InsertHighScore(const char* name, uint32_t table, uint32_t score, float time) {
    if (table >= kHighScoreTables) return;
    HighScoreEntry candidate{};
    // Copies at most three characters into the zeroed entry, so the fourth byte stays the
    // terminator; a null name is stored as an empty one.
    if (name) strncpy(candidate.m_name, name, 3);
    candidate.m_score = score;
    candidate.m_seconds = time;
    const uint32_t column = HighScoreColumn();
    bool changed = false;
    for (uint32_t row = 0; row < kHighScoreRows; ++row) {
        const HighScoreEntry old = GetHighScoreEntry(table, row, column);
        if (!Beats(candidate.m_score, candidate.m_seconds, old)) continue;
        uint8_t* out = m_highScores.data() + EntryOffset(table, row, column);
        memcpy(out, candidate.m_name, 4);
        WriteU32(out + 4, candidate.m_score);
        WriteF32(out + 8, candidate.m_seconds);
        candidate = old;
        changed = true;
    }
    // A score that beat no row leaves the file untouched.
    if (changed) WriteSessionFile();
}

void SessionManager::ReleaseSessionFile() { m_menuStrings.Reset(); }

// Hands out a reference the caller may write through. A category out of range falls back to
// category 0, so the reference stays within the array.
int32_t& SessionManager::CardAbilityLevel(int32_t indexCategory) {
    QZ_ASSERT_TEXT(indexCategory >= 0 && indexCategory < kCard_Abilities_Count,
                   "indexCategory >= 0 && indexCategory < kCard_Abilities_Count");
    return m_cardAbilityLevels[indexCategory < 0 || indexCategory >= kCard_Abilities_Count ? 0 : indexCategory];
}

void SessionManager::SetCardAbilityLevels(const int32_t levels[kCard_Abilities_Count]) {
    std::copy(levels, levels + kCard_Abilities_Count, m_cardAbilityLevels);
}

// Recomputes the card levels for the save that has just become active. They stay zero unless its
// hero is the king and its cards can be read, which also wipes the levels of the previous save.
void SessionManager::FollowActiveCrown() {
    static_assert(kCard_Abilities_Count == CardCollection::kAbilityCategories, "one level per card modifier");
    // The file just made active is read afresh: its cards replace whatever the last file left.
    m_cardCollectionSlot = -1;
    int32_t levels[kCard_Abilities_Count] = {};
    SaveManager* save = SaveManager::GetIfExists();
    CardCollection cards;
    if (save && save->GetActiveRecord().uPlayerType == PLAYERTYPE_KING && cards.ReadFrom(save->GetActiveRecord())) {
        // The card data is loaded only for the sum if nobody holds it, and released only in that
        // case; releasing data another user had loaded would take it away from them.
        const bool borrowed = !CardDataManager::IsLoaded();
        if (borrowed) CardDataManager::Load();
        cards.SumCrown(CardDataManager::GetHeader(), levels);
        if (borrowed) CardDataManager::Release();
    }
    SetCardAbilityLevels(levels);
}

// Serves the cards from a copy tied to the active slot's index, where -1 marks the copy as stale.
// On a change of slot it is read from the active record, or seeded if the record gives none. The
// reference is always to the same member, so a call after a slot change refills what earlier
// callers still hold.
CardCollection& SessionManager::GetCardCollection() {
    SaveManager* save = SaveManager::GetIfExists();
    const int32_t slot = save ? int32_t(save->GetActiveSlotIndex()) : int32_t(SaveManager::kNoActiveSlot);
    if (m_cardCollectionSlot != slot) {
        m_cardCollectionSlot = slot;
        if (!save || !m_cardCollection.ReadFrom(save->GetActiveRecord())) {
            const CardDataHeader* data = CardDataManager::GetHeader();
            m_cardCollection.Seed(data);
            // Without card data the seed is empty: the next use, with the data loaded, seeds again.
            if (!data) m_cardCollectionSlot = -1;
        }
    }
    return m_cardCollection;
}

// Puts the copy back into the active record in memory and requests no save. While the copy is
// marked stale nothing is written, so stale cards cannot replace those in the record.
void SessionManager::StoreCardCollection() {
    if (SaveManager* save = SaveManager::GetIfExists(); save && m_cardCollectionSlot >= 0) {
        m_cardCollection.WriteTo(save->GetActiveRecord());
    }
}

// Takes the session back to its start with one active player. The high scores and the record mode
// are kept, and the name codes too when a keep code is on.
void SessionManager::Reset() {
    m_cardCollectionSlot = -1;
    m_clockLimit = 180.0f;
    m_clockTime = 0.0f;
    m_museumValue = m_encounterValue = 0;
    m_eventByte = 0;
    for (int32_t& value : m_sessionValues) value = 0;
    m_arrivalValue = m_checkpointValue = 0;
    m_multiplayer = 0;
    m_lastKiller = -1;
    m_gemFlag = 0;
    m_playerCount = 1;
    m_savedStateId = kNoSavedState;
    for (uint32_t player = 0; player < kPlayers; ++player) {
        m_playerTypes[player] = 0;
        m_playerActive[player] = 1;
        m_playerBytes[player] = 0;
    }
    BodySwap::ResetOverrides();
    ClearPlayerRecords();
    ResetCoopRecords();

    for (int32_t& value : m_stageCompletion) value = 0;
    m_stageResult = 0;
    m_pendingBossReward = 0;
    for (int32_t& level : m_cardAbilityLevels) level = 0;
    m_itemUseCount = m_stageBombCount = 0;
    m_hintKind = m_hintValue = 0;
    m_hintTimer = 0.0f;
    for (int32_t& value : m_furtherValues) value = 0;
    m_savedMoneyBags.clear();
    m_hintState = m_hintPreviousState = kNoHintState;
    m_hintDelay = 10.0f;
    for (int32_t& value : m_stageValues) value = 0;
    m_stageByte0 = m_stageByte1 = 0;
    m_stageValue4 = m_stageValue5 = 0;
    memset(m_stageBlock, 0, sizeof(m_stageBlock));
    m_lastStage = 0;
    m_nextState = kNoSavedState;

    // The keep codes are themselves bits in m_nameCodes, so they must be tested before the array
    // is cleared.
    if (!(m_nameCodesActive && (IsNameCodeActive(kNameCode_KeepCodes) || IsNameCodeActive(kNameCode_KeepCodesBundle)))) {
        m_nameCodesActive = 1;
        memset(m_nameCodes, 0, sizeof(m_nameCodes));
    }

    m_respawn = RespawnRecord();
    // Only here is the position moved to FLT_MAX; ClearRespawnPoint leaves the record's own
    // defaults.
    m_respawn.m_x = FLT_MAX;
    m_respawn.m_y = FLT_MAX;
    m_stageExitKind = 0;
    m_savedSpawnPoints.clear();
    m_savedMoneyBags.clear();
    // The record mode survives while its recorders go, so loading and saving recordings do nothing
    // until SetRecordMode builds new ones.
    DestroyRecorders();
}

// A narrower reset than Reset: the respawn point, name codes, cards and player types stay as they
// are.
void SessionManager::ResetStageState() {
    ClearPlayerRecords();
    for (int32_t& value : m_stageCompletion) value = 0;
    m_museumValue = 0;
    m_stageValues[1] = m_stageValues[2] = 0;
    m_arrivalValue = 0;
    m_hintKind = 0;
    // Only player 0's word is put back; ResetCoopRecords does the same for every record.
    m_coopRecords[0].m_words[4] = -1;
}

// Forgets the respawn point together with the spawn points, money bags and checkpoints saved with
// it. It clears m_savedStateFlag but leaves m_savedStateId alone.
void SessionManager::ResetRespawn() {
    ClearRespawnPoint();
    m_savedSpawnPoints.clear();
    m_savedMoneyBags.clear();
    memset(m_checkpoints, 0, sizeof(m_checkpoints));
    m_savedStateFlag = 0;
}

// Marks the first count players active and clears no flag, so a lower count leaves earlier players
// marked. The count is stored as given, which is why loops over the players also test against
// kPlayers.
void SessionManager::SetPlayerCount(int32_t count) {
    m_playerCount = count;
    for (int32_t player = 0; player < count && player < int32_t(kPlayers); ++player) m_playerActive[player] = 1;
}

void SessionManager::SetPlayerTypeAll() {
    const int32_t type = static_cast<int32_t>(CurrentPlayerType());
    for (int32_t& playerType : m_playerTypes) playerType = type;
    // The stored type is a byte; anything past the four heroes speaks with the armoured hero's prefix.
    DialogueManager::Get().m_characterIndex = HeroInfoTable::Get(static_cast<uint8_t>(type)).m_dialoguePrefixIndex;
}

void SessionManager::GetStageRecord(uint32_t index, StageRecord& out) const {
    QZ_ASSERT(index < kPlayers);
    // For an index out of range the caller's record is left unchanged.
    if (index < kPlayers) StageRecord::Copy(out, m_stageRecords[index]);
}

// Rebuilds each record from its defaults and copies back the few fields that outlive a stage. A
// field added to StageRecord is therefore cleared here unless it is copied as well.
void SessionManager::ClearPlayerRecords() {
    for (StageRecord& record : m_stageRecords) {
        // The position, stage-run flag 2 and the death room bookkeeping outlive the stage.
        StageRecord cleared;
        cleared.m_wholeHealth = kHealthAfterClear;
        memcpy(cleared.m_position, record.m_position, sizeof(cleared.m_position));
        cleared.m_runFlags[1] = record.m_runFlags[1];
        cleared.m_deathRoomKey = record.m_deathRoomKey;
        cleared.m_deathsAtRoom = record.m_deathsAtRoom;
        record = cleared;
    }
}

void SessionManager::ResetCoopRecords() {
    for (CoopRecord& record : m_coopRecords) {
        record = CoopRecord();
        record.m_words[4] = -1;
    }
}

RespawnRecord RespawnRecord::Here(const qzVec3& at) {
    RespawnRecord record;
    record.m_x = at.x;
    record.m_y = at.y;
    record.m_z = at.z;
    record.m_state = qzWorldManager::s_currentState;
    record.m_set = 1;
    return record;
}

// Same place and state as Here, with fixed order values in place of a checkpoint's.
RespawnRecord RespawnRecord::BossFight(const qzVec3& at) {
    RespawnRecord record = Here(at);
    record.m_order = -2;
    record.m_lastOrder = -3;
    return record;
}

// Stores a copy lifted by kRespawnLift. Passing the stored record in again would add the lift a
// second time.
void SessionManager::SetRespawnPoint(const RespawnRecord& record) {
    RespawnRecord::Copy(m_respawn, record);
    m_respawn.m_y += kRespawnLift;
}

void SessionManager::ClearRespawnPoint() { m_respawn = RespawnRecord(); }

// Books the finished stage into the active record's per-stage arrays. Deaths and times are added
// up, so it must run once per completed stage. States without a stage bit of their own change
// nothing.
void SessionManager::ApplyStageProgress() {
    const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
    uint32_t index;
    if (CurrentPlayerType() == kPlayer_Reaper && bit == kReaperStageBit) {
        index = kReaperStageIndex;
    } else {
        if (bit == 0 || bit > kLastStageBit) return;
        // The bit's position is the index: 0x10 gives 4, and kLastStageBit gives 11. The check
        // above also keeps zero away from __builtin_ctz, whose result would be undefined.
        index = static_cast<uint32_t>(__builtin_ctz(bit));
    }
    // The statistic covers indices 0 to 11; the reaper's extra stage 12 has no entry in it.
    if (index < kReaperStageIndex) qzSteamStats::SetInt(kStatStageCompleted, int32_t(index), 1);

    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    uint32_t money = 0;
    for (int32_t player = 0; player < m_playerCount && player < int32_t(kPlayers); ++player) {
        const StageRecord& record = m_stageRecords[player];
        slot.rStageDeaths[index] += static_cast<uint32_t>(record.m_deaths);
        slot.rStageTimes[index] += record.m_stageTime;
        money += static_cast<uint32_t>(record.m_money);
    }
    // Money is the players' joint haul and only the best one is kept: 300 and 200 make 500, which
    // replaces a stored 450 but not a stored 600.
    slot.rStageMoney[index] = std::max(slot.rStageMoney[index], money);
}

// Totals are booked for all players, but the achievements look at player 0's record alone. It has
// to run before the stage's bit enters uProgressFlags, because achievement 11 asks for a stage not
// yet cleared.
void SessionManager::CompleteStage(tqEnv* env) {
    ApplyStageProgress();
    const StageRecord& record = m_stageRecords[0];
    const int32_t state = qzWorldManager::s_currentState;
    const uint32_t type = CurrentPlayerType();
    const uint32_t stageBit = tqEnv::GetStageBit(state);
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // Without an environment the checkpoints count as breakable and the achievements tied to them
    // are passed over.
    const bool unbreakable = env && env->AreCheckpointsUnbreakable();

    if (!record.m_hitTaken) {
        Unlock(13);
        Unlock(50);
        Unlock(70);
    }
    if (unbreakable && state != 11 && state != 22) Unlock(33);
    if (unbreakable) {
        // Bits are gathered in the save across stages, so the sets below can be completed over
        // several sessions. Stages outside bits 1 to 10 are not recorded.
        if (stageBit & kCheckpointStagesAll) slot.uCheckPointBreakAll |= stageBit;
        if ((slot.uCheckPointBreakAll & kCheckpointStagesAll) == kCheckpointStagesAll) {
            Unlock(17);
            Unlock(54);
        }
        if ((slot.uCheckPointBreakAll & kCheckpointStagesFirstNine) == kCheckpointStagesFirstNine) Unlock(72);
    }
    const uint32_t progress = slot.uProgressFlags;
    // The first two bits are both required, whereas any one of bits 3 to 5 satisfies the third
    // test.
    if ((progress & 0x2) && (progress & 0x80) && (progress & 0x38) && !(progress & stageBit)) Unlock(11);
    if (record.m_runFlags[0] && record.m_runFlags[2]) {
        Unlock(34);
        if (state != 12) Unlock(55);
    }
    if (record.m_runFlags[3] && state != 11 && state != 20) Unlock(73);
    if (record.m_runFlags[0] && !record.m_eventBytes[1]) Unlock(59);
    if (record.m_runFlags[0] && record.m_heals < 15) Unlock(62);
    if (record.m_runFlags[1] && record.m_attacks <= 10) Unlock(79);
    if (record.m_runFlags[1] && !record.m_eventBytes[2]) Unlock(83);
    if (record.m_deaths == 0) Unlock(29);
    if (record.m_eventBytes[0]) Unlock(37);
    if (!record.m_moneyChanged && state != 22) Unlock(41);
    if (!record.m_healed && state != 22) Unlock(36);
    // The attack limit depends on the hero, below 20 for the armoured one and below 5 for the
    // reaper; other heroes cannot earn it here.
    if ((type == kPlayer_Armoured && record.m_attacks < 20) || (type == kPlayer_Reaper && record.m_attacks < 5)) Unlock(35);
}

// Answers whether the hint was taken. Kind 1 replaces a hint still showing, while other kinds are
// refused until its time has run out.
bool SessionManager::RequestHint(int32_t kind, int32_t value) {
    const int32_t state = qzWorldManager::s_currentState;
    if (kind == 1) {
        if (!m_stageRecords[0].m_runFlags[0] && state == GAMESTATE_TOWER_OF_END_3) return false;
        // The range is tested first because the state indexes the game state table.
        const bool encounter = state >= 0 && state < kGameStateCount &&
                               GameStateInfo::Get(state).m_mode == kGameStateMode_Encounter;
        // In an ordinary stage the armoured hero's hint points to the dream sequence, with the
        // current state kept as the one before it and also as the value, so the caller's value is
        // dropped. In all other cases kind 1 goes on to the common path below.
        if (CurrentPlayerType() == kPlayer_Armoured && !encounter && state != GAMESTATE_TOWER_OF_END_1 &&
            state != GAMESTATE_TOWER_OF_END_3 && state != GAMESTATE_TOWER_OF_END_4) {
            m_hintKind = 1;
            m_hintTimer = kHintTime;
            m_hintState = GAMESTATE_DREAM_SEQUENCE;
            m_hintPreviousState = state;
            m_hintValue = state;
            return true;
        }
    } else if (m_hintTimer > 0.0f) {
        return false;
    }
    m_hintKind = kind;
    m_hintTimer = kHintTime;
    m_hintState = state;
    m_hintPreviousState = qzWorldManager::s_previousState;
    m_hintValue = value;
    return true;
}

// Counts the hint down and drops its kind once the time is up; state and value stay until the next
// request. A kind set without a running timer is cleared at the next tick.
void SessionManager::TickTimer(float dt) {
    if (m_hintTimer > 0.0f) {
        m_hintTimer -= dt;
        if (m_hintTimer <= 0.0f) {
            m_hintKind = 0;
            m_hintTimer = 0.0f;
        }
    } else {
        m_hintKind = 0;
    }
}

// Picks the state that follows the current one. A multiplayer session goes to the tally first
// unless skipTally is set; after that the active hero decides.
int32_t SessionManager::GetReturnGameState(bool skipTally) const {
    if (m_multiplayer && !skipTally) return GAMESTATE_MENU_STAGE_TALLY;
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    switch (CurrentPlayerType()) {
        case kPlayer_Reaper: {
            // From any other state the reaper goes to his hub, and only when leaving the hub is an
            // owed flashback looked up. With two stages cleared and dialogue flag 0x10 not set,
            // that is GAMESTATE_SEPIA_INTRO.
            if (qzWorldManager::s_currentState != GAMESTATE_TOWER_HUB) return GAMESTATE_TOWER_HUB;
            const int32_t sepia = SaveSlotFields::OwedSepiaState(slot);
            return sepia >= 0 ? sepia : GAMESTATE_TOWER_HUB;
        }
        case kPlayer_Crowned: {
            const int32_t hub = slot.uLastVillage == 1   ? GAMESTATE_ARMORER
                                : slot.uLastVillage == 2 ? GAMESTATE_DUMBRIL_KING
                                                         : GAMESTATE_VILLAGE;
            // His stages lead home to his hub; leaving the hub itself is his way out to the map.
            return qzWorldManager::s_currentState == hub ? GAMESTATE_MENU_LEVELMAP : hub;
        }
        default:
            return GAMESTATE_MENU_LEVELMAP;
    }
}

void SessionManager::FreeRecordingBuffers(bool first, bool second) {
    if (first) m_arenaLists[0].clear();
    if (second) m_arenaLists[1].clear();
}

// Code n is bit n % 8 of byte n / 8: code 232 is bit 0 of byte 29, code 391 bit 7 of byte 48.
// Codes beyond the array count as off, and so does every code while m_nameCodesActive is 0.
bool SessionManager::IsNameCodeActive(uint32_t code) const {
    if (!m_nameCodesActive || code / 8 >= kNameCodeBytes) return false;
    return (m_nameCodes[code / 8] >> (code % 8)) & 1;
}

void SessionManager::SetNameCode(uint32_t code, bool on) {
    QZ_ASSERT(code / 8 < kNameCodeBytes);
    if (code / 8 >= kNameCodeBytes) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (code % 8));
    if (on) m_nameCodes[code / 8] |= bit;
    else m_nameCodes[code / 8] &= static_cast<uint8_t>(~bit);
}

// Switches on the code's members and then the code itself, so a bundle can be asked for by its own
// number too. Members may be bundles in turn; a list leading back to its own code would recurse
// without end.
void SessionManager::ActivateNameCode(int32_t code) {
    if (code < 0 || code >= NameCode::kCount) return;
    const NameCode::Members members = NameCode::GetMembers(code);
    ActivateNameCodes(members.count, members.ids);
    SetNameCode(static_cast<uint32_t>(code), true);
}

void SessionManager::ActivateNameCodes(uint32_t count, const int32_t* ids) {
    for (uint32_t i = 0; i < count; ++i) ActivateNameCode(ids[i]);
}

// Rebuilds the active codes from the name hash in the active record, first clearing those of the
// previous slot. Call it after the active record has changed.
void SessionManager::RefreshNameCodes() {
    memset(m_nameCodes, 0, sizeof(m_nameCodes));
    const uint32_t hash = SaveManager::Get()->GetActiveRecord().m_rCheatName;
    // A hash of 0 means there is no code name and is never looked up.
    const int32_t code = hash != 0 ? NameCode::FindByHash(hash) : -1;
    // The notification queue is enabled only when the name is no code.
    qzNotificationQueue::Get()->m_enabled = code >= 0 ? 0 : 1;
    if (code >= 0) ActivateNameCode(code);
    m_nameCodesActive = 1;
}

bool IsJapaneseText() {
    const SessionManager* session = SessionManager::Get();
    return qzPlatform::Get().IsJapanese() || (session->m_nameCodesActive && session->IsNameCodeActive(kNameCode_JapaneseText));
}

void SessionManager::DestroyRecorders() {
    m_recorder[0].reset();
    m_recorder[1].reset();
}

// Recorders exist exactly while the mode is not off. They are rebuilt even when the mode stays the
// same, which discards anything recorded but not saved.
void SessionManager::SetRecordMode(int32_t mode) {
    m_recordMode = mode;
    DestroyRecorders();
    if (mode != kRecord_Off) {
        m_recorder[0] = std::make_unique<qzControllerActRecorder>();
        m_recorder[1] = std::make_unique<qzControllerActRecorder>();
    }
    m_recordingValues[0] = m_recordingValues[1] = m_recordingValues[2] = 0;
}

void SessionManager::CloseRecordings() {
    FreeRecordingBuffers(true, true);
    DestroyRecorders();
}

// Compares the write times of the two recording files. Both go through the one m_recordingFile, so
// the first must be closed before the second is opened. A missing first file is reported without
// looking at the second.
int32_t SessionManager::GetNewerRecording() {
    const char* const* names = qzControllerActRecorder::kRecordingNames;
    if (!m_recordingFile.Open(names[0], kFileMode_SaveRead, false)) {
        m_recordingFile.Close();
        return kRecording_NoFirst;
    }
    const uint64_t firstTime = m_recordingFile.GetLastWriteTime();
    m_recordingFile.Close();
    if (!m_recordingFile.Open(names[1], kFileMode_SaveRead, false)) {
        m_recordingFile.Close();
        return kRecording_NoSecond;
    }
    const uint64_t secondTime = m_recordingFile.GetLastWriteTime();
    m_recordingFile.Close();
    // Equal times count as the first being newer.
    return secondTime > firstTime ? kRecording_SecondNewer : kRecording_FirstNewer;
}

void SessionManager::LoadRecording(uint32_t player, bool newerFirst) {
    if (!m_recorder[player]) return;
    const bool firstIsNewer = GetNewerRecording() != kRecording_SecondNewer;
    // Picks the newer or older file as asked. If the second is newer, player 1 (newerFirst true)
    // gets file 1 and player 2 gets file 0.
    const uint32_t file = firstIsNewer == newerFirst ? 0 : 1;
    // The recorder checks the record count against the file's size and stays empty on a damaged file.
    if (!m_recorder[player]->LoadFile(qzControllerActRecorder::kRecordingNames[file])) {
        qzLog("SessionManager: no recording loaded from \"%s\"\n", qzControllerActRecorder::kRecordingNames[file]);
    }
}

void SessionManager::LoadRecordingPlayer1() { LoadRecording(0, true); }

void SessionManager::LoadRecordingPlayer2() { LoadRecording(1, false); }

void SessionManager::SaveRecording() {
    if (!m_recorder[0]) return;
    // The first two recordings fill both files; every later one replaces the newer, so the older stays.
    const int32_t newer = GetNewerRecording();
    const bool first = newer == kRecording_FirstNewer || newer == kRecording_NoFirst;
    m_recorder[0]->Save(qzControllerActRecorder::kRecordingNames[first ? 0 : 1]);
    // Emptied after the save, so the next recording does not carry on from this one.
    m_recorder[0]->Reset(true);
    m_recordingValues[3] = 0;
}

// Works only in the play-then-delete mode. Opening serves as the test that a file exists, and the
// handle is closed before the delete.
void SessionManager::DeleteRecordings() {
    if (m_recordMode != kRecord_PlayThenDelete) return;
    for (const char* name : qzControllerActRecorder::kRecordingNames) {
        const bool opened = m_recordingFile.Open(name, kFileMode_SaveRead, false);
        m_recordingFile.Close();
        if (opened) m_recordingFile.Delete();
    }
}
