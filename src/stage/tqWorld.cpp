/*
 * Runs one stage of the game from load to teardown. Construction settles the hero, derives the
 * layer, level and pack names from it, then builds the environment, layers and camera and loads
 * the level. Each update moves the clocks on, lets a pending state switch change the pause kind,
 * and then runs either a normal frame or a paused one. The pause kind, the pause object and its
 * ownership flag are shared by the frame code and by callers that request a pause. The rest
 * handles music, secondary camera and menu permission, and teardown writes the stage statistics
 * before releasing what was built.
 */
#include "stage/tqWorld.h"

#include <cstdio>
#include <string>

#include "battle/BattleManager.h"
#include "cards/ChallengeRunner.h"
#include "media/AssetManager.h"
#include "save/BodySwap.h"
#include "media/DialogueManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "hud/HUD.h"
#include "hud/CaptionText.h"
#include "qzAssert.h"
#include "qzControllerActRecorder.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerAutoScroll.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzMain.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSteamStats.h"
#include "qzWorldManager.h"

// Written by ChooseHero, and only for PLAYERTYPE_VOROZER: with another hero it keeps the value of
// an earlier stage. It holds kSepiaForm or kNormalForm, and starts at the latter's value.
int32_t g_reaperSepiaForm = -1;

namespace {
constexpr int32_t kNameCode_SepiaForm = 235;
constexpr int32_t kNameCode_HideSigns = 232;
constexpr int32_t kNameCode_PermanentShake = 197;
constexpr uint32_t kReaperSepiaFormValue = 7;
constexpr int32_t kSepiaForm = 2;
constexpr int32_t kNormalForm = -1;
// Indexed directly by the save slot's player type, so the order of the names must follow the
// values of the player type enum.
constexpr const char* kModeFilters[kPlayerTypeCount] = {"TOLVIN", "PLAGUE", "VOROZER", "KING"};
// Both ends count: states 37 and 190 get the palette override, 36 and 191 do not.
constexpr int32_t kStageStatFirst = 37;
constexpr int32_t kStageStatLast = 190;
constexpr uint32_t kDebugLines = 8;
constexpr float kFitMargin = 3.2f;
constexpr float kDeadZoneY = 3.6f;
constexpr uint8_t kFitMode = 2;
constexpr float kShakeIntensity = 5.0f;
constexpr float kShakeForever = -1.0f;
constexpr float kEdgeTopMargin = 3.28f;
constexpr float kEdgeOutside = 1.6f;
constexpr float kEdgeInside = 0.01f;
constexpr float kEdgeDepth = -15.0f;
constexpr uint32_t kEdgeColour = 0xffffffffu;
// Statistics rows of the game's table.
constexpr uint32_t kStatStageTime = 6;
constexpr uint32_t kStatStageHaul = 7;
constexpr uint32_t kStatStageDeaths = 8;
// Stage bits turn into row indexes by their position, so this limit lets indexes 0 to 11 through:
// 2048 is 1 shifted left by 11.
constexpr uint32_t kLastStatStageBit = 2048;
constexpr uint32_t kReaperStageBit = 0x80000;

bool IsWorldCodeActive(int32_t code) { return SessionManager::Get()->IsNameCodeActive(static_cast<uint32_t>(code)); }

SaveSlotRecord& ActiveSlot() { return SaveManager::Get()->GetActiveRecord(); }

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool IsOneOf(int32_t state, std::initializer_list<int32_t> states) {
    for (int32_t s : states) {
        if (s == state) return true;
    }
    return false;
}

// The sound scene, or null when the sound manager has no such scene (no sound device, or not started).
qzSoundScene* Scene(int32_t scene) {
    qzSoundManager& sound = qzSoundManager::Get();
    return scene < sound.GetSceneCount() ? sound.GetScene(scene) : nullptr;
}

qzControllerActRecorder* InputRecorder() { return qzApp::Get().m_recorders[0]; }

// The target must hold kLevelPathSize bytes. Longer text is cut and still ends with a terminator.
void Copy(char* out, const std::string& text) { snprintf(out, tqWorld::kLevelPathSize, "%s", text.c_str()); }

}  // namespace

// --- construction -------------------------------------------------------------------------------------------

