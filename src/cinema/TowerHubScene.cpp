/*
 * Runs the tower hub's scripted scenes on one state machine: OnStateEnter does a state's one-off
 * work, OnStateUpdate watches times, dialogue and players and requests the next state. The
 * constructor picks the first state; the arrival then runs 2, 3, 4, 5 and the fall runs 6, and
 * both end in state 1. States 1 and 2 also drive the comet. The comet and the fall figure are
 * entities that can go before the scene does, so their entity refs are tested before the raw
 * component pointers are used.
 */
#include "cinema/TowerHubScene.h"

#include <cstring>

#include "bosses/EnchantressActor.h"
#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzActorComponent.h"
#include "qzActorEntity.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzSoundManager.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kFirstState = 1;
constexpr int32_t kIntroState = 2;
constexpr int32_t kFallState = 6;
// The order matters: a player in the second state gets the sepia comet.
constexpr int32_t kPlayerIdleStates[] = {103, 104};
constexpr int32_t kPlayerWakeState = 105;
constexpr int32_t kPlayerSurpriseState = 39;
constexpr int32_t kEnchantressShatter = 6;
constexpr int32_t kExclamationKind = 11;
constexpr float kFallGravity = -96.0f;
constexpr float kCometSpeed = 32.0f;
// Counted from the comet's start, 8.0 to the right of enchantress_spawn, so the target lies 9.6 to
// its left.
constexpr float kCometTravel = -17.6f;
constexpr float kFlickerEnd = 0.5f;
constexpr float kFigureSpeed = 8.0f;
constexpr const char* kKestrinBank = "NPCs/darkKestrinActor.anb";
constexpr const char* kTeleport = "teleport";
constexpr uint8_t kAfterImageCopies = 3;
constexpr float kFigureWalk = 12.8f;
constexpr float kPlayersDrop = -4.79925f;
constexpr uint32_t kKestrinDialogueBit = 0x2000u;
constexpr uint32_t kAllBossesDialogueBit = 0x80000u;
constexpr uint32_t kStageBits = 0x1FEu;

// Each pass clears the lowest set bit: 0b1010 becomes 0b1000, then 0, which counts 2.
int32_t CountBits(uint32_t v) {
    int32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
}  // namespace

