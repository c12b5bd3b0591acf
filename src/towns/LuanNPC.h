#pragma once
// Built by the object factory for LUAN_NPC (288). The scenes send it running to a point; its own roaming comes
// with the towns.
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class LuanNPC : public LevelObject {
public:
    static constexpr float kDefaultRunSpeed = 12.0f;  // units a second

    LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LuanNPC", env, spawnPoint, position) {}

    // Runs to the point: the move flag on, roaming off, the target kept.
    void SetTargetPosition(float x, float y, float z);
    const qzVec3& GetTargetPosition() const { return m_target; }

    bool m_move = false;
    bool m_roam = true;
    float m_runSpeed = kDefaultRunSpeed;
    float m_footOffset = 0.0f;
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzVec3 m_velocity;
    bool m_grounded = true;

private:
    qzVec3 m_target;
};