tqWorld::tqWorld(const char* levelPath, int32_t mode) : m_mode(mode) {
    // The order matters. ChooseHero may change the slot's player type, which LoadNames and
    // CreateLayers read. ApplyWideRender sets the flag that CreateCamera tests. CreateLayers and
    // CreateCamera store pointers in m_pEnv, so it must exist first, and the level is set up once
    // both are in place.
    const int32_t state = qzWorldManager::s_currentState;
    SessionManager* session = SessionManager::Get();
    // Outside challenges a pending switch freezes the world. In a challenge UpdateTransitionPause
    // takes its other branches.
    m_bTransitionFreeze = mode != kGameStateMode_Challenge;
    snprintf(m_levelPath, sizeof(m_levelPath), "%s", levelPath ? levelPath : "");

    ChooseHero();
    BodySwap::SyncMasks();
    AssetManager::ResetStageList();
    if (InRange(state, kStageStatFirst, kStageStatLast)) AssetManager::ApplyStagePaletteOverride(state);

    m_pDebugLines = new qzShapeDraw();
    m_pDebugLines->Init(qzRenderPass::Get(qzRenderPass::kPass_WorldDebug), 0, kDebugLines);
    // Copied now because UpdateTransitionPause needs the value from the start of the stage,
    // whatever the session holds later.
    m_prevExitKind = session->m_stageExitKind;

    if (mode == kGameStateMode_Battle) ApplyWideRender();

    char layerPath[kLevelPathSize] = {};
    char levelFile[kLevelPathSize] = {};
    // With a null path both names stay empty, so no layer file, pack or level is loaded and the
    // rest of the setup still runs.
    if (levelPath) LoadNames(levelPath, layerPath, levelFile);

    m_pEnv = new tqEnv(mode);
    AddEnv(m_pEnv);
    m_pOverlayEnv = new qzEnv();

    CreateLayers(layerPath);
    m_pAutoScrollList = new qzLayerAutoScrollList();
    CreateCamera();

    // A level the data lacks plays as an empty stage: a missing file would stop the file reader for good.
    if (*levelFile && qzFileReader::IsInData(levelFile)) {
        m_pEnv->SetupLevel(levelFile, *m_pakFile ? m_pakFile : nullptr);
    } else if (*levelFile) {
        qzLog("No level \"%s\" in the data\n", levelFile);
    }
    m_pEnv->AttachComponents();

    // These resets come after the level setup, so a pause kind or object set during that setup
    // does not survive into the first frame.
    m_pauseKind = kPause_None;
    m_pPauseObject = nullptr;
    m_pausedTime = 0.0f;
    m_worldTime = 0.0f;
    m_bPauseAllowed = true;
    m_bMenuAllowed = true;
}

// Returns -1 when the state has no challenge row, which tells ChooseHero to leave the slot's hero
// alone. A campaign equal to kPlayerTypeCount is one past the last hero and becomes type 0.
int32_t tqWorld::FindChallengePlayerType(int32_t state, const ChallengeEntry* rows, uint32_t count) {
    const ChallengeEntry* entry = ChallengeRunner::FindEntry(state, rows, count);
    if (!entry) return -1;
    return entry->m_campaign == kPlayerTypeCount ? 0 : entry->m_campaign;
}

// A challenge stage overwrites the player type in the active save slot itself, so later reads of
// the slot see the challenge's hero and not the one held before.
void tqWorld::ChooseHero() {
    const int32_t state = qzWorldManager::s_currentState;
    SaveSlotRecord& slot = ActiveSlot();
    const int32_t challengeType = FindChallengePlayerType(state, kChallengeEntries, kChallengeEntryCount);
    if (challengeType >= 0) {
        slot.uPlayerType = static_cast<uint32_t>(challengeType);
        SessionManager::Get()->SetPlayerTypeAll();
    }
    if (slot.uPlayerType != PLAYERTYPE_VOROZER) return;
    const bool sepia = IsWorldCodeActive(kNameCode_SepiaForm) ||
                       SaveSlotFields::ReaperFormValue(slot) == kReaperSepiaFormValue ||
                       InRange(state, GAMESTATE_SEPIA_INTRO, GAMESTATE_SEPIA_POST) || state == 90;
    // The conditional operator binds more loosely than ||, so both tests together choose the form:
    // either one being true gives 2, neither gives -1.
    g_reaperSepiaForm = sepia || state == GAMESTATE_CHALLENGE_SHIELDSPQ ? kSepiaForm : kNormalForm;
}

// The three fixed sizes are all 16:9, for example 608 / 342 = 640 / 360. A mode outside 0 to 2,
// negative ones included, gets 640 by 360.
void tqWorld::GetWideRenderSize(int32_t sizeMode, int* width, int* height) {
    switch (sizeMode) {
    case 0:
        *width = qzRenderDevice::kBaseRenderWidth;
        *height = qzRenderDevice::kBaseRenderHeight;
        break;
    case 1:
        *width = 512;
        *height = 288;
        break;
    case 2:
        *width = 608;
        *height = 342;
        break;
    default:
        *width = 640;
        *height = 360;
        break;
    }
}

