#pragma once
// A two-tile patch of goo that the mole boss lays in its arena: it blinks into being, lies as a goo surface
// (category 0x200) for 20 to 28 s, then blinks away. A hero landing on it twice within 0.2 s toggles it: a lying
// patch starts to vanish, a vanishing one comes back. The boss requests its states.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class SlimeFloor : public LevelObject, public StateListener, public PhysicsContactListener {
public:
    enum State : int32_t { kState_Hidden = 0, kState_Lying = 1, kState_Appearing = 2, kState_Vanishing = 3 };
    static constexpr const char* kBank = "enemies/moleOstrelSlimeFloor.anb";
    static constexpr uint32_t kGooCategory = 0x200;
    static constexpr float kMinLife = 20.0f, kMaxLife = 28.0f;
    static constexpr float kBlinkTime = 0.5f, kSteppedVanishTime = 0.1f;
    static constexpr float kStepWindow = 0.2f;

    SlimeFloor(tqEnv* env, const qzVec3& position);

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // PhysicsContactListener: the floor itself reacts to no contact.
    void OnContactBegin(const qzContactInfo&) override {}

    // A hero landed on it from above.
    void OnStep();
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }

    bool m_shown = false;
    float m_lifetime = 0.0f;
    float m_stepTimer = 0.0f;
    bool m_stepped = false;

private:
    void Blink();

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_anim = nullptr;
    qzPhysicsComponent* m_body = nullptr;
};
