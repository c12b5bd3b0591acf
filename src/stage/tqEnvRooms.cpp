// Camera rooms of the gameplay environment: placing the camera in a room and the screen-edge walls that bosses
// and scripted scenes put around the current room.
#include <cmath>

#include "tables/GameState.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "objects/SwitchCountdown.h"
#include "player/Player.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntity.h"
#include "qzEntityBody.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsWorld.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzSpawnManager.h"

namespace {
constexpr float kTile = 1.6f;  // world units per tile
// Added to the body centre's y for the second probe in CheckRoomChange: a centre at y 10 is tried
// again at y 11.4.
constexpr float kProbeRaise = 1.4f;
// Two boxes count as one room when their centres and their half extents each differ by no more
// than this distance.
constexpr float kSameBox = 0.001f;
constexpr float kVerticalChange = 1.6f;  // centres this far apart vertically make an up or down change
constexpr float kStepX = 40.0f, kStepY = 18.0f;  // camera travel of one change, per unit of zoom
constexpr float kFreeScrollX = 20.8f, kFreeScrollY = 40.0f;  // units per second
constexpr float kEntryInset = 2.0f;  // the followed player arrives this far inside the new room
// Shrinks the old box before the overlap test, so rooms that merely touch do not count as
// overlapping. Two boxes of half width 10 with centres 20 apart meet at 10, but the shrunk one
// ends at 9.9.
constexpr float kOverlapShrink = 0.99f;
constexpr float kLookLimitY = 28.0f;

// The body's position is used while a body exists; the entity's own position is the fallback.
qzVec3 BodyCentre(const Player* player) {
    return player->m_physics ? player->m_physics->GetPosition() : player->GetPosition();
}

// Cull modes whose entities keep drawing (updated with 0) while the stage stands still.
bool KeepsDrawing(const qzEntity* entity) {
    const int32_t mode = entity->m_cullMode;
    return mode == 0 || mode == 1 || mode == 5;
}

// The eye keeps its offset from the target, so view distance and angle stay as they were. The
// offset has to be read before SetTarget moves one of its two ends.
void MoveCamera(qzGameCamera* camera, const qzVec3& target) {
    const qzVec3 offset = camera->GetEye() - camera->GetTarget();
    camera->SetTarget(target);
    camera->SetEye(target + offset);
}
}  // namespace

// The order matters: a pending refresh brings bounds and room indices up to date, then a new
// change may start, then a running transition advances. A change started here sets
// m_transitionTime to 1 and so takes its first step in the same call.
void tqEnv::PostUpdate(float dt) {
    m_bRoomTransition = false;
    if (m_entityUpdates) m_bRoomChanged = false;  // the entities have seen it
    // Without a camera the request stays pending until a call that has one. UpdateRoomCollision
    // raises m_bRoomChanged after the clearing above, so the flag outlives this call and the
    // entities can read it.
    if (m_refreshRoom && m_camera) {
        m_refreshRoom = false;
        m_currentBounds = m_camera->GetOverrideBounds();
        m_prevRoomIndex = m_roomIndex;
        m_roomIndex = static_cast<int32_t>(m_camera->FindRoomIndex(m_currentBounds));
        UpdateRoomCollision();
    }
    if (!m_pPlayer[0] || !m_bRoomTransitionsEnabled || !m_camera) return;
    // A boss that steers the camera itself (a travelling arena) keeps the players out of the room rules.
    if (m_transitionTime <= 0.0f && m_roomFollow && m_cameraFlag) CheckRoomChange();
    if (m_transitionTime > 0.0f) UpdateRoomTransition(dt);
}

// Keeps the listed players out of the passes that step entities by 0 during a transition, because
// UpdateRoomTransition drives the players itself.
bool tqEnv::IsListedPlayer(const qzEntity* entity) const {
    for (const Player* player : m_pPlayer) {
        if (player && static_cast<const qzEntity*>(player) == entity) return true;
    }
    return false;
}

