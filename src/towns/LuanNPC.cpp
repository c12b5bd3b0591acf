/*
 * Drives a companion who follows the nearest hero at a random offset, jumps to marked wall spots
 * and hangs there, and can be knocked off, knocked back or led by a scene. Each OnStateUpdate
 * first runs UpdatePrelude, which refreshes the view, the drawing depth and the chosen wall spot,
 * and then the current state's step, which requests the next state. OnStateEnter sets animation,
 * gravity and velocity for a state, and OnStateExit puts back what it changed. m_target is the
 * point being run or jumped to; while m_targetActive is set it follows the entry of m_targets at
 * m_activeTarget.
 */
#include "towns/LuanNPC.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/HitInfo.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "media/PaletteManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"

namespace {
constexpr uint32_t kLuanBodyPriority = 3;
const qzVec3 kLuanDefaultHalf(0.5f, 0.8f, 0.5f);  // a look without "world_collision"
constexpr float kLuanHitUpSpeed = 8.0f, kLuanHitBackSpeed = 40.0f;
// Turns range values of the level's points into world units. It also serves as the height
// difference below which a jump counts as level.
constexpr float kLuanTile = 1.6f;
constexpr float kLuanFeetClear = 0.16f;   // its feet this far above a point it jumps to
constexpr float kLuanFlatJump = 20.0f;    // extra height of a jump to a point level with it or below
constexpr float kLuanBrake = 58.5f;       // units a second, squared: its braking near a run's end
constexpr float kLuanLeapX = 12.0f, kLuanLeapY = 26.0f;
constexpr float kLuanWallMargin = 1.6f;   // a knocked-back companion meets the view's side this close
constexpr float kLuanSlideSpeed = 4.0f;
constexpr float kLuanWallBias = 8.0f;     // depth bias fading out as it grabs a wall
constexpr int32_t kLuanSoundJump = 681, kLuanSoundGrab = 682, kLuanSoundKnock = 370, kLuanSoundHit = 191,
                  kLuanSoundThud = 246;
// Idle does not take missing ground for a fall until this many updates have run, which gives a new
// body time to touch down.
constexpr uint32_t kLuanFirstUpdates = 3;
// Re-entering a room: within the first tenth of its change; the landing rays 0.8 apart, 17.6 long, from 8.0 over
// the hero (or 3.2 under him from above); out of view (margin 2.4) he starts 6.4 beyond the room's edge.
constexpr float kLuanReentryWindow = 0.1f, kLuanRaySpacing = 0.8f, kLuanLandingRay = 17.6f, kLuanReentryAbove = 8.0f;
constexpr float kLuanReentryUnder = 3.2f, kLuanReentryMargin = 2.4f, kLuanReentryBeyond = 6.4f, kLuanAboveViewMargin = -1.6f;
// Edges count as inside; z is ignored.
bool LuanInBox(const qzBox& box, const qzVec3& p) {
    const qzVec3 lo = box.GetMin(), hi = box.GetMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}
// Squared, so the limits compared with it are squared too: 0.2 is about 0.45 units and 20 about
// 4.5.
float LuanDistanceSq(const qzVec3& a, const qzVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
// A difference of exactly 0 keeps the present facing.
void LuanFace(qzEntity* entity, float dx) {
    if (dx != 0.0f) entity->FaceDirection(dx);
}
// A missing property gives the fallback, but text that is not a number gives 0, as strtof does.
float LuanNumber(const qzNamedPoint& point, const char* key, float fallback) {
    const char* text = point.GetProperty(key);
    return text ? std::strtof(text, nullptr) : fallback;
}
}  // namespace

LuanNPC::LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LuanNPC", env, spawnPoint, position), m_stateMachine(this), m_core(this) {
    // Without the bank m_anim stays null and he runs without a sprite, so code that touches m_anim
    // has to test it.
    if (qzFileReader::IsInData(kBank)) {
        m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_anim->SetAnb(kBank);
        m_anim->Play("idle", -1, 1.0f);
        m_anim->m_localOffset.z = kSpriteDepth;
        m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_anim, true);
    }
    m_silhouette.m_pEntity = this;
    // Copies the pointer, so it must come after the sprite is made.
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    SeparateGround(env);
    BuildBody();
    m_core.m_pHitSource = this;
    m_core.Init(env, m_anim, 1.0f, 0, 0);
    m_core.SetAttack(FallingHazardHit());
    AddComponent(&m_core, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_target = position;
    // The presence of the key is enough; its value is not read.
    const bool campFire = spawnPoint && spawnPoint->GetProperty(kCampFireKey);
    if (campFire) m_followLayers = false;
    m_stateMachine.RequestState(campFire ? kStateCampFire : kStateIdle);
    ReadPoints();
}

// Puts the bodies of one collision layer into the group that BuildBody also gives his own body. In
// Box2D a shared nonzero group index decides a contact ahead of the category and mask bits.
void LuanNPC::SeparateGround(qzEnv* env) {
    const qzLevel* level = env ? env->GetLevel() : nullptr;
    const int32_t slot = level ? level->FindCollisionLayer(kGroundLayer) : -1;
    // A missing level or layer leaves the slot at -1 and the loop does not run.
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetGroupIndex(kGroundGroup);
    }
}

void LuanNPC::BuildBody() {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (!env || !env->m_physicsWorld) return;
    qzVec3 half = kLuanDefaultHalf;
    // The body's size comes from the look when it has a "world_collision" rectangle, with half
    // filled in by the call. Otherwise the default half size is used.
    if (m_anim && m_anim->GetBank() && m_anim->HasProperty("world_collision")) {
        m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", GetPosition(), env->m_physicsWorld, &half,
                                                    kGravityScale, kLuanBodyPriority);
    } else {
        m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, GetPosition(), half, this, kGravityScale, kLuanBodyPriority,
                                                 true);
    }
    m_body->SetFilter(kBodyCategory, kBodyMask);
    m_body->SetGroupIndex(kGroundGroup);
    m_body->m_primaryFriction = kFriction;
    // The friction is set on the existing shape as well as in the body's own field.
    if (m_body->m_primaryShape.IsValid()) m_body->m_primaryShape.Get()->SetFriction(kFriction);
    m_body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    // The distance from his centre down to his feet. Jumps to the ground and the ground scan both
    // depend on it.
    m_footOffset = half.y;
    AttachPhysics(m_body);
    if (m_anim) {
        // Drawn after its body moves.
        RemoveComponent(m_anim);
        AddComponent(m_anim, true);
    }
}

