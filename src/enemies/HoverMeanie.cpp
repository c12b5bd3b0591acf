/*
 * Runs a bodiless flyer that blows or sucks at players with a box of wind, in one of two cycles.
 * The swooping kind goes from Waiting through SwoopIn, Gust and Retreat to Gone, and from there
 * back to Waiting or to removal; the roaming kinds alternate between Roam and Gust. m_direction
 * ties the wind together: ComputeWindArea turns it into a box, and the wind source, the particle
 * effect and BlowTest work from that box. It has to hold one of the four real directions when Gust
 * begins, because the area, the wind and the effect are set from it on entry.
 */
#include "enemies/HoverMeanie.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "combat/AnimEffect.h"
#include "combat/ParticleSpawn.h"
#include "enemies/EnemyTiles.h"
#include "media/PaletteManager.h"
#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHomeRise = 2.0f;
const qzVec3 kSpriteOffset(0.0f, -0.4f, -0.5f);
constexpr float kHealth = 2.0f, kTouchDamage = 2.0f;
constexpr float kKnockbackDelay = 0.5f;
constexpr float kTrackRange = 4.0f;
constexpr float kRightBoxBelow = 1.25f, kRightBoxAbove = 0.25f;
constexpr float kLeftBoxBelow = 1.5f, kLeftBoxAbove = 0.5f;
constexpr float kSwoopHeight = 15.0f, kSwoopSide = 2.0f, kRetreatAbove = 5.0f, kRetreatSide = 16.0f;
constexpr float kSwoopTime = 0.6f, kRetreatTime = 0.7f;
constexpr uint32_t kTweenQuadOut = 1;
const qzVec3 kWindEffectOffset(0.0f, 0.0f, -1.1f);
constexpr float kEmissionShare = 0.6f;
constexpr float kBlowProbe = 1.6f;
// The goal rate and both shares are per frame at 60 frames a second; Move scales them by 60 and
// the frame time.
constexpr float kTrackGoalRate = 0.025f, kSteerShare = 0.1f, kCoastShare = 0.08f, kFrameRate = 60.0f;
constexpr float kTrackHold = 1.5f, kTrackRetarget = 2.75f;
constexpr float kOffsetMinX = 3.2f, kOffsetMaxX = 4.4f, kOffsetMinY = 2.8f, kOffsetMaxY = 4.4f;
constexpr float kPoofBelow = 1.2f, kPoofAbove = 0.4f;
constexpr int32_t kHoverMeanieKindBounce = 4;
constexpr uint32_t kHoverMeanieResponseHit = 1, kHoverMeanieResponseBounce = 65;

float Key(const qzSpawnPoint* point, const char* key, float fallback) {
    const char* text = point ? point->GetProperty(key) : nullptr;
    return text ? float(std::atof(text)) : fallback;
}

bool Has(const qzSpawnPoint* point, const char* key) { return point && point->GetProperty(key) != nullptr; }

qzVec3 DirectionVector(uint8_t direction) {
    switch (direction) {
        case HoverMeanie::kDirUp: return qzVec3(0.0f, 1.0f, 0.0f);
        case HoverMeanie::kDirRight: return qzVec3(1.0f, 0.0f, 0.0f);
        case HoverMeanie::kDirDown: return qzVec3(0.0f, -1.0f, 0.0f);
        case HoverMeanie::kDirLeft: return qzVec3(-1.0f, 0.0f, 0.0f);
        default: return qzVec3();
    }
}
}  // namespace

