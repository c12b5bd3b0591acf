#pragma once
// One gem of six denominations. Built by the object factory for DIAMOND_SMALL (11, kind 4), DIAMOND_LARGE (12,
// kind 5) and TREASURE_PICKUP (137, kind from the level key TYPE), and by the gem functions of GemSpawn.
// A placed gem with a TREASUREID is remembered in the save once taken; TIME or SPARKLEIN keep it hidden
// (states 11 and 12) until it appears.
#include <cstdint>

#include "objects/Pickup.h"

class TreasurePickup : public Pickup {
public:
    enum : int32_t {
        kStateHidden = 11,
        kStateWarning = 12,
    };
    struct Kind {
        uint16_t value;
        int32_t collectSound;
        float halfWidth;
        float halfHeight;
    };
    static constexpr int32_t kKindCount = 6;
    static constexpr int32_t kKindFromLevel = 6;  // the constructor's kind for TREASURE_PICKUP: TYPE decides
    static constexpr Kind kKinds[kKindCount] = {
        {1, 286, 0.4f, 0.4f}, {5, 288, 0.4f, 0.4f},  {10, 288, 0.5f, 0.6f},
        {20, 288, 0.6f, 0.6f}, {50, 289, 0.8f, 0.7f}, {200, 287, 0.9f, 0.8f},
    };
    static constexpr const char* kBank = "objects/gems.anb";
    static constexpr const char* kSequence = "gems";

    TreasurePickup(tqEnv* env, int32_t kind, qzSpawnPoint* spawnPoint, const qzVec3& position);

    static uint16_t ValueOfKind(int32_t kind) { return kKinds[kind].value; }

    // Shows a hidden gem: from now on it falls (unless NOGRAV) and expires like a dropped one.
    void Appear();
    bool OnCollected(Player* player) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t m_kind;
    int32_t m_treasureId = -1;  // bit of the stage's treasure word; -1: not remembered
    float m_appearTime = 0.0f;  // environment running time at which a hidden gem shows
    bool m_gravityOn = true;
    bool m_sparkleIn = false;
    bool m_sparkleWarning = false;
    float m_warningTime = 1.8f;  // seconds of the sparkle announcement
    bool m_managedDrop = false;  // a manager's spawner made it: it shows from its hidden state at once

    // A managed endless spawner's gem: hidden with both timers cleared, so it shows on its next update.
    void StartManagedDrop();

private:
    void ReadLevelKeys(int32_t kindArgument);
    void UpdateHidden();
    void UpdateWarning();
};
