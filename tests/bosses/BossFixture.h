#pragma once
// A stage for bosses: the enemy stage with the final tower's giant banks written, heroes that can be told to be
// bouncing on something, and a bounded wait for a condition.
#include <gtest/gtest.h>

#include <functional>

#include "enemies/EnemyFixture.h"
#include "fixture/qzGigaEnchantressBanks.h"
#include "tables/ObjectType.h"

namespace boss_fixture {

// A fixture hero whose downward bounce attack the test switches on and off.
struct BossPlayer : enemy_fixture::FixturePlayer {
    using FixturePlayer::FixturePlayer;
    bool IsBounceAttacking() const override { return bouncing; }
    bool bouncing = false;
};

}  // namespace boss_fixture

class BossFixture : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kGigaPillarBank, fixture::GigaPillarRecipe());
        WriteBank(fixture::kGigaEnchantressBank, fixture::GigaEnchantressRecipe());
        WriteBank(fixture::kGigaFireballBank, fixture::GigaFireballRecipe());
        WriteBank(fixture::kGiantShieldBearerBank, fixture::GiantShieldBearerRecipe());
    }

    boss_fixture::BossPlayer* AddBossPlayer(const qzVec3& at, int32_t index = 0) {
        auto* player = new boss_fixture::BossPlayer(m_env.get(), at, index);
        m_players.emplace_back(player);
        player->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(player, true);
        player->Activate();
        return player;
    }

    // Steps until done() holds; fails naming the frames run when it never does. Answers the frames run.
    int RunUntil(const std::function<bool()>& done, int maxFrames) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (done()) return frame;
            Step();
        }
        ADD_FAILURE() << "the condition did not hold after " << maxFrames << " frames";
        return maxFrames;
    }
};
