#pragma once
// The rest scene between stages (CAMP_FIRE, 133, in the dream stage of state 28): the heroes are placed at the
// fire and fall asleep; then either the night passes with a fade, or a dream plays in the level's dream layers
// where a figure falls from the sky and must be caught, after a timed fight against waves in the later dreams.
// A white flash wakes the heroes, the colours come back in four steps, and the players walk off to the next
// state. Placed in any other state (the endings reuse the level) it only idles with its flame and music 13.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "objects/WaveSpawner.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class CampFireFallingActor;
class CampFireFlame;
class CaptionText;
class Chest;
class PlagueOstrel;
class qzShapeDraw;
class qzTransitionEffect;

class CampFire : public LevelObject, public StateListener {
public:
    static constexpr int32_t kWaveTypeCount = 2;
    static constexpr int32_t kWaveRecordCount = 38;
    static constexpr int32_t kMaxDreamWaveRecords = 12;
    static constexpr int32_t kIdleState = 19;
    static constexpr int32_t kIdleMusic = 13;
    static constexpr int32_t kWakeMusic = 11;
    static constexpr int32_t kCatchMusic = 16;
    static constexpr int32_t kWaveMusic = 17;
    static constexpr int32_t kFlashSound = 157;
    static constexpr int32_t kArrivalSound = 163;
    static constexpr float kFallHeight = 12.8f;   // the figure's start above "marker1"
    static constexpr float kReturnHeight = 15.0f;  // the figure's return above the camera
    static constexpr float kCatchDistanceSq = 4.0f;
    static constexpr float kFightTime = 17.5f;
    static constexpr float kSlowMotion = 0.3f;
    static constexpr const char* kCatchKey = "level_intro_catchher";
    static constexpr const char* kSaveKey = "level_intro_saveher";
    // The alchemist's visit.
    static constexpr int32_t kVisitState = 20;
    static constexpr int32_t kRummageState = 92;  // the alchemist's player state while it searches the camp
    static constexpr int32_t kEssenceState = 39;
    static constexpr int32_t kRummageSound = 154;
    static constexpr uint32_t kEssenceLight = 0xFFFCC038u;
    static constexpr float kVisitWalk = 1.6f;  // past the first player's x the alchemist stops
    static constexpr const char* kStealFirst = "CampfireSteal_01";
    static constexpr const char* kStealSecond = "CampfireSteal_02";
    static constexpr const char* kRummageAnim = "chestRummage";
    static constexpr const char* kPresentAnim = "presentItem";
    static constexpr int32_t kFlamePalettes[5] = {162, 163, 164, 165, 166};

    // The spawn records of the dream fights, by marker: 0 "marker_ul", 1 "marker_ur", 2 "marker_ll", 3 "marker_lr".
    struct RecordRow {
        int32_t objectType;
        int32_t marker;
        float scaleX;
        float delay;
        bool counted;
    };
    static const RecordRow kRecordRows[kWaveRecordCount];
    static constexpr const char* kMarkers[4] = {"marker_ul", "marker_ur", "marker_ll", "marker_lr"};
    // The two waves of dream index 1 to 3: record numbers in order, repeats included, ended by -1.
    static const int8_t kDreamWaves[3][kWaveTypeCount][kMaxDreamWaveRecords + 1];

    CampFire(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~CampFire() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // From the previous state and the save slot's stage-clear bits: 1 to 3 on the way back from the stage that
    // completes a stage group, else 0.
    static int32_t GetDreamIndex(int32_t previousState, uint32_t progressFlags);
    int32_t GetDreamIndex() const;
    // The state the players walk off to.
    static int32_t NextState(uint32_t playerType, bool multiplayer, uint32_t lastVillage);

    void BuildWaves();
    // Stores wave number `count` with a fresh null-ended array of the records and increments count.
    void AddWaveType(int32_t& count, int32_t survivors, float startDelay, const std::vector<int32_t>& records);
    void StartWaves();
    static void OnWavesDone(void* context);
    void StartCaption();
    void WakeUp();
    void SpawnChest();
    void HideDreamLayers();
    void ShowDreamLayers();
    void SetLayerPaletteSwap(uint32_t value);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (GetState() != state) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzShapeDraw* m_shapeDraw = nullptr;
    qzTransitionEffect* m_effects[2] = {};
    int32_t m_effectIndex = 0;
    WaveSpawnDesc m_waveRecords[kWaveRecordCount];
    WaveDesc m_waveTypes[kWaveTypeCount];
    WaveDesc* m_waveList[kWaveTypeCount + 1] = {};
    uint32_t m_boxColour = 0;
    Chest* m_chest = nullptr;
    qzVec3 m_startPos;
    qzVec3 m_markerPos;
    qzTween m_tween;
    qzVec3 m_cameraFrom;
    qzVec3 m_cameraTo;
    float m_tweenSpeed = 0.0f;
    CampFireFallingActor* m_fallingActor = nullptr;
    int32_t m_dreamIndex = 0;
    bool m_dreamEnabled = true;
    CaptionText* m_caption = nullptr;
    qzEntityRef m_waveSpawner;  // the spawner may be killed before its waves end
    WaveSpawner* GetWaveSpawner() const;
    qzVec3 m_savedCameraPos;
    bool m_wokeUp = false;
    qzVec3 m_ownPos;
    CampFireFlame* m_flame = nullptr;
    qzBox m_roomBox;
    PlagueOstrel* m_alchemist = nullptr;  // child of the environment root, alchemist campaign in state 28 only
    qzEntityRef m_essence;
    int32_t m_stageLayers[5];  // "PF", "PFBG1", "PFBG2", "PFBG3", "BG"
    int32_t m_dreamLayers[4];  // "PF_DREAM", "PFBG1_DREAM", "PFBG2_DREAM", "BG_DREAM"

private:
    void PlaceCamera(const qzVec3& at);
    void CameraHold();
    void MoveCamera(float dt);
    void InitTween(uint32_t curve, float duration);
    void PlayMusic(int32_t id);
    void FindLayers();
    void DeleteEffects();
    // The flash and fade handling of states 13 and 14.
    void UpdateEffect(float dt);
    void SetLayersVisible(const int32_t* layers, int32_t count, bool visible);
    void ReturnColours(uint32_t add, uint32_t box, uint32_t swap, int32_t palette);
    void DrawBox();
    void SetFlamePalette(int32_t row);
    void UpdateSkip();
    void BuildAlchemist(qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    // The alchemist's sprite shows this sequence; an actor without a sprite passes (its step is skipped).
    bool AlchemistShows(const char* sequence);
    void UpdateVisit(float t);
    void StartDialogue(const char* key);
    bool m_loggedNoSprite = false;
};
