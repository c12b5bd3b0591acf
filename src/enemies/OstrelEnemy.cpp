/*
 * Drives a shield-bearing soldier that keeps a middle distance from the hero and answers with
 * thrusts, leaps, downward thrusts, thrown anchors and blocks. The constructor turns spawn
 * properties and a type row into flags, and those flags decide which attacks ChooseAttack may
 * pick. OnStateUpdate runs the current state, which adds sideways speed to the body and requests
 * the next state; OnStateEnter and OnStateExit swap animation and attack data to match. Incoming
 * blows pass through GetHitResponse, and OnDamaged or OnBlocked then turn them into knockback,
 * cooldowns or a broken shield. The cooldowns, m_walkDir and m_guardMode carry decisions from one
 * state to the next.
 */
#include "enemies/OstrelEnemy.h"

#include <cmath>
#include <cstdlib>

#include <box2d/box2d.h>

#include "combat/CombatSound.h"
#include "combat/Projectile.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/BubbleEmitter.h"
#include "objects/WaterDetector.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/NameTables.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
const qzVec3 kOstrelBodyHalf(0.78f, 1.4f, 1.0f);
// The y offset is minus the body's half height of 1.4, which puts the sprite's origin at the feet.
// Change it together with kOstrelBodyHalf.
const qzVec3 kOstrelSpriteOffset(0.0f, -1.4f, 2.0f);
// Nine tenths of the body's half size: 0.78 * 0.9 = 0.702 and 1.4 * 0.9 = 1.26. It does not follow
// kOstrelBodyHalf by itself.
const qzVec3 kWaterOffset(0.702f, 1.26f, 0.0f);
constexpr float kGravityScale = 3.0f;
constexpr uint32_t kOstrelPriority = 5;
constexpr float kFriction = 1.0f;
constexpr uint32_t kBodyCategory = 0x10;
constexpr uint32_t kOstrelFlags = 0x103;
constexpr uint32_t kDownThrustTeam = 13;  // also reaches defence masks 4 and 8
constexpr uint32_t kLedgeCategory = 0x4;  // ground the hop starts from

const HitDesc kThrustHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
const HitDesc kDownThrustHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 4, 4, 0.0f, 0.25f, 0, nullptr, 0.0f};
const HitDesc kAnchorHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.0f, 0.25f, 0, nullptr, 0.0f};

constexpr float kThinkShortMin = 0.53333336f, kThinkShortMax = 1.5f;
constexpr float kThinkMin = 0.7f, kThinkMax = 2.0666666f;
constexpr float kFallVelocity = -1.0f;
constexpr float kFallCap = 34.0f, kWaterFallCap = 10.0f;
constexpr float kRange = 24.0f, kWakeDistance = 16.0f;
constexpr float kNearX = 3.0f, kFarX = 8.5f, kWalkTurnTime = 1.4f;
constexpr float kWanderDistance = 12.8f, kBackOffGuardX = 4.8f, kGuardModeY = 4.2f;
constexpr float kProbeShort = 0.3f, kProbeLong = 0.8f;
constexpr float kBackOffFactor = 0.4f, kBackOffTime = 1.75f;
constexpr float kGuardWait = 0.5f, kGuardGiveUp = 3.33334f;
constexpr float kGuardNearX = 3.8f, kGuardNearY = 1.6f, kGuardBehindY = 3.2f;
constexpr float kWanderFactor = 0.5f, kWanderNear = 6.0f, kWanderMinTime = 0.7f;
constexpr float kRetargetHold = 2.0f, kThrustFaceDeadZone = 0.8f;
constexpr float kReadyTime = 0.6666667f, kSeriesReadyTime = 0.3f, kSeriesAgainTime = 0.13333334f;
constexpr float kThrustPush = 10.0f, kThrustPushTime = 1.0f / 6.0f, kThrustTime = 0.3f;
constexpr float kSeriesPush = 12.0f, kSeriesNextTime = 0.15f, kSeriesEndTime = 0.4f;
constexpr float kThrustTween = 0.26666668f;
constexpr float kShieldTime = 1.1333334f, kReaperShieldTime = 1.45f, kBlockCooldown = 0.25f;
constexpr float kLeapSpeed = 36.0f, kHopSpeed = 28.0f, kAirDrift = 14.0f, kCeilingSpeed = 19.0f;
constexpr float kWaterKickTime = 0.1f, kJumpToFall = -10.0f, kJumpLandTime = 0.15f;
constexpr float kLeapCooldown = 2.0f, kThrowCooldown = 1.4f;
constexpr float kThrowTime = 0.1f, kThrowEnd = 0.3f;
constexpr float kBreakTween = 0.4f, kHeavyBreakTween = 0.43333334f, kBreakTime = 1.0f;
constexpr float kBreakPush = 6.0f, kHeavyBreakPush = 32.0f;
constexpr uint8_t kDeathBubbles = 6, kHitBubbles = 3;
constexpr float kKnockSpeed = 30.0f, kKnockStrong = 50.0f, kKnockTime = 1.0f / 6.0f, kKnockDecay = 200.0f;
constexpr float kBlockKnock = 15.0f, kBlockKnockStrong = 30.0f;
constexpr uint32_t kHitFlagNoArmouredKnock = 0x100000, kHitFlagStrongKnock = 0x20000;
constexpr uint32_t kHitFlagPierce = 0x400, kHitFlagNearPierce = 0x8000000;
constexpr float kNearPierceX = 1.92f;
constexpr float kAboveShield = 0.8f, kDownwardFrom = 0.4f;
// kLandedMid holds two bits, 0x20 and 0x02, and either one alone is enough to select the middle
// bounce.
constexpr uint32_t kLandedBreaks = 0x80, kLandedHigh = 0x40, kLandedLow = 0x10, kLandedMid = 0x22;
constexpr float kBounceHigh = 37.0f, kBounceLow = 12.0f, kBounceMid = 24.0f;
const qzVec3 kAnchorOffset(-0.6f, 0.8f, 0.0f);
const qzVec3 kAnchorVelocity(8.0f, 38.0f, 0.0f);
constexpr int32_t kAnchorPalette = 129;
constexpr float kAnchorGravityScale = 2.5f;
constexpr int32_t kAnchorCullMode = 4;
constexpr uint32_t kBombSearch = 10;
constexpr float kBombX = 3.0f, kBombLow = 4.0f, kBombHigh = 11.2f;
// A curve number packs the shape times four plus the easing direction.
constexpr uint32_t kCurveSineIn = qzTween::kSine * 4 + qzTween::kIn;
constexpr uint32_t kCurveSineOut = qzTween::kSine * 4 + qzTween::kOut;