TowerHubScene::TowerHubScene(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("TowerHubScene", env, spawnPoint, qzVec3()), m_stateMachine(this) {
    m_cullMode = 0;
    // Both components are members of this object, so they are added without ownership and the
    // destructor takes them out again.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_fallTween.Init(qzTween::kLinear, 1.0f);
    m_fallTween.m_t = 1.0f;

    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    // Both sides computed the same way, so the exact comparison holds for the locket's own point.
    const qzVec3 locket = NamedPoint("locket_start") + qzVec3(-0.6f, kLocketRespawnLift, 0.0f);
    const bool atLocket = respawn.m_x == locket.x && respawn.m_y == locket.y && respawn.m_z == locket.z;
    const uint32_t flags = SaveManager::Get()->GetActiveRecord().uProgressFlags;
    const int32_t previous = qzWorldManager::s_previousState;
    // Asked without the locket, so the flag tells whether the introduction is due even when the
    // next line picks the fall.
    m_playIntro = FirstState(flags, previous, g_debugSceneIndex, false) == kIntroState;
    m_stateMachine.RequestState(FirstState(flags, previous, g_debugSceneIndex, atLocket));
    PlayerUtil::SetAllPlayersDropMoneyOnDeath(0);
}

TowerHubScene::~TowerHubScene() {
    // Members are destroyed before the base class, so the base must let go of them here.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// The console's request overrides both other conditions: with the bit already saved, arriving from
// the plains gives false, but 102 still gives true.
bool TowerHubScene::IntroDue(uint32_t progressFlags, int32_t previousState, int32_t cutscene) {
    return ((progressFlags & kIntroBit) == 0 && previousState == GAMESTATE_PLAINS) || cutscene == kCutsceneIntro;
}

int32_t TowerHubScene::FirstState(uint32_t progressFlags, int32_t previousState, int32_t cutscene, bool atLocket) {
    int32_t state = IntroDue(progressFlags, previousState, cutscene) ? kIntroState : kFirstState;
    // Tested last so that it overwrites the introduction; the locket's point alone is not enough,
    // the player must come from the death tally.
    if (previousState == GAMESTATE_MENU_DEATHTALLY && atLocket) state = kFallState;
    return state;
}

// A missing point is logged and yields a default vector, so callers carry on and add their offsets
// to that.
qzVec3 TowerHubScene::NamedPoint(const char* name) const {
    qzVec3 at;
    qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (!spawns || !spawns->GetNamedPointPosition(name, at)) {
        LogLevelNode(m_spawnPoint, "named point \"%s\" is not in the stage", name);
        return qzVec3();
    }
    return at;
}

void TowerHubScene::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(intensity, duration);
}

// Has to be called on every update of a state that flickers: it passes true for the first half
// second and false afterwards, which is what ends the flicker.
void TowerHubScene::Flicker(float t) { LightningArea::FlickerFirst(t < kFlickerEnd); }

// The loop looks for a player who has idled long enough to start the comet; the part after it
// moves a living comet through its sequences. m_cometMade is not cleared here, so a scene makes
// one comet at most, whoever idles.
void TowerHubScene::UpdateComet() {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        const int32_t state = player->GetState();
        if (state != kPlayerIdleStates[0] && state != kPlayerIdleStates[1]) continue;
        if (player->m_stateMachine.HasStateTimeCrossed(kCometTime) && !m_cometMade) {
            m_cometMade = true;
            m_cometSepia = state == kPlayerIdleStates[1];
            const qzVec3 at = NamedPoint("enchantress_spawn") + qzVec3(8.0f, 1.8f, 0.0f);
            m_comet = SpawnActorEntity(m_env, at.x, at.y, at.z, kCometBank);
            m_comet->Play(m_cometSepia ? "introSepia" : "intro", 1);
            m_comet->m_speed = kCometSpeed;
            m_comet->m_ownerEntity->FaceLeft();
            m_comet->m_ownerEntity->m_cullMode = 3;
            m_comet->MoveTo(at.x + kCometTravel, at.y, at.z);
            qzEntityRef::Set(&m_cometRef, m_comet->m_ownerEntity);
            m_cometPhase = 0;
        }
        // Apart from the comet's test on purpose of timing: it comes 1.25 s later in the same
        // idle, so a player who moves in between sees the comet without the achievement.
        if (player->m_stateMachine.HasStateTimeCrossed(kAchievementTime)) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
                queue->UnlockAchievement(kCometAchievement, 0.0f);
            }
        }
    }
    qzEntity* comet = m_cometRef.Get();
    if (!comet || !m_comet || m_comet->m_anim->IsPlaying()) return;
    // Reached only when a sequence has run out; the phase names the one that ended. After the
    // intro comes one idle, then the outro with the speed scale at zero, then the entity is
    // flagged dead.
    switch (m_cometPhase) {
        case 0: m_comet->Play(m_cometSepia ? "idleSepia" : "idle", 1); break;
        case 1:
            m_comet->m_speedScale = 0.0f;
            m_comet->Play(m_cometSepia ? "outroSepia" : "outro", 1);
            break;
        default: comet->m_flags |= kEntityFlag_Dead; break;
    }
    ++m_cometPhase;
}