void tqWorld::ApplyWideRender() {
    const BattleStageRow& row = BattleManager::FindStage(qzWorldManager::s_currentState);
    if (row.m_sizeMode == 0) return;
    // Set before the device check, so CreateCamera leaves out the fit margin even when there is no
    // render device. The destructor uses the same flag to decide whether to restore the base size.
    m_bWideRender = true;
    if (!qzRenderDevice::Exists()) return;
    int width = 0, height = 0;
    GetWideRenderSize(row.m_sizeMode, &width, &height);
    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetBorderMode(false);
    device->SetBaseRenderSize(width, height);
    // The low resolution target is set up again after the base size changes; the destructor
    // follows the same order when it goes back.
    qzRenderPass::SetupLowResTarget();
}

// The layer and level paths start equal and change together, while the pack name takes the
// suffixes but not the folder change. A null path or pack name counts as empty. For a hero and
// state that match no case, the names come out as they went in.
void tqWorld::BuildStageNames(int32_t state, uint32_t playerType, const char* levelPath, const char* pakName,
                              StageNames& out) {
    std::string layer = levelPath ? levelPath : "";
    std::string level = layer;
    std::string pak = pakName ? pakName : "";
    auto appendAll = [&](const char* suffix) {
        layer += suffix;
        level += suffix;
        pak += suffix;
    };
    auto replaceAll = [&](const char* path, const char* name) {
        layer = level = path;
        pak = name;
    };
    const int32_t type = static_cast<int32_t>(playerType);
    // These states do not overlap the ones tested further down for the same heroes, so a name gets
    // at most one suffix.
    const bool v2States = (InRange(state, 11, 22) || InRange(state, 140, 160)) && state != 151 && state != 152;
    if ((type == PLAYERTYPE_VOROZER || type == PLAYERTYPE_KING) && v2States) {
        appendAll("_v2");
        for (std::string* path : {&layer, &level}) {
            // Only the first "core" is replaced, and only in the two paths. For PLAYERTYPE_KING in
            // state 12, "levels/core/a" becomes "levels/core/a_v2" and then "levels/core_v2/a_v2",
            // while pack "a" becomes "a_v2".
            const size_t at = path->find("core");
            if (at != std::string::npos) path->replace(at, 4, "core_v2");
        }
    }
    if (type == PLAYERTYPE_PLAGUE) {
        // replaceAll drops the given names altogether, so these three states share one level
        // whatever path was passed in.
        if (IsOneOf(state, {205, 216, 217})) replaceAll("levels/event/village_plague", "village_plague");
        else if (IsOneOf(state, {23, 25, 43, 44, 45, 206}) || InRange(state, 208, 215)) appendAll("_plague");
    } else if (type == PLAYERTYPE_KING) {
        if (IsOneOf(state, {23, 25, 26})) appendAll("_kingOstrel");
    } else if (type == PLAYERTYPE_VOROZER) {
        if (state == 205) replaceAll("levels/ending/credits_towerHub_vorozer", "credits_towerHub_vorozer");
        else if (state == 216) replaceAll("levels/ending/credits_vorozerroom", "credits_vorozerroom");
        else if (IsOneOf(state, {206, 219, 220, 221}) || InRange(state, 208, 215)) appendAll("_vorozer");
    }
    Copy(out.m_layerPath, layer);
    Copy(out.m_levelPath, level);
    Copy(out.m_pakName, pak);
}

// Both output buffers must hold kLevelPathSize bytes. The room kept free is five: four for the
// extension with its dot and one for the terminator, so a long name loses its own tail and not its
// extension.
void tqWorld::LoadNames(const char* levelPath, char* layerPath, char* levelFile) {
    const int32_t state = qzWorldManager::s_currentState;
    StageNames names;
    BuildStageNames(state, ActiveSlot().uPlayerType, levelPath, GameStateInfo::Get(state).m_pakName, names);
    // Names are cut short enough for their extension to fit.
    constexpr int kNameRoom = static_cast<int>(kLevelPathSize) - 5;
    snprintf(layerPath, kLevelPathSize, "%.*s.ltb", kNameRoom, names.m_layerPath);
    snprintf(levelFile, kLevelPathSize, "%.*s.lvb", kNameRoom, names.m_levelPath);
    snprintf(m_pakName, sizeof(m_pakName), "%s", names.m_pakName);
    if (!*m_pakName) return;
    // m_pakFile is filled before the pack is looked for, so the level setup receives the name even
    // when the pack was skipped.
    snprintf(m_pakFile, sizeof(m_pakFile), "%.*s.pak", kNameRoom, m_pakName);
    // A pack the data lacks is skipped: the asset manager stops on a missing pack.
    if (qzFileReader::IsInData(m_pakFile)) AssetManager::Get()->LoadPak(m_pakFile, AssetManager::kPakGroup_Stage);
    else qzLog("No stage pack \"%s\" in the data\n", m_pakFile);
}

