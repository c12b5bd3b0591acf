#pragma once
// The world of every game state of kind 1 (a level). One at a time. It picks the hero, builds the stage's names
// with the campaign variants, loads the stage pack, and owns the gameplay environment, an overlay environment,
// the layer manager and the camera; it runs them each frame unless a pause kind holds the stage still, and
// serves the stage's music.
#include <cstdint>

#include "qzSingleton.h"
#include "qzSoundEventHandle.h"
#include "qzWorld.h"

class qzComponent;
class qzEnv;
class qzGameCamera;
class qzLayerAutoScrollList;
class qzLayerManager;
class qzShapeDraw;
class tqEnv;
struct ChallengeEntry;

// 2 while the reaper plays in its sepia form, -1 otherwise; read by the reaper's class.
extern int32_t g_reaperSepiaForm;

class tqWorld : public qzWorld, public qzSingleton<tqWorld> {
public:
    static constexpr uint32_t kLevelPathSize = 512;
    static constexpr float kStartGrace = 0.6f;         // seconds; transitions freeze the world inside it
    static constexpr float kStartGraceLimit = 0.55f;   // the window ends at this much grace left
    static constexpr int32_t kMusicScene = 2;          // the world's effects and music
    static constexpr int32_t kLoopScene = 0;           // music and looping ambience
    static constexpr int32_t kHeldLoops[3] = {633, 535, 70};
    static constexpr int32_t kDeathTallyState = 190;
    static constexpr int32_t kBattlegroundState = 30;

    enum PauseKind : int32_t {
        kPause_None = 0,
        kPause_Menu = 1,        // the pause menu; HUDs follow a language change made in it
        kPause_Inventory = 2,   // runs in the overlay environment
        kPause_Dialogue = 3,    // ends by itself once the dialogue is done
        kPause_Transition = 5,  // set by the world while a screen transition runs
        kPause_Player = 6,      // a player's own pause object, which the world then owns
        kPause_KeepRunning = 7,
        kPause_Challenge = 8,   // the challenge runner's menus
    };

    // The layer, level and pack names of a stage, after the campaign variants.
    struct StageNames {
        char m_layerPath[kLevelPathSize];
        char m_levelPath[kLevelPathSize];
        char m_pakName[kLevelPathSize];
    };

    tqWorld(const char* levelPath, int32_t mode);
    ~tqWorld() override;

    // Null outside stages (Get asserts).
    static tqWorld* TryGet() { return GetIfExists(); }
    // The stage's environment, or null outside stages.
    static tqEnv* TryGetEnv() {
        tqWorld* world = GetIfExists();
        return world ? world->m_pEnv : nullptr;
    }

    void Update(float dt) override;
    void PostUpdate(float dt);

    // Campaign variants of a state's names; extensions ("ltb", "lvb", "pak") are the caller's.
    static void BuildStageNames(int32_t state, uint32_t playerType, const char* levelPath, const char* pakName,
                                StageNames& out);
    // The challenge row's hero type for the current state (4 reads as 0), or -1 when the state is no challenge.
    static int32_t FindChallengePlayerType(int32_t state, const ChallengeEntry* rows, uint32_t count);
    // Size mode of the battle stage table: 0 keeps 400 x 240.
    static void GetWideRenderSize(int32_t sizeMode, int* width, int* height);

    // Music and sound scenes.
    void PlayLevelMusic();
    qzSoundEventHandle PlayMusic(int32_t eventId);
    void StopMusic();
    void RestartMusic(int32_t eventId);
    bool IsMusicPlaying(int32_t eventId) const;
    bool HasMusic() const { return static_cast<bool>(m_music); }
    qzSoundEventHandle GetMusicRef() const { return m_music; }
    void SetMusicParameter(int32_t index, float value);
    void ApplyMusicParameter();
    void PauseEffectScene();
    void ResumeEffectScene();
    void PauseMusicAndLoops();
    void ResumeMusicAndLoops();

