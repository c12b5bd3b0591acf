// The armoured hero's armour-8 and armour-7 attack sets, its special moves and the item throws (states 93 to
// 120). Several of these are requested only by other objects (a boss, a scene, a menu) on every player; they
// run the same way whoever asks.
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Bomb.h"
#include "combat/CombatManager.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "combat/Projectile.h"
#include "enemies/Boomerang.h"
#include "save/BodySwap.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/ShadowAfterImage.h"
#include "player/TolvinOstrel.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

// Runs the hero's states 93 to 120 through three switches that answer false outside that range.
// EnterMoveState sets the flag word, sequence, attack shape and starting motion. UpdateMoveState
// drives the move from the time in state, the sprite's frame properties and the shared
// m_pushTween, and requests the next state. ExitMoveState gives back what a move took away, such
// as gravity, wind or the attack shape. Horizontal drive is added to the body's pending move every
// frame, while vertical motion mostly uses velocity and gravity. The throw counters outlive one
// state, so that throws can chain.
bool IsNameCodeOn(uint32_t code);

namespace {
constexpr uint32_t kPushCurveOut = 16;
constexpr uint32_t kPushCurveInOut = 17;
constexpr uint32_t kPushCurveIn = 1;
constexpr uint32_t kGroundProbeMask = 0x8247;
constexpr uint32_t kGroundRayMask = 0x285;
constexpr uint32_t kFinisherTeamBit = 0x10;
constexpr uint32_t kFinisherTestBit = 0x4;
constexpr uint32_t kFlagFinisher = 0x1000;
constexpr int32_t kDaggerSparklePalette = 363;
constexpr float kBurstJetDriveTime = 1.0f;

float Facing(const Player* p) { return p->IsFacingLeft() ? -1.0f : 1.0f; }
bool Ended(const qzAnimComponent* anim) { return !anim || !anim->IsPlaying(); }

// The amount adds to what is already pending, so several calls in one frame sum up. Callers pass
// plain speeds such as 23 and do not multiply them by the frame time. Without a body the call does
// nothing.
void AddMoveX(Player* p, float x) {
    if (qzPhysicsCharacter* body = p->GetBody()) body->m_pendingMove.x += x;
}
void AddMoveY(Player* p, float y) {
    if (qzPhysicsCharacter* body = p->GetBody()) body->m_pendingMove.y += y;
}
// Looks at the side the hero faces, so a wall behind him does not count. Without a body the answer
// is false.
bool TouchingAhead(const Player* p) {
    const qzPhysicsCharacter* body = p->GetBody();
    return body && body->IsTouchingSide(p->IsFacingLeft());
}
bool TouchingCeiling(const Player* p) {
    const qzPhysicsCharacter* body = p->GetBody();
    return body && (body->m_touchingFlags & kTouching_Up) != 0;
}
// A missing environment or physics world counts as no ground, so callers that choose between idle
// and fall then pick the fall. From a point at y 5 with length 2 the ray ends at y 3.
bool RayDown(const Player* p, const qzVec3& from, float length, uint32_t mask) {
    qzEnv* env = p->GetEnv();
    if (!env || !env->m_physicsWorld) return false;
    return env->m_physicsWorld->RayCastAny(from, from - qzVec3(0.0f, length, 0.0f), mask);
}
// Raises a standing hero by a thousandth of a unit before a move that starts off the floor; an
// airborne one keeps his position.
void Lift(Player* p) {
    if (p->IsGrounded()) p->PlaceAt(p->GetPosition() + qzVec3(0.0f, 0.001f, 0.0f));
}
void Shake(Player* p, float intensity, float duration) {
    if (qzGameCamera* camera = p->GetEnv() ? p->GetEnv()->m_camera : nullptr) camera->AddShake(intensity, duration);
}
qzTexture* Palette(int32_t row) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(row, true) : nullptr;
}
// Looks at the remaining time of the x and y pushes; a push on z alone does not count.
bool ExternalPush(const Player* p) {
    const qzVec3& left = p->m_externalVelocity.m_timeLeft;
    return left.x > 0.0f || left.y > 0.0f;
}
// A thrown bomb is drawn one behind its thrower and moves on the thrower's depth.
void DrawBehind(Bomb* bomb, const Player* thrower) {
    const qzAnimComponent* anim = thrower->GetAnim();
    if (bomb->m_pAnim && anim) {
        // With a thrower at depth bias 2 the bomb gets 3, or 8 when the two stand on different z
        // depths.
        float depth = anim->m_sprite.m_depthBias + 1.0f;
        if (bomb->GetPosition().z != thrower->GetPosition().z) depth += 5.0f;
        bomb->m_pAnim->m_sprite.m_depthBias = depth;
    }
    // The move onto the thrower's depth must come after the comparison above. Done first, it would
    // make both z values equal and the extra 5 could not apply.
    const qzVec3 placed = bomb->GetPosition();
    bomb->SetPosition(qzVec3(placed.x, placed.y, thrower->GetPosition().z));
}
// This also takes gravity away, so a state that uses it hangs in place until something sets
// gravity again. For the dash, the drink, the daggers and the shadow toggle, ExitMoveState does
// that.
void ZeroMotion(Player* p) {
    p->SetVelocity(qzVec3());
    p->SetGravityY(0.0f);
}
// Returns a copy, so a caller may read or change it without touching the shared table. There is no
// bounds check: the row must be 0 to 18, because kHitDescCount is 19.
HitDesc Row(int32_t row) { return TolvinOstrel::kHitDescs[row]; }
constexpr uint32_t kHeroBankRow = 0;
const char* BankPath(int32_t playerIndex, uint32_t row) {
    return BodySwap::GetAnimBankPath(static_cast<uint32_t>(playerIndex), row);
}
}  // namespace

// The tween runs from 0 to 1, so m_value is the finished share of the move. Most users turn it
// into a fading speed with (1 - value) * speed: at 0.25 a drive of 18 is down to 13.5. One tween
// serves all these states, and the last call before the update wins.
void TolvinOstrel::StartPushTween(uint32_t curve, float duration) {
    m_pushTween.m_start = 0.0f;
    m_pushTween.m_change = 1.0f;
    m_pushTween.Init(curve, duration);
}

bool TolvinOstrel::PredictFinisher(const qzBox& box) {
    // Needs the attack shape in place, so callers run SetupAttackShape first. Without an
    // environment, combat manager or shape the answer is false, and the ordinary version of the
    // move follows.
    tqEnv* env = GetGameEnv();
    CombatManager* manager = env ? env->m_pCombatManager : nullptr;
    if (!manager || !m_combat.m_pAttackShape) return false;
    return manager->TestPrimitiveAgainstList(m_combat.m_pAttackShape, &box, manager->m_firstDefenseList);
}

// The box ahead of the fist, asked with the enemy bit off so the prediction looks only at the attack itself.
void TolvinOstrel::EnterFinisherTest(float damage) {
    qzBox box;
    box.Set(GetPosition() + qzVec3(ApplyFacing(1.6f), 1.6f, 0.0f), 3.2f, 3.2f, 1.6f);
    // The damage goes into the live attack record and stays there after the test. The caller must
    // therefore leave the right value behind: the big moves set up their shape again, and the
    // plain shoulder bash writes its own damage back.
    m_combat.GetAttackHitInfo().desc.damage = damage;
    m_combat.RemoveAttackMask(kFinisherTestBit);
    m_finisher = PredictFinisher(box) ? 1 : 0;
    // The bit is set after the test whether or not the mask held it before.
    m_combat.AddAttackMask(kFinisherTestBit);
}

void TolvinOstrel::ShootFireball() {
    // The swing states call this every frame. It fires when a charge is left and the current frame
    // carries the "projectile" property; the other frames return here.
    if (m_chargedTime <= 0.0f || !m_pAnim || !m_pAnim->GetPropertyBool("projectile")) return;
    // Spends the whole charge at once, however much time was left. This also keeps the next
    // "projectile" frame of the same swing from firing a second fireball.
    m_chargedTime = 0.0f;
    PlaySound(0x10f);
    ProjectileDesc desc;
    desc.anbPath = BankPath(m_playerIndex, kHeroBankRow);
    desc.sequenceName = "fireball";
    desc.attackMask = 2;
    desc.size = qzVec3(1.0f, 1.0f, 1.0f);
    desc.soundEvent = 451;
    desc.lifetime = 60.0f;
    desc.flags = kProjectile_InFront;
    desc.hit = Row(14);
    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(4.8f), -0.8f, 0.0f);
    Projectile* fireball = new Projectile(GetEnv(), at, qzVec3(ApplyFacing(28.0f), 0.0f, 0.0f), desc);
    // The fireball carries the attack id of the swing that released it.
    fireball->SetAttackId(m_combat.GetAttackHitInfo().attackId);
    qzEntity::AddChildFront(GetEnv()->GetRootEntity(), fireball);
    Shake(this, 7.5f, 0.2f);
}

