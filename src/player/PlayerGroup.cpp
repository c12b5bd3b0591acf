// Group actions over the active players: scripted walks into place, group victory, placement in a row,
// respawn spots beside a partner, catapult flings and the every-player setters that cinemas, bosses, towns and
// stage objects use. A walk only writes forced left/right entries; the players' own run logic moves them.
#include <algorithm>
#include <cmath>

#include "combat/HitInfo.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "objects/CamAutoScroller.h"
#include "player/FriendlyCompanion.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

// Acts on the whole party at once, through one of two loops: one over the active list, the other
// over session players who have not dropped out. The loop chosen decides whether an inactive
// player is touched. The walk functions rank the players by x, set forced entries and report
// whether everyone has arrived, so a caller repeats them frame after frame until they return true.
// Ranks and the camera centre are taken afresh on each call, so a slot can shift during a walk.
// The respawn search asks the physics world about both free space and floor, and the catapult
// helper needs its leader before it can attach the others.
bool IsNameCodeOn(uint32_t code);

namespace {
// Distances are world units with 1.6 to a tile: a slot gap is 1.5 tiles, a row gap 2 tiles and the
// partner gap 1.4 tiles.
constexpr float kTile = 1.6f;
constexpr float kSlotGap = 2.4f;
constexpr float kRowGap = 3.2f;
constexpr float kRowArrived = 0.4f;
constexpr float kDoorOffsetX = 2.24f;
constexpr float kDoorOffsetY = 1.6f;
constexpr float kPartnerGap = 2.24f;
constexpr uint32_t kGhostMaskBit = 0x20u;
constexpr uint32_t kRespawnBodyMask = 0x82c7u;
// This is the body mask without bit 0x80, so a body matched by that bit alone can block a respawn
// spot but cannot serve as its floor.
constexpr uint32_t kRespawnFloorMask = 0x8247u;
constexpr uint32_t kNameCodeKeepHits = 107;

enum : int32_t {
    kStateCatapultFar = 53,
    kStateCatapultExit = 56,
    kStateCelebrateA = 22,
    kStateCelebrateB = 23,
    kStateCelebrateC = 24,
};

// The camera's look-at point and view size; a stage without a camera sees a zero-width view at the origin.
struct View {
    float cx = 0.0f;
    float width = 0.0f;
};

// The width stays 0 without a camera. Half-widths derived from it then go negative, so no position
// passes an "inside the screen" test.
View CameraView() {
    View view;
    const tqEnv* env = g_pCurrentEnv;
    if (env && env->m_camera) {
        view.cx = env->m_camera->GetTarget().x;
        view.width = env->m_camera->GetViewWidth();
    }
    return view;
}

// The narrow band keeps one tile clear of each screen edge.
float NarrowHalf(const View& view) { return view.width * 0.5f - kTile; }

// The count is read once and empty entries are skipped, so the callback can rely on a non-null
// player. It must not assume that it runs at all.
template <typename F>
void ForEachActive(F&& f) {
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Player* player = PlayerUtil::GetPlayerActive(i)) f(player);
    }
}

// Present players: every player of the session that exists and has not dropped out.
template <typename F>
void ForEachPresent(F&& f) {
    if (!g_pCurrentEnv) return;
    const int32_t count = std::min(PlayerUtil::GetPlayerCount(), int32_t(tqEnv::kMaxPlayers));
    for (int32_t i = 0; i < count; ++i) {
        Player* player = PlayerUtil::GetPlayer(i);
        if (player && player->GetState() != Player::kStateDroppedOut) f(player);
    }
}

// True when nobody is active. After the first failure f is no longer called for the remaining
// players, so f should be a pure test; the walk functions avoid this helper because each player
// there must still be given input.
template <typename F>
bool AllActive(F&& f) {
    bool all = true;
    ForEachActive([&](Player* p) { all = all && f(p); });
    return all;
}

bool IsCelebratingState(int32_t state) {
    return state == Player::kStateVictory || state == kStateCelebrateA || state == kStateCelebrateB ||
           state == kStateCelebrateC;
}

// Takes the controls away without touching the forced input; the menus stay shut while it lasts.
void TakeInput(Player* player) {
    // InputOn is asked before m_inputEnabled is zeroed, so it sees the state the player came in
    // with. Unlike SetInputEnabled, this leaves the world's menu flag alone for a player whose
    // input was already off.
    player->ClearActionFlags();
    if (player->InputOn() && tqWorld::Exists()) tqWorld::Get()->m_bMenuAllowed = false;
    player->m_inputEnabled = 0;
}