HoverMeanie::HoverMeanie(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("HoverMeanie", env, spawnPoint, position, scale) {
    m_stateMachine.RequestState(kStateWaiting);
    m_tweenX.m_change = m_tweenY.m_change = 1.0f;  // shares of the way, 0 to 1
    m_palette = kPaletteSwoop;
    AddWorldAnim(kBank, kSpriteOffset.z);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->Play("swoopDown", -1, 1.0f);
    m_pAnim->SetVisible(false);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.GetAttackHitInfo().desc.damage = kTouchDamage;
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagNoDeathEffect;

    m_windSource.m_maxSpeed = Key(spawnPoint, "VELCAP", m_windSource.m_maxSpeed);
    m_windSource.m_strength = kWindStrength;
    // The wind joins the source list when its first gust gives it an area (a source without one would blow
    // on whatever stands at the world origin).
    AddComponent(&m_windSource, false);

    m_placedFacingRight = scale.x >= 0.0f;
    m_respawn = Has(spawnPoint, "RESPAWN");
    m_fromBelow = Has(spawnPoint, "BOTTOM");
    m_triggerRangeX = Key(spawnPoint, "TRIGGER_RANGE_X", m_triggerRangeX);
    m_triggerRangeY = Key(spawnPoint, "TRIGGER_RANGE_Y", m_triggerRangeY);
    if (Has(spawnPoint, "DISTANCE")) m_distance = Key(spawnPoint, "DISTANCE", 0.0f) * kTileSize;
    bool directionSet = false;
    // Any value but STRAIGHT or TRACK, or none at all, leaves the Waiting state requested above in
    // place.
    if (const char* behaviour = spawnPoint ? spawnPoint->GetProperty("BEHAVIOR") : nullptr) {
        if (std::strcmp(behaviour, "STRAIGHT") == 0 || std::strcmp(behaviour, "TRACK") == 0) {
            m_behaviour = std::strcmp(behaviour, "TRACK") == 0 ? kBehaviourTrack : kBehaviourStraight;
            m_stateMachine.RequestState(kStateRoam);
            m_palette = kPaletteRoam;
            if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
                m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteRoam, true);
            }
            if (m_behaviour == kBehaviourTrack) {
                m_enemyFlags |= kFlagKnockback;
                m_direction = kDirEitherX;
                directionSet = true;
            }
        }
    }
    m_suck = Has(spawnPoint, "SUCK");
    if (!directionSet) {
        // Facing and wind are opposite here: a meanie placed facing right blows left and watches
        // its left side. At x 20 with a range of 10 its zone runs from 10 to 20.
        m_direction = m_placedFacingRight ? kDirLeft : kDirRight;
        m_triggerX = m_placedFacingRight ? position.x - m_triggerRangeX : position.x + m_triggerRangeX;
    }
    // Each key found overwrites the one before, so the last in the table wins: LEFT together with
    // ANY gives ANY. The keys also override the direction TRACK chose.
    const struct {
        const char* key;
        uint8_t direction;
    } kDirectionKeys[] = {{"UP", kDirUp}, {"DOWN", kDirDown}, {"LEFT", kDirLeft}, {"RIGHT", kDirRight}, {"ANY", kDirAny}, {"XDIR", kDirEitherX}};
    for (const auto& entry : kDirectionKeys) {
        if (Has(spawnPoint, entry.key)) m_direction = entry.direction;
    }
    m_moveDuringWind = Has(spawnPoint, "MOVEDURINGWIND");
    m_idleTime = Key(spawnPoint, "IDLE", m_idleTime);
    m_velocity.y = Key(spawnPoint, "VEL_Y", 0.0f);
    m_velocity.x = Key(spawnPoint, "VEL_X", 0.0f);
    m_cooldown = Key(spawnPoint, "COOLDOWN", m_cooldown);
    // BlowTest later puts the direction it picked into m_direction; this copy still tells whether
    // it may choose again.
    m_startDirection = m_direction;

    m_home = position + qzVec3(0.0f, kHomeRise, 0.0f);
    SetPosition(m_home);
    // Tested after SetPosition because the zone is measured from the current position. With a
    // player already inside, the swoop starts without waiting.
    if (m_behaviour == kBehaviourSwoop && IsPlayerInTriggerZone()) m_stateMachine.RequestState(kStateSwoopIn);
    m_respawnTimer = 0.4f;
    m_trackTimer = 0.0f;
    m_trackOffset = qzVec3(qzRandomRange(-kTrackRange, kTrackRange), qzRandomRange(-kTrackRange, kTrackRange), 0.0f);
    m_knockback.m_pEnv = env;
    m_knockback.m_delay = kKnockbackDelay;
    AddComponent(&m_knockback, false);
    SetupWindHalfSize();
    CreateCharacter();
    if (spawnPoint) {
        PathMotionDefaults defaults;
        defaults.type = PathMotionComponent::kType_Reverse;
        m_pPath = new PathMotionComponent(this, defaults);
        AddComponent(m_pPath, true);
    }
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
}

