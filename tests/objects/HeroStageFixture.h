#pragma once
// The stage-object fixture with heroes: test heroes of PlayerFixture listed in the environment (not updated by
// it: tests place them), gone before the stage; the gems' bank is written (the hero files bring the item pickups' banks).
#include <memory>
#include <vector>

#include "fixture/qzDemoPlainsWriter.h"
#include "objects/TreasurePickup.h"
#include "objects/StageObjectFixture.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "tables/ObjectType.h"

class HeroStageFixture : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        player_test::WriteHeroFiles(*m_folder);
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    void TearDown() override {
        m_heroes.clear();
        StageObjectFixture::TearDown();
    }
    player_test::TestPlayer* AddHero(const qzVec3& at, int32_t index = 0) {
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, at, player_test::kArmouredTuning, index));
        player_test::TestPlayer* hero = m_heroes.back().get();
        hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(hero, true);
        hero->Activate();
        return hero;
    }
    // The hero may interact, and up is held on pad 0 for one stage step (a talk box's press).
    void PressUp(Player* hero) {
        hero->m_stateFlags |= kStateFlagInteract;
        float* buttons = m_input->GetDevice()->m_buttonValues[0];
        buttons[player_test::kUp] = 1.0f;
        m_input->GetController(0)->Update(kStep);
        Step();
        buttons[player_test::kUp] = 0.0f;
        m_input->GetController(0)->Update(kStep);
    }
    // The gems under the root by kind (0 the smallest, 5 the largest).
    std::vector<int> GemsByKind() const {
        std::vector<int> counts(TreasurePickup::kKindCount, 0);
        for (TreasurePickup* gem : Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP)) ++counts[gem->m_kind];
        return counts;
    }
    void ClearGems() {
        for (TreasurePickup* gem : Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP)) gem->Kill();
        Step();
    }

    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
};
