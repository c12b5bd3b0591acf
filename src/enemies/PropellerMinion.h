#pragma once
// Built by the object factory for PROPELLER_MINION (45), directly or through wave spawners: a small soldier with a
// propeller on its head. Perched, it waits frozen for a hero within 24 across; then it hops at the hero and
// lunges or leaps at it. Over a pit or low in its room it spins its propeller, rises over the hero, hovers and
// strikes again. It never runs off the view's edge.
#include "enemies/Enemy.h"

class Knockback;

class PropellerMinion : public Enemy {
public:
    enum : int32_t {
        kStatePerched = 1,
        kStateReady = 15,
        kStateHop = 16,
        kStateFall = 17,
        kStateLand = 18,
        kStatePropellerRise = 19,
        kStateHover = 20,
        kStateLunge = 21,
        kStateSkid = 22,
        kStateJumpAttack = 23,
    };
    static constexpr const char* kBank = "enemies/propellerMinion.anb";
    static constexpr uint16_t kPaletteIndex = 20;
    static constexpr float kGravity = -96.0f;
    static constexpr float kWakeRange = 24.0f;
    static constexpr float kRunSpeed = 26.0f;
    static constexpr float kJumpAttackSpeed = 24.0f;
    // The skid loses this much speed every frame, however long the frame.
    static constexpr float kSkidLossPerFrame = 1.0833f;

    PropellerMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnFirstUpdate() override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // A deadly fixture (category 0x20) lies within 4 below it.
    bool IsOverPit() const;

    float m_runSpeed = 0.0f;
    float m_hoverBaseY = 0.0f;
    float m_actionCooldown = 0.6333f;
    Knockback* m_pKnockback = nullptr;
    int32_t m_nextAction = kStateReady;
    bool m_awaitPlayer = false;

private:
    qzPhysicsCharacter* Character() const;
    // The run's speed for this frame, unless it would take the minion past the view's edge.
    void Run(float speed);
    // After the cooldown: a hop toward the nearest hero and the attack after it.
    void ChooseAction();
    void ChooseAttack(int32_t threshold);
    bool IsLowInRoom() const;
};
