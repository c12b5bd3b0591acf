/*
 * Drives one playable hero on top of Player: its magic and charge, armour looks, damage reactions
 * and the dispatch of its states. UpdateControl runs the hero's timers before the base's control
 * update, and PostUpdate swaps sequences and palettes after the base has run. The state callbacks
 * offer a state to the throw, arcana and burst handlers and fall back on Player for the rest.
 * ApplyArmour decides tuning, palette and armour flags, and InstallPalette keeps the sprite, the
 * palette component and m_paletteId in step. The active save slot supplies the upgrades and the
 * equipped arcana.
 */
#include "heroes/PlagueOstrel.h"

#include <algorithm>
#include <cmath>

#include "combat/AfterImage.h"
#include "combat/Debris.h"
#include "combat/HitInfo.h"
#include "hud/HUD.h"
#include "hud/MeterHUD.h"
#include "media/ControllerLight.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzHashString.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace {
// Maximum magic is 50 plus 25 for each upgrade, with at most two counted: 50, 75 or 100, which
// fits the byte it is kept in.
constexpr uint32_t kBaseMagic = 50;
constexpr uint32_t kMagicPerUpgrade = 25;
constexpr uint32_t kPlagueMaxUpgrades = 2;
constexpr float kRecoilX = -16.0f, kRecoilY = 20.0f;
constexpr float kLadderSpeedFactor = 1.2f;
constexpr uint32_t kUpgradeRepel = 0x4;  // cleared at construction and by a repel
constexpr float kHitTypeWindow = 1.0f / 12.0f;
constexpr uint32_t kHitTypeBurst = 2, kHitTypeRepel = 0x400;
constexpr float kSparkleInterval = 0.05f;
constexpr float kMagnetPulse = 1.0f / 30.0f;
constexpr uint8_t kChargeLockBit = 0x8;
constexpr int32_t kStateJumpFromBurst = 6;
constexpr uint32_t kStateFlagBurstEnded = 1u << 16, kStateFlagKeepBurst = 1u << 15;
constexpr uint32_t kStateFlagsClearedByAction = 0x470;
constexpr uint32_t kStateFlagRunAfterBurst = 1u << 29;
constexpr float kBurstRunSpeed = 8.0f, kBurstFullRunSpeed = 10.0f;
constexpr uint8_t kGooSparkleReset = 18;
constexpr float kHeavyKnockX = -6.0f, kHeavyKnockY = 20.0f;
constexpr float kLandedKnockScale = 0.6f, kHeavyLandedKnockScale = 0.75f;
constexpr uint32_t kStateFlagKnockScaled = 1u << 14;
constexpr float kPandemoniumFlashStep = 1.0f / 42.0f;
constexpr int32_t kFlashFrames = 60, kFlashBlinkPeriod = 12, kFlashBlinkOn = 6;
constexpr int32_t kModeNoMagicSetUp = kGameStateMode_Challenge;  // 3: the challenge sets magic itself
constexpr int32_t kModeNoHealthUpgrade = kGameStateMode_Battleground;
const qzVec3 kHazardSensorExtents(0.78f, 0.9f, 1.0f);  // the heroes' shared sensor box
constexpr uint32_t kHazardSensorMask = 0x20;           // pits
constexpr float kHazardSensorOffset = 0.5f;

// Magic costs of the arcana, and the name code that makes each free.
struct ArcanaCost {
    uint32_t item;
    int32_t cost;
    uint32_t freeCode;
};
constexpr ArcanaCost kArcanaCosts[] = {{90, 25, 10}, {91, 73, 7}, {92, 25, 14}, {93, 60, 11}, {94, 25, 6},
                                       {95, 50, 15}, {96, 75, 9}, {97, 20, 8},  {98, 10, 13}};
constexpr uint8_t kCappedOutfit = 6;
constexpr int32_t kCappedCost = 25;

// The pandemonium re-roll: the first item of each equipment word and how many follow it. The powder's five
// and the fuse's four leave out the tracer (84), the remote (77) and the sticky (78) fuses.
struct RerollRange {
    uint32_t first;
    uint32_t count;
};
constexpr RerollRange kRerollRanges[5] = {{67, 6}, {79, 5}, {73, 4}, {85, 5}, {90, 9}};

// The berserker's counter: damage 1, knockback 25 up and away, stunned 0.2 s, once per 0.4 s.
HitDesc BerserkerCounterHit() { return HitRow(1.0f, 25.0f, 0.5f, 0.5f, 0, 1, 0.2f, 0.4f, 0x2000); }
constexpr float kCounterTimeout = 0.4f;

bool NameCode(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

const char* PlagueBank(int32_t playerIndex) {
    return BodySwap::GetAnimBankPath(uint32_t(playerIndex), PlagueOstrel::kBankRow);
}

// An alchemist's file holding more upgrades than he can have is lowered to his top, so that every reader of the
// save (the gear screen) agrees; another hero's campaign keeps its own, higher count.
uint32_t MagicUpgrades() {
    // Reading the count can also write it: a stored 5 becomes 2 in an alchemist's own record,
    // while for another hero just the answer is capped.
    const uint32_t upgrades = std::min(PlayerSave::ActiveSlot().uPlayerMagicUpgrade, kPlagueMaxUpgrades);
    if (SaveManager::Exists()) {
        SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
        if (save.uPlayerType == PLAYERTYPE_PLAGUE) save.uPlayerMagicUpgrade = upgrades;
    }
    return upgrades;
}

int32_t ModeOf(const Player& player) {
    const tqEnv* env = player.GetGameEnv();
    return env ? env->m_mode : kGameStateMode_Stage;
}
}  // namespace

