#pragma once
// The stage-object fixture with heroes: test heroes of PlayerFixture listed in the environment (not updated by
// it: tests place them), gone before the stage. Also starts the gem record from zero and puts it back.
#include <memory>
#include <vector>

#include "objects/GemSpawn.h"
#include "objects/StageObjectFixture.h"
#include "player/PlayerFixture.h"
#include "tables/ObjectType.h"

class HeroStageFixture : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        player_test::WriteHeroFiles(*m_folder);
        m_savedGems = GemSpawn::GetRecord();
        GemSpawn::GetRecord() = GemSpawn::Record();
    }
    void TearDown() override {
        m_heroes.clear();
        StageObjectFixture::TearDown();
        GemSpawn::GetRecord() = m_savedGems;
    }
    player_test::TestPlayer* AddHero(const qzVec3& at, int32_t index = 0) {
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, at, player_test::kArmouredTuning, index));
        player_test::TestPlayer* hero = m_heroes.back().get();
        hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(hero, true);
        hero->Activate();
        return hero;
    }
    void DeleteHeroes() { m_heroes.clear(); }

    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
    GemSpawn::Record m_savedGems;
};