void TowerHubScene::OnStateEnter() {
    tqWorld* world = tqWorld::TryGet();
    switch (GetState()) {
        case 3:
            Shake(8.0f, 1.5f);
            m_sound.Play(0, kArrivalSound);
            if (world) world->StopMusic();
            break;
        case 4: DialogueManager::Get().Start(kIntroDialogue, false); break;
        case 5:
            Shake(5.0f, 0.4f);
            if (m_enchantress) m_enchantress->RequestState(kEnchantressShatter);
            m_sound.Play(0, kArrivalSound);
            break;
        case kFallState: {
            const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
            // The mask covers bits 1 to 8, so a count of 8 means that all of them are set.
            const bool allStages = CountBits(slot.uProgressFlags & kStageBits) >= 8;
            // Kestrin appears once his dialogue bit is set, until all stages and the all-bosses
            // bit are both there. Dialogue flags 0x82000 with progress 0x0FE (seven stages) still
            // give Kestrin; with 0x1FE they give the acolyte.
            m_fallKestrin = (slot.uDialogueFlags & kKestrinDialogueBit) != 0 &&
                            !(allStages && (slot.uDialogueFlags & kAllBossesDialogueBit) != 0);
            DialogueManager::Get().Start(m_fallKestrin ? "towerFall_02" : "towerFall_01", false);
            m_fallStarted = false;
            const qzVec3 at = NamedPoint("tower_fall");
            m_fallActor = SpawnActorEntity(m_env, at.x, at.y, at.z,
                                           m_fallKestrin ? kKestrinBank : "NPCs/darkAcolyte.anb");
            m_fallActor->Play("idle", -1);
            m_fallActor->m_ownerEntity->FaceLeft();
            m_fallActor->m_ownerEntity->m_cullMode = 3;
            qzEntityRef::Set(&m_fallActorRef, m_fallActor->m_ownerEntity);
            m_fallAfterImage = nullptr;
            if (m_fallKestrin) {
                // Stays disabled while the figure stands talking; OnStateUpdate enables it when
                // the teleport starts.
                m_fallAfterImage = new AfterImage(m_fallActor->m_anim, kKestrinBank, kTeleport);
                m_fallAfterImage->Enable(false);
                m_fallActor->m_ownerEntity->AddComponent(m_fallAfterImage, true);
            }
            PlayerUtil::SetAllPlayersIdle();
            PlayerUtil::MoveAllPlayersBy(0.0f, kPlayersDrop, 0.0f);
            // Input comes back in OnStateUpdate, when the dialogue is over and the figure sets
            // off.
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::FaceAllPlayersRight();
            break;
        }
        default: break;
    }
}

