/*
 * Runs a boss that fights like a player character: it chases, climbs, slashes, throws items,
 * dodges and drinks. In each update with time to pass, UpdatePreamble advances the protections and
 * clocks, the current state's case runs, and Think then picks a target and requests the next
 * state. The two halves talk through m_stateFlags, which a state sets on entry to tell Think what
 * it may do, and through m_bArrived, which Think leaves for the next update. Attack choice is a
 * second layer: m_intent and m_modeTime say what the boss is trying to do, and the ThinkRanged,
 * ThinkMelee and ThinkJumpAttack steps turn that into states. Before the fight a chain of intro
 * states leads to BeginFight, which switches on the combat masks and the thinking.
 */
#include "bosses/TolvinOstrelBoss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bosses/BossSpawn.h"
#include "combat/BounceProjectile.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/MusicNote.h"
#include "objects/SlideSpark.h"
#include "objects/MoneyValue.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "player/TolvinOstrel.h"
#include "save/BodySwap.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace tolvin_ostrel_boss {
constexpr uint32_t kEnemyFlags = 0xc01c;
constexpr uint32_t kBossCategory = 16, kBossMask = 0x82c5, kActorMaskBit = 0x10;
constexpr uint32_t kAllyCategory = 8, kAllyMask = 0x82c7;
constexpr uint32_t kDefenceTeam = 2, kAttackTeam = 1, kAllyTeam = 2;
constexpr float kBodyDensity = 3.0f;
const qzVec3 kFallbackHalf(0.5f, 1.0f, 0.5f);
constexpr float kDepth = 2.0f;
constexpr float kBlinkStep = 1.0f / 60.0f;
constexpr float kHurtPushX = 8.0f, kHurtPushY = 20.0f;
constexpr float kMoveHoldCap = 0.25f;
constexpr float kCampReach = 0.8f;
constexpr float kIntroWait = 0.5f, kSkipWait = 0.01f, kDialogueDelay = 1.5f;
const qzVec3 kDropIn(-9.6f, 20.8f, 0.0f);
constexpr float kStartBattleTime = 2.4f;
constexpr float kJumpSpeed = 37.0f;
constexpr float kPropellerSpeed = 20.0f, kPropellerTime = 0.4f;
constexpr float kBounceHigh = 13.0f, kBounceLow = 4.0f, kOutroBack = 7.0f;
// The third propeller bounce in a row is the first low one: bounces one and two leave at 13, the
// third at 4.
constexpr uint8_t kLowBounceFrom = 3;
constexpr float kSkidDecel = 65.0f, kSkidTime = 0.13333334f;
constexpr float kRunStop = 24.375f, kSlashDecel = 39.0f;
constexpr float kHurtTime = 0.46666667f, kHurtStop = 0.15f;
constexpr float kPhaseStart = 0.8f;
constexpr float kAllyDelay = 2.0f, kStandbyDelay = 0.8f;
constexpr float kModeTime = 10.0f, kLowModeTime = 5.0f, kBarrageTime = 6.0f;
constexpr float kMeleeRatio = 0.7f, kLowRatio = 0.4f, kAirTurnRatio = 0.3f, kAirTurnCooldown = 0.4f;
constexpr float kArrive = 1.2f;
constexpr float kBossTile = 1.6f;
// ChooseAttackMode indexes this with a mode from 0 to 3 and copies the bits into m_intent. Below
// the low health ratio it sets the melee intention directly instead.
constexpr uint32_t kIntentByMode[] = {0x21, 0x100, 0x401, 0x4, 0x1};
constexpr float kSparkTime = 0.01f, kSparkAhead = 1.2f, kSparkRay = 1.0f, kSparkStep = 0.2f, kSparkRise = 0.15f;
constexpr uint32_t kSparkRayMask = 0x82c7;
constexpr float kWandSpeed = 20.0f, kWandDrop = 1.4f, kOrbDrop = 1.2f;
const qzVec3 kAnchorThrow(8.0f, 38.0f, 0.0f), kOrbThrow(12.0f, 4.0f, 0.0f);
constexpr float kAnchorGravityScale = 2.5f;
constexpr float kWandGap = 0.9f, kAnchorGap = 0.8f, kModeEndWand = 1.0f, kModeEndAnchor = 0.6f, kModeEndOrbs = 1.5f;
constexpr float kRetreat = 14.4f, kRetreatShort = 8.0f, kArmReach = 6.4f, kOrbRange = 9.6f;
constexpr int32_t kPulseLayers = 5;
constexpr uint32_t kEatingBankRow = 3;
constexpr float kTableLift = 1.6f, kTableDepth = 7.0f;
constexpr float kPhaseWarnAt = 1.0f;
// The three greys deepen at these times while the locket is being used. UpdatePreamble reads the
// last two again as time remaining, so the colours come back in reverse order.
constexpr float kGreyOneAt = 0.13333334f, kGreyTwo = 0.26666671f, kGreyThree = 0.4f;
constexpr const char* kPaletteGrey1 = "palettes/tq_defaultGrey1.png";
constexpr const char* kPaletteGrey2 = "palettes/tq_defaultGrey2.png";
constexpr const char* kPaletteGrey3 = "palettes/tq_defaultGrey3.png";
constexpr const char* kPaletteDefault = "palettes/tq_default.png";
constexpr const char* kPaletteSparkle = "palettes/pickupSparklePalDefault.png";
constexpr float kSparkleHeight = 2.8f, kSparkleRingTime = 0.2f;
constexpr float kLidLeft = 16.0f, kLidRight = 19.2f, kLidBottom = 9.6f, kLidTop = 2000.0f;
constexpr uint32_t kLidCategory = 1;
constexpr float kWanderNudge = 0.8f;
constexpr float kWanderDrop = 2.0f, kWanderDropMax = 2.5f, kWanderKeep = 1.5f, kWanderKeepMax = 2.5f;
constexpr float kWanderPause = 0.5f, kWanderPauseMax = 1.0f;
constexpr float kWanderFirstNear = 6.0f, kWanderFirstFar = 10.0f, kWanderNextNear = 4.0f, kWanderNextFar = 9.0f;
constexpr float kMarkerWait = 3.0f, kMarkerWaitMax = 6.0f;
constexpr float kSlashReach = 4.4f, kSlashHeight = 2.4f, kSlashCooldown = 1.5f;
constexpr float kHopReach = 4.8f, kHopAbove = 2.4f, kHopHeight = 6.4f, kHopCooldown = 2.0f, kHopHold = 1.0f;
// Just over 1/6 s. Think writes it into the jump clock when the head touches a ceiling, which puts
// the clock past the end of the hold window and stops the upward push.
constexpr float kCeilingHoldTime = 0.18333334f;
constexpr int32_t kGridColumns = 25;
constexpr float kGridTopDrop = 4.8f, kStepClear = 0.8f;
constexpr float kAheadReach = 6.4f, kAheadHeight = 4.8f;
constexpr int32_t kLitState = 5;        // a bomb about to burst, an explosion going off
constexpr int32_t kJumpedShotId = 102;  // the only projectiles the boss jumps
const qzVec3 kKnockedAway(-15.0f, 25.0f, 0.0f);
const qzVec3 kEntryLeap(14.0f, 20.0f, 0.0f), kEntryLeapHigh(21.0f, 30.0f, 0.0f);
constexpr float kEntryLeapAhead = 5.6f, kEntryLeapClear = 2.4f;
constexpr float kParkAbove = 4.8f;
constexpr float kIntroBarTiming = 0.4f, kFightBarTiming = 1.0f, kBarRebind = 0.5f;
constexpr float kSlashSoundTime = 0.083333f, kDrinkMagicSound = 0.4f;
constexpr int32_t kHornIntroLoops = 4, kHornBlastLoops = 4;
constexpr float kHornRise = 6.0f, kHornShake = 4.0f, kHornShakeTime = 0.4f;
constexpr float kNoteGap = 0.06666667f, kNoteWindow = 0.5f, kNoteSide = 0.4f;
constexpr float kGroundRay = 2.0f;
constexpr uint32_t kGroundRayMask = 0x285;
// Indexed by pulse level: level 0 shows swap 2, level 1 shows swap 0 and level 2 shows swap 1.
constexpr int32_t kPulseSwaps[LayerPalettePulse::kLevelCount] = {2, 0, 1};
constexpr float kLightTweenTime = 0.5f;     // a step of 1/30 per frame
constexpr uint32_t kMagenta = 0x00ff00ffu;  // 0xAABBGGRR
}  // namespace tolvin_ostrel_boss
using namespace tolvin_ostrel_boss;

static_assert(TolvinOstrelBoss::kSoundBounce > 0 && TolvinOstrelBoss::kSoundPhaseWarn > 0 && TolvinOstrelBoss::kSoundPhaseEnd > 0 &&
                  TolvinOstrelBoss::kSoundOwnDie > 0 && TolvinOstrelBoss::kSoundHurt > 0 && TolvinOstrelBoss::kSoundDie > 0 &&
                  TolvinOstrelBoss::kSoundLand > 0 && TolvinOstrelBoss::kSoundJump > 0 && TolvinOstrelBoss::kMusicBoss > 0 &&
                  TolvinOstrelBoss::kSoundSlash > 0 && TolvinOstrelBoss::kSoundPropeller > 0 &&
                  TolvinOstrelBoss::kSoundPropellerFlip > 0 && TolvinOstrelBoss::kSoundPhaseUse > 0 &&
                  TolvinOstrelBoss::kSoundAnchor > 0 && TolvinOstrelBoss::kSoundCoin > 0 && TolvinOstrelBoss::kSoundMagic > 0 &&
                  TolvinOstrelBoss::kSoundHorn > 0 && TolvinOstrelBoss::kSoundChargeReady > 0 &&
                  TolvinOstrelBoss::kSoundChargeSlash > 0 && TolvinOstrelBoss::kSoundOrb > 0 && TolvinOstrelBoss::kSoundReveal > 0,
              "every sound of the armoured hero boss is in the named sound events");

const HitDesc TolvinOstrelBoss::kConstructHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc TolvinOstrelBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc TolvinOstrelBoss::kDigSlashHit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 5, 0.1333333f, 1.0f, 0);
// Replaces the first slash row once the animation has left frame 0, together with a different
// attack mask.
const HitDesc TolvinOstrelBoss::kDigSlashLateHit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 3, 5, 0.0f, 1.0f, 0x2);
const HitDesc TolvinOstrelBoss::kDownThrustHit = HitRow(1.0f, 32.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2);
const HitDesc TolvinOstrelBoss::kPropellerHit = HitRow(1.0f, 40.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.4f, 0);
const HitDesc TolvinOstrelBoss::kHornHit = HitRow(1.0f, 50.0f, 1.0f, 0.0f, 0, 18, 0.0f, 1.0f, 0x402);
const HitDesc TolvinOstrelBoss::kChaosOrbHit = HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0);
const HitDesc TolvinOstrelBoss::kAnchorHit = HitRow(1.0f, 40.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0x400);

// Built by value for each throw. Fields not named here keep the descriptor's defaults, which for
// the anchor includes the collision mask that the orb sets itself.
ProjectileDesc TolvinOstrelBoss::AnchorDesc() {
    ProjectileDesc desc;
    desc.anbPath = "player/anchor.anb";
    desc.sequenceName = "idle";
    desc.attackMask = 1;
    desc.size = qzVec3(0.4f, 0.4f, 0.0f);
    desc.lifetime = 3.0f;
    desc.flags = 40;
    desc.hit = kAnchorHit;
    return desc;
}

ProjectileDesc TolvinOstrelBoss::ChaosOrbDesc() {
    ProjectileDesc desc;
    desc.anbPath = "player/chaosOrb.anb";
    desc.sequenceName = "orb";
    desc.attackMask = 1;
    desc.collisionMask = 0x8287;
    desc.size = qzVec3(0.5f, 0.5f, 0.0f);
    desc.lifetime = 2.5f;
    desc.hit = kChaosOrbHit;
    return desc;
}

