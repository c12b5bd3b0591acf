// The reaper's curios: the use decision and the states 84 to 96 that perform them. Each state pays its darkness
// at the moment its object leaves the hand or its effect starts, not when the button is pressed, and an object
// that cannot be made leaves its slot empty while the state runs on.
#include <algorithm>
#include <cmath>
#include <string>

#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "heroes/Caltrop.h"
#include "heroes/ReboundStone.h"
#include "objects/CamAutoScroller.h"
#include "objects/CoinSack.h"
#include "heroes/RollingScytheWheel.h"
#include "heroes/SummonedSkeleton.h"
#include "heroes/ThrownScythe.h"
#include "heroes/TimeSlowEffect.h"
#include "heroes/VorozerOstrel.h"
#include "objects/SilhouetteComponent.h"
#include "heroes/VorozerOstrelShared.h"
#include "hud/RelicHUD.h"
#include "media/PaletteManager.h"
#include "save/BodySwap.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "player/ShadowAfterImage.h"
#include "combat/AfterImage.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

using vorozer::Bit;
using vorozer::kFirstCurio;
using vorozer::kLastCurio;
using vorozer::NameCode;
using vorozer::Palette;

namespace {
constexpr int32_t kSoundRefused = 316;
constexpr float kRegenDelay = 2.0f;
// Extra sideways speed in a giant battle. UpdateCurio adds it to the hero, and several of the
// launched objects get it in their own velocity.
constexpr float kGiantPush = 14.0f;
constexpr const char* kClawBank = "playerVorozer/deathTouch.anb";
constexpr int32_t kBlinkAfterImagePalette = 441;
constexpr float kBlinkEdgeMargin = 2.0f;

// Curio ids.
enum : int32_t {
    // The order matters: a state is found as kStateSickleThrow plus the id minus 13, and
    // EnterCurio reverses that sum. The save statistics use the id plus one as their index.
    kSickle = 13, kWheel = 14, kClaw = 15, kSkull = 16, kLantern = 17, kMirror = 18, kRebound = 19, kFeather = 20,
    kBlink = 21, kTime = 22, kSkeleton = 23, kCaltrops = 24,
};

// Name codes the curios read.
enum : uint32_t {
    kCodeTimeSlowDeep = 177, kCodeSkullHeals = 178, kCodeSickle = 179, kCodeWheel = 180, kCodeClaw = 181,
    kCodeFeather = 183, kCodeBlink = 184, kCodeCaltrops = 240,
};

// The healing skull's two debris rows: the empty husk and the full skull.
int32_t SkullDebris(bool empty) {
    const char* sequence = empty ? "husk" : "held";
    for (int32_t i = 0; i < Debris::kDebrisTypeCount; ++i) {
        const DebrisType& row = Debris::kTypes[i];
        // Wrapping the row's text in std::string compares the characters; comparing the raw
        // pointers would not.
        const bool skull = std::string(row.bank) == "playerVorozer/healingSkull.anb";
        if (skull && std::string(row.sequence) == sequence) return i;
    }
    // With no matching row the first debris row is used, so the result is a valid index either
    // way.
    return 0;
}
constexpr int32_t kMirrorPalette = 361;
constexpr float kMirrorRenewal = 0.3f;
constexpr int32_t kMirrorUpkeepStatistic = 7;

float Facing(const qzEntity* e) { return e->IsFacingLeft() ? -1.0f : 1.0f; }
}  // namespace

// The upgrade level is read from the active save slot at each call, so nothing here has to be
// refreshed after an upgrade.
uint32_t VorozerOstrel::CurioLevel(int32_t id) const {
    return GetRelicUpgradeLevel(PlayerSave::ActiveSlot(), id);
}

// ---------------------------------------------------------------------------------------------------------------
// The use decision.

void VorozerOstrel::UseSubWeapon(int32_t id) {
    // With shots still out, the press is swallowed: both input buffers are emptied, no state is
    // requested, and no refusal sound is played.
    if (id == kLantern && m_soulShotLauncher.IsBusy()) {
        m_attackBuffer = 0;
        m_relicBuffer = 0;
        return;  // the lantern fires its shots (they come with the lantern's launcher)
    }
    const int32_t cost = m_infiniteMagic ? 0 : GetRelicMagicCost(id, true);
    // The meter is cut to a whole number before it is compared, so 4.9 darkness does not pay for a
    // cost of 5.
    const int32_t meter = m_combinedMeter ? int32_t(m_combat.m_health) : int32_t(m_magic);
    const bool skeletonOut = m_spawnSlots.GetSummon() != nullptr;
    auto refuse = [&]() {
        m_attackBuffer = 0;
        m_relicBuffer = 0;
        // The sound is not restarted while it is still playing, so repeated refusals do not stack
        // it.
        if (!m_sound.IsPlaying(kSoundRefused)) PlaySound(kSoundRefused);
    };
    if (m_combinedMeter && id == kSkull) return refuse();
    // With the combined meter the price is checked for the feather, blink and time curios alone.
    // The others go ahead whatever the meter holds.
    const bool meterCounts = !m_combinedMeter || id == kFeather || id == kBlink || id == kTime;
    // The skeleton is exempt while one is out, because the press then dismisses it and the
    // dismissal charges nothing.
    if (cost > 0 && !m_infiniteMagic && meterCounts && meter < cost && !(id == kSkeleton && skeletonOut)) {
        return refuse();
    }
    bool free = true;
    switch (id) {
        case kSickle: free = m_spawnSlots.HasFreeSlotA() || NameCode(kCodeSickle); break;
        case kWheel: free = m_spawnSlots.HasFreeSlotB() || NameCode(kCodeWheel); break;
        case kRebound: {
            int32_t out = 0;
            // Slots whose entity is gone give null and are not counted. Two stones may be out at
            // once, or four when upgraded.
            for (const qzEntityRef& slot : m_spawnSlots.m_slotC) out += slot.Get() != nullptr;
            free = out < (CurioUpgraded(kRebound) ? 4 : 2) || NameCode(182);
            break;
        }
        case kCaltrops: free = m_spawnSlots.HasFreeSlotD() || NameCode(kCodeCaltrops); break;
        case kSkull:
        // On the ground these two are free to use. In the air they are blocked once m_airCurioUsed
        // is set, which UpdateCurio does as they end.
        case kMirror: free = IsGrounded() || !m_airCurioUsed; break;
        default: break;
    }
    // A full slot or an id outside the curio range ends here quietly: no sound, and the input
    // buffers stay as they were.
    if (!free || id < kFirstCurio || id > kLastCurio) return;
    // The skeleton has two states, so it is chosen by whether one is out. Another id maps by
    // offset: the blink, 21, gives kStateSickleThrow + 8.
    if (id == kSkeleton) RequestState(skeletonOut ? kStateSkeletonDismiss : kStateSkeletonSummon);
    else RequestState(kStateSickleThrow + (id - kSickle));
    if (!m_combinedMeter) m_meterTimer = kRegenDelay;
    // Starting a curio drops a held charge, so ChargeGlow begins again from zero.
    m_chargeHeld = 0.0f;
}

