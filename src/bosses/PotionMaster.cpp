/*
 * Drives a boss that alternates between a bottle-throwing master and a charging yeti. The cycle
 * runs idle, rummage, drink, transform, yeti, charge, devolve and back to idle; states advance
 * when an animation ends, a time passes or the charge runs out of turns. Entering a state resets
 * the counters it uses, and OnStateUpdate or its helpers do the rest. m_yeti records the present
 * form, which the defeat code reads to pick its animation and drop settings. States not handled
 * here go to the Enemy base class.
 */
#include "bosses/PotionMaster.h"

#include <algorithm>
#include <cmath>

#include "bosses/PotionMasterBottle.h"
#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "media/PaletteManager.h"
#include "objects/BreakBlock.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

namespace potion_master {
const qzVec3 kMasterHalf(0.8f, 3.2f, 1.0f);
constexpr float kAnimLower = 3.2f, kDepth = 2.0f;
constexpr float kGravityScale = 3.0f;
constexpr uint32_t kMask = 0x82C7;
constexpr uint32_t kFlags = 0x40DC;
const HitDesc kYetiHit = HitRow(2.0f, 35.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
constexpr uint32_t kResponseBlocked = 0x4A;
constexpr int32_t kHardLeftCountdown = 4, kHardRightCountdown = 50, kMaxCountdown = 4;
constexpr float kTransformBottleX = 4.0f, kTransformBottleY = 28.0f;
constexpr float kTransformShake = 5.0f, kTransformShakeTime = 0.75f;
constexpr float kFlickerFrom = 1.0f, kTransformEnd = 2.0f, kDevolveRefresh = 2.0f, kDevolveEnd = 2.5f;
constexpr float kDrinkAt = 1.5f, kRumbleAt = 1.6f;
constexpr float kTurnTime = 0.15f;
constexpr uint32_t kTurnCurve = 16;
constexpr float kRayUp = 3.2f, kRayAhead = 6.4f;
constexpr float kHurtRise = 10.0f;
constexpr float kDeathFlash = 1.8f, kExplodeAt = 1.2f, kGoneTime = 1.4f;
constexpr float kGoneShake = 11.0f, kGoneShakeTime = 0.6f;

// The id is a template argument because a static_assert cannot test a function parameter. A
// negative id therefore stops the build instead of failing at run time.
template <int32_t Id>
constexpr int32_t KnownMasterSound() {
    static_assert(Id >= 0, "a sound name missing from NamedSoundEvents");
    return Id;
}
constexpr int32_t kSoundRoar = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_ROAR")>();
constexpr int32_t kSoundSpecial = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_SPECIALTHROW")>();
constexpr int32_t kSoundBrandish = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_BRANDISH")>();
constexpr int32_t kSoundDrink = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_DRINK")>();
constexpr int32_t kSoundRumble = KnownMasterSound<NamedSoundEvents::Id("EFFECT_DUMBRIL_RUMBLE_LOOP")>();
constexpr int32_t kSoundEvolve = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_EVOLVE")>();
constexpr int32_t kSoundDevolve = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_DEVOLVE")>();
constexpr int32_t kSoundTurn = KnownMasterSound<NamedSoundEvents::Id("EFFECT_MANTA_TURN")>();
constexpr int32_t kSoundDie = KnownMasterSound<NamedSoundEvents::Id("EFFECT_POTIONMASTER_DIE")>();
constexpr int32_t kSoundExplodeLarge = KnownMasterSound<NamedSoundEvents::Id("EFFECT_EXPLODE_LARGE")>();
constexpr int32_t kSoundExplodeMedium = KnownMasterSound<NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM")>();
}  // namespace potion_master
namespace pm = potion_master;

PotionMaster::PotionMaster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("PotionMaster", env, spawnPoint, position, scale) {
    m_objectType = kObjectType;
    m_turnTween.Init(qzTween::kLinear, 0.0f);
    m_palette = kPalette;
    // The animation must exist before the lines below, which offset it, give it a palette and pass
    // it to the combat core.
    AddWorldAnimIfBanked(kBank, pm::kDepth);
    m_pAnim->m_localOffset = qzVec3(0.0f, -pm::kAnimLower, pm::kDepth);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, pm::kMasterHalf, this, pm::kGravityScale, 0, true);
    body->SetFilter(0, pm::kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    m_enemyFlags |= pm::kFlags;
    m_cullMode = 2;
    m_stateMachine.RequestState(kStateIntro);
    // The spawn point's scale sets the starting direction; a negative x means left.
    if (scale.x < 0.0f) FaceLeft();
    else FaceRight();
    // Shuts both screen edges for the fight. The right one is opened again by the defeat code.
    env->SetScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
    CreateCharacter();
}

// Read afresh on each charging update, so a hit taken in mid-charge speeds him up at once. Hits
// past the cap are still counted but add nothing.
float PotionMaster::ChargeSpeed() const {
    return kChargePerHit * float(std::min<int32_t>(m_hitsThisCharge, kMaxChargeHits)) + kChargeBase;
}

// Gives the two alternating throws their sideways speeds. The fraction c runs from 0 to 1 over the
// rummage: a quarter of the way in, the rising speed has a quarter of kArcSpeed above the base and
// the falling one three quarters, and halfway they are equal. The rummage count picks one of three
// patterns: opposed, both rising, both falling.
void PotionMaster::ArcSpeeds(float t, float& arcA, float& arcB) const {
    const float c = t / kRummageTime;
    const float rising = kArcSpeed * c + kArcBase, falling = kArcSpeed * (1.0f - c) + kArcBase;
    switch (m_rummageCount) {
        case 0: arcA = rising, arcB = falling; break;
        case 1: arcA = arcB = rising; break;
        default: arcA = arcB = falling; break;
    }
}

qzVec3 PotionMaster::ThrowPoint() const {
    // Subtracts the same 3.2 by which the sprite is lowered, so that the point stored in the
    // animation matches where the sprite is drawn.
    return GetPosition() + qzVec3(0.0f, -pm::kAnimLower, 0.0f) + m_pAnim->GetPropertyPoint("potion_point");
}

PotionMasterBottle* PotionMaster::ThrowBottle(float t) {
    // The two alternating throws each have their own countdown, and the bottle thrown at zero is
    // the special one. A countdown of 4 makes it that side's fifth bottle. The count then goes
    // negative, so a side throws at most one special per rummage.
    int32_t& countdown = m_alternate ? m_leftCountdown : m_rightCountdown;
    const bool special = countdown == 0;
    --countdown;
    if (special) PlayCombatSound(&m_sound, pm::kSoundSpecial);
    auto* bottle = new PotionMasterBottle(m_env, ThrowPoint(), special ? 1 : 0);
    float arcA, arcB;
    ArcSpeeds(t, arcA, arcB);
    if (special && PlayerSave::IsReaperOrCrownedCampaign()) arcA = arcB = kHardSpecialSpeed;
    // The minus sign throws behind him. He turned round at the start of the rummage, so bottles
    // fly the way he faced before it. This has to read m_alternate before the next line flips it.
    const float vx = ApplyFacing(-(m_alternate ? arcB : arcA));
    m_alternate = !m_alternate;
    bottle->SetVelocity(vx, kThrowRise, 0.0f);
    // The velocity is set first because the bottle is stepped by one frame before it joins the
    // scene.
    bottle->Update(m_frameDt);
    qzEntity::AddChild(m_env->GetRootEntity(), bottle);
    return bottle;
}

uint32_t PotionMaster::GetHitResponse(const HitInfo& hit) {
    switch (GetState()) {
        // Hits get the blocked answer while he changes form, so neither transformation can be cut
        // short by damage.
        case kStateTransform:
        case kStateDevolve: return pm::kResponseBlocked;
        case kStateGone: return 0;
        default: return Enemy::GetHitResponse(hit);
    }
}

void PotionMaster::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    ++m_hitsThisCharge;
    const int32_t state = GetState();
    if (state == kStateYeti || state == kStateCharge) PlayCombatSound(&m_sound, pm::kSoundRoar);
    if (state == kStateCharge) {
        const qzVec3 v = static_cast<qzPhysicsCharacter*>(m_pBody)->GetVelocity();
        // A hit during the charge makes him hop. UpdateCharge sets his speed only on the ground,
        // so he keeps his sideways motion in the air.
        static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(v.x, pm::kHurtRise, v.z);
    }
}

