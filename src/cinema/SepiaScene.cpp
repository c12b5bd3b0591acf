/*
 * Runs the sepia flashback scenes as one state machine, with the scene number taken from the
 * current game state and mapped to a first state. States 2 to 6 are the intro, 7 to 9 the shield
 * camp, 10 and 11 the challenge walk-in, 12 to 24 the death scene and 25 to 31 the ending. Enter
 * functions set up actors, sounds and paths; update functions wait on state time, dialogue,
 * animations or paths and request the next state. Luan and other actors may be missing, so their
 * pointers are tested and waits on them count as done.
 */
#include "cinema/SepiaScene.h"

#include <cmath>

#include "bosses/EnchantressActor.h"
#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "objects/LightningArea.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

#include "hud/CaptionText.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/LuanNPC.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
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
constexpr int32_t kMusicScene = 2;
constexpr uint32_t kSepiaSceneWhite = 0xFFFFFFFFu;
constexpr int32_t kMaxNpcs = 30;
// qzTween curve numbers.
constexpr uint32_t kQuadIn = 0, kQuadOut = 1, kQuadInOut = 2, kCubicOut = 5, kCubicInOut = 6, kLinear = 40;
// Without the dialogue tables (a stage run alone) the talk is skipped and counts as finished.
void Talk(const char* key, bool usePrefix) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(key, usePrefix);
}
}  // namespace

SepiaScene::SepiaScene(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("SepiaScene", env, spawnPoint, qzVec3()), m_stateMachine(this) {
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_skipPrompt, false);
    m_skipPrompt.m_enabled = false;
    AddComponent(&m_sound, false);
    // Set before anything below, since the switch, the first state and the destructor all depend
    // on the scene number.
    m_scene = SceneFor(qzWorldManager::s_currentState);
    // Arriving from the death tally means the stage is being retried: the walk-in and the stage
    // caption are then left out.
    m_isRetry = qzWorldManager::s_previousState == GAMESTATE_MENU_DEATHTALLY;
    // No leech orbs while the flashback runs.
    if (SessionManager* session = SessionManager::GetIfExists()) session->m_sceneFlag = 0;
    tqWorld* world = tqWorld::TryGet();
    if (world) world->m_bMenuAllowed = false;
    LuanNPC::SeparateGround(m_env);
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    switch (m_scene) {
        case 0:
            // The intro holds the level music back; entering state 3 sets the flag again.
            if (world) world->m_bPlayLevelMusic = false;
            // The dialogue bits for scenes 0, 1 and 2 are set as the scene starts, not when it
            // ends; SaveAndExit later requests a save.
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
            // Both sprites are made hidden and shown later by the death states: the scythe when it
            // is thrown, the locket on impact.
            m_locket = MakeSprite(kLocketBank, "locketIdle", -1, -1.9f, false);
            m_scythe = MakeSprite(kScytheBank, "scytheLargeSpin", -1, -2.9f, false);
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
    if (SessionManager* session = SessionManager::GetIfExists()) session->m_sceneFlag = 1;
    // A scene index of 2 is valid only when at least three sound scenes exist, so the count is
    // checked first.
    if (m_scene == 3 && qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        qzSoundManager::Get().GetScene(kMusicScene)->StopAll(true);
    }
    // Still set only if the scene ends while the caption is up; UpdateCaption deletes it and
    // clears the pointer once it finishes.
    if (m_caption) {
        RemoveComponent(m_caption);
        delete m_caption;
    }
    // These three are members, destroyed before the base class, so they are taken off the
    // component list while they still exist.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_skipPrompt);
    RemoveComponent(&m_stateMachine);
}

// Any state not listed plays the intro, so the result is always 0 to 4. FirstState relies on that
// range.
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
    // Indexed by scene without a check: scene 0 starts at state 2, 1 at 7, 2 at 12, 3 at 25 and 4
    // at 10. A new scene needs an entry here.
    static constexpr int32_t kFirst[] = {2, 7, 12, 25, 10};
    return kFirst[scene];
}

// The dialogue branch comes first and leads to the gift in state 8, even for a player who already
// owns caltrops. Without it an owner goes on to state 9. The answer 7 is the current state and
// tells UpdateCampDialogue to stay and talk again.
int32_t SepiaScene::AfterCampTalk(bool caltropsBranch, bool ownsCaltrops) {
    if (caltropsBranch) return 8;
    return ownsCaltrops ? 9 : 7;
}

void SepiaScene::SaveAndExit() {
    // States 6 and 24 test this counter so that they do not request the exit twice.
    ++m_exitCount;
    SaveManager::Get()->RequestSave(true);
    static_cast<tqEnv*>(m_env)->ExitToHub();
}

// Keeps the first matching child as a raw pointer and also in an entity reference. Update checks
// the reference and clears the raw pointer when the entity is gone. When no child matches, both
// are null.
LuanNPC* SepiaScene::FindLuan() {
    m_luan = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!m_luan && child->m_objectType == OBJECTTYPE_LUAN_NPC) m_luan = static_cast<LuanNPC*>(child);
    });
    if (!m_luan) LogLevelNode(m_spawnPoint, "the sepia scene finds no LUAN_NPC");
    qzEntityRef::Set(&m_luanRef, m_luan);
    return m_luan;
}

