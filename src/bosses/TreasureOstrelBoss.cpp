/*
 * Drives a boss fight as a state machine: OnStateEnter sets a state up, OnStateUpdate moves it on,
 * and OnStateExit clears what the next state must not inherit. After the walk-in and intro,
 * BeginFight opens with a shot; from then on UpdateDecide picks moves and attacks from the shared
 * counters m_movesBeforeAttack and m_attacksBeforeSlam, and hands over to NextDrainedAttack while
 * the water is down. The anchor and the chest are separate entities that must stay reachable until
 * EnterDefeat has used them. States without a case of their own go to EnterAttack and UpdateAttack
 * or to the Enemy base.
 */
#include "bosses/TreasureOstrelBoss.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/TreasureAnchor.h"
#include "bosses/TreasureAnchorDebris.h"
#include "bosses/VortexChest.h"
#include "combat/Debris.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/BubbleEmitter.h"
#include "objects/LayerMoveComponent.h"
#include "objects/OxyBubble.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace treasure_ostrel_boss {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(1.2f, 1.6f, 0.5f);
constexpr float kPushSpeed = 15.0f, kPushDecay = 100.0f, kPushTime = 1.0f / 6.0f;
constexpr int32_t kNoKnockbackKind = 4;
constexpr float kMaxSink = -10.0f;
constexpr float kGuestTalkHalfWidth = 2.5f;
constexpr const char* kGuestTalkKey = "RoundTableNPC_TRQ";
constexpr int32_t kMaxBubblesKilled = 8;
constexpr int32_t kPlayerTypeArmoured = 1, kPlayerTypeCrowned = 3;

// Read from the active save slot on each call, whereas m_arenaVariant is fixed once in the
// constructor from the same value.
int32_t CampaignType() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }
}  // namespace treasure_ostrel_boss
namespace trb = treasure_ostrel_boss;

const HitDesc TreasureOstrelBoss::kTreasureHitInit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc TreasureOstrelBoss::kTreasureHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

namespace {
// The fallback is returned unchecked, so a caller still has to test that the result is in the
// data, as the constructor does for both banks.
const char* BankOf(uint32_t row, const char* fallback) {
    const char* bank = BodySwap::GetAnimBankPath(0, row);
    return bank && qzFileReader::IsInData(bank) ? bank : fallback;
}
}  // namespace

TreasureOstrelBoss::TreasureOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("TreasureOstrelBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_cullMode = 0;
    // Both tweens start out finished, with the value at 1, so nothing reads a half-run move before
    // the first RestartTween.
    for (qzTween* tween : {&m_moveTween, &m_jumpTween}) {
        RestartTween(*tween, qzTween::kLinear, 1.0f);
        tween->m_t = 1.0f;
        tween->m_value = tween->m_previous = 1.0f;
    }
    const int32_t playerType = trb::CampaignType();
    m_arenaVariant = playerType == 2 || playerType == 3;
    m_dropsEssence = true;
    m_stateAfterDialogue = kStateMusic;
    m_stateMachine.RequestState(kStateWalkIn);
    m_palette = kPalette;

    const char* bank = BankOf(kBankRow, kBank);
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) {
        AddWorldAnim(bank, trb::kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "TreasureOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        // m_pAnim is created even without a bank, because the code below and the states use it
        // unchecked. The helpers test GetBank() instead of the pointer.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, trb::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    qzPhysicsCharacter* body;
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, trb::kBodyGravityScale, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, trb::kFallbackHalf, this,
                                               trb::kBodyGravityScale, 0, true);
    }
    body->m_primaryFriction = 1.0f;
    body->SetFilter(kCategory, kMask);
    body->m_gravity.y = kGravity;
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    if (IsFrozen()) {
        const char* eating = BankOf(kEatingBankRow, kEatingBank);
        m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (qzFileReader::IsInData(eating)) {
            m_pEatingAnim->SetAnb(eating);
            m_pEatingAnim->Play("idle", -1, 1.0f);
        }
        // Only the scale follows the boss; the position is fixed here in world space. The guest is
        // set 1.6 above the bottom of the room: with the room's centre at y 10 and a half height
        // of 9, that is 10 - 9 + 1.6 = 2.6.
        m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
        const qzBox room = env->m_camera ? env->m_camera->GetBoundsAt(position, true) : qzBox();
        m_pEatingAnim->m_position =
            qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + 1.6f, position.z + 7.0f);
        AddComponent(m_pEatingAnim, true);
    }

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    m_combat.SetAttack(kTreasureHitInit);
    m_combat.m_bAttackLanded = 0;
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);

    m_enemyFlags |= kFlags;
    // Dashes owed before the next attack, and attacks owed before the next slam: one of each in
    // the arena variant, two otherwise. UpdateDecide counts them down and refills them.
    m_movesBeforeAttack = m_attacksBeforeSlam = m_arenaVariant ? 1 : 2;

    m_pBubbleEmitter = new BubbleEmitter(this);
    m_pBubbleEmitter->m_mouthOffset = qzVec3(0.5f, 2.0f, 0.0f);
    // In the round-table look the bubbles wait for BeginFight to turn them on.
    if (!IsRoundTableLook()) m_pBubbleEmitter->SetEnabled(true);
    AddComponent(m_pBubbleEmitter, true);

    if (m_arenaVariant) {
        // Without the water layers the arena cannot drain: the fight keeps its water.
        const qzLevel* level = env->GetLevel();
        if (StageLayer::Find(env, LayerMoveComponent::kTileLayerName, spawnPoint) != StageLayer::kNoLayer && level &&
            level->FindCollisionLayer(LayerMoveComponent::kCollisionLayerName) != -1) {
            m_pWaterMover = new LayerMoveComponent(env);
            AddComponent(m_pWaterMover, true);
        } else {
            LogLevelNode(spawnPoint, "TreasureOstrelBoss: the stage has no water layers to drain");
        }
    }
    // BeginFight writes 1 into this spawn point value, so a boss made again from the same point
    // goes straight past the intro line.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;

    m_deathFlash.Attach(this, playerType);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    // Has to come after m_combat.Init, which sets the starting health.
    ApplyChallengeHealth();
    CreateCharacter();
}

