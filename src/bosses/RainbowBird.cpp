/*
 * Runs a flying boss whose flight is scripted as eased legs between points around a raised home
 * position. It enters, waits briefly, then swoops or dives; a dive continues through a drop and a
 * level crossing with shots before the next wait. A damaging hit sends it into a stun, where real
 * velocity and acceleration replace the legs and a bridge segment is stretched out behind its
 * movement, after which it flies off and resumes the cycle. State entry sets up a leg or a launch,
 * and the update advances it. Both work on m_kinematicPos, which the update copies to the body and
 * transform.
 */
#include "bosses/RainbowBird.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "media/PaletteManager.h"
#include "objects/InfiniteSlashLantern.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace rainbow_bird {
const qzVec3 kBodyOffset(0.0f, -0.8f, 2.0f);
const qzVec3 kBarfOffset(0.0f, -2.4f, 0.8f);
const qzVec3 kFallbackHalf(1.6f, 1.6f, 0.5f);
constexpr uint32_t kFlags = 0xC01C;
constexpr float kContactDamage = 2.0f;
constexpr float kLeechThreshold = 3.0f;
constexpr float kShakeIntensity = 40.0f, kShakeScale = 0.1f;
constexpr float kEnterTime = 1.0f, kWait = 0.25f, kWaitLow = 0.1f, kLowHealth = 0.4f, kFarSideHealth = 0.9f;
constexpr float kFarX = 32.0f, kFarY = 9.6f, kSwoopRise = 3.2f, kRandomRise = 8.0f;
constexpr float kSwoopTotal = 2.7f, kDiveTotal = 2.8f, kDiveShare = 0.65f, kDiveClamp = 4.8f, kDiveFinalX = 19.2f;
constexpr float kDropTime = 0.75f, kDropX = 1.6f, kDropY = 4.6f;
constexpr float kCrossTime = 2.3f, kFlyAwayTime = 0.8f;
constexpr float kSoundAt = 0.3f, kPlatformSoundAt = 0.11f;
constexpr float kShotAhead = 4.0f, kShotUp = 0.8f;
constexpr float kClusterSpeed = 10.0f, kShotSpeedX = 20.0f, kShotSpeedY = 5.0f, kShotGravity = -40.0f;
constexpr float kShotMin = 0.4f, kShotMax = 0.5f, kLegPause = 0.05f;
constexpr float kBlockSquare = 3.2f, kBelowSlack = 2.8f;
constexpr float kThreshold = 2.0f, kThresholdSlash = 2.5f, kThresholdSlashCross = 3.2f;
constexpr float kLanternNear = 4.0f, kLanternFar = 8.0f, kLanternPull = 2.2f, kLanternSlope = 0.25f, kLanternScale = 1.6f;
constexpr float kSegmentLife = 4.0f, kEdgeGap = 2.0f, kEdgeFar = 13.6f, kEdgeLife = 0.5f;
constexpr float kBeakNear = 4.0f, kBeakFar = 5.0f, kDeckBelow = 2.4f, kDeckDrop = 2.0f;
constexpr float kBarfX = 5.8f;
constexpr float kFlurryShare = 0.25f, kFlurryLife = 0.25f, kLongLife = 5.0f, kCalmLife = 3.0f, kCalmDamage = 3.0f;
constexpr float kCalmAfter = 4.0f, kStunOutroAt = 2.0f, kFlurryEnd = 2.5f, kStunMax = 8.0f, kOffScreenEnd = 1.0f;
constexpr float kViewMargin = 4.8f, kStopSpeed = 0.2f;
constexpr float kDeathFlash = 1.8f, kDropMargin = 3.2f;
constexpr int32_t kSlashKind = 28, kStrikeKind = 4, kCheatKind = 27;
constexpr uint32_t kRepelFlag = 0x400;

// Taking the id as a template argument forces the lookup at compile time, so a name that yields a
// negative id stops the build instead of failing silently in play.
template <int32_t Id>
constexpr int32_t KnownBirdSound() {
    static_assert(Id >= 0, "a sound name missing from NamedSoundEvents");
    return Id;
}
constexpr int32_t kSoundRoar = KnownBirdSound<NamedSoundEvents::Id("EFFECT_GRYPHON_ROAR")>();
constexpr int32_t kSoundScratch = KnownBirdSound<NamedSoundEvents::Id("EFFECT_GRYPHON_SCRATCH")>();
constexpr int32_t kSoundDie = KnownBirdSound<NamedSoundEvents::Id("EFFECT_GRYPHON_DIE")>();
constexpr int32_t kSoundWhoosh = KnownBirdSound<NamedSoundEvents::Id("VOROZER_SFX_RAINBOWBIRD_WHOOSH")>();
constexpr int32_t kSoundShot = KnownBirdSound<NamedSoundEvents::Id("VOROZER_SFX_RAINBOWBIRD_PROJECTILE")>();
constexpr int32_t kSoundPlatform = KnownBirdSound<NamedSoundEvents::Id("EFFECT_RAINBOWBRIDGE_PLATFORM")>();

