/*
 * Runs the hero's relic states, from the choice of a relic id to the cleanup when its state ends.
 * UseSubWeapon checks the limits on a relic and requests its state; the enter, update and exit
 * functions then switch on that state and answer false for ids outside the relic range. Entering
 * plays the sequence, sets m_stateFlags and spawns the projectile or sets up the attack shape, and
 * updating watches the sequence and the time in state to pick the next one. Drinking, phasing out
 * and the horn switch gravity off on entry and rely on the exit step to bring it back. Thrown
 * objects are remembered in spawn slots and entity references, which UseSubWeapon reads at the
 * next use.
 */
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/BounceProjectile.h"
#include "combat/Debris.h"
#include "combat/MidasCoin.h"
#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "player/PlayerConstants.h"
#include "tables/GameState.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "heroes/MobileGear.h"
#include "objects/MusicNote.h"
#include "objects/FishingLine.h"
#include "player/PlayerSave.h"
#include "player/TolvinOstrel.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

bool IsNameCodeOn(uint32_t code);

namespace {
// Differs from kThrowAirborne in three bits: 0x8 and 0x2000000 are set here, 0x10000 is not.
// UpdateThrowGroup later keeps 0x8 and 0x10000 in step with the ground but does not touch
// 0x2000000.
constexpr uint32_t kThrowGrounded = 0x2480888;
constexpr uint32_t kThrowAirborne = 0x490880;
// Added when the attack was entered straight from a jump, so a throw then starts with 0x490880 |
// 0x20000 = 0x4b0880.
constexpr uint32_t kFromJump = 0x20000;
// Shared by the ground rays, the box under the feet and the fishing spot test, so a change here
// moves all three.
constexpr uint32_t kSolidMask = 0x285;
constexpr float kRayDown = 2.0f;
// Contains the bits of kSolidMask plus 0x8042, so a gear throw can be blocked by things the ground
// tests ignore.
constexpr uint32_t kGearRayMask = 0x82c7;
// A bit of the physics body's behaviour flags, not of m_stateFlags, although the throw flags use
// the same value there. The knuckle dash sets it and ExitDustKnuckles clears it.
constexpr uint32_t kPassThrough = 0x2000000;
constexpr int32_t kDrinkSparklePalette = 145;

qzTexture* PaletteRow(int32_t row) { return PaletteManager::Get()->GetPalette(row, true); }

// The arc is not decided here: the throw state passes the launch velocity (8, 38) and scales the
// finished body's gravity by 2.5.
ProjectileDesc AnchorDesc() {
    ProjectileDesc desc;
    desc.anbPath = "player/anchor.anb";
    desc.sequenceName = "idle";
    desc.size = qzVec3(0.4f, 0.4f, 1.0f);
    desc.lifetime = 3.0f;
    desc.paletteArg = 129;
    desc.flags = 0x28;
    desc.hit = TolvinOstrel::kHitDescs[9];
    return desc;
}

ProjectileDesc OrbDesc() {
    ProjectileDesc desc;
    desc.anbPath = "player/chaosOrb.anb";
    desc.sequenceName = "orb";
    desc.size = qzVec3(0.5f, 0.5f, 1.0f);
    desc.collisionMask = 0x8287;
    desc.lifetime = 2.5f;
    desc.hit = TolvinOstrel::kHitDescs[8];
    return desc;
}


// The first sound scene has nothing playing (no sound system counts as silent).
bool FirstSceneSilent() {
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() <= 0) return true;
    const qzSoundScene* scene = sound.GetScene(0);
    return !scene || scene->GetEvents().IsEmpty();
}

// An unlock that arrives while no notification queue exists is dropped, not kept for later.
void Unlock(uint32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}
}  // namespace

// A coin that is dead but still referenced counts as gone, so the next throw need not wait for the
// reference to clear.
bool TolvinOstrel::IsCoinInFlight() const {
    const qzEntity* coin = m_midasCoin.Get();
    return coin && !coin->IsDead();
}

