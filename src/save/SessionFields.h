#pragma once
// The session values that game code names by role, each mapped onto one field of the session.
#include <cstdint>

#include "save/SessionManager.h"

namespace SessionFields {
// What the level map does on its return: 0 nothing, 1 the entered encounter was won, 2 it was entered and not
// won. An encounter stage's end writes 1.
inline int32_t& MapReturnAction(SessionManager& session) { return session.m_encounterValue; }
// The encounter record the map last entered.
inline int32_t& MapEncounterIndex(SessionManager& session) { return session.m_furtherValues[0]; }
// The progress bits stages added since the level map was last shown.
inline uint32_t& NewProgressBits(SessionManager& session) { return session.m_newProgressBits; }
// The game state whose stage state is kept for a restart at a checkpoint; 271 none.
inline int32_t& CheckpointState(SessionManager& session) { return session.m_savedStateId; }
// The game state the player came from.
inline int32_t& LastState(SessionManager& session) { return session.m_lastStage; }
// The state a chosen entry leads on to; 271 none.
inline int32_t& NextState(SessionManager& session) { return session.m_nextState; }
// The "ORDER" of the checkpoint built last in the stage: -2 once a boss fight has begun, -3 a still start.
inline int32_t& ProgressCheckpoint(SessionManager& session) { return session.m_respawn.m_lastOrder; }
// Boss-fight tracker byte 0 to 6 of player 0's stage record: 0-3 its run flags, 4-6 its event bytes. Bosses set
// byte 3 at every fight start; entering player states 17 to 21 or respawning clears it.
inline uint8_t& BossTracker(SessionManager& session, int32_t index) {
    StageRecord& record = session.m_stageRecords[0];
    return index < 4 ? record.m_runFlags[index < 0 ? 0 : index] : record.m_eventBytes[index > 6 ? 2 : index - 4];
}
// The reaper's seat word in a player's session record: 1 asks for the locket seat at the next arrival within the
// tower hub.
inline int32_t& LocketSeat(SessionManager& session, int32_t playerIndex) {
    const int32_t index = playerIndex < 0 || playerIndex >= int32_t(SessionManager::kPlayers) ? 0 : playerIndex;
    return session.m_coopRecords[index].m_words[5];
}
// The pandemonium armour's current palette (243 to 258), which the alchemist's palette id answers in it.
inline int32_t& PandemoniumPalette(SessionManager& session) { return session.m_alchemistPalette; }
}  // namespace SessionFields
