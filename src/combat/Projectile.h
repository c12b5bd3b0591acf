#pragma once
// The generic flying attack: a kinematic box body without gravity, an animation, a combat core that strikes
// with the described attack, a listener that decides which attacks destroy or deflect it, and a contact
// listener that ends it on touching the world. Deflected projectiles change side and fly back faster.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzObject.h"
#include "qzPhysicsComponent.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzSoundEmitter;

// Behaviour flags of a projectile.
enum : uint32_t {
    kProjectile_EndOnDamage = 0x1,
    kProjectile_EndOnBlock = 0x2,
    kProjectile_NoDeathEffect = 0x4,
    kProjectile_InFront = 0x8,
    kProjectile_StruckByKind5 = 0x10,
    kProjectile_Relic = 0x20,  // bounces back off shields, counts its kills, may start above the view
    kProjectile_EffectByHitType = 0x40,
    kProjectile_StopOnLanding = 0x80,
    kProjectile_Outro = 0x100,
    kProjectile_OutroSlows = 0x200,
    kProjectile_Leech = 0x400,
    kProjectile_IgnoreKind28 = 0x800,
    kProjectile_Bouncer = 0x1000,
    kProjectile_StruckByKind2 = 0x2000,
    kProjectile_EndWithAnim = 0x4000,
    kProjectile_Deflectable = 0x8000,
};

struct ProjectileDesc {
    const char* anbPath = nullptr;
    const char* sequenceName = nullptr;
    int32_t startFrame = -1;  // >= 0: that frame, standing still
    int32_t paletteArg = 0;
    qzAnimComponent* spriteOverride = nullptr;
    uint32_t attackMask = 0;
    uint32_t collisionCategory = 0;
    uint32_t collisionMask = 0;
    qzVec3 size;              // half extents of the body
    int32_t soundEvent = -1;  // on landing or deflection
    float lifetime = 3.0f;    // seconds; 0 or less: no limit
    uint32_t flags = 0;
    int32_t explosionKind = -1;  // 0 to 23: one explosion on impact
    HitDesc hit;
    int32_t id = 0;  // the kind of shot, for those that watch projectiles (102: the ones a boss jumps)
};

class Projectile : public qzEntity, public CombatListener, public PhysicsContactListener {
public:
    static constexpr uint32_t kObjectType = 151;  // PROJECTILE
    static constexpr float kDepth = 0.7f;
    static constexpr float kFrontDepth = -5.0f;
    static constexpr float kMinDeflectedLifetime = 1.5f;
    static constexpr float kDeflectSpeedFactor = 1.25f;
    static constexpr float kBounceShake = 4.0f;
    static constexpr float kBounceShakeTime = 0.3f;
    static constexpr float kBounceLeap = 14.0f;
    static constexpr float kShieldBounceY = 12.0f;
    static constexpr int32_t kSoundShieldBounce = 311;
    static constexpr uint32_t kAchievementRelicKills = 25;
    static constexpr uint32_t kResponseShieldBounce = 0x2000;
    static constexpr uint32_t kAttackDeflected = 0x80000;

    // The caller adds it to the environment's root entity.
    Projectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const ProjectileDesc& desc);
    ~Projectile() override;

    void Update(float dt) override;

    void SetRotation(float angle);
    // Turns the picture only: the attack and defence shapes keep their unturned boxes.
    void SetDepthAndFreezeShapes(float angle);
    // Projectiles of one volley share one attack id, so a target is struck by only one of them.
    void SetAttackId(uint32_t id);
    void AttachLightningSilhouette();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnContactBegin(const qzContactInfo& info) override;

    void Impact();
    void Kill();

    qzPhysicsComponent* m_pPhysics = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter* m_pSound = nullptr;
    uint32_t m_flags;
    float m_lifetime;
    qzVec3 m_startVelocity;
    uint8_t m_killCount = 0;
    int32_t m_explosionKind;
    float m_baseDepth;
    int32_t m_soundEvent;
    int32_t m_descId;

protected:
    // Ends on a damaging or blocked landing (or a world contact): the outro, or the end.
    void EndOnImpact();
    void PlayOutro();
    void PlaySound();
};

// Slides a body from where it stands to a target over a duration along tween curve 21.
class BodyTweenMover : public qzComponent {
public:
    static constexpr int32_t kCurve = 21;

    BodyTweenMover(qzPhysicsComponent* physics, float duration, const qzVec3& target);
    void Update(float dt) override;

    qzPhysicsComponent* m_pPhysics;
    qzVec3 m_start;
    qzVec3 m_target;
    qzTween m_tween;
};