// Turns a relic id into a state request. Nothing is paid here: the states spend the cost
// themselves, mostly on entry, the horn after its intro. A relic whose limit is reached leaves
// state at -1, so no request is made, yet the charge timer is still reset.
void TolvinOstrel::UseSubWeapon(int32_t id) {
    const tqEnv* env = GetGameEnv();
    const bool arena = env && env->m_mode == kGameStateMode_Battleground;
    // During a phase in this mode only id 2 gets through, and its entry ends the running phase
    // before starting over. The return also skips the charge timer reset below.
    if (arena && m_phaseTimer != 0.0f && id != 2) return;
    int32_t state = -1;
    switch (id) {
        case 1:
            // A free slot limits the shots in flight. The name code skips only this check; the new
            // shot is still handed to AttachToSlotA.
            if (m_spawnSlots.HasFreeSlotA() || IsNameCodeOn(179)) state = kStateWandShot;
            break;
        case 2: state = kStatePhaseOut; break;
        case 3: state = kStateDustKnuckles; break;
        case 4:
            // Anchors and orbs are both attached to slot B, so one in flight counts against the
            // other.
            if (m_spawnSlots.HasFreeSlotB() || IsNameCodeOn(178)) state = kStateAnchorThrow;
            break;
        case 5:
            if (!IsCoinInFlight() || IsNameCodeOn(175)) state = kStateCoinThrow;
            break;
        case 6:
            if (!m_mobileGear.Get() || IsNameCodeOn(176)) state = kStateGearThrow;
            break;
        case 7: state = kStateHornBlow; break;
        case 8: state = kStatePropellerDagger; break;
        case 9:
            if (IsGrounded()) state = kStateFishing;
            break;
        case 10:
            if (m_spawnSlots.HasFreeSlotB() || IsNameCodeOn(177)) state = kStateOrbThrow;
            break;
        case 11:
        case 12: {
            // Ids 11 and 12 stand for chalices 0 and 1, so id 12 gives 12 - 11 = 1.
            const uint32_t chalice = static_cast<uint32_t>(id - 11);
            if (SaveData::GetChaliceContent(chalice) != kChaliceEmpty && !arena) {
                state = id == 11 ? kStateDrinkFirst : kStateDrinkSecond;
            } else {
                // A refused drink also discards the buffered relic and attack input. The denied
                // sound is held back while the first sound scene still has events, so repeated
                // presses do not pile it up.
                m_relicBuffer = 0;
                m_attackBuffer = 0;
                if (FirstSceneSilent()) PlaySound(kSoundDenied);
            }
            break;
        }
        default: break;
    }
    m_chargeTimer = 0.0f;
    if (state >= 0) RequestState(state);
}

// Reads a named point from the animation component, so the throw sequence has to be started first,
// as the callers here do. Without a component the answer is zero, which the fishing state treats
// as "no point". After a skid the x side is mirrored.
qzVec3 TolvinOstrel::RelicPoint(const char* name) const {
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint(name) : qzVec3();
    if (m_enterPrevState == kStateSkid) point.x = -point.x;
    return point;
}

// The wand shot's flags, which the other throws share.
uint32_t TolvinOstrel::ThrowFlags() const {
    // Relies on m_enterPrevState, which EnterBookkeeping stores before the state's enter handler
    // runs.
    if (IsGrounded()) return kThrowGrounded;
    return m_enterPrevState == kStateJump ? kThrowAirborne | kFromJump : kThrowAirborne;
}

// The ray starts at the hero's position, which is the middle of the body, so depth must cover the
// half height as well as the gap below the feet. Without a physics world the answer is no ground.
bool TolvinOstrel::HasGroundBelow(float depth) const {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    if (!world) return false;
    const qzVec3 from = GetPosition();
    return world->RayCastAny(from, from - qzVec3(0.0f, depth, 0.0f), kSolidMask);
}

// Ends a state that hangs in the air: IDLE over ground, else the fall.
void TolvinOstrel::LandOrFall() {
    if (HasGroundBelow(kRayDown)) RequestState(kStateIdle);
    else StartFalling();
}

// The run input of a state that ends on the ground (a hero without a body never is).
void TolvinOstrel::RunInputOnGround() {
    if (m_pPhysics && IsGrounded()) UpdateRunInput();
}

// Adds to the body's pending move instead of setting a velocity, so it combines with other moves
// of the frame. Positive values go the way the hero faces; the rebound passes -7 to be pushed
// backwards.
void TolvinOstrel::AddControllerMove(float x) {
    if (m_pPhysics) m_pPhysics->m_pendingMove.x += ApplyFacing(x);
}

// A missing animation component counts as ended, so a state that waits for its sequence cannot
// hang.
bool TolvinOstrel::SequenceEnded() const { return !m_pAnim || !m_pAnim->IsPlaying(); }

// Keeps the vertical speed so the arc goes on, and drops the sideways part before the fall. On the
// ground it does nothing; both callers run RunInputOnGround just before it for that case.
void TolvinOstrel::EndAirborneOutro() {
    if (IsGrounded() || !SequenceEnded()) return;
    const qzVec3 v = GetVelocity();
    SetVelocity(qzVec3(0.0f, v.y, v.z));
    RequestState(kStateFall);
}

