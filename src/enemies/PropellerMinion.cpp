/*
 * Runs a ground enemy that hops towards the nearest hero and attacks with a lunge or a jump
 * attack, and that climbs back on its propeller when it falls too low or over a pit. Once ready,
 * ChooseAction picks the attack and starts a hop; m_nextAction carries that choice through the
 * air, and m_runSpeed carries the signed sideways speed through hop, lunge and skid. OnStateEnter
 * sets animation, gravity and attack for a state, while OnStateUpdate moves the body and decides
 * what follows. States that change gravity rely on a later one to put kGravity back.
 */
#include "enemies/PropellerMinion.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "objects/WaveSpawn.h"
#include "objects/WaveSpawnDesc.h"
#include "combat/Knockback.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kMinionHalf(0.78f, 1.4f, 1.0f);
// The y offset is minus the body's half height, which puts the sprite's origin at the body's
// bottom edge.
const qzVec3 kMinionSpriteOffset(0.0f, -1.4f, 2.0f);
constexpr uint32_t kMinionCategory = 16;
constexpr uint32_t kMinionFlags = Enemy::kFlagKnockback | Enemy::kFlagLargeDeathEffect | Enemy::kFlagIgnoreDeathAreas;
constexpr float kMinionPitProbe = 4.0f;
constexpr uint32_t kMinionPitCategory = 0x20;
constexpr float kMinionFarHop = 10.0f, kMinionFarthestHop = 38.0f;
constexpr int32_t kMinionDrawRange = 200, kMinionFarLeapAbove = 75, kMinionNearLeapAbove = 100;
constexpr float kMinionCooldownLow = 0.6333f, kMinionCooldownHigh = 1.8667f;
constexpr float kMinionHopLift = 32.0f, kMinionHopFallSpeed = -14.0f, kMinionHopLandDelay = 0.15f;
constexpr float kMinionFallLimit = -12.0f, kMinionFallCheckDelay = 0.2f, kMinionLowInRoom = 3.2f;
constexpr float kMinionRiseRate = 150.0f, kMinionRiseSpeed = 20.0f, kMinionRiseMin = 0.5f, kMinionRiseMax = 3.0f;
constexpr float kMinionRiseOverHero = 2.2f, kMinionRiseTopMargin = -6.4f, kMinionPropellerAnimSpeed = 2.0f;
constexpr float kMinionHoverTime = 0.8f, kMinionHoverBob = 0.3f, kMinionHoverRate = 2.5f;
constexpr float kMinionLungeRetarget = 0.3f, kMinionLungeTurn = 0.3f, kMinionLungeEnd = 0.4f;
constexpr float kMinionSkidLift = 0.2f, kMinionSkidGravity = -48.0f, kMinionSkidStop = 0.01f;
constexpr float kMinionJumpAttackLift = 18.0f;
constexpr int32_t kMinionWakeSound = 359, kMinionHopSound = 198, kMinionLandSound = 193, kMinionLungeSound = 243,
                  kMinionLeapSound = 240;
const HitDesc kMinionLungeHit{2.0f, 40.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
}  // namespace

