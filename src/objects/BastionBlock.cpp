/*
 * Flies a single tile between its place in the level and a mirrored spot outside the screen. The
 * constructor reads the node's keys, takes the tile into m_quad and works out both ends; the state
 * machine then asks ShouldEnter which way the block should go. Both flights run m_tween from 0 to
 * 1 and blend m_hiddenPos with m_placePos, so turning round midway has to mirror the progress. An
 * update with a dt of 0 does not advance the flight, and LeaveScreen can end the block before its
 * state is looked at.
 */
#include "objects/BastionBlock.h"

#include <cmath>

#include "objects/MovingRoom.h"
#include "player/PlayerUtil.h"
#include "player/PlayerSave.h"
#include "stage/NodeKeys.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr float kLeaveViewScale = 1.5f;

bool HasKey(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
}  // namespace

BastionBlock::BastionBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BastionBlock", env, spawnPoint, position), m_stateMachine(this) {
    m_tween.Init(qzTween::kLinear, m_speed);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Hidden);
    const qzVec3 at = position + qzVec3(0.0f, kTileHalf, 0.0f);
    SetPosition(at);

    if (HasKey(spawnPoint, "PHYSICS")) {
        const qzVec3 half(kTileHalf, kTileHalf, kTileHalf);
        // Boxes are made standing on the point they are given.
        m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, position, this, 0.0f, kCategory, true);
        m_body->SetFilter(kCategory, 0);
        AttachPhysics(m_body);
        m_pusher = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kTileHalf, kTileHalf, 0.0f),
                                                   this, 0.0f, kPusherPriority, false);
        m_pusher->m_carrier = 1;  // shoves what stands in its way
        m_pusher->SetFilter(0, 0);
        AddComponent(m_pusher, true);
        SetPosition(at);
    }

    const char* layerName = spawnPoint ? spawnPoint->GetProperty("LAYER") : nullptr;
    const int32_t layer = StageLayer::Find(env, layerName ? layerName : "PF", spawnPoint);
    if (HasKey(spawnPoint, "NOEXIT")) m_canRetract = false;
    if (HasKey(spawnPoint, "TOP")) m_fromBelow = false;
    m_fromLeft = HasKey(spawnPoint, "LEFT");
    m_fromRight = HasKey(spawnPoint, "RIGHT");
    m_waitForElevator = HasKey(spawnPoint, "WAIT_FOR_ELEVATOR");
    // The node counts in tiles and m_distance in units: 5 becomes 8.0, and without the key 3 tiles
    // give 4.8.
    m_distance = NodeFloat(spawnPoint, "DISTANCE", kDefaultDistance / kTileSize) * kTileSize;
    m_speed = NodeFloat(spawnPoint, "SPEED", kDefaultSpeed);

    if (!m_quad.Take(env, layer, at, spawnPoint, kTileHalf)) {
        Kill();
        return;
    }
    if (const qzGameCamera* camera = env->m_camera) m_bounds = camera->GetBoundsAt(at, true);
    CutLateBounds();

    // PlaceHidden mirrors m_placePos about the edges of m_bounds, so both must be final before it
    // runs, the late cut included.
    m_placePos = GetPosition();
    if (m_pusher) m_pusher->SetPosition(m_placePos);
    PlaceHidden();
    m_cullMode = 0;
    TestElevator();
    if (m_waitForElevator) {
        // TestElevator can set m_elevatorBusy in one stage of the late campaigns; anywhere else
        // the key is dropped at once and the block behaves like the others.
        if (m_elevatorBusy) {
            m_stateMachine.RequestState(kState_WaitForElevator);
            m_canRetract = false;
        } else {
            m_waitForElevator = false;
        }
    }
}

BastionBlock::~BastionBlock() = default;

// Their screens are 20.8 high: the edge nearer the block stays.
void BastionBlock::CutLateBounds() {
    if (!PlayerSave::IsReaperOrCrownedCampaign() || m_bounds.m_halfExtents.y * 2.0f <= kLateBoundsHeight) return;
    float bottom = m_bounds.m_centre.y - m_bounds.m_halfExtents.y;
    float top = m_bounds.m_centre.y + m_bounds.m_halfExtents.y;
    const float y = GetPosition().y;
    // For bounds from 0 to 40 and a block at y 30 the top is nearer, so the bottom moves up to
    // 19.2; a block exactly halfway keeps the top.
    if (top - y <= y - bottom) bottom = top - kLateBoundsHeight;
    else top = bottom + kLateBoundsHeight;
    m_bounds.m_centre.y = (top + bottom) * 0.5f;
    m_bounds.m_halfExtents.y = (top - bottom) * 0.5f;
}

