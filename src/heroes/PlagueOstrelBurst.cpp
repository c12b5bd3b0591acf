// The alchemist's burst jump: the burst start (72), the jet (74) and the glide (75), and the momentum that the
// jet leaves to the jump (6) and the fall (4), which also give the air throws back.
#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitInfo.h"
#include "combat/Projectile.h"
#include "heroes/PlagueOstrel.h"
#include "media/PaletteManager.h"
#include "objects/Pickup.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
// The time in the burst start must pass this before UpdateBurstState asks for the jet.
constexpr float kBurstStartTime = 1.0f / 30.0f;
// Gravity grows from nothing to kJetGravity over the ramp time, which is shorter than the jet, so
// the last 0.05 s of a plain jet runs at full gravity.
constexpr float kJetTime = 0.2f, kJetRampTime = 0.15f, kJetGravity = -128.0f, kJetRise = 29.0f;
constexpr float kMomentumDecay = 45.0f;      // per second
constexpr float kSpinFallDecay = 60.0f;      // a goo bounce's spinning fall, per second
constexpr float kJumpDropMomentum = 5.0f;    // a faced jump keeps only a momentum above this
constexpr float kGlideFallCap = -4.0f;
constexpr float kAirThrowsBackTime = 0.2f;
constexpr float kKeepGlideMomentumTime = 0.2f;
// The jet's set already holds kFlagKeepsMomentum (bit 29). The glide's already holds
// kFlagNoMomentum (bit 16), which UpdateBurstMotion clears again while there is momentum left.
constexpr uint32_t kFlagsBurstStart = 0x40401080, kFlagsJet = 0x60400480, kFlagsGlide = 0x4104f0;
constexpr uint32_t kFlagKeepsMomentum = 1u << 29, kFlagNoMomentum = 1u << 16;
// These are bits of the physics body's m_touchingFlags, read by IsWallAhead.
constexpr uint8_t kWallLeft = 1u << 2, kWallRight = 1u << 3;
constexpr int32_t kSoundBurst = 200;
constexpr uint32_t kFlagsRepel = 0x401080, kFlagsCane = 0x2c00084;
constexpr float kRepelTime = 0.2f;
constexpr float kRepelGlow = 0.5f, kJetGlow = 0.6f;  // the glow's growth per second of the state
constexpr int32_t kJetPalette = 237;
constexpr int32_t kSoundCane = 248, kSoundPoof = 297, kSoundGooBounce = 325;
constexpr int32_t kPoofKind = 14;
constexpr float kPoofDrop = 1.6f, kPoofDepth = -0.5f;
constexpr uint32_t kVanishPoofFrame = 2, kVanishHideFrame = 4;
// The goo armour's bounces: off a wall at half power or more, twice per burst; off the floor once.
constexpr float kGooWallShare = 0.5f, kGooBounceWindow = 0.1f, kGooHold = 0.13333334f, kGooFloorRise = 14.0f;
constexpr uint8_t kGooWallBounces = 2, kGooBouncesEnded = 3;
constexpr float kGooFallBounceRise = 32.0f;
// Name codes of the burst: a random owned burst (221), any burst (222), a higher (225) or far higher (226) jet.
constexpr uint32_t kCodeOwnedRandomBurst = 221, kCodeAnyRandomBurst = 222, kCodeHighJet = 225, kCodeHigherJet = 226;
constexpr uint32_t kCodeIceSlide = 179;
// Both ends are included, so the range is six rows. EnterBurstState sizes its array of owned kinds
// from it.
constexpr uint32_t kFirstBurstRow = 18, kLastBurstRow = 23;

