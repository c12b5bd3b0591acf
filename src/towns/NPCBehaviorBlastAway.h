#pragma once
// Lets a townsperson or a street walker be knocked flying by a bomb: the blast of a player's bomb (attack kinds
// 7, 19, 20) launches it up and away, and it flies off for the rest of its life. With "needs talk first" the
// first talk unlocks it. Its combat core shares the owner's shapes; the owner keeps it as an owned component.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzObject.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;
class NPCPasserby;
class NPCTalkComponent;
class qzAnimComponent;
class qzEntity;
class qzEnv;
class qzSpawnPoint;

class NPCBehaviorBlastAway : public qzComponent, public CombatListener {
public:
    static constexpr float kFallLimit = -34.0f, kGravity = 82.0f;

    NPCBehaviorBlastAway(NPC* npc, NPCTalkComponent* talk, qzEnv* env, qzAnimComponent* anim, qzSpawnPoint* point,
                         bool needsTalkFirst);
    NPCBehaviorBlastAway(NPCPasserby* walker, NPCTalkComponent* talk, qzEnv* env, qzAnimComponent* anim,
                         qzSpawnPoint* point, bool needsTalkFirst);
    ~NPCBehaviorBlastAway() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    bool IsStruck() const { return m_core.GetStateFlag() != 0; }

    qzEntity* m_owner;
    NPC* m_npc;
    NPCPasserby* m_walker;
    NPCTalkComponent* m_talk;
    qzEnv* m_env;
    qzAnimComponent* m_anim;
    qzSpawnPoint* m_spawnPoint;
    CombatCore m_core;
    qzVec3 m_launch;
    qzTween m_flyTween;
    uint8_t m_needsTalkFirst;

private:
    void Init();
};
