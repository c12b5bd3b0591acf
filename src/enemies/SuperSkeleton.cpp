/*
 * Drives a jumping skeleton through a loop of states: it lies as a pile, rumbles and rises when a
 * player is near, stands, then makes three jumps with a crouch before each and collapses again.
 * OnStateEnter sets up a state's sequence, motion and sound, and OnStateUpdate decides when to
 * move on. m_jumpCount picks the kind of jump and the moment to collapse; m_invulnerable switches
 * how GetHitResponse answers. Death leaves a drop or, in a pit in some campaigns, sends out the
 * head as its own entity. Spawn points with "credits" start in an ending pose instead.
 */
#include "enemies/SuperSkeleton.h"

#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "enemies/SkullObject.h"
#include "heroes/LeechOrb.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include <cstdio>

#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
// The body stands on the sprite's origin (its feet).
const qzVec3 kSuperHalf(1.1f, 2.0f, 1.0f);
// The -2 matches the half height of 2 above and brings the sprite's origin down to the bottom of
// the box, so the two have to change together.
const qzVec3 kSuperSpriteOffset(0.0f, -2.0f, 2.0f);
constexpr float kSuperGravity = -96.0f;  // gravity scale 3
constexpr uint32_t kSuperCategory = 0x10;
constexpr uint32_t kSuperMask = 0x82C7;
constexpr uint32_t kSuperFlags = 0x401C;
constexpr uint32_t kSuperDownThrust = 4, kSuperBat = 5;
constexpr uint32_t kSuperPileThrust = 0x22, kSuperPileBat = 0x06;

constexpr float kSuperHopX = 9.0f, kSuperHopY = 25.0f, kSuperBackHopX = 12.0f;
constexpr float kSuperLeapX = 12.0f, kSuperLongLeapX = 16.0f, kSuperLeapY = 36.0f;
constexpr float kSuperStandTime = 0.5f, kSuperCrouchTime = 0.25f, kSuperRumbleTime = 0.25f, kSuperRiseSoundAt = 0.2f;
constexpr float kSuperLandWaitMin = 0.1f, kSuperLandWaitMax = 0.8f, kSuperRiseDelayMax = 1.0f;
// Frame numbers within crumbleIntro and crumbleOutro; they have to follow those sequences if their
// frames change.
constexpr uint32_t kSuperJitterLastFrame = 5, kSuperCrumbleSoundFrame = 3, kSuperCrumbledFrame = 7, kSuperRisenFrame = 7;
constexpr float kSuperShakeIntensity = 20.0f, kSuperCollapseShakeTime = 0.5f, kSuperPitShakeTime = 10.0f;
constexpr float kSuperCollapseJitter = 0.04f, kSuperPitJitter = 0.2f;
constexpr float kSuperCollapseCameraShake = 7.0f, kSuperCollapseCameraTime = 0.3f;
constexpr float kSuperHeadlessFlash = 3.0f, kSuperHeadlessFall = -2.0f, kSuperHeadlessGravity = -5.0f, kSuperHeadlessGone = 4.4f;
constexpr float kSuperDeathSoundAt = 1.0f;
const qzVec3 kSuperDropOffset(0.0f, 3.0f, 0.0f);
constexpr float kSuperDropLower = 2.0f, kSuperDropSpreadX = 3.0f, kSuperDropSpreadY = 4.0f, kSuperDropInterval = 0.3f;
constexpr float kSuperHeadOutX = 1.0f, kSuperHeadOutY = 4.0f;

constexpr float kSuperEndingLeapX = 24.0f, kSuperEndingLeapY = 34.0f, kSuperEndingBehind = -0.6f, kSuperEndingMaskBack = 0.6f;
constexpr uint32_t kSuperEndingMaskBit = 1;
constexpr float kSuperEndingLandShake = 10.0f, kSuperEndingLandShakeTime = 0.5f, kSuperEndingStandAt = 0.2f;

