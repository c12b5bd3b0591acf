// The alchemist's arcana: the sub-weapon button's use and its magic, the special bombs (82 to 84), the drinks (85
// to 87), the vat (88), the surging staff (89) and the bladed staff (90, 91), the drinks' lasting effects and the
// blasts the special bombs leave.
#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitInfo.h"
#include "combat/HitSpark.h"
#include "enemies/FireBall.h"
#include "heroes/DroppedPlagueBottle.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/PlagueVat.h"
#include "heroes/SmokeBombPoof.h"
#include "media/PaletteManager.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "save/BodySwap.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

namespace {
// The arcana by item type: the state each starts.
struct ArcanaState {
    // The equipment id that UseSubWeapon looks up; an id without a row makes the button do
    // nothing.
    uint32_t item;
    int32_t state;
};
// The states do not follow the item order: 93 starts 88 while 94 starts 85. State 91 has no row of
// its own, since UseSubWeapon puts it in place of 90 when the hero is off the ground.
constexpr ArcanaState kArcanaStates[] = {{90, 82}, {91, 83}, {92, 84}, {93, 88}, {94, 85},
                                         {95, 86}, {96, 87}, {97, 89}, {98, 90}};
// Must agree with the rows above for states 86 and 87: UpdateArcanaEffects compares these ids with
// the equipped item to cut a drink's effect short once it is swapped out.
constexpr uint32_t kBerserkerItem = 95, kLeechItem = 96;
constexpr int32_t kStateHurtState = 8;

constexpr float kPaidRegenDelay = 1.8f;
constexpr uint32_t kFlagsGroundAction = 0x22480888, kFlagsAirAction = 0x20490880, kFlagAfterJump = 0x20000;
constexpr uint32_t kFlagsDrink = 0xc00080;
// 0x10008 is the kFlagAirJump and kActionNoMomentum bits together, so FinishAction clears both
// with one mask on the ground.
constexpr uint32_t kFlagsClearedOnGround = 0x10008, kFlagAirJump = 0x8, kActionNoMomentum = 0x10000;
// The same bit as kFlagAfterJump (0x20000). SetThrowFlags sets it for an action begun out of a
// jump, and FinishAction tests it to choose between resuming that jump and falling.
constexpr uint32_t kFlagHeldJump = 1u << 17;
constexpr float kActionRunCap = 1.5f;
constexpr int32_t kActionJumpBuffer = 5;
constexpr int32_t kSoundArcanaThrow = 302;

// The special bombs: state, variant and launch (x along the facing).
struct SpecialBomb {
    // ReleaseArcanaBomb finds its row by subtracting kStateBigBomb from the state, not by
    // searching this field, so the rows must stay in state order without gaps.
    int32_t state, variant;
    float vx, vy;
};
constexpr SpecialBomb kSpecialBombs[] = {{82, PlagueBomb::kKindBig, 13.5f, 24.0f},
                                         {83, PlagueBomb::kKindSmoke, 5.0f, 0.0f},
                                         {84, PlagueBomb::kKindFish, 4.0f, 18.0f}};
constexpr uint32_t kCodeShortFish = 184;

// The drinks.
constexpr int32_t kPaletteShine = 145, kPaletteBerserker = 135, kPaletteLeech = 137;
constexpr int32_t kSoundDrink = 575, kSoundShine = 200, kSoundDrinkRing = 563, kSoundDrinkEnds = 564;
constexpr float kShineTime = 0.23333333f, kRingTime = 0.2f, kBerserkerTime = 0.53333336f, kLeechTime = 1.0f;
// Written again on each update of the berserker drink, so the effect counts as running before the
// full time is granted at the drink's end.
constexpr float kHeldTimer = 0.05f;
constexpr float kGroundRay = 2.0f;
constexpr uint32_t kGroundRayMask = 0x285;
constexpr float kShineRunFactor = 0.8f;
constexpr float kSparkleHeight = 2.8f;
constexpr float kLeechSparkleStep = 0.05f;

// The vat.
constexpr int32_t kSoundVat = 299;
// UpdateVat uses kVatBelow as the least depth under the hero's centre; a taller body or vat pushes
// the spawn point further down.
constexpr float kVatBelow = 3.0f, kVatBehind = 0.8f, kVatLeftShift = 1.6f, kVatClearance = 0.05f;
constexpr float kVaultSpeed = 22.0f;
constexpr float kVatFallTime = 1.0f / 6.0f;
constexpr uint8_t kTouchingUp = 1u << 1;

// The staves.
HitDesc SurgingStaffHit() { return HitRow(1.0f, 30.0f, 0.5f, 0.5f, 0, 1, 0.0f, 1.2f, 0x20000); }
HitDesc BladedStaffHit() { return HitRow(1.0f, 30.0f, 0.5f, 0.5f, 0, 1, 0.2f, 0.4f, 0x100100); }
constexpr float kStaffRehit = 0.13333334f;
constexpr uint32_t kHitFlagHold = 0x100000;
constexpr int32_t kSoundSurge = 585, kSoundBladedStaff = 582;
constexpr float kRiseTime = 0.31666667f, kRiseSpeed = 32.0f, kRiseDrive = 11.5f, kBounceRiseTime = 1.0f / 3.0f;
constexpr uint32_t kFlagsSurgeRise = 0x4000c8, kFlagsSurgeFall = 0x4000c0;
constexpr float kSurgeFallSpeed = -4.0f, kBouncedFallSpeed = 8.0f, kBounceInvincibility = 0.46666667f;
constexpr float kStaffAirGravity = -40.0f, kStaffAirRun = 0.6f;
constexpr uint32_t kSlashBankRow = 24;
constexpr float kSlashAhead = 1.2f, kSlashFollow = 1.4f;
// The surging staff's sparks.
constexpr float kSparkTweenEnd = 0.8f, kSparkLateTween = 0.5f, kSparkLateLift = 0.8f;
constexpr float kSparkAhead = 0.2f, kSparkHeight = 2.2f, kSparkRowRise = 0.3f, kSparkReach = 2.4f, kSparkStep = 0.8f;
constexpr float kSparkFrontZ = 1.4f, kSparkBehindDepth = -1.2f;
// Sparks counted 0 to 14, the first fifteen of a rise, mix the two kinds at random; the later ones
// are all kind B.
constexpr int32_t kSparkKindA = 5, kSparkKindB = 6, kSparkMixedCount = 14;
constexpr uint32_t kFlagStaffCancel = 0x400;
// Indexed by m_slashIndex together with kBladedSlashes, so both tables need four entries in
// matching order.
constexpr const char* kBladedStaffs[4] = {"bladedStaff1", "bladedStaff2", "bladedStaff3", "bladedStaff4"};
constexpr const char* kBladedSlashes[4] = {"bladedStaffSlash1", "bladedStaffSlash2", "bladedStaffSlash3",
                                           "bladedStaffSlash4"};

// The blasts of the special bombs.
constexpr float kBigShake = 6.0f, kBigShakeTime = 0.53333336f;
constexpr int32_t kBigBlastKind = 13;
constexpr uint32_t kBigArm = 3, kWideBigArm = 12;
constexpr float kPoofLift = 0.4f;
constexpr float kRowSpacing = 1.6f, kRowDrop = 0.8f;
constexpr int32_t kRowBlastKind = 3;

// The frost burst's ice balls.
constexpr float kIceFast = 1.0f / 6.0f, kIceSlow = 0.53333336f, kIceFastShare = 0.9f, kIceFall = -11.0f;
constexpr int32_t kSoundIceBall = 556;

// Answers false when there is no session manager, so callers get the ordinary values without
// testing for it themselves.
bool NameCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

qzTexture* Palette(int32_t id) { return PaletteManager::Exists() ? PaletteManager::Get()->GetPalette(id, false) : nullptr; }

uint32_t EquippedArcana() { return PlayerSave::ActiveSlot().rPlayerEquipment[4]; }

// A plain range test: it relies on the arcana states being numbered without foreign states between
// the two ends. UpdateArcana sends whatever has no case of its own to the bladed staff, so a state
// added inside the range needs a case there.
bool IsArcanaState(int32_t state) {
    return state >= PlagueOstrel::kStateBigBomb && state <= PlagueOstrel::kStateAirBladedStaff;
}
}  // namespace