// Shared by the five throws, whose object was already spawned on entry, so this only carries the
// hero until the sequence ends. The two ground bits follow the hero each frame: a throw begun in
// the air with 0x490880 becomes 0x480888 after landing, and then ends in idle instead of a fall.
void TolvinOstrel::UpdateThrowGroup(float dt) {
    if (BurstJetDriving()) AdvanceBurstJet(dt);
    const bool ended = SequenceEnded();
    if (IsGrounded()) {
        if (m_pPhysics) ApplyConveyorSpeed(39.0f * dt);
        m_stateFlags = (m_stateFlags | 0x8u) & ~0x10000u;
        if (ended) {
            m_stateFlags |= 0x1u;
            RequestState(kStateIdle);
        }
        return;
    }
    m_stateFlags = (m_stateFlags & ~0x8u) | 0x10000u;
    m_runSpeed = 0.0f;
    if (ended) EndAirborneAttack();
}

// The whole effect is applied on entry, before the drink is seen, so a drink that is interrupted
// has still worked and still emptied the chalice. The content has to be read before
// SetChaliceContents clears it.
void TolvinOstrel::EnterDrink(int32_t chalice) {
    PlayAnim("drink", 1, 1.0f, true);
    m_stateFlags = 0x480080;
    m_runSpeed = 0.0f;
    SetVelocity(qzVec3());
    SetGravityY(0.0f);
    ResetExternalVelocity();
    m_wind.SetEnabled(false);
    // Raises the timer to at least 2, longer than the 1.2 the drink lasts, without shortening a
    // longer protection already running.
    if (m_invincibleTimer < 2.0f) m_invincibleTimer = 2.0f;
    m_sparklePalette = 145;
    const uint32_t content = SaveData::GetChaliceContent(static_cast<uint32_t>(chalice));
    if (content != kChaliceEmpty) PlaySound(0x11e);
    // Stays null without a save manager; the potion then still works, but its bit is not recorded.
    SaveSlotRecord* slot = SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr;
    uint32_t potionBit = 0;
    switch (content) {
        case kChaliceRestore:
            AddHealth(static_cast<uint8_t>(m_combat.m_maxHealth));
            SetMagic(m_maxMagic);
            m_sparklePalette = 134;
            potionBit = 0x1;
            break;
        case kChaliceInvincible:
            // The drink state itself takes the first 1.2 of this time, which leaves about 10 once
            // the hero can move again. The magnet's 61.2 below leaves about 60 in the same way.
            m_invincibleTimer = 11.2f;
            m_potionInvincible = 1;
            StartPaletteEffect(kPaletteInvincible);
            m_sparklePalette = 135;
            potionBit = 0x2;
            break;
        case kChaliceMagnet:
            m_moneyMagnet.m_radius = 11.2f;
            m_moneyMagnet.m_timer = 61.2f;
            StartPaletteEffect(kPaletteMagnet);
            m_sparklePalette = 136;
            potionBit = 0x4;
            break;
        default: break;
    }
    // Bits gather in the active save record, so the three potions may be drunk in any order and
    // over several sessions. The unlock comes once 0x1 | 0x2 | 0x4 = 0x7 is reached; an empty
    // chalice adds 0.
    if (slot) slot->uPlayerPotion |= potionBit;
    // The name code leaves the chalice filled, so the same content can be drunk again.
    if (!IsNameCodeOn(198)) SaveData::SetChaliceContents(static_cast<uint32_t>(chalice), kChaliceEmpty);
    if (slot && (slot->uPlayerPotion & 0x7u) == 0x7u) Unlock(kAchievementAllPotions);
    Debris::SpawnPaletteSparkle(m_env, GetPosition() + qzVec3(0.0f, 2.8f, 0.0f), PaletteRow(kDrinkSparklePalette),
                                0.0f, 0.0f);
}

