/*
 * Moves a crab along solid surfaces by its own velocity, with the sprite's rotation as the record
 * of which way is down. Crawl probes the ground around the leading edge and turns a quarter,
 * nudges the body over a step or drops into Fall, which leads through Revive back to Crawl. A
 * killing hit turns the base's death into Shell; from there OnKilled starts Kicked, and Kick
 * returns to Shell once the shell has landed. Gravity is set on entering a state and stays until
 * another state changes it, so crawling has to clear it.
 */
#include "enemies/HermitcrabEnemy.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kFullTurn = 6.2831855f;
const qzVec3 kCrabBodyHalf(0.66f, 0.66f, 1.0f);
constexpr uint32_t kCrabPriority = 6;
constexpr uint32_t kShellPassMask = 0x8000;  // off while a kicked shell flies
const qzVec3 kHermitcrabEnemySpriteOffset(0.0f, 0.0f, 2.0f);
constexpr float kPlaceNudge = 0.1f;
constexpr uint32_t kCrabFlags = Enemy::kFlagSparkOnHit | Enemy::kFlagSparkOnKill;
// Damage 2.0, knockback 10 along +x, attack kind 16, re-hit after 0.5 s, hit flags 0x2000.
const HitDesc kShellHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 16, 0.0f, 0.5f, 0x2000, nullptr, 0.0f};
constexpr uint32_t kShellTeams = 6;
constexpr uint32_t kKickCurve = 17;
constexpr uint32_t kResponseSteelIgnored = 0x44, kResponseSteelBlocked = 0x46;
// Attack kinds a shell reacts to at all. Kinds 4 and 19 are absent from kKickKinds, so they land
// on a shell without launching it.
constexpr int32_t kShellKinds[] = {4, 5, 19, 20, 26, 34};
constexpr int32_t kKickKinds[] = {5, 20, 26, 34};
constexpr float kSurfaceReach = 0.4f, kSurfaceLead = 0.1f;
constexpr float kProbeDrop = 0.2f, kProbeLead = 0.7f, kProbeHalf = 0.1f;
constexpr float kRoomGrow = 0.64f, kRoomShrink = 0.36f;
constexpr float kStepLift = 0.75f;
constexpr float kSettleStart = 1.0f / 15.0f, kCrawlCheck = 0.1f;
constexpr float kReviveWait = 1.0f;
constexpr float kStunBack = 4.0f, kStunLift = 12.0f, kStunLand = 0.1f;
constexpr float kSpin = 1.0f / 6.0f, kRestSpin = 0.23333f;
constexpr float kKilledPitch = -0.05f;

bool IsOneOf(int32_t kind, const int32_t* kinds, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (kinds[i] == kind) return true;
    }
    return false;
}

qzBox Grown(const qzBox& box, float by) {
    qzBox out = box;
    out.m_halfExtents.x += by;
    out.m_halfExtents.y += by;
    return out;
}
}  // namespace

HermitcrabEnemy::HermitcrabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                                 float rotation)
    : Enemy("HermitcrabEnemy", env, spawnPoint, position) {
    m_kickTimer.Init(qzTween::kLinear, 1.0f);
    if (spawnPoint) {
        m_steel = spawnPoint->GetProperty("STEEL") != nullptr;
        if (const char* speed = spawnPoint->GetProperty("SPEED")) {
            const float value = float(std::atof(speed));
            if (value > 0.0f) m_crawlSpeed = value;
        }
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (m_steel) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(kSteelPalette, true);
        }
    }
    m_pAnim->Play("walk", -1, 1.0f);
    m_pAnim->m_localOffset = kHermitcrabEnemySpriteOffset;
    m_pAnim->m_rotation = rotation;
    // Position and scale follow the entity but rotation does not: it is kept on the sprite alone,
    // and Down and Forward read it from there.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kCrabBodyHalf, this, 1.0f, kCrabPriority, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kCrabFlags;
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = OBJECTTYPE_HERMITCRAB_ENEMY;
    CreateCharacter();
    m_stateMachine.RequestState(kStateCrawl);
    const bool level = rotation == 0.0f || std::fabs(rotation) == kFullTurn;
    const qzVec3 at = position + qzVec3(0.0f, level ? -kPlaceNudge : kPlaceNudge, 0.0f);
    body->SetPosition(at);
    SetPosition(at);
}

