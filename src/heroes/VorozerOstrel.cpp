/*
 * Sets up the playable reaper on top of Player and runs what sets it apart: the darkness meter,
 * curios, mirror, soul shots, dash slash and rail slide. Darkness is normally m_magic, but with
 * m_combinedMeter set it is paid from health; AddMagic, SpendMagic and the regeneration branch on
 * that flag and share m_meterTimer. UpdateControl does the hero's own regular work and then hands
 * over to Player. The launch fields and m_stateFlags link attacks, damage and running, which is
 * why several methods clear them.
 */
#include "heroes/VorozerOstrel.h"

#include <algorithm>

#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "combat/Projectile.h"
#include "hud/RelicHUD.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/GrindRail.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerConstants.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "player/ShadowAfterImage.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"
#include "heroes/VorozerOstrelShared.h"

namespace {
constexpr uint32_t kBaseDarkness = 40;
constexpr uint32_t kDarknessPerUpgrade = 20;
constexpr uint32_t kMaxCountedUpgrades = 3;
constexpr float kCombinedHealthPerPoint = 6.5f;
constexpr float kCombinedRefillHealth = 13.0f;
constexpr float kRegenStep = 0.8666667f;        // a darkness point regenerates
constexpr float kCombinedRegenStep = 1.25f;     // a combined-meter point regenerates
constexpr float kCombinedDrainStep = 0.8333333f;  // a combined-meter point drains
constexpr float kCombinedPickupDelay = 1.8f;
constexpr float kCombinedIdleTimer = 1.0f;
constexpr int32_t kMirrorUpkeep = 7;
constexpr int32_t kSoundMirrorWarning = 718, kSoundMirrorGone = 212;
constexpr uint8_t kBaseDefaultMagic = 50;  // what the base leaves with two magic upgrades
constexpr int32_t kFirstHealthCurio = 20, kLastHealthCurio = 22;  // paid with health in the combined-meter mode
constexpr const char* kDashGlowBank = "effects/dashSlashableGlow.anb";
constexpr float kCurioOverlayDepth = 0.8f;
// A hair under kCurioOverlayDepth, so the glow and the curio overlay never share a depth.
constexpr float kDashGlowDepth = 0.79999995f;
constexpr float kAuraOverlayDepth = 0.9f;
const qzVec3 kExtraBodyHalfExtents(0.77f, 0.9f, 1.0f);
constexpr uint32_t kExtraBodyMask = 0x20;
const qzVec3 kLauncherOffset(0.0f, 0.2f, 0.0f);
const qzVec3 kBubbleOffset(0.8f, 1.2f, 0.0f);
constexpr float kGuestBubbleOffsetX = 0.4f;
constexpr float kGroundMemory = 0.1f;
constexpr uint32_t kStateFlagsClearedByAction = 0x470;

// This and the palette helper are free functions because the base constructor needs their results
// before the hero's own members exist.
const char* ReaperBank(int32_t playerIndex) {
    return BodySwap::GetAnimBankPath(uint32_t(playerIndex), VorozerOstrel::kBankRow);
}
int32_t ReaperPaletteId(int32_t playerIndex) {
    return PlayerUtil::GetPlayerPaletteId(true, playerIndex, PLAYERTYPE_VOROZER, PlayerSave::ActiveSlot().uPlayerArmor);
}
}  // namespace

namespace vorozer {
// Null without a palette table, so callers have to check.
qzTexture* Palette(int32_t id) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(uint16_t(id), true) : nullptr;
}
bool NameCode(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
// Reads the world's current state, so the answer holds for the moment and not for the hero's
// lifetime; the constructor and UpdateRunInput each ask for themselves.
bool InSepiaScene() {
    const int32_t s = qzWorldManager::s_currentState;
    return (s >= 37 && s <= 40) || s == 90 || s == 152;
}
}  // namespace vorozer

using vorozer::kBreakableFloor;
using vorozer::NameCode;

// The order matters, as entries are addressed by index: ApplyMovementTuning replaces numbers 6 to
// 9, which are 29, 14, 0.033 and 0.383 here. The last entry is a packed flag word and no measure.
const float VorozerOstrel::kMovement[kTuningCount] = {
    11.0f, 55.0f, 55.0f, 55.0f, 0.1f, 18.0f, 29.0f, 14.0f, 0.033333335f, 0.38333333f, 0.0f, 29.0f, 0.033333335f,
    26.0f, 18.0f, 0.033333335f, 0.31666666f, 11.0f, MovementFlagWord(1, 10)};

