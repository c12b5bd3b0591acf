/*
 * Runs a thrown bomb from its launch to its blast, as a state machine on top of a physics body, a
 * contact sensor and a combat core. The constructors meet in Init, which picks sprite, collision
 * filter, acceleration and fuse time from the bomb's kind and parts. While it flies, UpdateFlight
 * burns the fuse, steers tethered bombs and applies bounces; fuse, contacts and hits then ask for
 * a next state such as sticking, waiting for the remote, walking as a fish, being deflected or
 * detonating. EnterDetonation turns the kind or powder into explosions, flames or sparks. The bomb
 * ends by setting kEntityFlag_Dead, at once or after m_stayTime.
 */
#include "heroes/PlagueBomb.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "combat/Projectile.h"
#include "bosses/TolvinOstrelBoss.h"
#include "heroes/ExplosionChain.h"
#include "heroes/FishingBomb.h"
#include "heroes/PlagueTracer.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/StickyFuseShield.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

// Indexed by m_kind, so the order has to follow the kKind values; the first constructor replaces a
// kind outside the range before Init reads this.
const char* const PlagueBomb::kKindBanks[kKindCount] = {
    "playerPlague/bombCases.anb", "playerPlague/bigBomb.anb", "playerPlague/smokeBubble.anb",
    "playerPlague/fishingBomb.anb", "objects/serumSupernus.anb",
};

namespace {
constexpr uint32_t kBombPriority = 5;
constexpr uint32_t kFlightAttackMask = 30;  // enemies and the other hittable things
constexpr uint32_t kFlightDefenseMask = 1;
// Shared by two tests: whether tracer flames have room to start, and whether an orbiting impact
// bomb overlaps something. A change here affects both.
constexpr uint32_t kTracerStartMask = 0x8287;
constexpr int32_t kSoundFloatPop = 553, kFloatPopPalette = 279;
constexpr float kSmokeFuse = 0.6333f, kQuickSmokeFuse = 1.0f / 6.0f;
constexpr float kFishFuse = 4.0f;
constexpr float kSerumFuse = 30.0f;
constexpr float kFloatSpeedCap = 30.0f;

// Seconds of the standard, long, quick and sticky fuses by casing.
constexpr float kFuseTable[6][4] = {
    {0.8667f, 1.45f, 0.6f, 0.6f}, {0.85f, 1.2f, 0.55f, 0.55f}, {0.8f, 1.2f, 0.4f, 0.4f},
    {3.2f, 4.8f, 1.6f, 1.6f},     {1.12f, 1.68f, 0.56f, 0.56f}, {1.7f, 3.0f, 0.4f, 0.4f},
};

// The direction points right. Whoever installs this hit for a bomb thrown left has to restore the
// direction afterwards, as the constructors and the flying state do.
HitDesc BombHit() {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 10.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 19;
    d.stunTime = 0.5f;
    d.rehitTime = 0.5f;
    d.flags = 0xa0;
    return d;
}

// Clinging bombs strike nothing: they only hold on.
HitDesc HarmlessHit() {
    HitDesc d;
    d.rehitTime = 1.0f;
    d.flags = 0x20;
    return d;
}

// Serves the special kinds; composed bombs start from s_sequenceHashes by casing instead.
const char* FirstSequence(int32_t kind) {
    if (kind == PlagueBomb::kKindSerum) return "purified";
    return "idle";
}

bool BombCodeOn(uint32_t code) { return SessionManager::IsNameCodeOn(code); }

// Zero counts as positive, so a bomb falling straight down still gets a sideways push, to the
// right, when it bounces.
float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
}  // namespace

// Zero means that no time runs, which is how TickFuse reads it. Impact and remote fuses have no
// column and end in the default case; ApplyContacts acts on them instead. Casing 1 with the quick
// fuse gives 0.55 seconds.
float PlagueBomb::FuseTime(int32_t casing, int32_t fuse) {
    if (casing < 0 || casing > kCaseWire) return 0.0f;
    switch (fuse) {
        case kFuseStandard: return kFuseTable[casing][0];
        case kFuseLong: return kFuseTable[casing][1];
        case kFuseQuick: return kFuseTable[casing][2];
        case kFuseSticky: return kFuseTable[casing][3];
        default: return 0.0f;
    }
}

PlagueBomb::PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity,
                       int32_t kind, int32_t playerIndex)
    : LevelObject("PlagueBomb", env, nullptr, spawn),
      m_anchor(spawn),
      m_kind(kind >= 0 && kind < kKindCount ? kind : kKindComposed),
      m_playerIndex(playerIndex) {
    Init(spawn, fallback, velocity);
    // Has to follow Init, whose SetAttack puts the right-pointing direction back.
    if (velocity.x < 0.0f && m_kind != kKindComposed) {
        FaceLeft();
        m_combat.GetAttackHitInfo().desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    }
}

// Each part out of its range falls back to the first choice, so table lookups by casing and powder
// stay in bounds. The launch velocity is kept for OnKilled, which treats fast throws differently.
PlagueBomb::PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity,
                       const Parts& parts, bool dropBoost, int32_t playerIndex)
    : LevelObject("PlagueBomb", env, nullptr, spawn),
      m_anchor(spawn),
      m_launchVelocity(velocity),
      m_kind(kKindComposed),
      m_casing(parts.casing >= kCaseBounce && parts.casing <= kCaseWire ? parts.casing : kCaseBounce),
      m_fuse(parts.fuse >= kFuseStandard && parts.fuse <= kFuseSticky ? parts.fuse : kFuseStandard),
      m_powder(parts.powder >= kPowderBlack && parts.powder <= kPowderTracer ? parts.powder : kPowderBlack),
      m_dropBoost(dropBoost ? 1 : 0),
      m_playerIndex(playerIndex) {
    Init(spawn, fallback, velocity);
    if (velocity.x < 0.0f) {
        FaceLeft();
        m_combat.GetAttackHitInfo().desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    }
}