// Keeps the copy in m_velocity and the body's velocity equal; the copy is what counts when there
// is no body.
void LuanNPC::SetVelocityX(float x) {
    m_velocity.x = x;
    if (m_body) m_body->m_velocity.x = x;
}

bool LuanNPC::IsGrounded() const { return m_body ? m_body->IsGrounded() : m_grounded; }

// With a body only the velocity is set and physics does the moving. Without one the position is
// advanced here, which is the only use of dt.
void LuanNPC::Walk(float vx, float dt) {
    if (m_body) {
        SetVelocityX(vx);
        return;
    }
    SetPosition(GetPosition() + qzVec3(vx * dt, 0.0f, 0.0f));
}

void LuanNPC::ReadPoints() {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    const qzSpawnManager* spawns = env ? env->m_pSpawnManager : nullptr;
    if (!spawns) return;
    // Each list keeps its first kDepthPointMax points; the rest are logged once and left out.
    bool depthFull = false, targetsFull = false;
    // Answers whether a list can take another point, and logs on the first refusal for that list.
    auto room = [&](size_t count, const char* key, bool* full) {
        if (count < kDepthPointMax) return true;
        if (!*full) {
            LogLevelNode(m_spawnPoint, "LuanNPC: more than %u \"%s\" points; the rest are left out", kDepthPointMax, key);
        }
        *full = true;
        return false;
    };
    for (uint32_t i = 0; i < spawns->m_namedPointCount; ++i) {
        const qzNamedPoint& point = spawns->m_namedPoints[i];
        const char* layer = point.GetProperty(kDepthPointKey);
        // One named point may serve both as a depth point and as a target, so this branch does not
        // end the pass.
        if (layer && room(m_depthPoints.size(), kDepthPointKey, &depthFull)) {
            DepthPoint depthPoint;
            depthPoint.x = point.m_position.x;
            depthPoint.layerName = layer;
            m_depthPoints.push_back(depthPoint);
        }
        if (!point.GetProperty(kTargetKey) || !room(m_targets.size(), kTargetKey, &targetsFull)) continue;
        TargetPoint target;
        target.at = point.m_position;
        target.runScale = LuanNumber(point, "RUN_SCALE", target.runScale);
        // The level gives ranges in tiles: "5" becomes 5 * 1.6 = 8 units. The default is divided
        // first so that the multiplication restores it.
        target.left = LuanNumber(point, "RANGE_XLEFT", target.left / kLuanTile) * kLuanTile;
        target.right = LuanNumber(point, "RANGE_XRIGHT", target.right / kLuanTile) * kLuanTile;
        target.leave = LuanNumber(point, "RANGE_LEAVE_X", target.leave / kLuanTile) * kLuanTile;
        // 1 means right and 2 left. FLIP counts only together with FACING; without FACING the
        // default stays.
        if (point.GetProperty("FACING")) target.facing = point.GetProperty("FLIP") ? 2 : 1;
        target.noExit = point.GetProperty("NOEXIT") != nullptr;
        m_targets.push_back(target);
    }
}

// Picks the nearest point lying more than kDepthPointLead to the left of x, with the first point
// as the fallback even if it is ahead. For points at 10, 30 and 80 and x = 50, a lead below 20
// gives the one at 30; the one at 80 is ahead and is passed over. An empty list gives -1.
int32_t LuanNPC::ChooseDepthPoint(const std::vector<DepthPoint>& points, float x) {
    if (points.empty()) return -1;
    int32_t chosen = 0;
    float nearest = std::fabs(points[0].x - x);
    for (size_t i = 1; i < points.size(); ++i) {
        const float distance = std::fabs(points[i].x - x);
        if (points[i].x < x - kDepthPointLead && distance < nearest) {
            chosen = int32_t(i);
            nearest = distance;
        }
    }
    return chosen;
}

void LuanNPC::FollowDepthPoints() {
    // Scenes that hold the depth or step him back set it themselves, and this would overwrite
    // their value on each update.
    if (!m_followLayers || m_holdDepth || m_scriptedBackStep) return;
    const int32_t chosen = ChooseDepthPoint(m_depthPoints, GetPosition().x);
    if (chosen < 0) return;
    DepthPoint& point = m_depthPoints[size_t(chosen)];
    // -2 marks a layer not yet looked up; the result is kept in the point so the search by name is
    // not repeated.
    if (point.layer == -2) point.layer = StageLayer::Find(GetEnv(), point.layerName, m_spawnPoint);
    float depth = 0.0f, secondDepth = 0.0f;
    // If the layer gives no depth, the present one stays.
    if (!StageLayer::GetDepth(GetEnv(), point.layer, &depth, &secondDepth)) return;
    SetAnimDepth(depth + kSpriteDepth);
    SetLayerValue(secondDepth);
}


// The first match in list order wins, not the nearest. The hero must be strictly inside the
// point's range and the point itself in view; otherwise the result is -1.
int32_t LuanNPC::ChooseTarget(const std::vector<TargetPoint>& points, float heroX, const qzBox& view) {
    for (size_t i = 0; i < points.size(); ++i) {
        const TargetPoint& point = points[i];
        if (heroX > point.at.x - point.left && heroX < point.at.x + point.right && LuanInBox(view, point.at)) {
            return int32_t(i);
        }
    }
    return -1;
}

