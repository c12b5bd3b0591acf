/*
 * Circles a pivot and changes behaviour by state: while held the pivot is read from the launcher
 * on each update, once thrown it moves with the velocity, and the outro and the recall both end by
 * flagging the entity dead. Launch and EndFlight only request a state; the attack record, sprite
 * and facing are changed on entry, in OnStateEnter. Strikes taken and hits landed go to the
 * launcher, which grows or ends the volley as a whole. A shot without a launcher finishes its
 * flight by itself.
 */
#include "heroes/SoulShot.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "heroes/SoulShotLauncher.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {

constexpr float kShotDepth = -1.0f;
constexpr float kBurstDepthDrop = 0.7f;
constexpr float kViewMargin = 1.0f;
constexpr float kBurstShake = 2.5f, kBurstShakeTime = 0.8f;
constexpr float kOutroRadius = 1.0f, kOutroGrowth = 3.0f, kOutroGrowthTime = 1.0f / 12.0f;
constexpr float kRecallBlinkStart = 0.1f, kRecallBlinkInterval = 0.13333334f;
constexpr int32_t kKindSlash = 2;
constexpr uint32_t kFlagUnblockable = 0x400, kFlagFreeStrike = 0x1000, kFlagContactOnly = 0x20;
constexpr const char* kChargeSequences[3] = {"small", "idle", "large"};
constexpr const char* kBatSequence = "soulShotBat";

// (0, r) turned about z by the angle.
qzVec3 OnRing(float radius, float angle) { return qzVec3(-radius * std::sin(angle), radius * std::cos(angle), 0.0f); }

}  // namespace

const HitDesc SoulShot::kSoulShotHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 32, 0.0f, 0.46666667f, 0);

SoulShot::SoulShot(qzEnv* env, const qzVec3& position, SoulShotLauncher* launcher, uint32_t shotIndex,
                   uint32_t chargeLevel, uint32_t lanternLevel, int32_t playerIndex)
    : qzEntity(env, nullptr), m_lanternLevel(lanternLevel), m_shotIndex(shotIndex), m_pLauncher(launcher) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_objectType = OBJECTTYPE_LANTERN_FLAME;
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateHeld);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kShotDepth);
    qzTexture* palette = nullptr;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) palette = palettes->GetPalette(kBasePalette, true);
    m_pAnim->SetAnb(kBank, palette);
    m_pAnim->Play(kChargeSequences[0], -1, 1.0f);
    AddComponent(m_pAnim, true);

    m_core.Init(env, m_pAnim, 1.0f, 1, 6);
    m_core.SetAttack(kSoulShotHit);
    m_core.SyncAttackToOwner();
    m_core.m_bAttackLanded = 0;
    m_core.SetAttackPlayerIndex(playerIndex);
    m_core.m_pHitSource = this;
    AddComponent(&m_core, false);

    SetPosition(position);
    // Facing sync stays off while held, when OnStateUpdate writes the hit direction itself;
    // entering the thrown state turns it on.
    m_core.m_bSyncFacing = false;
    SetChargeLevel(chargeLevel);
    m_pivot = GetPosition();
}

