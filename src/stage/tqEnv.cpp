#include "stage/tqEnv.h"

#include "battle/BattleManager.h"
#include "cards/CardDataManager.h"
#include "cards/ChallengeRunner.h"
#include "combat/CombatManager.h"
#include "media/AssetManager.h"
#include "stage/BounceStreakCounter.h"
#include "save/BodySwap.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/NameTables.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionFields.h"
#include "stage/SwitchManager.h"
#include "stage/tqWorld.h"
#include "hud/HUD.h"
#include "hud/CaptionText.h"
#include "objects/GrindRail.h"
#include "objects/ProximityDisplacerListener.h"
#include "objects/ScreenWrapArea.h"
#include "objects/SwitchCountdown.h"
#include "player/Player.h"
#include "towns/PasserbyTable.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzStateMachine.h"
#include "qzWorldManager.h"

tqEnv* g_pCurrentEnv = nullptr;
bool g_noDeathCheck = false;
uint8_t g_stageItemFlag = 0;
uint8_t g_blockSoundGates[kBlockSoundGates] = {};
uint8_t g_enemyStateFlag = 0;

namespace {
constexpr int32_t kNameCode_NoSweepIgnore = 170;
constexpr int32_t kNameCode_GameSpeedFast = 189;
constexpr int32_t kNameCode_GameSpeedFaster = 190;
constexpr int32_t kNameCode_GameSpeedSlow = 188;
constexpr int32_t kNameCode_DebugChallenge = 249;
constexpr float kFastFactor = 1.5f;
constexpr float kFasterFactor = 2.5f;
constexpr float kSlowFactor = 0.5f;
constexpr int32_t kDebugChallengeGoal = 4;
constexpr float kDebugChallengeTime = 180.0f;  // seconds
constexpr uint32_t kAlchemistStoryBit = 1u << 23;
constexpr uint32_t kAlchemistSceneBit = 1u << 19;
constexpr int32_t kHintDelayMin = 5;
constexpr uint32_t kHintDelaySpread = 5;
constexpr int32_t kStateFirstStageColour = 11;
constexpr int32_t kStateLastStageColour = 221;

bool IsCodeActive(int32_t code) { return SessionManager::Get()->IsNameCodeActive(static_cast<uint32_t>(code)); }

}  // namespace

ChallengeRunner* tqEnv::FindChallengeRunner(const tqEnv* env) { return env->FindComponent<ChallengeRunner>(); }

tqEnv::tqEnv(int32_t mode) : m_mode(mode) {
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const int32_t state = qzWorldManager::s_currentState;
    m_scaleEntitiesOnly = 1;  // hit-stop slows the entities, never the physics, combat or particles
    g_pCurrentEnv = this;
    g_roomLayerCount = 0;
    g_stageItemFlag = 0;

    m_seed = static_cast<int32_t>(g_random.Next());  // Next() gives 31 bits
    g_lastEnemyHitPos = qzVec3();

    if (slot.uPlayerType == PLAYERTYPE_PLAGUE) {
        const bool sceneState = state == 205 || state == 216 || state == 217;
        if ((SaveSlotFields::StoryFlags(slot) & kAlchemistStoryBit) || sceneState) {
            SaveSlotFields::SecondFlagWord(slot) |= kAlchemistSceneBit;
        }
    }

    qzPhysicsCharacter::s_passThroughMask = IsCodeActive(kNameCode_NoSweepIgnore) ? 0 : kCharacterSweepIgnored;
    if (qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Clear)) {
        pass->SetClearColour(kClearColour);
        pass->m_clearColourFlag = 1;
    }

    // The respawn point belongs to the stage it was taken in: this runs before the level is set up.
    if (SessionFields::LastState(*session) != state) session->ResetRespawn();
    const uint32_t hintDraw = g_random.Next();
    session->m_hintDelay = static_cast<float>(static_cast<int32_t>(hintDraw % kHintDelaySpread) + kHintDelayMin);

    m_physicsWorld = new qzPhysicsWorld(qzVec3(0.0f, kGravityY, 0.0f));
    AddComponent(m_physicsWorld, true);
    m_pCombatManager = new CombatManager();
    AddComponent(m_pCombatManager, true);
    m_physicsWorld->SetPostStepHook(OnPostStep, this);
    m_pSpawnManager = new qzSpawnManager(this);
    AddComponent(m_pSpawnManager, true);

    m_prevExitKind = session->m_stageExitKind;
    if (mode == kGameStateMode_Challenge) {
        if (m_prevExitKind != 1) session->ClearPlayerRecords();
        // A challenge starts from a fresh slot, but with the hero the world chose from the challenge table.
        const uint32_t hero = slot.uPlayerType;
        SaveData::ResetProgress(slot, false);
        slot.uPlayerType = hero;
        AddComponent(new ChallengeRunner(), true);
    } else if (mode == kGameStateMode_Battle) {
        if (m_prevExitKind != 1) session->ClearPlayerRecords();
        m_pBattleManager = new BattleManager();
        AddComponent(m_pBattleManager, true);
        m_pCombatManager->m_bClashTests = true;
    } else if (IsCodeActive(kNameCode_DebugChallenge)) {
        auto* runner = new ChallengeRunner(kDebugChallengeGoal, kDebugChallengeTime);
        AddComponent(runner, true);
        if (tqWorld* world = tqWorld::GetIfExists()) world->m_pRunner[0] = runner;
    }
    if (mode == kGameStateMode_Battleground) {
        session->m_nameCodesActive = 0;
        m_versusRespawnDelay = kBattlegroundRespawnDelay;
    }

    if (state == GAMESTATE_LV_ARENA) {
        const bool fromBattleground = qzWorldManager::s_previousState == GAMESTATE_LV_BATTLEGROUND;
        session->FreeRecordingBuffers(!fromBattleground, true);
        if (!fromBattleground) session->m_recordingValues[0] = session->m_recordingValues[1] = 0;
        session->m_arenaValue = 0;
        session->m_arenaByte = 0;
    }

    SessionFields::LastState(*session) = state;
    SetControllerLight();
    RegisterConsoleCommands();
}

