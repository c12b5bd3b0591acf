/*
 * Runs the alchemist boss in four roles: the stage fight, the tower's shadow, the round-table
 * guest and the clones of the hard variant. A state machine drives it: OnStateEnter sets up a
 * state's animation, speed and hit masks, and OnStateUpdate watches for its end. The fight goes
 * from waiting through intro, appearance, fight start and arena set-up to idle, where Decide()
 * picks the next action by a running count, health and teleport requests; the actions lead back to
 * idle. Clones reach the block field, the hop count and the teleport signal through their main
 * boss. Defeat leads to the down state, then to the stage's end or, in the tower, to the rumble
 * and the giant.
 */
#include "bosses/PlagueOstrelBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/TolvinOstrelBoss.h"
#include "combat/CombatSound.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/MoneyValue.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
namespace plague_ostrel_boss {
constexpr int32_t kPlayerTypeAlchemist = 1, kPlayerTypeReaper = 2, kPlayerTypeCrowned = 3;
constexpr uint32_t kEnemyFlags = 0xC01C;
constexpr uint32_t kBodyCategory = 16, kBodyMask = 0x82c5;
constexpr uint32_t kDefenceTeam = 2, kAttackTeam = 1;
constexpr float kDepth = 2.0f;
constexpr const char* kPalette = "palettes/plagueOstrel.png";
constexpr const char* kClonePalette = "palettes/plagueOstrelClone.png";
constexpr qzVec3 kFallbackHalf(0.6f, 1.0f, 0.0f);
// This hit serves from construction until the first entry into idle, which replaces it with one of
// the two contact hits below.
const HitDesc kConstructHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc kHardContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.5f, 0);
constexpr float kAimCell = 1.6f;
constexpr float kArenaInset = 3.2f, kPlacementInset = 2.8f;
constexpr float kWalledReach = 500.0f;  // a walled room's walls past its view's top and bottom
constexpr float kFanLift = 35.0f, kThrowLift = 30.0f;
constexpr float kAirThrowSpeed = 37.5f;
constexpr float kJumpAboveArena = 4.8f;
constexpr float kStandRange = 6.0f, kStandHeight = 1.0f;
constexpr float kBarRebind = 0.5f, kFightStartTime = 2.4f, kIntroBarTiming = 0.4f, kFightBarTiming = 1.0f;
constexpr float kArenaFloorLift = 2.48f;
constexpr float kLightTweenTime = 0.5f;
constexpr int32_t kStompKind = 4, kInterruptKind = 27, kKind31 = 31, kKind18 = 18;
// Written into the spawn point's first object value once the arena is set up. The constructor
// skips the intro for a value of 1 or more, so a boss built again from the same record goes to its
// fight sooner.
constexpr float kRepeatValueIntro = 2.0f;
constexpr int32_t kSoundThrow = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_THROW");
constexpr int32_t kSoundTeleport = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_TELEPORT");
constexpr int32_t kSoundCaneCharge = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_CANE_CHARGE");
constexpr int32_t kSoundCaneFire = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_CANE_FIRE");
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_JUMP");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_DIE");
constexpr int32_t kSoundExplode = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
constexpr int32_t kMusicBoss = NamedSoundEvents::Id("MUSIC_PLAGUEOSTREL");
constexpr int32_t kSoundLargeLand = NamedSoundEvents::Id("EFFECT_ENEMY_LARGE_LAND");
// The round-table guest: its eating sprite on the room's floor in front, its talk, its fling.
constexpr int32_t kEatingBankRow = 22;
constexpr float kTableLift = 1.6f, kTableDepth = 7.0f, kStandingDepth = 1.8f;
constexpr float kTalkHalfWidth = 2.5f;
constexpr const char* kTableTalkKey = "RoundTableNPC_PLQ";
constexpr float kFlingX = 4.9f, kFlingY = 35.0f;
// The tower: the shadow waits below the arena; its defeat lets the giant alchemist out.
constexpr float kTowerWaitDepth = 33.6f;
constexpr float kRepeatValueTower = 3.0f;
constexpr float kRevealDriftTime = 3.0f, kRevealDriftInset = 6.4f;
constexpr float kRumbleTime = 6.25f;
// The essences the shadow gives up, by the type of the boss each came from.
constexpr uint32_t kEssenceSources[PlagueOstrelBoss::kEssenceCount] = {28, 79, 194, 49, 124, 122, 109, 129, 167};
constexpr int32_t kEssenceHop = 13;
// The tower's arena: walls 500 high, the floor 0.5 below the view's foot; both sink with the camera.
constexpr float kWallThickness = 1.6f, kWallHeight = 500.0f, kFloorDrop = 0.5f;
constexpr uint32_t kWallCategory = 1, kWallMask = 0xffffu;
constexpr float kDescentEarly = 8.0f;  // seconds of the boss's life ruled by its health
constexpr float kDepthFloor = 80.0f, kDepthSpan = 80.0f;
constexpr float kWalkArrival = 1.6f;  // player 0 stops walking to the view's centre this near it
constexpr float kEssenceRingSlots = 9.0f;
constexpr float kRumbleShakes[] = {3.0f, 3.8f, 4.2f, 5.0f};
constexpr uint32_t kTowerLights = 0xff006400u;
constexpr const char* kSecretLine = "Enc_ShadowPlagueSecret_01";
constexpr int32_t kTowerGreenBackground = 110, kTowerGreenGlass = 111, kTowerDarkBackground = 109;
constexpr const char* kTowerSkyLayers[] = {"stainedGlass", "BG", "BGSpaceRain1", "BGSpaceRain2",
                                           "BGSpaceRain3", "BGSpaceRain4", "BGSpaceRain5", "BGSpaceRain6"};
constexpr int32_t kSoundCrumbling = NamedSoundEvents::Id("EFFECT_GIGA_CRUMBLING");
constexpr int32_t kSoundGhostForm = NamedSoundEvents::Id("EFFECT_BIGGHOST_FORM");
constexpr int32_t kSoundGhostGone = NamedSoundEvents::Id("EFFECT_BIGGHOST_DISAPPEAR");
constexpr int32_t kSoundRumble = NamedSoundEvents::Id("EFFECT_M_TOWER_DOOR_RUMBLE");
constexpr int32_t kSoundThunder = NamedSoundEvents::Id("EFFECT_THUNDER_CLAP");
constexpr float kFlickerStep = 0.025f;
constexpr uint32_t kBlackOut = 0xff000000u;
constexpr uint32_t kUntinted = 0xffffffffu;
constexpr float kBackdropBehind = 4.0f;  // the tower's black backdrop lies this far behind the boss
static_assert(kSoundCrumbling > 0 && kSoundGhostForm > 0 && kSoundGhostGone > 0 && kSoundRumble > 0, "named sounds");
static_assert(kSoundThrow > 0 && kSoundTeleport > 0 && kSoundCaneCharge > 0 && kSoundCaneFire > 0 && kSoundJump > 0 &&
                  kSoundDie > 0 && kSoundExplode > 0 && kMusicBoss > 0 && kSoundLargeLand > 0,
              "named sounds");

// A level without the named layer, or a missing palette manager, leaves the scene as it is, so
// callers need not check.
void SetLayerPalette(qzLayerManager* layers, const char* name, int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    const int32_t index = layers->FindLayer(name);
    if (index >= 0 && palettes) layers->SetLayerPalette(index, palettes->GetPalette(palette, true));
}

void SetLayerVisible(qzLayerManager* layers, const char* name, bool visible) {
    const int32_t index = layers->FindLayer(name);
    if (index >= 0) layers->SetLayerVisible(index, visible);
}

// A challenge played by two (the running challenge's "multiplayer" key).
bool IsMultiplayerChallenge(const tqEnv* env) { return env && env->m_mode == 3 && SessionManager::IsMultiplayer(); }
// Zero counts as positive, so a thrower standing exactly on its target still gets a direction.
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }
}  // namespace plague_ostrel_boss
}  // namespace

namespace pob = plague_ostrel_boss;

// The mode fixes the role before anything is built. A clone gets its own palette and health but no
// block field and does not become s_pMain; BuildClone() fills in its link to the main boss
// afterwards, so nothing in here may rely on MainBoss() for a clone.
PlagueOstrelBoss::PlagueOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t mode)
    : Enemy("PlagueOstrelBoss", env, spawnPoint, position), m_mode(mode), m_layerPulse(env) {
    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_hardVariant = playerType == pob::kPlayerTypeReaper || playerType == pob::kPlayerTypeCrowned;
    const int32_t gameState = qzWorldManager::s_currentState;
    if (mode == kModeStage && playerType == pob::kPlayerTypeAlchemist &&
        (gameState == GAMESTATE_ALCHEMY_LAB || gameState == GAMESTATE_CHALLENGE_PLAGUEPQ)) {
        // The alchemist meets the armoured hero in his own lab.
        if (auto* hero = new (std::nothrow) TolvinOstrelBoss(env, spawnPoint, position)) {
            qzEntity::AddChild(env->GetRootEntity(), hero);
            // The spawn point is turned over to the hero, so that it tracks him and not this boss,
            // which is killed just below.
            if (spawnPoint) spawnPoint->m_entity = hero;
        }
        Kill();
        if (spawnPoint) spawnPoint->m_record.m_state = kSpawnState_Killed;
        // Leaves before the sprite, the body and the combat core exist. OnStateUpdate returns at
        // once for a dead boss and so does not reach for them.
        return;
    }
    m_objectType = kObjectType;
    m_cullMode = 0;
    m_enemyFlags |= pob::kEnemyFlags;
    m_dropsEssence = true;
    m_stateMachine.RequestState(kStateWaiting);

    if (qzFileReader::IsInData(kBank)) {
        AddWorldAnim(kBank, pob::kDepth);
    } else {
        LogLevelNode(spawnPoint, "PlagueOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", kBank);
        // An empty component stands in for the missing bank, because the code below and the states
        // use m_pAnim without a null test.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, pob::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        if (qzTexture* palette = palettes->GetPaletteByPath(IsClone() ? pob::kClonePalette : pob::kPalette)) {
            m_pAnim->m_sprite.m_palette = palette;
        }
    }
    qzPhysicsCharacter* body;
    // The body is sized from the sprite, so the animation must be playing by now. Without the
    // property it is 1.2 wide and 2 high, twice kFallbackHalf.
    if (m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr,
                                                  3.0f, 5);
    } else {
        LogLevelNode(spawnPoint, "PlagueOstrelBoss: no \"world_collision\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, pob::kFallbackHalf, this, 3.0f, 5, true);
    }
    body->SetFilter(pob::kBodyCategory, pob::kBodyMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetGravity(kGravityA);

    if (IsFrozen()) CreateTableAnim(position);

    // One smoke sprite serves the boss's teleports. It is given no parent, so it stays where
    // SpawnTeleportSmoke() puts it while the boss moves away.
    m_pSmoke = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kEffectsBank)) m_pSmoke->SetAnb(kEffectsBank);
    m_pSmoke->SetVisible(false);
    AddComponent(m_pSmoke, true);

    // Being a clone is tested first, so a clone in a two-player challenge still gets the clone's
    // health.
    const float health = IsClone() ? kCloneHealth : IsMultiplayerChallengeHealth() ? kChallengeHealth : kHealth;
    m_combat.Init(env, m_pAnim, health, pob::kDefenceTeam, pob::kAttackTeam);
    HitDesc attack = pob::kConstructHit;
    attack.source = this;
    m_combat.SetAttack(attack);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_deathFlash.Attach(this, playerType);
    // Other modes leave both drawers null, which UpdateFlicker() and DrawBackdrop() test for.
    if (mode == kModeTower) {
        m_coverDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
        AddComponent(m_coverDraw, true);
        m_backdropDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0);
        AddComponent(m_backdropDraw, true);
    }

    m_startPosition = position;
    // m_arena is the frame for facing, placement, the big jump and the tower's drift. It is taken
    // at the spawn position, before the tower mode moves the boss away from there.
    if (env->m_camera) m_arena = env->m_camera->GetBoundsAt(position, true);
    if (!IsClone()) {
        // The main boss's field; a clone reads it through its main boss.
        m_pBlockManager = new PlagueBlockManager();
        // The tower fights on the large field, which scrolls down with its sinking view.
        m_pBlockManager->Setup(env, uint8_t(m_hardVariant), 0, m_arena, IsFrozen() || !env->m_camera, mode == kModeTower);
        AddComponent(m_pBlockManager, true);
        // Bombs read the hard variant and the alchemist count through this pointer. The destructor
        // clears it again.
        s_pMain = this;
    }
    m_bSkipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    m_bWalled = mode == kModeStage && spawnPoint && spawnPoint->GetPropertyInt(kWalledProperty) != 0;
    // The first clone delay. UpdateClones() runs it down while fewer alchemists are alive than
    // m_cloneMax allows, and OnDamaged() cuts it to 0.1 when a health threshold is passed.
    if (m_hardVariant && !IsClone()) m_cloneTimer = m_savedCloneTimer = 5.0f;
    if (mode == kModeStage && !IsFrozen() && env->GetLayerManager()) {
        SetUpBossLayerPulse(m_layerPulse, env);
        AddComponent(&m_layerPulse, false);
    }
    ApplyChallengeHealth();
    m_baseOffset = m_pAnim->m_localOffset;
    if (mode == kModeTower) {
        // Out of sight below the arena until the enchantress hands the fight over.
        m_pAnim->SetVisible(false);
        SetPosition(qzVec3(m_arena.m_centre.x, m_arena.m_centre.y - pob::kTowerWaitDepth, position.z));
        // The watch for motionless heroes is left out of challenges (mode 3). While it is on, it
        // also makes ThrowBombs() aim shorter and throw no flame bombs.
        m_bIdleWatch = env->m_mode != 3;
        if (qzLayerManager* layers = env->GetLayerManager(); layers && layers->m_setup) {
            pob::SetLayerPalette(layers, "PF_BG2", pob::kTowerDarkBackground);
            pob::SetLayerVisible(layers, "PF", false);
        }
    }
}