// The range test needs the relic ids to stay contiguous from the wand shot to the second drink.
// EnterBookkeeping has already set m_stateFlags to 0, so a case that writes no flags, such as the
// end of fishing, runs with none.
bool TolvinOstrel::EnterRelicState(int32_t state) {
    if (state < kStateWandShot || state > kStateDrinkSecond) return false;
    tqEnv* env = GetGameEnv();
    const qzVec3 here = GetPosition();
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    switch (state) {
        case kStateWandShot: {
            PlayAnim("wandShoot", 1, 1.0f, true);
            m_stateFlags = ThrowFlags();
            SpendAbilityCost(m_subWeapon);
            qzVec3 at = here + RelicPoint("projectile_point");
            at.y -= m_spriteOffset.y;
            auto* ball = new FireBall(env, at, qzVec3(20.0f * facing, 0.0f, 0.0f), FireBall::kKindWand);
            ApplyAttackOwner(&ball->m_combat, false, false);
            qzEntity::AddChild(m_env->GetRootEntity(), ball);
            m_spawnSlots.AttachToSlotA(ball);
            break;
        }
        case kStatePropellerDagger:
            PlayAnim("propellerDagger", -1, 1.0f, true);
            m_stateFlags = 0x480080;
            // Cleared so that an object struck by an earlier attack cannot set off the rebound
            // test in the update.
            m_hitObject = 0;
            SpendAbilityCost(m_subWeapon);
            SetupAttackShape(kHitDescs[5], false);
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            m_runSpeed = 0.0f;
            // Lifts a standing hero slightly off the floor so that the flight does not start in
            // contact with it.
            if (IsGrounded()) PlaceAt(here + qzVec3(0.0f, 0.001f, 0.0f));
            PlaySound(0x149);
            ResetExternalVelocity();
            m_relicBuffer = 0;
            break;
        case kStatePropellerRebound:
            PlayAnim("propellerDaggerOutro", 1, 1.0f, true);
            m_stateFlags = 0x4800c0;
            ++m_rebounds;
            m_runSpeed = 0.0f;
            // The first two rebounds rise at 13 and the third at 4. ExitRelicState sets a count
            // above 2 back to 0, so a fourth in a row would start again at 13; idle, run and the
            // ladder clear the count too.
            SetVelocity(qzVec3(0.0f, m_rebounds < 3 ? 13.0f : 4.0f, 0.0f));
            PlaySound(0x152);
            SetGravityY(m_gravity);
            break;
        case kStateDustKnuckles: EnterDustKnuckles("dustKnucklersR", "dustKnucklersL"); break;
        case kStateRelicDashEnd:
            PlayAnim("propellerDaggerOutro", 1, 1.0f, true);
            m_stateFlags = 0x4800c0;
            SetVelocity(qzVec3(0.0f, 15.0f, 0.0f));
            PlaySound(0x152);
            SetGravityY(m_gravity);
            m_runSpeed = 0.0f;
            break;
        case kStateGearThrow: {
            PlayAnim("itemThrow", 1, 1.0f, true);
            m_stateFlags = ThrowFlags();
            PlaySound(0x14b);
            SpendAbilityCost(m_subWeapon);
            const qzVec3 at = here + RelicPoint("throw_point");
            qzPhysicsWorld* world = m_env->m_physicsWorld;
            // If something lies within one unit ahead of the throw point, an effect appears there
            // instead of a gear. The cost is already spent by then, but m_mobileGear is not set,
            // so this attempt does not block the next throw.
            if (world && world->RayCastAny(at, at + FacingVector(1.0f, 0.0f), kGearRayMask)) {
                qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, at, 0));
            } else {
                auto* gear = new MobileGear(env, at, facing, m_playerIndex);
                qzEntity::AddChild(m_env->GetRootEntity(), gear);
                qzEntityRef::Set(&m_mobileGear, gear);
            }
            break;
        }
        case kStateAnchorThrow: {
            PlayAnim("itemThrow", 1, 1.0f, true);
            m_stateFlags = ThrowFlags();
            SpendAbilityCost(m_subWeapon);
            PlaySound(0x13b);
            auto* anchor = new Projectile(m_env, here + RelicPoint("anchor_throw"), FacingVector(8.0f, 38.0f),
                                          AnchorDesc());
            if (anchor->m_pPhysics) anchor->m_pPhysics->SetGravityScale(2.5f);
            anchor->m_cullMode = 2;
            ApplyAttackOwner(&anchor->m_combat, false, false);
            qzEntity::AddChild(m_env->GetRootEntity(), anchor);
            m_spawnSlots.AttachToSlotB(anchor);
            break;
        }
        // No cost is spent here. UpdateHorn charges it once the intro has finished, so an
        // interrupted intro is free.
        case kStateHornBlow:
            PlayAnim("hornBlowIntro", 4, IsNameCodeOn(182) ? 4.0f : 1.0f, true);
            m_stateFlags = 0x2480080;
            SetupAttackShape(kHitDescs[7], false);
            m_hornPosition = here;
            SetGravityY(0.0f);
            SetVelocity(qzVec3());
            m_hornNotes = 0;
            m_hornKills = 0;
            m_hornNoteTimer = 0.0f;
            m_runSpeed = 0.0f;
            break;
        case kStateOrbThrow: {
            PlayAnim("itemThrow", 1, 1.0f, true);
            m_stateFlags = ThrowFlags();
            SpendAbilityCost(m_subWeapon);
            PlaySound(0x1c2);
            const qzVec3 at = here + RelicPoint("throw_point") - qzVec3(0.0f, 1.2f, 0.0f);
            auto* orb = new BounceProjectile(m_env, at, FacingVector(12.0f, 4.0f), OrbDesc());
            ApplyAttackOwner(&orb->m_combat, false, false);
            qzEntity::AddChild(m_env->GetRootEntity(), orb);
            m_spawnSlots.AttachToSlotB(orb);
            break;
        }
        case kStateFishing: {
            PlayAnim("fishingRodIntro", 1, IsNameCodeOn(FishingLine::kCodeFast) ? 2.0f : 1.0f, true);
            m_stateFlags = 0x2480084;
            m_runSpeed = 0.0f;
            const qzVec3 origin = RelicPoint("fishingLineOrigin");
            qzBox box;
            box.Set(here + origin + FacingVector(-0.2f, -1.8f), 0.8f, 0.6f, 1.0f);
            qzPhysicsWorld* world = m_env->m_physicsWorld;
            const bool blocked = world && world->TestAABB(box, kSolidMask);
            const bool zero = origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f;
            // The line needs a real origin point, a clear spot in front of the hero and no line
            // already out. The cost is spent only when it is cast; otherwise the pose is held
            // briefly and UpdateRelicState leaves because there is no line.
            if (!m_pFishingLine && !zero && !blocked && env) {
                m_pFishingLine = new FishingLine(env, &m_transform, m_pAnim, origin, m_attackHitMask, m_playerIndex);
                qzEntity::AddChild(this, m_pFishingLine);
                SpendAbilityCost(m_subWeapon);
            }
            break;
        }
        case kStateFishingEnd: PlayAnim("fishingRodIntro", 1, 1.0f, true); break;
        case kStateCoinThrow: {
            PlayAnim("itemThrow", 1, 1.0f, true);
            m_stateFlags = ThrowFlags();
            PlaySound(0x11e);
            SpendAbilityCost(m_subWeapon);
            auto* coin = new MidasCoin(env, here + RelicPoint("bowl_point"), facing, m_attackHitMask, m_playerIndex);
            qzEntity::AddChild(m_env->GetRootEntity(), coin);
            qzEntityRef::Set(&m_midasCoin, coin);
            break;
        }
        case kStatePhaseOut:
            PlayAnim("phaseOutIntro", 1, 1.0f, true);
            m_stateFlags = 0x81080;
            PlaySound(0x13d);
            SpendAbilityCost(m_subWeapon);
            // Entering during a running phase ends that one first. The new phase is granted when
            // this state runs its course or is left early.
            if (m_phaseTimer != 0.0f) SetSpritePalette(7);
            m_phaseTimer = 0.0f;
            ClearInvincibility();
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            ResetExternalVelocity();
            m_wind.SetEnabled(false);
            break;
        case kStateDrinkFirst: EnterDrink(0); break;
        case kStateDrinkSecond: EnterDrink(1); break;
        default: break;
    }
    return true;
}

