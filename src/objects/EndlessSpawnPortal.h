#pragma once
// The sparkle a managed spawn plays for 1.8 s before its spawner makes the object; it stays until that object is
// gone, so the manager can count it as live from the first sparkle.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class EndlessSpawner;

class EndlessSpawnPortal : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_BuildUp = 0, kState_Spawned = 1 };
    static constexpr float kBuildUpTime = 1.8f;
    static constexpr float kEffectLift = 0.96f;
    static constexpr int32_t kSound = 285;
    static constexpr int32_t kDebrisType = 77;
    static constexpr int32_t kSparklePalette = 145;

    EndlessSpawnPortal(tqEnv* env, EndlessSpawner* spawner, const qzVec3& position);
    ~EndlessSpawnPortal() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzEntity* GetSpawned() const { return m_spawned.Get(); }

private:
    qzEntityRef m_spawner;
    qzEntityRef m_spawned;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
};
