/*
 * Moves a creature that lives in a rotated frame: the sprite's rotation is its orientation, and
 * AttachToSurface derives the travel direction, the surface direction and the pull from that and
 * the facing. Crawling follows the tangent, tests contacts and probes the surface ahead, then
 * turns, snaps on or asks for a glide. A glide makes a quarter turn on entry and the landing adds
 * a second one. After a turn while crawling, AttachToSurface has to run again, or the velocity and
 * pull still belong to the old surface.
 */
#include "enemies/WallCrawler.h"

#include <cmath>
#include <cstdlib>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kCrawlerHalfPi = 1.5707964f;
constexpr float kCrawlerTwoPi = 6.2831855f;
constexpr uint32_t kCrawlerPriority = 6;
constexpr float kCrawlerStartNudge = 0.1f;
constexpr float kCrawlerSnapReach = 0.7f, kCrawlerProbeInset = 0.2f, kCrawlerProbeReach = 0.2f;
constexpr float kCrawlerContactSpeed = 1.0f;
constexpr float kCrawlerStillSpeed = 0.05f;
// These count updates, not seconds. The turn lockout is lowered before it is tested, so a value of
// 2 skips the lost-contact test in the next update and 3, set on entering the crawl, skips it in
// the first two.
constexpr int32_t kCrawlerLockout = 2, kCrawlerEntryLockout = 3, kCrawlerEdgeGrace = 2;

// Turns the vector counterclockwise by theta radians. A quarter turn takes down (0, -1) to (1, 0),
// the right wall, and the direction (1, 0) to (0, 1), up that wall.
qzVec3 CrawlerRotated(const qzVec3& v, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    return qzVec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}
}  // namespace

WallCrawler::WallCrawler(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                         float rotation)
    : Enemy("WallCrawler", env, spawnPoint, position) {
    if (spawnPoint) {
        const auto number = [spawnPoint](const char* key, float& out) {
            const char* text = spawnPoint->GetProperty(key);
            if (text) out = float(std::atof(text));
            return text != nullptr;
        };
        float value = 0.0f;
        // A SPEED of 0 is accepted and gives a crawler that idles in place, while SPEED_FLY and
        // JUMP must be above 0 to replace their defaults.
        if (number("SPEED", value) && value >= 0.0f) m_speed = value;
        if (number("SPEED_FLY", value) && value > 0.0f) m_flySpeed = value;
        if (number("JUMP", value) && value > 0.0f) m_jumpInterval = value;
        number("RANGE", m_range);
        number("COOLDOWN", m_cooldown);
        if (spawnPoint->GetProperty("NO_WALL_SWITCH")) m_wallSwitch = false;
        if (spawnPoint->GetProperty("CRAWL_PLAYER")) m_crawlToPlayer = true;
    }
    m_jumpTimer = m_jumpInterval;
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("crawl", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 2.0f);
    m_pAnim->m_rotation = rotation;
    // Rotation is not among the synced values: the sprite's own rotation holds the orientation,
    // and Turn changes it there.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    }
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 1.0f, kCrawlerPriority);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 3.0f, 2, 1);
    m_combat.SetRotateWithAnim(true);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = OBJECTTYPE_WALL_CRAWLER;
    CreateCharacter();
    m_stateMachine.RequestState(kStateCrawl);
    // Nudged into the floor it stands on, or off any other surface, so that the first snap finds it.
    const bool upright = std::fabs(rotation) < 1e-3f || std::fabs(std::fabs(rotation) - kCrawlerTwoPi) < 1e-3f;
    SetPosition(position + qzVec3(0.0f, upright ? -kCrawlerStartNudge : kCrawlerStartNudge, 0.0f));
}

qzPhysicsCharacter* WallCrawler::Character() const { return m_pBody->AsCharacter(); }

float WallCrawler::Orientation() const { return m_pAnim->m_rotation; }

void WallCrawler::Turn(float angle) { m_pAnim->m_rotation += angle; }

