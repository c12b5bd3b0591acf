#pragma once
// The reaper campaign's sepia flashback (SEPIA_SCENE, 274): one object per flashback level plays the scene its
// game state names (the walk to the camp, the caltrops gift, the scythe and the locket, the camp-fire ending or a
// challenge's walk-in), driving the players and their companion Luan, and ends with a save and the hub or, in
// the ending, the splash screen.
#include <cstdint>

#include "cinema/SkipPrompt.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class CaptionText;
class LuanNPC;

class SepiaScene : public LevelObject, public StateListener {
public:
    static constexpr float kIntroStrip = 12.8f;
    static constexpr float kShieldStrip = 25.6f;
    static constexpr float kSlowMotion = 0.15f;
    static constexpr float kSlowMotionRealTime = 1.5f;
    static constexpr float kTheEndWait = 5.0f;
    static constexpr int32_t kSplashOutType = 16;
    static constexpr uint32_t kCaltropsDialogueBit = 1u << 22;
    static constexpr uint32_t kCaltropsWeaponBit = 1u << 24;
    static constexpr int32_t kCaltropsSubWeapon = 24;
    static constexpr const char* kMissedCaltrops = "Luan_MissedCaltrops_01";

    SepiaScene(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~SepiaScene() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The scene a game state plays: 0 intro, 1 shield, 2 death, 3 post, 4 challenge walk-in.
    static int32_t SceneFor(int32_t gameState);
    static int32_t FirstState(int32_t scene);
    // After the camp talk: 8 on the caltrops branch, 9 when they are owned, else 7 (the reminder plays again).
    static int32_t AfterCampTalk(bool caltropsBranch, bool ownsCaltrops);
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (GetState() != state) m_stateMachine.RequestState(state);
    }
    void SaveAndExit();

    qzStateMachine m_stateMachine;
    SkipPrompt m_skipPrompt;
    qzSoundEmitter m_sound;
    int32_t m_scene = 0;
    bool m_isRetry = false;
    qzVec3 m_playerStart;
    LuanNPC* m_luan = nullptr;
    CaptionText* m_caption = nullptr;
    qzVec3 m_endScene;
    bool m_introWalkSkipped = false;
    bool m_stopLuanOnInput = false;
    bool m_introWalkReleased = false;
    int32_t m_exitCount = 0;  // how often the scene saved and left (once)
    bool m_splashRequested = false;
    bool m_luanPlaced = false;
    float m_restTimer = 0.0f;  // seconds all players have stood on ground in state 4
    qzVec3 m_roomCentre;

private:
    LuanNPC* FindLuan();
    void PlaceLuanBeside(const qzVec3& start);
    qzBox RoomAt(const qzVec3& point) const;
    void StartCaption();
    // The caption's and the camp dialogue's common steps; answers true when the caption just finished.
    bool UpdateCaption(float t);
    void UpdateCampDialogue(float t);
    void UpdateRest(float dt);
    bool OwnsCaltrops() const;
};
