/*
 * Runs a walking sword fighter as a state machine: the constructor picks a variant and first state
 * from the summoned flag or the node's keys, OnStateEnter prepares the animation, velocity and
 * combat masks of a state, and OnStateUpdate decides when to leave it. Walking in Engage and the
 * drift of jumps add to the body's extra velocity each frame, while launches, patrols and knocks
 * write its velocity directly. The sword hit replaces the touch attack during the attack state and
 * OnStateExit puts the touch attack back. A skeleton gives up its head at most once, through
 * PopHead, whether struck off or left at death.
 */
#include "enemies/SkeletonEnemy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <box2d/box2d.h>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "enemies/EnemyBody.h"
#include "enemies/SkullObject.h"
#include "media/PaletteManager.h"
#include "objects/WaterDetector.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "player/PlayerUtil.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kSkeletonBodyHalf(0.78f, 1.4f, 1.0f);
// Lowering the sprite by the body's half height of 1.4 puts its origin at the feet. The z part is
// the resting depth, moved back and forth by 0.5 around a jump in.
const qzVec3 kSkeletonSpriteOffset(0.0f, -1.4f, 2.0f);
constexpr uint32_t kSkeletonPriority = 3;
constexpr float kSkeletonFriction = 1.0f;
constexpr uint32_t kSkeletonBodyCategory = 0x10;
constexpr float kSkeletonGravity = -96.0f;
constexpr uint32_t kSkeletonLedgeCategory = 0x80;
constexpr float kSkeletonTile = 1.6f;

const HitDesc kSkeletonSwordHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};

constexpr float kSkeletonFallVelocity = -1.0f;
constexpr float kSkeletonEngageX = 28.8f, kSkeletonEngageY = 12.0f, kSkeletonWakeDistance = 16.0f;
constexpr float kSkeletonReachMin = 0.6f, kSkeletonReach = 3.9f, kSkeletonRiseReach = 5.6f, kSkeletonBelow = -3.0f, kSkeletonAbove = 5.0f;
constexpr float kSkeletonRiseExtraPush = 7.5f;
constexpr float kSkeletonJumpSpeed = 36.0f, kSkeletonJumpPush = 14.0f, kSkeletonFallCap = 34.0f, kSkeletonWaterFallCap = 10.0f;
constexpr float kSkeletonHeadlessSpeed = 9.75f, kSkeletonHeadKnock = 14.0f, kSkeletonHeadKnockUp = 18.0f;
constexpr float kSkeletonLeaveRise = 27.0f, kSkeletonLeavePush = 13.0f, kSkeletonLeaveHeight = 3.2f;
constexpr float kSkeletonJumpInRise = 32.0f, kSkeletonJumpInGravity = -96.0f, kSkeletonJumpInReveal = 18.0f, kSkeletonJumpInFallAnim = -5.0f;
constexpr float kSkeletonJumpInFall = -18.0f, kSkeletonJumpInPush = 4.0f;

// A missing key counts as no match, so callers need not test for null before comparing.
bool SkeletonIs(qzSpawnPoint* node, const char* key, const char* value) {
    const char* text = node->GetProperty(key);
    return text && std::strcmp(text, value) == 0;
}
}  // namespace