bool IsArmoryCinema() { return qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_ARMORY; }
int32_t Campaign() { return static_cast<int32_t>(PlayerSave::ActiveSlot().uPlayerType); }
float Sign(float x) { return x > 0.0f ? 1.0f : -1.0f; }  // a direction of 0 counts as negative
// Relies on the thrust states standing in one unbroken run in the enum. A state inserted between
// them would also lose its shield in GetHitResponse and be cut short by OnDamaged.
bool IsThrustState(int32_t s) { return s >= OstrelEnemy::kStateThrustReady && s <= OstrelEnemy::kStateSeriesThrust; }
bool IsPlayer(const qzEntity* entity) { return entity && entity->m_objectType == OBJECTTYPE_PLAYER; }
}  // namespace

// A missing or unknown type name falls back to row 0, so the result is a usable row for whatever
// the spawn point says. The index found in s_typeHashes is used directly on kTypes, so both tables
// must keep the same order.
const OstrelEnemy::TypeRow& OstrelEnemy::TypeOf(const char* name) {
    const int32_t index = name ? FindNameHashIndex(s_typeHashes, qzHashString(name)) : -1;
    return kTypes[index < 0 ? 0 : index];
}

OstrelEnemy::OstrelEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("OstrelEnemy", env, spawnPoint, position, scale) {
    m_tween.m_change = 1.0f;  // every envelope runs from 0 to 1
    m_tween.Init(qzTween::kLinear, 1.0f);
    m_tween.m_t = 1.0f;
    m_stateMachine.RequestState(kStateNormal);

    const TypeRow* row = &kTypes[0];
    if (spawnPoint) {
        row = &TypeOf(spawnPoint->GetProperty("type"));
        if (const char* idle = spawnPoint->GetProperty("idleTime")) {
            const float seconds = float(std::atof(idle));
            // atof gives 0 for text that is not a number, so such a value, like a plain 0, leaves
            // m_idleTime at its default.
            if (seconds != 0.0f) m_idleTime = seconds;
        }
        // These three properties count by their presence alone: "edge" set to "0" still turns the
        // flag on.
        if (spawnPoint->GetProperty("edge")) m_typeFlags |= kTypeEdge;
        if (spawnPoint->GetProperty("onebreak")) m_typeFlags |= kTypeOneBreak;
        if (spawnPoint->GetProperty("jumpChase")) m_typeFlags |= kTypeJumpChase;
    }
    // The row's flags are added to those from the properties, so a property can extend a type but
    // cannot take an ability away from it.
    m_typeFlags |= row->flags;
    m_palette = IsJapaneseText() ? row->japanesePalette : row->palette;

    AddWorldAnim(kBank, kOstrelSpriteOffset.z);
    m_pAnim->m_localOffset = kOstrelSpriteOffset;
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }

    // The body has to exist before the components below, since the knockback and the water
    // detector are both handed its pointer.
    qzPhysicsCharacter* body = CreateSoldierBody(this, env, position);

    m_combat.Init(env, m_pAnim, kHealth, 2, kEnemyAttackTeam);
    RestoreContactAttack();
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    ResetThinkTimer();
    m_pWater = new WaterDetector(body, env, true, this, kWaterOffset, true);
    AddComponent(m_pWater, true);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_enemyFlags = kOstrelFlags;
    // A negative x scale on the spawn means the soldier starts facing left; m_walkDir is read from
    // the facing afterwards, so the two agree from the start.
    if (scale.x < 0.0f && IsFacingRight()) FaceLeft();
    m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
    CreateCharacter();
}

// Takes any Enemy as owner and sets its m_pBody, which Character() and the touch tests depend on.
// Friction goes into the character's own field and, when the primary shape is already valid, into
// that shape too.
qzPhysicsCharacter* OstrelEnemy::CreateSoldierBody(Enemy* owner, tqEnv* env, const qzVec3& position) {
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kOstrelBodyHalf, owner,
                                                               kGravityScale, kOstrelPriority, false);
    body->m_primaryFriction = kFriction;
    if (body->m_primaryShape.IsValid()) body->m_primaryShape.Get()->SetFriction(kFriction);
    body->SetFilter(kBodyCategory, kEnemyBodyMask);
    owner->m_pBody = body;
    owner->AttachPhysics(body);
    return body;
}

OstrelEnemy::~OstrelEnemy() {
    // Both components are embedded in the object rather than allocated, so their entries must
    // leave the component list before their storage is destroyed.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
}

// Needs m_pBody, so it may be called only after CreateSoldierBody has run.
qzPhysicsCharacter* OstrelEnemy::Character() const { return m_pBody->AsCharacter(); }

bool OstrelEnemy::IsInWater() const { return m_pWater && m_pWater->IsInWater(); }

// The soldier's position minus the hero's: positive x means the soldier stands to the right of the
// hero, positive y that it is higher. A soldier at (14, 3) and a hero at (10, 2) give (4, 1).
// Every range test on an offset in this class depends on that sign.
qzVec3 OstrelEnemy::Offset() {
    qzVec3 offset;
    if (GetNearestPlayer()) VectorToNearestPlayer(offset);
    return offset;
}

