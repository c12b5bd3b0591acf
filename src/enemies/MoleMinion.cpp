/*
 * Drives a stationary enemy through a loop of idle, shoot, idle and thrust. The lowest bit of the
 * attack count chooses the branch, and the end of an animation moves the loop on, so a sequence
 * that never stopped would hold the mole in its state. Hits are sorted by the defence box they met
 * and by the side they came from before the base class sees them. Dying bypasses the base
 * handling: Die sets up the flash, the drop and the sounds, and the update flags the entity dead
 * when the flash timer runs out.
 */
#include "enemies/MoleMinion.h"

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "enemies/EnemyBody.h"
#include "enemies/GryphonBall.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kMoleHalf(2.4f, 3.0f, 1.0f);
const qzVec3 kMoleSpriteOffset(0.0f, -3.0f, 2.0f);
constexpr uint32_t kMoleFlags = Enemy::kFlagNoLoot | Enemy::kFlagNoDeathEffect | Enemy::kFlagNoDeathSound |
                                Enemy::kFlagNoCrushState | Enemy::kFlagFixedDamage;
constexpr uint32_t kMoleBlocked = 0x46;
constexpr int32_t kMoleKindPound = 4, kMoleKindBat = 26, kMoleKindSpin = 28, kMoleKindSpinB = 29, kMoleKindPierce = 31,
                  kMoleKindThrow = 33, kMoleKindLaunch = 34;
// Balls alternate within a burst: shots 0, 2 and 4 use the even kind, shots 1, 3 and 5 the odd
// one.
constexpr int32_t kMoleBallEven = 3, kMoleBallOdd = 2;
constexpr int32_t kMoleAttackSound = 327, kMoleDrillSound = 381, kMoleThrustSound = 457, kMoleShotSound = 128,
                  kMoleShotSound2 = 223, kMoleDeathSound = 276, kMoleBurstSound = 141;
constexpr float kMoleDrillSoundAt = 0.53333f, kMoleBurstSoundAt = 0.5f;
constexpr int32_t kMoleThrustLoops = 18;
const HitDesc kMoleAttackHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
}  // namespace

MoleMinion::MoleMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("MoleMinion", env, spawnPoint, position, scale) {
    m_enemyFlags = kMoleFlags;
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    }
    m_pAnim->m_localOffset = kMoleSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kMoleHalf, this, 3.0f, 0, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.m_attackBoxCount = 3;
    m_combat.m_defenseBoxCount = 3;
    m_combat.Init(env, m_pAnim, 4.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_MOLE_MINION;
    if (scale.x < 0.0f) FaceLeft();
    CreateCharacter();
    m_stateMachine.RequestState(kStateIdle);
}

// The order of the tests matters: the plate is judged before the direction, so a plate hit gets
// the same answer from either side. What passes every test is left to the base class.
uint32_t MoleMinion::GetHitResponse(const HitInfo& hit) {
    if (m_combat.GetStateFlag()) return 0;
    const int32_t kind = hit.desc.attackKind;
    // Only the piercing kind gets through the plate. The two spin kinds get no response at all,
    // the others the blocked one.
    if (m_combat.m_hitByBoxIndex == kPlateBox && kind != kMoleKindPierce) {
        return kind == kMoleKindSpin || kind == kMoleKindSpinB ? 0u : kMoleBlocked;
    }
    // Ahead of it is the side it faces: behind, only a few kinds get past its back.
    const float ahead = ApplyFacing(hit.origin.x - GetPosition().x);
    // For a mole at x 10 facing left, a hit from x 13 gives -3, which is past the 2.8 reach, so it
    // is blocked unless its kind is one of the four exceptions.
    if (ahead < -kBackReach && kind != kMoleKindBat && kind != kMoleKindPierce && kind != kMoleKindThrow &&
        kind != kMoleKindLaunch) {
        return kMoleBlocked;
    }
    // A pound counts only from more than 2.8 in front. Those from farther than 2.8 behind were
    // blocked above, so this drops the ones in between.
    if (kind == kMoleKindPound && !(ahead > kBackReach)) return 0;
    return Enemy::GetHitResponse(hit);
}