HitDesc BurstJetHit() { return HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 1, 0.13333334f, 0.5f, 0); }
HitDesc BurstCloudHit() { return HitRow(1.0f, 20.0f, 1.0f, 0.0f, 7, 2, 0.0f, 1.2f, 0x4002000); }
// The bursts' blasts: the standard one's hidden blast under the hero, the spin's and the cloud's, and the
// cloud's shot.
constexpr int32_t kSoundCloudShot = 100, kSoundFrostBurst = 344, kSoundSpinBurst = 557, kSoundFloatBurst = 555;
constexpr int32_t kHiddenBlastKind = 10, kSpinBlastKind = 8, kCloudBlastKind = 9;
constexpr float kBlastDrop = -1.4f, kCloudBlastLift = 0.1f;
constexpr uint32_t kHiddenBlastFlag = 0x4000000;
constexpr const char* kSnowExplosionBank = "playerPlague/snowExplosion.anb";
constexpr const char* kCloudShotBank = "playerPlague/component.anb";
constexpr uint32_t kCloudShotFlags = 67, kCloudShotTeamMask = 14, kCloudShotCollisionMask = 0x8287;
constexpr float kCloudShotHalfSize = 0.7f, kCloudShotLifetime = 0.8f, kCloudShotSpeed = 22.0f;
constexpr float kCloudShotAhead = 1.6f, kCloudShotDrop = -0.6f;

// Moves a value toward zero by a step without crossing it. With a step of 0.75, 20 becomes 19.25,
// -20 becomes -19.25, and 0.5 stops at exactly 0. Callers compare the result with 0.0f, so the
// exact stop matters; the step must not be negative.
float TowardZero(float value, float step) {
    if (value > 0.0f) return std::max(0.0f, value - step);
    return std::min(0.0f, value + step);
}
}  // namespace

// The two challenge codes stack: 20 plain, 30 strong, 40 doubled and 60 with both. The goo
// bounce's threshold is a share of this power, so it scales along.
void PlagueOstrel::ResetBurstPower() {
    m_burstPower = IsCodeActive(kCodeStrongBurst) ? 30.0f : 20.0f;
    if (IsCodeActive(kCodeDoubleBurst)) m_burstPower *= 2.0f;
}

// A speed of zero faces neither way and answers false, so callers that mean "turned against the
// momentum" must test for zero first.
bool PlagueOstrel::IsFacingMomentum() const {
    return (m_burstSpeed > 0.0f && IsFacingRight()) || (m_burstSpeed < 0.0f && IsFacingLeft());
}

// Only the sign of the direction counts. Zero direction or no physics body means no wall, so a
// hero without momentum can never bounce off one.
bool PlagueOstrel::IsWallAhead(float direction) const {
    if (!m_pPhysics || direction == 0.0f) return false;
    return (m_pPhysics->m_touchingFlags & (direction > 0.0f ? kWallRight : kWallLeft)) != 0;
}

// Turns the momentum round at a wall and asks for a fresh jet. It is tried from the jet, the fall,
// the glide and the jump, so all its conditions are tested here and a caller may simply call it
// each frame.
bool PlagueOstrel::TryGooWallBounce() {
    if (m_armour != kArmourGoo || !IsWallAhead(m_burstSpeed) || m_gooBounceCount >= kGooWallBounces ||
        std::fabs(m_burstSpeed) < kGooWallShare * m_burstPower) {
        return false;
    }
    // A second bounce hard on the first ends the bouncing for this burst.
    if (m_gooBounceWindow > 0.0f) m_gooBounceCount = kGooBouncesEnded;
    // The count only starts again at a burst start. Ordinary bounces take it from 0 to 1 to 2,
    // where the limit holds; an ended burst goes from 3 to 4 and stays past the limit.
    ++m_gooBounceCount;
    m_gooBounceWindow = kGooBounceWindow;
    // Entering the jet state does not reset the ramp, so it has to be done here, or the new jet
    // would start under the gravity the old one had reached.
    m_burstRampTime = 0.0f;
    m_burstHoldTimer = kGooHold;
    // This kind tells the jet's entry to keep the speed set below and turn the hero to it, instead
    // of reading the held direction.
    m_burstKind = kBurstGoo;
    PlaySound(kSoundGooBounce);
    SpawnGooSplash();
    m_stateMachine.RequestState(kStateBurst);  // a new jet, also out of the jet itself
    m_attackBuffer = 0;
    // The hero leaves at full power whatever he arrived with: at a power of 20, hitting a right
    // wall at 12 sends him off at -20.
    m_burstSpeed = m_burstSpeed > 0.0f ? -m_burstPower : m_burstPower;
    return true;
}

