/*
 * Runs a thrown vehicle from its packed flight through unpacking, waiting and driving to its
 * removal. Requests come from timers and touch tests in OnStateUpdate and from the combat and
 * contact callbacks; OnStateEnter then sets up the physics shape, attack, animation and sound of
 * the new state. Two fixtures share one character: the small packed box serves during the throw,
 * the larger body box from unpacking on. Crash leads on to Vanish, whose first update marks the
 * entity dead.
 */
#include "heroes/MobileGear.h"

#include <algorithm>
#include <cstdio>

#include <box2d/box2d.h>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "hud/RelicUsage.h"
#include "media/DialogueManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzFixtureFilter.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {

constexpr float kHalfSize = 0.8f, kPackedHalfSize = 0.6f;
constexpr float kPackedFriction = 0.3f;
constexpr uint32_t kControllerFlags = 0x8000180;
constexpr uint32_t kWaitingCategory = 0x2;
constexpr uint32_t kLavaPoolType = 61;  // LAVA_GOO_POOL
const qzVec3 kPackedOffset(0.0f, -0.6f, 1.2f);
const qzVec3 kUnpackedOffset(0.0f, -0.8f, 1.2f);
constexpr float kJitterIntensity = 20.0f, kJitterScale = 0.1f, kDriveJitterTime = 0.3f;
constexpr float kUnpackStep = 0.2f;

}  // namespace

// The constructor sets the first row for the throw; entering Drive swaps in the second.
const HitDesc MobileGear::kGearBodyHit = HitRow(1.0f, 250.0f, 0.5f, 0.5f, 0, 2, 0.0f, 1.0f, 0);
const HitDesc MobileGear::kGearDriveHit = HitRow(2.0f, 50.0f, 0.5f, 0.5f, 0, 11, 0.0f, 1.0f, 0);

// Needs a non-null env, whose physics world is used to create the character. The body box is made
// first and remembered, then its filter is cleared so that the packed box can stand in for it
// until Unpack reverses the roles.
MobileGear::MobileGear(tqEnv* env, const qzVec3& position, float facing, int32_t playerIndex)
    : LevelObject("MobileGear", env, nullptr, position), m_playerIndex(playerIndex) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_objectType = kObjectType;
    m_jitter.SetDuration(-1.0f);
    if (facing > 0.0f) FaceRight();
    else FaceLeft();

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Without its bank it rides unseen rather than stopping the stage.
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    else std::fprintf(stderr, "MobileGear: no bank \"%s\" in the data\n", kBank);
    m_pAnim->m_localOffset = kPackedOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pCharacter = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 1.0f),
                                                   this, 2.0f, 2, false);
    m_bodyFixture = m_pCharacter->m_primaryShape.Get();
    m_pCharacter->SetFilter(0, 0);
    m_pCharacter->m_behaviourFlags = kControllerFlags;
    m_pCharacter->m_carrier = 1;  // its rider takes on each step of the drive
    // Packed, it flies as a smaller box; the body's own box takes over when it unpacks.
    m_pCharacter->AddBoxAt(qzVec3(), qzVec3(kPackedHalfSize, kPackedHalfSize, 1.0f), &m_packedFixture, kPackedFriction,
                           1.0f, 0, kPackedMask);
    m_pCharacter->SetPrimaryShape(m_packedFixture);
    m_pCharacter->m_pContactListener = this;
    m_pCharacter->m_stopOnCeiling = 1;
    m_pCharacter->m_stopOnLanding = 1;
    AttachPhysics(m_pCharacter);
    SetPosition(position + qzVec3(0.0f, -0.6f, 0.0f));

    m_core.Init(env, m_pAnim, 5.0f, 4, 6);
    m_core.SetAttack(kGearBodyHit);
    m_core.SyncAttackToOwner();
    m_core.m_bAttackLanded = 0;
    m_core.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_core, false);

    // Jitter shakes around this stored offset, so it must be kept in line with the sprite's
    // resting place, as Unpack does when it changes both.
    m_restOffset = m_pAnim->m_localOffset;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_stateMachine.RequestState(kStateThrown);
}

MobileGear::~MobileGear() {
    // The listener is cleared only if it is still this object, so one installed since is left
    // alone.
    if (m_pCharacter && m_pCharacter->m_pContactListener == this) m_pCharacter->m_pContactListener = nullptr;
    // These components are members, so they have to leave the component list before their own
    // destructors run.
    RemoveComponent(&m_silhouette);
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
    RemoveComponent(&m_stateMachine);
}

// True only in a multiplayer session while a dialogue is unfinished. Waiting answers it by
// vanishing and Drive by crashing.
bool MobileGear::DialogueHoldsTheGame() {
    const bool multiplayer = SessionManager::Exists() && SessionManager::Get()->m_multiplayer != 0;
    return multiplayer && !DialogueManager::Get().IsFinished();
}