// Rolls a new random wait before the next thrust. Types with the thrust series draw from 0.53 to
// 1.5 s, the others from 0.7 to about 2.07 s.
void OstrelEnemy::ResetThinkTimer() {
    m_thinkTimer = (m_typeFlags & kTypeThrustSeries) ? qzRandomRange(kThinkShortMin, kThinkShortMax)
                                                     : qzRandomRange(kThinkMin, kThinkMax);
}

void OstrelEnemy::StartTween(uint32_t curve, float duration) { m_tween.Init(curve, duration); }

// Puts back the damage done by mere touch after a thrust has replaced it, and clears the landed
// mark so that the contact attack starts without the thrust's result.
void OstrelEnemy::RestoreContactAttack() {
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
}

void OstrelEnemy::OnFirstUpdate() {
    // While this is set, Walk does not send the soldier back to idling for being out of range; it
    // is cleared once the hero has come within kRange. It also gives a hop the full leap speed.
    m_entering = true;
    const WaveSpawnDesc* desc = m_pTracker ? m_pTracker->m_desc : nullptr;
    RequestState(desc && desc->entryMode == 1 ? kStateLeap : kStateKeepDistance);
}

// ---- Decisions ----

bool OstrelEnemy::CheckFall() {
    if (Character()->m_velocity.y > kFallVelocity) return false;
    RequestState((m_typeFlags & kTypeDownThrust) ? kStateDownThrust : kStateFall);
    return true;
}

// Run by the walking, backing off, guarding and wandering states only, so these timers stand still
// during thrusts, jumps and falls. The raised shield counts m_specialCooldown down by itself.
void OstrelEnemy::UpdateTimers() {
    const float dt = m_frameDt;
    if (m_thinkTimer > 0.0f) m_thinkTimer -= dt;
    if (m_blockCooldown > 0.0f) m_blockCooldown -= dt;
    if (m_specialCooldown > 0.0f) m_specialCooldown -= dt;
    // OnBlocked sets the timer to zero at each heavy blow, so the window measures the pause since
    // the last one. A longer pause forgets the whole count.
    if (m_shieldHits > 0) {
        m_shieldHitTimer += dt;
        if (m_shieldHitTimer > kShieldHitWindow) {
            m_shieldHits = 0;
            m_shieldHitTimer = 0.0f;
        }
    }
}

// Tries the attacks in a fixed order: thrust, series, throw, leap, hop, raised shield. The first
// match returns, so an earlier attack hides the later ones, and an active knockback rules out all
// of them.
void OstrelEnemy::ChooseAttack(const qzVec3& offset) {
    if (m_knockback.IsActive()) return;
    const float ax = std::fabs(offset.x), ay = std::fabs(offset.y);
    const bool shieldUp = GetState() == kStateShieldUp;
    if ((m_typeFlags & kTypeThrust) && m_thinkTimer <= 0.0f) {
        // With an offset of (4, 1) the hero is 4 away and 1 lower, inside this window. At (6, 1)
        // the single thrust is out of reach, but the series below, which reaches to 15, still
        // fits.
        if (ax >= 0.8f && ax <= 5.0f && offset.y >= -1.6f && offset.y <= 3.0f && !shieldUp) {
            RequestState(kStateThrustReady);
            ResetThinkTimer();
            return;
        }
    }
    if ((m_typeFlags & kTypeThrustSeries) && m_thinkTimer <= 0.0f) {
        if (ax >= 0.8f && ax <= 15.0f && offset.y >= -1.6f && offset.y <= 3.0f && !shieldUp) {
            // Entering kStateSeriesReady takes one off, so 2 gives two thrusts: ready (1 left),
            // thrust, ready (0 left), thrust, end.
            m_thrustsLeft = 2;
            RequestState(kStateSeriesReady);
            ResetThinkTimer();
            return;
        }
    }
    // Throws and leaps share m_specialCooldown, so one delays the other: 1.4 s after a throw, 2 s
    // after a leap.
    if ((m_typeFlags & kTypeThrows) && m_specialCooldown <= 0.0f && ax <= 10.0f && ay <= 12.8f) {
        m_specialCooldown = kThrowCooldown;
        RequestState(kStateThrow);
        return;
    }
    if (TryLeap(offset, 4.8f)) return;
    // The hop is for a soldier more than 4 above the hero and almost over him: it jumps off its
    // ledge so that CheckDownThrust can turn the descent into a strike.
    if ((m_typeFlags & kTypeDownThrust) && (m_typeFlags & kTypeLeap) && ax <= 3.2f && offset.y > 4.0f &&
        (m_pBody->m_touchedCategoriesDown & kLedgeCategory) && !shieldUp) {
        RequestState(kStateHop);
        return;
    }
    // m_blockCooldown keeps the shield from going up again right after it was lowered or the
    // soldier was hurt.
    if (!(m_typeFlags & kTypeShieldUp) || m_blockCooldown > 0.0f) return;
    const int32_t campaign = Campaign();
    if (campaign != PLAYERTYPE_VOROZER) {
        // The negative y range means the hero is above, here by 4 to 11.2, and must be falling
        // toward the soldier's level. The PLAYERTYPE_VOROZER branch accepts a wider strip, up to 8
        // to the side, and asks for a nonzero approach speed instead of a fall.
        if (ax <= 3.0f && offset.y >= -11.2f && offset.y <= -4.0f && IsNearestPlayerFalling() && IsClearAbove(6.4f)) {
            RequestState(kStateShieldUp);
        } else if (campaign == PLAYERTYPE_PLAGUE && IsBombAbove()) {
            RequestState(kStateShieldUp);
        }
    } else if (ax <= 8.0f && offset.y >= -9.6f && offset.y <= -3.2f && NearestPlayerApproachSpeed() != 0.0f &&
               IsClearAbove(6.4f)) {
        RequestState(kStateShieldUp);
    }
}