// Without a save manager the campaign counts as PLAYERTYPE_TOLVIN, for which IsPitCampaign is
// false.
int32_t SuperSkeletonCampaign() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? static_cast<int32_t>(saves->GetActiveRecord().uPlayerType) : PLAYERTYPE_TOLVIN;
}

qzAnimComponent* SuperSkeletonSprite(qzEntity* owner, const char* bank) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Without its bank it stands unseen rather than stopping the stage.
    if (qzFileReader::IsInData(bank)) anim->SetAnb(bank);
    else std::fprintf(stderr, "SuperSkeleton: no bank \"%s\" in the data\n", bank);
    anim->m_localOffset = kSuperSpriteOffset;
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->m_sprite.m_stencilMask = 1;
    return anim;
}
}  // namespace

SuperSkeleton::SuperSkeleton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing)
    : Enemy("SuperSkeleton", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStatePile);
    m_ending = spawnPoint && spawnPoint->GetProperty("credits");
    if (m_ending) m_stateMachine.RequestState(kStateEndingPose);
    m_palette = kPalette;
    const int32_t playerType = SuperSkeletonCampaign();
    // No sequence starts here: the pile's or the ending pose's state chooses.
    m_pAnim = SuperSkeletonSprite(this, m_ending && playerType == PLAYERTYPE_VOROZER ? kEndingReaperBank : kBank);
    // This second sprite starts hidden; EnterHeadless does not show it but loads the same bank
    // into m_pAnim.
    if (!m_ending && IsPitCampaign()) {
        m_pPitAnim = SuperSkeletonSprite(this, kPitBank);
        m_pPitAnim->SetVisible(false);
        AddComponent(m_pPitAnim, true);
    }
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kSuperHalf, this, 3.0f, 0, false);
    body->SetFilter(kSuperCategory, kSuperMask);
    body->m_pushing = 1;
    body->SetAcceleration(qzVec3(0.0f, kSuperGravity, 0.0f));
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, kHealth, 2, kEnemyAttackTeam);
    m_combat.SetAttackBoxCount(2);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_enemyFlags = kSuperFlags;
    CreateCharacter();
    m_jumpCount = 0;
    m_invulnerable = false;
    if (facing.x < 0.0f && !IsFacingLeft()) FaceLeft();
}

// The silhouette is a member that points at this entity and its sprite, so it is detached before
// it is destroyed.
SuperSkeleton::~SuperSkeleton() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* SuperSkeleton::Character() const { return m_pBody->AsCharacter(); }

bool SuperSkeleton::IsPitCampaign() const {
    const int32_t playerType = SuperSkeletonCampaign();
    return playerType == PLAYERTYPE_VOROZER || playerType == PLAYERTYPE_KING;
}

// While m_invulnerable holds, only attack kinds 4 and 5 get an answer, 0x22 and 0x06, and other
// kinds get 0. Otherwise the base class decides.
uint32_t SuperSkeleton::GetHitResponse(const HitInfo& hit) {
    if (!m_invulnerable) return Enemy::GetHitResponse(hit);
    const uint32_t kind = uint32_t(hit.desc.attackKind);
    return kind == kSuperDownThrust ? kSuperPileThrust : kind == kSuperBat ? kSuperPileBat : 0u;
}

// The offset is rebuilt from m_animRestPos each time, so shakes do not add up. A state that calls
// this has to store the rest position and set up the shake on entry, as collapse and headless do.
void SuperSkeleton::JitterSprite(float factor) {
    m_spriteShake.Update(m_frameDt);
    const qzVec3& shake = m_spriteShake.GetOffset();
    m_pAnim->m_localOffset = m_animRestPos + qzVec3(shake.x * factor, shake.y * factor, 0.0f);
}

