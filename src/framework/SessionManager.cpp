/*
 * Keeps the session's player, hint and name-code state, and holds the high scores as one raw
 * 1440-byte block laid out as in the file. LoadSessionFile allocates that block, so it has to run
 * before GetHighScoreEntry; ReleaseSessionFile frees it. Reset ends every load and restores the
 * player, hint and name-code state, but leaves the scores alone.
 */
#include "framework/SessionManager.h"

#include <cstdlib>
#include <cstring>

namespace {
SessionManager s_sessionManager;

constexpr char kDefaultName[4] = {'q', 'z', 'g', '\0'};
constexpr float kHintTimerExpired = 0.0f;

// The column varies fastest, then the row, then the table. Table 1, row 2, column 3 is entry 3 + 4
// * (2 + 10 * 1) = 51, at byte 612.
uint32_t EntryOffset(uint32_t table, uint32_t row, uint32_t column) {
    const uint32_t index =
        column + SessionManager::kHighScoreColumns * (row + SessionManager::kHighScoreRows * table);
    return index * SessionManager::kHighScoreEntrySize;
}
}  // namespace

SessionManager::SessionManager() = default;

SessionManager::~SessionManager() {
    m_sessionFile.Close();
    FreeRecordingBuffers(true, true);
    ReleaseSessionFile();
}

void SessionManager::LoadSessionFile() {
    qzStringTable::Acquire(kMenuStringsPath, m_menuStrings);
    qzFileReader::FreeBuffer(m_highScores);
    m_highScores = qzFileReader::AllocBuffer(kHighScoreBlockSize);
    // The defaults go in before the file is tried, because the write branch below saves this same
    // block.
    WriteDefaultHighScores();
    if (m_sessionFile.Open(kSessionFileName, kFileMode_SaveRead, false)) {
        m_sessionFile.Read(m_highScores, kHighScoreBlockSize);
    } else if (m_sessionFile.Open(kSessionFileName, kFileMode_SaveWrite, true)) {
        m_sessionFile.Write(m_highScores, kHighScoreBlockSize);
    }
    m_sessionFile.Close();
    Reset();
}

void SessionManager::WriteDefaultHighScores() {
    for (uint32_t table = 0; table < kHighScoreTables; ++table) {
        for (uint32_t row = 0; row < kHighScoreRows; ++row) {
            HighScoreEntry entry;
            memcpy(entry.m_name, kDefaultName, sizeof(entry.m_name));
            // Table 0 runs from 10 down to 1, the other tables from 1000 down to 550. The times
            // rise from 420 to 600 seconds, and all four columns of a row start equal.
            entry.m_score = table == 0 ? 10 - row : 1000 - 50 * row;
            entry.m_seconds = 420.0f + 20.0f * static_cast<float>(row);
            for (uint32_t column = 0; column < kHighScoreColumns; ++column) {
                uint8_t* out = m_highScores + EntryOffset(table, row, column);
                memcpy(out, entry.m_name, 4);
                memcpy(out + 4, &entry.m_score, 4);
                memcpy(out + 8, &entry.m_seconds, 4);
            }
        }
    }
}

SessionManager::HighScoreEntry SessionManager::GetHighScoreEntry(uint32_t table, uint32_t row,
                                                                 uint32_t column) const {
    QZ_ASSERT(m_highScores && table < kHighScoreTables && row < kHighScoreRows && column < kHighScoreColumns);
    const uint8_t* in = m_highScores + EntryOffset(table, row, column);
    HighScoreEntry entry;
    memcpy(entry.m_name, in, 4);
    memcpy(&entry.m_score, in + 4, 4);
    memcpy(&entry.m_seconds, in + 8, 4);
    return entry;
}

void SessionManager::ReleaseSessionFile() {
    qzFileReader::FreeBuffer(m_highScores);
    m_highScores = nullptr;
    m_menuStrings.Reset();
}

void SessionManager::Reset() {
    m_multiplayer = 0;
    m_playerCount = 1;
    for (uint8_t& active : m_playerActive) active = 1;
    m_hintKind = 0;
    m_hintTimer = 0.0f;
    // Codes 232 and 391 keep every set name code across a reset.
    if (!(m_nameCodesActive && (IsNameCodeActive(232) || IsNameCodeActive(391)))) {
        // This also runs when the codes were switched off, so a reset then wipes them and switches
        // them on again.
        m_nameCodesActive = 1;
        memset(m_nameCodes, 0, sizeof(m_nameCodes));
    }
}

void SessionManager::SetPlayerCount(int32_t count) {
    m_playerCount = count;
    // The loop stops at four, the size of the flag array, whatever the count.
    for (int32_t player = 0; player < count && player < 4; ++player) m_playerActive[player] = 1;
}

bool SessionManager::IsNameCodeActive(uint32_t code) const {
    // Fifty bytes hold codes 0 to 399; larger ones read as off. Code 391 is bit 7 of byte 48.
    if (!m_nameCodesActive || code / 8 >= kNameCodeBytes) return false;
    return (m_nameCodes[code / 8] >> (code % 8)) & 1;
}

void SessionManager::SetNameCode(uint32_t code, bool on) {
    QZ_ASSERT(code / 8 < kNameCodeBytes);
    const uint8_t bit = static_cast<uint8_t>(1u << (code % 8));
    if (on) m_nameCodes[code / 8] |= bit;
    else m_nameCodes[code / 8] &= static_cast<uint8_t>(~bit);
}

void SessionManager::TickTimer(float dt) {
    if (m_hintTimer > kHintTimerExpired) m_hintTimer -= dt;
    // A second test rather than an else, so the hint goes in the same tick in which the timer
    // crosses zero.
    if (m_hintTimer <= kHintTimerExpired) {
        m_hintKind = 0;
        m_hintTimer = 0.0f;
    }
}

void SessionManager::FreeRecordingBuffers(bool first, bool second) {
    const bool which[2] = {first, second};
    for (int list = 0; list < 2; ++list) {
        ArenaList& arena = m_arenaLists[list];
        if (!which[list] || !arena.m_entries) continue;
        for (int32_t entry = 0; entry < arena.m_count; ++entry) {
            // The entry's buffer has to go before the array that holds its address. The list is
            // nulled afterwards, so a repeated call, such as the destructor's, skips it.
            free(reinterpret_cast<void*>(arena.m_entries[entry][1]));
            arena.m_entries[entry][1] = 0;
        }
        free(arena.m_entries);
        arena.m_entries = nullptr;
        arena.m_count = 0;
    }
}