// The slashable lanterns at the top level, at most kMaxLanterns of them.
template <typename Fn>
void ForEachLantern(qzEnv* env, Fn&& fn) {
    uint32_t seen = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // The type tag is what makes the cast below valid. Dead lanterns do not use up the limit.
        if (seen >= RainbowBird::kMaxLanterns || child->IsDead() || child->m_objectType != OBJECTTYPE_INFINITE_SLASH) return;
        ++seen;
        fn(static_cast<InfiniteSlashLantern*>(child));
    });
}
}  // namespace rainbow_bird
namespace rbd = rainbow_bird;

RainbowBird::RainbowBird(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("RainbowBird", env, spawnPoint, position, scale) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    m_palette = kPalette;
    m_enemyFlags = rbd::kFlags;
    m_leechThreshold = rbd::kLeechThreshold;
    m_stateMachine.RequestState(kStateEnter);

    AddWorldAnimIfBanked(kBank, rbd::kBodyOffset.z);
    m_pAnim->m_localOffset = rbd::kBodyOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    m_barfAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_barfAnim->SetAnb(RainbowBridgeSegment::kBank);
    m_barfAnim->StoreOffset(rbd::kBarfOffset);
    // Unlike the body sprite, this one does not follow the owner's scale, so EnterStunned has to
    // mirror it by hand when the bird faces the other way.
    m_barfAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_barfAnim->SetVisible(false);
    AddComponent(m_barfAnim, true);

    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.GetAttackHitInfo().desc.damage = rbd::kContactDamage;
    m_combat.SetAttackBoxCount(2);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    // A kinematic body that the flight teleports: nothing collides with it.
    auto* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, rbd::kFallbackHalf, nullptr, 0.0f, 0, false);
    body->m_pOwnerEntity = this;
    body->SetFilter(0, 0);
    m_pBody = body;
    AttachPhysics(body);
    CreateCharacter();

    if (env->m_camera) m_arenaBox = env->m_camera->GetBoundsAt(position, false);
    // Home is the spawn point lifted by kRaise. Far points, low points of attacks and the left or
    // right decision are measured from it, so it must be set before any leg is planned.
    m_homePos = position + qzVec3(0.0f, kRaise, 0.0f);
    m_kinematicPos = m_homePos;
    m_pBody->SetPosition(m_homePos);
    m_transform.m_position = m_homePos;
    if (scale.x < 0.0f) FaceLeft();
    else FaceRight();
    env->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
    env->SetScreenEdgeWalls(0.0f, 32.0f, 0.0f, 0.0f, tqEnv::kWall_Top, 0);
    m_shaker.SetIntensity(rbd::kShakeIntensity);
    // Kept as the rest offset: the update adds the shake to this copy rather than to the live
    // offset, so shakes cannot accumulate.
    m_bodyBaseOffset = m_pAnim->m_localOffset;
    m_xTween.m_t = 1.0f;
    m_yTween.m_t = 1.0f;
}

// The segments are children of the root entity, not of the bird, so the bird's list of them is
// released separately here.
RainbowBird::~RainbowBird() { RainbowBridgeSegment::ReleaseAll(m_segments); }

// Asks the list instead of reading through the pointer. UpdateStunned uses the answer to forget a
// segment that has left the list before it touches it.
bool RainbowBird::HasCurrentSegment() const { return RainbowBridgeSegment::Holds(m_segments, m_currentSegment); }

// Gives a point 32 to one side of home and 9.6 above it. With otherSide set it lies across from
// startX, otherwise on the same side; a startX exactly at home counts as left.
qzVec3 RainbowBird::FarPoint(float startX, bool otherSide) const {
    const bool right = startX > m_homePos.x;
    const float side = (right == otherSide) ? -1.0f : 1.0f;
    return m_homePos + qzVec3(side * rbd::kFarX, rbd::kFarY, 0.0f);
}