// Casts rays down ahead of him and reports the first change: 0 for level ground, 1 for a step, 2 +
// i for a gap at ray i. A step also overwrites m_target with the point found, so callers that
// still need their mark must save it first. Without a body or a physics world it answers 0.
int32_t LuanNPC::ScanGroundAhead() {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (!m_body || !env || !env->m_physicsWorld) return 0;
    constexpr float kSpacing = 0.8f, kLength = 20.8f, kAbove = 4.8f, kStep = 0.48f;
    // Once a gap has been seen, a different number of rays is cast.
    const int32_t rays = m_gapSeen ? kScanRaysAfterGap : kScanRays;
    const qzVec3 at = GetPosition();
    // The ground under its feet is the level the rays ahead are measured against.
    auto groundAt = [&](float x, float* y) {
        // Each ray runs from 4.8 above his centre to 16 below it. A hit at fraction 0.25 lies at
        // 4.8 - 5.2 = 0.4 below the centre.
        qzRayCastResult hit;
        const qzVec3 from(x, at.y + kAbove, at.z), to(x, at.y + kAbove - kLength, at.z);
        env->m_physicsWorld->RayCast(hit, from, to, kBodyMask, m_body->GetGroupIndex());
        if (!hit.m_hit) return false;
        *y = from.y + (to.y - from.y) * hit.m_closestFraction;
        return true;
    };
    // If the ray under him finds nothing, the height of his feet serves as the level.
    float level = at.y - m_footOffset;
    groundAt(at.x, &level);
    for (int32_t i = 0; i < rays; ++i) {
        const float x = at.x + ApplyFacing(kSpacing * float(i + 1));
        float y = 0.0f;
        if (!groundAt(x, &y)) {
            m_gapSeen = true;
            return 2 + i;
        }
        // Differences up to 0.48, up or down, count as walkable and need no jump.
        if (std::fabs(y - level) > kStep) {
            m_target = qzVec3(x, y, at.z);
            return 1;
        }
    }
    return 0;
}

// 0 when no valid target is active, which FaceAsTargetSays takes as leaving the facing alone.
uint8_t LuanNPC::GetWallFacing() const {
    return m_activeTarget >= 0 && size_t(m_activeTarget) < m_targets.size() ? m_targets[size_t(m_activeTarget)].facing : 0;
}

// Attacks of kinds other than 27 and 28 get no response.
uint32_t LuanNPC::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == 27 || hit.desc.attackKind == 28 ? uint32_t(kHitDamage) : 0u;
}

void LuanNPC::AdjustDamage(HitInfo& hit) {
    if (hit.desc.attackKind == 27) hit.desc.hitType = 0;
}

void LuanNPC::OnKilled(HitInfo& hit) {
    // Only a hit credited to a player knocks him off; with a negative index he is left as he is,
    // health included.
    if (hit.playerIndex < 0) return;
    // Knocked off its wall, it can be struck again there.
    m_core.m_health = m_core.m_maxHealth;
    Request(kStateKnockedOff);
}

LuanNPC::~LuanNPC() {
    // Sounds stop first, and then the members leave the component list before they are destroyed.
    m_sound.StopAll();
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
}

// Sends him to a point under script control. m_arrival goes to 0 here and UpdateScriptedRun sets
// it to 1 when he gets there, so the caller can poll it. An active wall target is dropped.
void LuanNPC::SetTargetPosition(float x, float y, float z) {
    m_target = qzVec3(x, y, z);
    m_move = true;
    m_roam = false;
    m_runToTarget = true;
    m_targetActive = false;
    m_arrival = 0;
    m_stateMachine.RequestState(kStateRun);
}

// Asking for the current state does nothing, so a state is not restarted by being requested on
// each update. If another request is pending, though, the call goes through and replaces it.
void LuanNPC::Request(int32_t state) {
    if (GetState() != state || m_stateMachine.m_requestPending) m_stateMachine.RequestState(state);
}

void LuanNPC::PlayAnim(const char* name, int32_t loops, float speed) {
    if (m_anim && m_anim->GetBank()) m_anim->Play(name, loops, speed);
}

// Also true when there is no sprite or bank, or when another sequence is playing, so a state
// waiting for this end is not stuck for lack of the animation.
bool LuanNPC::AnimEnded(const char* name) const {
    return !m_anim || !m_anim->GetBank() || !m_anim->IsSequence(name) || !m_anim->IsPlaying();
}

void LuanNPC::SetAnimDepth(float depth) {
    if (m_anim) m_anim->m_localOffset.z = depth;
}

void LuanNPC::SetLayerValue(float value) {
    if (m_anim) m_anim->GetSprite().m_depthBias = value;
}

void LuanNPC::SetGravity(float g) {
    if (m_body) m_body->SetAcceleration(qzVec3(0.0f, g, 0.0f));
}

void LuanNPC::SetVelocity(float x, float y) {
    m_velocity = qzVec3(x, y, 0.0f);
    if (m_body) m_body->SetVelocity(x, y, 0.0f);
}

float LuanNPC::GetVelocityX() const { return m_body ? m_body->m_velocity.x : m_velocity.x; }
float LuanNPC::GetVelocityY() const { return m_body ? m_body->m_velocity.y : m_velocity.y; }

// Pins him to the wall spot by clearing velocity and gravity along with setting the position. The
// wall states call it on each update, since gravity would otherwise pull him off.
void LuanNPC::SnapToTarget() {
    if (m_activeTarget < 0 || size_t(m_activeTarget) >= m_targets.size()) return;
    SetPosition(m_targets[size_t(m_activeTarget)].at);
    SetVelocity(0.0f, 0.0f);
    SetGravity(0.0f);
}

void LuanNPC::FaceAsTargetSays() {
    const uint8_t facing = GetWallFacing();
    if (facing == 1) FaceRight();
    else if (facing == 2) FaceLeft();
}

