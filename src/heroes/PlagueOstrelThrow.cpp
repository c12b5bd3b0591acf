// The alchemist's bomb throw: the three throw states (standing, air, ladder), the bomb assembled from the
// equipped casing, powder and fuse, the live-bomb limits and the remote fuse's detonation.
#include <cmath>

#include "heroes/PlagueBomb.h"
#include "heroes/PlagueOstrel.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
constexpr float kHeldAttackGuard = 0.4f;  // a press this long after the last hold is the hold's release
constexpr uint8_t kMaxAirThrows = 3, kThrowsBeforeEnd = 3;
constexpr uint32_t kFlagsStandingThrow = 0x2c00084, kFlagsAirThrow = 0x20c00080, kFlagsLadderThrow = 0x500080;
constexpr uint32_t kFlagOnLadder = 1u << 20;
constexpr int32_t kSoundThrow = 302, kSoundLadderThrow = 296, kSoundRemoteDetonate = 571;
constexpr int32_t kJumpBufferFrames = 5;
constexpr float kThrowGravity = -40.0f;
constexpr float kOrbitAngle = 1.3089969f;  // 75 degrees
constexpr float kDropSideOffset = 0.8f;

// The live-bomb limit by powder kind: black, cascade, cluster, component, sparkler, tracer.
constexpr int32_t kPowderLimits[6] = {3, 1, 1, 3, 2, 2};
constexpr int32_t kDefaultLimit = 3;
// The part table's casings, fuses and powders, six rows each.
constexpr uint32_t kFirstCasingRow = 0, kFirstFuseRow = 6, kFirstPowderRow = 12, kGroupRows = 6;

// The launch of each casing kind: velocity on the ground and in the air (x along the facing).
struct Launch {
    float groundX, groundY, airX, airY;
};
constexpr Launch kLaunches[6] = {{15.0f, 7.0f, 28.2f, -28.0f}, {16.0f, -8.0f, 12.0f, -22.0f},
                                 {9.5f, 26.0f, 9.5f, 26.0f},   {0.0f, 0.0f, 0.0f, 0.0f},
                                 {8.0f, 1.0f, 3.0f, 4.0f},     {42.0f, 0.0f, 42.0f, -36.0f}};
enum Casing : int32_t { kCasingLob = 2, kCasingOrbit = 3, kCasingDrop = 4, kCasingWire = 5 };

}  // namespace

void PlagueOstrel::CountItemUsed(bool bomb) {
    if (!SessionManager::Exists()) return;
    SessionManager* session = SessionManager::Get();
    ++session->m_itemUseCount;
    if (bomb) ++session->m_stageBombCount;
}

float PlagueOstrel::GetChallengeSpeedFactor() const {
    if (IsCodeActive(168)) return 3.0f;  // byte 21 bit 0
    if (IsCodeActive(167)) return 2.0f;  // byte 20 bit 7
    return 1.0f;
}

int32_t PlagueOstrel::EquippedKind(uint32_t word) {
    const uint32_t item = PlayerSave::ActiveSlot().rPlayerEquipment[word];
    int32_t kind = 0;
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (uint32_t(row.m_itemType) == item) kind = row.m_kind;
    }
    return kind;
}

// A random kind among the owned rows of the six from firstRow; the given kind when none is owned.
int32_t PlagueOstrel::OwnedKind(uint32_t firstRow, int32_t kind) {
    int32_t owned[kGroupRows];
    uint32_t count = 0;
    for (uint32_t row = firstRow; row < firstRow + kGroupRows; ++row) {
        const BombPartRow& part = PlagueBombManager::kBombPartTable[row];
        if (PlagueBombManager::HasPart(part.m_itemType, PlayerSave::ActiveSlot())) owned[count++] = part.m_kind;
    }
    return count > 0 ? owned[qzRandomInt() % count] : kind;
}

int32_t PlagueOstrel::BombLimit(int32_t powderKind) const {
    if (m_armour == kArmourPandemonium) return kDefaultLimit;
    return powderKind >= 0 && powderKind < 6 ? kPowderLimits[powderKind] : kDefaultLimit;
}

bool PlagueOstrel::GetRemoteLimitReached() const {
    if (m_bombManager.m_bRemoteDetonated || EquippedKind(2) != PlagueBombManager::kFuseRemote) return false;
    const int32_t powder = EquippedKind(1);
    return powder != PlagueBombManager::kPowderComponent && m_bombManager.CountBombsOfPowder(powder) >= BombLimit(powder);
}