// Chooses by m_jumpCount modulo 3. At 0 it hops forward; at 1 it does the same or, one time in
// three, hops backwards and lengthens the next leap from 12 to 16; at 2 it makes the high leap
// towards the nearest player. The count goes up after the choice, which the fall state relies on.
void SuperSkeleton::StartJump() {
    const uint32_t n = m_jumpCount % 3;
    const float ahead = IsFacingLeft() ? -1.0f : 1.0f;
    qzVec3& velocity = Character()->m_velocity;
    if (n == 2) {
        FaceNearestPlayer(0.0f);
        // The side is read again because FaceNearestPlayer may have turned it since ahead was
        // worked out.
        velocity.x = (IsFacingLeft() ? -1.0f : 1.0f) * (m_longLeapNext ? kSuperLongLeapX : kSuperLeapX);
        velocity.y = kSuperLeapY;
        m_longLeapNext = false;
    } else if (n == 1 && qzRandomInt() % 3u == 0) {
        m_longLeapNext = true;
        velocity.x = -ahead * kSuperBackHopX;
        velocity.y = kSuperHopY;
    } else {
        velocity.x = ahead * kSuperHopX;
        velocity.y = kSuperHopY;
    }
    ++m_jumpCount;
    m_invulnerable = false;
    PlayCombatSound(&m_sound, kSoundJump);
}

// Stops the body, its attack and its animation, then picks one of two endings. The spawn's
// treasure is taken once, either here for the drop or in EnterHeadless for the head, so a new path
// must not take it a second time.
void SuperSkeleton::EnterDying() {
    qzPhysicsCharacter* body = Character();
    body->SetAcceleration(qzVec3());
    body->m_velocity = qzVec3();
    m_combat.ClearAttackMask();
    m_pAnim->m_speed = 0.0f;
    m_invulnerable = false;
    if ((m_deathCause & kCauseDeathArea) && IsPitCampaign()) {
        // Out of a pit the head escapes with the treasure; the body sinks away, nobody counts a defeat.
        m_stateMachine.RequestState(kStateHeadless);
        StartHurtFlash(-1, kDeathFlash);
        return;
    }
    StartHurtFlash(-1, kDeathFlash);
    CountDefeatForKiller();
    auto* drop = new DeathDrop(3, m_env, GetPosition() - qzVec3(0.0f, kSuperDropLower, 0.0f), kDeathFlash,
                               uint16_t(TakeSpawnTreasureValue()), kSuperDropOffset, kSuperDropSpreadX, kSuperDropSpreadY, 0.0f,
                               m_lastAttacker, float(kDropCount), kSuperDropInterval);
    AddDeathDrop(drop);
}

void SuperSkeleton::EnterHeadless() {
    m_invulnerable = false;
    PlayCombatSound(&m_sound, kSoundDeath);
    // Read before the bank is replaced and passed back in, so the headless body keeps its palette.
    qzTexture* palette = m_pAnim->m_sprite.m_palette;
    m_pAnim->SetAnb(kPitBank, palette);
    m_pAnim->Play("jumpHeadless", -1, 1.0f);
    m_animRestPos = m_pAnim->m_localOffset;
    m_spriteShake.SetIntensity(kSuperShakeIntensity);
    m_spriteShake.SetDuration(kSuperPitShakeTime);
    StartHurtFlash(-1, kSuperHeadlessFlash);
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (SuperSkeletonCampaign() == PLAYERTYPE_VOROZER) SpawnLeechOrb(1);
    PlayCombatSound(&m_sound, kSoundHeadOut);
    const float ahead = IsFacingLeft() ? -kSuperHeadOutX : kSuperHeadOutX;
    // The head appears 1 ahead and 4 above, with 1 passed for left and 0 for right. It is added to
    // the root entity, so it does not depend on this body, which is soon removed.
    auto* head = new SkullObject(env, nullptr, GetPosition() + qzVec3(ahead, kSuperHeadOutY, 0.0f), IsFacingLeft() ? 1 : 0,
                                 m_palette, SkullObject::kKindPitHead);
    head->m_dropValue = uint16_t(TakeSpawnTreasureValue());
    head->CopyDamageTimeouts(m_combat);
    qzEntity::AddChild(m_env->GetRootEntity(), head);
}