// The jet calls this with rampGravity alone and adds its sideways move itself; the fall and the
// glide call it with horizontal alone. A jet against a wall therefore keeps its speed, and it is
// the following fall that drops it.
void PlagueOstrel::UpdateBurstMotion(bool rampGravity, bool horizontal, float dt) {
    if (rampGravity) {
        m_burstRampTime += dt;
        // Gravity follows the ramp time in a straight line: 0.075 s in it is -64, and from 0.15 s
        // on it stays at -128.
        SetGravityY(kJetGravity * std::clamp(m_burstRampTime / kJetRampTime, 0.0f, 1.0f));
        TryGooWallBounce();
        if (m_burstHoldTimer > 0.0f) return;
    }
    if (!horizontal || m_burstSpeed == 0.0f) return;
    TryGooWallBounce();
    // Other armours lose their momentum at a wall. The goo armour keeps it even when the bounce
    // was refused.
    if (IsWallAhead(m_burstSpeed) && m_armour != kArmourGoo) {
        m_burstSpeed = 0.0f;
        if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
    }
    if (m_burstSpeed == 0.0f) {
        m_stateFlags |= kFlagNoMomentum;
    } else {
        m_stateFlags &= ~kFlagNoMomentum;
        // The momentum is added to the pending move, so it joins whatever else moves the hero this
        // frame rather than replacing his velocity.
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
    }
}

// The burst's own blast at its start, one depth step behind the hero's sprite; every kind but the spin uses up an
// item.
void PlagueOstrel::SpawnBurstEffect() {
    tqEnv* env = GetGameEnv();
    if (!env || !m_pAnim) return;
    const float f = IsFacingRight() ? 1.0f : -1.0f;
    const qzVec3 here = GetPosition();
    const float behind = m_pAnim->m_localOffset.z - 1.0f;
    const float heroDepth = m_pAnim->GetSprite().m_depthBias;
    // Shifts the effect's sprite to the hero's depth and hangs it on the root entity, not on the
    // hero. A null anim leaves the effect's depth as it was built, which the frost burst uses.
    auto place = [&](qzEntity* effect, qzAnimComponent* anim) {
        if (anim) {
            anim->m_localOffset.z += behind;
            anim->GetSprite().m_depthBias += heroDepth;
        }
        qzEntity::AddChild(env->GetRootEntity(), effect);
    };
    auto explosion = [&](const qzVec3& at, int32_t kind, bool damaging) {
        auto* blast = new Explosion(env, at, kind, damaging, 0.0f, false, m_playerIndex);
        place(blast, blast->m_pAnim);
        return blast;
    };
    switch (m_burstKind) {
        case kBurstCloud: {
            PlaySound(kSoundBurst);
            explosion(here + qzVec3(0.0f, kCloudBlastLift, 1.0f), kCloudBlastKind, false);
            PlaySound(kSoundCloudShot);
            ProjectileDesc desc;
            desc.anbPath = kCloudShotBank;
            desc.sequenceName = "projectile";
            desc.flags = kCloudShotFlags;
            desc.attackMask = kCloudShotTeamMask;
            desc.collisionMask = kCloudShotCollisionMask;
            desc.size = qzVec3(kCloudShotHalfSize, kCloudShotHalfSize, kCloudShotHalfSize);
            desc.lifetime = kCloudShotLifetime;
            desc.hit = BurstCloudHit();
            // The offset and the speed are both mirrored by the facing: facing left, the shot
            // starts 1.6 to the left and flies at -22.
            auto* shot = new Projectile(env, here + qzVec3(kCloudShotAhead * f, kCloudShotDrop, 0.0f),
                                        qzVec3(kCloudShotSpeed * f, 0.0f, 0.0f), desc);
            // Ties the shot's hits to the player who fired it, as the blasts get the index through
            // their constructor.
            shot->m_combat.SetAttackPlayerIndex(m_playerIndex);
            place(shot, shot->m_pAnim);
            break;
        }
        case kBurstFrost:
            PlaySound(kSoundFrostBurst);
            place(new AnimEffect(env, here + m_pAnim->m_localOffset, kSnowExplosionBank, "explode", nullptr), nullptr);
            break;
        case kBurstSpin:
            PlaySound(kSoundSpinBurst);
            explosion(here + qzVec3(0.0f, 0.0f, 1.0f), kSpinBlastKind, false);
            break;
        default:
            if (m_burstKind == kBurstFloat) {
                PlaySound(kSoundFloatBurst);
                Debris::SpawnSparkleCross(env, here, behind, 0.0f, nullptr, false);
            } else {
                PlaySound(kSoundBurst);
            }
            Explosion::SpawnForAlchemist(env, here, m_playerIndex, qzVec3(0.0f, 0.0f, behind));
            {
                // Of the blasts made through the helper above, only this one is damaging. It is
                // hidden because the alchemist explosion spawned just before it is the visible
                // part, while this one carries the knockback along the facing.
                Explosion* blast = explosion(here + qzVec3(0.0f, kBlastDrop, 1.0f), kHiddenBlastKind, true);
                blast->SetKnockback(f);
                // The flag is added to those the blast's constructor set, so it must not become a
                // plain assignment.
                blast->m_combat.GetAttackHitInfo().desc.flags |= kHiddenBlastFlag;
                blast->Hide();
            }
            break;
    }
    // Passing false raises the session's item count but not its count of bombs in the stage.
    // Without an environment or a sprite the function has returned above, and nothing is counted.
    if (m_burstKind != kBurstSpin) CountItemUsed(false);
}