void TowerHubScene::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case 1: UpdateComet(); break;
        case 2:
            UpdateComet();
            // Tried again on each update until the registry has a first area, then latched so that
            // it is done once.
            if (!m_lightningOff && LightningArea::HasRegistry()) {
                if (LightningArea* area = LightningArea::GetSingleton().GetFirst()) {
                    area->SetFlash(false);
                    area->m_bForceFlicker = false;
                    m_lightningOff = true;
                }
            }
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                const Player* player = PlayerUtil::GetPlayerActive(i);
                if (!player || player->GetState() != kPlayerWakeState) continue;
                // Both times are those of the player's waking state, not of the scene. Input goes
                // off here and stays off through the arrival until state 5 ends.
                if (player->m_stateMachine.HasStateTimeCrossed(1.0f)) PlayerUtil::SetAllPlayersInputEnabled(false);
                if (player->m_stateMachine.HasStateTimeCrossed(3.0f)) RequestState(3);
            }
            break;
        case 3:
            Flicker(t);
            // The null test makes this happen once. It stands before the 1.75 s test, so a long
            // frame that passes both times still creates her before state 4 is requested.
            if (t > 0.2f && !m_enchantress) {
                Shake(40.0f, 0.4f);
                m_enchantress = new EnchantressActor(m_env, NamedPoint("enchantress_spawn"));
                if (const Player* first = PlayerUtil::GetPlayerActive(0)) {
                    m_enchantress->FaceTowardX(first->GetPosition().x);
                }
                qzEntity::AddChild(this, m_enchantress);
            }
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) {
                for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                    Player* player = PlayerUtil::GetPlayerActive(i);
                    if (!player) continue;
                    m_sound.Play(0, kSurpriseSound);
                    if (AnimEffect* mark = AnimEffect::AnimEffectOfKind(m_env, player->GetPosition() + qzVec3(0.0f, 2.4f, 0.0f),
                                                                         kExclamationKind)) {
                        qzEntity::AddChild(m_env->GetRootEntity(), mark);
                    }
                    player->m_gravity = kFallGravity;
                    if (qzPhysicsCharacter* body = player->GetBody()) {
                        // Copied from the body first so that only the vertical part changes.
                        qzVec3 acceleration = body->m_gravity;
                        acceleration.y = kFallGravity;
                        body->SetAcceleration(acceleration);
                    }
                    player->RequestState(kPlayerSurpriseState);
                }
            }
            if (t > 1.75f) RequestState(4);
            break;
        case 4:
            if (DialogueManager::Get().IsFinished()) RequestState(5);
            break;
        case 5:
            Flicker(t);
            // Comes before the end test, so she is removed even if one long frame passes both
            // times. The pointer is cleared with the flag because the entity is no longer the
            // scene's to use.
            if (m_stateMachine.HasStateTimeCrossed(0.8f)) {
                Shake(10.0f, 0.4f);
                if (m_enchantress) m_enchantress->m_flags |= kEntityFlag_Dead;
                m_enchantress = nullptr;
            }
            if (t > 1.5f) {
                // The bit must be set before the save is requested, or the introduction would be
                // due again on the next arrival from the plains.
                SaveManager::Get()->GetActiveRecord().uProgressFlags |= kIntroBit;
                SaveManager::Get()->RequestSave(true);
                PlayerUtil::SetAllPlayersInputEnabled(true);
                if (tqWorld* world = tqWorld::TryGet()) {
                    world->StopMusic();
                    world->PlayMusic(kHubMusic);
                }
                m_playIntro = false;
                RequestState(kFirstState);
            }
            break;
        case kFallState: {
            qzEntity* figure = m_fallActorRef.Get();
            // Splits the state in two: waiting for the dialogue, then the figure's exit. The start
            // is done in one update and the movement follows from the next.
            if (!m_fallStarted) {
                if (!DialogueManager::Get().IsFinished() || !figure) break;
                m_fallStarted = true;
                m_fallStart = figure->GetPosition();
                m_fallActor->Play("walk", -1);
                if (m_fallKestrin) {
                    figure->FaceRight();
                    m_fallActor->Play(kTeleport, -1);
                    if (m_fallAfterImage) {
                        m_fallAfterImage->SetSequence(kTeleport);
                        m_fallAfterImage->m_copyCount = kAfterImageCopies;
                        m_fallAfterImage->Enable(true);
                    }
                    // Runs from 0 to 1, a share of the way rather than a distance; the acolyte
                    // uses MoveTo instead and leaves the tween alone.
                    m_fallTween.Init(6, 2.5f);
                    m_fallTween.m_start = 0.0f;
                    m_fallTween.m_change = 1.0f;
                } else {
                    // The walk takes its velocity from the speed when it starts.
                    m_fallActor->m_speed = kFigureSpeed;
                    m_fallActor->MoveTo(m_fallStart.x + kFigureWalk, m_fallStart.y, m_fallStart.z);
                }
                m_fallActor->m_speed = kFigureSpeed;
                PlayerUtil::SetAllPlayersInputEnabled(true);
                for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
                    Player* player = PlayerUtil::GetPlayer(i);
                    if (player && player->m_playerType == PLAYERTYPE_VOROZER) player->m_restoreLevelMusic = 1;
                }
                break;
            }
            // The figure's disappearance is what ends the fall; no timer does.
            if (!figure) {
                m_fallAfterImage = nullptr;  // went with the figure
                RequestState(kFirstState);
                break;
            }
            if (m_fallKestrin) {
                m_fallTween.Advance(m_stateMachine.m_lastDt);
                // Set from the stored start rather than added to the current position, so steps do
                // not pile up: a value of 0.25 puts the figure 3.2 to the right.
                figure->SetPosition(m_fallStart + qzVec3(kFigureWalk * m_fallTween.m_value, 0.0f, 0.0f));
            }
            break;
        }
        default: break;
    }
}