// The way out of the waiting state in the tower: there OnStateUpdate does not start the intro by
// itself, as it does in other modes when the start position comes into view. Pillars still
// standing from before are cleared first.
void PlagueOstrelBoss::BeginTowerEncounter(bool skipIntro) {
    m_bSkipIntro = skipIntro;
    if (m_pBlockManager) m_pBlockManager->ShowAllBlocks();
    SetTowerBackground(true);
    GigaPillar* pillars[9] = {};
    const uint32_t count = GigaPillar::Collect(m_env, pillars, 9);
    for (uint32_t i = 0; i < count; ++i) pillars[i]->Kill();
    RequestState(kStateIntro);
}

// Switched on when the encounter begins and off when the boss enters the down state. Until the
// layer manager is set up the call does nothing, so it cannot prepare a background in advance.
void PlagueOstrelBoss::SetTowerBackground(bool on) {
    qzLayerManager* layers = static_cast<tqEnv*>(m_env)->GetLayerManager();
    if (!layers || !layers->m_setup) return;
    pob::SetLayerPalette(layers, "PF_BG2", on ? pob::kTowerGreenBackground : pob::kTowerDarkBackground);
    if (on) {
        pob::SetLayerPalette(layers, "stainedGlass", pob::kTowerGreenGlass);
    } else {
        // Null gives the glass its own palette back.
        if (const int32_t glass = layers->FindLayer("stainedGlass"); glass >= 0) layers->SetLayerPalette(glass, nullptr);
        pob::SetLayerVisible(layers, "PF", false);
    }
    for (const char* name : pob::kTowerSkyLayers) pob::SetLayerVisible(layers, name, on);
}

void PlagueOstrelBoss::StartReveal() {
    // UpdateTowerDown() calls this when the boss has landed; the flag keeps a later landing from
    // restarting the drift or building the smoke twice. m_bStunned starts the clock that
    // UpdateTowerDown() counts.
    if (m_bRevealStarted) return;
    m_bRevealStarted = m_bStunned = true;
    m_driftFrom = GetPosition();
    // The boss drifts toward the side it is already on. With the arena centre at 100 and a half
    // width of 20, a boss at 95 goes to 100 - (20 - 6.4) = 86.4.
    const float side = GetPosition().x < m_arena.m_centre.x ? -1.0f : 1.0f;
    m_driftTo = qzVec3(m_arena.m_centre.x + side * (m_arena.m_halfExtents.x - pob::kRevealDriftInset), m_arena.m_centre.y,
                       GetPosition().z);
    // The tween yields a fraction from 0 to 1, easing out over 3 seconds; Drift() uses it to blend
    // between m_driftFrom and m_driftTo.
    m_driftTween = qzTween();
    m_driftTween.m_start = 0.0f;
    m_driftTween.m_change = 1.0f;
    m_driftTween.Init(qzTween::kQuad * 4 + qzTween::kOut, pob::kRevealDriftTime);
    // The drift is set up before this test, so without the bank the boss still moves aside. The
    // cells stay null, and the rumble and the clean-up skip null cells.
    if (!qzFileReader::IsInData(kRevealSmokeBank)) {
        LogLevelNode(m_spawnPoint, "PlagueOstrelBoss: the bank \"%s\" is not in the data; no reveal smoke", kRevealSmokeBank);
        return;
    }
    for (int32_t row = 0; row < kRevealRows; ++row) {
        for (int32_t col = 0; col < kRevealColumns; ++col) {
            auto* cell = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            cell->SetAnb(kRevealSmokeBank);
            cell->Play("idle", -1, 1.0f);
            // Centres the grid on the boss: five columns, for instance, would lie at -2 to +2
            // cells. The cells get world positions and no parent, so the smoke stays put while the
            // boss drifts.
            cell->m_localOffset = GetPosition() + qzVec3(kCell * (float(col) - 0.5f * float(kRevealColumns - 1)),
                                                         kCell * (float(row) - 0.5f * float(kRevealRows - 1)), -0.5f);
            AddComponent(cell, true);
            m_revealSmoke[row * kRevealColumns + col] = cell;
        }
    }
}

// UpdateTowerDown() calls this on each update after the first second of the stun, so the flag
// makes it happen once. It is set before the bank test, which also keeps the log line from
// repeating.
void PlagueOstrelBoss::ReleaseEssences() {
    if (m_bEssencesReleased) return;
    m_bEssencesReleased = true;
    if (!qzFileReader::IsInData(PlagueEssence::kBank)) {
        LogLevelNode(m_spawnPoint, "PlagueOstrelBoss: the bank \"%s\" is not in the data; no essences", PlagueEssence::kBank);
        return;
    }
    PlagueEssence* first = nullptr;
    for (int32_t i = 0; i < kEssenceCount; ++i) {
        auto* essence = new (std::nothrow) PlagueEssence(m_env, GetPosition(), this, pob::kEssenceSources[i]);
        if (!essence) continue;
        essence->RequestState(pob::kEssenceHop);
        // The first essence that could be made leads the ring and the others follow it.
        if (!first) first = essence;
        else essence->SetRingLeader(first);
        essence->m_slotCount = pob::kEssenceRingSlots;
        // The slot is the table index, so an essence that could not be allocated leaves a gap in
        // the ring and does not shift the rest.
        essence->m_ringSlot = i;
        essence->m_base = GetPosition();
        // Held through references that may come back null, so an essence that ends early is simply
        // skipped by PlaceEssences() and KillEssences().
        qzEntityRef::Set(&m_essences[i], essence);
        qzEntity::AddChild(m_env->GetRootEntity(), essence);
    }
}

// The released essences ring the boss wherever it drifts.
void PlagueOstrelBoss::PlaceEssences() {
    for (qzEntityRef& ref : m_essences) {
        if (auto* essence = static_cast<PlagueEssence*>(ref.Get())) essence->m_base = GetPosition();
    }
}

void PlagueOstrelBoss::KillEssences() {
    for (qzEntityRef& ref : m_essences) {
        if (qzEntity* essence = ref.Get()) essence->Kill();
        qzEntityRef::Set(&ref, nullptr);
    }
}

// The reveal state calls this again on later updates. Taking a cell off the component list,
// deleting it and clearing its slot makes a second call find nothing to do.
void PlagueOstrelBoss::ClearRevealSmoke() {
    for (qzAnimComponent*& cell : m_revealSmoke) {
        if (!cell) continue;
        RemoveComponent(cell);
        delete cell;
        cell = nullptr;
    }
}

// At the round table the alchemist eats in his seat: the eating bank of the first player's look, on the room's
// floor in front of the table.
void PlagueOstrelBoss::CreateTableAnim(const qzVec3& position) {
    m_pTableAnim = BossSpawn::NewSeatAnim(m_spawnPoint, "PlagueOstrelBoss", pob::kEatingBankRow, kEatingBank);
    if (!m_pTableAnim) return;
    // Syncing the scale alone lets the seat sprite turn with the boss, while its place comes from
    // the room's floor below. Without a camera the boss's own height stands in for the floor.
    m_pTableAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
    const qzBox room = m_env->m_camera ? m_env->m_camera->GetBoundsAt(position, true) : qzBox();
    const float floor = m_env->m_camera ? room.m_centre.y - room.m_halfExtents.y : position.y;
    m_pTableAnim->m_position = qzVec3(position.x, floor + pob::kTableLift, position.z + pob::kTableDepth);
    AddComponent(m_pTableAnim, true);
}

bool PlagueOstrelBoss::IsMultiplayerChallengeHealth() const {
    return pob::IsMultiplayerChallenge(static_cast<const tqEnv*>(m_env));
}

PlagueOstrelBoss::~PlagueOstrelBoss() {
    // A clone's end, or that of an older boss after a newer one has taken the pointer, must not
    // clear it.
    if (s_pMain == this) s_pMain = nullptr;
    // The walls are plain physics bodies that were not added as components, so this boss has to
    // delete them itself.
    for (qzPhysicsComponent*& wall : m_walls) {
        delete wall;
        wall = nullptr;
    }
}

// Reads the camera's override bounds, so SetUpArena() must have set those first. `height` applies
// to the side walls and `drop` to the floor.
void PlagueOstrelBoss::AddArenaWall(uint32_t flags, float height, float drop) {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzBox bounds = camera->GetOverrideBounds();
    const float left = bounds.m_centre.x - bounds.m_halfExtents.x, right = bounds.m_centre.x + bounds.m_halfExtents.x;
    const float foot = bounds.m_centre.y - bounds.m_halfExtents.y, half = pob::kWallThickness * 0.5f;
    auto add = [&](int32_t slot, const qzVec3& low, const qzVec3& high) {
        // A slot that already holds a wall is left alone, so setting up the arena again neither
        // doubles nor leaks one.
        if (m_walls[slot]) return;
        qzPhysicsComponent* wall = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, (high - low) * 0.5f, (low + high) * 0.5f,
                                                             nullptr, 0.0f, pob::kWallCategory, true);
        if (!wall) return;
        wall->SetFilter(pob::kWallCategory, pob::kWallMask);
        m_walls[slot] = wall;
    };
    const float z = bounds.m_centre.z;
    // Side walls stand just outside the view: with the left edge at 0 the wall fills -1.6 to 0 and
    // rises `height` from the view's foot.
    if (flags & kWallLeft) add(0, qzVec3(left - pob::kWallThickness, foot, z), qzVec3(left, foot + height, z));
    if (flags & kWallRight) add(1, qzVec3(right, foot, z), qzVec3(right + pob::kWallThickness, foot + height, z));
    // The floor reaches under both side walls, so no gap opens at the corners. With the foot at 0
    // and a drop of 0.5 its top lies at -0.5 and its underside at -2.1.
    if (flags & kWallFloor) {
        add(2, qzVec3(left - pob::kWallThickness, foot - drop - 2.0f * half, z),
            qzVec3(right + pob::kWallThickness, foot - drop, z));
    }
}