void TolvinOstrel::SpawnInvisishadeFist() {
    ProjectileDesc desc;
    desc.anbPath = "effects/invisishadeFist.anb";
    desc.sequenceName = "Default";
    desc.attackMask = 2;
    desc.soundEvent = 451;
    desc.size = qzVec3(0.8f, 0.8f, 0.8f);
    desc.lifetime = 0.5f;
    desc.flags = 0x8c;
    desc.hit = Row(17);
    // Odd values of m_sideToggle put the fist at -0.8 and even ones at -1.4, so the height follows
    // the low bit.
    const float y = (m_sideToggle & 1u) ? -0.8f : -1.4f;
    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(0.7f), y, 0.0f);
    Projectile* fist = new Projectile(GetEnv(), at, qzVec3(ApplyFacing(22.0f), 0.0f, 0.0f), desc);
    CombatCore& core = fist->m_combat;
    // The fist takes over the state of the hero's own attack shape at this moment. If that shape
    // is switched off, the fist starts switched off too.
    if (core.m_pAttackShape && m_combat.m_pAttackShape)
        core.m_pAttackShape->m_bActive = m_combat.m_pAttackShape->m_bActive;
    core.SetAttackPlayerIndex(m_playerIndex);
    // Keeps the targets of the hero's current mask and makes sure that bit 0x2 is among them.
    core.SetAttackMask(m_combat.GetAttackMask() | 0x2u);
    qzEntity::AddChildFront(GetEnv()->GetRootEntity(), fist);
}

// ---- Item throws ----

void TolvinOstrel::UpdateItemThrow(int32_t mode) {
    // Despite the name, this starts one throw; the work of each frame is in DispatchItemThrow.
    // kThrowFalling has no branch here, because that mode just counts time.
    m_throwOwner = this;
    switch (mode) {
        case kThrowStanding:
            TurnToHeldDirection();
            m_stateFlags = 0x2c00084;
            // Counted before the sequence is picked: throws 1 and 2 play "throwStanding", and
            // throw 3 fails 3 < 3 and plays "throwStandingEnd". ExitMoveState clears the count
            // unless another standing throw follows.
            ++m_throwGroundCount;
            PlayAnim(m_throwGroundCount < kMaxThrows ? "throwStanding" : "throwStandingEnd", 1, 1.0f, true);
            PlaySound(0x12e);
            m_thrown = 0;
            m_throwAirTimer = 0.0f;
            break;
        case kThrowAir: {
            TurnToHeldDirection();
            m_stateFlags = 0x20c00080;
            PlayAnim("throwAir", 1, 1.0f, true);
            PlaySound(0x12e);
            m_thrown = 0;
            m_throwAirTimer = 0.0f;
            // Read before the count goes up below. The first air throw keeps 0.7 of the run speed
            // and later ones 0.6, so 10 becomes 7 and then 4.2 if nothing else changes it. The
            // first throw alone stops the fall here; later ones keep their vertical speed.
            const bool first = m_throwAirCount == 0;
            m_runSpeed *= first ? 0.7f : 0.6f;
            if (first) {
                SetVelocityY(0.0f);
                SetGravityY(0.0f);
            }
            FaceHeldDirection();
            ++m_throwAirCount;
            break;
        }
        case kThrowLadder:
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            m_stateFlags = 0x500080;
            PlayAnim("throwLadder", 1, 1.0f, true);
            PlaySound(0x128);
            m_thrown = 0;
            m_wind.SetEnabled(false);
            m_runSpeed = 0.0f;
            m_chargeTimer = 0.0f;
            break;
        default: break;
    }
}

void TolvinOstrel::DispatchItemThrow(int32_t mode, float step) {
    if (mode == kThrowFalling) {
        // The falling states use this mode to let the air count expire. It survives a short fall,
        // so the next air throw continues the chain. With steps of 0.03 the seventh step reaches
        // 0.21 and clears it. The timer is not reset here, because each standing or air throw
        // starts it at 0.
        if (m_throwAirCount == 0) return;
        m_throwAirTimer += step;
        if (m_throwAirTimer > 0.2f) m_throwAirCount = 0;
        return;
    }
    qzAnimComponent* anim = m_pAnim;
    if (!anim) return;
    const bool cancel = anim->GetPropertyBool("cancel");
    // The first new frame that names a throw point lets the bomb go.
    auto throwPoint = [&](qzVec3& point) {
        // Three guards give one bomb per throw: m_thrown latches after the release, a frame that
        // is still being held is not read again, and a zero point means that the frame names no
        // point. A point exactly at the origin would therefore not release anything.
        if (m_thrown || !anim->IsNewFrame()) return false;
        point = anim->GetPropertyPoint("throw");
        if (point == qzVec3()) return false;
        m_thrown = 1;
        return true;
    };
    qzVec3 point;
    switch (mode) {
        case kThrowStanding:
            // Bit 4 goes up in the "cancel" frames of throws 1 and 2. At the third throw the count
            // is 3, the test fails, and the sequence has to play out.
            if (cancel && m_throwGroundCount < kMaxThrows) m_stateFlags |= 1u << 4;
            if (throwPoint(point)) SpawnAtAnimPoint(point, false);
            if (IsGrounded()) ApplyConveyorSpeed(23.0f * step);
            // A jump pressed earlier is topped up during the "buffer" frames, so it is still
            // pending when the throw ends. A buffer at 0 stays at 0, so no jump is made up.
            if (anim->GetPropertyBool("buffer") && m_jumpBuffer > 0) m_jumpBuffer = kBufferFrames;
            if (Ended(anim)) RequestState(kStateIdle);
            break;
        case kThrowAir:
            if (cancel && m_throwAirCount < kMaxThrows) m_stateFlags |= 1u << 4;
            if (throwPoint(point)) {
                SpawnAtAnimPoint(point, true);
                // The release gives the hero a small upward kick and starts his gravity, which the
                // first air throw had switched off. A sequence played faster than normal gets the
                // smaller kick of 5.
                SetVelocityY(anim->GetSpeed() > 1.0f ? 5.0f : 8.0f);
                SetGravityY(-40.0f);
            }
            if (m_thrown) DecayConveyorSpeed(20.8f * step);
            AddMoveX(this, m_runSpeed);
            if (anim->GetPropertyBool("buffer") && m_jumpBuffer > 0) m_jumpBuffer = kBufferFrames;
            if (Ended(anim)) RequestState(kStateFall);
            break;
        case kThrowLadder:
            if (throwPoint(point)) SpawnAtAnimPoint(point, false);
            // The ladder is checked before the end of the sequence, so a ladder that is gone drops
            // the hero at once and he does not return to the ladder state without one.
            if (!m_pLadder) RequestState(kStateFall);
            else if (Ended(anim)) RequestState(kStateLadder);
            break;
        default: break;
    }
}

// A lit bomb (the alchemist's bomb has no body of its own yet) drawn one behind the thrower, on its depth.
void TolvinOstrel::SpawnAtAnimPoint(const qzVec3& point, bool air) {
    const qzVec3 at = GetPosition() + m_spriteOffset + point;
    // From the air the bomb goes forward and down at about 45 degrees (28.2 across, 28 down). From
    // the ground or a ladder it leaves in a low arc, 15 ahead and 7 up.
    const qzVec3 velocity = air ? qzVec3(ApplyFacing(28.2f), -28.0f, 0.0f) : qzVec3(ApplyFacing(15.0f), 7.0f, 0.0f);
    Bomb* bomb = new Bomb(GetGameEnv(), nullptr, at, true, m_playerIndex);
    bomb->SetLaunchVelocity(velocity.x, velocity.y, velocity.z);
    qzEntity::AddChild(GetEnv()->GetRootEntity(), bomb);
    DrawBehind(bomb, this);
}