// Needs solid contact on two opposite sides, so resting on the floor or against one wall does not
// count. The player category 0x8 is not part of kSolidMask 0x82c7, so a player standing on top is
// no ceiling.
bool MobileGear::IsSqueezed() const {
    const qzPhysicsCharacter* c = m_pCharacter;
    return ((c->m_touchedCategoriesLeft & kSolidMask) && (c->m_touchedCategoriesRight & kSolidMask)) ||
           ((c->m_touchedCategoriesUp & kSolidMask) && (c->m_touchedCategoriesDown & kSolidMask));
}

// The effect hangs under the root, not under the gear, so it does not depend on the gear that is
// about to vanish.
void MobileGear::Puff(qzEntity* effect) {
    AttachLightningSilhouette(effect);
    qzEntity::AddChild(m_env->GetRootEntity(), effect);
}

void MobileGear::Jitter(float dt) {
    m_jitter.Update(dt);
    // Starts from the rest offset each time, so shakes do not add up.
    m_pAnim->m_localOffset = m_restOffset + m_jitter.GetOffset() * kJitterScale;
}

// Attack kinds other than 2 and 5 get no response. AdjustDamage zeroes the damage of those let
// through, so a strike acts purely as a trigger for OnDamaged.
uint32_t MobileGear::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == 2 || hit.desc.attackKind == 5 ? uint32_t(kHitDamage) : 0u;
}

void MobileGear::OnDamaged(HitInfo&) {
    if (GetState() == kStateWaiting) m_stateMachine.RequestState(kStateDrive);
}

void MobileGear::OnAttackLanded(CombatCore*, uint32_t flags) {
    // A hit that does not kill ends the ride in whatever state it lands, the throw included.
    if (!(flags & kHitLethal)) {
        m_stateMachine.RequestState(kStateVanish);
        return;
    }
    MarkRelicUsed(kRelic);
    // Kills by the thrown box use up the relic but do not count towards the achievement.
    if (GetState() != kStateDrive) return;
    // The count restarts when Drive is entered, so the five kills must come from one ride. Testing
    // for equality keeps the sixth from unlocking it again.
    if (++m_killCount == kKillsForAchievement) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementKills, 0.0f);
    }
}

void MobileGear::OnContactBegin(const qzContactInfo& info) {
    // Crash and Vanish are already on their way out, so lava is ignored from there on.
    if (GetState() > kStateDrive || !info.m_pOther || !info.m_pOtherFixture) return;
    const auto* owner = dynamic_cast<const qzEntity*>(info.m_pOther->GetOwner());
    if (!owner || owner->m_objectType != kLavaPoolType) return;
    // The owner's type is not enough: the touched fixture must itself carry the deadly category.
    if (qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits & kDeadlyLavaCategory) {
        m_stateMachine.RequestState(kStateVanish);
    }
}