SkeletonEnemy::SkeletonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction,
                             int32_t summoned)
    : Enemy("SkeletonEnemy", env, spawnPoint, position) {
    int32_t firstState = kStateNormal;
    bool jumpIn = false;
    // The summoned flag wins over the node: with it set, none of the type, range, edge or jump-in
    // keys is read.
    if (summoned) {
        m_type = kSummoned;
        firstState = kStateRise;
    } else if (spawnPoint) {
        if (SkeletonIs(spawnPoint, "TYPE", "HEAVY")) m_type = kHeavy;
        else if (SkeletonIs(spawnPoint, "TYPE", "HEAD")) m_type = kHead;
        else if (SkeletonIs(spawnPoint, "TYPE", "HEADLESS")) {
            // Headless is the HEAD type with the head already marked gone, so it shares that
            // type's palette and knock behaviour while PopHead has nothing left to drop.
            m_type = kHead;
            m_headGone = true;
        } else if (SkeletonIs(spawnPoint, "TYPE", "RISE")) {
            m_type = kRise;
            m_rangeX = 6.4f;
            m_rangeY = 12.8f;
        }
        m_engages = spawnPoint->GetProperty("NOENGAGE") == nullptr;
        m_stopsAtEdges = spawnPoint->GetProperty("EDGE") != nullptr;
        // Ranges are counted in tiles of 1.6 units, so a tileRange of 5 gives 8.0. These keys are
        // read after TYPE and so override the RISE defaults; a missing or zero value keeps what is
        // there.
        if (const float tiles = NodeFloat(spawnPoint, "tileRange", 0.0f); tiles != 0.0f) m_rangeX = tiles * kSkeletonTile;
        if (const float tiles = NodeFloat(spawnPoint, "tileRangeY", 0.0f); tiles != 0.0f) m_rangeY = tiles * kSkeletonTile;
        m_waitForExit = SkeletonIs(spawnPoint, "onExitRange", "TRUE");
        // JUMP_IN is tested first, so a headless skeleton with this key starts hidden instead of
        // walking.
        if (spawnPoint->GetProperty("JUMP_IN")) {
            jumpIn = true;
            firstState = kStateHidden;
        } else if (m_headGone) {
            firstState = kStateHeadlessWalk;
        }
    }
    // This relies on the state being entered later than here, because OnStateEnter uses the
    // animation and body that are created further down.
    m_stateMachine.RequestState(firstState);

    // The order of the tests matters: a HEAD skeleton keeps 49 even with NOENGAGE, while a RISE
    // one with NOENGAGE gets 50 and not 478.
    m_palette = m_type == kHead ? 49 : (m_type == kSummoned || !m_engages) ? 50 : m_type == kRise ? 478 : 48;
    AddWorldAnim(m_type == kHeavy ? kHeavyBank : kBank, kSkeletonSpriteOffset.z);
    m_pAnim->m_localOffset = kSkeletonSpriteOffset;
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }

    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kSkeletonBodyHalf, this, 1.0f, kSkeletonPriority, false);
    body->m_primaryFriction = kSkeletonFriction;
    // The shape may already exist at this point, so the friction is set on it as well as in the
    // body's own field.
    if (body->m_primaryShape.IsValid()) body->m_primaryShape.Get()->SetFriction(kSkeletonFriction);
    body->SetFilter(kSkeletonBodyCategory, kEnemyBodyMask);
    body->m_pushing = 1;
    // A skeleton waiting to jump in has no gravity, or it would drop while hidden. UpdateJumpIn
    // also reads zero gravity as the sign that the rise is still going on.
    body->SetAcceleration(qzVec3(0.0f, jumpIn ? 0.0f : kSkeletonGravity, 0.0f));
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, (m_type == kSummoned || !m_engages) ? 1.0f : 2.0f, 2, kEnemyAttackTeam);
    RestoreContactAttack();
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_pWater = new WaterDetector(body, env, true, this, kSkeletonBodyHalf, true);
    AddComponent(m_pWater, true);
    m_enemyFlags = m_type == kHead ? 0x102 : 0x103;
    if (direction.x < 0.0f && !IsFacingLeft()) FaceLeft();
    CreateCharacter();
}

// Both components are members, destroyed before the base class destructor runs, so they are taken
// off the entity's list while they still exist.
SkeletonEnemy::~SkeletonEnemy() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
}

qzPhysicsCharacter* SkeletonEnemy::Character() const { return m_pBody->AsCharacter(); }

// Used at construction and whenever the attack state is left. The landed mark is cleared so that a
// sword hit that connected does not count as a touch hit that did.
void SkeletonEnemy::RestoreContactAttack() {
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
}

// World y of the lower edge of the view, with y growing upwards: a target y of 10, a zoom of 1 and
// a view height of 20 give 0. The leave and jump-in states measure from it.
float SkeletonEnemy::ViewBottom() const {
    const qzGameCamera* camera = m_env->m_camera;
    return camera->GetTarget().y - 0.5f * camera->GetZoom() * camera->GetViewHeight();
}

// Asks for a jump when the tracker's description has entryMode 1, otherwise for Engage; a missing
// tracker or description also means Engage. The wave mark lets Engage run with the player out of
// range until the first time one is in range.
void SkeletonEnemy::OnFirstUpdate() {
    m_spawnedByWave = true;
    const WaveSpawnDesc* desc = m_pTracker ? m_pTracker->m_desc : nullptr;
    RequestState(desc && desc->entryMode == 1 ? kStateJump : kStateEngage);
}

