// The alchemist's burst jump: the burst start (72), the jet (74) and the glide (75), and the momentum that the
// jet leaves to the jump (6) and the fall (4), which also give the air throws back.
#include <algorithm>
#include <cmath>

#include "combat/HitInfo.h"
#include "heroes/PlagueOstrel.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr float kBurstStartTime = 1.0f / 30.0f;
constexpr float kJetTime = 0.2f, kJetRampTime = 0.15f, kJetGravity = -128.0f, kJetRise = 29.0f;
constexpr float kMomentumDecay = 45.0f;      // per second
constexpr float kJumpDropMomentum = 5.0f;    // a faced jump keeps only a momentum above this
constexpr float kGlideFallCap = -4.0f;
constexpr float kAirThrowsBackTime = 0.2f;
constexpr float kKeepGlideMomentumTime = 0.2f;
constexpr uint32_t kFlagsBurstStart = 0x40401080, kFlagsJet = 0x60400480, kFlagsGlide = 0x4104f0;
constexpr uint32_t kFlagKeepsMomentum = 1u << 29, kFlagNoMomentum = 1u << 16;
constexpr uint8_t kWallLeft = 1u << 2, kWallRight = 1u << 3;
constexpr int32_t kSoundBurst = 200;

HitDesc BurstJetHit() { return HitRow(1.0f, 20.0f, 1.0f, 1.0f, 1, 0, 0.13333334f, 0.5f, 0); }

float TowardZero(float value, float step) {
    if (value > 0.0f) return std::max(0.0f, value - step);
    return std::min(0.0f, value + step);
}
}  // namespace

void PlagueOstrel::ResetBurstPower() {
    m_burstPower = IsCodeActive(kCodeStrongBurst) ? 30.0f : 20.0f;
    if (IsCodeActive(kCodeDoubleBurst)) m_burstPower *= 2.0f;
}

bool PlagueOstrel::IsFacingMomentum() const {
    return (m_burstSpeed > 0.0f && IsFacingRight()) || (m_burstSpeed < 0.0f && IsFacingLeft());
}

bool PlagueOstrel::IsWallAhead(float direction) const {
    if (!m_pPhysics || direction == 0.0f) return false;
    return (m_pPhysics->m_touchingFlags & (direction > 0.0f ? kWallRight : kWallLeft)) != 0;
}

void PlagueOstrel::UpdateBurstMotion(bool rampGravity, bool horizontal, float dt) {
    if (rampGravity) {
        m_burstRampTime += dt;
        SetGravityY(kJetGravity * std::clamp(m_burstRampTime / kJetRampTime, 0.0f, 1.0f));
        if (m_burstHoldTimer > 0.0f) return;
    }
    if (!horizontal || m_burstSpeed == 0.0f) return;
    if (IsWallAhead(m_burstSpeed) && m_armour != kArmourGoo) {
        m_burstSpeed = 0.0f;
        if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
    }
    if (m_burstSpeed == 0.0f) {
        m_stateFlags |= kFlagNoMomentum;
    } else {
        m_stateFlags &= ~kFlagNoMomentum;
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
    }
}

void PlagueOstrel::EnterBurstState(int32_t state) {
    switch (state) {
        case kStateBurstStart:
            m_burstKind = EquippedKind(3);
            m_stateFlags = kFlagsBurstStart;
            PlayAnim("burstJet", 1, 1.0f, true);
            SetGravityY(0.0f);
            m_burstRampTime = 0.0f;
            SetVelocity(qzVec3());
            m_burstSpeed = m_iceBallTimer = m_burstHoldTimer = m_gooBounceWindow = 0.0f;
            m_gooBounceCount = 0;
            if (m_burstKind != kBurstFloat && m_burstKind != kBurstSpin) PlaySound(kSoundBurst);
            break;
        case kStateBurst: {
            m_stateFlags = kFlagsJet;
            SetupAttackShape(BurstJetHit(), false);
            ResetExternalVelocity();
            const bool spinning = m_burstKind == kBurstSpin || m_burstKind == kBurstGoo;
            PlayAnim(spinning ? "burstJet2" : "burstJet", spinning ? -1 : 1, 1.0f, true);
            if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
            m_glowPulseTimer = 1.0f / 60.0f;
            m_gooFloorBounced = 0;
            m_gooBounceWindow = 0.0f;
            if (m_speedBoost > 0.0f) m_speedBoost = 1.0f;
            if (IsLeftHeld()) {
                m_burstSpeed = -m_burstPower;
                FaceLeft();
            } else if (IsRightHeld()) {
                m_burstSpeed = m_burstPower;
                FaceRight();
            } else {
                m_burstSpeed = (m_surfaceFlags & 0x8) ? m_burstPower * (IsFacingRight() ? 1.0f : -1.0f) : 0.0f;
            }
            SetVelocityY(kJetRise);
            break;
        }
        case kStateGlide:
            PlayAnim("fall", -1, 1.0f, true);
            m_stateFlags = kFlagsGlide;
            SetGravityY(m_gravity);
            m_runSpeed = 0.0f;
            break;
        case kStateFall:
            if (m_burstSpeed != 0.0f) {
                m_stateFlags &= ~kFlagNoMomentum;
                m_stateFlags |= kFlagKeepsMomentum;
            }
            break;
        case kStateJump:
            m_airThrowCount = 0;
            m_stateFlags |= kFlagKeepsMomentum;
            break;
        default: break;
    }
}