// Chooses a side at random and a distance between kFollowNear and kFollowFar. The offset is kept
// so that UpdateRun can move the mark along with the hero.
void LuanNPC::ChooseFollowOffset(float heroX) {
    const float side = qzRandomInt() % 2 ? 1.0f : -1.0f;
    m_followOffset = side * qzRandomRange(kFollowNear, kFollowFar);
    m_target = qzVec3(heroX + m_followOffset, GetPosition().y, GetPosition().z);
}

void LuanNPC::Brake(float dt) {
    const float vx = GetVelocityX();
    // The floor of 0 stops him instead of reversing him. At -10 and dt = 0.1 the size drops by
    // 5.85 and the speed becomes -4.15.
    const float slowed = std::max(std::fabs(vx) - kLuanBrake * dt, 0.0f);
    SetVelocityX(vx < 0.0f ? -slowed : slowed);
    // The run animation slows with him but stays between 0.2 and 1 of its speed.
    if (m_anim) m_anim->m_speed = std::clamp(slowed / kDefaultRunSpeed, 0.2f, 1.0f);
}

void LuanNPC::Update(float dt) {
    if (m_holdScene) m_runToTarget = m_holdDepth = true;
    // A room change just begun: he comes into the new room after the heroes, from below or above.
    if (const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
        env && env->m_transitionTime > 1.0f - kLuanReentryWindow && env->m_transitionDir.y != 0.0f) {
        // Only vertical changes of room reach this. The test holds for several updates, and
        // Request keeps the entry from being restarted on each of them.
        Request(env->m_transitionDir.y > 0.0f ? kStateReenterBelow : kStateReenterAbove);
    }
    LevelObject::Update(dt);
}

bool LuanNPC::PlaceOnGround(const qzVec3& hero, bool fromBelow) {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (!env || !env->m_physicsWorld || !m_body) return false;
    // From below the rays cover 8.0 above the hero down to 9.6 under him; from above they run from
    // 3.2 to 20.8 under him.
    const float startY = fromBelow ? hero.y + kLuanReentryAbove : hero.y - kLuanReentryUnder;
    for (int32_t i = 0; i < kLandingRays; ++i) {
        // The rays step away from the hero on the side the companion faces, so StartReentry must
        // set the facing before this call. The first ray to hit decides.
        const float x = hero.x + ApplyFacing(kLuanRaySpacing * float(i + 1));
        qzRayCastResult hit;
        const qzVec3 from(x, startY, hero.z), to(x, startY - kLuanLandingRay, hero.z);
        env->m_physicsWorld->RayCast(hit, from, to, kBodyMask, m_body->GetGroupIndex());
        if (hit.m_hit) {
            m_target = qzVec3(x, from.y + (to.y - from.y) * hit.m_closestFraction, GetPosition().z);
            return true;
        }
    }
    return false;
}

// Places him outside the new room if he is out of view and launches him on an arc to a landing
// point near the first active hero. Without a hero or a camera he starts from where he is, toward
// the old m_target.
void LuanNPC::StartReentry(bool fromBelow) {
    const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr;
    const Player* hero = nullptr;
    PlayerUtil::ForEachActivePlayer([&hero](Player* player) {
        if (!hero) hero = player;
    });
    const qzVec3 old = GetPosition();
    if (hero && camera) {
        const qzVec3 at = hero->GetPosition();
        const qzBox room = camera->GetBoundsAt(at, false);
        // Looking for ground from beside the hero, toward the room's middle.
        if (room.m_centre.x > at.x) FaceRight();
        else FaceLeft();
        // With no ground found he aims at a point 8.0 above the hero and comes down from there.
        if (!PlaceOnGround(at, fromBelow)) m_target = qzVec3(at.x, at.y + kLuanReentryAbove, old.z);
        // With an empty filter he passes through the level's floor on the way in. OnStateExit
        // restores the filter.
        if (m_body) m_body->SetFilter(0, 0);
        if (!camera->IsPointInView(old, kLuanReentryMargin)) {
            const float side = old.x < m_target.x ? kLuanReentryMargin : -kLuanReentryMargin;
            const float y = fromBelow ? room.m_centre.y - room.m_halfExtents.y - kLuanReentryBeyond
                                      : room.m_centre.y + room.m_halfExtents.y + kLuanReentryBeyond;
            SetPosition(qzVec3(m_target.x + side, y, old.z));
        }
    } else if (m_body) {
        m_body->SetFilter(0, 0);
    }
    SetGravity(kReentryGravity);
    const qzVec3 from = GetPosition();
    const qzVec3 to = m_target + qzVec3(0.0f, m_footOffset + kLuanFeetClear, 0.0f);
    // A target about level with him or below would give too flat an arc, so the jump from below
    // gets extra height.
    const float extra = fromBelow && (std::fabs(to.y - from.y) < kLuanTile || to.y < from.y) ? kLuanFlatJump : 0.0f;
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(from, to, kReentryGravity, extra, true);
    SetVelocity(v.x, v.y);
    PlayAnim(fromBelow ? "jumpRise" : "jumpFall", -1);
    LuanFace(this, to.x - from.x);
    // A wall spot from the old room no longer applies.
    m_targetActive = m_wallJump = false;
}

