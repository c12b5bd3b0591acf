/*
 * Implements a playable hero on top of Player, whose abilities follow the card levels held by the
 * session. Those levels are read again whenever they are needed, so a change shows without
 * rebuilding the hero. UpdateControl applies them to health and movement before the base update
 * runs, and PostUpdate shows the charge state through two palette components afterwards. Attacks,
 * bottles and rescues only choose and request a state; the base class is handed the rest. The card
 * shimmer and the charge glow share the hit palette, with m_cardShimmer deciding which has it.
 */
#include "heroes/KingOstrel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "combat/AfterImage.h"
#include "combat/HitInfo.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/ConsoleCommand.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzConsole.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace {
const qzVec3 kKingSensorExtents(0.78f, 0.9f, 1.0f);  // the heroes' shared hazard box
constexpr uint32_t kKingSensorMask = 0x20;           // pits
constexpr float kKingSensorOffset = 0.5f;
constexpr int32_t kPaletteFrames = 8;
constexpr uint8_t kHitPaletteColour = 8, kChargePaletteColour = 5;
constexpr int32_t kEffectNotReady = 16, kEffectCharged = 17, kEffectChargedStrong = 18;
constexpr int32_t kEffectShimmer = 25;  // + 1 where a board may be played
constexpr int32_t kShimmerPalette = 455;
constexpr float kMagnetPulse = 1.0f / 30.0f;
constexpr uint8_t kChargeBlockedBit = 0x8;
constexpr int32_t kSoundBottleDenied = 316, kSoundBottleBought = 383;
constexpr float kSaverHopX = 3.5f, kSaverHopY = 20.0f;
const uint8_t kKingColour[4] = {252, 184, 0, 255};
// Max health by the health level 0 to 4.
constexpr float kMaxHealthByLevel[5] = {8.0f, 12.0f, 14.0f, 16.0f, 20.0f};
constexpr int32_t kMaxAbilityLevel = 4;
const char* const kCategoryNames[KingOstrel::kFancy + 1] = {"health", "scepter", "spin", "bash",
                                                            "juice",  "safety",  "fancy"};

// The context is the hero pointer given at registration, which is why the destructor has to
// withdraw the command.
void SetAbilityCommandHandler(void* context, const qzConsoleArgs& args) {
    static_cast<KingOstrel*>(context)->SetAbilityCommand(args);
}

// The finished tween every member tween starts as.
qzTween FinishedTween() {
    qzTween tween;
    // Time equals duration, so a tween that was never started reads as already over.
    tween.m_t = 1.0f;
    tween.m_change = 1.0f;
    tween.m_duration = 1.0f;
    return tween;
}

// Stops the palette only if it is showing this very effect, so callers can name effects that may
// not be running without cutting off another one.
void StopEffect(PaletteAnimComponent* palette, int32_t effect) {
    if (palette && palette->GetEffectId() == effect) palette->Stop();
}
// Leaves an effect that is already showing alone. The callers run every frame and would otherwise
// restart it each time.
void StartEffect(PaletteAnimComponent* palette, int32_t effect) {
    if (palette && palette->GetEffectId() != effect) palette->StartEffect(effect, false, -1.0f);
}
}  // namespace

// Maps an ability id to a category and the level it needs. The ids do not follow the category
// order (health starts at 181, bash at 173), so they are looked up, not calculated.
const KingOstrel::AbilityRow KingOstrel::kKingAbilityTable[30] = {
    {181, kHealth, 1},  {182, kHealth, 2},  {183, kHealth, 3},  {184, kHealth, 4},  {189, kScepter, 1},
    {190, kScepter, 2}, {191, kScepter, 3}, {192, kScepter, 4}, {193, kSpin, 1},    {194, kSpin, 2},
    {195, kSpin, 3},    {196, kSpin, 4},    {173, kBash, 1},    {174, kBash, 2},    {175, kBash, 3},
    {176, kBash, 4},    {177, kJuice, 1},   {178, kJuice, 2},   {179, kJuice, 3},   {180, kJuice, 4},
    {185, kSafety, 1},  {186, kSafety, 2},  {187, kSafety, 3},  {188, kSafety, 4},  {197, kFancy, 1},
    {198, kFancy, 2},   {199, kFancy, 3},   {200, kFancy, 4},   {201, kFancy, 5},   {202, kFancy, 6}};