void tqEnv::SetControllerLight() {
    const int32_t state = qzWorldManager::s_currentState;
    // The character table has four rows: any other player type reads the armoured hero's.
    const int32_t playerType = static_cast<int32_t>(SaveManager::Get()->GetActiveRecord().uPlayerType);
    uint32_t colour = HeroInfoTable::Get(playerType).m_colour;
    if (state >= kStateFirstStageColour && state <= kStateLastStageColour) {
        m_bStageColourSet = GetStageColour(colour, state - kStateFirstStageColour);
    }
    // SetAll applies the sepia filter of the palette override itself: filtering here as well would tone twice.
    m_stageColour = colour;
    m_lightColour = ControllerLight::FilterColour(colour);
    if (qzInput::Exists()) ControllerLight::SetAll(colour);
}

tqEnv::~tqEnv() {
    SessionManager* session = SessionManager::Get();
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t pending = qzWorldManager::s_pendingState;
    m_bDestroying = true;
    m_beingDestroyed = 1;
    // The base deletes the entities after this list is gone: the rails find their nodes already unlisted.
    while (qzListNode<GrindRail>* rail = m_rails.GetHead()) rail->Unlink();
    RemoveConsoleCommands();
    g_enemyStateFlag = 0;
    if (m_mode == kGameStateMode_Battleground) session->m_nameCodesActive = 1;
    if (session->m_museumValue > 0 && state != GAMESTATE_HALL_OF_CHAMPS) session->m_museumValue = 0;

    const bool arena = state == GAMESTATE_LV_ARENA, battleground = state == GAMESTATE_LV_BATTLEGROUND;
    const bool toArena = pending == GAMESTATE_LV_ARENA, toBattleground = pending == GAMESTATE_LV_BATTLEGROUND;
    if ((arena && !toBattleground) || toArena) session->DeleteRecordings();
    if (battleground) {
        const qzWorldManager::AppHooks& hooks = qzWorldManager::s_appHooks;
        // Back to the start seed, which the arena's recordings were made with.
        if (!toBattleground && hooks.m_getStartTicks) g_random.Seed(hooks.m_getStartTicks());
        if (!toArena && !toBattleground) {
            if (hooks.m_getTicks) g_random.Seed(hooks.m_getTicks());
            session->m_recordingValues[2] = 0;
            session->SetRecordMode(SessionManager::kRecord_Off);
        }
    }
    if ((arena || battleground) && !toArena && !toBattleground) session->CloseRecordings();
    BodySwap::SyncMasks();

    // A conversation of this stage ends with it: its voice too, which the box's own update leaves once the
    // pages are gone.
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.StopVoice();
    dialogue.ClearLines();
    dialogue.Update(0.0f);

    for (HUD*& hud : m_pHud) {
        delete hud;
        hud = nullptr;
    }
    BodySwap::SyncMasks();
    // The crowned hero's stages use the card game: what it holds goes with the stage.
    if (SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_KING) CardDataManager::Release();

    // The street's walkers read their rows again in the next stage.
    PasserbyTable::Destroy();
    g_pCurrentEnv = nullptr;
    // The death tally and a restart of the same stage keep the stage's content.
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
}

void tqEnv::AttachComponents() {
    AddComponent(new SwitchCountdown(m_layerManager, m_level, -1), true);
    m_pSwitchManager = new SwitchManager();
    AddComponent(m_pSwitchManager, true);
    AddComponent(new BounceStreakCounter(), true);
}



void tqEnv::ShiftWorldBy(const qzVec3& shift) {
    if (m_camera) {
        m_camera->SetEye(m_camera->GetEye() + shift);
        m_camera->SetTarget(m_camera->GetTarget() + shift);
        m_camera->SetTransitionActiveX(false);
    }
    m_cameraStart += shift;  // a room change under way scrolls on from the shifted origin
    ShiftWorld(shift, m_rootEntity);
}

