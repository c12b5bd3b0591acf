#include "cinema/SepiaScene.h"

#include <cmath>

#include "hud/CaptionText.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/LuanNPC.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kReaperCampaign = 2;
constexpr int32_t kChallengeMode = 3;
constexpr float kLuanBeside = -4.0f;
constexpr float kLuanDrop = -1.4f + 0.00075f;
constexpr float kLuanStep = 6.4f;
constexpr int32_t kPlayerSitState = 61;
constexpr int32_t kPlayerGiftState = 42;
constexpr uint32_t kGiftStateFlags = 0x1000u;
constexpr int32_t kCaltropsSound = 384;
constexpr int32_t kImpactState = 18;
constexpr int32_t kEndState = 31;
constexpr const char* kEndActions[] = {"buttonA", "buttonB", "buttonC", "start", "select"};
// Without the dialogue tables (a stage run alone) the talk is skipped and counts as finished.
void Talk(const char* key, bool usePrefix) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) dialogue.Start(key, usePrefix);
}
}  // namespace

SepiaScene::SepiaScene(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("SepiaScene", env, spawnPoint, qzVec3()), m_stateMachine(this) {
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_skipPrompt, false);
    m_skipPrompt.m_enabled = false;
    AddComponent(&m_sound, false);
    m_scene = SceneFor(qzWorldManager::s_currentState);
    m_isRetry = qzWorldManager::s_previousState == GAMESTATE_MENU_DEATHTALLY;
    tqWorld* world = tqWorld::TryGet();
    if (world) world->m_bMenuAllowed = false;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    switch (m_scene) {
        case 0:
            if (world) world->m_bPlayLevelMusic = false;
            slot.uDialogueFlags |= 0x10u;
            break;
        case 1: slot.uDialogueFlags |= 0x20u; break;
        case 2:
            if (world) {
                world->StopMusic();
                world->PlayMusic(652);
            }
            slot.uDialogueFlags |= 0x40u;
            PlayerUtil::FreezeAllCompanions();
            break;
        case 3:
            if (world) {
                world->StopMusic();
                world->PlayMusic(13);
            }
            break;
        default: break;
    }
    m_stateMachine.RequestState(FirstState(m_scene));
}

SepiaScene::~SepiaScene() {
    if (m_caption) {
        RemoveComponent(m_caption);
        delete m_caption;
    }
    RemoveComponent(&m_sound);
    RemoveComponent(&m_skipPrompt);
    RemoveComponent(&m_stateMachine);
}

int32_t SepiaScene::SceneFor(int32_t gameState) {
    switch (gameState) {
        case GAMESTATE_SEPIA_SHIELD:
        case GAMESTATE_CHALLENGE_SHIELDSPQ: return 1;
        case GAMESTATE_SEPIA_DEATH: return 2;
        case GAMESTATE_SEPIA_POST: return 3;
        case GAMESTATE_CHALLENGE_37: return 4;
        default: return 0;
    }
}

int32_t SepiaScene::FirstState(int32_t scene) {
    static constexpr int32_t kFirst[] = {2, 7, 12, 25, 10};
    return kFirst[scene];
}

int32_t SepiaScene::AfterCampTalk(bool caltropsBranch, bool ownsCaltrops) {
    if (caltropsBranch) return 8;
    return ownsCaltrops ? 9 : 7;
}

void SepiaScene::SaveAndExit() {
    ++m_exitCount;
    SaveManager::Get()->RequestSave(true);
    static_cast<tqEnv*>(m_env)->ExitToHub();
}

LuanNPC* SepiaScene::FindLuan() {
    m_luan = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!m_luan && child->m_objectType == OBJECTTYPE_LUAN_NPC) m_luan = static_cast<LuanNPC*>(child);
    });
    if (!m_luan) LogLevelNode(m_spawnPoint, "the sepia scene finds no LUAN_NPC");
    return m_luan;
}

void SepiaScene::PlaceLuanBeside(const qzVec3& start) {
    if (!m_luan) return;
    m_luan->SetPosition(qzVec3(start.x + kLuanBeside, start.y + m_luan->m_footOffset + kLuanDrop, start.z));
}

qzBox SepiaScene::RoomAt(const qzVec3& point) const {
    if (const qzGameCamera* camera = m_env->m_camera) return camera->GetBoundsAt(point, false);
    return qzBox();
}