// Each way in reflects the place about a line: with the bottom at 0, a place at y 3 hides at -3;
// with the top at 20, a place at y 15 is reflected about 26.4 and hides at 37.8. Blocks further
// inside start further out, yet a full flight still lasts m_speed. LEFT and RIGHT override the
// vertical ways, and RIGHT wins over LEFT.
void BastionBlock::PlaceHidden() {
    const float bottom = m_bounds.m_centre.y - m_bounds.m_halfExtents.y;
    const float top = m_bounds.m_centre.y + m_bounds.m_halfExtents.y;
    const float left = m_bounds.m_centre.x - m_bounds.m_halfExtents.x;
    const float right = m_bounds.m_centre.x + m_bounds.m_halfExtents.x;
    const qzVec3& p = m_placePos;
    qzVec3 hidden(p.x, m_fromBelow ? 2.0f * bottom - p.y : 2.0f * (top + kTopLine) - p.y, 0.0f);
    if (m_fromLeft) hidden = qzVec3(2.0f * left - p.x, p.y, 0.0f);
    if (m_fromRight) hidden = qzVec3(2.0f * right - p.x, p.y, 0.0f);
    SetPosition(hidden);
    m_hiddenPos = hidden;
}

void BastionBlock::RestartTween(uint32_t curve) {
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
    m_tween.Init(curve, m_speed);
}

// A value of 0.3 on the way in is the same point as 0.7 on the way out, so the new flight starts
// at 1 - 0.3, and FindTimeForValue supplies the matching time on the new curve.
void BastionBlock::ReverseTween(uint32_t curve) {
    const float p = 1.0f - m_tween.m_value;
    RestartTween(curve);
    m_tween.m_t = m_tween.FindTimeForValue(p, m_frameDt);
    m_tween.m_value = m_tween.m_previous = p;
}

void BastionBlock::OnStateEnter() {
    // Each entry starts from a solid body and an idle pusher, and the cases below change what
    // their state needs, so no filter survives from the state before.
    if (m_pusher) m_pusher->SetFilter(0, 0);
    if (m_body) m_body->SetFilter(kCategory, 0);
    const int32_t previous = m_stateMachine.GetPreviousState();
    switch (GetState()) {
        case kState_Hidden:
            PlaceHidden();
            RestartTween(kQuadOut);
            if (m_body) m_body->SetFilter(0, 0);
            break;
        case kState_Entering:
            // Side blocks come in level with the heroes and push nobody.
            if (m_pusher && !m_fromLeft && !m_fromRight) m_pusher->SetFilter(kCategory, 0);
            if (previous == kState_Leaving && m_frameDt != 0.0f) ReverseTween(kQuadOut);
            m_quad.SetShown(true);
            break;
        case kState_InPlace: m_quad.SetShown(true); break;
        case kState_Leaving:
            m_quad.SetShown(true);
            if (previous == kState_InPlace) RestartTween(kQuadIn);
            else if (m_frameDt != 0.0f) ReverseTween(kQuadIn);
            break;
        case kState_WaitForElevator:
            SetPosition(m_placePos);
            if (m_body) m_body->SetFilter(0, 0);
            break;
        default: break;
    }
}

void BastionBlock::OnStateUpdate() {
    const float dt = m_frameDt;
    if (dt != 0.0f) m_cullMode = 1;
    m_quad.Place(GetPosition());
    if (dt != 0.0f && LeaveScreen()) return;
    switch (GetState()) {
        case kState_Hidden: {
            if (!ShouldEnter()) break;
            const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
            if (!PlayerSave::IsReaperOrCrownedCampaign() || (dt != 0.0f && camera && camera->IsPointInView(m_placePos, 0.0f))) {
                m_stateMachine.RequestState(kState_Entering);
            }
            break;
        }
        case kState_Entering:
            if (dt == 0.0f) break;
            if (m_canRetract && !ShouldEnter()) m_stateMachine.RequestState(kState_Leaving);
            // The tween advances before the move, because entering InPlace sets no position: the
            // last step has to land the block on m_placePos here.
            m_tween.Advance(dt);
            SetPosition(m_hiddenPos + (m_placePos - m_hiddenPos) * m_tween.m_value);
            if (m_tween.IsDone()) m_stateMachine.RequestState(kState_InPlace);
            break;
        case kState_InPlace:
            if (dt != 0.0f && m_canRetract && !ShouldEnter()) m_stateMachine.RequestState(kState_Leaving);
            break;
        case kState_Leaving:
            if (dt == 0.0f) break;
            if (ShouldEnter()) m_stateMachine.RequestState(kState_Entering);
            // Here the move comes before the tween advances, so it stops one step short; entering
            // Hidden covers the rest through PlaceHidden.
            SetPosition(m_placePos + (m_hiddenPos - m_placePos) * m_tween.m_value);
            m_tween.Advance(dt);
            if (m_tween.IsDone()) {
                m_stateMachine.RequestState(kState_Hidden);
                m_quad.SetShown(false);
            }
            break;
        case kState_WaitForElevator:
            if (m_waitForElevator && !m_quad.IsPlaced() && !m_elevatorBusy) {
                m_waitForElevator = false;
                m_canRetract = true;
                m_stateMachine.RequestState(kState_InPlace);
            }
            break;
        default: break;
    }
    UpdatePusher(dt);
    TestElevator();
}