// Also the baseline for UpdateControl, which copies entries 2 to 4 back from here when the safety
// ability is absent. Changing the order of entries means changing the indexes there and in
// ApplyMovementTuning.
const float KingOstrel::kKingMovementTuning[kTuningCount] = {
    9.5f,  28.5f, 71.25f, 63.333336f, 0.13333334f, 14.0f, 24.0f, 19.0f, 0.033333335f, 0.13333334f,
    0.0f,  19.0f, 0.0f,   32.0f,      16.0f,       0.1f,  0.33333334f, 17.0f, MovementFlagWord(1, 10)};

// damage, knockback, direction, hit type, attack kind, stun, re-hit, flags.
const HitDesc KingOstrel::kKingSwingHit = HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 0x21, 0.13333334f, 1.0f, 0x80);
const HitDesc KingOstrel::kKingBashHit = HitRow(1.0f, 35.0f, 1.0f, 1.0f, 0, 0x22, 0.13333334f, 0.3f, 0x20000);
// The same as the first bash row except for the damage, 2 instead of 1.
const HitDesc KingOstrel::kKingBashHit2 = HitRow(2.0f, 35.0f, 1.0f, 1.0f, 0, 0x22, 0.13333334f, 0.3f, 0x20000);
const HitDesc KingOstrel::kKingSpinHit = HitRow(1.0f, 48.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2002);
const HitDesc KingOstrel::kKingBeamHit = HitRow(1.0f, 30.0f, 0.5f, 0.5f, 9, 2, 0.0f, 1.0f, 0);
const HitDesc KingOstrel::kKingShockwaveHit = HitRow(1.0f, 30.0f, 0.5f, 0.5f, 0, 2, 0.0f, 0.25f, 0);
const HitDesc KingOstrel::kKingRapidHit = HitRow(1.0f, 30.0f, 0.5f, 0.5f, 0, 1, 0.0f, 1.0f, 0x100100);

KingOstrel::KingOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                       int32_t playerIndex)
    : Player("KingOstrel", env, spawnPoint, position, scale, BankPath(playerIndex), kBasePalette, kKingMovementTuning,
             playerIndex) {
    // Step 2.
    m_bashTween = m_spinTween = m_liftTween = FinishedTween();
    m_pickupMagnet.m_pOwner = this;
    // Step 3.
    m_playerType = PLAYERTYPE_KING;
    m_subWeapon = kSubWeapon;
    // With the code on, the weapon is cleared and the saved bottle count is left untouched.
    if (NameCode(kCodeNoSubWeapon)) {
        m_subWeapon = 0;
    } else if (SaveManager::Exists()) {
        // The bottles are refilled with every stage the hero enters.
        SaveManager::Get()->GetActiveRecord().uPlayerPotion = kBottlesAtStart;
    }
    // The steps below need env's physics world. A hero that stops here gets no sensor, palettes,
    // after-image or console command.
    if (qzEntity::IsDead() || !env) return;

    // Step 4: the hazard sensor, which meets only pits.
    m_pSecondaryBody = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, kKingSensorExtents, this);
    m_pSecondaryBody->SetFilter(0, kKingSensorMask);
    m_pSecondaryBody->m_pContactListener = this;
    m_secondaryBodyOffset = kKingSensorOffset;
    AddComponent(m_pSecondaryBody, true);
    // If no body is attached yet, the sensor takes that place and is moved to the hero.
    if (!m_physics) {
        AttachPhysics(m_pSecondaryBody);
        m_pSecondaryBody->SetPosition(GetPosition());
    }

    // Steps 5 and 6. Palette effects draw through the palette table; without one the hero keeps its palette id.
    // Both members are used without a test later on: a failed allocation stops here, naming the member.
    if (m_pAnim && PaletteManager::Exists()) {
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PLAYERTYPE_KING, m_armour);
        m_hitPalette = new (std::nothrow) PaletteAnimComponent(m_pAnim, palette, kPaletteFrames, kBasePalette);
        QZ_ASSERT_TEXT(m_hitPalette, "m_hitPalette", "KingOstrel: the hit palette component could not be made");
        m_chargePalette = new (std::nothrow) PaletteAnimComponent(m_pAnim, palette, kPaletteFrames, kBasePalette);
        QZ_ASSERT_TEXT(m_chargePalette, "m_chargePalette", "KingOstrel: the charge palette component could not be made");
        // Each component replaces a different palette entry, so the two effects can show on one
        // sprite together.
        m_hitPalette->m_replacedEntry = kHitPaletteColour;
        m_chargePalette->m_replacedEntry = kChargePaletteColour;
        AddComponent(m_hitPalette, true);
        AddComponent(m_chargePalette, true);
        m_hitPalette->StartEffect(kEffectNotReady, false, -1.0f);
    }
    if (m_pAnim) {
        m_pAfterImage = new (std::nothrow) AfterImage(m_pAnim, BankPath(m_playerIndex), "shoulderBash");
        QZ_ASSERT_TEXT(m_pAfterImage, "m_pAfterImage", "KingOstrel: the bash after-image could not be made");
        if (PaletteManager::Exists()) {
            // If the palette cannot be found, the after-image simply keeps the one it has.
            if (qzTexture* palette = PaletteManager::Get()->GetPalette(kAfterImagePalette, false)) {
                m_pAfterImage->SetPalette(palette);
            }
        }
        m_pAfterImage->Enable(false);
        AddComponent(m_pAfterImage, true);
    }

    // Step 7.
    m_pickupMagnet.m_radius = kMagnetRadius;
    AddComponent(&m_pickupMagnet, false);
    // Has to come before health is filled, since the fill copies the maximum: at health level 2
    // the hero starts with 14.
    UpdateMaxHealth();
    m_combat.m_health = m_combat.m_maxHealth;

    // Step 8.
    if (m_playerIndex == 0) ConsoleCommand::Register(kCommandName, this, SetAbilityCommandHandler);
}