// Sets up a state once, as it is entered. The burst's own states assign m_stateFlags whole, while
// the fall and the jump only change single bits of the flags they find.
void PlagueOstrel::EnterBurstState(int32_t state) {
    switch (state) {
        case kStateBurstStart:
            // Counted at the burst start only, so the extra jets of goo bounces do not count as
            // further bursts.
            if (SaveManager::Exists()) ++SaveSlotFields::BurstStatistic(SaveManager::Get()->GetActiveRecord());
            m_burstKind = EquippedKind(3);
            m_stateFlags = kFlagsBurstStart;
            PlayAnim("burstJet", 1, 1.0f, true);
            SetGravityY(0.0f);
            m_burstRampTime = 0.0f;
            // On such a surface with the ice slide code the hero already slides forward at burst
            // power; otherwise he stops dead until the jet.
            if ((m_surfaceFlags & 0x8) && IsCodeActive(kCodeIceSlide)) {
                SetVelocity(qzVec3(m_burstPower * (IsFacingRight() ? 1.0f : -1.0f), 0.0f, GetVelocity().z));
            } else {
                SetVelocity(qzVec3());
            }
            // The random pick replaces the equipped kind, which stays when none of the six rows is
            // owned. If the other random code is active too, its roll comes later and wins.
            if (IsCodeActive(kCodeOwnedRandomBurst)) {
                int32_t owned[kLastBurstRow - kFirstBurstRow + 1];
                uint32_t count = 0;
                for (uint32_t row = kFirstBurstRow; row <= kLastBurstRow; ++row) {
                    const BombPartRow& part = PlagueBombManager::kBombPartTable[row];
                    if (PlagueBombManager::HasPart(part.m_itemType, PlayerSave::ActiveSlot())) owned[count++] = part.m_kind;
                }
                if (count > 0) m_burstKind = owned[qzRandomInt() % count];
            }
            if (IsCodeActive(kCodeAnyRandomBurst)) m_burstKind = int32_t(qzRandomInt() % 6);
            // The goo kind is kept for jets born of a wall bounce, whose speed is already set. A
            // burst start has none, so an equipped or rolled goo burst runs as a spin.
            if (m_burstKind == kBurstGoo) m_burstKind = kBurstSpin;
            m_burstSpeed = m_iceBallTimer = m_burstHoldTimer = m_gooBounceWindow = 0.0f;
            m_gooBounceCount = 0;
            // This must come after the kind is settled, since the kind picks the sound, the blast
            // and whether an item is counted.
            SpawnBurstEffect();
            break;
        case kStateBurst: {
            m_stateFlags = kFlagsJet;
            SetupAttackShape(BurstJetHit(), false);
            ResetExternalVelocity();
            const bool spinning = m_burstKind == kBurstSpin || m_burstKind == kBurstGoo;
            PlayAnim(spinning ? "burstJet2" : "burstJet", spinning ? -1 : 1, 1.0f, true);
            if (spinning) ShowPalette(kJetPalette);
            const bool iceSlide = (m_surfaceFlags & 0x8) && IsCodeActive(kCodeIceSlide);
            // The ice slide keeps the sideways velocity that the burst start gave it; any other
            // jet drops it and moves by m_burstSpeed alone.
            if (m_pPhysics && !iceSlide) m_pPhysics->SetVelocityX(0.0f);
            // A small start above zero lets EndGlow know there is a palette to restore, even if
            // the state never glowed.
            m_glowPulseTimer = 1.0f / 60.0f;
            // Each new jet, a wall bounce's included, gives the floor bounce back.
            m_gooFloorBounced = 0;
            // A goo bounce keeps its window running, so a second bounce on its heels is seen.
            if (m_burstKind != kBurstGoo) m_gooBounceWindow = 0.0f;
            if (m_speedBoost > 0.0f) m_speedBoost = IsCodeActive(kCodeIceSlide) ? 2.0f : 1.0f;
            if (m_burstKind == kBurstGoo) {
                if (m_burstSpeed > 0.0f) FaceRight();
                else if (m_burstSpeed < 0.0f) FaceLeft();
                m_runSpeed = IsFacingRight() ? 1.0f : -1.0f;
            } else if (IsLeftHeld()) {
                m_burstSpeed = -m_burstPower;
                FaceLeft();
            } else if (IsRightHeld()) {
                m_burstSpeed = m_burstPower;
                FaceRight();
            } else {
                // With no direction held the jet goes straight up, except on the sliding surface,
                // where it goes at full power the way the hero faces.
                m_burstSpeed = (m_surfaceFlags & 0x8) ? m_burstPower * (IsFacingRight() ? 1.0f : -1.0f) : 0.0f;
            }
            // The rise is 29 plain and 43.5 with the high jet code. The higher code multiplies
            // what is set here, giving 72.5 alone or 108.75 with both.
            SetVelocityY(IsCodeActive(kCodeHighJet) ? 1.5f * kJetRise : kJetRise);
            if (IsCodeActive(kCodeHigherJet)) SetVelocityY(GetVelocity().y * 2.5f);
            break;
        }
        case kStateRepel:
            if (!(m_pAnim && m_pAnim->IsSequence("getHit"))) PlayAnim("getHit", -1, 1.0f, false);
            m_stateFlags = kFlagsRepel;
            SetGravityY(0.0f);
            SetVelocity(qzVec3(0.0f, 0.0f, GetVelocity().z));
            m_burstRampTime = 0.0f;
            ShowPalette(kJetPalette);
            break;
        case kStateCane:
            m_stateFlags = kFlagsCane;
            PlayAnim("caneAttack", 1, 1.0f, true);
            SetupAttackShape(BurstJetHit(), false);
            if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
            PlaySound(kSoundCane);
            m_runSpeed = 0.0f;
            break;
        case kStateScene80:
            m_stateFlags = 0;
            PlayAnim("throwStanding", 1, 1.0f, true);
            break;
        case kStateScene81:
            m_stateFlags = 0;
            PlayAnim("idle", 1, 1.0f, true);
            if (m_pAnim) m_pAnim->SetVisible(true);
            SpawnScenePoof(kSoundPoof);
            break;
        case kStateScene92: m_stateFlags = 0; break;
        case kStateRoomTransit:
            // A hero who comes through a room change with no health left collects the money bags lying about
            // and arrives healed.
            if (m_combat.m_health <= 0.0f) {
                if (m_env) {
                    m_env->GetRootEntity()->GetChildren().ForEach([this](qzEntity* child) {
                        if (child->m_objectType != OBJECTTYPE_MONEY_BAG || child->IsDead()) return;
                        auto* bag = dynamic_cast<Pickup*>(child);
                        // The state is requested only if the bag accepted the collection and has
                        // not already gone to its collect state by itself.
                        if (bag && bag->OnCollected(this) && bag->GetState() != Pickup::kStateCollect) {
                            bag->RequestState(Pickup::kStateCollect);
                        }
                    });
                }
                // Healing comes after the sweep, so each bag's OnCollected still sees the hero
                // with his health at or below zero.
                m_combat.m_health = m_combat.m_maxHealth;
            }
            break;
        case kStateGlide:
            PlayAnim("fall", -1, 1.0f, true);
            m_stateFlags = kFlagsGlide;
            SetGravityY(m_gravity);
            m_runSpeed = 0.0f;
            UpdateAirJumpFlag();  // the air jump out of a glide, as out of a fall
            break;
        case kStateFall:
            // Momentum left by the jet or an air throw lifts the no-momentum flag at once, before
            // the fall's first update.
            if (m_burstSpeed != 0.0f) {
                m_stateFlags &= ~kFlagNoMomentum;
                m_stateFlags |= kFlagKeepsMomentum;
            }
            // The spinning jet spins on into the fall; a slide falls in it too.
            if (((m_burstKind == kBurstSpin || m_burstKind == kBurstGoo) && m_enterPrevState == kStateBurst) ||
                m_speedBoost > 0.0f) {
                PlayAnim("burstJet2", -1, 1.0f, false);
            }
            break;
        case kStateJump:
            m_airThrowCount = 0;
            m_stateFlags |= kFlagKeepsMomentum;
            break;
        default: break;
    }
}