// How fast the tower's view sinks, in units per second.
float PlagueOstrelBoss::DescentSpeed() const {
    const float weakness = 1.0f - m_combat.GetHealthRatio();
    // During the first 8 seconds the speed rises as health falls: 0.5 at full health, 0.7 at a
    // ratio of 0.6, 1.0 at zero. m_lifeTime is summed in every live update, so time spent waiting
    // counts toward the 8 seconds.
    if (m_lifeTime < pob::kDescentEarly) return 0.5f + weakness * 0.5f;
    const PlagueBlockManager* field = BlockField();
    const float depth = field ? field->GetDepth() : 0.0f;
    // After that depth rules: 1.5 down to a depth of 80, 0.875 at 120, and 0.25 from 160 on. The
    // clamp keeps the speed inside that range, and a missing field counts as depth 0.
    return 0.25f + 1.25f * std::min(std::max(1.0f - (depth - pob::kDepthFloor) / pob::kDepthSpan, 0.0f), 1.0f);
}

// Runs at the end of OnStateUpdate, so the sinking follows whatever the state did in this update.
// m_bTowerActive confines it to the time between the arena's set-up and the defeat or the secret.
void PlagueOstrelBoss::PostStateUpdate(float dt) {
    if (m_mode != kModeTower || !m_bTowerActive || IsDead()) return;
    // While the flicker runs the boss is a black shape, except while m_hurtTimer is running, when
    // its own colours show so that a hit can be seen.
    if (m_flicker.Running()) TintSprite(m_hurtTimer > 0.0f ? pob::kUntinted : pob::kBlackOut);
    qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    // The arena's view sinks away from the level's camera room: the room rules would take that for a room change
    // and walk the heroes to its edge with the stage stopped.
    static_cast<tqEnv*>(m_env)->m_cameraFlag = 0;
    // One shift moves the camera bounds, the walls, the arena box and the floor height. Leaving
    // one of them out would let it slip away from the others a little more with each update.
    const qzVec3 down(0.0f, -DescentSpeed() * dt, 0.0f);
    qzBox bounds = camera->GetOverrideBounds();
    bounds.m_centre = bounds.m_centre + down;
    camera->SetOverrideBounds(bounds);
    for (qzPhysicsComponent* wall : m_walls) {
        if (wall) wall->SetPosition(wall->GetPosition() + down);
    }
    // The arena box and its floor go down with the view: the big jump, the placements and the defeat's drift
    // aim inside the view rather than at the shaft's top.
    m_arena.m_centre = m_arena.m_centre + down;
    m_arenaFloorY += down.y;
}

// The main boss returns itself, so shared code can ask without knowing its role. For a clone the
// result is null once its main boss is gone or dead, and callers have to test for that.
PlagueOstrelBoss* PlagueOstrelBoss::MainBoss() const {
    if (!IsClone()) return const_cast<PlagueOstrelBoss*>(this);
    auto* main = static_cast<PlagueOstrelBoss*>(m_mainBoss.Get());
    return main && !main->IsDead() ? main : nullptr;
}

// Null for a clone without a living main boss; the callers then stay where they are or leave out
// the summoning.
PlagueBlockManager* PlagueOstrelBoss::BlockField() const {
    const PlagueOstrelBoss* main = MainBoss();
    return main ? main->m_pBlockManager : nullptr;
}

// The wrappers below go through this and do nothing, or return zero, without a character body.
qzPhysicsCharacter* PlagueOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void PlagueOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->SetAcceleration(qzVec3(0.0f, g, 0.0f));
}

void PlagueOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 PlagueOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool PlagueOstrelBoss::OnFloor() const { return m_pBody && m_pBody->IsGrounded(); }

void PlagueOstrelBoss::Play(const char* sequence, int32_t loops, bool restart, float speed) {
    m_pAnim->Play(sequence, loops, speed, restart);
}

bool PlagueOstrelBoss::SequenceOver() const { return !m_pAnim->IsPlaying(); }

void PlagueOstrelBoss::PlaySound(int32_t id) { PlayCombatSound(&m_sound, id); }

// A call during an earlier puff takes the single sprite over and restarts it at the new place. The
// smoke sits 2 below the boss's centre, plus `lift`. OnStateUpdate hides it when its sequence
// ends.
void PlagueOstrelBoss::SpawnTeleportSmoke(float lift) {
    m_pSmoke->Play("teleportExplosion", 1, 1.0f, true);
    m_pSmoke->SetVisible(true);
    m_pSmoke->m_localOffset = GetPosition() + qzVec3(0.0f, -2.0f + lift, 0.0f);
    PlaySound(pob::kSoundTeleport);
}

// A landing with sideways speed while shown: a burst of smoke, and the boss is gone from sight.
void PlagueOstrelBoss::LandingPoof() {
    const qzVec3 v = Velocity();
    // Sideways speed marks a landing that has not been handled yet, and the visible sprite a boss
    // that has not vanished. Both are cleared below, so repeated calls from the down and flee
    // states make one puff.
    if (!OnFloor() || v.y > 0.0f || v.x == 0.0f || !m_pAnim->m_visible) return;
    PlaySound(pob::kSoundExplode);
    SpawnTeleportSmoke();
    m_pAnim->SetVisible(false);
    SetVelocity(0.0f, 0.0f);
}

// Counts the living alchemists directly under the root entity, stopping at 50, and keeps the
// result in this boss's own m_alchemistCount. That copy is as fresh as the last call, which
// matters right after a clone has been added.
int32_t PlagueOstrelBoss::CountAlchemists() {
    int32_t count = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (count < 50 && child->m_objectType == kObjectType && !child->IsDead()) ++count;
    });
    m_alchemistCount = count;
    return count;
}

void PlagueOstrelBoss::FaceTarget() {
    Player* player = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    const float left = m_arena.m_centre.x - m_arena.m_halfExtents.x + pob::kArenaInset;
    const float right = m_arena.m_centre.x + m_arena.m_halfExtents.x - pob::kArenaInset;
    float toward = m_arena.m_centre.x;
    // A player within 3.2 of an arena side, or past it, is ignored and the boss turns to the
    // centre. With a centre of 100 and a half width of 20 the range is 83.2 to 116.8. Standing
    // exactly at the chosen x keeps the present facing.
    if (player && player->GetPosition().x >= left && player->GetPosition().x <= right) toward = player->GetPosition().x;
    if (toward != GetPosition().x) FaceDirection(toward - GetPosition().x);
}

void PlagueOstrelBoss::FlashForBrokenBlock(bool on) {
    if (!on || IsFrozen()) return;
    if (m_layerPulse.m_enabled) m_layerPulse.StartPulse();
    m_lightTween.m_start = 0.0f;
    m_lightTween.m_change = 1.0f;
    m_lightTween.Init(qzTween::kLinear, pob::kLightTweenTime);
    m_bLightFlash = true;
}

// Advances the tween and sets the controller lights, then returns them to their default at the
// end. The tower's down and rumble states run later in the same update and set the lights again,
// so their colour wins there.
void PlagueOstrelBoss::UpdateLightFlash(float dt) {
    if (!m_bLightFlash) return;
    m_lightTween.Advance(dt);
    if (m_lightTween.IsDone()) {
        m_bLightFlash = false;
        ControllerLight::SetAll(ControllerLight::GetDefault());
    } else {
        ControllerLight::SetAll(MagentaFlashColour(m_lightTween.m_value));
    }
}

// ---- Combat ---------------------------------------------------------------------------------------------------

uint32_t PlagueOstrelBoss::GetHitResponse(const HitInfo& hit) {
    // Set on defeat and on dismissal, so the death animation cannot be hit again.
    if (m_bIgnoreHits) return 0;
    uint32_t response = Enemy::GetHitResponse(hit);
    // Trades bit 8 for bit 4 and leaves the others: a base response of 0x9 becomes 0x5.
    if (response & 0x8u) response = (response & ~0x8u) | 0x4u;
    return response;
}

void PlagueOstrelBoss::AdjustDamage(HitInfo& hit) {
    float& damage = hit.desc.damage;
    if (damage > 10.0f) return;
    const bool fixed = (m_enemyFlags & kFlagFixedDamage) != 0;
    if (hit.desc.attackKind == pob::kKind31 && fixed) damage = 2.0f;
    else if (hit.desc.attackKind == pob::kKind18 && fixed) damage = 1.0f;
    else if (damage > 1.5f) damage = 2.0f;
}

// Besides the base handling this keeps the fight's memory of hits: stomps that drive the boss
// away, the interrupt of a throw, and the health steps that bring clones.
void PlagueOstrelBoss::OnDamaged(HitInfo& hit) {
    qzEntity* attacker = hit.desc.source;
    if (hit.desc.attackKind == pob::kStompKind && attacker && attacker->m_objectType == OBJECTTYPE_PLAYER) {
        // At two or more, Decide() and the landing of a hop have the boss teleport away from a
        // player found below it.
        ++m_stompHits;
        qzEntityRef::Set(&m_lastStomper, attacker);
    }
    // For 0.4 seconds a throw that has not let go of its bomb may be broken off in UpdateThrow().
    // Clones pick the timer up from the main boss in UpdateClones().
    if (m_hardVariant && hit.desc.attackKind == pob::kInterruptKind) m_interruptTimer = 0.4f;
    const float ratio = m_combat.GetHealthRatio();
    if (ratio <= 0.2f) {
        m_cloneMax = 3;
        if (!m_clonePhase20) {
            // Marks the 90% step as done too, so a boss brought from above 90% straight below 20%
            // runs one clone step and not two. A timer of 0.1 asks for the teleport almost at
            // once. Outside the hard variant these values are set but UpdateClones(), which spends
            // them, does not run.
            m_clonePhase20 = m_clonePhase90 = true;
            m_twoClonesPending = true;
            m_cloneTimer = 0.1f;
        }
    } else if (ratio <= 0.9f) {
        m_cloneMax = 2;
        if (!m_clonePhase90) {
            m_clonePhase90 = true;
            m_cloneTimer = 0.1f;
        }
    }
    Enemy::OnDamaged(hit);
}

// ---- Clones ---------------------------------------------------------------------------------------------------

void PlagueOstrelBoss::LimitCloneTimer() {
    float limit = 0.0f;
    // With room for three alchemists the wait is 6 seconds, or 8 once three are alive; with room
    // for two it is 7. A smaller maximum leaves the timer untouched.
    if (m_cloneMax == 3) limit = m_alchemistCount >= 3 ? 8.0f : 6.0f;
    else if (m_cloneMax == 2) limit = 7.0f;
    else return;
    ScheduleSooner(limit);
}

// Shortens a wait or starts an expired one, but does not lengthen a running one: asked for 7, a
// timer at 5 stays 5, one at 9 becomes 7 and one at 0 starts at 7. The replaced value is saved,
// and a dismissed clone hands it back to the main boss.
void PlagueOstrelBoss::ScheduleSooner(float t) {
    if (t < m_cloneTimer || m_cloneTimer <= 0.0f) {
        m_savedCloneTimer = m_cloneTimer;
        m_cloneTimer = t;
    }
}

