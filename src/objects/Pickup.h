#pragma once
// The base of every collectible lying in a stage: one body, one sprite, a 23-state machine and the rules by
// which a player takes it. A derived class picks the picture and size through InitBody, sets its collect
// style, sounds, bob and flags, and supplies OnCollected; falling, bouncing, the dig-pile spout, the ring
// spray, the fishing hook, the magnet pull, the return to the spawn point, expiry, the collect animation and
// the removal are done here.
#include <cstdint>

#include "objects/SilhouetteComponent.h"
#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CrushState;
class DigPileBubbles;
class HookComponent;
class Player;
class SparkleComponent;
class qzAnimComponent;
class qzParticleEffectComponent;

class Pickup : public LevelObject, public StateListener, public PhysicsContactListener {
public:
    enum : int32_t {
        kStateRest = 0,
        kStateLaunched = 1,
        kStateRise = 2,
        kStateHover = 3,
        kStateBounce = 4,
        kStateSpout = 5,
        kStateFloat = 6,
        kStateHooked = 7,
        kStateSpray = 8,
        kStatePoof = 9,
        kStateFlyToPlayer = 10,
        kStateShakePop = 13,
        kStatePulled = 14,
        kStateCollect = 15,
        kStateShownCollected = 16,
        kStateGone = 17,
        kStateWaitForDeath = 18,
        kStateReturn = 19,
        kStateHeld = 20,
        kStateCarried = 21,
        kStateHoldBeforeCollect = 22,
    };
    // m_flags bits.
    enum : uint32_t {
        kFlagStopOnStatic = 0x1,
        kFlagLandedOnStatic = 0x2,
        kFlagReturnsAfterDeath = 0x4,
        kFlagLimitFall = 0x8,
    };
    static constexpr uint32_t kPlayerCategory = 0x8;
    static constexpr uint32_t kFishingLineCategory = 0x2000;
    static constexpr uint32_t kSoftCategory = 0x4000;
    static constexpr uint32_t kBodyMask = 0xc0c7;
    static constexpr uint32_t kLaunchedMask = 0xe0c7;
    static constexpr uint32_t kHookedMask = 0x8081;
    static constexpr uint32_t kReleasedMask = 0xe2cf;
    static constexpr uint32_t kContactFlags = 0x402;  // players' fixtures are reported, then disabled
    static constexpr float kDropCollectDelay = 0.36666667f;  // 22 frames
    static constexpr float kDropGravity = 2.5f;
    static constexpr float kMass = 10000.0f;
    static constexpr float kDepth = 0.75f;

    Pickup(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Pickup() override;

    void Update(float dt) override;
    virtual void ShowCollectInfo(float) {}
    // Applies the item to the player; false leaves the pickup where it is.
    virtual bool OnCollected(Player* player) = 0;
    virtual void OnReturned(Player*) {}

    // Creates the sprite and the body; every derived constructor calls it once. frame >= 0 freezes the sprite.
    void InitBody(const char* anbPath, const char* sequence, float halfWidth, float halfHeight, float windDepth,
                  int32_t frame, bool crushable, bool flyForKind9);
    void Launch(const qzVec3& velocity, bool inFront);
    void Rise(const qzVec3& velocity, float targetY, float delay);
    void FlyToPlayer(int32_t playerIndex, const qzVec3& velocity);
    // As Launch into the endless bounce; without a body it only requests the state.
    void LaunchToward(const qzVec3& velocity, bool inFront);
    void Spout(const qzVec3& velocity);
    void StopMotion();
    void StartSpray(uint16_t count, uint16_t index, const qzVec3& centre);
    void Poof() { RequestState(kStatePoof); }
    void AttachToHook(qzPhysicsComponent* hookBody, float direction);
    void Collect(bool force);
    void SetCollectDelay(float seconds);
    bool IsCollectable() const;
    void SetVisible(bool visible);
    void UpdateExpiryBlink();

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo& info) override;

    // A request made only when the machine is not in that state; the last one of a frame wins.
    void RequestState(int32_t state);
    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsStateRequested(int32_t state) const {
        return m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == state;
    }

    Player* m_targetPlayer = nullptr;
    float m_launchSide = 1.0f;
    float m_hookEnableDelay = 0.0f;  // scaled seconds until the hook category joins the mask
    float m_riseTargetY = 0.0f;
    WindListener m_windListener;
    qzStateMachine m_stateMachine;
    qzPhysicsComponent* m_pPhysics = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pSecondAnim = nullptr;
    DigPileBubbles* m_pDigBubbles = nullptr;
    float m_collectDelay = 0.0f;  // unscaled seconds; players pass through while it runs
    float m_blinkTimer = 0.0f;
    uint8_t m_sparkleLevel = 1;
    SparkleComponent* m_pSparkle = nullptr;
    qzParticleEffectComponent* m_pCrushEffect = nullptr;
    bool m_bigDigBubbles = false;
    qzSoundEmitter m_sound;
    int32_t m_collectSound = -1;
    int32_t m_bobStyle = 0;
    bool m_expires = false;
    float m_riseDelay = 0.0f;
    qzVec3 m_launchVelocity;
    HookComponent* m_pHook = nullptr;
    CrushState* m_pCrushContact = nullptr;
    qzEntity* m_pFollowTarget = nullptr;
    float m_sprayDelay = 0.0f;
    qzVec3 m_sprayCentre;
    float m_sprayAngle = 0.0f;
    SilhouetteComponent m_silhouette;
    bool m_noAttract = false;
    bool m_landSound = false;
    int32_t m_collectStyle = 0;
    uint32_t m_contactFlags = 0;
    uint32_t m_flags = kFlagStopOnStatic;

protected:
    void PlaySound(int32_t eventId);
    void SetGravity(float scale);
    void SetMask(uint32_t mask);
    void SetVelocity(const qzVec3& velocity);
    qzVec3 GetVelocity() const;

private:
    bool IsVersus() const;
    void HookCheck();
    void Collection();
    void VersusCollection();
    void MarkSpawnTaken();
    void EnterGone();
    void EnterCollect();
    void UpdateCollect(float t);
    void Rising(float t);
    void Landing(float t);
    void Bob(float t);
    void Hover(float t);
    void SpoutUpdate(float t);
    void FloatUpdate(float t);
    void ReverseAtEdges();
    void SprayUpdate(float t);
    void ReturnUpdate(float t);
    void RiseAndCollectStyle(float t);
    qzVec3 m_bodyHalfExtents;
    float m_riseStartY = 0.0f;
    bool m_hoverStarted = false;
};
