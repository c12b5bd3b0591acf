/*
 * Builds a hero from save data and spawn properties, runs its frame and carries it through room
 * changes. In Update, UpdateControl prepares timers, contacts and input, qzEntity::Update runs the
 * components, and PostUpdate and UpdateMoveTo settle what is left, so work moved between these
 * stages sees different data. A room change begins with BeginRoomChange, which stores gravity and
 * velocity and stops the body; UpdateScreenTransition then places the hero along the path, and
 * EndRoomChange puts the stored motion back. State changes are mostly requests to the state
 * machine, which can still be withdrawn while pending.
 */
#include "player/Player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cards/ArenaBoutBanner.h"
#include "cinema/WarpTransitionEffect.h"
#include "player/PlayerConstants.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/RelicHUD.h"
#include "player/PlayerConsole.h"
#include "player/PlayerSave.h"
#include "player/PlayerStateTable.h"
#include "player/SweatEmitters.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kNameCodeHurtDouble = 173;
constexpr uint32_t kNameCodeSlippery = 96;
constexpr uint32_t kNameCodeHitsMiss = 107;
constexpr uint32_t kNameCodeDamage4 = 73;
constexpr uint32_t kNameCodeScale2 = 185;
constexpr uint32_t kNameCodeScale4 = 186;
constexpr uint32_t kNameCodeHidden = 174;
constexpr uint32_t kNameCodeRoomPalette = 148;
constexpr uint32_t kLeftBlockFlag = kPhysicsFlag_DropPushLeft;    // 0x8000
constexpr uint32_t kRightBlockFlag = kPhysicsFlag_DropPushRight;  // 0x10000
constexpr uint32_t kContactHazard = 0x80;
// A contact word with any of these three bits does not count as a plain hazard, even with
// kContactHazard set; 0x81, for example, is rejected.
constexpr uint32_t kContactSolid = 0x7;
constexpr int32_t kSpriteSortArena = 30;
constexpr int32_t kSpriteSortTown = 29;
constexpr int32_t kSpriteSortStage = 31;
constexpr const char* kLabelStrings = "menus/menus.stb";
constexpr float kWarpLinger = 1.0f;

}  // namespace

// Reads as off when no session exists, so callers need no check of their own.
bool IsNameCodeOn(uint32_t code) {
    return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code);
}

// Shared by both constructors. The decay of 0.5 lasts only for a hero without a body; the full
// constructor replaces it with 0.2.
void Player::InitDefaults(int32_t playerIndex) {
    m_playerIndex = playerIndex;
    m_stateMachine.m_listener = this;
    m_knockback.m_decay = 0.5f;
    m_proximity.m_pOwner = this;
    m_proximity.m_pOnLadder = &m_onLadder;
    m_proximity.SetListed(false);  // a player takes part once it is activated
    m_actRecorder.SetCallback(0, nullptr, nullptr);
}

// Makes a hero with no sprite or body. The index cannot change later in this constructor, so the
// console commands are registered at once.
Player::Player(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
               const qzVec3& scale, int32_t playerIndex)
    : LevelObject(className, env, spawnPoint, position, scale) {
    InitDefaults(playerIndex);
    if (m_playerIndex == 0) PlayerConsole::Register(this);
}

