#pragma once
// What the hat boss throws (javelins, tea cups, saucers): no physics body, they move their own position by their
// velocity and acceleration, strike and are struck through their combat core, and judge the room's bands around
// the camera room they were thrown in.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class HatOstrelProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0 };
    static constexpr float kGravity = -64.0f;
    static constexpr float kBand = 1.6f, kFloorBand = 2.4f;
    static const HitDesc kHit;

    ~HatOstrelProjectile() override;

    void Update(float dt) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    // The room's bands: strictly inside the sides by kBand (the right edge inclusive where asked); the floor
    // band's top.
    static qzBox RoomAt(qzEnv* env, const qzVec3& position);
    static bool InsideBands(const qzBox& room, const qzVec3& at, bool rightInclusive);
    static float FloorBand(const qzBox& room);

    qzBox m_roomBox;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;

protected:
    // Starts flying from the position with the bank's sequence playing (the look stays empty without the bank).
    HatOstrelProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& accel,
                        const char* bank, const char* sequence);
    // One frame of the motion, as the state machine's update runs inside Update.
    void Move();
    void Arm(uint32_t attackMask, uint32_t defenseMask);
    float m_dt = 0.0f;
};