// Active players are tried in slot order and the first one that changes the room ends the search.
// Without m_bMultiRoomPlayers the first active player alone decides: it is counted before its
// state is looked at, so when it may not change rooms the next player is not asked instead.
void tqEnv::CheckRoomChange() {
    bool counted = false;
    for (Player* player : m_pPlayer) {
        if (!player || !player->IsActive()) continue;
        if (counted && !m_bMultiRoomPlayers) return;
        counted = true;
        const bool allows = player->IsInAttackState() ||
                            (m_bMultiRoomPlayers && (player->m_stateFlags & kStateFlagsRoomChangeMask));
        if (!allows) continue;
        qzVec3 probe = BodyCentre(player);
        if (TryRoomChange(player, probe)) return;
        // A player in this state gets the single probe at its body centre. The others are probed a
        // second time higher up, which finds a room above them sooner.
        if (player->IsInNoPickupState()) continue;
        probe.y += kProbeRaise;
        if (TryRoomChange(player, probe)) return;
    }
}

// Returns true when a change was started or carried out, which ends the caller's search. A false
// result can still have refreshed m_currentBounds and cleared m_bRoomFlagB, so a failed attempt is
// not free of effects.
bool tqEnv::TryRoomChange(Player* player, const qzVec3& probe) {
    // m_bRoomFlagB lets one attempt past the transition box and makes it compare against the
    // stored m_currentBounds instead of bounds looked up at the probe. The next line uses the flag
    // up.
    if (m_camera->GetTransitionBox().ContainsPoint(probe) && !m_bRoomFlagB) return false;
    if (m_bRoomFlagB) m_bRoomFlagB = false;
    else m_currentBounds = m_camera->GetBoundsAt(probe, false);
    const qzBox next = m_camera->GetBoundsAt(probe, true);
    // A negative half extent is taken to mean that there is no room to go to at the probe.
    if (next.m_halfExtents.x < 0.0f || next.m_halfExtents.y < 0.0f) return false;
    if (qzVec3Distance(next.m_centre, m_currentBounds.m_centre) <= kSameBox &&
        qzVec3Distance(next.m_halfExtents, m_currentBounds.m_halfExtents) <= kSameBox) {
        return false;
    }
    if (player->IsInNoPickupState()) {
        ChangeRoomAtOnce(player, next);
        return true;
    }
    const qzBox& old = m_currentBounds;
    // The old box is tested with the player's x and its own centre y and z, which asks whether the
    // player is still within the room's width. With an old room centred on 0 and 20 wide to each
    // side, a player at x 5 and a next centre 18 higher gives up; at x 21 the same rooms give a
    // sideways change.
    const qzVec3 here = BodyCentre(player);
    qzVec3 dir;
    if (old.ContainsPoint(qzVec3(here.x, old.m_centre.y, old.m_centre.z)) &&
        std::fabs(next.m_centre.y - old.m_centre.y) > kVerticalChange) {
        dir = qzVec3(0.0f, next.m_centre.y > old.m_centre.y ? 1.0f : -1.0f, 0.0f);
    } else {
        dir = qzVec3(next.m_centre.x > old.m_centre.x ? 1.0f : -1.0f, 0.0f, 0.0f);
    }
    // An upward change is put off until the player lands; returning false lets a later frame try
    // again.
    if (dir.y > 0.0f && !player->IsLandingOnGround()) return false;
    // CheckRoomChange also lets in players by their state flags when m_bMultiRoomPlayers is set.
    // Such a player does not start a transition and may only be released from its carrier.
    if (!player->IsInAttackState()) {
        // In co-op a player left at the edge is let go by whatever carries it.
        if (m_activePlayerCount >= 2) {
            player->StartCarried(nullptr);
            player->Update(0.0f);
        }
        return false;
    }
    StartRoomTransition(player, next, dir);
    return true;
}

