#pragma once
// Built by the object factory for PLAGUE_RAT (95): a small rat running back and forth, turning at walls, ledges
// and the room's edge, leaping at a hero close in front of it. One damaging hit kills it: most blows flip it
// into the air to die as it lands, and dying it bursts into an explosion that hurts heroes (a kind-10 kill only
// puffs).
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class PlagueRat : public Enemy {
public:
    enum : int32_t {
        kStateRun = 15,
        kStateLeap = 16,
        kStateFlipped = 17,
        kStateFall = 18,
    };
    static constexpr const char* kBank = "enemies/plagueRat.anb";
    static constexpr float kRunSpeed = 8.0f;
    static constexpr float kLeapReach = 5.2f;
    static constexpr float kLeapDelay = 1.0f;     // no leap in a run's first second
    static constexpr float kTurnCooldown = 0.233333f;

    PlagueRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~PlagueRat() override;

    void Update(float dt) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    SilhouetteComponent m_silhouette;
    float m_turnCooldown = 0.0f;
    bool m_trackSpawn = false;  // "UPDATESPAWN": the level node follows the running rat

private:
    qzPhysicsCharacter* Character() const;
    void Run();
};
