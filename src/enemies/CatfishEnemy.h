#pragma once
// Built by the object factory for CATFISH_ENEMY (83): lurks unseen in water until a player comes within range,
// flickers into view for a second, then swims after the nearest player inside its body of water, bouncing
// off the surface. Out of water it flops about, hopping at random and now and then toward the player, until
// it lands back in water.
#include "enemies/Enemy.h"

class WaterDetector;

class CatfishEnemy : public Enemy {
public:
    enum : int32_t {
        kStateLurk = 15,
        kStateWaitForExit = 16,
        kStateEmerge = 17,
        kStateSwim = 18,
        kStateFlop = 19,
    };
    static constexpr const char* kBank = "enemies/catfish.anb";
    static constexpr uint16_t kPaletteIndex = 43;
    static constexpr float kDefaultRange = 4.8f;
    static constexpr float kTile = 1.6f;
    static constexpr float kEmergeTime = 1.0f;
    static constexpr float kBlinkInterval = 1.0f / 30.0f;
    static constexpr float kOutOfWaterTime = 0.1f;
    static constexpr int32_t kSoundEmerge = 171;

    CatfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    bool IsInWater() const;

    float m_range = kDefaultRange;
    bool m_waitForExit = false;
    qzVec3 m_swimVelocity;
    float m_blinkTimer = 0.0f;
    float m_hopTimer = 0.0f;
    float m_hopAimTimer = 0.5f;
    WaterDetector* m_pWaterDetector = nullptr;
    float m_outOfWaterTime = 0.0f;
    bool m_notInWater = false;

private:
    bool IsPlayerWithinRange();
    bool IsAnyPlayerActive();
    void Hide();
    void Swim();
    void Flop();
};