// Stands him 4 units left of the given point, with his foot offset added so that the height
// follows from his feet.
void SepiaScene::PlaceLuanBeside(const qzVec3& start) {
    if (!m_luan) return;
    m_luan->SetPosition(qzVec3(start.x + kLuanBeside, start.y + m_luan->m_footOffset + kLuanDrop, start.z));
}

qzBox SepiaScene::RoomAt(const qzVec3& point) const {
    if (const qzGameCamera* camera = m_env->m_camera) return camera->GetBoundsAt(point, false);
    return qzBox();
}

// Either record is enough: the dialogue bit or the collected weapon bit. State 8 sets the weapon
// bit, so the answer is true after the gift.
bool SepiaScene::OwnsCaltrops() const {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    return (slot.uDialogueFlags & kCaltropsDialogueBit) != 0 || (slot.uSubWeaponCollected & kCaltropsWeaponBit) != 0;
}

void SepiaScene::StartCaption() {
    m_caption = CaptionText::CreateStageIntro();
    if (m_caption) AddComponent(m_caption, false);
}

// Returns true once, on the update in which the caption finishes, and callers use that as an
// event. The same update deletes the caption, starts the level music and gives the players their
// input back.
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
    // A companion that fell out of the level and was culled is gone: the scene goes on without it.
    if (!m_luanRef.Get()) m_luan = nullptr;
    // The prompt is enabled on entry to state 12, and a skip counts only in the death scene and
    // outside a transition.
    if (!qzWorldManager::IsTransitioning() && m_skipPrompt.m_skipRequested && m_scene == 2) SaveAndExit();
    LevelObject::Update(dt);
}

void SepiaScene::OnStateEnter() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    tqWorld* world = tqWorld::TryGet();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // A negative previous state marks the first entry, so the reaper's flashback loadout is given
    // once and not at each state change.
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
            player->m_relicsLocked = 1;
        }
    }
    const Player* first = PlayerUtil::GetPlayerActive(0);
    // Refreshed on each state entry for the room the camera is looking at. Later states place Luan
    // and the enchantress from it; without a camera it keeps its earlier value.
    if (m_env->m_camera) m_roomCentre = RoomAt(m_env->m_camera->GetTarget()).m_centre;
    switch (GetState()) {
        // These three are the opening states. The walk-in plays only if the probed character
        // stands in a strip at the left of the room, so a start elsewhere goes straight to the
        // part after it.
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
                // State 10 replaces the full-height strip with a box of kShieldStrip by
                // kShieldStrip in the room's minimum corner.
                strip.FromCorners(room.GetMin(), room.GetMin() + qzVec3(kShieldStrip, kShieldStrip, room.GetMax().z));
                PlayerUtil::SetAllPlayersIdle();
            }
            // The intro probes the player, the other two probe Luan. The fallback to the player
            // keeps a missing Luan from being dereferenced.
            const qzVec3 probe = GetState() == 2 || !m_luan ? m_playerStart : m_luan->GetPosition();
            // A missing companion cannot walk in: the scene is skipped as a retry would skip it.
            const bool walk = m_luan && !m_isRetry && strip.ContainsPoint(probe);
            if (walk && GetState() != 7) {
                // The players are moved left by the strip's width with their input off; the
                // updates of states 2 and 10 walk them back to m_playerStart.
                PlayerUtil::MoveAllPlayersBy(-kIntroStrip, 0.0f, 0.0f);
                PlayerUtil::SetAllPlayersInputEnabled(false);
                if (GetState() == 2) {
                    // His target is set to where he stands before he is moved left, so he walks
                    // back to his starting place. In the other order the target would be the
                    // shifted position.
                    m_luan->SetTargetPosition(m_luan->GetPosition().x, m_luan->GetPosition().y,
                                              m_luan->GetPosition().z);
                    m_luan->SetPosition(m_luan->GetPosition() + qzVec3(-kIntroStrip, 0.0f, 0.0f));
                }
            } else if (walk) {
                // The shield camp has no walk-in: the players sit down at once and Luan starts 1.6
                // further left, facing left.
                m_luan->m_move = true;
                m_luan->SetPosition(m_luan->GetPosition() + qzVec3(-1.6f, 0.0f, 0.0f));
                m_luan->FaceLeft();
                m_luan->m_roam = false;
                PlayerUtil::SetAllPlayersState(kPlayerSitState);
                PlayerUtil::PlayAnimOnAllPlayers("sitting", -1, 1.0f);
            } else if (!m_luan && GetState() == 2) {
                SaveAndExit();
            } else {
                // The walk is skipped. States 2 and 7 go on to 3 and 9, and the flag set here
                // makes those start without a caption. State 10 stays and finishes through its own
                // update.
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
                // Stops the current track and lifts the constructor's hold. The level music then
                // starts either when the caption ends or, without a caption, further down.
                world->StopMusic();
                world->m_bPlayLevelMusic = true;
            }
            if (GetState() == 9) m_stopLuanOnInput = true;
            if (!m_introWalkSkipped && !m_isRetry) {
                StartCaption();
                // Input stays off while the caption is up; UpdateCaption turns it back on.
                if (GetState() == 9) PlayerUtil::SetAllPlayersInputEnabled(false);
            } else if (world && (GetState() == 3 || env->m_mode != kChallengeMode)) {
                world->PlayLevelMusic();
            }
            if (GetState() == 3) {
                qzSpawnManager* spawns = env->m_pSpawnManager;
                // The point serves twice: state 3 moves on when the camera's room contains it, and
                // state 4 walks the players to its x.
                if (!spawns || !spawns->GetNamedPointPosition("endScene", m_endScene)) {
                    LogLevelNode(m_spawnPoint, "named point \"endScene\" is not in the stage");
                }
            }
            break;
        // Gives the caltrops to the first player and records them in the save record. Input goes
        // off for the gift animation, and the update moves on to state 9 after 1.75 s.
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
            // Resets what UpdateRest keeps between updates: its one-time placement of Luan and the
            // count of time spent grounded.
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
        // Finishes the stage now; the update saves and leaves 1.5 s later.
        case 6: env->FinishStage(0); break;
        case kImpactState:
            env->m_timeScale = kSlowMotion;
            EnterDeathState(kImpactState);
            break;
        default:
            // The remaining states go to the death or ending functions by number. Impact and the
            // end state also pass through them, but have cases of their own in one or both
            // callbacks for extra work.
            if (GetState() >= 12 && GetState() <= 24) EnterDeathState(GetState());
            else if (GetState() >= 25 && GetState() <= kEndState) EnterEndingState(GetState());
            break;
    }
}