// The answer says whether the state belongs to the relics, not whether anything changed this
// frame.
bool TolvinOstrel::UpdateRelicState(int32_t state, float dt) {
    if (state < kStateWandShot || state > kStateDrinkSecond) return false;
    const float time = GetTimeInState();
    switch (state) {
        case kStateWandShot:
        case kStateCoinThrow:
        case kStateGearThrow:
        case kStateAnchorThrow:
        case kStateOrbThrow: UpdateThrowGroup(dt); break;
        case kStatePropellerDagger: {
            const bool fast = IsNameCodeOn(183);
            // The flight uses two sequences. For the first 0.4 the hero is driven forward and may
            // rebound; after that, contact with the ground hands over to the run input, while in
            // the air gravity returns and the outro plays until the fall.
            if (Playing("propellerDagger")) {
                AddControllerMove(fast ? 40.0f : 20.0f);
                if (time < 0.4f) {
                    const bool wallAhead = m_pPhysics && m_pPhysics->IsTouchingX(ApplyFacing(1.0f));
                    // The first 0.1 is exempt, so a hero who starts right against a wall does not
                    // rebound at once.
                    if (time > 0.1f && (wallAhead || m_hitObject || m_combat.m_bAttackLanded)) {
                        RequestState(kStatePropellerRebound);
                    }
                } else if (IsGrounded()) {
                    RunInputOnGround();
                } else {
                    SetGravityY(m_gravity);
                    m_stateFlags = 0x4100c0;
                    PlayAnim("propellerDaggerOutro", 1, fast ? 2.0f : 1.0f, true);
                }
            } else if (Playing("propellerDaggerOutro")) {
                if (m_relicBuffer == 1) m_relicBuffer = 2;
                RunInputOnGround();
                if (!IsGrounded() && SequenceEnded()) RequestState(kStateFall);
            }
            break;
        }
        case kStatePropellerRebound:
            if (m_relicBuffer == 1) m_relicBuffer = 2;
            AddControllerMove(IsNameCodeOn(183) ? -13.0f : -7.0f);
            RunInputOnGround();
            EndAirborneOutro();
            break;
        case kStateDustKnuckles: UpdateDustKnuckles(dt); break;
        case kStateRelicDashEnd:
            AddControllerMove(9.75f);
            RunInputOnGround();
            EndAirborneOutro();
            break;
        case kStateHornBlow: UpdateHorn(dt); break;
        case kStateFishing: {
            // Unlike SequenceEnded, a missing animation component does not count as ended here.
            const bool sequenceEnded = m_pAnim && !m_pAnim->IsPlaying();
            if (sequenceEnded && Playing("fishingRodIntro")) PlayAnim("fishingRodIdle", -1, 1.0f, true);
            else if (sequenceEnded) RequestState(kStateIdle);
            FishingLine* line = m_pFishingLine;
            const int32_t lineState = line ? line->GetState() : -1;
            if (lineState == FishingLine::kStateLanded || lineState == FishingLine::kStateWaiting) {
                // The rod stands still while the line is landed or waiting, and either button or
                // the relic input reels it in.
                if (m_pAnim) m_pAnim->m_speed = 0.0f;
                if (IsButtonAPressed() || IsButtonBPressed() || IsRelicPressed()) line->Reel();
            } else if (lineState == FishingLine::kStateReeling && m_pAnim && m_pAnim->m_speed > 0.0f) {
                PlayAnim("fishingRodIdle", -1, -2.0f, true);
            }
            // The 0.2 wait gives a cast that produced no line a short moment before the ending
            // plays.
            if ((!line || lineState == FishingLine::kStateDone) && time > 0.2f) RequestState(kStateFishingEnd);
            break;
        }
        case kStateFishingEnd:
            if (!m_pAnim || !m_pAnim->IsPlaying()) RequestState(kStateIdle);
            break;
        case kStatePhaseOut:
            m_chargeTimer = 0.0f;
            if (Playing("phaseOutIntro") && !m_pAnim->IsPlaying()) PlayAnim("phaseOutIdle", -1, 1.0f, true);
            // The palette steps through 6, 7 and 8 as the hero fades. UpdatePhase goes through the
            // same rows backwards when the phase runs out.
            if (m_stateMachine.HasStateTimeCrossed(0.1333f)) SetSpritePalette(6);
            if (m_stateMachine.HasStateTimeCrossed(0.2667f)) SetSpritePalette(7);
            if (m_stateMachine.HasStateTimeCrossed(0.4f)) SetSpritePalette(8);
            if (time > 0.8f) {
                // Both timers start equal because UpdatePhase runs the phase only while the hurt
                // timer is positive. Setting them before the state is left also keeps
                // ExitRelicState from replacing a 6 with its own 2.
                m_hurtTimer = m_phaseTimer = IsNameCodeOn(180) ? 6.0f : 2.0f;
                LandOrFall();
            }
            break;
        case kStateDrinkFirst:
        case kStateDrinkSecond:
            // This check passes on the frame in which the time in state goes past 0.2, so the
            // sparkles appear once per drink.
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) {
                const qzVec3 here = GetPosition();
                Debris::SpawnSparkleRing(m_env, here, PaletteRow(kDrinkSparklePalette), 0.0f, 0.0f, false);
                Debris::SpawnPaletteSparklePair(m_env, here, PaletteRow(m_sparklePalette), 1.8f, 1.0f, 1.0f);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.4f)) PlaySound(0x11d);
            if (time > 1.2f) LandOrFall();
            break;
        default: break;
    }
    return true;
}