void SetForced(Player* player, uint32_t entry, bool on) { player->m_forcedInput[entry] = on ? 1 : 0; }

// Compares x and y only, and boxes that merely touch count as overlapping.
bool BoxesOverlap(const qzBox& a, const qzBox& b) {
    const qzVec3 amin = a.GetMin(), amax = a.GetMax(), bmin = b.GetMin(), bmax = b.GetMax();
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y;
}

qzPhysicsWorld* PhysicsWorld() { return g_pCurrentEnv ? g_pCurrentEnv->m_physicsWorld : nullptr; }
}  // namespace

// ---- The flip door's wait ----

Player* PlayerUtil::FindPlayerWaitingAtDoor(qzEntity* door, Player* excluded) {
    // Meant to run once per frame, since each call adds one frame's time to the waiting players.
    // Anyone busy with an interact target loses their wait and makes the whole call return null,
    // while the others keep the time they have gathered.
    bool interacting = false;
    ForEachActive([&](Player* p) {
        if (!p->m_pInteractTarget) return;
        interacting = true;
        p->m_doorWaitTime = 0.0f;
        p->m_pDoorWaited = nullptr;
    });
    if (interacting || !door) return nullptr;
    const qzVec3 d = door->GetPosition();
    Player* best = nullptr;
    float bestWait = -1.0f;
    ForEachActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        const int32_t state = p->GetState();
        // The waiting place lies 2.24 right of and 1.6 above the door's position, and the player
        // must have a positive x scale. For a door at (10, 0) that is x between 11.99 and 12.49
        // and y from 1.2 to 2.0.
        const bool qualifies = std::fabs(d.x + kDoorOffsetX - at.x) < 0.25f &&
                               std::fabs(d.y + kDoorOffsetY - at.y) <= 0.4f && p->m_transform.m_scale.x > 0.0f &&
                               !p->m_pInteractTarget &&
                               (state == Player::kStateIdle || state == Player::kStateDoorFlop);
        if (!qualifies) {
            p->m_doorWaitTime = 0.0f;
            p->m_pDoorWaited = nullptr;
            return;
        }
        // A wait counts for one door only, so changing doors starts it over. The excluded player
        // restarts on each call and never holds more than one frame's time, yet is still returned
        // when nobody else has waited longer.
        if (p->m_pDoorWaited != door || p == excluded) p->m_doorWaitTime = 0.0f;
        p->m_doorWaitTime += p->m_frameDt;
        p->m_pDoorWaited = door;
        // The strict comparison lets the earlier player in the active list win a tie. Starting
        // bestWait at -1 lets even a wait of zero qualify.
        if (p->m_doorWaitTime > bestWait) {
            best = p;
            bestWait = p->m_doorWaitTime;
        }
    });
    return best;
}

// ---- Walks ----

void PlayerUtil::SortActivePlayersByX(int32_t ranks[4], int32_t mode) {
    // Ranks are indexed by m_playerIndex, not by place in the active list, and -1 marks an index
    // that got no rank.
    for (int32_t i = 0; i < 4; ++i) ranks[i] = -1;
    const int32_t count = GetPlayerActiveCount();
    // Mode 1 ranks by player index and any other non-zero mode reverses it: with three players,
    // index 0 gets rank 2. Neither looks at positions.
    if (mode != 0) {
        ForEachActive([&](Player* p) {
            if (p->m_playerIndex < 0 || p->m_playerIndex > 3) return;
            ranks[p->m_playerIndex] = mode == 1 ? p->m_playerIndex : count - 1 - p->m_playerIndex;
        });
        return;
    }
    // An insertion sort from left to right, with rank 0 leftmost. Equal x keeps active-list order,
    // because the search steps past entries that are not strictly greater. With A at 5 and then B
    // at 2, A first gets rank 0, then B is put at 0 and A moves to 1.
    Player* order[4] = {};
    int32_t used = 0;
    ForEachActive([&](Player* p) {
        if (used >= 4 || p->m_playerIndex < 0 || p->m_playerIndex > 3) return;
        const float x = p->GetPosition().x;
        int32_t at = 0;
        while (at < used && !(order[at]->GetPosition().x > x)) ++at;
        // Entries move up from the end so none is overwritten before it is copied, and each moved
        // player's rank is rewritten at once to match.
        for (int32_t k = used; k > at; --k) {
            order[k] = order[k - 1];
            ranks[order[k]->m_playerIndex] = k;
        }
        order[at] = p;
        ranks[p->m_playerIndex] = at;
        ++used;
    });
}

