/*
 * Takes the camera from the heroes and moves it at a set velocity, one step per update. Update
 * makes the scroller current, runs the crush pass on the target left by the last update, then
 * either hands the camera back or scrolls, and places the kill plane last because it must follow
 * the target just written. The scroll fits the wanted target to the room and works out from the
 * lost distance how fast the view really moved, which decides whether the side edges open. Markers
 * then replace velocity and wait time. The static respawn helper reads the scroller through the
 * current pointer.
 */
#include "objects/CamAutoScroller.h"

#include <cmath>
#include <cstdio>

#include "objects/MovingRoom.h"
#include "save/SessionManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kExitSpeed = 10.0f;          // units per second, back to the heroes' view
constexpr float kCrushDepth = 9.6f;          // below the camera: what the rising view has passed
// Vertical bias given to the spawn manager's extents from the start of a crush until the scroller
// is destroyed.
constexpr float kCrushSpawnBias = -4.8f;
// Counted per type and per pass: after this many children of the type have been looked at, killed
// or not, the rest are left alone.
constexpr int32_t kMaxCrushScan = 128;
constexpr float kStayHighDelay = 0.1f;       // seconds of stage time before a waiting pinned scroller culls
// Both distances are measured down from the top of the room bounds: with the top at 30, a view
// above 20.4 is pinned and then held at 21.2.
constexpr float kPinnedTopDrop = 9.6f;
constexpr float kPinnedTopView = 8.8f;
constexpr float kStopThreshold = 0.01f;
// Half sizes, so the plane is 160 wide and 8 high; the 4.0 in kPitDrop is the same half height and
// has to change with it.
const qzVec3 kPitHalfExtents{80.0f, 4.0f, 1.0f};
constexpr uint32_t kPitCategory = 0x20;
constexpr uint32_t kChallengePitCategory = 0x1020;  // deadly, and a moving crushing box to the characters
constexpr uint32_t kModifierPitCharacter = 8 * 21 + 2;
constexpr float kPitDrop = 4.0f + 4.8f;      // under the view's bottom edge, to the plane's centre
constexpr float kPitFallDepth = 5.6f;        // under the view's bottom edge: a hero this low falls
constexpr float kSafeViewHeights = 0.9f;
constexpr float kSafeViewWidths = 0.6f;
constexpr float kSafeLift = 1.40075f;
constexpr const char* kBackgroundLayers[] = {"BG",           "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3",
                                             "BGSpaceRain4", "BGSpaceRain5", "BGSpaceRain6"};

qzVec3 NodePosition(const qzSpawnPoint* node) { return qzVec3(node->m_record.m_x, node->m_record.m_y, 0.0f); }

// Tells a missing key from one whose value is zero. For the plain switches the key alone turns
// them on, whatever value it holds.
bool Present(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key) != nullptr; }

// The first moving room, once it moves vertically.
bool IsMovingRoomRising(const qzEnv* env) {
    bool found = false;
    bool moving = false;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Later moving rooms are passed over, so a first one at rest gives false even if another
        // moves. Any vertical speed counts, downward included.
        if (found || child->m_objectType != OBJECTTYPE_MOVING_ROOM) return;
        found = true;
        moving = static_cast<const MovingRoom*>(child)->m_velocity.y != 0.0f;
    });
    return moving;
}

// A running challenge may ask for a kill plane that the characters meet as a moving box.
bool ChallengePitCharacter(const tqEnv* env) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->m_nameCodesActive && session->IsNameCodeActive(kModifierPitCharacter) &&
           tqEnv::FindChallengeRunner(env);
}
}  // namespace