bool TolvinOstrel::ExitRelicState(int32_t left, int32_t entered) {
    if (left < kStateWandShot || left > kStateDrinkSecond) return false;
    switch (left) {
        case kStatePropellerRebound:
            if (m_rebounds > 2) m_rebounds = 0;
            break;
        case kStateDustKnuckles:
            // A punch chained into another keeps m_comboCount, which the limit on chained dashes
            // counts with; the full cleanup waits until the chain is left.
            if (entered != kStateDustKnuckles) ExitDustKnuckles();
            break;
        case kStateHornBlow: SetGravityY(m_gravity); break;
        case kStateFishing:
            // Dropping the pointer matters as much as killing the line, because the next cast is
            // refused while m_pFishingLine is set.
            if (m_pFishingLine) m_pFishingLine->Kill();
            m_pFishingLine = nullptr;
            break;
        case kStatePhaseOut:
            // Leaving early still grants the phase.
            if (m_phaseTimer <= 0.0f) m_hurtTimer = m_phaseTimer = 2.0f;
            m_wind.SetEnabled(true);
            SetGravityY(m_gravity);
            break;
        case kStateDrinkFirst:
        case kStateDrinkSecond:
            m_wind.SetEnabled(true);
            SetGravityY(m_gravity);
            break;
        default: break;
    }
    return true;
}