// Slots are measured from the camera centre, with margin in tiles. With margin 7.2 and two players
// walking right, they are centre - 13.92 for rank 0 and centre - 11.52 for rank 1; walking left
// they are centre + 11.52 and + 13.92. Keeping the left-to-right order means players need not pass
// each other.
bool PlayerUtil::WalkPlayerToSlot(bool walkRight, const int32_t ranks[4], Player* player, float margin) {
    const int32_t r = player->m_playerIndex >= 0 && player->m_playerIndex < 4 ? ranks[player->m_playerIndex] : 0;
    const int32_t n = GetPlayerActiveCount();
    const float c = CameraView().cx;
    const float x = player->GetPosition().x;
    if (walkRight) {
        const float slot = c - margin * kTile - float(n - r - 1) * kSlotGap;
        // Only a player short of the slot is pushed. One already beyond it counts as arrived and
        // is not walked back.
        if (slot > x) {
            SetForced(player, Player::kForcedRight, true);
            return false;
        }
    } else {
        const float slot = c + margin * kTile + float(r) * kSlotGap;
        if (slot < x) {
            SetForced(player, Player::kForcedLeft, true);
            return false;
        }
    }
    // Arrival clears all forced entries, not just the walking direction, so no scripted input
    // outlives the walk for this player.
    player->ClearForcedInput();
    return true;
}

bool PlayerUtil::WalkAllPlayersToX(bool walkRight, float margin) {
    int32_t ranks[4];
    SortActivePlayersByX(ranks, 0);
    bool done = true;
    // The walk call stands before "&& done" on purpose: the other way round, short-circuiting
    // would leave later players without input once one had not arrived.
    ForEachActive([&](Player* p) { done = WalkPlayerToSlot(walkRight, ranks, p, margin) && done; });
    return done;
}

bool PlayerUtil::WalkAllPlayersToXUnlessOnLadder(float x) {
    // x only picks the direction for each player; the slots still hang on the camera centre, 7.2
    // tiles or 11.52 units out. A player on a ladder is made to climb first and holds back the
    // result until off it.
    int32_t ranks[4];
    SortActivePlayersByX(ranks, 0);
    bool done = true;
    ForEachActive([&](Player* p) {
        if (p->GetState() == Player::kStateLadder) {
            SetForced(p, Player::kForcedUp, true);
            done = false;
            return;
        }
        // The climb entry has to be dropped here, because WalkPlayerToSlot clears forced input
        // only on arrival and would otherwise leave up held during the walk.
        SetForced(p, Player::kForcedUp, false);
        done = WalkPlayerToSlot(x > p->GetPosition().x, ranks, p, 7.2f) && done;
    });
    return done;
}

namespace {
bool WalkRowAround(float centre) {
    int32_t ranks[4];
    PlayerUtil::SortActivePlayersByX(ranks, 0);
    const int32_t n = PlayerUtil::GetPlayerActiveCount();
    bool done = true;
    ForEachActive([&](Player* p) {
        const int32_t r = p->m_playerIndex >= 0 && p->m_playerIndex < 4 ? ranks[p->m_playerIndex] : 0;
        // Spreads the row evenly about the centre: three players stand at -3.2, 0 and +3.2 from
        // it, two at -1.6 and +1.6.
        const float target = centre + float(r) * kRowGap - float(n - 1) * kRowGap * 0.5f;
        const float x = p->GetPosition().x;
        // Cleared before the direction is chosen, so a player who overshoots and turns back never
        // has left and right forced together. The 0.4 tolerance keeps players from stepping back
        // and forth around an exact point.
        p->ClearForcedInput();
        if (std::fabs(target - x) <= kRowArrived) return;
        done = false;
        SetForced(p, x < target ? Player::kForcedRight : Player::kForcedLeft, true);
    });
    return done;
}
}  // namespace

bool PlayerUtil::WalkAllPlayersToCentre() { return WalkRowAround(CameraView().cx); }

bool PlayerUtil::WalkAllPlayersTo(float x) { return WalkRowAround(x); }

bool PlayerUtil::IsAnyPlayerOffCentre() {
    const View view = CameraView();
    // With a view 20 wide the band reaches 8.4 either side of the centre, and standing exactly on
    // its edge already counts as off.
    const float half = NarrowHalf(view);
    bool off = false;
    ForEachActive([&](Player* p) {
        const float x = p->GetPosition().x;
        off = off || x <= view.cx - half || x >= view.cx + half;
    });
    return off;
}

// Puts a limit on a walk that may never arrive, for instance behind a wall. Starting from 3, two
// calls return false and the third clears everyone's forced input and returns true. A count of 0
// gives up on the first call that has not arrived.
bool PlayerUtil::WalkLimit::Done(bool arrived) {
    if (arrived) return true;
    if (m_framesLeft > 0 && --m_framesLeft > 0) return false;
    ClearAllPlayersForcedInput();
    return true;
}

