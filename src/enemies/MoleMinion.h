#pragma once
// Built by the object factory for MOLE_MINION (75): an armoured mole soldier standing its ground, never turning,
// alternating a burst of up to six shots with a drill thrust. Its back and its armoured plate turn most attacks
// aside. Dying, it freezes in its thrust pose, flashes 1.8 s and bursts into its loot.
#include "enemies/Enemy.h"

class MoleMinion : public Enemy {
public:
    enum : int32_t { kStateIdle = 15, kStateShoot = 16, kStateThrust = 17 };
    static constexpr const char* kBank = "enemies/moleMinion.anb";
    static constexpr const char* kFlashBank = "objects/muzzleFlash.anb";
    static constexpr uint16_t kPaletteIndex = 41;
    static constexpr uint8_t kBurstShots = 6;
    static constexpr float kShotGap = 0.05f;
    static constexpr float kDeathFlash = 1.8f;
    static constexpr float kBackReach = 2.8f;  // a hit farther than this behind it meets its back
    static constexpr uint8_t kPlateBox = 1;     // the defence box of its armoured plate

    MoleMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;

    float m_shotTimer = 0.0f;
    uint8_t m_shotsFired = 0;
    uint8_t m_attackCount = 0;  // its lowest bit picks the next attack and the idle's length

private:
    void Shoot();
    void Die();
};
