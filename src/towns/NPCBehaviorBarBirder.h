#pragma once
// The bird of the tower hub's bar ("barBirder"): it flies diagonally at 9 a second on each axis, bouncing off the
// room's walls and, once it has been inside the view, off the view's edges; talked to, it hovers with a small
// jitter facing the player. Its colours cycle all the while. It is a stage master's minion too.
#include <cstdint>

#include "qzCameraShake.h"
#include "qzMath.h"
#include "towns/NPCShopKeeper.h"

class qzAnimComponent;
class qzPhysicsComponent;
class tqEnv;

class NPCBehaviorBarBirder : public NPCShopKeeper {
public:
    static constexpr float kSpeed = 9.0f;
    static constexpr float kLocalZ = 2.8f;
    static constexpr float kColourCycleRate = 0.8f;
    static constexpr float kJitterIntensity = 20.0f;
    static constexpr float kJitterScale = 0.1f;
    static constexpr qzVec3 kBodyHalfExtents{0.6f, 0.6f, 0.6f};

    NPCBehaviorBarBirder(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_seen = 0;
    qzPhysicsComponent* m_body = nullptr;
    qzAnimComponent* m_anim;
    tqEnv* m_env;
    qzVec3 m_direction;
    uint8_t m_started = 0;
    uint8_t m_wasTalking = 0;
    qzVec3 m_baseOffset;
    qzCameraShake m_jitter;  // only its random offset is read

private:
    void Bounce();
};