// ---- The sub-weapon button ----

void PlagueOstrel::UseSubWeapon(int32_t) {
    const uint32_t item = EquippedArcana();
    const ArcanaState* row = nullptr;
    for (const ArcanaState& r : kArcanaStates) {
        if (r.item == item) row = &r;
    }
    if (!row) return;
    const int32_t cost = GetArcanaCost();
    // Only an empty or exhausted meter refuses. A meter that holds something, though less than the
    // cost, still pays for one use: 3 left against a cost of 5 starts the arcana and takes the
    // overheating branch below.
    if (m_bMagicExhausted || (cost > 0 && m_magic == 0)) {
        m_attackBuffer = 0;
        m_relicBuffer = 0;
        // Repeated presses do not restart the refusal sound while it is still playing.
        if (!m_sound.IsPlaying(kSoundRefused)) PlaySound(kSoundRefused);
        return;
    }
    int32_t state = row->state;
    // The choice between the two swings is made once, at the press; UpdateBladedStaff then deals
    // with a hero who leaves the ground or lands during the swing.
    if (state == kStateBladedStaff && !IsGrounded()) state = kStateAirBladedStaff;
    RequestState(state);
    m_chargeTimer = 0.0f;
    // Strictly greater: with a cost of 5, a meter of 6 drops to 1, while a meter of exactly 5 goes
    // to the other branch and overheats. This also keeps the unsigned byte from wrapping below
    // zero.
    if (int32_t(m_magic) > cost) {
        m_magic = uint8_t(m_magic - cost);
        m_magicRegenTimer = kPaidRegenDelay;
    } else {
        // The last of the meter (or a free arcana on an empty one) overheats it.
        m_magic = 0;
        // The same delay as a paid use but with its sign turned, -1.8 against 1.8. With the
        // exhausted flag set as well, further presses are refused until that flag is cleared
        // elsewhere.
        m_magicRegenTimer = -kPaidRegenDelay;
        m_bMagicExhausted = 1;
    }
}

// Assigns the whole flag set, so anything left from the previous state is gone; extra bits must be
// added or removed after this call. The grounded mark it stores is read by FinishAction at
// landing.
void PlagueOstrel::SetThrowFlags() {
    m_throwStartGrounded = IsGrounded() ? 1 : 0;
    m_stateFlags = m_throwStartGrounded ? kFlagsGroundAction : kFlagsAirAction;
    if (m_stateMachine.m_prevState == kStateJump) m_stateFlags |= kFlagAfterJump;
}

