#pragma once
// A horizontal dash a player carries: full speed while its owner faces along it, stopped dead by a wall on the
// side it moves to, bled off at 45 units/s² once the owner turns against it (and for good: the brake latches).
#include <cstdint>

class Player;
class qzPhysicsCharacter;

struct DashMomentum {
    static constexpr float kBrakeRate = 45.0f;      // units/s²
    static constexpr float kCrawlSpeed = 4.0f;      // slower than this, a dash short of full speed bleeds off
    static constexpr float kRiseGravity = -128.0f;  // the rising ramp's full gravity
    static constexpr float kRiseRampTime = 0.15f;
    static constexpr uint32_t kFlagAirSteering = 0x10000u;
    static constexpr uint32_t kFlagDashRunning = 0x20000000u;

    float velocity = 0.0f;  // sign = direction
    Player* owner = nullptr;
    qzPhysicsCharacter* controller = nullptr;
    uint32_t* flagTarget = nullptr;  // the owner's state flags, or null
    uint8_t steerable = 0;
    uint8_t braking = 0;
    float riseTime = 0.0f;
    float speed = 0.0f;

    void Launch(float direction) { velocity = direction < 0.0f ? -speed : (direction > 0.0f ? speed : 0.0f); }
    // One step: the rising gravity ramp when rising, then (when apply) the dash itself.
    void Update(bool rising, bool apply, float dt);
    bool IsMoving() const { return velocity != 0.0f; }

private:
    void SetFlag(uint32_t flag, bool on);
};
