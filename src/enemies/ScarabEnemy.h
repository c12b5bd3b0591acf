#pragma once
// Built by the object factory for SCARAB_ENEMY (37) and SPIKEBEETLE_ENEMY (239): a beetle walking its ledge,
// turning at its end, at the room's edge and at walls. The spiked one's shell turns a downward thrust aside while
// it walks. Some finishing blows (kinds 5, 26 and 34) throw it onto its back through the air instead of killing it
// outright: it dies as it lands, leaves the room or, unless its node says "CHALLENGE", after 2.75 s in the air.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class WaterDetector;

class ScarabEnemy : public Enemy {
public:
    enum : int32_t {
        kVariantScarab = 0,
        kVariantSpiked = 1,
        kStateWalk = 15,
        kStateDrop = 16,
        kStateFlipped = Enemy::kStateStunned,
    };
    static constexpr const char* kScarabBank = "enemies/scarab.anb";
    static constexpr const char* kSpikedBank = "enemies/beetleSpiked.anb";
    static constexpr float kWalkSpeed = 2.0f;
    static constexpr float kFlightLimit = 2.75f;
    static constexpr int32_t kFlipSound = 93;

    ScarabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t variant);
    ~ScarabEnemy() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    SilhouetteComponent m_silhouette;
    int32_t m_variant;
    int32_t m_flipCause = 0;  // the kind of the blow that flipped it; 0 for a plain stun
    bool m_challenge = false;
    WaterDetector* m_pWater = nullptr;

private:
    qzPhysicsCharacter* Character() const;
};