SoulShot::~SoulShot() {
    // These components are members of the shot, so they are detached before the members are
    // destroyed; the base destructor runs after that and must not find them still attached.
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void SoulShot::SetChargeLevel(uint32_t level) {
    // The clamp keeps the level a valid index into the three charge sequences, and IsBat reads the
    // same level.
    m_chargeLevel = std::min(level, 2u);
    m_pAnim->Play(kChargeSequences[m_chargeLevel], -1, 1.0f);
}

// Only the x of the direction counts, so the pivot flies level: direction x 1 with an extra speed
// of 4 gives 30. A shot that is not held gets the new spin but keeps its state and velocity.
void SoulShot::Launch(const qzVec3& direction, float extraSpeed) {
    m_orbitSpeed = kThrownOrbitSpeed;
    if (GetState() != kStateHeld) return;
    if (direction.x < 0.0f) FaceLeft();
    else FaceRight();
    m_velocity = qzVec3((kThrowSpeed + extraSpeed) * direction.x, 0.0f, 0.0f);
    m_stateMachine.RequestState(kStateThrown);
}

void SoulShot::EndFlight() {
    if (GetState() == kStateThrown) m_stateMachine.RequestState(kStateOutro);
}

// Only a held shot can be struck, and only by a slash: kind 2, or kind 0 with the free-strike
// flag. Unblockable hits and the plague boss's bombs get 0. AdjustDamage zeroes the damage, so the
// damage flag returned here marks a strike and not wear.
uint32_t SoulShot::GetHitResponse(const HitInfo& hit) {
    if (GetState() != kStateHeld) return 0;
    const int32_t kind = hit.desc.attackKind;
    const bool slash = kind == kKindSlash || (kind == 0 && (hit.desc.flags & kFlagFreeStrike));
    const bool bossBomb = hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_PLAGUE_BOSS_BOMB;
    if (!slash || bossBomb || (hit.desc.flags & kFlagUnblockable)) return 0;
    return kStruckLanternFlame | kHitDamage;
}

void SoulShot::OnKilled(HitInfo&) {
    if (GetState() == kStateHeld && m_pLauncher) m_pLauncher->ChargeStep();
}

void SoulShot::OnAttackLanded(CombatCore*, uint32_t flags) {
    if (!(flags & kHitDamage) || !m_pLauncher) return;
    // A damaging hit grows the volley while it is held and ends the whole flight once thrown. A
    // bat is left out, so it flies on through its target until its time is up or it leaves the
    // view.
    if (GetState() == kStateHeld) m_pLauncher->ChargeStep();
    else if (GetState() == kStateThrown && !IsBat()) m_pLauncher->EndFlights();
}

void SoulShot::OnBlocked(HitInfo& hit) {
    Player* owner = m_pLauncher ? m_pLauncher->m_pOwner : nullptr;
    if (!owner || hit.desc.attackKind != kKindSlash) return;
    DamageTimeout timeout;
    // The blocked slash is filed on the hero's own core under its attack id, so the swing that met
    // the flame is timed out for him too.
    timeout.timeLeft = hit.desc.rehitTime;
    timeout.attackId = hit.attackId;
    owner->m_combat.AddDamageTimeout(timeout);
}

void SoulShot::OnStateEnter() {
    HitInfo& record = m_core.GetAttackHitInfo();
    HitDesc& attack = record.desc;
    switch (GetState()) {
        case kStateThrown:
            m_cullMode = 3;
            m_launchHeight = GetPosition().y;
            attack.attackKind = kKindSlash;
            if (m_velocity.x > 0.0f) FaceRight();
            else if (m_velocity.x < 0.0f) FaceLeft();
            m_core.m_bSyncFacing = true;
            // Charge changes the thrown hit in steps. From level 1 it is unblockable. At level 2
            // it becomes either a bat with damage 3, or a contact-only flame with damage 0 that
            // leaves the blow to the burst in the outro.
            if (m_chargeLevel >= 1) attack.flags |= kFlagUnblockable;
            if (IsBat()) {
                // Launch has just set the thrown spin; this cancels it, so a bat keeps the ring
                // angle it had when thrown.
                m_orbitSpeed = 0.0f;
                m_pAnim->Play(kBatSequence, -1, 1.0f);
                // The struck core files the record's timeout; the description keeps it alike.
                attack.rehitTime = record.rehitTime = kBatTimeout;
                attack.damage = kBatDamage;
            } else if (m_chargeLevel >= 2) {
                attack.damage = 0.0f;
                attack.flags |= kFlagContactOnly;
            }
            break;
        case kStateOutro:
            if (m_chargeLevel == 1) PlayCombatSound(&m_sound, kSoundMediumEnd);
            // Only shot 0 makes the burst, so a volley gives one explosion and one shake however
            // many flames it has. It sits at the pivot, the centre the volley shares, and not at
            // the flame.
            if (m_chargeLevel == 2 && m_shotIndex == 0 && !IsBat()) {
                PlayCombatSound(&m_sound, kSoundLargeEnd);
                Explosion::SpawnPlayerBurst(m_env, m_pivot, kBurstKind, m_core.GetAttackHitInfo().playerIndex,
                                            IsFacingLeft() ? -1.0f : 1.0f,
                                            qzVec3(0.0f, 0.0f, m_pAnim->m_localOffset.z - kBurstDepthDrop));
                if (m_env->m_camera) m_env->m_camera->AddShake(kBurstShake, kBurstShakeTime);
            }
            m_pAnim->Play("projectileOutro", 1, 1.0f, true);
            break;
        case kStateRecalled:
            // A recalled shot stays in the world for a while as it blinks, so its defence and its
            // attack are both shut off at once.
            m_core.SetDefenseMask(0);
            m_core.SetAttackActive(false);
            m_blinkTimer = kRecallBlinkStart;
            break;
        default: break;
    }
}

void SoulShot::PlaceOnRing(float radius) { SetPosition(m_pivot + OnRing(radius, m_orbitAngle)); }

void SoulShot::Orbit(float dt) {
    if (GetState() == kStateHeld && m_pLauncher) m_pivot = m_pLauncher->GetSpawnPosition();
    m_pivot += m_velocity * dt;
    // The angle is frozen while the bat sequence plays; the pivot still carries the bat along.
    if (!m_pAnim->IsSequence(kBatSequence)) m_orbitAngle += m_orbitSpeed * dt;
    float radius = m_orbitRadius;
    if (GetState() == kStateThrown && !IsBat()) {
        // The thrown ring closes in by 2 over a third of a second: an inner flame goes from 2.8 to
        // 0.8 and an outer one from 5.6 to 3.6.
        radius -= kRingTighten * m_stateMachine.GetStateProgress(kRingTightenTime, 0.0f);
    }
    PlaceOnRing(radius);
}

void SoulShot::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateHeld:
            Orbit(m_frameDt);
            // The hit points away from the ring's centre; a flame exactly above or below the pivot
            // counts as being on the right.
            m_core.GetAttackHitInfo().desc.direction.x = GetPosition().x >= m_pivot.x ? 1.0f : -1.0f;
            break;
        case kStateThrown: {
            Orbit(m_frameDt);
            const bool inView = !m_env->m_camera || m_env->m_camera->IsPointInView(GetPosition(), kViewMargin);
            // Flight lasts 0.4, 0.8 or 1.2 s for charge levels 0, 1 and 2, or ends sooner when the
            // shot leaves the view.
            if (!inView || t > kFlightTime + kFlightTime * float(m_chargeLevel)) {
                if (IsBat()) {
                    m_stateMachine.RequestState(kStateOutro);
                } else {
                    if (m_pLauncher) m_pLauncher->EndFlights();
                    // EndFlights reaches only the shots in the launcher's current slots, this one
                    // usually among them. A shot that was pushed out of its slot, or has lost its
                    // launcher, gets no request that way and must end itself.
                    if (!m_stateMachine.m_requestPending) EndFlight();
                }
            }
            if (IsBat()) {
                // Each bat has its own period, so the volley spreads out: 0.8 s for shot 0, 1.2 s
                // for shot 1 and 2.4 s for shot 4. This must follow Orbit, whose y it replaces
                // with a sine about the launch height.
                const float period = kBatPeriod + kBatPeriodStep * float(m_shotIndex);
                qzVec3 at = GetPosition();
                at.y = m_launchHeight + kBatAmplitude * std::sin(2.0f * kPi * t / period);
                SetPosition(at);
            }
            break;
        }
        case kStateOutro:
            if (m_chargeLevel > 0 && !IsBat()) {
                // Orbit is not called in this state, so pivot and angle stand still while the ring
                // opens from radius 1 to 4 in a twelfth of a second.
                PlaceOnRing(kOutroRadius + kOutroGrowth * std::min(m_stateMachine.GetStateProgress(kOutroGrowthTime, 0.0f), 1.0f));
            }
            if (!m_pAnim->IsPlaying()) m_flags |= kEntityFlag_Dead;
            break;
        case kStateRecalled:
            if (m_blinkTimer > 0.0f) {
                m_pAnim->SetVisible(m_pAnim->m_visible == 0);
                // Past 0.4 s, the first update that leaves the sprite hidden sets the timer to 0.
                // That stops the toggling, so the shot stays hidden until it is removed after 1 s.
                m_blinkTimer = t > kRecallBlinkEnd && m_pAnim->m_visible == 0 ? 0.0f : kRecallBlinkInterval;
            }
            if (t > kRecallLife) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}
