#pragma once
// The reaper rival fought on foot (KESTRIN_BOSS, 158), built by the object factory. Inside one view-sized arena
// he jumps, throws his boomerang at the top of a throw jump and catches it when it passes close, and while it is
// away chases the heroes with long jumps that turn into dive kicks. Once, at 40 % health or less, he calls up
// five fire orbs that circle him until he dies. On the first visit he drops in while the heroes walk in and
// speaks his intro; beaten, he speaks again, hops away, leaves gems and the stage's song scroll, and the stage
// ends once a hero walks toward the edge of the view.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "enemies/Enemy.h"
#include "qzTween.h"

class KestrinBoomerang;
class OrbitProjectile;
class qzPhysicsCharacter;

class KestrinBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 158;
    static constexpr const char* kBank = "enemies/kestrin.anb";
    static constexpr uint32_t kBankRow = 79;
    static constexpr uint16_t kPalette = 94;
    static constexpr const char* kIntroLine = "Kestrin_BossIntro_01";
    static constexpr const char* kDefeatLine = "Kestrin_BossDefeat_01";
    static constexpr uint32_t kIntroSeenBit = 0x2000;
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 30.0f;
    static constexpr float kGravity = -96.0f;
    static constexpr float kDropOffsetX = -6.4f, kDropOffsetY = 20.0f;
    static constexpr float kHeroShift = -7.8f, kTwoPlayerHeroShift = 2.0f;
    static constexpr float kDecisionTime = 1.2f;
    static constexpr float kCatchRange = 3.0f;
    static constexpr float kSummonRatio = 0.4f;
    static constexpr int32_t kSummons = 5;
    static constexpr int32_t kMaxBoomerangs = 2;  // what catching and disarming look at
    static constexpr float kEdgeRange = 14.4f;    // this far from camera x every hit knocks him toward the centre
    static constexpr uint16_t kGemValue = 300;
    static constexpr int32_t kSongScrollItem = 29;
    static constexpr int32_t kBlockResponse = 10;
    enum : int32_t { kJumpThrow = 0, kJumpChase = 2 };
    enum : int32_t {
        kStateStance = 1,
        kStateDying = 4,
        kStateIntroDrop = 16,
        kStateWaitForCamera = 17,
        kStateIntroTalk = 18,
        kStateReadyUp = 19,
        kStateFightStart = 20,
        kStateBeaten = 21,
        kStateLeave = 22,
        kStateJumpRise = 23,
        kStateJumpFall = 24,
        kStateGetHit = 25,
        kStateThrow = 26,
        kStateDiveKick = 27,
        kStateFireSummon = 28,
    };

    KestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~KestrinBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Catches every boomerang (at most two) within reach; true when none is left out, also when none exists.
    bool CatchBoomerang();
    void DisarmBoomerangs();
    bool TryDiveKick();
    // Sends the circling fire orbs off outward.
    void ReleaseSummons();
    int32_t RequestedState() const { return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : -1; }

    BossDeathFlash m_deathFlash;
    qzTween m_moveTween;
    qzVec3 m_moveFrom, m_moveTo;
    qzVec3 m_home;
    qzVec3 m_arenaCentre;
    bool m_hasBoomerang = false;
    bool m_fireSummoned = false;
    bool m_summonActive = false;
    float m_decisionTimer = kDecisionTime;
    float m_riseTime = 0.0f;
    int32_t m_jumpKind = kJumpThrow;
    bool m_fallFromHit = false;  // the fall began in the hit reaction: no drift, no dive kick
    bool m_stepDone = false;
    bool m_introSeen = false;
    bool m_victoryStarted = false;
    OrbitProjectile* m_summons[kSummons] = {};
    float m_summonTimer = 0.0f;
    int32_t m_summonIndex = 0;

private:
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    // The first of a pair with the boomerang in hand, the "NoBoom" one without.
    void PlayPair(const char* withBoomerang, const char* without, int32_t loops);
    void Play(const char* sequence, int32_t loops);
    bool AnimEnded() const;
    bool Showing(const char* sequence) const;
    void StartMove(uint32_t curve, float duration, const qzVec3& to);
    void StepMove();
    void FaceTowardCameraCentre();
    float CameraX() const;
    // The boomerangs in the level, at most two, in the root's order.
    int32_t FindBoomerangs(KestrinBoomerang* (&found)[kMaxBoomerangs]) const;
    // The catch test of the states that run it; the sequence follows unless keepSequence.
    void CatchTest(const char* withBoomerang, bool keepSequence);
    void Throw(const char* point, bool steep);
    void BeginFight();
    void UpdateFireSummon(float t);
    void UpdateBeaten(float t);
    void Leave();
    void HoldIntroWalk(bool on);
};