// The command holds a pointer to this hero and must not outlive it. Removal is by owner, so it can
// be called for heroes that never registered. The magnet is a member and is unlisted before it is
// destroyed.
KingOstrel::~KingOstrel() {
    ConsoleCommand::RemoveOwned(kCommandName, this);
    RemoveComponent(&m_pickupMagnet);
}

bool KingOstrel::NameCode(uint32_t code) { return SessionManager::IsNameCodeOn(code); }

const char* KingOstrel::BankPath(int32_t playerIndex) {
    return BodySwap::GetAnimBankPath(uint32_t(playerIndex), kBankRow);
}

// ---- Card abilities ----

int32_t KingOstrel::Level(int32_t category) {
    // A crown can sum past the top level or below none.
    const int32_t level = SessionManager::Exists() ? SessionManager::Get()->CardAbilityLevel(category) : 0;
    // A sum of 6 counts as 4 and -1 as 0; without a session the level is 0. UpdateMaxHealth relies
    // on this range to index its five-entry table.
    return std::clamp(level, 0, kMaxAbilityLevel);
}

// Levels include those below them: at health level 3 the ids 181 to 183 are active and 184 is not.
// An id that is not in the table is inactive.
bool KingOstrel::IsAbilityActive(int32_t abilityId) const {
    for (const AbilityRow& row : kKingAbilityTable) {
        if (row.id != abilityId) continue;
        QZ_ASSERT_TEXT(row.category >= 0 && row.category < SessionManager::kCard_Abilities_Count,
                       "indexCategory >= 0 && indexCategory < kCard_Abilities_Count");
        return Level(row.category) >= row.level;
    }
    return false;
}

// Runs every frame and returns early while the maximum is unchanged. A lower maximum cuts current
// health, a higher one does not heal: going from level 4 to 1 with 18 health leaves 12, and going
// back up gives a maximum of 20 with health still 12.
void KingOstrel::UpdateMaxHealth() {
    const int32_t level = Level(kHealth);
    const float max = kMaxHealthByLevel[level];
    if (static_cast<int32_t>(m_combat.m_maxHealth) == static_cast<int32_t>(max)) return;
    m_combat.m_maxHealth = max;
    m_combat.m_health = std::min(m_combat.m_health, max);
}