// Brings everyone to the resting place. State 5 follows when the players have reached the end
// point, Luan is within 0.3 of his target, all players are grounded, the talk is over and at least
// one second has been spent on the ground.
void SepiaScene::UpdateRest(float dt) {
    const qzBox room = m_env->m_camera ? RoomAt(m_env->m_camera->GetTarget()) : qzBox();
    const float targetX = m_roomCentre.x + 0.8f;
    // Done once, on the first update with a non-zero time step. It pulls Luan up to the room if he
    // lagged far behind, then to no further left than 19.2 from its right edge.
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
        // Remembers the value before the step, so the talk starts only in the update that crosses
        // one second, for example from 0.99 to 1.006. The timer runs only while all players are
        // grounded.
        const bool below = m_restTimer < 1.0f;
        m_restTimer += dt;
        if (below && m_restTimer >= 1.0f) {
            Talk("Luan_Intro_Rest_01", false);
            PlayerUtil::TurnAllPlayersToward(m_luan);
        }
    }
    // Stays true without Luan, so a missing companion does not hold up the scene.
    bool arrived = true;
    if (m_luan) {
        const qzVec3 at = m_luan->GetPosition();
        arrived = std::fabs(at.x - targetX) < 0.3f;
        if (at.x < targetX) m_luan->SetVelocityX(0.0f);
        if (!arrived && m_luan->IsGrounded()) m_luan->SetTargetPosition(targetX, at.y, 0.0f);
    }
    // The walk is the first operand on purpose of effect: it has to be called on each update to
    // keep the players moving, and a false test placed before it would stop them.
    if (PlayerUtil::WalkAllPlayersTo(m_endScene.x) && arrived && PlayerUtil::AreAllPlayersGrounded() &&
        DialogueManager::Get().IsFinished() && m_restTimer >= 1.0f) {
        RequestState(5);
    }
}

void SepiaScene::UpdateCampDialogue(float t) {
    if (m_stateMachine.HasStateTimeCrossed(2.0f)) Talk("Luan_Shield_Camp_01", false);
    // Before the talk starts the dialogue can already count as finished, so the time has to be
    // checked as well.
    if (t <= 2.0f || !DialogueManager::Get().IsFinished()) return;
    DialogueManager& dialogue = DialogueManager::Get();
    const bool branch = dialogue.HasTrigger("caltrops");
    // Cleared once read, so the branch is not taken again by a later check.
    if (branch) dialogue.ClearTrigger();
    const int32_t next = AfterCampTalk(branch, OwnsCaltrops());
    if (next != 7) {
        RequestState(next);
    } else {
        // Stays in state 7 with another talk. When that ends the test runs again: a trigger set by
        // then leads to the gift, otherwise this talk repeats.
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
            // From 3 s the walk is called on each update, and the dialogue is tested only once the
            // players have arrived.
            if (t > 3.0f && PlayerUtil::WalkAllPlayersTo(m_playerStart.x) && DialogueManager::Get().IsFinished()) {
                if (m_luan) m_luan->FaceRight();
                // Cleared before the state changes, so the scripted walk does not carry on into
                // play.
                PlayerUtil::ClearAllPlayersForcedInput();
                PlayerUtil::FaceAllPlayersRight();
                RequestState(3);
            }
            break;
        case 3:
            // True in the single update in which the caption ends, so Luan gets one new target,
            // 6.4 further along each axis.
            if (UpdateCaption(t) && m_luan) {
                const qzVec3 at = m_luan->GetPosition() + qzVec3(kLuanStep, kLuanStep, kLuanStep);
                m_luan->SetTargetPosition(at.x, at.y, at.z);
            }
            // Luan goes on until a player presses something while a player is to the right of him.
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
                if (tqWorld* world = tqWorld::TryGet()) {
                    // Cancels the pending transition and sets the hold before the exit of state 10
                    // starts the level music and returns input.
                    world->CancelPendingTransition();
                    world->m_holdOnTransition = true;
                }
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
            // The flag makes this a single stop per entry to state 9: the first input after the
            // caption halts Luan, and later input leaves him alone.
            if (!m_caption && m_stopLuanOnInput && m_luan && m_luan->m_move &&
                PlayerUtil::IsAnyPlayerPressingAnything()) {
                m_luan->m_move = false;
                m_stopLuanOnInput = false;
            }
            break;
        case kImpactState:
            // Measured in scaled time, so the slow motion lasts the same real time at any frame rate.
            if (env->m_timeScale != 1.0f && t > kSlowMotionRealTime * env->m_timeScale) env->m_timeScale = 1.0f;
            UpdateDeathState(kImpactState, t, m_stateMachine.m_lastDt);
            break;
        case kEndState: {
            UpdateEndingState(kEndState, t);
            // The closing screen ignores input until kTheEndWait has passed. The flag keeps a
            // button that stays held from requesting the splash menu again.
            if (t <= kTheEndWait || m_splashRequested) break;
            qzInput* input = qzInput::GetIfExists();
            // Without an input system or a first controller nothing counts as held, and the screen
            // stays up.
            const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
            bool held = false;
            for (const char* action : kEndActions) held = held || (controller && controller->GetActionHeldByName(action) != 0.0f);
            if (!held) break;
            m_splashRequested = true;
            // The freeze is lifted only when no other state change is already pending.
            if (!qzWorldManager::IsStatePending()) {
                if (tqWorld* world = tqWorld::TryGet()) world->m_bTransitionFreeze = false;
            }
            qzWorldManager::RequestState(kSplashOutType, GAMESTATE_MENU_SPLASH, 2, -1.0f, 2.0f, 1.0f);
            break;
        }
        default:
            if (GetState() >= 12 && GetState() <= 24) UpdateDeathState(GetState(), t, m_stateMachine.m_lastDt);
            else if (GetState() >= 25 && GetState() < kEndState) UpdateEndingState(GetState(), t);
            break;
    }
}