// Entry 0 is the top run speed: ContinueRunAfterBurst reads it and the run codes in ApplyArmour
// multiply it.
const float PlagueOstrel::kPlagueMovementTuning[kTuningCount] = {
    9.5f, 20.454546f, 37.5f, 21.0f, 0.26666668f, 18.0f, 16.0f, 9.0f, 0.16666667f, 0.16666667f,
    1.0f, 9.0f, 0.0f, 16.0f, 16.0f, 0.16666667f, 0.16666667f, 18.0f, MovementFlagWord(1, 10)};
// Differs from the plain table in entries 1 to 3, which are lower; the top run speed stays 9.5.
const float PlagueOstrel::kPlagueHeavyMovementTuning[kTuningCount] = {
    9.5f, 14.0625f, 18.75f, 17.5f, 0.26666668f, 18.0f, 16.0f, 9.0f, 0.16666667f, 0.16666667f,
    1.0f, 9.0f, 0.0f, 16.0f, 16.0f, 0.16666667f, 0.16666667f, 18.0f, MovementFlagWord(1, 10)};

// The order matters: the type and the tween are set even for a hero who is already dead, the rest
// is skipped for him, and ApplyArmour comes after the palette component exists so that
// InstallPalette can hand it the armour's base palette.
PlagueOstrel::PlagueOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                           int32_t playerIndex)
    : Player("PlagueOstrel", env, spawnPoint, position, scale, PlagueBank(playerIndex), kBasePalette,
             kPlagueMovementTuning, playerIndex) {
    // Step 2.
    m_playerType = PLAYERTYPE_PLAGUE;
    m_flashTween.m_t = 1.0f;
    m_flashTween.m_change = 1.0f;
    if (qzEntity::IsDead()) return;

    // Step 4.
    m_hurtVelocity = qzVec3(kRecoilX, kRecoilY, 0.0f);
    m_ladderSpeed *= kLadderSpeedFactor;
    m_landSound = kLandingSound;
    m_subWeapon = kSubWeapon;
    m_pandemoniumPalette = kBasePalette;
    m_burstPower = 20.0f;

    // Step 5. Palette effects draw through the palette table; without one the hero keeps only its palette id.
    if (m_pAnim && PaletteManager::Exists()) {
        m_pPalette = new PaletteAnimComponent(m_pAnim, kBasePalette, PaletteAnimComponent::kMaxSlots, kBasePalette);
        AddComponent(m_pPalette, true);
    }

    // Step 6: the hazard sensor, which meets only pits.
    m_pSecondaryBody = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, kHazardSensorExtents, this);
    m_pSecondaryBody->SetFilter(0, kHazardSensorMask);
    m_pSecondaryBody->m_pContactListener = this;
    m_secondaryBodyOffset = kHazardSensorOffset;
    AddComponent(m_pSecondaryBody, true);
    // With no body from the base, the sensor box stands in as the hero's physics and has to be
    // placed by hand.
    if (!m_physics) {
        AttachPhysics(m_pSecondaryBody);
        m_pSecondaryBody->SetPosition(GetPosition());
    }

    // Step 7.
    m_bombManager.m_pEnv = env;
    AddComponent(&m_bombManager, false);

    // Step 8.
    if (ModeOf(*this) != kModeNoMagicSetUp) {
        // Outside a challenge the hero starts with full magic, and false leaves out the HUD pulse
        // and the sparkle of an upgrade.
        RefreshMaxMagic(false);
        m_magic = m_maxMagic;
    }
    m_bMagicExhausted = 0;
    m_smokeCoverTimer = 0.0f;

    // Step 9.
    m_upgrades = PlayerSave::ActiveSlot().uPlayerUpgrades & ~kUpgradeRepel;

    // Step 10.
    if (m_pAnim && NameCode(kCodeAfterImage)) {
        m_pAlchemistTrail = new AfterImage(m_pAnim, PlagueBank(m_playerIndex), "runOrnateAlt");
        if (PaletteManager::Exists()) {
            if (qzTexture* palette = PaletteManager::Get()->GetPalette(kFlashPalette, false)) {
                m_pAlchemistTrail->SetPalette(palette);
            }
        }
        m_pAlchemistTrail->Enable(false);
        AddComponent(m_pAlchemistTrail, true);
    }

    // Step 11.
    m_pickupMagnet.m_radius = kMagnetRadius;
    AddComponent(&m_pickupMagnet, false);

    // Step 12.
    ApplyArmour();

    // Step 13.
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    // Health upgrades count in an alchemist's own slot and outside a battleground; three of them
    // ask for a raise of 6.
    if (slot.uPlayerHealthSpecial > 0 && ModeOf(*this) != kModeNoHealthUpgrade && slot.uPlayerType == PLAYERTYPE_PLAGUE) {
        RaiseMaxHealth(uint8_t(2 * slot.uPlayerHealthSpecial), false, true);
    }
}