// The manager is created in every case, since the camera code and RunFrame call it without a
// check. Only the environment's pointer to it depends on a successful setup.
void tqWorld::CreateLayers(const char* layerPath) {
    const int32_t state = qzWorldManager::s_currentState;
    const uint32_t playerType = ActiveSlot().uPlayerType;
    m_pLayerManager = new qzLayerManager();
    for (const char* filter : kModeFilters) m_pLayerManager->AddModeFilter(filter);
    // The check must stand before the next line, which uses the player type as an index into
    // kModeFilters.
    QZ_ASSERT_TEXT(playerType < static_cast<uint32_t>(kPlayerTypeCount), "g_saveSlot->uPlayerType < kPlayerTypeCount");
    m_pLayerManager->SetCurrentMode(kModeFilters[playerType]);
    if (*layerPath && qzFileReader::IsInData(layerPath)) {
        // A damaged layer file stops the program as a damaged level does (the log has the reason): a stage
        // without its tiles would play with invisible floors.
        const bool loaded = m_pLayerManager->Setup(layerPath);
        QZ_ASSERT_TEXT(loaded, "m_pLayerManager->Setup",
                       "The layer file \"%s\" is damaged and cannot be played; the log gives the reason\n", layerPath);
    }
    // A stage without a layer file in the data has no layers: the environment then sees no manager, as its
    // objects expect of a manager that was never set up.
    m_pEnv->m_layerManager = m_pLayerManager->m_setup ? m_pLayerManager : nullptr;

    // A layer name that the file does not contain gives a negative index and is passed over, so
    // the callers below need not know which layers exist.
    auto hide = [this](const char* name) {
        if (!m_pLayerManager->m_setup) return;  // no layer file in the data
        const int32_t index = m_pLayerManager->FindLayer(name);
        if (index >= 0) m_pLayerManager->SetLayerVisible(index, false);
    };
    if (IsWorldCodeActive(kNameCode_HideSigns) && playerType == PLAYERTYPE_KING && state == GAMESTATE_VILLAGE) {
        hide("PF_BG_SIGNS");
    }
    if (state == GAMESTATE_TOWER_OF_END_1 && (playerType == PLAYERTYPE_KING || playerType == PLAYERTYPE_VOROZER)) {
        char name[32];
        // Covers the names BGSpaceRain1 to BGSpaceRain6.
        for (int32_t i = 1; i <= 6; ++i) {
            snprintf(name, sizeof(name), "BGSpaceRain%d", i);
            hide(name);
        }
    }
}

void tqWorld::CreateCamera() {
    m_pCamera = new qzGameCamera();
    m_pCamera->Reset();
    m_pCamera->SetBoundsLocked(false);  // room bounds on
    // Equal limits pin the zoom at 1.
    m_pCamera->SetZoomLimits(1.0f, 1.0f);
    if (!m_bWideRender) m_pCamera->SetFitMargin(kFitMargin);
    m_pCamera->SetDeadZoneY(kDeadZoneY);
    m_pCamera->SetAlignFlags(kFitMode);
    // A step of zero length brings the camera up to date with the settings above before the render
    // passes, layers and environment receive it.
    m_pCamera->Update(0.0f);
    qzRenderPass::SetGameCameraAll(m_pCamera);
    m_pLayerManager->SetCamera(m_pCamera);
    m_pEnv->m_camera = m_pCamera;
    // Added after the zero step, so the shake starts with the first real frame.
    if (IsWorldCodeActive(kNameCode_PermanentShake)) m_pCamera->AddShake(kShakeIntensity, kShakeForever);
}

// --- destruction --------------------------------------------------------------------------------------------

tqWorld::~tqWorld() {
    // The wide size was applied to the shared render device, so it has to be undone here or the
    // next world would start with it.
    if (m_bWideRender && qzRenderDevice::Exists()) {
        qzRenderDevice* device = qzRenderDevice::Get();
        device->SetBorderMode(true);
        device->SetBaseRenderSize(qzRenderDevice::kBaseRenderWidth, qzRenderDevice::kBaseRenderHeight);
        qzRenderPass::SetupLowResTarget();
    }
    // Needs m_worldTime, the current state and the pending state, so it runs while the world is
    // still whole.
    RecordStageStatistics();

    // Cinematic worlds, and those with m_bKeepSounds set, leave their music and effects playing
    // into the next state.
    if (m_mode != kGameStateMode_Cinematic && !m_bKeepSounds) {
        StopMusic();
        qzSoundManager& sound = qzSoundManager::Get();
        for (int32_t scene = 0; scene < sound.GetSceneCount(); ++scene) sound.GetScene(scene)->StopAll(true);
    }

    DeletePauseObject(this);
    // The environment is not deleted in this body, so its camera and layer manager pointers are
    // cleared before the objects behind them go away.
    m_pEnv->m_camera = nullptr;
    delete m_pOverlayEnv;
    qzLayerAutoScrollList::Release(m_pAutoScrollList);
    m_pEnv->m_layerManager = nullptr;
    delete m_pLayerManager;
    delete m_pCamera;
    delete m_pSecondaryCamera;
    delete m_pDebugLines;
    // The passes were handed one of the cameras deleted above and must let go of it before
    // anything is drawn again.
    qzRenderPass::SetGameCameraAll();

    if (qzWorldManager::s_pendingState != kBattlegroundState) SessionManager::Get()->m_recordingValues[2] = 0;
    // Where the sounds were kept, this gives up the handle without a Stop call. Otherwise
    // StopMusic has already cleared it.
    m_music.Reset();
}

