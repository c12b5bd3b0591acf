/*
 * Finds players by distance, place or state and tests conditions over the group. The searches go
 * through FirstActive, which stops at the first player its callback accepts; a callback that
 * always refuses turns it into a full scan for the nearest, highest or lowest. Questions about all
 * players look for a counterexample, so they are true when nobody is active. The current
 * environment supplies the active list and the player slots, the session the player count.
 */
#include "player/PlayerUtil.h"

#include "tables/HeroInfoTable.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
tqEnv* Env() { return g_pCurrentEnv; }

// Calls f on each active player in list order until it answers true; returns that player.
template <typename F>
Player* FirstActive(F&& f, bool skipNull = true) {
    // The count is read once, so f must not shorten the list: a later index would then fail the
    // range check in GetPlayerActive.
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (skipNull && !player) continue;
        if (f(player)) return player;
    }
    return nullptr;
}

// The callback always answers false so that every active player is compared. The first one is
// taken whatever its key, and on a tie the earlier one stays: keys 9, 4, 4 give the second player.
template <typename Key>
Player* NearestActive(Key&& key) {
    Player* best = nullptr;
    float bestKey = 0.0f;
    FirstActive([&](Player* player) {
        const float k = key(player);
        if (!best || k < bestKey) {
            best = player;
            bestKey = k;
        }
        return false;
    });
    return best;
}

// Left squared because comparing needs no root; GetDistanceToNearestPlayer takes the root itself.
float DistanceSq(const qzVec3& a, const qzVec3& b) {
    const qzVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool IsReaperCampaign() { return PlayerSave::ActiveSlot().uPlayerType == 2; }
}  // namespace

qzVec3 g_lastHitEnemyPosition;

int32_t PlayerUtil::GetPlayerActiveCount() { return Env() ? Env()->m_activePlayerCount : 0; }

// The index must be at least 0 and below the active count. Without an environment that count is 0,
// so no index is valid.
Player* PlayerUtil::GetPlayerActive(int32_t index) {
    QZ_ASSERT(index < GetPlayerActiveCount(), "PlayerUtil::GetPlayerActive Access is too high");
    QZ_ASSERT(index > -1, "PlayerUtil::GetPlayerActive Access is invalid");
    return Env()->m_pActivePlayer[index];
}

qzEntity* PlayerUtil::GetPlayerActiveEntity(int32_t index) {
    QZ_ASSERT(index < GetPlayerActiveCount(), "PlayerUtil::GetPlayerActiveEntity Access is too high");
    QZ_ASSERT(index > -1, "PlayerUtil::GetPlayerActiveEntity Access is invalid");
    return Env()->m_pActivePlayer[index];
}

int32_t PlayerUtil::GetPlayerCount() { return SessionManager::Exists() ? SessionManager::Get()->m_playerCount : 0; }

// The range check uses the session's count, but the slots end at kMaxPlayers. An index past them,
// or a missing environment, gives null, so callers must test the result.
Player* PlayerUtil::GetPlayer(int32_t index) {
    QZ_ASSERT(index < GetPlayerCount(), "PlayerUtil::GetPlayer Access is too high");
    QZ_ASSERT(index > -1, "PlayerUtil::GetPlayer Access is invalid");
    return Env() && index < tqEnv::kMaxPlayers ? Env()->m_pPlayer[index] : nullptr;
}

qzEntity* PlayerUtil::GetPlayerEntity(int32_t index) {
    QZ_ASSERT(index < GetPlayerCount(), "PlayerUtil::GetPlayerEntity Access is too high");
    QZ_ASSERT(index > -1, "PlayerUtil::GetPlayerEntity Access is invalid");
    return Env() && index < tqEnv::kMaxPlayers ? Env()->m_pPlayer[index] : nullptr;
}

// Only a player in the dropped-out state counts as absent; an empty slot or a missing environment
// counts as present.
bool PlayerUtil::IsPlayerPresent(int32_t index) {
    if (!Env()) return true;
    const Player* player = GetPlayer(index);
    return !player || player->GetState() != Player::kStateDroppedOut;
}

// With no active player there is nothing to choose (and no modulus): null.
Player* PlayerUtil::GetRandomActivePlayer() {
    const int32_t count = GetPlayerActiveCount();
    if (count == 0) return nullptr;
    const uint32_t r = qzRandomInt();
    // The modulus is taken unsigned, so a large random value cannot become a negative index.
    return GetPlayerActive(static_cast<int32_t>(r % static_cast<uint32_t>(count)));
}

Player* PlayerUtil::GetNearestActivePlayer(const qzVec3& point) {
    return NearestActive([&](Player* p) { return DistanceSq(point, p->GetPosition()); });
}