// The cast is unchecked, so m_chest may hold nothing but a VortexChest. The result can be null,
// and callers test it.
VortexChest* TreasureOstrelBoss::Chest() const { return static_cast<VortexChest*>(m_chest.Get()); }

// The chest and the anchor are flagged dead rather than deleted, as they are entities of their
// own. The member components are taken out before their storage goes.
TreasureOstrelBoss::~TreasureOstrelBoss() {
    if (VortexChest* chest = Chest()) chest->m_flags |= kEntityFlag_Dead;
    if (m_pAnchor) m_pAnchor->m_flags |= kEntityFlag_Dead;
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
}

// ---- Small operations ----

void TreasureOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->m_gravity.y = g;
}

// Sets both axes and zeroes z. To change one axis, read the other from Velocity() first, as
// SetVelocityY and MoveBy do.
void TreasureOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->SetVelocity(x, y, 0.0f);
}

void TreasureOstrelBoss::SetVelocityY(float y) { SetVelocity(Velocity().x, y); }

qzVec3 TreasureOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    return body ? body->GetVelocity() : qzVec3();
}

bool TreasureOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void TreasureOstrelBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

bool TreasureOstrelBoss::IsPlaying(const char* sequence) const {
    return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence) && m_pAnim->IsPlaying();
}

// A missing bank or sequence counts as done, so a state that waits for an animation cannot hang on
// absent data. This is not the opposite of IsPlaying: while some other sequence is showing, both
// return false.
bool TreasureOstrelBoss::IsDone(const char* sequence) const {
    if (!m_pAnim->GetBank() || !m_pAnim->GetBank()->FindSequenceByName(sequence)) return true;
    return m_pAnim->IsSequence(sequence) && !m_pAnim->IsPlaying();
}

// Looks at the frame the animation will reach after this update's time step, so an action tied to
// a property fires together with that frame and not one update late.
bool TreasureOstrelBoss::NextFrameCarries(const char* property) const {
    if (!m_pAnim->GetBank()) return true;  // a boss without a look fires on the first frame
    return m_pAnim->GetPropertyBool(property, int32_t(m_pAnim->PredictFrame(m_frameDt)));
}

qzVec3 TreasureOstrelBoss::GunPoint() const { return m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("gun_point") : qzVec3(); }

void TreasureOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void TreasureOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Without a camera the boss counts as its own centre, so its distance from the centre comes out as
// zero.
float TreasureOstrelBoss::CamX() const {
    return m_env->m_camera ? m_env->m_camera->GetViewRect().m_centre.x : GetPosition().x;
}

float TreasureOstrelBoss::ViewWidth() const {
    return m_env->m_camera ? m_env->m_camera->GetViewRect().m_halfExtents.x * 2.0f : 0.0f;
}

float TreasureOstrelBoss::HalfHeight() const { return m_pBody ? m_pBody->GetHalfExtents().y : 0.0f; }

// Changes only the live copy of the attack. RestoreAttack, or any other SetAttack call, puts the
// row's own damage back.
void TreasureOstrelBoss::SetDamage(float damage) { m_combat.GetAttackHitInfo().desc.damage = damage; }

void TreasureOstrelBoss::RestoreAttack() {
    m_combat.SetAttack(kTreasureHitInit);
    // The shared static row cannot name a particular boss, so the source is filled in again after
    // SetAttack. The decide state does the same with its own row.
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.m_bAttackLanded = 0;
}