// The frame, travel velocity and pull are renewed even when the snap then finds nothing and
// returns false; just the position is left alone. The caller has to act on that false, which here
// mostly means asking for a glide.
bool WallCrawler::AttachToSurface(bool snap) {
    const float theta = Orientation();
    m_crawlBasis.x = FacingSign();
    m_tangent = CrawlerRotated(m_crawlBasis, theta);
    m_down = CrawlerRotated(m_downBasis, theta);
    qzPhysicsCharacter* body = Character();
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    m_velocity = m_tangent * m_speed;
    body->SetAcceleration(m_down * kSurfacePull);
    if (!snap) return false;
    // The x half extent serves both along and into the surface, on every orientation, so the box
    // is taken to be square.
    const float h = m_pBody->GetHalfExtents().x;
    const qzVec3 p = GetPosition();
    const qzVec3 s = p + m_tangent * (h + kCrawlerSnapReach);
    const qzVec3 e = s + m_down * (h + kCrawlerProbeReach);
    qzRayCastResult ray;
    m_env->m_physicsWorld->RayCast(ray, s, e, kEnemyBodyMask, 0);
    if (!ray.m_hit) return false;
    const qzVec3 hitPoint = s + (e - s) * ray.m_closestFraction;
    // The terms ahead cancel out, leaving a shift along the surface direction by hit distance
    // minus h. With h = 0.5 the ray is 0.7 long: a hit at fraction 0.8 lies 0.56 deep and pulls
    // the body in by 0.06, one at 0.5 lies 0.35 deep and pushes it out by 0.15.
    SetPosition(p + (hitPoint - m_down * h) - s);
    return true;
}

// Picks one contact flag by the vector's direction, y before x. The threshold of 1 drops the tiny
// remainders that rotating by a quarter turn leaves on the other axis; a vector with no component
// beyond it reports no contact.
bool WallCrawler::TouchingToward(const qzVec3& d) const {
    const uint8_t flags = m_pBody->m_touchingFlags;
    if (d.y < -kCrawlerContactSpeed) return (flags & kTouching_Down) != 0;
    if (d.y > kCrawlerContactSpeed) return (flags & kTouching_Up) != 0;
    if (d.x < -kCrawlerContactSpeed) return (flags & kTouching_Left) != 0;
    if (d.x > kCrawlerContactSpeed) return (flags & kTouching_Right) != 0;
    return false;
}

// A glide has no pull, so contact is looked for along its flight velocity; a crawl looks along the
// gravity, which points into the surface it holds.
bool WallCrawler::IsTouchingSurface(bool useVelocity) const {
    return TouchingToward(useVelocity ? m_velocity : Character()->m_gravity);
}

bool WallCrawler::IsBlockedAhead() const { return TouchingToward(m_velocity); }

bool WallCrawler::HasSurfaceAhead() const {
    const float h = m_pBody->GetHalfExtents().x;
    // The ray starts 0.2 inside the front edge and ends 0.2 beyond the underside, so the surface
    // counts as ended while the rear of the body is still on it.
    const qzVec3 s = GetPosition() + m_tangent * (h - kCrawlerProbeInset);
    return m_env->m_physicsWorld->RayCastAny(s, s + m_down * (h + kCrawlerProbeReach), kEnemyBodyMask);
}

bool WallCrawler::IsPlayerInRange() {
    const qzVec3 c = GetPosition();
    Player* hero = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, c, false);
    if (!hero) return false;
    const qzVec3 t = hero->GetPosition();
    const qzVec3 g = Character()->m_gravity;
    // Gravity tells which surface is held: on a floor it points down and the hero must be above,
    // on a right wall the hero must be to the left.
    const bool openSide = (g.x > 1.0f && t.x < c.x) || (g.x < -1.0f && t.x > c.x) || (g.y > 1.0f && t.y < c.y) ||
                          (g.y < -1.0f && t.y > c.y);
    if (!openSide) return false;
    // Distance is measured along the surface alone, with no limit on how far out the hero is. The
    // default range of 2 tiles gives 3.2 units.
    const float along = std::fabs(g.y) > 1.0f ? std::fabs(t.x - c.x) : std::fabs(t.y - c.y);
    return along < m_range * kTile;
}

void WallCrawler::OnBlocked(HitInfo&) { PlayCombatSound(&m_sound, kBlockedSound); }

// Relies on the velocity AttachToSurface has just set to tell which axis the surface runs along; a
// crawler at rest is never turned.
void WallCrawler::TurnTowardNearestPlayer() {
    const Player* hero = GetNearestPlayer();
    if (!hero) return;
    const qzVec3 d = hero->GetPosition() - GetPosition();
    bool turn = false;
    if (std::fabs(m_velocity.x) > kCrawlerStillSpeed) {
        turn = (m_velocity.x < 0.0f && d.x > 0.0f) || (m_velocity.x > 0.0f && d.x < 0.0f);
    } else if (std::fabs(m_velocity.y) > kCrawlerStillSpeed) {
        turn = (m_velocity.y < 0.0f && d.y > 0.0f) || (m_velocity.y > 0.0f && d.y < 0.0f);
    }
    if (turn) {
        FlipFacing();
        AttachToSurface(false);
    }
}

