/*
 * Implements a playable hero on top of Player: it picks attack states by armour and ladder, reacts
 * to hits landed and taken, and loads movement numbers, palettes and magic limits. Construction
 * selects the relic, adds the components and then calls ApplyArmour, which resets the per-armour
 * values before setting the current armour's exceptions. In play, OnAttackLanded is the hub: it
 * counts relic kills, bounces or freezes the hero, calls the base class and then scales the
 * recoil. The stored charge, the running palette effect, the bounce speeds and the tuning table
 * are shared by these paths.
 */
#include "player/TolvinOstrel.h"

#include <cstring>

#include "combat/Debris.h"
#include "save/BodySwap.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "save/SessionManager.h"
#include "hud/RelicUsage.h"
#include "objects/LightWave.h"
#include "player/PlayerConstants.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerUtil.h"
#include "player/PlayerSave.h"
#include "player/ShadowAfterImage.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzInput.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

const HitDesc TolvinOstrel::kHitDescs[kHitDescCount] = {
    HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0),            // dig slash
    HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0x800),        // dig slash, stronger upgrade
    HitRow(1.0f, 20.0f, 1.0f, 1.0f, 3, 5, 0.0f, 1.0f, 0),               // ladder slash, swings
    HitRow(2.0f, 40.0f, 1.0f, 1.0f, 3, 5, 0.0f, 0.5f, 0x400),           // charged release
    HitRow(1.0f, 32.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2),           // down thrust and drops
    HitRow(1.0f, 35.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.4f, 0),               // daggers, burrow bomber
    HitRow(1.0f, 0.0f, 1.0f, 0.0f, 0, 1, 0.0167f, 0.25f, 0x300400),     // dust knuckles, invisishade
    HitRow(5.0f, 50.0f, 1.0f, 0.0f, 0, 0x12, 0.0f, 1.0f, 0x402),        // horn blast
    HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0),               // chaos orb
    HitRow(1.0f, 40.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0x400),           // anchor
    HitRow(1.0f, 30.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.3333f, 0x402),        // unused
    HitRow(0.5f, 30.0f, 1.0f, 0.5f, 6, 5, 0.1f, 0.5f, 0x400082),        // punches
    HitRow(2.0f, 40.0f, 1.0f, 0.5f, 5, 5, 0.1333f, 3.0f, 0x820c02),     // big punch, boot, horns, ladder punch
    HitRow(1.0f, 35.0f, 1.0f, 0.0f, 6, 1, 0.0667f, 5.0f, 0xc20482),     // shoulder bash
    HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0x1000000),       // wand fireball
    HitRow(1.0f, 32.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2),           // armour-7 down thrust
    HitRow(1.0f, 32.0f, 0.0f, -1.0f, 4, 2, 0.0f, 0.25f, 0x802),         // its landing wave
    HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0),               // invisishade fist
    HitRow(1.0f, 40.0f, 1.0f, 1.0f, 0, 1, 0.0f, 0.5f, 0x400),           // launch anchor
};

// Slots are addressed by index further down: ApplyMovementTuning overwrites 6 to 9 and the name
// codes multiply slot 0, so the order has to stay the same here and in the armour-4 table.
const float TolvinOstrel::kNormalMovement[kTuningCount] = {
    9.75f, 24.375f, 58.5f, 65.0f, 0.1333f, 14.0f, 29.0f, 19.0f, 0.0333f, 0.1667f, 0.0f, 29.0f, 0.0f, 32.0f,
    16.0f, 0.1f, 0.3333f, 14.0f, MovementFlagWord(1, 10)};
// Differs from the normal table in slots 1 to 4 only: 18.28125, 24.375, 32.5 and 0.2667 in place
// of 24.375, 58.5, 65 and 0.1333.
const float TolvinOstrel::kArmour4Movement[kTuningCount] = {
    9.75f, 18.28125f, 24.375f, 32.5f, 0.2667f, 14.0f, 29.0f, 19.0f, 0.0333f, 0.1667f, 0.0f, 29.0f, 0.0f, 32.0f,
    16.0f, 0.1f, 0.3333f, 14.0f, MovementFlagWord(1, 10)};

namespace {
constexpr const char* kCampfireBank = "player/TolvinOstrelCampfire.anb";
constexpr float kMagnetRadius = 11.2f;

const char* NormalBank(int32_t playerIndex) { return BodySwap::GetAnimBankPath(uint32_t(playerIndex), 0); }

// The alchemist's dream puts the armoured hero by the campfire.
const char* StartBank(int32_t playerIndex) {
    if (PlayerSave::ActiveSlot().uPlayerType == PLAYERTYPE_PLAGUE &&
        qzWorldManager::s_currentState == GAMESTATE_DREAM_SEQUENCE) {
        return kCampfireBank;
    }
    return NormalBank(playerIndex);
}

int32_t ArmourPalette(int32_t playerIndex, uint32_t armour) {
    return PlayerUtil::GetPlayerPaletteId(true, playerIndex, 0, armour);
}

// Null without a palette manager, so the hero can be built with no palette table loaded.
qzTexture* PaletteTexture(int32_t id) {
    return PaletteManager::Exists() ? PaletteManager::Get()->GetPalette(id, true) : nullptr;
}
}  // namespace