// Shared by the fall and the glide. Momentum the hero faces is kept whole; turned against it, he
// loses 45 per second, so a burst of 20 is gone in about 0.44 s.
void PlagueOstrel::UpdateFallMomentum(float dt) {
    UpdateBurstMotion(false, true, dt);
    // The codes that speed up throws also give them back sooner: after 0.05 s with 167, and with
    // 168 as soon as any time has passed. A count of zero also lets the next air throw halt the
    // fall again.
    const float backAfter = IsCodeActive(168) ? 0.0f : IsCodeActive(167) ? 0.05f : kAirThrowsBackTime;
    if (GetTimeInState() > backAfter) m_airThrowCount = 0;
    if (m_burstHoldTimer > 0.0f) m_burstHoldTimer -= dt;
    // Only a goo bounce's spin decays at the faster rate. A spin burst plays the same sequence but
    // slows like the rest.
    const bool spinning = m_burstKind == kBurstGoo && m_pAnim && m_pAnim->IsSequence("burstJet2");
    if (m_burstSpeed != 0.0f && !IsFacingMomentum()) {
        m_burstSpeed = TowardZero(m_burstSpeed, (spinning ? kSpinFallDecay : kMomentumDecay) * dt);
    }
    if (m_burstSpeed == 0.0f) m_stateFlags |= kFlagNoMomentum;
}

