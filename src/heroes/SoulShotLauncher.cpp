/*
 * Takes a volley from idle through spawning and ready to released, and back to idle at the next
 * update. Update paces the spawns; each shot gets a slot and the volley's attack id, then moves by
 * itself and calls back through ChargeStep and EndFlights. A slot can be empty before its volley
 * is over, so the loops test each one. Shots hold a plain pointer back to the launcher, so one
 * that is dropped from tracking must be told to forget it.
 */
#include "heroes/SoulShotLauncher.h"

#include "combat/CombatSound.h"
#include "heroes/SoulShot.h"
#include "heroes/VorozerOstrelShared.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

SoulShotLauncher::SoulShotLauncher(qzEnv* env, Player* owner)
    : m_pEnv(env), m_pOwner(owner), m_maxShots(vorozer::NameCode(kNameCodeDoubleVolley) ? kDoubleShots : kShots) {}

SoulShotLauncher::~SoulShotLauncher() {
    // Shots still in play outlive the hero: they must not call back into a launcher that is gone.
    for (qzEntityRef& ref : m_shots) Forget(ref);
    for (qzEntityRef& ref : m_displaced) Forget(ref);
}

void SoulShotLauncher::Forget(qzEntityRef& ref) {
    // The shot is told before the reference is cleared, since afterwards there is no way left to
    // reach it.
    if (auto* shot = static_cast<SoulShot*>(ref.Get())) shot->ForgetLauncher();
    qzEntityRef::Set(&ref, nullptr);
}

SoulShot* SoulShotLauncher::GetShot(uint32_t slot) const {
    return slot < kSlots ? static_cast<SoulShot*>(m_shots[slot].Get()) : nullptr;
}

qzVec3 SoulShotLauncher::GetSpawnPosition() const {
    if (!m_pOwner) return m_offset;
    const qzPhysicsCharacter* body = m_pOwner->GetBody();
    // The physics body's position is preferred to the transform's. With no owner at all the bare
    // offset is returned.
    return (body ? body->GetPosition() : m_pOwner->m_transform.m_position) + m_offset;
}

void SoulShotLauncher::PlayOwnerSound(int32_t eventId, bool restart) {
    if (!m_pOwner) return;
    // Spawn sounds come six a second; the restart stops the one still playing so that they do not
    // pile up.
    if (restart && qzSoundManager::Get().GetSceneCount() > 0) m_pOwner->m_sound.StopByKey(eventId, false);
    PlayCombatSound(&m_pOwner->m_sound, eventId);
}

void SoulShotLauncher::Start(float facing, int32_t palette, uint32_t lanternLevel) {
    // A released launcher is not idle yet, so a new volley can start only after the update that
    // follows the throw.
    if (m_state != kState_Idle) return;
    m_facing = facing;
    m_palette = palette;
    m_lanternLevel = lanternLevel > 1 ? 1 : lanternLevel;
    // A spawn timer of 0 makes the first shot appear at the next update.
    m_time = m_spawnTimer = m_chargeCooldown = 0.0f;
    m_shotCount = m_volleyAttackId = m_chargeLevel = 0;
    m_state = kState_Spawning;
}

void SoulShotLauncher::Update(float dt) {
    m_time += dt;
    if (m_chargeCooldown > 0.0f) m_chargeCooldown -= dt;
    if (m_state == kState_Released) {
        m_time = 0.0f;
        m_state = kState_Idle;
        return;
    }
    if (m_state != kState_Spawning) return;
    // At most one shot spawns per update, however long dt is, because SpawnShot sets the timer
    // anew. Five shots take about 0.67 s from first to last.
    m_spawnTimer -= dt;
    // A step that divides the interval exactly must not wait a frame more for the timer's rounding.
    if (m_spawnTimer <= kTimerSlack) SpawnShot();
}

