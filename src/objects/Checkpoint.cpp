/*
 * Lights a checkpoint when a player enters its box or a hit damages it, and points the session's
 * respawn record at it. The lit mark and the remaining health are written to the spawn point,
 * which outlives the object. The static functions therefore work from spawn points alone: one
 * searches them for the best remaining respawn place, others pack and unpack a small tally record.
 * Activate is virtual and both ways of lighting go through it. Challenge codes count just while
 * the current game state is a challenge stage.
 */
#include "objects/Checkpoint.h"

#include "objects/GemCheckpoint.h"

#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBox.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {

// With a half height of 4.0 this puts the box from 0.8 below the checkpoint to 7.2 above it, so a
// player jumping past still lights it.
constexpr float kActivationLift = 3.2f;
constexpr qzVec3 kActivationHalfExtents{1.2f, 4.0f, 1.0f};
constexpr uint32_t kHitFlagCooldown = 1u << 25;
constexpr uint32_t kHitFlagIgnoredA = 1u << 18;
constexpr uint32_t kHitFlagIgnoredB = 1u << 26;
constexpr float kHitCooldown = 1.0f;
constexpr int32_t kIgnoredAttackKinds[] = {2, 7, 10, 11, 16, 17, 18, 27, 28, 29, 32, 34};
constexpr int32_t kShoulderBash = 4;  // the crowned hero's bash leaves checkpoints alone

bool IsNameCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

// Gem kinds outside 0..5 read as Silver.
int32_t GemKindOf(int32_t value) { return value >= 0 && value <= 5 ? value : 0; }

// A challenge runs while the current game state is one of the challenge stages.
bool IsChallengeRun() {
    // The range is checked first because the state is used to look up an entry in the game state
    // table.
    const int32_t state = qzWorldManager::s_currentState;
    return state >= 0 && state < kGameStateCount && GameStateInfo::Get(state).m_mode == kGameStateMode_Challenge;
}

RespawnRecord CurrentRespawn() {
    RespawnRecord record;
    SessionManager::Get()->GetRespawnPoint(record);
    return record;
}

}  // namespace

Checkpoint::Checkpoint(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject(className, env, spawnPoint, position) {
    m_objectType = kObjectType;
    AddComponent(&m_sound, false);
    m_combat.m_bMinimumDamage = true;
    m_order = spawnPoint ? spawnPoint->GetPropertyInt("ORDER") : 0;
    m_unbreakable = m_order == 1 && IsChallengeRun() && IsNameCodeOn(kCodeFirstUnbreakable);
    // Written on construction, before the checkpoint is lit, so the session holds the order of the
    // one built last.
    SessionFields::ProgressCheckpoint(*SessionManager::Get()) = m_order;
}

Checkpoint::~Checkpoint() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

// Covers both challenge codes, while m_unbreakable takes in just the one for order 1.
bool Checkpoint::IsChallengeUnbreakable(int32_t order) {
    if (!IsChallengeRun()) return false;
    return IsNameCodeOn(kCodeAllUnbreakable) || (order == 1 && IsNameCodeOn(kCodeFirstUnbreakable));
}

void Checkpoint::PlaySound(int32_t eventId) { PlayCombatSound(&m_sound, eventId); }

void Checkpoint::Update(float dt) {
    // Once lit or broken, the checkpoint no longer tests for players, so touching lights it a
    // single time.
    if (!m_activated && IsAlive()) {
        qzBox box;
        box.m_centre = GetPosition() + m_activationOffset + qzVec3(0.0f, kActivationLift, 0.0f);
        box.m_halfExtents = kActivationHalfExtents;
        if (PlayerUtil::IsAnyPlayerTouching(box)) Activate();
    }
    if (m_hitCooldown > 0.0f) m_hitCooldown -= dt;
    LevelObject::Update(dt);
}

void Checkpoint::Activate() {
    m_activated = true;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = 1.0f;
    SetRespawnHere();
}

// The record is built anew, so the last order is copied over from the stored one before that is
// replaced. The player returns 0.6 to the left of the checkpoint.
void Checkpoint::SetRespawnHere() {
    RespawnRecord record = RespawnRecord::Here(GetPosition() + qzVec3(kRespawnOffsetX, 0.0f, 0.0f));
    record.m_lastOrder = CurrentRespawn().m_lastOrder;
    record.m_order = m_order;
    record.m_facing = 1;
    SessionManager::Get()->SetRespawnPoint(record);
}

void Checkpoint::TakeDirectHit() {
    HitInfo hit;
    hit.desc.damage = 1.0f;
    m_combat.ReceiveHit(0, hit);
    // Plays whatever came of the hit, since the result of ReceiveHit is not looked at.
    PlaySound(kSoundStrike);
}

// Counts the lost health in whole points and stops at the last frame: with a maximum of 3, health
// 1 gives frame 2, and health 0 gives 3, which is held at 2. The maximum must round to at least 1,
// because top - 1 is unsigned.
uint32_t Checkpoint::GetCrackFrame() const {
    const float maxHealth = m_combat.m_maxHealth;
    uint32_t n = static_cast<uint32_t>(std::lround(maxHealth - m_combat.m_health));
    const uint32_t top = static_cast<uint32_t>(std::lround(maxHealth));
    if (top <= n) n = top - 1;
    return n;
}

uint32_t Checkpoint::GetHitResponse(const HitInfo& hit) {
    const uint32_t flags = hit.desc.flags;
    if (flags & (kHitFlagIgnoredA | kHitFlagIgnoredB)) return 0;
    if (m_combat.GetStateFlag()) return 0;
    // Hits without this flag still land during the second of cooldown.
    if ((flags & kHitFlagCooldown) && m_hitCooldown > 0.0f) return 0;
    for (int32_t kind : kIgnoredAttackKinds) {
        if (hit.desc.attackKind == kind) return 0;
    }
    if (hit.desc.attackKind == kShoulderBash && SaveManager::Get()->GetActiveRecord().uPlayerType == 3) return 0;
    return kHitDamage | 0x20;
}

// The strength of the hit is thrown away: a blow of 30 counts as 1, so health is a count of hits.
void Checkpoint::AdjustDamage(HitInfo& hit) { hit.desc.damage = m_unbreakable ? 0.0f : 1.0f; }

void Checkpoint::OnDamaged(HitInfo& hit) {
    if (hit.desc.flags & kHitFlagCooldown) m_hitCooldown = kHitCooldown;
    if (!m_activated) Activate();
    // Saved after the damage is taken, so a checkpoint rebuilt later can show the same cracks.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = m_combat.m_health;
}

// Reads the spawn points, so the broken checkpoint's own point must already hold a negative value
// A, or it can be chosen again. With orders 1 and 3 lit and 4 broken, 3 wins. Without an
// environment or spawn manager the record stays as it was.
void Checkpoint::UpdateRespawnPoint(Checkpoint* checkpoint) {
    tqEnv* env = static_cast<tqEnv*>(checkpoint->m_env);
    if (!env || !env->m_pSpawnManager) return;
    qzSpawnPoint* best = nullptr;
    int32_t bestOrder = 0;
    qzSpawnPoint* start = nullptr;
    uint32_t seen = 0;
    env->m_pSpawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
        if (point->m_objectType == OBJECTTYPE_PLAYER) {
            if (!start) start = point;
            return;
        }
        // Unlit and broken checkpoints use up the ten places as well.
        if (point->m_objectType != OBJECTTYPE_CHECKPOINT || seen >= kMaxCheckpoints) return;
        ++seen;
        // Whole means not broken: a checkpoint lit by walking into it was never damaged and keeps value A 0.
        const bool litAndWhole = point->m_objectValues[0] >= 0.0f && point->m_objectValues[1] == 1.0f;
        const int32_t order = point->GetPropertyInt("ORDER");
        // Testing best first lets a checkpoint of order 0 or below be taken; on equal orders the
        // first one found stays.
        if (litAndWhole && (!best || order > bestOrder)) {
            best = point;
            bestOrder = order;
        }
    });
    // Starts from the stored record so that fields not set here, such as the facing, carry over.
    RespawnRecord record = CurrentRespawn();
    record.m_state = qzWorldManager::s_currentState;
    if (best || start) {
        const qzVec3 at = (best ? best : start)->GetSpawnPosition();
        record.m_x = best ? at.x : at.x + kStartOffsetX;
        record.m_y = at.y;
        record.m_z = 0.0f;
        // An order of -1 tells the stage start from a checkpoint.
        record.m_order = best ? bestOrder : -1;
        record.m_set = 1;
    } else {
        record.m_set = 0;
    }
    SessionManager::Get()->SetRespawnPoint(record);
}

