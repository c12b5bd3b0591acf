/*
 * Runs a soldier that walks its platform while a chain mace, made as its child, swings from its
 * sprite. The constructor turns the level node's keys into a mode, an engage distance and the
 * chain's values, then builds sprite, body and components, and only then the mace, which needs the
 * sprite and those values. From there the state machine leads: OnStateEnter sets the animation and
 * starting speed, OnStateUpdate moves the body and requests the next state. The walking and
 * airborne states share m_walkDir, which is kept apart from the facing so that the soldier can
 * walk backwards. Dying gives up the mace through ReleaseMace.
 */
#include "enemies/OstrelMaceEnemy.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "enemies/OstrelEnemy.h"
#include "media/PaletteManager.h"
#include "objects/BubbleEmitter.h"
#include "objects/ChainMace.h"
#include "objects/WaterDetector.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/NameTables.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kMaceSpriteOffset(0.0f, -1.4f, 2.0f);
// Nine tenths of the soldier body's half size (0.78, 1.4).
const qzVec3 kMaceWaterBox(0.702f, 1.26f, 0.0f);
// The two sets differ only in bit 0x001, which a stationary soldier does not get.
constexpr uint32_t kMaceFlags = 0x103, kMaceStationaryFlags = 0x102;
constexpr float kMaceHealth = 3.0f, kHerderHealth = 2.0f;
constexpr float kMaceRange = 24.0f;
constexpr float kMaceNearX = 4.0f, kMaceFarX = 12.0f;
constexpr float kMaceWalkSpeed = 3.0f, kMaceAirDrift = 14.0f;
constexpr float kMaceProbe = 0.3f;
constexpr float kMaceFallVelocity = -1.0f, kMaceFallCap = 34.0f, kMaceWaterFallCap = 10.0f;
constexpr float kMaceGuardTime = 1.8f, kMaceGuardWait = 0.5f, kMacePatrolEngageTime = 0.7f;
constexpr float kMaceLeapSpeed = 36.0f, kMaceCeilingSpeed = 19.0f, kMaceWaterKickTime = 0.1f;
constexpr float kMaceJumpToFall = -10.0f, kMaceJumpLandTime = 0.15f;
constexpr float kMaceKnock = 15.0f, kMaceKnockStrong = 50.0f, kMaceKnockTime = 1.0f / 6.0f, kMaceKnockDecay = 200.0f;
constexpr uint32_t kMaceHitNoKnock = 0x100000, kMaceHitStrongKnock = 0x20000;
constexpr float kMaceTargetHold = 2.0f;
constexpr uint8_t kMaceDeathBubbles = 6, kMaceHitBubbles = 3;
constexpr float kLengthMinTiles = 2.0f, kLengthMaxTiles = 6.0f, kLengthTile = 1.6f;
constexpr float kMaxSwingSpeed = 10.0f;
constexpr float kEngageMin = 1.6f, kEngageMax = 40.0f;

float MaceSign(float x) { return x > 0.0f ? 1.0f : -1.0f; }  // a direction of 0 counts as negative

// A key's value, 0 when absent, unreadable or not finite: 0 counts as absent.
float MaceKey(const qzSpawnPoint* node, const char* key) {
    // A NaN has to be caught here: std::clamp would pass it through unchanged into the chain's
    // length or speed.
    const float value = node ? node->GetPropertyFloat(key) : 0.0f;
    return std::isfinite(value) ? value : 0.0f;
}
}  // namespace

