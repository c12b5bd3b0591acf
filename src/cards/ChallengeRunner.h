#pragma once
// Runs a challenge in a challenge environment; the environment finds it among its components by type id.
// (The rules, goals and captions come with the challenges; the table, the failure mark and the debug runner's
// goal are here.)
#include <cstdint>

#include "qzObject.h"

struct ChallengeEntry {
    int32_t m_gameState;
    const char* m_nameKey;         // "menus/menus.stb" key of the title
    const char* m_descriptionKey;  // "menus/menus.stb" key of the description
    int32_t m_campaign;            // PlayerType of the campaign; the hero the runner sets
    int32_t m_slot;                // bit in the campaign's 128 cleared-challenge bits
    int32_t m_kind;                // 0 a stage of its own, -1 a boss challenge in a campaign stage
};

constexpr uint32_t kChallengeEntryCount = 88;
extern const ChallengeEntry kChallengeEntries[kChallengeEntryCount];

class ChallengeRunner : public qzComponent {
public:
    ChallengeRunner() = default;
    // The debug runner of name code 249: a goal kind and a time limit in seconds.
    ChallengeRunner(int32_t goalKind, float timeLimit) : m_goalKind(goalKind), m_timeLimit(timeLimit) {}

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The row of the table for a game state: the last row that lists it, or null.
    static const ChallengeEntry* FindEntry(int32_t state, const ChallengeEntry* rows = kChallengeEntries,
                                           uint32_t count = kChallengeEntryCount);

    // Marks the challenge failed.
    void Fail() { m_bFailed = true; }
    // The challenge was won.
    void Clear() { m_bCleared = true; }
    int32_t GetPlayerCount() const { return m_playerCount; }
    bool m_bCleared = false;
    int32_t m_playerCount = 0;  // players handed to the runner

    // 1 when the challenge defines a second-player start (its position is in the session's stage record 1).
    int32_t m_secondPlayerFlag = 0;
    int32_t m_goalKind = 0;
    float m_timeLimit = 0.0f;  // seconds
    float m_elapsed = 0.0f;    // seconds; the time-clock pickup takes 5 off
    bool m_bFailed = false;
    // Set while a player waits for the other's revive; a player's room transit clears it.
    int32_t m_holdValue = 0;
    bool m_enemyCantDrop = false;    // the level's "enemyCantDrop": defeated enemies drop no loot
    int32_t m_defeatedEnemies = 0;   // enemies from spawn points that are gone
    int32_t m_storedChestPrice = 0;  // the price a purchase chest asked in this run; 0 none yet
};