VorozerOstrel::VorozerOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                             int32_t playerIndex)
    : Player("VorozerOstrel", env, spawnPoint, position, scale, ReaperBank(playerIndex), ReaperPaletteId(playerIndex),
             kMovement, playerIndex),
      m_soulShotLauncher(env, this) {
    // Step 2.
    m_playerType = PLAYERTYPE_VOROZER;
    // The base may leave the hero dead already. Then no overlay, extra body or after-image is
    // built, and code using them has to cope with their absence.
    if (qzEntity::IsDead()) return;

    // Step 4.
    m_jumpSound = kMovementSoundA;
    m_landSound = kMovementSoundB;
    m_recoilScale = kRecoilScale;
    // The two codes multiply: with both active the recoil is eight times the base.
    if (NameCode(kNameCodeRecoilDouble)) m_recoilScale *= 2.0f;
    if (NameCode(kNameCodeRecoilQuadruple)) m_recoilScale *= 4.0f;
    m_maxFallSpeed = kFallLimit;
    if (m_pBubbles) {
        const bool guest = m_armour == kAttireGuest || NameCode(kNameCodeGuestLook) ||
                           BodySwap::GetVariant(uint32_t(m_playerIndex), vorozer::kBodySwapCharacter) == 2;
        m_pBubbles->m_mouthOffset = kBubbleOffset;
        // Only the sideways distance changes; the height stays that of kBubbleOffset.
        if (guest) m_pBubbles->m_mouthOffset.x = kGuestBubbleOffsetX;
    }
    m_stateFlags |= kConstructionStateFlags;
    m_dashStart = position;
    // The higher rate wins when both codes are active.
    m_slashRate = NameCode(kNameCodeSlashRateHigh) ? 2.0f : NameCode(kNameCodeSlashRateMid) ? 1.5f : 1.0f;
    if (NameCode(kNameCodeRisk)) m_attireFlags |= kAttireRegenerates;

    // Step 5.
    SelectSubWeapon();

    // Step 6 (the base lists the rail listener, not owned).
    SetUpRailRiding(*this);

    // Steps 7 and 8.
    BuildExtraBody(position);
    m_curioOverlay = AddOverlay(kCurioOverlayDepth, nullptr, true);
    // Unlike the other two overlays the glows are not parented to the hero, so they do not follow
    // its body by themselves.
    for (qzAnimComponent*& glow : m_dashGlow) glow = AddOverlay(kDashGlowDepth, kDashGlowBank, false);
    m_auraOverlay = AddOverlay(kAuraOverlayDepth, nullptr, true);

    // Step 9.
    SetUpDarknessCapacity();

    // Step 10.
    if (PlayerSave::ActiveSlot().uGameCompleteCount > 0 && !vorozer::InSepiaScene()) {
        // After a completed game, outside the sepia scenes, health and darkness become one meter
        // and the damage scale comes on with it. The flag redirects pickups, payments, the curio
        // check and the regeneration.
        m_combinedMeter = 1;
        m_damageScaleOn = 1;
        m_damageScale = kCombinedDamageScale;
    }

    // Step 11. Palette effects draw through the palette table; without one (tools, bare tests) the hero keeps
    // only the number of the running effect.
    if (m_pAnim && PaletteManager::Exists()) {
        m_paletteAnim = new PaletteAnimComponent(m_pAnim, kBasePalette, PaletteAnimComponent::kMaxSlots, m_paletteId);
        AddComponent(m_paletteAnim, true);
    }
    if (m_pAnim) {
        m_afterImage = new AfterImage(m_pAnim, ReaperBank(m_playerIndex), "blinkSlashMove");
        // The palette is optional: without the table or the entry the after-image is still built
        // and added.
        if (PaletteManager::Exists()) {
            if (qzTexture* palette = PaletteManager::Get()->GetPalette(kAfterImagePalette, false)) {
                m_afterImage->SetPalette(palette);
            }
        }
        AddComponent(m_afterImage, true);
    }
    m_soulShotLauncher.m_offset = kLauncherOffset;
    AddComponent(&m_soulShotLauncher, false);

    // Step 12.
    ApplyArmour();
}