// Asks for the fall state once the body drops at 1 unit per second or faster. Slower sinking, such
// as -0.5, is ignored so that small settling movements do not break off a walk.
bool SkeletonEnemy::CheckFall() {
    if (Character()->m_velocity.y > kSkeletonFallVelocity) return false;
    RequestState(kStateFall);
    return true;
}

// Starts a swing if the player is inside a window ahead or behind: 0.6 to 3.9 units sideways, or
// up to 5.6 for RISE, and from 3 below to 5 above. At 4.5 units only a RISE skeleton swings. The
// cooldown set here is counted down in Engage and Patrol, so time spent in the attack state itself
// does not shorten it.
void SkeletonEnemy::TryAttack() {
    if (m_knockback.IsActive() || m_attackCooldown > 0.0f || !GetNearestPlayer()) return;
    qzVec3 v;
    VectorToNearestPlayer(v);
    const float reach = m_type == kRise ? kSkeletonRiseReach : kSkeletonReach;
    const float d = std::fabs(v.x);
    if (d < kSkeletonReachMin || d > reach || v.y < kSkeletonBelow || v.y > kSkeletonAbove) return;
    // A patrolling summoned skeleton does not turn to the player as Engage does, so without this
    // test it would swing with its back turned.
    if (m_type == kSummoned && !IsFacingNearestPlayer()) return;
    RequestState(kStateAttack);
    m_attackCooldown = m_type == kRise ? qzRandomRange(0.3f, 0.5f) : qzRandomRange(1.0f / 3.0f, 2.0f / 3.0f);
}

// Holds a middle distance: at 3.5 units or less it backs off, at 10 or more it advances, and
// between the two it reverses after each full second of pacing. At 6 units it turns when
// m_turnTimer reaches 1; coming within 3.5 restarts the timer and forces a retreat.
void SkeletonEnemy::Engage(float dt) {
    if (m_attackCooldown > 0.0f) m_attackCooldown -= dt;
    m_turnTimer += dt;
    const bool inRange = GetNearestPlayer() && IsNearestPlayerInRangeX(kSkeletonEngageX, false) &&
                         IsNearestPlayerWithinY(kSkeletonEngageY);
    // An ordinary skeleton gives up as soon as the player is out of range. One marked as spawned
    // by a wave carries on, and loses the mark on the first frame in range, after which it behaves
    // like the others.
    if (!m_spawnedByWave) {
        if (!inRange) {
            RequestState(kStateNormal);
            return;
        }
    } else if (inRange) {
        m_spawnedByWave = false;
    }
    FaceNearestPlayer(0.0f);
    qzVec3 v;
    VectorToNearestPlayer(v);
    const float d = std::fabs(v.x);
    const float forward = Forward();
    if (d <= kBackOffX) {
        m_walkDir = -forward;
        m_turnTimer = 0.0f;
    } else if (d >= kAdvanceX) {
        m_walkDir = forward;
        m_turnTimer = 0.0f;
    } else if (m_turnTimer >= kPaceTurn) {
        m_walkDir = -m_walkDir;
        m_turnTimer = 0.0f;
    }
    qzPhysicsCharacter* body = Character();
    // Refreshed from the ground underfoot before this frame's probes; the flag is set while
    // nothing of category 0x80 touches the body from below.
    if (m_stopsAtEdges) {
        m_probeWithoutBit80 = (body->m_touchedCategoriesDown & kSkeletonLedgeCategory) == 0;
    }
    const bool backward = m_walkDir != 0.0f && m_walkDir != forward;
    // A blocked step cancels this frame's walk but leaves m_walkDir alone. Steps backwards are
    // probed for every type, steps forwards only with the EDGE key. A skeleton with NOENGAGE gets
    // here too, but just turns to the player and stands.
    bool moving = !m_knockback.IsActive() && m_engages;
    if (moving && backward && ProbeTerrain(0.3f, m_walkDir, m_walkDir < 0.0f)) moving = false;
    if (moving && m_stopsAtEdges && !backward && ProbeTerrain(0.3f, 0.1f * m_walkDir, m_walkDir < 0.0f)) moving = false;
    // A RISE skeleton being carried sideways at 7.5 or more walks against that motion: an extra
    // velocity of 14 to the right makes it walk left.
    if (m_type == kRise && std::fabs(body->m_extraVelocity.x) >= kSkeletonRiseExtraPush) {
        m_walkDir = body->m_extraVelocity.x > 0.0f ? -1.0f : 1.0f;
    }
    if (m_engages) TryAttack();
    if (moving && m_walkDir != 0.0f) {
        m_pAnim->Play("walk", -1, std::fabs(m_pAnim->m_speed));
        if (backward && (m_pAnim->m_speed > 0.0f) != !IsFacingLeft()) m_pAnim->m_speed = -m_pAnim->m_speed;
        body->m_extraVelocity.x += m_walkDir > 0.0f ? kWalkPush : -kWalkPush;
    } else {
        m_pAnim->Play("idle", -1, 1.0f);
    }
    CheckFall();
}