PlagueOstrel::~PlagueOstrel() {
    // Both components are members of this object, added with false, and are taken off before their
    // own destructors run at the end of this one.
    RemoveComponent(&m_pickupMagnet);
    RemoveComponent(&m_bombManager);
}

// ---- Magic ----

void PlagueOstrel::RefreshMaxMagic(bool updateHud) {
    m_maxMagic = static_cast<uint8_t>(kBaseMagic + kMagicPerUpgrade * MagicUpgrades());
    if (!updateHud) return;
    qzVec3 marker;
    tqEnv* env = GetGameEnv();
    HUD* hud = env && m_playerIndex >= 0 && m_playerIndex < tqEnv::kMaxPlayers ? env->m_pHud[m_playerIndex] : nullptr;
    if (MeterHUD* meter = hud ? hud->m_pMeter : nullptr) {
        meter->m_pulseTime = 1.0f;
        marker = meter->GetMarkerPosition(m_maxMagic);
    }
    if (env) Debris::SpawnSparkleCross(env, marker, 0.0f, 0.0f, nullptr, false);
}

int32_t PlagueOstrel::GetArcanaCost() const {
    if (m_infiniteMagic) return 0;
    // Equipment word 4 holds the equipped arcana. Infinite magic and the arcana's own name code
    // come before the outfit's cap, and an item outside the table costs nothing.
    const uint32_t item = PlayerSave::ActiveSlot().rPlayerEquipment[4];
    for (const ArcanaCost& row : kArcanaCosts) {
        if (row.item != item) continue;
        if (NameCode(row.freeCode)) return 0;
        // The cap lowers the dear arcana and leaves the cheap ones: item 96 drops from 75 to 25,
        // item 98 stays at 10.
        return m_armour == kCappedOutfit ? std::min(row.cost, kCappedCost) : row.cost;
    }
    return 0;
}

// Works in one of three ways: full, normal regeneration, or the refill after exhaustion. They
// share m_magicRegenTimer, which counts down to the next point in normal use and up through the
// refill when exhausted, so it has to be reset whenever the mode changes.
void PlagueOstrel::UpdateMagic(float dt) {
    if (m_magic >= m_maxMagic) {
        m_magicRegenTimer = kMagicRegenStep;
        if (m_bMagicExhausted) {
            m_bMagicExhausted = 0;
            m_magicRegenTimer = 0.0f;
        }
        return;
    }
    if (!m_bMagicExhausted) {
        // The step carries the time past the point, so 60 updates a second still give 15 points.
        m_magicRegenTimer -= dt;
        // At most one point is added per call. After a long frame the timer stays below zero, so
        // the following calls make up the missing points.
        if (m_magicRegenTimer < 0.0f) {
            m_magic = uint8_t(m_magic + 1);
            m_magicRegenTimer += kMagicRegenStep;
        }
        return;
    }
    // Exhausted: empty for the first 1.8 s (the timer starts at -1.8), then a linear refill over 12.2 s. Magic
    // changed from outside puts the timer where that magic would stand.
    const float max = float(m_maxMagic);
    // With a maximum of 50, a timer at 7 s gives 7 * 50 / 12.2 = 28.7, shown as 28.
    auto shown = [&](float timer) { return timer < 0.0f ? 0 : int32_t(timer * max / kExhaustionRefill); };
    // Magic that still matches the timer was not touched from outside. Otherwise the timer is
    // worked back from it: 20 of 50 puts it at 20 / 50 * 12.2 = 4.88 s.
    if (int32_t(m_magic) == shown(m_magicRegenTimer)) {
        m_magicRegenTimer += dt;
    } else {
        m_magicRegenTimer = float(m_magic) / max * kExhaustionRefill;
    }
    m_magic = uint8_t(std::min(shown(m_magicRegenTimer), int32_t(m_maxMagic)));
    if (m_magic >= m_maxMagic) {
        m_bMagicExhausted = 0;
        m_magicRegenTimer = 0.0f;
    }
}

// ---- Charge ----

float PlagueOstrel::ChargeThreshold() const { return NameCode(kCodeQuickCharge) ? kQuickChargeTime : kChargeTime; }

bool PlagueOstrel::TryChargeAttack(float heldTime) {
    const int32_t state = GetState();
    // Holding for exactly the threshold isn't enough. During the burst states the call refuses, so
    // a held button can't restart the burst it has just begun.
    if (!(heldTime > ChargeThreshold()) || (state >= kStateBurstStart && state <= kStateBurst)) return false;
    RequestState(kStateBurstStart);
    return true;
}