// ---- Victory ----

bool PlayerUtil::StartAllPlayersVictory(qzEntity* faceTarget) {
    const View view = CameraView();
    // Players must be at least 6.4 inside the screen edges before they pose: a view 25.6 wide
    // gives 6.4 either side of the centre. Call this repeatedly until it returns true.
    const float half = view.width * 0.5f - 6.4f;
    const tqEnv* env = g_pCurrentEnv;
    const bool longCelebration = env && (env->m_mode == kGameStateMode_Challenge || env->m_mode == kGameStateMode_Stage);
    bool done = true;
    ForEachActive([&](Player* p) {
        const float x = p->GetPosition().x;
        // Someone already celebrating is accepted wherever they stand, so a victory in progress is
        // never broken off to walk to the middle.
        if (IsCelebratingState(p->GetState()) || (x > view.cx - half && x < view.cx + half)) {
            p->ClearForcedInput();
            if (p->InputOn() && tqWorld::Exists()) tqWorld::Get()->m_bMenuAllowed = false;
            p->m_inputEnabled = 0;
            if (faceTarget) qzEntity::FaceToward(p, faceTarget);
            p->StartVictory(longCelebration, 0.0f, 1);
            return;
        }
        done = false;
        TakeInput(p);
        const bool rightOfCentre = x > view.cx;
        // Both entries are written each time, so crossing the centre swaps direction instead of
        // leaving both held.
        SetForced(p, Player::kForcedLeft, rightOfCentre);
        SetForced(p, Player::kForcedRight, !rightOfCentre);
        // A dead player could not walk into the band and would hold up the group, so once on the
        // ground they get 1 health and go to idle.
        if (p->IsDead() && p->IsGrounded()) {
            p->m_combat.m_health = 1.0f;
            p->RequestState(Player::kStateIdle);
            if (tqWorld::Exists()) tqWorld::Get()->m_bPlayerReady = 1;
        }
    });
    return done;
}

bool PlayerUtil::StartAllPlayersCelebrate(bool longCelebration) {
    // Everyone is started first and only then checked, so the result tells whether each player
    // really is celebrating after the request.
    ForEachActive([&](Player* p) { p->StartVictory(longCelebration, 0.0f, 1); });
    return AllActive([](Player* p) { return p->IsCelebrating(); });
}

bool PlayerUtil::AreAllPlayersCelebrating() {
    return AllActive([](Player* p) { return IsCelebratingState(p->GetState()); });
}

bool PlayerUtil::AreAllPlayersVictoryDone(float minTime) {
    return AllActive([&](Player* p) { return p->IsVictoryDone(minTime); });
}

bool PlayerUtil::EndAllPlayersVictoryOnGround() {
    // Players still in the air keep their victory state, and the return value is true either way,
    // so it does not tell whether anyone was left out.
    ForEachActive([](Player* p) {
        if (p->GetState() == Player::kStateVictory && p->IsGrounded()) p->RequestState(Player::kStateIdle);
    });
    return true;
}

// ---- Placement ----

qzVec3 PlayerUtil::GetPlayerSpreadOffset(const Player* player, float spacing, int32_t mode) {
    // Spacing is in tiles and the offsets are centred on zero: spacing 2 with three players gives
    // -3.2, 0 and +3.2. A null player or an index outside 0 to 3 is treated as rank 0.
    int32_t ranks[4];
    SortActivePlayersByX(ranks, mode);
    const int32_t count = GetPlayerActiveCount();
    const int32_t r = player && player->m_playerIndex >= 0 && player->m_playerIndex < 4 ? ranks[player->m_playerIndex] : 0;
    const float s = spacing * kTile;
    return qzVec3(float(r) * s - s * float(count - 1) / 2.0f, 0.0f, 0.0f);
}

void PlayerUtil::TeleportAllPlayers(const qzVec3& position, float spacing, int32_t mode) {
    // Offsets first: a player placed early must not change the others' ranks.
    qzVec3 at[4];
    const int32_t count = std::min(GetPlayerActiveCount(), 4);
    for (int32_t i = 0; i < count; ++i) {
        const Player* p = GetPlayerActive(i);
        // Zero spacing puts everyone on the same point.
        at[i] = p && spacing != 0.0f ? position + GetPlayerSpreadOffset(p, spacing, mode) : position;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (Player* p = GetPlayerActive(i)) p->SetPosition(at[i].x, at[i].y, at[i].z, true);
    }
}

