/*
 * Decides when registered spawners fire, which of them and how many. Update ages the cooldowns,
 * drops finished entries from the live list and runs the countdown; at zero, Burst filters the
 * spawners into candidates and lets Choose pick one at a time. The live list holds the portals
 * that Spawn returns, so a place is taken from the start of the build-up. Spawners are held as
 * plain pointers, which is why both sides undo the link when they are destroyed.
 */
#include "objects/EndlessSpawnerManager.h"

#include <cstring>

#include "battle/BattleManager.h"
#include "objects/EndlessSpawner.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAssert.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
// Identifies the level node in the assert texts; a manager built without a node gives 0.
uint32_t NodeName(const qzEntity* owner) { return owner->m_spawnPoint ? owner->m_spawnPoint->m_nameHash : 0; }
bool Has(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
}  // namespace

EndlessSpawnerManager::EndlessSpawnerManager(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("EndlessSpawnerManager", env, spawnPoint, qzVec3()) {
    if (spawnPoint) {
        SetCullModeFromSpawn();
        if (Has(spawnPoint, "ID")) m_id = spawnPoint->GetPropertyInt("ID");
        if (const char* loc = spawnPoint->GetProperty("LOC")) {
            if (std::strcmp(loc, "FAR") == 0) m_loc = kLoc_Far;
            if (std::strcmp(loc, "FAR_EQ") == 0) m_loc = kLoc_FarEq;
        }
        if (Has(spawnPoint, "MAX")) m_max = spawnPoint->GetPropertyInt("MAX");
        if (Has(spawnPoint, "SPAWN_MIN")) m_spawnMin = spawnPoint->GetPropertyInt("SPAWN_MIN");
        if (Has(spawnPoint, "SPAWN_MAX")) m_spawnMax = spawnPoint->GetPropertyInt("SPAWN_MAX");
        if (Has(spawnPoint, "SPAWN_COOLDOWN")) m_spawnCooldown = spawnPoint->GetPropertyFloat("SPAWN_COOLDOWN");
        if (Has(spawnPoint, "TIME_MIN")) m_timeMin = spawnPoint->GetPropertyFloat("TIME_MIN");
        if (Has(spawnPoint, "TIME_MAX")) m_timeMax = spawnPoint->GetPropertyFloat("TIME_MAX");
        m_allDead = Has(spawnPoint, "SPAWN_ALLDEAD");
        m_sameAllowed = Has(spawnPoint, "SPAWN_SAMEALLOWED");
    }
    // Keeps the span in Burst at 1 or more, so its modulo never divides by 0. SPAWN_MIN 3 without
    // SPAWN_MAX gives bursts of exactly 3.
    if (m_spawnMax < m_spawnMin) m_spawnMax = m_spawnMin;
    DrawTimer();
}

EndlessSpawnerManager::~EndlessSpawnerManager() {
    // With the link cleared, the spawners start looking for another manager of their ID.
    for (int32_t i = 0; i < m_count; ++i) m_spawners[i]->SetManager(nullptr);
}

// Adding does not look for duplicates; it relies on FindManager calling it only for a spawner
// without a manager. Removing moves the last entry into the gap, so the list keeps no order.
void EndlessSpawnerManager::SetRegistered(EndlessSpawner* spawner, bool add) {
    if (add) {
        QZ_ASSERT_TEXT(spawner && spawner->m_id == m_id && m_count < kEndlessSpawners_Max,
                       "spawner && spawner->m_id == m_id && m_count < kEndlessSpawners_Max",
                       "level node %08x: endless spawner manager", NodeName(this));
        m_spawners[m_count++] = spawner;
        return;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_spawners[i] != spawner) continue;
        m_spawners[i] = m_spawners[--m_count];
        break;
    }
    // Runs backwards because RemoveCooldown fills slot i with the last entry, which this direction
    // has already checked.
    for (int32_t i = m_cooldownCount - 1; i >= 0; --i) {
        if (m_cooldowns[i].spawner == spawner) RemoveCooldown(i);
    }
}