void PotionMaster::EnterDefeated() {
    if (m_yeti) m_pAnim->Play("yetiCharge", -1, 2.0f);
    else m_pAnim->Play("transformHold", -1, 1.0f);
    m_combat.SetAttackMask(0);
    m_attackWasActive = 0;
    // The dying state waits for the hurt timer to run out, so this flash also sets how long the
    // defeat lasts. It must outlast the explosion sound at 1.2 seconds.
    StartHurtFlash(-1, pm::kDeathFlash);
    static_cast<qzPhysicsCharacter*>(m_pBody)->SetVelocity(0.0f, 0.0f, 0.0f);
    PlayCombatSound(&m_sound, pm::kSoundDie);
    CountDefeatForKiller();
    auto* drop = new DeathDrop(0, m_env, GetPosition(), pm::kDeathFlash, uint16_t(TakeSpawnTreasureValue()),
                               qzVec3(0.0f, 3.0f, 0.0f), 5.5f, 4.5f, 0.0f, m_lastAttacker, m_yeti ? 3.0f : 5.0f, 1.0f);
    AddDeathDrop(drop);
    // In the Reaper or crowned campaign the right edge stays shut until the later state that
    // shatters the blocks.
    if (!PlayerSave::IsReaperOrCrownedCampaign()) static_cast<tqEnv*>(m_env)->ClearScreenEdgeWalls(tqEnv::kWall_Right);
}

