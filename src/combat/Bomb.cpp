/*
 * Runs a bomb as a physics body with a combat core and three states: idle, lit and exploding.
 * GetHitResponse decides whether a hit counts; OnDamaged pushes the bomb and requests the next
 * state. OnStateEnter carries out a change, and OnStateUpdate ends the lit state when its
 * animation has played out and removes the bomb after the explosion. A contact bomb takes a
 * shorter way: an attack that lands sets it off, and Explode kills it at once.
 */
#include "combat/Bomb.h"

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kAttackFromPlayerBomb = 0x100000;  // a kind-1 attack with this flag damages the bomb
constexpr uint32_t kPhysicsPriority = 5;
}  // namespace

Bomb::Bomb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool lit, int32_t playerIndex)
    : LevelObject("Bomb", env, spawnPoint, position), m_combat(this), m_stateMachine(this) {
    // A bomb from a level node also starts lit through its LIT property or a linked point; without
    // a node the argument alone decides.
    const bool startLit = lit || (spawnPoint && (spawnPoint->GetProperty("LIT") || spawnPoint->m_linkedPoint));
    m_stateMachine.m_state = startLit ? kStateLit : kStateIdle;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb("objects/bomb.anb");
    m_pAnim->Play("Idle", -1, 1.0f, true);
    m_pAnim->StoreOffset(qzVec3(0.0f, -kHalfExtent, kDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    const qzVec3 at = spawnPoint ? position + qzVec3(kHalfExtent, 0.0f, 0.0f) : position;
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, qzVec3(kHalfExtent, kHalfExtent, 1.0f), this,
                                                 1.0f, kPhysicsPriority, true);
    m_pPhysics->SetMass(kMass);
    m_pPhysics->SetFilter(0, kCollisionMask);
    m_pPhysics->m_gravity = qzVec3(0.0f, kGravityY, 0.0f);
    m_pPhysics->m_pContactListener = this;
    AttachPhysics(m_pPhysics);

    m_windListener.m_pPhysics = m_pPhysics;
    m_windListener.SetEnabled(true);
    // The listener, combat core, state machine and sound are members of the bomb, so they are
    // added with false; the animation created with new is added with true.
    AddComponent(&m_windListener, false);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_objectType = kObjectType;
}

Bomb::~Bomb() = default;

// The flag stops the first entry into the lit state from replacing vy with the hop, so call this
// before that entry.
void Bomb::SetLaunchVelocity(float vx, float vy, float vz) {
    m_pPhysics->SetVelocity(vx, vy, vz);
    m_bLaunchPending = true;
}

// Sets the lit plays itself, since OnStateEnter leaves them alone for a contact bomb. The vertical
// speed is overwritten and the sideways one kept, so a launch velocity has to be set before this
// call.
void Bomb::MakeContactBomb() {
    m_litPlays = kFreshLitPlays;
    const qzVec3 v = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(v.x, kContactDropSpeed, v.z);
    m_bContactBomb = true;
    m_cullMode = 0;
    m_combat.SetAttackMask(2);
    m_combat.SetDefenseMask(3);
}

bool Bomb::IsAlchemistCampaign() const {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves && saves->GetActiveRecord().uPlayerType == kPlayerTypeAlchemist;
}

// The order of the tests is the rule. A kind 1 hit with the flag gets through even during a grace
// period or the explosion; without the flag it ends at the default 0. Other kinds must first wait
// out the grace time of the present state.
uint32_t Bomb::GetHitResponse(const HitInfo& hit) {
    const int32_t k = hit.desc.attackKind;
    if (k == 1 && (hit.desc.flags & kAttackFromPlayerBomb)) return kHitDamage;
    const int32_t state = m_stateMachine.GetState();
    const float time = m_stateMachine.GetStateTime();
    // A lit state that is requested but not yet entered, with no earlier state, counts as lit
    // already, so the grace time covers that gap too.
    const bool firstLighting = m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kStateLit &&
                               m_stateMachine.GetPreviousState() == -1;
    if ((state == kStateLit || firstLighting) && time < kLitGrace) return 0;
    if (state == kStateExploding) return 0;
    if (state == kStateIdle && time < kIdleGrace) return 0;
    switch (k) {
        case 4: return 0x41;
        case 5: case 26: case 34: return 0x121;
        case 27: return 0x40121;
        case 7: case 19: case 20: return kHitDamage;
        default: return 0;
    }
}

void Bomb::LightIfIdle() {
    if (m_stateMachine.GetState() == kStateIdle) m_stateMachine.RequestState(kStateLit);
}

// Only x follows the hit; the upward speed is fixed. A direction x of -1 with speeds 6 and 32
// gives (-6, 32, 0). A hit with a negative player index leaves the former index in place.
void Bomb::Knock(const HitInfo& hit, float speedX, float speedY) {
    m_pPhysics->SetVelocity(speedX * hit.desc.direction.x, speedY, 0.0f);
    m_bStruck = true;
    LightIfIdle();
    if (hit.playerIndex >= 0) m_combat.SetAttackPlayerIndex(hit.playerIndex);
}

void Bomb::OnDamaged(HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 4: {
            m_bStruck = true;
            const qzVec3 v = m_pPhysics->GetVelocity();
            // On the ground the bomb hops up; in the air it is driven down at 18, unless it
            // already falls faster: -25 stays -25.
            if (m_pPhysics->IsGrounded()) m_pPhysics->SetVelocity(0.0f, 18.0f, 0.0f);
            else if (v.y >= -18.0f) m_pPhysics->SetVelocity(0.0f, -18.0f, 0.0f);
            LightIfIdle();
            break;
        }
        case 7: LightIfIdle(); break;
        case 5: case 26: Knock(hit, 6.0f, 32.0f); break;
        case 27:
            if (m_pPhysics->IsGrounded()) Knock(hit, 6.0f, 32.0f);
            break;
        case 34: Knock(hit, 12.0f, 25.0f); break;
        case 20:
            m_bHitByPlayerBomb = true;
            if (m_stateMachine.GetState() != kStateExploding) m_stateMachine.RequestState(kStateExploding);
            break;
        // Kind 19 and the flagged kind 1 end here: they push the bomb without lighting it.
        default: {
            const qzVec3 v = hit.desc.direction * hit.desc.force;
            m_pPhysics->SetVelocity(v.x, v.y, v.z);
            break;
        }
    }
}

