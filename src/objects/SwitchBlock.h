#pragma once
// A one-tile block that stands, solid and visible, while the stage's switch countdown runs: it appears with two
// sparkles, blinks during the countdown's last 4/3 s and vanishes when it runs out. "TYPE" picks the still frame
// of "idle"; "VP" is the vertical variant, which pushes characters out sideways in the frame it appears. Built
// by the object factory for SWITCH_BLOCK (36).
#include <cstdint>

#include "combat/DepenetrationListener.h"
#include "stage/LevelObject.h"

class SwitchCountdown;
class qzAnimComponent;
class qzPhysicsComponent;

class SwitchBlock : public LevelObject {
public:
    static constexpr uint32_t kObjectType = 36;
    static constexpr const char* kBank = "objects/switchBlock.anb";
    static constexpr const char* kVerticalBank = "objects/switchBlockVerticle.anb";
    static constexpr float kBlinkTime = 4.0f / 3.0f;  // seconds left when the blinking starts
    static constexpr int32_t kSparkleEffect = 7;

    SwitchBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~SwitchBlock() override;

    void Update(float dt) override;

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    SwitchCountdown* m_pTimer = nullptr;
    bool m_active = false;
    bool m_vertical = false;
    DepenetrationBlocker m_blocker;
    uint32_t m_category = 2;

private:
    void Deactivate();
    void Activate();
    void SpawnSparkles();
};
