#pragma once
// The giant alchemist of the final tower: one enemy drawn as two parts, a top and a bottom, each with a motion
// record that sways, hops, dashes and falls, and a small part machine that runs one attack at a time. Only the
// top's health counts; the bottom is a regenerating shell whose breaking knocks the giant down and stuns it.
// Its projectiles: lasers, bubbles and the phantom bombs that hover and blow up in a cross.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class GigaPillar;
class GigaPlagueBoss;
class qzActorComponent;
class qzAnimComponent;
class qzParticleEffectComponent;
class qzPhysicsCharacter;
class qzShapeDraw;

// The motion of one part: its position this frame, from legs of x and y tweens in one of five modes.
class GigaMotion {
public:
    enum Mode : int32_t { kModeSway = 0, kModeSwayShifted = 1, kModeCross = 2, kModeScripted = 3, kModeSplit = 4 };

    GigaMotion();
    GigaMotion(const GigaMotion&) = delete;
    GigaMotion& operator=(const GigaMotion&) = delete;

    void StartXLeg(const GigaPlagueBoss& giant);
    void StartYLeg();
    void Update(const GigaPlagueBoss& giant);
    // v toward the part's facing.
    float SignedByFacing(float v) const { return m_facingRight ? v : -v; }
    // Takes the other record's motion, keeping its own position (and, with keepFacing, its facing).
    void CopyFrom(const GigaMotion& other, bool keepFacing);
    void Restart() { m_restart = 1; }

    qzVec3 m_pos;
    qzVec3 m_centre;
    qzVec3 m_sway{0.0f, 0.4f, 0.0f};
    int32_t m_curve = 0;
    int32_t m_mode = kModeSway;
    int32_t m_prevMode = kModeSway;
    uint8_t m_restart = 0;
    uint8_t m_yUp = 0;
    uint8_t m_xOut = 0;
    int32_t m_legCount = 0;
    float m_duration = 1.0f;
    int32_t m_xCurve = 0, m_yCurve = 0;
    float m_xDuration = 1.0f, m_yDuration = 1.0f;
    qzTween m_xTween;
    qzTween m_yTween;
    qzVec3 m_from;
    qzVec3 m_to;
    qzCameraShake m_jitter{1.0f, 1.0f};
    qzVec3 m_savedUV;
    float m_offset = 0.0f;
    uint8_t m_facingRight = 0;
};

// The attack machine of one part; the giant updates it.
struct GigaPlaguePart {
    enum State : int32_t {
        kIdle = 0,
        kWait = 1,
        kOpenBubbles = 2,
        kBubbles = 3,
        kClose = 4,
        kSlamCharge = 5,
        kHop = 6,
        kLand = 7,
        kLaserCharge = 8,
        kLasers = 9,
        kLaserEnd = 10,
        kOpenBombs = 14,
        kBombs = 15,
        kBombsClose = 16,
        kDashWindUp = 17,
        kDash = 18,
        kDashReturn = 19
    };
    GigaPlaguePart() { m_machine.RequestState(kIdle); }
    int32_t State() const { return m_machine.GetState(); }
    float Time() const { return m_machine.GetStateTime(); }
    // Requests the state unless the part is in it already.
    void Request(int32_t state) {
        if (state != m_machine.GetState()) m_machine.RequestState(state);
    }

    qzAnimComponent* m_anim = nullptr;
    int32_t m_leg = 0;
    int32_t m_count = 0;
    int32_t m_max = 0;
    qzStateMachine m_machine;
    float m_timer = 0.0f;
    float m_timer2 = 0.0f;
    uint8_t m_busy = 0;
    uint8_t m_bubbleArc = 0;
    float m_wait = 0.0f;
    int32_t m_next = 0;
};