bool SepiaScene::OwnsCaltrops() const {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    return (slot.uDialogueFlags & kCaltropsDialogueBit) != 0 || (slot.uSubWeaponCollected & kCaltropsWeaponBit) != 0;
}

void SepiaScene::StartCaption() {
    m_caption = CaptionText::CreateStageIntro();
    if (m_caption) AddComponent(m_caption, false);
}

bool SepiaScene::UpdateCaption(float t) {
    if (!m_caption) return false;
    if (m_stateMachine.HasStateTimeCrossed(0.5f)) m_caption->SetShown(true);
    if (!m_caption->IsFinished()) return false;
    RemoveComponent(m_caption);
    delete m_caption;
    m_caption = nullptr;
    (void)t;
    if (tqWorld* world = tqWorld::TryGet()) world->PlayLevelMusic();
    PlayerUtil::SetAllPlayersInputEnabled(true);
    return true;
}

void SepiaScene::Update(float dt) {
    if (!qzWorldManager::IsTransitioning() && m_skipPrompt.m_skipRequested && m_scene == 2) SaveAndExit();
    LevelObject::Update(dt);
}

void SepiaScene::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    tqWorld* world = tqWorld::TryGet();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    if (m_stateMachine.m_prevState < 0 && slot.uPlayerType == kReaperCampaign) {
        for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            Player* player = PlayerUtil::GetPlayerActive(i);
            if (!player) continue;
            player->m_armour = 1;
            player->ApplyArmour();
            // Given as the flashback's loadout: not an owned weapon, so nothing is checked, cleared or saved.
            if (env->m_mode != kChallengeMode) {
                player->SetSubWeapon(OwnsCaltrops() ? kCaltropsSubWeapon : 0, false, false, false);
            }
        }
    }
    const Player* first = PlayerUtil::GetPlayerActive(0);
    if (m_env->m_camera) m_roomCentre = RoomAt(m_env->m_camera->GetTarget()).m_centre;
    switch (GetState()) {
        case 2:
        case 7:
        case 10: {
            if (first) m_playerStart = first->GetPosition();
            FindLuan();
            const qzBox room = RoomAt(m_playerStart);
            const float width = GetState() == 7 ? kShieldStrip : kIntroStrip;
            qzBox strip;
            strip.FromCorners(room.GetMin(), qzVec3(room.GetMin().x + width, room.GetMax().y, room.GetMax().z));
            if (GetState() == 10) {
                strip.FromCorners(room.GetMin(), room.GetMin() + qzVec3(kShieldStrip, kShieldStrip, room.GetMax().z));
                PlayerUtil::SetAllPlayersIdle();
            }
            const qzVec3 probe = GetState() == 2 || !m_luan ? m_playerStart : m_luan->GetPosition();
            // A missing companion cannot walk in: the scene is skipped as a retry would skip it.
            const bool walk = m_luan && !m_isRetry && strip.ContainsPoint(probe);
            if (walk && GetState() != 7) {
                PlayerUtil::MoveAllPlayersBy(-kIntroStrip, 0.0f, 0.0f);
                PlayerUtil::SetAllPlayersInputEnabled(false);
                if (GetState() == 2) {
                    m_luan->SetTargetPosition(m_luan->GetPosition().x, m_luan->GetPosition().y,
                                              m_luan->GetPosition().z);
                    m_luan->SetPosition(m_luan->GetPosition() + qzVec3(-kIntroStrip, 0.0f, 0.0f));
                }
            } else if (walk) {
                m_luan->m_move = true;
                m_luan->SetPosition(m_luan->GetPosition() + qzVec3(-1.6f, 0.0f, 0.0f));
                m_luan->FaceLeft();
                m_luan->m_roam = false;
                PlayerUtil::SetAllPlayersState(kPlayerSitState);
                PlayerUtil::PlayAnimOnAllPlayers("sitting", -1, 1.0f);
            } else if (!m_luan && GetState() == 2) {
                SaveAndExit();
            } else {
                PlaceLuanBeside(m_playerStart);
                if (GetState() != 10) {
                    m_introWalkSkipped = true;
                    if (m_luan) {
                        m_luan->m_move = false;
                        if (GetState() == 7) m_luan->m_roam = true;
                    }
                    RequestState(GetState() == 2 ? 3 : 9);
                }
            }
            break;
        }
        case 3:
        case 9:
            if (world) {
                world->StopMusic();
                world->m_bPlayLevelMusic = true;
            }
            if (GetState() == 9) m_stopLuanOnInput = true;
            if (!m_introWalkSkipped && !m_isRetry) {
                StartCaption();
                if (GetState() == 9) PlayerUtil::SetAllPlayersInputEnabled(false);
            } else if (world && (GetState() == 3 || env->m_mode != kChallengeMode)) {
                world->PlayLevelMusic();
            }
            if (GetState() == 3) {
                qzSpawnManager* spawns = env->m_pSpawnManager;
                if (!spawns || !spawns->GetNamedPointPosition("endScene", m_endScene)) {
                    LogLevelNode(m_spawnPoint, "named point \"endScene\" is not in the stage");
                }
            }
            break;
        case 8:
            if (Player* player = PlayerUtil::GetPlayerActive(0)) {
                player->FaceLeft();
                player->SetSubWeapon(kCaltropsSubWeapon, false, false, false);
                slot.uSubWeaponCollected |= kCaltropsWeaponBit;
                player->m_stateFlags |= kGiftStateFlags;
                player->RequestState(kPlayerGiftState);
                if (player->InputOn()) {
                    player->SetInputEnabled(false);
                }
            }
            m_sound.Play(0, kCaltropsSound);
            break;
        case 4:
            PlayerUtil::SetAllPlayersInputEnabled(false);
            m_luanPlaced = false;
            m_restTimer = 0.0f;
            if (m_luan) {
                m_luan->m_runSpeed = 0.3f;
                m_luan->SetTargetPosition(m_roomCentre.x + 0.8f + 1.6f, m_luan->GetPosition().y, 0.0f);
                m_luan->m_roam = false;
            }
            break;
        case 5:
            PlayerUtil::TurnAllPlayersToward(m_luan);
            if (m_luan) {
                m_luan->FaceLeft();
                m_luan->m_roam = false;
            }
            break;
        case 6: env->FinishStage(0); break;
        case kImpactState: env->m_timeScale = kSlowMotion; break;
        default: break;
    }
}

