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
#include "qzTween.h"
#include "qzVec3.h"

class CaptionText;
class EnchantressActor;
class LuanNPC;
class NPC;
class qzAnimComponent;
class qzShapeDraw;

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
    // The companion's own ground: its fixtures join filter group 1.
    static constexpr int32_t kSparkSlots = 64;
    static constexpr float kSparkSpeed = 65.0f;
    static constexpr float kSparkReachSq = 1.6f;
    static constexpr const char* kLocketBank = "playerVorozer/locket.anb";
    static constexpr const char* kScytheBank = "playerVorozer/vorozerOstrelJSActor.anb";
    static constexpr const char* kTheEndBank = "levels/tilesets_v2/sepia/animatedTiles/theEndVorozer.anb";

    // A position moved from one point to another along a tween.
    struct PathTween {
        qzTween tween;
        qzVec3 from;
        qzVec3 to;
        PathTween();
        void Restart(uint32_t curve, float duration, const qzVec3& start, const qzVec3& end);
        qzVec3 At() const { return from + (to - from) * tween.m_value; }
    };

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
    // The converging sparks of the locket's transformation (state 20).
    void SpawnSpark();
    void MoveSparks(float dt);
    void KillSparks();

    qzStateMachine m_stateMachine;
    SkipPrompt m_skipPrompt;
    qzSoundEmitter m_sound;
    int32_t m_scene = 0;
    bool m_isRetry = false;
    qzVec3 m_playerStart;
    LuanNPC* m_luan = nullptr;
    qzEntityRef m_luanRef;  // forgets m_luan once its entity is gone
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
    // The death scene and the ending.
    EnchantressActor* m_enchantress = nullptr;  // child of the environment root
    NPC* m_vorozer = nullptr;
    qzAnimComponent* m_locket = nullptr;  // owned components
    qzAnimComponent* m_scythe = nullptr;
    qzAnimComponent* m_theEnd = nullptr;
    qzShapeDraw* m_flash = nullptr;
    float m_flashTime = 0.0f;
    PathTween m_scytheTween;
    PathTween m_locketTween[2];  // the first drives x, the second y and z
    PathTween m_outroTween;
    float m_energyTimer = 0.3f;
    qzEntityRef m_energy[kSparkSlots];
    int32_t m_droppedSparks = 0;  // sparks that found every slot taken
    bool m_loggedNoEnchantressSprite = false;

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
    qzAnimComponent* MakeSprite(const char* bank, const char* sequence, int32_t loops, float depth, bool visible);
    void PlaySprite(qzAnimComponent* sprite, const char* sequence, int32_t loops, float speed = 1.0f);
    static bool SpriteEnded(const qzAnimComponent* sprite);
    void PlaySound(int32_t id, float volume = 1.0f);
    void Shake(float intensity, float duration);
    void Flicker(float t);
    // The enchantress is a figure without a sprite until her class comes: her sequences count as played.
    bool EnchantressAnimSkipped();
    void EnterDeathState(int32_t state);
    void UpdateDeathState(int32_t state, float t, float dt);
    void EnterEndingState(int32_t state);
    void UpdateEndingState(int32_t state, float t);

};
