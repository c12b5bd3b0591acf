#pragma once
// A small stage for the door guards: a floor from x -10 to 40, the guard's door box of "collision_hard1"
// standing on it from doorX to doorX + 1, a guard bank, and a watch on the achievements unlocked.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "support/qzUnlockWatch.h"
#include "towns/NPC.h"
#include "qzLevel.h"

class GuardStageFixture : public HeroStageFixture {
protected:
    static constexpr const char* kBank = "npcs/guard.anb";

    void BuildGuardStage(float doorX) {
        WriteBank(kBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        fixture::LevelDesc level;
        level.layers = {{"floor", 0x1, 0x2, {Rect(-10, -1, 40, 0)}},
                        {"collision_hard1", 0x1, 0x2 | 0x1, {Rect(doorX, 0, doorX + 1, 6)}}};
        BuildStage(level);
        m_env->m_culling = 0;
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        Slot() = SaveSlotRecord();
    }
    void TearDown() override {
        m_unlocks.reset();
        HeroStageFixture::TearDown();
    }
    NPC* GuardAt(qzSpawnPoint* point) {
        auto* npc = new NPC(m_env.get(), point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    qzSpawnPoint* GuardPoint(const char* behavior) { return MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", behavior}}); }
    float DoorY() const { return m_env->GetLevel()->m_pCollisionBodies[1][0]->GetPosition().y; }
    static bool Unlocked(uint32_t index) {
        const auto& all = qzUnlockWatch::Unlocked();
        return std::find(all.begin(), all.end(), index) != all.end();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

    std::unique_ptr<qzUnlockWatch> m_unlocks;

private:
    // A box from (x0, y0) to (x1, y1), world units, as the file keeps it.
    static fixture::LevelRectDesc Rect(float x0, float y0, float x1, float y1) {
        constexpr float kPixels = 10.0f;
        return {static_cast<int32_t>(x0 * kPixels), static_cast<int32_t>(-y1 * kPixels),
                static_cast<int32_t>((x1 - x0) * kPixels), static_cast<int32_t>((y1 - y0) * kPixels), 0, 0};
    }
};