// The position is set before the kill plane is made, because either kind of body starts at
// GetPosition(). Without a physics world there is no body, and UpdatePit works by the heroes'
// height alone.
CamAutoScroller::CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("CamAutoScroller", env, spawnPoint, qzVec3()), m_velocity(kDefaultVelocityX, 0.0f, 0.0f) {
    m_cullMode = 2;
    if (spawnPoint) {
        // Tested for presence first, so that a node without these keys keeps the defaults of 5
        // sideways and 0 vertically.
        if (Present(spawnPoint, "VEL_X")) m_velocity.x = spawnPoint->GetPropertyFloat("VEL_X");
        if (Present(spawnPoint, "VEL_Y")) m_velocity.y = spawnPoint->GetPropertyFloat("VEL_Y");
        m_waitTime = spawnPoint->GetPropertyFloat("WAIT_TIME");
        m_waitIntro = Present(spawnPoint, "WAIT_INTRO");
        m_pit = Present(spawnPoint, "PIT");
        m_undoShake = Present(spawnPoint, "UNDO_SHAKE");
        m_exitLeft = Present(spawnPoint, "EXIT_LEFT");
        m_stayHigh = Present(spawnPoint, "STAYHIGH");
        m_safeScreen = Present(spawnPoint, "SAFESCREEN");
        m_waitMovingRoom = Present(spawnPoint, "WAIT_MOVINGROOM");
        if (const char* crush = spawnPoint->GetProperty("CRUSH")) m_crushName = crush;
        m_safeAbove = spawnPoint->GetPropertyFloat("SAFEABOVE");
        m_safeSide = spawnPoint->GetPropertyFloat("SAFESIDE");
        ReadMarkers();
        SetPosition(NodePosition(spawnPoint));
    }
    if (m_pit && env->m_physicsWorld && ChallengePitCharacter(env)) {
        qzPhysicsCharacter* body =
            qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, GetPosition(), kPitHalfExtents, this, 0.0f, 0, false);
        body->SetFilter(kChallengePitCategory, 0);
        body->m_pOwnerEntity = this;
        AttachPhysics(body);  // the scroller's own body, owned
        m_pitBody = body;
        m_pitCharacter = true;
    } else if (m_pit && env->m_physicsWorld) {
        m_pitBody = new qzPhysicsComponent(env->m_physicsWorld);
        qzBodyDef def;
        def.position = GetPosition();
        def.fixedRotation = 1;
        m_pitBody->CreateBody(def);
        m_pitBody->AddBox(kPitHalfExtents, 0, nullptr, 1.0f, 1.0f, kPitCategory, 0);
        m_pitBody->m_pOwnerEntity = this;
        AddComponent(m_pitBody, true);
    }
    m_effectiveVelocity = m_velocity;
}

CamAutoScroller::~CamAutoScroller() {
    // A stage being torn down has no heroes left to hand back to; its own part may be gone already, so only the
    // base's flag is read.
    const bool live = m_env && !m_env->m_beingDestroyed;
    // UpdateScroll passes false in a pinned update whose dt is zero; this leaves the heroes as
    // camera targets whichever update came last.
    if (live && m_pinnedHigh) PlayerUtil::SetAllPlayersCameraTarget(true);
    // UpdateScroll turns following off and UpdateExit may never have run, so a hero in room
    // transit gets it back here.
    if (live && m_env->m_camera && PlayerUtil::FindPlayerInState(Player::kStateRoomTransit)) {
        m_env->m_camera->SetFollowEnabled(true);
    }
    // Another scroller may have made itself current in the meantime, and its pointer must survive.
    if (s_current == this) s_current = nullptr;
    // The flag stays set after the crush has finished, so the spawn bias and the hidden layers
    // last until this point. SetBackgroundVisible uses the layer manager unchecked, hence the test
    // here.
    if (m_crushHidBackground && live && m_env->m_layerManager) {
        if (qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager) spawns->m_extentBias = qzVec3();
        SetBackgroundVisible(true);
    }
}

// Both lists are numbered from 1 and end at the first key that is missing or names no known point:
// with MARKER1 and MARKER3 given, only MARKER1 is used. Scroll markers are copied, while safe
// markers stay pointers to their spawn points, which must therefore remain valid as long as
// respawns use them.
void CamAutoScroller::ReadMarkers() {
    const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (!spawns) return;
    char key[24];
    for (int32_t i = 1; i <= kMaxMarkers; ++i) {
        std::snprintf(key, sizeof key, "SAFEMARKER%i", i);
        const char* name = m_spawnPoint->GetProperty(key);
        qzSpawnPoint* node = name ? spawns->FindSpawnPoint(name) : nullptr;
        if (!node) break;
        m_safeMarkers[m_safeMarkerCount++] = node;
    }
    for (int32_t i = 1; i <= kMaxMarkers; ++i) {
        std::snprintf(key, sizeof key, "MARKER%i", i);
        const char* name = m_spawnPoint->GetProperty(key);
        const qzSpawnPoint* node = name ? spawns->FindSpawnPoint(name) : nullptr;
        if (!node) break;
        ScrollMarker& marker = m_markers[m_markerCount++];
        marker.m_markerPosition = NodePosition(node);
        if (Present(node, "VEL_X")) marker.m_markerVelocity.x = node->GetPropertyFloat("VEL_X");
        if (Present(node, "VEL_Y")) marker.m_markerVelocity.y = node->GetPropertyFloat("VEL_Y");
        marker.m_markerWait = node->GetPropertyFloat("WAIT_TIME");
    }
}