// The armour is read from the save slot for the base constructor because m_armour is not assigned
// until the body runs, after Player has been built.
TolvinOstrel::TolvinOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                           int32_t playerIndex)
    : Player("TolvinOstrel", env, spawnPoint, position, scale, StartBank(playerIndex),
             ArmourPalette(playerIndex, PlayerSave::ActiveSlot().uPlayerArmor), kNormalMovement, playerIndex) {
    m_playerType = 0;
    m_armour = static_cast<uint8_t>(PlayerSave::ActiveSlot().uPlayerArmor);
    m_moneyMagnet.m_radius = kMagnetRadius;
    SelectSubWeapon();
    SetBounceSpeeds();
    // 14 and above is reset to 0 together with the previous choice; 13 itself stays.
    if (m_subWeapon != 0 && m_subWeapon > 13) {
        m_subWeapon = 0;
        m_subWeaponPrev = 0;
    }
    // The extra animation is not added as a component, so the hero keeps ownership and the
    // destructor deletes it. A hero on the campfire bank gets none.
    if (m_pAnim && !m_pAnim->IsAnb(kCampfireBank) && m_extraAnimCount < kExtraAnimCapacity) {
        qzAnimComponent* extra = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
        extra->SetAnb(NormalBank(m_playerIndex), PaletteTexture(0));
        m_extraAnims[m_extraAnimCount++] = extra;
    }
    m_animSpeed = 1.0f;
    // Code 104 is tested last and assigns, so with both codes on the speed is 3, not 6.
    if (SessionManager::IsNameCodeOn(103)) m_animSpeed = 2.0f;
    if (SessionManager::IsNameCodeOn(104)) m_animSpeed = 3.0f;
    if (!qzEntity::IsDead()) {
        m_sideToggle = m_comboCount = 0;
        m_dashStart = qzVec3();
        m_chargedTime = m_bounceChainTimer = m_swingComboTimer = m_phaseTimer = 0.0f;
        AddComponent(&m_moneyMagnet, false);
        // Palette effects draw through the palette table; without one (tools, bare tests) the hero keeps only
        // the number of the running effect.
        if (m_pAnim && PaletteManager::Exists()) {
            const int32_t palette = ArmourPalette(m_playerIndex, m_armour);
            m_pPaletteAnim = new PaletteAnimComponent(m_pAnim, palette, PaletteAnimComponent::kMaxSlots, palette);
            AddComponent(m_pPaletteAnim, true);
        }
        // Has to follow the creation of the palette animation, which ApplyArmourPalette gives its
        // base palette and rebuilds.
        ApplyArmour();
    }
    if (env && SessionManager::Get()->m_lightWave && SessionManager::IsNameCodeOn(7) &&
        qzWorldManager::s_previousState == GAMESTATE_MENU_DEATHTALLY) {
        qzEntity::AddChild(env->GetRootEntity(), new LightWave(env));
    }
    // Unlike the animation speed, these multiply: codes 99 and 100 together make the ladder speed
    // eight times as high.
    if (SessionManager::IsNameCodeOn(99)) m_ladderSpeed *= 2.0f;
    if (SessionManager::IsNameCodeOn(100)) m_ladderSpeed *= 4.0f;
    if (BodySwap::GetVariant(uint32_t(m_playerIndex), 0) == 3) m_sparkleOffset = qzVec3(0.2f, -1.1f, 0.0f);
}

TolvinOstrel::~TolvinOstrel() {
    // The magnet is a member and must be out of the component list before its storage ends; the
    // extra animations are in no list and are deleted by hand.
    RemoveComponent(&m_moneyMagnet);
    for (int32_t i = 0; i < m_extraAnimCount; ++i) delete m_extraAnims[i];
    m_extraAnimCount = 0;
}

// The number is recorded even without a palette animation, so that StopPaletteEffect can still
// match it.
void TolvinOstrel::StartPaletteEffect(int32_t effect) {
    m_paletteEffect = effect;
    if (m_pPaletteAnim) m_pPaletteAnim->StartEffect(effect, false, -1.0f);
}

// Ends the effect only if it is the one running: a request to stop the charged glow leaves a
// different effect alone.
void TolvinOstrel::StopPaletteEffect(int32_t effect) {
    if (m_paletteEffect != effect) return;
    m_paletteEffect = -1;
    if (m_pPaletteAnim) m_pPaletteAnim->Stop();
}

bool TolvinOstrel::Playing(const char* sequence) const { return m_pAnim && m_pAnim->IsSequence(sequence); }

// States 94 and 98 are the ladder attacks StartAttack picks for armours 8 and 7. A ladder state
// added there needs to be listed here as well.
bool TolvinOstrel::IsOnLadder() const {
    const int32_t s = GetState();
    return s == kStateLadder || s == kStateLadderSlash || s == 94 || s == 98 || s == 120;
}

