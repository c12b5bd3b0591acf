#pragma once
// A stage for the switch objects: the switch banks and the sparkle bank written, the level's nodes spawned at
// once whatever the view, the stage's switch channels and countdown attached as the world attaches them.
#include <vector>

#include "combat/HitInfo.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzSwitchBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/SwitchCountdown.h"
#include "stage/SwitchManager.h"

class SwitchStageFixture : public StageObjectFixture {
protected:
    static constexpr uint16_t kAtOnce = 3;

    // Builds the level from nodes and runs one frame, in which the nodes' objects come into being.
    void BuildSwitchStage(std::vector<fixture::LevelNodeDesc> nodes, const qzVec3& cameraAt = qzVec3(10.0f, 10.0f, 0.0f),
                          const fixture::LayerFileDesc* tileLayers = nullptr) {
        for (const auto& bank : fixture::SwitchBanks()) WriteBank(bank.first.c_str(), bank.second);
        WriteBank(fixture::kSparkleBank, fixture::SparkleBankRecipe());
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level, cameraAt, tileLayers);
        m_env->AttachComponents();
        m_env->m_culling = 0;
        Step();
    }
    // A node at world (x, y), y up, spawned at once.
    static fixture::LevelNodeDesc WorldNode(uint16_t objectType, float x, float y,
                                            std::vector<fixture::LevelPropertyDesc> keys = {}) {
        return Node(objectType, x * 10.0f, -y * 10.0f, std::move(keys), kAtOnce);
    }
    SwitchCountdown& Countdown() { return *m_env->FindComponent<SwitchCountdown>(); }
    SwitchManager& Switches() { return *m_env->m_pSwitchManager; }
    // A strike of one attack kind, as the combat manager hands it over.
    static HitInfo Strike(int32_t attackKind, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};