// Counts 0 and 1 give a swoop and count 2 a dive, then the pattern repeats. The count goes up
// before the attack is entered, so EnterSwoopOrDive sees a value one higher than the one used
// here.
void RainbowBird::ChooseNextAttack() {
    m_nextAttack = (m_attackCount % 3 == 2) ? kStateDive : kStateSwoop;
    RequestState(kStateWait);
    ++m_attackCount;
}

// The leg starts from the current m_kinematicPos, so a caller that teleports the bird must do it
// before this call. A curve number is the family times four plus the easing.
void RainbowBird::StartLeg(const qzVec3& target, uint32_t xCurve, uint32_t yCurve, float xTime, float yTime) {
    m_legStart = m_kinematicPos;
    m_legTarget = target;
    m_xTween.Init(xCurve, xTime);
    m_yTween.Init(yCurve, yTime);
}

// Horizontal and vertical progress have their own curves and durations, which is what bends a leg
// between two points into an arc. Depth is left alone.
void RainbowBird::StepLeg(float dt) {
    m_xTween.Advance(dt);
    m_yTween.Advance(dt);
    m_kinematicPos = qzVec3(m_legStart.x + (m_legTarget.x - m_legStart.x) * m_xTween.m_value,
                            m_legStart.y + (m_legTarget.y - m_legStart.y) * m_yTween.m_value, m_kinematicPos.z);
}

void RainbowBird::Shoot(int32_t mode, const qzVec3& acceleration, const qzVec3& velocity, bool poppable) {
    const qzVec3 at = m_kinematicPos + qzVec3(FacingSign() * rbd::kShotAhead, rbd::kShotUp, 0.0f);
    auto* ball = new RainbowBall(m_env, at, mode, acceleration, velocity);
    ball->m_poppable = poppable ? 1 : 0;
    // The ball goes under the root, so it moves independently of the bird that fired it.
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
}

// Plans a flight in two legs: down to home height near the nearest player, then up to m_legFinal.
// Only the first leg is started here; the update starts the second when the first is done.
void RainbowBird::EnterSwoopOrDive(bool dive) {
    m_pAnim->Play("idle", -1, 1.0f);
    qzVec3 start = m_kinematicPos;
    qzVec3 target = FarPoint(start.x, true);
    if (!dive) target.y += rbd::kSwoopRise;
    // On this turn the bird jumps to the opposite side and flies the reverse way. Count 3, for
    // instance, chose a swoop and arrives here as 4. The position must change before StartLeg and
    // FaceDirection read it.
    if (m_combat.GetHealthRatio() < rbd::kFarSideHealth && m_attackCount % 4 == 0) {
        std::swap(start.x, target.x);
        m_kinematicPos = start;
    }
    const float rise = qzRandomRange(0.0f, rbd::kRandomRise);
    target.y += rise;
    float px = PlayerUtil::GetNearestActivePlayerPosX(m_homePos.x).x;
    if (dive) px = std::clamp(px, m_homePos.x - rbd::kDiveClamp, m_homePos.x + rbd::kDiveClamp);
    const float span = std::fabs(target.x - start.x);
    // r is the share of the crossing at which the bird bottoms out, and it splits time and
    // distance alike. From 32 left of home to 32 right, with the player at home, r is 0.5: a
    // swoop's first leg takes 1.35 of 2.7 and ends at home. A dive scales r to 0.325, takes 0.91
    // of 2.8 and bottoms out 11.2 short of home. The zero check avoids dividing by an empty span.
    float r = span > 0.0f ? std::fabs(px - start.x) / span : 0.0f;
    if (dive) r *= rbd::kDiveShare;
    m_legTotal = dive ? rbd::kDiveTotal : rbd::kSwoopTotal;
    m_legTime = m_legTotal * r;
    // A dive climbs back to the side it started from, 19.2 from home, whereas a swoop carries on
    // to the far side.
    m_legFinal = dive ? qzVec3(start.x <= m_homePos.x ? m_homePos.x - rbd::kDiveFinalX : m_homePos.x + rbd::kDiveFinalX,
                               m_homePos.y + rbd::kFarY, m_homePos.z)
                      : target;
    m_legPause = 0.0f;
    const qzVec3 first(start.x + r * (target.x - start.x), m_homePos.y, m_kinematicPos.z);
    StartLeg(first, qzTween::kQuad * 4 + qzTween::kIn, qzTween::kQuad * 4 + qzTween::kInOut, m_legTime, m_legTime);
    FaceDirection(first.x - m_kinematicPos.x);
}