void PlagueOstrel::StartAttack() {
    // A press that comes while the last hold is still on is that hold's release, not a throw, unless the challenge
    // that keeps the held time runs.
    const bool relicHeld = m_relicInputType == 0 && IsRelicHeld();
    const bool holding = InputOn() && m_chargeHeld >= kHeldAttackGuard && (IsButtonBHeld() || relicHeld);
    if (holding && !IsCodeActive(kCodeKeepCharge)) return;
    if (m_stateFlags & kFlagOnLadder) {
        m_stateMachine.RequestState(kStateLadderThrow);
    } else if (IsGrounded()) {
        m_stateMachine.RequestState(kStateStandingThrow);
    } else if (m_airThrowCount < kMaxAirThrows) {
        m_stateMachine.RequestState(kStateAirThrow);
    }
}

void PlagueOstrel::TurnTowardHeldDirection() {
    if (IsLeftHeld() && IsFacingRight()) FaceLeft();
    else if (IsRightHeld() && IsFacingLeft()) FaceRight();
}

void PlagueOstrel::EnterThrow(int32_t state) {
    const float speed = GetChallengeSpeedFactor();
    if (!IsCodeActive(kCodeKeepCharge)) m_chargeTimer = 0.0f;
    m_bombReleased = 0;
    if (state == kStateLadderThrow) {
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
        m_runSpeed = 0.0f;
        m_stateFlags = kFlagsLadderThrow;
        PlayAnim("throwLadder", 1, speed, true);
        PlaySound(kSoundLadderThrow);
        return;
    }
    TurnTowardHeldDirection();
    const bool detonate = GetRemoteLimitReached();
    if (state == kStateStandingThrow) {
        ++m_groundThrowCount;
        m_stateFlags = kFlagsStandingThrow;
        const char* sequence = detonate                                ? "remoteDetonate"
                               : m_groundThrowCount >= kThrowsBeforeEnd ? "throwStandingEnd"
                                                                        : "throwStanding";
        PlayAnim(sequence, 1, speed, true);
        PlaySound(detonate ? kSoundRemoteDetonate : kSoundThrow);
        return;
    }
    // The air throw carries the last move on, slowed, and the first one halts the fall.
    m_stateFlags = kFlagsAirThrow;
    PlayAnim(detonate ? "remoteDetonateAir" : "throwAir", 1, speed, true);
    PlaySound(detonate ? kSoundRemoteDetonate : kSoundThrow);
    m_runSpeed = m_prevMove.x * (m_airThrowCount == 0 ? 0.7f : 0.6f);
    if (m_burstKind == kBurstFloat) {
        SetGravityY(0.0f);
    } else if (m_stateMachine.m_prevState != kStateAirThrow && m_airThrowCount == 0) {
        SetVelocityY(0.0f);
        SetGravityY(0.0f);
        if (IsLeftHeld()) FaceLeft();
        else if (IsRightHeld()) FaceRight();
    }
    ++m_airThrowCount;
}

void PlagueOstrel::UpdateThrow(int32_t state, float dt) {
    qzAnimComponent* anim = m_pAnim;
    if (!anim) return;
    const float frameTime = m_stateMachine.m_lastDt;
    const uint8_t count = state == kStateAirThrow ? m_airThrowCount : m_groundThrowCount;
    if (state != kStateLadderThrow && anim->GetPropertyBool("cancel") && count < kThrowsBeforeEnd) {
        m_stateFlags |= kStateFlagCancel;
    }
    if (!m_bombReleased && anim->IsPlaying()) {
        const qzVec3 marker = anim->GetPropertyPoint("throw");
        if (!(marker == qzVec3())) {
            m_bombReleased = 1;
            ThrowBomb(marker, state == kStateAirThrow ? 1 : 0);
            if (m_armour == kArmourGoo && state != kStateLadderThrow) UpdateGooSparkles();
            if (state == kStateAirThrow) {
                SetVelocityY(m_burstKind == kBurstFloat ? 4.0f : 8.0f);
                if (anim->GetSpeed() > 1.0f) SetVelocityY(5.0f);
                SetGravityY(kThrowGravity);
            }
        }
    }
    if (state != kStateLadderThrow && anim->GetPropertyBool("buffer") && m_jumpBuffer > 0) {
        m_jumpBuffer = kJumpBufferFrames;
    }
    switch (state) {
        case kStateStandingThrow:
            if (IsGrounded()) ApplyConveyorSpeed(23.0f * frameTime);
            if (Finished(anim)) RequestState(kStateIdle);
            break;
        case kStateAirThrow:
            if (m_bombReleased) DecayConveyorSpeed(20.8f * frameTime);
            if (m_burstKind == kBurstFloat && GetVelocity().y < -4.0f) SetVelocityY(-4.0f);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            DropIceBalls(dt);
            if (Finished(anim)) {
                m_burstSpeed = m_runSpeed;
                RequestState(m_burstKind == kBurstFloat ? int32_t(kStateGlide) : int32_t(kStateFall));
            }
            break;
        case kStateLadderThrow:
            if (!m_pLadder) RequestState(kStateFall);
            else if (Finished(anim)) RequestState(kStateLadder);
            break;
        default: break;
    }
}