// Time and deaths add up over visits, while the haul keeps the best value: with 120 stored, a haul
// of 90 changes nothing and 150 replaces it. The time includes paused frames, because Update
// advances m_worldTime before it decides on the pause.
void tqWorld::RecordStageStatistics() {
    const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
    const SaveSlotRecord& slot = ActiveSlot();
    // Zero must be turned away here because __builtin_ctz is undefined for it. A bit of 8 gives
    // index 3.
    if (bit == 0 || bit > kLastStatStageBit) return;
    if (slot.uPlayerType == PLAYERTYPE_VOROZER && bit == kReaperStageBit) return;
    const int32_t index = __builtin_ctz(bit);
    qzSteamStats::SetFloat(kStatStageTime, index, qzSteamStats::GetFloat(kStatStageTime, index) + m_worldTime);
    if (qzWorldManager::s_pendingState == kDeathTallyState) {
        qzSteamStats::SetInt(kStatStageDeaths, index, qzSteamStats::GetInt(kStatStageDeaths, index) + 1);
    }
    const int32_t haul = static_cast<int32_t>(slot.rStageMoney[index]);
    if (haul > qzSteamStats::GetInt(kStatStageHaul, index)) qzSteamStats::SetInt(kStatStageHaul, index, haul);
}

// Deletes the object only when the world owns it, but clears the pointer in both cases. The
// ownership flag is left as it was, so whoever stores a new object has to set it too.
void tqWorld::DeletePauseObject(tqWorld* world) {
    if (world->m_bPauseObjectOwned && world->m_pPauseObject) delete world->m_pPauseObject;
    world->m_pPauseObject = nullptr;
}

// --- frame --------------------------------------------------------------------------------------------------

void tqWorld::Update(float dt) {
    // The seek is tried again each frame until the sound accepts it. Zero means that nothing is
    // pending, so a jump to position 0 cannot be asked for this way.
    if (m_pendingMusicPositionMs != 0 && m_music &&
        m_music->SetPositionMs(static_cast<uint32_t>(m_pendingMusicPositionMs))) {
        m_pendingMusicPositionMs = 0;
    }
    m_worldTime += dt;
    SessionManager* session = SessionManager::Get();
    session->m_stageRecords[0].m_stageTime += dt;
    if (m_bCountPlayTime) {
        SaveSlotFields::GlobalPlayTime() += dt;
        SaveSlotFields::SlotPlayTime(ActiveSlot()) += dt;
    }
    session->TickTimer(dt);

    // Must run before DecidePaused, since it may start or end a transition pause. The grace time
    // is lowered only afterwards, so this frame's test sees the value the last frame left.
    const bool allowPause = UpdateTransitionPause();
    if (m_startGrace > 0.0f) m_startGrace -= dt;
    m_bPausedThisFrame = DecidePaused(allowPause);
    if (m_bPausedThisFrame) RunPausedFrame(dt);
    else RunFrame(dt);
}

// A switch that is pending, or a transition inside the start window, freezes the world (or, in a challenge,
// hands the runner the frame). Returns whether the pause kind may pause this frame.
bool tqWorld::UpdateTransitionPause() {
    // The start window is open only while the grace time lies strictly between 0 and
    // kStartGraceLimit. A running transition freezes the world just inside that window, but a
    // pending state does so at any time.
    const bool graceOver = m_startGrace <= 0.0f || m_startGrace >= kStartGraceLimit;
    if (!qzWorldManager::IsStatePending() && (!qzWorldManager::IsTransitioning() || graceOver)) {
        // Only the pause this method started is ended here; a menu, dialogue or other kind stays
        // in force. The object was already released when the freeze began, so clearing the pointer
        // is enough.
        if (m_pauseKind == kPause_Transition) {
            m_pauseKind = kPause_None;
            m_pPauseObject = nullptr;
        }
        return true;
    }
    if (m_bTransitionFreeze) {
        // The freeze takes the place of whatever pause was active and deletes its object if owned.
        DeletePauseObject(this);
        m_pauseKind = kPause_Transition;
        return true;
    }
    if (m_pEnv->m_mode == kGameStateMode_Challenge && m_prevExitKind != 1) {
        // Repeated each frame while the switch lasts. RequestTransition does not delete an object
        // that is handed in again, so the runner survives the repeats.
        RequestTransition(kPause_Challenge, tqEnv::FindChallengeRunner(m_pEnv));
        return true;
    }
    return false;
}