VorozerOstrel::~VorozerOstrel() {
    ReleaseDarknessPalettes();
    // The launcher is a member and was added as not owned. It is destroyed before Player's
    // destructor runs, so it must leave the component list here.
    RemoveComponent(&m_soulShotLauncher);
}

// Makes a hidden animation and hands it to the entity. Depth is counted from the hero's own
// animation and taken once, here. A null bank leaves the overlay empty until other code fills it.
// Without a hero animation the result is null, so users test the pointer.
qzAnimComponent* VorozerOstrel::AddOverlay(float depthOffset, const char* bank, bool followBody) {
    if (!m_pAnim) return nullptr;
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    if (bank) anim->SetAnb(bank);
    if (followBody) anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->m_localOffset.z = m_pAnim->m_localOffset.z + depthOffset;
    anim->m_scale = m_transform.m_scale;
    anim->SetVisible(false);
    AddComponent(anim, true);
    return anim;
}

// A second, weightless box whose contacts are reported to this hero. Nothing moves it along by
// itself: UpdateControl puts it on the hero's position. Without a physics world m_extraBody is
// left alone, and UpdateControl tests for that.
void VorozerOstrel::BuildExtraBody(const qzVec3& position) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->m_physicsWorld) return;
    m_extraBody = qzPhysicsUtils::CreateDynamicBox(env->m_physicsWorld, kExtraBodyHalfExtents, position, this);
    QZ_ASSERT_TEXT(m_extraBody->m_primaryShape.IsValid(), "m_primaryShape.IsValid()");
    m_extraBody->SetFilter(0, kExtraBodyMask);
    m_extraBody->SetGravityScale(0.0f);
    m_extraBody->m_pContactListener = this;
    m_extraBodyValue = kExtraBodyValue;
    // With no main body the box becomes the entity's physics; otherwise it is just one more
    // component and the existing body stays in charge.
    if (!m_physics) AttachPhysics(m_extraBody);
    else AddComponent(m_extraBody, true);
}

void VorozerOstrel::SetUpRailRiding(Player& rider) {
    RailListener& rail = rider.m_rail;
    rail.m_pEnv = rider.GetGameEnv();
    rail.m_pPhysics = rider.GetBody();
    // The rail box is as wide as the body but covers just the feet. Without a body its width is
    // zero.
    const float halfWidth = rail.m_pPhysics ? rail.m_pPhysics->GetHalfExtents().x : 0.0f;
    rail.m_boxHalfExtents = qzVec3(halfWidth, kRailFootHalfHeight, 0.0f);
    // The body sits the sprite height above its feet: the box's centre is 0.4 above them.
    rail.m_boxOffset = qzVec3(0.0f, rider.SpriteHeight() - kRailFootHalfHeight, 0.0f);
    rail.m_speedScale = NameCode(kNameCodeFastRails) ? 2.0f : 1.0f;
    rail.SetEnabled(true);
}

// Works out the capacity from the save and fills the meter. Two magic upgrades give 40 + 2 * 20 =
// 80 darkness. In the combined mode three health upgrades with them make min(8 + 6, 20) + 4 = 18
// points, so 18 * 6.5 = 117 health at most.
void VorozerOstrel::RefillDarkness(bool updateHud) {
    const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    const uint32_t upgrades = std::min(save.uPlayerMagicUpgrade, kMaxCountedUpgrades);
    m_maxMagic = static_cast<uint8_t>(kBaseDarkness + kDarknessPerUpgrade * upgrades);
    if (m_combinedMeter) {
        const float hearts = float(std::min(8u + 2u * save.uPlayerHealthUpgrade, 20u) + 2u * upgrades);
        m_combat.m_maxHealth = kCombinedHealthPerPoint * hearts;
        // The new maximum has to be set first, as it caps the heal. The heal is worth two points
        // (2 * 6.5 = 13), so health is topped up and not filled.
        m_combat.m_health = std::min(m_combat.m_health + kCombinedRefillHealth, m_combat.m_maxHealth);
    }
    m_magic = m_maxMagic;
    if (updateHud) ++m_meterRefreshes;
}

