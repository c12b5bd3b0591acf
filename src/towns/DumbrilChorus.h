#pragma once
// A small dumbril of the pond king's chorus (DUMBRIL_FISH, 223), made only by the king: it sits in a tree, drops
// into the pond, bobs about and jumps home, and in a dance waits parked under the water until the king schedules a
// leap for it. Its motion is its own ballistic step; no body, no combat. A one-shot member is deleted on landing.
#include <cstdint>

#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzTexture;

class DumbrilChorus : public qzEntity, public StateListener {
public:
    enum State : int32_t {
        kState_Hidden = 0, kState_TreeIdle = 1, kState_TreeWait = 2, kState_DropDown = 3, kState_PondWait = 4,
        kState_Bob = 5, kState_ReturnToTree = 6, kState_DanceDrop = 7, kState_Parked = 8, kState_Leap = 9,
        kState_Hold = 10
    };
    static constexpr const char* kBank = "NPCs/dumbrilNPC.anb";
    static constexpr const char* kSplashBank = "effects/splashSmall.anb";
    static constexpr float kGravity = -64.0f;
    static constexpr float kWaterAboveBottom = 0.32f, kSurfaceAboveBottom = 1.92f;
    static constexpr float kSplashOutBelowSurface = 0.8f;
    static constexpr int32_t kSoundSplashOut = 438, kSoundHeart = 288;
    static constexpr float kHeartVolume = 0.35f;
    static constexpr uint32_t kRenderFlagTurned = 8;

    // position: its tree spot (home); the draw depth starts random in [maximum / 2, maximum].
    DumbrilChorus(qzEnv* env, const qzVec3& position, float backDepth, float maxDepth);
    ~DumbrilChorus() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    // Water and surface lines from the room box; a member not perched is parked at once.
    void SetLines();
    // Parked on the water line where it stands.
    void Park();
    void ScheduleJump(int32_t delay, float takeOffX, const qzVec3& velocity, float takeOffDepth, float depthVelocity,
                      float hold);
    // One chorus tick: the scheduled delay counts down and the leap starts when it runs out.
    void TickScheduledJump();
    float GetDrawDepth() const;
    // The pond's banks: a bank missing from the data leaves the sprite without a look, logged.
    static void LoadBank(qzAnimComponent* anim, const char* bank, qzTexture* palette = nullptr);
    void SetDrawDepth(float depth);

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_splash = nullptr;
    uint8_t m_danceInTree = 0;
    float m_waitTime = 0.0f;
    uint8_t m_perched = 0;
    qzBox m_room;
    float m_waterLine = 0.0f, m_surfaceLine = 0.0f;
    uint8_t m_oneShot = 0;
    float m_delayTime = 0.0f, m_delayCountdown = 0.0f;
    float m_splashVolume = 0.3f;
    uint8_t m_depthDrift = 0;
    float m_hold = 0.0f, m_holdCountdown = 0.0f;
    qzVec3 m_scheduledVelocity;
    int32_t m_scheduledDelay = -1;
    float m_takeOffX = 0.0f;
    uint8_t m_launched = 0, m_airborne = 0, m_wasAirborne = 0;
    qzVec3 m_spriteBase{0.0f, 0.0f, 4.9f};
    qzCameraShake m_wobble;
    qzVec3 m_home;
    qzVec3 m_velocity, m_savedVelocity, m_acceleration;
    float m_backDepth = 0.0f, m_maxDepth = 0.0f, m_launchDepth = 0.0f;
    float m_depthVelocity = 0.0f, m_scheduledDepthVelocity = 0.0f, m_scheduledTakeOffDepth = 0.0f;

private:
    void Launch();
    void SnapToWater();
    bool ReachedWater() const { return GetPosition().y <= m_waterLine; }
    void Move(float dt);
};
