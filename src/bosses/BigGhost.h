#pragma once
// The boss of the haunted hall (BIG_GHOST, 176), built by the object factory. It floats, phases out and in,
// dashes, summons ghosts, splits into three look-alikes of which one is real and, low on health, lets two
// flying skulls go. Only hits with flag 0x8000 hurt it: the real ghost ignores others and a look-alike (a
// BigGhost built with a parent, one hit point) repels them. It wakes once the save's ghosts are found and stays
// dormant once the hunt is complete; beaten it lifts the haunting, hands over to the town scene and marks the
// save.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "enemies/Enemy.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class PathMotionComponent;
class qzTransitionEffect;
class b2Fixture;

class BigGhost : public Enemy {
public:
    static constexpr uint32_t kObjectType = 176;
    static constexpr const char* kBank = "enemies/bigGhost.anb";
    static constexpr uint32_t kHurtFlag = 0x8000;  // the only hits that count
    static constexpr uint32_t kRepelled = 0x400;
    static constexpr float kHealth = 20.0f, kCoopHealth = 26.0f;
    static constexpr float kSkullRatio = 0.4f;
    static constexpr int32_t kClones = 2, kGhosts = 5;
    static constexpr uint16_t kHurtPalette = 116;
    static constexpr uint32_t kClearedBit = 0x10;          // uGhostRoomsCleared
    static constexpr uint32_t kProgressBit = 0x400000;     // uProgressFlags
    static constexpr uint16_t kFirstBgPalette = 112;
    static constexpr int32_t kBgPaletteSteps = 4;
    static constexpr int32_t kMusic = 27, kTownMusic = 60;
    enum : int32_t {
        kStateDecide = 1,
        kStateChase = 15,
        kStateRepelled = 18,
        kStateHighDrift = 19,
        kStateRise = 20,
        kStateSwoops = 21,
        kStateSummon = 22,
        kStateHaunt = 23,
        kStateSplitStart = 24,
        kStateSplit = 25,
        kStateHauntWithClones = 26,
        kStateDashOut = 27,
        kStateDashReappear = 28,
        kStateDash = 29,
        kStateDashEnd = 30,
        kStateDormant = 33,
        kStateLock = 34,
        kStateRing = 35,
        kStateFadeIn = 36,
        kStateReveal = 37,
        kStateFightStart = 38,
        kStateCloneDefeat = 39,
        kStateDefeat = 40,
        kStateCelebrate = 41,
        kStateCloseScreen = 42,
        kStateHandOver = 43,
    };

    BigGhost(BigGhost* parent, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BigGhost() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 1.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnRepelled(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // A random point in a quarter of the arena (0 upper left, 1 upper right, 2 lower left, 3 lower right), 4
    // inside its outer edges; any other quarter gives the ghost's position.
    qzVec3 PickQuadrantPoint(int32_t quadrant) const;
    // Closes the hall: the ghost doors shown and the ladders off; unless keepWalls, the screen-edge walls (and the
    // ledge block of an upper ghost).
    void LockArena(bool closeDoors, bool keepWalls);
    float HealthRatio() const;
    BigGhost* GetClone(int32_t i) const;
    int32_t CloneCount() const;
    int32_t GhostCount() const;
    int32_t LiveSkullCount() const;

    uint32_t m_attackCounter = 0;
    qzEntityRef m_parent;
    float m_hoverTime = 10.0f;
    int32_t m_dashesLeft = 0;
    bool m_wasHit = false;
    bool m_isClone = false;
    bool m_skullsReleased = false;
    // Heroes may destroy what the ghost made: each is held by a reference that empties when it goes.
    qzEntityRef m_clones[kClones];
    qzEntityRef m_ghosts[kGhosts];
    qzEntityRef m_skulls[2];
    float m_invulnerableTime = 0.0f;
    qzVec3 m_animBase;
    qzCameraShake m_wobble;
    int32_t m_bgPaletteStep = 0;
    float m_bgPaletteTimer = 0.0f;
    qzTransitionEffect* m_transitions[2] = {};
    int32_t m_transitionIndex = 0;
    b2Fixture* m_ledgeFixture = nullptr;
    bool m_hasUpperPartner = false;
    bool m_defeated = false;
    qzVec3 m_velocity, m_acceleration;
    qzVec3 m_lastPosition;
    PathMotionComponent* m_pathMotion = nullptr;
    float m_ringTimer = 0.0f;
    uint32_t m_ringCount = 0;
    float m_latchTimer = 0.0f;
    qzVec3 m_latchedDirection;
    qzVec3 m_pushVector;
    float m_flickerTimer = 0.0f;
    BossDeathFlash m_deathFlash;
    qzBox m_arena;
    qzVec3 m_arenaCentre;
    qzTween m_returnTween, m_floatXTween, m_floatYTween;
    qzVec3 m_floatStart, m_floatTarget;
    qzVec3 m_homePosition;
    bool m_playerOnLadder = false;
    bool m_introSkipped = false;
    bool m_barShown = false;
    float m_floatXDuration = 1.0f;
    bool m_floatRestart = true;
    bool m_floatFlip = false;
    int32_t m_floatMode = 0;
    int32_t m_floatModeLast = 0;
    int32_t m_quadrants[4] = {0, 1, 2, 3};

private:
    void UpdateFloat();
    void PlanFloatX();
    void PlanFloatY(bool restarting);
    void UpdateLatch(const qzVec3& target);
    void Flicker(float period);
    void PhaseOut();
    void ChooseAttack();
    void TrackGhost(qzEntity* ghost);
    void ForgetGhosts(bool vanish);
    void ReleaseSkulls();
    void SetWobble();
    void StepWobble();
    void TakeArena();
    void DecideUpperPartner();
    void SetLadders(uint32_t category);
    void UpdateDormant();
    void UpdateRing(float t);
    void UpdateCloneDefeat(float t);
    void EnterDefeat();
    void EnterCelebrate();
    void EnterHandOver();
    void GatherHeroes();
    qzEntity* FindTownCharacter() const;
    bool Playing(const char* sequence) const;
    bool AnimEnded() const;
    void Play(const char* sequence, int32_t loops, float speed = 1.0f);
    qzVec3 NearestDirection();
};