// The order matters: the sprite must be playing before the body is made, because the body's size
// comes from the sprite's collision rectangle, and the resulting half extents then size the sensor
// and the spawn test.
void PlagueBomb::Init(const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_objectType = kObjectType;
    const bool composed = m_kind == kKindComposed;
    const bool orbit = composed && m_casing == kCaseOrbit, wire = composed && m_casing == kCaseWire;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    qzTexture* palette = nullptr;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        palette = palettes->GetPalette(composed ? kFirstPowderPalette + m_powder : kSpecialPalette, true);
    }
    m_pAnim->SetAnb(kKindBanks[m_kind], palette);
    if (composed) {
        m_pAnim->PlayHash(s_sequenceHashes[m_casing], -1, 1.0f);
    } else {
        m_pAnim->Play(FirstSequence(m_kind), -1, 1.0f, true);
    }
    m_pAnim->m_localOffset.z = orbit || wire ? kBackDepth : kBaseDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Stays hidden at first; UpdateFlight shows it after its first frames in the flying state.
    m_pAnim->SetVisible(false);

    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", spawn, env->m_physicsWorld,
                                                 &m_halfExtents, 1.0f, kBombPriority);
    // The first matching rule wins. Smoke touches nothing, and during the armoured boss's fight
    // even orbiting bombs get his mask. Otherwise orbiting and wire bombs pass through the level,
    // except a wire bomb with an impact fuse, which needs the contact to go off.
    uint32_t mask = kWorldMask;
    if (m_kind == kKindSmoke) {
        mask = 0;
    } else if (TolvinOstrelBoss::s_pInstance) {
        mask = kArmouredBossWorldMask;  // his lab's fight: the bomb meets only the plain level
    } else if (orbit || (wire && m_fuse != kFuseImpact)) {
        mask = 0;
    }
    m_pBody->SetFilter(0, mask);
    m_pBody->m_velocity = velocity;
    m_velocity = velocity;
    // Smoke, orbiting and wire bombs get no gravity; FollowOwner moves the last two. A floating
    // bomb accelerates upwards, harder when thrown down: a launch at -12 gets 54, one at -5 gets
    // 35.
    qzVec3 acceleration(0.0f, kGravity, 0.0f);
    if (m_kind == kKindSmoke || orbit || wire) {
        acceleration = qzVec3();
    } else if (composed && m_casing == kCaseFloat) {
        // Zero counts as thrown to the right.
        acceleration = velocity.y < -10.0f ? qzVec3(5.0f * Sign(velocity.x), 54.0f, 0.0f)
                                           : qzVec3(14.0f * Sign(velocity.x), 35.0f, 0.0f);
    } else if (composed && m_casing == kCaseLob) {
        acceleration.y = -60.0f;
    }
    m_pBody->SetAcceleration(acceleration);

    // The sensor reports to OnContactBegin. Unlike the body it isn't passed to AttachPhysics, so
    // FollowSensor moves it by hand.
    m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, spawn, m_halfExtents, this);
    m_pSensor->SetFilter(0, kSensorMask);
    m_pSensor->m_pContactListener = this;
    AttachPhysics(m_pBody);
    AddComponent(m_pSensor, true);
    AddComponent(m_pAnim, true);
    // Components that are members of this object are added with false and taken out again in the
    // destructor.
    AddComponent(&m_sound, false);
    m_transform.m_position = spawn;

    // Spawned inside the level: the fallback point when it is free, else the bomb goes off where it is.
    int32_t first = kStateFlying;
    qzBox box;
    box.Set(spawn, m_halfExtents.x, m_halfExtents.y, m_halfExtents.z);
    if (env->m_physicsWorld->TestAABB(box, kSpawnTestMask)) {
        box.Set(fallback, m_halfExtents.x, m_halfExtents.y, m_halfExtents.z);
        if (env->m_physicsWorld->TestAABB(box, kSpawnTestMask)) {
            first = kStateDetonating;
        } else {
            m_transform.m_position = fallback;
            m_pBody->SetPosition(fallback);
            m_pSensor->SetPosition(fallback);
        }
    }
    m_stateMachine.m_state = first;  // entered by the machine's first update
    AddComponent(&m_stateMachine, false);

    // Set before the combat core starts, since OnAttackLanded reads the same field on a victim to
    // learn which entity was struck.
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(BombHit());
    m_combat.SetAttackPlayerIndex(m_playerIndex);
    m_combat.m_bSyncFacing = false;
    AddComponent(&m_combat, false);
    AddComponent(&m_flightSound, false);
    // Each player's attack bit is the other's defence bit: player 0 strikes with 128, which is
    // what player 1 defends with, and the reverse for 64. Other indices leave both fields alone.
    if (m_playerIndex == 0) {
        m_versusAttackBits = 128;
        m_versusDefenseBits = 64;
    } else if (m_playerIndex == 1) {
        m_versusAttackBits = 64;
        m_versusDefenseBits = 128;
    }
    m_cullMode = 2;

    switch (m_kind) {
        case kKindComposed: m_fuseTimer = FuseTime(m_casing, m_fuse); break;
        case kKindSmoke: m_fuseTimer = BombCodeOn(kCodeQuickSmoke) ? kQuickSmokeFuse : kSmokeFuse; break;
        case kKindFish: m_fuseTimer = kFishFuse; break;
        case kKindSerum: m_fuseTimer = kSerumFuse; break;
        default: m_fuseTimer = 0.0f; break;
    }
    // The timer holds back the first sparkler volley. The flag starts at 1 for the way out and
    // keeps the thrower from catching the bomb until FollowOwner clears it.
    if (composed && m_casing == kCaseWire) {
        m_sparkleTimer = 0.2f;
        m_wireReturning = 1;
    }
    if (composed && m_casing == kCaseFloat) m_sparkleTimer = 1.0f / 6.0f;
    if (composed) {
        // One entry per casing, read with m_casing, so the array must grow together with the
        // casings.
        const int32_t flightSounds[6] = {-1, 552, 554, 567, -1, 550};
        PlayCombatSound(&m_flightSound, flightSounds[m_casing]);
    }
}

// The one constructor that builds the shield of a sticky fuse. Sticky bombs made from Parts have
// none, so users of m_pShield check it for null.
PlagueBomb::PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& heroPosition, const qzVec3& velocity,
                       int32_t casing, int32_t fuse, int32_t powder, int32_t air, int32_t playerIndex)
    : PlagueBomb(env, spawn, heroPosition, velocity, Parts{casing, fuse, powder}, false, playerIndex) {
    m_air = air;
    if (fuse == kFuseSticky) {
        m_pShield = new StickyFuseShield(&m_transform);
        m_pShield->AdjustDepth(m_pAnim ? m_pAnim->m_localOffset.z : 0.0f, 0.0f);
        AddComponent(m_pShield, true);
    }
}

// These are members of this class and are destroyed before the base class is, so they must leave
// its component list first or the base would hold pointers to dead objects.
PlagueBomb::~PlagueBomb() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_flightSound);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Clears the acceleration too, or gravity would set the bomb moving again. A state that needs it
// to fall afterwards has to set gravity anew.
void PlagueBomb::Stop() {
    m_pBody->m_velocity = qzVec3();
    m_pBody->SetAcceleration(qzVec3());
}

void PlagueBomb::Update(float dt) {
    // Challenge codes grow the bomb, and every box taken from its sprite, for its own update only.
    float factor = 1.0f;
    // The factors multiply: both codes together give 8. The old scale is put back after the
    // update, otherwise it would grow every frame; a scale set inside the update is lost for the
    // same reason.
    if (BombCodeOn(kCodeDoubleSize)) factor *= 2.0f;
    if (BombCodeOn(kCodeQuadSize)) factor *= 4.0f;
    const qzVec3 scale = m_transform.m_scale;
    m_transform.m_scale = qzVec3(scale.x * factor, scale.y * factor, scale.z * factor);
    LevelObject::Update(dt);
    m_transform.m_scale = scale;
}

// Called at the start of each state update, so the sensor takes the position the bomb has at that
// moment.
void PlagueBomb::FollowSensor() { m_pSensor->SetPosition(GetPosition()); }

void PlagueBomb::Detonate() { RequestState(kStateDetonating); }