// Builds the whole hero. The order matters: the sprite sizes the body, the body is handed to the
// movement components, and maximum health must be known before the combat core is set up. A null
// tuning gives all zeros; otherwise it must point to at least kTuningCount floats.
Player::Player(const char* className, tqEnv* env, qzSpawnPoint* spawnNode, const qzVec3& position,
               const qzVec3& facing, const char* anbPath, int32_t paletteId, const float* tuning, int32_t playerIndex)
    : LevelObject(className, env, spawnNode, position) {
    InitDefaults(playerIndex);
    // Versus fighters are the heroes of the versus battle mode.
    if (env->m_mode == kGameStateMode_Battle) m_modeBattle = 1;
    for (int32_t i = 0; i < kTuningCount; ++i) m_tuning[i] = tuning ? tuning[i] : 0.0f;

    // Step 4.
    SweatEmitters::Create(this, m_pSweat, SweatEmitters::kDefaultOffset);
    if (IsNameCodeOn(kNameCodeHurtDouble)) m_hurtVelocity = m_hurtVelocity * 2.0f;
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    if (slot.uGameCompleteCount != 0 && !IsModeBattle()) {
        // A finished save doubles the damage scale outside battle mode. The damage name code
        // further down overwrites this 2.0 with 4.0; the two are not multiplied.
        m_damageScaleOn = 1;
        m_damageScale = 2.0f;
    }

    // Step 5: level-node properties.
    const bool arena = env->m_mode == kGameStateMode_Battleground;
    if (spawnNode) {
        if (spawnNode->GetProperty("PLAYERNUM")) {
            // Accepts 0 to 3 only; 4 or -1 becomes player 0. The node's number wins over the
            // constructor argument, which is why console registration waits until the end.
            const int32_t index = spawnNode->GetPropertyInt("PLAYERNUM");
            m_playerIndex = index > 3 || index < 0 ? 0 : index;
        }
        if (spawnNode->GetProperty("killIfCinema") && env->m_mode == kGameStateMode_Cinematic) {
            // Nothing else is built; the destructor copes with the members left empty.
            Kill();
            return;
        }
        if (arena && spawnNode->GetProperty("ARENA")) m_arenaMarker = 1;
    }

    // Step 6.
    if (facing.x < 0.0f) FaceLeft();
    else FaceRight();

    // Step 7.
    m_relicInputType = PlayerSave::RelicInputTypeFor(slot.uPlayerType);

    // Step 8: the sprite.
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    // The animation file and a playing sequence have to be in place before the body is built,
    // because the body takes its size from the sprite's rectangle.
    m_pAnim->SetAnb(anbPath);
    m_pAnim->Play("idle", -1, 1.0f, false);
    AddComponent(m_pAnim, true);
    // Black while a lightning area is dark.
    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_paletteId = paletteId;

    // Step 9: the body and the foot sensor.
    QZ_ASSERT_TEXT(env->m_camera, "m_pEnv->GetCamera()");
    m_pPhysics = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                    nullptr, 1.0f, 0);
    m_pPhysics->SetFilter(kBodyCategory, kBodyMask);
    m_pPhysics->m_carriable = 1;  // moving platforms carry the hero by their step
    m_pPhysics->m_gravity = qzVec3(0.0f, m_gravity, 0.0f);
    m_pPhysics->m_pContactListener = this;
    AttachPhysics(m_pPhysics);  // also lists it as an owned component
    // The body sits the sprite height above the sprite's origin; the sprite is drawn that far below the body.
    m_spriteOffset = qzVec3(-m_pAnim->m_localOffset.x, -m_pAnim->m_localOffset.y, m_pAnim->m_localOffset.z);
    // The sensor copies the body's half extents and has no category of its own. It does not follow
    // the body by itself: UpdateControl moves it every frame.
    m_pFootSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, m_pPhysics->GetHalfExtents(), this);
    m_pFootSensor->SetFilter(0, kFootSensorMask);
    m_pFootSensor->m_pContactListener = this;
    AddComponent(m_pFootSensor, true);

    m_stateMachine.m_state = kStateIdle;
    // False marks a component that is a member of the player and not owned by the list; heap
    // components pass true. Each member added this way needs a matching RemoveComponent in the
    // destructor, which takes them out in reverse order.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_scrollEdgePusher.m_env = env;
    m_scrollEdgePusher.m_character = m_pPhysics;
    m_viewEdgeStopper.m_env = env;
    m_viewEdgeStopper.m_character = m_pPhysics;
    AddComponent(&m_scrollEdgePusher, false);
    AddComponent(&m_viewEdgeStopper, false);
    m_combat.m_pHitSource = this;
    m_knockback.m_pPhysics = m_pPhysics;
    m_knockback.m_pEnv = env;
    m_externalVelocity.m_pPhysics = m_pPhysics;
    m_wind.m_pPhysics = m_pPhysics;
    AddComponent(&m_knockback, false);
    AddComponent(&m_externalVelocity, false);
    AddComponent(&m_wind, false);
    AddComponent(&m_rail, false);
    m_depenetration.m_pPhysics = m_pPhysics;
    m_proximity.m_pPhysics = m_pPhysics;
    AddComponent(&m_depenetration, false);

    // Step 10: the co-op label and arrow (hidden until the player needs marking in co-op).
    m_labelStrings.Bind(kLabelStrings);
    m_pLabel = new qzTextComponent();
    m_pLabel->Setup(qzRenderPass::Get(kPlayerLabelPass), kPlayerLabelFont, "", 0xFFFFFFFFu, 0, qzVec3(1.0f, 1.0f, 1.0f),
                    0, 0, false, false, qzTextBox());
    m_pLabel->StoreOffset(qzVec3(-0.72f, 4.4f - SpriteHeight(), -20.0f));
    m_pLabel->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pLabel->SetVisible(false);
    AddComponent(m_pLabel, true);
    m_pCoopArrow = new qzAnimComponent(qzRenderPass::Get(kPlayerLabelPass));
    m_pCoopArrow->SetAnb("HUD/HUD.anb");
    m_pCoopArrow->Play("coopArrow", -1, 1.0f, false);
    m_pCoopArrow->StoreOffset(qzVec3(0.0f, 3.15f - SpriteHeight(), -20.0f));
    m_pCoopArrow->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pCoopArrow->SetVisible(false);
    AddComponent(m_pCoopArrow, true);

    // Step 11: sorting layer.
    int32_t sort = kSpriteSortStage;
    // The arena is tested first, then the event and encounter modes; every other mode keeps the
    // stage layer. The town layer also serves as the sign to tell the world that the player is
    // ready.
    if (arena) sort = kSpriteSortArena;
    else if (env->m_mode == kGameStateMode_Event || env->m_mode == kGameStateMode_Encounter) sort = kSpriteSortTown;
    m_sortLayer = sort;
    if (sort == kSpriteSortTown && tqWorld::Exists()) tqWorld::Get()->m_bPlayerReady = 1;

    // Step 12: health.
    SetupMaxHealth();
    // Takes the maximum that SetupMaxHealth has just worked out, so the two calls cannot be
    // swapped.
    m_combat.Init(env, m_pAnim, m_combat.m_maxHealth, 1, 0);
    UpdateHitMask();
    UpdateDefenseMask();
    AddComponent(&m_combat, false);

    // Step 13.
    if (IsNameCodeOn(kNameCodeSlippery)) m_surfaceFlags |= 0x8;
    m_knockback.m_decay = 0.2f;

    // Step 14: the camera follows the player.
    env->m_camera->AddFollowTarget(&m_cameraNode);
    m_cameraTarget = 1;

    // Step 15: bubbles (they start in water) and resources.
    m_pBubbles = new BubbleEmitter(this);
    AddComponent(m_pBubbles, true);
    const bool battle = IsModeBattle();
    m_money = battle ? 0 : slot.uPlayerMoney;
    m_maxMagic = 30;
    // Each magic upgrade adds 10 to a base of 30: upgrade 0 gives 30, upgrade 3 gives 60. Battle
    // and arena heroes stay at 30 whatever the save says.
    if (!battle && !arena) m_maxMagic = static_cast<uint8_t>((slot.uPlayerMagicUpgrade + 3) * 10);
    m_magic = m_maxMagic;
    // Only the first player takes equipment from the save, and never in battle mode. The test uses
    // the index after the spawn node had its say.
    if (m_playerIndex == 0 && !battle) {
        m_armour = static_cast<uint8_t>(slot.uPlayerArmor);
        m_weapon = static_cast<uint8_t>(slot.uPlayerWeapon);
        m_upgrades = slot.uPlayerUpgrades;
    }

    // Step 16.
    m_spawnPos = position;

    // Step 17: the controller.
    if (!arena) {
        RefreshController();
    } else if (m_playerIndex == 0 && SessionManager::Get()->m_recordMode == SessionManager::kRecord_Record) {
        // A recorded bout is played live: the first player takes the pad the application's recorders drive.
        RefreshController();
    } else {
        // Other arena heroes get a private controller. m_ownsController makes the destructor
        // delete it, while a controller fetched by RefreshController belongs to the input system
        // and must not be deleted here.
        m_pController = new qzController();
        m_pController->Reset();
        m_ownsController = 1;
    }
    // The recorder keeps working on this controller, so it is attached only once the choice above
    // is final.
    m_actRecorder.Attach(m_pController);
    ClearForcedInput();

    // Step 18.
    if (!arena) CreateCompanion(GetPosition(), false);
    RefreshPlayerLabel();

    // Only now: the level node may have renumbered the player.
    if (m_playerIndex == 0) PlayerConsole::Register(this);

    // Step 20.
    if (IsNameCodeOn(kNameCodeHitsMiss)) m_hitsDisabled = 1;
    if (IsNameCodeOn(kNameCodeDamage4)) {
        m_damageScaleOn = 1;
        m_damageScale = 4.0f;
    }

    // Step 21.
    const qzVec3 here = GetPosition();
    // All remembered positions start at the spawn point, so the first frame sees no movement from
    // the origin and a return to the last ground has a valid place.
    m_startPos = here;
    m_curPos = here;
    m_prevPos = here;
    m_lastGroundPos = here;
    m_lastSafePos = here;
    m_anchorPos = here;
}

