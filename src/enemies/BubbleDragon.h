#pragma once
// Built by the object factory for BUBBLE_DRAGON (161): a large, heavy, slow dragon that stands its ground and
// breathes volleys of three bubbles at the player. Between volleys it may take up to two steps forward;
// struck, it steps back, or forward for attack kind 4. Hits on its second defence box are blocked. At death it
// stays for its 1.8 s flash while a death drop pays out, instead of the base's death and loot.
#include <cstdint>

#include "enemies/Enemy.h"

class BubbleDragon : public Enemy {
public:
    enum : int32_t {
        kStateFirstWait = 0,
        kStateWait = 1,
        kStateBreathe = 15,
        kStateStepForward = 16,
        kStateStepBack = 17,
    };
    static constexpr const char* kBank = "enemies/bubbleDragon.anb";
    static constexpr uint16_t kPaletteIndex = 96;
    static constexpr float kHealth = 7.0f;
    static constexpr uint8_t kBubblesPerBreath = 3;
    static constexpr float kBubbleInterval = 0.2f;
    static constexpr float kBubbleDrop = 0.3f;
    static constexpr float kEvenBubbleSpeed = 20.0f;
    static constexpr float kOddBubbleSpeed = 24.5f;
    static constexpr float kStepSpeed = 5.4f;
    static constexpr float kDeathFlash = 1.8f;
    static constexpr int32_t kSoundBreath = 139;
    static constexpr int32_t kSoundStep = 140;
    static constexpr int32_t kSoundDeath = 141;
    static constexpr int32_t kSoundDeathJapanese = 224;

    BubbleDragon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    bool m_canStepBack = true;
    uint8_t m_bubblesThisBreath = 0;
    float m_bubbleTimer = 0.0f;
    float m_shotOffset = -1.0f;
    float m_shotTime = -1.0f;
    uint8_t m_breathsSinceStep = 0;
    bool m_canStepForward = true;
    uint8_t m_stepCount = 0;

private:
    void Wait(float seconds);
    void Breathe();
    void BlowBubble();
    void EnterDying();
    void SetVelocityX(float vx);
};