// Each lantern is made hittable first and then blocked again if it lies inside the box around the
// bird, so one that the bird has left recovers by itself on the next call. With release set, the
// blocking step is skipped for all that are visited.
void RainbowBird::GateLanterns(bool release) {
    const float half = m_stateMachine.GetPreviousState() == kStateCross ? kLanternBoxCross : kLanternBox;
    const qzVec3 at = GetPosition();
    rbd::ForEachLantern(m_env, [&](InfiniteSlashLantern* lantern) {
        lantern->m_hittable = true;
        if (release) return;
        const qzVec3 p = lantern->GetPosition();
        if (std::fabs(p.x - at.x) <= half && std::fabs(p.y - at.y) <= half && std::fabs(p.z - at.z) <= half) {
            lantern->m_hittable = false;
        }
    });
}

void RainbowBird::EnterStunned() {
    PlayCombatSound(&m_sound, rbd::kSoundRoar);
    m_kinematicVel = qzVec3();
    m_kinematicAccel = qzVec3();
    m_pAnim->Play("stunnedIntro", 1, 1.0f, true);
    m_barfAnim->SetVisible(true);
    m_barfAnim->Play("barfIntro", 1, 1.0f, true);
    const qzVec3 at = m_kinematicPos;
    qzVec3 target = at + m_knockDir * kKnockDistance;
    if (m_stateMachine.GetPreviousState() != kStateCross) {
        bool pulled = false;
        rbd::ForEachLantern(m_env, [&](InfiniteSlashLantern* lantern) {
            if (pulled) return;
            // The first lantern between 4 and 8 away horizontally shortens the throw, more so the
            // closer it is. At a distance of 6 the cut is (2.2 - 2 * 0.25) * 1.6 = 2.72. Later
            // matches are ignored, and a stun out of the crossing skips this.
            const float d = std::fabs(lantern->GetPosition().x - at.x);
            if (d > rbd::kLanternNear && d < rbd::kLanternFar) {
                target.x -= m_knockDir.x * (rbd::kLanternPull - (d - rbd::kLanternNear) * rbd::kLanternSlope) * rbd::kLanternScale;
                pulled = true;
            }
        });
    }
    // OnDamaged adds the hit before requesting the stun, so this reset drops the hit that caused
    // it; the total covers later hits only.
    m_stunDamage = 0.0f;
    auto* segment = new RainbowBridgeSegment(m_env, this);
    m_currentSegment = segment;
    segment->Update(m_frameDt);
    segment->ShortenLife(rbd::kSegmentLife);
    const float left = m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x;
    const float right = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x;
    // A throw that overshoots the arena by less than 13.6 is pulled in to end 2 beyond the edge,
    // so an overshoot of 5 becomes 2. A longer one keeps its target, and the bridge gets a much
    // shorter life instead.
    if (target.x < left) {
        if (target.x > left - rbd::kEdgeFar) target.x = left - rbd::kEdgeGap;
        else segment->ShortenLife(rbd::kEdgeLife);
    } else if (target.x > right) {
        if (target.x < right + rbd::kEdgeFar) target.x = right + rbd::kEdgeGap;
        else segment->ShortenLife(rbd::kEdgeLife);
    }
    const float dx = target.x - at.x;
    m_kinematicAccel.x = -m_knockDir.x * kKnockAccel;
    // The speed from which constant braking stops the bird after exactly dx, from v * v = 2 * a *
    // d. With a braking of 50 and a distance of 4, it would be 20.
    m_kinematicVel.x = (dx < 0.0f ? -1.0f : 1.0f) * std::sqrt(2.0f * kKnockAccel * std::fabs(dx));
    m_apexY = m_arenaBox.m_centre.y;
    // Below the arena's centre height, the bird is launched so that its upward speed reaches zero
    // right at that height. At or above it, there is no vertical motion and the current height
    // serves as the apex.
    if (at.y < m_apexY) {
        m_kinematicAccel.y = -kRiseGravity;
        m_kinematicVel.y = std::sqrt(2.0f * kRiseGravity * (m_apexY - at.y));
    } else {
        m_apexY = at.y;
    }
    segment->JoinList(m_segments);
    // Based on the apex rather than the present height, so the bridge does not tilt or climb while
    // the bird is still rising.
    m_deckY = m_apexY - rbd::kDeckBelow;
    const float m = IsFacingLeft() ? -rbd::kBeakFar : rbd::kBeakFar;
    const float n = IsFacingLeft() ? -rbd::kBeakNear : rbd::kBeakNear;
    m_beakMaxX = m;
    m_beakMinX = n;
    // Pins one end where the bird was struck; UpdateStunned drags the opposite end along with the
    // beak. Thrown right, the min end is pinned, and thrown left, the max end. In both cases the
    // min end sits 2 lower than the max end.
    if (m_knockDir.x >= 0.0f) segment->SetMinEnd(qzVec3(at.x + m, m_deckY - rbd::kDeckDrop, 0.0f), false);
    else segment->SetMaxEnd(qzVec3(at.x + n, m_deckY, 0.0f), false);
    qzEntity::AddChild(m_env->GetRootEntity(), segment);
    // Faces against the motion, so the bird looks back over the bridge as it is carried away.
    FaceDirection(-m_kinematicVel.x);
    m_barfAnim->m_localOffset.x = IsFacingLeft() ? -rbd::kBarfX : rbd::kBarfX;
    m_barfAnim->m_scale.x = IsFacingLeft() ? 1.0f : -1.0f;
}