// The goo armour bounces a spinning fall off the floor once, high, its momentum spent.
bool PlagueOstrel::TryGooFloorBounce() {
    // The flag is shared with the jet's own low floor bounce, so a jet that has used that one gets
    // no high bounce in the fall after it.
    if (m_armour != kArmourGoo || m_gooFloorBounced || !IsGrounded() || m_burstKind != kBurstGoo || !m_pAnim ||
        !m_pAnim->IsSequence("burstJet2")) {
        return false;
    }
    SpawnGooSplash();
    PlaySound(kSoundGooBounce);
    // The hero becomes an attack again for the way up, with the jet's own hit.
    SetupAttackShape(BurstJetHit(), false);
    SetVelocityY(kGooFallBounceRise);
    ++m_gooFloorBounced;
    m_burstSpeed = 0.0f;
    m_airTime = 0.0f;
    return true;
}

// A bounce skips this frame's move, as the speed is already reversed and a new jet requested.
// Otherwise the momentum moves the hero or ends at a wall.
void PlagueOstrel::UpdateJumpMomentum(float dt) {
    if (m_burstSpeed != 0.0f && !TryGooWallBounce()) {
        if (IsWallAhead(m_burstSpeed) && m_armour != kArmourGoo) {
            m_burstSpeed = 0.0f;
            if (m_pPhysics) m_pPhysics->SetVelocityX(0.0f);
        } else {
            m_stateFlags &= ~kFlagNoMomentum;
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
        }
    }
    if (m_burstSpeed != 0.0f) {
        // Against his facing the momentum fades at 45 per second. Along it nothing fades: a speed
        // above 5 lasts the whole jump, and one of 5 or less is dropped at once.
        if (!IsFacingMomentum()) m_burstSpeed = TowardZero(m_burstSpeed, kMomentumDecay * dt);
        else if (std::fabs(m_burstSpeed) <= kJumpDropMomentum) m_burstSpeed = 0.0f;
    }
    if (m_burstSpeed == 0.0f) m_stateFlags |= kFlagNoMomentum;
}