// Looks through the root entity's children for a bomb within 3 to the side and 4 to 11.2 above.
// The difference here is bomb minus soldier, the reverse of Offset(), so above is positive. After
// ten bombs the rest are passed over, even if one of them would match.
bool OstrelEnemy::IsBombAbove() const {
    const qzEntity* root = m_env ? m_env->GetRootEntity() : nullptr;
    if (!root) return false;
    const qzVec3 at = GetEnemyPosition();
    uint32_t found = 0;
    bool above = false;
    root->GetChildren().ForEach([&](qzEntity* child) {
        if (found >= kBombSearch || child->m_objectType != OBJECTTYPE_PLAGUE_OSTREL_BOMB) return;
        ++found;
        const qzVec3 d = child->GetPosition() - at;
        if (std::fabs(d.x) <= kBombX && d.y >= kBombLow && d.y <= kBombHigh) above = true;
    });
    return above;
}

// Requests a leap and returns true only if it did. ChooseAttack passes 4.8 as the least distance,
// while the jump chase in UpdateGuard passes 0 and so may leap when directly below or above the
// hero. The y range allows a hero up to 12.8 higher or 4.8 lower.
bool OstrelEnemy::TryLeap(const qzVec3& offset, float minDistance) {
    if (!(m_typeFlags & kTypeLeap) || m_specialCooldown > 0.0f || m_leapBlocked || m_knockback.IsActive()) return false;
    const float ax = std::fabs(offset.x);
    if (ax < minDistance || ax > 6.4f || offset.y < -12.8f || offset.y > 4.8f) return false;
    if (!IsClearAbove(6.4f) || GetState() == kStateShieldUp) return false;
    m_specialCooldown = kLeapCooldown;
    // Remembers the height gap of this leap, so that Walk can tell whether the situation has
    // changed after a leap that struck a ceiling.
    m_leapHeight = std::fabs(offset.y);
    RequestState(kStateLeap);
    return true;
}

void OstrelEnemy::CheckDownThrust(const qzVec3& offset) {
    // m_downThrustUsed is cleared only by a new leap or hop, so after a bounce the following fall
    // does not start a second strike from here.
    if (!(m_typeFlags & kTypeDownThrust) || m_downThrustUsed) return;
    if (Character()->m_velocity.y < kFallVelocity && offset.y > 0.0f && std::fabs(offset.x) <= 3.2f) {
        RequestState(kStateDownThrust);
    }
}

// Ahead in `direction`: a ledge, a wall, or the screen's edge.
bool OstrelEnemy::IsBlocked(float direction) {
    // ProbeTerrain takes the side as "look left" and answers true where the ground ends, hence the
    // comparison with 0 rather than the direction itself.
    return ProbeTerrain(kProbeShort, 0.0f, direction < 0.0f) || m_pBody->IsTouchingX(direction) ||
           IsPastScreenEdgeX(direction, 0.0f);
}

// ---- Hits ----

uint32_t OstrelEnemy::GetHitResponse(const HitInfo& hit) {
    // A dying shield-bearer blocks nothing: a block would send it back into the fight.
    if (GetState() == kStateDying) return Enemy::GetHitResponse(hit);
    const int32_t kind = hit.desc.attackKind;
    // Tested ahead of the raised shield and the facing, so neither the direction of the blow nor
    // the current state, dying aside, changes the outcome.
    if (kind == kKindShieldBreaker) return kResponseStruckShield;
    const qzVec3 centre = GetEnemyPosition();
    const int32_t state = GetState();
    // The raised shield covers only the top. The listed kinds and heavy blows from at least 0.8
    // above the centre meet it; everything else goes to the base class, so the front is open
    // meanwhile.
    if (state == kStateShieldUp && !(hit.desc.flags & kHitFlagPierce)) {
        if (kind == kKindDownThrust || kind == 35 || kind == 27) return kResponseShieldUp;
        if (kind == kKindHeavy && hit.origin.y >= centre.y + kAboveShield) return kResponseShieldUp;
        return Enemy::GetHitResponse(hit);
    }
    // From here on the shield is held in front, and each test names a case that gets past it.
    // Whatever none of them catches ends as a block.
    if (kind == kKindDownThrust || kind == 6 || kind == 7 || kind == 16) return Enemy::GetHitResponse(hit);
    if (kind == 27 && hit.desc.direction.y < 0.0f && hit.origin.y > centre.y + kDownwardFrom) {
        return Enemy::GetHitResponse(hit);
    }
    // During a thrust, its wind-up included, and while the shield is broken there is no cover in
    // front.
    if (IsThrustState(state) || state == kStateShieldBroken || state == kStateShieldBrokenHeavy) {
        return Enemy::GetHitResponse(hit);
    }
    const bool right = IsFacingRight();
    const bool behind = right ? hit.origin.x < centre.x : hit.origin.x > centre.x;
    const bool towardBack = right ? hit.desc.direction.x > 0.0f : hit.desc.direction.x < 0.0f;
    // Both conditions are needed for a blow in the back. Facing right with the centre at x = 10, a
    // blow from x = 9 moving right gets through, while one from x = 9 moving left fails this test
    // and may still be blocked.
    if (behind && towardBack) return Enemy::GetHitResponse(hit);
    if (hit.desc.flags & kHitFlagPierce) return Enemy::GetHitResponse(hit);
    if ((hit.desc.flags & kHitFlagNearPierce) && std::fabs(hit.origin.x - centre.x) <= kNearPierceX) {
        return Enemy::GetHitResponse(hit);
    }
    return kResponseBlocked;
}

// A knockback of 1/6 s slowing at 200, leftward when the blow came from the right.
void OstrelEnemy::Shove(float speed, bool fromRight) {
    // The decay has to carry the same sign as the speed: Shove(30, true) starts at -30 with a
    // decay of -200.
    const float sign = fromRight ? -1.0f : 1.0f;
    m_knockback.Start(sign * speed, kKnockTime, sign * kKnockDecay);
}

