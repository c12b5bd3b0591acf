#pragma once
// Built by the object factory for CHECKPOINT (25): the checkpoint with a base, a flame, crack stages, a gem
// kind ("VALUE") and the payout, and for the reaper in the risk armour a held power-up (item 141).
#include "objects/Checkpoint.h"

class qzAnimComponent;

class GemCheckpoint : public Checkpoint {
public:
    static constexpr const char* kBank = "objects/checkpoint.anb";
    static constexpr int32_t kHeldItem = 141;
    static constexpr int32_t kGemKinds = 6;
    static constexpr int32_t kPayouts[kGemKinds] = {210, 250, 350, 500, 750, 1000};
    static constexpr uint32_t kHeldGems = 200;  // paid through SpawnGemsForValue; the rest in a ring
    static constexpr float kShakeTime = 0.1f;
    static constexpr float kShakeRange = 0.22f;

    GemCheckpoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;
    void Activate() override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    static const char* IgniteSequence(int32_t gemKind);
    static const char* IdleSequence(int32_t gemKind);

    int32_t m_gemKind = 0;
    int32_t m_heldItem = 0;
    float m_shakeTimer = 0.0f;
    qzAnimComponent* m_baseAnim = nullptr;
    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_cracksAnim = nullptr;
    qzAnimComponent* m_itemAnim = nullptr;

private:
    qzAnimComponent* NewSprite(const char* sequence, float depth);
    void Shake();
    void PayOut();
    void ReleaseLeechOrbs();
};
