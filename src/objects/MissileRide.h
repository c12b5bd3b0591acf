#pragma once
// Built by the object factory for MISSILE_RIDE (111): a torpedo launcher. It holds one torpedo in front of it,
// fires it on a timetable ("TIMEON", "TIMEOFF", "TIMEOFFSET") or when hit, waits empty and reloads, a new
// torpedo sliding in from behind. It may travel along a level path, carrying its loaded torpedo along.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class Torpedo;
class qzAnimComponent;
class qzPhysicsCharacter;

class MissileRide : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Loaded = 0, kState_Fire = 1, kState_Empty = 2, kState_Reload = 3 };
    static constexpr float kReloadTime = 0.5f;
    static constexpr float kReloadDistance = 3.0f;
    static constexpr float kReloadSoundAt = 0.25f;
    static constexpr int32_t kSoundReload = 260;

    MissileRide(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation);
    ~MissileRide() override;

    void Update(float dt) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo&) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    Torpedo* GetTorpedo() const;

    qzVec3 m_torpedoPos;
    qzVec3 m_torpedoTarget;
    qzAnimComponent* m_pSprite = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzCameraShake m_shake{1.0f, 1.0f};
    float m_timeOff = 0.0f, m_timeOn = 0.0f, m_timeOffset = 0.0f;
    qzEntityRef m_torpedo;
    qzVec3 m_loadedPosition;
    qzTween m_reloadTween;
    qzVec3 m_reloadStart, m_reloadEnd;
    bool m_hittable = true;
    bool m_loadedRecorded = false;
    qzVec3 m_startPosition;
    float m_shakeTime = 0.0f;

private:
    Torpedo* MakeTorpedo(const qzVec3& position, float angle);
    void StartReload();
    void UpdateReload();
};