// ---------------------------------------------------------------------------------------------------------------
// Shared pieces of the states.

void VorozerOstrel::EndCurioUse(bool finished) {
    if (!m_pAnim) return;
    // Changes between the ground and air versions of a pose in mid-play. Frame, remaining loops
    // and speed are carried over, so the motion goes on instead of starting again.
    auto swap = [&](const char* from, const char* to) {
        if (!m_pAnim->IsSequence(from) || !m_pAnim->HasSequence(to)) return;
        // The frame must be read before PlayAnim, which replaces the sequence it belongs to.
        const uint32_t frame = m_pAnim->GetFrameIndex();
        PlayAnim(to, m_pAnim->GetLoopsLeft(), m_pAnim->GetSpeed(), true);
        m_pAnim->SetFrame(frame);
    };
    // Called on each step of a throw, this keeps pose and flags in line with the ground contact: a
    // hero who walks off an edge or lands during the throw is switched here.
    if (!IsGrounded()) {
        swap("useItem", "useItemAir");
        swap("summon", "summonAir");
        // Bits 3 and 25 are the two by which the grounded and airborne values in
        // FaceInputAndSetMoveFlags differ.
        m_stateFlags &= ~(Bit(3) | Bit(25));
        if (finished) RequestState(kStateFall);
        return;
    }
    swap("useItemAir", "useItem");
    swap("summonAir", "summon");
    m_stateFlags &= ~(Bit(3) | Bit(16));
    m_stateFlags |= Bit(25);
    ClearLaunch();
    if (finished) RequestState(kStateIdle);
}

// Turns to the held direction, left winning if both are held, and then overwrites m_stateFlags as
// a whole. Bits set earlier are lost, so a state that needs more of them must add them after this
// call.
void VorozerOstrel::FaceInputAndSetMoveFlags() {
    if (IsLeftHeld() && IsFacingRight()) FaceLeft();
    else if (IsRightHeld() && IsFacingLeft()) FaceRight();
    if (IsGrounded()) {
        m_stateFlags = 0x22480888;
        return;
    }
    m_stateFlags = 0x20480880;
    // Bit 16 is granted in the air when no launch is carrying the hero, and bit 17 is added if the
    // state before was a jump.
    if (m_launchKind == 0 && m_launchSpeed == 0.0f) {
        m_stateFlags |= Bit(16);
        if (m_enterPrevState == kStateJump) m_stateFlags |= Bit(17);
    }
}

// Without a locked target the hero's own position comes back, which UpdateCurio takes as having
// nowhere to blink to.
qzVec3 VorozerOstrel::FindBlinkSlashTarget() const {
    const qzVec3 here = GetPosition();
    if (!m_dashTargetLocked) return here;
    // Beside the target on the reaper's side, standing on its level.
    const float side = here.x <= m_dashTarget.x ? -1.0f : 1.0f;
    // A hero at x 10 with a target at x 15 gets 15 - 2.08 = 12.92, so the blink stops short of the
    // target instead of passing through it. Depth stays the hero's own.
    return qzVec3(m_dashTarget.x + side * 2.08f, m_dashTarget.y + 0.15f, here.z);
}

// The component is taken off the hero before it is deleted, and the pointer is then cleared,
// because the rest of the code uses null to mean that there is no mirror.
void VorozerOstrel::DestroyMirror() {
    if (!m_mirror) return;
    RemoveComponent(m_mirror);
    delete m_mirror;
    m_mirror = nullptr;
    m_mirrorWarning = 0;
}

// The same ability cost is spent whichever state calls. What differs is the amount recorded: a
// slash books the fixed 7, another state the ability cost.
void VorozerOstrel::DrainMirror(int32_t state) {
    if (!m_mirror) return;
    SpendAbilityCost(kMirror);
    SaveManager::Get()->GetActiveRecord().rStats[kMirror + 1] +=
        state == kStateSlash ? uint32_t(kMirrorUpkeepStatistic) : uint32_t(GetAbilityCost(kMirror));
}

void VorozerOstrel::DropSkull(const qzVec3& at, bool empty) {
    const float facing = Facing(this);
    // The skull flies 3 forwards and 8 upwards. Its row depends on `empty`, which picks the husk
    // or the full skull.
    auto* skull = new Debris(GetEnv(), qzVec3(3.0f * facing, 8.0f, 0.0f), at, SkullDebris(empty),
                             Palette(GetHealingSkullPalette()));
    if (facing < 0.0f) skull->FaceLeft();
    // It is a child of the root entity and not of the hero, so it goes on falling after the state
    // has ended.
    qzEntity::AddChild(GetEnv()->GetRootEntity(), skull);
}