Player* PlayerUtil::GetNearestActivePlayerX(float x) {
    return NearestActive([&](Player* p) { return std::fabs(x - p->GetPosition().x); });
}

// One-sided, the sign of range picks the side. From x 10, a range of 5 accepts players from 10 to
// 15 and -5 those from 5 to 10. Two-sided, a negative range matches nobody.
Player* PlayerUtil::FindPlayerWithinX(const qzVec3& point, float range, bool oneSided) {
    return FirstActive([&](Player* p) {
        const float d = point.x - p->GetPosition().x;
        if (!oneSided) return std::fabs(d) <= range;
        return range >= 0.0f ? (-range <= d && d <= 0.0f) : (0.0f <= d && d <= -range);
    });
}

Player* PlayerUtil::FindPlayerWithinY(const qzVec3& point, float range) {
    return FirstActive([&](Player* p) { return std::fabs(point.y - p->GetPosition().y) <= range; });
}

Player* PlayerUtil::FindPlayerWithinBox(const qzVec3& point, float rangeX, float rangeY) {
    return FirstActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        return std::fabs(point.y - at.y) <= rangeY && std::fabs(point.x - at.x) <= rangeX;
    });
}

// Accepts a player at most dy below the point and at any height above it: for a point at y 10 and
// dy 2, y 8 passes and 7.9 does not.
Player* PlayerUtil::FindPlayerBelowHeight(const qzVec3& point, float rangeX, float dy) {
    return FirstActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        return point.y <= at.y + dy && std::fabs(point.x - at.x) <= rangeX;
    });
}

Player* PlayerUtil::FindPlayerBelowY(float y) {
    return FirstActive([&](Player* p) { return y > p->GetPosition().y; }, false);
}

Player* PlayerUtil::FindPlayerRightOfX(float x) {
    return FirstActive([&](Player* p) { return p->GetPosition().x > x; }, false);
}

Player* PlayerUtil::FindPlayerTouchingWithFlag(const qzBox& box) {
    return FirstActive([&](Player* p) { return (p->m_stateFlags & (1u << 11)) && box.ContainsPoint(p->GetPosition()); });
}

Player* PlayerUtil::FindPlayerForPickup(const qzBox& box) {
    return FirstActive([&](Player* p) {
        return !p->IsDead() && !p->IsInIntroState() && p->InputOn() && !(p->m_stateFlags & (1u << 9)) &&
               box.ContainsPoint(p->GetPosition());
    });
}

// The player must be above the point and in a bounce attack or dash slash. In the reaper campaign
// the reach is longer, but a player facing the same way as the target may be only 1 behind it:
// facing right at x 10, a player at 14 is found and one at 8 is not.
Player* PlayerUtil::FindPlayerAboveInReach(const qzVec3& point, bool facingLeft) {
    const bool reaper = IsReaperCampaign();
    const float reach = reaper ? 5.0f : 3.6f;
    return FirstActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        if (!(point.y < at.y) || !(p->IsBounceAttacking() || p->IsDashSlashing())) return false;
        const float dx = at.x - point.x;
        if (!(std::fabs(dx) < reach)) return false;
        if (!reaper || facingLeft != p->IsFacingLeft()) return true;
        return facingLeft ? dx <= 1.0f : dx >= -1.0f;
    });
}

Player* PlayerUtil::FindPlayerInState(int32_t state) {
    return FirstActive([&](Player* p) { return p->GetState() == state; });
}

Player* PlayerUtil::FindGroundedPlayer() {
    return FirstActive([](Player* p) { return p->IsGrounded(); });
}

void PlayerUtil::FaceTowardCameraCentre(qzEntity* entity) {
    const qzGameCamera* camera = Env() ? Env()->m_camera : nullptr;
    if (!entity || !camera) return;
    // An entity exactly at the centre keeps its facing.
    const float dx = camera->GetViewRect().m_centre.x - entity->GetPosition().x;
    if (dx < 0.0f) entity->FaceLeft();
    else if (dx > 0.0f) entity->FaceRight();
}

