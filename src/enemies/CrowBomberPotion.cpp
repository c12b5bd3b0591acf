/*
 * Hangs without gravity until Release gives it speed and fall, then ends in a blast. Update
 * watches for ground, walls, ceiling and a running fuse, while the combat callbacks handle being
 * batted, being killed and touching a target. Explode, Shatter and Burst each spawn a separate
 * Explosion, which does the harm, and set the dead flag. Each also returns at once if that flag is
 * set, so two causes in one frame make one blast.
 */
#include "enemies/CrowBomberPotion.h"

#include "combat/CombatShape.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/SplitBit.h"
#include "enemies/CrowBomber.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"

namespace {
constexpr uint32_t kCrowBomberPotionPriority = 5;
const qzVec3 kHalfExtents(0.8f, 0.8f, 1.0f);
const qzVec3 kSpriteOffset(0.0f, -0.4f, -0.4f);
constexpr uint32_t kDefenseMask = 4, kAttackMask = 1;
constexpr uint32_t kPlayerTeam = 1, kEnemyTeam = 2;
constexpr uint32_t kBlocked = 0x102, kTaken = 0x1;
constexpr uint32_t kExplodedFlag = 0x80000;
constexpr uint32_t kGroundCategory = 0x1;
constexpr float kFuseProbeRise = 1.6f;
constexpr float kSplitReach = 1.6f, kSplitDrop = 0.4f, kSplitProbe = 0.6f;
constexpr float kSplitVolume = 0.7f;
// Touch without damage: it only tells the potion it met a target.
const HitDesc kPotionTouch{0.0f, 0.0f, qzVec3(), 0, 0, 0.0f, 1.0f, kAttackContactOnly, nullptr, 0.0f};

bool IsInView(const qzEnv* env, const qzVec3& at) { return env->m_camera && env->m_camera->IsRectInView(at, 1.0f, 1.0f); }
}  // namespace

CrowBomberPotion::CrowBomberPotion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : qzEntity(env, spawnPoint), m_combat(this) {
    m_objectType = OBJECTTYPE_CROW_BOMBER_POTION;
    m_cullMode = 0;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(CrowBomber::kBank);
    m_pAnim->Play("potion", -1, 1.0f);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, 1.0f,
                                              kCrowBomberPotionPriority, false);
    m_pBody->SetMass(kEnemyBodyMass);
    m_pBody->SetFilter(0, kEnemyBodyMask);
    // Carried, it does not fall.
    m_pBody->SetAcceleration(qzVec3());
    AttachPhysics(m_pBody);

    const uint32_t hero = PlayerSave::ActiveSlot().uPlayerType;
    // The crow passes no spawn point, so a potion it carries appears without this sound.
    if ((hero == 2 || hero == 3) && spawnPoint && IsInView(env, position)) PlayCombatSound(&m_sound, kSoundAppear);

    m_wind.m_pPhysics = m_pBody;
    m_wind.m_halfExtents = kHalfExtents;
    // Wind stays off while the potion is carried; Release turns it on.
    m_wind.SetEnabled(false);

    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, kDefenseMask, kAttackMask);
    m_combat.SetAttack(kPotionTouch);

    AddComponent(m_pAnim, true);
    AddComponent(&m_wind, false);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    if (scale.x < 0.0f) FaceLeft();
}

// These components are members and are destroyed before the qzEntity base, so they must leave its
// list first or the base would be left with dangling pointers.
CrowBomberPotion::~CrowBomberPotion() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_wind);
}

// Until this call the potion has no acceleration of its own. The culling mode changes here too,
// and Burst later reads it.
void CrowBomberPotion::Release(float vx, float vy, float vz) {
    m_pBody->m_velocity = qzVec3(vx, vy, vz);
    m_pBody->SetAcceleration(qzVec3(0.0f, kFallAcceleration, 0.0f));
    m_cullMode = 3;
    m_wind.SetEnabled(true);
}

void CrowBomberPotion::Update(float dt) {
    qzEntity::Update(dt);
    // Asked again after the base update, so that a potion already flagged dead takes no further
    // step.
    if (IsDead()) return;
    const bool grounded = m_pBody->IsGrounded();
    const bool walled = m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false);

    // A rolling potion does nothing else: on the ground it would otherwise explode at once.
    if (m_rollTime > 0.0f) {
        // Rolling off an edge or into a wall removes the potion without a blast; only running out
        // of roll time explodes it.
        if (!grounded || walled) {
            m_flags |= kEntityFlag_Dead;
            return;
        }
        m_pBody->m_velocity.x = ApplyFacing(kRollSpeed);
        m_rollTime -= m_frameDt;
        if (m_rollTime <= 0.0f) Explode(true);
        return;
    }
    if (walled || (m_pBody->m_touchingFlags & kTouching_Up)) {
        Shatter();
        return;
    }
    // The speed test lets a potion batted upward leave the ground: it may still count as grounded
    // in that update, but it is rising and must not explode.
    if (grounded && m_pBody->m_velocity.y <= 0.0f) {
        Explode(true);
        return;
    }
    // Runs only after a fuse bat has set m_fuse. The blast comes early once the point 1.6 above
    // the potion is over the top of the view; without a camera only the time counts.
    if (m_fuse > 0.0f) {
        m_fuse -= m_frameDt;
        const qzGameCamera* camera = m_env->m_camera;
        const bool above = camera && camera->IsAboveView(GetPosition() + qzVec3(0.0f, kFuseProbeRise, 0.0f), 0.0f, 1.0f);
        if (m_fuse <= 0.0f || above) {
            m_fuse = 0.0f;
            Explode(true);
        }
    }
}