// A hard pause wins even with no pause kind set. Next, kPause_KeepRunning and values up to
// kPause_None let the world run. kPause_Player pauses whatever allowPause says, and
// kPause_Inventory does so when m_bPauseInOverlay is set. The other kinds need allowPause, and all
// of those but kPause_Transition also need m_bPauseAnyKind.
bool tqWorld::DecidePaused(bool allowPause) const {
    if (m_bHardPause) return true;
    if (m_pauseKind <= kPause_None || m_pauseKind == kPause_KeepRunning) return false;
    return (allowPause && (m_bPauseAnyKind || m_pauseKind == kPause_Transition)) || m_pauseKind == kPause_Player ||
           (m_bPauseInOverlay && m_pauseKind == kPause_Inventory);
}

void tqWorld::RunFrame(float dt) {
    if (m_bRestoreActFilter) {
        if (qzControllerActRecorder* recorder = InputRecorder()) recorder->SetActFilter(true, false);
    }
    m_pausedTime = 0.0f;
    // Objects move first, then the camera, then the layers that are drawn through it. PostUpdate
    // follows the camera so that the edge lines use this frame's view.
    qzWorld::Update(dt);
    // A frame without time still refreshes the debug lines but leaves the cameras, layers and
    // overlay as they are.
    if (dt == 0.0f) {
        PostUpdate(0.0f);
        return;
    }
    m_pOverlayEnv->Update(dt);
    m_pCamera->Update(dt);
    PostUpdate(dt);
    if (m_pSecondaryCamera) {
        // The shake offset is taken off before the update and put back after it, so it does not
        // feed into the camera's own position and build up from frame to frame. The matrices come
        // last because they depend on the eye, target and offset set before them.
        m_pSecondaryCamera->RemoveShakeOffset();
        m_pSecondaryCamera->SetTarget(qzVec3());
        m_pSecondaryCamera->Update(dt);
        m_pSecondaryCamera->SetTarget(m_pCamera->GetTarget());
        // Its eye was placed from the origin during its update: put it back behind the new target, or the view
        // looks at the stage slantwise from the origin.
        m_pSecondaryCamera->UpdateEye();
        m_pSecondaryCamera->ApplyShakeOffset();
        m_pSecondaryCamera->UpdateMatrices();
    }
    if (m_pCamera) m_pLayerManager->Update(dt);
    m_pEnv->UpdatePostTransformObjects(dt);
}

void tqWorld::RunPausedFrame(float dt) {
    // A hard pause holds the main pause object too, while the second object and the runners keep
    // going.
    if (m_pPauseObject && !m_bHardPause) m_pPauseObject->Update(dt);
    if (m_pPauseObject2) m_pPauseObject2->Update(dt);
    for (qzComponent* runner : m_pRunner) {
        if (runner) runner->Update(dt);
    }
    switch (m_pauseKind) {
    case kPause_Menu: {
        const int32_t language = int32_t(qzPlatform::Get().GetLanguage());
        // The language may change while the menu is open, so each HUD whose stored language
        // differs is reloaded. The comparison keeps this from happening every frame.
        for (HUD* hud : m_pEnv->m_pHud) {
            if (hud && hud->m_language != language) hud->ReloadLanguage();
        }
        break;
    }
    case kPause_Challenge:
        if (m_pEnv->m_pHud[0]) m_pEnv->m_pHud[0]->Update(dt);
        if (m_pEnv->m_pIntroCaption) m_pEnv->m_pIntroCaption->Update(dt);
        break;
    case kPause_Inventory: m_pOverlayEnv->Update(dt); break;
    case kPause_Dialogue:
        DialogueManager::Get().Update(dt);
        // The pause kind is cleared once the dialogue ends, but this frame has already been chosen
        // as paused, so the world can move again from the next Update.
        if (DialogueManager::Get().IsFinished()) {
            m_pauseKind = kPause_None;
            m_pPauseObject = nullptr;
        }
        break;
    default: break;
    }
    // During a player pause the world takes ownership of the object, and the transition freeze is
    // switched off: a pending state no longer replaces this pause with kPause_Transition or
    // deletes its object.
    if (m_pauseKind == kPause_Player) {
        m_bPauseObjectOwned = true;
        m_bTransitionFreeze = false;
    } else if (qzControllerActRecorder* recorder = InputRecorder(); recorder && recorder->IsActFilterOn()) {
        recorder->SetActFilter(false, false);
        m_bRestoreActFilter = true;
    }
    // Length of the current run of paused frames: RunFrame sets it back to 0.
    m_pausedTime += dt;
}