void VorozerOstrel::SetUpDarknessCapacity() {
    tqEnv* env = GetGameEnv();
    const bool challenge = env && env->m_mode == kGameStateMode_Challenge;
    // In a challenge the capacity the base has set is kept unless it is the base's 50; elsewhere
    // it comes from the save. Three and four or more upgrades both end at 100.
    if (!(challenge && m_maxMagic != kBaseDefaultMagic)) {
        const uint32_t upgrades = std::min(PlayerSave::ActiveSlot().uPlayerMagicUpgrade, kMaxCountedUpgrades + 1);
        m_maxMagic = static_cast<uint8_t>(upgrades > kMaxCountedUpgrades
                                              ? 100u
                                              : kBaseDarkness + kDarknessPerUpgrade * upgrades);
    }
    m_magic = m_maxMagic;
    m_meterTimer = 0.0f;
}

// In the combined mode only curios 20 to 22 have a price to check, and it is compared with health;
// the others count as affordable. A price equal to what is left is still affordable.
bool VorozerOstrel::IsCurioUnaffordable() const {
    if (m_combinedMeter) {
        if (m_subWeapon < kFirstHealthCurio || m_subWeapon > kLastHealthCurio) return false;
        const uint8_t cost = m_infiniteMagic ? 0 : GetRelicMagicCost(m_subWeapon, true);
        return m_combat.m_health < float(cost);
    }
    if (m_infiniteMagic) return false;
    return m_magic < GetRelicMagicCost(m_subWeapon, true);
}

// 30 and 60 swap their worth in health: the small and large darkness pickups stay small and large.
void VorozerOstrel::AddMagic(int32_t n) {
    if (!m_combinedMeter) return Player::AddMagic(n);
    // Other amounts give one and a half times as much, rounded down: 10 becomes 15, while the
    // single point of the regeneration stays 1. The clamp keeps the result within the byte it is
    // cast to.
    const int32_t health = n == 30 ? 60 : n == 60 ? 30 : n == 12 ? 12 : int32_t(1.5f * float(n));
    AddHealth(static_cast<uint8_t>(std::clamp(health, 0, 255)));
    // Pushes the next drain or regeneration step back to 1.8 s after the pickup.
    m_meterTimer = kCombinedPickupDelay;
}

void VorozerOstrel::SpendMagic(int32_t n) {
    if (!m_combinedMeter) return Player::SpendMagic(n);
    float& health = m_combat.m_health;
    // A price that would take everything is cut down: with health 5.5 and n = 6, n becomes 5 - 1 =
    // 4 and 1.5 is left. Below 2 health such a payment is dropped altogether.
    if (health - float(n) <= 0.0f) {
        n = int32_t(health) - 1;  // never the last point: paying must not kill
        if (n < 1) return;
    }
    health = std::max(0.0f, health - float(n));
}

void VorozerOstrel::SpendAbilityCost(int32_t id) {
    int32_t cost = GetAbilityCost(id);
    // Whole-number halving: a cost of 7 becomes 3, and a cost of 1 becomes nothing.
    if (m_combinedMeter) cost /= 2;
    SpendMagic(cost);
}

void VorozerOstrel::UpdateDarknessRegen(float dt) {
    const bool regenerates = (m_attireFlags & kAttireRegenerates) != 0;
    if (!m_combinedMeter) {
        if (!regenerates) return;
        // While the meter is full the timer is held at a whole step, so the first point after
        // spending takes the full 0.867 s.
        if (m_magic >= m_maxMagic) {
            m_meterTimer = kRegenStep;
            return;
        }
        m_meterTimer -= dt;
        if (m_meterTimer < 0.0f) {
            Player::AddMagic(1);
            m_meterTimer = kRegenStep;
        }
        return;
    }
    // Neither drain nor regeneration runs while the hero is down, without input or in an intro
    // state. Holding the timer here gives it a full second afterwards.
    if (m_combat.m_health <= 0.0f || !m_inputEnabled || IsInIntroState()) {
        m_meterTimer = kCombinedIdleTimer;
        return;
    }
    m_meterTimer -= dt;
    if (m_meterTimer >= 0.0f) return;
    if (regenerates) {
        AddMagic(1);
        // Has to follow AddMagic, which sets the timer to the 1.8 s pickup delay in this mode; in
        // the other order points would come every 1.8 s and not every 1.25 s.
        m_meterTimer = kCombinedRegenStep;
    } else {
        // The drain cannot kill, because SpendMagic stops short of the last of the health.
        SpendMagic(1);
        m_meterTimer = kCombinedDrainStep;
    }
}

