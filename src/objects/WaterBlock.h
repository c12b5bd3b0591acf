#pragma once
// A solid block of tiles (drawn as a log) that is present while its switch channel is on, or while it is off
// with "ON". It grows right and up from the node's tile; a size at or below 0 leaves it without a body. When
// it appears it splashes and, for that one frame, pushes characters caught inside it out. Built by the object
// factory for SWITCH_WATERBLOCK (230).
#include <cstdint>

#include "combat/DepenetrationListener.h"
#include "stage/LevelObject.h"

class SwitchManager;
class qzAnimComponent;
class qzPhysicsComponent;

class WaterBlock : public LevelObject {
public:
    static constexpr const char* kBank = "objects/switchBlockLog.anb";
    static constexpr uint32_t kSolidCategory = 4;

    WaterBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~WaterBlock() override;

    void Update(float dt) override;
    // Shows or hides the block for the channel's state; force sets it without splash or push.
    void SetShown(bool channelOn, bool force);

    bool m_vertical = false;
    DepenetrationBlocker m_blocker;
    int32_t m_channel = 0;
    bool m_inverted = false;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    SwitchManager* m_pManager = nullptr;
    bool m_shown = false;
    float m_sizeX = 1.0f;
    float m_sizeY = 1.0f;
};
