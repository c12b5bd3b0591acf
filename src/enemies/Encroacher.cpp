/*
 * Runs a flying enemy as four states on top of Enemy: OnStateEnter sets up animation, sound and
 * combat masks, and OnStateUpdate moves it or tests for the next state. Drift leads to a charge
 * and the charge back to drift, while a hidden start passes through a blinking appearance into the
 * same loop. No body is made, so CreateCharacter adds neither crush state nor death sensor.
 */
#include "enemies/Encroacher.h"

#include <cmath>

#include "enemies/EightWayDrift.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpawnDrop = 0.5f;
constexpr float kDepth = -4.5f;
}  // namespace

float Encroacher::QuantiseAxis(float v) {
    // The test is strict, so exactly 0.5 already counts as a full step: (0.9, 0.4) gives (1, 0)
    // and (0.5, -0.7) gives (1, -1).
    if (std::fabs(v) < 0.5f) return 0.0f;
    return v < 0.0f ? -1.0f : 1.0f;
}

Encroacher::Encroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("Encroacher", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateDrift);
    AddWorldAnim(kBank, kDepth);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    SetPosition(position - qzVec3(0.0f, kSpawnDrop, 0.0f));
    FaceNearestPlayer(0.0f);
    m_enemyFlags |= kFlagNoCrushState | kFlagIgnoreDeathAreas;
    CreateCharacter();
    m_armed = false;
    m_blinkTimer = 0.0f;
    if (spawnPoint && spawnPoint->GetProperty("HORNJUMP")) m_stateMachine.RequestState(kStateHidden);
}

// The silhouette is a member listed without ownership, and members die before Enemy's destructor
// runs, so it has to leave the component list here.
Encroacher::~Encroacher() { RemoveComponent(&m_silhouette); }

void Encroacher::OnStateEnter() {
    switch (GetState()) {
        case kStateDrift:
            m_pAnim->Play("idle", -1, 1.0f);
            m_turnTimer = 0.0f;
            break;
        case kStateCharge:
            DirectionToNearestPlayer(m_chargeDirection);
            m_pAnim->Play("attack", 1, 1.0f, true);
            m_sound.Play(0, IsJapaneseText() ? kSoundChargeJapanese : kSoundCharge);
            FaceNearestPlayer(0.0f);
            break;
        case kStateHidden:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(false);
            // Attack and defence stay off through both hiding and appearing; OnStateUpdate turns
            // them on again when the blinking ends.
            m_combat.SetAttackActive(false);
            m_combat.SetDefenseMask(0);
            break;
        case kStateAppear:
            Player::FaceTowardX(this);
            m_sound.Play(0, kSoundAppear);
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(true);
            m_combat.SetAttackActive(false);
            m_combat.SetDefenseMask(0);
            m_blinkTimer = kBlinkPeriod;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void Encroacher::Drift() {
    const float dt = m_frameDt;
    // The request does not return, so the drift step below still runs in this frame.
    if (PlayerUtil::GetDistanceToNearestPlayer(GetPosition()) < kChargeDistance) {
        SetTargetPlayer(nullptr);
        RequestState(kStateCharge);
    }
    qzVec3 d;
    DirectionToNearestPlayer(d);
    const qzVec3 q(QuantiseAxis(d.x), QuantiseAxis(d.y), 0.0f);
    UpdateDriftDirection(m_driftDirection, m_turnTimer, q, dt, kTurnDelay, kDiagonalLimit);
    const float vx = m_driftDirection.x * kDriftSpeed;
    // The axes are not normalised: a diagonal moves at 3 on each axis, about 4.24 overall.
    Move(qzVec3(vx, m_driftDirection.y * kDriftSpeed, 0.0f));
    if (vx < 0.0f) FaceLeft();
    else if (vx > 0.0f) FaceRight();
}

void Encroacher::WatchHidden() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const float left = camera->GetTarget().x - camera->GetViewWidth() * 0.5f;
    qzVec3 p;
    NearestPlayerPosition(p);
    // Arming latches. With the camera at x 100 and a view 40 wide, the left edge is 80: a player
    // must first be at 92.8 or less, then reach 96. One who starts further right triggers nothing
    // until he has gone back.
    if (p.x <= left + kArmInset) m_armed = true;
    if (m_armed && p.x >= left + kTriggerInset) RequestState(kStateAppear);
}

void Encroacher::OnStateUpdate() {
    switch (GetState()) {
        case kStateDrift: Drift(); break;
        case kStateCharge:
            // The speed is 3.0 * 3.5 = 10.5, and the end of the attack animation, not a distance,
            // stops the charge.
            Move(m_chargeDirection * (kDriftSpeed * kChargeFactor));
            if (!m_pAnim->IsPlaying()) RequestState(kStateDrift);
            break;
        case kStateHidden: WatchHidden(); break;
        case kStateAppear:
            m_blinkTimer -= m_frameDt;
            if (m_blinkTimer <= 0.0f) {
                m_blinkTimer = kBlinkPeriod;
                m_pAnim->SetVisible(!m_pAnim->m_visible);
            }
            if (m_stateMachine.GetStateTime() > kAppearTime) {
                // Blinking may stop on an invisible frame, so the sprite is forced visible.
                m_pAnim->SetVisible(true);
                m_combat.SetAttackActive(true);
                m_combat.SetDefenseMask(2);
                RequestState(kStateDrift);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