void VorozerOstrel::UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) {
    // Called here as well, so the meter keeps counting during a room change.
    UpdateDarknessRegen(dt);
    Player::UpdateScreenTransition(dt, active, from, to, t);
    // The rail ground is left behind in the old room; once the change is over any rail under the feet catches.
    if (GetState() == kStateRailGrind) {
        m_rail.Reset();
        m_rail.m_rideDirection.x = -1.0f;
        if (!active) {
            m_rail.m_reattachDelay = 0.0f;
            m_rail.m_attachOnOverlap = 1;
        }
    }
}

void VorozerOstrel::SelectSubWeapon() {
    const int32_t saved = PlayerUtil::GetPlayerSubWeapon(m_playerIndex);
    // Only a curio comes back: another hero's sub-weapon left in the save is no reaper's.
    m_subWeapon = saved >= vorozer::kFirstCurio && saved <= vorozer::kLastCurio ? saved : kNoSubWeapon;
}

void VorozerOstrel::Translate(const qzVec3& offset) {
    const qzVec3 shift = offset;
    m_dashStart = m_dashStart + shift;
    // Each entry is shifted as a position in the world, whatever a state keeps there, so a
    // direction or speed stored among them would be spoiled by a shift.
    for (qzVec3& v : m_stateVectors) v = v + shift;
    Player::Translate(offset);
}

void VorozerOstrel::UpdateControl(float dt) {
    UpdateDarknessRegen(dt);
    ChargeGlow(dt);
    FindDashSlashTarget(dt);
    if (m_pPhysics) {
        if (m_pPhysics->IsGrounded()) {
            // Kept for 0.1 s after leaving the ground, so that BreakGroundUnderfoot can still tell
            // what floor the hero has just left.
            m_groundFlags = m_pPhysics->m_touchedCategoriesDown;
            m_groundFlagsTime = kGroundMemory;
        } else if (m_groundFlagsTime > 0.0f) {
            m_groundFlagsTime -= dt;
            if (m_groundFlagsTime <= 0.0f) m_groundFlags = 0;
        }
        if (m_extraBody) m_extraBody->SetPosition(GetPosition());
    }
    if (m_gooLanding) {
        m_gooLanding = 0;
        SpawnBlockBreaker(qzVec3(0.0f, -0.16f, 0.0f), qzVec3());
    }
    // Runs before m_sandFall is reset, so the flag is cleared on the landing update too. Left set,
    // it would make BreakGroundUnderfoot return at once.
    if (m_sandFall) m_hardBlockLanding = 0;
    // Standing again, the fall through the sand is over.
    if (m_sandFall && m_pPhysics && m_pPhysics->IsGrounded()) m_sandFall = 0;
    Player::UpdateControl(dt);
}

// A jump off breakable ground breaks it: the floor under the feet now, else the one left a moment ago. Plague
// and tile blocks break by their own rules; a secret dirt floor always breaks.
void VorozerOstrel::BreakGroundUnderfoot() {
    if (m_hardBlockLanding) return;
    // Without a ground component m_groundType does not count, and the current type is taken as 0.
    const int32_t current = m_groundComp ? m_groundType : 0;
    const uint32_t floor = m_pPhysics ? m_pPhysics->m_touchedCategoriesDown : 0;
    if (((floor & kBreakableFloor) && current != OBJECTTYPE_PLAGUE_BLOCK && current != OBJECTTYPE_TILE_BLOCK) ||
        current == OBJECTTYPE_SECRET_PF_DIRT) {
        SpawnBlockBreaker(qzVec3(), qzVec3());
        return;
    }
    const int32_t remembered = m_groundTypeInteract;
    if (((m_groundFlags & kBreakableFloor) && remembered != OBJECTTYPE_PLAGUE_BLOCK &&
         current != OBJECTTYPE_TILE_BLOCK) ||
        remembered == OBJECTTYPE_SECRET_PF_DIRT) {
        // The breaker is placed relative to the hero, so this offset leads back to the ground it
        // last stood on.
        qzVec3 offset = m_lastGroundPos - GetPosition();
        offset.z = 0.0f;
        SpawnBlockBreaker(offset, qzVec3());
    }
}