// Start 0 and change 1 make m_value a plain progress figure from 0 to 1, which callers can use
// directly as a blend factor.
void TreasureOstrelBoss::RestartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

// Reaches x through the body's velocity, so the physics step makes the move: 0.5 units in a step
// of 0.02 s gives a speed of 25. With no time step the division is impossible, and the position is
// set outright.
void TreasureOstrelBoss::MoveToX(float x) {
    const qzVec3 at = GetPosition();
    if (m_frameDt > 0.0f) MoveBy(qzVec3((x - at.x) / m_frameDt, 0.0f, 0.0f));
    else SetPosition(qzVec3(x, at.y, at.z));
}

void TreasureOstrelBoss::MoveBy(const qzVec3& velocity) { SetVelocity(velocity.x, Velocity().y); }

// The pointer is cleared along with the flag, because the flagged entity may go at any time
// afterwards. Calling this with no anchor does nothing.
void TreasureOstrelBoss::KillAnchor() {
    if (m_pAnchor) m_pAnchor->m_flags |= kEntityFlag_Dead;
    m_pAnchor = nullptr;
}

void TreasureOstrelBoss::PlaceHiddenLayer() {
    if (IsRoundTableLook()) return;
    qzLayerManager* layers = m_env->GetLayerManager();
    const int32_t index = layers ? layers->FindLayer(kHiddenLayer) : -1;
    if (index >= 0) layers->SetLayerPosition(index, m_hiddenLayerPos);
}

void TreasureOstrelBoss::SpawnBubble(const qzVec3& at) {
    qzEntity::AddChild(m_env->GetRootEntity(), new OxyBubble(m_env, at, 1));
}

// ---- Combat ----

uint32_t TreasureOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (m_combat.GetStateFlag()) return 0;
    return Enemy::GetHitResponse(hit);
}

// The push is away from the hit, to the left when it came from the right. While the anchor is
// hooked or pulling there is no push, so the boss is not shoved about against its own chain;
// attack kind 4 gives none either. The base handles the damage in every case.
void TreasureOstrelBoss::OnDamaged(HitInfo& hit) {
    m_wasHit = true;
    const int32_t anchorState = m_pAnchor ? m_pAnchor->GetState() : -1;
    const bool held = anchorState == TreasureAnchor::kStateHooked || anchorState == TreasureAnchor::kStatePulling;
    if (!held && hit.desc.attackKind != trb::kNoKnockbackKind) {
        const float s = IsHitFromRight(hit) ? -1.0f : 1.0f;
        m_knockback.Start(s * trb::kPushSpeed, trb::kPushTime, s * trb::kPushDecay);
    }
    Enemy::OnDamaged(hit);
}

void TreasureOstrelBoss::KillDiamondBubbles() {
    int32_t killed = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // ForEach has no early exit here, so the counter in the test enforces the limit: after
        // eight kills the remaining children are visited but left alone.
        if (killed < trb::kMaxBubblesKilled && child->m_objectType == OBJECTTYPE_FLOAT_PROJECTILE) {
            child->m_flags |= kEntityFlag_Dead;
            ++killed;
        }
    });
}

// Does nothing outside the arena variant. Only the up and drained modes move the layers: up
// targets offset 0, drained targets kDrainDrop, and the boss's bubbles run only with the water up.
void TreasureOstrelBoss::SetWaterMode(int32_t mode) {
    if (!m_arenaVariant) return;
    m_waterMode = mode;
    if (!m_pWaterMover || (mode != kWaterUp && mode != kWaterDrained)) return;
    m_pBubbleEmitter->SetEnabled(mode == kWaterUp);
    m_pWaterMover->m_speed = kWaterSpeed;
    m_pWaterMover->m_target = qzVec3(0.0f, mode == kWaterUp ? 0.0f : kDrainDrop, 0.0f);
}

// Steps through a fixed cycle of eight: coin volley, jump slam, jump and shoot, diamonds, jump and
// shoot, jump slam, slam, then an empty step. On step 7 no state is requested, so the boss stays
// in the decide state and the next update starts again from step 0.
void TreasureOstrelBoss::NextDrainedAttack() {
    m_jumpKind = kJumpNone;
    int32_t request = -1;
    switch (m_drainedPatternIndex) {
        case 0: request = kStateCoinVolley; break;
        case 1:
        case 5: request = kStateJumpSlam; break;
        case 2:
        case 4:
            m_jumpKind = kJumpThenShoot;
            request = kStateJump;
            break;
        case 3: request = kStateDiamonds; break;
        case 6:
            // Prepares the first decision after the water is back: with no dashes owed and the
            // attack count above zero, UpdateDecide passes over the slam and comes to the chest
            // branch.
            if (m_chestCooldown <= 0.0f && m_combat.GetHealthRatio() <= kChestHealthRatio) {
                m_attacksBeforeSlam = 1;
                m_movesBeforeAttack = 0;
            }
            request = kStateSlam;
            break;
        default: break;
    }
    if (request >= 0) RequestState(request);
    m_drainedPatternIndex = (m_drainedPatternIndex + 1) % 8;
}

