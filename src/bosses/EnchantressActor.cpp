/*
 * Runs the enchantress as a scripted figure through one state machine. Entering a state picks her
 * animation and sets the flight targets and shot counters; each update then moves her by two
 * tweens, one for each axis, and tests whether the state is over. A volley runs intro, charge and
 * one entry of the shot state for each shot, then falls back to idle. The balls are hung on the
 * environment's root entity, not on her. When the sprite or ball bank is absent her states still
 * run, and just the parts that need it are dropped.
 */
#include "bosses/EnchantressActor.h"

#include <cmath>

#include "bosses/EnchantressEnergyBall.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "save/BodySwap.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzAssert.h"
#include "qzRenderPass.h"
#include "qzSoundEmitter.h"
#include "qzWorldManager.h"

namespace {
constexpr float kActorPi = 3.14159265f;
constexpr uint32_t kActorQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kActorSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
constexpr float kActorDepth = 2.0f;
constexpr float kActorHomeLegTime = 1.5f;
// The spread has two uses: the angle in radians between neighbouring balls of a fan, and the turn
// of the aim from one fan to the next.
constexpr float kActorShotSpeed = 30.0f, kActorShotSpread = 0.1f;
constexpr int32_t kActorSoundFire = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_FIRE");
constexpr int32_t kActorSoundExplode = NamedSoundEvents::Id("EFFECT_EXPLODE_LARGE");
constexpr int32_t kActorShatterEffect = 13;  // "effects/explosionPurple.anb" "break"
// Armed though it never reaches anything: she has no team.
const HitDesc kActorHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 2.0f, 0, nullptr, 0.0f};

// The value runs from 0 to 1 and is the share of the leg flown. UpdateHover applies it to whatever
// m_legFrom and m_legTo hold at that moment, so a target can be moved without touching the tween.
void StartLeg(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

const char* EnchantressActor::BankFor(int32_t gameState) {
    return gameState == GAMESTATE_SEPIA_DEATH ? kSepiaBank : BodySwap::GetAnimBankPath(0, kBankRow);
}

EnchantressActor::EnchantressActor(qzEnv* env, const qzVec3& position)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_legFrom(position), m_legTo(position),
      m_bobCentre(position), m_home(position) {
    m_objectType = kObjectType;
    m_transform.m_position = position;
    m_cullMode = 0;
    // Time is put at the full one-second length, so both legs count as flown until UpdateHover
    // starts real ones.
    for (qzTween* tween : {&m_legTweenX, &m_legTweenY}) {
        StartLeg(*tween, qzTween::kLinear, 1.0f);
        tween->m_t = 1.0f;
    }
    // Components that are members go in with false, those made with new go in with true.
    AddComponent(&m_stateMachine, false);
    const char* bank = BankFor(qzWorldManager::s_currentState);
    // Combat and silhouette both need the animation, so they are added only along with it. Without
    // the bank m_anim stays null, and the methods below test for that.
    if (bank && qzFileReader::IsInData(bank)) {
        m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_anim->SetAnb(bank);
        m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kActorDepth));
        m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_anim, true);
        m_combat.Init(env, m_anim, 1.0f, 0, 0);
        m_combat.SetAttack(kActorHit);
        AddComponent(&m_combat, false);
        m_silhouette.m_pEntity = this;
        m_silhouette.m_pAnim = m_anim;
        AddComponent(&m_silhouette, false);
    } else {
        qzLog("EnchantressActor: no bank \"%s\"; she is not shown\n", bank ? bank : "");
    }
    m_sound = new qzSoundEmitter();
    AddComponent(m_sound, true);
    m_stateMachine.RequestState(kStateIdle);
}

// Members are destroyed before the qzEntity base, so the member components leave its list here
// while they still exist. The test mirrors the constructor, which adds two of them only with an
// animation.
EnchantressActor::~EnchantressActor() {
    if (m_anim) {
        RemoveComponent(&m_silhouette);
        RemoveComponent(&m_combat);
    }
    RemoveComponent(&m_stateMachine);
}

void EnchantressActor::Play(const char* sequence, int32_t loops, float speed, bool restart) {
    if (m_anim) m_anim->Play(sequence, loops, speed, restart);
}

// No animation counts as finished, so a volley without a sprite still passes through its states,
// counts its five shots down and ends in idle.
bool EnchantressActor::AnimLooped() const { return !m_anim || m_anim->GetLoopsLeft() == 0; }

