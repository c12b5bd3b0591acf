#pragma once
// Built by the object factory for BOSS_ROUND_TABLE (130): the round-table room. It seats the eight armoured
// bosses, runs their bouts one after another with a food platter between them, then sinks into the tower with
// the beaten bosses hanging from a rope under a spool; striking the room's box drops them one by one, and the
// heroes leave to the right. While it lives it is s_instance and holds every enemy still (s_enemyFreeze); bosses
// built beside it take their guest look (Enemy::IsFrozen).
#include <cstdint>

#include "combat/CombatCore.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class Enemy;
class NPCTalkComponent;
class qzAnimComponent;

class BossRoundTable : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr int32_t kSeats = 8;
    static constexpr int32_t kPolarSeat = 7;
    static constexpr int32_t kTreasureSeat = 6;
    static constexpr int32_t kReaperSeat = 4;
    static constexpr int32_t kHostSeat = 2;  // the special seat in the alchemist's campaign
    enum State : int32_t {
        kStateWaiting = 0,
        kStateIntro = 1,
        kStateHostComes = 2,
        kStateGreeting = 3,
        kStateIntroTalk = 4,
        kStateArena = 5,
        kStateBoutStart = 6,
        kStateBout = 7,
        kStateBoutsOver = 8,
        kStateDescent = 9,
        kStateRopeWinds = 10,
        kStateHangTalk = 11,
        kStateStageDone = 12,
        kStateSecondDescent = 13,
        kStateEscapeTalk = 14,
        kStateRelease = 15,
        kStateExit = 16,
    };
    static constexpr float kWaterTop = 20.8f;
    static constexpr float kFloorSinkTo = -9.6f;
    static constexpr float kChainStart = -1.6f;
    static constexpr float kChainTop = 3.2f;
    static constexpr float kDropSag = 2.4f;
    static constexpr float kSagRecovery = 15.0f;  // per second
    static constexpr float kTrembleScale = 0.03f;
    static constexpr uint32_t kBoxTeam = 16;

    BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BossRoundTable() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The seat's boss, null once it has gone; an Enemy when its class fights at the table.
    qzEntity* GetSeat(int32_t seat) const { return m_seats[seat].Get(); }
    Enemy* GetSeatBoss(int32_t seat) const;
    int32_t CurrentSeat() const { return m_order[m_bout < kSeats ? m_bout : kSeats - 1]; }
    // A seat's figures: the fighting one (the enemy's sprite, null once retired) and the one at the table.
    static qzAnimComponent* FightingFigure(qzEntity* boss);
    static qzAnimComponent* TableFigure(qzEntity* boss);
    // Every active hero turns to the seat whose speaker says the dialogue's current line.
    void FacePlayersToSpeaker();
    // Strips a beaten boss back to its table figure; the boss lives on without its fighting figure.
    static void RetireSeatBoss(Enemy* boss);
    // Lays the hanging bosses out under the anchor, hands to feet; with heroes the alchemist heroes hang last.
    void UpdateHangChain(bool includeHeroes);

    // A beaten guest stands up from the table (its eating look, when it has one, plays "idleStanding") and, the
    // first time, becomes a character to talk to with the line key; returns the guest's talk component.
    static NPCTalkComponent* StandGuestUp(Enemy* guest, qzAnimComponent* eatingAnim, NPCTalkComponent* talk,
                                          float halfWidth, const char* key);
    // A beaten boss waits for the heroes' victory poses (while celebrate holds) and after 9 s asks for tableEnd as
    // a guest, else for stageEnd.
    static void AwaitVictory(Enemy* boss, bool celebrate, int32_t tableEnd, int32_t stageEnd);
    // What a beaten guest's body still meets: the stage's hard collision, so that it stays on the floor while
    // nothing else touches it.
    static constexpr uint32_t kGuestFloorMask = 0x1;
    // Flings a beaten guest off the table to the left: its eating look (when it has one) plays "flung" and it rises
    // at kFlingRise (or its own rise) with its own sideways speed and gravity. Its body moves again (the end pose took it out of the
    // character update) and meets only the floor, so the fling comes down on the stage.
    static constexpr float kFlingRise = 35.0f;
    static void FlingGuest(Enemy* guest, qzAnimComponent* eatingAnim, float vx, float gravity, float rise = kFlingRise);
    // A guest flung from the table: rising, it asks for next once it stops; falling, it lands with a thud and asks
    // for next.
    static void UpdateFlungGuest(Enemy* boss, bool falling, int32_t next);

    // The order of the bouts: each seat once, the polar seat in bouts 1 to 3, the special seat (when >= 0) last.
    // draw answers the next random word.
    template <typename Draw>
    static void ShuffleOrder(int32_t (&order)[kSeats], int32_t specialSeat, Draw&& draw);
    // The platter's loot kind and extra-pickup flag for a bout.
    static void PlatterLoot(bool alchemist, uint32_t cycles, bool multiplayer, int32_t bout, int32_t* kind,
                            bool* extra);

    static BossRoundTable* s_instance;

    static constexpr const char* kSpoolBank = "objects/towerSpool.anb";
    static constexpr int32_t kLoops = 4;

    qzAnimComponent* m_pSpool = nullptr;
    qzAnimComponent* m_pLoops[kLoops] = {};
    int32_t m_loopCount = 0;  // rope loops still shown while the rope winds
    qzStateMachine m_stateMachine;
    CombatCore m_combatCore;
    qzSoundEmitter m_sound;
    qzEntityRef m_seats[kSeats];
    qzEntityRef m_specialBoss;
    qzEntityRef m_platter;
    bool m_seatDone[kSeats] = {};
    int32_t m_order[kSeats] = {0, 1, 2, 3, 4, 5, 6, 7};
    int32_t m_bout = 0;
    int32_t m_specialSeat = -1;
    bool m_skipIntro = false;
    bool m_introStarted = false;
    bool m_reactsStarted = false;
    bool m_walkOut = false;
    bool m_floorSunk = false;
    float m_boutEndTimer = 0.0f;
    float m_skipWatch = 0.0f;
    float m_reactTimer[kSeats] = {};
    qzVec3 m_home;
    qzVec3 m_waterLayerPos;
    int32_t m_iLayerIndex = -1;
    int32_t m_iLayerPF2Index = -1;
    int32_t m_iWaterCollision = -1;
    int32_t m_iHardCollision2 = -1;
    int32_t m_iHardCollision4 = -1;
    int32_t m_iLayerVorozerIndex = -1;
    float m_vorozerBlinkTimer = 0.0f;
    bool m_vorozerShown = false;
    bool m_vorozerUp = false;
    qzVec3 m_platterVelocity;
    qzVec3 m_platterAccel;
    qzBox m_roomBox;
    qzTween m_cameraTween;
    qzVec3 m_cameraFrom, m_cameraTo;
    int32_t m_fallenCount = 0;
    float m_chainBase = kChainStart;
    float m_chainDrop = 0.0f;
    qzVec3 m_hangPos[kSeats];
    qzVec3 m_jitterOffset[kSeats];
    qzCameraShake m_jitterShake[kSeats];
    float m_jitterTimer[kSeats] = {};
    bool m_jitterOn[kSeats] = {};
    qzVec3 m_hostTarget;  // where the host walks by script after the bouts
    bool m_hostWalking = false;