void TolvinOstrel::UpdateHeldObject(HeldRecord& record, float step) {
    if (!record.held || !record.owner) return;
    // The held object is placed above its owner first and updated after, so its own update already
    // sees this frame's position. A record without owner or object is skipped.
    record.held->SetPosition(record.owner->GetPosition() + qzVec3(0.0f, record.owner->SpriteHeight(), 0.0f));
    record.held->Update(step);
}

// ---- Enter ----

bool TolvinOstrel::EnterMoveState(int32_t state) {
    if (state < kStatePunch || state > kStateItemThrowLadder) return false;
    // The two down drops add flag 0x20000 when they were started from a jump.
    const bool fromJump = m_stateMachine.m_prevState == kStateJump;
    switch (state) {
        case kStatePunch: {
            TurnToHeldDirection();
            m_stateFlags = 0x3c84080;
            StartPushTween(kPushCurveOut, 0.5f);
            m_hops = 0;
            m_hitObject = 0;
            m_pushedBack = 0;
            m_finisher = 0;
            // Widens the attack mask for the punch; ExitMoveState calls UpdateHitMask when the
            // punch ends.
            m_combat.AddAttackMask(kFinisherTeamBit);
            SetupAttackShape(Row(11), false);
            m_runSpeed = 0.0f;
            CountAttack();
            // Replaces the tween started above, so the ordinary punch runs on 1/15 s. The big
            // punch replaces it once more below, with 0.8 s on the ground or 0.5 s in the air.
            StartPushTween(qzTween::kLinear, 1.0f / 15.0f);
            // Comes after SetupAttackShape, because the prediction tests with that shape. The
            // result decides between the big move and the ordinary punch.
            EnterFinisherTest(Row(11).damage);
            const bool grounded = IsGrounded();
            if (m_finisher) {
                m_stateFlags |= kFlagFinisher;
                const uint32_t draw = qzRandomInt();
                // An even choice: remainders 5 to 9 play "bigPunch" and 0 to 4 "bigBoot". A draw
                // of 17 gives 7 and the punch, while 12 gives 2 and the boot.
                PlayAnim(draw % 10u >= 5u ? "bigPunch" : "bigBoot", 1, m_animSpeed, false);
                SetupAttackShape(Row(12), false);
                SetGravityY(0.0f);
                SetVelocityY(0.0f);
                // Where the punch began is remembered for the whole move, since the big punch hops
                // and may be off the ground later. It picks the drive speed, the edge check and
                // the state that follows.
                m_groundedPunch = grounded ? 1 : 0;
                if (grounded) StartPushTween(kPushCurveInOut, 0.8f);
                else StartPushTween(kPushCurveIn, 0.5f);
            } else {
                PlaySound(0x25c);
                // The low bit of the count alternates the fists: 0 plays "punchL", 1 plays
                // "punchR". The count is raised after the choice, and its wrap from 255 to 0 keeps
                // the alternation.
                PlayAnim((m_comboCount & 1u) ? "punchR" : "punchL", 1, m_animSpeed, true);
                ++m_comboCount;
                m_groundedPunch = grounded ? 1 : 0;
                if (!grounded && m_airJumpHoldTime > 0.0f) m_stateFlags |= 0x20000;
            }
            break;
        }
        case kStateLadderPunch:
            ZeroMotion(this);
            m_runSpeed = 0.0f;
            m_stateFlags = 0x500080;
            PlayAnim("ladderPunch", 1, m_animSpeed, true);
            SetupAttackShape(Row(12), false);
            CountAttack();
            break;
        case kStateShoulderBash: {
            m_runSpeed = 0.0f;
            m_stateFlags = 0x3c04080;
            m_hitObject = 0;
            m_pushedBack = 0;
            m_bashHopped = 0;
            StartPushTween(kPushCurveOut, 0.5f);
            SetupAttackShape(Row(13), false);
            // Asks with the damage of the ram, row 12, although the shape set up above is the
            // plain bash of row 13. The question is whether the stronger move would finish the
            // target.
            EnterFinisherTest(Row(12).damage);
            const bool grounded = IsGrounded();
            if (m_finisher) {
                StartPushTween(kPushCurveOut, 1.0f);
                SetupAttackShape(Row(12), false);
                PlayAnim("ramHorns", 1, m_animSpeed, true);
                if (grounded) SetVelocityY(18.0f);
            } else {
                PlaySound(0x25c);
                // Puts the bash's own damage back, because the test above left the ram's damage in
                // the live record.
                m_combat.GetAttackHitInfo().desc.damage = Row(13).damage;
                PlayAnim("shoulderBash", 1, m_animSpeed, true);
                if (grounded) SetVelocityY(12.0f);
            }
            break;
        }
        case kStateTolvinDrop: {
            m_stateFlags = 0x16104d0 | (fromJump ? 0x20000u : 0u);
            PlaySound(0x175);
            PlayAnim("tolvinDrop", 1, 1.0f, true);
            SetupAttackShape(Row(4), false);
            // The changes below go to the live attack record, not to the table, so the diagonal
            // drop and the earth razer drop still get row 4 unchanged.
            HitInfo& hit = m_combat.GetAttackHitInfo();
            hit.desc.flags |= 0x800000;
            hit.desc.hitType = 6;
            hit.desc.stunTime = 0.1f;
            hit.desc.rehitTime = 0.5f;
            SetGravityY(m_gravity);
            m_runSpeed = 0.0f;
            m_hitObject = 0;
            ResetExternalVelocity();
            break;
        }
        case kStateSwingCombo: {
            FaceHeldDirection();
            // An airborne swing with a direction held drives at 80 percent of the tuned speed, so
            // 10 gives 8. With no direction held, the run speed stays as it was.
            if (!IsGrounded() && (IsLeftHeld() || IsRightHeld())) m_runSpeed = ApplyFacing(0.8f * m_tuning[0]);
            // Clears the press that is already answered by this swing, so that it does not start
            // the next one as well.
            m_attackBuffer = 0;
            m_stateFlags = 0x2c84080;
            m_combat.AddAttackMask(kFinisherTeamBit);
            SetupAttackShape(Row(2), false);
            // A swing begun while the timer still runs takes the next step, and a late one starts
            // again at 0. Quick presses give counts 0, 1 and 2, that is "swing", "swing2" and
            // "swing3". Any other count falls through to "swing".
            m_comboCount = m_swingComboTimer > 0.0f ? static_cast<uint8_t>(m_comboCount + 1) : 0;
            m_swingComboTimer = 1.25f;
            HitInfo& hit = m_combat.GetAttackHitInfo();
            if (m_comboCount == 1) {
                PlayAnim("swing2", 1, m_animSpeed, true);
            } else if (m_comboCount == 2) {
                PlayAnim("swing3", 1, m_animSpeed, true);
                hit.desc.flags |= 0x2c00;
                // The third swing closes the combo.
                m_swingComboTimer = 0.0f;
                m_comboCount = 0;
            } else {
                PlayAnim("swing", 1, m_animSpeed, true);
            }
            // The sequence is asked instead of the count, because the third swing has already put
            // the count back to 0. The first two swings get flag 0x80, the third the 0x2c00 set
            // above.
            if (!Playing("swing3")) hit.desc.flags |= 0x80;
            hit.desc.stunTime = 1.0f / 60.0f;
            CountAttack();
            break;
        }
        case kStateLadderSwing:
            ZeroMotion(this);
            SetupAttackShape(Row(2), false);
            m_combat.GetAttackHitInfo().desc.flags |= 0x80;
            m_runSpeed = 0.0f;
            m_stateFlags = 0x500080;
            PlayAnim("ladderSlash", 1, m_animSpeed, true);
            CountAttack();
            break;
        case kStateFlameDownThrust:
            m_stateFlags = 0x16104d0 | (fromJump ? 0x20000u : 0u);
            StartDownThrustMotion();
            PlayAnim("downThrust", -1, 1.0f, false);
            PlaySound(0x152);
            SetupAttackShape(Row(15), false);
            break;
        case kStateThrustLanding:
            m_stateFlags = 0x400084;
            m_runSpeed = 0.0f;
            // The landing itself does not hit. ExitMoveState switches the shape on again, so any
            // new way out of this state must still pass through there.
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = 0;
            m_sound.StopByKey(0x152, false);
            PlaySound(0x106);
            m_shakeTimer = 0.4f;
            break;
        case kStateEarthRazerRise:
            m_stateFlags = 0x480080;
            PlayAnim("earthRazerIntro", 1, 1.0f, true);
            // Without gravity the rise keeps its speed of 5. UpdateMoveState ends it at 0.2 s,
            // which is about one unit up.
            SetGravityY(0.0f);
            SetVelocityY(5.0f);
            m_hitObject = 0;
            m_runSpeed = 0.0f;
            ResetExternalVelocity();
            break;
        case kStateEarthRazerDrop:
            m_stateFlags = 0x4400080;
            PlayAnim("downThrustEarthRazer", -1, 1.0f, false);
            PlaySound(0x175);
            SetGravityY(m_gravity);
            SetupAttackShape(Row(4), false);
            m_combat.GetAttackHitInfo().desc.flags |= 0x400;
            // The pointer keeps a second effect from being added while one is alive. The update
            // moves the effect with the hero, and ExitMoveState kills it and clears the pointer so
            // that the next drop builds a new one.
            if (!m_pEarthRazerFx) {
                AnimEffect* fx = new AnimEffect(GetEnv(), GetPosition() + m_spriteOffset, "effects/earthRazer.anb",
                                                "downThrust", nullptr);
                fx->m_pAnim->Play("downThrust", -1, 1.0f, true);
                qzEntity::AddChild(this, fx);
                if (IsFacingLeft()) fx->FaceLeft();
                m_pEarthRazerFx = fx;
            }
            break;
        case kStateEarthRazerImpact: {
            m_stateFlags = 0x400084;
            PlayAnim("downThrust", -1, 1.0f, false);
            m_runSpeed = 0.0f;
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = 0;
            m_sound.StopByKey(0x152, false);
            PlaySound(0x106);
            qzEnv* env = GetEnv();
            const qzVec3 below = GetPosition() + qzVec3(0.0f, -1.8f, 0.0f);
            AnimEffect* impact = new AnimEffect(env, below, "effects/earthRazer.anb", "impact",
                                                m_pAnim ? m_pAnim->m_sprite.m_palette : nullptr);
            qzEntity::AddChild(env->GetRootEntity(), impact);
            Explosion* first = nullptr;
            const float offsets[4] = {-1.8f, 1.8f, -3.6f, 3.6f};
            for (int i = 0; i < 4; ++i) {
                // The first two blasts, 1.8 to each side, go off at once; the outer two, at 3.6,
                // follow after 0.1 s, so the impact spreads outward.
                const float delay = i < 2 ? 0.0f : 0.1f;
                Explosion* blast = new Explosion(env, below + qzVec3(offsets[i], 0.0f, 0.0f), 19, true, delay, false,
                                                 m_playerIndex);
                HitInfo& hit = blast->m_combat.GetAttackHitInfo();
                hit.desc.rehitTime = 0.3f;
                hit.desc.flags |= 0x800;
                blast->m_combat.AddAttackMask(0x10);
                // All four blasts share the first one's attack id, which makes them one attack and
                // not four.
                if (first) hit.attackId = first->m_combat.GetAttackHitInfo().attackId;
                else first = blast;
                qzEntity::AddChild(env->GetRootEntity(), blast);
            }
            break;
        }
        case kStateBurrowBomber:
            m_stateFlags = 0x480080;
            PlayAnim("burrowBomber", -1, 1.0f, false);
            m_hitObject = 0;
            SetupAttackShape(Row(5), false);
            m_runSpeed = 0.0f;
            // With these values alone the hero rises for 12 / 32 = 0.375 s and gains about 2.25
            // units. The update puts the normal gravity back once the sequence is far enough along
            // and he is still in the air.
            SetVelocity(qzVec3(0.0f, 12.0f, 0.0f));
            SetGravityY(-32.0f);
            Lift(this);
            PlaySound(0x149);
            ResetExternalVelocity();
            m_relicBuffer = 0;
            break;
        case kStateBurstJetStart: {
            m_stateFlags = 0x401080;
            PlayAnim("burstJet", 1, 1.0f, true);
            ZeroMotion(this);
            // Ends any drive left from an earlier jet, so that it cannot push during this short
            // wind-up.
            StopBurstJet();
            m_runSpeed = 0.0f;
            PlaySound(0xc8);
            qzEnv* env = GetEnv();
            const float depth = m_pAnim ? m_pAnim->m_localOffset.z - 1.0f : -1.0f;
            Explosion::SpawnForAlchemist(env, GetPosition(), 7, qzVec3(0.0f, 0.0f, depth));
            Explosion* blast = new Explosion(env, GetPosition() + qzVec3(0.0f, -1.4f, 1.0f), 10, true, 0.0f, false,
                                             m_playerIndex);
            HitInfo& hit = blast->m_combat.GetAttackHitInfo();
            hit.desc.attackKind = -1;
            hit.desc.direction = qzVec3(ApplyFacing(0.5f), 0.5f, 0.0f);
            hit.desc.force = 50.0f;
            hit.desc.flags |= 0x4000000;
            ApplyAttackOwner(&blast->m_combat, false, false);
            qzEntity::AddChild(env->GetRootEntity(), blast);
            break;
        }
        case kStateBurstJet:
            m_stateFlags = 0x20400480;
            ResetExternalVelocity();
            PlayAnim("burstJet", 1, 1.0f, true);
            FaceHeldDirection();
            // The drive holds the run speed toward the held direction (none without input) while it runs.
            m_burstJetActive = 1;
            m_burstJet.m_start = HeldRunSpeed(m_tuning[0]);
            m_burstJet.m_change = 0.0f;
            // With a change of 0 the tween holds its start value for the whole second instead of
            // easing. Holding right with a tuned speed of 10 gives a steady 10, and no input gives
            // 0.
            m_burstJet.Init(qzTween::kLinear, kBurstJetDriveTime);
            SetVelocity(qzVec3(GetVelocity().x, 29.0f, 0.0f));
            break;
        case kStateDash:
            m_stateFlags = 0x481080;
            PlayAnim("dash", 1, 1.0f, true);
            ZeroMotion(this);
            PlaySound(0xf3);
            m_runSpeed = 0.0f;
            // The dash leaves the proximity list and ignores wind. ExitMoveState turns the wind on
            // again and rejoins the list if m_displacerRegistered is set.
            m_proximity.RemoveFromList();
            m_wind.SetEnabled(false);
            // Prepared here but advanced by the update only after the first third of a second,
            // when the dash begins to slow down.
            StartPushTween(qzTween::kLinear, 1.0f / 15.0f);
            // The pushes on all three axes end; the dash alone moves the hero.
            m_externalVelocity.m_startVelocity = qzVec3();
            m_externalVelocity.m_timeLeft = qzVec3();
            m_speedBoost = 0.0f;
            Lift(this);
            break;
        case kStateDiagonalDrop:
            m_stateFlags = 0x16004d0;
            PlayAnim("diagonalDrop", -1, 1.0f, false);
            SetupAttackShape(Row(4), false);
            break;
        case kStateBombThrow: {
            m_stateFlags = ThrowFlags();
            PlayAnim("itemThrow", 1, 1.0f, true);
            FaceHeldDirection();
            PlaySound(0x12e);
            SpendAbilityCost(m_subWeapon);
            const qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("throw_point") : qzVec3();
            // A zero point means that the starting frame names none, and then no bomb is made. The
            // sound and the ability cost above do not depend on it.
            if (point != qzVec3()) {
                const qzVec3 at = GetPosition() + point - m_spriteOffset;
                Bomb* bomb = new Bomb(GetGameEnv(), nullptr, at, true, m_playerIndex);
                bomb->SetLaunchVelocity(ApplyFacing(4.0f), 18.0f, 0.0f);
                qzEntity::AddChild(GetEnv()->GetRootEntity(), bomb);
                DrawBehind(bomb, this);
                m_spawnSlots.AttachToSlotF(bomb);
            }
            break;
        }
        case kStateBoomerangThrow: {
            m_stateFlags = ThrowFlags();
            PlayAnim("itemThrow", 1, 1.0f, true);
            SpendAbilityCost(m_subWeapon);
            PlaySound(0x87);
            // Unlike the bomb, the boomerang is thrown without a point too; it then starts at the
            // hero's position.
            const qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("bowl_point") : qzVec3();
            // The hero's standing flag picks the boomerang's path: standing it throws the downward sweep.
            Boomerang* boomerang = new Boomerang(GetEnv(), GetPosition() + point, m_playerIndex);
            boomerang->Throw(Facing(this), IsGrounded());
            qzEntity::AddChild(GetEnv()->GetRootEntity(), boomerang);
            m_spawnSlots.AttachToSlotG(boomerang);
            break;
        }
        case kStateDrinkDash:
            m_stateFlags = 0xc00080;
            PlayAnim("drink", -1, 1.0f, false);
            FaceHeldDirection();
            m_runSpeed = 0.0f;
            ZeroMotion(this);
            ResetExternalVelocity();
            m_wind.SetEnabled(false);
            // Set before the sparkle below, which reads the palette from this field.
            m_sparklePalette = 145;
            PlaySound(0x23f);
            SpendAbilityCost(m_subWeapon);
            Debris::SpawnPaletteSparkle(GetEnv(), GetPosition() + qzVec3(0.0f, 2.8f, 0.0f), Palette(m_sparklePalette),
                                        0.0f, 0.0f);
            break;
        case kStateWandBurst: {
            m_stateFlags = ThrowFlags();
            PlayAnim("wandShoot", 1, 1.0f, true);
            SpendAbilityCost(m_subWeapon);
            PlaySound(0x22e);
            const float depth = m_pAnim ? m_pAnim->m_localOffset.z - 0.7f : -0.7f;
            Explosion::SpawnPlayerBurst(GetEnv(), GetPosition() + qzVec3(ApplyFacing(4.2f), 0.0f, 0.0f), 17,
                                        m_playerIndex, Facing(this), qzVec3(0.0f, 0.0f, depth));
            Shake(this, 2.5f, 0.8f);
            m_flareFlash = 1.0f;
            break;
        }
        case kStateInvisishade: EnterDustKnuckles("invisishadeR", "invisishadeL"); break;
        case kStateLaunchAnchor:
            m_stateFlags = 0x480080;
            PlayAnim("launchAnchorIntro", 1, 1.0f, true);
            SetGravityY(-16.0f);
            SetVelocity(qzVec3());
            ResetExternalVelocity();
            m_runSpeed = 0.0f;
            // Time on this tween passes only while the hero is airborne, so the forward drive
            // fades with the flight and not with the intro on the ground.
            StartPushTween(kPushCurveInOut, 1.1666666f);
            SetupAttackShape(Row(18), false);
            SpendAbilityCost(m_subWeapon);
            PlaySound(0x88);
            m_splashTimer = 1.0f / 30.0f;
            break;
        case kStateRisingDagger:
            m_stateFlags = 0x480080;
            PlayAnim("risingDagger", -1, 1.0f, false);
            m_hitObject = 0;
            SpendAbilityCost(m_subWeapon);
            SetupAttackShape(Row(5), false);
            // Row 5 also serves the burrow move and the other dagger; here the direction in the
            // live record is turned straight up.
            m_combat.GetAttackHitInfo().desc.direction = qzVec3(0.0f, 1.0f, 0.0f);
            m_runSpeed = 0.0f;
            ZeroMotion(this);
            StartPushTween(kPushCurveOut, 0.5f);
            PlaySound(0x149);
            ResetExternalVelocity();
            m_relicBuffer = 0;
            break;
        case kStateInfinidagger:
            m_stateFlags = 0x480080;
            PlayAnim("infinidagger", -1, 1.0f, false);
            m_hitObject = 0;
            SpendAbilityCost(m_subWeapon);
            SetupAttackShape(Row(5), false);
            m_runSpeed = 0.0f;
            ZeroMotion(this);
            // These 0.4 s are the wind-up. The update drifts the hero backward until the tween is
            // done and then sends him forward.
            StartPushTween(kPushCurveInOut, 0.4f);
            m_sparkleTimer = 0.0f;
            m_sparkleCount = 0;
            Lift(this);
            PlaySound(0x149);
            ResetExternalVelocity();
            m_relicBuffer = 0;
            break;
        case kStateShadowToggle:
            m_stateFlags = 0x480080;
            PlayAnim("shadowActivate", -1, 1.0f, false);
            PlaySound(0xe2);
            m_shadowPresent = m_pShadow != nullptr;
            if (m_pShadow) {
                // With a shadow already out the state puts it away: it slides back, and a timer
                // below 0 tells the update to destroy it once 0.8 s have passed. This way costs no
                // magic.
                m_shadowTimer = -1.0f;
                m_pShadow->m_mode = ShadowAfterImage::kModeSlideBack;
            } else {
                // A timer of 0 keeps the test for removal in the update from matching, so the new
                // shadow outlives this state.
                m_shadowTimer = 0.0f;
                m_pShadow = new ShadowAfterImage(BankPath(m_playerIndex, kShadowBankRow), this, &m_combat,
                                                 m_pPhysics, GetEnv(), m_pAnim);
                m_pShadow->SetPalette(kShadowPalette);
                m_pShadow->SetEnabled(true);
                AddComponent(m_pShadow, true);
                m_pShadow->m_paletteA = kShadowPalette;
                m_pShadow->m_paletteB = kShadowPalette2;
                SpendMagic(1);
            }
            m_runSpeed = 0.0f;
            ZeroMotion(this);
            ResetExternalVelocity();
            m_wind.SetEnabled(false);
            break;
        case kStateItemThrow:
            UpdateItemThrow(kThrowStanding);
            m_chargeTimer = 0.0f;
            break;
        case kStateItemThrowAir:
            // Must run before UpdateItemThrow, which raises the count. Afterwards the first throw
            // would look like a later one and slow the jet to 0.6 instead of 0.7.
            m_burstJet.m_value *= m_throwAirCount == 0 ? 0.7f : 0.6f;
            m_chargeTimer = 0.0f;
            UpdateItemThrow(kThrowAir);
            m_stateFlags |= 1u << 29;
            break;
        case kStateItemThrowLadder:
            UpdateItemThrow(kThrowLadder);
            break;
        default: break;
    }
    return true;
}