void SepiaScene::OnStateExit() {
    // The machine already holds the state entered next: the state being left is the previous one.
    if (m_stateMachine.GetPreviousState() != 10) return;
    if (tqWorld* world = tqWorld::TryGet()) {
        world->CancelPendingTransition();
        world->PlayLevelMusic();
    }
    PlayerUtil::SetAllPlayersInputEnabled(true);
}

// Starts at its end, time 1 of 1 and value 1, so a path that has not been restarted yet counts as
// finished.
SepiaScene::PathTween::PathTween() {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(kLinear, 1.0f);
    tween.m_t = 1.0f;
    tween.m_value = 1.0f;
}

// The tween runs a fraction from 0 to 1 along the curve, and the two points give it a place. Pairs
// of tweens with different curves, one read for x and one for y and z, make a curved path.
void SepiaScene::PathTween::Restart(uint32_t curve, float duration, const qzVec3& start, const qzVec3& end) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
    // Written before `to`: state 21 passes this path's own end point as the start, and the other
    // order would overwrite it before it is read.
    from = start;
    to = end;
}

// Always returns a sprite. If the bank is not in the data it has no sequence, and PlaySprite then
// leaves it alone. It is added to the scene's components, so callers keep only a pointer.
qzAnimComponent* SepiaScene::MakeSprite(const char* bank, const char* sequence, int32_t loops, float depth,
                                        bool visible) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) {
        sprite->SetAnb(bank);
        sprite->Play(sequence, loops, 1.0f);
    } else {
        LogLevelNode(m_spawnPoint, "the sepia scene's bank \"%s\" is not in the data", bank);
    }
    sprite->m_localOffset.z = depth;
    sprite->SetVisible(visible);
    AddComponent(sprite, true);
    return sprite;
}

void SepiaScene::PlaySprite(qzAnimComponent* sprite, const char* sequence, int32_t loops, float speed) {
    // Covers both a missing sprite and one whose bank could not be loaded.
    if (sprite && sprite->GetSequence()) sprite->Play(sequence, loops, speed);
}

// A missing sprite counts as ended, so a state waiting for its animation still moves on.
bool SepiaScene::SpriteEnded(const qzAnimComponent* sprite) { return !sprite || !sprite->IsPlaying(); }

void SepiaScene::PlaySound(int32_t id, float volume) {
    // Play may give an empty handle, so the volume is set only when there is a sound event.
    qzSoundEventHandle handle = m_sound.Play(0, id);
    if (handle.Get()) handle->SetVolume(volume);
}

void SepiaScene::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(intensity, duration);
}

void SepiaScene::Flicker(float t) { LightningArea::FlickerFirst(t < 0.5f); }

// Logs once and always answers true, which lets state 17 use it as the last part of a condition.
bool SepiaScene::EnchantressAnimSkipped() {
    if (!m_loggedNoEnchantressSprite) {
        m_loggedNoEnchantressSprite = true;
        LogLevelNode(m_spawnPoint, "the enchantress has no sprite: her sequences are skipped");
    }
    return true;
}

