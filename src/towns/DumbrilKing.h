#pragma once
// The pond king (DUMBRIL_KING, 177), one at a time: reachable through Get while he lives. In his own stage (26) he
// rises for a hero with a chalice, talks, sells through his shop, spits what was bought as flying drops and
// dances to a song with his chorus; elsewhere he plays a short scene with the level's named NPCs. All his work
// runs in the calls of his state machine; the fishing haul asks him for state 19 while he idles.
#include <cstdint>

#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzSoundEventHandle.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class DumbrilChorus;
class ShopMenu;
class qzAnimComponent;
class qzSpawnPoint;
class tqEnv;

class DumbrilKing : public qzEntity, public StateListener {
public:
    enum State : int32_t {
        kState_Start = 0, kState_Absent = 1, kState_RiseDelay = 2, kState_Rising = 3, kState_Idle = 4,
        kState_Talking = 5, kState_Shopping = 6, kState_NothingBought = 7, kState_DanceInvitation = 8,
        kState_DanceLift = 9, kState_DanceHover = 10, kState_DanceDrop = 11, kState_SongDance = 12,
        kState_SongDanceReprise = 13, kState_AlchemistDance = 14, kState_SpitWindUp = 15, kState_Spit = 16,
        kState_AfterGift = 17, kState_DanceFarewell = 18, kState_Annoyed = 19, kState_Scolding = 20,
        kState_StaySafe = 21, kState_AcolyteScene = 23, kState_AcolyteSpit = 24, kState_AcolyteGooped = 25,
        kState_AcolyteTransformed = 26, kState_BandScene = 27, kState_BandDance = 28
    };
    static constexpr const char* kBank = "NPCs/dumbrilKing.anb";
    static constexpr const char* kBackLayer = "PF_BG";
    static constexpr int32_t kChorusCount = 64, kVisibleChorus = 6, kGiftSlots = 2;
    static constexpr float kRiseTime = 5.5f, kRiseDepth = 16.0f, kRiseDelay = 0.7f;
    static constexpr float kTalkMinX = 4.8f, kTalkMaxX = 17.6f, kTalkMaxY = 1.6f;
    static constexpr float kDepthLow = 2.0f, kDepthHigh = 11.0f, kDrawDepth = 11.0f;
    static constexpr float kNoteGap = 0.26666668f, kNoteRest = 1.0666667f;
    static constexpr float kLiftHeight = 3.2f;
    static constexpr uint32_t kDancedFlag = 0x200u, kRisenFlag = 0x400u, kPandemoniumFlag = 0x10000000u;
    static constexpr uint32_t kPandemoniumWeaponBit = 0x1000u;
    static constexpr uint32_t kDanceLight = 0xff8200fcu;
    static constexpr int32_t kPandemoniumItem = 28, kAchievementAcolyte = 43, kMapEventGift = 4;
    static constexpr int32_t kNameCodePartyRap = 153;
    static constexpr int32_t kPreviousStateDeathTally = 190;
    enum Music : int32_t { kMusic_Ambient = 12, kMusic_Dance = 58, kMusic_PartyRap = 71, kMusic_Alchemist = 536 };
    enum Sound : int32_t {
        kSound_FinFlap = 433, kSound_Spit = 434, kSound_RumbleEnd = 435, kSound_RumbleLoop = 436,
        kSound_SplashBig = 439, kSound_Swipe = 248
    };
    // The chorus's tree spots from the room centre, members 0 to 5.
    static constexpr float kTreeSpots[kVisibleChorus][2] = {{-6.4f, 9.6f}, {-2.4f, 6.4f}, {1.6f, 9.6f},
                                                            {5.6f, 6.4f},  {11.2f, 9.6f}, {15.2f, 6.4f}};

    DumbrilKing(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~DumbrilKing() override;

    static DumbrilKing* Get() { return s_instance; }

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Asks for the state unless he is in it already.
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }
    // No dialogue running, no shop open, and idle.
    bool IsIdleForInteraction() const;
    bool IsSongTimeCrossed(float t) const { return m_previousSongTime < t && t <= m_songTime; }
    float RandomChorusDepth() const;
    void PlayStepSound();
    DumbrilChorus* GetChorus(int32_t index) const {
        return index >= 0 && index < kChorusCount ? m_chorus[index] : nullptr;
    }
    // A temporary dumbril with one leap, under the king, deleted when it lands.
    DumbrilChorus* SpawnJumper(float takeOffX, const qzVec3& velocity, int32_t delay, float takeOffDepth,
                               float depthVelocity, float hold, float delayTime, bool danceInTree);
    // Sixteen temporary jumpers in eight mirrored pairs.
    void SpawnChorusLine(float spacing, float verticalStep, float hold, float offsetX, float verticalBase, float timeStep,
                         float depth, bool staggered, int32_t delay);
    // A gift for the queue; a third in one opening is dropped and logged (the queue holds two).
    void QueueGift(int32_t item);
    // The number of temporary jumpers under the king.
    int32_t CountJumpers() const;
    // Starts a song as the king's music (the dances' clock); nothing without a world.
    void PlayMusic(int32_t eventId);
    // Every member's scheduled jump ticks once; with jumpersToo the temporary ones under the king as well.
    void TickChorus(bool jumpersToo);
    // Issues one of the alchemist's formations: its temporary jumpers, under the king.
    void IssueAlchemistFormation(int32_t formation);
    // The key of the last conversation he started.
    const char* GetLastDialogue() const { return m_lastDialogue; }