// The order matters: the sprite comes first because the body is measured from it and the combat
// core is given it, and the body must exist before gravity and the knockback can use it. The room
// is read last, since the block field, the seat and the layer pulse depend on the choices made
// above.
TolvinOstrelBoss::TolvinOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("TolvinOstrelBoss", env, spawnPoint, position), m_layerPulse(env) {
    m_objectType = kObjectType;
    m_enemyFlags |= kEnemyFlags;
    m_dropsEssence = true;
    m_stateMachine.RequestState(kStateWaiting);

    const int32_t state = qzWorldManager::s_currentState;
    // These three game states use the boss as an actor: another bank, one point less health, no
    // block field, no layer pulse and no challenge health.
    m_bActorBank = state == GAMESTATE_VILLAGE || state == GAMESTATE_ARMORER || state == GAMESTATE_CINEMA_ENDING_D4D;
    m_bRoundTable = IsFrozen();
    const char* bank = m_bActorBank ? kActorBank : kBank;
    if (qzFileReader::IsInData(bank)) {
        AddWorldAnim(bank, kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "TolvinOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        // An empty sprite is still built by hand, so m_pAnim can be used without null tests
        // throughout the class. Play asks for a bank before it starts a sequence.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    qzPhysicsCharacter* body;
    if (m_pAnim->FindPropertyByName("world_collision_boss")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision_boss", position, env->m_physicsWorld,
                                                  nullptr, kBodyDensity, 0);
    } else {
        LogLevelNode(spawnPoint, "TolvinOstrelBoss: no \"world_collision_boss\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kFallbackHalf, this, kBodyDensity, 0, true);
    }
    body->SetFilter(kBossCategory, m_bActorBank ? (kBossMask & ~kActorMaskBit) : kBossMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetGravity(kGravity);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, kDefenceTeam, kAttackTeam);
    SetAttack(kConstructHit);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    const int32_t campaign = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_deathFlash.Attach(this, campaign);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    if (PaletteManager::Exists()) {
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(false, 0, PLAYERTYPE_TOLVIN, 0);
        m_pPaletteAnim = new PaletteAnimComponent(m_pAnim, palette, PaletteAnimComponent::kMaxSlots, palette);
        AddComponent(m_pPaletteAnim, true);
    }
    FaceLeft();
    s_pInstance = this;

    // Both values drop together, so the actor still counts as being at full health, which
    // ThrowSpark tests by comparing the two.
    if (m_bActorBank) m_combat.m_health = m_combat.m_maxHealth = m_combat.m_maxHealth - 1.0f;
    if (env->m_camera) {
        // The room is measured once, from the spawn position. Facing, retreat, wander points, the
        // climb and the lid work from this stored rectangle, not from where the camera is later.
        m_room = env->m_camera->GetBoundsAt(position, true);
        // The field over the room; the guest at the round table and the scenes' actor fight on a bare floor.
        bool bare = m_bRoundTable || m_bActorBank;
        if (!bare && !qzFileReader::IsInData(kFieldTileBank)) {
            LogLevelNode(spawnPoint, "TolvinOstrelBoss: the tile bank \"%s\" is not in the data; the room has no block field",
                         kFieldTileBank);
            bare = true;
        }
        m_blockField.Setup(env, 0, 0, m_room, bare, false);
        AddComponent(&m_blockField, false);
        m_pBlockGrid = &m_fieldGrid;
    }
    m_homePos = position;
    if (m_bRoundTable) CreateTableAnim(position);
    // BeginFight writes 1 into this same spawn point value, so a boss built again from the point
    // after the fight has begun skips the long intro. Challenge mode skips it from the start.
    m_bSkipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == kChallengeMode;
    if (!m_bActorBank) {
        m_bLayerPulse = !m_bRoundTable;
        if (m_bLayerPulse) SetUpLayerPulse();
        ApplyChallengeHealth();
    }
    CreateCharacter();
}

// The instance pointer is cleared only when it still names this boss, so a newer one is not lost.
// The lid box is made by BeginFight and belongs to this object; deleting it does nothing if the
// fight never began.
TolvinOstrelBoss::~TolvinOstrelBoss() {
    if (s_pInstance == this) s_pInstance = nullptr;
    delete m_pLidBox;
}

// The background layers "bossBG1" to "bossBG5" rest on swap 2 and pulse through 0 and 1; a level without them
// pulses what it has.
int32_t SetUpBossLayerPulse(LayerPalettePulse& pulse, qzEnv* env) {
    // Returns how many layers the pulse now has, or 0 without a layer manager. Layers are appended
    // to the count already there, so a second call on the same pulse would list them again.
    qzLayerManager* layers = env->GetLayerManager();
    if (!layers) return 0;
    char name[24];
    for (int32_t i = 1; i <= kPulseLayers; ++i) {
        std::snprintf(name, sizeof(name), "bossBG%d", int(i));
        const int32_t layer = layers->FindLayer(name);
        // Found layers are packed without gaps: starting from an empty pulse with \"bossBG3\"
        // missing, \"bossBG4\" takes index 2.
        if (layer >= 0) pulse.m_layers[pulse.m_layerCount++] = layer;
    }
    for (int32_t level = 0; level < LayerPalettePulse::kLevelCount; ++level) pulse.m_swaps[level] = kPulseSwaps[level];
    pulse.m_enabled = pulse.m_layerCount > 0;
    // The swaps must be filled in before this call, since it puts the layers back to their resting
    // look.
    pulse.RestoreLayers();
    return pulse.m_layerCount;
}

// Blends from magenta at v = 0 to the controller's own colour at v = 1, one byte at a time, with
// the top byte kept as it is. Adding 0.5 rounds to the nearest value: halfway to an own red of 0,
// 255 becomes 127.5 and is stored as 128. The argument must stay within 0 to 1, as a larger
// channel would spill into the next byte.
uint32_t MagentaFlashColour(float v) {
    const uint32_t own = ControllerLight::GetDefault();
    uint32_t colour = own & 0xff000000u;
    for (int32_t shift : {0, 8, 16}) {
        const float from = float((kMagenta >> shift) & 0xffu), to = float((own >> shift) & 0xffu);
        colour |= uint32_t(from + (to - from) * v + 0.5f) << shift;
    }
    return colour;
}

void TolvinOstrelBoss::SetUpLayerPulse() {
    // Without a layer manager the pulse is not added as a component and the rest of the boss works
    // as usual. With some layers missing it is added all the same.
    if (!m_env->GetLayerManager()) return;
    const int32_t found = SetUpBossLayerPulse(m_layerPulse, m_env);
    if (found < kPulseLayers) {
        LogLevelNode(m_spawnPoint, "TolvinOstrelBoss: %d of the layers \"bossBG1\" to \"bossBG5\" found", int(found));
    }
    AddComponent(&m_layerPulse, false);
}

// At the round table the hero sits eating in its seat: the eating bank of the first player's look, on the
// room's floor below the boss and behind it.
void TolvinOstrelBoss::CreateTableAnim(const qzVec3& position) {
    m_pTableAnim = BossSpawn::NewSeatAnim(m_spawnPoint, "TolvinOstrelBoss", kEatingBankRow);
    if (!m_pTableAnim) return;
    // The seat is placed from the room's floor, not from the boss: with a room centre at y 10 and
    // a half height of 6 the floor is 4 and the seat goes to 5.6.
    const float floor = m_room.m_centre.y - m_room.m_halfExtents.y;
    m_pTableAnim->m_localOffset = qzVec3(position.x, floor + kTableLift, position.z + kTableDepth);
    AddComponent(m_pTableAnim, true);
}

// Starts the layers and the controller lights together. The lights flash even when no layer was
// found, but neither runs at the round table.
void TolvinOstrelBoss::StartBackgroundPulse() {
    if (m_bRoundTable) return;
    if (m_layerPulse.m_enabled) m_layerPulse.StartPulse();
    // A flash already running goes on from where it is; a new one starts fully magenta.
    m_lightTween.m_start = m_bLightTween ? m_lightTween.m_value : 0.0f;
    // The change is the part still to go: a flash interrupted at 0.4 continues from 0.4 with a
    // change of 0.6, and it gets the full half second again. The value therefore ends at 1 in both
    // cases.
    m_lightTween.m_change = 1.0f - m_lightTween.m_start;
    m_lightTween.Init(qzTween::kLinear, kLightTweenTime);
    m_bLightTween = true;
}

// The controller lights blend from magenta back to their own colour as the tween runs.
void TolvinOstrelBoss::UpdateLightTween(float dt) {
    // In standby the flash is frozen, not cancelled, and the lights are left as they are.
    if (!m_bLightTween || m_bStandby) return;
    m_lightTween.Advance(dt);
    const uint32_t own = ControllerLight::GetDefault();
    if (m_lightTween.IsDone()) {
        m_bLightTween = false;
        // The last step sets the own colour itself, not a blend, so no trace of magenta is left by
        // rounding.
        ControllerLight::SetAll(own);
        return;
    }
    ControllerLight::SetAll(MagentaFlashColour(m_lightTween.m_value));
}

// Fills a buffer of the manager's full width first and then copies no more than the caller has
// room for. The return value is the manager's own column count and can be larger than maxColumns,
// so a caller has to limit it before using it as an index range.
int32_t PlagueBlockGrid::CountFreeRows(int32_t* freeRows, int32_t maxColumns) const {
    int32_t all[PlagueBlockManager::kTilesCol] = {};
    const int32_t columns = m_pManager->CountFreeRows(all);
    std::copy(all, all + std::clamp(std::min(columns, maxColumns), 0, PlagueBlockManager::kTilesCol), freeRows);
    return columns;
}

// Null when there is no body or when it is not a character. The setters below then do nothing and
// GetVelocity gives zero, so states need no test of their own when they use them.
qzPhysicsCharacter* TolvinOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

// The sprite drawn with a palette file; nothing while the palettes are not loaded.
void TolvinOstrelBoss::SetPalette(const char* path) {
    if (qzTexture* palette = PaletteByPath(path)) m_pAnim->GetSprite().m_palette = palette;
}

qzTexture* TolvinOstrelBoss::PaletteByPath(const char* path) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPaletteByPath(path) : nullptr;
}

void TolvinOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void TolvinOstrelBoss::SetVelocityX(float x) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.x = x;
}

void TolvinOstrelBoss::SetVelocityY(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.y = y;
}

qzVec3 TolvinOstrelBoss::GetVelocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool TolvinOstrelBoss::IsFalling() const { return GetVelocity().y < 0.0f; }
bool TolvinOstrelBoss::IsGrounded() const { return m_pBody && m_pBody->IsGrounded(); }

// Takes rate times the last frame time off the horizontal speed, whichever way it points. A speed
// smaller than the step becomes exactly 0, which the run state relies on when it compares with 0.
// At a rate of 39 and 1/60 s the step is 0.65: -5 becomes -4.35 and 0.5 becomes 0.
void TolvinOstrelBoss::Decelerate(float rate) {
    const float v = GetVelocity().x, step = rate * m_stateMachine.m_lastDt;
    SetVelocityX(std::fabs(v) <= step ? 0.0f : v - std::copysign(step, v));
}

// The hit rows are shared constants without a source, so this boss is written into the core's own
// hit after each change. Setting a row on the core directly would leave that out.
void TolvinOstrelBoss::SetAttack(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.GetAttackHitInfo().desc.source = this;
}

void TolvinOstrelBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

bool TolvinOstrelBoss::SequenceOver() const { return !m_pAnim->IsPlaying(); }

void TolvinOstrelBoss::HideSprite() { m_pAnim->SetVisible(false); }
bool TolvinOstrelBoss::IsSpriteHidden() const { return !m_pAnim->m_visible; }

// Looks at player 0, but within two tiles (3.2) of a side wall, or with no player, it looks at the
// room's centre instead. In a room from 0 to 40 a boss at 2 faces right even if the player stands
// at 1. Equal positions leave the facing alone.
void TolvinOstrelBoss::FaceTowardPlayerInRoom() {
    const float x = GetPosition().x;
    const float left = m_room.m_centre.x - m_room.m_halfExtents.x, right = m_room.m_centre.x + m_room.m_halfExtents.x;
    float toward = m_room.m_centre.x;
    const Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (player && x >= left + 2.0f * kBossTile && x <= right - 2.0f * kBossTile) toward = player->GetPosition().x;
    if (toward < x && IsFacingRight()) FaceLeft();
    else if (toward > x && IsFacingLeft()) FaceRight();
}