void PlayerUtil::MoveAllPlayersBy(float dx, float dy, float dz) {
    ForEachActive([&](Player* p) {
        const qzVec3 at = p->GetPosition();
        p->SetPosition(at.x + dx, at.y + dy, p->m_transform.m_position.z + dz, true);
    });
}

// The others all head for one x, 2.4 to the chosen side of the given x, and take their y and z
// from the leader, who is not moved.
void PlayerUtil::WalkOtherPlayersBeside(const Player* leader, float x, bool toRight) {
    if (!leader) return;
    const qzVec3 at(leader->GetPosition().x, leader->GetPosition().y, leader->m_transform.m_position.z);
    ForEachActive([&](Player* p) {
        if (p == leader) return;
        p->StartCinemaWalk(toRight ? 1 : 0, toRight ? x + kSlotGap : x - kSlotGap, at.y, at.z, 0.4f);
    });
}

bool PlayerUtil::IsRespawnPointClear(const qzVec3& spot, const qzVec3& halfExtents, const Player* anchor,
                                     qzPhysicsComponent** ride) {
    const View view = CameraView();
    // Without a camera this half-width is -1.6, so the test below rejects all spots.
    const float half = NarrowHalf(view);
    if (!(spot.x > view.cx - half && spot.x < view.cx + half)) return false;
    qzPhysicsWorld* world = PhysicsWorld();
    if (!world) return false;
    qzBox query;
    // Raised by 0.1 and shortened by 0.05 so the box clears the ground: with a half height of 1.0
    // its bottom lies 0.85 below the spot, 0.15 above the feet, and the floor itself does not
    // count as an obstacle.
    query.Set(qzVec3(spot.x, spot.y + 0.1f, spot.z), halfExtents.x, halfExtents.y - 0.05f, halfExtents.z);
    qzAabbQueryResult found;
    world->QueryAABB(query, kRespawnBodyMask, found, false);
    if (found.m_hit && found.m_pLastFound) {
        qzBox body;
        const qzVec3 h = found.m_pLastFound->GetHalfExtents();
        body.Set(found.m_pLastFound->GetPosition(), h.x, h.y, h.z);
        if (BoxesOverlap(query, body)) return false;
    }
    // The anchor's mode settles the floor question: 1 refuses the spot, 2 accepts it with no floor
    // check, and other values go on to the probe below. A null anchor counts as 0.
    const int32_t mode = anchor ? anchor->m_respawnCheckMode : 0;
    if (mode == 1) return false;
    if (mode == 2) return true;
    qzBox floor;
    // The probe runs from 0.05 above the feet to 0.15 below and is a fifth of the body's width, so
    // ground must lie under the middle; a ledge that catches only one foot is not enough.
    floor.Set(qzVec3(spot.x, spot.y - halfExtents.y - 0.05f, spot.z), halfExtents.x * 0.2f, 0.1f, halfExtents.z);
    qzAabbQueryResult ground;
    world->QueryAABB(floor, kRespawnFloorMask, ground, false);
    qzPhysicsComponent* body = ground.m_hit ? ground.m_pLastFound : nullptr;
    if (!body) return false;
    // An owner that is not a qzEntity leaves the type at 0, and IsStableGroundType then decides.
    const qzEntity* owner = dynamic_cast<const qzEntity*>(body->GetOwner());
    const int32_t type = owner ? int32_t(owner->m_objectType) : 0;
    if (!Player::IsStableGroundType(type)) return false;
    // ride is written only for an auto scroller with its ride flag set. In all other cases it
    // keeps its old value, so the caller must initialise it.
    if (ride && type == OBJECTTYPE_CAMAUTOSCROLLER && static_cast<const CamAutoScroller*>(owner)->m_rideFlag) *ride = body;
    return true;
}

// Takes the first clear spot in active-list order and leaves spot untouched on failure. It works
// from a partner's last ground position, so a partner who is in the air can still offer a place.
bool PlayerUtil::FindRespawnSpotBesidePartner(qzVec3& spot, bool requireInput, const qzVec3& halfExtents) {
    const int32_t count = GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        const Player* q = GetPlayerActive(i);
        if (!q || !q->m_safeGround) continue;
        // With requireInput a partner must have more than 1 health and be under control, which
        // rules out one who was revived with exactly 1 for the victory walk.
        if (requireInput && !(q->m_combat.m_health > 1.0f && q->InputOn())) continue;
        // The sign makes the first candidate the one behind the partner and the second the one in
        // front. For ground at x 10, facing right tries 7.76 and then 12.24; facing left tries
        // 12.24 first.
        const float m = q->IsFacingLeft() ? -kPartnerGap : kPartnerGap;
        const qzVec3 a = q->m_lastGroundPos;
        const qzVec3 candidates[2] = {qzVec3(a.x - m, a.y, a.z), qzVec3(a.x + m, a.y, a.z)};
        for (const qzVec3& candidate : candidates) {
            if (IsRespawnPointClear(candidate, halfExtents, q, nullptr)) {
                spot = candidate;
                return true;
            }
        }
    }
    return false;
}