void tqEnv::Update(float dt) {
    m_lastWorldShift = m_worldShift;
    if (m_worldShift.x != 0.0f || m_worldShift.y != 0.0f || m_worldShift.z != 0.0f) {
        ShiftWorldBy(m_worldShift);
        m_worldShift = qzVec3();
    }
    for (uint8_t& gate : g_blockSoundGates) gate = 0;
    if (m_bStageCompleteRequest && !qzWorldManager::IsTransitioning()) CompleteStage();

    // Game speed first, then the speed codes in this order, all that are active.
    m_rawDt = dt;
    float s = dt * m_timeScale;
    if (IsCodeActive(kNameCode_GameSpeedFast)) s *= kFastFactor;
    if (IsCodeActive(kNameCode_GameSpeedFaster)) s *= kFasterFactor;
    if (IsCodeActive(kNameCode_GameSpeedSlow)) s *= kSlowFactor;

    if (m_bStopMusicRequest) {
        if (tqWorld* world = tqWorld::GetIfExists(); world && world->HasMusic()) {
            world->StopMusic();
            m_bStopMusicRequest = false;
        }
    }

    // Freeze and hit-stop count raw time, whatever the game speed.
    if (m_freezeTime > 0.0f) {
        m_freezeTime -= dt;
        m_entityUpdates = 0;
        m_physicsWorld->m_enabled = 0;
        if (m_freezeTime <= 0.0f) {
            m_entityUpdates = 1;
            m_physicsWorld->m_enabled = 1;
        }
    }
    if (m_hitStopTime > 0.0f) {
        m_timeScaling = 1;
        m_hitStopTime -= dt;
        if (m_hitStopTime <= 0.0f) {
            m_hitStopTime = 0.0f;
            m_timeScaling = 0;
        }
    }

    m_roomTime += m_timeScaling ? s * qzEnv::m_timeScale : s;
    m_decayTimer -= kDecayRate * s;
    m_dt = s;

    qzEnv::Update(s);

    m_bPostUpdateFlag = false;
    PostUpdate(s);
    AdvanceAnimPhases(s);
    DialogueManager::Get().Update(s);
    m_pCombatManager->DebugDraw(s);
    if (m_pIntroCaption && m_pIntroCaption->IsFinished()) {
        RemoveComponent(m_pIntroCaption);
        delete m_pIntroCaption;
        m_pIntroCaption = nullptr;
    }
    for (HUD* hud : m_pHud) {
        if (hud) hud->Update(s);
    }
    RunDeathChecks();
}

void tqEnv::AdvanceAnimPhases(float s) {
    if (m_bRoomTransition) return;
    m_animPhase8Timer += s;
    if (m_animPhase8Timer >= kPhase8Period) {
        m_animPhase8 = (m_animPhase8 + 1) & 3;
        m_animPhase8Timer = 0.0f;
    }
    m_animPhase7Timer += s;
    if (m_animPhase7Timer >= kPhase7Period) {
        m_animPhase7 = (m_animPhase7 + 1) & 3;
        m_animPhase7Timer = 0.0f;
    }
}

void tqEnv::RunDeathChecks() {
    if (m_mode == kGameStateMode_Challenge) {
        RunChallengeDeathCheck();
        return;
    }
    if (m_bSuppressDeathCheck || m_mode == kGameStateMode_Battle || m_mode == kGameStateMode_Battleground ||
        g_noDeathCheck) {
        return;
    }
    Player* first = m_pActivePlayer[0];
    if (!first || !first->IsInVictoryPose() || m_activePlayerCount != 1 || qzWorldManager::IsStatePending() ||
        qzWorldManager::s_currentState == GAMESTATE_DREAM_SEQUENCE) {
        return;
    }
    if (m_mode == kGameStateMode_Encounter) OnEncounterFailed();
    else OnPlayerDied(false);
}

// A challenge fails when a player dies, unless the other waits in the hold state: then the dead are parked.
void tqEnv::RunChallengeDeathCheck() {
    Player* const players[2] = {m_pPlayer[0], m_pPlayer[1]};
    bool anyDead = false, anyHeld = false;
    for (Player* player : players) {
        if (!player) continue;
        anyDead = anyDead || player->IsDead();
        anyHeld = anyHeld || player->GetState() == kChallengeHoldState;
    }
    if (anyDead && !anyHeld) {
        if (ChallengeRunner* runner = FindChallengeRunner(this)) runner->Fail();
        return;
    }
    if (!anyHeld) return;
    for (Player* player : players) {
        if (!player || !player->IsDead() || player->GetState() == kChallengeDeadState) continue;
        player->RequestState(kChallengeDeadState);
    }
}

// Runs inside the physics step's tail: wrap first, then the displacers, then the second defence list.
void tqEnv::OnPostStep(void* context) {
    auto* env = static_cast<tqEnv*>(context);
    const bool wrapping = ScreenWrapArea::GetCount() != 0;
    if (wrapping) {
        ScreenWrapArea::WrapEntityTree(env->m_rootEntity);
    }
    ProximityDisplacerListener::ResolveAll();
    if (wrapping) env->m_pCombatManager->UpdateWrapOffsets();
    env->m_pCombatManager->TestAttacksAgainstSecondList();
}