void WallCrawler::OnStateEnter() {
    const float f = FacingSign();
    switch (GetState()) {
        case kStateCrawl: {
            m_pAnim->Play(std::fabs(m_speed) < kCrawlerStillSpeed ? "idle" : "crawl", -1, 1.0f);
            m_combat.SetAttackActive(true);
            m_jumpTimer = m_jumpInterval;
            m_turnLockout = kCrawlerEntryLockout;
            const int32_t previous = m_stateMachine.GetPreviousState();
            // A negative previous state marks the first entry. Coming back from a state other than
            // the glide keeps the old frame and travel velocity.
            if (previous < 0) {
                AttachToSurface(true);
            } else if (previous == kStateGlide) {
                PlayCombatSound(&m_sound, kLandSound);
                Turn(f * kCrawlerHalfPi);
                AttachToSurface(true);
                if (m_crawlToPlayer) TurnTowardNearestPlayer();
            }
            break;
        }
        case kStateGlide: {
            m_crawlBasis.x = f;
            m_pAnim->Play("glide", -1, 1.0f);
            m_velocity = CrawlerRotated(qzVec3(0.0f, 1.0f, 0.0f), Orientation()) * m_flySpeed;
            qzPhysicsCharacter* body = Character();
            body->SetVelocity(m_velocity.x, m_velocity.y, 0.0f);
            body->SetAcceleration(qzVec3());
            PlayCombatSound(&m_sound, kGlideSound);
            // Of the two quarter turns, the one chosen keeps the sprite facing its flight. Leaving
            // a floor facing right, rotation goes from 0 to 90 degrees and reaches 180 on landing,
            // the ceiling. Leaving a right wall at 90, it flies left against its facing, so it
            // goes to 0, flips to face left and lands at -90 on the left wall.
            if (m_velocity.x * f < -1.0f) {
                Turn(-f * kCrawlerHalfPi);
                FlipFacing();
            } else {
                Turn(f * kCrawlerHalfPi);
            }
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void WallCrawler::UpdateCrawl() {
    qzPhysicsCharacter* body = Character();
    body->SetVelocity(m_velocity.x, m_velocity.y, m_velocity.z);
    --m_turnLockout;
    if (IsBlockedAhead()) {
        if (m_wallSwitch) {
            m_turnLockout = kCrawlerLockout;
            // Facing right on a floor, the turn makes the right wall the new down and up the new
            // way ahead. The snap needs that wall to reach h + 0.7 past the body's centre,
            // otherwise the crawler glides off.
            Turn(FacingSign() * kCrawlerHalfPi);
            if (!AttachToSurface(true)) RequestState(kStateGlide);
        } else {
            FlipFacing();
            AttachToSurface(false);
        }
    }
    // A hero triggers a glide just when no JUMP interval is set; with one, the timer below decides
    // alone.
    if (IsPlayerInRange() && m_cooldownTimer <= 0.0f && m_jumpInterval <= 0.0f) {
        m_cooldownTimer = m_cooldown;
        RequestState(kStateGlide);
    } else if (HasSurfaceAhead()) {
        if (!IsTouchingSurface(false) && m_turnLockout <= 0) {
            m_turnLockout = kCrawlerLockout;
            FlipFacing();
            if (!AttachToSurface(true)) RequestState(kStateGlide);
        }
    } else if (m_edgeCounter > 0 || (body->m_velocity.x == 0.0f && body->m_velocity.y == 0.0f)) {
        // The second bare frame: cling ahead if there is anything, else let go.
        m_edgeCounter = 0;
        m_turnLockout = kCrawlerLockout;
        if (!AttachToSurface(true)) RequestState(kStateGlide);
    } else {
        // On the first frame without surface ahead it simply turns back. A body with no velocity,
        // as after a wall turn in this same update, skips this and tries to snap at once.
        FlipFacing();
        AttachToSurface(false);
        // Lowered to 1 at the start of the next update, where it still marks a second bare frame,
        // and to 0 in the one after.
        m_edgeCounter = kCrawlerEdgeGrace;
    }
    const float dt = m_frameDt;
    if (m_cooldownTimer > 0.0f) m_cooldownTimer -= dt;
    if (m_jumpTimer > 0.0f) {
        m_jumpTimer -= dt;
        if (m_jumpTimer <= 0.0f) RequestState(kStateGlide);
    }
}

void WallCrawler::OnStateUpdate() {
    if (m_edgeCounter > 0) --m_edgeCounter;
    switch (GetState()) {
        case kStateCrawl: UpdateCrawl(); break;
        case kStateGlide:
            if (IsTouchingSurface(true)) RequestState(kStateCrawl);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
