#pragma once
// Built by the object factory for LAVA_FISH (59), and by a catch from lava. It hides below the lava's surface,
// leaps straight up when a hero passes above it, hangs at the top and falls back in; one that lands on ground
// flops toward the nearest hero until it dies. A caught one hangs on the fishing line's hook (state 20) and is
// flung out when the line lets go. Its body moves by its own acceleration, never by the world's gravity.
#include <cstdint>

#include "enemies/Enemy.h"

class HookComponent;
class WaterDetector;
class qzPhysicsCharacter;

class LavaFish : public Enemy {
public:
    enum : int32_t {
        kStateHidden = 15,
        kStateLeap = 16,
        kStateHang = 17,
        kStateFall = 18,
        kStateFlop = 19,
        kStateHooked = 20,
    };
    static constexpr const char* kBank = "enemies/lavaFish.anb";
    static constexpr const char* kHeadBank = "enemies/lavaFishHead.anb";
    static constexpr int32_t kPalette = 35, kHeadPalette = 37;
    static constexpr float kRestDepth = 3.7f;  // below the node: inside the lava
    static constexpr float kGravity = -100.0f;
    static constexpr float kTile = 1.6f;
    static constexpr float kDefaultJumpTiles = 6.0f;
    static constexpr float kWakeTime = 0.75f;
    static constexpr float kHangTime = 0.9f;
    static constexpr float kFlopLife = 12.0f;
    static constexpr float kHookedGrace = 1.0f;  // a flung fish cannot be hurt for this long
    static constexpr int32_t kSoundLeap = 437, kSoundSplash = 438;
    static constexpr float kSoundVolume = 0.45f;

    // A null spawn point takes every key's default.
    LavaFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // A hero in the trigger box and above the fish.
    bool IsTriggered();

    HookComponent* m_pHook = nullptr;
    WaterDetector* m_pWater = nullptr;
    qzAnimComponent* m_pHeadAnim = nullptr;
    float m_invulnerableTime = 0.0f;
    float m_flopTimer = 0.0f;  // the leap: 1 once near the apex; the flop: seconds to the next hop
    float m_aimTime = 0.0f;
    float m_triggerRangeX = 8.0f;
    float m_triggerRangeY = 15.0f;
    qzVec3 m_apex;
    qzVec3 m_restPosition;
    qzVec3 m_launchVelocity;
    float m_glowPhase = 0.0f;
    qzVec3 m_lastPosition;

private:
    qzPhysicsCharacter* Character() const;
    void PlayBoth(const char* sequence, float speed, bool restart);
    void SetShapes(bool on);
};
