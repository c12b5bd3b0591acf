#pragma once
// The screen after a death in a stage (state 190): counts the death, shows the hero's name and money, draws
// the stage as a track of its checkpoints ending at the boss, walks the heroes' markers back to where they
// start again, lists each player's lost money bags, and after 3.25 s returns to the stage, or to the world map
// after a death in an encounter. In the timed challenge's end it waits for "start" and goes to the title.
#include <cstdint>

#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzSoundEmitter.h"
#include "qzTween.h"
#include "qzVec3.h"

class DeathTallyLootRow;
class qzAnimComponent;
class qzTextComponent;

class DeathTallyEnv : public qzEnv {
public:
    static constexpr int32_t kPlayers = 4;
    static constexpr float kLeaveTime = 3.25f;      // seconds
    static constexpr float kWalkStart = 0.25f;      // seconds
    static constexpr float kWalkDuration = 0.7f;    // seconds
    static constexpr float kHintDelay = 1.2f;       // seconds
    static constexpr float kCellWidth = 3.2f;
    static constexpr float kMarkerSpacing = 1.5f;
    static constexpr float kWalkStep = 1.6f;        // a checkpoint's cell is entered 1.6 right of its lantern
    static constexpr int32_t kMaxMoney = 99999;
    static constexpr int32_t kMaxOrderPasses = 29;
    static constexpr int32_t kBossFightProgress = -2;
    static constexpr int32_t kStillProgress = -3;
    static constexpr int32_t kEncounterExit = 3;
    static constexpr int32_t kMapState = 189;
    static constexpr int32_t kTitleState = 187;
    static constexpr uint32_t kNameCode_ChallengeEnd = 249;
    static constexpr uint32_t kNameCode_AllUnbreakable = 232;
    static constexpr float kChallengeEndPlayTime = 180.0f;  // seconds
    static constexpr int32_t kChallengeMusic = 47;
    static constexpr int32_t kMusicScene = 2;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kTrackBank = "menus/deathTally.anb";
    static constexpr const char* kCheckpointBank = "objects/checkpoint.anb";
    static constexpr const char* kChallengeKey = "challenge_complete";
    static constexpr const char* kRecoverKey = "death_recover";
    static constexpr const char* kReaperAlternateNameKey = "deathtally_spq_alt_name";
    // The string keys the screen reads, for the fixture kit.
    static constexpr const char* kStringKeys[] = {kChallengeKey, kRecoverKey, kReaperAlternateNameKey};
    // The track pieces of "menus/deathTally.anb".
    static constexpr const char* kTrackSequences[] = {"path_single", "path_left",    "path_straight", "path_center",
                                                      "path_right",  "boss",         "destroyed"};

    DeathTallyEnv();
    ~DeathTallyEnv() override;
    void Update(float dt) override;

    void PlaceTallyMarkers(float x, float y, float z);
    // The walk's x on the track's pixel grid: truncated to a multiple of 1/15, 0.01 short; exactly 0 is -0.15.
    static float SnapWalkX(float x);

    qzVec3 m_markerBase;
    float m_elapsed = 0.0f;  // seconds
    qzTextComponent* m_playerName = nullptr;
    qzAnimComponent* m_markers[kPlayers] = {};
    int32_t m_markerCount = 0;
    qzAnimComponent* m_moneyIcon = nullptr;
    qzTextComponent* m_moneyText = nullptr;
    qzSoundEmitter m_sounds;
    float m_hintDelay = 0.0f;  // seconds
    qzTextComponent* m_hint = nullptr;
    int32_t m_lostMoneyCount = 0;
    bool m_walkDone = false;
    qzTween m_walk;
    qzVec3 m_walkFrom;
    qzVec3 m_walkTo;
    bool m_challengeEnd = false;
    qzLocalizedStringTable m_strings;
    DeathTallyLootRow* m_lootRows[kPlayers] = {};

private:
    qzAnimComponent* NewSprite(const char* bank, const char* sequence, const qzVec3& at, float depth);
    qzTextComponent* NewText(const char* text, const qzVec3& at, uint32_t alignment, float depth);
    void BuildName();
    void BuildMarkers();
    void BuildMoney();
    void BuildTrack();
    void BuildHint();
    void BuildLootRows();
    void StartWalk();
    void Leave();
};