bool VorozerOstrel::IsInIntroState() const {
    const int32_t s = GetState();
    return (s >= 29 && s <= 32) || (s >= 103 && s <= 105);
}

bool VorozerOstrel::IsDashSlashing() const {
    return GetState() == kStateDashSlash || GetState() == kStateDashSlashSpin;
}

// The first case that fits wins: a busy launcher, a charge still held, then ground, ladder, a
// locked dash target and plain air.
void VorozerOstrel::StartAttack() {
    if (m_soulShotLauncher.IsBusy()) {
        // The press is used up even when the launcher is busy but not ready and FireSoulShots does
        // nothing, so no slash starts in the meantime.
        FireSoulShots();
        m_attackBuffer = 0;
        return;
    }
    if (m_inputEnabled && m_chargeHeld >= 0.4f && !NameCode(kNameCodeChargeFree) &&
        (IsButtonBHeld() || (m_relicInputType == 0 && IsRelicHeld()))) {
        // A charge being held is not broken off by a slash. m_attackBuffer is not cleared on this
        // way out.
        return;
    }
    const bool ladder = (m_stateFlags & (1u << 20)) != 0;
    if (IsGrounded()) {
        RequestState(kStateSlash);
    } else if (ladder) {
        RequestState(kStateLadderSlash);
    } else if (m_dashTargetLocked) {
        m_stateFlags |= 1u << 19;
        // The dash slash is requested from a standstill, with bits 15 to 17 of the state flags
        // cleared beforehand.
        SetVelocity(qzVec3());
        m_stateFlags &= ~(0x7u << 15);
        RequestState(kStateDashSlash);
    } else {
        RequestState(kStateAirSlash);
    }
}

bool VorozerOstrel::TryChargeAttack(float heldTime) {
    constexpr float kMinHold = 0.31666666f, kFullHold = 1.3333334f;
    if (!IsAttire(kAttireStriker) || heldTime < kMinHold || m_attackDenied) return false;
    // On the ground a hold of 1 s gives the ordinary slash and one of 1.4 s the charged one; under
    // 0.317 s the method declines and returns false. The ladder is asked about first here, whereas
    // StartAttack puts the ground before it.
    const bool full = heldTime >= kFullHold;
    const bool ladder = (m_stateFlags & (1u << 20)) != 0;
    int32_t state;
    if (ladder) state = full ? kStateChargeSlash : kStateLadderSlash;
    else if (!IsGrounded() && m_dashTargetLocked) state = full ? kStateDashSlashCharged : kStateDashSlash;
    else state = full ? kStateChargeSlashGround : kStateSlash;
    RequestState(state);
    return true;
}

void VorozerOstrel::ClearActionFlags() {
    if (GetState() == kStateRailSlide) {
        m_railTrickBits = 0;
        m_slideWord = 0;
        RequestState(kStateIdle);
    }
    m_launchKind = 0;
    m_launchSpeed = 0.0f;
    m_launchTime = 0.0f;
    // Takes out bits 4, 5, 6 and 10 and leaves the others as they are.
    m_stateFlags &= ~kStateFlagsClearedByAction;
}

void VorozerOstrel::ApplyMovementTuning() {
    // Comes first, so that the changes below are made on top of the base values. Against
    // kMovement, entry 6 falls from 29 to 20, entry 8 is halved and entry 9 rises from 0.383 to
    // 0.667.
    LoadBaseMovement();
    m_tuning[6] = 20.0f;
    m_tuning[7] = 14.0f;
    m_tuning[8] = 1.0f / 60.0f;
    m_tuning[9] = 0.6666667f;
    m_gravity = -40.0f;
    SetGravityY(m_gravity);
    m_tuned = 1;
}

void VorozerOstrel::SetVisible(bool show) {
    // The after-image follows the hero's visibility, so a hidden hero leaves no trail.
    if (IsAttire(kAttireGarish) && m_afterImage) m_afterImage->Enable(show);
    Player::SetVisible(show);
}