void Checkpoint::RecordNodeInfo(const qzSpawnPoint& point, uint8_t* out) {
    const int32_t order = point.GetPropertyInt("ORDER");
    const uint8_t gemKind = static_cast<uint8_t>(GemKindOf(point.GetPropertyInt("VALUE")));
    const uint8_t broken = point.m_objectValues[0] < 0.0f ? 1 : 0;
    const uint8_t unbreakable =
        point.GetPropertyBool("UNBREAKABLE") ||
        (order == 1 && IsChallengeRun() && IsNameCodeOn(kCodeFirstUnbreakable));
    const uint8_t lit = point.m_objectValues[0] >= 0.0f && point.m_objectValues[1] == 1.0f ? 1 : 0;
    // Clearing first leaves the gaps, bytes 1 to 3 and 11, at zero. The order fills bytes 4 to 7
    // by memcpy because out has no promised alignment; ReadNodeInfo must use the same offsets.
    std::memset(out, 0, SessionManager::kCheckpointRecordSize);
    out[0] = gemKind;
    std::memcpy(out + 4, &order, 4);
    out[8] = broken;
    out[9] = unbreakable;
    out[10] = lit;
}

Checkpoint::NodeInfo Checkpoint::ReadNodeInfo(const uint8_t* record) {
    NodeInfo info{};
    info.gemKind = record[0];
    std::memcpy(&info.order, record + 4, 4);
    info.broken = record[8];
    info.unbreakable = record[9];
    info.lit = record[10];
    return info;
}

const char* Checkpoint::GetSequenceName(bool lit, bool broken, bool unbreakable, int32_t gemKind) {
    // Under this code a broken state and the gem kind are not looked at. Otherwise broken goes
    // before lit, and unbreakable shows just on a lit checkpoint.
    if (IsChallengeRun() && IsNameCodeOn(kCodeAllUnbreakable)) return lit ? "idleUnbreakable" : "unlit";
    if (broken) return "broken";
    if (lit) return unbreakable ? "idleUnbreakable" : GemCheckpoint::IdleSequence(gemKind);
    return "unlit";
}