// Runs in the hard variant on every live update, before the state's own code, so a teleport
// request made here can be acted on by Decide() in the same update.
void PlagueOstrelBoss::UpdateClones(float dt) {
    CountAlchemists();
    if (m_interruptTimer > 0.0f) m_interruptTimer -= dt;
    const int32_t state = GetState();
    if (IsClone()) {
        PlagueOstrelBoss* main = MainBoss();
        if (!main) return;
        // Takes over the main boss's interrupt when its own has run out, so one hit can break off
        // the throws of the whole group.
        if (m_interruptTimer <= 0.0f && main->m_interruptTimer > 0.0f) m_interruptTimer = main->m_interruptTimer;
        m_cloneTimer = 0.0f;
        // When the main boss is about to teleport, or is gathering for it, the clone asks to
        // teleport as well, unless it is already somewhere in that sequence. This is how the group
        // leaves together.
        if (state != kStateGather && state != kStateVanish && state != kStateReappear &&
            (main->GetState() == kStateGather || main->m_teleportRequest)) {
            m_teleportRequest = true;
        }
        return;
    }
    if (m_cloneTimer > 0.0f && m_alchemistCount < m_cloneMax) {
        // The clock stands still during a pending teleport and from gather to reappear. The range
        // test treats those states as neighbours, so a state added between them would stop the
        // clock too.
        if (!m_teleportRequest && (state < kStateGather || state > kStateReappear)) m_cloneTimer -= dt;
        if (m_cloneTimer < 0.0f) {
            m_cloneTimer = 0.0f;
            // The timer does not build the clone itself: it sends the main boss through a
            // teleport, and entering the reappear state does the building.
            m_teleportRequest = true;
        }
    }
    LimitCloneTimer();
}

// The clone starts with the main boss's arena and hop pattern but with `index` more hops, so the
// alchemists do not all stop hopping together. A failed allocation leaves the fight without this
// clone.
void PlagueOstrelBoss::BuildClone(int32_t index) {
    auto* clone = new (std::nothrow) PlagueOstrelBoss(static_cast<tqEnv*>(m_env), nullptr, GetPosition(), kModeClone);
    if (!clone) return;
    // Linked before the clone goes under the root, so that its first update already finds its main
    // boss and, through it, the block field.
    qzEntityRef::Set(&clone->m_mainBoss, this);
    clone->m_cloneIndex = index;
    clone->m_arena = m_arena;
    clone->m_startPosition = m_startPosition;
    clone->m_hopIndex = m_hopIndex;
    clone->m_hopsLeft = m_hopsLeft + index;
    clone->m_throwAngle = m_throwAngle;
    // The constructor asked for the waiting state; asking for reappear sends the clone straight to
    // its placement, past the intro.
    clone->RequestState(kStateReappear);
    qzEntity::AddChild(m_env->GetRootEntity(), clone);
}

// Used when the main boss of the hard variant falls. Alchemists that already ignore hits are on
// their way out and are left alone, so their exit does not start again.
void PlagueOstrelBoss::DismissOtherAlchemists() {
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child == this || child->m_objectType != kObjectType || child->IsDead()) return;
        auto* other = static_cast<PlagueOstrelBoss*>(child);
        if (!other->m_bIgnoreHits && other->GetState() != kStateDismissed) other->RequestState(kStateDismissed);
    });
}

// Clears the bombs of a dismissed alchemist, leaving those of the others in flight.
void PlagueOstrelBoss::BurstOwnBombs() {
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != PlagueBossBomb::kObjectType || child->IsDead()) return;
        auto* bomb = static_cast<PlagueBossBomb*>(child);
        if (bomb->m_owner.Get() != this) return;
        // Marking the bomb as struck keeps it from leaving flames and, in a hard campaign, takes
        // the players out of its blast.
        bomb->m_bStruck = true;
        bomb->m_stateMachine.RequestState(PlagueBossBomb::kStateBurst);
    });
}

// ---- Placement --------------------------------------------------------------------------------------------------

qzVec3 PlagueOstrelBoss::PickFreeColumnSpot(const qzVec3& half) const {
    const PlagueBlockManager* field = BlockField();
    if (!field || field->m_cols <= 0) return GetPosition();
    int32_t freeRows[PlagueBlockManager::kTilesCol] = {};
    int32_t firstRows[PlagueBlockManager::kTilesCol] = {}, lastRows[PlagueBlockManager::kTilesCol] = {};
    // Limited to the arrays' size, since the random draw and both loops index with it.
    const int32_t columns = std::min(field->CountFreeRows(freeRows), PlagueBlockManager::kTilesCol);
    // Fills in the rows taken in a column; a firstRows entry below zero afterwards marks a column
    // nothing occupies, this boss's own surroundings included in the check.
    field->FindOccupiedColumns(firstRows, lastRows, GetPosition(), half);
    if (columns <= 0) return GetPosition();
    // A column drawn at random until an unmarked one comes up, at most one draw per column; then the first
    // unmarked column; none: stay.
    int32_t column = -1;
    for (int32_t draw = 0; draw < columns && column < 0; ++draw) {
        const int32_t c = int32_t(qzRandomInt() % uint32_t(columns));
        if (firstRows[c] < 0) column = c;
    }
    for (int32_t c = 0; c < columns && column < 0; ++c) {
        if (firstRows[c] < 0) column = c;
    }
    if (column < 0) return GetPosition();
    // Rows count downward from the field's origin: a free row of 4 gives origin.y - 3 * kCell.
    // Adding half.y puts the boss's feet there and not its centre.
    qzVec3 at(field->m_origin.x + kCell * float(column) + 0.8f,
              field->m_origin.y + kCell * float(1 - freeRows[column]) + half.y, field->m_origin.z);
    const float left = m_arena.m_centre.x - m_arena.m_halfExtents.x + pob::kPlacementInset;
    const float right = m_arena.m_centre.x + m_arena.m_halfExtents.x - pob::kPlacementInset;
    // The test guards the clamp: in an arena with a half width below 2.8 the left limit would
    // exceed the right, which std::clamp does not allow.
    if (m_arena.m_halfExtents.x > pob::kPlacementInset) at.x = std::clamp(at.x, left, right);
    return at;
}

// The appearance: in front of player 0, or mirrored about the arena centre when that lies outside the arena.
void PlagueOstrelBoss::PlaceForAppear() {
    const Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (!player) return;
    float x = player->GetPosition().x - player->ApplyFacing(4.0f);
    const float left = m_arena.m_centre.x - m_arena.m_halfExtents.x + pob::kArenaInset;
    const float right = m_arena.m_centre.x + m_arena.m_halfExtents.x - pob::kArenaInset;
    // Falls back on the boss's own x, mirrored when the player stands right of the centre: centre
    // 100, boss at 110 and player at 115 give 90. With the player at or left of the centre the
    // boss stays where it is.
    if (x < left || x > right) x = m_arena.m_centre.x < player->GetPosition().x ? 2.0f * m_arena.m_centre.x - GetPosition().x : GetPosition().x;
    SetPosition(qzVec3(x, GetPosition().y, GetPosition().z));
}

// Passed through once per fight, between the fight-start state and the first idle. The camera
// bounds, the floor height and the walls build on each other, so the order below matters.
void PlagueOstrelBoss::SetUpArena() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (SessionManager* session = SessionManager::GetIfExists()) {
        for (int32_t i : {0, 1, 2, 3}) SessionFields::BossTracker(*session, i) = 1;
        for (int32_t i : {5, 6}) SessionFields::BossTracker(*session, i) = 0;
        SessionFields::ProgressCheckpoint(*session) = -2;
        // A stage whose bit is already in the progress flags pays nothing. A stage without a bit
        // (0) counts as not beaten, so the reward stays due.
        const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
        const bool beaten = bit != 0 && (PlayerSave::ActiveSlot().uProgressFlags & bit) == bit;
        session->m_pendingBossReward = beaten ? 0u : uint32_t(MoneyValueOfObject(int32_t(kObjectType), m_spawnPoint));
    }
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = pob::kRepeatValueIntro;
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = pob::kFightBarTiming;
    m_pAnim->SetVisible(true);
    FaceTarget();
    // Coming from the fight start the boss already stands where the appearance put it; from
    // another state it is put back to its start.
    if (m_stateMachine.GetPreviousState() != kStateFightStart) SetPosition(m_startPosition);
    m_combat.SetAttackMask(pob::kAttackTeam);
    m_combat.SetDefenseMask(pob::kDefenceTeam);
    SetGravity(kGravityA);
    if (qzGameCamera* camera = env->m_camera) {
        // Has to come before the lid, the tower's walls and the floor height, which read these
        // bounds or the view that goes with them.
        camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
        m_arenaFloorY = camera->GetViewRect().m_centre.y - camera->GetViewRect().m_halfExtents.y + pob::kArenaFloorLift;
        // A lid high over the room's left side: nothing thrown up there leaves the fight.
        if (!IsFrozen() && env->GetLevel()) {
            const qzBox room = camera->GetOverrideBounds();
            const float left = room.m_centre.x - room.m_halfExtents.x, top = room.m_centre.y + room.m_halfExtents.y;
            qzBox lid;
            lid.SetMin(qzVec3(left - 16.0f, top + 9.6f, -1.0f));
            lid.SetMax(qzVec3(left + 19.2f, top + 2000.0f, 1.0f));
            env->GetLevel()->AddBoxBody(0, nullptr, lid);
        }
    }
    // A room whose side lies open (the node asks): its view's sides wall the fight in, far over and under it.
    if (m_bWalled && !IsFrozen()) {
        env->SetScreenEdgeWalls(0.0f, 0.0f, pob::kWalledReach, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
    }
    // Set in other modes as well, where it has no effect because the tower code tests the mode
    // first.
    m_bTowerActive = true;
    if (m_mode == kModeTower) SetUpTowerArena();
    RequestState(kStateIdle);
}

// Relies on SetUpArena() having set the override bounds and m_arenaFloorY. It readies the heroes
// for a fight in a moving shaft: respawn point, full health and magic, a held view and solid
// sides.
void PlagueOstrelBoss::SetUpTowerArena() {
    PlayerUtil::SetAllPlayersCrushable(1);
    if (SessionManager* session = SessionManager::GetIfExists(); session && m_env->m_camera) {
        const qzBox room = m_env->m_camera->GetBoundsAt(GetPosition(), true);
        // The heroes respawn in the middle of the room, 4 above the arena floor height, as it
        // stands before the view starts to sink.
        session->SetRespawnPoint(RespawnRecord::Here(qzVec3(room.m_centre.x, m_arenaFloorY + 4.0f, room.m_centre.z)));
    }
    PlayerUtil::RefillAllPlayersHealth();
    PlayerUtil::RefillAllPlayersMagic();
    if (SaveManager::Exists()) {
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        // A save on its first playthrough gets at least two potions here, outside challenges; a
        // larger stock is not reduced.
        if (slot.uGameCompleteCount == 0 && static_cast<tqEnv*>(m_env)->m_mode != 3 && slot.uPlayerPotion < 2) slot.uPlayerPotion = 2;
    }
    // The view keeps inside the arena box, which sinks through the shaft, rather than following the heroes
    // through the level's camera rooms; a fight before this one may have left the camera held.
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetBoundsLocked(false);
        camera->SetOverrideActive(true);
    }
    // The walls are built once at the starting view; from then on PostStateUpdate() lowers them
    // with the camera.
    AddArenaWall(kWallLeft | kWallRight, pob::kWallHeight, 0.0f);
    AddArenaWall(kWallFloor, 0.0f, pob::kFloorDrop);
    PlayerUtil::ClearAllPlayersCollisionGhost();
    PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
    // The enchantress's fall hid the HUD and nothing after it shows it: the heroes' health and the bar come back
    // with their input.
    PlayerUtil::SetAllPlayersHudHidden(true);
    tqWorld::TakeSecondaryCamera(m_env);
}