void VorozerOstrel::UpdateSubWeapon(float dt) {
    if (m_soulShotLauncher.IsBusy() && (IsInIntroState() || !m_inputEnabled || m_subWeapon != 17)) {
        // The shots are called back in an intro state, without input or once sub-weapon 17 is no
        // longer the chosen one.
        m_soulShotLauncher.Recall();
    }
    if (m_overlayPendingHide) {
        m_overlayPendingHide = 0;
        if (m_curioOverlay) {
            m_curioOverlay->SetVisible(false);
            m_curioOverlay->m_frameTime = 0.0f;
            SilhouetteComponent::Paint(m_curioOverlay, SilhouetteComponent::kNormal);
        }
    }
    if (m_specialDanceTime > 0.0f) m_specialDanceTime -= dt;
    // A scene that takes the input away ends a running time slow.
    tqEnv* env = GetGameEnv();
    if (!m_inputEnabled && env && env->m_hitStopTime > 0.0f) {
        // A zero timer also makes TimeSlowEffect play its end sound and remove itself. The time
        // scale is reset together with it.
        env->m_hitStopTime = 0.0f;
        static_cast<qzEnv*>(env)->m_timeScale = 1.0f;
    }
    UpdateMirrorUpkeep();
}

// The mirror lives on darkness: it warns below twice its upkeep and goes below it, though never mid-slash.
void VorozerOstrel::UpdateMirrorUpkeep() {
    if (!m_mirror) return;
    if (!m_mirror->m_enabled || m_subWeapon != 18) return DestroyMirror();
    // With the usual 7 the warning comes below 14 darkness and the mirror goes below 7. Code 76
    // makes it 7 / 2 = 3 and code 77 makes it 14; the first code that applies wins. At 0 neither
    // limit can be reached, though losing the input still ends the mirror.
    int32_t upkeep = NameCode(75) ? 0 : NameCode(76) ? kMirrorUpkeep / 2 : NameCode(77) ? 2 * kMirrorUpkeep : kMirrorUpkeep;
    if (NameCode(11) || m_infiniteMagic) upkeep = 0;
    const bool warning = m_magic < 2 * upkeep;
    // Sounds once per crossing, since m_mirrorWarning holds the last answer. If darkness recovers
    // and falls again, it sounds again.
    if (warning && !m_mirrorWarning) PlaySound(kSoundMirrorWarning);
    m_mirrorWarning = warning ? 1 : 0;
    if ((m_magic < upkeep || !m_inputEnabled) && !m_attackStarted) {
        PlaySound(kSoundMirrorGone);
        DestroyMirror();
    }
}

void VorozerOstrel::AddExternalVelocity(float x, float y) {
    const int32_t s = GetState();
    if (y > 0.0f && ((s == kStateDashSlash && m_stateMachine.m_prevState != 92) || s == kStateDashSlashCharged)) {
        m_dashBounceFacing.y = 1.0f;
        // An upward sequence already running is left alone, so repeated pushes do not restart it.
        if (!Playing("dashSlashUp") && !Playing("dashSlashUpFancy")) {
            PlayAnim(IsAttire(kAttireGarish) ? "dashSlashUpFancy" : "dashSlashUp", 1, 1.0f, true);
        }
    }
    Player::AddExternalVelocity(x, y);
}

void VorozerOstrel::ResetRunFlag() {
    m_dashChainCount = 0;
    m_stateFloat = 0.0f;
    Player::ResetRunFlag();
}

void VorozerOstrel::UpdateRunInput() {
    m_kickSpeed = 0.0f;
    m_airCurioUsed = 0;
    m_wallClimbCount = 0;
    Player::UpdateRunInput();
    // The Rail attire (or name code 2 in the sepia scenes) slides on along the ground with "down".
    const bool slides = IsAttire(kAttireRail) || (vorozer::InSepiaScene() && NameCode(2));
    if (slides && (IsDownHeld() || (NameCode(kNameCodeRailSlide) && m_inputEnabled))) {
        RequestState(kStateRailSlide);
    } else {
        m_slideWord = 0;
        m_railTrickBits = 0;
    }
    // The launch speed carries over into the run only on a surface with flag 0x8, and it has to be
    // read before ClearLaunch.
    if (m_launchSpeed != 0.0f && (m_surfaceFlags & 0x8)) m_runSpeed = m_launchSpeed;
    ClearLaunch();
}