// The common way out of an action: idle on the ground, fall in the air. A defeated boss that is
// not scripted stays in its state, so the defeat sequence is not cut short. Idle calls this in its
// own update, which is how a boss whose floor has gone starts to fall.
void TolvinOstrelBoss::ReturnToNeutral() {
    if (m_bDefeated && !m_bScripted) return;
    RequestState(IsGrounded() ? kStateIdle : kStateFall);
}

// A result of 0 ignores the hit. Blink and drink protection let the unblockable kind through,
// while defeat, standby and the locket's wind-up stop that too.
uint32_t TolvinOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (m_bDefeated || m_bStandby || GetState() == kStatePhaseOut) return 0;
    if ((m_blinkTime > 0.0f || m_drinkTime > 0.0f) && hit.desc.attackKind != kUnblockableKind) return 0;
    const uint32_t response = Enemy::GetHitResponse(hit);
    // The 0x8 bit is turned into 0x4 and the other bits are kept: 0x9 becomes 0x5.
    return (response & 0x8) ? ((response & ~0x8u) | 0x4u) : response;
}

// The gap has to be judged before m_timeSinceHurt is cleared. The first hit after a pause gives 0,
// so m_quickHits counts the hits that follow it: three quick hits end at 2, which is what
// ThinkPressure compares.
void TolvinOstrelBoss::OnDamaged(HitInfo& hit) {
    if (m_timeSinceHurt >= kQuickHitGap) m_quickHits = 0;
    else ++m_quickHits;
    // A long stand or retreat is cut to a quarter of a second, after which Think returns to
    // chasing.
    if (m_moveHold > kMoveHoldCap) m_moveHold = kMoveHoldCap;
    // Being hit during the jump attack ends the current attack mode: a mode time of 0 makes Think
    // choose another one.
    if ((m_intent & (kIntentJumpAttack | kIntentDownThrust)) || GetState() == kStateDownThrust) m_modeTime = 0.0f;
    m_timeSinceHurt = 0.0f;
    Enemy::OnDamaged(hit);
    // The push goes backward from the boss's own facing, not away from where the hit came from. It
    // follows the base class call so that this velocity is the one that stands.
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(IsFacingRight() ? -kHurtPushX : kHurtPushX, kHurtPushY, 0.0f);
    RequestState(kStateHurt);
}

void TolvinOstrelBoss::OnAttackLanded(CombatCore* victim, uint32_t response) {
    const auto* owner = victim ? dynamic_cast<const qzEntity*>(victim->GetOwner()) : nullptr;
    const bool player = owner && owner->m_objectType == OBJECTTYPE_PLAYER;
    // Zero in m_campX means that no camping spot is set, so landing an attack restarts the camping
    // watch at the player's next position.
    m_campX = m_campTime = 0.0f;
    if (m_bDigSlashActive && player) {
        SetVelocityX(0.0f);
        // A slash that hits a player stops the boss and slides it backward. While this knockback
        // runs, the slash state leaves out its own braking.
        m_knockback.Start(IsFacingRight() ? -20.0f : 20.0f, 1.0f / 6.0f, IsFacingRight() ? -120.0f : 120.0f);
    }
    if (GetState() == kStateDownThrust && !(response & 0x400)) {
        // The jump hold must be off before the bounce. Think would otherwise cut the upward speed
        // of 37 down to 19 in the same way as it shortens a jump.
        m_stateFlags &= ~kFlagJumpHold;
        SetVelocityY(kJumpSpeed);
        PlayCombatSound(&m_sound, kSoundBounce);
    }
}

// Blink, protections, the camping clock: the work of every frame before the state's own.
void TolvinOstrelBoss::UpdatePreamble(float dt) {
    if (m_blinkTime > 0.0f) {
        m_blinkTime -= dt;
        if (m_blinkTime <= 0.0f) {
            m_blinkTime = 0.0f;
            // The toggling may have stopped on a hidden frame, so the end of the blink shows the
            // sprite by force.
            m_pAnim->SetVisible(true);
        } else if ((m_blinkStep -= dt) <= 0.0f) {
            m_blinkStep = kBlinkStep;
            m_pAnim->SetVisible(!m_pAnim->m_visible);
        }
    }
    if (m_drinkTime > 0.0f) m_drinkTime = std::fmax(0.0f, m_drinkTime - dt);
    // The clock stands still during protection, so the gap between quick hits is measured in time
    // when the boss could be hurt, not from the hit itself.
    if (m_blinkTime <= 0.0f && m_drinkTime <= 0.0f) m_timeSinceHurt += dt;
    m_deflectClock += dt;
    // The locket lasts only as long as the blink does. Both are set to the same length when it
    // starts, and the blink has been lowered already at this point, so the branch below ends the
    // phase when the blink runs out.
    if (m_phaseTime > 0.0f) {
        if (m_blinkTime > 0.0f) {
            // Compares the time before and after this step, so the warning plays in the one frame
            // that passes 1.0: from 1.01 to 0.99 it fires, from 0.99 on it does not.
            if (m_phaseTime >= kPhaseWarnAt && m_phaseTime - dt < kPhaseWarnAt) PlayCombatSound(&m_sound, kSoundPhaseWarn);
            m_phaseTime -= dt;
            SetPalette(m_phaseTime >= kGreyThree ? kPaletteGrey3 : m_phaseTime >= kGreyTwo ? kPaletteGrey2 : kPaletteGrey1);
        } else {
            m_sound.StopByKey(kSoundPhaseWarn, true);
            PlayCombatSound(&m_sound, kSoundPhaseEnd);
            m_phaseTime = 0.0f;
            SetPalette(kPaletteDefault);
        }
    }
    UpdateLightTween(dt);
    const Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (!player) return;
    // The alchemist's burst jump sets the lab's background pulsing.
    if (m_bFightActive && player->m_pAnim && player->m_pAnim->IsSequence("burstJet") && player->m_pAnim->GetFrameIndex() == 0 &&
        player->m_pAnim->IsNewFrame()) {
        StartBackgroundPulse();
    }
    const float px = player->GetPosition().x;
    // A player who moves more than 0.8 from the marked spot gets a new spot and a clock at 0.
    // Marked at 10, a move to 10.5 counts as staying and a move to 11 does not. While the phase
    // lasts the clock is held at 0.
    if (m_campX == 0.0f || m_phaseTime > 0.0f || std::fabs(px - m_campX) > kCampReach) {
        m_campX = px;
        m_campTime = 0.0f;
    }
    // The clock starts only once the player lands a hit less than a second after another.
    if (m_campTime > 0.0f || m_quickHits > 0) m_campTime += dt;
}

// Turns the waiting boss into a fighting one: session fields, player control, combat masks, camera
// and lid. Think returns early until m_bFightActive is set here or by the ally and standby states.
void TolvinOstrelBoss::BeginFight() {
    m_bFightActive = true;
    if (SessionManager* session = SessionManager::GetIfExists()) {
        for (int32_t i : {0, 1, 5, 6}) SessionFields::BossTracker(*session, i) = 0;
        SessionFields::BossTracker(*session, 3) = 1;
        SessionFields::ProgressCheckpoint(*session) = -2;
        // Without a node (a scene's boss) the reward is the type's own value; a beaten stage pays nothing more.
        const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
        // The test for a bit other than 0 is needed because a stage without one would pass the
        // mask comparison, 0 == 0, and count as beaten, losing its reward.
        const bool beaten = bit != 0 && (PlayerSave::ActiveSlot().uProgressFlags & bit) == bit;
        session->m_pendingBossReward = beaten ? 0u : uint32_t(MoneyValueOfObject(int32_t(kObjectType), m_spawnPoint));
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;  // later tries skip the intro
    if (HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = kFightBarTiming;
    if (Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0]) {
        player->SetInputEnabled(true);
        player->m_crushable = 0;
    }
    m_pAnim->SetVisible(true);
    FaceTowardPlayerInRoom();
    // After the normal intro the boss fights from where it landed. Reached from another state, it
    // is put on its home position first.
    if (m_stateMachine.GetPreviousState() != kStateStartBattle) SetPosition(m_homePos);
    // The waiting state cleared both masks, so without these two lines the boss could neither hit
    // nor be hit.
    m_combat.SetAttackMask(kAttackTeam);
    m_combat.SetDefenseMask(kDefenceTeam);
    SetGravity(kGravity);
    RequestState(kStateIdle);
    qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    if (camera) camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
    // Built once, and not at the round table.
    if (!m_bRoundTable && !m_pLidBox) {
        // A lid over the room: the fight cannot be left over the top.
        const float left = m_room.m_centre.x - m_room.m_halfExtents.x, top = m_room.m_centre.y + m_room.m_halfExtents.y;
        // The box is given by two corners and turned into half extents and a centre. With the
        // room's left edge at 0 and its top at 20, it runs from x -16 to 19.2 and from y 29.6 to
        // 2020.
        const qzVec3 low(left - kLidLeft, top + kLidBottom, m_room.m_centre.z), high(left + kLidRight, top + kLidTop, m_room.m_centre.z);
        m_pLidBox = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, (high - low) * 0.5f, (low + high) * 0.5f, nullptr, 0.0f,
                                              kLidCategory, true);
        m_pLidBox->SetFilter(kLidCategory, 0xffffu);
    }
}