// Writes to the session's levels, not to the hero, which picks them up on its next update. A
// missing or out-of-range level becomes 4, so "spin 9" sets spin to 4, while text that is not a
// number reads as 0. An unknown category changes nothing and prints nothing.
void KingOstrel::SetAbilityCommand(const qzConsoleArgs& args) {
    if (args.argc < 2) {
        qzConsole::Printf("Expected at least one parameter: setabl [category] (optional)[level]");
        qzConsole::Printf("Categories: health scepter spin bash juice safety fancy");
        qzConsole::Printf("setabl all - toggles on off all abilities");
        return;
    }
    int32_t level = args.argc >= 3 ? std::atoi(args.argv[2]) : kMaxAbilityLevel;
    if (level > kMaxAbilityLevel || level < 0) level = kMaxAbilityLevel;
    if (!SessionManager::Exists()) return;
    SessionManager* session = SessionManager::Get();
    if (std::strcmp(args.argv[1], "all") == 0) {
        // The category whose index is the level decides the direction of the toggle.
        const int32_t value = session->CardAbilityLevel(level) >= kMaxAbilityLevel ? 0 : kMaxAbilityLevel;
        for (int32_t& slot : session->m_cardAbilityLevels) slot = value;
        qzConsole::Printf("All Abilities set lvl %i", value);
        return;
    }
    for (int32_t category = 0; category <= kFancy; ++category) {
        if (std::strcmp(args.argv[1], kCategoryNames[category]) != 0) continue;
        // CardAbilityLevel gives a reference into the session, so the assignment changes the
        // stored level.
        session->CardAbilityLevel(category) = level;
        qzConsole::Printf("%s set lvl %i", kCategoryNames[category], level);
        return;
    }
}

// ---- Charge ----

float KingOstrel::ChargeThreshold() const { return NameCode(kCodeQuickCharge) ? kQuickChargeTime : kChargeTime; }

// Tells the palette whether to show a full charge. It reads the running timer, whereas
// TryChargeAttack judges the held time it is given.
bool KingOstrel::IsChargeReady() const {
    return m_chargeEligible && m_chargeTimer >= ChargeThreshold() && !(m_actionBlocks & kChargeBlockedBit) &&
           InputOn() && m_combat.GetStateFlag() == 0;
}

// Returns true when the held button has been dealt with as a charge. Eligibility is cleared on
// every path, so a release that came too early uses it up as well, and UpdateControl then resets
// the timer.
bool KingOstrel::TryChargeAttack(float heldTime) {
    // The time must be above the threshold, not equal to it. A bash that is just starting also
    // refuses, so it is not begun twice.
    if (!(heldTime > ChargeThreshold()) || !m_chargeEligible || GetState() == kStateBashStart) {
        m_chargeEligible = 0;
        return false;
    }
    // A grounded bash already at full speed, in either direction, is left running. The charge is
    // still spent and reported as handled, but no state is requested and the attack buffer stays
    // as it was.
    const bool fullSpeedBash = GetState() == kStateBash && IsGrounded() && std::fabs(m_bashSpeed) >= kBashSpeed;
    if (!fullSpeedBash) {
        // The upward bash needs both bash level 4 and up held; anything else gives the level one.
        RequestState(HasLevel(kBash, 4) && IsUpHeld() ? kStateBashUpStart : kStateBashStart);
        m_attackBuffer = 0;
    }
    m_chargeEligible = 0;
    return true;
}

void KingOstrel::UpdateChargePalette() {
    // While the card shimmer is on, the hit palette belongs to UpdateShimmer, and starting a
    // charge effect would replace it.
    if (m_cardShimmer) return;
    if (IsChargeReady()) {
        const int32_t effect = HasLevel(kBash, 3) ? kEffectChargedStrong : kEffectCharged;
        StartEffect(m_hitPalette, effect);
        StartEffect(m_chargePalette, effect);
        // Refilled on every call while the charge is ready, with a pulse of about two frames at 60
        // frames a second.
        if (HasLevel(kBash, 3) && InputOn() && IsActionReady(nullptr)) m_pickupMagnet.m_timer = kMagnetPulse;
        return;
    }
    // Both charge effects are named because the bash level may have changed since one was started;
    // StopEffect passes over the one that is not running.
    for (PaletteAnimComponent* palette : {m_hitPalette, m_chargePalette}) {
        StopEffect(palette, kEffectCharged);
        StopEffect(palette, kEffectChargedStrong);
    }
    // Only the hit palette has an idle effect to return to; the charge palette just stops.
    StartEffect(m_hitPalette, kEffectNotReady);
}