// ---- Update ----

bool TolvinOstrel::UpdateMoveState(int32_t state, float dt) {
    if (state < kStatePunch || state > kStateItemThrowLadder) return false;
    const float t = GetTimeInState();
    const float before = t - dt;
    // True in the one frame in which the time passes the mark. With steps of 0.02 and a mark of
    // 0.2, the frame at 0.21 sees 0.19 before and fires; the next one sees 0.21 before and does
    // not. Sounds and spawns rely on this to happen once per state.
    auto crossed = [&](float at) { return before < at && t >= at; };
    const bool grounded = IsGrounded();
    const bool stunned = m_combat.IsStunned();
    qzAnimComponent* anim = m_pAnim;
    switch (state) {
        case kStatePunch:
            if (m_finisher) {
                if (crossed(0.2f)) PlaySound(0x259);
                // Latched for the rest of the punch, so the drive stays reversed after the
                // knockback itself has ended.
                if (m_knockback.IsActive()) m_pushedBack = 1;
                m_pushTween.Advance(dt);
                const float v = m_pushTween.m_value;
                bool canMove = true;
                if (m_groundedPunch) {
                    const qzVec3 at = GetPosition();
                    // A punch begun on the ground probes the floor at two points ahead and goes on
                    // if either finds some, which stops the drive at a ledge. A punch begun in the
                    // air skips this.
                    const bool near = RayDown(this, at + qzVec3(ApplyFacing(0.8f), 0.0f, 0.0f), 2.8f, kGroundProbeMask);
                    const bool far = RayDown(this, at + qzVec3(ApplyFacing(m_spriteOffset.x), 0.0f, 0.0f), 2.8f,
                                             kGroundProbeMask);
                    canMove = near || far;
                }
                const bool motion = anim && anim->GetPropertyBool("motion");
                if (!stunned && motion && canMove) {
                    // The drive fades as the tween runs: on the ground at a value of 0.4 it is 0.6
                    // * 15 = 9. After a knockback it becomes -4.5, a slide backward at half speed.
                    float push = (1.0f - v) * (m_groundedPunch ? 15.0f : 28.0f);
                    if (m_pushedBack) push *= -0.5f;
                    AddMoveX(this, ApplyFacing(push));
                }
                const float vy = GetVelocity().y;
                // Up to two hops, with upward speeds of 12 and then 8. Each waits until the hero
                // no longer rises, so the second cannot cut the first short. Gravity has to come
                // back here, because the enter set it to 0.
                if (!stunned && vy <= 0.0f && motion && m_hops < 2 && m_groundedPunch) {
                    SetGravityY(m_gravity);
                    SetVelocityY(12.0f - 4.0f * m_hops);
                    ++m_hops;
                }
                // The airborne version ends at 0.75 s even if the sequence is still playing; the
                // grounded one waits for the sequence.
                if (Ended(anim) || (!m_groundedPunch && t >= 0.75f))
                    RequestState(m_groundedPunch ? kStateIdle : kStateFall);
            } else {
                if (grounded) {
                    ResetSpriteOffset();
                    // Only the drawn sprite bobs here, not the body. During the first 1/15 s it
                    // climbs toward 0.35, reaching 0.175 at 1/30 s. The offset is built from
                    // m_spriteOffset each frame, so it does not add up over time.
                    const float rise = t < 1.0f / 15.0f ? 0.35f * t * 15.0f : (1.0f - m_pushTween.m_value) * 0.35f;
                    if (anim) anim->StoreOffset(m_spriteOffset + qzVec3(0.0f, rise, 0.0f));
                    m_pushTween.Advance(dt);
                    m_stateFlags &= ~(1u << 16);
                    // A small step forward in the first 0.1 s, taken if there is floor ahead, so a
                    // punch at a ledge does not carry the hero over it.
                    if (t < 0.1f && RayDown(this, GetPosition() + qzVec3(ApplyFacing(0.8f), 0.0f, 0.0f), 2.8f,
                                            kGroundProbeMask))
                        AddMoveX(this, ApplyFacing(4.0f));
                } else {
                    m_stateFlags |= 1u << 16;
                }
                if (anim && anim->GetPropertyBool("cancel")) m_stateFlags |= 0x410;
                if (Ended(anim)) {
                    if (grounded) RequestState(kStateIdle);
                    else EndAirborneAttack();
                }
            }
            break;
        case kStateLadderPunch:
            if (crossed(0.2f)) PlaySound(0x259);
            if (!m_pLadder) RequestState(kStateFall);
            else if (Ended(anim)) RequestState(kStateLadder);
            break;
        case kStateShoulderBash: {
            if (m_knockback.IsActive()) m_pushedBack = 1;
            m_pushTween.Advance(dt);
            const float v = m_pushTween.m_value;
            if (Playing("ramHorns")) {
                if (!stunned) AddMoveX(this, ApplyFacing((1.0f - v) * (m_pushedBack ? -4.0f : 18.0f)));
                // The ram starts with an upward push, so the ground contact of the first 0.1 s is
                // ignored; without that wait it could end before leaving the floor. The 0.8 s
                // limit ends a ram that finds no ground.
                if ((grounded && t > 0.1f) || t >= 0.8f) RequestState(kStateIdle);
            } else {
                // A hit on something that is not an object turns the bash into a recoil. The hero
                // hops up once, guarded by m_bashHopped, and the drive reverses to 6 backward.
                // Hitting an object lets him push on.
                const bool landedWithoutObject = m_combat.m_bAttackLanded && !m_hitObject;
                if (!stunned && !landedWithoutObject) AddMoveX(this, ApplyFacing((1.0f - v) * 12.0f));
                if (landedWithoutObject) {
                    if (!m_bashHopped) {
                        m_bashHopped = 1;
                        SetVelocityY(12.0f);
                    }
                    AddMoveX(this, ApplyFacing((1.0f - v) * -6.0f));
                }
                if (t >= 0.5f) RequestState(kStateIdle);
            }
            break;
        }
        case kStateTolvinDrop:
            if (stunned) {
                // While the hit freezes the hero, bits 4 and 16 are held down, and waiting presses
                // are topped up so that they outlast the freeze.
                m_stateFlags &= ~0x10010u;
                if (m_attackBuffer >= 1) m_attackBuffer = kBufferFrames;
                if (m_jumpBuffer >= 1) m_jumpBuffer = kBufferFrames;
            } else if (!m_combat.m_bAttackLanded && !ExternalPush(this)) {
                // Without a hit or a push the drop lasts up to one second and then becomes the
                // ordinary down thrust. A hit on something other than an object, or a push, makes
                // the same change at once.
                if (t >= 1.0f) RequestState(kStateDownThrust);
            } else if (!m_hitObject) {
                RequestState(kStateDownThrust);
            } else {
                // After a freeze has cleared bit 16, the first frame here raises bit 3 and the
                // next one takes it down again, so bit 3 stands for a single frame. If bit 16 was
                // still set, bit 3 is cleared straight away.
                const bool had16 = (m_stateFlags & (1u << 16)) != 0;
                m_stateFlags |= (1u << 4) | (1u << 16);
                if (had16) m_stateFlags &= ~(1u << 3);
                else m_stateFlags |= 1u << 3;
            }
            // The speed test keeps a hero who is on his way up, but still touches the floor, from
            // being treated as landed.
            if (grounded && GetVelocity().y <= 0.0f) UpdateRunInput();
            break;
        case kStateSwingCombo: {
            ShootFireball();
            const bool third = Playing("swing3");
            if (t > 1.0f / 6.0f && !third) {
                // An attack press is kept in preference to a jump; the jump is topped up here when
                // no attack is waiting.
                if (m_attackBuffer > 0) m_attackBuffer = kBufferFrames;
                else if (m_jumpBuffer > 0) m_jumpBuffer = kBufferFrames;
            }
            if (crossed(1.0f / 12.0f)) PlaySound(third ? 0x263 : Playing("swing2") ? 0x262 : 0x261);
            // Setting the speed every frame cancels gravity, so the hero hangs almost level during
            // a swing. The third swing lets go at 0.4667 s with one push of -4 and falls from
            // there.
            if (!third || t < 0.4667f) SetVelocityY(0.25f);
            else if (crossed(0.4667f)) SetVelocityY(-4.0f);
            if (anim && anim->GetPropertyBool("cancel")) {
                // The third swing does not get bit 4 and so ends the chain. Bit 3 follows the
                // ground, and is taken back if the hero leaves it during the "cancel" frames.
                if (!third) m_stateFlags |= 0x10;
                if (grounded) m_stateFlags |= 1u << 3;
                else m_stateFlags &= ~(1u << 3);
            }
            if (t > 0.2f) {
                if (!third && m_attackBuffer >= 1 && m_attackBuffer <= 4) m_attackBuffer = kBufferFrames;
                // Puts a jump press on its last count back to 2, so that it stays pending until
                // the swing ends.
                if (m_jumpBuffer == 1) m_jumpBuffer = 2;
            }
            if (grounded) {
                m_stateFlags &= ~0x1000000u;
                ApplyConveyorSpeed(39.0f * dt);
            } else {
                DecayConveyorSpeed(32.0f * dt);
                AddMoveX(this, m_runSpeed);
                m_stateFlags |= 0x1000000u;
            }
            if (Ended(anim)) RequestState(grounded ? kStateIdle : kStateFall);
            break;
        }
        case kStateLadderSwing:
            ShootFireball();
            if (crossed(1.0f / 12.0f)) PlaySound(0x138);
            if (!m_pLadder) RequestState(kStateFall);
            else if (Ended(anim)) RequestState(kStateLadder);
            break;
        case kStateFlameDownThrust: {
            qzEnv* env = GetEnv();
            const bool pushed = ExternalPush(this);
            if (m_combat.m_bAttackLanded || pushed) {
                Debris::SpawnSmokePuff(env, GetPosition() + qzVec3(0.0f, -0.8f, 0.0f));
                RequestState(kStateDownThrust);
                const qzVec3 at = GetPosition() + qzVec3(0.0f, -1.8f, 0.0f);
                AnimEffect* blast = new AnimEffect(env, at, BankPath(m_playerIndex, kHeroBankRow), "fireballExplode",
                                                   anim ? anim->m_sprite.m_palette : nullptr);
                blast->m_pAnim->m_rotation = -kPi / 2.0f;
                qzEntity::AddChild(env->GetRootEntity(), blast);
            } else if (grounded && GetVelocity().y <= 0.0f) {
                // The landing state starts no sequence of its own, so the "idle" begun here is
                // what shows while the sprite shakes.
                PlayAnim("idle", 1, 1.0f, true);
                ProjectileDesc desc;
                desc.anbPath = BankPath(m_playerIndex, kHeroBankRow);
                desc.sequenceName = "tolvinDropLand";
                desc.attackMask = 18;
                desc.size = qzVec3(1.0f, 1.0f, 1.0f);
                desc.lifetime = 0.2667f;
                desc.flags = 12;
                desc.hit = Row(16);
                Projectile* wave = new Projectile(env, GetPosition() + qzVec3(0.0f, -2.4f, 0.0f), qzVec3(), desc);
                wave->SetRotation(-kPi / 2.0f);
                // The landing wave carries on the attack id of the thrust that caused it.
                wave->SetAttackId(m_combat.GetAttackHitInfo().attackId);
                qzEntity::AddChildFront(env->GetRootEntity(), wave);
                Debris::SpawnSmokePuff(env, GetPosition() + qzVec3(0.0f, -1.2f, 0.0f));
                RequestState(kStateThrustLanding);
            }
            break;
        }
        case kStateThrustLanding:
            if (anim) {
                const float shake = qzRandomRange(-0.2f, 0.2f);
                // The shake is drawn around the fixed base offset, so the random steps do not
                // drift. Once the landing time is over, the reset below removes this frame's shake
                // before input takes over.
                anim->StoreOffset(m_spriteOffset + qzVec3(shake, 0.0f, 0.0f));
            }
            if (t > 0.2667f) {
                ResetSpriteOffset();
                UpdateRunInput();
            }
            break;
        case kStateEarthRazerRise:
            if (t >= 0.2f) {
                RequestState(kStateEarthRazerDrop);
                PlaySound(0x175);
                SetGravityY(m_gravity);
                SetVelocityY(-38.0f);
            }
            break;
        case kStateEarthRazerDrop:
            // Written every frame, so the fall keeps a constant speed and gravity does not build
            // up.
            SetVelocityY(-43.0f);
            if (t > 1.0f) m_stateFlags |= 1u << 16;
            if (grounded) RequestState(kStateEarthRazerImpact);
            if (m_pEarthRazerFx) m_pEarthRazerFx->SetPosition(GetPosition() + m_spriteOffset);
            break;
        case kStateEarthRazerImpact:
            if (t > 0.2833f) UpdateRunInput();
            break;
        case kStateBurrowBomber: {
            const float p = std::fmin(t / (2.0f / 3.0f), 1.0f);
            // The drive falls from 27 to 7 over two thirds of a second and then stays at 7. At one
            // third the share is 0.5 and the speed 17.
            AddMoveX(this, ApplyFacing((1.0f - p) * 20.0f + 7.0f));
            const float seq = anim ? anim->GetSequenceTime() : t;
            if (seq >= 0.2667f) {
                if (grounded) {
                    UpdateRunInput();
                } else {
                    SetGravityY(m_gravity);
                    m_stateFlags = 0x4000c0;
                }
            }
            if (seq >= 0.8667f) RequestState(kStateFall);
            // State 80 is the rebound. The wall test waits 1/15 s, so a wall touched at the start
            // does not end the move. A blocked hit or a hit on something that is not an object
            // rebounds as well.
            if ((t > 1.0f / 15.0f && TouchingAhead(this)) || m_hitBlocked ||
                (m_combat.m_bAttackLanded && !m_hitObject && m_hitLanded))
                RequestState(80);
            break;
        }
        case kStateBurstJetStart:
            if (t >= 1.0f / 30.0f) RequestState(kStateBurstJet);
            break;
        case kStateBurstJet:
            AdvanceBurstJet(dt);
            AddMoveX(this, m_burstJet.m_value);
            // The first 0.15 s ignore ground contact, since the jet takes off from the floor. In
            // the air the state hands over to the fall after 0.2 s, long before the one-second
            // drive is over, and ExitMoveState leaves that drive running.
            if (grounded && t > 0.15f) {
                UpdateRunInput();
            } else if (t > 0.2f) {
                m_stateFlags |= 1u << 4;
                RequestState(kStateFall);
            }
            break;
        case kStateDash:
            if (t < 1.0f / 3.0f) {
                AddMoveX(this, ApplyFacing(23.0f));
            } else {
                m_pushTween.Advance(dt);
                const float base = m_tuning[0];
                // Eases from 25 down to the tuned run speed within 1/15 s. With a tuned speed of
                // 10 and the tween at 0.5 this gives 10 + 0.5 * 15 = 17.5. The presses topped up
                // below are ready when the dash ends.
                AddMoveX(this, ApplyFacing(base + (1.0f - m_pushTween.m_value) * (25.0f - base)));
                if (m_attackBuffer >= 1) m_attackBuffer = kBufferFrames;
                if (m_jumpBuffer >= 1) m_jumpBuffer = kBufferFrames;
                if (m_relicBuffer >= 1) m_relicBuffer = kBufferFrames;
            }
            if (Ended(anim)) {
                // A ray is used because the hero was lifted off the floor and has no gravity, so
                // he can hover just above it without standing.
                if (RayDown(this, GetPosition(), 2.0f, kGroundRayMask)) UpdateRunInput();
                else RequestState(kStateFall);
            }
            break;
        case kStateDiagonalDrop: {
            const bool rising = GetVelocity().y > 0.0f;
            // Rising during the drop means that something bounced the hero. The first frames are
            // left out, because the enter sets no velocity and an upward speed may still come from
            // the state before.
            if (m_stateMachine.m_framesInState >= 3 && rising && !Playing("jumpRise")) {
                // The rise is a sequence of the normal bank.
                ReloadNormalBank();
                PlayAnim("jumpRise", -1, 1.0f, false);
                m_stateFlags |= 1u << 16;
                // Bit 3 goes up while air jumps remain: with a limit of 1 and none used, 0 < 1
                // holds; after one jump it does not.
                if (static_cast<float>(m_airJumps) < m_tuning[10]) m_stateFlags |= 1u << 3;
            }
            if (Playing("diagonalDrop")) {
                AddMoveX(this, ApplyFacing(20.5f));
                // Fixes the descent every frame. An upward bounce is still noticed, because the
                // rising flag was read at the top before this line.
                SetVelocity(qzVec3(0.0f, -18.0f, 0.0f));
            }
            if (Playing("jumpRise") && t > 0.2f) m_stateFlags |= 1u << 5;
            if (grounded && !rising) {
                UpdateRunInput();
            } else if (TouchingAhead(this)) {
                SetVelocity(qzVec3(0.0f, -9.0f, 0.0f));
                RequestState(kStateDownThrust);
            }
            break;
        }
        case kStateBombThrow:
        case kStateBoomerangThrow:
        case kStateWandBurst: UpdateThrowGroup(dt); break;
        case kStateDrinkDash:
            if (crossed(0.2333f)) {
                PlaySound(0xc8);
                Explosion* blast = new Explosion(GetEnv(), GetPosition(), 7, false, 0.0f, false, m_playerIndex);
                qzEntity::AddChild(GetEnv()->GetRootEntity(), blast);
                m_speedBoost = 1.0f;
                m_dashing = 1;
                FaceHeldDirection();
                if (RayDown(this, GetPosition(), 2.0f, kGroundRayMask)) {
                    const bool doubled = IsNameCodeOn(179);
                    const float boost = m_speedBoost * (doubled ? 2.0f : 1.0f);
                    // The dash speed replaces the run speed when it is higher. With tuned values
                    // 10 and 15 and no code active the result is 15, and the run starts at 0.8 of
                    // it, 12. Code 179 applies its factor of 2 both to the boost and to the
                    // result.
                    const float speed = std::fmax(m_tuning[0], m_tuning[5] * boost) * (doubled ? 2.0f : 1.0f);
                    m_runSpeed = ApplyFacing(0.8f * speed);
                    m_forceRunLoop = 1;
                    RequestState(kStateRun);
                } else {
                    RequestState(kStateFall);
                }
            }
            break;
        case kStateInvisishade:
            ApplyConveyorSpeed(39.0f * dt);
            if (crossed(0.1f)) SpawnInvisishadeFist();
            if (anim && anim->GetPropertyBool("cancel")) m_stateFlags |= 1u << 10;
            if (Ended(anim)) RequestState(grounded ? kStateIdle : kStateFall);
            break;
        case kStateLaunchAnchor: {
            // The sequences act as the steps of this move: the intro for 0.1 s, the rise at a
            // fixed 20 for 1/6 s, the turn, the heavy fall and the splash. Each step starts the
            // next sequence, so renaming one breaks the chain.
            if (Playing("launchAnchorIntro")) {
                if (t > 0.1f) {
                    PlayAnim("launchAnchorRise", 1, 1.0f, true);
                    SetVelocityY(18.0f);
                    SetGravityY(m_gravity);
                }
                break;
            }
            const float seq = anim ? anim->GetSequenceTime() : 0.0f;
            if (Playing("launchAnchorRise")) {
                if (seq < 1.0f / 6.0f) {
                    SetVelocityY(20.0f);
                } else {
                    SetGravityY(m_gravity);
                    PlayAnim("launchAnchorRiseToFall", 1, 1.0f, true);
                }
            } else if (Playing("launchAnchorRiseToFall")) {
                if (grounded) {
                    RequestState(kStateIdle);
                    break;
                }
                if (seq >= 1.0f / 30.0f || GetVelocity().y <= -9.0f) {
                    // Sets how long the splash will last. It is counted down on the ground, so the
                    // length of the fall does not use it up.
                    m_splashTimer = 0.1333f;
                    SetGravityY(3.0f * m_gravity);
                    PlayAnim("launchAnchorFall", 1, 1.0f, true);
                    HitInfo& hit = m_combat.GetAttackHitInfo();
                    // A new id makes the fall an attack of its own, separate from the rise.
                    hit.attackId = HitInfo::NextAttackId();
                    hit.desc.flags |= 2;
                }
            }
            // Latched, so one touch of a wall ends the forward drive for the rest of the flight,
            // even if the wall ends higher up.
            if (TouchingAhead(this)) m_anchorBlocked = 1;
            if (!grounded) {
                m_pushTween.Advance(dt);
                if (!m_anchorBlocked) AddMoveX(this, ApplyFacing((1.0f - m_pushTween.m_value) * 17.0f + 4.0f));
            }
            if (Playing("launchAnchorFall") || Playing("launchAnchorSplash")) {
                if (grounded) {
                    // The landing effects run once: starting the splash sequence makes this test
                    // fail in the following frames, which just shake and count down.
                    if (!Playing("launchAnchorSplash")) {
                        PlayAnim("launchAnchorSplash", 1, 1.0f, true);
                        m_pushTween.m_value = 1.0f;
                        Shake(this, 3.5f, 0.25f);
                        HitSpark* spark = new HitSpark(GetEnv(), GetPosition() + m_spriteOffset, Facing(this), 0, 0.0f);
                        qzEntity::AddChild(GetEnv()->GetRootEntity(), spark);
                        PlaySound(0x8a);
                    }
                    m_splashTimer -= dt;
                    if (anim) anim->StoreOffset(m_spriteOffset + qzVec3(qzRandomRange(-0.1f, 0.1f), 0.0f, 0.0f));
                    if (m_splashTimer <= 0.0f) RequestState(kStateIdle);
                }
            }
            break;
        }
        case kStateRisingDagger:
            m_stateFlags |= 0x8010000;
            m_pushTween.Advance(dt);
            // The climb speeds up with the tween toward 15.
            AddMoveY(this, m_pushTween.m_value * 15.0f);
            if (TouchingCeiling(this)) {
                SetVelocityY(-8.0f);
                // Hitting the ceiling starts the climb again from speed 0 on a shorter tween,
                // after a push of -8 downward.
                StartPushTween(kPushCurveOut, 0.25f);
            }
            if (t > 0.75f) {
                SetVelocityY(18.0f);
                ResetJumpHoldTime();
                RequestState(kStateJumpResume);
            }
            break;
        case kStateInfinidagger: {
            m_chargeTimer = 0.0f;
            m_pushTween.Advance(dt);
            const bool done = m_pushTween.IsDone();
            // Drifts backward, up to 10, until the tween is done, then rushes ahead at 32.
            AddMoveX(this, ApplyFacing(done ? 32.0f : -10.0f * m_pushTween.m_value));
            if (t > 0.1f) {
                // After 0.1 s a wall on the side being pressed also ends the dash, even when it
                // lies behind the hero.
                const bool pressedWall = (IsLeftHeld() && GetBody() && GetBody()->IsTouchingSide(true)) ||
                                         (IsRightHeld() && GetBody() && GetBody()->IsTouchingSide(false));
                if (pressedWall || TouchingAhead(this) || m_hitObject || m_combat.m_bAttackLanded) RequestState(80);
            }
            // The rush has no time limit of its own; from 0.5 s on it ends as soon as InputOn is
            // false.
            if (!InputOn() && t > 0.5f) RequestState(kStateFall);
            if (done) {
                m_sparkleTimer -= dt;
                if (m_sparkleTimer <= 0.0f) {
                    m_sparkleTimer = 1.0f / 15.0f;
                    // The trail steps through heights 0, 0.3, 0.6 and 0.9 and starts over, one
                    // sparkle every 1/15 s.
                    const float rise = 0.3f * static_cast<float>(m_sparkleCount % 4u);
                    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(2.0f), -0.8f + rise, 0.0f);
                    Debris::SpawnPaletteSparkleAt(GetEnv(), at,
                                                  Palette(kDaggerSparklePalette), 0.0f, 0.0f);
                    ++m_sparkleCount;
                }
            }
            break;
        }
        case kStateShadowToggle:
            if (t > 0.8f) {
                if (m_shadowTimer < 0.0f) DestroyShadow();
                RequestState(RayDown(this, GetPosition(), 2.0f, kGroundRayMask) ? kStateIdle : kStateFall);
            }
            break;
        case kStateItemThrow: DispatchItemThrow(kThrowStanding, dt); break;
        case kStateItemThrowAir: DispatchItemThrow(kThrowAir, dt); break;
        case kStateItemThrowLadder: DispatchItemThrow(kThrowLadder, dt); break;
        default: break;
    }
    return true;
}