void LuanNPC::OnStateEnter() {
    // Each state starts with an empty defence mask; the wall states set theirs again further down.
    m_core.SetDefenseMask(0);
    switch (GetState()) {
        case kStateIdle:
            PlayAnim("idle", -1);
            SetVelocityX(0.0f);
            SetGravity(kGravity);
            m_pause = qzRandomRange(0.2f, 0.5f);
            break;
        case kStateRun:
            PlayAnim("run", -1);
            SetGravity(kGravity);
            break;
        case kStateReenterBelow: StartReentry(true); break;
        case kStateReenterAbove: StartReentry(false); break;
        case kStateJump: {
            PlayAnim("jumpRise", -1);
            // The launch below is solved for this same gravity. Fall picks it by the same test, so
            // the arc is not bent halfway.
            const float g = m_targetActive ? kTargetGravity : kGravity;
            SetGravity(g);
            const qzVec3 from = GetPosition();
            // A wall spot is aimed at directly, while a ground point is raised so that his centre,
            // not his feet, is what arrives there.
            const qzVec3 to = m_targetActive ? m_targets[size_t(m_activeTarget)].at
                                             : m_target + qzVec3(0.0f, m_footOffset + kLuanFeetClear, 0.0f);
            LuanFace(this, to.x - from.x);
            // With less than 1.6 of height difference, or a target below, 20 units are added to
            // the arc; a real climb gets none.
            const float extra = std::fabs(to.y - from.y) < kLuanTile || to.y < from.y ? kLuanFlatJump : 0.0f;
            const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(from, to, g, extra, true);
            SetVelocity(v.x, v.y);
            m_sound.Play(0, kLuanSoundJump);
            // Remembered past the jump: Fall and Grab treat a flight to the wall differently from
            // a plain drop.
            m_wallJump = m_targetActive;
            break;
        }
        case kStateFall:
            PlayAnim("jumpFall", -1);
            SetGravity(m_targetActive ? kTargetGravity : kGravity);
            break;
        case kStateGrab:
            SnapToTarget();
            m_core.SetDefenseMask(kWallDefenceMask);
            m_sound.Play(0, kLuanSoundGrab);
            FaceAsTargetSays();
            // After a wall jump "wallGrabJump" may still be playing, so OnStateUpdate starts the
            // intro when that has ended.
            if (!m_wallJump) PlayAnim("wallGrabIntro", 1);
            break;
        case kStateHang:
            PlayAnim("wallGrabIdle", -1);
            SnapToTarget();
            m_core.SetDefenseMask(kWallDefenceMask);
            break;
        case kStateKnockedOff:
            PlayAnim("wallGrabOutro", 1);
            m_sound.Play(0, kLuanSoundKnock);
            SnapToTarget();
            FaceAsTargetSays();
            // Turned away from the wall's facing once that has been applied, so the result does
            // not depend on how he faced before.
            FlipFacing();
            break;
        case kStateLeapOff:
            PlayAnim("wallGrabFlip", 1);
            m_sound.Play(0, kLuanSoundJump);
            FaceAsTargetSays();
            FlipFacing();
            SetGravity(kGravity);
            // Uses ApplyFacing, so it has to follow the flip. Clearing the target after it lets
            // UpdatePrelude choose a spot again once he is grounded.
            SetVelocity(ApplyFacing(kLuanLeapX), kLuanLeapY);
            m_targetActive = m_wallJump = false;
            break;
        case kStateScriptedBackStep:
            PlayAnim("backStep", 1);
            SetPalette(kWatchPalette);
            FaceRight();
            SetVelocityX(0.0f);
            // The step and the depth change are blends from these starting values, computed from
            // the state time.
            m_stepFromX = GetPosition().x;
            m_depthFrom = m_anim ? m_anim->m_localOffset.z : kSpriteDepth;
            m_layerValueFrom = m_anim ? m_anim->GetSprite().m_depthBias : 0.0f;
            break;
        case kStateWatching:
            FaceRight();
            // Straight after the step back he plays the intro and waits a twelfth of a second;
            // coming from another state he starts with a full random pause.
            if (m_stateMachine.GetPreviousState() == kStateScriptedBackStep) {
                PlayAnim("watchingIntro", 1);
                m_watchPause = 1.0f / 12.0f;
            } else {
                PlayAnim("watchingPause", -1);
                m_watchPause = qzRandomRange(3.0f, 8.0f);
            }
            break;
        case kStateBackStep: PlayAnim("backStep", 1); break;
        case kStateGetHit:
            PlayAnim("getHit", 1);
            m_sound.Play(0, kLuanSoundHit);
            // Knocked back and up, out of its own ground onto the level's.
            if (m_body) {
                // Group 0 leaves contacts to the category and mask bits. With no acceleration he
                // flies in a straight line until UpdatePrelude's view shows him near a side.
                m_body->SetGroupIndex(0);
                m_body->SetAcceleration(qzVec3());
                m_body->SetVelocity(-ApplyFacing(kLuanHitBackSpeed), kLuanHitUpSpeed, 0.0f);
            }
            break;
        case kStateHitWall:
            SetVelocity(0.0f, 0.0f);
            PlayAnim("hitWall", 1);
            if (qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr) camera->AddShake(12.0f, 0.4f);
            m_sound.Play(0, kLuanSoundHit);
            m_sound.Play(0, kLuanSoundThud);
            break;
        case kStateSlideDown:
            SetGravity(kGravity);
            // He was thrown backwards, so moving the way he faces takes him away from the side he
            // struck.
            SetVelocityX(ApplyFacing(kLuanSlideSpeed));
            PlayAnim("hitWallFall", 1);
            break;
        case kStateLand:
            SetVelocityX(0.0f);
            PlayAnim("hitWallLand", 1);
            m_sound.Play(0, kLuanSoundThud);
            break;
        case kStateMourn:
            PlayAnim("idle", -1);
            // Lets the mourning animation start once per visit to this state.
            m_mourned = false;
            break;
        case kStateDeath:
            PlayAnim("death", 1);
            SetVelocityX(0.0f);
            SetGravity(kGravity);
            break;
        default: break;
    }
}

void LuanNPC::SetPalette(int32_t index) {
    if (!m_anim) return;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    // Without a palette manager the sprite's palette is cleared.
    m_anim->m_sprite.m_palette = palettes ? palettes->GetPalette(index, true) : nullptr;
}