void PlagueOstrel::UpdateChargeGlow() {
    const bool charged = m_chargeTimer >= ChargeThreshold() && !(m_actionBlocks & kChargeLockBit) &&
                         m_combat.GetStateFlag() == 0;
    if (charged) {
        // Comparing the effect id keeps the glow from restarting on every frame, and keeps the
        // stop below from ending some other palette effect.
        if (m_pPalette && m_pPalette->GetEffectId() != kChargeGlowEffect) {
            m_pPalette->StartEffect(kChargeGlowEffect, false, -1.0f);
        }
        if (m_armour == kArmourMagnet && InputOn() && IsActionReady(nullptr)) m_pickupMagnet.m_timer = kMagnetPulse;
    } else if (m_pPalette && m_pPalette->GetEffectId() == kChargeGlowEffect) {
        m_pPalette->Stop();
    }
}

// ---- The frame ----

void PlagueOstrel::UpdateControl(float dt) {
    UpdateChargeGlow();
    UpdateMagic(dt);
    UpdateAirTime(dt);
    UpdateSparkleTrail(dt);
    m_runningWave.Update(dt);
    if (m_gooBounceWindow > 0.0f) m_gooBounceWindow -= dt;
    Player::UpdateControl(dt);
}

// Measures one unbroken stretch in the air: any excluding condition sets it back to zero. A
// negative time means the achievement has been handed out, and the check at the top then skips the
// counting.
void PlagueOstrel::UpdateAirTime(float dt) {
    if (m_airTime < 0.0f) return;
    const int32_t state = GetState();
    const bool excluded = IsGrounded() || m_combat.GetStateFlag() != 0 || !InputOn() || (state >= 29 && state <= 71) ||
                          state == kStateScene80 || state == kStateScene81 || state == kStateScene92 ||
                          !m_attackInputOn || IsOnLadder() || m_pLadder;
    if (excluded) {
        m_airTime = 0.0f;
        return;
    }
    m_airTime += dt;
    if (m_airTime > kAirTimeForAchievement) {
        if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->UnlockAchievement(kAirTimeAchievement, 0.0f);
        m_airTime = -1.0f;
    }
}

void PlagueOstrel::SpawnTrailSparkles() {
    tqEnv* env = GetGameEnv();
    if (!env || !m_pAnim) return;
    qzVec3 at = GetPosition();
    if (m_pPhysics) at.z = 0.0f;
    // One depth step behind the sprite, trailing behind the facing.
    Debris::SpawnSparkles(env, at, IsFacingRight() ? -1.0f : 1.0f, m_pAnim->m_localOffset.z - 1.0f, 0.0f);
}

// Trails sparkles while speed-boosted, in state 75 or in the jump out of it, with at least 0.05 s
// between batches. A timer that has run out stays there between trails, so the first frame of a
// new trail sparkles at once. The ornate armour's trail in UpdateArmourVisuals uses the same
// m_sparkleTimer.
void PlagueOstrel::UpdateSparkleTrail(float dt) {
    const int32_t state = GetState();
    const bool trailing = m_speedBoost != 0.0f || state == 75 ||
                          (state == kStateJumpFromBurst && m_stateMachine.GetPreviousState() == 75);
    if (!trailing) return;
    if (m_sparkleTimer > 0.0f) m_sparkleTimer -= dt;
    if (m_sparkleTimer > 0.0f) return;
    m_sparkleTimer = kSparkleInterval;
    SpawnTrailSparkles();
}

void PlagueOstrel::PostUpdate(float dt) {
    Player::PostUpdate(dt);
    UpdateArmourVisuals(dt);
    if (m_pPhysics) m_prevMove = m_pPhysics->m_extraVelocity;
}

void PlagueOstrel::UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) {
    Player::UpdateScreenTransition(dt, active, from, to, t);
    UpdateChargeGlow();
    UpdateMagic(dt);
    if (m_pAlchemistTrail) m_pAlchemistTrail->Update(dt);
    if (m_pAnim && m_pAnim->m_sprite.m_flashAmount > 0.0f) {
        m_glowPulseTimer += dt;
        m_pAnim->m_sprite.m_flashAmount = 0.6f * m_glowPulseTimer;
    }
    m_runningWave.Update(dt);
    if (m_pPalette) m_pPalette->Update(dt);
}

// ---- Armour ----

void PlagueOstrel::InstallPalette(int32_t paletteId) {
    // The id is recorded even when nothing can be drawn, because SetKeyboardLight takes its colour
    // from it.
    m_paletteId = paletteId;
    if (!m_pAnim || !PaletteManager::Exists()) return;
    m_pAnim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(paletteId, true);
    if (m_pPalette) {
        m_pPalette->m_basePalette = paletteId;
        m_pPalette->Refresh();
    }
}

void PlagueOstrel::SetKeyboardLight() {
    if (m_pController) ControllerLight::Set(m_pController, GetPaletteColour(m_paletteId));
}

int32_t PlagueOstrel::DrawPandemoniumPalette() const {
    const int32_t r = int32_t(g_random.Next() % uint32_t(kPandemoniumPalettes));
    return kFirstPandemoniumPalette + r;
}