// Sets maximum and current health together, so calling it again also refills the hero. Arena
// heroes get 1 and battle heroes 8, both without regard to the save.
void Player::SetupMaxHealth() {
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    const tqEnv* env = GetGameEnv();
    if (env->m_mode == kGameStateMode_Battleground) {
        m_combat.m_maxHealth = 1.0f;
        m_combat.m_health = 1.0f;
        return;
    }
    if (IsModeBattle()) {
        m_combat.m_maxHealth = 8.0f;
        m_combat.m_health = 8.0f;
        return;
    }
    // Type 3 starts at 12 and the others at 8, with 2 more per upgrade up to 20. Six upgrades take
    // the usual hero to the cap (8 + 12), four take type 3 there (12 + 8).
    float health = slot.uPlayerType == 3 ? 12.0f : 8.0f;
    health += 2.0f * static_cast<float>(slot.uPlayerHealthUpgrade);
    float cap = 20.0f;
    const int32_t state = qzWorldManager::s_currentState;
    const bool sepia = (state >= 37 && state <= 40) || state == 90 || state == 152;
    if (slot.uPlayerType == 2 && slot.uGameCompleteCount != 0 && !sepia) {
        // Type 2 on a finished save also counts magic upgrades and multiplies the sum by 6.5. With
        // 6 health and 3 magic upgrades, (20 + 6) * 6.5 gives 169, exactly the raised cap. The
        // listed world states keep the plain formula.
        health = (health + 2.0f * static_cast<float>(slot.uPlayerMagicUpgrade)) * 6.5f;
        cap = 169.0f;
    }
    if (health > cap) health = cap;
    m_combat.m_maxHealth = health;
    m_combat.m_health = health;
}