PlagueBomb* PlagueOstrel::LaunchBomb(const qzVec3& at, const qzVec3& heroAt, const qzVec3& velocity, int32_t casing,
                                     int32_t fuse, int32_t powder, int32_t air) {
    tqEnv* env = GetGameEnv();
    auto* bomb = new PlagueBomb(env, at, heroAt, velocity, casing, fuse, powder, air, m_playerIndex);
    qzEntity::AddChild(env->GetRootEntity(), bomb);
    m_bombManager.AddBomb(bomb);
    // Just behind the hero; a bomb whose sprite sat apart from its own depth keeps that lead.
    if (bomb->m_pAnim && m_pAnim) {
        const bool apart = bomb->m_pAnim->m_localOffset.z != PlagueBomb::kBaseDepth;
        bomb->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - 1.0f + (apart ? 5.0f : 0.0f);
    }
    if (m_instantKill) bomb->m_instantKill = 1;
    return bomb;
}

void PlagueOstrel::ThrowBomb(const qzVec3& markerOffset, int32_t air) {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    const float f = IsFacingRight() ? 1.0f : -1.0f;
    qzVec3 heroAt = GetPosition();
    if (m_pPhysics) {
        heroAt = m_pPhysics->GetPosition();
        heroAt.z = 0.0f;
    }
    qzVec3 at = heroAt + m_spriteOffset + markerOffset;
    int32_t casing = EquippedKind(0);
    int32_t powder = EquippedKind(1);
    int32_t fuse = EquippedKind(2);
    // Challenge loadouts: any parts at all, or any of the parts the file owns.
    if (IsCodeActive(kCodeAnyLoadout)) {
        casing = int32_t(qzRandomInt() % 6);
        fuse = int32_t(qzRandomInt() % 6);
        powder = int32_t(qzRandomInt() % 6);
    }
    if (IsCodeActive(kCodeOwnedLoadout)) {
        casing = OwnedKind(kFirstCasingRow, casing);
        fuse = OwnedKind(kFirstFuseRow, fuse);
        powder = OwnedKind(kFirstPowderRow, powder);
    }

    // The launch by casing (any kind past the table throws as the bounce casing).
    const Launch& launch = kLaunches[casing >= 0 && casing < 6 ? casing : 0];
    qzVec3 velocity(f * (air ? launch.airX : launch.groundX), air ? launch.airY : launch.groundY, 0.0f);
    if (casing == kCasingLob) at.x -= 0.8f * f;
    if (casing == kCasingDrop) at = qzVec3(heroAt.x + kDropSideOffset * f, at.y - 0.2f, at.z);
    if (casing == kCasingWire) at.y = heroAt.y;
    if (IsCodeActive(kCodeDoubleThrow)) velocity = velocity * 2.0f;

    m_maxBombs = uint8_t(BombLimit(powder));
    const bool unlimited = IsCodeActive(kCodeUnlimitedBombs);
    const bool remote = fuse == PlagueBombManager::kFuseRemote;
    if (m_bombManager.CountBombsOfPowder(powder) >= m_maxBombs) {
        if (remote) m_bombManager.DetonateRemoteBombs();
        if (!unlimited) return;
    } else if (remote) {
        m_bombManager.DetonateRemoteBombs();
    }
    if (IsCodeActive(kCodeClusterOnly)) powder = 2;

    CountItemUsed(true);
    PlagueBomb* bomb = LaunchBomb(at, heroAt, velocity, casing, fuse, powder, air);
    if (casing == kCasingOrbit || casing == kCasingWire) qzEntityRef::Set(&bomb->m_owner, this);
    if (casing == kCasingOrbit) {
        bomb->m_orbitDirection = -f;
        bomb->m_orbitAngle = -f * kOrbitAngle;
        bomb->m_combat.m_bIgnoreHits = 0;
        bomb->m_combat.GetAttackHitInfo().desc.direction = qzVec3(f, 0.0f, 0.0f);
    }
    if (casing == kCasingDrop && (m_bombManager.CountBombsOfPowder(powder) < m_maxBombs || unlimited)) {
        // The second bomb goes the other way; it counts as an item used but not as a bomb of the stage.
        CountItemUsed(false);
        const qzVec3 other(heroAt.x - kDropSideOffset * f, at.y, at.z);
        LaunchBomb(other, heroAt, qzVec3(-velocity.x, velocity.y, velocity.z), casing, fuse, powder, air);
    }
    if (GetRemoteLimitReached()) m_bombManager.TriggerRemoteBombs();
}
