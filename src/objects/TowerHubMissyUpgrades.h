#pragma once
// The tower hub's cluster of floating upgrade icons: one for each row of the upgrade table that is open (its
// meal ticket not taken, and its stage cleared or the slot in a later game cycle). An icon whose ticket is
// taken meanwhile hides for good. It cannot be hit. Built by the object factory for TOWER_HUB_MISSY_UPGRADES
// (306).
#include <cstdint>

#include "combat/CombatListener.h"
#include "objects/UpgradeIcon.h"
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

struct SaveSlotRecord;

class TowerHubMissyUpgrades : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr int32_t kMaxIcons = 20;
    struct UpgradeRow {
        uint32_t ticketBit;
        int32_t gameState;
    };
    static constexpr UpgradeRow kUpgrades[] = {{0, 11}, {1, 12}, {4, 19}, {3, 16}, {2, 15},
                                               {7, 14}, {8, 17}, {6, 13}, {5, 18}};

    TowerHubMissyUpgrades(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~TowerHubMissyUpgrades() override;

    static bool IsRowOpen(int32_t row, const SaveSlotRecord& save);

    // StateListener.
    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override;

    UpgradeIcon m_icons[kMaxIcons];
    int32_t m_iconCount = 0;
    qzStateMachine m_stateMachine;
};