// The shared tail of the bomb throws and of the bladed staff on the ground, run on each update and
// not just at the end. It keeps speed and flags in step with being on the ground or in the air,
// and requests the next state once the animation has finished.
void PlagueOstrel::FinishAction(float frameTime) {
    qzAnimComponent* anim = m_pAnim;
    const bool ended = anim && Finished(anim);
    if (IsGrounded()) {
        m_burstSpeed = 0.0f;
        // With m_tuning[0] at 8, for example, the run speed is held between -12 and 12.
        const float cap = kActionRunCap * m_tuning[0];
        m_runSpeed = std::clamp(m_runSpeed, -cap, cap);
        // Bit 0x8 of the surface flags keeps the conveyor from being applied; the shine drink sets
        // that same bit in UpdateDrink.
        if (!(m_surfaceFlags & 0x8)) ApplyConveyorSpeed(23.0f * frameTime);
        m_stateFlags &= ~kFlagsClearedOnGround;
        m_airThrowCount = 0;
        m_airJumps = 0;
        if (ended) {
            // Idle is requested first as the fallback. The run below, or whatever
            // ContinueRunAfterBurst asks for, may replace it, and the last test reads the pending
            // request to see whether idle survived. Only then is the run speed cleared, so moving
            // this request down would break that test.
            RequestState(kStateIdle);
            const bool heldForward = IsFacingRight() ? IsRightHeld() : IsLeftHeld();
            // True for an action that began in the air or passed through it. Landing with forward
            // held goes straight into a run at full m_tuning[0].
            if (!m_throwStartGrounded && heldForward) {
                m_runSpeed = IsFacingRight() ? m_tuning[0] : -m_tuning[0];
                RequestState(kStateRun);
            } else {
                ContinueRunAfterBurst();
            }
            if (m_stateMachine.m_requestedState == kStateIdle) m_runSpeed = 0.0f;
        }
    } else {
        // Leaving the ground even once during the action makes it count as an air action when it
        // lands.
        m_throwStartGrounded = 0;
        m_stateFlags &= ~kFlagAirJump;
        if (m_burstSpeed == 0.0f) m_stateFlags |= kActionNoMomentum;
        // Takes the speed from the hero's last move, so the state that follows continues from that
        // movement.
        m_runSpeed = m_prevMove.x;
        if (ended) RequestState(m_jumpHeld && (m_stateFlags & kFlagHeldJump) ? int32_t(kStateJumpResume) : kStateFall);
        // While the animation's "buffer" mark is on, a jump press still waiting is topped up to 5
        // on each update, so it does not run out before the action ends. A buffer already at 0 is
        // not revived.
        if (anim && anim->GetPropertyBool("buffer") && m_jumpBuffer > 0) m_jumpBuffer = kActionJumpBuffer;
    }
}

// Casts a ray 2 units down from the hero's centre. Without an environment or a physics world it
// answers false, and the drinks then end in a fall.
bool PlagueOstrel::IsGroundBelow() const {
    tqEnv* env = GetGameEnv();
    if (!env || !env->m_physicsWorld) return false;
    const qzVec3 from = m_pPhysics ? m_pPhysics->GetPosition() : GetPosition();
    return env->m_physicsWorld->RayCastAny(from, from - qzVec3(0.0f, kGroundRay, 0.0f), kGroundRayMask);
}

// ---- Entries ----