// Besides the animation and the physics, an action state writes m_stateFlags here, and Think reads
// them to know whether it may interrupt, turn, run or steer. A state that leaves them alone keeps
// the previous state's flags. Some cases only set something up and request the next state at once.
void TolvinOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* player = env->m_pPlayer[0];
    switch (state) {
        case kStateIdle:
            Play("idle");
            m_stateFlags = 0x5d;
            SetVelocityX(0.0f);
            SetGravity(kGravity);
            // Touching the boss uses this row from now on. It also replaces the row of whatever
            // attack came before.
            SetAttack(kContactHit);
            break;
        case kStateDefeated:
        case kStateDefeatedDown:
        case kStateGetUp:
        case kStateChargeApproach:
        case kStateChargeRelease:
        case kStateFinalStrike:
        case kStateAftermath: EnterDefeatState(state); break;
        // Only passes through to the leap, after marking the intro as started.
        case kStateEnterLeap:
            m_bIntroStarted = true;
            RequestState(kStateEntryLeap);
            break;
        case kStateParkedAbove:
            HideSprite();
            if (m_pTableAnim) m_pTableAnim->SetVisible(false);
            // Without gravity the hidden body does not drop, and OnStateUpdate also puts it back
            // above the room on each update.
            SetGravity(0.0f);
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateDropIn:
            m_pAnim->SetVisible(true);
            Play("fall");
            SetGravity(kGravity);
            break;
        case kStateKnockedAway:
            Play("getHit", 1);
            FaceRight();
            SetGravity(kGravity);
            // Thrown to the left and upward while facing right, so it flies backward.
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(kKnockedAway.x, kKnockedAway.y, 0.0f);
            break;
        case kStateKnockedLanded:
            SetGravity(0.0f);
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            RequestState(kStateSeated);
            break;
        case kStateEntryLeap: {
            qzVec3 centre;
            GetCameraPosition(centre);
            if (centre.x < GetPosition().x) FaceLeft();
            else FaceRight();
            Play("jumpRise");
            qzVec3 velocity = kEntryLeap;
            // A hero standing where the leap would land makes it leap over.
            const qzVec3 landing = GetPosition() + qzVec3(kEntryLeapAhead, 0.0f, 0.0f);
            for (Player* hero : env->m_pPlayer) {
                if (hero && qzVec3DistanceSquared(hero->GetPosition(), landing) < kEntryLeapClear * kEntryLeapClear) velocity = kEntryLeapHigh;
            }
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(velocity.x, velocity.y, 0.0f);
            PlayCombatSound(&m_sound, kSoundJump);
            SetGravity(kGravity);
            break;
        }
        case kStateEntryFall:
            Play("fall");
            SetGravity(kGravity);
            break;
        case kStateStandby:
            // This flag outlasts the state. Until something else clears it, GetHitResponse answers
            // 0 and Think neither turns the boss to the player nor dodges.
            m_bStandby = true;
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateAllyStrike:
            HideSprite();
            m_bAlly = true;
            // The ally hits the team that the boss normally belongs to and cannot be hit itself.
            // Its body gets another category and mask, and OnStateUpdate shows it after two
            // seconds.
            m_combat.SetAttackMask(kAllyTeam);
            m_combat.SetDefenseMask(0);
            if (m_pBody) m_pBody->SetFilter(kAllyCategory, kAllyMask);
            break;
        case kStateWaiting:
            SetGravity(0.0f);
            SetPosition(m_homePos);
            HideSprite();
            // Hidden and out of combat until the fight begins; BeginFight puts both masks back.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateIntroSetup:
            FaceTowardPlayerInRoom();
            Play("idle");
            if (player) player->SetInputEnabled(false);
            SetPosition(m_homePos);
            m_cullMode = 0;
            SetGravity(kGravity);
            break;
        case kStateIntroDialogue:
            // The same flag served the set-up line in the previous state. It must be cleared so
            // that this state can tell when its own line has been started.
            m_bIntroStarted = false;
            if (player) {
                if (env->m_mode == kChallengeMode) player->SetVisible(false);
                else Player::ResetToState80(player);
                player->SetInputEnabled(false);
            }
            break;
        case kStateReveal:
            Play("idle", 1);
            m_pAnim->SetVisible(true);
            DialogueManager::Get().StopVoice();
            PlayCombatSound(&m_sound, kSoundReveal);
            if (player) {
                player->SetInputEnabled(false);
                const float left = m_room.m_centre.x - m_room.m_halfExtents.x + 2.0f * kBossTile;
                const float right = m_room.m_centre.x + m_room.m_halfExtents.x - 2.0f * kBossTile;
                // The player is put 4 in front of the boss. If that is closer than two tiles to a
                // side wall, the player's own x is used, mirrored when it lies in the right half:
                // with the room centred on 20, a player at 30 goes to 10 and one at 12 stays.
                float x = GetPosition().x + (IsFacingRight() ? 4.0f : -4.0f);
                const qzVec3 at = player->GetPosition();
                if (x < left || x > right) x = at.x > m_room.m_centre.x ? 2.0f * m_room.m_centre.x - at.x : at.x;
                Player::ResetToState81(player, x, at.y, at.z);
            }
            break;
        case kStateStartBattle:
            Play("idle");
            BindBossBar(kIntroBarTiming);
            SetGravity(kGravity);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusicBoss);
            }
            if (player) player->SetInputEnabled(false);
            break;
        case kStateBeginFight: BeginFight(); break;
        case kStateJump:
            Play("jumpRise");
            m_stateFlags = 0x350;
            SetGravity(kGravity);
            // This is just the first push. Think then holds the speed up or cuts it, depending on
            // how long m_bHoldWanted stays set, and that decides the height of the jump.
            SetVelocityY(kJumpSpeed);
            PlayCombatSound(&m_sound, kSoundJump);
            break;
        // Continues a rise that a throw in the air interrupted. It uses the jump's flags but gives
        // no new upward push.
        case kStateAirRise:
            Play("jumpRise", -1, true);
            m_stateFlags = 0x350;
            break;
        case kStateFall:
            Play("fall");
            m_stateFlags = 0x170;
            m_stepHeight = 0.0f;
            break;
        case kStateRun:
            Play("runLoop");
            m_stateFlags = 0xde;
            SetVelocityX(IsFacingRight() ? kRunSpeed : -kRunSpeed);
            // Running has its own, stronger pull. Entering idle or a jump puts the usual gravity
            // back.
            SetGravity(-144.0f);
            break;
        case kStateSkid:
            Play("skid", -1, true);
            m_stateFlags = 0x5c;
            break;
        case kStateDigSlash:
        case kStateAirDigSlash:
            Play("digSlashBoss", 1, true);
            m_stateFlags = state == kStateDigSlash ? 0x8 : 0x500;
            SetAttack(kDigSlashHit);
            // The first frame uses mask 4 alone; OnStateUpdate widens it from the second frame on,
            // and leaving the state returns it to the normal team.
            m_combat.SetAttackMask(4);
            m_bDigSlashActive = true;
            break;
        case kStateDownThrust:
            Play("downThrust", -1, true);
            // Coming straight from a jump keeps the 0x200 bit, which a thrust begun from any other
            // state does not get.
            m_stateFlags = m_stateMachine.GetPreviousState() == kStateJump ? 0x350 : 0x150;
            SetAttack(kDownThrustHit);
            break;
        case kStatePropeller:
            Play("propellerDagger", -1, true);
            m_stateFlags = 0x400;
            SetAttack(kPropellerHit);
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            // Almost no gravity, so the dash is nearly level. OnStateUpdate sets 20 across for up
            // to 0.4 s, a reach of about 8.
            SetGravity(-0.01f);
            PlayCombatSound(&m_sound, kSoundPropeller);
            break;
        case kStatePropellerOutro:
            Play("propellerDaggerOutro", 1, true);
            m_stateFlags = 0x400;
            // Counted before the speed is chosen, so the first bounce reads 1. The count goes back
            // to 0 when the boss leaves idle or a run, or when an outro ends with 3 or more.
            ++m_propellerBounces;
            if (qzPhysicsCharacter* body = Body()) {
                body->SetVelocity(0.0f, m_propellerBounces < kLowBounceFrom ? kBounceHigh : kBounceLow, 0.0f);
            }
            SetGravity(kGravity);
            PlayCombatSound(&m_sound, kSoundPropellerFlip);
            break;
        case kStatePhaseOut:
            m_stateFlags = 0x400;
            PlayCombatSound(&m_sound, kSoundPhaseUse);
            Play("phaseOutIntro", 1, true);
            // A locket used while an earlier one is still running starts from the middle grey. The
            // old blink and drink protection are dropped, and the state itself makes
            // GetHitResponse refuse hits until the new protection begins.
            if (m_phaseTime > 0.0f) SetPalette(kPaletteGrey2);
            m_phaseTime = 0.0f;
            if (m_blinkTime > 0.0f) m_pAnim->SetVisible(true);
            m_blinkTime = 0.0f;
            m_drinkTime = 0.0f;
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            break;
        case kStateWandShot:
        case kStateAnchorThrow:
        case kStateChaosOrb: EnterThrow(state); break;
        case kStateDrink:
            Play("drink", 1, true);
            m_stateFlags = 0x400;
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            // Takes the longer of the two, so protection that is already running is not shortened.
            m_drinkTime = std::fmax(m_drinkTime, kDrinkProtection);
            // The drink fills the health completely, which puts the ratio back above the limits
            // that Think tests.
            m_combat.m_health = m_combat.m_maxHealth;
            PlayCombatSound(&m_sound, kSoundCoin);
            Debris::SpawnPaletteSparkle(m_env, GetPosition() + qzVec3(0.0f, kSparkleHeight, 0.0f),
                                        PaletteByPath(kPaletteSparkle), 0.0f, 0.0f);
            break;
        case kStateHurt:
            m_blinkTime = kBlinkAfterHurt;
            // The first toggle of the blink comes after 1/30 s; later ones follow at 1/60 s.
            m_blinkStep = 1.0f / 30.0f;
            m_stateFlags = 0;
            Play("getHit", 1, true);
            // A slide still running from a slash would work against the push that OnDamaged has
            // just given, so it is switched off.
            m_knockback.m_active = 0.0f;
            PlayCombatSound(&m_sound, kSoundHurt);
            break;
        case kStateHornBlow:
            m_stateFlags = 0x400;
            m_combat.SetAttackMask(5);
            SetAttack(kHornHit);
            Play("hornBlowIntro", kHornIntroLoops);
            // The spot of the horn becomes the home position, and code that returns the boss home
            // goes there from then on.
            m_homePos = GetPosition();
            m_noteCount = 0;
            m_noteTime = 0.0f;
            // A negative value marks the raising stage. UpdateHorn sets it to 0 when the blast
            // starts and counts up from there.
            m_hornTime = -1.0f;
            SetGravity(0.0f);
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        default: break;
    }
}

// Undoes what a state changed for itself. It asks for the previous state, as the machine has
// already moved on when this runs.
void TolvinOstrelBoss::OnStateExit() {
    switch (m_stateMachine.GetPreviousState()) {
        case kStateIdle:
        case kStateRun: m_propellerBounces = 0; break;
        case kStateSkid:
            // The skid turns the boss around on the way out, whatever comes next. A braking turn
            // is therefore finished even if an attack interrupts it.
            if (IsFacingRight()) FaceLeft();
            else FaceRight();
            break;
        case kStateDigSlash:
        case kStateAirDigSlash:
            m_combat.SetAttackMask(kAttackTeam);
            m_bDigSlashActive = false;
            break;
        case kStateHornBlow: m_combat.SetAttackMask(kAttackTeam); break;
        case kStatePropeller:
        case kStatePhaseOut:
        case kStateDrink: SetGravity(kGravity); break;
        case kStatePropellerOutro:
            if (m_propellerBounces >= kLowBounceFrom) m_propellerBounces = 0;
            break;
        case kStateHurt: SetVelocityX(0.0f); break;
        default: break;
    }
}