// A level without one of the layers keeps the others: a missing name is skipped.
void CamAutoScroller::SetBackgroundVisible(bool visible) {
    qzLayerManager* layers = m_env->m_layerManager;
    for (const char* name : kBackgroundLayers) {
        const int32_t index = layers->FindLayer(name);
        if (index >= 0) layers->SetLayerVisible(index, visible);
    }
}

void CamAutoScroller::Update(float dt) {
    m_effectiveVelocity = m_velocity;
    // Set anew in each update, so the scroller updated last is the current one; IsWaiting may
    // withdraw it within the same update.
    s_current = this;
    if (m_env && m_env->m_camera) {
        if (!m_crushName.empty() && dt != 0.0f) UpdateCrush(dt);
        // The exit is tested before the hold, so a held scroller can still hand the camera back.
        if (m_exit) UpdateExit(dt);
        else if (!m_hold) UpdateScroll(dt);
        UpdatePit(dt);
    }
    qzEntity::Update(dt);
    // Cleared at the end, since UpdatePit reads it to place the plane directly the first time.
    m_firstUpdate = false;
}

// Compares the centre of the room bounds with the camera height. With the camera at 50, a centre
// at 50 or lower starts the crush, and a centre at 40.4 or lower ends it by killing the named
// entity; both can happen in one update.
void CamAutoScroller::UpdateCrush(float) {
    qzEntity* crushed = m_crushEntity.Get();
    if (!crushed || !m_env->m_layerManager) {
        // The update that looks the entity up does nothing else. If the name is not found, the
        // reference stays empty and the lookup is repeated in the next update.
        qzEntityRef::Set(&m_crushEntity, m_env->FindEntityByName(m_crushName.c_str()));
        return;
    }
    const qzGameCamera* camera = m_env->m_camera;
    const float cameraY = camera->GetTarget().y;
    const float boundsY = camera->GetBoundsAt(camera->GetTarget(), false).m_centre.y;
    const float threshold = cameraY - kCrushDepth;
    // Objects under the rising view go; lava drops also stop coming back.
    auto killBelow = [&](uint32_t type, bool forget) {
        int32_t seen = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType != type || seen >= kMaxCrushScan) return;
            ++seen;
            if (child->GetPosition().y >= threshold) return;
            if (forget && child->m_spawnPoint) child->m_spawnPoint->m_record.m_kind = 1;
            if (forget) child->m_cullMode = 3;
            child->Kill();
        });
    };
    if (!m_crushStarted && boundsY <= cameraY) {
        m_crushStarted = true;
        m_crushHidBackground = true;
        if (qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager) {
            spawns->m_extentBias = qzVec3(0.0f, kCrushSpawnBias, 0.0f);
        }
        SetBackgroundVisible(false);
        killBelow(OBJECTTYPE_ANIM_TILE, false);
        killBelow(OBJECTTYPE_DRIP_LAVA, true);
    }
    if (boundsY <= threshold) {
        crushed->Kill();
        qzEntityRef::Set(&m_crushEntity, nullptr);
        // The empty name keeps Update from calling this method again, so no entity of that name is
        // looked up and killed a second time.
        m_crushName.clear();
        killBelow(OBJECTTYPE_ANIM_TILE, false);
    }
}

// Slides only x towards the heroes' centre, once that centre has been fitted to the room, and
// leaves the target's height alone. At a dt of 0.02 the step is 0.2: from 10 towards 14 the target
// goes to 10.2. Within one step it lands exactly on the centre, so it cannot swing to and fro
// around it.
void CamAutoScroller::UpdateExit(float dt) {
    qzGameCamera* camera = m_env->m_camera;
    qzVec3 centre;
    float zoom = 1.0f;
    camera->GetTargetsCentre(centre, zoom);
    camera->FitToBounds(centre, zoom);
    qzVec3 target = camera->GetTarget();
    const float step = kExitSpeed * dt;
    const bool arrived = std::fabs(centre.x - target.x) <= step;
    target.x = arrived ? centre.x : target.x + (centre.x > target.x ? step : -step);
    camera->SetTarget(target);
    camera->SetFocus(target);
    if (arrived) {
        Kill();
        camera->SetFollowEnabled(true);
    }
}

