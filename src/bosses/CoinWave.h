#pragma once
// A splash of coins in place (direction 0) or a wave of coins travelling at 25 the way of the direction, raised
// from the floor by the treasure boss's slams and its downward anchor. It cannot be hit. A splash lives one play
// of its sequence after its delay; a wave 2.25 s from construction. Its maker adds it to the root entity.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"

class qzAnimComponent;

class CoinWave : public qzEntity, public CombatListener {
public:
    static constexpr const char* kBank = "objects/coinWave.anb";
    static constexpr float kSpeed = 25.0f;
    static constexpr float kWaveLife = 2.25f;
    static const HitDesc kCoinWaveHit;

    CoinWave(qzEnv* env, const qzVec3& position, int32_t direction);
    ~CoinWave() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    // Hidden and harmless for the delay (seconds); the splash then plays from its start.
    void SetDelay(float delay);
    bool IsHarmful() const;

    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore;
    float m_timer = 0.0f;  // seconds since construction; negative while delayed

private:
    // The sequence it plays, kept apart from the anim so a wave without its bank still runs its course.
    enum Sequence : int32_t { kSplash, kIntro, kWave };
    Sequence m_sequence = kSplash;
};