// Only the pointer is dropped here; the segment stays in the list and under the root for the rest
// of its life. The velocity must be cleared because the update integrates it in every state, which
// would shift the bird off its next leg.
void RainbowBird::EndStun() {
    m_barfAnim->SetVisible(false);
    m_currentSegment = nullptr;
    RequestState(kStateFlyAway);
    m_kinematicVel = qzVec3();
    m_kinematicAccel = qzVec3();
}

void RainbowBird::UpdateStunned(float t) {
    if (m_stateMachine.HasStateTimeCrossed(rbd::kPlatformSoundAt)) PlayCombatSound(&m_sound, rbd::kSoundPlatform);
    if (m_barfAnim->m_visible && !m_barfAnim->IsPlaying()) m_barfAnim->Play("barf", -1, -1.0f, true);
    // Must come before the block below, which reads and moves the segment through this pointer.
    if (m_currentSegment && !HasCurrentSegment()) m_currentSegment = nullptr;
    const qzVec3 at = m_kinematicPos;
    if (m_currentSegment) {
        if (m_knockDir.x > 0.0f) m_currentSegment->SetMaxEnd(qzVec3(at.x + m_beakMaxX, m_deckY, 0.0f), true);
        else m_currentSegment->SetMinEnd(qzVec3(at.x + m_beakMinX, m_deckY - rbd::kDeckDrop, 0.0f), true);
        const float life = m_currentSegment->m_life;
        // Heavy damage cuts the bridge short: with a maximum health of 40, 10 points during the
        // stun are enough. The lower life bound keeps the cut from being repeated once it has
        // taken effect. The other branch trims a long remaining life after 4 seconds with little
        // damage.
        if (life > rbd::kFlurryLife && life < rbd::kLongLife && m_stunDamage >= rbd::kFlurryShare * m_combat.m_maxHealth) {
            m_currentSegment->ShortenLife(rbd::kFlurryLife);
        } else if (t > rbd::kCalmAfter && life > rbd::kCalmLife && m_stunDamage <= rbd::kCalmDamage) {
            m_currentSegment->ShortenLife(rbd::kCalmLife);
        }
    }
    // Upward speed is spent at the apex. Clearing the acceleration too makes the bird hover there
    // instead of falling.
    if (m_kinematicVel.y <= 0.0f) {
        m_kinematicVel.y = 0.0f;
        m_kinematicAccel.y = 0.0f;
    }
    // Braking never lands on exactly zero in discrete steps, so a small speed counts as stopped.
    // Velocity and acceleration sharing a sign means the braking has begun to push the bird
    // backwards, which also ends the motion.
    if (std::fabs(m_kinematicVel.x) <= rbd::kStopSpeed || m_kinematicVel.x * m_kinematicAccel.x > 0.0f) {
        m_kinematicVel.x = 0.0f;
        m_kinematicAccel.x = 0.0f;
    }
    if (m_stateMachine.HasStateTimeCrossed(rbd::kStunOutroAt)) {
        m_pAnim->Play("stunned", -1, 1.0f);
        if (m_barfAnim->IsSequence("barf")) m_barfAnim->Play("barfOutro", 1, 1.0f, true);
    }
    const bool flurry = m_stunDamage >= rbd::kFlurryShare * m_combat.m_maxHealth;
    // A missing bridge ends the stun only after 4 seconds, heavy damage after 2.5, and 8 is the
    // limit whatever happens. Leaving the view, tested below, can end it after 1.
    bool end = (t > rbd::kCalmAfter && !m_currentSegment) || t > rbd::kStunMax || (flurry && t > rbd::kFlurryEnd);
    const qzGameCamera* camera = m_env->m_camera;
    if (camera && !camera->IsPointInView(at, rbd::kViewMargin) && t > rbd::kOffScreenEnd) end = true;
    if (end) EndStun();
}