// Zero makes the bomb ignore a hit.
uint32_t PlagueBomb::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateDetonating) return 0;
    // Kind 19 is the one BombHit sets, so bombs don't strike each other out of the air.
    if (hit.desc.attackKind == 4 || hit.desc.attackKind == 19) return 0;
    if (AttackerType(hit) == OBJECTTYPE_POLAR_SNOWBALL) return 0;
    // With this flag just a player's hit counts, and not one whose damage is exactly 2.
    if (m_playerOnlyDeflect && (hit.playerIndex < 0 || hit.desc.damage == 2.0f)) return 0;
    return kHitDamage;
}

// Shared by OnKilled and OnAttackLanded. It only requests the new state; the callers may still
// change the velocity or m_hurtsPlayers afterwards, and entering the deflected state then reads
// that flag.
void PlagueBomb::Deflect(const HitInfo& hit, float speed) {
    m_combat.GetAttackHitInfo().desc.flags |= 0x80000;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
    // Goes left if the blow points left or came from the right of the bomb. A blow from x 5 on a
    // bomb at x 3 sends it to -speed.
    const bool back = hit.desc.direction.x < 0.0f || hit.origin.x > GetPosition().x;
    m_pBody->m_velocity = qzVec3(back ? -speed : speed, 10.0f, 0.0f);
    // 29 is 28 plus the player bit that m_hurtsPlayers adds. Entering the deflected state sets
    // both masks again, so these values bridge the time until then.
    m_combat.SetAttackMask(29);
    m_combat.SetDefenseMask(4);
    m_hurtsPlayers = 1;
    // OnKilled comes through here too, so the health is filled up again for the flight back.
    m_combat.m_health = 1.0f;
    RequestState(kStateDeflected);
    m_velocity = m_pBody->m_velocity;
}

// A hit without a source gives 0.
uint32_t PlagueBomb::AttackerType(const HitInfo& hit) { return hit.desc.source ? hit.desc.source->m_objectType : 0u; }

void PlagueBomb::OnKilled(HitInfo& hit) {
    const uint32_t attacker = AttackerType(hit);
    if (hit.desc.attackKind == 5 || (m_playerOnlyDeflect && hit.playerIndex >= 0)) {
        // Read before Deflect, which overwrites the body's velocity.
        const float vy = m_pBody->m_velocity.y;
        Deflect(hit, kKilledDeflectSpeed);
        // The armoured boss returns a fast bomb gently, lobbed back the way it came (not in the end tower's duel).
        if (attacker == OBJECTTYPE_TOLVIN_OSTREL_BOSS && qzVec3LengthSquared(m_launchVelocity) > 400.0f &&
            qzWorldManager::s_currentState != GAMESTATE_TOWER_OF_END_3) {
            const float vx = std::copysign(0.5f * kKilledDeflectSpeed, m_pBody->m_velocity.x);
            // The limit of 400 is a squared speed, so it means faster than 20. Deflect has already
            // chosen the side; this halves the sideways speed and reverses most of the fall: a
            // bomb falling at -10 goes back up at 9.
            m_pBody->m_velocity = qzVec3(vx, -0.9f * vy, 0.0f);
            m_velocity = m_pBody->m_velocity;
        }
    }
    if (attacker == OBJECTTYPE_FLYING_STOMPER || attacker == OBJECTTYPE_ROLLING_DEATH ||
        attacker == OBJECTTYPE_VOROZER_OSTREL_SCYTHE) {
        Detonate();
    }
}

// Tests run from special to general: bosses that knock the bomb back, then clinging from the
// sticky wait, then the ordinary blast. Each handled case returns, so that a clinging or deflected
// bomb doesn't also detonate.
void PlagueBomb::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    const int32_t state = GetState();
    qzEntity* struck = victim ? victim->m_pHitSource : nullptr;
    const uint32_t struckType = struck ? struck->m_objectType : 0u;
    const bool shrugs = struckType == OBJECTTYPE_PROPELLER_OSTREL_BOSS || struckType == OBJECTTYPE_ZUBAZ_BOSS ||
                        struckType == OBJECTTYPE_BOLT_BOSS || struckType == OBJECTTYPE_GIGA_ENCHANTRESS_BOSS;
    if (shrugs && ((responseFlags & kResponseDeflects) || responseFlags == kResponseDeflectsBlocked)) {
        // Knocked back away from the boss it struck, whichever way it was thrown.
        HitInfo away;
        away.origin = struck->GetPosition();
        Deflect(away, kLandedDeflectSpeed);
        if (struckType == OBJECTTYPE_GIGA_ENCHANTRESS_BOSS) {
            // Off this boss the bomb comes back at half the sideways speed and without the player
            // bit. Deflect has just set the flag, so it must be cleared after that call.
            m_hurtsPlayers = 0;
            m_pBody->m_velocity.x *= 0.5f;
            m_velocity = m_pBody->m_velocity;
        }
        return;
    }
    if (state == kStateStickyWait && victim && victim->m_pHitSource) {
        qzEntity* target = victim->m_pHitSource;
        // For a target other than a player this point stays fixed and the bomb flies to it. For a
        // player the reference stored below lets OnStateUpdate renew the point every frame.
        m_anchor = target->GetPosition();
        if (dynamic_cast<Player*>(target)) {
            qzEntityRef::Set(&m_stuckPlayer, target);
            RequestState(kStateStuckToPlayer);
        } else {
            RequestState(kStateStuck);
        }
        return;
    }
    if (state == kStateStickyWait) return;
    // A sparkler bomb passes on after a strike. For the others m_hitSomething tells
    // SpawnTracerFlames that the blast happened on a victim and not on a surface.
    if (m_powder != kPowderSparkler) {
        m_hitSomething = 1;
        Detonate();
    }
}

// Called through the sensor. The death category removes the bomb without a blast. Fishing bombs
// outlast it unless it is a lava pool, so they can go on falling until DropFishIntoWater takes
// over; they ignore the detonating category as well.
void PlagueBomb::OnContactBegin(const qzContactInfo& info) {
    const qzPhysicsComponent* other = info.m_pOther;
    if (!other) return;
    const uint32_t category = other->GetCategoryBits();
    const bool lavaPool = other->m_pOwnerEntity && other->m_pOwnerEntity->m_objectType == OBJECTTYPE_LAVA_GOO_POOL;
    if ((category & kDeathCategory) && (m_kind != kKindFish || lavaPool)) {
        m_flags |= kEntityFlag_Dead;
    } else if ((category & kDetonateCategory) && m_kind != kKindFish) {
        Detonate();
    }
}

// Zero for bombs at the base depth. Orbiting and wire bombs sit at another depth, and their
// explosions are shifted by the same amount.
float PlagueBomb::DepthOffset() const { return m_pAnim->m_localOffset.z - kBaseDepth; }

// Ends the bomb's part in the world but keeps the entity until m_stayTime has passed. Stop clears
// the velocity, so anything that needs the flight direction must read it first.
void PlagueBomb::GoInert() {
    m_pAnim->SetVisible(false);
    m_pBody->SetFilter(0, 0);
    Stop();
    m_combat.SetAttackActive(false);
    m_combat.SetDefenseMask(0);
    m_cullMode = 2;
}