// Stepping back to watch: 0.64 left over half a second while the sprite goes back to the watching depth.
void LuanNPC::UpdateScriptedBackStep(float stateTime) {
    const float step = std::clamp(stateTime / kScriptedStepTime, 0.0f, 1.0f);
    const float depth = std::clamp(stateTime / kDepthTweenTime, 0.0f, 1.0f);
    const qzVec3 at = GetPosition();
    SetPosition(qzVec3(m_stepFromX - kScriptedStep * step, at.y, at.z));
    SetAnimDepth(m_depthFrom + (kWatchDepth - m_depthFrom) * depth);
    SetLayerValue(m_layerValueFrom + (kWatchLayerValue - m_layerValueFrom) * depth);
    // Changes to "idle" once, after the step's own animation has ended.
    if (m_anim && !m_anim->IsSequence("idle") && AnimEnded("backStep")) {
        SetPalette(kWatchPalette);
        PlayAnim("idle", -1);
    }
    // Waits for the depth change to finish, so that watching starts at its full depth.
    if (m_watchTrigger && stateTime >= kDepthTweenTime) Request(kStateWatching);
}

// Watching: between pauses of 3 to 8 s a look back, a shake of the head or a spell of watching, equally likely.
void LuanNPC::UpdateWatching(float dt) {
    // A finished gesture returns to the looping pause here, while the countdown to the next one
    // goes on.
    if (m_anim && !m_anim->IsSequence("watchingPause") && !m_anim->IsPlaying()) PlayAnim("watchingPause", -1);
    m_watchPause -= dt;
    if (m_watchPause > 0.0f) return;
    m_watchPause = qzRandomRange(3.0f, 8.0f);
    switch (qzRandomRangeInt(0, 2)) {
        case 0: PlayAnim("watchingLookBack", 1); break;
        case 1: PlayAnim("watchingShakeHead", 1); break;
        default: PlayAnim("watching", qzRandomRangeInt(1, 5)); break;
    }
}

// Undoes what a state changed, keyed to the state being left, so that an exit by any route is
// covered.
void LuanNPC::OnStateExit() {
    // The machine already holds the state entered: the one left is its previous state.
    const int32_t state = m_stateMachine.GetPreviousState();
    if (state == kStateWatching) SetPalette(kOwnPalette);
    if (state == kStateReenterBelow || state == kStateReenterAbove) {
        SetGravity(kGravity);
        // Gives back the contacts that StartReentry switched off.
        if (m_body) m_body->SetFilter(kBodyCategory, kBodyMask);
    }
    // The wall spots use another gravity in flight. Grab and Hang are not harmed by this, since
    // SnapToTarget clears gravity on each update.
    if (state == kStateJump || state == kStateFall) SetGravity(kGravity);
    // Running and braking change the animation speed, which would otherwise carry over into the
    // next animation.
    if (m_anim && (state == kStateRun || state == kStateFall)) m_anim->m_speed = 1.0f;
}

// Runs ahead of the state's step, so a spot or state chosen here is already known to it. Scene
// flags are applied first, and a scripted companion leaves before mourning and target choice.
void LuanNPC::UpdatePrelude() {
    if (const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr) m_view = camera->GetViewRect();
    FollowDepthPoints();
    if (m_holdScene) {
        m_runToTarget = m_holdDepth = true;
        m_roam = false;
    }
    if (m_watchTrigger) {
        m_roam = false;
        m_scriptedBackStep = true;
    }
    // Nothing below may take a scripted companion away from his scene.
    if (IsScripted()) return;
    const qzVec3 at = GetPosition();
    const bool grounded = IsGrounded();
    if (grounded && PlayerUtil::GetNearestActivePlayerX(at.x) && PlayerUtil::AreAllPlayersDead()) {
        Request(kStateMourn);
        return;
    }
    if (m_wallJump && m_activeTarget >= 0) {
        // Leaving the depth of the ground it ran on for the wall's as it nears the spot.
        const float t = std::clamp((at.x - (m_targets[size_t(m_activeTarget)].at.x + kDepthPointLead)) / kDepthPointLead,
                                   0.0f, 1.0f);
        float depth = 0.0f, bias = 0.0f;
        const int32_t chosen = m_followLayers ? ChooseDepthPoint(m_depthPoints, at.x) : -1;
        if (chosen >= 0) {
            DepthPoint& point = m_depthPoints[size_t(chosen)];
            if (point.layer == -2) point.layer = StageLayer::Find(GetEnv(), point.layerName, m_spawnPoint);
            StageLayer::GetDepth(GetEnv(), point.layer, &depth, &bias);
        }
        SetAnimDepth(kSpriteDepth + (1.0f - t) * depth);
        SetLayerValue((1.0f - t) * bias);
    }
    // A new spot is taken only with his feet on the ground and himself in view, and not while
    // another is active.
    if (!m_targetActive && grounded && LuanInBox(m_view, at)) {
        if (const Player* hero = PlayerUtil::GetNearestActivePlayerX(at.x)) {
            const int32_t chosen = ChooseTarget(m_targets, hero->GetPosition().x, m_view);
            if (chosen >= 0) {
                m_activeTarget = chosen;
                m_targetActive = true;
                m_wallJump = false;
            }
        }
    }
    // Renewed on each update because ScanGroundAhead and the run may have put another point into
    // m_target.
    if (m_targetActive) m_target = m_targets[size_t(m_activeTarget)].at;
}

void LuanNPC::UpdateIdle() {
    if (!IsGrounded() && m_updates >= kLuanFirstUpdates) {
        Request(kStateFall);
        return;
    }
    if (IsScripted() && m_scriptedBackStep) {
        Request(kStateScriptedBackStep);
        return;
    }
    // A wall spot comes before the pause and the distance rules.
    if (m_targetActive) {
        Request(kStateRun);
        return;
    }
    if (IsScripted()) return;  // a scene keeps it where it stopped
    const Player* hero = PlayerUtil::GetNearestActivePlayerX(GetPosition().x);
    if (!hero) return;
    const float dx = hero->GetPosition().x - GetPosition().x;
    // Within 0.4 he keeps his facing, so he does not flicker while the hero stands on him.
    if (std::fabs(dx) > 0.4f) FaceDirection(dx);
    m_pause -= m_frameDt;
    const float distance = std::fabs(dx);
    // He stays while the pause lasts or the hero is near, but a hero beyond kStayFar sets him off
    // at once.
    if ((m_pause > 0.0f || distance < kStayNear) && distance <= kStayFar) return;
    ChooseFollowOffset(hero->GetPosition().x);
    LuanFace(this, m_target.x - GetPosition().x);
    m_retargetTimer = qzRandomRange(2.0f, 3.0f);
    const qzVec3 mark = m_target;
    // Results of 2 and more are gaps. A step does not hold him back, since UpdateRun jumps it.
    if (ScanGroundAhead() >= 2) return;  // no ground ahead: it waits
    // The scan may have replaced m_target with a step, so the chosen mark is put back.
    m_target = mark;
    Request(kStateRun);
}