// Has two parts. The intro moves the hero up and down, and at its end the cost, shake, sound and
// blast sequence come together. From the next frame on, notes are sent out until the blast
// sequence ends.
void TolvinOstrel::UpdateHorn(float dt) {
    const bool fast = IsNameCodeOn(182);
    if (Playing("hornBlowIntro")) {
        if (!SequenceEnded()) {
            // Gravity is off since entry, so the hop is made by hand: 12 upwards on frames 0 and
            // 1, 12 downwards on later frames.
            SetVelocityY(m_pAnim->GetFrameIndex() < 2 ? 12.0f : -12.0f);
            return;
        }
        // Charged by the horn's own id and not by m_subWeapon, so a relic switched during the
        // intro does not change what is paid.
        SpendAbilityCost(7);
        if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(4.0f, 0.4f);
        PlaySound(0x14e);
        const tqEnv* env = GetGameEnv();
        if (env && env->m_mode == kGameStateMode_Battleground) PlayAnim("hornBlowSmall", 4, fast ? 2.0f : 1.0f, true);
        else PlayAnim("hornBlow", 4, fast ? 2.0f : 1.0f, true);
        SetVelocityY(0.0f);
        return;
    }
    m_hornNoteTimer -= dt;
    // The time in state includes the intro, so notes come only in what is left of the first 0.5,
    // at most one per 1/15.
    if (m_hornNoteTimer <= 0.0f && GetTimeInState() < 0.5f) {
        ++m_hornNotes;
        // Odd notes go right and even notes left: the first starts at x + 0.4, the second at x -
        // 0.4.
        const float side = (m_hornNotes & 1) ? 1.0f : -1.0f;
        auto* note = new MusicNote(GetGameEnv(), GetPosition() + qzVec3(0.4f * side, 0.0f, 0.0f),
                                   qzVec3(side, 1.0f, 0.0f), true);
        qzEntity::AddChild(m_env->GetRootEntity(), note);
        m_hornNoteTimer = 1.0f / 15.0f;
    }
    if (SequenceEnded()) {
        SetGravityY(m_gravity);
        LandOrFall();
    }
}

// Tests a thin box centred 0.01 under the body's lower edge; with a half height of 1.0 that is
// 1.01 below the position. Without a world or a body the answer is no ground.
bool TolvinOstrel::HasGroundUnderFeet() const {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    if (!world || !m_pPhysics) return false;
    const qzVec3 half = m_pPhysics->GetHalfExtents();
    const qzVec3 feet = GetPosition() - qzVec3(0.0f, half.y + 0.01f, 0.0f);
    qzBox box;
    box.Set(feet, half.x * 0.5f, 0.005f, 1.0f);
    return world->TestAABB(box, kSolidMask);
}

// The dust knuckles and the invisishade: the first sequence for an even side toggle, the second for an odd one.
void TolvinOstrel::EnterDustKnuckles(const char* even, const char* odd) {
    m_hitObject = 0;
    m_hitNoObject = 0;
    m_dashStarted = 0;
    m_runSpeed = 0.0f;
    FaceHeldDirection();
    m_dashStart = GetPosition();
    SpendAbilityCost(m_subWeapon);
    PlayAnim(m_sideToggle % 2 == 0 ? even : odd, 1, 1.0f, true);
    m_stateFlags = 0x2c84080;
    SetupAttackShape(kHitDescs[6], false);
    PlaySound(0xde);
    // The push is scaled by 1 minus this value, so 1 means no push until a landed hit restarts the
    // tween from 0.
    m_pushTween.m_value = 1.0f;
    ++m_sideToggle;
    if (!IsGrounded()) {
        if (m_enterPrevState == kStateJump) m_stateFlags |= kFromJump;
        // In the air, this bit is given only to the first punch of a chain.
        if (m_comboCount == 0) m_stateFlags |= 0x10000u;
    }
}