// ---- Exit ----

bool TolvinOstrel::ExitMoveState(int32_t left, int32_t entered) {
    if (left < kStatePunch || left > kStateItemThrowLadder) return false;
    switch (left) {
        case kStatePunch:
            UpdateHitMask();
            SetGravityY(m_gravity);
            ResetSpriteOffset();
            OnStunEnd();
            break;
        case kStateShoulderBash:
            OnStunEnd();
            SetGravityY(m_gravity);
            break;
        case kStateFlameDownThrust:
            ResetSpriteOffset();
            OnStunEnd();
            m_bounceChain = 0;
            SetGravityY(m_gravity);
            break;
        case kStateTolvinDrop:
            OnStunEnd();
            m_bounceChain = 0;
            SetGravityY(m_gravity);
            break;
        case kStateThrustLanding:
        case kStateEarthRazerImpact:
            ResetSpriteOffset();
            // Gives back the attack shape that both landing states switched off on entry.
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = 1;
            break;
        case kStateEarthRazerRise:
        case kStateBurrowBomber:
        case kStateRisingDagger:
            SetGravityY(m_gravity);
            break;
        case kStateEarthRazerDrop:
            if (m_pEarthRazerFx) {
                m_pEarthRazerFx->Kill();
                m_pEarthRazerFx = nullptr;
            }
            break;
        case kStateBurstJetStart:
            // Bit 29 is part of the flag words of the burst jet and the air throw; while it is
            // set, gravity is left as it is.
            if (!(m_stateFlags & (1u << 29))) SetGravityY(m_gravity);
            break;
        case kStateDash:
            m_wind.SetEnabled(true);
            SetGravityY(m_gravity);
            if (m_displacerRegistered) m_proximity.AddToList();
            break;
        case kStateDrinkDash:
        case kStateInfinidagger:
        case kStateShadowToggle:
            m_wind.SetEnabled(true);
            SetGravityY(m_gravity);
            break;
        case kStateInvisishade:
            // One shade punch following another keeps the combo count and the rest of the setup;
            // the cleanup waits for the last of the chain.
            if (entered == kStateInvisishade) break;
            m_comboCount = 0;
            SetGravityY(m_gravity);
            m_wind.SetEnabled(true);
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = 1;
            UpdateHitMask();
            break;
        case kStateLaunchAnchor:
            SetGravityY(m_gravity);
            ResetSpriteOffset();
            break;
        case kStateItemThrow:
            // A chain of standing throws keeps its count; any other state resets it. The air count
            // is not touched on exit, because the falling mode of DispatchItemThrow clears it.
            if (entered != kStateItemThrow) m_throwGroundCount = 0;
            break;
        case kStateItemThrowAir:
            SetGravityY(m_gravity);
            break;
        default: break;
    }
    return true;
}