// Counts the wait down as a side effect, so it must be called once per update. With WAIT_INTRO the
// time does not run while a hero is busy.
bool CamAutoScroller::IsWaiting() {
    bool waiting;
    if (m_waitIntro && !PlayerUtil::AreAllPlayersNotBusy()) {
        waiting = true;
    } else {
        m_waitTime -= m_frameDt;
        waiting = m_waitTime > 0.0f;
        if (!waiting) m_waitTime = 0.0f;
    }
    if (m_waitMovingRoom) {
        if (!IsMovingRoomRising(m_env)) {
            // Update has just made the scroller current; clearing the pointer lets GetCurrent()
            // return null while the room stands still.
            s_current = nullptr;
            return true;
        }
        // Cleared once the room moves, so that the scroll does not stop again if the room later
        // comes to rest.
        m_waitMovingRoom = false;
        s_current = this;
        waiting = false;
    }
    return waiting;
}

void CamAutoScroller::UpdateScroll(float dt) {
    qzGameCamera* camera = m_env->m_camera;
    // 5.
    m_rightEdgeSolid = true;
    m_leftEdgeSolid = true;
    camera->SetFollowEnabled(false);
    // 6, 7.
    const bool waiting = IsWaiting();
    qzVec3 target = camera->GetTarget();
    if (!waiting) {
        target = target + m_velocity * dt;
    } else if (m_stayHigh && m_env->m_totalTime > kStayHighDelay && m_spawnPoint) {
        m_spawnPoint->m_record.m_kind = 5;
        SetCullModeFromSpawn();
    }
    if (m_undoShake) {
        target = target - camera->GetShakeOffset();
        camera->RemoveShakeOffset();
    }
    // 8.
    const qzVec3 wanted = target;
    float zoom = 1.0f;
    camera->FitToBounds(target, zoom);
    camera->SetTarget(target);
    camera->SetFocus(target);
    // At velocity 5 and dt 0.02 the wanted step is 0.1. If the room allows only 0.04, the missing
    // 0.06 is worth 3 units per second and 2 remain. During a wait no step is asked for, so a
    // target inside the room reads as full velocity and the edges stay solid. The test on dt
    // avoids a division by zero.
    m_effectiveVelocity = dt != 0.0f ? m_velocity - (wanted - target) * (1.0f / dt) : qzVec3();
    // 9.
    if (!m_pinnedHigh && dt == 0.0f && m_stayHigh && camera->IsOverrideActive() && m_spawnPoint) {
        const qzBox room = camera->GetBoundsAt(NodePosition(m_spawnPoint), true);
        const float top = room.m_centre.y + room.m_halfExtents.y;
        const float cameraY = camera->GetTarget().y;
        m_pinnedHigh = cameraY != 0.0f && cameraY > top - kPinnedTopDrop;
    }
    if (m_pinnedHigh && m_spawnPoint) {
        const qzBox room = camera->GetBoundsAt(NodePosition(m_spawnPoint), true);
        const float top = room.m_centre.y + room.m_halfExtents.y;
        m_waitTime = 0.0f;
        SetPosition(NodePosition(m_spawnPoint));
        // Replaces the height written by the fitting above, so it has to come after it; x keeps
        // its scrolled value.
        target = qzVec3(target.x, top - kPinnedTopView, target.z);
        camera->SetTarget(target);
        camera->SetFocus(target);
        // Makes the edge test below treat the pinned view as stopped, so the edge it was scrolling
        // towards can open.
        m_effectiveVelocity = qzVec3();
        PlayerUtil::SetAllPlayersCameraTarget(dt != 0.0f);
    }
    // 10.
    const bool verticalStop = (m_velocity.y > 0.0f && m_effectiveVelocity.y <= kStopThreshold) ||
                              (m_velocity.y < 0.0f && m_effectiveVelocity.y >= -kStopThreshold);
    if (m_edgesMayOpen) {
        // A vertical scroll that the room has stopped opens the right edge whatever the sideways
        // velocity, but the left one only with EXIT_LEFT.
        if ((m_velocity.x > 0.0f && m_effectiveVelocity.x <= kStopThreshold) || verticalStop) m_rightEdgeSolid = false;
        if ((m_velocity.x < 0.0f && m_effectiveVelocity.x >= -kStopThreshold) || (verticalStop && m_exitLeft)) {
            m_leftEdgeSolid = false;
        }
    }
    if (m_nextMarker < m_markerCount) {
        const ScrollMarker& marker = m_markers[m_nextMarker];
        auto reached = [](float velocity, float at, float mark) {
            // An axis without velocity counts as reached, so at (5, 0, 0) only x decides and a
            // marker at x 40 acts once the target is at 40 or beyond. At most one marker is taken
            // per update.
            return velocity == 0.0f || (velocity > 0.0f && at >= mark) || (velocity < 0.0f && at <= mark);
        };
        if (reached(m_velocity.x, target.x, marker.m_markerPosition.x) &&
            reached(m_velocity.y, target.y, marker.m_markerPosition.y) &&
            reached(m_velocity.z, target.z, marker.m_markerPosition.z)) {
            m_velocity = marker.m_markerVelocity;
            m_waitTime = marker.m_markerWait;
            ++m_nextMarker;
        }
    }
}