void PlagueBomb::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: {
            m_combat.SetAttackMask(kFlightAttackMask | m_versusAttackBits);
            m_combat.SetDefenseMask(kFlightDefenseMask | m_versusDefenseBits);
            // SetAttack replaces the whole hit, including the direction a constructor turned for a
            // left throw, so it is saved around the call.
            const qzVec3 direction = m_combat.GetAttackHitInfo().desc.direction;
            m_combat.SetAttack(BombHit());
            m_combat.GetAttackHitInfo().desc.direction = direction;
            break;
        }
        case kStateDeflected:
            m_combat.SetAttackMask(28 | (m_hurtsPlayers ? 1u : 0u) | m_versusAttackBits);
            m_combat.SetDefenseMask(kFlightDefenseMask);
            // Bombs that floated, orbited or hung on the wire had other accelerations and often an
            // empty filter. From here on they all fall and meet the level, and any contact sets
            // them off.
            m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            // Read by EnterDetonation, which turns the powder into black powder and adjusts the
            // blast's mask.
            m_rearmed = 1;
            m_cullMode = 3;
            m_pBody->SetFilter(0, kWorldMask);
            break;
        case kStateDetonating: EnterDetonation(); break;
        case kStateStickyWait:
            PlayCombatSound(&m_sound, 581);
            Stop();
            m_pBody->SetFilter(0, 0);
            m_pAnim->m_speed = 0.25f;
            // The middle of the bobbing motion in the state's update.
            m_anchor = GetPosition();
            // At zero the next update fires a sparkler volley right away.
            m_sparkleTimer = 0.0f;
            m_combat.SetAttack(HarmlessHit());
            // Adds the player bit, so the waiting bomb can cling to players too; OnAttackLanded
            // then picks the state.
            m_combat.SetAttackMask(m_combat.GetAttackMask() | 1u);
            if (m_combat.m_attackBoxCount > 2) m_combat.SetAttackBoxCount(2);
            if (m_casing == kCaseDrop && m_kind == kKindComposed) m_pAnim->Play("dropStick", 1, 1.0f, true);
            break;
        case kStateStuck:
        case kStateStuckToPlayer:
            PlayCombatSound(&m_sound, 580);
            m_combat.SetAttack(HarmlessHit());
            m_combat.SetAttackBoxCount(1);
            if (m_pShield) m_pShield->Close();
            // Without a defence mask the bomb can't be struck while it homes in on its target.
            m_combat.SetDefenseMask(0);
            m_pAnim->m_speed = 1.5f;
            m_pBody->SetFilter(0, 0);
            break;
        case kStateFishWalk:
            m_pBody->m_velocity = qzVec3();
            // Returning from a hop is a continued walk, so the sound isn't started again;
            // UpdateFishWalk skips the step back for the same reason.
            if (m_stateMachine.GetPreviousState() != kStateFishHop) PlayCombatSound(&m_flightSound, 551);
            break;
        // Cleared so that the first grounded update counts as a fresh landing.
        case kStateFishHop: m_wasGrounded = 0; break;
        case kStateRemoteArmed:
            Stop();
            m_pBody->SetFilter(0, 0);
            m_combat.SetDefenseMask(0);
            m_combat.SetAttackActive(false);
            m_pAnim->m_speed = 0.0f;
            break;
        default: break;
    }
}

// The sensor is moved first, whatever the state. The branches then use the time since the state
// began as their clock, apart from the fuse, which has its own timer.
void PlagueBomb::OnStateUpdate() {
    FollowSensor();
    const float dt = StepDt();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateFlying: UpdateFlight(dt); break;
        case kStateDeflected:
            if (m_pBody->m_touchingFlags || m_pBody->m_touchedCategories) Detonate();
            break;
        case kStateDetonating:
            if (m_casing == kCaseDrop && m_kind == kKindComposed && m_powder != kPowderCascade) {
                // The empty casing blinks where the bomb went off.
                const auto ticks = static_cast<int64_t>(m_env->m_totalTime * 60.0f);
                // Bit 1 of a 60 Hz tick count: shown for ticks 0 and 1, hidden for 2 and 3, so it
                // blinks 15 times a second.
                m_pAnim->SetVisible((ticks & 2) == 0);
                if (t >= kEmptyCasingTime) m_flags |= kEntityFlag_Dead;
            } else if (m_kind == kKindComposed && m_powder == kPowderCascade && !IsDead() &&
                       (m_pBody->m_touchingFlags & kTouching_Down)) {
                SpawnCascade();
            } else if (t >= m_stayTime) {
                m_flags |= kEntityFlag_Dead;
            }
            break;
        case kStateStickyWait:
            if (TryJoinChain()) break;
            // Half a sine wave per second: 0.25 above the anchor at 0.5 seconds, back at it after
            // 1, and 0.25 below at 1.5.
            m_transform.m_position.y = m_anchor.y + 0.25f * std::sin(3.14159265f * t);
            if (m_kind == kKindComposed && m_powder == kPowderSparkler) SpawnSparklerVolley(dt, false);
            if (t >= kStickyWait) Detonate();
            break;
        case kStateStuck:
        case kStateStuckToPlayer: {
            float speed = 21.0f;
            float limit = 1.0f;
            if (GetState() == kStateStuckToPlayer) {
                // If the player is gone, the last known position remains the target.
                if (qzEntity* player = m_stuckPlayer.Get()) m_anchor = player->GetPosition();
                // The pull towards a player grows from 10 to 24 over 1.4 seconds; at 0.7 seconds
                // it is 17. Other targets are approached at a steady 21.
                const float progress = std::min(std::max(t / 1.4f, 0.0f), 1.0f);
                speed = 14.0f * progress + 10.0f;
                limit = kStuckToPlayerTime;
            }
            const qzVec3 to = m_anchor - GetPosition();
            const float distance = std::sqrt(to.x * to.x + to.y * to.y);
            // Exactly on the anchor there is no direction, so the division is skipped.
            m_pBody->m_velocity = distance > 0.0f ? to * (speed / distance) : qzVec3();
            // The first 0.1 seconds are kept free of the blast even if the bomb already sits on
            // its target.
            if (t >= 0.1f && (t >= limit || distance <= 0.2f)) Detonate();
            break;
        }
        case kStateFishWalk: UpdateFishWalk(t); break;
        case kStateFishHop: UpdateFishHop(dt); break;
        case kStateRemoteArmed:
            // Taking the remote fuse out of the equipment removes the armed bombs without a blast.
            if (SaveManager::Get()->GetActiveRecord().rPlayerEquipment[kFuseEquipmentWord] != uint32_t(kRemoteFuseItem)) {
                m_flags |= kEntityFlag_Dead;
            } else if (!TryJoinChain() && m_kind == kKindComposed && m_powder == kPowderSparkler) {
                SpawnSparklerVolley(dt, false);
            }
            break;
        default: break;
    }
}

// A timer of zero or less means no fuse, or one that has burnt down. It is set to exactly zero on
// expiry, so the first line stops later calls and it fires once. The flight and the fish's hop
// call this; in other states the time stands still.
void PlagueBomb::TickFuse(float dt) {
    if (m_fuseTimer <= 0.0f) return;
    m_fuseTimer -= dt;
    if (m_fuseTimer > 0.0f) return;
    m_fuseTimer = 0.0f;
    if (m_kind == kKindComposed && m_fuse == kFuseSticky) {
        RequestState(kStateStickyWait);
    } else {
        Detonate();
    }
}