void LuanNPC::UpdateScriptedRun(float dt) {
    const qzVec3 at = GetPosition();
    const float dx = m_target.x - at.x;
    const float step = m_runSpeed * dt;
    // Arriving means within one update's step or kArriveRange, whichever is larger. Snapping to
    // the mark then keeps a fast run from overshooting and turning back and forth.
    if (std::fabs(dx) <= std::fmax(step, kArriveRange)) {
        SetPosition(qzVec3(m_target.x, at.y, at.z));
        SetVelocityX(0.0f);
        m_arrival = 1;
        m_move = false;
        Request(kStateIdle);
        return;
    }
    if (dx < 0.0f) FaceLeft();
    else FaceRight();
    Walk(dx < 0.0f ? -m_runSpeed : m_runSpeed, dt);
}

// Follows either the hero at the kept offset or an active wall spot. The checks go from losing the
// ground, to the jump at the wall, to steps on the way, to braking, and only what is left sets a
// running speed.
void LuanNPC::UpdateRun(float dt) {
    const qzVec3 at = GetPosition();
    const Player* hero = PlayerUtil::GetNearestActivePlayerX(at.x);
    if (!m_targetActive) {
        if (!hero) {
            Request(kStateIdle);
            return;
        }
        const float heroX = hero->GetPosition().x;
        m_retargetTimer -= dt;
        // A new offset is drawn every 2 to 3 seconds, or early if the mark lies more than
        // kStayNear from the hero.
        if (m_retargetTimer <= 0.0f || std::fabs(m_target.x - heroX) > kStayNear) {
            ChooseFollowOffset(heroX);
            m_retargetTimer = qzRandomRange(2.0f, 3.0f);
        }
        // The mark moves with the hero between draws and keeps the companion's own height.
        m_target = qzVec3(heroX + m_followOffset, at.y, at.z);
    }
    const float dx = m_target.x - at.x;
    const float distance = std::fabs(dx);
    if (distance > 0.01f) LuanFace(this, dx);
    if (!IsGrounded()) {
        Request(kStateFall);
        return;
    }
    if (m_targetActive && std::sqrt(LuanDistanceSq(at, m_target)) < kJumpRange) {
        Request(kStateJump);
        return;
    }
    if (distance >= kArriveRadius) {
        // Up or down a step that lies before its mark.
        const qzVec3 mark = m_target;
        // A step counts only if it lies no farther than the mark. In that case m_target is left on
        // the step for the jump to aim at.
        if (ScanGroundAhead() == 1 && std::fabs(m_target.x - at.x) <= distance) {
            Request(kStateJump);
            return;
        }
        m_target = mark;
    }
    if (distance < kArriveRadius) {
        Brake(dt);
        // Ends at nearly no speed or within 0.2 of the mark, so a slow approach does not drag on.
        if (std::fabs(GetVelocityX()) < 0.2f || distance < 0.2f) Request(kStateIdle);
        return;
    }
    float speed = m_runSpeed, animSpeed = 1.0f;
    if (m_targetActive) {
        // He speeds up with distance to the wall, up to 19.2 units. At 9.6 with a runScale of 1
        // the factor is 0.5 * 0.5 + 1.5 = 1.75 and the animation runs at 1.4.
        const float t = std::clamp(distance / 19.2f, 0.0f, 1.0f);
        speed = m_runSpeed * (m_targets[size_t(m_activeTarget)].runScale * t * 0.5f + 1.5f);
        animSpeed = 0.4f * t + 1.2f;
    } else if (distance > 9.6f) {
        // Beyond 9.6 units he hurries to catch up, reaching one and a half times his speed at
        // 19.2. At 14.4 the factor is 1.25 and the animation speed 1.1.
        const float t = std::clamp((distance - 9.6f) / 9.6f, 0.0f, 1.0f);
        speed = m_runSpeed * (0.5f * t + 1.0f);
        animSpeed = 0.2f * t + 1.0f;
    }
    if (m_anim) m_anim->m_speed = animSpeed;
    Walk(dx < 0.0f ? -speed : speed, dt);
}

