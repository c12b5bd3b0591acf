#pragma once
// The clergy's ball game ("ballGame"): asked through its dialogue, the NPC slides the "PF_GAME_HIDDEN" layer
// down, walls the screen's right edge and drops 48 toy balls in eight phases while the players knock them onto
// the bumpers; once the last ball is gone it writes the score down, pays by it (at most 600), marks the dialogue
// flags and once hands out its song scroll. The balls report to it as their host; the score, target and running
// flags are the shared minigame record.
#include <cstdint>

#include "towns/BallGameHost.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class qzSpawnPoint;
class tqEnv;

class NPCBehaviorBallGame : public BallGameHost {
public:
    static constexpr int32_t kBallCount = 48;
    static constexpr uint32_t kWinScore = 75, kBigWinScore = 150;
    static constexpr uint32_t kMaxReward = 600;
    static constexpr float kLayerDrop = -4.8f, kLayerSpeed = 15.0f;
    static constexpr float kPlayer2Zone = 6.4f;
    static constexpr float kFirstBallDelay = 1.0f, kAfterLastBall = 2.0f;
    static constexpr uint32_t kRightWall = 8;
    static constexpr int32_t kMusic = 37;
    static constexpr uint32_t kAchievement = 40;
    static constexpr int32_t kScrollItem = 29;
    static constexpr int32_t kBestScoreStat = 6, kGamesPlayedStat = 10;
    static constexpr uint32_t kRetriedBit = 1u << 1, kWonBit = 1u << 2;

    struct Drop {
        uint8_t column;
        uint8_t row;
        float delay;
    };

    NPCBehaviorBallGame(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzSpawnPoint* spawnPoint, qzAnimComponent* anim,
                        const qzVec3& home);
    ~NPCBehaviorBallGame() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void StartGame();
    void EndGame();
    bool IsPlayer2InZone();
    // The schedule of a game: the pause before each ball, its column (0..7 from the right) and row (0..2 down).
    static void BuildPattern(Drop (&pattern)[kBallCount]);
    // The money a score pays: nothing below the win score.
    static uint16_t RewardFor(uint32_t score);

    uint8_t m_keepPlayer2Out = 0;
    uint8_t m_resultPending = 0;
    uint16_t m_ballIndex = 0;
    float m_ballTimer = 0.0f;
    uint8_t m_running = 0;
    int32_t m_hiddenLayer = -1;
    uint32_t m_resultBits = 0;
    qzVec3 m_layerOffset;
    uint8_t m_scrollGiven = 0;
    uint8_t m_wallUp = 0;
    Drop m_pattern[kBallCount] = {};

private:
    void MoveLayer(float dt);
    void KeepPlayer2Out();
    void ReleasePlayer2();
    void DropNextBall();
    void ResultTalk();
    void GiveScroll();
    void Play(const char* name, bool restartUnlessPlaying);

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzSpawnPoint* m_spawnPoint;
    qzAnimComponent* m_anim;
    qzVec3 m_home;
};