// Acts only on the way down. When it answers true the bomb is dead and replaced, so callers stop
// their update there.
bool PlagueBomb::DropFishIntoWater() {
    qzGameCamera* camera = m_env->m_camera;
    if (m_kind != kKindFish || !camera || m_pBody->m_velocity.y >= 0.0f) return false;
    const qzVec3 at = GetPosition();
    if (!camera->IsBelowView(at + qzVec3(0.0f, kBelowViewRaise, 0.0f), -1.0f, 1.0f)) return false;
    // Fallen into the water below the view: the fishing bomb carries on from here.
    auto* fishing = new FishingBomb(static_cast<tqEnv*>(m_env), at);
    fishing->m_playerIndex = m_playerIndex;
    qzEntity::AddChild(m_env->GetRootEntity(), fishing);
    m_flags |= kEntityFlag_Dead;
    return true;
}

// Both rays must miss: one straight down from the bomb, one from a point ahead. Ground under
// either keeps the fish walking, so it runs over the edge a little before it hops.
bool PlagueBomb::IsLedgeAhead() const {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    const qzVec3 at = GetPosition(), down(0.0f, -kFishLedgeProbe, 0.0f), ahead(kFishLedgeAhead * Facing(), 0.0f, 0.0f);
    return !world->RayCastAny(at, at + down, kWorldMask) && !world->RayCastAny(at + ahead, at + ahead + down, kWorldMask);
}

void PlagueBomb::UpdateFishWalk(float t) {
    // No fuse burns on the ground: a ledge ahead or a wall ends the walk.
    const float facing = Facing();
    // A fresh walk begins with a slow step backwards at speed 1. A fish that has just landed from
    // a hop goes straight to running.
    if (t < kFishBackStepTime && m_stateMachine.GetPreviousState() != kStateFishHop) {
        m_pBody->m_velocity.x = -facing;
        return;
    }
    m_pAnim->m_speed = 2.0f;
    m_pBody->m_velocity.x = kFishRunSpeed * facing * (BombCodeOn(kCodeFastFish) ? 2.0f : 1.0f);
    if (IsLedgeAhead()) {
        // The hop's speed is given here because entering the hop state doesn't set one, whereas
        // entering the walk zeroes it.
        m_pBody->m_velocity = qzVec3(4.0f * facing, 12.0f, 0.0f);
        m_pAnim->m_speed = 1.0f;
        RequestState(kStateFishHop);
    } else if (m_pBody->m_touchingFlags & (facing < 0.0f ? kTouching_Left : kTouching_Right)) {
        m_pAnim->m_speed = 1.0f;
        Detonate();
    }
}

// The rest of the fuse burns during hops. Landing against a wall sets the bomb off, while a plain
// landing returns it to the walk.
void PlagueBomb::UpdateFishHop(float dt) {
    if (DropFishIntoWater()) return;
    TickFuse(dt);
    const uint8_t touching = m_pBody->m_touchingFlags;
    const bool grounded = (touching & kTouching_Down) != 0;
    if (grounded && (touching & (Facing() < 0.0f ? kTouching_Left : kTouching_Right))) {
        Detonate();
    } else if (grounded && !m_wasGrounded) {
        RequestState(kStateFishWalk);
    }
    m_wasGrounded = grounded ? 1 : 0;
}

// For component powder only. True means that a chain in range has taken the bomb in and it is
// dead, so the caller must not go on to detonate it or start a chain of its own.
bool PlagueBomb::TryJoinChain() {
    if (m_kind != kKindComposed || m_powder != kPowderComponent) return false;
    if (!ExplosionChain::GrowChainInRange(m_env, GetPosition(), nullptr)) return false;
    m_flags |= kEntityFlag_Dead;
    return true;
}

// The order matters: the fuse and the steps that can end the bomb come first, then steering by the
// owner, and contacts last, because they decide the velocity that the body leaves with.
void PlagueBomb::UpdateFlight(float dt) {
    TickFuse(dt);
    if (TryJoinChain()) return;
    if (DropFishIntoWater()) return;
    qzGameCamera* camera = m_env->m_camera;
    if (camera && m_pBody->m_velocity.y < 0.0f) {
        const qzVec3 at = GetPosition();
        // Tethered bombs can drop below the view and come back up, so their cull mode is left as
        // it is.
        const bool tethered = m_kind == kKindComposed && (m_casing == kCaseOrbit || m_casing == kCaseWire);
        if (m_kind != kKindFish && !tethered && m_cullMode != 4 && camera->IsBelowView(at, 0.0f, 1.0f)) {
            m_cullMode = 4;
        }
    }
    // An orbiting bomb normally has an empty filter and gets no contacts, so an overlap test
    // replaces them. It starts after 0.8 seconds, leaving the bomb time to get clear of where it
    // was thrown.
    if (m_kind == kKindComposed && m_casing == kCaseOrbit && m_fuse == kFuseImpact &&
        m_stateMachine.GetStateTime() >= 0.8f) {
        qzBox box;
        box.Set(GetPosition(), m_halfExtents.x, m_halfExtents.y, m_halfExtents.z);
        if (m_env->m_physicsWorld->TestAABB(box, kTracerStartMask)) Detonate();
    }
    if (m_stateMachine.m_framesInState > 1) m_pAnim->SetVisible(true);
    // With the upward pull of 35 a bomb starting at rest would reach this cap after about 0.86
    // seconds.
    if (m_kind == kKindComposed && m_casing == kCaseFloat && m_pBody->m_velocity.y > kFloatSpeedCap) {
        m_pBody->m_velocity.y = kFloatSpeedCap;
    }
    if (FollowOwner(dt)) return;
    const bool floating = m_kind == kKindComposed && m_casing == kCaseFloat && m_pAnim->IsSequence("float");
    if (floating && m_pBody->m_touchingFlags) PopFloat();
    if (m_kind == kKindComposed && m_powder == kPowderSparkler) SpawnSparklerVolley(dt, false);
    // ApplyContacts works on m_velocity; the body receives it only when a bounce took place, so
    // that free flight isn't overwritten.
    if (ApplyContacts()) m_pBody->m_velocity = m_velocity;
}