// Any press from any hero ends the watch; 35 s of stillness while the boss idles lets it give up its secret.
void PlagueOstrelBoss::WatchForIdlePlayers(float dt) {
    PlayerUtil::SetAllPlayersIdleWatchFlag(1);
    m_idleWatchTime += dt;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayer(i);
        if (player && player->m_pController && player->m_pController->IsAnyButtonDown()) {
            PlayerUtil::SetAllPlayersIdleWatchFlag(0);
            // The watch ends for good here, which is why m_idleWatchTime needs no reset.
            m_bIdleWatch = false;
            return;
        }
    }
    // When the time runs out during an attack, nothing happens until the boss is next idle. The
    // health is emptied first, since the secret ends in the defeated state.
    if (m_idleWatchTime >= kIdleWatchTime && GetState() == kStateIdle) {
        m_combat.m_health = 0.0f;
        RequestState(kStateSecret);
    }
}

// Falling past the top of a giant pillar, the boss is set on it.
bool PlagueOstrelBoss::LandOnPillar() {
    // A rising or resting boss is left alone, so a launch is not caught at its start.
    if (Velocity().y >= 0.0f) return false;
    GigaPillar* pillars[9] = {};
    const uint32_t count = GigaPillar::Collect(m_env, pillars, 9);
    // A missing body falls back on a half height of 1. With a pillar top at 10 and the boss's
    // centre at 10.8, the feet are at 9.8, so the boss is lifted to 11. A pillar counts within
    // half a pillar spacing to either side.
    const float halfHeight = m_pBody ? m_pBody->GetHalfExtents().y : pob::kFallbackHalf.y;
    const float feet = GetPosition().y - halfHeight;
    for (uint32_t i = 0; i < count; ++i) {
        const qzVec3 top = pillars[i]->GetTopPosition();
        if (std::fabs(top.x - GetPosition().x) > GigaPillar::kSpacing * 0.5f || feet > top.y) continue;
        SetPosition(qzVec3(GetPosition().x, top.y + halfHeight, GetPosition().z));
        // A trace of downward speed stays, so the next call is not turned away by the test at the
        // top, and the sideways speed survives for the defeated state, which uses it to tell a
        // first landing.
        SetVelocity(Velocity().x, -0.01f);
        return true;
    }
    return false;
}

// The tower's defeat: stunned where it landed, it drifts aside; then the rumble.
void PlagueOstrelBoss::UpdateTowerDown(float t, float dt) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Repeated on each update, so the first player stays without input while being walked to the
    // centre.
    if (Player* first = env->m_pPlayer[0]) first->SetInputEnabled(false);
    WalkFirstPlayerToCentre();
    UpdateFlicker(dt, false);
    DrawBackdrop();
    SetTowerLights();
    // Standing on a pillar counts as landing. StartReveal() then runs once, taking its drift from
    // the landing place.
    if ((OnFloor() || LandOnPillar()) && Velocity().y <= 0.0f && !m_bRevealStarted) {
        StartReveal();
        SetVelocity(Velocity().x, -0.001f);
    }
    // A challenge ends with the celebration, so no essences are released and the rumble is not
    // reached.
    if (env->m_mode == 3) {
        PlayerUtil::StartAllPlayersCelebrate(true);
        return;
    }
    bool drifted = false;
    if (m_bStunned) {
        if (!m_pAnim->IsSequence("stunned")) Play("stunned");
        const float before = m_stunTime;
        m_stunTime += dt;
        // The boss lies stunned for a second before the essences come out and the drift begins.
        // Both calls repeat on later updates: the release guards itself, and Drift() goes on until
        // its tween is done.
        if (m_stunTime > 1.0f) {
            ReleaseEssences();
            drifted = Drift(dt);
        }
        // Comparing the time before and after this step catches the 2-second mark once, whatever
        // the step's length.
        if (before <= 2.0f && m_stunTime > 2.0f) PlaySound(pob::kSoundGhostForm);
    }
    // A finished drift drops the wait for the players' poses and shortens the minimum from 9
    // seconds to 2. As the drift ends about 4 seconds into the stun, the rumble then follows at
    // once.
    if (drifted) m_bVictoryWait = false;
    const float wait = drifted ? 2.0f : 9.0f;
    if (t > wait && (!m_bVictoryWait || PlayerUtil::AreAllPlayersVictoryDone(0.0f))) RequestState(kStateRumble);
}

bool PlagueOstrelBoss::Drift(float dt) {
    // The position is set by hand, so gravity and leftover speed are cleared on each update or
    // they would pull the boss off its path.
    SetVelocity(0.0f, 0.0f);
    m_driftTween.Advance(dt);
    const qzVec3 at = m_driftFrom + (m_driftTo - m_driftFrom) * m_driftTween.m_value;
    if (at.x != GetPosition().x) FaceDirection(at.x - GetPosition().x);
    SetPosition(at);
    // The essences ring the boss, so their centre has to be moved with it in the same step. Once
    // the tween is done, further calls hold the boss at its goal, as the rumble does.
    PlaceEssences();
    return m_driftTween.IsDone();
}

// Has to be called on each update of a state that flickers, since it both steps the flicker and
// draws the cover. The thunder is tied to a count of 1, so a flicker sounds it once and not at
// every blink.
void PlagueOstrelBoss::UpdateFlicker(float dt, bool thunder) {
    if (m_flicker.Step(dt) && thunder && m_flicker.m_count == 1) PlaySound(pob::kSoundThunder);
    if (m_coverDraw && m_flicker.Running() && m_flicker.m_on) {
        DrawViewCover(*m_coverDraw, m_env->m_camera, m_arena, pob::kBlackOut);
    }
}

void PlagueOstrelBoss::DrawBackdrop() {
    if (m_backdropDraw) {
        DrawViewBackdrop(*m_backdropDraw, m_env->m_camera, m_arena, pob::kBlackOut, GetPosition().z - pob::kBackdropBehind);
    }
}

void PlagueOstrelBoss::SetTowerLights() {
    uint32_t colour = pob::kTowerLights;
    // The dark phase of the flicker goes before the flash of a broken block, and that before the
    // tower's steady colour.
    if (m_flicker.Running() && m_flicker.m_on) colour = pob::kBlackOut;
    else if (m_bLightFlash) colour = MagentaFlashColour(m_lightTween.m_value);
    ControllerLight::SetAll(colour);
}

void PlagueOstrelBoss::TintSprite(uint32_t colour) { SilhouetteComponent::Paint(m_pAnim, colour); }

// Steers through forced input, so the hero walks with its own movement and animation though the
// player's input is off. It has to be called until the hero arrives.
void PlagueOstrelBoss::WalkFirstPlayerToCentre() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    Player* first = env->m_pPlayer[0];
    if (!first || !env->m_camera) return;
    const float dx = env->m_camera->GetViewRect().m_centre.x - first->GetPosition().x;
    if (std::fabs(dx) > pob::kWalkArrival) {
        // Both directions are written, so a hero that overshoots has the old direction released.
        // Within 1.6 of the view's centre both are cleared and the hero turns to the boss.
        first->m_forcedInput[Player::kForcedRight] = dx > 0.0f ? 1 : 0;
        first->m_forcedInput[Player::kForcedLeft] = dx < 0.0f ? 1 : 0;
        return;
    }
    first->ClearForcedInput();
    first->FaceTowardX(GetPosition().x);
}

// The tower shakes while the smoke wells up around the boss, cell by cell from the side it faces away from.
void PlagueOstrelBoss::UpdateRumble(float t) {
    const float dt = m_stateMachine.m_lastDt;
    // Keeps the boss on its drift path, or held at its end, since the down state no longer does
    // so.
    if (m_bRevealStarted) Drift(dt);
    for (float at : {3.0f, 6.0f}) {
        // True in the one update that passes the mark, so the effects at fixed times neither
        // repeat nor get lost when a step is long. The same test is used for the shakes and the
        // smoke.
        if (t - dt < at && t >= at) m_flicker.Start(pob::kFlickerStep);
    }
    UpdateFlicker(dt, false);
    SetTowerLights();
    if (qzGameCamera* camera = m_env->m_camera) {
        for (float at : pob::kRumbleShakes) {
            if (t - dt < at && t >= at) camera->AddShake(13.0f, 0.4f);
        }
    }
    for (int32_t i = 0; i < kRevealColumns * kRevealRows; ++i) {
        qzAnimComponent* cell = m_revealSmoke[i];
        if (!cell) continue;
        const int32_t col = i % kRevealColumns;
        // Columns are counted from the side behind the boss, and the cells of a column start
        // together: the first at 0.1 seconds, the sixth at 0.1 + 0.06 * 5 = 0.4.
        const int32_t order = IsFacingLeft() ? kRevealColumns - 1 - col : col;
        const float delay = 0.1f + 0.06f * float(order);
        if (t < pob::kRumbleTime && t - dt < delay && t >= delay) cell->Play("intro", 1, 1.0f, true);
        // The outro must be started before the state request below, because this loop does not run
        // again once the state has changed. The reveal state waits for it to finish.
        if (t - dt < pob::kRumbleTime && t >= pob::kRumbleTime) cell->Play("outro", 1, 1.0f, true);
    }
    if (t > pob::kRumbleTime) {
        ControllerLight::SetAll(pob::kTowerLights);
        RequestState(kStateReveal);
    }
}

// ---- States -----------------------------------------------------------------------------------------------------

void PlagueOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Some cases only pass on to another state, among them the fling and teleport cues. The state
    // passed through can still be read as the previous state, which the vanish and reappear steps
    // use.
    switch (state) {
        case kStateIdle: {
            Play("idle");
            // Stops the sideways motion but keeps the fall, so a boss that becomes idle in the air
            // still comes down naturally.
            SetVelocity(0.0f, Velocity().y);
            SetGravity(kGravityA);
            HitDesc attack = m_hardVariant ? pob::kHardContactHit : pob::kContactHit;
            // The shared hit constants carry no source, so the copy gets this boss before it is
            // handed over.
            attack.source = this;
            m_combat.SetAttack(attack);
            break;
        }
        case kStateDefeated: {
            // A clone does not end the fight; it leaves through the dismissal and the main boss
            // fights on.
            if (IsClone()) {
                RequestState(kStateDismissed);
                break;
            }
            TintSprite(pob::kUntinted);
            Play("death");
            SpawnEssence();
            if (m_hardVariant) DismissOtherAlchemists();
            m_bIgnoreHits = true;
            m_combat.ClearAttackMask();
            PlaySound(pob::kSoundDie);
            qzVec3 centre;
            GetCameraPosition(centre);
            // The boss is thrown back toward the middle of the view, facing away from its flight.
            // The speed must not be zero: the landing code takes sideways speed as the sign that
            // it has not yet come down.
            const float vx = centre.x < GetPosition().x ? -20.0f : 20.0f;
            FaceDirection(-vx);
            SetVelocity(vx, 27.0f);
            SetGravity(kGravityA);
            if (auto* cane = new (std::nothrow) PlagueCaneSpin(m_env, GetPosition(), qzVec3(vx * 0.8f, 27.0f * 1.1f, 0.0f))) {
                qzEntity::AddChild(m_env->GetRootEntity(), cane);
            }
            m_deathFlash.Start(true);
            if (m_pBlockManager) m_pBlockManager->RefreshBlocks();
            if (m_mode == kModeTower) {
                // Gives the falling boss pillars to land on, which LandOnPillar() looks for during
                // the defeated and down states.
                GigaPillar::SpawnRowIn(env, false, true);
                // A shadow built again from this record goes straight to its fight.
                if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = pob::kRepeatValueTower;
                PlayerUtil::DisableAllPlayersInput();
                // Stops the view and the walls from sinking while the defeat plays out.
                m_bTowerActive = false;
            }
            break;
        }
        case kStateFlingCue: RequestState(kStateFlung); break;
        case kStateSeated:
            if (m_pTableAnim) {
                m_pTableAnim->Play("idleStanding", -1, 1.0f);
                m_pTableAnim->m_localOffset.z = pob::kStandingDepth;
            }
            SetVelocity(0.0f, Velocity().y);
            // The guest sits down again after a fling, so the talk is made at the first seating
            // and kept. It follows the seat sprite when there is one, with the height difference
            // made up below.
            if (!m_pTalk) {
                m_pTalk = new NPCTalkComponent();
                m_pTalk->Setup(m_pTableAnim ? m_pTableAnim : m_pAnim, this, nullptr);
                if (m_pTableAnim) m_pTalk->m_animOffsetY = m_pTableAnim->m_position.y - GetPosition().y;
                m_pTalk->m_interactHalfWidth = pob::kTalkHalfWidth;
                m_pTalk->SetOverrideKey(pob::kTableTalkKey, 0);
                AddComponent(m_pTalk, true);
            }
            break;
        case kStateFlung:
            FaceLeft();
            if (m_pTableAnim) m_pTableAnim->Play("flung", -1, 1.0f);
            PlaySound(pob::kSoundJump);
            SetVelocity(pob::kFlingX, pob::kFlingY);
            SetGravity(kGravityA);
            break;
        case kStateLanding: SetGravity(kGravityA); break;
        case kStateTeleportCue:
            // Counts the intro as begun, so the appearance waits for the dialogue to end. The
            // vanish state recognises this cue as the previous state and leads to the appearance
            // and not to a fight teleport.
            m_bIntroStarted = true;
            RequestState(kStateVanish);
            break;
        case kStateWaiting:
            SetGravity(0.0f);
            SetPosition(m_startPosition);
            m_pAnim->SetVisible(false);
            // With both masks at 0 the hidden boss neither hurts nor can be hurt. SetUpArena()
            // gives the masks back.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateIntro:
            FaceTarget();
            Play("idle");
            // The heroes' input stays off through the intro, the appearance and the fight start;
            // SetUpArena() turns it on again.
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            SetPosition(m_startPosition);
            SetGravity(kGravityA);
            break;
        case kStateAppear:
            Play("teleportRecover", 1, true);
            m_pAnim->SetVisible(true);
            PlaceForAppear();
            SpawnTeleportSmoke();
            FaceTarget();
            if (m_mode == kModeTower) m_flicker.Start(pob::kFlickerStep);
            break;
        case kStateFightStart:
            Play("idle");
            if (HUD* hud = env->m_pHud[0]) {
                // The health bar is given the address of this boss's health and not a value, so it
                // follows damage by itself. The link has to be cut before the boss goes, as the
                // reveal state does.
                hud->SetBossHealth(&m_combat.m_health);
                if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = pob::kIntroBarTiming;
            }
            SetGravity(kGravityA);
            if (tqWorld* world = tqWorld::TryGet()) world->PlayMusic(pob::kMusicBoss);
            break;
        case kStateArenaSetUp: SetUpArena(); break;
        case kStateThrow:
            Play("throw", 1, true, m_hardVariant ? 0.9f : 1.25f);
            SetGravity(kGravityA);
            FaceTarget();
            // One release per entry: the update looks for the throw point on each frame and this
            // flag stops a second bomb.
            m_bThrown = false;
            PlaySound(pob::kSoundThrow);
            break;
        case kStateBigJump: {
            Play("jumpRise");
            PlaySound(pob::kSoundJump);
            SetGravity(kGravityA);
            // The jump aims at a point 4.8 below the arena's top edge, straight above the boss.
            // The launch speed is worked out for kGravityA, so the gravity set just before has to
            // match.
            m_jumpTop = m_arena.m_centre.y + m_arena.m_halfExtents.y - pob::kJumpAboveArena;
            const qzVec3 top(GetPosition().x, m_jumpTop, GetPosition().z);
            const qzVec3 launch = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), top, kGravityA, 0.0f, false);
            SetVelocity(0.0f, launch.y);
            // During the big jump m_hopsLeft counts the bombs thrown from the air and not hops;
            // ReleaseAirBomb() also reads it to spread them.
            m_hopsLeft = 5;
            m_bThrown = false;
            break;
        }
        case kStateAirThrow:
            Play("throwAir", 1, true, 1.8f);
            // A small upward push under a gravity of its own, renewed with each throw, holds the
            // boss up while it bombs.
            SetVelocity(Velocity().x, 10.0f);
            SetGravity(kAirThrowGravity);
            m_bThrown = false;
            PlaySound(pob::kSoundThrow);
            break;
        case kStateFall:
            Play("jumpFall");
            SetVelocity(Velocity().x, 0.0f);
            SetGravity(kGravityB);
            break;
        case kStateHopPause:
            Play("idle");
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateHop: {
            Play("jumpRise");
            SetGravity(kGravityB);
            // One hop in three is big, starting with index 0: big, small, small, big. A big hop
            // has speeds of 20 and 50, a small one 10 and 37, or 40 in the hard variant.
            const bool small = m_hopIndex % 3 != 0;
            SetVelocity(ApplyFacing(small ? 10.0f : 20.0f), small ? (m_hardVariant ? 40.0f : 37.0f) : 50.0f);
            PlaySound(pob::kSoundJump);
            ++m_hopIndex;
            --m_hopsLeft;
            break;
        }
        case kStateHopFall:
            Play("jumpFall");
            SetGravity(kGravityB);
            break;
        case kStateRun:
            Play("run");
            SetVelocity(ApplyFacing(10.0f), Velocity().y);
            SetGravity(kGravityB);
            break;
        case kStateGather:
            Play("idle");
            SetVelocity(0.0f, Velocity().y);
            SetGravity(kGravityA);
            break;
        case kStateVanish:
            // In the hard variant a teleport goes through the gather state first, where the
            // alchemists wait for one another. Gather then asks for vanish again, and this time
            // the test lets it pass.
            if (m_hardVariant && m_stateMachine.GetPreviousState() != kStateGather) {
                RequestState(kStateGather);
                break;
            }
            Play("throw", 1, true);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateReappear: {
            Play("teleportRecover", 1, true);
            m_pAnim->SetVisible(true);
            SetPosition(PickFreeColumnSpot(m_pBody ? m_pBody->GetHalfExtents() : pob::kFallbackHalf));
            SetVelocity(0.0f, 0.0f);
            SpawnTeleportSmoke();
            m_combat.SetDefenseMask(pob::kDefenceTeam);
            // The hard variant holds back its touch damage here; the update gives it back after
            // 0.4 seconds, so a player at the chosen spot has time to move.
            if (!m_hardVariant) m_combat.SetAttackMask(pob::kAttackTeam);
            // Counted afresh, as an alchemist may have fallen since the last count and the next
            // lines decide by it.
            CountAlchemists();
            if (m_hardVariant && !IsClone() && m_alchemistCount < m_cloneMax) {
                BuildClone(1);
                // The count is not refreshed after the first clone, hence the + 1. With one
                // alchemist and a maximum of 3, the first clone makes two, and 1 + 1 < 3 allows
                // the second.
                if (m_twoClonesPending && m_alchemistCount + 1 < m_cloneMax) BuildClone(2);
                m_twoClonesPending = false;
            }
            break;
        }
        case kStateDrink: Play("drink", 1, true); break;
        case kStateSummon:
            Play("caneAttack", 1, true);
            PlaySound(pob::kSoundCaneCharge);
            break;
        case kStateDismissed: {
            env->m_freezeTime = 0.16666667f;
            Play("death");
            m_bIgnoreHits = true;
            m_combat.ClearAttackMask();
            PlaySound(pob::kSoundDie);
            FaceAwayFromCameraCentre();
            // Gives the main boss back the delay that ScheduleSooner() replaced. If that was 0,
            // LimitCloneTimer() starts a new one.
            if (PlagueOstrelBoss* main = MainBoss(); main && main != this) main->m_cloneTimer = main->m_savedCloneTimer;
            if (auto* cane = new (std::nothrow) PlagueCaneSpin(m_env, GetPosition(), qzVec3(ApplyFacing(-16.0f), 29.7f, 0.0f))) {
                qzEntity::AddChild(m_env->GetRootEntity(), cane);
            }
            BurstOwnBombs();
            SetVelocity(0.0f, 0.0f);
            break;
        }
        case kStateFlee: {
            qzVec3 centre;
            GetCameraPosition(centre);
            // Flees outward, away from the view's centre. The sideways speed also lets
            // LandingPoof() recognise the landing.
            SetVelocity(GetPosition().x < centre.x ? -13.0f : 13.0f, 27.0f);
            SetGravity(kGravityA);
            break;
        }
        case kStateDown:
            // Starts the tower's stun clock from zero; it does not run until StartReveal() marks
            // the boss as stunned.
            m_stunTime = 0.0f;
            m_deathFlash.Start(false);
            if (IsFrozen()) BringToFront();
            if (m_mode == kModeTower) {
                SetTowerBackground(false);
                m_flicker.Start(pob::kFlickerStep);
            }
            break;
        case kStateEnd: env->m_bStageCompleteRequest = true; break;
        case kStateSecret: {
            DialogueManager& dialogue = DialogueManager::Get();
            // A line that cannot be shown ends the secret at once.
            m_bIdleWatch = false;
            m_bSecretShown = dialogue.InitIfNeeded() && dialogue.Start(pob::kSecretLine, false);
            PlayerUtil::DisableAllPlayersInput();
            PlayerUtil::SetAllPlayersIdleWatchFlag(0);
            m_bTowerActive = false;
            break;
        }
        case kStateRumble: PlaySound(pob::kSoundRumble); break;
        case kStateReveal: {
            PlaySound(pob::kSoundGhostGone);
            m_pAnim->SetVisible(false);
            m_startPosition.y -= 3.2f;
            if (qzGameCamera* camera = env->m_camera) {
                // Removes what is left of the rumble's shakes, so that the two set here are felt
                // by themselves.
                camera->ClearShakes();
                camera->AddShake(35.0f, 0.4f);
                camera->AddShake(8.0f, 2.0f);
            }
            const qzVec3 at = GetPosition();
            // The giant takes over at the spot where the shadow drifted to and is told the floor
            // height, which has sunk along with the view.
            GigaPlagueBoss::SpawnIn(env, at.x, at.y, at.z, false, m_arenaFloorY);
            KillEssences();
            ControllerLight::SetAll(pob::kTowerLights);
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void PlagueOstrelBoss::OnStateUpdate() {
    // Covers the boss that gave way to the hero in the constructor and has neither sprite nor
    // body.
    if (IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    m_lifeTime += dt;
    if (m_hardVariant) UpdateClones(dt);
    // Seconds since another alchemist was last alive. In the hard variant the big jump needs 8 of
    // them and the flame bombs more than 8, so both stay out of the fight soon after a clone is
    // gone.
    if (CountAlchemists() <= 1) m_aloneTime += dt;
    else m_aloneTime = 0.0f;
    if (m_mode == kModeTower && m_bTowerActive && m_bIdleWatch) WatchForIdlePlayers(dt);
    // The stomper is forgotten once it touches the ground again.
    if (Player* stomper = static_cast<Player*>(m_lastStomper.Get()); stomper && stomper->IsGrounded()) {
        qzEntityRef::Set(&m_lastStomper, nullptr);
    }
    // Hiding the finished smoke matters beyond looks: a fleeing alchemist waits for it before it
    // is removed.
    if (m_pSmoke->m_visible && !m_pSmoke->IsPlaying()) m_pSmoke->SetVisible(false);
    // In the tower a jump into the ceiling takes it elsewhere.
    if (m_mode == kModeTower && m_pBody && (m_pBody->m_touchingFlags & kTouching_Up)) {
        m_teleportRequest = true;
    }
    UpdateLightFlash(dt);

    // Read after the clone and tower checks above, and used for the whole update even if the case
    // asks for another state.
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    DialogueManager& dialogue = DialogueManager::Get();
    switch (state) {
        case kStateIdle:
            FaceTarget();
            Decide(t);
            break;
        case kStateDefeated: {
            if (IsClone()) break;
            bool onPillar = false;
            if (m_mode == kModeTower) {
                if (Player* first = env->m_pPlayer[0]) first->SetInputEnabled(false);
                WalkFirstPlayerToCentre();
                onPillar = LandOnPillar();
            }
            // The test for sideways speed makes this run at the first landing alone, since the
            // speed is set to zero inside.
            if ((OnFloor() || onPillar) && Velocity().y <= 0.0f && Velocity().x != 0.0f) {
                ReleaseEssence();
                if (m_mode == kModeTower) {
                    PlaySound(pob::kSoundExplode);
                    PlaySound(pob::kSoundCrumbling);
                } else {
                    // Must come before the speed is cleared, because LandingPoof() does nothing
                    // for a boss without sideways speed.
                    LandingPoof();
                }
                SetVelocity(0.0f, 0.0f);
                if (m_mode == kModeTower) {
                    Play("stunned");
                    // The slight fall speed keeps the pillar check working, which ignores a boss
                    // that is not falling.
                    SetVelocity(0.0f, -0.001f);
                }
            }
            if (m_mode == kModeTower) DrawBackdrop();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDown);
            break;
        }
        case kStateWaiting: {
            const qzGameCamera* camera = env->m_camera;
            // The fight begins when the start position comes into view, or at once without a
            // camera. The tower is left out, as BeginTowerEncounter() starts it.
            if (m_mode != kModeTower && (!camera || camera->GetViewRect().ContainsPoint(m_startPosition))) RequestState(kStateIntro);
            break;
        }
        case kStateIntro:
            if (m_mode == kModeTower) TintSprite(pob::kBlackOut);
            // The tower goes on at the first update with time on the clock, other modes after one
            // second. The flag separates starting the dialogue from waiting for its end in the
            // branch below.
            if (!m_bIntroStarted && t > (m_mode == kModeTower ? 0.0f : 1.0f)) {
                m_bIntroStarted = true;
                if (m_mode == kModeTower) {
                    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
                    RequestState(kStateAppear);
                    break;
                }
                // A line that cannot be shown (no dialogue table loaded) counts as skipped.
                if (!m_bSkipIntro && !(dialogue.InitIfNeeded() && dialogue.Start("PLQ_BossIntro_01", false))) {
                    m_bSkipIntro = true;
                }
                if (m_bSkipIntro) RequestState(kStateAppear);
            } else if (m_bIntroStarted && (dialogue.WasSkipped() || dialogue.HasTrigger("Yes") || dialogue.IsFinished())) {
                RequestState(kStateAppear);
            }
            break;
        case kStateAppear:
            if (m_mode == kModeTower) {
                UpdateFlicker(dt, true);
                TintSprite(pob::kBlackOut);
            }
            if (m_pAnim->IsSequence("teleportRecover") && SequenceOver()) Play("idle");
            // Leaves when both the recovery animation and the talk are over. With the intro
            // skipped there is no talk to wait for.
            if (m_pAnim->IsSequence("idle") && (m_bSkipIntro || dialogue.WasSkipped() || (m_bIntroStarted && dialogue.IsFinished()))) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateFightStart);
            }
            break;
        case kStateFightStart:
            // Hands the health to the bar a second time, half a second after the state's entry
            // did.
            if (m_stateMachine.HasStateTimeCrossed(pob::kBarRebind)) {
                if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(&m_combat.m_health);
            }
            if (t > pob::kFightStartTime) RequestState(kStateArenaSetUp);
            break;
        case kStateThrow: UpdateThrow(t); break;
        case kStateBigJump:
            // Over when the boss stops rising or reaches the planned height, so a ceiling in the
            // way cannot leave it stuck in this state.
            if (!(Velocity().y >= 0.0f && GetPosition().y < m_jumpTop)) RequestState(kStateAirThrow);
            break;
        case kStateAirThrow: {
            if (m_mode == kModeTower) DrawBackdrop();
            bool found = false;
            const qzVec3 point = ThrowPoint(&found);
            if (!m_bThrown && found) {
                m_bThrown = true;
                ReleaseAirBomb(GetPosition() + point);
            }
            if (SequenceOver()) {
                // Counts one throw and enters the same state again, which resets m_bThrown.
                // Starting from 5, the values 5, 4, 3 and 2 lead to another throw and 1 leads to
                // the fall, so five bombs at most are thrown.
                const int32_t left = m_hopsLeft--;
                m_stateMachine.RequestState(left != 1 ? kStateAirThrow : kStateFall);
            }
            break;
        }
        case kStateFall:
            // A boss that finds no floor within 3 seconds teleports back into the arena.
            if (OnFloor()) RequestState(kStateIdle);
            else if (t > 3.0f) RequestState(kStateVanish);
            break;
        case kStateHopPause:
            if (t > 0.025f) RequestState(kStateHop);
            break;
        case kStateCloneHop:
            // The clone waits here for as long as the main boss has no hops left and joins in with
            // the same number once it has. With the main boss gone it goes by its own count.
            if (PlagueOstrelBoss* main = MainBoss()) m_hopsLeft = main->m_hopsLeft;
            if (m_hopsLeft != 0) RequestState(kStateHop);
            break;
        case kStateHop:
            // Touching a wall on the last hop ends the series, so the boss does not hop against
            // the wall.
            if (m_hopsLeft < 2 && m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false))) m_hopsLeft = 0;
            // Meeting something overhead cuts the rise, so the boss drops at once and does not
            // slide along the ceiling.
            if (m_pBody && m_pBody->IsTouchingY(1.0f)) SetVelocity(Velocity().x, 0.0f);
            if (Velocity().y < 0.0f) RequestState(kStateHopFall);
            break;
        case kStateHopFall:
            if (t < 0.8f && m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false))) m_hopsLeft = 0;
            if (!OnFloor()) {
                if (t > 3.0f) RequestState(kStateVanish);
            } else if (IsClone() || m_alchemistCount >= 3) {
                if (m_hopsLeft > 0) {
                    ++m_repositionCount;
                    RequestState(kStateHopPause);
                } else {
                    RequestState(kStateIdle);
                }
            } else if (m_hopsLeft > 0) {
                Player* nearest = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
                // After seven counted hops the boss looks for a way out: with a player closer than
                // 15 it teleports, and the count goes on to 8 and so into the next round.
                if (m_repositionCount % 7 == 0 && m_repositionCount != 0) {
                    if (nearest && DistanceToNearestPlayer() < 15.0f) {
                        ++m_repositionCount;
                        RequestState(kStateVanish);
                        break;
                    }
                    // Nobody is near, so the count is set back to 6. The increment below makes it
                    // 7 again, and the next landing repeats the test.
                    m_repositionCount = 6;
                }
                // Stomped twice and with a player beneath, it leaves early. The count of 8 is 1
                // modulo 7, which starts a new round.
                if (m_stompHits >= 2 && PlayerUtil::FindPlayerBelowHeight(GetPosition(), pob::kStandRange, pob::kStandHeight)) {
                    m_repositionCount = 8;
                    RequestState(kStateVanish);
                } else {
                    ++m_repositionCount;
                    RequestState(kStateHopPause);
                }
            } else {
                RequestState(kStateIdle);
            }
            break;
        case kStateRun:
            if (m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false))) {
                // Turns round at a wall, keeping its speed, until 5 seconds are up.
                SetVelocity(-Velocity().x, Velocity().y);
                FaceDirection(Velocity().x);
            }
            if (t > 5.0f) RequestState(kStateIdle);
            break;
        case kStateGather: {
            bool waiting = false;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (child == this || child->m_objectType != kObjectType || child->IsDead()) return;
                const auto* other = static_cast<PlagueOstrelBoss*>(child);
                // An alchemist that ignores hits is leaving the fight and is not waited for; one
                // already vanishing counts as ready.
                if (other->GetState() != kStateGather && other->GetState() != kStateVanish && !other->m_bIgnoreHits) waiting = true;
            });
            // Goes on when the others are ready, when it is alone, or after 5 seconds, so one held
            // up elsewhere cannot block the teleport for good.
            if (!(waiting && CountAlchemists() >= 2 && t <= 5.0f)) RequestState(kStateVanish);
            break;
        }
        case kStateVanish: {
            const uint32_t frame = m_pAnim->GetFrameIndex();
            // The new-frame test makes the smoke and the masks act once, though the frame lasts
            // several updates. From here the boss can neither hit nor be hit, and two frames later
            // it is hidden behind the smoke.
            if (m_pAnim->IsNewFrame() && frame == 3) {
                SpawnTeleportSmoke(m_stateMachine.GetPreviousState() == kStateTeleportCue ? 4.9f : 0.0f);
                m_combat.SetAttackMask(0);
                m_combat.SetDefenseMask(0);
            }
            if (m_pAnim->IsNewFrame() && frame == 5) m_pAnim->SetVisible(false);
            if (SequenceOver()) {
                // The round-table cue leads to the appearance, 1.65 higher; a teleport in the
                // fight leads to a free column.
                if (m_stateMachine.GetPreviousState() == kStateTeleportCue) {
                    SetPosition(GetPosition() + qzVec3(0.0f, 1.65f, 0.0f));
                    RequestState(kStateAppear);
                } else {
                    RequestState(kStateReappear);
                }
            }
            break;
        }
        case kStateReappear:
            if (m_hardVariant && m_stateMachine.HasStateTimeCrossed(0.4f)) m_combat.SetAttackMask(pob::kAttackTeam);
            // Alone, the boss waits for its recovery to end. In a group a fixed half second
            // applies, so the alchemists start acting at about the same time whatever their
            // animation does.
            if (m_alchemistCount <= 1) {
                if (SequenceOver()) RequestState(kStateIdle);
            } else {
                if (SequenceOver() && !m_pAnim->IsSequence("idle")) Play("idle");
                FaceNearestPlayer(0.0f);
                if (t > 0.5f) RequestState(kStateIdle);
            }
            break;
        case kStateDrink:
            if (SequenceOver()) RequestState(kStateIdle);
            break;
        case kStateSummon:
            // The animation marks the frame on which the cane fires. A clone plays the gesture and
            // the sound but adds no blocks, as the field belongs to the main boss.
            if (m_pAnim->IsNewFrame() && m_pAnim->GetPropertyBool("summon")) {
                if (!IsClone()) {
                    // Once the low-health summon has been used, a summon sets the series to 6 and
                    // so puts the next fan of bombs further off.
                    if (m_bLowHealthSummonDone) m_throwSeries = 6;
                    if (PlagueBlockManager* field = BlockField()) {
                        // The low pattern is kept for the normal variant at 35% health or less.
                        const bool lowPattern = !m_hardVariant && m_combat.GetHealthRatio() <= 0.35f;
                        field->Summon(lowPattern, GetPosition(), m_pBody ? m_pBody->GetHalfExtents() : pob::kFallbackHalf);
                    }
                }
                PlaySound(pob::kSoundCaneFire);
            }
            if (SequenceOver()) RequestState(kStateIdle);
            break;
        case kStateDismissed:
            SetVelocity(0.0f, 0.0f);
            if (t > 0.5f) RequestState(kStateFlee);
            break;
        case kStateFlee:
            if (OnFloor() && m_pAnim->m_visible) LandingPoof();
            // Removed after the smoke has played, because the smoke sprite is one of this boss's
            // own components and would vanish with it.
            if (!m_pAnim->m_visible && !m_pSmoke->m_visible) Kill();
            break;
        case kStateDown:
            if (m_mode == kModeTower) {
                UpdateTowerDown(t, dt);
                break;
            }
            if (OnFloor() && Velocity().y <= 0.0f) LandingPoof();
            // The players are sent to celebrate until every one does; the wait then ends with their poses.
            if (m_bVictoryWait && PlayerUtil::StartAllPlayersCelebrate(!IsFrozen())) m_bVictoryWait = false;
            // At least 9 seconds pass, and longer if the players' poses are still running. The
            // guest goes back to the table's states and not to the stage's end.
            if (t > 9.0f && (!m_bVictoryWait || PlayerUtil::AreAllPlayersVictoryDone(0.0f))) {
                RequestState(IsFrozen() ? int32_t(kStateHangingOn) : kStateEnd);
            }
            break;
        case kStateEnd: break;
        case kStateSecret:
            // A line that cannot be shown ends the secret at once.
            if (!m_bSecretShown || dialogue.IsFinished() || dialogue.WasSkipped()) {
                m_combat.m_health = 0.0f;
                RequestState(kStateDefeated);
            }
            break;
        case kStateRumble: UpdateRumble(t); break;
        case kStateReveal: {
            const qzAnimComponent* first = m_revealSmoke[0];
            // The first cell stands for the whole grid. Once its outro is over all cells are
            // deleted; on later updates it is null and the call finds nothing left.
            if (!first || !first->IsPlaying()) ClearRevealSmoke();
            if (t > 1.0f) {
                // The bar still holds the address of this boss's health, so it is let go before
                // the boss is killed.
                if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(nullptr);
                Kill();
            }
            break;
        }
        case kStateSeated: FaceNearestPlayer(0.0f); break;
        case kStateFlung:
            // The guest changes to landing at the top of its flight, so the floor it started from
            // cannot be taken for the landing.
            if (Velocity().y <= 0.0f) RequestState(kStateLanding);
            break;
        case kStateLanding:
            if (OnFloor()) {
                PlaySound(pob::kSoundLargeLand);
                RequestState(kStateSeated);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
    PostStateUpdate(dt);
}