// ---- The frame ----

void KingOstrel::UpdateControl(float dt) {
    // Holds the timer at zero until the hero is eligible again, so time from a spent charge cannot
    // count towards the next.
    if (!m_chargeEligible) m_chargeTimer = 0.0f;
    m_spikesKill = HasLevel(kSafety, 2) ? 0 : 1;
    // Safety level 1 doubles entry 2 (71.25 to 142.5) and halves entry 4 (2/15 to 1/15). It is
    // decided anew each frame, so the baseline returns as soon as the level is lost.
    if (HasLevel(kSafety, 1)) {
        m_tuning[2] = 142.5f;
        m_tuning[4] = 1.0f / 15.0f;
    } else {
        m_tuning[2] = kKingMovementTuning[2];
        m_tuning[3] = kKingMovementTuning[3];
        m_tuning[4] = kKingMovementTuning[4];
    }
    UpdateMaxHealth();
    // Runs last so that the base update already works with this frame's tuning and maximum health.
    Player::UpdateControl(dt);
}

void KingOstrel::PostUpdate(float dt) {
    Player::PostUpdate(dt);
    // Comes after the base update so the colour reflects the state the frame ended in.
    UpdateChargePalette();
}

void KingOstrel::UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) {
    // Keeps a charge alive through the screen change; without it the next UpdateControl could set
    // the timer back to zero.
    m_chargeEligible = 1;
    Player::UpdateScreenTransition(dt, active, from, to, t);
    UpdateChargePalette();
    // Components are not updated during the transition otherwise.
    if (m_hitPalette) m_hitPalette->Update(dt);
    // Both palettes and the after-image may be null, as they are made only when their sprite or
    // palette manager exists.
    if (m_chargePalette) m_chargePalette->Update(dt);
    if (m_pAfterImage) m_pAfterImage->Update(dt);
}

void KingOstrel::StartAttack() {
    // The ladder swing takes precedence over the tap count, so rapid tapping on a ladder still
    // gives a ladder swing.
    if (m_stateFlags & kStateFlagKeepLadder) RequestState(kStateLadderSwing);
    else if (m_tapCount >= 3 && HasLevel(kScepter, 3)) RequestState(kStateRapid);
    else RequestState(kStateSwing);
}

// Tries an owned bottle first, then a purchase at juice level 4 with enough money, then refuses.
// The money is taken before the state is requested.
void KingOstrel::UseSubWeapon(int32_t) {
    if (NameCode(kCodeNoSubWeapon)) return;
    if (PlayerSave::ActiveSlot().uPlayerPotion > 0) {
        RequestState(kStateBottle);
    } else if (HasLevel(kJuice, 4) && GetMoney() >= uint32_t(kBottleMoneyCost)) {
        PlaySound(kSoundBottleBought);
        RemoveMoney(kBottleMoneyCost, true, 0.0f);
        // The bought bottle enters the same state as an owned one, and the saved count is not
        // raised for it.
        RequestState(kStateBottle);
    } else if (!m_sound.IsPlaying(kSoundBottleDenied)) {
        // Reached only while the sound is silent, so repeated presses do not restart it.
        PlaySound(kSoundBottleDenied);
    }
}

// True means the fall has been taken over by the rat lift. It needs health left, safety level 4
// and a rescue count of zero; otherwise nothing is changed and the caller goes on with the fall.
bool KingOstrel::TrySavePitFall() {
    if (!(m_combat.m_health > 0.0f) || m_ratRescueCount != 0 || !HasLevel(kSafety, 4)) return false;
    // Drops the flags of the interrupted action before the lift is requested, leaving only those
    // in the kept mask.
    m_stateFlags &= kKeptStateFlags;
    RequestState(kStateRatLift);
    return true;
}