void Bomb::OnAttackLanded(CombatCore*, uint32_t) {
    if (m_bContactBomb && m_stateMachine.GetState() != kStateExploding) m_stateMachine.RequestState(kStateExploding);
}

void Bomb::OnContactBegin(const qzContactInfo& info) {
    const qzVec3 v = m_pPhysics->GetVelocity();
    // Turns back only while moving into the surface. At speed 6 against a normal of -1 it becomes
    // -6, and a second contact with the same normal then changes nothing.
    if ((info.m_normal.x < -0.1f && v.x > 0.0f) || (info.m_normal.x > 0.1f && v.x < 0.0f)) {
        m_pPhysics->SetVelocity(-v.x, v.y, v.z);
    }
    const bool wasGrounded = (m_pPhysics->m_prevTouchingFlags & kTouching_Down) != 0;
    if (!wasGrounded && info.m_normal.y > 0.1f && m_pPhysics->GetVelocity().y != 0.0f) {
        const qzVec3 now = m_pPhysics->GetVelocity();
        m_pPhysics->SetVelocity(0.0f, now.y, now.z);
    }
}

void Bomb::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateIdle: m_pAnim->Play("Idle", -1, 1.0f, true); break;
        case kStateLit: {
            if (m_stateMachine.GetPreviousState() == -1 && !m_bContactBomb && m_litPlays == kLitPlays) {
                m_litPlays = kFreshLitPlays;
                if (!m_bLaunchPending) {
                    const qzVec3 v = m_pPhysics->GetVelocity();
                    m_pPhysics->SetVelocity(v.x, kHop, v.z);
                }
            }
            m_pAnim->Play("lit", m_litPlays, 1.0f, true);
            // The bomb leaves its level node for good: it will not respawn.
            if (m_spawnPoint) {
                // The record and the node's pointer are reached through m_spawnPoint, so that is
                // cleared last.
                m_spawnPoint->m_record.m_state = kSpawnState_Gone;
                m_spawnPoint->m_entity = nullptr;
                m_spawnPoint = nullptr;
            }
            break;
        }
        case kStateExploding: Explode(); break;
        default: break;
    }
}

void Bomb::Explode() {
    m_windListener.SetEnabled(false);
    PlayCombatSound(&m_sound, kSoundExplode);
    const bool alchemist = m_bContactBomb && IsAlchemistCampaign();
    const qzVec3 p = m_pPhysics->GetPosition();
    // The first flag is false only for a contact bomb in that campaign that was hit by kind 20.
    Explosion::SpawnBombCross(m_env, qzVec3(p.x, p.y, 0.0f), !(alchemist && m_bHitByPlayerBomb), !m_bContactBomb,
                              m_combat.GetAttackPlayerIndex(), alchemist);
    m_pAnim->SetVisible(false);
    qzGameCamera* camera = m_env->m_camera;
    if (m_bContactBomb) {
        if (camera) camera->AddShake(kShake, kContactShakeTime);
        Kill();
        return;
    }
    if (camera) camera->AddShake(kShake, kShakeTime);
    // The flash is a member, so the bomb stays on, hidden, until the timer runs out and
    // OnStateUpdate kills it.
    m_screenFlash.m_pDrawer->SetPosition(qzVec3(0.0f, 0.0f, kDepth + kFlashDepthOffset));
    m_screenFlash.m_running = true;
    m_screenFlash.m_timer = kFlashTime;
    AddComponent(&m_screenFlash, false);
}

void Bomb::OnStateUpdate() {
    if (m_pPhysics->IsGrounded()) {
        if (!(m_pPhysics->m_prevTouchingFlags & kTouching_Down)) {
            if (!m_bLandSoundDone) PlayCombatSound(&m_sound, kSoundLand);
            if (m_bLandSoundOnce) m_bLandSoundDone = true;
        }
        m_bStruck = true;
    } else if ((m_pPhysics->m_touchingFlags & kTouching_Up) && m_pPhysics->GetVelocity().y > 0.0f) {
        const qzVec3 v = m_pPhysics->GetVelocity();
        m_pPhysics->SetVelocity(v.x, kCeilingBounce, v.z);
    }
    switch (m_stateMachine.GetState()) {
        case kStateLit:
            // The number of plays given to the lit sequence is thus the length of the fuse.
            if (m_pAnim->GetLoopsLeft() == 0) m_stateMachine.RequestState(kStateExploding);
            break;
        case kStateExploding:
            if (m_screenFlash.m_timer <= 0.0f) Kill();
            break;
        default: break;
    }
}