// The choice made in state 1 each frame.
void PlagueOstrelBoss::Decide(float t) {
    const float ratio = m_combat.GetHealthRatio();
    // How many big blocks may stand before summoning is held back: 5 at 35% health or less,
    // otherwise 3 in the tower and 2 elsewhere.
    const int32_t maxBlocks = ratio <= 0.35f ? 5 : m_mode == kModeTower ? 3 : 2;
    if (t <= 0.05f) return;
    const PlagueBlockManager* field = BlockField();
    const bool roomForBlocks = field && field->m_bigBlockCount < maxBlocks;
    // Actions asked for through this advance the count that drives the pattern. The low-health
    // summon and a lone boss's teleports go round it, so they do not shift the rhythm.
    auto request = [this](int32_t next) {
        ++m_actionCount;
        RequestState(next);
    };
    const int32_t b = m_actionCount;
    if (IsClone() || m_alchemistCount >= 3) {
        // In a group the teleport comes before the pattern, so that the others are not kept
        // waiting in the gather state.
        if (m_teleportRequest) {
            m_teleportRequest = false;
            request(kStateVanish);
            return;
        }
        // Falls on counts 9, 18, 27 and so on. When the field is full the count is used for a
        // throw or a hop further down.
        if (b % 9 == 0 && b > 1 && roomForBlocks) {
            request(kStateSummon);
            return;
        }
    } else {
        // Happens once, ahead of a waiting teleport, and changes how the blocks drop from then on.
        // Clones do not come this way, so m_pBlockManager is the boss's own.
        if (ratio <= 0.35f && !m_bLowHealthSummonDone) {
            m_bLowHealthSummonDone = true;
            if (m_pBlockManager) m_pBlockManager->m_bEvenDrop = true;
            RequestState(kStateSummon);
            return;
        }
        if (m_teleportRequest) {
            m_repositionCount = 8;
            m_teleportRequest = false;
            RequestState(kStateVanish);
            return;
        }
        // Counts 5 and 6 of a round of seven, or two stomps, make the boss give way to a player
        // below it. Setting 8 starts the next round and keeps this from firing again at once.
        if ((m_repositionCount % 7 > 4 || m_stompHits >= 2) &&
            PlayerUtil::FindPlayerBelowHeight(GetPosition(), pob::kStandRange, pob::kStandHeight)) {
            m_repositionCount = 8;
            RequestState(kStateVanish);
            return;
        }
        if (b % 9 == 0 && b > 1 && roomForBlocks) {
            request(kStateSummon);
            return;
        }
        // Falls on counts 21 and 42. At 63, also a multiple of 9, the summon above goes first if
        // there is room for blocks.
        if (b % 21 == 0 && b > 1 && (!m_hardVariant || m_aloneTime >= 8.0f)) {
            request(kStateBigJump);
            return;
        }
    }
    // Odd counts throw and even ones hop, so the two take turns wherever the special actions do
    // not step in.
    if (b % 2 != 0) {
        request(kStateThrow);
        return;
    }
    if (IsClone()) {
        const PlagueOstrelBoss* main = MainBoss();
        m_hopsLeft = main ? main->m_hopsLeft : 0;
        // With 0 from the main boss the clone makes a single hop: entering the state brings the
        // count to -1, and the landing returns it to idle.
        request(m_hopsLeft != 0 ? kStateCloneHop : kStateHop);
        return;
    }
    // One to three hops. Clones that decide afterwards copy this number.
    m_hopsLeft = m_hopsTotal = 1 + int32_t(qzRandomInt() % 3u);
    request(kStateHop);
}