void TolvinOstrelBoss::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // A frame without time is skipped completely, including the thinking, so no clock or one-time
    // crossing is handled twice.
    if (dt <= 0.0f) return;
    UpdatePreamble(dt);
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* player = env->m_pPlayer[0];
    DialogueManager& dialogue = DialogueManager::Get();
    switch (state) {
        // Repeats the ground test on every idle update, so idle gives way to a fall when the boss
        // is no longer standing.
        case kStateIdle: ReturnToNeutral(); break;
        case kStatePaused: break;
        case kStateParkedAbove:
            SetPosition(qzVec3(m_room.m_centre.x, m_room.m_centre.y + m_room.m_halfExtents.y + kParkAbove, m_room.m_centre.z));
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateDropIn: break;
        case kStateKnockedAway:
            // Contact with the floor can still be reported as the throw starts, so some state time
            // and a speed that is not upward are needed as well.
            if (IsGrounded() && t > 0.0f && GetVelocity().y <= 0.0f) RequestState(kStateKnockedLanded);
            break;
        case kStateEntryLeap:
            if (GetVelocity().y <= 0.0f) RequestState(kStateEntryFall);
            break;
        case kStateEntryFall:
            if (IsGrounded()) {
                PlayCombatSound(&m_sound, kSoundLand);
                RequestState(kStateStartBattle);
                SetVelocityX(0.0f);
                FaceNearestPlayer(0.0f);
            }
            break;
        case kStateStandby: {
            m_cullMode = 0;
            const qzGameCamera* camera = env->m_camera;
            const bool leftOfView = camera && GetPosition().x < camera->GetViewRect().m_centre.x - camera->GetViewRect().m_halfExtents.x;
            // Outside the armourer's scene the boss has to be left of the view and the
            // environment's clock at 0.8 s or more. The standby flag is not cleared here, so it
            // joins in without being open to hits.
            if ((leftOfView && env->m_totalTime >= kStandbyDelay) || qzWorldManager::s_currentState == GAMESTATE_ARMORER) {
                m_bFightActive = true;
                m_pAnim->SetVisible(true);
                RequestState(kStateIdle);
            }
            break;
        }
        case kStateAllyStrike:
            m_cullMode = 0;
            if (t > kAllyDelay) {
                m_bFightActive = true;
                if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
                m_pAnim->SetVisible(true);
                RequestState(kStateDownThrust);
            }
            break;
        case kStateWaiting: {
            const qzGameCamera* camera = env->m_camera;
            // The home position must come into view. Without a camera there is nothing to wait for
            // and the intro starts at once.
            if (!camera || camera->GetViewRect().ContainsPoint(m_homePos)) RequestState(kStateIntroSetup);
            break;
        }
        case kStateIntroSetup:
            // Waits for the player to stand on the ground before the set-up line. Once that line
            // has been started, the second branch watches for its end or for a skip.
            if (!m_bIntroStarted && player && player->IsGrounded()) {
                m_bIntroStarted = true;
                // As with the intro's line: a set-up line that cannot be shown (the dialogue not loaded yet by
                // anyone before the boss) is passed over, never started on an empty manager.
                if (m_bSkipIntro || !(dialogue.InitIfNeeded() && dialogue.Start("PLQ_BossSetup_01", false))) {
                    RequestState(kStateIntroDialogue);
                }
            } else if (m_bIntroStarted && (dialogue.WasSkipped() || dialogue.IsFinished())) {
                RequestState(kStateIntroDialogue);
            }
            break;
        case kStateIntroDialogue: {
            const float wait = m_bSkipIntro ? kSkipWait : kIntroWait;
            if (!m_bSkipIntro && !m_bIntroStarted && t > kDialogueDelay) {
                m_bIntroStarted = true;
                // A line that cannot be shown (no dialogue table loaded) counts as skipped.
                if (!(dialogue.InitIfNeeded() && dialogue.Start("PLQ_BossIntro_01", false))) m_bSkipIntro = true;
            }
            // True in the single update that passes the wait, so the teleport and the random
            // sideways speed happen once. The boss appears 9.6 to the left and 20.8 above where it
            // stood and falls in, facing the way it drifts.
            if (m_stateMachine.HasStateTimeCrossed(wait)) {
                m_pAnim->SetVisible(true);
                Play("fall");
                SetPosition(GetPosition() + kDropIn);
                SetGravity(kGravity);
                const float vx = qzRandomRange(-10.0f, 10.0f);
                SetVelocityX(vx);
                if (vx < 0.0f) FaceLeft();
                else FaceRight();
            }
            // The extra 0.02 s keeps the ground contact from before the teleport from counting as
            // the landing: with a wait of 0.5 the test starts after 0.52.
            if (t > wait + 0.02f && IsGrounded()) {
                // The landing sound plays once, because the idle sequence started on the next line
                // fails this test afterwards.
                if (!m_pAnim->IsSequence("idle")) PlayCombatSound(&m_sound, kSoundLand);
                Play("idle");
                SetVelocityX(0.0f);
                if (m_bSkipIntro) RequestState(kStateReveal);
            }
            // The dialogue itself can call for the reveal with its \"Yes\" trigger. Skipping it
            // has the same effect, but is looked at only after the delay at which the line starts.
            if (m_bIntroStarted && dialogue.HasTrigger("Yes")) RequestState(kStateReveal);
            if (m_bIntroStarted && t > kDialogueDelay && dialogue.WasSkipped()) RequestState(kStateReveal);
            break;
        }
        case kStateReveal:
            if (!player || (m_bSkipIntro || dialogue.IsFinished())) RequestState(kStateStartBattle);
            break;
        case kStateStartBattle:
            // The bar is bound on entry and again half a second in. The state ends after 2.4 s.
            if (m_stateMachine.HasStateTimeCrossed(kBarRebind)) BindBossBar(kIntroBarTiming);
            if (t > kStartBattleTime) RequestState(kStateBeginFight);
            break;
        case kStateJump:
        case kStateAirRise:
            // Bumping into something above stops the rise, and the line below then sees no upward
            // speed and starts the fall.
            if (m_pBody && m_pBody->IsTouchingY(1.0f) && GetVelocity().y > 0.0f) SetVelocityY(0.0f);
            if (GetVelocity().y <= 0.0f) RequestState(kStateFall);
            break;
        case kStateFall:
            if (IsGrounded()) ReturnToNeutral();
            break;
        case kStateRun:
            // m_bArrived comes from the previous update, since Think runs after this switch. The
            // run brakes by 24.375 per second and ends when the speed is exactly 0.
            if (m_bArrived) {
                Decelerate(kRunStop);
                if (GetVelocity().x == 0.0f) ReturnToNeutral();
            }
            break;
        case kStateSkid:
            // At 65 per second for about 0.133 s the skid can take off some 8.7 of speed. It ends
            // by time, not by having stopped.
            Decelerate(kSkidDecel);
            if (t > kSkidTime) ReturnToNeutral();
            break;
        case kStateDigSlash:
        case kStateAirDigSlash:
            if (m_pAnim->GetFrameIndex() > 0) {
                m_stateFlags |= kFlagInterruptible;
                // Asking for the hit type makes this a single change: once the late row is set,
                // row and mask are left alone for the rest of the slash.
                if (m_combat.GetAttackHitInfoConst().desc.hitType != 3) {
                    SetAttack(kDigSlashLateHit);
                    m_combat.SetAttackMask(m_bAlly ? kAllyTeam : 5);
                }
            }
            if (m_stateMachine.HasStateTimeCrossed(kSlashSoundTime)) PlayCombatSound(&m_sound, kSoundSlash);
            if (state == kStateDigSlash && m_stateMachine.HasStateTimeCrossed(kSparkTime)) ThrowSpark();
            // Braking would eat up the backward slide after a hit, so it waits for the knockback
            // to end.
            if (!m_knockback.IsActive() && IsGrounded()) Decelerate(kSlashDecel);
            if (SequenceOver()) ReturnToNeutral();
            break;
        case kStateDownThrust:
            // Once the boss is falling the hold must be off, or Think could still lift it to an
            // upward speed of 29 and break the dive.
            if (IsFalling()) m_stateFlags &= ~kFlagJumpHold;
            if (IsGrounded() && GetVelocity().y <= 0.0f) ReturnToNeutral();
            break;
        case kStatePropeller:
            // Set on each update, so nothing slows the dash. It ends after 0.4 s in idle or a
            // fall, or earlier against a wall; the first 0.1 s ignores walls so that one already
            // being touched does not end it at once.
            SetVelocityX(IsFacingRight() ? kPropellerSpeed : -kPropellerSpeed);
            if (m_pAnim->GetSequenceTime() >= kPropellerTime) {
                if (IsGrounded()) RequestState(kStateIdle);
                else {
                    SetGravity(kGravity);
                    RequestState(kStateFall);
                }
            } else if (t > 0.1f && m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
                RequestState(kStatePropellerOutro);
            }
            break;
        case kStatePropellerOutro:
            // Moves backward from the wall that was hit. Landing ends the outro, and if the
            // animation finishes first, the boss drops straight down.
            SetVelocityX(IsFacingRight() ? -kOutroBack : kOutroBack);
            if (IsGrounded() && t > 0.0f && !(GetVelocity().y > 0.0f)) RequestState(kStateIdle);
            else if (SequenceOver()) {
                SetVelocityX(0.0f);
                RequestState(kStateFall);
            }
            break;
        case kStatePhaseOut:
            if (m_stateMachine.HasStateTimeCrossed(kGreyOneAt)) SetPalette(kPaletteGrey1);
            if (m_stateMachine.HasStateTimeCrossed(kGreyTwo)) SetPalette(kPaletteGrey2);
            if (m_stateMachine.HasStateTimeCrossed(kGreyThree)) SetPalette(kPaletteGrey3);
            if (t > kPhaseStart) {
                m_blinkTime = kPhaseTime;
                // Both clocks get the same length: the blink carries the protection, and
                // UpdatePreamble runs the phase alongside it. Up to here the state alone has kept
                // hits out.
                m_phaseTime = kPhaseTime;
                SettleByGroundRay();
            } else if (SequenceOver()) {
                Play("phaseOutIdle");
            }
            break;
        case kStateWandShot:
        case kStateAnchorThrow:
        case kStateChaosOrb:
            if (IsGrounded()) {
                Decelerate(kSlashDecel);
                // On the ground the throw may be interrupted and gives up steering in the air; in
                // the air the interruption is taken away again. The flags therefore follow a
                // landing in the middle of a throw.
                m_stateFlags = (m_stateFlags | kFlagInterruptible) & ~kFlagAirControl;
                if (SequenceOver() && t > 0.4f) ReturnToNeutral();
            } else {
                m_stateFlags &= ~kFlagInterruptible;
                // The throw has to last 0.45 s in the air, or 0.4 s on the ground, even if its
                // animation is shorter. A boss that is still moving up goes on rising instead of
                // falling.
                if (SequenceOver() && t > 0.45f) RequestState(GetVelocity().y > 0.0f ? kStateAirRise : kStateFall);
            }
            break;
        case kStateDrink:
            if (m_stateMachine.HasStateTimeCrossed(kSparkleRingTime)) {
                qzTexture* sparkle = PaletteByPath(kPaletteSparkle);
                Debris::SpawnSparkleRing(m_env, GetPosition(), sparkle, 0.0f, 0.0f, false);
                Debris::SpawnPaletteSparklePair(m_env, GetPosition(), sparkle, 1.8f, 1.0f, 1.0f);
            }
            if (m_stateMachine.HasStateTimeCrossed(kDrinkMagicSound)) PlayCombatSound(&m_sound, kSoundMagic);
            // The state ends when its protection does.
            if (t > kDrinkProtection) SettleByGroundRay();
            break;
        case kStateHornBlow: UpdateHorn(); break;
        case kStateHurt:
            // The push runs freely for 0.15 s. After that the first contact with the ground stops
            // the slide, though the state itself lasts until about 0.47 s.
            if (t > kHurtStop && IsGrounded()) SetVelocityX(0.0f);
            if (t > kHurtTime) ReturnToNeutral();
            break;
        case kStateDefeated:
        case kStateDefeatedDown:
        case kStateGetUp:
        case kStateChargeApproach:
        case kStateChargeRelease:
        case kStateFinalStrike:
        case kStateAftermath: UpdateDefeatState(state, t); break;
        case kStateStageEnd: break;
        default: Enemy::OnStateUpdate(); break;
    }
    // Thinking comes last, so it sees the flags that this update's case has just changed.
    Think();
}

// Player 0's boss bar shows this boss's health.
void TolvinOstrelBoss::BindBossBar(float timing) {
    HUD* hud = static_cast<tqEnv*>(m_env)->m_pHud[0];
    if (!hud) return;
    hud->SetBossHealth(&m_combat.m_health);
    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = timing;
}

// After the locket, the drink or the horn: neutral when ground lies within 2.0 below, else the fall.
void TolvinOstrelBoss::SettleByGroundRay() {
    const qzVec3 from = GetPosition();
    // The ray looks 2.0 down from the boss's position. ReturnToNeutral then makes its own ground
    // test, so a boss hovering close over the floor still goes into the fall.
    if (m_env->m_physicsWorld->RayCastAny(from, from - qzVec3(0.0f, kGroundRay, 0.0f), kGroundRayMask)) ReturnToNeutral();
    else RequestState(kStateFall);
}

// The war horn: a rise and a sink while it is raised, then the blast shakes the camera and sends notes out.
void TolvinOstrelBoss::UpdateHorn() {
    const float dt = m_stateMachine.m_lastDt;
    if (m_hornTime < 0.0f) {
        // The raised horn lifts the boss at 6 during the first two loops and lowers it at the same
        // speed during the rest.
        SetVelocityY(m_pAnim->GetLoopsPlayed() < 2 ? kHornRise : -kHornRise);
        if (!SequenceOver()) return;
        // Leaves the raising stage for good: from the next update on the code below runs instead.
        m_hornTime = 0.0f;
        if (qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera) camera->AddShake(kHornShake, kHornShakeTime);
        PlayCombatSound(&m_sound, kSoundHorn);
        Play("hornBlowSmall", kHornBlastLoops);
        SetVelocityY(0.0f);
        return;
    }
    m_hornTime += dt;
    if (!SequenceOver()) {
        // Notes leave only in the first half second, with at least 1/15 s between them, so there
        // are at most eight. The gap is lowered only inside that window, because the second half
        // of the test is skipped afterwards.
        if (m_hornTime < kNoteWindow && (m_noteTime -= dt) <= 0.0f) {
            m_noteTime = kNoteGap;
            // The low bit of the count picks the side, so notes go right, left, right and so on.
            // The count rises even when the note's bank is missing.
            const float side = (m_noteCount++ & 1) ? -1.0f : 1.0f;
            if (qzFileReader::IsInData(MusicNote::kBank)) {
                auto* note = new MusicNote(static_cast<tqEnv*>(m_env), GetPosition() + qzVec3(side * kNoteSide, 0.0f, 0.0f),
                                           qzVec3(side, 0.0f, 0.0f), true);
                qzEntity::AddChild(m_env->GetRootEntity(), note);
            }
        }
        return;
    }
    // Gravity was switched off when the horn was raised and OnStateExit does not restore it for
    // this state, so it has to be put back here.
    SetGravity(kGravity);
    SettleByGroundRay();
}