// The change without a transition: camera, culling, spawns and room indices switch within this
// call, and the other active players are put where this player stands.
void tqEnv::ChangeRoomAtOnce(Player* player, const qzBox& next) {
    // Has to run before the indices move below, since it compares m_roomIndex and m_prevRoomIndex
    // as the last change left them.
    OnRoomChanged();
    CullEntities(true);
    m_camera->SetOverrideBounds(next);
    m_camera->SetOverrideActive(true);
    MoveCamera(m_camera, next.m_centre);
    m_roomTime = 0.0f;
    // A copy, because culling should ignore depth while the triggers and m_currentBounds below
    // need the room's real box.
    qzBox keep = next;
    keep.m_halfExtents.z = kUnlimited;
    CullByBox(keep);
    if (m_pSpawnManager) m_pSpawnManager->TriggerInRects(next, next);
    m_prevRoomIndex = m_roomIndex;
    m_roomIndex = static_cast<int32_t>(m_camera->FindRoomIndex(next));
    m_currentBounds = next;
    UpdateRoomCollision();
    m_followIndex = player->m_playerIndex;
    for (Player* other : m_pPlayer) {
        if (!other || other == player) continue;
        if (other->IsActive()) {
            other->PlaceAt(player->GetPosition());
            other->StartRoomChangeState();
        } else if (other->IsDead()) {
            if (qzAnimComponent* anim = other->GetAnim()) anim->SetVisible(false);
        }
    }
}

// Freezes the stage and records start and end points for camera and players; UpdateRoomTransition
// then interpolates between them. dir is taken by value because overlapping rooms replace it with
// zero, which leaves the leader's target at its start.
void tqEnv::StartRoomTransition(Player* leader, const qzBox& next, qzVec3 dir) {
    if (m_bOverlapRooms) {
        qzBox shrunk = m_currentBounds;
        shrunk.m_halfExtents = shrunk.m_halfExtents * kOverlapShrink;
        if (shrunk.Overlaps(next)) dir = qzVec3();
    }
    m_transitionDir = dir;
    m_camera->SetOverrideBounds(next);
    m_camera->SetOverrideActive(true);
    m_camera->SetFollowEnabled(false);
    if (m_pSpawnManager) m_pSpawnManager->m_spawnEnabled = 0;
    m_prevRoomIndex = m_roomIndex;
    m_roomIndex = static_cast<int32_t>(m_camera->FindRoomIndex(next));
    // Runs from 1 down to 0 in seconds, and 1 minus it is the progress of camera and players.
    m_transitionTime = 1.0f;
    m_entityUpdates = 0;
    m_physicsWorld->m_enabled = 0;  // bodies keep still with their entities

    m_cameraStart = m_camera->GetTarget();
    float zoom = m_camera->GetZoom();
    // At zoom 1 a change to the right aims 40 units right of the start, at zoom 0.5 it aims 20,
    // before FitToBounds is applied.
    m_cameraTarget = m_cameraStart + qzVec3(kStepX * zoom * dir.x, kStepY * zoom * dir.y, 0.0f);
    m_camera->FitToBounds(m_cameraTarget, zoom);
    m_bFreeScroll = false;
    const bool moves = qzVec3Distance(m_cameraTarget, m_cameraStart) != 0.0f;
    // With free scroll the delay is set later, when the scroll reaches its goal.
    if (SessionManager::Get()->m_multiplayer && moves) m_bFreeScroll = true;
    else m_transitionDelay = kTransitionDelay;

    CullEntities(false);
    if (m_pSpawnManager) m_pSpawnManager->TriggerInRects(next, next);
    // The entry point first: preparing a player compares its position with it (the pass-through test).
    m_leaderStart = leader->GetPosition();
    const qzVec3 min = next.GetMin(), max = next.GetMax();
    // The axis across the movement keeps the leader's value. Entering a room whose left edge is at
    // x 40 ends at x 42. Going up, fmax keeps a leader that is already higher than the inset from
    // being pulled down.
    m_leaderTarget = m_leaderStart;
    if (dir.x > 0.0f) m_leaderTarget.x = min.x + kEntryInset;
    else if (dir.x < 0.0f) m_leaderTarget.x = max.x - kEntryInset;
    else if (dir.y > 0.0f) m_leaderTarget.y = std::fmax(m_leaderStart.y, min.y + kEntryInset);
    else if (dir.y < 0.0f) m_leaderTarget.y = max.y - kEntryInset;

    PrepareForRoomChange(leader);
    m_followIndex = leader->m_playerIndex;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        Player* player = m_pPlayer[i];
        if (!player || !player->IsActive()) continue;
        m_playerStart[i] = player->GetPosition();
        if (player != leader) PrepareForRoomChange(player);
    }
}

