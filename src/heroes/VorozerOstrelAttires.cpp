// The reaper's attires, its palette and charge glow, and its idle behaviour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "combat/AfterImage.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

using vorozer::NameCode;

namespace {
constexpr int32_t kPetState = 24;  // the game state of the pet's home, where the reaper plays with it
constexpr uint32_t kMaxPets = 32;
constexpr float kPetReach = 1.8f;
constexpr float kPetHeightDifference = 3.2f;
constexpr float kChargeStart = 0.31666666f;
constexpr float kChargeFull = 1.3333334f;
constexpr int32_t kEffectCharging = 13, kEffectCharged = 14, kEffectRisk = 12;
constexpr int32_t kSoundCharged = 278, kSoundCharging = 662;
constexpr const char* kDanceBank = "playerVorozer/specialDanceJS.anb";
}  // namespace

// Each call rebuilds the attire from scratch: reset the switches and tuning, judge the guest look,
// add what the worn attire gives, then apply colours and speed codes. The reset must come first,
// since the later steps only add to it. kAttireRegenerates is not cleared here, so once set it
// outlasts this call.
void VorozerOstrel::ApplyArmour() {
    tqEnv* env = GetGameEnv();
    const bool challenge = env && env->m_mode == kGameStateMode_Challenge;
    // Step 1.
    m_attireFlags &= ~kAttireRiskWorn;
    m_lavaSafe = 0;
    m_lavaKills = 1;
    m_guestLookOff = 0;
    if (m_afterImage) m_afterImage->Enable(false);
    // Restoring the base tuning keeps repeated calls from compounding, because the speed codes at
    // the end multiply m_tuning[0] in place.
    std::copy(kMovement, kMovement + kTuningCount, m_tuning);

    // Step 2: the guest look is refused where the attire and the body-swap state disagree.
    if (!NameCode(kNameCodeGuestLook) && !vorozer::InSepiaScene()) {
        const bool guestBody = BodySwap::GetVariant(uint32_t(m_playerIndex), vorozer::kBodySwapCharacter) == 2;
        // The look is refused both ways round: a guest body in another attire, and the guest
        // attire on another body.
        if (guestBody != IsAttire(kAttireGuest)) {
            m_guestLookOff = 1;
            // In the pet's home a refused look also freezes the figure, with "presentItem" held on
            // frame 0 at speed 0.
            if (qzWorldManager::s_currentState == kPetState && m_pAnim) {
                m_pAnim->Play("presentItem", -1, 1.0f, true);
                m_pAnim->SetFrame(0);
                m_pAnim->m_speed = 0.0f;
            }
        }
    }

    // Step 3.
    switch (m_armour) {
    case kAttireRisk:
        m_attireFlags |= kAttireRiskWorn;
        if (challenge) m_attireFlags |= kAttireRegenerates;
        if (m_attireFlags & kAttireRegenerates) {
            // The cap depends on whether health and darkness share one meter. Health above the new
            // cap is cut down to it, and lower health is left as it is.
            m_combat.m_maxHealth = m_combinedMeter ? kRiskCombinedMaxHealth : kRiskMaxHealth;
            m_combat.m_health = std::min(m_combat.m_health, m_combat.m_maxHealth);
            ++m_meterRefreshes;
            if (!challenge) RequestState(kStateRiskTransform);
        }
        break;
    case kAttireClemency:
        // m_lavaKills is what AllowPassThrough reads: at 0, side contact with lava leads to the
        // spike-hurt bounce instead of the death launch while health remains.
        m_lavaSafe = 1;
        m_lavaKills = 0;
        break;
    case kAttireGarish:
        if (m_afterImage) {
            if (PaletteManager::Exists()) m_afterImage->SetPalette(PaletteManager::Get()->GetPalette(m_paletteId, true));
            m_afterImage->Enable(true);
        }
        break;
    default: break;
    }

    // Step 4.
    if (!m_guestLookOff) RefreshPalette();

    // Step 5.
    if (NameCode(kNameCodeRunFast)) m_tuning[0] *= 1.5f;
    // The two speed codes stack: with both on, the base value is multiplied by 1.5 and then by 3,
    // which makes 4.5.
    if (NameCode(kNameCodeRunFaster)) m_tuning[0] *= 3.0f;
}

void VorozerOstrel::RefreshPalette() {
    m_paletteId = PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PLAYERTYPE_VOROZER, m_armour);
    // The id is stored before this exit, so m_paletteId is up to date even when there is no sprite
    // or palette manager to apply it to.
    if (!m_pAnim || !PaletteManager::Exists()) return;
    m_pAnim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(m_paletteId, true);
    if (m_paletteAnim) {
        // The running palette effect keeps its own base palette, so it needs the new id before it
        // refreshes.
        m_paletteAnim->m_basePalette = m_paletteId;
        m_paletteAnim->Refresh();
    }
}