// The frame point "throw" of the playing frame (facing applied by the anim's scale); zero marks no release.
qzVec3 PlagueOstrelBoss::ThrowPoint(bool* found) const {
    const qzVec3 point = m_pAnim->GetPropertyPoint("throw");
    *found = point.x != 0.0f || point.y != 0.0f;
    return point;
}

void PlagueOstrelBoss::UpdateThrow(float t) {
    bool found = false;
    const qzVec3 point = ThrowPoint(&found);
    // Until the release the boss keeps turning to its target; afterwards the facing stays as it
    // was when the bomb left.
    if (!m_bThrown) {
        if (found) {
            m_bThrown = true;
            ThrowBombs(GetPosition() + point);
        } else {
            FaceTarget();
        }
    }
    // A hit of the interrupting kind ends a throw that is past 0.3 seconds and still holds its
    // bomb, so that bomb is not thrown.
    const bool interrupted = m_hardVariant && m_interruptTimer > 0.0f && !m_bThrown && t > 0.3f;
    if (!SequenceOver() && !interrupted) return;
    // At 65% health or less the series runs down. A fan resets it to 4 and its own throw ends at
    // 3; the next three throws bring it to 0, and in the stage mode, with fewer than three
    // alchemists, another throw follows without a pause and is the fan.
    if (m_combat.GetHealthRatio() <= 0.65f) {
        --m_throwSeries;
        if (m_throwSeries < 1 && m_mode == kModeStage && m_alchemistCount < 3) {
            m_stateMachine.RequestState(kStateThrow);  // the fan follows at once
            return;
        }
    }
    RequestState(kStateIdle);
}

// The bombs of one throw: a fan of three when the series has run out (alone, outside the hard variant), else
// one, plain or flame by turns.
void PlagueOstrelBoss::ThrowBombs(const qzVec3& release) {
    Player* target = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    // Without a target nothing is thrown, though the throw still counts as released.
    if (!target) return;
    const qzVec3 to = target->GetPosition();
    const float d = GetPosition().x - to.x;
    const float s = pob::Sign(d);
    // Aims short of the target, on the boss's side: with the boss at 20 and the player at 10, d is
    // 10, the offset is 1.6 * 1.1 = 1.76 and the goal is 11.76. The hard variant falls about 2.29
    // short. Closer than 1.6 the aim is the target itself.
    float aim = std::fabs(d) < pob::kAimCell ? 0.0f : s * pob::kAimCell * 1.1f * (m_hardVariant ? 1.3f : 1.0f);
    // While the tower watches for a still hero, plain bombs fall well short of it.
    if (m_bIdleWatch) aim = s * pob::kAimCell * 2.1f;
    auto throwBomb = [&](const qzVec3& goal, float lift, int32_t kind) {
        qzVec3 velocity = qzPhysicsUtils::ComputeLaunchVelocity(release, goal, PlagueBossBomb::kGravity, lift, true);
        // Keeps the solved speed but forces the direction toward the target. The fan relies on
        // this: its goals are laid out on the boss's far side and turned round here.
        velocity.x = std::fabs(velocity.x) * -s;
        auto* bomb = new (std::nothrow) PlagueBossBomb(m_env, release, velocity, kind);
        if (!bomb) return;
        // Lets BurstOwnBombs() find the bombs of a dismissed alchemist.
        qzEntityRef::Set(&bomb->m_owner, this);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    };
    if (m_throwSeries < 1) {
        // Reset even when no fan follows: in a group or in the hard variant the code goes on to
        // the single bomb below.
        m_throwSeries = 4;
        if (m_alchemistCount <= 1 && !m_hardVariant) {
            // The goals are measured from the boss and not from the player: about 1.76, 8.16 and
            // 16.16 away, so the fan covers the ground from its feet outward.
            for (float k : {aim, s * pob::kAimCell * 5.1f, s * pob::kAimCell * 10.1f}) {
                throwBomb(qzVec3(GetPosition().x + k, to.y, to.z), pob::kFanLift, PlagueBossBomb::kKindFan);
            }
            return;
        }
    }
    // Flame bombs are held back while the tower watches for still heroes, in a group, and in the
    // hard variant until the boss has been alone for more than 8 seconds.
    const bool plain = s_throwToggle == 0 || m_bIdleWatch || m_alchemistCount >= 2 || (m_hardVariant && m_aloneTime <= 8.0f);
    // Flips on every single throw, even when a plain bomb was forced. The toggle is static, so all
    // alchemists share one sequence.
    s_throwToggle = s_throwToggle == 0 ? 1 : 0;
    throwBomb(qzVec3(to.x + aim, to.y, to.z), pob::kThrowLift, plain ? PlagueBossBomb::kKindPlain : PlagueBossBomb::kKindFlame);
}

void PlagueOstrelBoss::ReleaseAirBomb(const qzVec3& release) {
    // The first of the five throws fixes the direction to the target and the others fan out from
    // it, so a player who moves is not followed. Without a target the earlier angle is used again.
    if (m_hopsLeft == 5) {
        Player* target = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
        if (target) {
            const qzVec3 d = target->GetPosition() - GetPosition();
            m_throwAngle = std::atan2(d.y, d.x);
        }
    }
    // Spreads the throws in steps of 0.3 radians: counts 5 to 1 give offsets of -0.75, -0.45,
    // -0.15, 0.15 and 0.45, mirrored when the boss faces left. The count is lowered after the
    // sequence ends, so it still has this throw's value here.
    const float angle = m_throwAngle + ApplyFacing(-0.75f) + ApplyFacing(1.5f * float(5 - m_hopsLeft) / 5.0f);
    const qzVec3 velocity(std::cos(angle) * pob::kAirThrowSpeed, std::sin(angle) * pob::kAirThrowSpeed, 0.0f);
    auto* bomb = new (std::nothrow) PlagueBossBomb(m_env, release, velocity, PlagueBossBomb::kKindPlain);
    if (!bomb) return;
    qzEntityRef::Set(&bomb->m_owner, this);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
}