void MoleMinion::Shoot() {
    // The gap timer runs only while the current frame carries the muzzle point, so frames without
    // it neither fire nor use up the wait.
    if (!m_pAnim->HasProperty("projectile_point")) return;
    m_shotTimer -= m_frameDt;
    // The timer is zero on entering the state, so the first frame with a muzzle point fires.
    // Afterwards, with 0.02 s frames, 0.05 falls to 0.03, 0.01 and -0.01, and the third update
    // fires.
    if (m_shotTimer > 0.0f || m_shotsFired >= kBurstShots) return;
    PlayCombatSound(&m_sound, kMoleShotSound);
    PlayCombatSound(&m_sound, kMoleShotSound2);
    const qzVec3 point = m_pAnim->GetPropertyPoint("projectile_point");
    const qzVec3 offset = m_pAnim->m_localOffset;
    // The point is relative to the sprite, so the sprite's offset of -3 in y is added too: a point
    // at height 4 lies 1 above the mole's position. The sprite's depth offset is left out.
    const qzVec3 at = GetPosition() + qzVec3(offset.x + point.x, offset.y + point.y, 0.0f);
    const int32_t kind = (m_shotsFired % 2) == 0 ? kMoleBallEven : kMoleBallOdd;
    qzEntity::AddChild(m_env->GetRootEntity(), new GryphonBall(kind, m_env, at, qzVec3(ApplyFacing(1.0f), 0.0f, 0.0f)));
    ++m_shotsFired;
    m_shotTimer = kShotGap;
    auto* flash = new AnimEffect(m_env, at, kFlashBank, "muzzleFlashSmall", nullptr);
    if (IsFacingLeft()) flash->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), flash);
}

void MoleMinion::Die() {
    // Zero speed holds the pose for the whole flash.
    m_pAnim->Play("thrustIntro", 1, 0.0f, true);
    m_combat.SetAttackMask(0);
    m_attackWasActive = 0;
    StartHurtFlash(-1, kDeathFlash);
    CountDefeatForKiller();
    // The drop gets the same 1.8 s as the flash, so changing one time without the other would part
    // the loot from the burst. The treasure value is narrowed to 16 bits.
    auto* drop = new DeathDrop(5, m_env, GetPosition(), kDeathFlash, uint16_t(TakeSpawnTreasureValue()),
                               qzVec3(0.0f, 3.0f, 0.0f), 3.0f, 2.0f, 0.0f, m_lastAttacker, 5.0f, 1.0f);
    AddDeathDrop(drop);
    PlayCombatSound(&m_sound, kMoleDeathSound);
    m_combat.m_bIgnoreHits = 1;
}

void MoleMinion::OnStateEnter() {
    // Read before the cases below raise the count, though only idle uses it. From 0: one idle
    // loop, shoot (1), two idle loops, thrust (2), and round again. The 8-bit wrap from 255 to 0
    // keeps the alternation.
    const bool odd = (m_attackCount & 1) != 0;
    switch (GetState()) {
        case kStateIdle: m_pAnim->Play("idle", odd ? 2 : 1, 1.0f); break;
        case kStateShoot:
            ++m_attackCount;
            m_shotTimer = 0.0f;
            m_shotsFired = 0;
            m_pAnim->Play("shoot", 1, 1.0f, true);
            m_combat.SetAttack(kMoleAttackHit);
            PlayCombatSound(&m_sound, kMoleAttackSound);
            break;
        case kStateThrust:
            ++m_attackCount;
            m_pAnim->Play("thrustIntro", 1, 1.0f, true);
            m_combat.SetAttack(kMoleAttackHit);
            PlayCombatSound(&m_sound, kMoleAttackSound);
            break;
        case kStateDying: Die(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void MoleMinion::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateIdle:
            if (!m_pAnim->IsPlaying()) RequestState((m_attackCount & 1) ? kStateThrust : kStateShoot);
            break;
        case kStateShoot:
            Shoot();
            if (!m_pAnim->IsPlaying()) RequestState(kStateIdle);
            break;
        case kStateThrust:
            // True only in the update that steps over the mark: with 0.02 s frames, 0.54 plays the
            // sound because 0.52 was still before it, and 0.56 does not.
            if (time > kMoleDrillSoundAt && time - m_frameDt <= kMoleDrillSoundAt) PlayCombatSound(&m_sound, kMoleDrillSound);
            if (m_pAnim->IsPlaying()) break;
            // The sequence that has just ended tells which stage comes next: intro, 18 loops of
            // the thrust, outro, then idle.
            if (m_pAnim->IsSequence("thrustIntro")) {
                PlayCombatSound(&m_sound, kMoleThrustSound);
                m_pAnim->Play("thrustIdle", kMoleThrustLoops, 1.0f);
            } else if (m_pAnim->IsSequence("thrustIdle")) {
                m_pAnim->Play("thrustOutro", 1, 1.0f);
            } else {
                m_combat.SetAttack(kEnemyTouchHit);
                RequestState(kStateIdle);
            }
            break;
        case kStateDying:
            if (time > kMoleBurstSoundAt && time - m_frameDt <= kMoleBurstSoundAt) PlayCombatSound(&m_sound, kMoleBurstSound);
            if (m_hurtTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