// GIGA_ENCHANTRESS_BOSS (173) by its registration, so code looking for the giant enchantress by type finds it.
class GigaPlagueBoss : public Enemy {
public:
    enum State : int32_t {
        kStateFight = 1,
        kStateReturn = 2,
        kStateDefeated = 4,
        kStateAppear = 16,
        kStateIntro = 17,
        kStateArena = 18,
        kStateFall = 19,
        kStateStunned = 20,
        kStateRecover = 21,
        kStateDashWindUp = 22,
        kStateDash = 23,
        kStateDashReturn = 24,
        kStateAttack = 25,
        kStateFlashEnd = 26,
        kStateMona = 27,
        kStateOutro = 28,
        kStateExit = 29
    };
    enum Part : int32_t { kTop = 0, kBottom = 1 };
    static constexpr const char* kTopBank = "enemies/gigaPlagueOstrelTop.anb";
    static constexpr const char* kBottomBank = "enemies/gigaPlagueBottom.anb";
    static constexpr const char* kLaserBank = "enemies/gigaPlagueLaser.anb";
    static constexpr uint16_t kPalette = 219;
    static constexpr float kTopHealth = 20.0f, kShellHealth = 7.0f;
    static constexpr float kFloorLift = 2.48f;
    static constexpr uint32_t kBlockedAnswer = 0x20046;
    static constexpr int32_t kMaxBombs = 10;
    static constexpr const char* kMonaBank = "NPCs/plagueMona.anb";
    static constexpr const char* kSerumBank = "objects/serumSupernus.anb";
    static constexpr const char* kOutroDialogue = "Enc_GigaOutro_01";
    static constexpr float kSerumCarry = 8.0f;
    static constexpr int32_t kDebrisCount = 5;
    static constexpr uint32_t kEssenceCount = 8;
    // The essence shown last by a vial; it keeps counting from fight to fight for the program's run.
    static uint32_t s_essenceCounter;

    GigaPlagueBoss(tqEnv* env, const qzVec3& position, const qzVec3& anchor);
    ~GigaPlagueBoss() override;