void LuanNPC::OnStateUpdate() {
    UpdatePrelude();
    const float dt = m_frameDt;
    const float stateTime = m_stateMachine.GetStateTime();
    const qzVec3 at = GetPosition();
    // Without an active target the huge distance fails the nearness tests below.
    const float targetDistanceSq = m_targetActive ? LuanDistanceSq(at, m_targets[size_t(m_activeTarget)].at) : 1.0e9f;
    switch (GetState()) {
        case kStateIdle: UpdateIdle(); break;
        case kStateRun:
            if (IsScripted()) {
                if (m_runToTarget) UpdateScriptedRun(dt);
            } else {
                UpdateRun(dt);
            }
            break;
        case kStateJump:
            // Within 1 unit of the spot he already reaches for the wall and takes on the wall's
            // defence mask. The sequence test keeps the animation from restarting.
            if (m_targetActive && targetDistanceSq < 1.0f && m_anim && !m_anim->IsSequence("wallGrabJump")) {
                m_core.SetDefenseMask(kWallDefenceMask);
                PlayAnim("wallGrabJump", 1);
            }
            if (m_targetActive && targetDistanceSq < 0.2f) Request(kStateGrab);
            else if (GetVelocityY() <= 0.0f) Request(kStateFall);
            break;
        case kStateFall:
            if (m_wallJump && m_targetActive) {
                if (targetDistanceSq < 20.0f && m_anim && !m_anim->IsSequence("wallGrabJump")) PlayAnim("wallGrabJump", 1);
                // The grab range is wider here than in the rising jump, 1 unit against about 0.45.
                if (targetDistanceSq < 1.0f) {
                    Request(kStateGrab);
                    break;
                }
            }
            if (std::fabs(m_target.x - at.x) < kArriveRadius) Brake(dt);
            // Moving upward while still touching ground is not a landing.
            if (IsGrounded() && GetVelocityY() <= 0.0f) {
                const Player* hero = PlayerUtil::GetNearestActivePlayerX(at.x);
                const bool heroNear = hero && std::fabs(hero->GetPosition().x - at.x) <= kFollowFar;
                // He stands only if the hero is near and he has almost stopped; otherwise he runs
                // on without a pause.
                Request(heroNear && std::fabs(GetVelocityX()) < 0.5f ? kStateIdle : kStateRun);
            }
            break;
        case kStateGrab:
            SnapToTarget();
            if (m_wallJump) {
                if (AnimEnded("wallGrabJump")) {
                    PlayAnim("wallGrabIntro", 1);
                    // Ends the jump part of the grab. Later updates go past this block to the
                    // intro.
                    m_wallJump = false;
                }
                break;
            }
            if (m_anim && m_anim->IsSequence("wallGrabIntro")) {
                // The sprite's extra depth fades over 0.3 s: at 0.15 s half of the 8 is left, so
                // 4.
                SetLayerValue((1.0f - std::clamp(m_anim->GetSequenceTime() / 0.3f, 0.0f, 1.0f)) * kLuanWallBias);
            }
            if (AnimEnded("wallGrabIntro")) Request(kStateHang);
            break;
        case kStateHang: {
            SnapToTarget();
            if (m_stateMachine.m_prevState != kStateKnockedOff) {
                SetLayerValue((1.0f - std::clamp(2.0f * stateTime, 0.0f, 1.0f)) * kLuanWallBias);
            }
            FaceAsTargetSays();
            // Indexed without a range test: the wall states must be entered with m_activeTarget
            // set.
            const TargetPoint& target = m_targets[size_t(m_activeTarget)];
            const Player* hero = PlayerUtil::GetNearestActivePlayerX(at.x);
            // With no hero the distance is huge, so he leaves the wall.
            const float dx = hero ? hero->GetPosition().x - target.at.x : 1.0e9f;
            // Leaving needs more distance than choosing did. With a left range of 8 and a leave of
            // 1.6 he comes when the hero is within 8 and goes when the hero is 9.6 away, so he
            // does not hop on and off at the edge.
            const bool heroNear = dx > -(target.left + target.leave) && dx < target.right + target.leave;
            if (!LuanInBox(m_view, target.at) || !heroNear) Request(kStateLeapOff);
            break;
        }
        case kStateKnockedOff:
            SnapToTarget();
            if (AnimEnded("wallGrabOutro")) {
                // A spot marked NOEXIT takes him back to hanging; the others let him leap away.
                Request(m_targets[size_t(m_activeTarget)].noExit ? kStateHang : kStateLeapOff);
            }
            break;
        case kStateLeapOff:
            // The first tenth of a second is left out, so contact at the take-off does not count
            // as a landing.
            if (stateTime > 0.1f && IsGrounded()) Request(kStateIdle);
            break;
        case kStateReenterBelow:
            // The way up ends at the top of the arc, and the change of state restores the contacts
            // he needs to land.
            if (GetVelocityY() <= 0.0f) Request(kStateFall);
            break;
        case kStateReenterAbove: {
            const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr;
            // Coming from above he passes through the level until he is no longer above the view.
            // With no camera he falls at once.
            if (!camera || !camera->IsAboveView(at, kLuanAboveViewMargin, 1.0f)) Request(kStateFall);
            break;
        }
        case kStateScriptedBackStep: UpdateScriptedBackStep(stateTime); break;
        case kStateWatching: UpdateWatching(dt); break;
        // Twice kBackStep a second for half a second moves him kBackStep in all.
        case kStateBackStep:
            // A step away from where it faces, then it stands.
            if (stateTime < 0.5f) Walk(-ApplyFacing(kBackStep * 2.0f), dt);
            else Request(kStateIdle);
            break;
        case kStateGetHit:
        case kStateHitWall: {
            // The limit shrinks with the time scale: at a scale of 0.5 normal speed returns after
            // 0.35 of state time.
            tqEnv* env = static_cast<tqEnv*>(GetEnv());
            // The strike's slow motion ends with the blow.
            if (env && env->m_timeScale != 1.0f && stateTime > 0.7f * env->m_timeScale) env->m_timeScale = 1.0f;
            if (GetState() == kStateHitWall) {
                if (stateTime > 0.5f) Request(kStateSlideDown);
            } else if (at.x <= m_view.GetMin().x + kLuanWallMargin || at.x >= m_view.GetMax().x - kLuanWallMargin) {
                // Either side of the view serves as the wall, 1.6 before its edge.
                Request(kStateHitWall);
            }
            break;
        }
        case kStateSlideDown:
            // A short wait, so that ground touched as the slide begins does not end it.
            if (stateTime > 0.1f && IsGrounded()) Request(kStateLand);
            break;
        case kStateMourn: {
            SetVelocityX(0.0f);
            if (!m_mourned && stateTime >= kMournDelay) {
                m_mourned = true;
                if (const Player* hero = PlayerUtil::GetNearestActivePlayerX(at.x)) LuanFace(this, hero->GetPosition().x - at.x);
                PlayAnim("mourn", 1);
            }
            // A hero back alive ends the mourning, whether or not the animation has started.
            if (!PlayerUtil::AreAllPlayersDead()) Request(kStateIdle);
            break;
        }
        default: break;
    }
    // Counts updates in all states; UpdateIdle compares it with kLuanFirstUpdates.
    ++m_updates;
}