// These components are members registered without ownership. Members are destroyed before the base
// destructor runs, so they are taken off the component list first.
HoverMeanie::~HoverMeanie() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_windSource);
}

// Swaps the sides for a wind set to blow sideways. ANY and XDIR keep the size unswapped, as their
// direction is not settled yet.
void HoverMeanie::SetupWindHalfSize() {
    if (m_direction == kDirRight || m_direction == kDirLeft) m_halfSize = qzVec3(std::fabs(m_halfSize.y), std::fabs(m_halfSize.x), 0.0f);
}

// The zone lies on one side only: it includes the meanie's own x and excludes the far end. Without
// a player the answer is false.
bool HoverMeanie::IsPlayerInTriggerZone() {
    if (!GetNearestPlayer() || !IsNearestPlayerWithinY(m_triggerRangeY)) return false;
    qzVec3 player;
    NearestPlayerPosition(player);
    const float x = GetPosition().x;
    if (m_placedFacingRight) return m_triggerX < player.x && player.x <= x;
    return x <= player.x && player.x < m_triggerX;
}

// The box reaches m_distance beyond the half size on the blowing side. For Up at the origin, with
// half sizes 2 and 3 and a distance of 10, it spans x -2 to 2 and y -3 to 13. The sideways boxes
// start at the meanie's own x and reach further below it than above. A direction that is not
// settled gives an empty box at its position.
void HoverMeanie::ComputeWindArea(qzBox& out) const {
    const qzVec3 p = GetPosition();
    const float a = std::fabs(m_halfSize.x), c = std::fabs(m_halfSize.y), d = m_distance;
    qzVec3 low = p, high = p;
    switch (m_direction) {
        case kDirUp:
            low = qzVec3(p.x - a, p.y - c, 0.0f);
            high = qzVec3(p.x + a, p.y + c + d, 0.0f);
            break;
        case kDirRight:
            low = qzVec3(p.x, p.y - c - kRightBoxBelow, 0.0f);
            high = qzVec3(p.x + a + d, p.y + c + kRightBoxAbove, 0.0f);
            break;
        case kDirDown:
            low = qzVec3(p.x - a, p.y - c - d, 0.0f);
            high = qzVec3(p.x + a, p.y + c, 0.0f);
            break;
        case kDirLeft:
            low = qzVec3(p.x - c - d, p.y - kLeftBoxBelow * a, 0.0f);
            high = qzVec3(p.x, p.y + kLeftBoxAbove * a, 0.0f);
            break;
        default: break;
    }
    out.FromCorners(low, high);
}

// Signed distance from the meanie to the far end of the box: positive for Up and Right, negative
// for Down and Left. For a sucking meanie with the flag set, it is the whole length of the box
// with the sign reversed. A Right box from x 0 to 10, with the meanie at 0, gives 10, or -10 in
// that case.
float HoverMeanie::GetWindLength(bool flag) const {
    if (m_direction > kDirLeft) return 0.0f;
    qzBox box;
    ComputeWindArea(box);
    const qzVec3 p = GetPosition();
    const qzVec3& c = box.m_centre;
    const qzVec3& h = box.m_halfExtents;
    if (m_suck && flag) {
        switch (m_direction) {
            case kDirUp: return -2.0f * h.y;
            case kDirRight: return -2.0f * h.x;
            case kDirDown: return 2.0f * h.y;
            default: return 2.0f * h.x;
        }
    }
    switch (m_direction) {
        case kDirUp: return c.y + h.y - p.y;
        case kDirRight: return c.x + h.x - p.x;
        case kDirDown: return c.y - h.y - p.y;
        default: return c.x - h.x - p.x;
    }
}

// Sucking moves the air toward the meanie, against the side its box lies on. Opposites are two
// apart among the four real directions, so adding 2 modulo 4 reverses them.
uint8_t HoverMeanie::BlowDirection() const {
    if (!m_suck || m_direction > kDirLeft) return m_direction;
    return uint8_t((m_direction + 2) % 4);
}

void HoverMeanie::SetWindArea() {
    qzBox box;
    ComputeWindArea(box);
    m_windSource.SetArea(box);
}

void HoverMeanie::SetWindDirection() {
    const uint8_t blow = BlowDirection();
    if (blow <= kDirLeft) m_windSource.m_direction = DirectionVector(blow);
}

