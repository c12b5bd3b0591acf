/*
 * Runs a large ground enemy through a loop of waiting, breathing bubbles and stepping.
 * OnStateEnter starts the animations and resets the counters, OnStateUpdate drives the state under
 * way, and Wait chooses between a breath and a step forward. The breath and step counters link the
 * states: Wait asks for a step only after a breath, and steps back restore the forward steps that
 * were used up. Hits come in through GetHitResponse and OnDamaged and can break off a breath for a
 * step, while dying lasts as long as the hurt timer.
 */
#include "enemies/BubbleDragon.h"

#include "combat/DeathDrop.h"
#include "enemies/BubbleEnemy.h"
#include "enemies/EnemyBody.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kPriority = 5;
const qzVec3 kDragonHalf(6.4f, 3.8f, 1.0f);
constexpr float kBodyBack = 5.0f;
const qzVec3 kBubbleDragonSpriteOffset(0.0f, -3.8f, 2.0f);
constexpr uint32_t kBodyCategory = 0x10;
constexpr uint32_t kDragonFlags = 0x409C;
constexpr float kBreathTime = 0.8f, kOutroTime = 1.0f;
constexpr float kStepSoundTime = 0.3f;
constexpr float kAheadMargin = 8.0f, kBehindMargin = 0.8f;
constexpr uint8_t kSecondDefenceBox = 1;
constexpr uint32_t kBlocked = 10;

// Kinds that are not listed keep the mode the entity already had.
int32_t CullModeOfKind(uint32_t kind, int32_t current) {
    switch (kind) {
        case 3: return 0;
        case 4: case 11: case 12: return 2;
        case 5: case 6: return 1;
        case 7: case 8: return 5;
        default: return current;
    }
}
}  // namespace

BubbleDragon::BubbleDragon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BubbleDragon", env, spawnPoint, position) {
    if (spawnPoint) m_cullMode = CullModeOfKind(spawnPoint->m_record.m_kind, m_cullMode);
    m_stateMachine.RequestState(kStateFirstWait);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", 1, 1.0f);
    m_pAnim->m_localOffset = kBubbleDragonSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The body sits 5 behind the facing, so the sign is needed before FaceLeft runs at the end: at
    // x 20 with a negative scale the body goes to 25.
    const float facing = scale.x < 0.0f ? -1.0f : 1.0f;
    // A character body: level ground has no mask of its own, so only a sweeping body stands on it.
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(
        env->m_physicsWorld, position - qzVec3(facing * kBodyBack, 0.0f, 0.0f), kDragonHalf, this, 1.0f, kPriority,
        true);
    body->SetMass(kEnemyBodyMass);
    body->SetFilter(kBodyCategory, kEnemyBodyMask);
    body->SetAcceleration(qzVec3(0.0f, qzPhysicsUtils::kGravity, 0.0f));
    m_pBody = body;
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.m_attackBoxCount = 2;
    m_combat.m_defenseBoxCount = 2;
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags = kDragonFlags;
    m_objectType = OBJECTTYPE_BUBBLE_DRAGON;
    CreateCharacter();
    if (spawnPoint) {
        // The value of MOVE is not read. With both flags off m_stepCount stays 0, so nothing later
        // switches forward steps on again.
        if (spawnPoint->GetProperty("MOVE")) m_canStepBack = m_canStepForward = false;
        if (spawnPoint->GetProperty("SHOTOFFSET")) m_shotOffset = spawnPoint->GetPropertyFloat("SHOTOFFSET");
        if (spawnPoint->GetProperty("SHOTTIME")) m_shotTime = spawnPoint->GetPropertyFloat("SHOTTIME");
    }
    if (scale.x < 0.0f) FaceLeft();
}

void BubbleDragon::SetVelocityX(float vx) { m_pBody->AsCharacter()->m_velocity.x = vx; }