// 96 and 99 are the states StartDownThrust picks for armours 8 and 7. OnAttackLanded uses the
// answer to choose between the bounce and the slash's hit pause.
bool TolvinOstrel::IsBounceAttacking() const {
    const int32_t s = GetState();
    return s == kStateDownThrust || s == 96 || s == 99 || s == 108;
}

// Armours 8 and 7 test the ladder bit first and do not spend the stored charge here. The others
// test the ground first, so a grounded hero with the ladder bit set still digs or releases.
// Example: airborne, ladder bit clear and m_chargedTime at 2.0 gives the release, which zeroes the
// time and ends the glow; a ladder slash leaves the charge as it was.
void TolvinOstrel::StartAttack() {
    const bool ladder = (m_stateFlags & (1u << 20)) != 0;
    int32_t state;
    if (m_armour == 8) {
        state = ladder ? 94 : (m_speedBoost > 0.2f && IsGrounded()) ? 95 : 93;
    } else if (m_armour == 7) {
        state = ladder ? 98 : 97;
    } else if (IsGrounded()) {
        state = m_chargedTime > 0.0f ? kStateChargeSlashRelease : kStateDigSlash;
    } else {
        state = ladder ? kStateLadderSlash : m_chargedTime > 0.0f ? kStateChargeSlashRelease : kStateDigSlashAir;
    }
    if (state == kStateChargeSlashRelease) {
        m_chargedTime = 0.0f;
        StopPaletteEffect(kPaletteCharged);
    }
    // An attack restarts even when it is the current state.
    m_stateMachine.RequestState(state);
}

void TolvinOstrel::StartDownThrust() {
    RequestState(m_armour == 8 ? 96 : m_armour == 7 ? 99 : kStateDownThrust);
}

void TolvinOstrel::SelectSubWeapon() {
    // Each player's own saved relic: the slot's for player 0, the co-op record's for the others.
    const int32_t saved = PlayerUtil::GetPlayerSubWeapon(m_playerIndex);
    const uint32_t owned = PlayerSave::ActiveSlot().uSubWeaponCollected;
    // Saved 5 with an owned mask of 0x02 fails on bit 5 and passes on bit 1, so id ends as 1; with
    // a mask of 0 it ends as 0. The range test stands before the shift, which keeps the bit index
    // between 1 and 12.
    int32_t id = saved;
    // A relic not owned or out of range gives way to relic 1 when owned; saving it below replaces the old one in
    // the player's own record.
    if (saved < 1 || saved > 12 || !((owned >> saved) & 1u)) id = (owned >> 1) & 1u ? 1 : 0;
    QZ_ASSERT_TEXT(id < kSubWeaponCount, "m_subWeaponType < kSubWeaponCount");
    SetSubWeapon(id, false, false, true);
}

// Starts from constants on each call, so the factors do not pile up. Code 96 multiplies whatever
// code 95 left: the first speed is 61.42 with 96 alone and about 81.69 with both. PogoBounce reads
// slot 0 for its largest bounce, 1 for the middle one and 2 for the smallest.
void TolvinOstrel::SetBounceSpeeds() {
    m_bounceSpeeds[0] = 37.0f;
    m_bounceSpeeds[1] = 24.0f;
    m_bounceSpeeds[2] = 12.0f;
    if (SessionManager::IsNameCodeOn(95)) {
        m_bounceSpeeds[0] = 49.21f;
        m_bounceSpeeds[1] = 31.92f;
        m_bounceSpeeds[2] = 15.96f;
    }
    if (SessionManager::IsNameCodeOn(96)) {
        for (float& speed : m_bounceSpeeds) speed *= 1.66f;
    }
}

void TolvinOstrel::LoadBaseMovement() {
    m_altTuning = 0;
    m_gravity = -96.0f;
    SetGravityY(m_gravity);
    m_reducedKnockback = 0;
    m_pitRespawnAllowed = 0;
    SetBounceSpeeds();
    // Replaces the whole table, so no slot keeps a value from ApplyMovementTuning. The length
    // comes from the member, so both source tables must be at least that long.
    std::memcpy(m_tuning, m_armour == 4 ? kArmour4Movement : kNormalMovement, sizeof m_tuning);
    if (m_armour == 4) m_hurtShort = 1;
}

// Goes through LoadBaseMovement first so that repeated calls give the same result: without name
// codes the first bounce speed is 37 * 0.55 = 20.35 each time instead of shrinking. Slots outside
// 6 to 9 keep the current armour's numbers.
void TolvinOstrel::ApplyMovementTuning() {
    LoadBaseMovement();
    m_altTuning = 1;
    m_tuning[6] = 20.0f;
    m_tuning[7] = 14.0f;
    m_tuning[8] = 1.0f / 60.0f;
    m_tuning[9] = 2.0f / 3.0f;
    m_hurtShort = 1;
    m_gravity = -40.0f;
    SetGravityY(m_gravity);
    for (float& s : m_bounceSpeeds) s *= 0.55f;
    m_reducedKnockback = 1;
    m_pitRespawnAllowed = 1;
}