// Answers whether the state was one of the burst's own; the fall and the jump also run the base's update.
bool PlagueOstrel::UpdateBurstState(int32_t state, float dt) {
    switch (state) {
        case kStateBurstStart:
            // The start is a short pause that always leads into the jet, which then reads the held
            // direction as it is at that moment.
            if (GetTimeInState() > kBurstStartTime) RequestState(kStateBurst);
            return true;
        case kStateRepel:
            Glow(kRepelGlow, dt);
            // A repel turns into a full burst start, so it is counted and spawns its effect like
            // any other burst.
            if (GetTimeInState() >= kRepelTime) RequestState(kStateBurstStart);
            return true;
        case kStateCane:
            if (m_pAnim && Finished(m_pAnim)) RequestState(kStateIdle);
            return true;
        case kStateScene80:
            // The new-frame test keeps the poof to one spawn while the frame stays on screen.
            if (m_pAnim && m_pAnim->IsPlaying() && m_pAnim->IsNewFrame() && m_pAnim->GetFrameIndex() == kVanishPoofFrame) {
                SpawnScenePoof(kSoundPoof);
            }
            // Testing for this frame or a later one still hides the hero if the exact frame is
            // skipped. State 81 shows him again.
            if (m_pAnim && m_pAnim->GetFrameIndex() >= kVanishHideFrame) m_pAnim->SetVisible(false);
            return true;
        case kStateScene81:
            if (m_pAnim && Finished(m_pAnim)) RequestState(kStateIdle);
            return true;
        case kStateScene92: return true;  // whoever asked for the hold ends it
        case kStateBurst:
            // Runs before the sideways move below, so after a wall bounce the hero already moves
            // away from the wall this frame.
            UpdateBurstMotion(true, false, dt);
            DropIceBalls(dt);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_burstSpeed;
            if (IsSpinGlowing(m_enterPrevState == kStateBurstStart)) Glow(kJetGlow, dt);
            // Ground contact is ignored for the first 0.15 s, so the floor the hero takes off from
            // does not count as a landing.
            if (IsGrounded() && GetTimeInState() > kJetRampTime) {
                if (m_armour == kArmourGoo && !m_gooFloorBounced) {
                    m_gooFloorBounced = 1;
                    // Half of full power still meets the wall bounce's threshold: 20 becomes 10,
                    // and only speeds below 10 are refused.
                    m_burstSpeed *= 0.5f;
                    SetVelocityY(kGooFloorRise);
                } else {
                    UpdateRunInput();
                }
            }
            if (GetTimeInState() >= kJetTime) {
                m_stateFlags |= kStateFlagCancel;
                const int32_t next = m_burstKind == kBurstFloat ? int32_t(kStateGlide) : int32_t(kStateFall);
                // A request made earlier in the frame, such as a goo bounce's new jet, must stand;
                // without the test the jet's end would ask for the fall over it.
                if (!m_stateMachine.m_requestPending) RequestState(next);
            }
            return true;
        case kStateGlide:
            if (!InputOn()) {
                // Clearing the kind ends the float for good: air throws after this no longer hang
                // in the air or return to the glide.
                m_burstKind = 0;
                RequestState(kStateFall);
            } else {
                m_chargeTimer = 0.0f;
                if (GetTimeInState() > kKeepGlideMomentumTime) {
                    // This fading applies whichever way the hero faces. Turned against the
                    // momentum he also loses the fall's share below, so he slows at 90 per second
                    // instead of 45.
                    m_burstSpeed = TowardZero(m_burstSpeed, kMomentumDecay * dt);
                    if (std::fabs(m_burstSpeed) < m_tuning[0]) {
                        m_burstSpeed = 0.0f;
                        m_stateFlags |= kFlagNoMomentum;
                    }
                }
                // Holds the descent at 4 per second whatever gravity adds; a rise is left alone.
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
            DropIceBalls(dt);
            if (IsSpinGlowing(m_pAnim && m_pAnim->IsSequence("burstJet2"))) Glow(kJetGlow, dt);
            // True in the frame of a floor bounce keeps the base's fall update from running on a
            // hero who is still grounded but has just been sent up.
            return TryGooFloorBounce();
        case kStateJump:
            UpdateJumpMomentum(dt);
            DropIceBalls(dt);
            return false;
        default: return false;
    }
}

// The spinning jet glows brighter as it goes: the spin burst out of its start, a goo bounce while it spins.
bool PlagueOstrel::IsSpinGlowing(bool fromStart) const {
    const bool spinning = m_pAnim && m_pAnim->IsSequence("burstJet2");
    return (m_burstKind == kBurstSpin && fromStart) || (m_burstKind == kBurstGoo && spinning);
}

// The flash follows the time gathered so far, not the frame's length: a jet starting at 1/60 s
// reaches about 0.13 after 0.2 s.
void PlagueOstrel::Glow(float rate, float dt) {
    m_glowPulseTimer += dt;
    if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = rate * m_glowPulseTimer;
}

void PlagueOstrel::EndGlow() {
    // A timer at zero or below means no glow was started, so the palette is left untouched.
    if (m_glowPulseTimer <= 0.0f) return;
    if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = 0.0f;
    RefreshPalette();
}

void PlagueOstrel::ShowPalette(int32_t paletteId) {
    if (!m_pAnim || !PaletteManager::Exists()) return;
    // If the palette can't be had, the sprite keeps the one it wears.
    if (qzTexture* palette = PaletteManager::Get()->GetPalette(paletteId, false)) m_pAnim->m_sprite.m_palette = palette;
}

void PlagueOstrel::SpawnGooSplash() {
    if (tqEnv* env = GetGameEnv()) {
        const qzVec3 at = GetPosition();
        Debris::SpawnGoopBurst(env, at.x, at.y, at.z);
    }
}

void PlagueOstrel::SpawnScenePoof(int32_t sound) {
    // The sound comes before the environment check, so it is heard even when no poof can be
    // spawned.
    PlaySound(sound);
    tqEnv* env = GetGameEnv();
    if (!env) return;
    AnimEffect* poof = AnimEffect::AnimEffectOfKind(env, GetPosition() - qzVec3(0.0f, kPoofDrop, 0.0f), kPoofKind);
    if (poof->m_pAnim) poof->m_pAnim->m_sprite.m_depthBias = kPoofDepth;
    qzEntity::AddChild(env->GetRootEntity(), poof);
}