void HoverMeanie::StartWindEffect() {
    // Created at the first gust and kept; later gusts only resume it. Without an effect the wind
    // still blows.
    if (!m_pWindEffect) {
        m_pWindEffect = ParticleSpawn::PickupSparkle(m_env, 0.0f, 0.0f);
        if (!m_pWindEffect) return;
        m_pWindEffect->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        AddComponent(m_pWindEffect, true);
    }
    qzVec3 offset = kWindEffectOffset;
    if (m_suck) {
        // At the far edge of the area: the wind blows from there toward the meanie.
        const float sign = m_direction == kDirUp || m_direction == kDirRight ? -1.0f : 1.0f;
        // The source's direction already points back at the meanie, so the sign has to undo that.
        // Sucking on the right with a box 10 long, (-1, 0) times 10 times -1 gives (10, 0), the
        // right-hand end.
        const qzVec3 along = m_windSource.m_direction * (GetWindLength(false) * sign);
        offset = qzVec3(along.x, along.y, kWindEffectOffset.z);
    }
    m_pWindEffect->StoreOffset(offset);
    m_pWindEffect->ResumeEmission();
    m_pWindEffect->SyncFromParent(qzRenderComponent::kSync_Position, &m_transform);
    const qzVec3 v = m_windSource.m_direction * (m_windSource.m_maxSpeed * kEmissionShare);
    ParticleSpawn::SetEmissionDirection(m_pWindEffect, v.x, v.y, v.z, BlowDirection(), GetWindLength(true));
}

void HoverMeanie::StopWindEffect() {
    if (m_pWindEffect) m_pWindEffect->StopEmission();
}

// Both masks change together: at 0 a hidden meanie neither hurts by touch nor can be hit.
void HoverMeanie::SetMasks(bool on) {
    m_combat.SetAttackMask(on ? 1 : 0);
    m_combat.SetDefenseMask(on ? 2 : 0);
}

void HoverMeanie::PlaceAtHome() { SetPosition(m_home); }

void HoverMeanie::FaceAsPlaced() {
    if (m_placedFacingRight) FaceRight();
    else FaceLeft();
}

// Size and sign are drawn separately, so the goal lies diagonally off the player in one of four
// quarters, at least 3.2 to the side and 2.8 above or below.
void HoverMeanie::NewTrackOffset() {
    m_trackOffset.x = qzRandomRange(kOffsetMinX, kOffsetMaxX);
    m_trackOffset.y = qzRandomRange(kOffsetMinY, kOffsetMaxY);
    m_trackOffset.z = 0.0f;
    if (qzRandomInt() % 2 == 0) m_trackOffset.x = -m_trackOffset.x;
    if (qzRandomInt() % 2 == 0) m_trackOffset.y = -m_trackOffset.y;
}

void HoverMeanie::Move() {
    const float dt = m_frameDt;
    qzVec3 at = GetPosition();
    // A followed path owns the movement; then only the knockback is added below.
    const bool onPath = m_pPath && m_pPath->m_follower;
    if (!onPath) {
        // A tracking meanie that may not move in its gust keeps its velocity and timer untouched
        // and goes on from them afterwards.
        const bool held = GetState() == kStateGust && !m_moveDuringWind;
        if (m_behaviour == kBehaviourTrack && !held) {
            qzVec3 steer;
            if (m_trackTimer < kTrackHold && GetNearestPlayer()) {
                qzVec3 player;
                NearestPlayerPosition(player);
                const qzVec3 goal = player + m_trackOffset;
                // The velocity is drawn toward 1.5 times the distance to the goal. From rest and 4
                // units away the wanted speed is 6, and one frame of 1/60 s adds a tenth of it,
                // 0.6.
                steer = (m_velocity - (goal - at) * (kTrackGoalRate * kFrameRate)) * kSteerShare;
            } else {
                // From 1.5 s on, or with no player, it coasts and loses 8 percent of its speed per
                // 1/60 s; after 2.75 s a new offset starts the next chase.
                steer = m_velocity * kCoastShare;
            }
            m_velocity -= steer * (kFrameRate * dt);
            if (m_trackTimer > kTrackRetarget) {
                NewTrackOffset();
                m_trackTimer = 0.0f;
            }
            at += m_velocity * dt;
            m_trackTimer += dt;
        } else if (m_behaviour != kBehaviourTrack) {
            at += m_velocity * dt;
        }
    }
    at.x += m_knockback.m_velocity * dt;
    SetPosition(at);
}