// Expects the new armour in m_armour already. The per-armour switches and the movement table are
// reset before the switch statement sets the exceptions, so that one armour's flags do not outlive
// it. The magic maximum is worked out first because armour 2 adds to it.
void TolvinOstrel::ApplyArmour() {
    tqEnv* env = GetGameEnv();
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    // Under modifier 168 a hero that has not entered any state yet keeps its magic maximum.
    const bool keepMax = SessionManager::IsNameCodeOn(168) && m_stateMachine.m_prevState == -1;
    if ((!env || env->m_mode != 3) && !keepMax) {
        // Widened first: a huge saved upgrade count must reach the cap, not wrap below it.
        const uint64_t max = (uint64_t{slot.uPlayerMagicUpgrade} + 3u) * 10u;
        // Four upgrades give (4 + 3) * 10 = 70; from 23 upgrades on the result stays at 255.
        // Current magic is only lowered to fit here, not refilled.
        m_maxMagic = static_cast<uint8_t>(max > 255u ? 255u : max);
        if (m_magic > m_maxMagic) m_magic = m_maxMagic;
    }
    m_hurtShort = 0;
    m_reducedMoneyLoss = 0;
    m_dashEnabled = 0;
    std::memcpy(m_tuning, kNormalMovement, sizeof m_tuning);
    m_upgrades = slot.uPlayerUpgrades;
    StopPaletteEffect(kPaletteCharged);
    ApplyArmourPalette(ArmourPalette(m_playerIndex, m_armour));
    switch (m_armour) {
        case 2: {
            // A maximum of 70 becomes 120 and the magic is filled to it. The sum is capped before
            // it is narrowed to a byte, so 250 ends at 255 and does not wrap to 44.
            const uint32_t max = m_maxMagic + 50u;
            m_maxMagic = static_cast<uint8_t>(max > 255u ? 255u : max);
            m_magic = m_maxMagic;
            break;
        }
        case 4:
            std::memcpy(m_tuning, kArmour4Movement, sizeof m_tuning);
            m_hurtShort = 1;
            break;
        case 6: m_reducedMoneyLoss = 1; break;
        case 8:
            m_dashEnabled = 1;
            // With no upgrades, UpdateChargeHandle returns before it looks for a finished charge.
            m_upgrades = 0;
            break;
        case 7: m_upgrades = 0; break;
        default: break;
    }
    // Placed after the switch because armour 4 copies a whole table over slot 0. Both codes
    // multiply: 9.75 * 1.5 * 3 = 43.875.
    if (SessionManager::IsNameCodeOn(97)) m_tuning[0] *= 1.5f;
    if (SessionManager::IsNameCodeOn(98)) m_tuning[0] *= 3.0f;
    if (SessionManager::IsNameCodeOn(139)) m_dashEnabled = 1;
    // Comes last so that mode 5 overrides both the upgrades and the bonus of armour 2.
    if (env && env->m_mode == 5) m_magic = m_maxMagic = 30;
}

void TolvinOstrel::EndIdleDown() {
    m_idleDownActive = 0;
    m_idleTime = 0.0f;
    if (m_armour == 8) ReloadNormalBank();
    m_sound.StopByKey(0x68, false);
}

// Clears the number directly instead of calling StopPaletteEffect, which would need to know the
// running effect. The armour palette is checked after the animation has stopped, so the armour's
// colours are what remains on the sprite.
void TolvinOstrel::ClearActiveEffects() {
    m_phaseTimer = 0.0f;
    m_paletteEffect = -1;
    if (m_pPaletteAnim) m_pPaletteAnim->Stop();
    RefreshArmourPalette();
    DestroyShadow();
}

void TolvinOstrel::UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) {
    Player::UpdateScreenTransition(dt, active, from, to, t);
    if (m_pShadow) m_pShadow->Update(dt);
    UpdateChargeHandle(dt);
    if (m_pPaletteAnim) m_pPaletteAnim->Update(dt);
    if (m_pEarthRazerFx) m_pEarthRazerFx->SetPosition(GetPosition());
    // State 116 is cut short by a transition and turns into a fall.
    if (GetState() == 116) RequestState(kStateFall);
}

void TolvinOstrel::AddMoney(uint32_t amount, bool showPopup, bool reclaimed, bool playCounterSound, bool noStats) {
    // The phased total lives in the save record, so it can build up over several phases. Exactly
    // 2000 is not enough for the achievement; it takes 2001. The money itself still goes to Player
    // below, phased or not.
    if (m_phaseTimer != 0.0f && IsOverPhaseGround() && SaveManager::Exists()) {
        uint32_t& phased = SaveSlotFields::PhaseMoney(SaveManager::Get()->GetActiveRecord());
        phased += amount;
        if (phased > 2000 && qzNotificationQueue::Exists()) qzNotificationQueue::Get()->UnlockAchievement(21, 0.0f);
    }
    Player::AddMoney(amount, showPopup, reclaimed, playCounterSound, noStats);
}