// A player crossing into the next room resumes what it was doing there: climbing, running on the ground, or
// falling; close enough to the entry point it passes through without hiding.
void tqEnv::PrepareForRoomChange(Player* player) {
    // The ladder wins over the ground flag, so a player that has both goes on climbing.
    const bool ladder = player->IsOnLadder();
    int32_t resume = Player::kStateFall;
    if (ladder) resume = Player::kStateLadder;
    else if (player->m_groundedThisFrame) resume = Player::kStateRun;
    player->BeginRoomChange(true, resume, ladder);
}

// Runs in up to three phases: the free scroll, the delay, and one second of linear movement.
// m_transitionTime stays at 1 through the first two, so the players are held at progress 0 until
// the third.
void tqEnv::UpdateRoomTransition(float dt) {
    Player* leader = m_followIndex >= 0 && m_followIndex < kMaxPlayers ? m_pPlayer[m_followIndex] : nullptr;
    if (!leader) return;

    if (m_bFreeScroll && m_bMultiRoomPlayers) {
        // The camera catches up along one axis first while the players hold still.
        m_transitionTime = 1.0f;
        const bool vertical = m_transitionDir.y != 0.0f;
        const float speed = vertical ? kFreeScrollY : kFreeScrollX;
        qzVec3 position = m_camera->GetTarget();
        // A reference into position, so the steps below change one coordinate and leave the other
        // where the camera has it.
        float& axis = vertical ? position.y : position.x;
        const float goal = vertical ? m_cameraTarget.y : m_cameraTarget.x;
        const float start = vertical ? m_cameraStart.y : m_cameraStart.x;
        const float sign = goal >= start ? 1.0f : -1.0f;
        axis += sign * speed * dt;
        if ((sign > 0.0f && axis >= goal) || (sign < 0.0f && axis <= goal)) {
            axis = goal;
            MoveCamera(m_camera, position);
            // The timed phase now starts from here and covers whatever distance is left on the
            // other axis.
            m_cameraStart = position;
            m_bFreeScroll = false;
            m_transitionDelay = kTransitionDelay;
        } else {
            MoveCamera(m_camera, position);
        }
    } else if (m_transitionDelay > 0.0f) {
        m_transitionDelay -= dt;
    } else {
        m_transitionTime -= dt;
        // Clamped so that progress ends at exactly 1 and camera and players land on their targets
        // however long the last frame was.
        if (m_transitionTime < 0.0f) m_transitionTime = 0.0f;
        const float f = 1.0f - m_transitionTime;
        MoveCamera(m_camera, m_cameraStart + (m_cameraTarget - m_cameraStart) * f);
    }

    const float f = 1.0f - m_transitionTime;
    leader->UpdateScreenTransition(0.0f, false, m_leaderStart, m_leaderTarget, f);
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        Player* player = m_pPlayer[i];
        if (!player || player == leader) continue;
        // The others travel from their own recorded starts to the leader's target, so the group
        // gathers at the entry point.
        if (player->IsActive()) player->UpdateScreenTransition(dt, true, m_playerStart[i], m_leaderTarget, f);
        else if (player->IsDying()) player->Update(0.0f);
    }
    m_bRoomTransition = true;
    m_rootEntity->GetChildren().ForEach([this](qzEntity* entity) {
        if (!IsListedPlayer(entity) && KeepsDrawing(entity)) entity->Update(0.0f);
    });
    if (m_transitionTime > 0.0f) return;

    // The end: the stage runs again in the new room.
    m_entityUpdates = 1;
    m_physicsWorld->m_enabled = 1;
    m_camera->SetFollowEnabled(m_bRoomFlagA);
    const qzBox next = m_camera->GetOverrideBounds();
    // Applied after a vertical change into a room taller than the camera's view.
    if (m_transitionDir.y != 0.0f && next.m_halfExtents.y * 2.0f > m_camera->GetViewRect().m_halfExtents.y * 2.0f) {
        m_camera->SetLookLimitY(kLookLimitY);
    }
    m_currentBounds = next;
    m_currentBounds.m_halfExtents.y += kSameBox;
    m_currentBounds.m_halfExtents.z = kUnlimited;
    CullByBox(m_currentBounds);
    if (m_pSpawnManager) m_pSpawnManager->m_spawnEnabled = 1;
    m_culling = 1;
    m_roomTime = 0.0f;
    if (tqWorld* world = tqWorld::GetIfExists()) world->m_bPauseAnyKind = true;
    for (Player* player : m_pActivePlayer) {
        if (player) player->EndRoomChange();
    }
    UpdateRoomCollision();
}