void SepiaScene::UpdateRest(float dt) {
    const qzBox room = m_env->m_camera ? RoomAt(m_env->m_camera->GetTarget()) : qzBox();
    const float targetX = m_roomCentre.x + 0.8f;
    if (dt != 0.0f && !m_luanPlaced) {
        if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
        if (m_luan) {
            const float left = room.GetMin().x - 8.0f;
            if (m_luan->GetPosition().x < left) {
                m_luan->SetPosition(qzVec3(left, room.GetMin().y + 3.2f + m_luan->m_footOffset + 0.00075f, 0.0f));
                m_luan->m_stateMachine.RequestState(0);
            }
            const float right = room.GetMax().x - 19.2f;
            if (m_luan->GetPosition().x < right) m_luan->SetPosition(qzVec3(right, m_luan->GetPosition().y, 0.0f));
        }
        m_luanPlaced = true;
    }
    if (PlayerUtil::AreAllPlayersGrounded()) {
        const bool below = m_restTimer < 1.0f;
        m_restTimer += dt;
        if (below && m_restTimer >= 1.0f) {
            Talk("Luan_Intro_Rest_01", false);
            PlayerUtil::TurnAllPlayersToward(m_luan);
        }
    }
    bool arrived = true;
    if (m_luan) {
        const qzVec3 at = m_luan->GetPosition();
        arrived = std::fabs(at.x - targetX) < 0.3f;
        if (at.x < targetX) m_luan->m_velocity.x = 0.0f;
        if (!arrived && m_luan->m_grounded) m_luan->SetTargetPosition(targetX, at.y, 0.0f);
    }
    if (PlayerUtil::WalkAllPlayersTo(m_endScene.x) && arrived && PlayerUtil::AreAllPlayersGrounded() &&
        DialogueManager::Get().IsFinished() && m_restTimer >= 1.0f) {
        RequestState(5);
    }
}

void SepiaScene::UpdateCampDialogue(float t) {
    if (m_stateMachine.HasStateTimeCrossed(2.0f)) Talk("Luan_Shield_Camp_01", false);
    if (t <= 2.0f || !DialogueManager::Get().IsFinished()) return;
    DialogueManager& dialogue = DialogueManager::Get();
    const bool branch = dialogue.HasTrigger("caltrops");
    if (branch) dialogue.ClearTrigger();
    const int32_t next = AfterCampTalk(branch, OwnsCaltrops());
    if (next != 7) {
        RequestState(next);
    } else {
        Talk(kMissedCaltrops, false);
        if (m_luan) m_luan->FaceRight();
        PlayerUtil::PlayAnimOnAllPlayers("sittingIntro", 1, 1.0f);
    }
}