void EnchantressActor::Shake(float intensity, float duration) {
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

void EnchantressActor::OnStateEnter() {
    switch (GetState()) {
        case kStateIdle:
            if (m_anim) m_anim->m_visible = true;
            Play("idle", -1, 1.0f);
            m_restartMove = true;
            m_moveMode = 0;
            break;
        case kStateFlyOff:
            // The climb takes 2 s and the sideways leg 1.5 s, which is why the update waits for
            // the Y tween. When the X leg ends it starts again from its own target, so she goes
            // straight up for the last half second.
            m_hoverTimes[0] = 1.5f;
            m_hoverTimes[1] = 2.0f;
            m_moveMode = 1;
            m_restartMove = true;
            m_legTo = GetPosition() + qzVec3(12.8f, 20.8f, 0.0f);
            break;
        case kStateShotIntro:
            Play("energyShotIntro", 1, 1.0f);
            m_shotsLeft = kVolleyShots;
            Shake(2.0f, 0.1f);
            m_shotAngle = 0.0f;
            break;
        case kStateCharge:
            Play("energyChargeShotLoop", -1, 1.0f);
            Shake(4.0f, 0.3f);
            break;
        case kStateShot:
            PlayCombatSound(m_sound, kActorSoundFire);
            Shake(7.0f, 0.3f);
            Play("energyShotDownAngle", 1, m_stateMachine.GetPreviousState() == kStateShot ? 2.0f : 1.0f);
            break;
        case kStateShatter: Play("jewelShatterIntro", -1, 2.0f); break;
        case kStateLaugh: Play("laugh", -1, 1.0f); break;
        default: break;
    }
}

void EnchantressActor::OnStateUpdate() {
    const int32_t state = GetState();
    switch (state) {
        case kStateIdle:
        case kStateLaugh: UpdateHover(); break;
        case kStateFlyOff:
            UpdateHover();
            if (m_legTweenY.IsDone()) m_stateMachine.RequestState(kStateGone);
            break;
        case kStateShotIntro:
            UpdateHover();
            if (AnimLooped()) m_stateMachine.RequestState(kStateCharge);
            break;
        case kStateCharge:
            UpdateHover();
            if (m_stateMachine.GetStateTime() > 0.3f) m_stateMachine.RequestState(kStateShot);
            break;
        case kStateShot:
            UpdateHover();
            FireShotFrame();
            if (AnimLooped()) {
                --m_shotsLeft;
                // The next shot re-enters this state at double speed.
                m_stateMachine.RequestState(m_shotsLeft > 0 ? kStateShot : kStateIdle);
            }
            break;
        case kStateShatter:
            // This state does not call UpdateHover, so both rings open around the same point. The
            // first ring is turned by half of the 45 degree step, which puts the second ring's
            // balls in its gaps; the two also bend in opposite directions.
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) {
                Play("exit", 1, 1.0f);
                ShatterRing(kActorPi / 8.0f, 25.0f, -1.0f);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.7f)) {
                // A missing effect bank skips the picture alone; the sound below still plays.
                if (qzFileReader::IsInData(AnimEffect::kKinds[kActorShatterEffect].bank)) {
                    qzEntity::AddChild(m_env->GetRootEntity(),
                                       AnimEffect::AnimEffectOfKind(m_env, GetPosition(), kActorShatterEffect));
                }
                PlayCombatSound(m_sound, kActorSoundExplode);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.78f)) ShatterRing(0.0f, 30.0f, 1.0f);
            break;
        default: break;
    }
}

bool EnchantressActor::CanFire() {
    if (qzFileReader::IsInData(EnchantressEnergyBall::kBank)) return true;
    if (!m_noBallBankLogged) qzLog("EnchantressActor: no bank \"%s\"; she fires nothing\n", EnchantressEnergyBall::kBank);
    m_noBallBankLogged = true;
    return false;
}

// Angles count counterclockwise from straight up: with no offset, k = 0 flies up (0, 1) and k = 2
// flies left (-1, 0). The pull points 45 degrees clockwise of the flight direction, so a sign of 1
// speeds a ball up and bends it clockwise, while -1 slows it and bends it the other way.
void EnchantressActor::ShatterRing(float angleOffset, float speed, float accelerationSign) {
    if (!CanFire()) return;
    const qzVec3 at(GetPosition().x, GetPosition().y, 0.0f);
    for (int32_t k = 0; k < 8; ++k) {
        const float t = angleOffset + float(k) * kActorPi / 4.0f;
        const qzVec3 dir(std::sin(-t), std::cos(-t), 0.0f);
        const qzVec3 pull(std::sin(kActorPi / 4.0f - t), std::cos(kActorPi / 4.0f - t), 0.0f);
        auto* ball = new EnchantressEnergyBall(m_env, at + dir * 2.0f, dir * speed, pull * (40.0f * accelerationSign));
        ball->m_armed = 0;
        ball->m_combat.SetAttackMask(0);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
    }
}