// Uniform between the two times: 2 and 5 s with a draw of 0.5 give 3.5 s.
void EndlessSpawnerManager::DrawTimer() { m_timer = m_timeMin + (m_timeMax - m_timeMin) * qzRandomFloat(1.0f); }

void EndlessSpawnerManager::RemoveCooldown(int32_t i) { m_cooldowns[i] = m_cooldowns[--m_cooldownCount]; }

bool EndlessSpawnerManager::IsOnCooldown(const EndlessSpawner* spawner) const {
    for (int32_t i = 0; i < m_cooldownCount; ++i) {
        if (m_cooldowns[i].spawner == spawner) return true;
    }
    return false;
}

namespace {
// The battle manager on a versus stage, else null.
const BattleManager* VersusBattle(const qzEnv* env) {
    const auto* stage = static_cast<const tqEnv*>(env);
    return stage->m_mode == kGameStateMode_Battle ? stage->m_pBattleManager : nullptr;
}

bool IsTreasureType(int32_t type) {
    return type == OBJECTTYPE_DIAMOND_SMALL || type == OBJECTTYPE_DIAMOND_LARGE || type == OBJECTTYPE_FLOATING_GEM_PICKUP ||
           type == OBJECTTYPE_TREASURE_PICKUP;
}
}  // namespace

void EndlessSpawnerManager::Update(float dt) {
    LevelObject::Update(dt);
    if (const BattleManager* battle = VersusBattle(m_env); battle && battle->m_resultFixed) {
        Kill();
        return;
    }
    // Cooldowns run down even while the spawn countdown is held.
    for (int32_t i = m_cooldownCount - 1; i >= 0; --i) {
        m_cooldowns[i].left -= dt;
        if (m_cooldowns[i].left <= 0.0f) RemoveCooldown(i);
    }
    if (m_count == 0) return;
    int32_t live = 0;
    for (int32_t i = 0; i < m_active; ++i) {
        // Packs the live entries to the front in place. The write index never passes the read
        // index, so no unread entry is lost: a list of A, empty, C becomes A, C, and the loop
        // below clears the third slot.
        if (m_activeObjects[i].Get()) qzEntityRef::Assign(&m_activeObjects[live++], &m_activeObjects[i]);
    }
    for (int32_t i = live; i < m_active; ++i) qzEntityRef::Set(&m_activeObjects[i], nullptr);
    m_active = live;
    if (m_timer > 0.0f) {
        // The countdown pauses, and is not reset, while the limit is reached or, with
        // SPAWN_ALLDEAD, while anything is still live. The burst follows on the update after it
        // reaches zero.
        if ((m_max == 0 || m_active < m_max) && (!m_allDead || m_active == 0)) m_timer -= m_frameDt;
        return;
    }
    Burst();
}