void OstrelEnemy::OnDamaged(HitInfo& hit) {
    // Being hurt breaks off a thrust, even one still winding up.
    if (IsThrustState(GetState())) {
        m_blockCooldown = kBlockCooldown;
        RequestState(kStateKeepDistance);
    }
    m_blockCooldown = kBlockCooldown;
    if (IsInWater() && m_pWater->m_pBubbles) m_pWater->m_pBubbles->EmitBubbles(kHitBubbles);
    float speed = kKnockSpeed;
    // The flag for no knock is tested first and wins when a blow carries both flags.
    if (hit.desc.flags & kHitFlagNoArmouredKnock) speed = 0.0f;
    else if (hit.desc.flags & kHitFlagStrongKnock) speed = kKnockStrong;
    Shove(speed, IsHitFromRight(hit));
    if (GetState() == kStateWander) RequestState(kStateKeepDistance);
    // The player who struck becomes the target, with a hold of 2 s. The object type is checked
    // first because the source may be null or something other than a Player, and the cast relies
    // on it.
    if (IsPlayer(hit.desc.source)) {
        SetTargetPlayer(static_cast<Player*>(hit.desc.source));
        m_retargetTimer = kRetargetHold;
    }
    Enemy::OnDamaged(hit);
}

void OstrelEnemy::OnBlocked(HitInfo& hit) {
    // Reacts only while the combat core reports a stun and its state flag is clear; otherwise the
    // block causes neither a shove nor a count.
    if (!m_combat.IsStunned() || m_combat.GetStateFlag()) return;
    // A shield breaker skips the shove and the counting. The soldier turns to the blow first,
    // because the push in the broken state runs backwards from its facing.
    if (hit.desc.attackKind == kKindShieldBreaker) {
        FaceTowardX(hit.origin.x);
        RequestState(kStateShieldBrokenHeavy);
        return;
    }
    Shove((hit.desc.flags & kHitFlagStrongKnock) ? kBlockKnockStrong : kBlockKnock, hit.origin.x > GetPosition().x);
    // Every blocked blow that gets this far shoves the soldier, but only heavy ones wear the
    // shield down.
    if (hit.desc.attackKind != kKindHeavy) return;
    m_shieldHitTimer = 0.0f;
    if (++m_shieldHits >= kShieldBreakHits) {
        m_shieldHits = 0;
        RequestState(kStateShieldBroken);
    }
}

void OstrelEnemy::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    if (GetState() == kStateDownThrust) {
        // m_bounced lets the downward thrust end in a plain fall. A strike that broke something
        // leaves it unset, so the soldier goes on thrusting, unless its type has kTypeOneBreak.
        if (!(flags & kLandedBreaks) || (m_typeFlags & kTypeOneBreak)) m_bounced = true;
        float up = 0.0f;
        // The first matching flag wins. Flags of 0x90 hold kLandedBreaks and kLandedLow: the
        // soldier rises at 12, yet m_bounced stays unset without kTypeOneBreak. With none of these
        // flags its speed is left alone.
        if (flags & kLandedHigh) up = kBounceHigh;
        else if (flags & kLandedLow) up = kBounceLow;
        else if (flags & kLandedMid) up = kBounceMid;
        if (up > 0.0f) {
            Character()->SetVelocity(0.0f, up, 0.0f);
            PlayCombatSound(&m_sound, kSoundBounce);
        }
    }
    Enemy::OnAttackLanded(victim, flags);
}

// ---- States ----

void OstrelEnemy::StartThrust() {
    m_pAnim->Play("thrust", -1, 1.0f, true);
    m_combat.SetAttack(kThrustHit);
    m_combat.SyncAttackToOwner();
    PlayCombatSound(&m_sound, kSoundThrust);
    StartTween(kCurveSineIn, kThrustTween);
}