Player::~Player() {
    // The index may have changed since the commands were registered: removing takes only the commands still
    // registered for this player, whatever its index is now.
    PlayerConsole::Remove(this);
    // A player deleted during the stage (culled, dropped) must leave no pointer in the environment's lists.
    if (m_env && !m_env->m_beingDestroyed) GetGameEnv()->ForgetPlayer(this);
    if (m_ownsController) {
        // Heroes with their own controller also turn vsync back on and clear the application's
        // update lock when they go.
        if (qzRenderDevice::Exists()) qzRenderDevice::Get()->SetVsync(true);
        qzApp::Get().m_updateLock = 0.0f;
        // Detached before the delete, so the recorder never holds a pointer to a freed controller.
        m_actRecorder.Attach(nullptr);
        delete m_pController;
        m_pController = nullptr;
    }
    DeleteWarpEffect();
    m_proximity.RemoveFromList();
    // Embedded components leave the list before their storage goes; heap ones are owned and deleted with it.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_depenetration);
    RemoveComponent(&m_rail);
    RemoveComponent(&m_wind);
    RemoveComponent(&m_externalVelocity);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_viewEdgeStopper);
    RemoveComponent(&m_scrollEdgePusher);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// The cast is unchecked; it holds because both constructors accept only a tqEnv.
tqEnv* Player::GetGameEnv() const { return static_cast<tqEnv*>(m_env); }

void Player::RefreshController() {
    // Cleared first, so an index of 16 or more, or a missing input system, leaves no controller
    // instead of an old one. Outside the battleground the pointer is fetched anew every frame.
    m_pController = nullptr;
    if (m_playerIndex < 16 && qzInput::Exists()) {
        m_pController = qzInput::Get()->GetPlayerController(static_cast<uint32_t>(m_playerIndex));
    }
}

// ---- Frame ----

void Player::Update(float dt) {
    // A hero built without its class data has neither body nor sprite: it only runs its components.
    if (qzEntity::IsDead() || !IsBuilt()) {
        qzEntity::Update(dt);
        return;
    }
    // Taken before anything moves the body, so the two positions span the previous frame's
    // movement.
    m_prevPos = m_curPos;
    m_curPos = m_pPhysics->GetPosition();
    m_lastAttackTime += dt;
    // Marked again by whatever interactable still has the player in reach this frame.
    m_canInteract = 0;
    PreUpdate(dt);
    if (m_hitShakeTimer > 0.0f) {
        // The flash and shake use the real time here. Zeroing dt afterwards holds the rest of the
        // frame still and keeps the second pair of calls in UpdateControl from counting the same
        // time twice.
        UpdateHitFlash(dt);
        UpdateHitShake(dt);
        dt = 0.0f;
    }
    m_savedHitShakeTimer = m_hitShakeTimer;
    // The timer reads zero while control, components and post-update run, and the saved value
    // comes back at the end. A value written to m_hitShakeTimer in between is overwritten;
    // m_savedHitShakeTimer is the one that lasts.
    m_hitShakeTimer = 0.0f;
    UpdateControl(dt);
    qzEntity::Update(dt);
    PostUpdate(dt);
    UpdateMoveTo(dt);
    m_hitShakeTimer = m_savedHitShakeTimer;
}

void Player::StartMoveTo(const qzVec3& target, float speed) {
    m_moveTo.target = target;
    m_moveTo.speed = speed;
    m_moveTo.on = 1;
}

// Runs after the components and so has the last word on position. With speed 4, dt 0.5 and a
// target 10 away, the step is 2 and the hero covers a fifth of the way. During a hit shake dt is
// zero and the hero stays put.
void Player::UpdateMoveTo(float dt) {
    if (!m_moveTo.on) return;
    const qzVec3 here = GetPosition();
    const qzVec3 delta = m_moveTo.target - here;
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    const float step = m_moveTo.speed * dt;
    // Catches the last step, so the target is never overshot. It also covers a distance of zero,
    // which would otherwise divide by zero, and a speed of zero or less, which jumps straight to
    // the target.
    if (distance <= step || m_moveTo.speed <= 0.0f) {
        PlaceAt(m_moveTo.target);
        m_moveTo.on = 0;
    } else {
        PlaceAt(here + delta * (step / distance));
    }
    // Cleared on every frame of the move, so falling speed cannot build up and act once the move
    // ends.
    SetVelocityY(0.0f);
}