void SepiaScene::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (GetState()) {
        case 2:
            if (m_stateMachine.HasStateTimeCrossed(1.8f)) Talk("Luan_Intro_01", false);
            if (m_stateMachine.HasStateTimeCrossed(3.0f) && m_luan) m_luan->FaceLeft();
            if (t > 3.0f && PlayerUtil::WalkAllPlayersTo(m_playerStart.x) && DialogueManager::Get().IsFinished()) {
                if (m_luan) m_luan->FaceRight();
                PlayerUtil::ClearAllPlayersForcedInput();
                PlayerUtil::FaceAllPlayersRight();
                RequestState(3);
            }
            break;
        case 3:
            if (UpdateCaption(t) && m_luan) {
                const qzVec3 at = m_luan->GetPosition() + qzVec3(kLuanStep, kLuanStep, kLuanStep);
                m_luan->SetTargetPosition(at.x, at.y, at.z);
            }
            if (!m_caption && m_luan && m_luan->m_move && PlayerUtil::IsAnyPlayerPressingAnything() &&
                PlayerUtil::FindPlayerRightOfX(m_luan->GetPosition().x)) {
                m_luan->m_move = false;
            }
            if (m_env->m_camera && RoomAt(m_env->m_camera->GetTarget()).ContainsPoint(m_endScene)) RequestState(4);
            break;
        case 4: UpdateRest(m_stateMachine.m_lastDt); break;
        case 5:
            if (m_stateMachine.HasStateTimeCrossed(0.25f)) {
                PlayerUtil::SetAllPlayersState(kPlayerSitState);
                PlayerUtil::PlayAnimOnAllPlayers("sittingIntro", 1, 1.0f);
            }
            if (m_stateMachine.HasStateTimeCrossed(2.0f)) Talk("Luan_Intro_Camp_01", false);
            if (t > 2.0f && DialogueManager::Get().IsFinished()) RequestState(6);
            break;
        case 6:
            if (m_stateMachine.HasStateTimeCrossed(1.5f) && m_exitCount == 0) SaveAndExit();
            break;
        case 10:
            if (t > 2.2f && PlayerUtil::WalkAllPlayersTo(m_playerStart.x)) {
                PlayerUtil::ClearAllPlayersForcedInput();
                PlayerUtil::FaceAllPlayersRight();
                RequestState(11);
            }
            break;
        case 7: UpdateCampDialogue(t); break;
        case 8:
            if (t >= 1.75f) RequestState(9);
            break;
        case 9:
            if (UpdateCaption(t)) {
                PlayerUtil::SetAllPlayersIdle();
                if (m_luan) {
                    m_luan->m_roam = true;
                    const qzVec3 at = m_luan->GetPosition() + qzVec3(kLuanStep, kLuanStep, kLuanStep);
                    m_luan->SetTargetPosition(at.x, at.y, at.z);
                }
            }
            if (!m_caption && m_stopLuanOnInput && m_luan && m_luan->m_move &&
                PlayerUtil::IsAnyPlayerPressingAnything()) {
                m_luan->m_move = false;
                m_stopLuanOnInput = false;
            }
            break;
        case kImpactState:
            // Measured in scaled time, so the slow motion lasts the same real time at any frame rate.
            if (env->m_timeScale != 1.0f && t > kSlowMotionRealTime * env->m_timeScale) env->m_timeScale = 1.0f;
            break;
        case kEndState: {
            if (t <= kTheEndWait || m_splashRequested) break;
            qzInput* input = qzInput::GetIfExists();
            const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
            bool held = false;
            for (const char* action : kEndActions) held = held || (controller && controller->GetActionHeldByName(action) != 0.0f);
            if (!held) break;
            m_splashRequested = true;
            qzWorldManager::RequestState(kSplashOutType, GAMESTATE_MENU_SPLASH, 2, -1.0f, 2.0f, 1.0f);
            break;
        }
        default: break;
    }
}

void SepiaScene::OnStateExit() {
    if (GetState() != 10) return;
    if (tqWorld* world = tqWorld::TryGet()) world->PlayLevelMusic();
    PlayerUtil::SetAllPlayersInputEnabled(true);
}