// Can be called again on an armour change: it first puts back the plain tuning and clears the
// armour flags, so that none of these carry over from the old armour and the run codes at the end
// multiply a fresh value.
void PlagueOstrel::ApplyArmour() {
    // Step 1.
    m_reducedMoneyLoss = 0;
    m_pandemoniumOn = 0;
    m_heavy = 0;
    std::copy(kPlagueMovementTuning, kPlagueMovementTuning + kTuningCount, m_tuning);
    // Step 2.
    int32_t palette = PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PLAYERTYPE_PLAGUE, m_armour);
    // Step 3.
    switch (m_armour) {
        case kArmourHeavy:
            std::copy(kPlagueHeavyMovementTuning, kPlagueHeavyMovementTuning + kTuningCount, m_tuning);
            m_heavy = 1;
            break;
        case kArmourMagnet: m_reducedMoneyLoss = 1; break;
        case kArmourGoo: m_gooSparkleCount = kGooSparkleReset; break;
        case kArmourPandemonium:
            m_pandemoniumPalette = DrawPandemoniumPalette();
            palette = m_pandemoniumPalette;
            if (SessionManager::Exists()) SessionFields::PandemoniumPalette(*SessionManager::Get()) = palette;
            m_paletteTimer = kPaletteChangeTime;
            m_flashTween.m_t = 1.0f;
            m_pandemoniumOn = 1;
            break;
        default: break;
    }
    // Steps 4 and 5.
    InstallPalette(palette);
    if (m_pController) UpdateControllerLight();
    // Step 6.
    if (ModeOf(*this) != kModeNoMagicSetUp && SaveManager::Exists()) {
        PlayerUtil::ValidateBombLoadout(SaveManager::Get()->GetActiveRecord());
    }
    // Step 7.
    if (NameCode(kCodeRunFast)) m_tuning[0] *= 1.5f;
    if (NameCode(kCodeRunFaster)) m_tuning[0] *= 3.0f;
}

void PlagueOstrel::RefreshPalette() {
    const int32_t palette = m_armour == kArmourPandemonium
                                ? m_pandemoniumPalette
                                : PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PLAYERTYPE_PLAGUE, m_armour);
    // Compares the textures, not the ids: the smoke cover writes its palette straight into the
    // sprite and leaves m_paletteId alone, so an id test would miss it.
    if (m_pAnim && PaletteManager::Exists() &&
        PaletteManager::Get()->GetPalette(palette, true) != m_pAnim->m_sprite.m_palette) {
        InstallPalette(palette);
    }
    m_paletteId = palette;
    UpdateControllerLight();
}

// Looks for plain sequence names after the base has run and swaps in the ornate version. The
// name-code swap comes first, so with both active the armour no longer finds runLoop and the run
// keeps runOrnate.
void PlagueOstrel::UpdateArmourVisuals(float dt) {
    if (!m_pAnim) return;
    if (m_pAlchemistTrail && NameCode(kCodeAfterImage)) {
        if (m_pAnim->IsSequence("runLoop")) m_pAnim->SetSequence("runOrnate");
        if (m_pAnim->IsSequence("runOrnate") && !m_pAlchemistTrail->m_enabled) {
            m_pAlchemistTrail->Enable(true);
            m_pAlchemistTrail->SetPlaybackRate(1.0f);
        }
        if (m_pAnim->IsSequence("idle") || m_pAnim->IsSequence("getHit")) m_pAlchemistTrail->StopAfter(0.1f);
    }
    if (m_armour == kArmourOrnate) {
        if (m_pAnim->IsSequence("runLoop")) m_pAnim->SetSequence("runOrnateAlt");
        const int32_t state = GetState();
        if (state == 6 || state == 7 || state == 4 || state == kStateBurst) {
            if (m_sparkleTimer >= 0.0f) m_sparkleTimer -= dt;
            if (m_sparkleTimer <= 0.0f) {
                m_sparkleTimer = kSparkleInterval;
                SpawnTrailSparkles();
            }
        }
        // The swap changes the sequence name, so the counter moves once per rise and the two
        // versions alternate: count 0 gives the first, 1 the second.
        if (m_pAnim->IsSequence("jumpRise")) {
            m_pAnim->SetSequence(m_ornateJumpCount % 2 == 0 ? "jumpRiseOrnate1" : "jumpRiseOrnate2");
            ++m_ornateJumpCount;
        }
    }
    if (m_armour == kArmourPandemonium) UpdatePandemonium(dt);
}