// Shifts only the two remembered ground points; neither the body nor the transform is moved here.
void Player::Translate(const qzVec3& offset) {
    m_lastGroundPos += offset;
    m_lastSafePos += offset;
}

void Player::UpdateControl(float dt) {
    tqEnv* env = GetGameEnv();
    // 1.
    UpdateHitFlash(dt);
    UpdateHitShake(dt);
    // 2.
    if (m_landingHeight != 0.0f) {
        const float y = GetPosition().y;
        // Zero means that no landing height is set. A height of 20 holds while y is between 15.2
        // and 20; leaving that band clears it, and a hero then on a ladder is marked for another
        // ladder room change.
        if (y > m_landingHeight || y < m_landingHeight - 4.8f) {
            m_landingHeight = 0.0f;
            if (GetState() == kStateLadder) m_stateFlags |= kStateFlagLadderRoomChange;
        }
    }
    // 3, 4, 5.
    m_reviveAvailable = 0;
    // Starts each frame at zero and has to be set again before PostUpdate, which reads it to
    // decide whether the ground is safe.
    m_groundedThisFrame = 0;
    // Skipped in the battleground, where it would replace a private controller with a shared one
    // and lose the pointer the destructor has to delete.
    if (env->m_mode != kGameStateMode_Battleground) RefreshController();
    if (!IsDead()) m_pendingMoneyDrop = 0;
    // 6.
    UpdateCoopArrow(dt);
    // 7.
    m_viewEdgeStopper.m_reserved = env->m_bMultiRoomPlayers;
    // Either edge component alone is enough to set the flag. Both branches are needed, since the
    // flag stays on the body until it is cleared.
    if (m_viewEdgeStopper.m_stoppedLeft || m_scrollEdgePusher.m_pushedLeft) m_pPhysics->m_behaviourFlags |= kLeftBlockFlag;
    else m_pPhysics->m_behaviourFlags &= ~kLeftBlockFlag;
    if (m_viewEdgeStopper.m_stoppedRight || m_scrollEdgePusher.m_pushedRight) m_pPhysics->m_behaviourFlags |= kRightBlockFlag;
    else m_pPhysics->m_behaviourFlags &= ~kRightBlockFlag;
    // 8.
    m_viewEdgeStopper.m_enabled = IsInAttackState() ? 1 : 0;
    // 11.
    m_carrierClock += dt > 10000.0f ? 10000.0f : dt;
    // 14: a finished warp effect stays a second before it goes.
    if (m_pWarpEffect) {
        m_pWarpEffect->Update(dt);
        if (m_pWarpEffect->GetTimePastEnd() > kWarpLinger) DeleteWarpEffect();
    }
    // 16: hurt blink.
    if (m_hurtTimer > 0.0f) {
        // The sprite flips each time the short step runs out. The end of the blink forces it
        // visible, whichever half it was in, and leaves the step at zero so the next blink flips
        // on its first frame.
        m_hurtTimer -= dt;
        if (m_hurtTimer <= 0.0f) {
            m_hurtTimer = 0.0f;
            m_blinkStep = 0.0f;
            m_pAnim->SetVisible(true);
        } else {
            m_blinkStep -= dt;
            if (m_blinkStep <= 0.0f) {
                m_pAnim->SetVisible(!m_pAnim->m_visible);
                m_blinkStep = kBlinkStep;
            }
        }
    }
    // 17, 18.
    if (m_invincibleTimer > 0.0f) m_invincibleTimer = std::fmax(0.0f, m_invincibleTimer - dt);
    if (m_chaliceTimer > 0.0f) {
        // Losing input ends the timer early, not just the passing of time.
        m_chaliceTimer -= dt;
        if (m_chaliceTimer <= 0.0f || !InputOn()) m_chaliceTimer = 0.0f;
    }
    // 19.
    if (m_ladderRegrabTimer > 0.0f) {
        m_ladderRegrabTimer -= dt;
        // Happens once, on the frame the timer runs out; until then the body's mask is left as it
        // is.
        if (m_ladderRegrabTimer <= 0.0f) m_pPhysics->AddMaskBits(0x40);
    }
    // 20.
    UpdateDeathLight(dt);
    // 21.
    const bool inPit = m_pSecondaryBody ? m_secondaryBodyPit != 0 : (m_pPhysics->m_touchedCategories & kCategoryPit) != 0;
    // Cleared right after it is read, so the second body has to report the pit again every frame.
    // While that body exists, the main body's own pit contact is ignored.
    m_secondaryBodyPit = 0;
    if (GetState() != kStateRoomTransit && !env->m_bSuppressDeathCheck && m_pitTestOn && inPit) {
        CheckPitFall(false);
    }
    // 22.
    HandleHazardContact();
    // 23, 24.
    m_surfaceFlags |= m_pendingSurfaceFlags;
    UpdateSubWeapon(dt);
    UpdatePhysicsContacts(dt);
    HandleAttackInput(dt);
    // 25.
    if (m_pFootSensor) m_pFootSensor->SetPosition(GetPosition());
    if (m_pSecondaryBody) {
        qzVec3 at = GetPosition();
        // On the ground the second body is lowered by half of its half height; in the air the
        // stored offset is used.
        at.y += IsGrounded() ? -0.5f * m_pSecondaryBody->GetHalfExtents().y : m_secondaryBodyOffset;
        m_pSecondaryBody->SetPosition(at);
    }
    // 26.
    if (m_groundKeep) m_groundComp = nullptr;
    m_groundKeep = 1;
    // 27.
    if (IsNameCodeOn(kNameCodeScale2)) m_transform.m_scale = m_transform.m_scale * 2.0f;
    if (IsNameCodeOn(kNameCodeScale4)) m_transform.m_scale = m_transform.m_scale * 4.0f;
    // 28.
    if (m_pCarryObject && GetState() != kStateCarriedOff) RequestState(kStateCarriedOff);
    // Zero means no forced state. It is asked for after the carried-off request and repeated each
    // frame until the hero is in it.
    if (m_forcedState != 0 && m_forcedState != GetState()) RequestState(m_forcedState);
}

