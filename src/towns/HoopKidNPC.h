#pragma once
// Built by the object factory for HOOPKID_NPC (170): a child who chases its hoop along the street and kicks it
// on. Once an attack knocks the hoop away the kid slows to a stop and becomes a talking character with a new
// line.
#include <cstdint>

#include "towns/NPC.h"

class HoopToy;

class HoopKidNPC : public NPC {
public:
    static constexpr float kToyAhead = 1.2f;
    static constexpr float kWalkSpeed = 4.5f;     // doubled while running
    static constexpr float kKickEvery = 1.0f;     // s between kicks at least
    static constexpr float kKickReach = 2.4f, kKickHeight = 1.2f;
    static constexpr float kTurnBeyond = 2.8f;
    static constexpr float kRunBeyond = 12.8f;
    static constexpr float kKickBackAt = 5.0f;    // s of the return timer: that kick goes backwards
    static constexpr float kStopTime = 1.25f;
    static constexpr float kDepth = 1.95f;
    static constexpr const char* kStoppedKey = "NPC_hoopKid_02";

    HoopKidNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);

    void Update(float dt) override;
    bool IsNamed(const char* name) const override;

    // The kid's hoop while it lasts (it is culled or knocked away on its own).
    HoopToy* GetToy() const;
    bool IsRunning() const { return m_running != 0; }

    qzEntityRef m_toy;
    float m_kickTimer = kKickEvery;
    float m_returnTimer = 0.0f;
    uint8_t m_running = 0;
    float m_stopTimer = 0.0f;  // 0: not stopping
};