void OstrelEnemy::OnStateEnter() {
    // Cleared on every entry, so a ledge met in one thrust does not hold back the next.
    m_stoppedAtLedge = false;
    qzPhysicsCharacter* body = Character();
    const int32_t state = GetState();
    switch (state) {
        case kStateNormal: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateKeepDistance:
            m_pAnim->Play("walk", -1, 1.0f);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            m_walkTime = 0.0f;
            break;
        // The walk plays at speed -1 because the soldier steps backwards while still facing the
        // hero's side.
        case kStateBackOff: m_pAnim->Play("walk", -1, -1.0f, true); break;
        case kStateGuard: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateWander:
            m_pAnim->Play("walk", -1, 1.0f);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            break;
        case kStateSeriesReady:
            if (m_thrustsLeft > 0) --m_thrustsLeft;
            [[fallthrough]];
        case kStateThrustReady:
            m_pAnim->Play("thrustReady", -1, 1.0f);
            SetTargetPlayer(nullptr);
            m_retargetTimer = kRetargetHold;
            // The second wind-up of a series keeps the facing of the first thrust, so a hero who
            // has slipped behind is not followed.
            if (state == kStateThrustReady || m_stateMachine.GetPreviousState() != kStateSeriesThrust) {
                FaceNearestPlayer(kThrustFaceDeadZone);
            }
            break;
        case kStateThrust:
        case kStateSeriesThrust: StartThrust(); break;
        case kStateShieldUp: m_pAnim->Play("blockUp", -1, 1.0f); break;
        case kStateLeap:
        case kStateHop: {
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            // The jump starts straight up; the sideways part comes from UpdateJump, along the
            // m_walkDir fixed here from the facing.
            const float up = state == kStateLeap || m_entering ? kLeapSpeed : kHopSpeed;
            body->SetVelocity(0.0f, up, 0.0f);
            PlayCombatSound(&m_sound, kSoundLeap);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            m_leapBlocked = false;
            m_downThrustUsed = false;
            break;
        }
        case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
        case kStateDownThrust:
            m_pAnim->Play("downThrust", -1, 1.0f);
            m_combat.SetAttack(kDownThrustHit);
            m_combat.SyncAttackToOwner();
            // The downward thrust reaches other teams than the soldier's normal attacks do, so
            // OnStateExit has to put the mask back as well as the attack.
            m_combat.SetAttackMask(kDownThrustTeam);
            m_bounced = false;
            m_downThrustUsed = true;
            break;
        case kStateThrow: m_pAnim->Play("throw", -1, 1.0f, true); break;
        case kStateShieldBroken:
        case kStateShieldBrokenHeavy: {
            const bool heavy = state == kStateShieldBrokenHeavy;
            m_pAnim->Play("shieldBreak", -1, 1.0f, true);
            m_walkDir = 0.0f;
            StartTween(heavy ? kCurveSineOut : kCurveSineIn, heavy ? kHeavyBreakTween : kBreakTween);
            PlayCombatSound(&m_sound, heavy ? kSoundHeavyBreak : kSoundShieldBreak);
            break;
        }
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            // Replaces a running knockback with an empty one, so the dying soldier does not keep
            // sliding.
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            if (IsInWater() && m_pWater->m_pBubbles) m_pWater->m_pBubbles->EmitBubbles(kDeathBubbles);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void OstrelEnemy::OnStateExit() {
    // During an exit the state being left is already the previous one.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDownThrust) {
        m_combat.SetAttackMask(kEnemyAttackTeam);
        RestoreContactAttack();
    } else if (left == kStateThrust) {
        RestoreContactAttack();
    }
    Enemy::OnStateExit();
}

// Limits the fall to 34, or 10 in water. Rising speed is untouched, so a bounce keeps its full
// height.
void OstrelEnemy::CapFall() {
    qzPhysicsCharacter* body = Character();
    const float cap = IsInWater() ? kWaterFallCap : kFallCap;
    if (body->m_velocity.y < -cap) body->m_velocity.y = -cap;
}

// Keeps the hero between 3 and 8.5 away. Closer than that it walks off, farther it walks up, and
// in between it turns round every 1.4 s. It faces the hero throughout, so its walking direction
// and its facing often differ.
void OstrelEnemy::Walk() {
    UpdateTimers();
    const bool inRange = IsNearestPlayerInRangeX(kRange, false);
    m_walkTime += m_frameDt;
    if (m_entering) {
        if (inRange) m_entering = false;
    } else if (!inRange && !IsArmoryCinema()) {
        RequestState(kStateNormal);
    }
    const qzVec3 offset = Offset();
    // A leap stopped by a ceiling is not repeated until the height gap is smaller than it was
    // then. After a leap at a gap of 9 the gap must drop below 9; after one at 6.4 or less the
    // block is lifted at once.
    if (std::fabs(offset.y) < m_leapHeight || m_leapHeight <= 6.4f) m_leapBlocked = false;
    FaceNearestPlayer(0.0f);
    const float ax = std::fabs(offset.x);
    const float away = offset.x >= 0.0f ? 1.0f : -1.0f;  // the enemy minus the hero: away from the hero
    bool move = true;
    if (!IsBlocked(m_walkDir)) {
        if (ax <= kNearX) {
            // Offset x = 2 gives away = 1, and the soldier walks right, away from a hero on its
            // left. Offset x = -9 gives away = -1 and the far branch below turns it into 1, toward
            // a hero on its right.
            m_walkDir = away;
            m_walkTime = 0.0f;
        } else if (ax >= kFarX) {
            m_walkDir = -away;
            m_walkTime = 0.0f;
        } else if (m_walkTime >= kWalkTurnTime) {
            m_walkDir = -m_walkDir;
            m_walkTime = 0.0f;
        }
    } else if (std::sqrt(offset.x * offset.x + offset.y * offset.y) > kWanderDistance) {
        RequestState(kStateWander);
    } else if (Sign(m_walkDir) != away) {
        // The way toward the hero is blocked, so the soldier waits at the obstacle in guard mode
        // 0.
        m_guardMode = 0;
        RequestState(kStateGuard);
    } else if (ax > kBackOffGuardX) {
        // The retreat is blocked but there is room toward the hero, so it turns and skips this
        // step, which would otherwise be taken before the new direction has been probed.
        m_walkDir = -m_walkDir;
        m_walkTime = 0.0f;
        move = false;
    } else {
        // Cornered with the hero close: mode 1 when the heights differ by less than 4.2, otherwise
        // mode 0.
        m_guardMode = std::fabs(offset.y) < kGuardModeY ? 1 : 0;
        RequestState(kStateGuard);
    }
    // A state change already requested stops the step. ChooseAttack runs after this line, so an
    // attack picked in the same update does not.
    const float speed = m_stateMachine.m_requestPending ? 0.0f : kWalkSpeed * SpeedFactor();
    float animSpeed = speed > 10.0f ? 1.2f : speed >= 4.0f ? 1.0f : 0.6f;
    // Walking against the facing plays the animation backwards.
    if (Sign(m_walkDir) != (IsFacingLeft() ? -1.0f : 1.0f)) animSpeed = -animSpeed;
    m_pAnim->m_speed = animSpeed;
    ChooseAttack(offset);
    // The walk is added to m_extraVelocity, apart from m_velocity, whose y part CheckFall reads.
    // During a knockback the walk adds nothing.
    if (move && !m_knockback.IsActive()) Character()->m_extraVelocity.x += speed * Sign(m_walkDir);
    CheckFall();
}

void OstrelEnemy::UpdateGuard() {
    UpdateTimers();
    const qzVec3 offset = Offset();
    ChooseAttack(offset);
    const float t = m_stateMachine.GetStateTime();
    // For the first half second only attacks and falls can end the guard, which keeps the soldier
    // from flickering between walking and guarding at an obstacle.
    if (t > kGuardWait) {
        const float ax = std::fabs(offset.x), ay = std::fabs(offset.y);
        if (m_guardMode == 2) {
            // Mode 2 means ledges on both sides, so it ends only when one side has ground again.
            if (!ProbeTerrain(kProbeShort, 0.0f, true) || !ProbeTerrain(kProbeShort, 0.0f, false)) {
                RequestState(kStateKeepDistance);
            }
        } else if (m_guardMode == 1) {
            // Mode 1 ends when the hero has got behind the soldier and is more than 4.8 away,
            // which frees the way out of the corner.
            if (!IsFacingNearestPlayer() && ax > kBackOffGuardX && ay <= kGuardBehindY) RequestState(kStateKeepDistance);
        } else {
            // Mode 0 ends when the hero comes close, or, for throwers, when he is no longer in
            // front.
            const bool turned = (m_typeFlags & kTypeThrows) && !IsFacingNearestPlayer();
            if (turned || (ax <= kGuardNearX && ay <= kGuardNearY)) RequestState(kStateKeepDistance);
            if (m_typeFlags & kTypeJumpChase) TryLeap(offset, 0.0f);
        }
        // After about 3.33 s the soldier gives up waiting and wanders. Throwers stay put, as does
        // a soldier with no ground on either side.
        if (t > kGuardGiveUp && m_guardMode != 2 && !(m_typeFlags & kTypeThrows)) RequestState(kStateWander);
    }
    CheckFall();
}

void OstrelEnemy::UpdateWander() {
    UpdateTimers();
    const qzVec3 offset = Offset();
    ChooseAttack(offset);
    if (!IsBlocked(m_walkDir)) {
        const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        // The minimum time lets the soldier take some steps before a nearby hero ends the
        // wandering.
        if (distance <= kWanderNear && m_stateMachine.GetStateTime() > kWanderMinTime) RequestState(kStateKeepDistance);
    } else if (ProbeTerrain(kProbeShort, 0.0f, m_walkDir >= 0.0f)) {
        m_guardMode = 2;
        RequestState(kStateGuard);
    } else {
        FlipFacing();
        m_walkDir = -m_walkDir;
    }
    Character()->m_extraVelocity.x += kWalkSpeed * kWanderFactor * m_walkDir * SpeedFactor();
    CheckFall();
}

void OstrelEnemy::UpdateThrust(float push, float probe) {
    // Only types with kTypeEdge look for a ledge. Once found, it stops the push until the next
    // state is entered. The probe also runs after the push has ended, so a late ledge can still
    // send the soldier into backing off.
    if ((m_typeFlags & kTypeEdge) && ProbeTerrain(probe, 0.0f, IsFacingLeft())) m_stoppedAtLedge = true;
    if (!m_stoppedAtLedge && push > 0.0f) Character()->m_extraVelocity.x += ApplyFacing(push);
}

void OstrelEnemy::UpdateJump() {
    qzPhysicsCharacter* body = Character();
    body->m_extraVelocity.x += kAirDrift * Sign(m_walkDir);
    CheckDownThrust(Offset());
    // Striking a ceiling trims the remaining rise to 19 and marks the leap as blocked, which
    // TryLeap checks.
    if (m_pBody->IsTouchingY(1.0f)) {
        if (body->m_velocity.y > kCeilingSpeed) body->m_velocity.y = kCeilingSpeed;
        m_leapBlocked = true;
    }
    const float t = m_stateMachine.GetStateTime();
    // In water the take-off speed is set again during the first 0.1 s, at the leap's 36 even for a
    // hop.
    if (IsInWater() && t <= kWaterKickTime) body->SetVelocity(0.0f, kLeapSpeed, 0.0f);
    // The landing test waits 0.15 s, because just after take-off the body may still count as
    // grounded and would end the jump at once.
    if (body->m_velocity.y < kJumpToFall) RequestState(kStateFall);
    else if (m_pBody->IsGrounded() && t > kJumpLandTime) RequestState(kStateKeepDistance);
}

void OstrelEnemy::ThrowAnchor() {
    PlayCombatSound(&m_sound, kSoundThrow);
    ProjectileDesc desc;
    desc.anbPath = kAnchorBank;
    desc.sequenceName = "idle";
    desc.paletteArg = kAnchorPalette;
    desc.attackMask = kEnemyAttackTeam;
    desc.size = qzVec3(0.4f, 0.4f, 0.0f);
    desc.lifetime = 3.0f;
    desc.flags = kProjectile_InFront;
    desc.hit = kAnchorHit;
    // FacingVector mirrors x with the facing. Facing right, the anchor starts 0.6 behind the
    // centre and flies at (8, 38); facing left, it starts 0.6 to the right and flies at (-8, 38).
    const qzVec3 at = GetEnemyPosition() + FacingVector(kAnchorOffset.x, kAnchorOffset.y);
    auto* anchor = new Projectile(m_env, at, FacingVector(kAnchorVelocity.x, kAnchorVelocity.y), desc);
    if (IsFacingLeft()) anchor->FaceLeft();
    anchor->m_pPhysics->SetGravityScale(kAnchorGravityScale);
    anchor->m_cullMode = kAnchorCullMode;
    anchor->AttachLightningSilhouette();
    // The anchor hangs on the root entity, not on the soldier, so it does not move along with its
    // thrower.
    qzEntity::AddChild(m_env->GetRootEntity(), anchor);
}

void OstrelEnemy::OnStateUpdate() {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    qzPhysicsCharacter* body = Character();
    switch (state) {
        case kStateNormal: {
            // The idle time has to run out before the hero is even looked for.
            if (m_idleTime > 0.0f) {
                m_idleTime -= m_frameDt;
            } else {
                FaceNearestPlayer(0.0f);
                const bool near = IsNearestPlayerInRangeX(kRange, false) && DistanceToNearestPlayer() <= kWakeDistance;
                if (near || IsArmoryCinema()) RequestState(kStateKeepDistance);
            }
            CheckFall();
            break;
        }
        case kStateKeepDistance: Walk(); break;
        case kStateBackOff: {
            UpdateTimers();
            ChooseAttack(Offset());
            // Set on each update from the facing, so the probe, the wall test and the step below
            // all use the direction behind the soldier.
            m_walkDir = IsFacingLeft() ? 1.0f : -1.0f;
            if (ProbeTerrain(kProbeShort, 0.0f, m_walkDir < 0.0f) || m_pBody->IsTouchingX(m_walkDir) || t > kBackOffTime) {
                RequestState(kStateGuard);
            } else {
                body->m_extraVelocity.x += kWalkSpeed * kBackOffFactor * SpeedFactor() * m_walkDir;
            }
            CheckFall();
            break;
        }
        case kStateGuard: UpdateGuard(); break;
        case kStateWander: UpdateWander(); break;
        case kStateThrustReady:
            if (t > kReadyTime) RequestState(kStateThrust);
            CheckFall();
            break;
        case kStateThrust:
            // The push lasts 1/6 s, about 1.7 units at speed 10, while the state runs on to 0.3 s.
            UpdateThrust(t <= kThrustPushTime ? kThrustPush : 0.0f, kProbeShort);
            if (m_stateMachine.HasStateTimeCrossed(kThrustTime)) {
                RequestState(m_stoppedAtLedge ? kStateBackOff : kStateKeepDistance);
            }
            CheckFall();
            break;
        case kStateSeriesReady:
            // The first wind-up lasts 0.3 s; the one that follows a series thrust only about 0.13
            // s.
            if (m_stateMachine.GetPreviousState() == kStateSeriesThrust ? m_stateMachine.HasStateTimeCrossed(kSeriesAgainTime)
                                                                        : t > kSeriesReadyTime) {
                RequestState(kStateSeriesThrust);
            }
            CheckFall();
            break;
        case kStateSeriesThrust:
            // The push fades from 12 to 0 as the tween runs from 0 to 1. The tween advances after
            // its use here, so the first update pushes at full strength.
            UpdateThrust(kSeriesPush * (1.0f - m_tween.m_value), kProbeLong);
            // With a thrust left, the next wind-up starts after 0.15 s and cuts the rest of the
            // push short. The last thrust waits for the tween and for 0.4 s.
            if (m_thrustsLeft > 0) {
                if (t > kSeriesNextTime) RequestState(kStateSeriesReady);
            } else if (m_tween.IsDone() && t > kSeriesEndTime) {
                RequestState(m_stoppedAtLedge ? kStateBackOff : kStateKeepDistance);
            }
            m_tween.Advance(m_frameDt);
            CheckFall();
            break;
        case kStateShieldUp: {
            if (m_specialCooldown > 0.0f) m_specialCooldown -= m_frameDt;
            const qzVec3 offset = Offset();
            ChooseAttack(offset);
            const bool reaper = Campaign() == PLAYERTYPE_VOROZER;
            // The shield stays up for at least 1.13 s, or 1.45 s in the PLAYERTYPE_VOROZER
            // campaign. After that it stays for as long as the hero is still in the air above,
            // within bounds a little wider than those that raised it.
            if (t > (reaper ? kReaperShieldTime : kShieldTime)) {
                const float ax = std::fabs(offset.x);
                const bool stay = reaper ? ax <= 9.6f && offset.y >= -12.8f && offset.y <= -3.2f && !IsNearestPlayerGrounded()
                                         : ax <= 3.0f && offset.y >= -11.2f && offset.y <= -1.0f &&
                                               IsNearestPlayerMovingVertically();
                if (!stay) {
                    m_blockCooldown = kBlockCooldown;
                    RequestState(kStateKeepDistance);
                }
            }
            CheckFall();
            break;
        }
        case kStateLeap:
        case kStateHop: UpdateJump(); break;
        case kStateFall: {
            // The entrance drifts sideways until it lands; it still waits for the hero to come near before it
            // may idle.
            if (m_entering && m_stateMachine.GetPreviousState() == kStateLeap) {
                body->m_extraVelocity.x += kAirDrift * Sign(m_walkDir);
            }
            CheckDownThrust(Offset());
            CapFall();
            if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (m_pBody->IsGrounded()) RequestState(kStateKeepDistance);
            break;
        }
        case kStateDownThrust:
            CapFall();
            // After a bounce the soldier rises with its thrust still active and changes to a plain
            // fall only once it drops faster than 10. Landing needs a y speed of 0 or less, so a
            // bounce that starts while touching the ground does not end the state.
            if (m_bounced && body->m_velocity.y < kJumpToFall) RequestState(kStateFall);
            else if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (m_pBody->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateKeepDistance);
            break;
        case kStateThrow:
            // Tests for the update in which the time passes 0.1 s, so one throw state releases one
            // anchor.
            if (m_stateMachine.HasStateTimeCrossed(kThrowTime)) ThrowAnchor();
            if (m_stateMachine.HasStateTimeCrossed(kThrowEnd)) RequestState(kStateKeepDistance);
            break;
        case kStateShieldBroken:
        case kStateShieldBrokenHeavy: {
            const float push = state == kStateShieldBroken ? kBreakPush : kHeavyBreakPush;
            // Pushes the soldier backwards from its facing, from 6 or 32 down to 0 as the tween
            // reaches 1. The state then lasts until 1 s has passed, well after the push has faded.
            body->m_extraVelocity.x += ApplyFacing(-push * (1.0f - m_tween.m_value));
            m_tween.Advance(m_frameDt);
            const bool done = state == kStateShieldBroken ? t > kBreakTime : m_tween.IsDone() && t > kBreakTime;
            if (done) RequestState(kStateKeepDistance);
            CheckFall();
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}