// ---- States ----

void TreasureOstrelBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    BossSpawn::RecordFightStart(kObjectType, Enemy::m_spawnPoint, true, BossSpawn::kEveryRunFlag);
    // The constructor reads this value as the sign to skip the intro.
    if (Enemy::m_spawnPoint) Enemy::m_spawnPoint->m_objectValues[0] = 1.0f;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    RequestState(kStateShotForward);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    if (!IsRoundTableLook()) {
        if (qzGameCamera* camera = env->m_camera) {
            camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
            camera->SetOverrideActive(true);
        }
        env->SetScreenEdgeWalls(1.0f, 0.0f, 0.0f, 0.0f, 4, 0);
    } else if (m_waterMode == kWaterUp) {
        m_pBubbleEmitter->SetEnabled(true);
    }
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    m_chestCooldown = 0.0f;
    m_hiddenLayerPos.y = kHiddenLayerLow;
    // Starts the attack rotation at a random one of its three entries, so fights do not all open
    // in the same order.
    m_attackRotation = int32_t(qzRandomInt() % 3u);
    PlaceHiddenLayer();
}

void TreasureOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    // Cleared on every entry, so the flag tells only of hits taken during the current state.
    m_wasHit = false;
    switch (state) {
        case kStateWalkIn:
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_introStarted = m_lineStarted = false;
            break;
        case kStateIntro: break;
        case kStateMusic:
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic);
            }
            if (!IsRoundTableLook()) Sound(195);
            break;
        case kStateFightStart: BeginFight(); break;
        // A state that only passes on to another: it requests its successor on entry and has
        // nothing to do in the update. The fling request works the same way.
        case kStateClimbOpening: RequestState(kStateOpeningUp); break;
        case kStateDecide:
            Play("idle", -1);
            SetGravity(kGravity);
            m_combat.SetAttack(kTreasureHit);
            // SetAttack has just loaded a shared row, which does not name this boss.
            m_combat.GetAttackHitInfo().desc.source = this;
            break;
        case kStateDash:
        case kStateDashToPlayer:
        case kStateDashToEdge: EnterDash(state); break;
        case kStateSink: Play("moveDown", -1); break;
        case kStateLand:
            SetVelocity(0.0f, Velocity().y);
            Play("idle", -1);
            break;
        case kStateDefeat: EnterDefeat(); break;
        case kStateDefeatLanding:
            Sound(200);
            Play("deathLand", 1);
            SetVelocity(0.0f, 0.0f);
            ReleaseEssence();
            break;
        case kStateVictoryWait:
            m_deathFlash.Start(false);
            if (IsRoundTableLook()) BringToFront();
            break;
        case kStateStageEnd: static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest = true; break;
        case kStateFlingRequest: RequestState(kStateFlight); break;
        case kStateFlight:
            BossRoundTable::FlingGuest(this, m_pEatingAnim, -16.2f, kGravity);
            Sound(245);
            break;
        case kStateTableFall: SetGravity(kGravity); break;
        case kStateTalk:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, trb::kGuestTalkHalfWidth, trb::kGuestTalkKey);
            break;
        default:
            // These state numbers belong to the Enemy base. Whatever is left over is an attack of
            // this boss, so a new state must fall on the right side of this test.
            if (state > kStateTableFall || (state >= 2 && state <= 15) || state == 18 || state == 22 || state == 40) {
                Enemy::OnStateEnter();
            } else {
                EnterAttack(state);
            }
            break;
    }
}