// The states do not run in number order. After the impact in 18 come 21, 19, 20 and 22, and then
// 23 and 24.
void SepiaScene::EnterDeathState(int32_t state) {
    tqWorld* world = tqWorld::TryGet();
    Player* first = PlayerUtil::GetPlayerActive(0);
    const qzVec3 firstAt = first ? first->GetPosition() : qzVec3();
    switch (state) {
        case 12:
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::SetAllPlayersState(106);
            m_skipPrompt.m_enabled = true;
            break;
        case 13: Talk("enchantressConvert_Luan01", false); break;
        case 15:
            Shake(8.0f, 1.5f);
            PlaySound(410);
            break;
        case 16:
            Talk("enchantressConvert_Intro01", false);
            LightningArea::FlickerFirst(false);
            break;
        case 17:
            if (first) first->RequestState(108);
            // Made here but not drawn yet: the flash time is 0 until the impact sets it.
            m_flash = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 2);
            m_flash->SetPosition(qzVec3(0.0f, 0.0f, -10.0f));
            AddComponent(m_flash, true);
            m_flashTime = 0.0f;
            if (world) world->PlayMusic(639);
            PlaySound(136);
            break;
        case kImpactState: {
            // About three frames of white at 60 frames a second, as the update takes off dt for
            // each one drawn.
            m_flashTime = 0.05f;
            const float left = m_env->m_camera ? m_env->m_camera->GetViewRect().GetMin().x : 0.0f;
            // The scythe goes on from where the throw ended and reaches a point 2.4 inside the
            // view's left edge in 0.4 s.
            const qzVec3 end = m_scytheTween.to;
            m_scytheTween.Restart(kLinear, 0.4f, end, qzVec3(left + 2.4f, end.y, end.z));
            if (m_locket) {
                m_locket->m_position = firstAt;
                m_locket->SetVisible(true);
            }
            // The locket leaves the first player and drifts 6.4 right and 0.32 down over two
            // seconds.
            m_locketTween[0].Restart(kCubicOut, 2.0f, firstAt, firstAt + qzVec3(6.4f, -0.32f, 0.0f));
            PlaySound(125);
            PlaySound(399);
            qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, firstAt, 1.0f, 8, 0.0f));
            PlayerUtil::PlayAnimOnAllPlayers("deathRiseImpact", -1, 1.0f);
            break;
        }
        case 21:
            PlayerUtil::SetAllPlayersState(kPlayerSitState);
            PlayerUtil::PlayAnimOnAllPlayers("deathRiseGetScythe", -1, 1.0f);
            PlaySprite(m_scythe, "scytheShake", -1);
            PlaySound(397);
            PlaySound(435, 0.6f);
            break;
        case 19:
            PlayerUtil::PlayAnimOnAllPlayers("deathRiseScytheSpin", 1, 1.25f);
            if (m_scythe) m_scythe->SetVisible(false);
            PlaySound(382);
            break;
        case 20: {
            const qzVec3 at = m_locket ? m_locket->m_position : qzVec3();
            // Both paths get the same curve and points here, so the locket lifts in a straight
            // line.
            for (PathTween& tween : m_locketTween) tween.Restart(kQuadOut, 1.5f, at, at + qzVec3(2.4f, 1.6f, 0.0f));
            if (m_enchantress) {
                m_enchantress->m_hoverTimes[0] = 0.4f;
                m_enchantress->m_hoverTimes[1] = 1.0f;
            }
            EnchantressAnimSkipped();  // "liftIntro"
            PlaySound(175);
            PlaySound(436);
            break;
        }
        case 22: {
            const qzVec3 at = m_locket ? m_locket->m_position : qzVec3();
            const qzVec3 to = firstAt + qzVec3(1.28f, 0.4f, 0.0f);
            // Same points and time but different curves, so x and height run apart on the way and
            // meet again at the end.
            m_locketTween[0].Restart(kQuadInOut, 3.0f, at, to);
            m_locketTween[1].Restart(kCubicInOut, 3.0f, at, to);
            break;
        }
        case 23:
            // Start and end are both zero: the path moves nothing and serves as a three-second
            // minimum for state 23.
            m_outroTween.Restart(kQuadInOut, 3.0f, qzVec3(), qzVec3());
            Talk("enchantressConvert_Outro01", false);
            break;
        case 24:
            if (world) world->m_bTransitionFreeze = false;
            if (m_enchantress) m_enchantress->RequestState(7);
            break;
        default: break;
    }
}