void PotionMaster::ShatterBreakBlocks() {
    // Blocks are gathered first and shattered afterwards, so the child list is not being walked
    // while they break. Blocks beyond the array's size are left standing.
    BreakBlock* found[kMaxBreakBlocks];
    uint32_t n = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (n < kMaxBreakBlocks && !child->IsDead() && child->m_objectType == OBJECTTYPE_BREAK_BLOCK) {
            found[n++] = static_cast<BreakBlock*>(child);
        }
    });
    for (uint32_t i = 0; i < n; ++i) found[i]->Shatter();
}

void PotionMaster::OnStateEnter() {
    switch (GetState()) {
        case kStateIdle:
        // States that end with their animation need a finite play count; an endless one would keep
        // IsPlaying true and hold him there.
        case kStateIntro: m_pAnim->Play("idle", 2, 1.0f, true); break;
        case kStateRummage:
            m_pAnim->Play("turn", 1, 1.0f, true);
            // Steps through the three throwing patterns in turn; ArcSpeeds reads the result.
            m_rummageCount = (m_rummageCount + 1) % 3;
            // Marks are stored as frame index plus one, so zero matches no frame and even frame 0
            // can throw.
            m_frameMark = 0;
            m_alternate = false;
            if (PlayerSave::IsReaperOrCrownedCampaign()) {
                // Here the sides are fixed: one throws its special on its fifth bottle, while the
                // other would need 51 throws in a single rummage. Elsewhere both are random.
                m_leftCountdown = pm::kHardLeftCountdown;
                m_rightCountdown = pm::kHardRightCountdown;
            } else {
                const int32_t left = qzRandomRangeInt(0, pm::kMaxCountdown);
                const int32_t right = qzRandomRangeInt(0, pm::kMaxCountdown);
                m_leftCountdown = left;
                m_rightCountdown = right;
            }
            break;
        case kStateDrink:
            m_pAnim->Play("transform", 1, 1.0f, true);
            PlayCombatSound(&m_sound, pm::kSoundBrandish);
            break;
        case kStateTransform:
            m_pAnim->Play("transformHold", -1, 1.0f);
            m_flickerTimer = 0.0f;
            break;
        case kStateYeti:
            m_pAnim->Play("yetiIdle", 2, 1.0f, true);
            m_chargeTurns = 0;
            break;
        case kStateCharge:
            m_pAnim->Play("yetiCharge", -1, 1.0f);
            // Hits taken before the charge, in any state, are dropped here and do not raise its
            // speed. Turns happen inside the charge state, so the count carries over from one wall
            // to the next.
            m_hitsThisCharge = 0;
            break;
        case kStateYetiTurn: m_pAnim->Play("yetiTurn", -1, 1.0f); break;
        case kStateDevolve:
            m_pAnim->Play("yetiIdle", -1, 0.0f, true);
            m_flickerTimer = 0.0f;
            PlayCombatSound(&m_sound, pm::kSoundRumble);
            break;
        case kStateGone: m_pAnim->SetVisible(false); break;
        case kStateDying: EnterDefeated(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void PotionMaster::UpdateRummage(float t) {
    if (m_pAnim->IsSequence("turn")) {
        // Nothing is thrown until the turn has finished, but its time still counts toward the
        // rummage.
        if (m_pAnim->IsPlaying()) return;
        FlipFacing();
        m_pAnim->Play("chestRummage", -1, 1.0f);
    }
    // One bottle per entry of a frame marked "potion_frame".
    if (m_pAnim->IsNewFrame() && m_pAnim->GetPropertyBool("potion_frame")) {
        const int32_t mark = int32_t(m_pAnim->GetFrameIndex()) + 1;
        // A marked frame that stays on screen for several updates gives one bottle, because its
        // mark equals the stored one after the first.
        if (mark != m_frameMark) {
            m_frameMark = mark;
            ThrowBottle(t);
        }
    }
    if (t > kRummageTime) {
        // Undoes the flip made after the turn, so he drinks facing his original way.
        FlipFacing();
        RequestState(kStateDrink);
    }
}

void PotionMaster::UpdateCharge(float dt) {
    auto* body = static_cast<qzPhysicsCharacter*>(m_pBody);
    const float v = ChargeSpeed();
    if (m_pAnim->IsSequence("yetiTurn")) {
        m_turnTween.Advance(dt);
        // He has already been flipped, so the minus sign keeps him sliding on his old heading
        // while the tween brings him to a stop. At a tween value of 0.25 he still has three
        // quarters of his speed.
        if (body->IsGrounded()) body->m_extraVelocity.x = ApplyFacing(-v * (1.0f - m_turnTween.m_value));
        if (!m_pAnim->IsPlaying()) m_pAnim->Play("yetiCharge", -1, 1.0f);
        return;
    }
    if (body->IsGrounded()) body->m_extraVelocity.x = ApplyFacing(v);
    const qzVec3 from = GetPosition() + qzVec3(0.0f, pm::kRayUp, 0.0f);
    // Looks for a wall 6.4 ahead, from 3.2 above his position, and turns when the ray meets
    // something. It is not cast during a turn, so one wall is not counted twice while he slides.
    if (!m_env->m_physicsWorld->RayCastAny(from, from + qzVec3(ApplyFacing(pm::kRayAhead), 0.0f, 0.0f), 1)) return;
    m_turnTween.Init(pm::kTurnCurve, pm::kTurnTime);
    ++m_chargeTurns;
    FlipFacing();
    // The last allowed turn still flips him but starts the change back instead of the turning
    // animation, so a run shows one turn fewer than kMaxTurns.
    if (m_chargeTurns < kMaxTurns) {
        m_pAnim->Play("yetiTurn", 1, 1.0f, true);
        PlayCombatSound(&m_sound, pm::kSoundTurn);
    } else {
        RequestState(kStateDevolve);
    }
}

void PotionMaster::UpdateFlicker(float t, float dt, bool forward) {
    // The flash amount follows the state time, positive when transforming and negative when
    // devolving. For the first second that is the whole effect; after it the two poses also swap
    // every kFlickerStep.
    m_pAnim->m_sprite.m_flashAmount = forward ? t : -t;
    if (t <= pm::kFlickerFrom) return;
    m_flickerTimer -= dt;
    if (m_flickerTimer > 0.0f) return;
    m_flickerTimer = kFlickerStep;
    // Transforming starts from the master's pose; devolving from the yeti's.
    const bool showHold = m_pAnim->IsSequence("yetiIdle");
    if (showHold) m_pAnim->Play("transformHold", -1, 0.0f);
    else m_pAnim->Play("yetiIdle", -1, 1.0f);
}

void PotionMaster::OnStateUpdate() {
    const float dt = m_frameDt;
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateIdle:
        case kStateIntro:
            if (!m_pAnim->IsPlaying()) RequestState(kStateRummage);
            break;
        case kStateRummage: UpdateRummage(t); break;
        case kStateDrink:
            if (m_stateMachine.HasStateTimeCrossed(pm::kDrinkAt)) PlayCombatSound(&m_sound, pm::kSoundDrink);
            // The rumble started here carries on into the transformation and is stopped there.
            if (m_stateMachine.HasStateTimeCrossed(pm::kRumbleAt)) {
                PlayCombatSound(&m_sound, pm::kSoundDrink);
                PlayCombatSound(&m_sound, pm::kSoundRumble);
            }
            if (!m_pAnim->IsPlaying()) RequestState(kStateTransform);
            break;
        case kStateTransform:
            UpdateFlicker(t, dt, true);
            // HasStateTimeCrossed holds only on the update in which the time is passed, so the
            // shake and the pair of bottles happen once. The bottles leave to both sides at the
            // same speed.
            if (m_stateMachine.HasStateTimeCrossed(kFlickerStep)) {
                if (m_env->m_camera) m_env->m_camera->AddShake(pm::kTransformShake, pm::kTransformShakeTime);
                for (float vx : {-pm::kTransformBottleX, pm::kTransformBottleX}) {
                    auto* bottle = new PotionMasterBottle(m_env, ThrowPoint(), 0);
                    bottle->SetVelocity(vx, pm::kTransformBottleY, 0.0f);
                    qzEntity::AddChild(m_env->GetRootEntity(), bottle);
                }
            }
            if (m_stateMachine.HasStateTimeCrossed(pm::kFlickerFrom)) {
                // The rumble must be stopped before the new sound starts, since StopAll afterwards
                // would silence that too.
                m_sound.StopAll();
                PlayCombatSound(&m_sound, pm::kSoundEvolve);
            }
            if (t > pm::kTransformEnd) {
                // The flicker leaves the flash at about 2, so it is cleared before the yeti
                // appears. The stronger attack and the form flag change together here.
                m_pAnim->m_sprite.m_flashAmount = 0.0f;
                m_combat.SetAttack(pm::kYetiHit);
                m_yeti = true;
                RequestState(kStateYeti);
            }
            break;
        case kStateYeti:
            if (!m_pAnim->IsPlaying()) RequestState(kStateCharge);
            break;
        case kStateCharge: UpdateCharge(dt); break;
        case kStateDevolve:
            UpdateFlicker(t, dt, false);
            if (m_stateMachine.HasStateTimeCrossed(pm::kFlickerFrom)) {
                m_sound.StopAll();
                PlayCombatSound(&m_sound, pm::kSoundDevolve);
            }
            // The form changes back half a second before the state ends, and the attack shape is
            // refreshed to go with the master's pose.
            if (m_stateMachine.HasStateTimeCrossed(pm::kDevolveRefresh)) {
                m_pAnim->Play("transformHold", -1, 1.0f);
                m_yeti = false;
                RefreshAttackShape(true);
            }
            if (t > pm::kDevolveEnd) {
                m_pAnim->m_sprite.m_flashAmount = 0.0f;
                RequestState(kStateIdle);
            }
            break;
        case kStateDying:
            if (m_stateMachine.HasStateTimeCrossed(pm::kExplodeAt)) PlayCombatSound(&m_sound, pm::kSoundExplodeLarge);
            if (!(m_hurtTimer > 0.0f)) {
                // The harder campaigns go through one more state, with the sprite hidden, before
                // the entity is removed.
                if (PlayerSave::IsReaperOrCrownedCampaign()) {
                    RequestState(kStateGone);
                } else {
                    Kill();
                }
            }
            break;
        case kStateGone:
            if (t > pm::kGoneTime) {
                // After 1.4 seconds the right edge opens and the break blocks shatter. This comes
                // before Kill, while he can still use the camera, sound and scene.
                static_cast<tqEnv*>(m_env)->ClearScreenEdgeWalls(tqEnv::kWall_Right);
                if (PlayerSave::IsReaperOrCrownedCampaign()) {
                    if (m_env->m_camera) m_env->m_camera->AddShake(pm::kGoneShake, pm::kGoneShakeTime);
                    PlayCombatSound(&m_sound, pm::kSoundExplodeMedium);
                    ShatterBreakBlocks();
                }
                Kill();
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}