// Money counts as phased only above something the phase passes through: the body touches category 0x80, or
// it lies within 4.8 units below.
bool TolvinOstrel::IsOverPhaseGround() const {
    if (!m_pPhysics) return false;
    if (m_pPhysics->m_touchedCategories & kPhaseCategory) return true;
    tqEnv* env = GetGameEnv();
    if (!env || !env->m_physicsWorld) return false;
    const qzVec3 from = GetPosition();
    return env->m_physicsWorld->RayCastAny(from, qzVec3(from.x, from.y - 4.8f, from.z), kPhaseCategory);
}

void TolvinOstrel::UpdateRunInput() {
    m_burstJetActive = 0;
    m_throwAirCount = 0;
    m_throwAirTimer = 0.0f;
    Player::UpdateRunInput();
}

void TolvinOstrel::OnDamaged(HitInfo& hit) {
    // Read before the base call, so the test below asks about hurt time left from an earlier hit
    // and not about this one.
    const bool hurtRunning = m_hurtTimer > 0.0f;
    Player::OnDamaged(hit);
    if (m_armour != 4 || hurtRunning) return;
    // Replaces whatever velocity the base class left: 2 against the facing direction and 20
    // upwards, for armour 4 only.
    const qzVec3 v(ApplyFacing(-2.0f), 20.0f, 0.0f);
    SetVelocity(v);
    m_knockVelocity = v;
}

// The first matching test wins: the armoured punches repel, then states 105 and 106 block, then an
// attack kind other than 4 does ordinary damage. State 106 blocks only during its first twelfth of
// a second, which is five frames at 60 per second.
uint32_t TolvinOstrel::GetHitTypeFor(const HitInfo& hit) {
    const int32_t s = GetState();
    if ((s == 93 || s == 95) && (Playing("bigPunch") || Playing("bigBoot") || Playing("ramHorns"))) return kHitRepelled;
    if (s == 105 || (s == 106 && GetTimeInState() < 1.0f / 12.0f)) return kHitBlocked;
    if (hit.desc.attackKind != 4) return kHitDamage;
    if (hit.playerIndex >= 0 && m_hurtTimer > 0.0f && m_phaseTimer > 0.0f) return 0;
    // PogoBounce answers bit 0x40, given here to a hit by a player, with its largest bounce, and
    // bit 0x20 with the middle one.
    return hit.playerIndex < 0 ? 0x21u : 0x41u;
}

void TolvinOstrel::AdjustDamage(HitInfo& hit) {
    Player::AdjustDamage(hit);
    // Tested after the base class has adjusted the hit, so a hit brought down to zero stays
    // harmless and is not raised to one.
    if (m_armour == 2 && hit.desc.damage > 0.0f) hit.desc.damage += 1.0f;
}

void TolvinOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // Taken once at entry: a state requested further down does not change what the later tests in
    // this method see. The recoil step stays last because it scales whatever strength is stored by
    // then.
    const int32_t state = GetState();
    const HitInfo& attack = m_combat.GetAttackHitInfo();
    // 1. Landed and blocked marks (every state enter clears them).
    if (flags & kHitDamage) m_hitLanded = (flags & kHitLethal) ? 0 : 1;
    if (flags & kHitBlocked) m_hitBlocked = 1;
    // 2. Relic kills.
    if ((flags & kHitLethal) && !(flags & 0x80)) CountRelicKill(victim);
    // 3. Impact sound, once per frame.
    if (!m_landedSoundPlayed) {
        int32_t sound = 0;
        if (state == 93 && (Playing("bigPunch") || Playing("bigBoot"))) sound = 0x259;
        else if (state == 95) sound = Playing("ramHorns") ? 0x259 : 0x25a;
        else if (state == 96) sound = 0x25a;
        // Zero means no sound for this state and sequence, and leaves the once-per-frame mark
        // unset for a later hit.
        if (sound) {
            PlaySound(sound);
            m_landedSoundPlayed = 1;
        }
    }
    // 4 and 5. The pogo bounce, or the slash's hit pause.
    if (IsBounceAttacking()) {
        if (!(flags & kHitRepelled) && !m_combat.IsStunned()) PogoBounce(flags);
    } else {
        if (state == kStateDigSlash) {
            // A stun time of 0 sets the jump flag at once. Any other value holds the slash: with
            // 0.1 the frame time goes back by 0.1, the run speed drops to zero and the jump flag
            // is cleared.
            const float stun = attack.desc.stunTime;
            if (stun == 0.0f) {
                m_stateFlags |= kStateFlagJump;
            } else {
                if (m_pAnim) m_pAnim->m_frameTime -= stun;  // the frame stays up that much longer
                m_runSpeed = 0.0f;
                m_slashFrozen = 1;
                m_stateFlags &= ~kStateFlagJump;
            }
        }
        if ((state == 79 || state == 116) && (flags & (0x4 | 0x8))) m_stateMachine.RequestState(80);
    }
    // 6. Where the struck object stands.
    qzEntity* struck = victim ? dynamic_cast<qzEntity*>(victim->GetOwner()) : nullptr;
    // A missing victim, or an owner that is not a qzEntity, gives null, so bit 0x80 alone does not
    // store a new dash start.
    if ((flags & 0x80) && struck) {
        m_dashStart = struck->GetPosition();
        m_hitObject = 1;
    } else {
        m_hitNoObject = 1;
    }
    // 7.
    Player::OnAttackLanded(victim, flags);
    // 8. The tolvin drop stops dead on what it strikes.
    const bool plainDamage = (flags & kHitDamage) && !(flags & (0x10 | 0x20 | 0x40));
    // Damage that comes with 0x10, 0x20 or 0x40 is not plain, so such a hit still stops the drop.
    // Only the body's gravity is zeroed; the hero's own m_gravity keeps the number that
    // StartDownThrustMotion passes to SetGravityY.
    if ((attack.desc.flags & 0x800000) && !(flags & 0x8000) && !plainDamage) {
        const float stun = attack.desc.stunTime;
        if (m_pAnim) m_pAnim->m_frameTime += stun;
        m_combat.SetStunTime(stun);
        if (m_pPhysics) m_pPhysics->m_gravity = qzVec3();
    }
    // 9. The hero's own recoil.
    ScaleRecoil(flags);
}