void TreasureOstrelBoss::OnStateUpdate() {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Water limits the fall to 10, so a speed of -14 becomes -10. The limit is lifted once the
    // essence exists and the state has lasted longer than 1.5 times the pacing scale.
    if (m_waterMode == kWaterUp && Velocity().y < trb::kMaxSink && !(GetEssence() && t > 1.5f * env->m_pacingScale)) {
        SetVelocityY(trb::kMaxSink);
    }
    if (m_chestCooldown > 0.0f) m_chestCooldown -= m_frameDt;

    switch (state) {
        case kStateWalkIn:
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            // The forced walk ends only when every player is on the ground and at least 0.7 s have
            // passed. Input stays off until BeginFight.
            if (PlayerUtil::AreAllPlayersGrounded() && t >= 0.7f) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateIntro);
            }
            break;
        case kStateIntro: {
            if (t <= 0.8f) break;
            // Player type 3 goes through the dialogue freeze first, unless the intro is skipped.
            // Everyone else goes straight to m_stateAfterDialogue, which the constructor sets to
            // the music state.
            const int32_t next = trb::CampaignType() == trb::kPlayerTypeCrowned && !m_skipIntro ? int32_t(kStateDialogueFreeze)
                                                                                               : m_stateAfterDialogue;
            DialogueManager& dialogue = DialogueManager::Get();
            // This branch runs on every update, so m_introStarted keeps the line from being
            // started more than once.
            if (!m_introStarted && !m_skipIntro) {
                m_introStarted = true;
                // A stage without the line goes on without it.
                m_lineStarted = dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true) && dialogue.Start(kIntroLine, true);
            }
            // A skipped intro or a line that could not start moves on at once; otherwise the state
            // lasts until the dialogue reports that it is finished.
            if (m_skipIntro || !m_lineStarted || dialogue.IsFinished()) RequestState(next);
            break;
        }
        case kStateMusic:
            if (!IsRoundTableLook()) BossSpawn::SinkHiddenLayer(*this, m_hiddenLayerPos.y, kHiddenLayerLow, kHiddenLayerSpeed);
            PlaceHiddenLayer();
            // Crossing 0.5 s happens on a single update, so the bar is shown once and not again on
            // each later frame.
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) RequestState(kStateFightStart);
            break;
        case kStateFightStart:
        case kStateStageEnd:
        case kStateFlingRequest:
        case kStateClimbOpening: break;
        case kStateDecide: UpdateDecide(t); break;
        case kStateDash:
        case kStateDashToPlayer:
        case kStateDashToEdge: UpdateDash(state); break;
        case kStateSink:
            if (OnGround()) {
                RequestState(kStateLand);
            } else if (t > 0.75f && m_movesBeforeAttack > 0) {
                --m_movesBeforeAttack;
                qzVec3 v;
                VectorToNearestPlayer(v);
                RequestState(std::fabs(v.x) < 3.2f ? kStateDash : kStateDashToPlayer);
            }
            break;
        case kStateLand:
            if (t > 0.05f) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateDecide);
            }
            break;
        case kStateDefeat:
            m_bubbleTimer -= m_frameDt;
            if (m_bubbleTimer <= 0.0f && m_waterMode == kWaterUp) {
                m_bubbleTimer = 0.1f;
                SpawnBubble(GetPosition() + qzVec3(qzRandomRange(-2.0f, 2.0f), qzRandomRange(-2.0f, 2.0f), 0.0f));
            }
            if (!IsRoundTableLook()) {
                // The death throw starts with an upward speed of 22, and the body may still report
                // the floor just after launch, so the first 0.1 s do not count as a landing.
                if (OnGround() && t > 0.1f) RequestState(kStateDefeatLanding);
            } else if (HasDeathDelayElapsed(-1)) {
                RequestState(kStateVictoryWait);
            }
            break;
        case kStateDefeatLanding:
            SetVelocity(0.0f, 0.0f);
            if (HasDeathDelayElapsed(-1)) RequestState(kStateVictoryWait);
            break;
        case kStateVictoryWait: BossRoundTable::AwaitVictory(this, m_celebrate, kStateTableEnd, kStateStageEnd); break;
        case kStateFlight: BossRoundTable::UpdateFlungGuest(this, false, kStateTableFall); break;
        case kStateTableFall: BossRoundTable::UpdateFlungGuest(this, true, kStateTalk); break;
        case kStateTalk: FaceNearestPlayer(0.0f); break;
        default:
            // UpdateAttack returns false for a state it does not handle, and the base then gets
            // its turn.
            if (!UpdateAttack(state)) Enemy::OnStateUpdate();
            break;
    }
}

void TreasureOstrelBoss::OnStateExit() {
    // By the time this runs GetState() already gives the state being entered, so the cleanup can
    // depend on where the boss is going.
    const int32_t left = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    switch (left) {
        case kStateOpeningUp:
        case kStateOpeningDown:
        case kStateShotForward:
        case kStateShotUp:
        case kStateShotDown:
        case kStateFall:
        case kStateAirShot:
            // Going from one shot or opening state to another keeps the gravity in force, so a
            // chain of shots is not broken by a sudden drop. Any other way out restores normal
            // gravity.
            if (next != kStateOpeningUp && next != kStateOpeningDown && next != kStateShotForward && next != kStateShotUp &&
                next != kStateShotDown) {
                SetGravity(kGravity);
            }
            // The anchor outlives the shot in two cases: the fall state, which removes it on its
            // own exit, and the defeat, where EnterDefeat needs its position to place the debris
            // and the chain.
            if (next != kStateDefeat && next != kStateFall) KillAnchor();
            break;
        case kStateSlam: m_pAnim->m_localOffset.x = 0.0f; break;
        case kStateChestToss:
        case kStateChestDiamonds:
        case kStateChestWait:
            // The reference lasts through the three chest states. It also survives a move to the
            // defeat state, because EnterDefeat has to release the chest before dropping it.
            if (next != kStateChestToss && next != kStateChestDiamonds && next != kStateChestWait && next != kStateDefeat) {
                qzEntityRef::Set(&m_chest, nullptr);
            }
            break;
        case kStateJumpSlam: SetGravity(kGravity); break;
        default:
            if (left < kStateWalkIn) Enemy::OnStateExit();
            break;
    }
}

