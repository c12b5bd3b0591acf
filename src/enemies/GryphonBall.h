#pragma once
// The gryphon's fireball: a body-less ball that flies a wave from its start point (kinds 0 to 3 and 5, with no
// lifetime of their own: culling ends them), or, kind 4, a falling ball on a character body that blows up where
// it lands. It cannot be hit; a landed hit with flag 0x4000 splashes it out.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;

class GryphonBall : public qzEntity, public CombatListener {
public:
    static constexpr const char* kBank = "enemies/gryphonBall.anb";
    static constexpr int32_t kKindFalling = 4;
    static constexpr int32_t kExplosionKind = 20;
    static constexpr float kExplodeTime = 0.1f;
    static constexpr float kPushGrowth = 6.0f;  // extra x velocity gained per second by a falling ball
    static constexpr uint32_t kSplashFlag = 0x4000;

    GryphonBall(int32_t kind, qzEnv* env, const qzVec3& position, const qzVec3& direction);
    ~GryphonBall() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzVec3 m_start;
    float m_age = 0.0f;
    float m_explodeTimer = 0.0f;
    int32_t m_kind;
    float m_frequency = 5.0f;
    float m_amplitude = 5.0f;
    float m_speed = 15.0f;
    float m_push = 0.0f;  // the falling ball's extra x velocity

private:
    void UpdateFalling(float dt);
};