void MobileGear::OnStateEnter() {
    const qzVec3 v = m_pCharacter->GetVelocity();
    switch (GetState()) {
        case kStateThrown:
            m_pAnim->Play("box", -1, 1.0f);
            m_pCharacter->SetVelocity(Forward(kThrowSpeedX), kThrowSpeedY, 0.0f);
            break;
        case kStateUnpack: {
            // Stops the forward slide but keeps the vertical speed, which Unpack's update then
            // clears.
            m_pCharacter->SetVelocity(0.0f, v.y, v.z);
            qzFixtureSetFilter(m_packedFixture, 0, 0);
            m_pCharacter->SetPrimaryShape(m_bodyFixture);
            m_core.SetAttackActive(false);
            m_pCharacter->m_stopOnLanding = 1;
            // The body box reaches 0.2 lower than the packed one, so the centre rises by that
            // much: with the centre at 5.0 the packed bottom is 4.4, and 5.2 - 0.8 is 4.4 again.
            // The solid mask is given back after this move, so the bigger box does not start out
            // sunk in the floor.
            SetPosition(GetPosition() + qzVec3(Forward(-kUnpackStep), kUnpackStep, 0.0f));
            m_pAnim->m_localOffset = m_restOffset = kUnpackedOffset;
            m_pCharacter->SetFilter(0, kSolidMask);
            m_pAnim->Play("move", -1, 0.0f);
            if (qzFileReader::IsInData(kBank)) {
                // The forward step cancels the step back above, and half the body height down puts
                // the puff at floor level where the box landed.
                const qzVec3 at = GetPosition() + qzVec3(Forward(kUnpackStep), -kHalfSize, 0.0f);
                Puff(new AnimEffect(m_env, at, kBank, "poof", nullptr));
            }
            PlayCombatSound(&m_sound, kSoundUnpack);
            break;
        }
        case kStateWaiting:
            m_pAnim->Play("move", -1, 0.0f);
            // Up to here the body had category 0; now it has one that other fixtures' masks can
            // match.
            m_pCharacter->SetFilter(kWaitingCategory, kSolidMask);
            break;
        case kStateDrive:
            m_pAnim->Play("move", -1, 1.0f, true);
            PlayCombatSound(&m_sound, kSoundDrive);
            m_core.SetAttackActive(true);
            // The tween runs from 0 to 1 and scales the drive speed; OnStateUpdate holds it at the
            // start for the first 0.2 s.
            m_driveTween.Init(4 * qzTween::kQuad + qzTween::kIn, kDriveRampTime);
            m_driveTween.m_start = 0.0f;
            m_driveTween.m_change = 1.0f;
            m_core.SetAttack(kGearDriveHit);
            m_core.m_bAttackLanded = 0;
            m_killCount = 0;
            m_jitter.SetIntensity(kJitterIntensity);
            break;
        case kStateCrash:
            PlayCombatSound(&m_sound, kSoundCrash);
            m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pCharacter->SetAcceleration(qzVec3());
            m_jitter.SetIntensity(kJitterIntensity);
            break;
        case kStateVanish:
            PlayCombatSound(&m_sound, kSoundVanish);
            m_core.SetAttackActive(false);
            // Sound and puff belong to the entry, while the dead flag waits for the state's
            // update.
            Puff(AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
            break;
        default: break;
    }
}

void MobileGear::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_frameDt;
    qzVec3 v = m_pCharacter->GetVelocity();
    switch (GetState()) {
        case kStateThrown:
            // Cuts the rise when the box meets something above, so it falls at once instead of
            // pressing against it.
            if (m_pCharacter->IsTouchingY(1.0f) && v.y > 0.0f) m_pCharacter->SetVelocity(v.x, 0.0f, v.z);
            // The delay keeps ground touched at the moment of the throw from counting as a
            // landing.
            if (m_pCharacter->IsGrounded() && t > kLandDelay) m_stateMachine.RequestState(kStateUnpack);
            break;
        case kStateUnpack:
            m_pCharacter->SetVelocity(v.x, 0.0f, v.z);
            m_stateMachine.RequestState(kStateWaiting);
            break;
        case kStateWaiting:
            // Tested before the rider, so a player who steps on in the same update as the timeout
            // gets no drive.
            if (t > kWaitTime || IsSqueezed() || DialogueHoldsTheGame()) {
                m_stateMachine.RequestState(kStateVanish);
            } else if (m_pCharacter->m_touchedCategoriesUp & kPlayerCategory) {
                m_stateMachine.RequestState(kStateDrive);
            }
            break;
        case kStateDrive: {
            if (t < kDriveJitterTime) Jitter(dt);
            else m_pAnim->m_localOffset = m_restOffset;
            if (t >= kDriveRampDelay) m_driveTween.Advance(dt);
            // Running off an edge triggers one hop; m_airborne holds back another until the gear
            // has been on the ground.
            if (!m_pCharacter->IsGrounded() && !m_airborne) {
                PlayCombatSound(&m_sound, kSoundHop);
                m_hopSpeed = kHopSpeed;
                m_airborne = 1;
            }
            // The hop speed starts at 19 and loses 20 per second, so it turns downward after 0.95
            // s and is held at -18 from 1.85 s on, unless ground resets it to 0 first.
            m_hopSpeed -= kHopFall * dt;
            if (m_pCharacter->IsGrounded()) {
                m_airborne = 0;
                m_hopSpeed = 0.0f;
            }
            m_hopSpeed = std::max(m_hopSpeed, kHopFloor);
            // Forward speed is 12 times the tween value, so 0.25 gives 3. The ramp is complete
            // about 0.7 s into the drive.
            m_pCharacter->m_extraVelocity += qzVec3(Forward(kDriveSpeed * m_driveTween.m_value), m_hopSpeed, 0.0f);
            // Looks at the leading side alone, so a wall behind the gear at the start does not
            // crash it.
            const uint32_t ahead = IsFacingLeft() ? m_pCharacter->m_touchedCategoriesLeft : m_pCharacter->m_touchedCategoriesRight;
            if ((ahead & kSolidMask) || DialogueHoldsTheGame()) m_stateMachine.RequestState(kStateCrash);
            break;
        }
        case kStateCrash:
            Jitter(dt);
            if (t > kCrashTime) {
                // Put back so that the sprite does not stay at the last shaken offset.
                m_pAnim->m_localOffset = m_restOffset;
                m_stateMachine.RequestState(kStateVanish);
            }
            break;
        case kStateVanish: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}