void RainbowBird::EnterDying() {
    // Gating is switched off before the release, since the next update would otherwise block
    // nearby lanterns again.
    m_lanternGating = 0;
    GateLanterns(true);
    m_combat.m_bIgnoreHits = 1;
    m_pAnim->Play("stunned", -1, 1.0f);
    m_kinematicVel = qzVec3();
    m_kinematicAccel = qzVec3();
    StartHurtFlash(-1, rbd::kDeathFlash);
    CountDefeatForKiller();
    qzVec3 at = m_kinematicPos;
    if (const qzGameCamera* camera = m_env->m_camera) {
        const qzBox view = camera->GetViewRect();
        // Keeps the drop at least 3.2 inside the sides of the view: for a view from -20 to 20, x
        // is held within -16.8 to 16.8. The clamp needs a view at least 6.4 wide.
        at.x = std::clamp(at.x, view.m_centre.x - view.m_halfExtents.x + rbd::kDropMargin,
                          view.m_centre.x + view.m_halfExtents.x - rbd::kDropMargin);
    }
    auto* drop = new DeathDrop(3, m_env, at, rbd::kDeathFlash, uint16_t(TakeSpawnTreasureValue()), qzVec3(0.0f, 3.0f, 0.0f),
                               3.0f, 2.0f, 0.0f, m_lastAttacker, 5.0f, 1.0f);
    AddDeathDrop(drop);
    PlayCombatSound(&m_sound, rbd::kSoundDie);
    // Opens the right side only; the left and top walls set in the constructor stay.
    static_cast<tqEnv*>(m_env)->ClearScreenEdgeWalls(tqEnv::kWall_Right);
}

// The tests run from ignoring a hit, through the special answer for strikes, to the guard test,
// and the first match decides. A hit that gets past the guard is left to Enemy, and the rest are
// blocked.
uint32_t RainbowBird::GetHitResponse(const HitInfo& hit) {
    if (m_combat.GetStateFlag()) return 0;
    const int32_t kind = hit.desc.attackKind;
    const qzVec3 at = GetPosition();
    // While stunned, this kind is ignored for the first half second, and after that whenever it
    // comes from below the bird's position.
    if (kind == rbd::kSlashKind && GetState() == kStateStunned &&
        (m_stateMachine.GetStateTime() < 0.5f || at.y > hit.origin.y)) {
        return 0;
    }
    const qzGameCamera* camera = m_env->m_camera;
    if (camera && !camera->IsRectInView(at, rbd::kBlockSquare, rbd::kBlockSquare)) return 0;
    if (kind == rbd::kStrikeKind && !(hit.desc.flags & rbd::kRepelFlag)) return 6;
    float threshold = rbd::kThreshold;
    if (kind == rbd::kCheatKind) threshold = GetState() == kStateCross ? rbd::kThresholdSlashCross : rbd::kThresholdSlash;
    const bool facing = IsFacingLeft() ? hit.origin.x <= at.x : hit.origin.x >= at.x;
    // A hit must come from no lower than the threshold under the bird: at height 10 with a
    // threshold of 2, from 8 or above. Stunned, anything above 7.2 also passes. The repel flag
    // skips both this and the facing test.
    const bool high = at.y - threshold <= hit.origin.y || (at.y < hit.origin.y + rbd::kBelowSlack && GetState() == kStateStunned);
    if ((facing && high) || (hit.desc.flags & rbd::kRepelFlag)) return Enemy::GetHitResponse(hit);
    return kBlockedResponse;
}

// Besides shaking the sprite, the timer holds up the bird, because the update returns before its
// state logic while it runs.
void RainbowBird::OnBlocked(HitInfo&) {
    m_hurtShakeTimer = kBlockShake;
    m_shaker.SetDuration(kBlockShake);
}

void RainbowBird::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    // The throw goes away from where the bird faces, not away from the hit's origin, so x is
    // either -1 or 1.
    m_knockDir = qzVec3(IsFacingRight() ? -1.0f : 1.0f, 1.0f, 1.0f);
    m_stunDamage += hit.desc.damage;
    const int32_t state = GetState();
    // A hit during the stun adds to the damage total but does not restart it, so the bird cannot
    // be relaunched in the middle of a throw.
    if (state != kStateStunned && state != 18 && state != kStateFlyAway) RequestState(kStateStunned);
}