// A cycle in three phases: wait for the palette timer, blink while the tween runs, then draw a new
// palette and loadout. The timer stays at or below zero during the blinking, so the early return
// lets the later phases through until the timer is set again.
void PlagueOstrel::UpdatePandemonium(float dt) {
    m_paletteTimer -= dt;
    if (m_paletteTimer > 0.0f) return;
    // The tween is done both before a flash and after one. This test comes before Advance, so a
    // flash that ends below goes on to the draw in the same call instead of starting over.
    if (m_flashTween.IsDone()) {
        m_flashTween.m_start = 0.0f;
        m_flashTween.m_change = 1.0f;
        m_flashTween.Init(qzTween::kLinear, kFlashDuration);
        m_flashTween.m_step = kPandemoniumFlashStep;
        InstallPalette(kFlashPalette);
        return;
    }
    m_flashTween.Advance(dt);
    if (!m_flashTween.IsDone()) {
        // The frame number counts down from 60 as the value rises to 1. At 0.125 it is 52, and 52
        // % 12 = 4 shows the flash palette; at 0.25 it is 45, and 45 % 12 = 9 shows the old one.
        const int32_t frame = int32_t((1.0f - m_flashTween.m_value) * float(kFlashFrames));
        InstallPalette(frame % kFlashBlinkPeriod < kFlashBlinkOn ? kFlashPalette : m_pandemoniumPalette);
        if (m_pController) UpdateControllerLight();
        return;
    }
    m_paletteTimer = kPaletteChangeTime;
    m_pAnim->m_sprite.m_flashAmount = 0.0f;
    const int32_t old = m_pandemoniumPalette;
    int32_t next = DrawPandemoniumPalette();
    for (int32_t draw = 1; draw < kPaletteDraws && next == old; ++draw) next = DrawPandemoniumPalette();
    m_pandemoniumPalette = next;
    if (SessionManager::Exists()) SessionFields::PandemoniumPalette(*SessionManager::Get()) = next;
    InstallPalette(next);
    UpdateControllerLight();
    RerollLoadout();
    SetKeyboardLight();
}

// The new loadout need not be owned: the next ApplyArmour repairs what the slot does not own.
void PlagueOstrel::RerollLoadout() {
    if (!SaveManager::Exists()) return;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    for (uint32_t word = 0; word < 5; ++word) {
        const uint32_t r = g_random.Next();
        slot.rPlayerEquipment[word] = kRerollRanges[word].first + r % kRerollRanges[word].count;
    }
}

void PlagueOstrel::UpdateGooSparkles() {
    // Takes 1 to 5 off the count per call and splashes when the draw is larger than what is left,
    // which also keeps the byte from wrapping. Draws of 5 go 18, 13, 8, 3 and splash on the fourth
    // call; draws of 1 take nineteen.
    const uint8_t n = uint8_t(g_random.Next() % 5 + 1);
    if (m_gooSparkleCount >= n) {
        m_gooSparkleCount = uint8_t(m_gooSparkleCount - n);
        return;
    }
    m_gooSparkleCount = kGooSparkleReset;
    SpawnGooSplash();
}

// ---- Queries and small operations ----

uint32_t PlagueOstrel::GetHitTypeFor(const HitInfo& hit) {
    const int32_t state = GetState();
    // The burst outranks the repel, and the repel outranks the base's answer. The burst answer
    // covers its start state and the first twelfth of a second of the burst itself, five frames at
    // 60 a second.
    if (state == kStateBurstStart || (state == kStateBurst && GetTimeInState() < kHitTypeWindow)) return kHitTypeBurst;
    if ((m_upgrades & kUpgradeRepel) && InputOn()) return kHitTypeRepel;
    return Player::GetHitTypeFor(hit);
}

int32_t PlagueOstrel::GetSubWeapon(bool) { return int32_t(PlayerSave::ActiveSlot().rPlayerEquipment[4]); }

void PlagueOstrel::SetSubWeapon(int32_t id, bool requireOwned, bool, bool) {
    if (!SaveManager::Exists()) return;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    if (requireOwned && !PlagueBombManager::HasPart(id, slot)) return;
    slot.rPlayerEquipment[4] = uint32_t(id);
}

bool PlagueOstrel::HasAnyRelic(bool) { return PlayerSave::ActiveSlot().rPlayerEquipmentCollected[4] != 0; }

bool PlagueOstrel::HasRelic(int32_t id) { return PlagueBombManager::HasPart(id, PlayerSave::ActiveSlot()); }

bool PlagueOstrel::IsOnLadder() const { return GetState() == kStateLadder || GetState() == kStateLadderThrow; }

void PlagueOstrel::ClearActionFlags() {
    if (m_burstSpeed != 0.0f) {
        m_burstSpeed = 0.0f;
        if (!(m_stateFlags & kStateFlagKeepBurst)) m_stateFlags |= kStateFlagBurstEnded;
    }
    m_stateFlags &= ~kStateFlagsClearedByAction;
}

bool PlagueOstrel::IsInAttackStartWindow() const {
    return GetState() == kStateStandingThrow && GetTimeInState() <= 0.2f;
}

void PlagueOstrel::GetKnockbackVector(qzVec3& out, bool strong) const {
    const float facing = m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f;
    out = qzVec3(0.8f * facing, strong ? 2.4f : 2.6f, 0.0f);
}

void PlagueOstrel::UpdateRunInput() {
    m_airThrowCount = 0;
    m_burstKind = 0;
    m_sound.StopByKey(557, true);
    if (m_armour == kArmourGoo) UpdateGooSparkles();
    Player::UpdateRunInput();
    ContinueRunAfterBurst();
}

void PlagueOstrel::ResetRunFlag() {
    m_airThrowCount = 0;
    m_airJumps = 0;
}