// The flare wand (37), the anchor (38) and the chaos orb (39): thrown from the frame's point, forward.
void TolvinOstrelBoss::EnterThrow(int32_t state) {
    const bool grounded = IsGrounded();
    // Three sets of flags: on the ground, straight out of a jump, and otherwise in the air. The
    // jump's set has the 0x200 bit in addition.
    m_stateFlags = grounded ? 0x408 : (m_stateMachine.GetPreviousState() == kStateJump ? 0x700 : 0x500);
    Play(state == kStateWandShot ? "wandShoot" : "itemThrow", 1, true);
    const float forward = IsFacingRight() ? 1.0f : -1.0f;
    // The skid turns the boss around as it ends, so the throw point's x is negated after one to
    // bring it to the new front.
    const bool mirrored = m_stateMachine.GetPreviousState() == kStateSkid;
    const char* pointName = state == kStateWandShot ? "projectile_point" : state == kStateAnchorThrow ? "anchor_throw" : "throw_point";
    qzVec3 point = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint(pointName) : qzVec3();
    if (mirrored) point.x = -point.x;
    const qzVec3 at = GetPosition() + point;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (state == kStateWandShot) {
        // The throw animation has already started, so with a missing bank the boss goes through
        // the motion and nothing appears.
        if (!qzFileReader::IsInData(FireBall::kBank)) {
            LogLevelNode(m_spawnPoint, "TolvinOstrelBoss: the bank \"%s\" is not in the data; no shot", FireBall::kBank);
            return;
        }
        auto* ball = new FireBall(env, at - qzVec3(0.0f, kWandDrop, 0.0f), qzVec3(kWandSpeed * forward, 0.0f, 0.0f),
                                  FireBall::kKindWand);
        // An ally's fireball keeps the mask it was built with; the boss's own is set to hit the
        // team he attacks.
        if (!m_bAlly) ball->m_combat.SetAttackMask(kAttackTeam);
        qzEntity::AddChild(env->GetRootEntity(), ball);
        // ThinkRanged asks for a free slot of this kind before the next shot. The orb uses the
        // other kind, and the anchor is not tracked, so the number of anchors is limited by the
        // mode's count.
        m_spawnSlots.AttachToSlotA(ball);
        return;
    }
    PlayCombatSound(&m_sound, state == kStateAnchorThrow ? kSoundAnchor : kSoundOrb);
    const ProjectileDesc desc = state == kStateAnchorThrow ? AnchorDesc() : ChaosOrbDesc();
    if (!qzFileReader::IsInData(desc.anbPath)) {
        LogLevelNode(m_spawnPoint, "TolvinOstrelBoss: the bank \"%s\" is not in the data; nothing is thrown", desc.anbPath);
        return;
    }
    if (state == kStateAnchorThrow) {
        auto* anchor = new Projectile(env, at, qzVec3(kAnchorThrow.x * forward, kAnchorThrow.y, 0.0f), desc);
        // Thrown up at 38 but pulled down two and a half times as hard, so the anchor makes a
        // steep arc.
        if (anchor->m_pPhysics) anchor->m_pPhysics->SetGravityScale(kAnchorGravityScale);
        anchor->m_cullMode = 0;
        qzEntity::AddChild(env->GetRootEntity(), anchor);
    } else {
        auto* orb = new BounceProjectile(env, at - qzVec3(0.0f, kOrbDrop, 0.0f), qzVec3(kOrbThrow.x * forward, kOrbThrow.y, 0.0f), desc);
        qzEntity::AddChild(env->GetRootEntity(), orb);
        m_spawnSlots.AttachToSlotB(orb);
    }
}

// The dig slash skids a spark along the floor ahead, only at full health and with none of its own alive.
void TolvinOstrelBoss::ThrowSpark() {
    // The ground test also guarantees a body, which the ray below uses without asking.
    if (!IsGrounded() || m_spawnSlots.GetHeld() || m_combat.m_health != m_combat.m_maxHealth) return;
    if (!qzFileReader::IsInData(SlideSpark::kBank)) return;
    const float forward = IsFacingRight() ? 1.0f : -1.0f;
    const qzVec3 from = GetPosition() + qzVec3(kSparkAhead * forward, 0.0f, 0.0f);
    // Down from the boss's centre to 1.0 below its feet.
    const qzVec3 to = from + qzVec3(kSparkStep * forward, -(m_pBody->GetHalfExtents().y + kSparkRay), 0.0f);
    qzRayCastResult hit;
    m_env->m_physicsWorld->RayCast(hit, from, to, kSparkRayMask, 0);
    if (!hit.m_hit) return;
    // The point is found along the ray and lifted by 0.15. A hit at half of a 2.0 deep ray puts
    // the spark 1.0 down, 0.1 further forward and then 0.15 up, so 0.85 below the boss's centre.
    const qzVec3 at = from + (to - from) * hit.m_closestFraction + qzVec3(0.0f, kSparkRise, 0.0f);
    auto* spark = new SlideSpark(static_cast<tqEnv*>(m_env), at, forward, nullptr, kAttackTeam, -1);
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    m_spawnSlots.SetHeldIfEmpty(spark);
}

// A point the boss faces, within 6.4 across and 4.8 up or down.
bool TolvinOstrelBoss::IsAhead(const qzVec3& p) const {
    const qzVec3 at = GetPosition();
    const float dx = at.x - p.x, dy = at.y - p.y;
    // A point at exactly the boss's own x counts as ahead whichever way it faces.
    const bool ahead = IsFacingRight() ? (dx <= 0.0f && dx >= -kAheadReach) : (dx >= 0.0f && dx < kAheadReach);
    return ahead && dy >= -kAheadHeight && dy < kAheadHeight;
}

// Makes Target stand still while an explosion in its burning state is ahead. A boss with more than
// 0.3 s of blink left, or still protected by the drink, ignores it; the last part of the blink is
// already used to be careful.
bool TolvinOstrelBoss::IsExplosionAhead() {
    if (m_blinkTime > 0.3f || m_drinkTime > 0.0f) return false;
    qzEntity* found[20] = {};
    // Looks at no more than twenty entities, which is also the size of the array.
    const uint32_t n = m_env->GetEntitiesByType(OBJECTTYPE_EXPLOSION, found, 20);
    for (uint32_t i = 0; i < n; ++i) {
        const qzStateMachine* machine = found[i]->FindComponent<qzStateMachine>();
        if (machine && machine->GetState() == kLitState && IsAhead(found[i]->GetPosition())) return true;
    }
    return false;
}

// An alchemist's bomb not yet lit, ahead within 6.4 by 4.8 and flying at the boss; writes its x.
bool TolvinOstrelBoss::FindIncomingBomb(float& x) {
    if (m_blinkTime > 0.3f || m_drinkTime > 0.0f) return false;
    qzEntity* found[20] = {};
    const uint32_t n = m_env->GetEntitiesByType(OBJECTTYPE_PLAGUE_OSTREL_BOMB, found, 20);
    for (uint32_t i = 0; i < n; ++i) {
        const qzStateMachine* machine = found[i]->FindComponent<qzStateMachine>();
        if (machine && machine->GetState() == kLitState) continue;
        if (!IsAhead(found[i]->GetPosition())) continue;
        auto* body = dynamic_cast<qzPhysicsComponent*>(found[i]->m_physics);
        const qzPhysicsCharacter* character = body ? body->AsCharacter() : nullptr;
        // Uses the character's velocity if the body is one, else the plain body's, else 0.
        const float vx = character ? character->GetVelocity().x : body ? body->GetLinearVelocity().x : 0.0f;
        // Facing right, a bomb moving left or lying still counts as incoming; facing left, it has
        // to be moving right.
        if (IsFacingRight() ? vx <= 0.0f : vx > 0.0f) {
            x = found[i]->GetPosition().x;
            return true;
        }
    }
    return false;
}

// Hits or deflections coming too fast: the phase locket when allowed, else a jump away.
void TolvinOstrelBoss::ThinkPressure(Player* player) {
    // The locket needs a health ratio of 0.4 or more, the second phase and a player with more than
    // 4 health. It also makes the boss more patient: the third quick hit triggers it, while
    // without it the second one already causes a jump.
    const bool locket = HealthRatio() >= kLowRatio && m_bPhaseTwo && player && player->m_combat.m_health > 4.0f;
    const int32_t hitLimit = locket ? 2 : 1, deflectLimit = locket ? 4 : 3;
    // The counters count the hits or deflections after the first of a quick run: four deflections make 3.
    const bool exceeded = m_quickHits >= hitLimit || m_quickDeflects + 1 >= deflectLimit;
    const bool camping = !m_bRoundTable && m_campTime > 6.0f;
    if (!exceeded && !camping) return;
    // The camping clock restarts in either case. If the locket is not allowed, camping alone leads
    // to nothing further.
    m_campX = m_campTime = 0.0f;
    if (locket) {
        m_quickHits = m_quickDeflects = 0;
        RequestState(kStatePhaseOut);
    } else if (exceeded) {
        m_quickHits = m_quickDeflects = 0;
        // The wish to hold is set even when the state cannot be interrupted, so a jump that is
        // already running goes higher.
        m_bHoldWanted = true;
        if (m_stateFlags & kFlagInterruptible) RequestState(kStateJump);
    }
}

// The jump attacks: approach, jump, then a down thrust from above the hero.
void TolvinOstrelBoss::ThinkJumpAttack(Player* player) {
    const qzVec3 at = GetPosition(), p = player->GetPosition();
    const bool faced = (p.x >= at.x) == IsFacingRight();
    const int32_t state = GetState();
    if (m_intent & kIntentDownThrust) {
        if (m_jumpHoldTime - m_thrustJumpTime > 0.25f && !IsFalling()) m_bHoldWanted = true;
        if (state != kStateDownThrust || m_stateMachine.GetStateTime() > 0.3f) {
            if (m_modeCount < 3) m_intent = kIntentApproach;
            else m_modeTime = 0.0f;
        }
    } else if (m_intent & kIntentJumpAttack) {
        const bool high = at.y - p.y > 5.6f;
        // With the hero more than 5.6 below, the thrust comes after 0.08 s of jump or as soon as
        // the boss falls. Otherwise it waits for the fall, or for 0.15 s of hold while the boss is
        // not above the hero.
        const bool thrust = high ? (m_jumpHoldTime >= 0.08f || IsFalling())
                                 : (IsFalling() || (m_jumpHoldTime > 0.15f && at.y <= p.y));
        if (thrust) {
            ++m_modeCount;
            m_thrustJumpTime = m_jumpHoldTime;
            m_intent = kIntentDownThrust;
            RequestState(kStateDownThrust);
        } else if (!high && (state < kStateJump || state > kStateFall)) {
            m_intent = kIntentMelee;
        }
        m_bHoldWanted = true;
    } else if ((m_intent & kIntentApproach) && std::fabs(p.x - at.x) < 8.0f && p.y - at.y <= 4.8f && faced && IsGrounded() &&
               (player->GetState() != TolvinOstrel::kStateChargeSlashHold || std::fabs(p.x - at.x) < 4.8f)) {
        m_intent = kIntentJumpAttack;
        RequestState(kStateJump);
    }
}

// A point 14.4 from the boss away from the player, or `back` the other way when that leaves the middle three
// fifths of the room.
qzVec3 TolvinOstrelBoss::RetreatPoint(const qzVec3& player, float back) const {
    const qzVec3 at = GetPosition();
    const float away = at.x >= player.x ? 1.0f : -1.0f;
    const float left = m_room.m_centre.x - m_room.m_halfExtents.x * 0.6f, right = m_room.m_centre.x + m_room.m_halfExtents.x * 0.6f;
    float x = at.x + away * kRetreat;
    // In a room from 0 to 40 the limits are 8 and 32. A boss at 15 with the player at 20 would
    // back off to 0.6, so it crosses over to 29.4 with a back of 14.4, or to 23 with 8. The second
    // point is not tested again.
    if (x < left || x > right) x = at.x - away * back;
    return qzVec3(x, at.y, at.z);
}

// Move mode 3 walks to the stored point, and mode 1 chases. Any other value, such as the 4 used
// for throws, makes Target return the boss's own position, so it stands. When the hold runs out
// Think goes back to 1.
void TolvinOstrelBoss::HoldAt(const qzVec3& point, float seconds) {
    m_holdPoint = point;
    m_moveMode = 3;
    m_moveHold = seconds;
}

