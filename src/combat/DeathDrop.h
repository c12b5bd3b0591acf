#pragma once
// The end of a defeated enemy or boss: harmless explosions scattered over an area with a crackling sound, two
// waves of money and food (leech orbs for the reaper), and after a final delay the prize (fish, air bubbles,
// a bomb, an item), the rest of the money and a closing puff. The owner adds it to its entity.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzEnv;
class qzSpawnPoint;

class DeathDrop : public qzComponent {
public:
    static constexpr int32_t kDropNone = 0;
    static constexpr int32_t kDropFourFish = -2;
    static constexpr int32_t kDropEightFish = -3;  // under water
    static constexpr uint8_t kWaves = 3;           // the first tick is spent: two waves drop
    static constexpr float kFirstWave = 0.5f;
    static constexpr float kWaveInterval = 0.25f;
    static constexpr int32_t kSoundCrackle = 199;
    static constexpr uint32_t kNameCodeNoFood = 249;
    static constexpr uint32_t kPlayerTypeReaper = 2;
    static constexpr int32_t kFoodItem = 4;
    static constexpr int32_t kBigFoodItem = 5;
    static constexpr float kFoodLaunchY = 26.0f;
    static constexpr float kItemLaunchY = 20.0f;
    static constexpr float kBombLaunchY = 16.0f;
    static constexpr float kFishRiseSpeed = 10.0f;
    static constexpr float kClosingBias = -2.0f;
    static constexpr int32_t kJackpotEffect = 4;

    DeathDrop(int32_t dropKind, qzEnv* env, const qzVec3& position, float finalDelay, uint16_t money,
              const qzVec3& areaOffset, float spreadX, float spreadY, float ownerValue, int32_t ownerKind,
              float explosionCount, float explosionInterval);

    void Update(float dt) override;

    uint8_t m_underwater = 0;
    float m_explosionInterval;
    uint8_t m_explosionsLeft;
    float m_explosionTimer = 0.0f;
    qzVec3 m_areaOffset;
    float m_spread[2];
    int32_t m_dropKind;
    uint8_t m_wavesLeft = kWaves;
    uint16_t m_money;
    float m_waveTimer = kFirstWave;
    float m_finalDelay;
    qzEnv* m_env;
    qzVec3 m_position;
    qzSoundEmitter m_sound;
    float m_soundTimer = 0.0f;
    uint8_t m_jackpot = 0;
    uint8_t m_bombDrop = 0;
    float m_ownerValue;    // kept for the owner
    int32_t m_ownerKind;   // kept for the owner
    // Who fell: the owner's object type and level record, set before it adds the drop.
    uint32_t m_objectType = 0;
    qzSpawnPoint* m_spawnPoint = nullptr;

private:
    void UpdateWaves(float dt);
    void UpdateExplosions(float dt);
    void DropWave();
    void DropFinal();
    void DropFish(const qzVec3& centre, const int32_t* kinds, int count, float spread);
    void DropBubbles(const qzVec3& centre);
    void DropJackpot(const qzVec3& centre);
    void Attach(class qzEntity* entity);
};