// ---- Every-player setters ----

void PlayerUtil::SetAllPlayersInputEnabled(bool enabled) {
    ForEachActive([&](Player* p) { p->SetInputEnabled(enabled); });
}

void PlayerUtil::DisableAllPlayersInput() { ForEachActive(TakeInput); }

void PlayerUtil::ClearAllPlayersForcedInput() {
    ForEachActive([](Player* p) { p->ClearForcedInput(); });
}

void PlayerUtil::SetAllPlayersInputOverride(bool flag) {
    ForEachActive([&](Player* p) { p->m_inputOverride = flag ? 1 : 0; });
}

void PlayerUtil::SetAllPlayersSoundEnabled(bool flag) {
    ForEachActive([&](Player* p) { p->m_sound.m_soundsAllowed = flag ? 1 : 0; });
}

void PlayerUtil::SetAllPlayersAddColour(uint32_t colour) {
    auto paint = [colour](qzAnimComponent* anim) {
        if (!anim) return;
        // Byte 0 is the lowest one: 0x11223344 puts 0x44 in channel 0 and 0x11 in channel 3.
        for (int k = 0; k < 4; ++k) anim->m_sprite.m_addColour[k] = uint8_t(colour >> (8 * k));
    };
    ForEachActive([&](Player* p) {
        paint(p->m_pAnim);
        paint(p->m_pOverlayAnim);
        if (FriendlyCompanion* companion = p->GetCompanion()) paint(companion->m_pAnim);
    });
}

void PlayerUtil::SetAllPlayersVisible(bool show) {
    ForEachActive([&](Player* p) { p->SetVisible(show); });
}

void PlayerUtil::SetAllPlayersSpriteDepth(float z) {
    ForEachActive([&](Player* p) {
        if (!p->m_pAnim) return;
        qzVec3 offset;
        // The stored offset is read first so that x and y survive and only the depth changes.
        p->m_pAnim->LoadOffset(offset);
        offset.z = z;
        p->m_pAnim->StoreOffset(offset);
    });
}

void PlayerUtil::FreezeAllCompanions() {
    ForEachActive([](Player* p) { p->FreezeCompanion(); });
}

void PlayerUtil::RefillAllPlayersHealth() {
    // Drops the fraction, so a maximum of 99.5 refills to 99.
    ForEachActive([](Player* p) { p->m_combat.m_health = std::trunc(p->m_combat.m_maxHealth); });
}

void PlayerUtil::SetAllPlayersHealth(float health) {
    ForEachActive([&](Player* p) { p->m_combat.m_health = std::trunc(health); });
}

void PlayerUtil::ClearAllPlayersHitFlags() {
    ForEachActive([](Player* p) { p->m_combat.m_bAttackLanded = 0; });
}

void PlayerUtil::RefillAllPlayersMagic() {
    ForEachActive([](Player* p) { p->m_magic = p->m_maxMagic; });
}

void PlayerUtil::StopAllPlayers() {
    ForEachActive([](Player* p) { p->SetVelocity(qzVec3()); });
}

// Works on horizontal motion, so a falling player is not halted in mid-air as a zeroed velocity in
// StopAllPlayers would do. The run speed goes too, or the run logic would still have it to work
// from.
void PlayerUtil::StopAllPlayersOnGround() {
    ForEachActive([](Player* p) {
        if (qzPhysicsCharacter* body = p->GetBody()) {
            body->ClearExtraVelocity();
            body->SetVelocityX(0.0f);
        }
        p->m_runSpeed = 0.0f;
    });
}

namespace {
void SetBodyFilter(Player* p, bool foot, uint32_t category, uint32_t mask) {
    qzPhysicsComponent* body = foot ? p->m_pFootSensor : p->GetBody();
    if (!body || !body->m_primaryShape.IsValid()) return;
    uint32_t c = 0, m = 0;
    body->GetFilter(c, m);
    // The filter is written only when it differs, so repeating a setter each frame costs no
    // needless change in the physics body.
    if (c != category || m != mask) body->SetFilter(category, mask);
}

void SetGhost(bool on) {
    ForEachActive([&](Player* p) {
        qzPhysicsComponent* body = p->GetBody();
        if (!body || !body->m_primaryShape.IsValid()) return;
        uint32_t c = 0, m = 0;
        body->GetFilter(c, m);
        // The category is read back and kept; only bit 0x20 of the mask changes. A mask of 0x47
        // becomes 0x67 when on and returns to 0x47 when off.
        SetBodyFilter(p, false, c, on ? (m | kGhostMaskBit) : (m & ~kGhostMaskBit));
    });
}
}  // namespace