// The mode gets this much time before Think picks another one. Clearing the hold lets the boss
// chase during it.
void TolvinOstrelBoss::EndModeIn(float seconds) {
    m_modeTime = seconds;
    m_moveHold = 0.0f;
}

// The ranged intentions: retreat before the wand, the wand's two shots, the anchor barrage, the two chaos orbs.
void TolvinOstrelBoss::ThinkRanged(Player* player, float dt) {
    const qzVec3 at = GetPosition();
    const qzVec3 p = player->GetPosition();
    const bool faced = (p.x >= at.x) == IsFacingRight();
    if (m_intent & kIntentRetreat) {
        // A retreat lasts two seconds at most. If the boss has not arrived by then, the move mode
        // falls back to 1 and a new point is chosen here from where it stands.
        if (m_moveMode != 3) HoldAt(RetreatPoint(p, kRetreat), 2.0f);
        if (std::fabs(m_holdPoint.x - at.x) < kArrive) m_intent = kIntentWand;
    } else if ((m_intent & kIntentWand) && m_modeCount < 2) {
        if (!faced && IsGrounded()) {
            // A skid turns the boss around, so the shot has to wait for a later call.
            RequestState(kStateSkid);
        } else {
            FaceNearestPlayer(0.0f);
            m_actionTime -= dt;
            if (m_spawnSlots.HasFreeSlotA() && m_actionTime <= 0.0f) {
                ++m_modeCount;
                m_actionTime = kWandGap;
                m_moveMode = 4;
                m_moveHold = 0.4f;
                RequestState(kStateWandShot);
                // Called after the 0.4 s stand has been set, so the second shot gives up its stand
                // and the boss moves on at once.
                if (m_modeCount == 2) EndModeIn(kModeEndWand);
            }
        }
    }
    if ((m_intent & kIntentAnchorArmed) && std::fabs(p.x - at.x) < kArmReach) {
        // The player has come within 6.4, so the barrage starts with a retreat. The first anchor
        // follows after 0.4 s, because the branch below is not reached in this call.
        m_intent = kIntentBarrage;
        m_actionTime = 0.4f;
        HoldAt(RetreatPoint(p, kRetreat), 2.0f);
    } else if ((m_intent & kIntentBarrage) && m_modeCount < 3 && (m_actionTime -= dt) <= 0.0f) {
        if (!faced) {
            m_moveMode = 1;
            // A tiny wait, so the throw is tried again almost as soon as the turn is over.
            m_actionTime = 0.01f;
            RequestState(kStateSkid);
        } else {
            FaceNearestPlayer(0.0f);
            ++m_modeCount;
            m_actionTime = kAnchorGap;
            HoldAt(m_holdPoint, 2.0f);
            RequestState(kStateAnchorThrow);
            // After the third anchor the mode has 0.6 s left. The first two are followed by a new
            // retreat, with the shorter distance for crossing to the other side.
            if (m_modeCount == 3) EndModeIn(kModeEndAnchor);
            else HoldAt(RetreatPoint(p, kRetreatShort), 2.0f);
        }
    }
    // An orb needs the hero more than 9.6 away and in front, and a free slot, so a second one has
    // to wait until the slots allow it.
    if ((m_intent & kIntentOrbs) && m_modeCount < 2 && std::fabs(p.x - at.x) > kOrbRange && faced &&
        m_spawnSlots.HasFreeSlotB()) {
        ++m_modeCount;
        m_moveHold = 2.0f;
        m_moveMode = 4;
        RequestState(kStateChaosOrb);
        if (m_modeCount == 2) m_modeTime = kModeEndOrbs;  // the stand keeps its hold
    }
}

// A wander point on the boss's side of the hero, tiles away; with flip, on the other side when that leaves the
// middle three fifths of the room, else pulled back inside the outer fifths.
float TolvinOstrelBoss::WanderPoint(const qzVec3& player, float nearTiles, float farTiles, bool flip) const {
    const float side = GetPosition().x >= player.x ? 1.0f : -1.0f;
    // Tiles are turned into units of 1.6, so a range of 6 to 10 tiles gives 9.6 to 16.
    const float distance = qzRandomRange(nearTiles, farTiles) * kBossTile;
    const float left = m_room.m_centre.x - m_room.m_halfExtents.x, width = 2.0f * m_room.m_halfExtents.x;
    float x = player.x + side * distance;
    // In a room from 0 to 40 the limits are 8 and 32. With the boss to the right of a player at 27
    // and a distance of 8, the point is 35. Flipping takes it to 19; without the flip it moves
    // back in steps of 0.8 to 31.8. A flipped point is not tested again.
    if (flip) {
        if (x < left + width * 0.2f || x > left + width * 0.8f) x = player.x - side * distance;
        return x;
    }
    while (x < left + width * 0.2f) x += kWanderNudge;
    while (x > left + width * 0.8f) x -= kWanderNudge;
    return x;
}

// Chasing the hero by way of wander points: the boss alternates closing in and keeping its distance.
float TolvinOstrelBoss::WanderTarget(const qzVec3& player) {
    const float dt = m_stateMachine.m_lastDt;
    const int32_t state = GetState();
    // One timer serves two stages: with no point it runs down to the choice of one, with a point
    // it runs down to dropping it. It stands still during a slash.
    if (state != kStateDigSlash && state != kStateAirDigSlash) m_wanderRefresh = std::fmax(0.0f, m_wanderRefresh - dt);
    // Coming back from a retreat or a stand, the boss drops its old point and goes straight for
    // the player for 2 to 2.5 s.
    if (m_prevMoveMode != 1) {
        m_bHasWanderPoint = false;
        m_wanderRefresh = qzRandomRange(kWanderDrop, kWanderDropMax);
    }
    if (!m_bHasWanderPoint && m_wanderRefresh <= 0.0f) {
        m_wanderPause = qzRandomRange(kWanderPause, kWanderPauseMax);
        m_wanderX = WanderPoint(player, kWanderFirstNear, kWanderFirstFar, false);
        m_bHasWanderPoint = true;
        m_wanderRefresh = qzRandomRange(kWanderKeep, kWanderKeepMax);
    }
    if (!m_bHasWanderPoint) return player.x;
    // Read before the point may be replaced, so this update still heads for the old one.
    const float x = m_wanderX;
    // The pause counts down only while the boss is within 1.2 of the point, so it is time spent
    // standing there.
    if (std::fabs(x - GetPosition().x) < kArrive && (m_wanderPause -= dt) <= 0.0f) {
        m_wanderX = WanderPoint(player, kWanderNextNear, kWanderNextFar, true);
        m_wanderPause = qzRandomRange(kWanderPause, kWanderPauseMax);
    }
    // The locket drops the point as well, so a phased boss mostly goes for the player directly.
    if (m_wanderRefresh <= 0.0f || m_phaseTime > 0.0f) {
        m_bHasWanderPoint = false;
        m_wanderRefresh = qzRandomRange(kWanderDrop, kWanderDropMax);
    }
    return x;
}

// Gives the place to walk to; the boss's own position means standing. A burning explosion ahead
// overrides the move modes.
qzVec3 TolvinOstrelBoss::Target(Player* player) {
    qzVec3 target = GetPosition();
    if (IsExplosionAhead()) {
        // stands still until the blast is over
    } else if (m_moveMode == 1) {
        // Works with the remembered position, which Think refreshes every half second, so the boss
        // reacts a little late to a player who changes direction.
        if (player) target = qzVec3(WanderTarget(m_playerMemory), m_playerMemory.y, m_playerMemory.z);
        else target = qzVec3();
    } else if (m_moveMode == 3) {
        target = m_holdPoint;
    }
    // Stored last, because WanderTarget compares it with 1 to see whether the chase has just
    // begun.
    m_prevMoveMode = m_moveMode;
    return target;
}

// A scene's boss walks between the level's markers, pausing at each.
qzVec3 TolvinOstrelBoss::ScriptedTarget() {
    const float dt = m_stateMachine.m_lastDt;
    if (!m_bAlly && m_bStandby) m_combat.SetAttackMask(0);
    // A zero vector stands for having no target. Think clears the target on arrival, after which
    // the wait of 3 to 6 s runs down before the next of the four markers is drawn.
    if (m_scriptTarget == qzVec3() && (m_markerWait -= dt) <= 0.0f) {
        static const char* const kMarkers[] = {"marker_1", "marker_2", "marker_3", "marker_4"};
        const char* name = kMarkers[g_random.Next() % 4u];
        const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
        qzVec3 at;
        if (spawns && spawns->GetNamedPointPosition(name, at)) m_scriptTarget = at;
        else LogLevelNode(m_spawnPoint, "TolvinOstrelBoss: no named point \"%s\"; the boss stays", name);
        m_markerWait = qzRandomRange(kMarkerWait, kMarkerWaitMax);
    }
    // Without this flag Think skips the attack steps and ThinkPressure, so a scripted boss just
    // walks.
    m_stateFlags &= ~kFlagIntentions;
    return m_scriptTarget == qzVec3() ? GetPosition() : m_scriptTarget;
}

// Called when the mode time has run out. It clears the counters of the old mode, so a mode cut
// short does not leave throws behind.
void TolvinOstrelBoss::ChooseAttackMode() {
    m_modeCount = 0;
    m_actionTime = 0.0f;
    if (HealthRatio() < kLowRatio) {
        // Below 0.4 of its health the boss switches between modes 3 and 4, both with the melee
        // intention and five seconds long.
        m_attackMode = m_attackMode == 3 ? 4 : 3;
        m_modeTime = kLowModeTime;
        m_intent = kIntentMelee;
    } else {
        int32_t next = 3;
        // -1 means that no mode has been chosen yet, and the first one is then 3. Later ones are
        // drawn from 0 to 3 until the number differs from the last, so the same mode does not come
        // twice in a row.
        if (m_attackMode != -1) {
            do next = int32_t(g_random.Next() & 3u);
            while (next == m_attackMode);
        }
        m_attackMode = next;
        m_intent = kIntentByMode[next];
        m_modeTime = next == 1 ? kBarrageTime : kModeTime;
    }
}