// Two or more deaths in the previous room are forgotten once the room has changed, and a hint for
// the new room is requested if no hint timer is running. With room 4 as m_deathRoomKey and
// m_prevRoomIndex, a count of 3 goes back to 0 when m_roomIndex is 5. A running switch countdown
// is ended too.
void tqEnv::OnRoomChanged() {
    SessionManager* session = SessionManager::Get();
    StageRecord& record = session->m_stageRecords[0];
    if (m_roomIndex != m_prevRoomIndex && record.m_deathsAtRoom > 1 && record.m_deathRoomKey == m_prevRoomIndex &&
        m_mode != kGameStateMode_Challenge) {
        record.m_deathsAtRoom = 0;
        if (session->m_hintTimer <= 0.0f) session->RequestHint(3, m_roomIndex);
    }
    if (SwitchCountdown* countdown = FindComponent<SwitchCountdown>()) {
        countdown->m_remaining = 0.0f;
        countdown->m_pauseAt = 0.0f;
    }
}

// The level has no collision groups per room yet: only the room layer-visibility objects follow the change,
// deciding again from an empty table of passed points.
void tqEnv::UpdateRoomCollision() {
    m_passedLayerPointCount = 0;
    m_bRoomChanged = true;
}

// Returns the first match, so with two points for one layer the older one is found. The pointer
// refers into the table, whose entries are reused after UpdateRoomCollision resets the count.
tqEnv::PassedLayerPoint* tqEnv::FindPassedLayerPoint(int32_t layer) {
    for (uint32_t i = 0; i < m_passedLayerPointCount; ++i) {
        if (m_passedLayerPoints[i].m_layer == layer) return &m_passedLayerPoints[i];
    }
    return nullptr;
}

bool tqEnv::AddPassedLayerPoint(int32_t layer, const qzVec3& point) {
    if (m_passedLayerPointCount >= kMaxPassedLayerPoints) {
        qzLog("Passed layer points: the table of %u is full; layer %d is not kept\n", kMaxPassedLayerPoints, layer);
        return false;
    }
    m_passedLayerPoints[m_passedLayerPointCount++] = {layer, point};
    return true;
}

// Makes the room at the position current without a transition: it sets the override bounds, fires
// the spawn triggers and moves the indices, but does not set eye or target itself.
void tqEnv::SnapCameraTo(const qzVec3& position) {
    if (!m_camera) return;
    const qzBox box = m_camera->GetBoundsAt(position, true);
    m_camera->SetOverrideBounds(box);
    m_camera->SetOverrideActive(true);
    if (m_pSpawnManager) m_pSpawnManager->TriggerInRects(box, box);
    m_prevRoomIndex = m_roomIndex;
    m_roomIndex = static_cast<int32_t>(m_camera->FindRoomIndex(box));
    m_currentBounds = box;
    UpdateRoomCollision();
}

