#pragma once
// A javelin of the hat boss (HatOstrelBoss): thrown in volleys in a high arc, it sticks in the floor inside the room's inner band and
// quivers; released by the boss (or struck by its attack) it springs up, hovers and shoots down at the nearest hero;
// a hero's kind-5 strike pops a stuck one out, or knocks a flying one away, so that it hurts enemies instead.
// It has no physics body: it moves its own position.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;

class HatOstrelJavelin : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr const char* kBank = "enemies/hatOstrelJavelin.anb";
    enum : int32_t {
        kStateFlying = 0,
        kStateStuck = 1,
        kStateSpringUp = 2,
        kStateHover = 3,
        kStateLaunch = 4,
        kStatePoppedOut = 6,
        kStateKnockedAway = 7,
        kStateGone = 8,
    };
    static constexpr float kGravity = -64.0f;
    static constexpr float kBand = 1.6f, kFloorBand = 2.4f;
    static constexpr float kSpringHeight = 15.2f, kLaunchSpeed = 22.0f;
    static constexpr float kPopSpeedX = 10.0f, kPopSpeedY = 25.0f, kKnockSpeedX = 15.0f;
    static constexpr float kKnockGrace = 0.1f;
    static const HitDesc kHit;

    HatOstrelJavelin(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~HatOstrelJavelin() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    // Shared with the tea cup: its look, the camera room at a point, and the room's bands (strictly inside the
    // sides, the right edge inclusive for the javelin; the floor band's top).
    static qzAnimComponent* BuildAnim(qzEntity* owner, const char* bank, const char* sequence);
    static qzBox RoomAt(qzEnv* env, const qzVec3& position);
    static bool InsideBands(const qzBox& room, const qzVec3& at, bool rightInclusive);
    static float FloorBand(const qzBox& room);

    bool m_bRelease = false;
    qzVec3 m_riseFrom, m_riseTo;
    qzTween m_riseTween;
    int32_t m_spinStep = 0;
    float m_spinTimer = 0.0f;
    qzVec3 m_offsetBase;
    qzCameraShake m_quiver;
    qzBox m_roomBox;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;

private:
    void Move(float dt);
    void PoseByVelocity();
    void Spin(float dt);
    void SetPose(int32_t frame, float rotation);
    bool OutOfView() const;
    void Arm(uint32_t attackMask, uint32_t defenseMask);
    float m_dt = 0.0f;
};
