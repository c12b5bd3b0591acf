#pragma once
// A candle stand that keeps three darkness orbs floating around it. When a hero who can use them comes near, the
// orbs fly to the hero (refilling the reaper's darkness, or in new-game-plus his health); each slot grows its orb
// back after two to three seconds. Built by the object factory for DARKNESS_WELL (310).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class LeechOrb;
class Player;
class qzAnimComponent;

class DarknessWell : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr const char* kBank = "objects/darknessCandle.anb";
    static constexpr int32_t kSlots = 3;
    static constexpr int32_t kOrbKind = 2;
    static constexpr float kReach = 9.6f;
    static constexpr float kRegrowMin = 2.0f, kRegrowMax = 3.0f;
    static constexpr int32_t kSoundOrb = 130;
    static constexpr float kSpriteDepth = 3.0f;
    static constexpr qzVec3 kOrbOffsets[kSlots] = {{-1.4f, 2.0f, 0.0f}, {-0.9f, 4.1f, 0.0f}, {1.2f, 2.6f, 0.0f}};

    DarknessWell(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~DarknessWell() override;

    // StateListener: the well has the one state 0.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: it is never hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    // A new orb in the slot: growing back (appear) or floating at once.
    void SpawnOrb(int32_t slot, bool appear);
    LeechOrb* GetOrb(int32_t slot) const;

    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    qzEntityRef m_orbs[kSlots];
    float m_regrow[kSlots] = {};

private:
    static bool WantsDarkness(const Player* hero);
    void GiveOrbs(Player* hero);
    void RegrowOrbs(float dt);
};
