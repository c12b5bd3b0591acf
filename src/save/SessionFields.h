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
}  // namespace SessionFields