void PlagueOstrel::EnterArcana(int32_t state) {
    // Comes before everything else because the updates read the facing to place and launch what
    // this state creates.
    TurnTowardHeldDirection();
    // The drinks keep their progress here. UpdateDrink uses it as a single done mark for the
    // shine, and as bit 1 (ring shown) and bit 2 (effect granted) for the other two.
    m_arcanaStep = 0;
    switch (state) {
        case kStateBigBomb:
        case kStateSmokeBomb:
        case kStateFishBomb:
            SetThrowFlags();
            PlayAnim("throwStanding", 1, 1.0f, true);
            PlaySound(kSoundArcanaThrow);
            m_runSpeed = m_prevMove.x;
            // Lets UpdateArcana release one bomb when the throw animation reaches its marker.
            m_bombReleased = 0;
            if (state != kStateSmokeBomb) CountItemUsed(false);
            return;
        case kStateShine:
        case kStateBerserker:
        case kStateLeech:
        case kStateVat:
            // The vault plays once and UpdateVat waits for its end; the drink loops, because
            // UpdateDrink ends it by the time in the state.
            PlayAnim(state == kStateVat ? "vatVault" : "drinkLoop", state == kStateVat ? 1 : -1, 1.0f, true);
            m_stateFlags = kFlagsDrink;
            m_runSpeed = 0.0f;
            m_bombReleased = 0;
            SetVelocity(qzVec3());
            // Velocity, gravity and outside pushes are all taken away, so the hero hangs still
            // even when he drinks in mid-air. ExitArcana gives gravity back. For the vat, zero
            // gravity is also the sign that the vault has not launched yet.
            SetGravityY(0.0f);
            ResetExternalVelocity();
            if (state == kStateVat) {
                m_burstKind = 0;
                PlaySound(kSoundVat);
                CountItemUsed(false);
                // The manager lets go of its vat at entry; the new one is handed over later, when
                // UpdateVat reaches the animation's "create" mark.
                m_bombManager.ReleaseVat();
                return;
            }
            // Remembered for the ring that UpdateDrink shows 0.2 seconds in.
            m_drinkPalette = state == kStateShine ? kPaletteShine : state == kStateBerserker ? kPaletteBerserker : kPaletteLeech;
            PlaySound(kSoundDrink);
            if (state != kStateShine) {
                if (tqEnv* env = GetGameEnv()) {
                    Debris::SpawnPaletteSparkle(env, GetPosition() + qzVec3(0.0f, kSparkleHeight, 0.0f),
                                                Palette(m_drinkPalette), 0.0f, 0.0f);
                }
            }
            return;
        case kStateSurgingStaff: {
            PlayAnim("staffOfSurgingIntro", 1, 1.0f, true);
            m_stateFlags = kFlagsDrink;
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            ResetExternalVelocity();
            PlaySound(kSoundSurge);
            SetupAttackShape(SurgingStaffHit(), false);
            HitInfo& hit = m_combat.GetAttackHitInfo();
            // These settings hold for the intro only: when the rise begins, UpdateSurgingStaff
            // sets the rehit time to 1.2 and clears the hold flag. They follow SetupAttackShape so
            // that they apply to the hit it has just set up.
            hit.rehitTime = kStaffRehit;
            hit.desc.flags |= kHitFlagHold;
            UpdateHitMask();
            // Here the timer serves as the pause after a landed hit; a value left over from
            // another state would freeze the rise.
            m_hoverTimer = 0.0f;
            m_surgeSparkCount = 0;
            m_bSurgeBounce = 0;
            m_riseTween.m_t = 1.0f;
            CountItemUsed(false);
            return;
        }
        case kStateBladedStaff:
        case kStateAirBladedStaff: {
            if (state == kStateAirBladedStaff) {
                SetVelocityY(0.0f);
                m_runSpeed *= kStaffAirRun;
                // Only a swing that comes from a different state starts weightless. One chained
                // directly from another air swing skips this, so chaining does not renew the hang.
                if (m_stateMachine.m_prevState != kStateAirBladedStaff) SetGravityY(0.0f);
            }
            // Steps 0, 1, 2, 3 and back to 0. It is advanced before use, so the staff animation
            // here and the slash spawned later in UpdateBladedStaff share one index.
            m_slashIndex = uint8_t((m_slashIndex + 1) % 4);
            PlayAnim(kBladedStaffs[m_slashIndex], 1, NameCodeOn(183) ? 3.0f : 1.0f, true);
            SetupAttackShape(BladedStaffHit(), false);
            m_combat.GetAttackHitInfo().rehitTime = kStaffRehit;
            UpdateHitMask();
            m_burstSpeed *= 0.5f;
            // In the bladed states this counter is a mark that the slash has been spawned, not a
            // count of sparks.
            m_surgeSparkCount = 0;
            SetThrowFlags();
            // Must follow SetThrowFlags, which may just have set kFlagAfterJump. 0x30000 is that
            // bit together with kActionNoMomentum, so a swing out of a jump does not keep the
            // jump's mark.
            m_stateFlags &= ~0x30000u;
            CountItemUsed(false);
            PlaySound(kSoundBladedStaff + int32_t(qzRandomInt() % 3));
            return;
        }
        default: return;
    }
}

// ---- Updates ----

void PlagueOstrel::ReleaseArcanaBomb(int32_t state, const qzVec3& marker) {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    // Valid only for the three bomb states; any other state would index outside the table.
    const SpecialBomb* row = &kSpecialBombs[state - kStateBigBomb];
    const float f = IsFacingRight() ? 1.0f : -1.0f;
    const qzVec3 hero = m_pPhysics ? m_pPhysics->GetPosition() : GetPosition();
    // The marker is relative to the sprite, so the sprite's own offset from the body's centre has
    // to be added to reach the throwing point.
    const qzVec3 at = hero + m_spriteOffset + marker;
    qzVec3 velocity(f * row->vx, row->vy, 0.0f);
    if (state == kStateFishBomb && NameCodeOn(kCodeShortFish)) velocity = qzVec3(f * 2.0f, 9.0f, 0.0f);
    auto* bomb = new PlagueBomb(env, at, qzVec3(hero.x, at.y, hero.z), velocity, row->variant, m_playerIndex);
    // Special bombs count toward the stage's bombs as well.
    if (SessionManager::Exists()) ++SessionManager::Get()->m_stageBombCount;
    qzEntity::AddChild(env->GetRootEntity(), bomb);
    // Carries over the hero's own z offset less 1, on top of the bomb's own, so the two keep their
    // relative drawing order wherever the hero's sprite sits. The vat is placed the same way.
    if (bomb->m_pAnim && m_pAnim) bomb->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - 1.0f;
}