    // Pauses and queries.
    // Holds the object in the modal slot; the world deletes a replaced object only when it was registered as
    // owned (menus, popups and prompts are deleted by their owners).
    void RequestTransition(int32_t kind, qzComponent* object, bool owned = false);
    // Drops the pending transition (kind 0, no object).
    void CancelPendingTransition() { RequestTransition(0, nullptr); }
    bool IsDialogueBusy() const;
    bool CanOpenMenus() const;
    bool CanPause() const;
    static bool IsSepiaTowerState();
    qzGameCamera* CreateSecondaryCamera();
    // The running world's secondary camera made afresh, and every layer of the environment redrawn through it.
    static void TakeSecondaryCamera(qzEnv* env);

    const char* GetLevelPath() const { return m_levelPath; }
    int32_t GetMode() const { return m_mode; }
    // Whether this frame ran the environments (false while a pause holds the stage).
    bool WasPaused() const { return m_bPausedThisFrame; }

    int32_t m_musicId = -1;
    int32_t m_pendingMusicPositionMs = 0;
    qzShapeDraw* m_pDebugLines = nullptr;
    bool m_bDrawCameraEdges = true;
    char m_pakName[kLevelPathSize] = {};
    char m_pakFile[kLevelPathSize] = {};  // the stage pack's file name, empty without one
    bool m_bMenuAllowed = true;
    // Set while a town's modal menu (songs, the mirror) is open.
    bool m_bModalMenuOpen = false;
    // The inventory opens without pausing the stage (the camp-fire dream's fight).
    bool m_inventoryWithoutPause = false;
    bool m_bHardPause = false;
    float m_pausedTime = 0.0f;        // seconds in the current pause
    bool m_bTransitionFreeze = true;  // false in challenge mode
    qzLayerManager* m_pLayerManager = nullptr;
    qzLayerAutoScrollList* m_pAutoScrollList = nullptr;
    tqEnv* m_pEnv = nullptr;
    qzEnv* m_pOverlayEnv = nullptr;
    qzGameCamera* m_pCamera = nullptr;
    qzGameCamera* m_pSecondaryCamera = nullptr;
    qzSoundEventHandle m_music;
    bool m_bPauseObjectOwned = false;
    bool m_bPauseAnyKind = false;
    bool m_bPauseAllowed = true;
    bool m_bPauseInOverlay = false;
    int32_t m_pauseKind = kPause_None;
    qzComponent* m_pPauseObject = nullptr;
    qzComponent* m_pPauseObject2 = nullptr;
    qzComponent* m_pRunner[2] = {};   // updated while paused; the debug challenge runner sits in the first
    int32_t m_mode;
    bool m_bRestoreActFilter = false;
    float m_startGrace = kStartGrace;
    bool m_bCountPlayTime = true;
    // The per-campaign checks of the post-update; the epilogue's camera controller clears it. (No check reads
    // it yet.)
    bool m_campaignChecks = true;
    float m_worldTime = 0.0f;         // seconds, paused frames included
    bool m_bKeepSounds = false;
    int32_t m_prevExitKind = 0;
    int32_t m_musicParamIndex = 0;
    float m_musicParamValue = 0.0f;
    bool m_bPlayLevelMusic = true;
    bool m_bWideRender = false;
    // Cleared while a dialogue page is shown.
    uint8_t m_display = 1;

    uint8_t m_bControlHold = 0;  // set by objects that take control of the scene
    // Set once a player stands in the stage ready to play (a respawn, a teleport, a revived player, the end of
    // the players' intro).
    uint8_t m_bPlayerReady = 0;
    // Set by the sepia challenge's walk-in once the players stand at their start: the hold the world keeps on
    // its next transition.
    bool m_holdOnTransition = false;

private:
    void ChooseHero();
    void ApplyWideRender();
    void LoadNames(const char* levelPath, char* layerPath, char* levelFile);
    void CreateLayers(const char* layerPath);
    void CreateCamera();
    bool UpdateTransitionPause();
    bool DecidePaused(bool allowPause) const;
    void RunFrame(float dt);
    void RunPausedFrame(float dt);
    void DrawCameraEdges();
    void SetEffectScenePaused(bool paused);
    void SetMusicAndLoopsPaused(bool paused);
    bool IsReaperIntroShowing() const;
    void RecordStageStatistics();
    static void DeletePauseObject(tqWorld* world);

    char m_levelPath[kLevelPathSize] = {};
    bool m_bPausedThisFrame = false;
};