void SepiaScene::UpdateDeathState(int32_t state, float t, float dt) {
    const qzStateMachine& machine = m_stateMachine;
    Player* first = PlayerUtil::GetPlayerActive(0);
    const qzVec3 firstAt = first ? first->GetPosition() : qzVec3();
    switch (state) {
        case 12: if (t > 3.5f) RequestState(13); break;
        case 13:
        case 16:
            // Serves states 13 and 16, whose successors 14 and 17 are the next numbers.
            if (DialogueManager::Get().IsFinished()) RequestState(state + 1);
            break;
        case 14: if (t > 1.0f) RequestState(15); break;
        case 15:
            Flicker(t);
            // The pointer doubles as the marker that she has been made, so the shake and the spawn
            // happen once.
            if (t > 0.2f && !m_enchantress) {
                Shake(40.0f, 0.4f);
                m_enchantress = new EnchantressActor(m_env, m_roomCentre + qzVec3(8.8f, 3.76f, 0.0f));
                m_enchantress->FaceLeft();
                qzEntity::AddChild(m_env->GetRootEntity(), m_enchantress);
            }
            if (machine.HasStateTimeCrossed(1.75f)) PlayerUtil::SetAllPlayersState(107);
            if (t > 2.75f) RequestState(16);
            break;
        case 17: {
            // Her throw frame: without her sprite the scythe leaves at 6 s.
            const bool throwing = t >= 6.0f && EnchantressAnimSkipped();
            // The visibility test limits this to one throw. The scythe then flies level, from her
            // x to the first player's x in 0.3 s.
            if (throwing && m_scythe && !m_scythe->m_visible) {
                const qzVec3 from = m_enchantress ? m_enchantress->GetPosition() : m_roomCentre;
                m_scythe->m_position = from;
                m_scythe->SetVisible(true);
                m_scytheTween.Restart(kLinear, 0.3f, from, qzVec3(firstAt.x, from.y, from.z));
            }
            m_scytheTween.tween.Advance(dt);
            if (m_scythe) m_scythe->m_position = m_scytheTween.At();
            // Visibility is needed as well, because a path not yet started already counts as done
            // and would skip the throw.
            if (m_scythe && m_scythe->m_visible && m_scytheTween.tween.IsDone()) RequestState(kImpactState);
            break;
        }
        case kImpactState:
            if (machine.HasStateTimeCrossed(1.4f)) PlayerUtil::SetAllPlayersState(110);
            m_locketTween[0].tween.Advance(dt);
            if (m_locket) m_locket->m_position = m_locketTween[0].At();
            // Advances until the path is done and changes the spin to "scythe" in the update in
            // which it finishes.
            if (!m_scytheTween.tween.IsDone()) {
                m_scytheTween.tween.Advance(dt);
                if (m_scytheTween.tween.IsDone()) PlaySprite(m_scythe, "scythe", -1);
            }
            if (m_scythe) m_scythe->m_position = m_scytheTween.At();
            if (m_flashTime > 0.0f && m_flash && m_env->m_camera) {
                const qzBox view = m_env->m_camera->GetViewRect();
                qzBox box;
                box.m_centre = qzVec3(view.m_centre.x, view.m_centre.y, 0.0f);
                // The box reaches 1.2 times the view's half extents, so a half width of 10 becomes
                // 12 and the flash covers the edges.
                box.m_halfExtents = qzVec3(view.m_halfExtents.x * 1.2f, view.m_halfExtents.y * 1.2f, 0.0f);
                m_flash->DrawBox(box, kSepiaSceneWhite, true);
                m_flashTime -= dt;
            }
            if (machine.HasStateTimeCrossed(3.5f)) RequestState(21);
            break;
        case 21:
            if (machine.HasStateTimeCrossed(1.4f)) {
                // Aims at where the first player is at this moment. The path is first advanced in
                // the next update, through the branch below.
                m_scytheTween.Restart(kLinear, 0.3f, m_scytheTween.to, firstAt);
                PlaySprite(m_scythe, "scytheLargeSpin", -1, 1.5f);
                PlaySound(401);
            } else if (t > 1.4f) {
                m_scytheTween.tween.Advance(dt);
                if (m_scythe) m_scythe->m_position = m_scytheTween.At();
                if (m_scytheTween.tween.IsDone()) {
                    PlaySound(400);
                    RequestState(19);
                }
            }
            break;
        case 19:
            if (machine.HasStateTimeCrossed(1.2f)) PlayerUtil::PlayAnimOnAllPlayers("idleVorozer", -1, 1.0f);
            if (t > 1.6f) RequestState(20);
            break;
        case 20: {
            for (PathTween& tween : m_locketTween) tween.tween.Advance(dt);
            if (m_locket) {
                // x comes from the first path, height and depth from the second.
                const qzVec3 x = m_locketTween[0].At(), yz = m_locketTween[1].At();
                m_locket->m_position = qzVec3(x.x, yz.y, yz.z);
            }
            m_energyTimer -= dt;
            if (t > 1.45f && t < 4.9f && m_energyTimer <= 0.0f) SpawnSpark();
            MoveSparks(dt);
            if (machine.HasStateTimeCrossed(5.6f)) {
                EnchantressAnimSkipped();  // "liftBlow"
                // Has to come before the next sound, which is played on the same component and
                // would be stopped too.
                m_sound.StopAll();
                PlaySound(174);
            }
            // The locket plays its intro at 1.45 s, idles once that ends and plays the outro at
            // 5.9 s. When the outro ends the sparks go and state 22 starts; a missing locket
            // passes straight through.
            if (t < 5.9f) {
                if (machine.HasStateTimeCrossed(1.45f)) PlaySprite(m_locket, "locketTransformIntro", 1);
                else if (t > 1.45f && SpriteEnded(m_locket)) PlaySprite(m_locket, "locketTransformIdle", -1);
            } else if (machine.HasStateTimeCrossed(5.9f)) {
                PlaySprite(m_locket, "locketTransformOutro", 1);
            } else if (SpriteEnded(m_locket)) {
                PlaySprite(m_locket, "locketTransformed", -1);
                KillSparks();
                RequestState(22);
            }
            break;
        }
        case 22:
            if (machine.HasStateTimeCrossed(0.1f)) PlayerUtil::PlayAnimOnAllPlayers("idleVorozer", -1, 1.0f);
            if (machine.HasStateTimeCrossed(0.7f)) PlaySound(317, 0.5f);
            if (t > 0.6f && t < 4.6f) {
                for (PathTween& tween : m_locketTween) tween.tween.Advance(dt);
                if (m_locket) {
                    const qzVec3 x = m_locketTween[0].At(), yz = m_locketTween[1].At();
                    m_locket->m_position = qzVec3(x.x, yz.y, yz.z);
                    // Hidden when the path is nine tenths done. The visibility test keeps the
                    // sound and the hold animation from starting again on later updates.
                    if (m_locketTween[0].tween.m_value > 0.9f && m_locket->m_visible) {
                        m_locket->SetVisible(false);
                        PlaySound(412, 0.5f);
                        PlayerUtil::PlayAnimOnAllPlayers("deathRiseLocketHold", -1, 1.0f);
                    }
                }
            }
            if (machine.HasStateTimeCrossed(4.6f)) {
                PlayerUtil::PlayAnimOnAllPlayers("deathRiseLocketUnlock", 1, 1.0f);
                PlaySound(392);
            }
            if (machine.HasStateTimeCrossed(5.0f)) PlayerUtil::PlayAnimOnAllPlayers("deathRiseLocketHoldOpen", 1, 1.0f);
            if (t > 6.35f) RequestState(23);
            break;
        case 23:
            m_outroTween.tween.Advance(dt);
            // Waits for both the talk and the three-second path, so a talk that is skipped still
            // leaves a pause.
            if (DialogueManager::Get().IsFinished() && m_outroTween.tween.IsDone()) RequestState(24);
            break;
        case 24:
            if (machine.HasStateTimeCrossed(0.3f)) PlaySound(717, 0.2f);
            if (t > 2.8f && m_exitCount == 0) SaveAndExit();
            break;
        default: break;
    }
}