// Each drink waits for a moment in the state's time and then acts once. The shine bursts and
// leaves at once into a run or a fall; the other two show a ring, then set their lasting timer,
// which UpdateArcanaEffects watches.
void PlagueOstrel::UpdateDrink(int32_t state) {
    const float t = GetTimeInState();
    tqEnv* env = GetGameEnv();
    if (state == kStateShine) {
        // The step mark keeps the blast and the boost from happening twice if another update comes
        // before the requested state takes over.
        if (t < kShineTime || m_arcanaStep) return;
        m_arcanaStep = 1;
        PlaySound(kSoundShine);
        if (env) {
            auto* blast = new Explosion(env, GetPosition(), 7, true, 0.0f, false, -1);
            qzEntity::AddChild(env->GetRootEntity(), blast);
        }
        m_speedBoost = 1.0f;
        m_surfaceFlags |= 0x8;
        // Turned before the facing is read below, so the dash goes the way the player is holding.
        FaceHeldDirection();
        // In the air the boost of 1 is kept but no run speed is given; the name code's doubling
        // below applies only to a shine over ground.
        if (!IsGroundBelow()) {
            RequestState(kStateFall);
            return;
        }
        float boost = m_speedBoost;
        float factor = 1.0f;
        if (NameCodeOn(kCodeFastShine)) {
            m_speedBoost = boost = 2.0f;
            factor = 2.0f;
        }
        const float f = IsFacingRight() ? 1.0f : -1.0f;
        // With m_tuning[0] at 8 and m_tuning[5] at 10, the speed is 0.8 * max(8, 10) = 8. Under
        // the name code the boost and the factor both double: 0.8 * max(8, 20) * 2 = 32.
        m_runSpeed = f * kShineRunFactor * std::max(m_tuning[0], m_tuning[5] * boost) * factor;
        RequestState(kStateRun);
        return;
    }
    if (t >= kRingTime && !(m_arcanaStep & 1)) {
        m_arcanaStep |= 1;
        PlaySound(kSoundDrinkRing);
        if (env) Debris::SpawnSparkleRing(env, GetPosition(), Palette(m_drinkPalette), 0.0f, 0.0f, false);
    }
    const float lasts = state == kStateBerserker ? kBerserkerTime : kLeechTime;
    if (t < lasts) {
        // Held at 0.05 while he drinks, so a drink broken off early leaves no more than that and
        // not the full time.
        if (state == kStateBerserker) m_chaliceTimer = m_leechSparkleTimer = kHeldTimer;
        return;
    }
    if (m_arcanaStep & 2) return;
    m_arcanaStep |= 2;
    if (state == kStateBerserker) {
        // The full time is granted only after 0.533 seconds in the state (1 second for the leech);
        // being knocked out of the drink sooner forfeits it.
        m_chaliceTimer = NameCodeOn(kCodeBerserkerHeals) ? kLongDrinkTime : kDrinkTime;
    } else {
        m_leechTimer = NameCodeOn(kCodeLongLeech) ? kLongDrinkTime : kDrinkTime;
    }
    if (!IsGroundBelow()) RequestState(kStateFall);
    else if (GetState() != kStateIdle) RequestState(kStateIdle);
}

void PlagueOstrel::UpdateVat(float dt) {
    qzAnimComponent* anim = m_pAnim;
    tqEnv* env = GetGameEnv();
    if (!anim) return;
    if (!m_bombReleased && anim->GetPropertyBool("create") && env) {
        m_bombReleased = 1;
        const float f = IsFacingRight() ? 1.0f : -1.0f;
        // The vat rises from the point given to its full height: it forms under the hero's feet, never around
        // his body (the hero's position is his body's centre).
        const float body = m_pPhysics ? m_pPhysics->GetHalfExtents().y : 0.0f;
        // Two half sizes make the vat's full height. With a body half height of 1.5 and a vat half
        // size of 1, for instance, this gives 1.5 + 2 + 0.05 = 3.55, which wins over the least
        // depth of 3.
        const float below = std::max(kVatBelow, body + 2.0f * PlagueVat::kHalfSize + kVatClearance);
        qzVec3 at = GetPosition() + qzVec3(-kVatBehind * f, -below, 0.0f);
        // Both facings end at the same side: facing right the offset is -0.8, facing left it is
        // 0.8 - 1.6 = -0.8.
        if (f < 0.0f) at.x -= kVatLeftShift;
        auto* vat = new PlagueVat(env, at);
        qzEntity::AddChild(env->GetRootEntity(), vat);
        if (vat->m_pAnim && m_pAnim) vat->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - 1.0f;
        m_bombManager.SetVat(vat);
    }
    // Zero gravity, set at entry, doubles as the mark that the launch is still due. Restoring it
    // makes this test fail from then on, so the upward speed is given once even if the "vault"
    // mark stays on.
    if (m_pPhysics && m_pPhysics->m_gravity.y == 0.0f && anim->GetPropertyBool("vault")) {
        SetGravityY(m_gravity);
        SetVelocityY(kVaultSpeed);
    }
    // A ceiling ends the vault early, whatever the animation is showing.
    if (m_pPhysics && (m_pPhysics->m_touchingFlags & kTouchingUp)) {
        RequestState(kStateFall);
        return;
    }
    if (anim->IsSequence("fall")) {
        // Also restores gravity when the vault animation ended without its launch ever happening.
        SetGravityY(m_gravity);
        m_hoverTimer += dt;  // the time in the fall
        if (IsGrounded()) UpdateRunInput();
        else if (m_hoverTimer > kVatFallTime) RequestState(kStateFall);
    } else if (Finished(anim)) {
        PlayAnim("fall", -1, 1.0f, true);
        // The vat's entry does not reset this timer, so it has to start from zero here, before the
        // branch above counts the fall with it.
        m_hoverTimer = 0.0f;
    }
}

