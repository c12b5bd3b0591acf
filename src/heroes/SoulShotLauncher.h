#pragma once
// The reaper's soul lantern, a component embedded in the hero: it conjures a volley of soul shots one after
// another around the hero (state 1), holds them circling (2), grows them when they are struck, and throws them
// together as a spinning ring (3, back to 0 at the next update) or recalls them (0). Busy in states 1 and 2.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzVec3.h"

class Player;
class SoulShot;
class qzEnv;

class SoulShotLauncher : public qzComponent {
public:
    enum State : int32_t { kState_Idle = 0, kState_Spawning = 1, kState_Ready = 2, kState_Released = 3 };

    static constexpr uint32_t kSlots = 15;
    static constexpr uint32_t kShots = 5, kDoubleShots = 10;
    static constexpr uint32_t kNameCodeDoubleVolley = 175;  // challenge byte 21, bit 7
    static constexpr uint32_t kLargeCharge = 2;
    static constexpr float kSpawnInterval = 1.0f / 6.0f;
    static constexpr float kTimerSlack = 1e-5f;
    static constexpr float kChargeCooldown = 0.36666667f;
    static constexpr float kStartAngle = 1.7453292f;  // 100 degrees from straight up
    static constexpr float kHeldOrbitSpeed = 7.0f;
    static constexpr int32_t kSoundSpawn = 657, kSoundRelease = 658, kSoundCharge = 659;
    static constexpr int32_t kSoundLargeBasic = 271, kSoundLargeUpgraded = 176;
    static constexpr float kLargeShake = 10.0f, kLargeShakeTime = 1.0f / 6.0f;

    SoulShotLauncher(qzEnv* env, Player* owner);
    ~SoulShotLauncher() override;

    void Update(float dt) override;

    bool IsBusy() const { return m_state == kState_Spawning || m_state == kState_Ready; }
    // Only while idle: a new volley facing the sign, in the palette, of the lantern level (0 or 1).
    void Start(float facing, int32_t palette, uint32_t lanternLevel);
    // One growth step of the volley, at most one per cooldown; called by the shots.
    void ChargeStep();
    // Only while holding: throws every shot along the direction at 26 + extraSpeed.
    void Release(const qzVec3& direction, float extraSpeed);
    // While spawning or holding: every shot blinks out, the slots empty and the launcher idles.
    void Recall();
    // Every shot still in flight ends.
    void EndFlights();
    qzVec3 GetSpawnPosition() const;
    SoulShot* GetShot(uint32_t slot) const;

    qzEnv* m_pEnv;
    Player* m_pOwner;
    qzVec3 m_offset;
    float m_facing = 1.0f;
    float m_time = 0.0f;
    float m_spawnTimer = 0.0f;
    float m_chargeCooldown = 0.0f;
    uint32_t m_shotCount = 0;
    uint32_t m_maxShots = kShots;
    int32_t m_state = kState_Idle;
    uint32_t m_volleyAttackId = 0;
    uint32_t m_chargeLevel = 0;
    uint32_t m_lanternLevel = 0;
    int32_t m_palette = 0;
    qzEntityRef m_shots[kSlots];
    // Thrown shots the next volley pushed out of their slots: they still call the launcher until they end.
    qzEntityRef m_displaced[kSlots];

private:
    void SpawnShot();
    static void Forget(qzEntityRef& ref);
    void PlayOwnerSound(int32_t eventId, bool restart = false);
};