PropellerMinion::PropellerMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("PropellerMinion", env, spawnPoint, position, scale) {
    m_enemyFlags = kMinionFlags;
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kMinionSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kMinionHalf, this, 1.0f, 0, false);
    body->m_gravity.y = kGravity;
    body->SetFilter(kMinionCategory, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_pKnockback = new Knockback();
    m_pKnockback->m_pPhysics = body;
    m_pKnockback->m_pEnv = env;
    m_pKnockback->m_waterFactor = 0.5f;
    AddComponent(m_pKnockback, true);
    m_combat.Init(env, m_pAnim, 4.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_PROPELLER_MINION;
    if (scale.x < 0.0f) FaceLeft();
    CreateCharacter();
    m_stateMachine.RequestState(kStatePerched);
}

qzPhysicsCharacter* PropellerMinion::Character() const { return m_pBody->AsCharacter(); }

void PropellerMinion::OnFirstUpdate() {
    m_awaitPlayer = true;
    const WaveSpawnDesc* desc = m_pTracker ? m_pTracker->m_desc : nullptr;
    // The attack is fixed in advance here, so ChooseAction is skipped and the hop leads straight
    // into the jump attack. The facing is set first because the run speed takes its sign from it.
    if (desc && desc->entryMode == 1) {
        // Released into an arena: it leaps in at the hero.
        FaceNearestPlayer(0.0f);
        m_runSpeed = ApplyFacing(kRunSpeed);
        m_nextAction = kStateJumpAttack;
        RequestState(kStateHop);
    } else {
        RequestState(kStateReady);
    }
}

void PropellerMinion::OnDamaged(HitInfo& hit) {
    if (GetState() == kStatePerched) RequestState(kStateReady);
    Enemy::OnDamaged(hit);
}

bool PropellerMinion::IsOverPit() const {
    const qzVec3 at = GetPosition();
    // Casts a ray 4 units straight down from the body's position and looks only for the pit
    // category.
    return m_env->m_physicsWorld->RayCastAny(at, at - qzVec3(0.0f, kMinionPitProbe, 0.0f), kMinionPitCategory);
}

bool PropellerMinion::IsLowInRoom() const {
    const qzBox& room = static_cast<const tqEnv*>(m_env)->m_currentBounds;
    // Negative half extents mean there is no room to measure against, so nothing counts as low.
    if (room.m_halfExtents.x < 0.0f || room.m_halfExtents.y < 0.0f) return false;
    return GetPosition().y < room.GetMin().y + kMinionLowInRoom;
}

void PropellerMinion::Run(float speed) {
    // The sideways speed goes in as extra velocity and leaves m_velocity.y, which drives the hops
    // and leaps, untouched. Past the screen edge in the direction of travel no speed is given.
    if (!IsPastScreenEdgeX(speed, 0.0f)) Character()->SetExtraVelocity(speed, 0.0f, 0.0f);
}

void PropellerMinion::ChooseAttack(int32_t threshold) {
    // Draws from 0 to 199, and a value above the threshold means the jump attack. A threshold of
    // 75 leaves 124 of the 200 values for it, or 62 percent; 100 leaves 99, just under half.
    m_nextAction = qzRandomRangeInt(0, kMinionDrawRange - 1) > threshold ? kStateJumpAttack : kStateLunge;
}

void PropellerMinion::ChooseAction() {
    qzVec3 fromHero;
    VectorToNearestPlayer(fromHero);
    const float distance = std::fabs(fromHero.x);
    // From 10 to 38 units away it hops towards the hero: with the minion 20 to the right,
    // fromHero.x is 20 and the speed is negative. Nearer than 10 it hops on the spot. Beyond 38 it
    // returns without drawing a cooldown, so the ready state asks again on the next update.
    if (distance >= kMinionFarHop && distance <= kMinionFarthestHop) {
        m_runSpeed = fromHero.x > 0.0f ? -kRunSpeed : kRunSpeed;
        ChooseAttack(kMinionFarLeapAbove);
    } else if (distance < kMinionFarHop) {
        m_runSpeed = 0.0f;
        ChooseAttack(kMinionNearLeapAbove);
    } else {
        return;
    }
    RequestState(kStateHop);
    m_actionCooldown = qzRandomRange(kMinionCooldownLow, kMinionCooldownHigh);
}

void PropellerMinion::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    // Goes back to the touch hit on each new state, so the stronger hit ends with the lunge or
    // jump attack that set it. It has to come before the switch, where those two states replace
    // it.
    if (GetState() != kStateDying) m_combat.SetAttack(kEnemyTouchHit);
    switch (GetState()) {
        case kStatePerched: m_pAnim->Play("idle", -1, 0.0f); break;
        case kStateReady: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateHop:
            m_pAnim->Play("jumpIntro", 1, 1.0f);
            PlayCombatSound(&m_sound, kMinionHopSound);
            break;
        case kStateFall: m_pAnim->Play("jumpFall", -1, 1.0f); break;
        case kStateLand:
            m_pAnim->Play("jumpLand", 1, 1.0f);
            PlayCombatSound(&m_sound, kMinionLandSound);
            break;
        case kStatePropellerRise:
            m_pAnim->Play("jumpFall", -1, kMinionPropellerAnimSpeed);
            PlayCombatSound(&m_sound, kMinionWakeSound);
            break;
        case kStateHover:
            m_pAnim->Play("jumpRise", -1, kMinionPropellerAnimSpeed);
            // The bob is measured from this height, and with velocity and gravity at zero nothing
            // else moves the body vertically while it hovers.
            m_hoverBaseY = GetPosition().y;
            body->m_velocity.y = 0.0f;
            body->m_gravity.y = 0.0f;
            FaceNearestPlayer(0.0f);
            break;
        case kStateLunge:
            m_pAnim->Play("lunge", -1, 1.0f);
            // The choice is used up here; otherwise the landing after the lunge would start
            // another one.
            m_nextAction = kStateReady;
            PlayCombatSound(&m_sound, kMinionLungeSound);
            body->m_gravity.y = 0.0f;
            m_combat.SetAttack(kMinionLungeHit);
            break;
        case kStateSkid: m_pAnim->Play("skid", -1, 1.0f); break;
        case kStateJumpAttack:
            m_pAnim->Play("jumpAttack", 1, 1.0f);
            // A second push in mid-air: the hop hands over while falling faster than 14, and this
            // replaces that fall with a rise of 18.
            body->m_velocity.y = kMinionJumpAttackLift;
            m_nextAction = kStateReady;
            PlayCombatSound(&m_sound, kMinionLeapSound);
            m_combat.SetAttack(kMinionLungeHit);
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            m_pKnockback->Start(0.0f, 0.0f, 0.0f);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void PropellerMinion::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStatePerched:
            FaceNearestPlayer(0.0f);
            if (!body->IsGrounded() && m_stateMachine.GetPreviousState() >= 0) {
                RequestState(kStateFall);
            } else if (IsAnyPlayerWithinRangeX(kWakeRange, false)) {
                // The frozen idle plays once, then it is ready.
                if (m_pAnim->m_speed == 0.0f) {
                    // A speed of zero marks an idle that has not started yet. Starting it makes
                    // the speed nonzero, so on later updates the branch below waits for the end of
                    // the animation.
                    m_pAnim->Restart(1, 1.0f);
                    m_pAnim->SetFrame(1);
                    PlayCombatSound(&m_sound, kMinionWakeSound);
                } else if (!m_pAnim->IsPlaying()) {
                    RequestState(kStateReady);
                }
            }
            break;
        case kStateReady:
            // The cooldown runs down only in this state, so the 0.63 to 1.87 s drawn by
            // ChooseAction are a pause after the whole attack and not part of it.
            if (m_actionCooldown > 0.0f) m_actionCooldown -= m_frameDt;
            if (!body->IsGrounded()) {
                RequestState(kStateFall);
            } else if (m_awaitPlayer) {
                if (IsAnyPlayerWithinRangeX(kWakeRange, false)) m_awaitPlayer = false;
            } else {
                FaceNearestPlayer(0.0f);
                if (m_actionCooldown <= 0.0f) ChooseAction();
            }
            break;
        case kStateHop:
            // The hop has two parts: while the intro plays the minion stays down, and its end
            // starts the rise and gives the lift. Only after that does the code below the break
            // move it sideways.
            if (m_pAnim->IsSequence("jumpIntro")) {
                if (!m_pAnim->IsPlaying()) {
                    m_pAnim->Play("jumpRise", -1, 1.0f);
                    body->m_velocity.y = kMinionHopLift;
                }
                break;
            }
            Run(m_runSpeed);
            if (body->m_velocity.y < kMinionHopFallSpeed) {
                if (m_nextAction == kStateJumpAttack) {
                    RequestState(kStateJumpAttack);
                } else {
                    // The hop may have carried it over the hero, so it turns before it lands, and
                    // a lunge from the landing then goes the right way.
                    if (m_runSpeed != 0.0f) FaceNearestPlayer(0.0f);
                    RequestState(kStateFall);
                }
            } else if (body->IsGrounded() && time > kMinionHopLandDelay) {
                RequestState(kStateLand);
            }
            break;
        case kStateFall:
            // A hop arrives here falling at more than 14 and is slowed to 12 at once, then held
            // there.
            if (body->m_velocity.y < kMinionFallLimit) body->m_velocity.y = kMinionFallLimit;
            // The climb is tested before the room's bottom and the ground, so after 0.2 s a minion
            // that is low or over a pit rises again instead of dying or landing.
            if (time > kMinionFallCheckDelay && (IsLowInRoom() || IsOverPit())) {
                RequestState(kStatePropellerRise);
            } else if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (body->IsGrounded()) {
                RequestState(kStateLand);
            }
            break;
        case kStateLand:
            // Only a lunge is started from the ground; a jump attack has already been used up in
            // the air by the time it lands.
            if (!m_pAnim->IsPlaying()) RequestState(m_nextAction == kStateLunge ? kStateLunge : kStateReady);
            break;
        case kStatePropellerRise: {
            // Gains 150 per second up to 20. Leaving gravity aside, going from a fall of 12 to the
            // full climb takes 32 / 150, about 0.21 s.
            body->m_velocity.y = std::min(body->m_velocity.y + kMinionRiseRate * m_frameDt, kMinionRiseSpeed);
            // It climbs for at least 0.5 s, then stops once it is 2.2 above the hero or near the
            // top of the screen. The 3 s limit ends the climb when neither happens.
            if (time > kMinionRiseMin && (IsAboveNearestPlayer(kMinionRiseOverHero) ||
                                          IsAboveScreenTop(kMinionRiseTopMargin) || time > kMinionRiseMax)) {
                RequestState(kStateHover);
            }
            break;
        }
        case kStateHover: {
            const qzVec3 at = GetPosition();
            // The phase reaches 2.5 pi at 0.8 s, so the bob makes one and a quarter swings and
            // ends at its top, 0.3 above the base.
            const float bob = kMinionHoverBob * std::sin(time / kMinionHoverTime * kPi * kMinionHoverRate);
            SetPosition(qzVec3(at.x, m_hoverBaseY + bob, at.z));
            if (time > kMinionHoverTime) {
                // Gravity returns before the attack is chosen: the jump attack needs it to come
                // down, and the lunge turns it off again on entry.
                body->m_gravity.y = kGravity;
                ChooseAttack(kMinionNearLeapAbove);
                RequestState(m_nextAction);
            }
            break;
        }
        case kStateLunge:
            m_retargetTimer = kMinionLungeRetarget;
            m_runSpeed = ApplyFacing(kRunSpeed);
            Run(m_runSpeed);
            // Having passed the hero after 0.3 s, it turns round but m_runSpeed keeps its sign, so
            // it skids on backwards while facing the hero. Without a turn the lunge ends after 0.4
            // s.
            if (time > kMinionLungeTurn && !IsFacingNearestPlayer()) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateSkid);
            } else if (time > kMinionLungeEnd) {
                RequestState(kStateSkid);
            }
            break;
        case kStateSkid:
            m_retargetTimer = kMinionLungeRetarget;
            // A fixed loss per frame: the skid's length follows the frame count.
            if (std::fabs(m_runSpeed) <= kSkidLossPerFrame) m_runSpeed = 0.0f;
            else m_runSpeed -= m_runSpeed > 0.0f ? kSkidLossPerFrame : -kSkidLossPerFrame;
            // The lunge left gravity at zero, so the skid begins level and drops hard only after
            // 0.2 s.
            if (time > kMinionSkidLift) body->m_gravity.y = kMinionSkidGravity;
            // The loss above ends at exactly zero and does not swing past it, so this test is sure
            // to be met. Normal gravity is put back here before any of the three states that can
            // follow.
            if (std::fabs(m_runSpeed) <= kMinionSkidStop) {
                body->m_gravity.y = kGravity;
                if (IsOverPit()) {
                    RequestState(kStatePropellerRise);
                } else if (body->IsGrounded()) {
                    RequestState(kStateLand);
                } else {
                    FaceNearestPlayer(0.0f);
                    RequestState(kStateFall);
                }
            } else {
                Run(m_runSpeed);
            }
            break;
        case kStateJumpAttack:
            Run(ApplyFacing(kJumpAttackSpeed));
            // The attack lasts as long as its animation, even if the minion touches the ground
            // earlier. If it is still in the air at the end, the fall state takes over with its
            // speed limit and pit check.
            if (!m_pAnim->IsPlaying()) {
                if (body->IsGrounded()) {
                    RequestState(kStateLand);
                } else {
                    FaceNearestPlayer(0.0f);
                    RequestState(kStateFall);
                }
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
