#pragma once
// The missile a torpedo launcher holds, fires and reloads. Loaded, it is a platform players stand on; fired, it
// shakes for a moment, then speeds along its heading up to its top speed carrying its riders, and explodes at
// both ends when it runs into a wall or a player, or is shot down in flight. Under water it trails bubbles.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Torpedo : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Loaded = -1, kState_Shaking = 1, kState_Flying = 2, kState_Hit = 3, kState_Exploding = 4 };
    static constexpr const char* kBank = "objects/torpedo.anb";
    static constexpr float kDefaultMaxVel = 25.0f;
    static constexpr float kAcceleration = 20.0f;
    static constexpr float kFeelerLength = 3.2f;
    static constexpr float kContactDelay = 0.48f;  // seconds of flight before contacts count
    static constexpr float kShotDownDelay = 0.5f;  // earlier hits leave it flying
    static constexpr float kHitTime = 0.1f;
    static constexpr int32_t kSoundLaunch = 261, kSoundExplode = 128;
    static constexpr uint32_t kCategoryWater = 0x100;
    static constexpr uint32_t kFeelerCategories = 0x82c7, kContactCategories = 0x82ad;
    static constexpr uint32_t kFlightCategory = 0x82c7, kFlightMask = 0x10004;

    // spawnPoint is the launcher's node (MAXVEL); angle in radians.
    Torpedo(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float angle);
    ~Torpedo() override;

    // Shakes for t seconds first when t > 0, else launches now.
    void SetWaitTime(float t);

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override { return hit.desc.attackKind == 2 ? kHitBlocked : kHitDamage; }
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo&) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    float GetStateTime() const { return m_stateMachine.GetStateTime(); }
    // The heading: the missile's rotation, turned round when facing left.
    qzVec3 GetDirection() const;

    qzAnimComponent* m_pMissile = nullptr;
    qzAnimComponent* m_pExhaust = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzPhysicsCharacter* m_pBody = nullptr;
    qzCameraShake m_shake{1.0f, 1.0f};
    qzVec3 m_baseOffset;
    float m_maxVel = kDefaultMaxVel;
    bool m_inWater = false;
    qzSoundEmitter m_sound;
    float m_waitTime = 0.0f;

private:
    void Launch();
    void Fly();
    void Jitter();
    void Explode();
    bool InView() const;
};
