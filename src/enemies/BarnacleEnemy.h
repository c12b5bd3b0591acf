#pragma once
// Built by the object factory for BARNACLE_ENEMY (86): a shell fixed to a floor or (spawn scale y negative) a
// ceiling that opens on a timer and fires one slow bullet, cycling its aim left, right and centre unless
// "SHOTDIR" fixes it.
#include "enemies/Enemy.h"

class BarnacleEnemy : public Enemy {
public:
    enum : int32_t {
        kStateWait = 15,
        kStateShoot = 16,
    };
    enum : int32_t { kAimLeft = 0, kAimRight = 1, kAimCentre = 2 };
    static constexpr const char* kBank = "enemies/barnacle.anb";
    static constexpr uint16_t kPaletteIndex = 44;
    static constexpr float kOpenTime = 0.5f;
    static constexpr float kAirLift = 25.0f;
    static constexpr float kCeilingDrop = 2.54f;
    static constexpr int32_t kShotSound = 197;
    static constexpr uint32_t kWaterCategory = 0x100;

    BarnacleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    // The horizontal speed of the shot at the current aim.
    float ShotSpeedX();
    void Fire();

    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_shotSpeedX = 5.0f;
    float m_shotSpeedY = 25.0f;
    int32_t m_aim = kAimLeft;
    bool m_fixedAim = false;
    bool m_reverse = false;
    bool m_inOrder = false;
    float m_period = 1.0f;
    float m_firstOffset = 0.0f;
    bool m_inWater = false;
    float m_triggerRange = 0.0f;

private:
    void ReadLevelKeys();
};