// Runs in three phases told apart by the animation playing: the intro holds him still, the rise
// drives him up along a tween, and the fall steers forward until he lands or the animation ends. A
// hit's pause can stop the rise at any point.
void PlagueOstrel::UpdateSurgingStaff(float dt) {
    qzAnimComponent* anim = m_pAnim;
    if (!anim) return;
    if (m_hoverTimer > 0.0f) m_hoverTimer -= dt;
    const float f = IsFacingRight() ? 1.0f : -1.0f;
    HitInfo& hit = m_combat.GetAttackHitInfo();
    if (anim->IsSequence("staffOfSurgingIntro")) {
        if (Finished(anim)) {
            hit.rehitTime = 1.2f;
            hit.desc.flags &= ~kHitFlagHold;
            PlayAnim("staffOfSurgingRise", 1, 1.0f, true);
            // With start 0 and change 1 the tween's value runs from 0 to 1, and the rise's speed,
            // drift and sparks are all derived from it.
            m_riseTween.Init(16, kRiseTime);
            m_riseTween.m_start = 0.0f;
            m_riseTween.m_change = 1.0f;
        }
    } else if (anim->IsSequence("staffOfSurgingRise")) {
        // During a hit's pause the tween stands still, so the rise continues afterwards from where
        // it stopped.
        if (!(m_hoverTimer > 0.0f)) {
            m_riseTween.Advance(dt);
            if (!m_riseTween.IsDone() && m_pPhysics) {
                // The forward drive eases from 11.5 to 10.5 as the tween goes from 0 to 1; after a
                // bounce it is a flat 3.
                m_pPhysics->m_pendingMove.x += m_bSurgeBounce ? 3.0f * f : f * (kRiseDrive - m_riseTween.m_value);
            }
            const float lift = NameCodeOn(181) ? 48.0f : kRiseSpeed;
            // The upward speed fades with the tween: 32 at the start, 16 at value 0.5 and 0 at the
            // end.
            SetVelocityY((1.0f - m_riseTween.m_value) * lift);
            if (NameCodeOn(181)) m_stateFlags = kFlagsSurgeRise;
            if (m_riseTween.m_value <= kSparkTweenEnd) SpawnSurgeSpark(f);
        }
        // The time in the state includes the intro, so a bounced rise is cut off a third of a
        // second after the staff was started, not after the bounce.
        if (Finished(anim) || (m_bSurgeBounce && GetTimeInState() > kBounceRiseTime)) {
            m_stateFlags = kFlagsSurgeFall;
            SetGravityY(m_gravity);
            SetVelocityY(m_bSurgeBounce ? kBouncedFallSpeed : kSurgeFallSpeed);
            PlayAnim("staffOfSurgingFall", 1, 1.0f, true);
            if (m_bSurgeBounce) m_invincibleTimer = kBounceInvincibility;
        }
    } else {
        // Keeps a nearly spent relic press alive for as long as the fall lasts.
        if (m_relicBuffer == 1) m_relicBuffer = 2;
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += f * (m_bSurgeBounce ? 3.0f : 2.0f);
        if (IsGrounded()) UpdateRunInput();
        if (Finished(anim)) RequestState(kStateFall);
    }
    // A landed hit's pause holds the hero in the air; it runs down twice as fast while it holds him.
    if (m_hoverTimer > 0.0f) {
        // Must stay after the phases above, as it overrides the upward speed the rise has just
        // set.
        SetVelocity(qzVec3());
        m_hoverTimer -= dt;
    }
}

// The rise's chain of sparks climbs the staff in rows of four, the odd rows behind the hero, the even in front,
// drawn in depth against the hero's own sprite.
void PlagueOstrel::SpawnSurgeSpark(float facing) {
    tqEnv* env = GetGameEnv();
    if (!env || !m_pAnim) return;
    const int32_t c = m_surgeSparkCount;
    // Eight sparks make a round. In front, counts 0 to 3 come in from 2.4 to 0 while climbing from
    // 2.2 to 3.1; behind, counts 4 to 7 go out again from 0 to 2.4 over the same heights. Every
    // distance has 0.2 added along the facing.
    const int32_t step = c % 4;
    const bool front = c % 8 < 4;
    const float out = front ? kSparkReach - kSparkStep * float(step) : kSparkStep * float(step);
    qzVec3 at = GetPosition() + qzVec3((kSparkAhead + out) * facing, kSparkHeight + kSparkRowRise * float(step), 0.0f);
    if (m_riseTween.m_value >= kSparkLateTween) at.y += kSparkLateLift;
    const int32_t kind = c <= kSparkMixedCount && (qzRandomInt() & 1) == 0 ? kSparkKindA : kSparkKindB;
    auto* spark = new HitSpark(env, at, 1.0f, kind, 0.0f);
    qzRenderObject& sprite = spark->m_pAnim->GetSprite();
    // Front sparks are ordered by their z offset and back ones by depth bias. The hero's own
    // values are added to both afterwards, so the ring stays around him at any depth.
    if (front) spark->m_pAnim->m_localOffset.z = kSparkFrontZ;
    else sprite.m_depthBias = kSparkBehindDepth;
    spark->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - 1.0f;
    sprite.m_depthBias += m_pAnim->GetSprite().m_depthBias;
    qzEntity::AddChild(env->GetRootEntity(), spark);
    m_surgeSparkCount = c + 1;
}