void BubbleDragon::Wait(float seconds) {
    // A negative time, the default, waits for the idle animation to end. OnStateEnter plays idle
    // once in that case and looped otherwise; the two tests must agree, or a looped idle would
    // hold the dragon here.
    const bool over = seconds >= 0.0f ? m_stateMachine.GetStateTime() >= seconds : !m_pAnim->IsPlaying();
    if (!over) return;
    // Holds on the first wait. A step resets the count too, but leads to kStateBreathe, which
    // raises it before Wait runs again.
    if (m_breathsSinceStep == 0) {
        RequestState(kStateBreathe);
    } else if (m_canStepForward && !IsPastScreenEdgeX(ApplyFacing(1.0f), kAheadMargin)) {
        RequestState(kStateStepForward);
    } else {
        RequestState(kStateBreathe);
    }
}

void BubbleDragon::BlowBubble() {
    m_bubbleTimer = kBubbleInterval;
    // The point is already mirrored with the sprite's scale.
    const qzVec3 mouth = m_pAnim->GetPropertyPoint("bubbles") + m_pAnim->m_localOffset;
    qzVec3 at = GetPosition() + qzVec3(mouth.x, mouth.y, 0.0f);
    // The three bubbles of a breath start 0, 0.3 and 0.6 below the mouth, at speeds 20, 24.5 and
    // 20.
    at.y -= kBubbleDrop * float(m_bubblesThisBreath % kBubblesPerBreath);
    auto* bubble = new BubbleEnemy(static_cast<tqEnv*>(m_env), nullptr, at);
    const float speed = m_bubblesThisBreath % 2 == 0 ? kEvenBubbleSpeed : kOddBubbleSpeed;
    const qzVec3 velocity = FacingVector(speed, 0.0f);
    bubble->Launch(velocity.x, velocity.y);
    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    ++m_bubblesThisBreath;
}

void BubbleDragon::Breathe() {
    // Either the intro has run out, which starts the looped open mouth, or the outro has, which
    // ends the breath.
    if (!m_pAnim->IsPlaying()) {
        if (m_pAnim->IsSequence("mouthOpenOutro")) {
            RequestState(kStateWait);
            return;
        }
        m_sound.Play(0, kSoundBreath);
        m_pAnim->Play("mouthOpen", -1, 1.0f);
    }
    // State time includes the intro, so a longer intro narrows the window for bubbles. The timer
    // starts at 0, so the first comes as the mouth opens and the others at least 0.2 s apart, none
    // after 0.8 s.
    const float time = m_stateMachine.GetStateTime();
    if (m_pAnim->IsSequence("mouthOpen") && time <= kBreathTime) {
        m_bubbleTimer -= m_frameDt;
        if (m_bubbleTimer <= 0.0f && m_bubblesThisBreath < kBubblesPerBreath) BlowBubble();
    }
    if (time >= kOutroTime && m_pAnim->IsSequence("mouthOpen")) m_pAnim->Play("mouthOpenOutro", 1, 1.0f);
}

void BubbleDragon::EnterDying() {
    m_combat.m_bIgnoreHits = 1;
    m_combat.SetAttackMask(0);
    m_pAnim->Play("mouthOpen", -1, 1.0f);
    // Sets the timer that kStateDying watches before it flags the dragon dead.
    StartHurtFlash(-1, kDeathFlash);
    CountDefeatForKiller();
    // The treasure value is narrowed to 16 bits, so anything above 65535 would wrap.
    auto* drop = new DeathDrop(1, m_env, GetPosition() - qzVec3(0.0f, 0.8f, 0.0f), kDeathFlash,
                               uint16_t(TakeSpawnTreasureValue()), qzVec3(0.0f, 3.0f, 0.0f), 6.4f, 3.4f, 0.0f,
                               m_lastAttacker, 5.0f, 1.0f);
    AddDeathDrop(drop);
    m_sound.Play(0, IsJapaneseText() ? kSoundDeathJapanese : kSoundDeath);
    // Stops the movement of a step that death cut short.
    SetVelocityX(0.0f);
}