void PlagueOstrel::UpdateFallMomentum(float dt) {
    UpdateBurstMotion(false, true, dt);
    const float backAfter = IsCodeActive(168) ? 0.0f : IsCodeActive(167) ? 0.05f : kAirThrowsBackTime;
    if (GetTimeInState() > backAfter) m_airThrowCount = 0;
    if (m_burstHoldTimer > 0.0f) m_burstHoldTimer -= dt;
    if (m_burstSpeed != 0.0f && !IsFacingMomentum()) m_burstSpeed = TowardZero(m_burstSpeed, kMomentumDecay * dt);
    if (m_burstSpeed == 0.0f) m_stateFlags |= kFlagNoMomentum;
}

void PlagueOstrel::UpdateJumpMomentum(float dt) {
    if (m_burstSpeed != 0.0f) {
        if (IsWallAhead(m_burstSpeed) && m_armour != kArmourGoo) {
            m_burstSpeed = 0.0f;
            if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
        } else {
            m_stateFlags &= ~kFlagNoMomentum;
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
        }
    }
    if (m_burstSpeed != 0.0f) {
        if (!IsFacingMomentum()) m_burstSpeed = TowardZero(m_burstSpeed, kMomentumDecay * dt);
        else if (std::fabs(m_burstSpeed) <= kJumpDropMomentum) m_burstSpeed = 0.0f;
    }
    if (m_burstSpeed == 0.0f) m_stateFlags |= kFlagNoMomentum;
}

// Answers whether the state was one of the burst's own; the fall and the jump also run the base's update.
bool PlagueOstrel::UpdateBurstState(int32_t state, float dt) {
    switch (state) {
        case kStateBurstStart:
            if (GetTimeInState() > kBurstStartTime) RequestState(kStateBurst);
            return true;
        case kStateBurst:
            UpdateBurstMotion(true, false, dt);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
            if (IsGrounded() && GetTimeInState() > kJetRampTime) UpdateRunInput();
            if (GetTimeInState() >= kJetTime) {
                m_stateFlags |= kStateFlagCancel;
                const int32_t next = m_burstKind == kBurstFloat ? int32_t(kStateGlide) : int32_t(kStateFall);
                if (!m_stateMachine.m_requestPending) RequestState(next);
            }
            return true;
        case kStateGlide:
            if (!InputOn()) {
                m_burstKind = 0;
                RequestState(kStateFall);
            } else {
                m_chargeTimer = 0.0f;
                if (GetTimeInState() > kKeepGlideMomentumTime) {
                    m_burstSpeed = TowardZero(m_burstSpeed, kMomentumDecay * dt);
                    if (std::fabs(m_burstSpeed) < m_tuning[0]) {
                        m_burstSpeed = 0.0f;
                        m_stateFlags |= kFlagNoMomentum;
                    }
                }
                if (GetVelocity().y < kGlideFallCap) SetVelocityY(kGlideFallCap);
                if (IsDownHeld()) {
                    m_burstKind = 0;
                    RequestState(kStateFall);
                } else if (IsGrounded()) {
                    UpdateRunInput();
                }
            }
            UpdateFallMomentum(dt);  // and the fall's own update, which the call above made
            return true;
        case kStateFall:
            UpdateFallMomentum(dt);
            return false;
        case kStateJump:
            UpdateJumpMomentum(dt);
            return false;
        default: return false;
    }
}