bool HoverMeanie::BlowTest() {
    if (!GetNearestPlayer()) return false;
    qzVec3 player;
    NearestPlayerPosition(player);
    qzBox probe;
    probe.m_centre = player;
    probe.m_halfExtents = qzVec3(kBlowProbe, kBlowProbe, kBlowProbe);
    const uint8_t keep = m_direction;
    // ComputeWindArea reads m_direction, so each trial writes it there. The first direction that
    // reaches the player stays for the gust; if none does, the old value is put back.
    auto overlaps = [&](uint8_t direction) {
        m_direction = direction;
        qzBox area;
        ComputeWindArea(area);
        return area.Overlaps(probe);
    };
    bool found = false;
    if (m_startDirection == kDirEitherX) {
        found = overlaps(kDirLeft) || overlaps(kDirRight);
    } else if (m_startDirection == kDirAny) {
        for (uint8_t d = kDirUp; d <= kDirLeft && !found; ++d) found = overlaps(d);
    } else {
        found = overlaps(keep);
    }
    if (!found) {
        m_direction = keep;
        return false;
    }
    RequestState(kStateGust);
    return true;
}

uint32_t HoverMeanie::GetHitResponse(const HitInfo& hit) {
    // The base decides only whether the hit counts; the rest of its answer is replaced. Kind 4
    // gets 65, the plain answer 1 with 64 added.
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    return hit.desc.attackKind == kHoverMeanieKindBounce ? kHoverMeanieResponseBounce : kHoverMeanieResponseHit;
}