// Answers true once per state, and m_thrown, cleared by EnterCurio, is the latch. Callers create
// their object on that answer, so a second call in the same step would get false.
bool VorozerOstrel::ProjectileFrame() {
    if (m_thrown || !m_pAnim) return false;
    const int32_t frame = int32_t(m_pAnim->GetFrameIndex());
    const bool now = m_pAnim->GetPropertyBool("projectile");
    // Looking one frame back catches a skipped mark: if frame 5 is marked and the animation steps
    // from 4 to 6, the throw still happens.
    const bool before = frame > 0 && m_pAnim->GetPropertyBool("projectile", frame - 1);
    if (!now && !before) return false;
    m_thrown = 1;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Entering.

void VorozerOstrel::EnterCurio(int32_t state) {
    const bool air = !IsGrounded();
    // Reverses the mapping of UseSubWeapon. The dismissal lies outside that run, so it is tied to
    // the skeleton's id by name.
    const int32_t curio = state == kStateSkeletonDismiss ? kSkeleton : kSickle + (state - kStateSickleThrow);
    auto turn = [&]() {
        // The facing is kept in a giant battle, whatever direction is held.
        if (m_giantBattle) return;
        if (IsLeftHeld() && IsFacingRight()) FaceLeft();
        else if (IsRightHeld() && IsFacingLeft()) FaceRight();
    };
    // Records the relic's listed price on entry. This is separate from SpendAbilityCost, so it is
    // counted even if the state is interrupted before the price is taken.
    auto statistic = [&]() {
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        record.rStats[curio + 1] += GetRelicMagicCost(curio, false);
    };
    auto useItem = [&](float speed) { PlayAnim(air ? "useItemAir" : "useItem", 1, speed, true); };
    auto overlay = [&](const char* bank, const char* sequence, int32_t loops, int32_t palette) {
        if (!m_curioOverlay) return;
        m_curioOverlay->SetAnb(bank, Palette(palette));
        m_curioOverlay->Play(sequence, loops, 1.0f, true);
        m_curioOverlay->SetVisible(true);
        // A hide still pending from an earlier overlay is cancelled, or it could blank the one
        // just shown.
        m_overlayPendingHide = 0;
    };
    // This re-arms ProjectileFrame; without it the next throw would release nothing.
    m_thrown = 0;
    switch (state) {
        case kStateSickleThrow:
        case kStateReboundStone:
        case kStateCaltrops:
            turn();
            // The stone is left out, so it keeps the state flags it came in with, while the sickle
            // and caltrops get a fresh set.
            if (state != kStateReboundStone) FaceInputAndSetMoveFlags();
            useItem(state == kStateSickleThrow && NameCode(kCodeSickle) ? 2.0f : 1.0f);
            if (state == kStateReboundStone) PlaySound(109);
            if (state == kStateCaltrops) PlaySound(671);
            statistic();
            break;
        case kStateScytheWheel:
            turn();
            ClearLaunch();
            // In the air the hero hangs still for the wind-up. UpdateCurio gives gravity back when
            // the wheel leaves, and ExitCurio does so if the state is cut short.
            if (air) {
                SetVelocity(qzVec3());
                SetGravityY(0.0f);
            }
            PlayAnim(air ? "scytheWheelIntroAir" : "scytheWheelIntro", 1, NameCode(kCodeWheel) ? 2.0f : 1.0f, true);
            overlay("playerVorozer/scytheWheel.anb", "intro", 1, GetScytheWheelPalette());
            statistic();
            PlaySound(315);
            break;
        case kStateDeathTouch:
            if (!m_giantBattle) {
                turn();
                ClearLaunch();
            }
            UpdateHitMask();
            PlayAnim("deathTouchCharge", -1, 1.0f, true);
            // The shape and hit data set here also serve the upgraded claw's projectile, which
            // copies them from m_combat later on.
            SetupAttackShape(HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 2, 0.1333f, 1.0f, 0), false);
            m_clawHit = 0;
            m_clawShot = 0;
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            overlay("playerVorozer/deathTouch.anb", "chargeClaw", -1, GetDeathTouchPalette());
            PlaySound(668);
            PlaySound(457);
            // The aura is loaded for both levels but shown during the charge only when upgraded.
            // At the strike UpdateCurio plays it again, visible.
            PlayAura(GuestSuit() ? "playerVorozer/deathTouchAuraJS.anb" : "playerVorozer/deathTouchAura.anb",
                     "chargeEffect", -1, GetDeathTouchPalette(), CurioUpgraded(kClaw));
            statistic();
            m_combat.AddAttackMask(0x10);
            break;
        case kStateHealingSkull:
            if (!m_giantBattle) ClearLaunch();
            m_runSpeed = 0.0f;
            UpdateHitMask();
            useItem(1.0f);
            SetVelocity(qzVec3());
            PlaySound(109);
            overlay("playerVorozer/healingSkull.anb", "intro", 1, GetHealingSkullPalette());
            m_skullConsumed = 0;
            m_curioReady = 0;
            SetGravityY(0.0f);
            // The skull is paid for on entry, while the health arrives at 0.6333333. An
            // interruption in between costs the darkness and heals nothing.
            SpendAbilityCost(kSkull);
            statistic();
            break;
        case kStateSoulLantern:
            turn();
            ClearLaunch();
            m_runSpeed = 0.0f;
            m_curioReady = 0;
            useItem(1.0f);
            SetVelocity(qzVec3());
            PlaySound(657);
            overlay("playerVorozer/soulLantern.anb", CurioUpgraded(kLantern) ? "level2Intro" : "level1Intro", 1,
                    GetLanternPalette());
            SetGravityY(0.0f);
            statistic();
            break;
        case kStateMirror: {
            turn();
            FaceInputAndSetMoveFlags();
            useItem(1.0f);
            if (m_mirror && !m_mirror->m_fading) DestroyMirror();  // one that never went live
            // A mirror left at this point is already live, so it is renewed instead of a second
            // one being made.
            if (!m_mirror) {
                PlaySound(660);
                const bool upgraded = CurioUpgraded(kMirror);
                m_mirror = new ShadowAfterImage(BodySwap::GetAnimBankPath(uint32_t(m_playerIndex), kBankRow), this,
                                                &m_combat, m_pPhysics, GetEnv(), m_pAnim);
                m_mirror->SetPalette(kMirrorPalette);
                m_mirror->SetEnabled(true);
                m_mirror->m_paletteA = upgraded ? 441 : 439;
                m_mirror->m_paletteB = upgraded ? 442 : 440;
                // The upgrade lengthens the mirror's life from 4.8 to 6.4; its two palettes differ
                // as well.
                m_mirror->m_lifeTimer = upgraded ? 6.4f : 4.8f;
                AddComponent(m_mirror, true);
                m_mirror->StartFadeOut();  // live: it strikes with its body until its time runs out
            } else {
                PlaySound(212);
                m_mirror->m_mode = ShadowAfterImage::kModeSlideBack;
                // Renewal sets a lower bound and does not add time: 0.1 left becomes 0.3, while
                // 2.0 left stays 2.0.
                m_mirror->m_lifeTimer = std::max(m_mirror->m_lifeTimer, kMirrorRenewal);
            }
            statistic();
            break;
        }
        case kStateFeather:
            turn();
            PlayAnim("flyIntro", 1, 1.0f, true);
            PlaySound(661);
            if (!m_giantBattle) ClearLaunch();
            UpdateHitMask();
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            m_stateTween.m_start = 0.0f;
            m_stateTween.m_change = 1.0f;
            // The tween runs from 0 to 1 in 0.33333334. UpdateCurio uses it to fade out the
            // feather's lift.
            m_stateTween.Init(qzTween::kSine * 4 + qzTween::kIn, 0.33333334f);
            SpendAbilityCost(kFeather);
            m_curioReady = 0;
            statistic();
            break;
        case kStateBlinkSlash: {
            const bool upgraded = CurioUpgraded(kBlink);
            // The code takes precedence over the upgrade: speed 4 with the code, otherwise 2 when
            // upgraded and 1 when not.
            PlayAnim("blinkSlashIntro", 1, NameCode(kCodeBlink) ? 4.0f : upgraded ? 2.0f : 1.0f, true);
            if (m_pAnim) m_pAnim->Update(0.0f);
            if (!m_giantBattle) ClearLaunch();
            UpdateHitMask();
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            m_curioReady = 0;
            m_rail.SetEnabled(false);  // no rail catches the hero during the blink
            m_stateTween.m_start = 0.0f;
            m_stateTween.m_change = 1.0f;
            m_stateTween.Init(qzTween::kSine * 4 + qzTween::kIn, 0.33333334f);
            statistic();
            if (upgraded) {
                m_stateFlags |= Bit(12);
                PlayAura(GuestSuit() ? "playerVorozer/blinkSlashJS.anb" : "playerVorozer/blinkSlash.anb", "introGlow",
                         -1, -1, true);
            }
            if (m_afterImage) m_afterImage->SetPalette(Palette(kBlinkAfterImagePalette));
            m_blinkStart = GetPosition();
            m_blinkMoving = 0;
            // A quarter is paid here and three quarters when the move starts, so an intro that
            // finds no target costs just the first part. Both are cut to whole numbers: a cost of
            // 8 is taken as 2 and then 6.
            SpendMagic(int32_t(GetAbilityCost(kBlink) * 0.25f));
            break;
        }
        case kStateTimeSlow:
            if (!m_giantBattle) ClearLaunch();
            m_curioReady = 0;
            PlayAnim(air ? "summonAir" : "summon", 1, 1.0f, true);
            SetVelocity(qzVec3());
            m_runSpeed = 0.0f;
            statistic();
            if (air) SetGravityY(0.0f);
            break;
        case kStateSkeletonSummon:
        case kStateSkeletonDismiss:
            // A dismissal is free, so it is kept out of the statistics as well.
            if (state == kStateSkeletonSummon) statistic();
            FaceInputAndSetMoveFlags();
            PlayAnim(air ? "summonAir" : "summon", 1, state == kStateSkeletonDismiss ? 1.5f : 1.0f, true);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Every step.

void VorozerOstrel::UpdateCurio(int32_t state, float dt) {
    const float t = GetTimeInState();
    const bool air = !IsGrounded();
    const float facing = Facing(this);
    tqEnv* env = GetGameEnv();
    auto point = [&]() { return m_pAnim ? m_pAnim->GetPropertyPoint("projectile_point") : qzVec3(); };
    // The attack owner is set before the object joins the world, so it is not there for a moment
    // without one.
    auto launch = [&](qzEntity* object, CombatCore* core) {
        if (core) ApplyAttackOwner(core, false, false);
        qzEntity::AddChild(GetEnv()->GetRootEntity(), object);
    };
    // The push is added again on each step, before the state's own movement. A state that sets the
    // extra velocity outright, as the feather does, has to include it itself.
    if (m_giantBattle && m_pPhysics) m_pPhysics->m_extraVelocity.x += kGiantPush;
    switch (state) {
        case kStateSickleThrow:
            if (ProjectileFrame()) {
                float bonus = m_giantBattle ? 12.0f : 0.0f;
                if (NameCode(kCodeSickle)) bonus += facing * 10.0f;
                auto* scythe = new ThrownScythe(env, GetPosition() + point() + qzVec3(0.0f, -0.8f, 0.0f),
                                                qzVec3(facing, 0.0f, 0.0f), this, CurioUpgraded(kSickle), bonus);
                launch(scythe, &scythe->m_combat);
                m_spawnSlots.AttachToSlotA(scythe);
                // The price is taken after the sickle exists and is in its slot, so a throw
                // interrupted before its projectile frame costs nothing.
                SpendAbilityCost(kSickle);
            }
            EndCurioUse(Finished(m_pAnim));
            break;
        case kStateReboundStone:
            if (ProjectileFrame()) {
                SpendAbilityCost(kRebound);
                auto* stone = new ReboundStone(env, GetPosition() + point() + qzVec3(0.2f, -0.6f, 0.0f), GetPosition(),
                                               qzVec3(facing, 0.0f, 0.0f), CurioUpgraded(kRebound),
                                               m_giantBattle ? 7.0f : 0.0f);
                launch(stone, &stone->m_combat);
                m_spawnSlots.AttachToSlotC(stone);
            }
            EndCurioUse(Finished(m_pAnim));
            break;
        case kStateCaltrops:
            if (ProjectileFrame()) {
                SpendAbilityCost(kCaltrops);
                const qzVec3 velocity(facing * 11.5f + (m_giantBattle ? facing * kGiantPush : 0.0f), 19.0f, 0.0f);
                // The level is capped at 1, so upgrades beyond the first do not change the
                // caltrops.
                auto* caltrops = new Caltrop(env, GetPosition() + point() + qzVec3(0.0f, -0.2f, 0.0f), GetPosition(),
                                             velocity, int32_t(std::min(CurioLevel(kCaltrops), 1u)));
                launch(caltrops, &caltrops->m_core);
                m_spawnSlots.AttachToSlotD(caltrops);
            }
            EndCurioUse(Finished(m_pAnim));
            break;
        case kStateScytheWheel:
            UpdateCurioOverlayColour();
            if (ProjectileFrame()) {
                // The wheel starts at 20 forwards and 20 downwards; facing right in a giant battle
                // it gets 34 forwards.
                const qzVec3 velocity(facing * 20.0f + (m_giantBattle ? facing * kGiantPush : 0.0f), -20.0f, 0.0f);
                auto* wheel = new RollingScytheWheel(env, GetPosition() + point() + qzVec3(facing * -0.6f, -0.4f, 0.0f),
                                                     GetPosition(), velocity, CurioUpgraded(kWheel), m_playerIndex);
                launch(wheel, &wheel->m_combat);
                if (m_giantBattle) wheel->DisableCollision();
                m_spawnSlots.AttachToSlotB(wheel);
                // The hang in the air ends with the release: gravity returns as the wheel leaves
                // the hand.
                SetGravityY(m_gravity);
                SpendAbilityCost(kWheel);
                if (m_curioOverlay) m_curioOverlay->SetVisible(false);
                // The intro's air version shows that the state began in the air. These extra flags
                // are given after the release and not in a giant battle.
                if (Playing("scytheWheelIntroAir") && !m_giantBattle) m_stateFlags |= Bit(16) | Bit(19);
            }
            if (Finished(m_pAnim)) {
                // In the air this leads to a fall. On the ground the run input decides what
                // follows, with no idle state requested here.
                if (air) RequestState(kStateFall);
                else UpdateRunInput();
            }
            break;
        case kStateDeathTouch: {
            UpdateCurioOverlayColour();
            const float charge = NameCode(kCodeClaw) ? 0.09166667f : 0.36666667f;
            // The claw has two phases split at `charge`. Until then the hero only winds up, and
            // the break keeps the strike code below from running.
            if (t < charge) {
                if (!m_giantBattle) ApplyConveyorSpeed(m_tuning[0] / 18.0f * 60.0f * dt);
                // max raises a short hurt timer to 0.2 without shortening a longer one, so an
                // upgraded charge keeps it topped up.
                if (CurioUpgraded(kClaw)) m_hurtTimer = std::max(m_hurtTimer, 0.2f);
                break;
            }
            // This is true in the one step that passes the mark, so the sounds, the animation and
            // the payment happen once per strike.
            if (m_stateMachine.HasStateTimeCrossed(charge)) {
                PlaySound(669);
                PlaySound(222);
                PlayAnim("deathTouch", 1, 1.0f, true);
                if (m_curioOverlay) m_curioOverlay->Play("attackClaw", 1, 1.0f, true);
                PlayAura(kClawBank, "attackEffect", 1, GetDeathTouchPalette(), true);
                m_stateTween.m_start = 0.0f;
                m_stateTween.m_change = 1.0f;
                m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, 0.2f);
                SpendAbilityCost(kClaw);
                SetVelocityY(0.0f);
                SetGravityY(0.0f);
            }
            const float tween = m_stateTween.m_value;
            // The lunge stops at a hit or during a knockback, so it does not add to either
            // movement.
            if (!m_knockback.IsActive() && !m_clawHit) {
                bool ledge = false;
                if (!air && GetEnv()->m_physicsWorld) {
                    // The ray is cast ahead, on the side the lunge goes.
                    const qzVec3 from = GetPosition() + qzVec3(facing * 0.3f, 0.2f, 0.0f);
                    // The ray starts 0.3 ahead and 0.2 above the hero's position and goes down
                    // 0.3, ending 0.1 below it. If it meets nothing there is a ledge, and a
                    // grounded lunge halts before it.
                    ledge = !GetEnv()->m_physicsWorld->RayCastAny(from, from - qzVec3(0.0f, 0.3f, 0.0f), 0x8285);
                }
                if (air || !ledge) {
                    // The push fades with the tween: 28 at the start, 14 at half way, 0 at the
                    // end.
                    float push = (1.0f - tween) * 28.0f + (m_giantBattle ? kGiantPush : 0.0f);
                    if (NameCode(kCodeClaw)) push += 40.0f;
                    if (m_pPhysics) m_pPhysics->m_extraVelocity.x += facing * push;
                }
            }
            // Gravity stays off for the first half of the tween, which keeps an air strike level,
            // and is then restored.
            if (tween >= 0.5f) SetGravityY(m_gravity);
            // Toggling on each step makes the aura flicker while the strike lasts.
            if (m_auraOverlay) m_auraOverlay->SetVisible(!m_auraOverlay->m_visible);
            m_stateTween.Advance(dt);
            // An upgraded claw throws its slash once, at the effect's "projectile" frame.
            if (CurioUpgraded(kClaw) && !m_clawShot && m_auraOverlay && m_auraOverlay->GetPropertyBool("projectile")) {
                m_clawShot = 1;
                SpawnClawProjectile();
            }
            if (Finished(m_pAnim)) {
                if (air) RequestState(kStateFall);
                else {
                    ResetRunFlag();
                    RequestState(kStateIdle);
                }
            }
            break;
        }
        case kStateHealingSkull: {
            if (m_stateMachine.HasStateTimeCrossed(0.56666666f) && m_curioOverlay) {
                m_curioOverlay->Play("suck", 1, 1.0f, true);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.6333333f)) {
                PlaySound(284);
                // The skull heals 4, or 6 when upgraded; the code adds 10 to either, for at most
                // 16.
                AddHealth(uint8_t(4 + 2 * CurioUpgraded(kSkull) + (NameCode(kCodeSkullHeals) ? 10 : 0)));
                m_skullConsumed = 1;
            }
            if (Finished(m_pAnim)) {
                if (Playing("useItem")) PlayAnim("useItemHeld", -1, 1.0f, true);
                else if (Playing("useItemAir")) PlayAnim("useItemHeldAir", -1, 1.0f, true);
            }
            // This is read after the change to the held pose above, so a pose that has just begun
            // can already be let go in the same step.
            const bool held = Playing("useItemHeld") || Playing("useItemHeldAir");
            // The toss waits for both the held pose and time 0.93333334. m_thrown makes it happen
            // once and tells ExitCurio that the skull is gone.
            if (held && !m_thrown && t >= 0.93333334f) {
                SetGravityY(m_gravity);
                m_curioReady = 1;
                if (air && !m_giantBattle) m_stateFlags |= Bit(16) | Bit(19);
                m_thrown = 1;
                PlayAnim(Playing("useItemHeldAir") ? "tossSkullAir" : "tossSkull", 1, 1.0f, true);
                DropSkull(GetPosition() + (m_pAnim ? m_pAnim->GetPropertyPoint("skull_point") : qzVec3()), true);
                if (m_curioOverlay) m_curioOverlay->SetVisible(false);
            }
            if ((Playing("tossSkull") || Playing("tossSkullAir")) && Finished(m_pAnim)) {
                if (air) {
                    // Set when the toss ends in the air, this blocks another skull or mirror in
                    // UseSubWeapon while the hero is airborne.
                    m_airCurioUsed = 1;
                    RequestState(kStateFall);
                } else {
                    RequestState(kStateIdle);
                }
            }
            break;
        }
        case kStateSoulLantern:
            if (m_stateMachine.HasStateTimeCrossed(0.083333336f)) {
                SpendAbilityCost(kLantern);
                // The launcher is started when idle, with the level handed over at that moment.
                if (!m_soulShotLauncher.IsBusy()) {
                    m_soulShotLauncher.Start(Facing(this), GetLanternPalette(), CurioLevel(kLantern));
                }
            }
            if (Finished(m_pAnim)) {
                if (Playing("useItem")) PlayAnim("useItemHeld", 2, 1.0f, true);
                else if (Playing("useItemAir")) PlayAnim("useItemHeldAir", 2, 1.0f, true);
            }
            if (t >= 0.8f) RequestState(air ? kStateFall : kStateIdle);
            break;
        case kStateMirror:
            // Until time 0.3 the call merely keeps the pose and flags matched to the ground. From
            // then on it also asks for the next state.
            if (t >= 0.3f) {
                m_airCurioUsed = 1;
                EndCurioUse(true);
            } else {
                EndCurioUse(false);
            }
            break;
        case kStateFeather: {
            if (Playing("flyIntro") && Finished(m_pAnim)) PlayAnim("fly", -1, 1.0f, true);
            if (m_stateTween.IsDone()) m_stateFlags |= Bit(4);
            const bool strong = NameCode(kCodeFeather);
            const float h = strong ? 11.5f : 5.75f, lift = strong ? 20.0f : 10.0f;
            const float k = strong ? 1.0f : 1.0f - m_stateTween.m_value;
            // Without the code the climb slows from 10 + 2 = 12 to 0 + 2 = 2 as the tween runs
            // out. With it the speed stays at 22, or -22 while down is held.
            float vy = lift * k + 2.0f;
            if (strong && IsDownHeld()) vy = -vy;
            m_stateTween.Advance(dt);
            // Until the tween is done a downward speed is raised to zero, so holding down takes
            // effect only afterwards.
            if (!m_stateTween.IsDone() && vy <= 0.0f) vy = 0.0f;
            SetVelocityY(vy);
            float vx = IsRightHeld() ? h : IsLeftHeld() ? -h : 0.0f;
            // SetExtraVelocity below replaces the push added at the top of this method, so it is
            // added here again.
            if (m_giantBattle) vx += kGiantPush;
            if (m_pPhysics) m_pPhysics->SetExtraVelocity(vx, 0.0f, 0.0f);
            if (CurioUpgraded(kFeather)) m_hurtTimer = std::max(m_hurtTimer, 0.4f);
            // The flight ends by itself at 1.3 with an upward speed of 12 carried into the fall.
            if (t >= 1.3f) {
                m_airJumpHoldTime = 10.0f;
                SetVelocityY(12.0f);
                m_stateFlags |= Bit(31);
                RequestState(kStateFall);
            }
            break;
        }
        case kStateBlinkSlash: {
            // The blink moves by placing the hero directly, so the ordinary velocity is held at
            // zero to keep it from adding to that.
            SetVelocity(qzVec3());
            if (!m_blinkMoving) {
                if (!Finished(m_pAnim)) break;
                m_blinkStart = GetPosition();
                m_blinkTarget = FindBlinkSlashTarget();
                // An equal position is how FindBlinkSlashTarget reports that no target is locked.
                // The state then ends before the larger part of the price is taken.
                if (m_blinkTarget.x == m_blinkStart.x && m_blinkTarget.y == m_blinkStart.y) {
                    RequestState(air ? kStateFall : kStateIdle);
                    break;
                }
                m_blinkMoving = 1;
                if (m_auraOverlay) {
                    m_auraOverlay->m_speed = 0.0f;
                    m_auraOverlay->SetVisible(false);
                }
                PlayAnim("blinkSlashMove", -1, 1.0f, true);
                m_stateFlags |= Bit(12) | Bit(13);
                // The facing must point at the target before the move begins, because the speed
                // and the arrival test below both take their sign from it.
                if ((m_blinkTarget.x < m_blinkStart.x) != IsFacingLeft()) FlipFacing();
                PlaySound(394);
                const bool quick = NameCode(kCodeBlink);
                m_blinkTweenX.m_start = m_blinkTweenY.m_start = 0.0f;
                m_blinkTweenX.m_change = m_blinkTweenY.m_change = 1.0f;
                m_blinkTweenX.Init(qzTween::kCubic * 4 + qzTween::kIn, quick ? 0.2f : 0.4f);
                m_blinkTweenY.Init(qzTween::kSine * 4 + qzTween::kInOut, quick ? 0.3f : 0.5f);
                // A near target: the sideways move takes the vertical one's time.
                if (std::fabs(m_blinkTarget.x - m_blinkStart.x) < 3.2f) m_blinkTweenX.m_duration = m_blinkTweenY.m_duration;
                if (m_afterImage) m_afterImage->Enable(true);
                SpendMagic(int32_t(GetAbilityCost(kBlink) * 0.75f));
                break;
            }
            if (m_dashTargetLocked) {
                ShowDashSlashGlow(false, m_dashTargetUp != 0, m_dashTarget, m_dashAimX, m_dashTargetHalfExtents);
            }
            const float top = NameCode(kCodeBlink) ? 90.0f : 45.0f;
            // The speed runs from -15 through 0 at a tween value of 0.25 up to 45, so the hero
            // draws back a little before darting forwards.
            float speed = Facing(this) * ((top + 15.0f) * m_blinkTweenX.m_value - 15.0f);
            m_blinkTweenX.Advance(dt);
            m_blinkTweenY.Advance(dt);
            const qzVec3 here = GetPosition();
            float x = here.x + speed * dt;
            // Stops at the target's x when a step would pass it in the direction of travel, so a
            // long step cannot overshoot.
            if ((speed > 0.0f && x > m_blinkTarget.x) || (speed < 0.0f && x < m_blinkTarget.x)) x = m_blinkTarget.x;
            // A scrolling screen keeps the blink 2.0 inside its edges; held there it arrives from half its time.
            bool heldAtEdge = false;
            float edgeLeft = -1e30f, edgeRight = 1e30f;
            const CamAutoScroller* scroller = CamAutoScroller::GetCurrent();
            if (scroller && env && env->m_camera) {
                const float half = env->m_camera->GetViewWidth() * 0.5f;
                edgeLeft = env->m_camera->GetTarget().x - half + kBlinkEdgeMargin;
                edgeRight = env->m_camera->GetTarget().x + half - kBlinkEdgeMargin;
                if (x < edgeLeft || x > edgeRight) {
                    // The inner max keeps the upper bound from falling below the lower one on a
                    // very narrow view, which std::clamp does not allow.
                    x = std::clamp(x, edgeLeft, std::max(edgeLeft, edgeRight));
                    heldAtEdge = m_blinkTweenX.m_value >= 0.5f;
                }
            }
            const float y = m_blinkStart.y + (m_blinkTarget.y - m_blinkStart.y) * m_blinkTweenY.m_value;
            PlaceAt(qzVec3(x, y, here.z));
            const bool passed = Facing(this) > 0.0f ? x >= m_blinkTarget.x : x <= m_blinkTarget.x;
            // Arrival normally needs the sideways goal reached and the vertical tween past 0.9. A
            // hero held at the screen edge may never reach that x, so there half the sideways time
            // is enough.
            if (heldAtEdge || (m_blinkTweenY.m_value > 0.9f && passed)) {
                // With no scroller the edges stay at -1e30 and 1e30, and the landing is exactly
                // the target. With one it is kept inside the same margins as the path.
                const float landX = std::clamp(m_blinkTarget.x, edgeLeft, std::max(edgeLeft, edgeRight));
                PlaceAt(qzVec3(landX, m_blinkTarget.y, m_blinkTarget.z));
                // The dash slash that follows starts with its grace unused and with aim and bounce
                // set from the blink's final facing.
                m_dashGraceUsed = 0;
                m_dashAimX = Facing(this);
                m_dashBounceFacing = qzVec3(Facing(this), 1.0f, 0.0f);
                RequestState(kStateDashSlash);
            }
            break;
        }
        case kStateTimeSlow: {
            const float coinAt = 0.13333334f, slowAt = 0.4f;
            if (m_stateMachine.HasStateTimeCrossed(coinAt)) {
                const qzVec3 velocity(m_giantBattle ? kGiantPush : 0.0f, 15.0f, 0.0f);
                auto* coin = new CoinSack(env, GetPosition() + qzVec3(facing * 2.0f, 1.7f, 0.0f), velocity,
                                          CoinSack::kKind_BlinkingCoin);
                coin->m_cullMode = 3;
                qzEntity::AddChild(GetEnv()->GetRootEntity(), coin);
                PlaySound(286);
            }
            // In a giant battle, time is not slowed and nothing is paid, though the coin is still
            // tossed.
            if (m_stateMachine.HasStateTimeCrossed(slowAt) && !m_giantBattle && env) {
                PlaySound(133);
                // The effect entity is added only when no slow-down is running. The duration and
                // time scale below are set again either way.
                if (!tqEnv::IsHitStopActive(env)) {
                    qzEntity::AddChild(env->GetRootEntity(), new TimeSlowEffect(env));
                }
                Debris::SpawnSparkleCross(env, GetPosition() + qzVec3(facing * 1.9f, 4.6f, 0.0f), 0.0f, 0.0f,
                                          nullptr, false);
                env->m_hitStopTime = CurioUpgraded(kTime) ? 8.0f : 4.0f;
                qzEnv* base = env;
                base->m_timeScale = NameCode(kCodeTimeSlowDeep) ? 0.1f : 0.5f;
                // The hero is exempted from the time scale, so the slowed world does not slow the
                // user too.
                m_flags |= kEntityFlag_IgnoreTimeScale;
                SpendAbilityCost(kTime);
            }
            if (Finished(m_pAnim)) RequestState(air ? kStateFall : kStateIdle);
            break;
        }
        case kStateSkeletonSummon:
        case kStateSkeletonDismiss:
            if (m_stateMachine.HasStateTimeCrossed(0.16666667f)) {
                if (state == kStateSkeletonDismiss) {
                    m_spawnSlots.ReleaseSummon();
                } else {
                    PlaySound(315);
                    SpendAbilityCost(kSkeleton);
                    qzVec3 at = GetPosition() + qzVec3(facing * 2.2f, 1.6f, 0.0f);
                    qzBox box;
                    box.Set(at, 0.6f, 0.6f, 1.0f);
                    // If the spot ahead is blocked, the skeleton appears just above the hero's own
                    // position instead of inside a wall.
                    if (GetEnv()->m_physicsWorld->TestAABB(box, 0x8287)) at = GetPosition() + qzVec3(0.0f, 0.2f, 0.0f);
                    // The sideways speed is normally backwards: facing right it is -8, and in a
                    // giant battle -8 + 14 = 6. The upward speed is 26 in both cases.
                    const qzVec3 velocity(facing * (-8.0f + (m_giantBattle ? kGiantPush : 0.0f)), 26.0f, 0.0f);
                    auto* skeleton = new SummonedSkeleton(env, at, velocity, this, CurioLevel(kSkeleton));
                    qzEntity::AddChild(GetEnv()->GetRootEntity(), skeleton);
                    m_spawnSlots.SetSummonIfEmpty(skeleton);
                }
            }
            // From the "cancel" frame on, further state flags open up, with two more on the
            // ground. In the air the same frame ends the state.
            if (m_pAnim && m_pAnim->GetPropertyBool("cancel")) {
                m_stateFlags |= Bit(4) | Bit(10);
                if (!air) m_stateFlags |= Bit(0) | Bit(3);
            }
            EndCurioUse(Finished(m_pAnim) || (air && m_pAnim && m_pAnim->GetPropertyBool("cancel")));
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Leaving.

void VorozerOstrel::ExitCurio(int32_t left, int32_t entered) {
    // Several states switch gravity off and can be interrupted at any point, so it is restored
    // here whichever one is being left.
    SetGravityY(m_gravity);
    m_curioReady = 1;
    switch (left) {
        case kStateDeathTouch: m_sound.StopByKey(668, false); break;
        case kStateHealingSkull:
            // m_thrown is still clear if the state was cut short before the toss, so the skull in
            // hand is dropped here and not lost without a trace.
            if (!m_thrown) {
                // Dropped unused: a full skull while the health was still to come, else the empty husk.
                DropSkull(GetPosition() + qzVec3(Facing(this) * 0.8f, 1.6f, 0.0f), m_skullConsumed != 0);
                m_thrown = 1;
            }
            if (m_curioOverlay) m_curioOverlay->SetVisible(false);
            break;
        case kStateMirror:
            // A live mirror outlasts the state; one that has not gone live is removed with it.
            if (m_mirror && !m_mirror->m_fading) DestroyMirror();
            break;
        case kStateBlinkSlash:
            // EnterCurio turned the rail off for the blink, and leaving by whatever route has to
            // turn it back on.
            m_rail.SetEnabled(true);
            m_blinkMoving = 0;
            // The Garish attire wears its after-image permanently, so it is left on for that one.
            if (m_afterImage && !IsAttire(kAttireGarish)) m_afterImage->Enable(false);
            if (m_auraOverlay) m_auraOverlay->SetVisible(false);
            if (entered != kStateDashSlash && m_pAnim) m_pAnim->m_localOffset.z = 1.0f;
            break;
        case kStateTimeSlow: break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The curios' effects.

bool VorozerOstrel::GuestSuit() const {
    return BodySwap::GetVariant(uint32_t(m_playerIndex), vorozer::kBodySwapCharacter) == 2;
}

void VorozerOstrel::PlayAura(const char* bank, const char* sequence, int32_t loops, int32_t palette, bool visible) {
    if (!m_auraOverlay) return;
    // A negative palette number passes null instead of a palette, as the blink's glow does with
    // -1.
    m_auraOverlay->SetAnb(bank, palette >= 0 ? Palette(palette) : nullptr);
    m_auraOverlay->Play(sequence, loops, 1.0f, true);
    m_auraOverlay->SetVisible(visible);
}

Projectile* VorozerOstrel::SpawnClawProjectile() {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return nullptr;
    PlaySound(100);
    ProjectileDesc desc;
    desc.anbPath = kClawBank;
    desc.sequenceName = "projectile";
    desc.paletteArg = GetDeathTouchPalette();
    desc.attackMask = 22;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = 780;
    desc.lifetime = 0.23333333f;
    // The projectile strikes with the claw's own hit data, so this must run while the attack set
    // up by EnterCurio is still the current one.
    desc.hit = m_combat.GetAttackHitInfoConst().desc;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    const qzVec3 offset = m_pAnim ? qzVec3(m_pAnim->m_localOffset.x, m_pAnim->m_localOffset.y, 0.0f) : qzVec3();
    const qzVec3 at = GetPosition() + offset + qzVec3(facing * 3.7f, -1.0f, 0.0f);
    const qzVec3 velocity(facing * 20.0f + (m_giantBattle ? kGiantPush : 0.0f), 0.0f, 0.0f);
    auto* claw = new Projectile(env, at, velocity, desc);
    // The player's index goes with the shot, so its hits are credited to the player who threw it.
    claw->m_combat.SetAttackPlayerIndex(m_playerIndex);
    if (IsFacingLeft()) claw->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), claw);
    return claw;
}

void VorozerOstrel::UpdateCurioOverlayColour() {
    if (!m_curioOverlay) return;
    // The overlay is a separate sprite, so it has to copy the hero's silhouette state, or it would
    // stay coloured beside a black figure.
    const bool dark = m_pSilhouette && m_pSilhouette->m_bBlack;
    SilhouetteComponent::Paint(m_curioOverlay, dark ? SilhouetteComponent::kDark : SilhouetteComponent::kNormal);
}
