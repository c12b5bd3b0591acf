#pragma once
// The crawling flame of the tracer powder (PLAGUE_TRACER, 220): it rides a character controller along floors,
// walls and ceilings, pulled against the surface it clings to, and burns enemies and breakables. Kind 1 is the
// hidden, faster trail runner that hurts only through the two explosions it drops. The alchemist's bombs and
// a town scene build it; its creator adds it under the environment's root.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;

// What both crawling flames share: their look and the rule that ends a flame standing still.
namespace flame_crawl {
constexpr const char* kBank = "effects/plagueOstrelEffects.anb";
constexpr const char* kSequence = "floorCrawl";
constexpr float kDepth = 0.7f;
constexpr float kStillLimit = 0.25f;
// The stencil-tested "floorCrawl" sprite of the effects bank, backwards when asked; added to the entity.
qzAnimComponent* MakeSprite(qzEntity* owner, bool backwards);
// The controller sized by the sprite's "world_collision" rectangle (a small box when the bank lacks it).
qzPhysicsCharacter* MakeBody(qzAnimComponent* anim, qzEntity* owner, const qzVec3& position);
// Seconds the flame has ended frames exactly where the one before ended; answers true past the limit.
bool StoodStill(qzEntity* owner, qzVec3& lastPosition, float& stillTime);
}  // namespace flame_crawl

class PlagueTracer : public qzEntity, public CombatListener, public PhysicsContactListener {
public:
    static constexpr uint32_t kObjectType = 220;
    static constexpr int32_t kTracerKindCrawler = 0;
    static constexpr int32_t kTracerKindTrail = 1;
    static constexpr int32_t kKindHidden = kTracerKindTrail;
    static constexpr float kSpeed = 11.5f, kHiddenSpeed = 14.0f;
    // Acceleration y at or below this means falling, not yet clinging to anything.
    static constexpr float kFalling = -80.0f;
    static constexpr float kFloorPull = -79.0f;
    static constexpr float kPull = 32.0f;
    static constexpr float kLife = 3.0f, kTrailLife = 1.1f, kTrailStop = 0.4f;
    static constexpr float kFirstTrail = 1.0f / 15.0f, kTrailInterval = 7.0f / 60.0f;
    static constexpr uint8_t kTrailMax = 2, kTrailStopped = 10;
    static constexpr uint32_t kBodyMask = 0x8285, kSensorMask = 0x20, kEndingCategories = 0x20 | 0x80;
    static constexpr uint32_t kAttackMask = 6;
    static const HitDesc kHit;

    PlagueTracer(qzEnv* env, const qzVec3& position, const qzVec3& direction, const qzVec3& attachHint,
                 int32_t kind, int32_t playerIndex);
    ~PlagueTracer() override;

    void Update(float dt) override;

    void SetCrawlVelocity(float x, float y);
    void SetCrawlAcceleration(float x, float y);

    int32_t GetKind() const { return m_kind; }
    float GetSpeed() const { return m_speed; }
    // Flames of one bomb share the bomb's attack id, and a runner's explosions share its own.
    uint32_t GetAttackId() const { return m_combatCore.GetAttackHitInfoConst().attackId; }
    void SetAttackId(uint32_t id) { m_combatCore.GetAttackHitInfo().attackId = id; }
    int32_t GetPlayerIndex() const { return m_combatCore.GetAttackPlayerIndex(); }
    qzVec3 GetAcceleration() const;
    qzVec3 GetVelocity() const;

    // CombatListener
    void OnAttackLanded(CombatCore*, uint32_t) override { Kill(); }
    // PhysicsContactListener, on the sensor
    void OnContactBegin(const qzContactInfo& info) override;
    bool AllowPassThrough(const qzContactInfo&) override { return true; }

    bool m_turned = false;
    qzVec3 m_direction;
    float m_baseDepth = flame_crawl::kDepth;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore;
    float m_speed = kSpeed;
    qzVec3 m_lastPosition;
    float m_stationaryTime = 0.0f;
    float m_trailTimer = kFirstTrail;
    uint8_t m_trailCount = 0;
    int32_t m_kind;
    qzPhysicsComponent* m_pSensor = nullptr;

private:
    void Crawl();
    void SpawnTrailExplosion();
    uint8_t Touching() const;
    uint8_t TouchedBefore() const;
};