// Blocks from above or below are tested sideways only, since they hide past the top or bottom on
// purpose. Side blocks are tested by height instead: in a view 12 high they go once they are more
// than 9 from its centre.
bool BastionBlock::LeaveScreen() {
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    if (!camera) return false;
    const qzVec3 at = GetPosition();
    bool gone = false;
    if (!m_fromLeft && !m_fromRight) {
        gone = camera->IsLeftOfView(at, 0.0f, kLeaveViewScale) || camera->IsRightOfView(at, 0.0f, kLeaveViewScale);
    } else {
        const qzBox view = camera->GetViewRect();
        gone = std::fabs(at.y - view.m_centre.y) > kLeaveHeight * 2.0f * view.m_halfExtents.y;
        // The override box is only the screen's while it is in force.
        if (!gone && m_spawnPoint && camera->IsOverrideActive()) {
            // The spawn point is tested, not the block, which may be waiting outside the box.
            const qzBox& box = camera->GetOverrideBounds();
            const qzVec3 point = m_spawnPoint->GetSpawnPosition();
            gone = std::fabs(point.x - box.m_centre.x) > box.m_halfExtents.x ||
                   std::fabs(point.y - box.m_centre.y) > box.m_halfExtents.y;
        }
    }
    if (gone) Kill();
    return gone;
}

void BastionBlock::UpdatePusher(float dt) {
    if (!m_pusher) return;
    // The added velocity covers the whole gap in one step: 0.1 units at a dt of 1/60 s gives 6
    // units/s. A dt of 0 would divide by zero, so then the pusher is set in place.
    if (dt != 0.0f) m_pusher->m_extraVelocity += (GetPosition() - m_pusher->GetPosition()) * (1.0f / dt);
    else m_pusher->SetPosition(GetPosition());
}

bool BastionBlock::ShouldEnter() const {
    const bool late = PlayerSave::IsReaperOrCrownedCampaign();
    // While the room is busy, blocks that do not wait for it stay out, and those already in place
    // leave if m_canRetract allows.
    if (late && m_elevatorBusy && !m_waitForElevator) return false;
    const qzVec3 at = GetPosition();
    // A side block's own x changes as it flies, so the late campaigns measure heroes from its
    // fixed place.
    const qzVec3& reference = late && (m_fromLeft || m_fromRight) ? m_placePos : at;
    if (PlayerUtil::FindPlayerWithinX(reference, m_distance, false)) return true;
    uint32_t coins = 0;
    bool near = false;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (near || coins >= kMaxCoins || child->m_objectType != OBJECTTYPE_MIDAS_COIN) return;
        // Counted before the test for dead ones, so dead coins use up the limit of four too.
        ++coins;
        near = !child->IsDead() && std::fabs(child->GetPosition().x - at.x) < m_distance;
    });
    return near;
}

void BastionBlock::TestElevator() {
    if (qzWorldManager::s_currentState != GAMESTATE_TOWER_OF_END_4 || !PlayerSave::IsReaperOrCrownedCampaign()) return;
    m_elevatorBusy = false;
    const MovingRoom* room = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!room && child->m_objectType == OBJECTTYPE_MOVING_ROOM) room = static_cast<const MovingRoom*>(child);
    });
    if (!room) return;
    // A room moving at 2 units/s is busy while its countdown is 0; with any other countdown, only
    // m_settleTime can keep it busy.
    m_elevatorBusy = room->m_settleTime != 0.0f || (room->m_velocity.y != 0.0f && room->m_removeCountdown == 0);
}