// A kill while phasing marks relic 2 in whatever state it happens; the state branches after it
// exclude each other. Horn and dagger kills need bit 0x2 in the victim's defence mask, state 81
// does not. The equality tests fire on the kill that reaches 5 or 3 and not on those after it.
void TolvinOstrel::CountRelicKill(CombatCore* victim) {
    const int32_t state = GetState();
    if (m_phaseTimer != 0.0f) MarkRelicUsed(2);
    const bool counted = victim && (victim->GetDefenseMask() & 0x2);
    auto unlock = [](uint32_t achievement) {
        if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->UnlockAchievement(achievement, 0.0f);
    };
    if (state == 89 && counted) {
        ++m_hornKills;
        MarkRelicUsed(7);
        if (m_hornKills == 5) unlock(27);
    } else if (state == 79 && counted) {
        ++m_daggerKills;
        MarkRelicUsed(8);
        if (m_daggerKills == 3) unlock(26);
    } else if (state == 81) {
        MarkRelicUsed(3);
    }
}

// The flags are ranked by the order of the tests: 0x40, then the drop of state 96, then 0x10, then
// 0x20 or 0x2. A hit with both 0x40 and 0x10 therefore rises at 37, not 12, when no name code is
// on. If no test matches, the velocity stays, though the air jumps have already been given back.
void TolvinOstrel::PogoBounce(uint32_t flags) {
    m_airJumps = 0;
    // While the hold-off runs, further contacts still bounce but do not advance the chain. For
    // armour 3 the second counted bounce grants the charge and starts the chain again from 0.
    if (m_bounceChainTimer <= 0.0f) {
        ++m_bounceChain;
        m_bounceChainTimer = kBounceHoldOff;
        if (m_armour == 3 && m_bounceChain >= 2) {
            m_bounceChain = 0;
            StartPaletteEffect(kPaletteCharged);
            // Asked before the time is refilled: a hero that is already charged gets the full
            // duration again without a second sound.
            if (m_chargedTime <= 0.0f) PlaySound(0x147);
            m_chargedTime = kChargedDuration;
        }
    }
    m_stateFlags &= ~kStateFlagJumpHold;
    const float big = m_bounceSpeeds[0];
    if (flags & 0x40) {
        SetVelocity(qzVec3(0.0f, big, 0.0f));
        // With a big speed of 37 the sideways push is 18.5 for a third of a second and the rise
        // falls to 33.3. If both bits are set, 0x800 wins and the push is negative.
        if (flags & (0x800 | 0x1000)) {
            const float push = (flags & 0x800) ? -0.5f * big : 0.5f * big;
            m_externalVelocity.m_startVelocity.x = push;
            m_externalVelocity.m_timeLeft.x = 1.0f / 3.0f;
            m_externalVelocity.m_duration.x = 1.0f / 3.0f;
            SetVelocity(qzVec3(0.0f, 0.9f * big, 0.0f));
        }
        PlaySound(0x136);
    } else if (GetState() == 96 && (flags & 0x80) && (flags & 0x1) && (flags & 0x20)) {
        SetVelocity(qzVec3(0.0f, -12.0f, 0.0f));  // the drop goes on through the target
    } else if (flags & 0x10) {
        SetVelocity(qzVec3(0.0f, m_bounceSpeeds[2], 0.0f));
        PlaySound(0x136);
    } else if (flags & (0x20 | 0x2)) {
        SetVelocity(qzVec3(0.0f, m_bounceSpeeds[1], 0.0f));
        PlaySound(0x136);
    }
    if (GetState() == 96 && (flags & 0x8000)) m_stateMachine.RequestState(kStateDownThrust);
}