void tqWorld::PostUpdate(float dt) {
    const bool alchemist = ActiveSlot().uPlayerType == PLAYERTYPE_PLAGUE;
    // The lines make sense only while the camera obeys its room bounds, so they are left out
    // during an override, with the bounds unlocked from the camera, and in a room transition.
    if (alchemist && m_bDrawCameraEdges && m_pCamera && !m_pCamera->IsOverrideActive() &&
        !m_pCamera->IsBoundsLocked() && !m_pEnv->m_bRoomTransition) {
        DrawCameraEdges();
    }
    m_pDebugLines->Update(dt);
}

// One line along each edge of the camera bounds that the view reaches past, just outside the bounds.
void tqWorld::DrawCameraEdges() {
    // Boxes hold a centre and half sizes. With a bounds centre x of 10 and half width 8, left is 2
    // and right is 18. A view centred on 9 with the same half width reaches 1, past the left edge,
    // and gets a line from x 0.4 to 2.01. Its right end at 17 stays inside and gets none.
    const qzBox view = m_pCamera->GetViewRect();
    const qzBox bounds = m_pCamera->GetBoundsAt(m_pCamera->GetTarget(), false);
    const float left = bounds.m_centre.x - bounds.m_halfExtents.x, right = bounds.m_centre.x + bounds.m_halfExtents.x;
    const float bottom = bounds.m_centre.y - bounds.m_halfExtents.y, top = bounds.m_centre.y + bounds.m_halfExtents.y;
    const float viewLeft = view.m_centre.x - view.m_halfExtents.x, viewRight = view.m_centre.x + view.m_halfExtents.x;
    const float viewBottom = view.m_centre.y - view.m_halfExtents.y, viewTop = view.m_centre.y + view.m_halfExtents.y;
    auto line = [this](float x0, float y0, float x1, float y1) {
        m_pDebugLines->AddVertex(x0, y0, kEdgeDepth, kEdgeColour, true);
        m_pDebugLines->AddVertex(x1, y1, kEdgeDepth, kEdgeColour, true);
    };
    if (viewLeft < left) line(left - kEdgeOutside, bottom, left + kEdgeInside, top);
    if (viewRight > right) line(right + kEdgeOutside, bottom, right - kEdgeInside, top);
    // The top edge alone has a tolerance: with top at 20, the view must reach beyond 23.28 before
    // the line appears.
    if (viewTop > top + kEdgeTopMargin) line(left, top + kEdgeOutside, right, top - kEdgeInside);
    if (viewBottom < bottom) line(left, bottom - kEdgeOutside, right, bottom + kEdgeInside);
}

// --- services -----------------------------------------------------------------------------------------------

void tqWorld::PlayLevelMusic() {
    // A stage stays without music when the flag is off, no level was loaded, the level has no
    // "Music" property, or the sound manager does not know the event and returns -1.
    const qzLevel* level = m_pEnv->GetLevel();
    if (!m_bPlayLevelMusic || !level) return;
    const char* name = qzFindLevelProperty(level->GetProperties(), level->GetPropertyCount(), "Music");
    if (!name) return;
    const int32_t eventId = qzSoundManager::Get().FindEventIndex(name);
    if (eventId != -1) PlayMusic(eventId);
}

// Drops a seek still waiting for the previous event. The parameter remembered by SetMusicParameter
// is not sent to the new event here; that takes a call to ApplyMusicParameter.
qzSoundEventHandle tqWorld::PlayMusic(int32_t eventId) {
    m_musicId = eventId;
    m_pendingMusicPositionMs = 0;
    qzSoundScene* scene = Scene(kMusicScene);
    QZ_ASSERT_TEXT(scene, "scene < m_sceneCount");
    // The previous event plays on: callers that want it gone stop it first.
    m_music = scene->Play(eventId);
    return m_music;
}

// With no music held, it still clears the event id and the pending seek.
void tqWorld::StopMusic() {
    m_pendingMusicPositionMs = 0;
    if (m_music) {
        m_music->Stop(true);
        m_music.Reset();
    }
    m_musicId = -1;
}

void tqWorld::RestartMusic(int32_t eventId) {
    StopMusic();
    PlayMusic(eventId);
}

bool tqWorld::IsMusicPlaying(int32_t eventId) const { return m_music && m_musicId == eventId; }

// The index and value are remembered even when no music is held, so ApplyMusicParameter can send
// them once an event has started. Only the last pair is kept.
void tqWorld::SetMusicParameter(int32_t index, float value) {
    m_musicParamIndex = index;
    m_musicParamValue = value;
    if (m_music) m_music->SetParameter(index, value);
}