void SepiaScene::SpawnSpark() {
    const float angle = qzRandomRange(0.0f, 2.0f * kPi);
    const qzVec3 centre = m_locket ? m_locket->m_position : qzVec3();
    const float t = m_stateMachine.GetStateTime();
    // Sparks come faster as the state goes on: 0.2 to 0.4 s apart up to 2 s, and 0.01 to 0.03 s
    // apart after 4 s. The wait is set before a slot is sought, so a dropped spark also uses it
    // up.
    if (t > 4.0f) m_energyTimer = qzRandomRange(0.01f, 0.03f);
    else if (t > 3.0f) m_energyTimer = qzRandomRange(0.025f, 0.1f);
    else if (t > 2.0f) m_energyTimer = qzRandomRange(0.1f, 0.2f);
    else m_energyTimer = qzRandomRange(0.2f, 0.4f);
    Shake(5.0f, 0.2f);
    PlaySound(229, 0.25f);
    qzEntityRef* slot = nullptr;
    for (qzEntityRef& ref : m_energy) {
        // A reference reads null once its spark is gone, so its slot is used again.
        if (!ref.Get()) {
            slot = &ref;
            break;
        }
    }
    // Every slot taken: the spark is dropped rather than stopping the program.
    if (!slot) {
        ++m_droppedSparks;
        return;
    }
    AnimEffect* spark = AnimEffect::AnimEffectOfKind(
        m_env, centre + qzVec3(std::cos(angle) * 30.0f, std::sin(angle) * 30.0f, 0.0f), 27);
    if (!spark) return;
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    qzEntityRef::Set(slot, spark);
}

void SepiaScene::MoveSparks(float dt) {
    const qzVec3 centre = m_locket ? m_locket->m_position : qzVec3();
    for (qzEntityRef& ref : m_energy) {
        qzEntity* spark = ref.Get();
        if (!spark) continue;
        qzVec3 d = centre - spark->GetPosition();
        d.z = 0.0f;
        const float distSq = d.x * d.x + d.y * d.y;
        // A spark that has reached the locket is removed and its slot freed for the next one.
        if (distSq < kSparkReachSq) {
            spark->Kill();
            qzEntityRef::Set(&ref, nullptr);
            continue;
        }
        const float dist = std::sqrt(distSq);
        // The step is capped at the remaining distance, so a spark does not overshoot: with 3
        // units left and a step of 0.5 it covers a sixth of the gap.
        spark->SetPosition(spark->GetPosition() + d * (std::fmin(kSparkSpeed * dt, dist) / dist));
    }
}

void SepiaScene::KillSparks() {
    for (qzEntityRef& ref : m_energy) {
        if (qzEntity* spark = ref.Get()) spark->Kill();
        qzEntityRef::Set(&ref, nullptr);
    }
}