qzPhysicsCharacter* HermitcrabEnemy::Character() const { return m_pBody->AsCharacter(); }

float HermitcrabEnemy::GetRotation() const { return m_pAnim->m_rotation; }

// At rotation 0 this is (0, -1); a quarter turn anticlockwise makes it (1, 0), so the wall on the
// right becomes the ground.
qzVec3 HermitcrabEnemy::Down() const {
    const float a = GetRotation();
    return qzVec3(std::sin(a), -std::cos(a), 0.0f);
}

qzVec3 HermitcrabEnemy::Forward() const {
    const float a = GetRotation();
    const float s = IsFacingLeft() ? -1.0f : 1.0f;
    return qzVec3(s * std::cos(a), s * std::sin(a), 0.0f);
}

bool HermitcrabEnemy::HoldsFixture(const qzVec3& centre, const qzVec3& halfExtents) const {
    qzBox box;
    box.m_centre = centre;
    box.m_halfExtents = halfExtents;
    return m_env->m_physicsWorld->TestAABB(box, kEnemyBodyMask);
}

// Inside makes the wall ahead the new ground, outside goes round an edge. Moving right on a floor,
// inside gives +90 degrees and forward up, outside gives -90 degrees and forward down; ApplyFacing
// mirrors the sign for a crab going left.
void HermitcrabEnemy::Turn(bool inside) {
    Character()->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pAnim->m_rotation += ApplyFacing(inside ? kPi / 2.0f : -kPi / 2.0f);
    // Restarted even though current, so the time in the state starts again.
    m_stateMachine.RequestState(kStateCrawl);
}

void HermitcrabEnemy::EnterFirstCrawl() {
    const qzVec3 at = GetPosition();
    if (!HoldsFixture(at + Down() * kSurfaceReach, m_pBody->GetHalfExtents())) RequestState(kStateFall);
}

void HermitcrabEnemy::Crawl() {
    qzPhysicsCharacter* body = Character();
    const qzVec3 at = GetPosition(), d = Down(), f = Forward(), h = m_pBody->GetHalfExtents();
    const qzVec3 v = f * m_crawlSpeed;
    body->SetVelocity(v.x, v.y, 0.0f);
    const qzVec3 p = at + qzVec3(h.x * f.x, h.y * f.y, h.z * f.z);
    const qzVec3 below = p + d;
    const qzVec3 probe = p + d * kProbeDrop + f * kProbeLead;
    // The body's own box moved 0.4 toward the ground and 0.1 ahead. With a half extent of 0.66 its
    // rear edge is 0.56 behind the centre, so the surface counts as lost only once the centre is
    // that far past a corner.
    const bool surface = HoldsFixture(at + d * kSurfaceReach + f * kSurfaceLead, h);
    const qzBox& room = static_cast<const tqEnv*>(m_env)->m_currentBounds;
    // The room is used in two sizes: past the larger one its edge acts as a wall, while turns
    // round outside corners and falls need points inside the smaller one, so the crab does neither
    // at the border.
    const qzBox inner = Grown(room, -kRoomShrink);
    const bool offRoom = !Grown(room, kRoomGrow).ContainsPoint(probe);
    const float t = m_stateMachine.GetStateTime();
    // The time runs from the last turn. In the first 1/15 s no result is acted on, which lets the
    // crab get clear of the corner; up to 0.1 s a missing surface means a fall; after that corners
    // are looked for again.
    if (t > kCrawlCheck) {
        const bool blocked = (v.x != 0.0f && body->IsTouchingX(v.x)) || (v.y != 0.0f && body->IsTouchingY(v.y));
        if (blocked) {
            // The probe is centred 0.7 beyond the leading face. With a 0.66 body its lower side is
            // 0.36 above the crab's feet, so a wall fills it and is climbed, while a lower
            // obstacle stays under it and is stepped over.
            if (offRoom || HoldsFixture(probe, qzVec3(kProbeHalf, kProbeHalf, h.z))) {
                Turn(true);
            } else {
                // Lifted over a low step while it keeps moving.
                body->SetVelocity(v.x - kStepLift * d.x, v.y - kStepLift * d.y, 0.0f);
            }
        } else if (offRoom) {
            Turn(true);
        } else if (!surface && inner.ContainsPoint(below)) {
            Turn(false);
        }
    } else if (t > kSettleStart) {
        if (!surface && inner.ContainsPoint(p) && inner.ContainsPoint(below)) {
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
            RequestState(kStateFall);
        }
    }
}