void RainbowBird::OnStateExit() {
    // Entered stunned, the bird starts its knockback from rest.
    if (GetState() == kStateStunned) {
        m_kinematicVel = qzVec3();
        m_kinematicAccel = qzVec3();
    }
    Enemy::OnStateExit();
}

void RainbowBird::OnStateEnter() {
    const qzVec3 at = m_kinematicPos;
    switch (GetState()) {
        case kStateEnter:
            m_pAnim->Play("idle", -1, 1.0f);
            m_kinematicPos = m_homePos + m_entryOffset;
            break;
        case kStateSwoop: EnterSwoopOrDive(false); break;
        case kStateDive: EnterSwoopOrDive(true); break;
        case kStateDrop:
            // Backs off 1.6 while sinking 4.6. After a dive ending 9.6 above home, the crossing
            // therefore starts, and stays, 5 above home.
            StartLeg(at + qzVec3(-FacingSign() * rbd::kDropX, -rbd::kDropY, 0.0f), qzTween::kQuad * 4 + qzTween::kInOut,
                     qzTween::kQuad * 4 + qzTween::kInOut, rbd::kDropTime, rbd::kDropTime);
            break;
        case kStateCross: {
            m_pAnim->Play("idle", -1, 1.0f);
            const qzVec3 far = FarPoint(at.x, true);
            StartLeg(qzVec3(far.x, at.y, m_homePos.z), qzTween::kQuad * 4 + qzTween::kIn, qzTween::kQuad * 4 + qzTween::kIn,
                     rbd::kCrossTime, rbd::kCrossTime);
            FaceDirection(far.x - at.x);
            // Zero makes the first shot leave on the first update of the crossing.
            m_shotTimer = 0.0f;
            break;
        }
        case kStateFlyAway: {
            m_pAnim->Play("flap", 1, 1.0f, true);
            // Retreats to the far point on the side where the bird already is, at a random extra
            // height of up to 8.
            qzVec3 near = FarPoint(at.x, false);
            const float rise = qzRandomRange(0.0f, rbd::kRandomRise);
            near.y += rise;
            StartLeg(near, qzTween::kQuad * 4 + qzTween::kIn, qzTween::kQuad * 4 + qzTween::kIn, rbd::kFlyAwayTime,
                     rbd::kFlyAwayTime);
            break;
        }
        case kStateStunned: EnterStunned(); break;
        case kStateDying: EnterDying(); break;
        case kStateIdle: m_pAnim->Play("idle", 2, 1.0f, true); break;
        case kStateRoar:
            PlayCombatSound(&m_sound, rbd::kSoundRoar);
            m_pAnim->Play("mouthOpen", -1, 1.0f);
            break;
        case kStateSwipe: m_pAnim->Play("swipe", 1, 1.0f, true); break;
        case kStateWait: break;
        default: Enemy::OnStateEnter(); break;
    }
}