void SepiaScene::EnterEndingState(int32_t state) {
    switch (state) {
        case 25: {
            m_theEnd = MakeSprite(kTheEndBank, "theEnd", 1, -3.0f, false);
            if (FindLuan()) m_luan->m_move = true;
            m_vorozer = nullptr;
            int32_t npcs = 0;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                // ForEach runs through all children, so the early return stands in for a break.
                // The type is tested before the cast, and at most 30 NPCs are compared by name.
                if (m_vorozer || child->m_objectType != OBJECTTYPE_NPC || npcs >= kMaxNpcs) return;
                ++npcs;
                if (static_cast<NPC*>(child)->IsNamed("vorozer")) m_vorozer = static_cast<NPC*>(child);
            });
            if (!m_vorozer) LogLevelNode(m_spawnPoint, "the sepia ending finds no NPC \"vorozer\"");
            if (m_luan) {
                PlaySprite(m_luan->m_anim, "sittingCampfire", -1);
                m_luan->FaceRight();
            }
            if (m_vorozer) {
                m_vorozer->FaceLeft();
                PlaySprite(m_vorozer->m_sprite, "sittingCampfire", -1);
            }
            break;
        }
        case 27: if (m_luan) PlaySprite(m_luan->m_anim, "sittingCampfireThrow", 1); break;
        case 28: {
            m_locket = MakeSprite(kLocketBank, "locketThrownAngle", -1, -1.9f, true);
            const qzVec3 from = (m_luan ? m_luan->GetPosition() : qzVec3()) + qzVec3(0.8f, 0.8f, 0.0f);
            const qzVec3 to = (m_vorozer ? m_vorozer->GetPosition() : qzVec3()) + qzVec3(-1.2f, 5.6f, 0.0f);
            // Sideways the throw is linear over 2 s, while the height rises for 1 s to 5.6 above
            // the catcher. The update then swaps the second path for the fall.
            m_locketTween[0].Restart(kLinear, 2.0f, from, to);
            m_locketTween[1].Restart(kQuadOut, 1.0f, from, to);
            m_locket->m_position = from;
            PlaySound(385, 0.25f);
            break;
        }
        case 29:
            if (m_vorozer) PlaySprite(m_vorozer->m_sprite, "sittingCampfireCatch", 1);
            if (m_locket) m_locket->SetVisible(false);
            PlaySound(370, 0.12f);
            break;
        case 30: Talk("Ending_Luan2_01", false); break;
        case kEndState:
            // Placed from the camera's target on entry; the update shows it four seconds later.
            if (m_theEnd && m_env->m_camera) {
                const qzVec3 at = m_env->m_camera->GetTarget();
                m_theEnd->m_position = qzVec3(at.x - 0.4f, at.y + 2.4f, 0.0f);
            }
            break;
        default: break;
    }
}

void SepiaScene::UpdateEndingState(int32_t state, float t) {
    const qzStateMachine& machine = m_stateMachine;
    const float dt = machine.m_lastDt;
    qzAnimComponent* luanAnim = m_luan ? m_luan->m_anim : nullptr;
    qzAnimComponent* vorozerAnim = m_vorozer ? m_vorozer->m_sprite : nullptr;
    switch (state) {
        case 25:
            if (machine.HasStateTimeCrossed(3.0f)) Talk("Ending_Luan1_01", false);
            // The time test keeps the state from ending before the talk has been started.
            if (t > 3.0f && DialogueManager::Get().IsFinished()) RequestState(26);
            break;
        case 26: if (t > 0.5f) RequestState(27); break;
        case 27:
            if (machine.HasStateTimeCrossed(0.4f)) PlaySound(146, 0.25f);
            // Without Luan's sprite the throw is not waited for.
            if (!luanAnim || !luanAnim->GetSequence() || (luanAnim->IsPlaying() && luanAnim->GetFrameIndex() == 15)) {
                RequestState(28);
            }
            break;
        case 28: {
            if (SpriteEnded(luanAnim)) PlaySprite(luanAnim, "sittingCampfire", -1);
            m_locketTween[0].tween.Advance(dt);
            m_locketTween[1].tween.Advance(dt);
            const float v = m_locketTween[0].tween.m_value;
            if (m_locket) {
                // With a linear path of 2 s the shine lasts from 0.8 s to 1.2 s, around the top of
                // the arc.
                const bool shine = v > 0.4f && v < 0.6f;
                const char* sequence = shine ? "locketThrownShine" : "locketThrownAngle";
                // Plays only on a change of sequence, so the loop is not restarted each update and
                // the shine sound is heard once.
                if (m_locket->GetSequence() && !m_locket->IsSequence(sequence)) {
                    m_locket->Play(sequence, -1, 1.0f);
                    if (shine) PlaySound(293, 0.3f);
                }
                if (v >= 0.7f) m_locket->m_rotation = -1.5707964f;
            }
            // The curve test makes this happen once, because the restart below changes the curve
            // to kQuadIn. With the catcher at y = 0 the locket falls from 5.6 to 2.0 in the second
            // second of the throw.
            if (m_locketTween[1].tween.IsDone() && m_locketTween[1].tween.m_curve != kQuadIn) {
                // The locket falls the rest of the way.
                qzVec3 from = m_locketTween[1].from, to = m_locketTween[1].to;
                from.y = to.y;
                to.y = (m_vorozer ? m_vorozer->GetPosition().y : 0.0f) + 2.0f;
                m_locketTween[1].Restart(kQuadIn, 1.0f, from, to);
            }
            if (m_locket) {
                const qzVec3 x = m_locketTween[0].At(), yz = m_locketTween[1].At();
                m_locket->m_position = qzVec3(x.x, yz.y, yz.z);
            }
            // The catcher gets ready at 1.3 s, ahead of the locket's arrival at 2 s.
            if (machine.HasStateTimeCrossed(1.3f)) PlaySprite(vorozerAnim, "sittingCampfireCatchIntro", -1);
            if (m_locketTween[0].tween.IsDone()) RequestState(29);
            break;
        }
        case 29:
            if (SpriteEnded(vorozerAnim)) PlaySprite(vorozerAnim, "sittingCampfireCatchHold", -1);
            if (t > 2.0f) RequestState(30);
            break;
        case 30: if (DialogueManager::Get().IsFinished()) RequestState(kEndState); break;
        case kEndState:
            if (machine.HasStateTimeCrossed(4.0f) && m_theEnd) {
                // Restarted on being shown, as the sequence was first started while the sprite was
                // hidden in state 25.
                if (m_theEnd->GetSequence()) m_theEnd->Play("theEnd", 1, 1.0f, true);
                m_theEnd->SetVisible(true);
            }
            break;
        default: break;
    }
}