// The player team is taken out of the attack mask before the explosion joins the scene, so it
// cannot hit a player first. Being a child of the root, the explosion outlives the potion.
void CrowBomberPotion::SpawnExplosion(bool hurtsPlayers) {
    auto* explosion = new Explosion(m_env, GetPosition(), kExplosionKind, true, 0.0f, false, -1);
    if (!hurtsPlayers) explosion->m_combat.RemoveAttackMask(kPlayerTeam);
    qzEntity::AddChild(m_env->GetRootEntity(), explosion);
}

// Clears defence as well as attack, so the hidden potion can neither strike nor be struck before
// it is removed.
void CrowBomberPotion::Disarm() {
    m_pAnim->SetVisible(false);
    m_combat.SetAttackActive(false);
    m_combat.SetDefenseMask(0);
}

void CrowBomberPotion::Explode(bool hurtsPlayers) {
    if (IsDead()) return;
    m_combat.GetAttackHitInfo().desc.flags |= kExplodedFlag;
    PlayCombatSound(&m_sound, kSoundExplode);
    SpawnExplosion(hurtsPlayers);
    m_wind.SetEnabled(false);
    Disarm();
    m_flags |= kEntityFlag_Dead;
}

void CrowBomberPotion::Shatter() {
    // Several targets may report in one frame: one blast.
    if (IsDead()) return;
    m_wind.SetEnabled(false);
    PlayCombatSound(&m_sound, kSoundExplode);
    SpawnExplosion(true);
    m_flags |= kEntityFlag_Dead;
}

// Blasts and sends a SplitBit each way, testing for ground only on the side that equals direction.
// The comparison is exact, so a direction of 0 releases both without a test.
void CrowBomberPotion::Burst(float direction) {
    if (IsDead()) return;
    Disarm();
    const qzVec3 at = GetPosition();
    if (IsInView(m_env, at)) PlayCombatSound(&m_sound, kSoundExplode);
    SpawnExplosion(true);
    for (const float d : {1.0f, -1.0f}) {
        if (d == direction) {
            // Along the belt only where solid ground lies ahead to run on.
            qzBox ahead;
            // With the potion at (10, 5) and d at 1 the probe is centred on (11.6, 4.6), ahead and
            // slightly lower, where the floor would be.
            ahead.Set(at + qzVec3(kSplitReach * d, -kSplitDrop, 0.0f), kSplitProbe, kSplitProbe, 1.0f);
            if (!m_env->m_physicsWorld->TestAABB(ahead, kGroundCategory)) continue;
        }
        qzSoundManager& sounds = qzSoundManager::Get();
        // Keeps the sound from stacking when both bits start or several potions burst together.
        // The scene count is checked before scene 0 is asked.
        if (sounds.GetSceneCount() > 0 && !sounds.IsPlayingInScene0(kSoundSplit)) {
            if (qzSoundEventHandle handle = m_sound.Play(0, kSoundSplit)) handle->SetVolume(kSplitVolume);
        }
        auto* bit = new SplitBit(m_env, at, qzVec3(d, 0.0f, 0.0f));
        // A released potion has mode 3 and so gives its bits mode 2; with modes 0, 1 and 5 a bit
        // keeps its own.
        if (m_cullMode != 0 && m_cullMode != 1 && m_cullMode != 5) bit->m_cullMode = 2;
        qzEntity::AddChild(m_env->GetRootEntity(), bit);
    }
    m_flags |= kEntityFlag_Dead;
}

// The two bat kinds are blocked instead of taken, so they knock the potion away without breaking
// it. Kinds 27 and 32 are taken, and others have no effect.
uint32_t CrowBomberPotion::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kKindBat: case kKindFuseBat: return kBlocked;
        case 27: case 32: return kTaken;
        default: return 0;
    }
}

void CrowBomberPotion::OnBlocked(HitInfo& hit) {
    if (hit.desc.attackKind == kKindBat) {
        // Adds the enemy team without removing the players, so a batted potion can go off against
        // either. The sideways speed is dropped, leaving a purely vertical flight.
        m_combat.AddAttackMask(kEnemyTeam);
        m_pBody->m_velocity = qzVec3(0.0f, kBatSpeed, 0.0f);
    } else if (hit.desc.attackKind == kKindFuseBat) {
        // Only this kind starts the countdown in Update; a plain bat leaves m_fuse as it was.
        m_fuse = kFuseTime;
        m_combat.AddAttackMask(kEnemyTeam);
        m_pBody->m_velocity = qzVec3(0.0f, kFuseBatSpeed, 0.0f);
    }
}

// A potion destroyed by a hit still explodes, but its blast spares the player team.
void CrowBomberPotion::OnKilled(HitInfo&) { Explode(false); }

// The touch itself does no damage; it only sets off the explosion.
void CrowBomberPotion::OnAttackLanded(CombatCore*, uint32_t) { Shatter(); }