void VorozerOstrel::OnDamaged(HitInfo& hit) {
    Player::OnDamaged(hit);
    // Bit 17 is one of the three StartAttack clears for a dash slash. The launch values go as
    // well, since UpdateRunInput and SpawnSlashProjectile would otherwise still apply the old
    // speed.
    m_stateFlags &= ~0x20000u;
    m_soulShotLauncher.Recall();
    m_launchSpeed = m_launchTime = 0.0f;
    m_launchKind = 0;
}

void VorozerOstrel::OnKilled(HitInfo& hit) {
    Player::OnKilled(hit);
    // The same clean-up as in OnDamaged; a change to one belongs in the other.
    m_stateFlags &= ~0x20000u;
    m_soulShotLauncher.Recall();
    m_launchSpeed = m_launchTime = 0.0f;
    m_launchKind = 0;
}

bool VorozerOstrel::Playing(const char* sequence) const { return m_pAnim && m_pAnim->IsSequence(sequence); }

Projectile* VorozerOstrel::SpawnSlashProjectile(bool fromRail) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return nullptr;
    ProjectileDesc desc;
    desc.anbPath = kSlashProjectileBank;
    desc.sequenceName = "projectile";
    desc.attackMask = 22;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.lifetime = 0.3f;
    desc.flags = 12;
    desc.hit = HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 26, 0.13333334f, 1.0f, 0x80u | 0x2000c00u);
    // The wave's 16 is relative to what carries the hero: facing left on a reversed rail of speed
    // 10 it flies at -16 - 10 = -26. Off the rails the launch speed is added for kinds 1 and 2.
    // From a standing hero it covers 16 * 0.3 = 4.8 before it ends.
    float speed = ApplyFacing(16.0f);
    if (fromRail) {
        if (const GrindRail* rail = m_rail.GetRail()) speed += rail->IsReversed() ? -rail->m_speed : rail->m_speed;
    } else if (m_launchKind == 1 || m_launchKind == 2) {
        speed += m_launchSpeed;
    }
    const qzVec3 at = GetPosition() + GetSpriteOffset() + qzVec3(ApplyFacing(2.9f), -1.0f, 0.0f);
    auto* wave = new Projectile(env, at, qzVec3(speed, 0.0f, 0.0f), desc);
    wave->m_combat.SetAttackPlayerIndex(m_playerIndex);
    wave->m_combat.AddAttackMask(m_attackHitMask | 0x2u);
    if (IsFacingLeft()) wave->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), wave);
    return wave;
}

void VorozerOstrel::FireSoulShots() {
    // A launcher that is not ready ignores the call, so it may be made at any time.
    if (m_soulShotLauncher.m_state != SoulShotLauncher::kState_Ready) return;
    m_soulShotLauncher.Release(qzVec3(IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f), m_facingLocked ? 14.0f : 0.0f);
}

void VorozerOstrel::SpawnKickOff(float aheadX, float y) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return;
    // aheadX is measured along the facing, so one value serves both sides and a negative one puts
    // the dust behind the hero.
    auto* dust = new AnimEffect(env, GetPosition() + qzVec3(ApplyFacing(aheadX), y, 0.0f), kKickOffBank,
                                "wallKickOut", nullptr);
    if (IsFacingLeft()) dust->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), dust);
}

Projectile* VorozerOstrel::SpawnBlockBreaker(const qzVec3& offset, const qzVec3& size) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return nullptr;
    ProjectileDesc desc;
    desc.anbPath = "effects/downThrustSpak.anb";
    desc.sequenceName = "blockBreak";
    desc.attackMask = 12;
    // An all-zero size stands for the default of 1 by 1.
    desc.size = size.x == 0.0f && size.y == 0.0f && size.z == 0.0f ? qzVec3(1.0f, 1.0f, 0.0f) : size;
    desc.lifetime = 0.26666668f;
    desc.flags = 14;
    desc.hit = HitRow(1.0f, 20.0f, 0.0f, -1.0f, 0, 30, 0.0f, 1.0f, 0);
    // The base point lies 2.3 below the hero and 0.1 behind it. The offset is added as it is, not
    // mirrored by the facing: the -0.16 from UpdateControl puts the breaker 2.46 below.
    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(-0.1f), -2.3f, 0.0f) + offset;
    auto* breaker = new Projectile(env, at, qzVec3(), desc);
    if (IsFacingLeft()) breaker->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), breaker);
    return breaker;
}