void RainbowBird::OnStateUpdate() {
    const float dt = m_frameDt;
    // Half the acceleration is applied before the move and half after, which is exact for constant
    // acceleration. With speed 2, acceleration -10 and a step of 0.1, the bird moves 0.15 and ends
    // at speed 1. The launch speeds in EnterStunned rely on this to hit their targets.
    m_kinematicVel += m_kinematicAccel * (dt * 0.5f);
    m_kinematicPos += m_kinematicVel * dt;
    m_kinematicVel += m_kinematicAccel * (dt * 0.5f);
    // Positions are published before the state logic, so a leg step made further down reaches the
    // body and sprite on the next update.
    m_pBody->SetPosition(m_kinematicPos);
    m_transform.m_position = m_kinematicPos;
    if (m_hurtShakeTimer > 0.0f) {
        m_shaker.Update(dt);
        const qzVec3 shake = m_shaker.GetOffset();
        m_pAnim->m_localOffset = m_bodyBaseOffset + qzVec3(shake.x, shake.y, 0.0f) * rbd::kShakeScale;
        m_hurtShakeTimer -= dt;
        // Skips the leg tweens and state checks, so a bird on a leg hangs still while shaking; the
        // integration above has already run.
        return;
    }
    m_pAnim->m_localOffset = m_bodyBaseOffset;
    if (m_lanternGating) GateLanterns(false);
    // Must precede UpdateStunned, which starts the looping sequence again on a visible sprite that
    // has stopped playing. Hiding it here lets the outro be the end.
    if (m_barfAnim->IsSequence("barfOutro") && !m_barfAnim->IsPlaying()) m_barfAnim->SetVisible(false);

    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateEnter:
            if (t > rbd::kEnterTime) ChooseNextAttack();
            break;
        case kStateWait:
            if (t > (m_combat.GetHealthRatio() < rbd::kLowHealth ? rbd::kWaitLow : rbd::kWait)) RequestState(m_nextAttack);
            break;
        case kStateSwoop:
            if (m_stateMachine.HasStateTimeCrossed(rbd::kSoundAt)) PlayCombatSound(&m_sound, rbd::kSoundWhoosh);
            StepLeg(dt);
            if (m_xTween.IsDone()) {
                // Differing targets mean that the first leg has just finished. Starting the leg to
                // m_legFinal makes them equal, so the next finish ends the swoop. Height gets 0.9
                // of the remaining time and levels out before the crossing ends.
                if (m_legTarget != m_legFinal) {
                    const float rest = m_legTotal - m_legTime;
                    StartLeg(m_legFinal, qzTween::kQuad * 4 + qzTween::kOut, qzTween::kQuad * 4 + qzTween::kInOut, rest,
                             0.9f * rest);
                    StepLeg(dt);
                } else {
                    ChooseNextAttack();
                }
            }
            break;
        case kStateDive:
            if (m_stateMachine.HasStateTimeCrossed(rbd::kSoundAt)) PlayCombatSound(&m_sound, rbd::kSoundRoar);
            if (m_pAnim->IsSequence("fireballShoot") && !m_pAnim->IsPlaying()) m_pAnim->Play("flap", -1, 1.0f);
            // A short hold after the shot at the bottom of the dive; the climb is already set up
            // and begins once this runs out.
            if (m_legPause > 0.0f) {
                m_legPause -= dt;
                break;
            }
            StepLeg(dt);
            if (m_xTween.IsDone()) {
                if (m_legTarget != m_legFinal) {
                    m_pAnim->Play("fireballShoot", 1, 1.0f, true);
                    Shoot(RainbowBall::kModeCluster, qzVec3(), qzVec3(FacingSign() * rbd::kClusterSpeed, 0.0f, 0.0f), false);
                    m_legPause = rbd::kLegPause;
                    const float rest = m_legTotal - m_legTime;
                    StartLeg(m_legFinal, qzTween::kCubic * 4 + qzTween::kOut, qzTween::kQuad * 4 + qzTween::kInOut, rest, rest);
                    PlayCombatSound(&m_sound, rbd::kSoundShot);
                } else {
                    RequestState(kStateDrop);
                }
            }
            break;
        case kStateDrop:
            StepLeg(dt);
            if (m_xTween.IsDone()) RequestState(kStateCross);
            break;
        case kStateCross:
            // The timer is drawn anew for each shot, so the spacing varies between 0.4 and 0.5 and
            // cannot be learnt as a fixed rhythm.
            if (m_shotTimer <= 0.0f) {
                m_shotTimer = qzRandomRange(rbd::kShotMin, rbd::kShotMax);
                m_pAnim->Play("fireballShoot", 1, 2.0f, true);
                Shoot(RainbowBall::kModeBall, qzVec3(0.0f, rbd::kShotGravity, 0.0f),
                      qzVec3(FacingSign() * rbd::kShotSpeedX, rbd::kShotSpeedY, 0.0f), true);
                PlayCombatSound(&m_sound, rbd::kSoundShot);
            } else {
                m_shotTimer -= dt;
            }
            StepLeg(dt);
            if (m_pAnim->IsSequence("fireballShoot") && !m_pAnim->IsPlaying()) m_pAnim->Play("idle", -1, 1.0f);
            if (m_xTween.IsDone()) ChooseNextAttack();
            break;
        case kStateFlyAway:
            if (!m_pAnim->IsPlaying()) m_pAnim->Play("idle", -1, 1.0f);
            StepLeg(dt);
            if (m_xTween.IsDone()) ChooseNextAttack();
            break;
        case kStateStunned: UpdateStunned(t); break;
        case kStateDying:
            // Removal waits for the hurt timer, so the death flash begun in EnterDying can play
            // out first.
            if (!(m_hurtTimer > 0.0f)) Kill();
            break;
        case kStateSwipe:
            if (m_stateMachine.HasStateTimeCrossed(0.8f)) PlayCombatSound(&m_sound, rbd::kSoundScratch);
            // Idle has no way out in this update, so after a swipe the bird stays there until
            // something else, such as a hit, requests a state.
            if (!m_pAnim->IsPlaying()) RequestState(kStateIdle);
            break;
        case kStateIdle:
        case kStateRoar: break;
        default: Enemy::OnStateUpdate(); break;
    }
}