// Only the first matching branch applies, so armour 4 with bit 14 set is scaled by 0.6, not by
// 0.75 or by both. For armour 7 in state 97 a strength of 10 becomes 13 on a third swing that
// connects without killing, 8.5 on other blocked hits and 5.5 otherwise.
void TolvinOstrel::ScaleRecoil(uint32_t flags) {
    const float strength = m_knockback.m_velocity;
    const bool lethal = (flags & kHitLethal) != 0;
    const bool bit14 = (m_stateFlags & (1u << 14)) != 0;
    if (m_armour == 8 && bit14 && lethal) {
        m_knockback.SetVelocity((flags & kHitBlocked) ? 0.0f : strength * 0.5f);
    } else if (m_armour == 7 && GetState() == 97) {
        float scale = 0.55f;
        if (!lethal && (flags & (kHitDamage | kHitBlocked)) && Playing("swing3")) scale = 1.3f;
        else if (flags & kHitBlocked) scale = 0.85f;
        m_knockback.SetVelocity(strength * scale);
    } else if (bit14 && strength != 0.0f) {
        m_knockback.SetVelocity(strength * 0.6f);
    } else if (m_armour == 4 && strength != 0.0f) {
        m_knockback.SetVelocity(strength * 0.75f);
    }
}

// A stored charge only counts down here, and the method returns before it looks for a new one. A
// new charge is announced while m_chargeHeld is still below kChargeTime and m_chargeTimer has
// reached it, so the two timers must lie on either side of the threshold.
void TolvinOstrel::UpdateChargeHandle(float dt) {
    if (m_chargedTime > 0.0f) {
        m_chargedTime = DecayTowardZero(m_chargedTime, dt);
        // The armour decides which effect number is stopped; StopPaletteEffect ignores it if
        // another effect has taken over.
        if (m_chargedTime <= 0.0f) StopPaletteEffect(m_armour == 7 ? kPaletteArmour7Charge : kPaletteCharged);
        return;
    }
    if (!(m_upgrades & 1u)) return;
    const int32_t s = GetState();
    const bool charging = s == kStateChargeSlashHold ||
                          ((s == kStateFall || s == kStateJump || s == kStateJumpResume) && m_chargeHolding);
    if (charging && m_chargeHeld < kChargeTime && kChargeTime <= m_chargeTimer) {
        PlaySound(0x147);
        StartPaletteEffect(kPaletteCharged);
    }
}

float TolvinOstrel::DecayTowardZero(float value, float dt) {
    if (value > 0.0f) return value - dt > 0.0f ? value - dt : 0.0f;
    if (value < 0.0f) return value + dt < 0.0f ? value + dt : 0.0f;
    return 0.0f;
}

void TolvinOstrel::SetSpritePalette(int32_t paletteId) {
    // Kept even when there is no sprite or palette table to colour, because RefreshArmourPalette
    // then compares against this number.
    m_paletteId = paletteId;
    if (!m_pAnim || !PaletteManager::Exists()) return;
    m_pAnim->m_sprite.m_palette = PaletteManager::Get()->GetPalette(paletteId, true);
}

void TolvinOstrel::RefreshArmourPalette() {
    const int32_t id = ArmourPalette(m_playerIndex, m_armour);
    // Compared with what the sprite shows: a bank reload gives the sprite the bank's own palette back.
    const bool differs = m_pAnim && PaletteManager::Exists() ? m_pAnim->m_sprite.m_palette != PaletteTexture(id)
                                                             : id != m_paletteId;
    if (differs) ApplyArmourPalette(id);
}

// The palette onto the sprite and as the palette animation's base, its frames rebuilt; the controller's light
// takes the new colour.
void TolvinOstrel::ApplyArmourPalette(int32_t id) {
    SetSpritePalette(id);
    if (m_pPaletteAnim) {
        m_pPaletteAnim->m_basePalette = id;
        m_pPaletteAnim->Refresh();
    }
    // The lights belong to the input system; tools build heroes without one.
    if (GetGameEnv() && qzInput::Exists()) UpdateControllerLight();
}

// Dashing lets any armour in; otherwise only armour 5 passes. Both timers are set anew rather than
// topped up, so a long frame yields one burst or one turn, not several. The spin moves a quarter
// turn every fifteenth of a second, a full circle in four steps or about 0.27 seconds.
void TolvinOstrel::UpdateArmourEffect(float dt) {
    if (m_armour != 5 && !m_dashing) return;
    if (m_flipStyle != 0 || m_dashing) {
        m_armourTrailTimer -= dt;
        if (m_armourTrailTimer <= 0.0f) {
            m_armourTrailTimer = 0.05f;
            if (GetGameEnv()) {
                Debris::SpawnSparkles(GetGameEnv(), GetPosition() + m_sparkleOffset, IsFacingLeft() ? 0.0f : 3.1415927f,
                                      0.0f, 0.0f);
            }
        }
    }
    if (m_flipStyle == 4 && Playing("flip4") && m_pAnim) {
        m_armourSpinTimer -= dt;
        if (m_armourSpinTimer <= 0.0f) {
            m_armourSpinTimer = 1.0f / 15.0f;
            m_pAnim->m_rotation += IsFacingLeft() ? 1.5707964f : -1.5707964f;
        }
    }
}

