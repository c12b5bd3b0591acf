#pragma once
// Built by the object factory for WATER_MINE (81): an underwater mine hanging on a chain above the ground. Its
// own attack or an explosion reaching it sets it off (nine explosions in a square, the chain bursting). Player
// attacks never reach the mine itself; with "BOTTOM" an anchor block ends the chain, and a hit on the anchor
// frees the mine, which rises and explodes once it leaves the water. "DEATHTIME" gives it a fuse.
#include <cstdint>
#include <vector>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class WaterMine : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Waiting = 0, kState_Rising = 1, kState_Exploding = 2 };
    static constexpr const char* kBank = "objects/waterMine.anb";
    static constexpr float kRaise = 1.6f;         // the mine hangs this far above its node
    static constexpr float kLinkStep = 1.6f;      // one chain link
    static constexpr float kRiseAcceleration = 10.0f;
    static constexpr float kRiseTopSpeed = 15.0f;
    static constexpr uint32_t kCategoryWater = 0x100;
    static constexpr uint32_t kMaxChainLinks = 255;  // the room's height bounds the chain; this bounds a bad room

    WaterMine(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~WaterMine() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 1.0f; }
    void OnDamaged(HitInfo&) override { Detonate(); }
    void OnKilled(HitInfo&) override { Detonate(); }
    void OnAttackLanded(CombatCore*, uint32_t) override { Detonate(); }

    void Detonate();
    // The anchor lets go: the mine forgets it and starts rising.
    void Free();

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzEntity* GetAnchor() const { return m_anchor.Get(); }
    qzPhysicsCharacter* GetBody() const { return m_pBody; }

    qzAnimComponent* m_pSprite = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    std::vector<qzAnimComponent*> m_chainLinks;  // owned by the entity
    qzVec3 m_restPosition;
    bool m_hasBottom = false;
    float m_groundY = 0.0f;
    qzEntityRef m_anchor;
    float m_deathTime = 0.0f;

private:
    void Explode();
};

// The block at the bottom of a mine's chain: players strike it to free the mine.
class WaterMineAnchor : public qzEntity, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Holding = 0, kState_Freed = 1 };

    WaterMineAnchor(tqEnv* env, WaterMine* mine, const qzVec3& position);
    ~WaterMineAnchor() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: it takes no damage, so hits never kill it.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo&) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_pSprite = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    // The mine may be gone first (its explosion, the purge): held as a reference, never a raw pointer.
    qzEntityRef m_mine;
};