// True only for a wire bomb that has been caught and is gone. Without an owner the bomb flies on
// with the velocity it has.
bool PlagueBomb::FollowOwner(float dt) {
    qzEntity* owner = m_owner.Get();
    if (!owner || m_kind != kKindComposed) return false;
    const qzVec3 centre = owner->GetPosition();
    if (m_casing == kCaseOrbit) {
        m_orbitAngle += dt * kOrbitTurnRate * m_orbitDirection;
        // Straight above the thrower turned by the angle, counter-clockwise.
        SetPosition(centre + qzVec3(-kOrbitRadius * std::sin(m_orbitAngle), kOrbitRadius * std::cos(m_orbitAngle), 0.0f));
        return false;
    }
    if (m_casing != kCaseWire) return false;
    const qzVec3 at = GetPosition();
    // Caught by the thrower: it disappears without a blast. The flag must be 0, or the bomb would
    // be caught in the moment it was thrown.
    if (!m_wireReturning && std::fabs(at.x - centre.x) <= kWireCatchX && std::fabs(at.y - centre.y) <= kWireCatchY) {
        m_flags |= kEntityFlag_Dead;
        return true;
    }
    qzVec3& v = m_pBody->m_velocity;
    // Pulls towards the thrower with capped speed. When the sideways speed has turned towards the
    // thrower the bomb counts as coming back and the flag clears. Inside the slack the sideways
    // speed is left alone.
    if (at.x > centre.x + kWireSlack) {
        v.x = std::max(v.x - kWirePull * dt, -kWireMaxSpeed);
        if (v.x <= 0.0f) m_wireReturning = 0;
    } else if (at.x < centre.x - kWireSlack) {
        v.x = std::min(v.x + kWirePull * dt, kWireMaxSpeed);
        if (v.x >= 0.0f) m_wireReturning = 0;
    }
    // A bomb thrown downwards is first braked to a stop, which also ends its way out.
    if (m_wireReturning && v.y < 0.0f) {
        v.y = std::min(v.y + kWirePull * dt, 0.0f);
        if (v.y >= 0.0f) m_wireReturning = 0;
    } else if (at.y < centre.y) {
        // Speed away from the thrower's height is dropped before the lift is added, so the bomb
        // turns as soon as it has crossed that height: falling at -3 with a step of 0.5, it rises
        // at 0.5.
        v.y = std::max(v.y, 0.0f) + kWireLift * dt;
    } else {
        v.y = std::min(v.y, 0.0f) - kWireLift * dt;
    }
    return false;
}

void PlagueBomb::PopFloat() {
    PlayCombatSound(&m_sound, kSoundFloatPop);
    // The new sequence name also stops UpdateFlight from popping the bomb again. Gravity is given
    // back by ApplyContacts, which runs in the same update.
    m_pAnim->Play("float_popped", 1, 1.0f, true);
    PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* palette = palettes ? palettes->GetPalette(kFloatPopPalette, true) : nullptr;
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new AnimEffect(m_env, GetPosition(), kKindBanks[kKindComposed], "bubble_burst", palette));
}

// Answers whether m_velocity has a new value for the body. The fuse is looked at before any
// bounce: impact, sticky and remote fuses each end the flight at the first touch, so only timed
// bombs and the special kinds get to the rules below.
bool PlagueBomb::ApplyContacts() {
    const uint8_t touching = m_pBody->m_touchingFlags;
    if (m_pBody->m_touchedCategories & kSolidObjectCategory) {
        Detonate();
        return false;
    }
    if (!touching) return false;
    const bool composed = m_kind == kKindComposed;
    if (composed && m_fuse == kFuseImpact) {
        Detonate();
        return false;
    }
    if (composed && m_fuse == kFuseSticky) {
        RequestState(kStateStickyWait);
        return false;
    }
    if (composed && m_fuse == kFuseRemote) {
        RequestState(kStateRemoteArmed);
        return false;
    }
    const bool floating = composed && m_casing == kCaseFloat;
    // Read once, before the rules change the acceleration, so a bomb that arrived weightless is
    // treated as such by each of them.
    const bool weightless = m_pBody->m_gravity.y == 0.0f;
    // The rules run in order: a later one sees the velocity an earlier one set.
    const bool movingRight = m_velocity.x >= 0.0f;
    // Only the wall in the direction of travel counts, and that direction comes from m_velocity,
    // as the body may already have been stopped by the wall.
    const uint8_t ahead = movingRight ? kTouching_Right : kTouching_Left;
    bool bounced = false;
    if (touching & ahead) {
        if (floating || weightless) {
            m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
        }
        if (m_kind == kKindBig) {
            // The big bomb turns its roll around by playing the sprite backwards, and forwards
            // again at the next wall.
            m_pAnim->m_speed = m_pAnim->m_speed > 0.0f ? -1.25f : 1.25f;
            m_velocity = qzVec3(movingRight ? -4.0f : 4.0f, 14.0f, 0.0f);
        } else {
            m_velocity = qzVec3(movingRight ? -5.0f : 5.0f, -4.2f, 0.0f);
        }
        bounced = true;
        // The counter stands still while a state change is pending, because the first test cuts
        // off the increment.
        if (!m_stateMachine.m_requestPending && ++m_wallBounces >= kWallBouncesToDetonate) Detonate();
    }
    // Runs after the wall rule and keeps its new side. An ordinary bomb moving right into a corner
    // first gets (-5, -4.2), then leaves the floor with (-5, 11).
    if (touching & kTouching_Down) {
        ++m_landings;
        if (m_kind == kKindFish) {
            RequestState(kStateFishWalk);
        } else if (m_kind == kKindBig) {
            Detonate();
        } else if (m_kind == kKindSerum) {
            // The serum bomb lies still where it lands until its fuse runs out.
            m_velocity = qzVec3();
            bounced = true;
        } else if (composed && m_casing == kCaseDrop) {
            const float side = Sign(m_velocity.x);
            m_velocity = m_dropBoost ? qzVec3(8.0f * side, 28.0f, 0.0f) : qzVec3(5.0f * side, 19.0f, 0.0f);
            bounced = true;
        } else {
            if (floating || weightless) m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            m_velocity = qzVec3(5.0f * Sign(m_velocity.x), 11.0f, 0.0f);
            bounced = true;
        }
    }
    // Comes last, so it has the final word on height: a bomb wedged between floor and ceiling gets
    // 11 from the floor rule and then -5 here.
    if (touching & kTouching_Up) {
        if (floating || weightless) {
            m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            m_velocity = qzVec3(5.0f * Sign(m_velocity.x), -8.0f, 0.0f);
        }
        if (m_velocity.y > 0.0f) m_velocity.y = -5.0f;
        bounced = true;
    }
    return bounced;
}