void PlayerUtil::SetAllPlayersCollisionGhost() { SetGhost(true); }

void PlayerUtil::ClearAllPlayersCollisionGhost() { SetGhost(false); }

void PlayerUtil::SetAllPlayersCollisionPlayer() {
    ForEachActive([](Player* p) { SetBodyFilter(p, false, Player::kBodyCategory, Player::kBodyMask); });
}

void PlayerUtil::SetAllPlayersSensorCollision() {
    ForEachActive([](Player* p) { SetBodyFilter(p, true, 0, Player::kFootSensorMask); });
}

void PlayerUtil::SetAllPlayersStateFlag9() {
    ForEachActive([](Player* p) { p->m_stateFlags |= 0x200u; });
}

// Masks rather than zeroes, so the bits in kKeptStateFlags survive.
void PlayerUtil::ClearAllPlayersStateFlags() {
    ForEachActive([](Player* p) { p->m_stateFlags &= Player::kKeptStateFlags; });
}

void PlayerUtil::SetAllPlayersFalling() { SetAllPlayersState(Player::kStateFall); }

void PlayerUtil::SetAllPlayersIdle() { SetAllPlayersState(Player::kStateIdle); }

void PlayerUtil::SetAllPlayersIdleInternal() { SetAllPlayersState(Player::kStateIdle); }

void PlayerUtil::SetAllPlayersState(int32_t state) {
    ForEachActive([&](Player* p) { p->RequestState(state); });
}

void PlayerUtil::PlayAnimOnAllPlayers(const char* name, int32_t loops, float speed) {
    ForEachActive([&](Player* p) { p->PlayAnim(name, loops, speed, false); });
}

void PlayerUtil::UpdateAllPlayers(float dt) {
    ForEachActive([&](Player* p) { p->Update(dt); });
}

void PlayerUtil::ClearAllPlayersJumpBuffer() {
    ForEachActive([](Player* p) { p->m_jumpBuffer = 0; });
}

void PlayerUtil::ClearAllPlayersMoneyCounters() {
    ForEachActive([](Player* p) {
        p->m_moneyPopupTimer = 0.0f;
        p->m_gemDisplayTimer = 0.0f;
        p->m_moneyPopupReused = 0;
    });
}

// Each player gets a fresh HitInfo, so nothing one player's handlers write into it reaches the
// next. Damage follows only if bit 0 of the response is set, so a player can still refuse the hit.
void PlayerUtil::HitAllPlayers() {
    ForEachActive([](Player* p) {
        HitInfo hit;
        hit.desc.flags |= 0x8u;
        if (p->GetHitResponse(hit) & 1u) p->OnDamaged(hit);
    });
}

void PlayerUtil::SetAllPlayersCameraTarget(bool flag) {
    ForEachActive([&](Player* p) { p->m_cameraTarget = flag ? 1 : 0; });
}

void PlayerUtil::TurnAllPlayersToward(const qzEntity* entity) {
    if (!entity) return;
    TurnAllPlayersTowardX(entity->GetPosition().x);
}

void PlayerUtil::TurnAllPlayersTowardX(float x) {
    ForEachActive([&](Player* p) {
        if (!p->IsFacingX(x)) p->FlipFacing();
    });
}

void PlayerUtil::FaceAllPlayersRight() {
    ForEachActive([](Player* p) { p->FaceRight(); });
}

void PlayerUtil::FaceAllPlayersLeft() {
    ForEachActive([](Player* p) { p->FaceLeft(); });
}

void PlayerUtil::SitAllPlayersAtCampfire() {
    ForEachActive([](Player* p) { p->SitAtCampfire(); });
}

// Uses the wider loop, so players who are in the session but not active fall asleep as well.
void PlayerUtil::SleepAllPlayers(bool withBubble) {
    ForEachPresent([&](Player* p) { p->StartSleep(withBubble); });
}

void PlayerUtil::SetAllPlayersIdleCounting(bool flag) {
    ForEachActive([&](Player* p) { p->m_idleCounting = flag ? 1 : 0; });
}

void PlayerUtil::SetAllPlayersDrawFlyingGems() {
    ForEachActive([](Player* p) { p->m_drawsFlyingGems = 1; });
}