void BubbleDragon::OnStateEnter() {
    switch (GetState()) {
        case kStateFirstWait: m_pAnim->Play("idle", m_shotOffset >= 0.0f ? -1 : 1, 1.0f, true); break;
        case kStateWait:
            m_pAnim->Play("idle", m_shotTime >= 0.0f ? -1 : 1, 1.0f, true);
            SetVelocityX(0.0f);
            break;
        case kStateBreathe:
            ++m_breathsSinceStep;
            m_pAnim->Play("mouthOpenIntro", 1, 1.0f, true);
            m_bubbleTimer = 0.0f;
            m_bubblesThisBreath = 0;
            SetVelocityX(0.0f);
            break;
        case kStateStepForward:
            m_pAnim->Play("stepForward", 1, 1.0f, true);
            ++m_stepCount;
            m_breathsSinceStep = 0;
            // Two steps use up the allowance: the count goes to 1, then 2, and the flag drops. It
            // then takes two steps back, 2 to 1 to 0, to raise it again.
            if (m_stepCount > 1) m_canStepForward = false;
            break;
        case kStateStepBack:
            m_pAnim->Play("stepBackward", 1, 1.0f, true);
            m_breathsSinceStep = 0;
            m_sound.Play(0, kSoundStep);
            if (m_stepCount > 0 && --m_stepCount == 0) m_canStepForward = true;
            break;
        case kStateDying: EnterDying(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BubbleDragon::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateFirstWait: Wait(m_shotOffset); break;
        case kStateWait: Wait(m_shotTime); break;
        case kStateBreathe: Breathe(); break;
        case kStateStepForward:
            // True only in the update that crosses 0.3 s: with a 0.02 s frame, 0.31 follows 0.29
            // and the sound plays once.
            if (time >= kStepSoundTime && time - m_frameDt < kStepSoundTime) m_sound.Play(0, kSoundStep);
            SetVelocityX(m_pAnim->GetFrameIndex() > 0 ? ApplyFacing(kStepSpeed) : 0.0f);
            if (!m_pAnim->IsPlaying()) RequestState(kStateBreathe);
            break;
        case kStateStepBack: {
            // The last frame of the step stands still.
            const qzAnbSequenceNode* sequence = m_pAnim->GetSequence();
            const bool beforeLast = sequence && m_pAnim->GetFrameIndex() + 1 < sequence->m_frameCount;
            // The screen edge is tested on every update, so a step back can stop moving partway
            // while its animation plays out.
            const bool moving = beforeLast && !IsPastScreenEdgeX(ApplyFacing(-1.0f), kBehindMargin);
            SetVelocityX(moving ? ApplyFacing(-kStepSpeed) : 0.0f);
            if (!m_pAnim->IsPlaying()) RequestState(kStateBreathe);
            break;
        }
        case kStateDying:
            if (m_hurtTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t BubbleDragon::GetHitResponse(const HitInfo& hit) {
    if (m_combat.GetStateFlag()) return 0;
    // Box indexes count from 0, so 1 is the second of the two boxes set up in the constructor. A
    // hit there does not get as far as the base's answer.
    if (m_combat.m_hitByBoxIndex == kSecondDefenceBox) return kBlocked;
    return Enemy::GetHitResponse(hit);
}

void BubbleDragon::OnDamaged(HitInfo& hit) {
    const int32_t state = GetState();
    // Kind 4 draws the dragon forward while it has forward steps left; after that it falls to the
    // branch below and drives it back like other kinds. Neither branch reverses a step already
    // under way.
    if (hit.desc.attackKind == 4 && m_canStepForward) {
        if (state != kStateStepBack) RequestState(kStateStepForward);
    } else if (state != kStateStepForward && m_canStepBack) {
        RequestState(kStateStepBack);
    }
    Enemy::OnDamaged(hit);
}