// Spawns the slash once at the animation's "effect" mark, keeps it on the hero, and then ends the
// swing by where he is: on the ground through FinishAction, in the air by a request of its own.
void PlagueOstrel::UpdateBladedStaff(int32_t state, float dt) {
    qzAnimComponent* anim = m_pAnim;
    tqEnv* env = GetGameEnv();
    if (!anim) return;
    if (m_surgeSparkCount == 0 && anim->GetPropertyBool("effect") && env) {
        m_surgeSparkCount = 1;
        const float f = IsFacingRight() ? 1.0f : -1.0f;
        // The slash art is the first player's whatever this hero's index.
        const qzVec3 at = GetPosition() + m_pAnim->m_localOffset + qzVec3(kSlashAhead * f, 0.0f, 0.0f);
        auto* slash = new AnimEffect(env, at, BodySwap::GetAnimBankPath(0, kSlashBankRow), kBladedSlashes[m_slashIndex],
                                     nullptr);
        if (slash->m_pAnim) {
            slash->m_pAnim->m_localOffset.z = m_pAnim->m_localOffset.z - 2.0f;
            slash->m_pAnim->GetSprite().m_depthBias += m_pAnim->GetSprite().m_depthBias;
            if (f < 0.0f) slash->FaceLeft();
        }
        qzEntity::AddChild(env->GetRootEntity(), slash);
        // The reference lets later updates move the slash along; ExitArcana clears it, so the next
        // swing does not steer an old one.
        qzEntityRef::Set(&m_slashEffect, slash);
        // The air swing falls only from the moment the slash appears; a swing entered weightless
        // hangs until then.
        if (state == kStateAirBladedStaff) SetGravityY(kStaffAirGravity);
    }
    // The slash rides with the hero's sprite: its offset follows the sprite's, a step ahead and two behind in z.
    auto* slash = static_cast<AnimEffect*>(m_slashEffect.Get());
    if (slash && slash->m_pAnim) {
        const float f = IsFacingRight() ? 1.0f : -1.0f;
        slash->m_transform.m_position = GetPosition();
        const qzVec3 own = m_pAnim->m_localOffset;
        slash->m_pAnim->m_localOffset = qzVec3(own.x + kSlashFollow * f, own.y, own.z - 2.0f);
    }
    if (IsGrounded()) {
        // On the ground this comes first and zeroes the burst speed, so the motion call after it
        // has no burst left to continue.
        FinishAction(m_stateMachine.m_lastDt);
        UpdateBurstMotion(false, true, dt);
    } else {
        UpdateBurstMotion(false, true, dt);
        if (Finished(anim)) {
            // An air swing passes into a floating glide, while a ground swing that ran off a ledge
            // simply falls.
            if (state == kStateAirBladedStaff) m_burstKind = kBurstFloat;
            RequestState(state == kStateAirBladedStaff ? int32_t(kStateGlide) : kStateFall);
        }
    }
    if (anim->GetPropertyBool("cancel")) {
        m_stateFlags |= kFlagStaffCancel;
        if (IsGrounded() || m_airJumps < uint8_t(m_tuning[11])) m_stateFlags |= kFlagAirJump;
    }
}

// The drinks' lasting effects, looked at before every update of the hero's states.
void PlagueOstrel::UpdateArcanaEffects(int32_t state, float dt) {
    // Swapping out the item ends the berserker effect at once. The drinking state is excepted,
    // since there UpdateDrink keeps writing the timer.
    if (m_chaliceTimer > 0.0f && EquippedArcana() != kBerserkerItem && state != kStateBerserker) {
        m_chaliceTimer = 0.0f;
        EndDrinkEffect(kPaletteBerserker);
    }
    if (!(m_leechTimer > 0.0f)) return;
    m_leechTimer -= dt;
    tqEnv* env = GetGameEnv();
    // The leech ends when its time is up, when the player loses control, or when the item is
    // swapped out after the drink itself is over.
    if (m_leechTimer < 0.0f || !InputOn() || (EquippedArcana() != kLeechItem && state != kStateLeech)) {
        EndLeech();
        EndDrinkEffect(kPaletteLeech);
        return;
    }
    // Renewed on each update while the timer runs; EndLeech is what clears it.
    if (env) env->m_leechOnHit = 1;
    m_leechSparkleTimer -= dt;
    if (m_leechSparkleTimer <= 0.0f) {
        m_leechSparkleTimer = kLeechSparkleStep;
        const qzVec3 jitter(qzRandomRange(-1.2f, 1.2f), qzRandomRange(-1.5f, 1.0f), 0.0f);
        if (env) Debris::SpawnPaletteSparkle(env, GetPosition() + jitter, Palette(kPaletteLeech), 0.0f, 0.0f);
    }
}

// Only the sound and the ring. The caller must have cleared the timer already, or the effect would
// end again on the next update.
void PlagueOstrel::EndDrinkEffect(int32_t palette) {
    PlaySound(kSoundDrinkEnds);
    if (tqEnv* env = GetGameEnv()) Debris::SpawnSparkleRing(env, GetPosition(), Palette(palette), 0.0f, 0.0f, false);
}