void Player::HandleHazardContact() {
    const qzPhysicsComponent* body = m_pPhysics;
    // The order is down, up, left, right, and the loop stops at the first match, so a floor hazard
    // wins over a wall touched in the same frame. The index also picks the knock direction below.
    const uint32_t words[4] = {body->m_touchedCategoriesDown, body->m_touchedCategoriesUp,
                               body->m_touchedCategoriesLeft, body->m_touchedCategoriesRight};
    int32_t side = -1;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t w = words[i];
        const bool hazard = (w & kContactHazard) && !(w & kContactSolid);
        // Lets one floor combination through although it has a solid bit: 0x4084 fails the plain
        // test because of the 4, but matches here. The other three sides do not get this
        // exception.
        const bool bottomCombo = i == 0 && (w & 0x4084) == 0x4084;
        if (hazard || bottomCombo) {
            side = i;
            break;
        }
    }
    if (side < 0 || !IsVulnerable()) return;
    m_stateFlags &= kKeptStateFlags;
    // A running chalice timer makes a hazard fatal at any health; otherwise only a hero with no
    // health left goes to the death state.
    if (m_chaliceTimer > 0.0f || m_combat.m_health <= 0.0f) {
        RequestState(kStateDeathLaunch);
        return;
    }
    m_knockVelocity = qzVec3();
    // The push leads away from the touched side: a hazard on the right gives x = -1, one underfoot
    // gives y = 1.
    if (side == 3) m_knockVelocity.x = -1.0f;
    if (side == 2) m_knockVelocity.x = 1.0f;
    if (side == 0) m_knockVelocity.y = 1.0f;
    if (side == 1) m_knockVelocity.y = -1.0f;
    RequestState(kStateSpikeHurt);
}

void Player::PostUpdate(float dt) {
    // 1.
    if (IsNameCodeOn(kNameCodeScale2)) m_transform.m_scale = m_transform.m_scale * 0.5f;
    if (IsNameCodeOn(kNameCodeScale4)) m_transform.m_scale = m_transform.m_scale * 0.25f;
    // 2.
    UpdateCameraAnchor(dt);
    // 3.
    m_safeGround = m_groundedThisFrame && !IsDead() && GetState() != 24 && !(m_stateFlags & kStateFlagNoCrush) &&
                   (!m_groundComp || IsStableGroundType(m_groundType));
    // 4.
    if (!m_ladderContact && !(m_stateFlags & kStateFlagKeepLadder)) {
        // The ladder is forgotten as soon as contact ends, unless the keep flag is set, so users
        // of m_pLadder must expect null.
        m_pLadder = nullptr;
        m_onLadder = 0;
    }
    // 5.
    UpdateArenaClock(dt);
    // 6.
    if (IsNameCodeOn(kNameCodeHidden)) m_pAnim->SetVisible(false);
    // 7.
    if (!IsNameCodeOn(kNameCodeSlippery)) m_surfaceFlags &= ~0x8u;
}

