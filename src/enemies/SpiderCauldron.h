#pragma once
// Built by the object factory for SPIDER_CAULDRON (93): a spider with a bubbling cauldron on its back, walking its
// platform and turning at walls, ledges and the room's edge. Twice a walk cycle it splashes a drip from the
// cauldron, a fast one forward and a slow one back; a hero can bat a drip back into the enemies (kind 5).
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "enemies/Enemy.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SpiderCauldron : public Enemy {
public:
    enum : int32_t { kStateWalk = 15 };
    static constexpr const char* kBank = "enemies/cauldronSpider.anb";
    static constexpr uint16_t kPaletteIndex = 47;
    static constexpr float kWalkSpeed = 3.0f;
    static constexpr int32_t kDripSound = 197;

    SpiderCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_dripLift = 28.0f;  // "VEL_Y"
    float m_dripSpeed = 3.0f;  // "SPEED": the drips' only

private:
    void Drip(float ahead, float up, float speed);
};

class SpiderCauldronDrip : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFalling = 0, kStateBatted = 1, kStateSpent = 2 };
    static constexpr float kBatGrace = 0.1f;  // a drip younger than this in its state is not batted back

    SpiderCauldronDrip(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~SpiderCauldronDrip() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnHit(hit); }
    void OnKilled(HitInfo& hit) override { OnHit(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool CanBeBatted() const;

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    bool m_battedBack = false;

private:
    void OnHit(HitInfo& hit);
};