// Answers false for a state that is not an arcana, leaving it to the caller, and true once the
// state has been handled here.
bool PlagueOstrel::UpdateArcana(int32_t state, float dt) {
    if (!IsArcanaState(state)) return false;
    switch (state) {
        case kStateBigBomb:
        case kStateSmokeBomb:
        case kStateFishBomb: {
            if (!m_bombReleased && m_pAnim && m_pAnim->IsPlaying()) {
                const qzVec3 marker = m_pAnim->GetPropertyPoint("throw");
                // A zero point is taken to mean that the current frame has no marker, so the throw
                // waits for a frame that has one.
                if (!(marker == qzVec3())) {
                    m_bombReleased = 1;
                    ReleaseArcanaBomb(state, marker);
                }
            }
            const bool moving = m_burstSpeed != 0.0f;
            UpdateBurstMotion(m_stateMachine.m_prevState == kStateBurst, true, dt);
            DropIceBalls(dt);
            // If the burst ran out during this very update, its speed must not live on as run
            // speed. The test comes before FinishAction, which zeroes the burst on the ground by
            // itself and would make every landing look like that.
            if (moving && m_burstSpeed == 0.0f) m_runSpeed = 0.0f;
            FinishAction(m_stateMachine.m_lastDt);
            break;
        }
        case kStateShine:
        case kStateBerserker:
        case kStateLeech: UpdateDrink(state); break;
        case kStateVat: UpdateVat(dt); break;
        case kStateSurgingStaff: UpdateSurgingStaff(dt); break;
        default: UpdateBladedStaff(state, dt); break;
    }
    return true;
}

// ---- Exits ----

bool PlagueOstrel::ExitArcana(int32_t left, int32_t entered) {
    if (!IsArcanaState(left)) return false;
    switch (left) {
        case kStateLeech:
            // Only a leech drink interrupted by state 8 drops the bottle; leaving it any other way
            // does not.
            if (entered == kStateHurtState) {
                if (tqEnv* env = GetGameEnv()) {
                    qzEntity::AddChild(env->GetRootEntity(),
                                       new DroppedPlagueBottle(env, GetPosition(), IsFacingRight() ? 1.0f : -1.0f));
                }
            }
            SetGravityY(m_gravity);
            break;
        case kStateShine:
        case kStateBerserker:
        case kStateVat:
        case kStateSurgingStaff:
        case kStateBladedStaff:
        case kStateAirBladedStaff: SetGravityY(m_gravity); break;
        // The bombs left gravity alone and use the base's exit. The other arcana skip that exit
        // and just restore gravity.
        default: Player::OnStateExit(); break;
    }
    if (left == kStateBladedStaff || left == kStateAirBladedStaff) qzEntityRef::Set(&m_slashEffect, nullptr);
    return true;
}

// ---- The special bombs' blasts and the frost burst's ice ----

void PlagueOstrel::SpawnSpecialBombBurst(int32_t kind, const qzVec3& position, qzEnv* env, float facing,
                                         float zOffset, float depth, int32_t attackKind) {
    if (!env) return;
    switch (kind) {
        case 0:
            // The shake comes at once, the explosion through a delayed spawn.
            if (env->m_camera) env->m_camera->AddShake(kBigShake, kBigShakeTime);
            Explosion::SpawnDelayed(env, position, kBigBlastKind, NameCodeOn(kCodeWideBigBomb) ? kWideBigArm : kBigArm,
                                    attackKind);
            break;
        case 1: {
            // The cast is unchecked, so the environment passed in must really be a tqEnv.
            auto* poof = new SmokeBombPoof(static_cast<tqEnv*>(env), position + qzVec3(0.0f, kPoofLift, 0.0f),
                                           qzVec3(facing, 0.0f, 0.0f));
            if (poof->m_pAnim) poof->m_pAnim->m_localOffset.z += zOffset;
            (void)depth;  // the poof sorts by its z offset alone
            qzEntity::AddChild(env->GetRootEntity(), poof);
            break;
        }
        case 2: {
            // A row of three that strikes each target once between them.
            uint32_t attackId = 0;
            for (int i = -1; i <= 1; ++i) {
                // The blasts stand at -1.6, 0 and 1.6 from the bomb, all 0.8 below it.
                const qzVec3 at = position + qzVec3(kRowSpacing * float(i), -kRowDrop, 0.0f);
                auto* blast = new Explosion(env, at, kRowBlastKind, true, 0.0f, false, attackKind);
                HitInfo& hit = blast->m_combat.GetAttackHitInfo();
                // The first blast's attack id is copied to the other two before they enter the
                // world, so the three count as one attack.
                if (i == -1) attackId = hit.attackId;
                else hit.attackId = attackId;
                qzEntity::AddChild(env->GetRootEntity(), blast);
            }
            break;
        }
        case 3: Explosion::SpawnForFish(env, position, 1, attackKind, true, qzVec3(0.0f, 0.0f, zOffset)); break;
        default: break;
    }
}

// Drops one ball each time the timer runs out, and the pace is chosen anew at every drop. Other
// burst kinds leave the timer untouched.
void PlagueOstrel::DropIceBalls(float dt) {
    if (m_burstKind != kBurstFrost) return;
    m_iceBallTimer -= dt;
    if (m_iceBallTimer > 0.0f) return;
    const int32_t state = GetState();
    // Fast means at least 90 percent of the burst's power: with a power of 20, a speed of 18 or
    // more in either direction, and only in the burst or the fall. During a bomb throw the slow
    // pace applies.
    const bool fast = (state == kStateBurst || state == kStateFall) && std::fabs(m_burstSpeed) >= kIceFastShare * m_burstPower;
    m_iceBallTimer = fast ? kIceFast : kIceSlow;
    tqEnv* env = GetGameEnv();
    if (!env) return;
    auto* ball = new IceBall(env, GetPosition(), qzVec3(0.0f, kIceFall, 0.0f), MagicBall::kKindInstantA, 0.0f);
    qzEntity::AddChild(env->GetRootEntity(), ball);
    PlaySound(kSoundIceBall);
}