// Walks at a constant 7.5 the way it faces, with no regard for where the player is. The turn comes
// after the velocity is written, so the walk back begins with the next update.
void SkeletonEnemy::Patrol(float dt) {
    if (m_attackCooldown > 0.0f) m_attackCooldown -= dt;
    TryAttack();
    qzPhysicsCharacter* body = Character();
    body->m_velocity.x = IsFacingLeft() ? -kWalkPush : kWalkPush;
    if (ProbeTerrainAhead(0.3f, 0.0f) || body->IsTouchingSide(IsFacingLeft())) FlipFacing();
}

// Leaves the head in the world as a SkullObject. At death it is skipped for a summoned skeleton,
// and when six live heads are already direct children of the root entity; a head knocked off by a
// blow passes both tests by.
void SkeletonEnemy::PopHead(bool dying) {
    if (m_headGone) return;
    if (dying) {
        if (m_type == kSummoned) return;
        int32_t heads = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == kHeadType && !child->IsDead()) ++heads;
        });
        if (heads >= kMaxHeads) return;
    }
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("head_point");
    const int32_t kind = (!dying || m_type != kHeavy) ? SkullObject::kKindPlain : SkullObject::kKindHeavy;
    auto* head = new SkullObject(static_cast<tqEnv*>(m_env), nullptr, at, IsFacingLeft() ? 1 : 0, m_palette, kind);
    // Appearing where the body was just struck, the head inherits the body's running damage
    // timeouts, so a blow still timed out for the skeleton stays so for its head.
    if (dying) head->CopyDamageTimeouts(m_combat);
    qzEntity::AddChild(m_env->GetRootEntity(), head);
    m_headGone = true;
}

// A HEAD skeleton is thrown away from the blow at 14 sideways and 18 up, and its head pops; once
// it is headless the same path merely throws it again. Other types slide back, unless the hit
// carries one of the two flags tested.
void SkeletonEnemy::OnDamaged(HitInfo& hit) {
    const float away = IsHitFromRight(hit) ? -1.0f : 1.0f;
    if (m_type == kHead) {
        Character()->SetVelocity(kSkeletonHeadKnock * away, kSkeletonHeadKnockUp, 0.0f);
        RequestState(kStateHeadPops);
    } else if ((hit.desc.flags & (kHitFlagShake | kHitFlagKnockbackOnlyArmoured)) == 0) {
        m_knockback.Start(30.0f * away, 1.0f / 6.0f, 200.0f * away);
    }
    Enemy::OnDamaged(hit);
}

void SkeletonEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    const int32_t state = GetState();
    switch (state) {
        case kStateNormal: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateDying:
            // PopHead reads the head point from the current animation, so it has to run before the
            // base class takes over the death.
            PopHead(true);
            m_pAnim->m_speed = 0.0f;
            // Starting an all-zero knockback replaces whatever push the last blow left running.
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            Enemy::OnStateEnter();
            break;
        case kStateEngage: {
            m_pAnim->Play("walk", -1, 1.0f);
            // Coming from Normal it first closes in, and after a swing it first backs away. From
            // other states, a pause for instance, it goes on in the direction it last had.
            const int32_t from = m_stateMachine.GetPreviousState();
            if (from == kStateNormal) m_walkDir = Forward();
            else if (from == kStateAttack) m_walkDir = -Forward();
            m_turnTimer = 0.0f;
            break;
        }
        case kStatePause:
            m_pAnim->Play("idle", -1, 1.0f);
            m_idleWait = m_type == kRise ? 0.25f : 1.0f;
            break;
        case kStateAttack:
            body->m_velocity.x = 0.0f;
            m_walkDir = 0.0f;
            m_pAnim->Play("attack", 1, 1.0f, true);
            // The sword hit stays set until OnStateExit, so leaving early through a blow or a fall
            // restores the touch attack too.
            m_combat.SetAttack(kSkeletonSwordHit);
            m_combat.SyncAttackToOwner();
            break;
        case kStateJump:
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            // The launch is purely vertical; the sideways part is added each frame by the update,
            // along the m_walkDir stored here.
            body->SetVelocity(0.0f, kSkeletonJumpSpeed, 0.0f);
            PlayCombatSound(&m_sound, kSoundJump);
            m_walkDir = Forward();
            break;
        case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
        case kStateRise:
            Debris::SpawnRandomPieces(m_env, GetPosition() - qzVec3(0.0f, 0.9f, 0.0f), Forward());
            m_pAnim->Play("riseFromGround", 1, 1.0f, true);
            break;
        // Neither hits nor can be hit, and the update does nothing in this state, so it lasts
        // until another state is requested from outside.
        case kStateFrozen:
            m_combat.SetAttackActive(false);
            m_combat.SetDefenseMask(0);
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("idle", -1, 1.0f);
            break;
        // An empty filter lets it pass through the level. More than 3.2 units above the bottom of
        // the view it hops and drops out; lower than that it walks off, with gravity turned off
        // because no ground would hold it up.
        case kStateLeave:
            m_combat.SetAttackActive(false);
            m_combat.SetDefenseMask(0);
            body->SetFilter(0, 0);
            if (GetPosition().y > ViewBottom() + kSkeletonLeaveHeight) {
                m_pAnim->Play("jumpRise", -1, 1.0f);
                body->m_velocity.y = kSkeletonLeaveRise;
                m_pAnim->m_localOffset.z = kSkeletonSpriteOffset.z - 0.5f;
            } else {
                m_pAnim->Play("walk", -1, 1.0f);
                body->SetAcceleration(qzVec3());
            }
            FaceAwayFromCameraCentre();
            break;
        case kStatePatrol: m_pAnim->Play("walk", -1, 1.0f); break;
        case kStateShake:
            body->m_velocity.x = 0.0f;
            StartHurtFlash(9, 3.0f);
            m_combat.SetDefenseMask(0);
            m_pAnim->Play("idle", -1, 4.0f, true);
            break;
        case kStateExplode: {
            PlayCombatSound(&m_sound, kSoundExplode);
            auto* blast = new Explosion(m_env, GetPosition(), 2, true, 0.0f, false, -1);
            // The blast belongs to the root entity and not to the skeleton, which is marked dead
            // on the next line.
            qzEntity::AddChild(m_env->GetRootEntity(), blast);
            m_flags |= kEntityFlag_Dead;
            m_enemyFlags |= 0x1C;
            break;
        }
        case kStateHeadlessLanded:
            m_pAnim->Play("headlessIdle", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            break;
        case kStateHeadPops:
            // The head goes first because its position is taken from the animation with the head
            // on, which the next line replaces.
            PopHead(false);
            m_pAnim->Play("headlessJumpFall", -1, 1.0f);
            break;
        case kStateHeadlessWalk: m_pAnim->Play("headlessWalk", -1, 1.0f); break;
        case kStateBump:
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("headlessWallCollide", 1, 1.0f, true);
            break;
        // Turns off sight, attack and defence together. Entering the jump in brings back the first
        // two; defence returns in UpdateJumpIn.
        case kStateHidden:
        case kStateWaitForExit:
            m_combat.SetDefenseMask(0);
            m_pAnim->SetVisible(false);
            m_combat.SetAttackActive(false);
            break;
        // Moves the skeleton to just below the view and a little behind its facing, so it must
        // turn to the player first. With the bottom of the view at 0, an x of 20 and facing right,
        // it starts at 18.2, -1.6. The empty filter lets it come up through the ground.
        case kStateJumpIn: {
            FaceNearestPlayer(0.0f);
            body->SetFilter(0, 0);
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            m_pAnim->SetVisible(true);
            const qzVec3 at(GetPosition().x - 1.8f * Forward(), ViewBottom() - 1.6f, GetPosition().z);
            body->SetPosition(at);
            m_transform.m_position = at;
            m_pAnim->m_localOffset.z = kSkeletonSpriteOffset.z - 0.5f;
            body->SetAcceleration(qzVec3());
            m_combat.SetAttackActive(true);
            PlayCombatSound(&m_sound, kSoundJumpIn);
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

// GetPreviousState names the state being left here. Turning round on leaving the bump, and not on
// entering it, keeps the skeleton facing the wall while the collision animation plays.
void SkeletonEnemy::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateAttack) RestoreContactAttack();
    else if (left == kStateBump) FlipFacing();
    Enemy::OnStateExit();
}

// First phase, with gravity at zero: a steady climb at 32 until 2.4 below the spawn height, or
// just one update without a spawn point. Gravity of -96 then starts the second phase, an arc that
// rises about 5.3 more and so peaks some 2.9 above the spawn height.
void SkeletonEnemy::UpdateJumpIn() {
    qzPhysicsCharacter* body = Character();
    if (body->m_gravity.y == 0.0f) {
        body->m_velocity.y = kSkeletonJumpInRise;
        const float top = m_spawnPoint ? m_spawnPoint->GetSpawnPosition().y - 2.4f : -1e30f;
        if (GetPosition().y > top) body->SetAcceleration(qzVec3(0.0f, kSkeletonJumpInGravity, 0.0f));
        return;
    }
    const float vy = body->m_velocity.y;
    // Slowing from 32 to 18 takes about 0.15 s. Until then the skeleton passes through the level
    // and cannot be hit; from here it is solid, vulnerable and back at its normal depth.
    if (vy <= kSkeletonJumpInReveal) {
        m_combat.SetDefenseMask(2);
        m_pAnim->m_localOffset.z = kSkeletonSpriteOffset.z;
        body->SetFilter(kSkeletonBodyCategory, kEnemyBodyMask);
    }
    if (vy <= kSkeletonJumpInFallAnim) m_pAnim->Play("jumpFall", -1, 1.0f);
    // The forward push stops as soon as the jumper has lost health, so a hit in mid-air cuts the
    // jump short.
    if (m_combat.GetHealthRatio() == 1.0f && !m_knockback.IsActive()) body->m_extraVelocity.x += kSkeletonJumpInPush * Forward();
    if (vy <= kSkeletonJumpInFall) RequestState(kStateFall);
    else if (body->IsGrounded()) RequestState(m_type == kSummoned ? kStatePatrol : kStateEngage);
}

void SkeletonEnemy::OnStateUpdate() {
    const float dt = m_frameDt;
    const float t = m_stateMachine.GetStateTime();
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal:
            FaceNearestPlayer(0.0001f);
            // The range box and the straight distance must both fit: a tileRange of 20 allows 32
            // units, yet the skeleton still wakes at 16 at the most. An m_rangeY of 0 turns the
            // vertical test off.
            if (GetNearestPlayer() && IsNearestPlayerInRangeX(m_rangeX, false) &&
                (m_rangeY == 0.0f || IsNearestPlayerWithinY(m_rangeY)) && DistanceToNearestPlayer() <= kSkeletonWakeDistance) {
                RequestState(kStateEngage);
            }
            CheckFall();
            break;
        case kStateEngage: Engage(dt); break;
        case kStatePause:
            if (t >= m_idleWait) RequestState(kStateEngage);
            CheckFall();
            break;
        case kStateAttack:
            // At 0.4 s a RISE skeleton adds a hop to its swing and is pushed forward while in the
            // air, so its attack ends only when the animation is over and it has landed.
            if (m_stateMachine.HasStateTimeCrossed(0.4f)) {
                PlayCombatSound(&m_sound, kSoundSwing);
                if (m_type == kRise && body->IsGrounded()) body->m_velocity.y = 14.0f;
            }
            if (m_type == kRise && !body->IsGrounded()) body->m_extraVelocity.x += 14.0f * Forward();
            if (!m_pAnim->IsPlaying() && (m_type != kRise || body->IsGrounded())) {
                if (std::fabs(body->m_velocity.x) <= 4.0f) m_walkDir = -Forward();
                // A summoned skeleton goes back to its patrol. For the rest, remainders 5 to 9
                // engage again at once and the others pause first.
                if (m_type == kSummoned) RequestState(kStatePatrol);
                else RequestState(qzRandomInt() % 10 > 4 ? kStateEngage : kStatePause);
            }
            // RISE is left out because coming down from its own hop would count as a fall and
            // break off the attack.
            if (m_type != kRise) CheckFall();
            break;
        case kStateJump:
            body->m_extraVelocity.x += m_walkDir > 0.0f ? kSkeletonJumpPush : -kSkeletonJumpPush;
            // In water the launch speed is written again during the first 0.1 s, so the water
            // cannot swallow the jump.
            if (m_pWater->IsInWater() && t < 0.1f) body->SetVelocity(0.0f, kSkeletonJumpSpeed, 0.0f);
            if (body->m_velocity.y <= -10.0f) RequestState(kStateFall);
            else if (body->IsGrounded() && t > 0.15f) RequestState(kStateEngage);
            break;
        case kStateFall: {
            if (m_spawnedByWave) body->m_extraVelocity.x += m_walkDir > 0.0f ? kSkeletonJumpPush : -kSkeletonJumpPush;
            // Limits the falling speed: -50 becomes -34 in air and -10 in water.
            const float cap = m_pWater->IsInWater() ? -kSkeletonWaterFallCap : -kSkeletonFallCap;
            if (body->m_velocity.y < cap) body->m_velocity.y = cap;
            if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (body->IsGrounded()) RequestState(m_type == kSummoned ? kStatePatrol : kStateEngage);
            break;
        }
        case kStateRise:
            if (!m_pAnim->IsPlaying()) RequestState(m_type == kSummoned ? int32_t(kStatePatrol) : int32_t(kStateNormal));
            break;
        case kStateLeave:
            // Only the hopping exit changes to the falling animation; the walking one keeps its
            // walk.
            if (m_pAnim->IsSequence("jumpRise") && body->m_velocity.y <= -1.0f) m_pAnim->Play("jumpFall", -1, 1.0f);
            body->m_extraVelocity.x += kSkeletonLeavePush * Forward();
            break;
        case kStatePatrol: Patrol(dt); break;
        case kStateShake:
            // The offset is set afresh each frame, not added up, so the sprite shakes around its
            // place by up to 0.22. An m_explodeDelay left at 0 explodes on the first update.
            m_pAnim->m_localOffset.x = qzRandomRange(-0.22f, 0.22f);
            if (t >= m_explodeDelay) RequestState(kStateExplode);
            break;
        case kStateHeadlessLanded:
            if (t > 0.2f) RequestState(kStateHeadlessWalk);
            break;
        case kStateHeadPops:
            // Stops the sideways flight at the edge of the room, so the knocked body comes down
            // inside it.
            if (IsRoomEdgeAhead(body->m_velocity.x)) body->m_velocity.x = 0.0f;
            if (body->IsGrounded() && t > 0.1f) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateHeadlessLanded);
            }
            break;
        case kStateHeadlessWalk:
            body->m_velocity.x = kSkeletonHeadlessSpeed * Forward();
            if (body->IsTouchingSide(IsFacingLeft()) || (m_stopsAtEdges && ProbeTerrainAhead(0.3f, Forward())) ||
                IsRoomEdgeAhead(Forward())) {
                RequestState(kStateBump);
            }
            break;
        case kStateBump:
            if (!m_pAnim->IsPlaying()) RequestState(kStateHeadlessWalk);
            break;
        case kStateHidden:
            // Waiting for a player to leave uses a box 0.8 less tall in its y range than the one
            // that noticed them: with an m_rangeY of 12 it triggers at 13.6 and releases at 12.8.
            if (PlayerUtil::FindPlayerWithinBox(GetPosition(), m_rangeX, m_rangeY + 1.6f)) {
                SetTargetPlayer(nullptr);
                RequestState(m_waitForExit ? kStateWaitForExit : kStateJumpIn);
            }
            break;
        case kStateWaitForExit:
            if (!PlayerUtil::FindPlayerWithinBox(GetPosition(), m_rangeX, m_rangeY + 0.8f)) RequestState(kStateJumpIn);
            break;
        case kStateJumpIn: UpdateJumpIn(); break;
        case kStateFrozen:
        case kStateExplode: break;
        default: Enemy::OnStateUpdate(); break;
    }
}