// Sequences played with -1 loop and those with 1 run once. Collapse and rise depend on the second
// kind, since their updates wait for IsPlaying to turn false.
void SuperSkeleton::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("idle", -1, 1.0f);
            FaceNearestPlayer(0.0f);
            m_longLeapNext = false;
            m_invulnerable = false;
            break;
        case kStateJump:
            m_pAnim->Play("jumpAir", -1, 1.0f);
            StartJump();
            break;
        case kStateCrouch:
            m_pAnim->Play("jumpIntro", -1, 1.0f);
            m_invulnerable = false;
            break;
        case kStateFall:
            m_pAnim->Play("jumpAir", -1, 1.0f);
            m_invulnerable = false;
            break;
        case kStateLanded:
            m_pAnim->Play("jumpLand", 1, 1.0f);
            body->m_velocity.x = 0.0f;
            m_landWait = qzRandomRange(kSuperLandWaitMin, kSuperLandWaitMax);
            m_invulnerable = false;
            PlayCombatSound(&m_sound, kSoundLand);
            break;
        case kStateCollapse:
            if (m_env->m_camera) m_env->m_camera->AddShake(kSuperCollapseCameraShake, kSuperCollapseCameraTime);
            m_pAnim->Play("crumbleIntro", 1, 1.0f);
            body->m_velocity.x = 0.0f;
            m_animRestPos = m_pAnim->m_localOffset;
            m_spriteShake.SetIntensity(kSuperShakeIntensity);
            m_spriteShake.SetDuration(kSuperCollapseShakeTime);
            m_invulnerable = false;
            PlayCombatSound(&m_sound, kSoundCollapse);
            break;
        case kStatePile:
            m_pAnim->Play("crumbleIdle", -1, 1.0f);
            // Drawn anew for each pile, up to 1 second, so skeletons lying side by side need not
            // rise together.
            m_riseDelay = qzRandomFloat(kSuperRiseDelayMax);
            m_invulnerable = true;
            break;
        case kStateRumble:
            m_pAnim->Play("crumbleRumble", -1, 1.0f);
            m_invulnerable = true;
            PlayCombatSound(&m_sound, kSoundRumble);
            break;
        case kStateRise:
            m_pAnim->Play("crumbleOutro", 1, 1.0f);
            m_combat.SetDefenseMask(2);
            m_invulnerable = true;
            PlayCombatSound(&m_sound, kSoundRise);
            break;
        case kStateDying: EnterDying(); break;
        case kStateHeadless: EnterHeadless(); break;
        case kStateEndingLeap:
            m_pAnim->Play("jumpAir", -1, 1.0f);
            // The depth goes from 2 to -0.6 and a mask bit comes off for the first part of the
            // leap; the update restores both at 0.6 seconds.
            m_pAnim->m_localOffset.z = kSuperEndingBehind;
            body->m_velocity.y = kSuperEndingLeapY;
            body->m_velocity.x = IsFacingLeft() ? -kSuperEndingLeapX : kSuperEndingLeapX;
            body->RemoveMaskBits(kSuperEndingMaskBit);
            break;
        default: break;
    }
}