void TolvinOstrel::UpdateDustKnuckles(float dt) {
    // Adds up over chained punches, since only idle, run and the ladder clear it. The unlock
    // therefore needs more than 4 of punching without returning to any of these.
    m_dustKnuckleTime += m_frameDt;
    if (m_dustKnuckleTime > 4.0f) Unlock(kAchievementDustKnuckles);
    const bool ended = SequenceEnded();
    const bool pushDone = m_pushTween.IsDone();
    // The first landed frame clears the landed byte; the started dash keeps the punch landed until it ends.
    const bool landed = m_combat.m_bAttackLanded != 0 || m_dashStarted;
    if (ended || (m_dashStarted && (pushDone || m_pushTween.m_value > 0.8f))) {
        // A dash adds 1 when its hit lands, so the fourth in a chain makes 4, which is above 3,
        // and the chain ends in kStateRelicDashEnd. With the name code the limit is 10000.
        const uint32_t limit = IsNameCodeOn(181) ? 10000u : 3u;
        if (m_comboCount <= limit) {
            if (IsGrounded() || (m_hitObject && HasGroundUnderFeet())) {
                m_forceAirJumpAnim = 1;
                m_stateFlags |= 0x8u;
            }
        } else {
            RequestState(kStateRelicDashEnd);
        }
        m_stateFlags |= 1u << 10;
    }
    if (m_dashStarted && m_combat.m_pAttackShape && m_combat.m_pAttackShape->m_boxes[0]) {
        if (m_relicBuffer == 1) m_relicBuffer = 2;
        if (m_jumpBuffer == 1) m_jumpBuffer = 2;
    }
    if (!landed) {
        if (!IsGrounded() && m_comboCount == 0) m_stateFlags |= 0x10000u;
        else if (IsGrounded()) m_stateFlags &= ~0x10000u;
    } else {
        if (m_hitObject) {
            // OnAttackLanded keeps the struck object's position in m_dashStart.
            m_comboCount = 1;
            // The hero is put back beside the struck object on each landed frame, 1.6 short of it:
            // facing right with the object at x = 10, the hero stands at 8.4. Holding the count at
            // 1 above keeps object hits from using up the chain.
            const qzVec3 target = m_dashStart;
            m_stateFlags &= ~0x30000u;
            PlaceAt(qzVec3(target.x - ApplyFacing(1.6f), target.y + m_spriteOffset.y + 0.00075f, 0.0f));
        }
        // The push fades as the tween goes from 0 to 1: at 0.25 it is 0.75 * 36 = 27. On the first
        // landed frame the value is still 1, so there is no push yet.
        AddControllerMove((1.0f - m_pushTween.m_value) * (IsNameCodeOn(181) ? 72.0f : 36.0f));
        m_pushTween.Advance(dt);
        m_runSpeed = 0.0f;
        // Runs once per punch, on the first landed frame. m_dashStarted then keeps the punch
        // landed after the landed byte is cleared below.
        if (!m_dashStarted) {
            ++m_comboCount;
            m_dashStarted = 1;
            if (m_invincibleTimer < 0.3833f) m_invincibleTimer = 0.3833f;
            m_combat.m_bAttackLanded = 0;
            m_stateFlags &= ~0x10000u;
            m_runSpeed = ApplyFacing(36.0f);
            SetGravityY(-1.0f);
            if (m_pPhysics) m_pPhysics->m_behaviourFlags |= kPassThrough;
            SetVelocityY(0.0f);
            m_pushTween.m_start = 0.0f;
            m_pushTween.m_change = 1.0f;
            m_pushTween.Init(17, 0.3f);
            // Taken off the proximity list for the dash; ExitDustKnuckles puts the hero back, and
            // the flag keeps both sides from doing it twice.
            if (m_displacerRegistered) {
                m_proximity.RemoveFromList();
                m_displacerRegistered = 0;
            }
        } else {
            SetVelocityY(0.0f);
        }
    }
    if (ended && m_pushTween.IsDone()) {
        if (IsGrounded()) RequestState(kStateIdle);
        else if (m_hitObject) RequestState(HasGroundUnderFeet() ? kStateIdle : kStateFall);
        else RequestState(kStateFall);
    }
}

// Undoes what a landed dash changed. It also runs after a punch that hit nothing, so it must hold
// when no dash began.
void TolvinOstrel::ExitDustKnuckles() {
    m_comboCount = 0;
    if (m_pPhysics) m_pPhysics->m_behaviourFlags &= ~kPassThrough;
    SetGravityY(m_gravity);
    m_wind.SetEnabled(true);
    if (!m_displacerRegistered) {
        m_proximity.AddToList();
        m_displacerRegistered = 1;
    }
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_bActive = 1;
    UpdateHitMask();
}