// With the target at 50 and a view 20 high, the bottom edge is at 40: the plane's centre goes to
// 31.2, its top to 35.2, and a hero at 34.4 or lower falls. The height test works without a body
// too.
void CamAutoScroller::UpdatePit(float dt) {
    if (!m_pit) return;
    const qzGameCamera* camera = m_env->m_camera;
    const float halfView = camera->GetViewHeight() * 0.5f;
    const qzVec3 wanted = camera->GetTarget() + qzVec3(0.0f, -kPitDrop - halfView, 0.0f);
    // The body was made at the spawn node, so the first placement is a jump instead of a sweep
    // through all that lies between. A dt of zero also sets the position, as no velocity could
    // cover the distance.
    if (m_pitBody && m_pitCharacter && dt != 0.0f && !m_firstUpdate) {
        // Moved by velocity so that the character step sweeps it; the extra velocity lasts one step.
        const qzVec3 move = (wanted - m_pitBody->GetPosition()) * (1.0f / dt);
        m_pitBody->SetExtraVelocity(move.x, move.y, 0.0f);
    } else if (m_pitBody) {
        m_pitBody->SetPosition(wanted);
    }
    const float fallY = camera->GetTarget().y - halfView - kPitFallDepth;
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* hero = PlayerUtil::GetPlayerActive(i);
        if (hero && hero->GetPosition().y <= fallY) hero->CheckPitFall(hero->IsOnLadder());
    }
}

// Builds a search point from p and takes the nearest safe marker. In a rising scroll the point is
// moved up, since the view will have climbed: with p.y 10, a view 20 high and SAFEABOVE 0.5 it
// becomes 10 + 18 + 10 = 38. SAFESIDE replaces x by a place relative to the camera.
void CamAutoScroller::SafeSpawnPosition(qzVec3& out, const qzVec3& p) {
    out = p;
    const CamAutoScroller* scroller = s_current;
    if (!scroller || !scroller->m_env || !scroller->m_env->m_camera) return;
    const qzGameCamera* camera = scroller->m_env->m_camera;
    float y = p.y;
    if (scroller->m_velocity.y > 0.0f) {
        y += camera->GetViewHeight() * kSafeViewHeights;
        if (scroller->m_safeAbove != 0.0f) y += scroller->m_safeAbove * camera->GetViewHeight();
    }
    float x = p.x;
    if (scroller->m_safeSide != 0.0f) x = camera->GetTarget().x + camera->GetViewWidth() * kSafeViewWidths * scroller->m_safeSide;
    const qzSpawnPoint* best = nullptr;
    // Without SAFESCREEN this is compared with a squared distance, so markers more than about 316
    // units away are passed over. On a tie the lower-numbered marker wins.
    float bestDistance = 100000.0f;
    for (int32_t i = 0; i < scroller->m_safeMarkerCount; ++i) {
        const qzVec3 at = NodePosition(scroller->m_safeMarkers[i]);
        float distance;
        if (scroller->m_safeScreen) {
            if (!camera->IsRectInView(at, 0.0f, 0.0f)) continue;
            // Markers outside the view are already skipped, so only the height is compared and the
            // SAFESIDE x plays no part.
            distance = std::fabs(at.y - y);
        } else {
            const qzVec3 d = at - qzVec3(x, y, p.z);
            distance = d.x * d.x + d.y * d.y + d.z * d.z;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = scroller->m_safeMarkers[i];
        }
    }
    if (best) out = NodePosition(best) + qzVec3(0.0f, kSafeLift, 0.0f);
}