// Needs at least one candidate, because the random case divides by count. All distances here are
// squared, and on a tie the earlier candidate stays.
int32_t EndlessSpawnerManager::Choose(EndlessSpawner* const* candidates, int32_t count) const {
    if (m_loc == kLoc_Random) return int32_t(qzRandomInt() % uint32_t(count));
    const int32_t players = PlayerUtil::GetPlayerActiveCount();
    auto distanceSq = [](const qzVec3& a, const qzVec3& b) {
        const qzVec3 d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    struct Reach {
        float nearest, farthest;
    };
    auto reachOf = [&](const EndlessSpawner* spawner) {
        Reach r{kFarStart, 0.0f};
        for (int32_t p = 0; p < players; ++p) {
            const float d = distanceSq(spawner->GetPosition(), PlayerUtil::GetPlayerActive(p)->GetPosition());
            if (d < r.nearest) r.nearest = d;
            if (d > r.farthest) r.farthest = d;
        }
        return r;
    };
    int32_t best = 0;
    // Picks the spawner whose nearest player is farthest away. With squared distances of 25 and
    // 400 for one spawner and 100 and 144 for another, the second wins, 100 against 25.
    if (m_loc == kLoc_Far) {
        float bestNearest = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const float nearest = reachOf(candidates[i]).nearest;
            if (nearest > bestNearest) {
                bestNearest = nearest;
                best = i;
            }
        }
        return best;
    }
    // FAR_EQ prefers spawners about equally far from all players. The first pass finds the
    // smallest spread, the second takes the farthest spawner within 8 of it. For ranges 25 to 400,
    // 100 to 104 and 144 to 154 the spreads are 375, 4 and 10; the bound is 12, so the third wins.
    // With one player every spread is 0 and distance alone decides.
    float smallestSpread = kFarStart;
    for (int32_t i = 0; i < count; ++i) {
        const Reach r = reachOf(candidates[i]);
        if (r.farthest - r.nearest < smallestSpread) smallestSpread = r.farthest - r.nearest;
    }
    // Starts below 0 so that a candidate at distance 0 can still be taken.
    float bestFarthest = -1.0f;
    for (int32_t i = 0; i < count; ++i) {
        const Reach r = reachOf(candidates[i]);
        if (r.farthest - r.nearest > smallestSpread + kSpreadWindow || r.farthest <= bestFarthest) continue;
        bestFarthest = r.farthest;
        best = i;
    }
    return best;
}

void EndlessSpawnerManager::Burst() {
    // The range includes both ends: for 2 to 4 the modulo is 3, giving 2 plus 0, 1 or 2.
    const int32_t spawnCount = m_spawnMin + int32_t(qzRandomInt() % uint32_t(m_spawnMax - m_spawnMin + 1));
    QZ_ASSERT_TEXT(spawnCount < kEndlessSpawners_Max, "spawnCount < kEndlessSpawners_Max",
                   "level node %08x: a burst of %d", NodeName(this), spawnCount);
    EndlessSpawner* candidates[kEndlessSpawners_Max];
    int32_t count = 0;
    // Once a versus fight is over (or the mode holds it), no more treasure comes.
    const BattleManager* battle = VersusBattle(m_env);
    const bool noTreasure =
        battle && battle->IsRoundStopped();
    for (int32_t i = 0; i < m_count; ++i) {
        EndlessSpawner* spawner = m_spawners[i];
        // Tests the object itself, which the spawner records when it is made, not the portal
        // before it.
        if (!m_sameAllowed && spawner->GetLastSpawned()) continue;
        if (IsOnCooldown(spawner)) continue;
        if (noTreasure && IsTreasureType(spawner->m_spawnedType)) continue;
        candidates[count++] = spawner;
    }
    // The limit is checked again for each spawn, since m_active grows inside the loop: with a
    // limit of 3 and 2 live, a burst of 4 makes only one.
    for (int32_t n = 0; n < spawnCount && count > 0 && (m_max == 0 || m_active < m_max); ++n) {
        const int32_t pick = Choose(candidates, count);
        EndlessSpawner* spawner = candidates[pick];
        qzEntity* portal = spawner->Spawn(qzVec3(), false, true);
        if (m_spawnCooldown != 0.0f && m_cooldownCount < kEndlessSpawners_Max) {
            m_cooldowns[m_cooldownCount++] = {spawner, m_spawnCooldown};
        }
        QZ_ASSERT_TEXT(m_active < kMaxActive, "m_active < kMaxActive", "level node %08x: a live object past %d",
                       NodeName(this), kMaxActive);
        qzEntityRef::Set(&m_activeObjects[m_active++], portal);
        // Removes the picked spawner from the candidates, so none fires twice in one burst even
        // with SPAWN_SAMEALLOWED.
        candidates[pick] = candidates[--count];
    }
    // Redrawn even if no candidate was left, so the next attempt waits for a new countdown.
    DrawTimer();
}