void TolvinOstrel::SpawnSparkleCross() {
    if (GetGameEnv()) Debris::SpawnSparkleCross(GetGameEnv(), GetPosition(), 0.0f, 0.0f, nullptr, false);
}

void TolvinOstrel::StartDownThrustMotion() {
    SetGravityY(m_gravity);
    m_runSpeed = 0.0f;
}

void TolvinOstrel::DestroyShadow() {
    // The shadow is one of the hero's components, not an entity of its own.
    if (m_pShadow) {
        // Taken out of the component list before the delete, so the list does not hold a dangling
        // pointer.
        RemoveComponent(m_pShadow);
        delete m_pShadow;
    }
    m_pShadow = nullptr;
    m_shadowTimer = 0.0f;
}

// Searches anew on each call, so no stored pointer can outlive the partner. The first match is
// kept and later children are passed over; null means that none is there.
qzEntity* TolvinOstrel::FindHeldPartner() const {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return nullptr;
    qzEntity* found = nullptr;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
        if (!found && e->m_objectType == OBJECTTYPE_SHIELD_OSTREL_GIGA) found = e;
    });
    return found;
}

namespace {
// Carry-mode sequence swaps: the sequence a state plays, and the one carrying arms-up plays instead.
struct CarrySwap {
    const char* from;
    const char* reachUp;
    const char* caught;
};
// The reaching and caught columns differ only for the jump and the fall. No replacement appears in
// the first column, so a swapped sequence is not swapped again until a state plays its own one.
constexpr CarrySwap kCarrySwaps[] = {
    {"inchOut", "inchOutLookUp", "inchOutLookUp"},
    {"idle", "idleLookUp", "idleLookUp"},
    {"runLoop", "runReachUp", "runReachUp"},
    {"jumpRise", "jumpRiseReachUp", "jumpRiseCatchShieldOstrel"},
    {"fall", "jumpFallReachUp", "jumpFallCatchShieldOstrel"},
};
// Keeps bits 0 to 3, 15 and 16. The rest are cleared while the arms are up, among them bit 20,
// which StartAttack reads as the ladder, and bit 14, which ScaleRecoil tests.
constexpr uint32_t kCarryKeptFlags = 0x1800f;

// A caught partner rides with the hero: nothing of its own moves it.
void StopBody(qzEntity* entity) {
    auto* body = dynamic_cast<qzPhysicsComponent*>(entity->m_physics);
    if (!body) return;
    // The qualified name calls the base version even if the body overrides it; a character body is
    // then stopped through its own SetVelocity as well.
    body->qzPhysicsComponent::SetVelocity(qzVec3());
    body->ClearExtraVelocity();
    if (qzPhysicsCharacter* character = body->AsCharacter()) character->SetVelocity(0.0f, 0.0f, 0.0f);
}
constexpr int32_t kStateCarryScene = 67;
constexpr int32_t kStateHoldingPartner = 36;
}  // namespace

// The previous values are stored as soon as a change has been detected, so each change requests a
// state once and not on every update. The early return comes before that, so a change made during
// state 67 is noticed after it ends.
void TolvinOstrel::UpdateCarryAnimation() {
    if (!m_carryMode || GetState() == kStateCarryScene || !m_pAnim) return;
    const bool changed =
        m_reachUp != m_prevReachUp || m_carryMode != m_prevCarryMode || m_partnerCaught != m_prevPartnerCaught;
    m_prevReachUp = m_reachUp;
    m_prevCarryMode = m_carryMode;
    m_prevPartnerCaught = m_partnerCaught;
    const bool armsUp = m_reachUp || m_partnerCaught;
    if (changed && armsUp) {
        // A vertical speed of exactly 0 in the air counts as falling.
        if (!IsGrounded()) RequestState(GetVelocity().y > 0.0f ? kStateJump : kStateFall);
        else RequestState(kStateIdle);
    }
    if (!armsUp) return;
    m_stateFlags &= kCarryKeptFlags;
    for (const CarrySwap& swap : kCarrySwaps) {
        if (m_pAnim->IsSequence(swap.from)) {
            PlayAnim(m_partnerCaught ? swap.caught : swap.reachUp, -1, 1.0f, false);
            break;
        }
    }
    if (!m_partnerCaught) return;
    qzEntity* partner = FindHeldPartner();
    if (!IsGrounded()) {
        if (partner) {
            if (qzAnimComponent* anim = partner->FindComponent<qzAnimComponent>()) {
                anim->Play(GetVelocity().y > 0.0f ? "caughtRise" : "caughtFall", -1, 1.0f, false);
            }
            // Repeated on each airborne update, because the partner's body may pick up speed in
            // between.
            StopBody(partner);
        }
    } else if (GetState() != kStateHoldingPartner) {
        // The state test above makes this a single step on landing: once the hero is in state 36,
        // neither animation is started again from here.
        PlayAnim("holdingShieldOstrel1", -1, 1.0f, false);
        if (partner) {
            if (qzAnimComponent* anim = partner->FindComponent<qzAnimComponent>()) anim->Play("fallSitUp1", 1, 1.0f, true);
        }
        RequestState(kStateHoldingPartner);
    }
}