void PlayerUtil::SetAllPlayersFinishStageOnVictory(bool flag) {
    ForEachActive([&](Player* p) { p->m_finishStageOnVictory = flag ? 1 : 0; });
}

void PlayerUtil::SetAllPlayersCrushable(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_crushable = value; });
}

// Writes the same field as SetAllPlayersKeepMoneyOnDeath with the opposite sense, so the later
// call of the two wins. Passing 0 here equals passing 1 there.
void PlayerUtil::SetAllPlayersDropMoneyOnDeath(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_noMoneyDrop = value ? 0 : 1; });
}

void PlayerUtil::SetAllPlayersKeepMoneyOnDeath(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_noMoneyDrop = value; });
}

void PlayerUtil::SetAllPlayersCrouchRequest(uint8_t flag) {
    ForEachActive([&](Player* p) { p->m_crouchRequest = flag; });
}

void PlayerUtil::SetAllPlayersFlag12FE() {
    ForEachActive([](Player* p) { p->m_flag12FE = 1; });
}

void PlayerUtil::SetAllPlayersHudHidden(bool display) {
    ForEachActive([display](Player* p) { p->m_hudDisplay = display ? 1 : 0; });
}

void PlayerUtil::SetAllPlayersFlagB68(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagB68 = value; });
}

void PlayerUtil::SetAllPlayersFlagE6D(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagE6D = value; });
}

void PlayerUtil::SetAllPlayersFlagF52(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagF52 = value; });
}

void PlayerUtil::SetAllPlayersFlagC(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagC = value; });
}

void PlayerUtil::SetAllPlayersFlagA(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagA = value; });
}

void PlayerUtil::SetAllPlayersFlagB(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagB = value; });
}

void PlayerUtil::SetAllPlayersFlagD(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_flagD = value; });
}

void PlayerUtil::SetAllPlayersIdleWatchFlag(uint8_t value) {
    ForEachPresent([&](Player* p) { p->m_idleWatch = value; });
}

void PlayerUtil::ClearAllPlayersStartFlag() {
    ForEachPresent([](Player* p) { p->m_startFlag = 0; });
}

void PlayerUtil::SetAllPlayersIgnoreHits(uint8_t value) {
    // While this code is on, the call changes nothing in either direction, so a value of 0 does
    // not clear the flag either.
    if (IsNameCodeOn(kNameCodeKeepHits)) return;
    ForEachPresent([&](Player* p) { p->m_hitsDisabled = value; });
}

void PlayerUtil::GrantReaperArmourBit() {
    ForEachPresent([](Player* p) {
        if (p->m_playerType != 2) return;
        // The bit goes into both the live player and the save record so the two agree, and it is
        // set before ApplyArmour runs.
        p->m_upgrades |= 1u;
        if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uPlayerUpgrades |= 1u;
        p->ApplyArmour();
    });
}

void PlayerUtil::SetHeldFlagForKind2() {
    ForEachActive([](Player* p) {
        if (p->m_playerType == 2) p->m_rail.m_release = 1;
    });
}

namespace {
// The catapult's riders are carried off behind its leader; a null catapult binds every player.
Player* FlingOrCarry(qzEntity* catapult, bool fling) {
    Player* leader = nullptr;
    // The first active player touching the catapult leads. This pass must finish before the
    // carrying starts, since a player earlier in the list may have to follow a leader found later.
    ForEachActive([&](Player* p) {
        if (catapult && p->m_pContactObject != catapult) return;
        if (!leader) leader = p;
        // A player already in state 53 is skipped, so repeated calls do not restart the fling.
        if (!fling || p->GetState() == kStateCatapultFar) return;
        if (SessionManager::Exists()) SessionManager::Get()->m_arrivalValue = 1;
        p->m_stateFlags &= ~0x4u;
        const bool alt = PlayerSave::ActiveSlot().uPlayerType == 1;
        p->RequestState(alt ? kStateCatapultExit : kStateCatapultFar);
    });
    // With no catapult everyone was handled above and nobody is left to carry; with no leader
    // there is nobody to follow.
    if (!catapult || !leader) return leader;
    ForEachActive([&](Player* p) {
        if (p->m_pContactObject == catapult) return;
        p->StartCarried(leader);
    });
    return leader;
}
}  // namespace

void PlayerUtil::FlingAllPlayersFromCatapult(qzEntity* catapult) { FlingOrCarry(catapult, true); }

void PlayerUtil::CarryPlayersWithCatapultRider(qzEntity* catapult) { FlingOrCarry(catapult, false); }