// The decision maker: a target, moves toward it by state requests, and the attack mode's requests.
void TolvinOstrelBoss::Think() {
    // Set before the early return, so a boss that is not thinking counts as arrived and a run
    // brakes to a stop.
    m_bArrived = true;
    if (!m_bFightActive || (m_bDefeated && !m_bScripted)) return;
    const float dt = m_stateMachine.m_lastDt;
    Player* player = GetNearestPlayer();
    if ((m_playerMemoryTime -= dt) <= 0.0f && player) {
        m_playerMemory = player->GetPosition();
        m_playerMemoryTime = 0.5f;
    }
    // A hold that ran out, or one a mode's end cleared, sends the boss chasing again.
    if (m_moveHold > 0.0f) m_moveHold -= dt;
    if (m_moveHold <= 0.0f) {
        m_moveHold = 0.0f;
        m_moveMode = 1;
    }
    const qzVec3 target = m_bScripted ? ScriptedTarget() : Target(player);
    const qzVec3 at = GetPosition();
    // Only the horizontal distance counts. Standing below the target is therefore arrival too, and
    // ThinkClimb deals with the height.
    m_bArrived = std::fabs(target.x - at.x) < kArrive;
    if (m_bScripted && m_bArrived) m_scriptTarget = qzVec3();
    // Kept from before the requests below, so later tests still speak of the state in which this
    // call began.
    const int32_t state = GetState();
    if (m_bArrived && state == kStateIdle && !m_bStandby && !m_bAlly) FaceTowardPlayerInRoom();

    m_bHoldWanted = false;
    const bool targetRight = target.x >= at.x;
    // Asks for contact on the side toward the target, not on the side the boss faces. Being
    // stopped there makes it jump.
    m_bWallBlocked = !m_bArrived && m_pBody && m_pBody->IsTouchingSide(!targetRight);
    if (m_bWallBlocked) {
        m_bHoldWanted = true;
        if (m_stateFlags & kFlagInterruptible) RequestState(kStateJump);
    }
    if (state != kStateJump) m_stepHeight = 0.0f;
    ThinkClimb(player, target);

    const bool facingTarget = targetRight == IsFacingRight();
    const bool wallAhead = m_pBody && m_pBody->IsTouchingSide(IsFacingLeft());
    // Turning around goes through a skid, which does the turning when it ends. A wall in front
    // asks for the same.
    if ((wallAhead || (!m_bArrived && !facingTarget)) && (m_stateFlags & kFlagSkidToTurn)) RequestState(kStateSkid);
    else if (!m_bArrived && (m_stateFlags & kFlagRunToTarget)) RequestState(kStateRun);

    if (!m_bScripted) {
        if ((m_modeTime -= dt) <= 0.0f) ChooseAttackMode();
        // Added again on each update, because the attack steps assign m_intent anew and would lose
        // the bit. It lets a hurt boss slash during the ranged modes too.
        if (HealthRatio() < kMeleeRatio) m_intent |= kIntentMelee;
    }
    if ((m_stateFlags & kFlagIntentions) && player) {
        ThinkRanged(player, dt);
        m_meleeCooldown -= dt;
        ThinkMelee(player);
        ThinkJumpAttack(player);
        float bombX = 0.0f;
        if (m_bPhaseTwo && FindIncomingBomb(bombX)) {
            // A second bomb within 0.6 s raises the count and a longer gap clears it. The clock is
            // set to 0 after the test, and ThinkPressure reads the count further down in this same
            // call.
            if (m_deflectClock >= 0.6f) m_quickDeflects = 0;
            else ++m_quickDeflects;
            m_deflectClock = 0.0f;
            RequestState(IsGrounded() ? kStateDigSlash : kStateAirDigSlash);
        }
    }
    uint32_t threat = 0;
    if (!m_bStandby && (m_stateFlags & kFlagInterruptible) && FindThreat(threat)) {
        // A jump over a shot is held for 0.1 s, one away from a bomb or a chain of explosions for
        // 0.5 s, and one over a tracer not at all, so it stays low.
        m_dodgeHold = threat == OBJECTTYPE_PROJECTILE ? 0.1f : (threat == OBJECTTYPE_PLAGUE_TRACER ? 0.0f : 0.5f);
        m_bHoldWanted = true;
        RequestState(kStateJump);
    } else if (m_dodgeHold > 0.0f) {
        m_bHoldWanted = true;
        m_dodgeHold -= dt;
    }
    if (m_stateFlags & kFlagIntentions) ThinkPressure(player);
    if (!m_bPhaseTwo && !m_bDefeated && HealthRatio() < kMeleeRatio) {
        // The flag is set together with the request, so the drink happens once per fight even
        // though it refills the health and the ratio can fall below 0.7 again.
        m_bPhaseTwo = true;
        RequestState(kStateDrink);
    }
    if (m_stateFlags & kFlagJumpHold) {
        m_jumpHoldTime += dt;
        const float vy = GetVelocity().y;
        // Moving the clock beyond 1/6 s ends the hold at once, so the boss does not keep pushing
        // against a ceiling.
        if (m_pBody && m_pBody->IsTouchingY(1.0f) && m_jumpHoldTime < 1.0f / 6.0f) m_jumpHoldTime = kCeilingHoldTime;
        // For the first 1/30 s the speed is kept at 29 or more in any case, and up to 1/6 s as
        // long as a hold is wanted. After that, or when the wish ends, it is cut to 19 at most. A
        // wish dropped at 0.1 s gives a lower jump than one kept to the end.
        if (m_jumpHoldTime <= 1.0f / 30.0f || (m_jumpHoldTime <= 1.0f / 6.0f && m_bHoldWanted)) SetVelocityY(std::fmax(vy, 29.0f));
        else if (vy > 19.0f) SetVelocityY(19.0f);
    } else {
        m_jumpHoldTime = 0.0f;
    }
    if ((m_stateFlags & kFlagFallWhenDone) && IsFalling()) RequestState(kStateFall);
    // Blocked above, or stuck against a wall at the top of a jump that wanted more: the horn clears the way.
    const bool rising = state == kStateJump || state == kStateAirRise;
    if (m_pBody && m_pBody->IsTouchingY(1.0f)) RequestState(kStateHornBlow);
    else if (rising && GetVelocity().y <= 0.0f && m_bWallBlocked && (m_bHoldWanted || m_stepHeight != 0.0f)) RequestState(kStateHornBlow);
    if ((m_stateFlags & kFlagGroundSpeed) && !m_bArrived) SetVelocityX(IsFacingRight() ? kRunSpeed : -kRunSpeed);
    if ((m_stateFlags & kFlagAirControl) && !m_bArrived) {
        const bool turned = !facingTarget;
        bool undo = false;
        if (turned) {
            // The boss turns in the air only below 0.3 of its health. An ally may do so at any
            // health, but for both the cooldown and the state's flag can forbid it.
            undo = m_bAlly ? (m_airTurnCooldown > 0.0f && !(m_stateFlags & kFlagNoAirTurn))
                           : (HealthRatio() >= kAirTurnRatio || m_airTurnCooldown > 0.0f || (m_stateFlags & kFlagNoAirTurn));
            if (!undo) {
                if (target.x < at.x) FaceLeft();
                else FaceRight();
                m_airTurnCooldown = kAirTurnCooldown;
            } else if (m_bAlly) {
                m_airTurnCooldown = kAirTurnCooldown;
            }
        }
        // Follows the facing, not the target, so a boss that was not allowed to turn keeps flying
        // the way it looks. The return skips the countdown below, and the cooldown therefore does
        // not run down while the boss is steering in the air.
        SetVelocityX(IsFacingRight() ? kRunSpeed : -kRunSpeed);
        return;
    }
    m_airTurnCooldown -= dt;
    if (m_airTurnCooldown < 0.0f || HealthRatio() <= kAirTurnRatio) m_airTurnCooldown = 0.0f;
}

// The dig slash at close reach; a hop (a jump from the ground, a longer hold in the air) toward a hero above.
void TolvinOstrelBoss::ThinkMelee(Player* player) {
    // Think lowers the cooldown before this call. A slash sets it to 1.5 s and a hop to 2 s,
    // shared between the two.
    if (!(m_intent & (kIntentMelee | kIntentHop)) || m_meleeCooldown > 0.0f) return;
    const qzVec3 at = GetPosition(), p = player->GetPosition();
    const float dx = std::fabs(p.x - at.x), dy = p.y - at.y;
    const bool faced = (p.x >= at.x) == IsFacingRight();
    if (!faced) return;
    // The slash covers 4.4 across and 2.4 up or down. The hop takes over within 4.8 across when
    // the hero is 2.4 to 6.4 higher: at 3 across and 4 up the boss jumps, at 3 across and 1 up it
    // slashes.
    if (dx < kSlashReach && std::fabs(dy) < kSlashHeight) {
        const bool grounded = IsGrounded();
        if (!grounded && m_intent == kIntentDownThrust) return;
        m_meleeCooldown = kSlashCooldown;
        RequestState(grounded ? kStateDigSlash : kStateAirDigSlash);
    } else if (dx < kHopReach && dy >= kHopAbove && dy <= kHopHeight) {
        m_meleeCooldown = kHopCooldown;
        // In the air there is no new jump, only a longer hold until the boss is above the hero or
        // has held for a second.
        if (IsGrounded()) RequestState(kStateJump);
        else if (at.y <= p.y && m_jumpHoldTime < kHopHold) m_bHoldWanted = true;
    }
}

// Up the alchemist's block stacks: a jump held to the next column's top when it stands higher than this one's.
void TolvinOstrelBoss::ThinkClimb(Player* player, const qzVec3& target) {
    const qzVec3 at = GetPosition();
    // Anything but 0 means that a climb is under way. The jump is held until the boss's centre has
    // passed that height, and no new step is looked for meanwhile.
    if (m_stepHeight != 0.0f) {
        if (at.y > m_stepHeight) m_stepHeight = 0.0f;
        else m_bHoldWanted = true;
        return;
    }
    // Climbing is considered only when the target is more than one tile higher and the state can
    // be interrupted.
    if (!m_pBlockGrid || !player || !(m_stateFlags & kFlagInterruptible) || target.y - at.y <= kBossTile) return;
    int32_t freeRows[kGridColumns] = {};
    // The grid reports its full width, which may exceed the array, so the count is limited here
    // before it is used as an index.
    const int32_t columns = std::min(m_pBlockGrid->CountFreeRows(freeRows, kGridColumns), kGridColumns);
    if (columns <= 0) return;
    const qzVec3 half = m_pBody ? m_pBody->GetHalfExtents() : kFallbackHalf;
    int32_t first = 0, last = 0, targetFirst = 0, targetLast = 0;
    m_pBlockGrid->GetColumnSpan(at, half, first, last);
    const Player* hero = player;
    m_pBlockGrid->GetColumnSpan(target, hero->m_pPhysics ? hero->m_pPhysics->GetHalfExtents() : half, targetFirst, targetLast);
    // Right only if the target's columns begin beyond the boss's last one. In the remaining cases,
    // overlapping columns included, the left neighbour is examined.
    const bool right = targetFirst > last;
    const int32_t lastColumn = columns - 1;
    const int32_t leading = std::clamp(right ? last : first, 0, lastColumn);
    // At the edge of the grid the neighbour is limited to the same column. The two tops are then
    // equal and no jump follows.
    const int32_t next = std::clamp(leading + (right ? 1 : -1), 0, lastColumn);
    const float gridTop = m_room.m_centre.y + m_room.m_halfExtents.y - kGridTopDrop;
    // Free rows are counted down from the grid's top, 4.8 below the room's. With that top at 35.2,
    // 12 free rows put the stack at 16 and 10 put the next at 19.2. The next one is higher, so the
    // boss jumps and holds until its centre passes 20, provided its feet are at 16 or above.
    const float currentTop = gridTop - float(freeRows[leading]) * kBossTile;
    const float nextTop = gridTop - float(freeRows[next]) * kBossTile;
    if (nextTop > currentTop && at.y - half.y >= currentTop) {
        m_stepHeight = nextTop + kStepClear;
        m_bHoldWanted = true;
        RequestState(kStateJump);
    }
}

// Looks for something to jump away from and writes its type, or returns false and leaves the type
// alone. Unlike IsAhead it looks to both sides.
bool TolvinOstrelBoss::FindThreat(uint32_t& type) {
    if (m_blinkTime > 0.3f || m_drinkTime > 0.0f) return false;
    struct Danger {
        uint32_t type;
        float reach;
    };
    // The order is the priority, since the first match ends the search. Reaches are in tiles of
    // 1.6: 4.8 for the tracer, 2.4 for the bomb, 3.52 for the chain and 4.0 for the projectile.
    const Danger dangers[] = {{OBJECTTYPE_PLAGUE_TRACER, 3.0f},
                              {OBJECTTYPE_PLAGUE_OSTREL_BOMB, 1.5f},
                              {OBJECTTYPE_EXPLOSION_CHAIN, 2.2f},
                              {OBJECTTYPE_PROJECTILE, 2.5f}};
    const qzVec3 at = GetPosition();
    for (const Danger& danger : dangers) {
        qzEntity* found[20] = {};
        const uint32_t n = m_env->GetEntitiesByType(danger.type, found, 20);
        for (uint32_t i = 0; i < n; ++i) {
            qzEntity* e = found[i];
            const qzStateMachine* machine = e->FindComponent<qzStateMachine>();
            const int32_t eState = machine ? machine->GetState() : -1;
            // A bomb counts here once it is about to burst. Before that FindIncomingBomb handles
            // it, and the boss strikes it back instead of jumping.
            if (danger.type == OBJECTTYPE_PLAGUE_OSTREL_BOMB && eState != 5) continue;
            if (danger.type == OBJECTTYPE_PLAGUE_TRACER && eState == 1) continue;
            if (danger.type == OBJECTTYPE_PROJECTILE) {
                const auto* shot = dynamic_cast<const Projectile*>(e);
                if (!shot || shot->m_descId != kJumpedShotId) continue;
            }
            const qzVec3 p = e->GetPosition();
            const float dx = at.x - p.x, dy = at.y - p.y, reach = danger.reach * kBossTile;
            // The danger may be up to 4.8 above the boss but less than one tile below it.
            if (dy >= -4.8f && dy < kBossTile && ((dx >= 0.0f && dx < reach) || (dx <= 0.0f && dx >= -reach))) {
                type = danger.type;
                return true;
            }
        }
    }
    return false;
}