// Called on each update of the decide state. It waits out a pause and then spends an owed dash or,
// with none left, chooses an attack; most updates return without requesting anything.
void TreasureOstrelBoss::UpdateDecide(float t) {
    const float camX = CamX(), w = ViewWidth();
    const float x = GetPosition().x;
    const int32_t playerType = trb::CampaignType();
    qzVec3 v;
    VectorToNearestPlayer(v);
    if (m_arenaVariant && m_waterMode == kWaterDrained) {
        // With the water down, a player within 12.8 makes the boss run. Less than 9 from the
        // camera's centre it faces the player and then flips, so it runs away from them. A player
        // further off leaves it standing until 1.2 s, when the next attack of the cycle comes.
        if (std::fabs(v.x) <= 12.8f && t >= 0.5f) {
            qzVec3 cam;
            GetCameraPosition(cam);
            if (std::fabs(x - cam.x) >= 9.0f) {
                Player::FaceTowardX(this);
            } else {
                FaceNearestPlayer(0.0f);
                FlipFacing();
            }
            RequestState(kStateRun);
        } else if (t >= 1.2f) {
            NextDrainedAttack();
        }
        return;
    }
    if (m_movesBeforeAttack > 0) {
        float wait = m_arenaVariant ? 0.1333f : 0.2f;
        // The long pause applies to one decision only; both branches clear m_longPause when they
        // act.
        if (m_longPause) wait = m_arenaVariant ? 0.2f : playerType == trb::kPlayerTypeArmoured ? 1.25f : 1.5f;
        if (t > wait) {
            --m_movesBeforeAttack;
            m_longPause = false;
            RequestState(kStateDash);
        }
        return;
    }
    // Distance from the centre at which the boss counts as being at the edge. With a view 32 wide
    // it is 32 / 2 - 5 = 11, so a boss 11 or more left of the centre and facing left turns right.
    const float m = w * 0.5f - 5.0f;
    bool turned = false;
    if (x <= camX - m && IsFacingLeft()) {
        FaceRight();
        turned = true;
    } else if (x >= camX + m && IsFacingRight()) {
        FaceLeft();
        turned = true;
    }
    float wait = m_arenaVariant ? 0.3333f : 0.5333f;
    if (m_longPause) wait = m_arenaVariant ? 1.2f : playerType == trb::kPlayerTypeArmoured ? 1.5f : 2.0f;
    if (t <= wait) return;
    if (!turned) FaceNearestPlayer(0.0f);
    m_longPause = false;

    int32_t choice;
    // The slam comes before the chest test, so a due slam is never displaced by the chest.
    if (m_attacksBeforeSlam == 0) {
        choice = 3;
    } else if (m_chestCooldown <= 0.0f && m_combat.GetHealthRatio() <= kChestHealthRatio) {
        // The chest needs the boss at the edge. The first pass sends it there with a dash; after
        // landing, the previous state is that dash, so the second pass goes on to the toss. No
        // counter changes in between, which brings the same branch up again.
        if (m_stateMachine.GetPreviousState() != kStateDashToEdge) {
            RequestState(kStateDashToEdge);
            return;
        }
        choice = 4;
    } else {
        --m_attacksBeforeSlam;
        // A player at least 4 above or below and no more than 7 away sideways draws the upward
        // shot. In the arena variant the height is ignored, and the last attack before a slam is
        // the upward one.
        if (!m_arenaVariant && std::fabs(v.y) >= 4.0f && std::fabs(v.x) <= 7.0f) {
            choice = 1;
        } else if (m_arenaVariant && m_attacksBeforeSlam == 0) {
            choice = 1;
        } else {
            choice = m_attackRotation % 3;
            if (choice == 2) {
                // Diamonds are fired from the side towards the centre. Closer than 8 to the centre
                // the boss dashes instead and leaves m_attackRotation alone, so diamonds stay next
                // in the rotation.
                if (std::fabs(x - camX) < 8.0f) {
                    RequestState(kStateDash);
                    return;
                }
                FaceTowardX(camX);
            }
            ++m_attackRotation;
        }
    }
    switch (choice) {
        case 0:
            m_pullBoss = false;
            m_movesBeforeAttack = 1;
            RequestState(kStateShotForward);
            break;
        case 1:
            m_pullBoss = false;
            m_movesBeforeAttack = m_arenaVariant ? 0 : 1;
            RequestState(kStateShotUp);
            break;
        case 2:
            m_movesBeforeAttack = 1;
            RequestState(kStateDiamonds);
            break;
        default:
            // Slam and chest toss both close a round, so this is where the two counters are
            // refilled.
            m_attacksBeforeSlam = 2;
            m_movesBeforeAttack = m_arenaVariant ? 1 : 2;
            RequestState(choice == 3 ? kStateSlam : kStateChestToss);
            break;
    }
}