// Gravity is not set here: the pull given on entering Shell stays on the body and brings the shell
// down once the drive ends.
void HermitcrabEnemy::EnterKick() {
    m_combat.SetAttack(kShellHit);
    m_combat.m_bAttackLanded = 0;
    m_combat.SetAttackMask(kShellTeams);
    m_combat.SetAttackActive(true);
    m_enemyFlags |= kFlagIgnoreDeathAreas;
    m_spinTimer = 0.0f;
    m_kickTimer.Init(kKickCurve, kKickTail);
    m_pBody->RemoveMaskBits(kShellPassMask);
}

// The flight has three parts: 1 s at 32 on each axis, about 45 along the diagonal, then the 0.8 s
// timer at 30, then free fall. Velocity is written anew in each frame of the first two, so gravity
// shapes the path only in the last.
void HermitcrabEnemy::Kick() {
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    m_spinTimer += m_frameDt;
    // Only the side the shell is heading for is tested. After the reversal it heads away, so a
    // contact that lasts another frame does not flip it back.
    if (body->IsTouchingX(m_shellDirX) || IsPastScreenEdgeX(m_shellDirX, 0.0f)) {
        m_shellDirX = -m_shellDirX;
        m_sound.Play(0, kSoundBounce);
    }
    if (body->IsTouchingY(m_shellDirY) || IsPastScreenEdgeY(m_shellDirY)) {
        m_shellDirY = -m_shellDirY;
        m_sound.Play(0, body->IsGrounded() && t > kKickDrive ? kSoundLand : kSoundBounce);
    }
    float spinInterval = kSpin;
    if (t < kKickDrive) {
        body->SetVelocity(kKickSpeed * m_shellDirX, kKickSpeed * m_shellDirY, 0.0f);
    } else if (!m_kickTimer.IsDone()) {
        m_kickTimer.Advance(m_frameDt);
        body->SetVelocity(kTailSpeed * m_shellDirX, kTailSpeed * m_shellDirY, 0.0f);
    } else {
        m_combat.SetAttackActive(false);
        m_enemyFlags &= ~uint32_t(kFlagIgnoreDeathAreas);
        m_pBody->AddMaskBits(kShellPassMask);
        spinInterval = kRestSpin;
        // Moving up when its drive ends, it stops dead and falls.
        if (body->m_velocity.y > 0.0f) body->SetVelocity(0.0f, 0.0f, 0.0f);
    }
    if (m_spinTimer > spinInterval) {
        m_pAnim->m_rotation += ApplyFacing(kPi / 2.0f);
        m_spinTimer = 0.0f;
    }
    // The timer must be done too, or the shell would stop at its first touch of the floor.
    if (body->IsGrounded() && m_kickTimer.IsDone()) {
        m_sound.Play(0, kSoundLand);
        RequestState(kStateShell);
    }
}

void HermitcrabEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateCrawl:
            m_pAnim->Play("walk", -1, 1.0f);
            body->SetAcceleration(qzVec3());
            m_combat.SetAttackActive(true);
            if (m_stateMachine.GetPreviousState() == -1) EnterFirstCrawl();
            break;
        case kStateFall:
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pAnim->Play("shell", -1, 1.0f);
            body->SetAcceleration(qzVec3(0.0f, kShellGravity, 0.0f));
            // Level again, so that after reviving the crab takes the floor it landed on as its
            // ground.
            m_pAnim->m_rotation = 0.0f;
            m_combat.SetAttackActive(false);
            break;
        case kStateRevive:
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3(0.0f, kShellGravity, 0.0f));
            m_pAnim->m_rotation = 0.0f;
            m_combat.SetAttackActive(false);
            break;
        case kStateShell:
            m_pAnim->Play("shell", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            body->SetAcceleration(qzVec3(0.0f, kShellGravity, 0.0f));
            m_combat.SetAttackActive(false);
            break;
        case kStateKicked: EnterKick(); break;
        case kStateStunned:
            m_pAnim->Play("shell", -1, 1.0f);
            // Thrown 4 backward and 12 up against a gravity of 64, it rises 12 * 12 / 128 = 1.125
            // and is back at its starting height after 0.375 s.
            body->SetVelocity(ApplyFacing(-kStunBack), kStunLift, 0.0f);
            body->SetAcceleration(qzVec3(0.0f, kShellGravity, 0.0f));
            m_sound.Play(0, kSoundPop);
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void HermitcrabEnemy::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    const qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateCrawl: Crawl(); break;
        case kStateFall:
            if (body->IsGrounded()) {
                m_sound.Play(0, kSoundLand);
                RequestState(kStateRevive);
            }
            break;
        case kStateRevive:
            if (!body->IsGrounded()) RequestState(kStateFall);
            // Fall left the shell animation showing, so the sequence test tells waiting from
            // reviving: after 1 s the revive animation starts, and the crab crawls once its three
            // loops have run out.
            if (m_pAnim->IsSequence("revive") && m_pAnim->GetLoopsLeft() == 0) {
                RequestState(kStateCrawl);
            } else if (t > kReviveWait && !m_pAnim->IsSequence("revive")) {
                m_pAnim->Play("revive", 3, 1.0f);
            }
            break;
        case kStateShell: break;
        case kStateKicked: Kick(); break;
        case kStateStunned:
            // The 0.1 s wait keeps ground contact left from the launch from counting as the
            // landing.
            if (IsBelowRoomBounds() || (body->IsGrounded() && t > kStunLand)) {
                m_sound.Play(0, kSoundLand);
                RequestState(kStateDying);
            }
            break;
        // State 4 keeps the base's removal after 0.1 s: a stunned crab must not linger unseen and alive.
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t HermitcrabEnemy::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (m_steel && kind != kKindSteelKiller) return kind == kKindSteelIgnored ? kResponseSteelIgnored : kResponseSteelBlocked;
    const int32_t state = GetState();
    if (state == kStateShell || state == kStateKicked) {
        return IsOneOf(kind, kShellKinds, std::size(kShellKinds)) ? Enemy::GetHitResponse(hit) : 0u;
    }
    return Enemy::GetHitResponse(hit);
}

void HermitcrabEnemy::OnBlocked(HitInfo&) { m_sound.Play(0, kSoundBlocked); }

void HermitcrabEnemy::OnKilled(HitInfo& hit) {
    const int32_t state = GetState();
    const bool shell = state == kStateShell || state == kStateKicked;
    // A kick arrives as a further kill of the shell; during a flight it starts the flight again in
    // the new direction. It launches upward whatever the hit's y, and a hit direction with x of
    // exactly 0 sends the shell left.
    if (shell && IsOneOf(hit.desc.attackKind, kKickKinds, std::size(kKickKinds))) {
        m_shellDirX = hit.desc.direction.x > 0.0f ? 1.0f : -1.0f;
        m_shellDirY = 1.0f;
        m_stateMachine.RequestState(kStateKicked);
        return;
    }
    // A shell or a dead crab goes no further, so the loot and the death effect come once per crab.
    if (shell || IsDead()) return;
    Enemy::OnKilled(hit);
    SpawnDeathEffect();
    DropLoot(m_lootDirection, false);
    if (qzSoundEventHandle handle = m_sound.Play(0, kSoundKilled)) handle->SetPitch(kKilledPitch);
    // A steel crab is marked for removal at once and so leaves no shell to kick.
    if (m_steel) m_flags |= kEntityFlag_Dead;
    // Replaces the base's request of state 4: the crab leaves its shell instead.
    m_stateMachine.RequestState(kStateShell);
}