void PlagueOstrel::ContinueRunAfterBurst() {
    if ((m_surfaceFlags & 0x8) || !(m_stateFlags & kStateFlagRunAfterBurst) || !m_pPhysics) return;
    const float maxRun = m_tuning[0];
    if (!(std::fabs(m_burstSpeed) >= kBurstRunSpeed || std::fabs(m_runSpeed) > maxRun)) return;
    const float dx = m_pPhysics->m_extraVelocity.x;
    if (dx == 0.0f) return;
    m_runSpeed = dx > 0.0f ? maxRun : -maxRun;
    // A carried run starts at the top speed, or at half of it when the burst was below 10: a burst
    // of 9 gives 9.5 * 0.5 = 4.75 with the plain tuning.
    if (std::fabs(m_burstSpeed) < kBurstFullRunSpeed) m_runSpeed *= 0.5f;
    if (!IsFacingDirection(dx)) {
        FlipFacing();
        RequestState(kStateSkid);
    } else {
        RequestState(kStateRun);
    }
}

// ---- Combat ----

void PlagueOstrel::CounterHit(const HitInfo& hit) {
    qzEntity* attacker = hit.desc.source;
    auto* core = attacker ? static_cast<CombatCore*>(attacker->FindComponent(CombatCore::StaticTypeId())) : nullptr;
    if (!core) return;
    HitInfo counter;
    counter.desc = BerserkerCounterHit();
    counter.rehitTime = kCounterTimeout;
    counter.origin = qzVec3();
    counter.playerIndex = -1;
    if (core->HasDamageTimeout(counter.attackId)) return;
    if (core->FilterHit(counter) & 1u) core->ReceiveHit(0, counter);
}

void PlagueOstrel::OnDamaged(HitInfo& hit) {
    const bool berserk = m_chaliceTimer > 0.0f;
    // Decided before the base handles the hit, since that may change the hurt timer this test
    // reads.
    if (berserk && !(m_hurtTimer > 0.0f)) CounterHit(hit);
    Player::OnDamaged(hit);
    if (NameCode(kCodeBerserkerHeals) && m_chaliceTimer > 0.0f) {
        m_combat.m_health = std::min(m_combat.m_health + 2.0f * hit.desc.damage, m_combat.m_maxHealth);
    }
    // Set after the base, so the heavy armour's knock replaces whatever velocity was there: 6
    // against the facing and 20 up. It is left out while the chalice timer runs.
    if (m_armour == kArmourHeavy && !(m_chaliceTimer > 0.0f) && m_pPhysics) {
        const float facing = m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f;
        m_pPhysics->m_velocity = qzVec3(kHeavyKnockX * facing, kHeavyKnockY, 0.0f);
    }
}

void PlagueOstrel::OnKilled(HitInfo& hit) {
    if (m_chaliceTimer > 0.0f && !(m_hurtTimer > 0.0f)) CounterHit(hit);
    Player::OnKilled(hit);
}

void PlagueOstrel::OnRepelled(HitInfo&) {
    m_upgrades &= ~kUpgradeRepel;
    m_invincibleTimer = 0.2f;
    RequestState(kStateRepel);
}

void PlagueOstrel::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    Player::OnAttackLanded(victim, responseFlags);
    const int32_t state = GetState();
    const bool damaged = (responseFlags & 1u) != 0;
    if (damaged && state == kStateSurgingStaff) {
        // Holds the staff frame: the animation is set back by 1/15 s and the hover timer starts
        // with the same length. A hover already under way is not lengthened by further hits.
        if (m_hoverTimer == 0.0f && m_pAnim) {
            m_pAnim->m_frameTime -= 1.0f / 15.0f;
            m_hoverTimer = 1.0f / 15.0f;
        }
        m_invincibleTimer = 0.1f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_bSurgeBounce = (responseFlags & 0x200u) ? 0 : 1;
        return;
    }
    if (!damaged && state == kStateSurgingStaff && (responseFlags & 0x2u)) {
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_bSurgeBounce = 1;
        return;
    }
    if (damaged && state == kStateAirBladedStaff) return;
    const float push = m_knockback.m_velocity;
    // One scale applies, not both: a push of 10 becomes 6 under the flag, and otherwise 7.5 in
    // heavy armour.
    if ((m_stateFlags & kStateFlagKnockScaled) && push != 0.0f) {
        m_knockback.SetVelocity(push * kLandedKnockScale);
    } else if (m_armour == kArmourHeavy && push != 0.0f) {
        m_knockback.SetVelocity(push * kHeavyLandedKnockScale);
    }
}

// ---- States ----

bool PlagueOstrel::IsCodeActive(uint32_t code) { return NameCode(code); }

bool PlagueOstrel::IsThrowState(int32_t state) { return state >= kStateStandingThrow && state <= kStateLadderThrow; }

void PlagueOstrel::OnStateEnter() {
    ResetBurstPower();
    const int32_t state = GetState();
    // A jump keeps the momentum only while a direction is held along it.
    if (state == kStateJump && !((IsLeftHeld() && m_burstSpeed <= 0.0f) || (IsRightHeld() && m_burstSpeed >= 0.0f))) {
        m_burstSpeed = 0.0f;
    }
    if (EnterBaseStateInstead(state)) return;
    const uint8_t airJumpsBefore = m_airJumps;
    Player::OnStateEnter();
    if (IsThrowState(state)) EnterThrow(state);
    else if (state >= kStateBigBomb && state <= kStateAirBladedStaff) EnterArcana(state);
    else EnterBurstState(state);
    if (state < kFirstHeroState) EnterBaseStateAdditions(state, airJumpsBefore);
}

void PlagueOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    // By now GetState already answers the state being entered; the one being left comes from
    // m_prevState.
    const int32_t entered = GetState();
    // The momentum lives on only out of a state that keeps it.
    const bool keepsMomentum = (m_stateFlags & kStateFlagRunAfterBurst) != 0;
    if (!keepsMomentum) m_burstSpeed = 0.0f;
    switch (left) {
        case kStateBurstStart:
        case kStateRepel:
        case kStateBurst:
            // The jet's and the repel's colours and glow stay on into the fall only.
            if (left != kStateBurstStart && entered != kStateFall) EndGlow();
            // Gravity comes back here unless the momentum goes on, so a carried burst takes its
            // current gravity into the next state.
            if (!keepsMomentum) SetGravityY(m_gravity);
            break;
        case kStateGlide: EndGlow(); break;
        case kStateFall:
            EndGlow();
            Player::OnStateExit();
            break;
        case kStateStandingThrow:
            // A throw straight into another standing throw keeps the count of the series; a
            // different next state starts it again.
            if (entered != kStateStandingThrow) m_groundThrowCount = 0;
            break;
        case kStateAirThrow: SetGravityY(m_gravity); break;
        case kStateLadderThrow: ExitLadder(entered); break;
        default:
            // The arcana are asked first, then the hero's additions; the base's exit runs only if
            // neither handled the state.
            if (!ExitArcana(left, entered) && !ExitBaseStateAdditions(left, entered)) Player::OnStateExit();
            break;
    }
}

// Cover and arcana effects run in every state, ahead of the dispatch, because each branch below
// returns once it has handled the state. The order decides who gets a state: throws, arcana,
// bursts, then the fallback for the hero's other numbers, the additions to base states, and the
// base last.
void PlagueOstrel::OnStateUpdate() {
    const int32_t state = GetState();
    RunDownSmokeCover(m_stateMachine.m_lastDt);
    UpdateArcanaEffects(state, m_stateMachine.m_lastDt);
    if (IsThrowState(state)) {
        UpdateThrow(state, m_stateMachine.m_lastDt);
        return;
    }
    if (UpdateArcana(state, m_stateMachine.m_lastDt)) return;
    if (UpdateBurstState(state, m_stateMachine.m_lastDt)) return;
    if (state >= kFirstHeroState && state <= kLastHeroState) {
        // The alchemist's own states come with its state machine; until then the hero is handed straight back,
        // but for the scene states (80, 81, 92), where a scene holds him until it requests another.
        if (state != kStateScene80 && state != kStateScene81 && state != kStateScene92) {
            RequestState(IsGrounded() ? kStateIdle : kStateFall);
        }
        return;
    }
    if (UpdateBaseStateAdditions(state)) return;
    Player::OnStateUpdate();
}

void PlagueOstrel::RefreshSmokeCover() {
    constexpr int32_t kStateStanding = 44;
    constexpr uint32_t kCodeLongCover = 180;  // byte 22 bit 4
    if (GetState() == kStateStanding) return;
    // Both timers start equal, because RunDownSmokeCover reads the hurt timer to know whether the
    // cover still holds.
    m_smokeCoverTimer = m_hurtTimer = SessionManager::IsNameCodeOn(kCodeLongCover) ? 4.5f : 1.5f;
    if (m_sound.IsPlaying(kSoundCoverEnding)) m_sound.StopByKey(kSoundCoverEnding, true);
}

// The cover lasts as long as the hurt timer it set: shown in its own palette, the last 0.27 s in another, with a
// warning below a second left; it ends when the hurt timer does, with its sound only when it ran out by itself.
void PlagueOstrel::RunDownSmokeCover(float dt) {
    constexpr float kEndingTime = 0.26666668f, kWarningTime = 1.0f;
    if (!(m_smokeCoverTimer > 0.0f)) return;
    if (m_hurtTimer > 0.0f) {
        const float before = m_smokeCoverTimer;
        m_smokeCoverTimer -= dt;
        const int32_t palette = m_smokeCoverTimer < kEndingTime ? kCoverEndingPalette : kCoverPalette;
        if (m_pAnim && PaletteManager::Exists()) {
            m_pAnim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(palette, true);
        }
        // Testing both sides of the step plays the warning once, on the update that crosses one
        // second: 1.01 before and 0.99 after.
        if (before >= kWarningTime && m_smokeCoverTimer < kWarningTime) PlaySound(kSoundCoverEnding);
        return;
    }
    // Little enough left for one step means the cover ran its course; more than that means the
    // hurt timer ended early, and the cover goes without its sound.
    if (m_smokeCoverTimer <= dt) {
        m_sound.StopByKey(kSoundCoverEnding, true);
        PlaySound(kSoundCoverEnd);
    }
    m_smokeCoverTimer = 0.0f;
    RefreshPalette();
    if (m_pPalette && m_pPalette->IsRunning()) m_pPalette->UploadFrames();
}