void TreasureOstrelBoss::EnterDash(int32_t state) {
    const float camX = CamX(), w = ViewWidth();
    const qzVec3 at = GetPosition();
    Sound(243);
    RestartTween(m_moveTween, 4 * qzTween::kCubic + qzTween::kOut, 0.9f);
    m_bubbleTimer = 0.0f;
    if (state == kStateDash) {
        // With a view 32 wide this is 32 / 2 - 12 = 4: a boss 4 or more left of the centre and
        // still facing left glides backwards, away from the near edge. The sequence chosen here
        // also decides the direction, since UpdateDash reads it back.
        const float m = w * 0.5f - 12.0f;
        const bool back = (IsFacingLeft() && at.x <= camX - m) || (IsFacingRight() && at.x >= camX + m);
        Play(back ? "moveBack" : "moveFwd", -1);
    } else if (state == kStateDashToPlayer) {
        m_moveFrom = at;
        NearestPlayerPosition(m_moveTo);
        const float reach = w * 0.5f - 2.9f;
        // Keeps the target inside the view by 2.9 on either side. With a width of 32 the reach is
        // 13.1, so a player 15 right of the centre gives a target 13.1 right of it.
        m_moveTo.x = std::min(std::max(m_moveTo.x, camX - reach), camX + reach);
        m_moveTo.y = m_moveFrom.y;
        FaceTowardX(m_moveTo.x);
        Play("moveFwd", -1);
    } else {
        Player::FaceTowardX(this);
        m_moveFrom = m_moveTo = at;
        // The target lies behind the boss: facing right in a view 32 wide, it is 32 / 2 - 4 = 12
        // to the left of the centre.
        m_moveTo.x = camX - ApplyFacing(w * 0.5f - 4.0f);
        Play("moveBack", -1);
    }
}

void TreasureOstrelBoss::UpdateDash(int32_t state) {
    // Without a bank there is no sequence to ask, so only the dash to the edge counts as backward.
    const bool backward = m_pAnim->GetBank() ? m_pAnim->IsSequence("moveBack") : state == kStateDashToEdge;
    const float dir = backward ? -ApplyFacing(1.0f) : ApplyFacing(1.0f);
    m_moveTween.Advance(m_frameDt);
    const float v = m_moveTween.m_value;
    bool blocked = false;
    if (state == kStateDash) {
        const float speed = m_arenaVariant ? 54.0f : 46.0f;
        // The speed falls as the tween rises: outside the arena variant it is 46 + 3 = 49 at the
        // start and 0.1 * 46 + 3 = 7.6 at progress 0.9. The constant 3 keeps the boss moving to
        // the end.
        const float vx = ((1.0f - v) * speed + 3.0f) * dir - m_knockback.m_velocity;
        SetVelocity(vx, Velocity().y);
        blocked = m_pBody && m_pBody->IsTouchingX(vx);
    } else {
        const qzVec3 at = GetPosition();
        const qzVec3 p = qzVec3Lerp(m_moveFrom, m_moveTo, v);
        // Only x follows the tween. The height stays with the body, so the vertical speed set
        // below still acts during these dashes.
        SetPosition(qzVec3(p.x, at.y, at.z));
    }
    const int32_t previous = m_stateMachine.GetPreviousState();
    // The dash counts as running until progress 0.9 or, for the plain dash, until something blocks
    // its way.
    if (v < 0.9f && !blocked) {
        // The boss normally rises a little as it dashes; after an upward shot with m_pullBoss set
        // it sinks instead.
        SetVelocityY(previous == kStateShotUp && m_pullBoss ? -2.0f : 2.25f);
        m_bubbleTimer -= m_frameDt;
        if (m_bubbleTimer <= 0.0f) {
            m_bubbleTimer = 0.1333f;
            // Placed up to 1 unit behind the direction of travel, so the bubbles form a trail.
            const qzVec3 at = GetPosition();
            SpawnBubble(qzVec3(at.x - qzRandomFloat(1.0f) * dir, at.y + qzRandomRange(-1.0f, 1.0f), at.z));
        }
        return;
    }
    // On the floor the dash ends in a new decision. In the water, a dash that followed an opening
    // or a vertical shot goes on to the matching downward one. In any other case the state stays
    // as it is and the boss sinks, no faster than 3, until it touches the floor.
    if (OnGround()) {
        SetVelocity(0.0f, Velocity().y);
        RequestState(kStateDecide);
    } else if (previous == kStateOpeningUp) {
        RequestState(kStateOpeningDown);
    } else if (previous == kStateShotUp || previous == kStateShotDown) {
        RequestState(kStateShotDown);
    }
    if (Velocity().y < -3.0f) SetVelocityY(-3.0f);
}