// A null spawnPoint is allowed: row 0 then applies and the chain keeps its default values.
OstrelMaceEnemy::OstrelMaceEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("OstrelMaceEnemy", env, spawnPoint, position, scale) {
    m_isHerder = spawnPoint && spawnPoint->m_objectType == OBJECTTYPE_BIRDER_HERDER;
    const char* typeName = spawnPoint ? spawnPoint->GetProperty("type") : nullptr;
    const int32_t index = typeName ? FindNameHashIndex(s_typeHashes, qzHashString(typeName)) : -1;
    const TypeRow& row = kTypes[index < 0 ? 0 : index];
    m_mode = row.mode;
    m_engageDistance = row.engageDistance;
    // The herder replaces only the row's palette; its mode, first state and engage distance still
    // come from "type".
    m_palette = uint16_t(m_isHerder ? kHerderPalette : row.palette);
    m_stateMachine.RequestState(row.firstState);

    if (spawnPoint) {
        const char* dir = spawnPoint->GetProperty("swingDir");
        if (dir && std::string_view(dir) == "back") m_swingDir = -1.0f;
        if (const float degrees = MaceKey(spawnPoint, "swingAngle"); degrees != 0.0f) {
            // Converts the key's degrees to radians and counts them back from a quarter turn: 30
            // is stored as 60 degrees (about 1.047), 90 as 0.
            m_swingAngle = kPi / 2.0f - degrees * kPi / 180.0f;
        }
        if (const float tiles = MaceKey(spawnPoint, "length"); tiles != 0.0f) {
            // The key counts tiles of 1.6 units: 3 gives 4.8, while 10 is held to 6 tiles and
            // gives 9.6. A negative key ends up at the minimum, 3.2.
            m_chainLength = std::clamp(tiles, kLengthMinTiles, kLengthMaxTiles) * kLengthTile;
        }
        if (const float speed = MaceKey(spawnPoint, "swingSpeed"); speed != 0.0f) {
            // The clamp keeps the sign, so a negative speed is accepted: -12 becomes -10.
            m_swingSpeed = std::clamp(speed, -kMaxSwingSpeed, kMaxSwingSpeed);
        }
        if (const float engage = MaceKey(spawnPoint, "engageX"); engage != 0.0f) {
            m_engageDistance = std::clamp(engage, kEngageMin, kEngageMax);
        }
    }

    AddWorldAnimIfBanked(m_isHerder ? kHerderBank : kBank, kMaceSpriteOffset.z);
    m_pAnim->m_localOffset = kMaceSpriteOffset;
    m_pAnim->Play("idle", -1, 1.0f);
    PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* palette = palettes ? palettes->GetPalette(m_palette, true) : nullptr;
    if (palette) m_pAnim->m_sprite.m_palette = palette;

    qzPhysicsCharacter* body = OstrelEnemy::CreateSoldierBody(this, env, position);

    m_combat.Init(env, m_pAnim, m_isHerder ? kHerderHealth : kMaceHealth, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_pWater = new WaterDetector(body, env, true, this, kMaceWaterBox, true);
    AddComponent(m_pWater, true);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_enemyFlags = m_mode == kModeStationary ? kMaceStationaryFlags : kMaceFlags;
    // The facing has to be settled before m_walkDir is taken from it, or a mirrored soldier would
    // set off the wrong way.
    if (scale.x < 0.0f && !IsFacingLeft()) FaceLeft();
    m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;

    CreateMace();
    CreateCharacter();
}

// When the bank is absent m_chainMace stays null, which is why ReleaseMace and OnStateUpdate test
// the pointer before using it.
void OstrelMaceEnemy::CreateMace() {
    const int32_t variant = m_isHerder ? ChainMace::kVariant_BirdHerder : ChainMace::kVariant_Iron;
    if (!qzFileReader::IsInData(ChainMace::kBanks[variant])) {
        LogLevelNode(m_spawnPoint, "OstrelMaceEnemy: the bank \"%s\" is not in the data; it swings no mace",
                     ChainMace::kBanks[variant]);
        return;
    }
    // The chain hangs from the sprite's "chain_point"; the mace's angle counts from straight up.
    const qzVec3 pivot = m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("chain_point");
    // Taking off a quarter turn moves the angle's origin from straight ahead to straight up: the
    // default of pi/2 becomes 0, and a level key of 90, stored as 0, becomes -pi/2.
    m_chainMace = new ChainMace(static_cast<tqEnv*>(m_env), this, &m_transform, qzVec3(pivot.x, pivot.y, 0.0f), m_swingDir,
                                m_swingAngle - kPi / 2.0f, m_chainLength, m_swingSpeed,
                                variant, m_palette);
    m_chainMace->SetPosition(GetPosition());
    qzEntity::AddChild(this, m_chainMace);
}

OstrelMaceEnemy::~OstrelMaceEnemy() {
    // These two components are members of this class and are destroyed before the base destructor
    // runs, so they must leave the component list first.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
}

qzPhysicsCharacter* OstrelMaceEnemy::Character() const { return m_pBody->AsCharacter(); }

bool OstrelMaceEnemy::IsInWater() const { return m_pWater && m_pWater->IsInWater(); }

void OstrelMaceEnemy::OnFirstUpdate() {
    // Marks a soldier that has not reached the fight yet: KeepDistance does not send it back to
    // kStateNormal for being out of range, and Fall keeps pushing it forward.
    m_entering = true;
    const WaveSpawnDesc* desc = m_pTracker ? m_pTracker->m_desc : nullptr;
    RequestState(desc && desc->entryMode == 1 ? kStateJumpIn : kStateKeepDistance);
}

void OstrelMaceEnemy::CheckFall() {
    // Slower sinking than 1 unit a second does not count as a fall, so small downward movements on
    // the ground do not interrupt walking.
    if (Character()->m_velocity.y <= kMaceFallVelocity) RequestState(kStateFall);
}

void OstrelMaceEnemy::ReleaseMace() {
    ChainMace* mace = m_chainMace;
    // Cleared before anything else, so a second call finds no mace and does nothing.
    m_chainMace = nullptr;
    if (!mace) return;
    // Read before Release and asked again after it: a mace that was already dead, or that dies on
    // being released, stays where it is and is not moved to the root.
    const bool dead = mace->IsDead();
    mace->Release();
    if (!m_isHerder || dead || mace->IsDead()) return;
    // The chain falls apart on its own after its bird has flown; the herder's death must not take it along.
    qzList<qzEntity>::Remove(&mace->m_siblingNode);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    PlayCombatSound(&m_sound, kSoundHerderFree);
}

// Ahead in `direction`: a ledge, a wall, or the screen's edge.
bool OstrelMaceEnemy::IsBlocked(float direction) {
    // The probe's last argument selects the left side, hence the test for a negative direction.
    return ProbeTerrain(kMaceProbe, 0.0f, direction < 0.0f) || m_pBody->IsTouchingX(direction) ||
           IsPastScreenEdgeX(direction, 0.0f);
}

void OstrelMaceEnemy::OnDamaged(HitInfo& hit) {
    if (IsInWater() && m_pWater->m_pBubbles) m_pWater->m_pBubbles->EmitBubbles(kMaceHitBubbles);
    float speed = kMaceKnock;
    // This flag is tested first, so a hit carrying both flags gives no push at all.
    if (hit.desc.flags & kMaceHitNoKnock) speed = 0.0f;
    else if (hit.desc.flags & kMaceHitStrongKnock) speed = kMaceKnockStrong;
    // A hit from the right pushes to the left. Speed and decay take the same sign.
    const float sign = IsHitFromRight(hit) ? -1.0f : 1.0f;
    m_knockback.Start(sign * speed, kMaceKnockTime, sign * kMaceKnockDecay);
    // The kModePatrol type keeps to its beat when struck. The others leave patrol and turn on the
    // hero who hit them, holding that target for 2 seconds.
    if (m_mode != kModePatrol) {
        if (GetState() == kStatePatrol) RequestState(kStateKeepDistance);
        if (hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_PLAYER) {
            SetTargetPlayer(static_cast<Player*>(hit.desc.source));
            m_retargetTimer = kMaceTargetHold;
        }
    }
    Enemy::OnDamaged(hit);
}

void OstrelMaceEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
        case kStateGuard: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateKeepDistance:
            m_pAnim->Play("walk", -1, 1.0f);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            m_walkTimer = 0.0f;
            break;
        case kStatePatrol:
            m_pAnim->Play("walk", -1, 1.0f);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            break;
        case kStateJumpIn:
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            Character()->SetVelocity(0.0f, kMaceLeapSpeed, 0.0f);
            PlayCombatSound(&m_sound, kSoundJump);
            m_walkDir = IsFacingLeft() ? -1.0f : 1.0f;
            break;
        case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            // Restarting with zeros ends a push still running from the fatal blow.
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            // Has to come before the base class starts the death, while the herder's mace can
            // still be moved out of its children.
            ReleaseMace();
            if (IsInWater() && m_pWater->m_pBubbles) m_pWater->m_pBubbles->EmitBubbles(kMaceDeathBubbles);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

// Faces the hero every frame but walks along m_walkDir, which changes when the way is blocked or
// when the hero is too near or too far.
void OstrelMaceEnemy::KeepDistance() {
    if (m_walkTimer > 0.0f) m_walkTimer -= m_frameDt;
    const bool inRange = IsNearestPlayerInRangeX(kMaceRange, false);
    // A soldier that is still arriving may be beyond 24 units; it walks on until it has been in
    // range once, and only after that does losing range end the state.
    if (m_entering) {
        if (inRange) m_entering = false;
    } else if (!inRange) {
        RequestState(kStateNormal);
    }
    FaceNearestPlayer(0.0f);
    bool move = true;
    if (IsBlocked(m_walkDir)) {
        m_walkDir = -m_walkDir;
        // For the next 1.1 seconds the distance is ignored; otherwise a hero close by could send
        // it straight back against the same wall or ledge.
        m_walkTimer = kTurnWalkTime;
        move = false;
    } else if (m_walkTimer < 0.0f) {
        qzVec3 offset;
        VectorToNearestPlayer(offset);
        const float ax = std::fabs(offset.x);
        const float away = offset.x >= 0.0f ? 1.0f : -1.0f;  // the enemy minus the hero: away from the hero
        // Up to 4 units it backs off, from 12 on it closes in, and between the two it keeps its
        // direction. With the soldier at x 13 and the hero at 10, the offset is 3 and away is 1,
        // so it walks right.
        if (ax <= kMaceNearX) m_walkDir = away;
        else if (ax >= kMaceFarX) m_walkDir = -away;
        // Exactly zero neither counts down nor passes the test above, so the direction now holds
        // until the next blocked turn.
        m_walkTimer = 0.0f;
    }
    if (move && !m_knockback.IsActive()) {
        // No step is taken in a frame that has already asked for another state, and none during
        // knockback, which would otherwise be worked against.
        const float speed = m_stateMachine.m_requestPending ? 0.0f : kMaceWalkSpeed;
        Character()->m_extraVelocity.x += speed * MaceSign(m_walkDir);
    }
    CheckFall();
}

void OstrelMaceEnemy::Patrol() {
    if (!IsBlocked(m_walkDir)) {
        // The first 0.7 seconds of a patrol ignore the hero, so a soldier coming back from guard
        // walks a little before it can engage.
        if (m_mode != kModePatrol && DistanceToNearestPlayer() <= m_engageDistance && GetNearestPlayer() &&
            m_stateMachine.GetStateTime() > kMacePatrolEngageTime) {
            RequestState(kStateKeepDistance);
        }
    } else if (ProbeTerrain(kMaceProbe, 0.0f, m_walkDir >= 0.0f)) {
        // A ledge behind as well: it stands guard until one side has ground.
        m_guardMode = 2;
        RequestState(kStateGuard);
    } else {
        FlipFacing();
        m_walkDir = -m_walkDir;
    }
    // Added after the turn, so the first step already goes the new way.
    Character()->m_extraVelocity.x += kMaceWalkSpeed * m_walkDir;
    CheckFall();
}

void OstrelMaceEnemy::OnStateUpdate() {
    // The herder's bird may be held up by a wall: it walks the other way.
    if (m_chainMace && (m_walkDir > 0.0f ? m_chainMace->m_blockedRight : m_chainMace->m_blockedLeft)) m_walkDir = -m_walkDir;
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateNormal:
            if (m_mode != kModeStationary) {
                FaceNearestPlayer(0.0f);
                // Both limits must hold, so an "engageX" of 40 still needs the hero within 24
                // units across. With the usual 16 it engages nearer than it gives up, which keeps
                // it from flickering between the two states.
                if (GetNearestPlayer() && IsNearestPlayerInRangeX(kMaceRange, false) &&
                    DistanceToNearestPlayer() <= m_engageDistance) {
                    RequestState(kStateKeepDistance);
                }
            }
            CheckFall();
            break;
        case kStateKeepDistance: KeepDistance(); break;
        case kStateGuard:
            // After 1.8 seconds it patrols again in any case; if both sides are still ledges,
            // Patrol sends it back here. From 0.5 seconds on, ground on either side releases it
            // early.
            if (t > kMaceGuardTime) {
                RequestState(kStatePatrol);
            } else if (t > kMaceGuardWait && m_guardMode == 2 &&
                       (!ProbeTerrain(kMaceProbe, 0.0f, true) || !ProbeTerrain(kMaceProbe, 0.0f, false))) {
                RequestState(kStateKeepDistance);
            }
            CheckFall();
            break;
        case kStatePatrol: Patrol(); break;
        case kStateJumpIn:
            body->m_extraVelocity.x += kMaceAirDrift * MaceSign(m_walkDir);
            // Touching a ceiling cuts a fast rise to 19, so that it does not hang there until the
            // whole leap speed is used up.
            if (m_pBody->IsTouchingY(1.0f) && body->m_velocity.y > kMaceCeilingSpeed) body->m_velocity.y = kMaceCeilingSpeed;
            // In water the leap speed is renewed for the first 0.1 seconds. Coming after the
            // ceiling cut, it overrides it.
            if (IsInWater() && t <= kMaceWaterKickTime) body->SetVelocity(0.0f, kMaceLeapSpeed, 0.0f);
            // The 0.15 second wait keeps the ground it is just leaving from counting as a landing.
            if (body->m_velocity.y < kMaceJumpToFall) RequestState(kStateFall);
            else if (m_pBody->IsGrounded() && t > kMaceJumpLandTime) RequestState(kStateKeepDistance);
            break;
        case kStateFall: {
            if (m_entering) body->m_extraVelocity.x += kMaceAirDrift * MaceSign(m_walkDir);
            const float cap = IsInWater() ? kMaceWaterFallCap : kMaceFallCap;
            // Limits downward speed only: -50 becomes -34 in air and -10 in water.
            if (body->m_velocity.y < -cap) body->m_velocity.y = -cap;
            const bool afterJump = m_stateMachine.GetPreviousState() == kStateJumpIn;
            // Tested before the ground, so a soldier below the room dies even if it lands on
            // something there.
            if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (m_pBody->IsGrounded()) {
                const int32_t landed = m_mode == kModeStationary ? int32_t(kStateNormal)
                                       : m_mode == kModePatrol   ? int32_t(kStatePatrol)
                                                                 : int32_t(kStateKeepDistance);
                RequestState(landed);
            }
            // The arrival by leap ends with the landing. After a fall from another state the flag
            // stays, and KeepDistance clears it once a hero is in range.
            if (afterJump && m_stateMachine.m_requestPending) m_entering = false;
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}