private:
    void SetCollisionCategory(int32_t slot, uint32_t category) const;
    void StartBout();
    void UpdateBout(float dt);
    void EndBouts();
    // Water and the reaper's layer toward their places for this bout; true once both have settled.
    bool SettleLayers(float dt, bool reaperBout, bool treasureBout);
    void UpdateTremble(float dt);
    void UpdateFloorSink(float dt);
    void HangSeats();
    void StartCameraMove(float seconds, float drop);
    void UpdateCameraMove(float dt);
    void StartBoutPlatter();
    // A still piece of the rope's bank at a world position, owned by the room.
    qzAnimComponent* AddRopePiece(const char* sequence, const qzVec3& at);
    void AddLowerLoops();
    void RequestTileRebuild() const;
    void HoldAlchemistsStill(bool hold);
    void WalkHostTo(float x);
    void ShowRope();
    void UpdateWinding(float t, float dt);
};

template <typename Draw>
void BossRoundTable::ShuffleOrder(int32_t (&order)[kSeats], int32_t specialSeat, Draw&& draw) {
    for (int32_t i = 0; i < kSeats; ++i) order[i] = i;
    for (int32_t n = 0; n < 16; ++n) {
        const uint32_t i = draw() & 7u;
        const uint32_t j = draw() & 7u;
        if (i != j) {
            const int32_t t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
    }
    auto swapWith = [&order](int32_t seat, int32_t place) {
        for (int32_t& s : order) {
            if (s == seat) {
                s = order[place];
                order[place] = seat;
                return;
            }
        }
    };
    swapWith(kPolarSeat, int32_t(draw() % 3u));
    if (specialSeat >= 0) swapWith(specialSeat, kSeats - 1);
}