void SoulShotLauncher::SpawnShot() {
    const int32_t playerIndex = m_pOwner ? m_pOwner->m_playerIndex : 0;
    auto* shot = new SoulShot(m_pEnv, GetSpawnPosition(), this, m_shotCount, m_chargeLevel, m_lanternLevel, playerIndex);
    // A shot of an earlier volley still in the slot is kept track of until a later one pushes it out again.
    if (m_shots[m_shotCount].Get()) {
        // The older displaced shot must forget the launcher before its reference is overwritten;
        // otherwise it would keep a pointer that the destructor can no longer clear.
        Forget(m_displaced[m_shotCount]);
        qzEntityRef::Assign(&m_displaced[m_shotCount], &m_shots[m_shotCount]);
    }
    qzEntityRef::Set(&m_shots[m_shotCount], shot);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        shot->m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    // Facing right, the angle of -100 degrees puts the flame in front of the hero and a little
    // low, about (2.76, -0.49) from the pivot, and the positive spin carries it up and over his
    // head. At 7 radians a second, flames spawned a sixth of a second apart sit about 67 degrees
    // from each other.
    shot->m_orbitAngle = m_facing > 0.0f ? -kStartAngle : kStartAngle;
    shot->m_orbitSpeed = m_facing > 0.0f ? kHeldOrbitSpeed : -kHeldOrbitSpeed;
    // In a double volley, shots 5 to 9 circle at 5.6, outside the first five at 2.8.
    if (m_shotCount >= SoulShot::kOuterRingFirstShot) shot->m_orbitRadius *= 2.0f;
    // One attack id for the volley: a target is struck once by it, however many flames cross it.
    HitInfo& attack = shot->m_core.GetAttackHitInfo();
    if (m_shotCount == 0) m_volleyAttackId = attack.attackId;
    else attack.attackId = m_volleyAttackId;
    qzEntity::AddChild(m_pEnv->GetRootEntity(), shot);
    m_spawnTimer = kSpawnInterval;
    ++m_shotCount;
    PlayOwnerSound(kSoundSpawn, true);
    if (m_shotCount >= m_maxShots) m_state = kState_Ready;
}

void SoulShotLauncher::ChargeStep() {
    // Several flames can be struck at nearly the same moment; the cooldown makes that one step.
    // Shots still to spawn take the new level through their constructor.
    if (m_chargeCooldown > 0.0f) return;
    if (m_chargeLevel < kLargeCharge) PlayOwnerSound(kSoundCharge);
    if (m_chargeLevel < kLargeCharge) ++m_chargeLevel;
    m_chargeCooldown = kChargeCooldown;
    for (uint32_t i = 0; i < m_maxShots; ++i) {
        if (SoulShot* shot = GetShot(i)) shot->SetChargeLevel(m_chargeLevel);
    }
}

void SoulShotLauncher::Release(const qzVec3& direction, float extraSpeed) {
    if (m_state != kState_Ready) return;
    uint32_t charge = 0;
    for (uint32_t i = 0; i < m_maxShots; ++i) {
        SoulShot* shot = GetShot(i);
        if (!shot) continue;
        HitInfo& attack = shot->m_core.GetAttackHitInfo();
        if (i == 0) {
            charge = shot->m_chargeLevel;
            // The throw gets a fresh id, so a target already struck by the circling flames can be
            // struck again, but once for the whole ring.
            attack.attackId = HitInfo::NextAttackId();
            m_volleyAttackId = attack.attackId;
        } else {
            attack.attackId = m_volleyAttackId;
        }
        shot->Launch(direction, extraSpeed);
    }
    if (charge < kLargeCharge) {
        PlayOwnerSound(kSoundRelease);
    } else {
        PlayOwnerSound(m_lanternLevel == 0 ? kSoundLargeBasic : kSoundLargeUpgraded);
        if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(kLargeShake, kLargeShakeTime);
    }
    m_time = 0.0f;
    m_state = kState_Released;
}

void SoulShotLauncher::Recall() {
    // A volley already thrown is out of reach here: by then the state is released or idle.
    if (m_state != kState_Spawning && m_state != kState_Ready) return;
    for (uint32_t i = 0; i < m_maxShots; ++i) {
        SoulShot* shot = GetShot(i);
        if (!shot) continue;
        if (shot->GetState() != SoulShot::kStateRecalled) shot->m_stateMachine.RequestState(SoulShot::kStateRecalled);
        Forget(m_shots[i]);  // a recalled shot calls the launcher no more
    }
    m_shotCount = 0;
    m_time = 0.0f;
    m_state = kState_Idle;
}

void SoulShotLauncher::EndFlights() {
    for (uint32_t i = 0; i < m_maxShots; ++i) {
        SoulShot* shot = GetShot(i);
        // While the next volley spawns, the slots can hold old thrown shots beside new held ones;
        // the state test ends the first and leaves the second circling.
        if (shot && shot->GetState() == SoulShot::kStateThrown) shot->m_stateMachine.RequestState(SoulShot::kStateOutro);
    }
}