// The caller keeps targetIndex and retargetTimer between calls and has to count the timer down, as
// this only reads and resets it. Outside multiplayer the first slot is the target and the timer is
// left alone.
Player* PlayerUtil::PickTargetPlayer(int32_t& targetIndex, float& retargetTimer, const qzVec3& point, bool force) {
    const bool multiplayer = SessionManager::Exists() && SessionManager::Get()->m_multiplayer;
    Player* first = Env() ? Env()->m_pPlayer[0] : nullptr;
    if (!multiplayer) {
        targetIndex = first ? first->m_playerIndex : -1;
        return first;
    }
    if (targetIndex >= 0 && retargetTimer > 0.0f && !force && targetIndex < GetPlayerCount()) {
        Player* target = GetPlayer(targetIndex);
        // A new target is held firmly for the first half of its 0.5 s and after that only while it
        // can be hit: at 0.3 it stays regardless, at 0.2 it must pass CanBeHit.
        if (target && (retargetTimer >= 0.25f || target->CanBeHit())) {
            targetIndex = target->m_playerIndex;
            return target;
        }
    }
    if (Player* nearest = GetNearestActivePlayer(point)) {
        targetIndex = nearest->m_playerIndex;
        retargetTimer = 0.5f;
        return nearest;
    }
    // With nobody active the first slot is still returned, possibly null, but the index says no
    // target and the short timer brings an early retry.
    targetIndex = -1;
    retargetTimer = 0.1f;
    return first;
}

// The zero vector stands for "no player", which callers cannot tell from a player at the origin.
qzVec3 PlayerUtil::GetNearestActivePlayerPosX(float x) {
    const Player* p = GetNearestActivePlayerX(x);
    return p ? p->GetPosition() : qzVec3();
}

qzVec3 PlayerUtil::GetOffsetToNearestPlayer(const qzVec3& point) {
    const Player* p = GetNearestActivePlayer(point);
    return p ? point - p->GetPosition() : qzVec3();
}

// Gives 0 when nobody is active, the same as standing on the player.
float PlayerUtil::GetDistanceToNearestPlayer(const qzVec3& point) {
    const Player* p = GetNearestActivePlayer(point);
    return p ? std::sqrt(DistanceSq(point, p->GetPosition())) : 0.0f;
}

// The squared distance is repeated in x, y and z. It is capped at 1000000, a distance of 1000,
// which is also the answer when there is no other player.
qzVec3 PlayerUtil::GetNearestOtherPlayerDistanceSq(const Player* player) {
    float best = 1000000.0f;
    FirstActive([&](Player* p) {
        if (p != player) best = std::min(best, DistanceSq(player->GetPosition(), p->GetPosition()));
        return false;
    });
    return qzVec3(best, best, best);
}

// Without active players the result is -10000, and a player below that height is not reported
// either.
qzVec3 PlayerUtil::GetHighestPlayerY() {
    float y = -10000.0f;
    FirstActive([&](Player* p) {
        y = std::max(y, p->GetPosition().y);
        return false;
    });
    return qzVec3(y, y, y);
}

// Without active players the result is the largest float.
qzVec3 PlayerUtil::GetLowestPlayerY() {
    float y = std::numeric_limits<float>::max();
    FirstActive([&](Player* p) {
        y = std::min(y, p->GetPosition().y);
        return false;
    });
    return qzVec3(y, y, y);
}

bool PlayerUtil::IsPlayerInFront(bool flip, const qzVec3& point, float minDist, float maxDist) {
    return FirstActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        const float dy = point.y - at.y;
        const float d = flip ? at.x - point.x : point.x - at.x;
        return dy >= -5.0f && dy <= 0.5f && d >= minDist && d <= maxDist;
    }) != nullptr;
}

// Tests the player's position as a single point, so a body that merely overlaps the box does not
// count.
bool PlayerUtil::IsAnyPlayerTouching(const qzBox& box) {
    return FirstActive([&](Player* p) { return box.ContainsPoint(p->GetPosition()); }) != nullptr;
}

bool PlayerUtil::IsAnyPlayerGrounded() {
    return FirstActive([](Player* p) { return p->IsGrounded(); }) != nullptr;
}

bool PlayerUtil::AreAllPlayersGrounded() {
    return FirstActive([](Player* p) { return !p->IsGrounded(); }) == nullptr;
}

// Busy here means only the intro state.
bool PlayerUtil::AreAllPlayersNotBusy() {
    return FirstActive([](Player* p) { return p->IsInIntroState(); }) == nullptr;
}

bool PlayerUtil::AreAllPlayersDead() {
    return FirstActive([](Player* p) { return !p->IsDead(); }) == nullptr;
}

bool PlayerUtil::IsAnyPlayerInRoomTransit() {
    return FirstActive([](Player* p) { return p->GetState() == Player::kStateRoomTransit; }) != nullptr;
}

// A player without a controller counts as pressing nothing.
bool PlayerUtil::IsAnyPlayerPressingAnything() {
    return FirstActive([](Player* p) { return p->m_pController && p->m_pController->IsAnyActionDown(); }) != nullptr;
}

bool PlayerUtil::HasRelic11Or12() {
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    return slot.HasRelic(11) || slot.HasRelic(12);
}