void HoverMeanie::OnStateEnter() {
    switch (GetState()) {
        case kStateGust:
            m_blowSound.Play(0, kSoundGust);
            m_pAnim->Play("blowHorizontal", -1, 1.0f);
            if (m_direction == kDirUp) {
                m_pAnim->Play("blowUp", -1, 1.0f);
            } else if (m_direction == kDirDown) {
                m_pAnim->Play("blowUp", -1, 1.0f);
                // The upward animation is turned upside down to blow downward; Retreat and Roam
                // have to turn it back.
                m_transform.m_scale.y = -1.0f;
                m_transform.m_scale.z = 1.0f;
            } else if (m_direction == kDirLeft) {
                FaceRight();
            } else if (m_direction == kDirRight) {
                FaceLeft();
            }
            // The order counts: the source needs its area before it registers, and StartWindEffect
            // reads the direction that SetWindDirection gives the source.
            SetWindArea();
            if (!m_windSource.m_registered) m_windSource.Register();
            SetWindDirection();
            StartWindEffect();
            break;
        case kStateWaiting:
            PlaceAtHome();
            m_pAnim->Play("swoopDown", -1, 1.0f);
            m_pAnim->SetVisible(false);
            SetMasks(false);
            FaceAsPlaced();
            break;
        case kStateSwoopIn: {
            m_pAnim->Play("swoopDown", -1, 1.0f);
            m_pAnim->SetVisible(true);
            SetMasks(true);
            const qzBox view = m_env->m_camera ? m_env->m_camera->GetViewRect() : qzBox();
            if (m_fromBelow) {
                // One view height below the point 15 above home. With a half height of 12 that is
                // 15 - 24, so 9 below home.
                m_offscreen = qzVec3(m_home.x, m_home.y + kSwoopHeight - 2.0f * view.m_halfExtents.y, m_home.z);
            } else {
                const float side = view.m_halfExtents.x + kSwoopSide;
                m_offscreen = qzVec3(view.m_centre.x + (m_placedFacingRight ? side : -side), m_home.y + kSwoopHeight, m_home.z);
            }
            SetPosition(m_offscreen);
            // An even sideways speed with a slowing vertical one bends the approach into a curve;
            // Retreat swaps the two.
            m_tweenX.Init(qzTween::kLinear, kSwoopTime);
            m_tweenY.Init(kTweenQuadOut, kSwoopTime);
            break;
        }
        case kStateRetreat: {
            m_pAnim->Play("retreatUp", -1, 1.0f);
            m_transform.m_scale.y = 1.0f;
            m_transform.m_scale.z = 1.0f;
            StopWindEffect();
            m_windSource.Unregister();
            const qzBox view = m_env->m_camera ? m_env->m_camera->GetViewRect() : qzBox();
            const qzVec3 at = GetPosition();
            if (m_fromBelow) {
                m_offscreen = qzVec3(at.x, view.m_centre.y - view.m_halfExtents.y - kRetreatAbove, at.z);
            } else {
                m_offscreen = qzVec3(at.x + (m_placedFacingRight ? kRetreatSide : -kRetreatSide),
                                     view.m_centre.y + view.m_halfExtents.y + kRetreatAbove, at.z);
            }
            FaceAsPlaced();
            m_tweenX.Init(kTweenQuadOut, kRetreatTime);
            m_tweenY.Init(qzTween::kLinear, kRetreatTime);
            break;
        }
        case kStateRoam:
            m_pAnim->Play("swoopDown", -1, 1.0f);
            m_pAnim->SetVisible(true);
            if (m_direction == kDirDown) m_transform.m_scale.y = 1.0f;
            m_windSource.Unregister();
            StopWindEffect();
            break;
        case kStateGone:
            PlaceAtHome();
            m_pAnim->Play("swoopDown", -1, 1.0f);
            m_pAnim->SetVisible(false);
            SetMasks(false);
            m_respawnTimer = 0.4f;
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            StopWindEffect();
            m_windSource.Unregister();
            // The constructor asked for no death effect from the base; these two stand in for it.
            // They are children of the root entity, so they do not depend on the meanie staying
            // alive.
            for (const qzVec3& offset : {qzVec3(0.0f, -kPoofBelow, 0.0f), qzVec3(0.0f, kPoofAbove, 0.0f)}) {
                qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition() + offset, 0));
            }
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void HoverMeanie::OnStateUpdate() {
    const float dt = m_frameDt;
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateGust:
            SetWindArea();
            if (m_pPath) m_pPath->m_paused = !m_moveDuringWind;
            Move();
            // Set once more after moving, so that the wind does not lag a frame behind the meanie.
            if (m_moveDuringWind) SetWindArea();
            // An idle time of 0 or less sets no time limit on the gust. The state before it tells
            // the two cycles apart.
            if (m_idleTime > 0.0f && t > m_idleTime) {
                RequestState(m_stateMachine.GetPreviousState() == kStateRoam ? kStateRoam : kStateRetreat);
            }
            break;
        case kStateWaiting:
            GetNearestPlayer();
            if (IsPlayerInTriggerZone()) RequestState(kStateSwoopIn);
            break;
        case kStateSwoopIn:
            m_tweenX.Advance(dt);
            m_tweenY.Advance(dt);
            SetPosition(m_offscreen + qzVec3((m_home.x - m_offscreen.x) * m_tweenX.m_value,
                                             (m_home.y - m_offscreen.y) * m_tweenY.m_value, 0.0f));
            if (m_tweenX.m_t >= 1.0f && m_tweenY.IsDone()) RequestState(kStateGust);
            break;
        case kStateRetreat:
            m_tweenX.Advance(dt);
            m_tweenY.Advance(dt);
            SetPosition(m_home + qzVec3((m_offscreen.x - m_home.x) * m_tweenX.m_value,
                                        (m_offscreen.y - m_home.y) * m_tweenY.m_value, 0.0f));
            if (m_tweenX.IsDone() && m_tweenY.IsDone()) RequestState(kStateGone);
            break;
        case kStateRoam:
            if (m_pPath) m_pPath->m_paused = false;
            if (m_behaviour != kBehaviourTrack || t > m_trackDelay) Move();
            FaceNearestPlayer(0.0f);
            // Turned round again to keep the rule used in Gust, where the facing is opposite to
            // the side the wind goes.
            FlipFacing();
            // The cooldown counts only after a gust, so a meanie that has not blown yet may do so
            // at once.
            if (m_stateMachine.GetPreviousState() == kStateGust && t <= m_cooldown) break;
            BlowTest();
            break;
        case kStateGone:
            if (!m_respawn) {
                m_flags |= kEntityFlag_Dead;
            } else {
                m_respawnTimer -= dt;
                if (m_respawnTimer <= 0.0f) RequestState(kStateWaiting);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
