#pragma once
// One snow block of the polar arena's floor cover: a 1.6 cell of packed snow over the floor's spikes. Dug out it
// shows the spikes and, a moment later, carries no one; a stomp's refill drops an icicle into it that makes it
// whole again. In the round-table room the blocks start empty, fill at once, and a dug block turns into spikes.
#include <cstdint>

#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class PolarIceBall;
class PolarPillar;
class qzAnimComponent;

class PolarSnowFall : public qzEntity, public StateListener, public PhysicsContactListener {
public:
    enum : int32_t {
        kStateIntact = 0,
        kStateDug = 1,
        kStateWaiting = 2,
        kStateIceFalling = 3,
        kStateRemoved = 4,
        kStateRemovedToo = 5,
    };
    static constexpr const char* kBank = "objects/snowFalls.anb";
    static constexpr float kSize = 1.6f;
    static constexpr float kSolidTime = 0.2f, kHardSolidTime = 0.3f;
    static constexpr float kMaxRefillDelay = 0.3f;
    static constexpr uint32_t kTopCategory = 0x1, kSpikeCategory = 0x80;

    // position is snapped to the 1.6 grid; the boss passes the arena bottom + 3.2.
    PolarSnowFall(qzEnv* env, const qzVec3& position, bool roundTable, bool hardVariant);
    ~PolarSnowFall() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    void OnContactBegin(const qzContactInfo&) override {}

    // An intact block without a pillar goes to 1 (dug); n is its place in the boss's slot walk (0 to 2), picking
    // the thrown snow's speed; strong throws it further.
    bool Dig(bool facingLeft, bool spawnIce, bool strong, int32_t n);
    // A dug block waits a random moment, then receives its icicle; any other state is left alone.
    void Refill();
    void Request(int32_t state);
    int32_t GetState() const;
    bool IsIntact() const { return GetState() == kStateIntact; }
    PolarIceBall* Ice() const;

    bool m_visible = false;
    bool m_roundTable;
    qzEntityRef m_ice;
    float m_refillDelay = 0.0f;
    bool m_initial = true;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsComponent* m_pTop = nullptr;
    qzPhysicsComponent* m_pSpikes = nullptr;
    qzSoundEmitter m_sound;
    PolarPillar* m_pPillar = nullptr;
    bool m_hardVariant;
};