    qzVec3 m_home;
    uint8_t m_firstDance = 0;
    float m_danceToggleTimer = 0.0f;
    uint8_t m_danceToggle = 0;
    uint32_t m_lastAnimFrame = 0;
    int32_t m_lightCounter = 0;
    uint32_t m_defaultLight = 0;
    uint8_t m_askedToDance = 0;
    float m_songOffset = 0.0f;
    qzVec3 m_spriteBase{0.0f, 0.0f, 5.0f};
    qzCameraShake m_wobble;
    int32_t m_formation = 0, m_move = 0;
    uint8_t m_spitAfterDance = 0, m_chorusReturn = 0, m_pandemoniumGift = 0;
    DumbrilChorus* m_chorus[kChorusCount] = {};
    qzTween m_tween;
    qzVec3 m_tweenFrom, m_tweenTo;
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzVec3 m_roomCentre;
    qzBox m_room;
    ShopMenu* m_shop = nullptr;  // owned
    qzSoundEventHandle m_music;
    float m_beatNudge = 0.0f, m_songTime = 0.0f, m_previousSongTime = 0.0f;
    int32_t m_beatCount = -1, m_halfBeatCount = -1;
    bool m_beat = false, m_halfBeat = false;
    int32_t m_giftCount = 0, m_spitCount = 0;
    int32_t m_openingPurchases = 0;  // bought in the current opening of the shop
    int32_t m_giftItems[kGiftSlots] = {};
    float m_backDepth = 0.0f;
    float m_depthLow = kDepthLow, m_depthHigh = kDepthHigh;
    // The scene's actors are level characters the cull may take first.
    qzEntityRef m_missy;
    qzEntityRef m_acolyte;  // the acolyte, or the band's dumbril guy
    qzEntityRef m_sceneDumbril;
    qzEntityRef m_leftDumbril;
    qzEntityRef m_oolong;
    float m_noteTimer = kNoteGap;
    uint8_t m_noteCounter = 0;
    float m_freeTimer = 0.0f;

private:
    static DumbrilKing* s_instance;
    tqEnv* GameEnv() const;
    void Say(const char* key);
    void PlaySound(int32_t eventId, float volume);
    void Shake(float intensity, float duration);
    void PlaceAt(const qzVec3& position);
    void Hold(const char* sequence);
    void Toggle();
    void Jitter(float scale);
    void StartTween(const qzVec3& from, const qzVec3& to, uint32_t curve, float duration);
    bool AdvanceTween(float dt);
    void SendVisibleChorus(int32_t state, bool clearWait);
    void RestartAmbientMusic();
    void SetMenuAllowed(bool allowed);
    void UpdateCoopDeath();
    void UpdateBeatClock(float dt);
    void UpdateLight(uint32_t sequenceBefore, bool facingBefore);
    // Audience, shop and gifts.
    void EnterAudience(int32_t state);
    void UpdateAudience(int32_t state, float dt);
    void UpdateTalk(float dt);
    void SpitDrop();
    // The dances.
    void EnterDance(int32_t state);
    void UpdateDance(int32_t state, float dt);
    void UpdateSongDance(float dt);
    void EnterSongMove(int32_t move, int32_t beatValue);
    void RunSongMove(float dt);
    // The lift, hover and drop of a dance as three moves from liftMove: up 3.2 on the tween, trembling until the
    // first beat after dropAfter, then down to his home, where the chorus drops into the pond again.
    void RunLiftMove(float dt, int32_t liftMove, float dropAfter, int32_t landedMove, float shakeTime);
    void IssueSongFormation(int32_t formation, int32_t d);
    void UpdateAlchemistDance(float dt);
    void EnterAlchemistMove(int32_t move);
    void RunAlchemistMove(float dt);
    // The draw depth at x of the way from the dance's high depth (0) to its low one (1).
    void SetDanceDepth(float x);
    // The side-step of the alchemist's sway moves on beat n: 1.6 left, 1.6 right or none.
    void SideStep(int32_t n);
    void EndAlchemistDance();
    // The scenes of other stages.
    void EnterScene(int32_t state);
    void UpdateScene(int32_t state, float dt);
    void FindSceneActors(bool band);
    void UpdateBandDance(float dt);
    void IssueBandFormation(int32_t formation, bool alchemist);

    qzSpawnPoint* m_node = nullptr;
    const char* m_lastDialogue = nullptr;
    bool m_keywordMoved = false;
    uint8_t m_forcedMoveWindow = 0;
    uint8_t m_wiggleSeen = 0, m_depthPhase = 0;  // the alchemist's move 9: its wiggle shown, its depth sway
};