// Special kinds are finished in the first switch and return; composed bombs go on to the powder
// switch and then to the rule for the drop casing. The powders either mark the bomb dead or leave
// it waiting with a stay time of their own.
void PlagueBomb::EnterDetonation() {
    // Taken out of the component list before it is deleted, so the list doesn't keep a dead
    // pointer.
    if (m_pShield) {
        RemoveComponent(m_pShield);
        delete m_pShield;
        m_pShield = nullptr;
    }
    // From here on the damage comes from the entities spawned below, not from the bomb itself.
    m_combat.SetAttackActive(false);
    qzGameCamera* camera = m_env->m_camera;
    auto shake = [camera](float intensity, float duration) {
        if (camera) camera->AddShake(intensity, duration);
    };
    const qzVec3 at = GetPosition();
    m_stayTime = 0.2f;
    // A deflected bomb goes off as black powder whatever it carried.
    if (m_rearmed && m_powder != kPowderBlack) m_powder = kPowderBlack;
    switch (m_kind) {
        case kKindSerum:
        case kKindBig:
            PlayCombatSound(&m_sound, 200);
            if (m_kind == kKindSerum) shake(10.0f, -1.0f);
            else shake(2.0f, 0.1f);
            PlagueOstrel::SpawnSpecialBombBurst(0, at, m_env, IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f,
                                                m_playerIndex);
            if (m_kind == kKindBig) PlayCombatSound(&m_sound, kSoundBlast);
            m_flags |= kEntityFlag_Dead;
            return;
        case kKindFish:
            PlayCombatSound(&m_sound, kSoundBlast);
            shake(3.0f, 0.4f);
            PlagueOstrel::SpawnSpecialBombBurst(3, at, m_env, IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f, m_playerIndex);
            m_flags |= kEntityFlag_Dead;
            return;
        case kKindSmoke:
            PlayCombatSound(&m_sound, 576);
            shake(2.5f, 0.2f);
            PlagueOstrel::SpawnSpecialBombBurst(1, at, m_env, IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f, m_playerIndex);
            m_flags |= kEntityFlag_Dead;
            return;
        default: break;
    }
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    const qzVec3 depth(0.0f, 0.0f, DepthOffset());
    // Builds the blast, adds it to the root and returns it, so that each powder can adjust
    // knockback, damage or masks afterwards.
    auto blast = [&](const qzVec3& where, int32_t kind) {
        auto* e = new Explosion(m_env, where, kind, true, 0.0f, false, m_playerIndex);
        e->m_pAnim->m_localOffset.z += depth.z;
        if (BombCodeOn(kCodeBlastHurtsPlayers)) e->m_combat.AddAttackMask(1u);
        // The thrower's instant-kill code reaches its bombs' blasts as it does the hero's own strikes.
        HitDesc& hit = e->m_combat.GetAttackHitInfo().desc;
        // Raises weak blasts to the instant-kill value and leaves stronger ones as they are.
        if (m_instantKill && hit.damage < Player::kInstantKillDamage) hit.damage = Player::kInstantKillDamage;
        float scale = 1.0f;
        if (BombCodeOn(kCodeDoubleSize)) scale = 2.0f;
        // Here the larger code replaces the smaller one: both together give 4, unlike the 8 the
        // bomb itself gets in Update.
        if (BombCodeOn(kCodeQuadSize)) scale = 4.0f;
        e->m_transform.m_scale = qzVec3(scale, scale, scale);
        qzEntity::AddChild(m_env->GetRootEntity(), e);
        return e;
    };
    switch (m_powder) {
        case kPowderComponent: {
            // Joining a chain nearby comes first, so component bombs close together feed one chain
            // instead of each starting another.
            if (TryJoinChain()) break;
            const bool raised = m_casing == kCaseOrbit && m_fuse == kFuseImpact;
            auto* chain = new ExplosionChain(m_env, at + qzVec3(0.0f, raised ? 0.8f : 0.0f, 0.0f), m_playerIndex);
            chain->SetKnockbackDirection(facing);
            qzEntity::AddChild(m_env->GetRootEntity(), chain);
            m_flags |= kEntityFlag_Dead;
            break;
        }
        case kPowderTracer: {
            PlayCombatSound(&m_sound, 587);
            Explosion* e = blast(at, 7);
            e->SetKnockback(facing);
            e->m_combat.GetAttackHitInfo().desc.rehitTime = 0.8f;
            shake(2.5f, 0.2333f);
            // The flames carry the blast's attack id, so blast and flames count as the same
            // attack.
            SpawnTracerFlames(at, e->m_combat.GetAttackHitInfo().attackId);
            m_flags |= kEntityFlag_Dead;
            break;
        }
        case kPowderCluster:
            PlayCombatSound(&m_sound, 558);
            // Reads the flight direction from the body, so it has to stand before GoInert, which
            // zeroes the velocity.
            Explosion::SpawnPlayerBurst(m_env, at, 11, m_playerIndex, m_pBody->m_velocity.x < 0.0f ? -1.0f : 1.0f,
                                        depth);
            GoInert();
            shake(3.0f, 1.0f / 6.0f);
            m_stayTime = 0.8667f;
            break;
        case kPowderCascade: {
            shake(4.0f, 0.4f);
            // A bomb that spreads at once has no air blast, so its flames get id 0. In the air the
            // id of the blast is stored here below and handed to the flames on landing.
            m_combat.GetAttackHitInfo().attackId = 0;
            // Touching any side is enough to spread straight away; the falling drop later needs
            // ground beneath it.
            if (m_pBody->m_touchingFlags) {
                SpawnCascade();
                break;
            }
            PlayCombatSound(&m_sound, kSoundBlast);
            const bool orbit = m_casing == kCaseOrbit;
            Explosion* e = blast(at + qzVec3(0.0f, orbit ? -0.8f : 0.0f, 0.0f), 8);
            e->m_combat.GetAttackHitInfo().desc.rehitTime = 0.5f;
            m_combat.GetAttackHitInfo().attackId = e->m_combat.GetAttackHitInfo().attackId;
            if (orbit) SetPosition(at + qzVec3(0.0f, 0.8f, 0.0f));
            // The bomb becomes a drop of fire falling until it lands and spreads.
            m_pAnim->SetAnb(kCascadeDropBank, nullptr);
            m_pAnim->Play("Default", -1, 1.0f, true);
            m_pAnim->SetVisible(true);
            m_pBody->m_velocity = qzVec3(0.0f, -8.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            // Orbiting and wire bombs may have flown with an empty filter, and the drop would then
            // fall through the floor.
            m_pBody->SetFilter(0, kWorldMask);
            m_combat.SetDefenseMask(0);
            m_stayTime = kCascadeDropTime;
            break;
        }
        default: {  // black and sparkler
            PlayCombatSound(&m_sound, kSoundBlast);
            const int32_t kind = m_powder == kPowderSparkler ? 14 : 7;
            if (m_powder == kPowderSparkler) {
                SpawnSparklerVolley(0.0f, true);
                shake(3.0f, 0.2f);
            }
            if (BombCodeOn(kCodeGridBlast)) {
                shake(12.0f, 0.4f);
                for (int col = 0; col < 3; ++col) {
                    for (int row = 0; row < 3; ++row) {
                        Explosion::SpawnBarrelExplosion(m_env, at + qzVec3(col * 3.2f - 6.4f, row * 3.2f - 6.4f, 0.0f),
                                                        kind, true, m_playerIndex);
                    }
                }
            }
            if (m_powder == kPowderBlack) shake(2.0f, 0.1333f);
            Explosion* e = blast(at, kind);
            e->SetKnockback(m_combat.GetAttackHitInfo().desc.direction.x);
            // In versus play the blast can strike the other player and throws him up and forwards
            // at 45 degrees with a fixed force.
            if (m_versusAttackBits) {
                e->m_combat.AddAttackMask(m_versusAttackBits);
                HitDesc& desc = e->m_combat.GetAttackHitInfo().desc;
                desc.direction = qzVec3(0.5f * facing, 0.5f, 0.0f);
                desc.force = 35.0f;
                desc.stunTime = 0.0f;
            }
            // A deflected bomb's blast loses bit 2 of its mask and gains the player bit when
            // m_hurtsPlayers is still set.
            if (m_rearmed) {
                const uint32_t mask = (e->m_combat.GetAttackMask() | (m_hurtsPlayers ? 1u : 0u)) & ~2u;
                e->m_combat.SetAttackMask(mask);
            }
            // Set after the instant-kill rule in the blast helper, so this value replaces whatever
            // that gave.
            if (m_bigDamage) e->m_combat.GetAttackHitInfo().desc.damage = 500.0f;
            if (m_powder == kPowderSparkler) {
                GoInert();
                m_stayTime = 0.15f;
            } else {
                m_flags |= kEntityFlag_Dead;
            }
            break;
        }
    }
    if (m_casing == kCaseDrop && m_powder != kPowderCascade) {
        // The empty casing stays behind a moment.
        m_flags &= ~kEntityFlag_Dead;
        m_pAnim->SetVisible(true);
        m_pAnim->Play("dropEmpty", -1, 1.0f, true);
        Stop();
        m_pBody->SetFilter(0, 0);
    }
}

// Reached from EnterDetonation when the bomb already touches something, or from the state update
// when the falling drop lands. Either way the bomb is marked dead, so it can't spread twice.
void PlagueBomb::SpawnCascade() {
    PlayCombatSound(&m_sound, 455);
    PlayCombatSound(&m_sound, 587);
    const qzVec3 at = GetPosition();
    auto* e = new Explosion(m_env, at, 8, false, 0.0f, false, m_playerIndex);
    qzEntity::AddChild(m_env->GetRootEntity(), e);
    SpawnTracerFlames(at, m_combat.GetAttackHitInfo().attackId, true);
    m_flags |= kEntityFlag_Dead;
}

// Picks a line along the touched surface, a start 0.1 off it and a pull into it, then sends two
// flames from there in opposite directions. On a wall one climbs while the other descends.
void PlagueBomb::SpawnTracerFlames(const qzVec3& at, uint32_t attackId, bool cascade) {
    const uint8_t touching = m_pBody->m_touchingFlags;
    qzVec3 direction(1.0f, 0.0f, 0.0f), offset(0.0f, 0.1f, 0.0f), normal;
    bool ceiling = false;
    // An orbiting bomb or one that struck a victim may not be near a surface: its flames start 0.7
    // higher and are pulled down as if onto a floor.
    if (!cascade && (m_casing == kCaseOrbit || m_hitSomething)) {
        offset = qzVec3(0.0f, 0.7f, 0.0f);
        normal = qzVec3(0.0f, -1.0f, 0.0f);
    } else if (touching & kTouching_Down) {
        normal = qzVec3(0.0f, -1.0f, 0.0f);
    } else if (touching & kTouching_Up) {
        offset = qzVec3(0.0f, -0.1f, 0.0f);
        normal = qzVec3(0.0f, 1.0f, 0.0f);
        ceiling = true;
    } else if (touching & kTouching_Left) {
        direction = qzVec3(0.0f, 1.0f, 0.0f);
        offset = qzVec3(0.1f, 0.1f, 0.0f);
        normal = qzVec3(-1.0f, 0.0f, 0.0f);
    } else if (touching & kTouching_Right) {
        direction = qzVec3(0.0f, 1.0f, 0.0f);
        offset = qzVec3(-0.1f, 0.1f, 0.0f);
        normal = qzVec3(1.0f, 0.0f, 0.0f);
    }
    const qzVec3 start = at + offset;
    qzBox box;
    box.Set(start, 0.1f, 0.1f, 1.0f);
    // A start inside something solid gives no flames. Cascade skips the test because it has just
    // landed.
    if (!cascade && m_env->m_physicsWorld->TestAABB(box, kTracerStartMask)) return;
    for (int i = 0; i < 2; ++i) {
        const qzVec3 along =
            i == 0 ? direction : (ceiling ? qzVec3(-direction.x, direction.y, direction.z) : direction * -1.0f);
        // The surface's side is the flame's pull: down onto a floor, up to a ceiling, sideways to a wall.
        auto* flame = new PlagueTracer(m_env, start, along, normal,
                                       cascade ? PlagueTracer::kTracerKindTrail : PlagueTracer::kTracerKindCrawler,
                                       m_playerIndex);
        // Both flames share the id passed in.
        flame->SetAttackId(attackId);
        qzEntity::AddChild(m_env->GetRootEntity(), flame);
    }
}

// Called every frame with the step's time and fires when the timer runs out. Forced volleys, used
// at the blast, ignore both the timer and the limit on their number.
void PlagueBomb::SpawnSparklerVolley(float dt, bool forced) {
    m_sparkleTimer -= dt;
    if (m_sparkleTimer > 0.0f && !forced) return;
    if (GetState() == kStateRemoteArmed) {
        m_sparkleTimer = 1.2f;
    } else if (m_casing == kCaseDrop) {
        m_sparkleTimer = 0.5333f;
    } else if (m_casing == kCaseFloat) {
        // Uses the count before it goes up: a floating bomb waits 0.4667 seconds after its first
        // volley, 0.3333 after the second and 0.4667 after later ones.
        m_sparkleTimer = m_sparkleCount == 1 ? 0.3333f : 0.4667f;
    } else {
        m_sparkleTimer = 0.4333f;
    }
    ++m_sparkleCount;
    // The timer and the count keep going past the limit; only the sparks stop.
    if (m_sparkleCount > kMaxSparklerVolleys && !forced) return;
    const qzVec3 at = GetPosition();
    const float facing = m_pAnim->m_scale.x < 0.0f ? -1.0f : 1.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, at, facing, 2, 0.0f));
    ProjectileDesc desc;
    desc.anbPath = kSparklerBank;
    desc.sequenceName = "Default";
    desc.attackMask = 22;
    desc.size = qzVec3(0.2f, 0.2f, 1.0f);
    desc.lifetime = forced ? 0.15f : 0.05f;
    desc.flags = 12;
    desc.hit = BombHit();
    desc.hit.flags = 0x880;
    // The ordinary volley has 0.85 of the forced speed. At constant speed a forced spark covers 28
    // * 0.15 = 4.2 sideways, an ordinary one 23.8 * 0.05 = 1.19.
    const float speedX = forced ? 28.0f : 23.8f, speedY = forced ? 24.5f : 20.825f;
    uint32_t attackId = 0;
    for (int i = 0; i < 4; ++i) {
        // The two bits of i give the four diagonals: 0 is right and up, 1 left and up, 2 right and
        // down, 3 left and down.
        const float sx = (i & 1) ? -1.0f : 1.0f, sy = (i & 2) ? -1.0f : 1.0f;
        auto* spark = new Projectile(m_env, at + qzVec3(0.6f * sx, 0.6f * sy, 0.0f),
                                     qzVec3(speedX * sx, speedY * sy, 0.0f), desc);
        if (m_pBody->m_velocity.x < 0.0f) spark->FaceLeft();
        if (sy > 0.0f) spark->FlipVertical();
        spark->m_combat.SetAttackPlayerIndex(m_playerIndex);
        // The first spark's attack id is passed on to the other three, so the volley counts as one
        // attack.
        if (i == 0) attackId = spark->m_combat.GetAttackHitInfo().attackId;
        else spark->SetAttackId(attackId);
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
    }
    PlayCombatSound(&m_sound, forced ? 579 : 578);
}