void SuperSkeleton::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal:
            if (t > kSuperStandTime) RequestState(kStateCrouch);
            break;
        case kStateJump:
            // The upward speed runs out at the top of the arc, so ground contact is not tested
            // while it is still rising.
            if (body->m_velocity.y <= 0.0f) RequestState(kStateFall);
            break;
        case kStateCrouch:
            if (t > kSuperCrouchTime) RequestState(kStateJump);
            break;
        case kStateFall:
            // The count has already moved past this jump: after the third it is 3, and 3 % 3 is 0,
            // so it collapses; 1 and 2 lead to an ordinary landing.
            if (body->IsGrounded()) RequestState(m_jumpCount % 3 == 0 ? kStateCollapse : kStateLanded);
            break;
        case kStateLanded:
            if (t > m_landWait) RequestState(kStateCrouch);
            break;
        case kStateCollapse: {
            const uint32_t frame = m_pAnim->GetFrameIndex();
            // Frames 0 to 5 shake; from frame 6 the rest position is put back, or the last shake
            // would stay in the offset.
            if (frame <= kSuperJitterLastFrame) JitterSprite(kSuperCollapseJitter);
            else m_pAnim->m_localOffset = m_animRestPos;
            if (frame == kSuperCrumbleSoundFrame && m_pAnim->IsNewFrame()) PlayCombatSound(&m_sound, kSoundCrumbleFrame);
            // Protection starts here, before the pile state sets it again, and lasts until frame 7
            // of the rise.
            if (frame >= kSuperCrumbledFrame) m_invulnerable = true;
            if (!m_pAnim->IsPlaying()) RequestState(kStatePile);
            break;
        }
        case kStatePile:
            // Both must hold: the random delay is over and a player is within the box. With nobody
            // near, the pile goes on waiting.
            if (t > m_riseDelay && IsNearestPlayerWithinBox(kWakeBox, kWakeBox)) RequestState(kStateRumble);
            break;
        case kStateRumble:
            if (t > kSuperRumbleTime) RequestState(kStateRise);
            break;
        case kStateRise:
            // True only in the update where t crosses 0.2: with steps of 0.016, t = 0.208 passes
            // because 0.192 was still below, and 0.224 does not. The death sound and the ending
            // leap use the same test.
            if (t >= kSuperRiseSoundAt && t - m_frameDt < kSuperRiseSoundAt) PlayCombatSound(&m_sound, kSoundRiseLate);
            if (m_pAnim->GetFrameIndex() >= kSuperRisenFrame) m_invulnerable = false;
            if (!m_pAnim->IsPlaying()) RequestState(kStateNormal);
            break;
        case kStateDying:
            if (t >= kSuperDeathSoundAt && t - m_frameDt < kSuperDeathSoundAt) PlayCombatSound(&m_sound, kSoundDeath);
            body->m_velocity = qzVec3();
            // The flash started in EnterDying decides how long the frozen body stays.
            if (!(m_hurtTimer > 0.0f)) m_flags |= kEntityFlag_Dead;
            break;
        case kStateHeadless:
            // EnterDying cleared the acceleration, so a weak pull is set here. From rest, -5
            // reaches the limit of -2 after 0.4 seconds, and the body then sinks at that steady
            // speed.
            body->SetAcceleration(qzVec3(0.0f, kSuperHeadlessGravity, 0.0f));
            if (body->m_velocity.y < kSuperHeadlessFall) body->m_velocity.y = kSuperHeadlessFall;
            JitterSprite(kSuperPitJitter);
            if (m_env->m_camera && m_env->m_camera->IsBelowView(GetPosition(), kSuperHeadlessGone, 1.0f)) {
                m_flags |= kEntityFlag_Dead;
            }
            break;
        case kStateEndingPose: break;
        case kStateEndingLeap:
            if (t >= kSuperEndingMaskBack && t - m_frameDt < kSuperEndingMaskBack) {
                body->AddMaskBits(kSuperEndingMaskBit);
                m_pAnim->m_localOffset.z = kSuperSpriteOffset.z;
            }
            if (m_pAnim->IsSequence("jumpAir")) {
                // The velocity test keeps the ground under the take-off from counting as the
                // landing.
                if (body->m_velocity.y <= 0.0f && body->IsGrounded()) {
                    if (m_env->m_camera) m_env->m_camera->AddShake(kSuperEndingLandShake, kSuperEndingLandShakeTime);
                    body->m_velocity.x = 0.0f;
                    m_pAnim->Play("jumpLand", 1, 1.0f);
                }
            } else if (m_pAnim->IsSequence("jumpLand") && m_pAnim->GetSequenceTime() >= kSuperEndingStandAt) {
                // Started here because entering the ending pose plays no sequence of its own.
                m_pAnim->Play("idle", -1, 1.0f);
                RequestState(kStateEndingPose);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