// The battleground's bout clock, run by the first player outside the bout's intro: the frame it runs out ends the
// bout with the banner, which the world owns and which freezes the stage while it shows.
void Player::UpdateArenaClock(float dt) {
    tqEnv* env = GetGameEnv();
    if (m_playerIndex != 0 || !env || env->m_mode != kGameStateMode_Battleground || !(env->m_arenaTime > 0.0f)) return;
    if (GetState() == kStateArenaIntro) return;
    env->m_arenaTime -= dt;
    if (env->m_arenaTime > 0.0f) return;
    // Settling at exactly zero makes the first test return from now on, so the banner is requested
    // once. Without a world it is not even created.
    env->m_arenaTime = 0.0f;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(tqWorld::kPause_Player, new ArenaBoutBanner(env), true);
}

// ---- Room changes ----

void Player::BeginRoomChange(bool keepGoing, int32_t resumeState, bool ladder) {
    tqEnv* env = GetGameEnv();
    // 1.
    m_cameraNode.SetActive(false);
    // Stored for EndRoomChange. A second call before that would store the zeros set here and the
    // hero would lose its gravity.
    m_savedGravity = m_pPhysics->m_gravity;
    m_savedVelocity = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pPhysics->m_gravity = qzVec3();
    m_landingHeight = 0.0f;
    m_pInteractTarget = nullptr;
    m_cinemaWalkTarget = GetPosition();
    if (m_restoreLevelMusic) {
        m_restoreLevelMusic = 0;
        if (tqWorld* world = tqWorld::TryGet()) {
            world->StopMusic();
            world->PlayLevelMusic();
        }
    }
    // 2.
    if (IsNameCodeOn(kNameCodeRoomPalette)) RefreshPalette();
    if (m_hurtTimer > 0.0f) m_pAnim->SetVisible(true);
    // 3.
    if (!keepGoing) return;
    // 4.
    DeleteWarpEffect();
    // Hiding is the default and is requested first; the tests below withdraw it when the hero can
    // pass through in its present state.
    RequestState(kStateHidden);
    m_resumeState = resumeState;
    // 5.
    m_passThrough = 0;
    const bool inputOn = InputOn() || m_inputOverride;
    if (!inputOn || !(m_stateFlags & kStateFlagsRoomChangeMask) || GetState() == 48) return;
    const qzVec3 p = env->m_leaderTarget;
    const qzVec3 here = GetPosition();
    const float dx = std::fabs(p.x - here.x);
    const float dy = std::fabs(p.y - here.y);
    const float vy = env->m_transitionDir.y;
    bool holds = false;
    if (resumeState == kStateLadder) {
        // Each resume state has its own reach around the leader's target: a ladder allows 1.6
        // across and 4.8 up or down, a run 4.8 and 0.8. A fall swaps its long side with the
        // direction: tall and narrow when going down, low and wide otherwise.
        holds = ladder && GetState() == kStateLadder && dy < 4.8f && dx < 1.6f;
    } else if (resumeState == kStateRun) {
        holds = m_groundedThisFrame && !ladder && dy < 0.8f && dx < 4.8f;
    } else if (resumeState == kStateFall && !m_groundedThisFrame && !ladder) {
        holds = vy < -0.5f ? (dy < 4.8f && dx < 0.8f) : (dy < 1.2f && dx < 4.8f);
    }
    if (!holds) return;
    if ((resumeState == kStateRun || resumeState == kStateFall) && vy == 0.0f) {
        FaceDirection(env->m_transitionDir.x);
    }
    // Withdraws the hidden request, so the current state simply goes on. m_passThrough then tells
    // UpdateScreenTransition to move the hero along the path.
    m_stateMachine.m_requestPending = 0;
    m_stateMachine.m_requestedState = GetState();
    m_passThrough = 1;
    if (resumeState == kStateLadder && vy < -0.5f) {
        m_stateFlags &= ~kStateFlagLadderRoomChange;
        m_stateMachine.m_prevState = kStateHidden;
    }
}

void Player::StartRoomChangeState() {
    DeleteWarpEffect();
    RequestState(kStateRoomTransit);
    // A frame of zero length lets the request be handled without moving any timer on.
    Update(0.0f);
}

void Player::EndRoomChange() {
    // Undoes the stop made by BeginRoomChange and has to follow it, since the stored values come
    // from there.
    m_pPhysics->m_gravity = m_savedGravity;
    m_pPhysics->SetVelocity(m_savedVelocity.x, m_savedVelocity.y, m_savedVelocity.z);
    m_cameraNode.SetActive(true);
    if (GetState() == 46) PlaceAt(m_walkTarget);
    if (GetState() == 50) RequestState(51);
    // The remembered ground moves to the new room, after any placement above, so a later return
    // does not lead back to the old one.
    m_lastGroundPos = GetPosition();
    m_lastSafePos = m_lastGroundPos;
}