void tqWorld::ApplyMusicParameter() {
    if (m_music) m_music->SetParameter(m_musicParamIndex, m_musicParamValue);
}

void tqWorld::PauseEffectScene() { SetEffectScenePaused(true); }

void tqWorld::ResumeEffectScene() { SetEffectScenePaused(false); }

// Acts on the whole music scene, and only while a music handle is held. Pause and resume therefore
// both have to be called before StopMusic clears that handle.
void tqWorld::SetEffectScenePaused(bool paused) {
    if (!m_music) return;
    qzSoundScene* scene = Scene(kMusicScene);
    QZ_ASSERT_TEXT(scene, "scene < m_sceneCount");
    scene->SetPaused(paused);
}

void tqWorld::PauseMusicAndLoops() { SetMusicAndLoopsPaused(true); }

void tqWorld::ResumeMusicAndLoops() { SetMusicAndLoopsPaused(false); }

// The loop scene is optional and is paused as a whole. The music scene must exist, and there only
// the events in kHeldLoops are paused or resumed.
void tqWorld::SetMusicAndLoopsPaused(bool paused) {
    if (qzSoundScene* loops = Scene(kLoopScene)) loops->SetPaused(paused);
    qzSoundScene* scene = Scene(kMusicScene);
    QZ_ASSERT_TEXT(scene, "scene < m_sceneCount");
    for (int32_t eventId : kHeldLoops) scene->SetEventPaused(eventId, paused);
}

void tqWorld::RequestTransition(int32_t kind, qzComponent* object, bool owned) {
    // The old object goes first, while the flag still tells whether the old one was owned. Passing
    // in the current object keeps it alive and changes only its kind and ownership.
    if (m_pPauseObject != object) DeletePauseObject(this);
    m_pPauseObject = object;
    m_pauseKind = kind;
    m_bPauseObjectOwned = owned;
}

// kPause_KeepRunning counts as busy even after the dialogue manager has finished.
bool tqWorld::IsDialogueBusy() const {
    return !DialogueManager::Get().IsFinished() || m_pauseKind == kPause_KeepRunning;
}

// The reaper's stage intro caption keeps menus and the pause closed while it shows. Frozen, it is hidden and
// kept until the stage lets it run: menus stay open meanwhile, or they would stay closed for the whole stage.
bool tqWorld::IsReaperIntroShowing() const {
    const CaptionText* caption = m_pEnv->m_pIntroCaption;
    return ActiveSlot().uPlayerType == PLAYERTYPE_VOROZER && caption && !caption->m_frozen;
}

bool tqWorld::CanOpenMenus() const { return m_bMenuAllowed && !IsReaperIntroShowing(); }

bool tqWorld::CanPause() const { return m_bPauseAllowed && !IsReaperIntroShowing(); }

// Looks at the state alone, whereas ChooseHero also takes the name code and the saved form into
// account. The states in both lists have to be kept the same.
bool tqWorld::IsSepiaTowerState() {
    const int32_t state = qzWorldManager::s_currentState;
    return InRange(state, GAMESTATE_SEPIA_INTRO, GAMESTATE_SEPIA_POST) || state == 90 ||
           state == GAMESTATE_CHALLENGE_SHIELDSPQ;
}

// Without a current world only the layers are marked, and without an environment or layer manager
// only the camera is made. The layers are marked dirty because they were last prepared for the
// other camera.
void tqWorld::TakeSecondaryCamera(qzEnv* env) {
    if (tqWorld* world = TryGet()) world->CreateSecondaryCamera();
    if (qzLayerManager* layers = env ? env->GetLayerManager() : nullptr) {
        for (int32_t i = 0; i < layers->GetLayerCount(); ++i) layers->SetLayerDirty(i);
    }
}

// Replaces an earlier secondary camera, so pointers returned by previous calls become invalid. The
// world keeps ownership and deletes the camera in its destructor. The new one starts from the main
// camera's view, and RunFrame then copies the main target to it in each frame that has time.
// Passes and layers switch to it, while m_pEnv keeps the main camera.
qzGameCamera* tqWorld::CreateSecondaryCamera() {
    delete m_pSecondaryCamera;
    m_pSecondaryCamera = new qzGameCamera();
    m_pSecondaryCamera->Reset();
    m_pSecondaryCamera->SetEye(m_pCamera->GetEye());
    m_pSecondaryCamera->SetTarget(m_pCamera->GetTarget());
    m_pSecondaryCamera->SetFollowEnabled(m_pCamera->IsFollowEnabled());
    m_pSecondaryCamera->SetTransitionActiveX(m_pCamera->IsTransitionActiveX());
    qzRenderPass::SetGameCameraAll(m_pSecondaryCamera);
    m_pLayerManager->SetCamera(m_pSecondaryCamera);
    return m_pSecondaryCamera;
}