// Offsets are in tiles, extension and thickness in world units, and one tile is added to the
// thickness. For a room centred on 0 with half extents 20 by 10, no offset or extension and
// thickness 0.4, the left wall spans x -22 to -20 and the top wall y 12 to 14, one wall thickness
// above the room's edge.
void tqEnv::SetScreenEdgeWalls(float offsetX, float offsetY, float extension, float thickness, uint32_t flags,
                               uint32_t category) {
    // The old walls are switched off first, even when a missing camera or level means that no new
    // ones follow.
    ClearScreenEdgeWalls(flags);
    if (!m_camera || !m_level) return;
    const qzBox room = m_camera->GetOverrideBounds();
    const qzVec3 c = room.m_centre, h = room.m_halfExtents;
    const float ox = offsetX * kTile, oy = offsetY * kTile, e = extension, t = thickness + kTile;
    const float left = c.x - h.x + ox, right = c.x + h.x + ox, bottom = c.y - h.y + oy, top = c.y + h.y + oy;
    struct Wall {
        uint32_t flag;
        b2Fixture** field;
        float x0, x1, y0, y1;
    };
    const Wall walls[] = {
        {kWall_Left, &m_pWallLeft, left - t, left, bottom - e, top + e},
        {kWall_Right, &m_pWallRight, right, right + t, bottom - e, top + e},
        {kWall_Top, &m_pWallTop, left, right, top + t - e, top + 2.0f * t + e},
        {kWall_Bottom, &m_pWallBottom, left, right, bottom - t - e, bottom + e},
    };
    for (const Wall& wall : walls) {
        if (!(flags & wall.flag)) continue;
        qzBox box;
        box.FromCorners(qzVec3(wall.x0, wall.y0, 0.0f), qzVec3(wall.x1, wall.y1, 0.0f));
        m_level->AddBoxBody(category, wall.field, box);
    }
}

// The fixtures and their fields stay; zero category and mask bits make them collide with nothing.
// Filters that are already zero are not set again.
void tqEnv::ClearScreenEdgeWalls(uint32_t flags) {
    const std::pair<uint32_t, b2Fixture*> walls[] = {
        {kWall_Left, m_pWallLeft}, {kWall_Right, m_pWallRight}, {kWall_Top, m_pWallTop}, {kWall_Bottom, m_pWallBottom}};
    for (const auto& [flag, fixture] : walls) {
        if (!(flags & flag) || !fixture) continue;
        const qzFixtureFilter filter = qzFixtureGetFilter(fixture);
        if (filter.m_categoryBits != 0 || filter.m_maskBits != 0) qzFixtureSetFilter(fixture, 0, 0);
    }
}

void tqEnv::ShiftWorld(const qzVec3& shift, qzEntity* root) {
    root->GetChildren().ForEach([&shift](qzEntity* entity) { ShiftEntity(entity, shift); });
}

// Extra transform components are gathered first and moved after the entity. The entity's own
// m_transform is left out because SetPosition deals with the entity's position, and adding the
// shift again would count it twice.
void tqEnv::ShiftEntity(qzEntity* entity, const qzVec3& shift) {
    qzTransformComponent* transforms[kMaxShiftedTransforms];
    uint32_t transformCount = 0;
    entity->GetComponents().ForEach([&](qzComponent* component) {
        if (component == &entity->m_transform || !component->IsType(qzTransformComponent::StaticTypeId())) return;
        QZ_ASSERT(transformCount < kMaxShiftedTransforms && "transformCount < uMaxSize");
        transforms[transformCount++] = static_cast<qzTransformComponent*>(component);
    });
    // The body moves with the entity; render objects follow their transforms when next drawn.
    entity->SetPosition(entity->GetPosition() + shift);
    for (uint32_t i = 0; i < transformCount; ++i) transforms[i]->m_position = transforms[i]->m_position + shift;
    entity->Translate(shift);  // positions the entity remembers
}

// The list links the node inside the object, so the object has to stay alive for as long as it is
// linked.
void tqEnv::AddPostTransformObject(PostTransformObject* object) {
    QZ_ASSERT(object && "pPostTransformObject");
    m_postTransformObjects.PushBack(&object->m_node);
    object->m_pEnv = this;
}

// While entities update, the objects get the frame's step, scaled when m_timeScaling is set.
// During a room transition those of drawing entities other than players get 0, which refreshes
// them without advancing time. In other pauses nothing is called.
void tqEnv::UpdatePostTransformObjects(float dt) {
    if (m_entityUpdates) {
        const float step = m_timeScaling ? dt * qzEnv::m_timeScale : dt;
        m_postTransformObjects.ForEach([step](PostTransformObject* object) { object->OnPostTransform(step); });
        return;
    }
    if (!m_bRoomTransition) return;
    m_postTransformObjects.ForEach([this](PostTransformObject* object) {
        const qzEntity* owner = object->GetOwnerEntity();
        if (owner && !IsListedPlayer(owner) && KeepsDrawing(owner)) object->OnPostTransform(0.0f);
    });
}