void TreasureOstrelBoss::EnterDefeat() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SpawnEssence();
    // The chest is let go and told of the death before the reference is cleared, because Chest()
    // returns null from then on.
    if (VortexChest* chest = Chest()) {
        chest->ReleaseOrClose();
        chest->m_bossDead = 1;
        qzEntityRef::Set(&m_chest, nullptr);
    }
    KillDiamondBubbles();
    if (m_pBubbleEmitter->m_enabled) {
        m_pBubbleEmitter->EmitBubbles(8);
        m_pBubbleEmitter->SetEnabled(false);
    }
    Play("death", -1);
    const qzVec3 at = GetPosition();
    const float camX = CamX();
    // The body is thrown towards the middle of the view while facing the other way, so it flies
    // backwards and stays on screen.
    if (camX < at.x) {
        SetVelocity(-10.0f, 22.0f);
        FaceRight();
    } else {
        SetVelocity(10.0f, 22.0f);
        FaceLeft();
    }
    m_pAnim->m_scale = m_transform.m_scale;

    // The anchor falls off, its chain from the gun to where it hung.
    qzVec3 gun = GunPoint();
    qzVec3 p, q;
    const bool anchorAlive = m_pAnchor && m_pAnchor->GetState() != TreasureAnchor::kStateDone;
    // p is where the debris starts and q is where the chain ends. The 1.5 added to p is taken off
    // again for q, so the chain ends at the anchor's own x, 2.2 below its position. Without a live
    // anchor both points sit just in front of the boss.
    if (anchorAlive) {
        p = m_pAnchor->GetPosition() + m_pAnchor->FacingVector(1.5f, -2.2f);
        q = p;
        q.x = p.x + m_pAnchor->ApplyFacing(-1.5f);
    } else {
        p = q = at + FacingVector(1.2f, 0.4f);
    }
    qzVec3 velocity = FacingVector(9.0f, 24.0f);
    // The debris is also sent towards the middle. A boss facing right, 5 right of the centre and
    // with no anchor, gives p 6.2 right of it, so a speed of 9 becomes -9.
    if (p.x < camX && velocity.x < 0.0f) velocity.x = -velocity.x;
    if (p.x > camX && velocity.x > 0.0f) velocity.x = -velocity.x;
    float angle = 0.0f;
    if (at.x <= p.x) {
        gun.x = std::fabs(gun.x);
    } else {
        gun.x = -std::fabs(gun.x);
        angle = -kPi;
    }
    // An anchor more than 4 above the boss is turned upright, moved to 0.8 in front of the boss
    // and given no speed, so it simply drops. One more than 1.6 below points the other way and
    // keeps its throw.
    if (p.y > at.y + 4.0f) {
        angle = kPi / 2.0f;
        p.x = at.x + ApplyFacing(0.8f);
        velocity = qzVec3();
        q.x = p.x;
    } else if (p.y < at.y - 1.6f) {
        angle = -kPi / 2.0f;
        p.x += ApplyFacing(0.1f);
        q.x = p.x;
    }
    auto* debris = new TreasureAnchorDebris(m_env, p, velocity, angle, IsRoundTableLook());
    Debris::SpawnBossChain(m_env, at + gun, q);
    // Must come after p and q are worked out, since it clears m_pAnchor.
    KillAnchor();
    // The debris constructor faces right, so this mirrors it for a boss facing right; it lasts
    // until the debris starts to fall and turns right again.
    if (IsFacingRight()) debris->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), debris);

    m_bubbleTimer = 0.0f;
    env->m_bossDefeated = 1;
    // From here on the body can neither be hit nor hurt anyone, while the defeat states play out.
    m_combat.m_bIgnoreHits = 1;
    m_combat.ClearAttackMask();
    m_deathFlash.Start(true);
    Sound(719);
    if (IsRoundTableLook()) {
        // An empty filter lets the debris drop through the stage in the round-table look.
        if (debris->m_pBody) debris->m_pBody->SetFilter(0, 0);
        // Out of everyone's way, but still on the floor: with no mask at all the guest fell through the stage and
        // its later fling could never land.
        if (m_pBody) m_pBody->SetFilter(0, BossRoundTable::kGuestFloorMask);
    }
}