void EnchantressActor::FireShotFrame() {
    if (!m_anim) return;
    // Once per entry of a shot frame, however long the frame shows.
    const int32_t frame = int32_t(m_anim->GetFrameIndex());
    // A repeated shot restarts the same sequence, so its first frame can equal the one remembered
    // from the shot before. The frame count lets the first update of the state through in that
    // case.
    if (frame == m_shotFrame && m_stateMachine.m_framesInState > 0) return;
    m_shotFrame = frame;
    float value = 0.0f;
    // The "shoot" point marks a firing frame and its value carries the aim in radians. A point at
    // (0, 0) is read as no shot on this frame.
    const qzVec3 point = m_anim->GetPropertyPointValue("shoot", &value);
    if (point.x == 0.0f && point.y == 0.0f) return;
    // In the armory's ending she steps right with each shot, aiming across it.
    const bool armory = qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_ARMORY;
    if (armory) {
        // Taking about 2.17 rad off the value turns the fan some 124 degrees clockwise. The step
        // adds to m_legTo.x itself, so steps add up even when the last one is unfinished, and it
        // comes before CanFire, so she moves without balls too.
        value -= kActorPi / 2.0f + 0.6f;
        m_legFrom.x = GetPosition().x;
        StartLeg(m_legTweenX, kActorQuadInOut, 0.3f);
        m_legTo.x += 1.6f;
    }
    if (!CanFire()) return;
    const float a = m_shotAngle + value;
    const qzVec3 offset = m_anim->m_localOffset;
    const qzVec3 origin(GetPosition().x + offset.x + point.x, GetPosition().y + offset.y + point.y, 0.0f);
    int32_t i = 0;
    // With a = 0 the fan flies at 0, 0.1 and -0.1 rad from straight up. The order matters: index
    // 1, the ball on the clockwise side, is the one made friendly in the armory.
    for (float t : {-a, kActorShotSpread - a, -a - kActorShotSpread}) {
        auto* ball = new EnchantressEnergyBall(m_env, origin, qzVec3(std::sin(t), std::cos(t), 0.0f) * kActorShotSpeed,
                                               qzVec3());
        if (armory && i == 1) ball->MakeFriendly();
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        ++i;
    }
    // Each fan turns the next one 0.1 rad counterclockwise; OnStateEnter sets the angle back to 0
    // when a volley begins.
    m_shotAngle += kActorShotSpread;
}

void EnchantressActor::StartLegX() {
    m_legFrom.x = GetPosition().x;
    StartLeg(m_legTweenX, kActorQuadInOut, m_moveMode == 1 ? m_hoverTimes[0] : kActorHomeLegTime);
}

// The fly-off keeps the target set on entering the state. Hovering swings about m_bobCentre
// instead: with a centre of 10 and a height of 0.8 the legs end at 9.2, 10.8, 9.2 and so on.
void EnchantressActor::StartLegY() {
    m_legFrom.y = GetPosition().y;
    if (m_moveMode == 1) {
        StartLeg(m_legTweenY, kActorQuadInOut, m_hoverTimes[1]);
        return;
    }
    m_legTo.y = m_bobCentre.y + (m_bobUp ? m_bobHeight : -m_bobHeight);
    StartLeg(m_legTweenY, kActorSineInOut, m_bobTime);
    m_bobUp = !m_bobUp;
}

// After a restart the bob centre is wherever she is now, and it must be set before StartLegY reads
// it. Finished legs are renewed before the advance, so she never idles between two. Depth has no
// tween of its own and follows the X leg's value.
void EnchantressActor::UpdateHover() {
    m_legFrom.z = GetPosition().z;
    if (m_restartMove) {
        m_bobCentre = GetPosition();
        m_bobUp = false;
        StartLegX();
        StartLegY();
        m_restartMove = false;
    }
    if (m_legTweenX.IsDone()) StartLegX();
    if (m_legTweenY.IsDone()) StartLegY();
    m_legTweenX.Advance(m_frameDt);
    m_legTweenY.Advance(m_frameDt);
    const float x = m_legTweenX.m_value, y = m_legTweenY.m_value;
    SetPosition(qzVec3(m_legFrom.x + (m_legTo.x - m_legFrom.x) * x, m_legFrom.y + (m_legTo.y - m_legFrom.y) * y,
                       m_legFrom.z + (m_legTo.z - m_legFrom.z) * x));
    UpdateFacingAnim();
}

// Nothing changes within 0.1 of home, which keeps the two sequences from flickering there. Facing
// right with home at 10, she plays "idleBackward" at 9.8, keeps it at 9.95 and returns to "idle"
// at 10.2.
void EnchantressActor::UpdateFacingAnim() {
    if (!m_anim) return;
    const float x = GetPosition().x, home = m_home.x;
    if (std::fabs(x - home) <= 0.1f) return;
    const bool right = m_transform.m_scale.x > 0.0f;
    if (m_anim->IsSequence("idle") && ((right && x < home) || (!right && x > home))) {
        m_anim->Play("idleBackward", -1, 1.0f);
    } else if (m_anim->IsSequence("idleBackward") && ((!right && x <= home) || (right && x >= home))) {
        m_anim->Play("idle", -1, 1.0f);
    }
}