void VorozerOstrel::ChargeGlow(float dt) {
    // The effect id is read once, so every test below compares against what was running when the
    // call began.
    const int32_t running = m_paletteAnim ? m_paletteAnim->GetEffectId() : -1;
    auto start = [&](int32_t effect) {
        if (m_paletteAnim) m_paletteAnim->StartEffect(effect, false, -1.0f);
    };
    auto stop = [&](int32_t effect) {
        // Stopping is limited to the named effect, so clearing a charge glow leaves an unrelated
        // effect running.
        if (m_paletteAnim && running == effect) m_paletteAnim->Stop();
    };
    if (IsAttire(kAttireStriker) && !m_attackDenied) {
        // The hold time is looked at one step ahead without being changed here. With 1.32 held and
        // a dt of 0.02, the sum 1.34 passes 1.3333334 and the full glow starts in this step.
        const float held = m_chargeHeld + dt;
        if (held >= kChargeFull) {
            // Comparing with the running effect makes the sound and glow start on the change into
            // this stage rather than on each step of the hold.
            if (running != kEffectCharged) {
                PlaySound(kSoundCharged);
                m_sound.StopByKey(kSoundCharging, false);
                start(kEffectCharged);
            }
        } else if (held >= kChargeStart) {
            if (running != kEffectCharging) {
                PlaySound(kSoundCharging);
                start(kEffectCharging);
            }
        } else {
            stop(kEffectCharging);
            stop(kEffectCharged);
        }
    } else {
        stop(kEffectCharging);
        stop(kEffectCharged);
    }
    if (IsAttire(kAttireRisk)) {
        if (m_attireFlags & kAttireRegenerates) {
            if (running != kEffectRisk) start(kEffectRisk);
        } else {
            stop(kEffectRisk);
        }
    }
}

bool VorozerOstrel::WantsIdleDown(float idleTime) {
    return idleTime > kIdleDownDelay &&
           ((m_attireFlags & kAttireFancyIdle) != 0 || qzWorldManager::s_currentState == kPetState);
}

// The choices are tried in order: a pet within reach, the guest dance, crossed arms, the Garish
// idle, then the base player's version. The first that fits returns, so moving a block changes its
// priority.
void VorozerOstrel::StartIdleDown() {
    if (!m_pAnim || !(m_idleTime > kIdleDownDelay)) return;
    if (qzWorldManager::s_currentState == kPetState && GetGameEnv()) {
        qzBox reach = GetTouchBox();
        // The touch box is moved 1.8 towards the side the hero faces, so a pet behind is normally
        // out of reach.
        reach.m_centre.x += m_transform.m_scale.x < 0.0f ? -kPetReach : kPetReach;
        qzEntity* pets[kMaxPets] = {};
        const uint32_t count = GetGameEnv()->GetEntitiesByType(OBJECTTYPE_MIMIC_NPC, pets, kMaxPets);
        for (uint32_t i = 0; i < count; ++i) {
            qzEntity* e = pets[i];
            // A pet must pass both tests: less than 3.2 apart in height, and its position inside
            // the shifted box.
            const bool near = std::fabs(e->GetPosition().y - GetPosition().y) < kPetHeightDifference &&
                              reach.ContainsPoint(e->GetPosition());
            if (!near) continue;
            const int32_t loops = qzRandomRangeInt(1, 2);
            m_pAnim->Play("petIntro", loops, 1.0f, true);
            m_idleDownActive = 1;
            return;
        }
    }
    if (m_attireFlags & kAttireFancyIdle) {
        // m_specialDanceTime must be above zero here, and EndIdleDown is what sets it to
        // kDanceDelay. A finished dance leaves it at zero.
        if (IsAttire(kAttireGuest) && !m_guestLookOff && m_specialDanceTime > 0.0f) {
            m_pAnim->SetAnb(kDanceBank);
            RefreshPalette();
            m_pAnim->Play("dance", -1, 1.0f, true);
            m_specialDanceTime = 0.0f;
            // This flag, not m_idleDownActive, marks the dance. EndIdleDown relies on it to put
            // the normal animation bank back.
            m_specialDanceOn = 1;
            return;
        }
        m_pAnim->Play("idleDownArmsCrossedIntro", 1, 1.0f, true);
        m_idleDownActive = 1;
        m_specialDanceTime = 0.0f;
        return;
    }
    if (IsAttire(kAttireGarish) && Playing("idleFancy")) {
        m_pAnim->Play("idleDownFancy", -1, 1.0f, true);
        m_idleDownActive = 1;
        return;
    }
    Player::StartIdleDown();
}

void VorozerOstrel::EndIdleDown() {
    // The dance replaced the whole animation bank, so the body's own bank must return before
    // "idle" is played from it.
    if (m_specialDanceOn && m_pAnim) {
        m_pAnim->SetAnb(BodySwap::GetAnimBankPath(uint32_t(m_playerIndex), kBankRow));
        m_pAnim->Play("idle", -1, 1.0f, true);
        m_specialDanceOn = 0;
        RefreshPalette();
        m_specialDanceTime = 0.0f;
    } else if (IsAttire(kAttireGarish) && m_idleDownActive) {
        if (Playing("idleDownFancy")) m_pAnim->Play("idleFancy", -1, 1.0f, true);
        else m_specialDanceTime = kDanceDelay;
    } else {
        m_specialDanceTime = kDanceDelay;
    }
    m_idleDownActive = 0;
    // Clearing the idle time makes WantsIdleDown wait through the full delay again.
    m_idleTime = 0.0f;
}