void Player::UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) {
    tqEnv* env = GetGameEnv();
    m_landingHeight = 0.0f;
    m_forceLoopAnim = 1;
    PlaceAt(from + (to - from) * t);
    if (active) {
        const qzVec3 dir = env->m_transitionDir;
        float back = 1.5f;
        if (m_resumeState == kStateLadder) back = 1.85f;
        else if (dir.y < -0.5f) back = 2.85f;
        qzVec3 end = to;
        // Pulls the end point back against the direction of travel. Going down (y = -1) on foot
        // raises it by 2.85, going up (y = 1) lowers it by 1.5, and a sideways change leaves it
        // alone.
        end.y -= dir.y * back;
        if (!m_passThrough) {
            // A hero that does not pass through waits at the end point from the first active
            // frame, whatever t is.
            PlaceAt(end);
            if (dir.x != 0.0f) FaceDirection(dir.x);
            m_stateMachine.Update(dt);
        } else {
            PlaceAt(from + (end - from) * t);
            if (GetState() == kStateIdle) RequestState(kStateRun);
            // Only an idle or climbing hero gets a state update, which gives the run request a
            // chance to be handled; in other states only the sprite keeps moving.
            if (GetState() == kStateIdle || GetState() == kStateLadder) m_stateMachine.Update(dt);
        }
        if (dir.y < -0.5f) m_landingHeight = GetPosition().y;
    }
    // Repeated every frame, because a state update above may have set the body moving again.
    m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pPhysics->m_gravity = qzVec3();
    m_pAnim->Update(dt);
    UpdateCameraAnchor(dt);
    if (GetState() == 52) m_pPhysics->SetFilter(kBodyCategory, kBodyMask);
    if (InputOn()) {
        // Keeps the charge from before this frame. When the button is released the timer drops to
        // zero, but the charge reached can still be read here.
        m_chargeHeld = m_chargeTimer;
        m_chargeTimer = IsButtonBHeld(false) ? m_chargeTimer + dt : 0.0f;
    }
    UpdateCoopArrow(dt);
    HandleQuickSelect();
    m_forceLoopAnim = 0;
}

// ---- Body helpers ----

bool Player::IsGrounded() const { return m_pPhysics && m_pPhysics->IsGrounded(); }

qzVec3 Player::GetVelocity() const { return m_pPhysics ? m_pPhysics->GetVelocity() : qzVec3(); }

void Player::SetVelocity(const qzVec3& v) {
    if (m_pPhysics) m_pPhysics->SetVelocity(v.x, v.y, v.z);
}

void Player::SetVelocityY(float y) {
    if (!m_pPhysics) return;
    const qzVec3 v = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(v.x, y, v.z);
}

void Player::SetGravityY(float y) {
    if (m_pPhysics) m_pPhysics->m_gravity.y = y;
}

void Player::PlaceAt(const qzVec3& position) {
    if (m_pPhysics) {
        // Body, tracked position and transform are set together; leaving one out would make them
        // disagree about where the hero is.
        m_pPhysics->SetPosition(position);
        m_pPhysics->m_trackedPosition = position;
    }
    m_transform.m_position = position;
}

float Player::GetLadderTop() const {
    // Zero also stands for no ladder, so check m_pLadder where a real height of zero matters.
    return m_pLadder ? m_pLadder->GetPosition().y + m_pLadder->GetHalfExtents().y : 0.0f;
}

float Player::GetLadderBottom() const {
    return m_pLadder ? m_pLadder->GetPosition().y - m_pLadder->GetHalfExtents().y : 0.0f;
}

void Player::PlaySound(int32_t eventId) {
    // Tools and tests run without the sound system.
    if (qzSoundManager::Get().GetSceneCount() > 0) m_sound.Play(0, eventId);
}

// ---- Least forms of the presentation, query, resource and scripted-action services ----

void Player::StartIdleDown() {
    // The test keeps repeated calls from restarting the sequence.
    if (!m_pAnim->IsSequence("idleDown")) m_pAnim->Play("idleDown", -1, 1.0f, true);
    m_idleDownActive = 1;
}

void Player::EndIdleDown() {
    m_idleDownActive = 0;
    m_idleTime = 0.0f;
}

bool Player::IsWhistling() const {
    if (!m_pAnim || !m_pAnim->IsSequence("whistle")) return false;
    const float t = m_pAnim->GetSequenceTime();
    // Only the middle of the sequence counts, both ends included; the first 0.4 seconds do not.
    return t >= 0.4f && t <= 1.25f;
}

void Player::ResetExternalVelocity() {
    // Starting a knockback of zero replaces the running one, and the fields below empty the other
    // push by hand.
    m_knockback.Start(0.0f, 0.0f, 0.0f);
    m_externalVelocity.m_startVelocity = qzVec3();
    m_externalVelocity.m_timeLeft = qzVec3();
    m_externalVelocity.m_duration = qzVec3();
}