    // Builds it in the gameplay world's environment; startNow skips the appearance and starts the music.
    static GigaPlagueBoss* Spawn(float x, float y, float z, bool startNow, float floorY);
    static GigaPlagueBoss* SpawnIn(tqEnv* env, float x, float y, float z, bool startNow, float floorY);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    bool BeginChallengeScale() override { return false; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Arena coordinates: u 0 is 6.4 inside the room edge behind, 1 is 6.4 inside the edge faced; v in 1.6.
    qzVec3 MotionPoint(bool facingRight, float u, float v) const;
    qzVec3 MotionUV(bool facingRight, const qzVec3& point) const;
    void UpdateMotion();
    void UpdateParts();
    bool IsPlayerPastX(const GigaMotion& motion) const;
    bool IsAttackPartBusy() const { return m_parts[kTop].m_busy || m_parts[kBottom].m_busy; }
    bool FacesRight() const { return !IsFacingLeft(); }
    float Dt() const { return m_frameDt; }
    float StateTime() const { return m_stateMachine.GetStateTime(); }
    GigaPillar* Pillar(uint32_t index) const;

    GigaPlaguePart m_parts[2];
    GigaMotion m_motion[2];
    qzAnimComponent* m_topAnim = nullptr;
    qzAnimComponent* m_bottomAnim = nullptr;
    qzAnimComponent* m_chargeAnim = nullptr;
    CombatCore m_bottomCore;
    BossDeathFlash m_deathFlash;
    qzEntityRef m_pillars[9];
    qzVec3 m_spawnPos;
    qzBox m_arena;
    qzVec3 m_anchor;
    uint8_t m_bottomFollows = 1;
    uint8_t m_bottomFacesTop = 1;
    int32_t m_attackTable = 0;
    int32_t m_attackIndex = 0;
    int32_t m_attackAction = 0;
    uint8_t m_tableSide = 1;
    uint8_t m_phase2Started = 0;
    uint8_t m_dashDone = 0;
    uint8_t m_splitDash = 0;
    int32_t m_stunHits = 0;
    float m_fallTime = 0.0f;
    uint8_t m_dropped = 0;
    float m_regenTimer = 0.0f;
    uint8_t m_defeated = 0;
    int32_t m_crackFrame = 6;
    float m_crackFlicker = 0.0f;
    int32_t m_topPrevPartState = -1;  // the top part's state before it last went idle

    // The ending after the defeat: the white flash, Mona, the thrown bomb that becomes the serum vial.
    qzShapeDraw* m_shapeDraw = nullptr;
    int32_t m_flashCount = 0;
    float m_flashTimer = 0.0f;
    qzEntityRef m_mona;      // the actor's entity; the environment owns it
    qzEntityRef m_serumOrb;  // the essence presented as the serum until it is handed on
    qzEntityRef m_thrownBomb;
    qzAnimComponent* m_serumAnim = nullptr;  // owned by the thrown bomb
    qzParticleEffectComponent* m_debris[kDebrisCount] = {};
    qzTween m_serumTween;
    qzVec3 m_serumFrom;
    qzVec3 m_serumTo;
    float m_crackTimer = 0.0f;
    float m_spinTimer = 0.0f;
    float m_paletteTimer = 0.0f;
    uint8_t m_tossed = 0;
    uint8_t m_thrown = 0;
    float m_endTimer = 0.0f;
    float m_lineTimer = 0.0f;
    uint8_t m_noThrowPointLogged = 0;

    void UpdateSerum();
    qzActorComponent* Mona() const;

private:
    void ChooseAttack();
    void RunAction(int32_t action);
    void UpdatePart(int32_t index, bool entered);
    void EnterPart(int32_t index, GigaPlaguePart& part, GigaMotion& motion);
    void FireBubble(GigaMotion& motion, const GigaPlaguePart& part);
    void FireLasers(GigaMotion& motion);
    void LaunchBombs();
    void UpdateShell();
    void PlaceParts();
    void SetMasks(uint32_t topAttack, uint32_t topDefence, uint32_t bottomAttack, uint32_t bottomDefence);
    void CopyBottom(bool keepFacing);
    float ReturnDuration(const GigaMotion& motion) const;
    void Palette(uint16_t palette);
    void PaletteFile(const char* path);
    qzVec3 TopPoint(const char* name) const;
    void Refill();
    // The ending's states.
    void EnterEnding(int32_t state);
    void UpdateEnding(int32_t state);
    void Park();
    void UpdateWhiteFlash();
    void UpdateOutroTalk();
    void ThrowBomb(Player& first);
    void StartVial(class PlagueBomb& bomb);
};

// The laser of a laser volley: flies at its speed, stops climbing (or falling) after its rise and goes on level.
class GigaPlagueLaser : public qzEntity, public CombatListener, public StateListener {
public:
    GigaPlagueLaser(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& acceleration,
                    float rise);
    ~GigaPlagueLaser() override;
    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override {}
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    qzVec3 m_startPos;
    float m_rise = 0.0f;  // 0: no limit
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    SilhouetteComponent m_silhouette;

protected:
    GigaPlagueLaser(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& acceleration,
                    float rise, const char* bank, const char* sequence, float depth);
};

// A bubble of a bubble volley: the laser's flight without a rise limit.
class GigaPlagueBubble : public GigaPlagueLaser {
public:
    GigaPlagueBubble(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& acceleration);
};

// A ghostly Mona that waits, flies to its target, hovers and then blows up in a cross of 25 explosions; struck
// or touching a player while hovering it pops harmlessly.
class PhantomMonaBomb : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kWaiting = 0, kFlying = 1, kAboutToBlow = 2, kHovering = 3, kPopped = 4, kExploded = 5 };
    static constexpr const char* kBank = "enemies/phantomMonaBomb.anb";

    PhantomMonaBomb(qzEnv* env, const qzVec3& start, const qzVec3& target, GigaPlagueBoss* owner, float delay);
    ~PhantomMonaBomb() override;
    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    // The giant may be gone first (the stage's end): a waiting bomb then vanishes, a flying one pops.
    qzEntityRef m_owner;
    float m_delay;
    qzVec3 m_start;
    qzVec3 m_target;
    qzTween m_moveTween;
    float m_blinkTimer = 0.0f;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    SilhouetteComponent m_silhouette;

private:
    GigaPlagueBoss* Owner() const;
    void Pop(bool cross);
    void RestartTween(uint32_t curve, float duration);
};