void KingOstrel::ApplyMovementTuning() {
    // Has to come first, or the base values would be loaded over the ones set below. Entries 6 to
    // 9 then last, because UpdateControl rewrites only entries 2 to 4.
    LoadBaseMovement();
    m_tuning[7] = 12.0f;
    m_tuning[8] = 1.0f / 60.0f;
    m_tuning[9] = 0.46666667f;
    m_tuning[6] = 18.0f;
    m_ceilingClamp = 1;
    m_spinRiseSpeed = 19.25f;
    m_gravity = -40.0f;
    SetGravityY(m_gravity);
    // A body without a gravity scale keeps its friction off the ground (the physics update suspends it only for
    // scaled bodies).
    if (m_pPhysics) m_pPhysics->SetGravityScale(0.0f);
}

void KingOstrel::RefreshPalette() {
    if (!m_pAnim || !PaletteManager::Exists()) return;
    const int32_t id = PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PLAYERTYPE_KING, m_armour);
    qzTexture* palette = PaletteManager::Get()->GetPalette(id, true);
    // Compares the resolved texture and stops if it is already in use, so the controller light is
    // updated only on a real change.
    if (m_pAnim->m_sprite.m_palette == palette) return;
    m_paletteId = id;
    m_pAnim->m_sprite.m_palette = palette;
    UpdateControllerLight();
}

// Gives back what was used up in the air, both jumps and bashes, and ends a glide.
void KingOstrel::ResetRunFlag() {
    m_airJumpHoldTime = 0.0f;
    m_airBashCount = 0;
    m_airJumps = 0;
    StopGlide();
}

void KingOstrel::GetPlayerColour(uint8_t out[4]) const { std::copy(kKingColour, kKingColour + 4, out); }

void KingOstrel::OnDamaged(HitInfo& hit) {
    Player::OnDamaged(hit);
    if (HasLevel(kSafety, 3) && m_pPhysics) {
        // A short hop backwards instead of the base knockback.
        m_pPhysics->SetVelocity(IsFacingRight() ? -kSaverHopX : kSaverHopX, kSaverHopY, 0.0f);
    }
}

// ---- The card game ----

void KingOstrel::SetCardGameNearby(NPCTalkComponent* talk, bool near) {
    // The first m_nearbyCount entries are in use, without duplicates and in no fixed order. Adding
    // a known speaker or removing an unknown one does nothing.
    NPCTalkComponent** end = m_nearby + m_nearbyCount;
    NPCTalkComponent** found = std::find(m_nearby, end, talk);
    if (near) {
        if (found != end) return;
        QZ_ASSERT_TEXT(m_nearbyCount < kCardGameNearby_Max, "m_nearbyCount < kCardGameNearby_Max");
        // Guards the array even where the assertion above does not stop the program.
        if (m_nearbyCount >= kCardGameNearby_Max) return;
        m_nearby[m_nearbyCount++] = talk;
        return;
    }
    // The last entry fills the gap: removing A from A, B, C leaves C, B and a cleared slot.
    // Removing the last entry copies it onto itself and then clears it.
    if (found == end) return;
    *found = m_nearby[--m_nearbyCount];
    m_nearby[m_nearbyCount] = nullptr;
}

// Acts only when nearness changes, by comparing it with the value stored on the last call.
void KingOstrel::UpdateShimmer() {
    // No card player offers a board yet (the board lookup comes with the card game's talk): near is all it shows.
    const bool near = m_nearbyCount > 0;
    const bool playable = false;
    if (!m_cardShimmer && near) {
        StopEffect(m_hitPalette, kEffectNotReady);
        if (m_hitPalette) {
            m_hitPalette->StartEffectFromPalette(kEffectShimmer + playable, kShimmerPalette + playable, -1.0f);
        }
    } else if (m_cardShimmer && !near) {
        // Uses the variant stored on the last call, since that is the effect that was started.
        StopEffect(m_hitPalette, kEffectShimmer + m_cardShimmerAlt);
        // The idle effect comes back only if nothing else has started on the palette in the
        // meantime.
        if (m_hitPalette && !m_hitPalette->IsRunning()) m_hitPalette->StartEffect(kEffectNotReady, false, -1.0f);
    }
    // Stored after the branches, which need the previous values to notice a change.
    m_cardShimmerAlt = playable;
    m_cardShimmer = near;
}
